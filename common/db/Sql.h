// Constants of the client library's dynamic SQL calls that the whole kit uses.
#ifndef TPCC_COMMON_SQL_H_
#define TPCC_COMMON_SQL_H_

#include <ibase.h>

#include <cstdint>

// The SQL dialect of every statement the kit prepares and executes.
constexpr uint16_t kSqlDialect = SQL_DIALECT_V6;

// What isc_dsql_fetch returns once the cursor is exhausted.
constexpr ISC_STATUS kEndOfCursor = 100;

#endif  // TPCC_COMMON_SQL_H_
