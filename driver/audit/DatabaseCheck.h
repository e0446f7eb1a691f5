// The check of a database against the settings, made once before any
// terminal starts: the database must hold warehouses 1 to -W (remote
// warehouses are drawn from all of them, home warehouses lie among them) at
// the normal scale, since item, customer and last-name draws cover the
// normal scale's ranges and fail on a tiny-scale database.
//
// Main thread, before the terminals start.
#ifndef TPCC_DRIVER_DATABASE_CHECK_H_
#define TPCC_DRIVER_DATABASE_CHECK_H_

#include <cstdint>

#include "common/db/DbError.h"

// True when the database at path can be driven with warehouses: each of
// warehouses 1 to that number is there at the normal scale (remote draws
// reach every one of them). Otherwise false with one line, ending in a line
// feed, in *diag, naming the warehouse with the fewest customers. A
// database that cannot be attached or read is not refused here: the
// terminals then report their own failures.
bool CheckDatabase(const char* path, uint32_t warehouses, Diag* diag);

#endif  // TPCC_DRIVER_DATABASE_CHECK_H_
