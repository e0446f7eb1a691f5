/*
 * Generates the items one by one in a single local record and sends each before the next
 * overwrites it.
 */
#include "loader/ItemLoad.h"

#include <cstddef>
#include <cstdio>

#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/BatchProgress.h"
#include "loader/LoaderSettings.h"
#include "loader/StoreRequests.h"

namespace {

struct _item {
  int32_t i_id;
  int32_t i_im_id;
  char i_name[25];
  int32_t i_price;  // cents
  char i_data[51];
};

// Kinds and offsets must follow the member types of _item.
const FieldSource kItemSources[] = {
    {kIId, kFromLong, offsetof(_item, i_id)},
    {kIImId, kFromLong, offsetof(_item, i_im_id)},
    {kIName, kFromText, offsetof(_item, i_name)},
    {kIPrice, kFromLong, offsetof(_item, i_price)},
    {kIData, kFromText, offsetof(_item, i_data)},
};

}  // namespace

int16_t item(isc_db_handle db, isc_tr_handle tr) {
  _item row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(1);
  printf("Loading item table...\n");
  StartProgress(&progress, "item");
  for (int32_t i_id = 1; stored && i_id <= g_MaxItems; i_id++) {
    row.i_id = i_id;
    // This draw and the three below share one stream, so changing their order changes the rows
    // that the seed gives.
    row.i_im_id = RandomNumber(1, 10000);
    MakeAlphaString(14, 24, 24, row.i_name);
    // In cents: 1.00 to 100.00.
    row.i_price = RandomNumber(100, 10000);
    // Up to 50 characters, which with the terminating null fill i_data.
    MakeOriginalAlphaString(26, 50, 50, row.i_data, 10);
    ItemStore.SetFrom(&row, kItemSources);
    stored = StoreRow(&ItemStore, &db, &tr, &progress);
  }
  printf("Finished loading item table.\n");
  return stored;
}
