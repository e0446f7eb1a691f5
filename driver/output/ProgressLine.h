// ProgressLine: the line a run prints on standard error after each
// measurement point (--progress), beside the specified MQTh line on standard
// output, which stays as it is:
//
//   point 12 at 13.00 s: 1234.5 tx/s; p90/p99 ms NO 12.3/40.1 P 4.1/9.0
//   OS 2.0/3.1 D 30.1/50.2 SL 8.2/9.9; 0 failed; 0 reconnections
//
// (one line): the rate of all types over the point's span, each type's 90th
// and 99th percentile response times within the point ("-" for a type that
// finished none), the point's failures and the reconnections of the run so
// far. The formatter is pure; PrintProgressLine writes under the console's
// lock, any thread.
#ifndef TPCC_DRIVER_PROGRESS_LINE_H_
#define TPCC_DRIVER_PROGRESS_LINE_H_

#include <cstdint>
#include <string>

#include "driver/stats/IntervalSeries.h"
#include "driver/stats/Statistics.h"
#include "driver/stats/TransactionType.h"

struct ProgressFacts {
  uint32_t m_Point = 0;
  double m_TimeS = 0;  // since the run started
  uint32_t m_SpanMs = 0;
  uint64_t m_Counts[kTransactionTypes] = {};
  PointLatency m_Latency[kTransactionTypes];
  uint64_t m_Failures = 0;       // of the point
  uint64_t m_Reconnections = 0;  // of the run so far
};

// The facts of a closed report point, number point, taken timeS seconds
// after the run started.
ProgressFacts ProgressFactsOf(const ReportPoint& report, uint32_t point, double timeS,
                              uint64_t reconnections);

// The line, ending in a line feed.
std::string ProgressLineOf(const ProgressFacts& facts);

// Writes line to standard error under g_ConsoleLock.
void PrintProgressLine(const std::string& line);

// Whether --progress was left to its default and standard error is a terminal.
bool ProgressByDefault();

#endif  // TPCC_DRIVER_PROGRESS_LINE_H_
