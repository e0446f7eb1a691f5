/*
 * Generates the customers of one district at a time in a thread-local buffer and stores two tables
 * from it, so that each history row carries the ids of the customer it belongs to. customer()
 * seeds the generator, makes the buffer, and hands the fill routine and the two store routines to
 * LoadDistricts, which calls them district by district. The random fields are drawn during the
 * fill, so they depend on the seed and the order of the fills; the timestamps are read from the
 * clock as each row is sent.
 */
#include "loader/CustomerLoad.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/Clock.h"
#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/CLoadRequest.h"
#include "loader/DistrictLoop.h"
#include "loader/LoadPart.h"
#include "loader/StoreRequests.h"

namespace {

// Ties each column to the kind of value read and its byte offset in CustomerEntry. An offset
// carries no type, so the kind must agree with the member: kFromShort for int16_t, kFromLong for
// int32_t.
const FieldSource kCustomerSources[] = {
    {kCId, kFromLong, offsetof(CustomerEntry, c_id)},
    {kCDId, kFromShort, offsetof(CustomerEntry, c_d_id)},
    {kCWId, kFromShort, offsetof(CustomerEntry, c_w_id)},
    {kCFirst, kFromText, offsetof(CustomerEntry, c_first)},
    {kCMiddle, kFromText, offsetof(CustomerEntry, c_middle)},
    {kCLast, kFromText, offsetof(CustomerEntry, c_last)},
    {kCStreet1, kFromText, offsetof(CustomerEntry, c_street_1)},
    {kCStreet2, kFromText, offsetof(CustomerEntry, c_street_2)},
    {kCCity, kFromText, offsetof(CustomerEntry, c_city)},
    {kCState, kFromText, offsetof(CustomerEntry, c_state)},
    {kCZip, kFromText, offsetof(CustomerEntry, c_zip)},
    {kCPhone, kFromText, offsetof(CustomerEntry, c_phone)},
    {kCSince, kFromTimestamp, offsetof(CustomerEntry, c_since)},
    {kCCredit, kFromText, offsetof(CustomerEntry, c_credit)},
    {kCCreditLim, kFromLong, offsetof(CustomerEntry, c_credit_lim)},
    {kCDiscount, kFromLong, offsetof(CustomerEntry, c_discount)},
    {kCBalance, kFromLong, offsetof(CustomerEntry, c_balance)},
    {kCYtdPayment, kFromLong, offsetof(CustomerEntry, c_ytd_payment)},
    {kCPaymentCnt, kFromShort, offsetof(CustomerEntry, c_payment_cnt)},
    {kCDeliveryCnt, kFromShort, offsetof(CustomerEntry, c_delivery_cnt)},
    {kCData, kFromText, offsetof(CustomerEntry, c_data)},
};

// H_DATE is taken when the row is sent.
const FieldSource kHistorySources[] = {
    {kHCId, kFromLong, offsetof(CustomerEntry, c_id)},
    {kHCDId, kFromShort, offsetof(CustomerEntry, c_d_id)},
    {kHCWId, kFromShort, offsetof(CustomerEntry, c_w_id)},
    {kHDId, kFromShort, offsetof(CustomerEntry, c_d_id)},
    {kHWId, kFromShort, offsetof(CustomerEntry, c_w_id)},
    {kHAmount, kFromLong, offsetof(CustomerEntry, h_amount)},
    {kHData, kFromText, offsetof(CustomerEntry, h_data)},
};

}  // namespace

// Each loader thread fills a buffer of its own: the parts of the group run
// side by side.
thread_local std::unique_ptr<CustomerEntry[]> g_CustomerBuffer;

