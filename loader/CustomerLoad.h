// The customer group: CUSTOMER and HISTORY, district by district (TPC-C
// clause 4.3.3.1), then the C_LOAD marker in customer 1 of district 1 of
// warehouse 1.
//
// g_CustomerBuffer holds the customers of one district; it, CustomerStore and
// HistoryStore belong to each thread of the customer group, CLoadUpdate to
// the thread of its first part.
#ifndef TPCC_LOADER_CUSTOMER_LOAD_H_
#define TPCC_LOADER_CUSTOMER_LOAD_H_

#include <ibase.h>

#include <cstdint>
#include <memory>

#include "loader/BatchProgress.h"
#include "loader/LoaderSettings.h"

// The NURand constant of the customer last names (clause 2.1.6), which the
// load leaves in the database as "C_LOAD = 123".
constexpr int32_t kCLoad = 123;

// One customer and the values of its history row.
struct CustomerEntry {
  int32_t c_id;
  int16_t c_d_id;
  int16_t c_w_id;
  char c_first[17];
  char c_middle[3];
  char c_last[17];
  char c_street_1[21];
  char c_street_2[21];
  char c_city[21];
  char c_state[3];
  char c_zip[10];
  char c_phone[17];
  char c_credit[3];
  int32_t c_credit_lim;   // cents
  int32_t c_discount;     // ten-thousandths
  int32_t c_balance;      // cents
  int32_t c_ytd_payment;  // cents
  int16_t c_payment_cnt;
  int16_t c_delivery_cnt;
  char c_data[501];
  ISC_TIMESTAMP c_since;
  int32_t h_amount;  // cents
  char h_data[25];
};

// kDistrictCapacity entries, made by the thread's first InitCustomerBuffer;
// the first g_CustPerDist are the district being loaded.
extern thread_local std::unique_ptr<CustomerEntry[]> g_CustomerBuffer;

// Loads the customers and history rows of the thread's part of the chosen
// warehouses, then, in the first part, sets the C_LOAD marker. Stops at the
// first failed row; nonzero when every row and the marker were stored. Seed 5.
int16_t customer(isc_db_handle db, isc_tr_handle tr);

// Makes the thread's buffer when it has none and clears the numbers and
// texts of its first g_CustPerDist entries.
void InitCustomerBuffer();

// Generates the customers of district d_id of warehouse w_id into the buffer:
// last and first names of all of them first, then the other fields. Prints
// its line only for a warehouse of the thread's part.
void FillCustomerBuffer(int16_t d_id, int16_t w_id);

// Send the CUSTOMER rows, or the HISTORY rows, of the buffer; 1 when every
// row was stored, else 0 (a failed row ends the routine).
int16_t StoreCustomers(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);
int16_t StoreHistory(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);

#endif  // TPCC_LOADER_CUSTOMER_LOAD_H_
