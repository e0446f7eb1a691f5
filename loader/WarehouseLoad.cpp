/*
 * Fills the warehouse, stock and district tables with generated rows, one table after the other on
 * the same attachment and transaction. Each routine reseeds the random generator, draws a row's
 * fields into a local struct, and hands the struct to the table's store request through a table of
 * field offsets. StoreRow then stores the row, and its result decides whether the loops go on.
 * Rows of warehouses outside the thread's part are still drawn but skipped before storing, so a
 * row's contents depend on the seed and its place in the sequence, not on how the load is split.
 */
#include "loader/WarehouseLoad.h"

#include <cstddef>
#include <cstdio>

#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/BatchProgress.h"
#include "loader/LoadPart.h"
#include "loader/LoaderSettings.h"
#include "loader/StoreRequests.h"

// Warehouse numbers are counted in 32 bits and stored as 16-bit values: a
// 16-bit counter could never pass the highest warehouse number, 32767.

namespace {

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
};

// Each entry pairs a request field with the kind and offset of the struct member it is read from.
// The kind must match the member's type: kFromShort for int16_t, kFromLong for int32_t, kFromText
// for a char array. Changing a member's type means changing its entry too.
const FieldSource kWarehouseSources[] = {
    {kWId, kFromShort, offsetof(_warehouse, w_id)},
    {kWName, kFromText, offsetof(_warehouse, w_name)},
    {kWStreet1, kFromText, offsetof(_warehouse, w_street_1)},
    {kWStreet2, kFromText, offsetof(_warehouse, w_street_2)},
    {kWCity, kFromText, offsetof(_warehouse, w_city)},
    {kWState, kFromText, offsetof(_warehouse, w_state)},
    {kWZip, kFromText, offsetof(_warehouse, w_zip)},
    {kWTax, kFromLong, offsetof(_warehouse, w_tax)},
    {kWYtd, kFromLong, offsetof(_warehouse, w_ytd)},
};

struct _s {
  int32_t s_i_id;
  int16_t s_w_id;
  int16_t s_quantity;
  char s_dist[10][25];  // S_DIST_01 to S_DIST_10
  int32_t s_ytd;
  int16_t s_order_cnt;
  int16_t s_remote_cnt;
  char s_data[51];
};

// Byte offset of the k-th district text, counted from 0. With s_dist at offset 8 and 25 bytes per
// element, Dist(0) is 8 and Dist(9) is 233.
constexpr size_t Dist(int k) { return offsetof(_s, s_dist) + k * sizeof(_s::s_dist[0]); }

const FieldSource kStockSources[] = {
    {kSIId, kFromLong, offsetof(_s, s_i_id)},
    {kSWId, kFromShort, offsetof(_s, s_w_id)},
    {kSQuantity, kFromShort, offsetof(_s, s_quantity)},
    {kSDist01 + 0, kFromText, Dist(0)},
    {kSDist01 + 1, kFromText, Dist(1)},
    {kSDist01 + 2, kFromText, Dist(2)},
    {kSDist01 + 3, kFromText, Dist(3)},
    {kSDist01 + 4, kFromText, Dist(4)},
    {kSDist01 + 5, kFromText, Dist(5)},
    {kSDist01 + 6, kFromText, Dist(6)},
    {kSDist01 + 7, kFromText, Dist(7)},
    {kSDist01 + 8, kFromText, Dist(8)},
    {kSDist01 + 9, kFromText, Dist(9)},
    {kSYtd, kFromLong, offsetof(_s, s_ytd)},
    {kSOrderCnt, kFromShort, offsetof(_s, s_order_cnt)},
    {kSRemoteCnt, kFromShort, offsetof(_s, s_remote_cnt)},
    {kSData, kFromText, offsetof(_s, s_data)},
};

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
};

const FieldSource kDistrictSources[] = {
    {kDId, kFromShort, offsetof(_d, d_id)},
    {kDWId, kFromShort, offsetof(_d, d_w_id)},
    {kDName, kFromText, offsetof(_d, d_name)},
    {kDStreet1, kFromText, offsetof(_d, d_street_1)},
    {kDStreet2, kFromText, offsetof(_d, d_street_2)},
    {kDCity, kFromText, offsetof(_d, d_city)},
    {kDState, kFromText, offsetof(_d, d_state)},
    {kDZip, kFromText, offsetof(_d, d_zip)},
    {kDTax, kFromLong, offsetof(_d, d_tax)},
    {kDYtd, kFromLong, offsetof(_d, d_ytd)},
    {kDNextOId, kFromLong, offsetof(_d, d_next_o_id)},
};

}  // namespace

