// The check made before a load: a table of a chosen group that holds rows of
// the chosen warehouses (or, for ITEM, any item) would get them a second time,
// since the tables have no keys until database/finish.sh builds them. A load
// is refused then, before any row is stored.
//
// Runs in the entry thread, before the loader threads start, once the load
// holds its claim (loader/LoadClaim.h): a load of the same rows started at
// the same time is refused by the claim, one that ended before by this check.
#ifndef TPCC_LOADER_EXISTING_ROWS_H_
#define TPCC_LOADER_EXISTING_ROWS_H_

#include "loader/LoaderSettings.h"

// True when a table of a chosen group already holds rows the load would
// write; it has printed one line naming the table and the warehouses found.
// A database that cannot be attached, or a table that cannot be read, is
// left to the loader threads, which report it themselves.
bool TablesHoldChosenRows(const LoaderSettings& settings);

// Prints the line of a refused load whose table already holds the rows of
// warehouses low to high (ITEM: items low to high).
void PrintRowsAlreadyHeld(const char* table, long low, long high);

#endif  // TPCC_LOADER_EXISTING_ROWS_H_
