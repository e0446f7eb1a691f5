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

#include "loader/LoadResult.h"
#include "loader/LoaderSettings.h"

// The load's figures at one moment, read once for both formats.
struct LoadFigures {
  bool m_Stores[kLoadTables] = {};  // the load stores the table
  uint64_t m_Rows[kLoadTables] = {};
  uint64_t m_Total = 0;  // rows expected
  uint64_t m_ElapsedMs = 0;
};

// The figures of the load of settings now, total rows expected, elapsedMs
// after its start.
LoadFigures LoadFiguresNow(const LoaderSettings& settings, uint64_t total, uint64_t elapsedMs);

// The text; openMetrics for the OpenMetrics format.
std::string LoadMetricsText(const LoadFigures& figures, bool openMetrics);

#endif  // TPCC_LOADER_LOAD_METRICS_H_
