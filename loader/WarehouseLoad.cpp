#include "loader/WarehouseLoad.h"

#include <cstdio>

#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/BatchProgress.h"
#include "loader/LoadPart.h"
#include "loader/LoaderSettings.h"
#include "loader/StoreRequests.h"

// Warehouse numbers are counted in 32 bits and stored as 16-bit values: a
// 16-bit counter could never pass the highest warehouse number, 32767.

int16_t warehouse(isc_db_handle db, isc_tr_handle tr) {
  struct _warehouse {
    int16_t w_id;
    char w_name[11];
    char w_street_1[21];
    char w_street_2[21];
    char w_city[21];
    char w_state[3];
    char w_zip[10];
    int32_t w_tax;  // ten-thousandths
    int32_t w_ytd;  // cents
  } row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(2);
  printf("Loading warehouse table...\n");
  StartProgress(&progress, "warehouse");
  for (int32_t w_id = g_Settings->m_StartWarehouse; w_id <= LastWarehouseDrawn(); w_id++) {
    row.w_id = static_cast<int16_t>(w_id);
    MakeAlphaString(6, 10, 10, row.w_name);
    MakeAddress(row.w_street_1, row.w_street_2, row.w_city, row.w_state, row.w_zip);
    row.w_tax = RandomNumber(0, 2000);
    row.w_ytd = 30000000;
    if (!InPart(w_id)) continue;

    WarehouseStore.SetNumber(kWId, row.w_id);
    WarehouseStore.SetText(kWName, row.w_name);
    WarehouseStore.SetText(kWStreet1, row.w_street_1);
    WarehouseStore.SetText(kWStreet2, row.w_street_2);
    WarehouseStore.SetText(kWCity, row.w_city);
    WarehouseStore.SetText(kWState, row.w_state);
    WarehouseStore.SetText(kWZip, row.w_zip);
    WarehouseStore.SetNumber(kWTax, row.w_tax);
    WarehouseStore.SetNumber(kWYtd, row.w_ytd);
    stored = StoreRow(&WarehouseStore, &db, &tr, &progress);
    if (!stored) break;
  }
  printf("Finished loading warehouse table.\n");
  // A failed table fails the group and leaves the tables after it unloaded.
  return stored && stock(db, tr) != 0 && district(db, tr) != 0;
}

int16_t stock(isc_db_handle db, isc_tr_handle tr) {
  struct _s {
    int32_t s_i_id;
    int16_t s_w_id;
    int16_t s_quantity;
    char s_dist[10][25];  // S_DIST_01 to S_DIST_10
    int32_t s_ytd;
    int16_t s_order_cnt;
    int16_t s_remote_cnt;
    char s_data[51];
  } row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(3);
  printf("Loading stock table...\n");
  row.s_ytd = 0;
  row.s_order_cnt = 0;
  row.s_remote_cnt = 0;
  StartProgress(&progress, "stock");
  for (int32_t s_i_id = 1; stored && s_i_id <= g_MaxItems; s_i_id++) {
    for (int32_t s_w_id = g_Settings->m_StartWarehouse; s_w_id <= g_Settings->m_Warehouses;
         s_w_id++) {
      row.s_i_id = s_i_id;
      row.s_w_id = static_cast<int16_t>(s_w_id);
      row.s_quantity = static_cast<int16_t>(RandomNumber(10, 100));
      for (int k = 0; k < 10; k++) MakeAlphaString(24, 24, 24, row.s_dist[k]);
      MakeOriginalAlphaString(26, 50, 50, row.s_data, 10);
      if (!InPart(s_w_id)) continue;

      StockStore.SetNumber(kSIId, row.s_i_id);
      StockStore.SetNumber(kSWId, row.s_w_id);
      StockStore.SetNumber(kSQuantity, row.s_quantity);
      for (int k = 0; k < 10; k++) StockStore.SetText(kSDist01 + k, row.s_dist[k]);
      StockStore.SetNumber(kSYtd, row.s_ytd);
      StockStore.SetNumber(kSOrderCnt, row.s_order_cnt);
      StockStore.SetNumber(kSRemoteCnt, row.s_remote_cnt);
      StockStore.SetText(kSData, row.s_data);
      stored = StoreRow(&StockStore, &db, &tr, &progress);
      if (!stored) break;
    }
  }
  printf("Finished loading stock table.\n");
  return stored;
}

int16_t district(isc_db_handle db, isc_tr_handle tr) {
  struct _d {
    int16_t d_id;
    int16_t d_w_id;
    char d_name[11];
    char d_street_1[21];
    char d_street_2[21];
    char d_city[21];
    char d_state[3];
    char d_zip[10];
    int32_t d_tax;  // ten-thousandths
    int32_t d_ytd;  // cents
    int32_t d_next_o_id;
  } row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(4);
  printf("Loading district table...\n");
  row.d_ytd = 3000000;
  row.d_next_o_id = g_OrdPerDist + 1;
  StartProgress(&progress, "district");
  for (int32_t d_w_id = g_Settings->m_StartWarehouse; stored && d_w_id <= LastWarehouseDrawn();
       d_w_id++) {
    for (int16_t d_id = 1; d_id <= kDistrictsPerWarehouse; d_id++) {
      row.d_id = d_id;
      row.d_w_id = static_cast<int16_t>(d_w_id);
      MakeAlphaString(6, 10, 10, row.d_name);
      MakeAddress(row.d_street_1, row.d_street_2, row.d_city, row.d_state, row.d_zip);
      row.d_tax = RandomNumber(0, 2000);
      if (!InPart(d_w_id)) continue;

      DistrictStore.SetNumber(kDId, row.d_id);
      DistrictStore.SetNumber(kDWId, row.d_w_id);
      DistrictStore.SetText(kDName, row.d_name);
      DistrictStore.SetText(kDStreet1, row.d_street_1);
      DistrictStore.SetText(kDStreet2, row.d_street_2);
      DistrictStore.SetText(kDCity, row.d_city);
      DistrictStore.SetText(kDState, row.d_state);
      DistrictStore.SetText(kDZip, row.d_zip);
      DistrictStore.SetNumber(kDTax, row.d_tax);
      DistrictStore.SetNumber(kDYtd, row.d_ytd);
      DistrictStore.SetNumber(kDNextOId, row.d_next_o_id);
      stored = StoreRow(&DistrictStore, &db, &tr, &progress);
      if (!stored) break;
    }
  }
  printf("Finished loading district table.\n");
  return stored;
}
