// LoadMetrics: the load's figures as quarfill --metrics serves them
// (common/MetricsServer.h), in the Prometheus text format or OpenMetrics:
//
//   quarfill_rows_stored{table="stock"}  rows of each table of the load so far
//   quarfill_rows_expected               the rows the whole load stores (an estimate:
//                                        order lines at 10 per order)
//   quarfill_stored_ratio                the share of those stored
//   quarfill_elapsed_seconds, quarfill_left_seconds (once rows are stored)
//
// The rows are a gauge, not a counter: rows of a message that failed are
// taken back. Read from the load's lock-free tally (LoadResult.h); any thread.
#ifndef TPCC_LOADER_LOAD_METRICS_H_
#define TPCC_LOADER_LOAD_METRICS_H_

#include <cstdint>
#include <string>

#include "loader/LoaderSettings.h"

// The text for the load of settings, total rows expected, elapsedMs after
// its start; openMetrics for the OpenMetrics format.
std::string LoadMetricsText(const LoaderSettings& settings, uint64_t total, uint64_t elapsedMs,
                            bool openMetrics);

#endif  // TPCC_LOADER_LOAD_METRICS_H_
