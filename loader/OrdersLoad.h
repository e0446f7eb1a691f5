// The orders group: ORDERS, NEW_ORDER and ORDER_LINE, district by district
// (TPC-C clause 4.3.3.1). Orders 1 to g_DeliveredOrders of a district are
// delivered; the others are its new orders. Customers are given orders
// through a random permutation, so each customer has exactly one.
//
// g_OrderBuffer holds the orders of one district; it, the permutation,
// OrdersStore, NewOrderStore and OrderLineStore belong to each thread of the
// orders group.
#ifndef TPCC_LOADER_ORDERS_LOAD_H_
#define TPCC_LOADER_ORDERS_LOAD_H_

#include <ibase.h>

#include <cstdint>
#include <memory>

#include "loader/BatchProgress.h"
#include "loader/LoaderSettings.h"

constexpr int kMaxOrderLines = 15;

struct OrderLineEntry {
  int32_t ol_number;
  int32_t ol_i_id;
  int16_t ol_supply_w_id;
  int16_t ol_quantity;
  int32_t ol_amount;  // cents
  char ol_dist_info[25];
  ISC_TIMESTAMP ol_delivery_d;
};

struct OrderEntry {
  int32_t o_id;
  int16_t o_d_id;
  int16_t o_w_id;
  int32_t o_c_id;
  int16_t o_carrier_id;
  int16_t o_ol_cnt;  // 5 to 15: the lines in use
  int16_t o_all_local;
  OrderLineEntry o_lines[kMaxOrderLines];
};

// kDistrictCapacity entries, made by the thread's first InitOrderBuffer;
// entry k is order k + 1 of the district being loaded.
extern thread_local std::unique_ptr<OrderEntry[]> g_OrderBuffer;

// Loads the orders, new orders and order lines of the thread's part of the
// chosen warehouses. Stops at the first failed row; nonzero when every row
// was stored. Seed 6.
int16_t orders(isc_db_handle db, isc_tr_handle tr);

// Makes the thread's buffers when it has none and clears the numbers of the
// first g_OrdPerDist entries and of all their lines.
void InitOrderBuffer();

// Generates the orders of district d_id of warehouse w_id into the buffer.
// Prints its line only for a warehouse of the thread's part.
void FillOrderBuffer(int16_t d_id, int16_t w_id);

// Fills values[1] to values[n] with a random permutation of 1 to n:
// values[i] = i, then each position i in turn is swapped with a position
// drawn from i to n. values needs room for n + 1 entries.
void MakePermutation(int32_t* values, int32_t n);

// Send the buffer's ORDERS, NEW_ORDER or ORDER_LINE rows; 1 when every row
// was stored, else 0. A failed row ends the routine.
int16_t StoreOrders(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);
int16_t StoreNewOrders(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);
int16_t StoreOrderLines(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);

#endif  // TPCC_LOADER_ORDERS_LOAD_H_