int16_t customer(isc_db_handle db, isc_tr_handle tr) {
  ISC_STATUS_ARRAY isc_status = {0};
  LoadProgress customer_progress_struct;
  LoadProgress history_progress_struct;
  char buffer[32];

  // Must come before the first fill: all parts start from the same seed and draw the same stream.
  SeedRandom(5);
  printf("Loading customer and history tables...\n");
  // FillCustomerBuffer indexes the buffer without testing for null, so it has to exist before
  // LoadDistricts runs.
  InitCustomerBuffer();
  StartProgress(&customer_progress_struct, "customer");
  StartProgress(&history_progress_struct, "history");
  const DistrictTable tables[] = {
      {"...Loading customer table for: d_id = %d, w_id = %d\n", StoreCustomers,
       &customer_progress_struct},
      {"...Loading history table for: d_id = %d, w_id = %d\n", StoreHistory,
       &history_progress_struct},
  };
  const bool stored = LoadDistricts(db, tr, FillCustomerBuffer, tables, 2);
  printf("Finished loading customer and history tables.\n");
  // A failed group skips the marker; so do all parts but the first.
  if (!stored) return 0;
  if (!CurrentPart().m_Leading) return 1;

  // "C_LOAD = 123" takes 12 characters and the terminating null, well within the buffer.
  snprintf(buffer, sizeof(buffer), "C_LOAD = %d", kCLoad);
  // Runs after the rows and in the same transaction, because the marker goes into a stored
  // customer row.
  if (!CLoadUpdate.Run(isc_status, &db, &tr, buffer)) {
    printf("Error, setting the C_LOAD marker failed; the group stops.\n");
    return 0;
  }
  return 1;
}

void InitCustomerBuffer() {
  // The allocation has a fixed capacity while the loops run to g_CustPerDist, which must therefore
  // not exceed kDistrictCapacity.
  if (!g_CustomerBuffer) g_CustomerBuffer.reset(new CustomerEntry[kDistrictCapacity]);
  for (int i = 0; i < g_CustPerDist; i++) memset(&g_CustomerBuffer[i], 0, sizeof(CustomerEntry));
}

void FillCustomerBuffer(int16_t d_id, int16_t w_id) {
  // The names of all customers are drawn before any other field. Merging the two loops would
  // interleave the draws and give different rows for the same seed.
  for (int i = 0; i < g_CustPerDist; i++) {
    CustomerEntry& c = g_CustomerBuffer[i];
    c.c_id = i + 1;
    // Customers 1 to 1000 take the name numbers 0 to 999 in turn, so each number occurs once among
    // them; from customer 1001 on the number is drawn.
    LastName(i < 1000 ? i : NURand(255, 0, 999, kCLoad), c.c_last);
    MakeAlphaString(8, 16, 16, c.c_first);
  }
  if (InPart(w_id)) printf("...Loading customer buffer for: d_id = %d, w_id = %d\n", d_id, w_id);
  for (int i = 0; i < g_CustPerDist; i++) {
    CustomerEntry& c = g_CustomerBuffer[i];
    c.c_d_id = d_id;
    c.c_w_id = w_id;
    c.h_amount = 1000;
    // Equals h_amount, and c_balance is its negative: one payment of 10.00 is the whole history of
    // a new customer.
    c.c_ytd_payment = 1000;
    c.c_payment_cnt = 1;
    c.c_delivery_cnt = 0;
    strcpy(c.c_middle, "OE");
    MakeAddress(c.c_street_1, c.c_street_2, c.c_city, c.c_state, c.c_zip);
    MakeNumberString(16, 16, 16, c.c_phone);
    // Draws 1 to 10 of 1 to 100 give "BC", 11 to 100 give "GC".
    strcpy(c.c_credit, RandomNumber(1, 100) <= 10 ? "BC" : "GC");
    c.c_credit_lim = 5000000;
    c.c_discount = RandomNumber(0, 5000);
    c.c_balance = -1000;
    MakeAlphaString(300, 500, 500, c.c_data);
    MakeAlphaString(12, 24, 24, c.h_data);
  }
}

int16_t StoreCustomers(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int i = 0; i < g_CustPerDist; i++) {
    CustomerEntry& c = g_CustomerBuffer[i];
    CurrentTimestamp(&c.c_since);
    CustomerStore.SetFrom(&c, kCustomerSources);
    if (!StoreRow(&CustomerStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreHistory(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int i = 0; i < g_CustPerDist; i++) {
    ISC_TIMESTAMP h_date;
    CurrentTimestamp(&h_date);
    HistoryStore.SetFrom(&g_CustomerBuffer[i], kHistorySources);
    // kHistorySources has no entry for this column, so it must be set for every row before
    // StoreRow.
    HistoryStore.SetTimestamp(kHDate, h_date);
    if (!StoreRow(&HistoryStore, &db, &tr, progress)) return 0;
  }
  return 1;
}
