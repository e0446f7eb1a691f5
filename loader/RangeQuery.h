// RangeQuery: a statement of the load's checks, with whole numbers for its
// parameters, that answers one row of two whole numbers: the lowest and
// highest key of a range, both null when there is none.
#ifndef TPCC_LOADER_RANGE_QUERY_H_
#define TPCC_LOADER_RANGE_QUERY_H_

#include <ibase.h>

// The parameters a range query takes at most.
constexpr int kRangeQueryParameters = 3;

// Runs sql in *tr with the count values of parameters (count at most
// kRangeQueryParameters). False, with the engine's status in status, when it
// failed; otherwise *found tells whether the range is there, *low and *high
// its ends.
bool QueryRange(isc_db_handle* db, isc_tr_handle* tr, const char* sql, const ISC_LONG* parameters,
                int count, bool* found, ISC_LONG* low, ISC_LONG* high, ISC_STATUS* status);

#endif  // TPCC_LOADER_RANGE_QUERY_H_
