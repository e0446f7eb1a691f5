#include "loader/ItemLoad.h"

#include <cstdio>

#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/BatchProgress.h"
#include "loader/LoaderSettings.h"
#include "loader/StoreRequests.h"

int16_t item(isc_db_handle db, isc_tr_handle tr) {
  struct _item {
    int32_t i_id;
    int32_t i_im_id;
    char i_name[25];
    int32_t i_price;  // cents
    char i_data[51];
  } row;
  LoadProgress progress;
  bool stored = true;

  SeedRandom(1);
  printf("Loading item table...\n");
  StartProgress(&progress, "item");
  for (int32_t i_id = 1; i_id <= g_MaxItems; i_id++) {
    row.i_id = i_id;
    row.i_im_id = RandomNumber(1, 10000);
    MakeAlphaString(14, 24, 24, row.i_name);
    row.i_price = RandomNumber(100, 10000);
    MakeOriginalAlphaString(26, 50, 50, row.i_data, 10);

    ItemStore.SetNumber(kIId, row.i_id);
    ItemStore.SetNumber(kIImId, row.i_im_id);
    ItemStore.SetText(kIName, row.i_name);
    ItemStore.SetNumber(kIPrice, row.i_price);
    ItemStore.SetText(kIData, row.i_data);
    stored = StoreRow(&ItemStore, &db, &tr, &progress);
    if (!stored) break;
  }
  printf("Finished loading item table.\n");
  return stored;
}
