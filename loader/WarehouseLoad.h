// The warehouse group: WAREHOUSE for the chosen warehouse range, then STOCK
// and DISTRICT (TPC-C clause 4.3.3.1), all in the warehouse group's thread
// and transaction. Each thread of the group has its own WarehouseStore,
// StockStore and DistrictStore.
#ifndef TPCC_LOADER_WAREHOUSE_LOAD_H_
#define TPCC_LOADER_WAREHOUSE_LOAD_H_

#include <ibase.h>

#include <cstdint>

// Stores the warehouses of the thread's part, then calls stock and district.
// Every routine stops at its first failed row, and a failed one leaves the
// ones after it uncalled. Nonzero when all three stored every row. Seeds the
// thread's generator with 2.
int16_t warehouse(isc_db_handle db, isc_tr_handle tr);

// Stores g_MaxItems stock rows per warehouse, item by item (all warehouses of
// item 1 first); rows of warehouses outside the part are drawn, not stored.
// Seed 3.
int16_t stock(isc_db_handle db, isc_tr_handle tr);

// Stores 10 districts per warehouse. Seed 4.
int16_t district(isc_db_handle db, isc_tr_handle tr);

#endif  // TPCC_LOADER_WAREHOUSE_LOAD_H_
