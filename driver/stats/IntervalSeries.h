// IntervalSeries: the run's figures over time, beside the report points'
// counts: per report point and type the response-time percentiles (p50,
// p90, p99 and max from a fine histogram of the point's own), the failures
// of the point, and per second of the run the transactions of each type.
//
// Owned by the statistics and called under their lock only; no lock of its
// own. Every array is allocated by Init; Record and ClosePoint allocate
// nothing.
#ifndef TPCC_DRIVER_INTERVAL_SERIES_H_
#define TPCC_DRIVER_INTERVAL_SERIES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/stats/LatencyHistogram.h"
#include "driver/stats/TransactionType.h"

// One type's response times within one report point, microseconds; all 0
// when the point saw none.
struct PointLatency {
  uint64_t m_Count = 0;
  double m_P50Us = 0;
  double m_P90Us = 0;
  double m_P99Us = 0;
  uint64_t m_MaxUs = 0;
};

// The transactions of each type that ended within one second of the run.
struct SecondCounts {
  uint32_t m_Counts[kTransactionTypes] = {};
};

class IntervalSeries {
 public:
  IntervalSeries();

  // Room for seconds seconds of counts; false when it cannot be allocated.
  // Transactions past the last second are left out of the seconds (never
  // out of the points).
  bool Init(uint64_t seconds);
  // The run starts at clock value now: no second counted, the point's
  // histograms empty.
  void Begin(uint32_t now);
  // One recorded transaction that ended at clock value now.
  void Record(TransactionType type, uint64_t responseUs, uint32_t now);
  // The current point closes: its figures into latency (one per type), and
  // its histograms start again for the next point.
  void ClosePoint(PointLatency (&latency)[kTransactionTypes]);
  // The current point starts again, its response times so far dropped (the
  // measurement starts within it).
  void RestartPoint();

  // The seconds from the run's start up to the last one that counted a
  // transaction.
  const std::vector<SecondCounts>& Seconds() const { return m_Seconds; }

 private:
  uint32_t m_Start;
  size_t m_Capacity;
  std::vector<SecondCounts> m_Seconds;
  LatencyHistogram m_Point[kTransactionTypes];
};

#endif  // TPCC_DRIVER_INTERVAL_SERIES_H_
