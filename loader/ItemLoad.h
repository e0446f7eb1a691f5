// The item group: fills ITEM with g_MaxItems rows (TPC-C clause 4.3.3.1).
// Runs in the item group's thread, which owns ItemStore.
#ifndef TPCC_LOADER_ITEM_LOAD_H_
#define TPCC_LOADER_ITEM_LOAD_H_

#include <ibase.h>

#include <cstdint>

// Stores items 1 to g_MaxItems in tr, stopping at the first failed row;
// nonzero when every row was stored.
// Seeds the thread's generator with 1.
int16_t item(isc_db_handle db, isc_tr_handle tr);

#endif  // TPCC_LOADER_ITEM_LOAD_H_