int16_t warehouse(isc_db_handle db, isc_tr_handle tr) {
  _warehouse row;
  LoadProgress progress;
  bool stored = true;

  // A fixed seed per table makes the rows repeatable and independent of what the thread drew
  // before.
  SeedRandom(2);
  printf("Loading warehouse table...\n");
  StartProgress(&progress, "warehouse");
  for (int32_t w_id = g_Settings->m_StartWarehouse; stored && w_id <= LastWarehouseDrawn();
       w_id++) {
    row.w_id = static_cast<int16_t>(w_id);
    MakeAlphaString(6, 10, 10, row.w_name);
    MakeAddress(row.w_street_1, row.w_street_2, row.w_city, row.w_state, row.w_zip);
    row.w_tax = RandomNumber(0, 2000);
    // 300,000.00 in cents, the sum of the 3,000,000 cents that district gives each of a
    // warehouse's 10 districts. Change the two together.
    row.w_ytd = 30000000;
    // Must stay below all the draws of the row. Skipping earlier would leave the generator behind,
    // and the warehouses after this one would get other values than in an unsplit load.
    if (!InPart(w_id)) continue;
    WarehouseStore.SetFrom(&row, kWarehouseSources);
    stored = StoreRow(&WarehouseStore, &db, &tr, &progress);
  }
  printf("Finished loading warehouse table.\n");
  // A failed table fails the group and leaves the tables after it unloaded.
  return stored && stock(db, tr) != 0 && district(db, tr) != 0;
}

int16_t stock(isc_db_handle db, isc_tr_handle tr) {
  _s row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(3);
  printf("Loading stock table...\n");
  // These three are the same in every row and no draw touches them, so they are set once outside
  // the loops.
  row.s_ytd = 0;
  row.s_order_cnt = 0;
  row.s_remote_cnt = 0;
  StartProgress(&progress, "stock");
  for (int32_t s_i_id = 1; stored && s_i_id <= g_MaxItems; s_i_id++) {
    // Runs over the whole warehouse range, even past the thread's part, because the draws of the
    // next item follow those of the last warehouse. Ending sooner would shift the values of every
    // later item.
    for (int32_t s_w_id = g_Settings->m_StartWarehouse;
         stored && s_w_id <= g_Settings->m_Warehouses; s_w_id++) {
      row.s_i_id = s_i_id;
      row.s_w_id = static_cast<int16_t>(s_w_id);
      row.s_quantity = static_cast<int16_t>(RandomNumber(10, 100));
      for (int k = 0; k < 10; k++) MakeAlphaString(24, 24, 24, row.s_dist[k]);
      // Texts of 26 to 50 characters, of which about 10 percent carry the word ORIGINAL.
      MakeOriginalAlphaString(26, 50, 50, row.s_data, 10);
      if (!InPart(s_w_id)) continue;
      StockStore.SetFrom(&row, kStockSources);
      stored = StoreRow(&StockStore, &db, &tr, &progress);
    }
  }
  printf("Finished loading stock table.\n");
  return stored;
}

int16_t district(isc_db_handle db, isc_tr_handle tr) {
  _d row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(4);
  printf("Loading district table...\n");
  row.d_ytd = 3000000;
  // One past the last initial order number of a district when its orders are numbered from 1 to
  // g_OrdPerDist.
  row.d_next_o_id = g_OrdPerDist + 1;
  StartProgress(&progress, "district");
  // Warehouses form the outer loop here, unlike in stock, so draws for later warehouses cannot
  // change the rows of earlier ones and the loop need not cover the whole range.
  for (int32_t d_w_id = g_Settings->m_StartWarehouse; stored && d_w_id <= LastWarehouseDrawn();
       d_w_id++) {
    for (int16_t d_id = 1; stored && d_id <= kDistrictsPerWarehouse; d_id++) {
      row.d_id = d_id;
      row.d_w_id = static_cast<int16_t>(d_w_id);
      MakeAlphaString(6, 10, 10, row.d_name);
      MakeAddress(row.d_street_1, row.d_street_2, row.d_city, row.d_state, row.d_zip);
      row.d_tax = RandomNumber(0, 2000);
      if (!InPart(d_w_id)) continue;
      DistrictStore.SetFrom(&row, kDistrictSources);
      stored = StoreRow(&DistrictStore, &db, &tr, &progress);
    }
  }
  printf("Finished loading district table.\n");
  return stored;
}
