#include "loader/CustomerLoad.h"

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

// Each loader thread fills a buffer of its own: the parts of the group run
// side by side.
thread_local std::unique_ptr<CustomerEntry[]> g_CustomerBuffer;

int16_t customer(isc_db_handle db, isc_tr_handle tr) {
  ISC_STATUS_ARRAY isc_status = {0};
  LoadProgress customer_progress_struct;
  LoadProgress history_progress_struct;
  char buffer[32];

  SeedRandom(5);
  printf("Loading customer and history tables...\n");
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

  snprintf(buffer, sizeof(buffer), "C_LOAD = %d", kCLoad);
  if (!CLoadUpdate.Run(isc_status, &db, &tr, buffer)) {
    printf("Error, setting the C_LOAD marker failed; the group stops.\n");
    return 0;
  }
  return 1;
}

void InitCustomerBuffer() {
  if (!g_CustomerBuffer) g_CustomerBuffer.reset(new CustomerEntry[kDistrictCapacity]);
  for (int i = 0; i < g_CustPerDist; i++) memset(&g_CustomerBuffer[i], 0, sizeof(CustomerEntry));
}

void FillCustomerBuffer(int16_t d_id, int16_t w_id) {
  for (int i = 0; i < g_CustPerDist; i++) {
    CustomerEntry& c = g_CustomerBuffer[i];
    c.c_id = i + 1;
    LastName(i < 1000 ? i : NURand(255, 0, 999, kCLoad), c.c_last);
    MakeAlphaString(8, 16, 16, c.c_first);
  }
  if (InPart(w_id)) printf("...Loading customer buffer for: d_id = %d, w_id = %d\n", d_id, w_id);
  for (int i = 0; i < g_CustPerDist; i++) {
    CustomerEntry& c = g_CustomerBuffer[i];
    c.c_d_id = d_id;
    c.c_w_id = w_id;
    c.h_amount = 1000;
    c.c_ytd_payment = 1000;
    c.c_payment_cnt = 1;
    c.c_delivery_cnt = 0;
    strcpy(c.c_middle, "OE");
    MakeAddress(c.c_street_1, c.c_street_2, c.c_city, c.c_state, c.c_zip);
    MakeNumberString(16, 16, 16, c.c_phone);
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
    CustomerStore.SetNumber(kCId, c.c_id);
    CustomerStore.SetNumber(kCDId, c.c_d_id);
    CustomerStore.SetNumber(kCWId, c.c_w_id);
    CustomerStore.SetText(kCFirst, c.c_first);
    CustomerStore.SetText(kCMiddle, c.c_middle);
    CustomerStore.SetText(kCLast, c.c_last);
    CustomerStore.SetText(kCStreet1, c.c_street_1);
    CustomerStore.SetText(kCStreet2, c.c_street_2);
    CustomerStore.SetText(kCCity, c.c_city);
    CustomerStore.SetText(kCState, c.c_state);
    CustomerStore.SetText(kCZip, c.c_zip);
    CustomerStore.SetText(kCPhone, c.c_phone);
    CustomerStore.SetTimestamp(kCSince, c.c_since);
    CustomerStore.SetText(kCCredit, c.c_credit);
    CustomerStore.SetNumber(kCCreditLim, c.c_credit_lim);
    CustomerStore.SetNumber(kCDiscount, c.c_discount);
    CustomerStore.SetNumber(kCBalance, c.c_balance);
    CustomerStore.SetNumber(kCYtdPayment, c.c_ytd_payment);
    CustomerStore.SetNumber(kCPaymentCnt, c.c_payment_cnt);
    CustomerStore.SetNumber(kCDeliveryCnt, c.c_delivery_cnt);
    CustomerStore.SetText(kCData, c.c_data);
    if (!StoreRow(&CustomerStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreHistory(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int i = 0; i < g_CustPerDist; i++) {
    const CustomerEntry& c = g_CustomerBuffer[i];
    ISC_TIMESTAMP h_date;
    CurrentTimestamp(&h_date);
    HistoryStore.SetNumber(kHCId, c.c_id);
    HistoryStore.SetNumber(kHCDId, c.c_d_id);
    HistoryStore.SetNumber(kHCWId, c.c_w_id);
    HistoryStore.SetNumber(kHDId, c.c_d_id);
    HistoryStore.SetNumber(kHWId, c.c_w_id);
    HistoryStore.SetTimestamp(kHDate, h_date);
    HistoryStore.SetNumber(kHAmount, c.h_amount);
    HistoryStore.SetText(kHData, c.h_data);
    if (!StoreRow(&HistoryStore, &db, &tr, progress)) return 0;
  }
  return 1;
}
