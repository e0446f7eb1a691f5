// The warehouse group: WAREHOUSE for the chosen warehouse range, then STOCK
// and DISTRICT (TPC-C clause 4.3.3.1), all in the warehouse group's thread
// and transaction. That thread owns WarehouseStore, StockStore and
// DistrictStore.
#ifndef TPCC_LOADER_WAREHOUSE_LOAD_H_
#define TPCC_LOADER_WAREHOUSE_LOAD_H_

#include <ibase.h>

#include <cstdint>

// Stores the warehouses, then calls stock and district. Nonzero when the last
// warehouse row was stored; the outcomes of stock and district do not count.
// Seeds the thread's generator with 2.
int16_t warehouse(isc_db_handle db, isc_tr_handle tr);

// Stores g_MaxItems stock rows per warehouse, item by item (all warehouses of
// item 1 first). A failed row skips the rest of its item. Seed 3.
int16_t stock(isc_db_handle db, isc_tr_handle tr);

// Stores 10 districts per warehouse. A failed row skips the rest of its
// warehouse. Seed 4.
int16_t district(isc_db_handle db, isc_tr_handle tr);

#endif  // TPCC_LOADER_WAREHOUSE_LOAD_H_
