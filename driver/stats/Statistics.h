// Statistics: everything a run records about its transactions, behind a lock
// of its own: per type the counts and time histograms of the measurement
// interval and the whole-run commits the audit compares (TransactionStats),
// the fine response-time histograms, the failure groups, the reconnections
// and the report points with the counts recorded while each was current.
//
// Owned by the controller. The Record functions run on any thread (the
// terminals, the delivery workers' owner); the phase steps (Begin,
// ClosePoint, StartMeasurement, DiscardRampUp, Stop, AddCommits) on the
// controller's thread; the reads once recording has ended. Once Stop has been
// called only the whole-run commits count. The lock is never held while
// anything else is locked or waited for.
#ifndef TPCC_DRIVER_STATISTICS_H_
#define TPCC_DRIVER_STATISTICS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "driver/stats/IntervalSeries.h"
#include "driver/stats/LatencyHistogram.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionStats.h"
#include "driver/stats/TransactionType.h"

// One report interval of the run.
struct ReportPoint {
  uint32_t m_Start;      // clock value at which the interval began
  uint32_t m_NewOrders;  // New-Orders recorded while this point was current
  uint32_t m_End;        // clock value at which the point was taken; 0 while open
  uint32_t m_Counts[kTransactionTypes];  // transactions of each type recorded while current
  uint32_t m_Failures;                   // failed transactions while current
  PointLatency m_Latency[kTransactionTypes];  // response times while current; set as it closes
};

// Failures of one type with one SQL code in the measurement interval.
struct FailureGroup {
  std::string m_Type;  // display name, "new order"
  int64_t m_SqlCode = 0;
  std::string m_Text;  // the first error text of the group
  uint64_t m_Count = 0;
};

// Groups of failures kept; more kinds are counted in the totals only.
constexpr size_t kMaxFailureGroups = 64;

// The buckets the metrics endpoint shows response times and queue waits in:
// their upper bounds, microseconds. A value within a fine bucket
// (LatencyHistogram) of a bound may count in the next bucket up.
constexpr int kStandingBuckets = 14;
extern const uint64_t g_StandingBucketUs[kStandingBuckets];

// A histogram in those buckets: the values at or below each bound, their
// count and sum.
struct StandingHistogram {
  uint64_t m_AtOrBelow[kStandingBuckets] = {};
  uint64_t m_Count = 0;
  uint64_t m_SumUs = 0;
};

// How the statistics stand at one moment, copied for the metrics endpoint:
// the current phase's per-type figures (the ramp-up's until the measurement
// interval begins, then the interval's), the reconnections of the run and
// the terminal time lost in the measurement interval.
struct StatisticsStanding {
  bool m_Measuring = false;
  uint64_t m_Completed[kTransactionTypes] = {};
  uint64_t m_Failed[kTransactionTypes] = {};
  StandingHistogram m_Response[kTransactionTypes];
  StandingHistogram m_QueueWait[kTransactionTypes];
  uint64_t m_Reconnections = 0;
  uint64_t m_LostMs = 0;
};

// The SQL code at the head of an error text ("SQL CODE = -913\n..."); 0 when
// the text does not start with one.
int64_t SqlCodeOf(const char* error);

class Statistics {
 public:
  Statistics();
  ~Statistics();
  Statistics(const Statistics&) = delete;
  Statistics& operator=(const Statistics&) = delete;

  // The histograms' shapes (TransactionStats::Init); false when they cannot
  // be allocated.
  bool Init(uint32_t responseSteps, uint32_t responseMax, uint32_t thinkSteps, uint32_t thinkMax);
  // Room for points report points; false when it cannot be allocated.
  bool InitPoints(uint64_t points);
  // Room for the per-second counts of a run of seconds seconds; false when
  // it cannot be allocated.
  bool InitSeconds(uint64_t seconds) { return m_Series.Init(seconds); }
  // No report points any more (HasPoints is false).
  void ReleasePoints();
  bool HasPoints() const { return m_Reports != nullptr; }

  // The run begins at now: point 0 opens, nothing is measured or stopped.
  void Begin(uint32_t now);
  // Closes the current point at now and opens the next one; *point is the
  // closed point's number, *newOrders and *spanMs its New-Orders and length
  // (0 past the table). With standing, how the statistics stand as the point
  // closes, in the same lock section, so that its counts are those of the
  // points closed so far.
  void ClosePoint(uint32_t now, uint32_t* point, uint32_t* newOrders, uint32_t* spanMs,
                  StatisticsStanding* standing = nullptr);
  // How the statistics stand now (the run's end).
  void CopyStanding(StatisticsStanding* standing);
  // The measurement interval begins at now: the interval's figures start
  // again, and so does the open point (from now), in the same lock section,
  // so that what was recorded since the last ramp-up point counts in neither
  // tpmC nor the report; the points from the current one on are measured.
  void StartMeasurement(uint32_t now);
  // The run stopped in its ramp-up: nothing of it counts as measured.
  void DiscardRampUp();
  // The run ended at now: from now on only the whole-run commits are
  // recorded.
  void Stop(uint32_t now);

  // One successful transaction that has just ended, with its keying and
  // response times. Its commit counts in the whole-run commits at any time
  // (a deferred Delivery's later, by AddCommits). True when the rest was
  // recorded too (not stopped); then *measured says whether the measurement
  // interval had begun.
  bool Record(const TransactionRecord& record, bool* measured);
  // The think time waited in full after a successful transaction of type,
  // in the phase in which the wait ended. Ignored once stopped.
  void RecordThink(TransactionType type, uint32_t thinkMs);
  // One failed transaction; error is its text ("SQL CODE = -913\n...") or
  // nullptr. Ignored once stopped. True when it counts in the measurement
  // interval.
  bool RecordFailure(TransactionType type, const char* error);
  // A commit of unknown outcome; at any time.
  void RecordUnknownCommit(TransactionType type);
  void RecordReconnection();
  // A terminal was without an attachment from lostMs to foundMs; the part
  // within the measurement interval (up to the end given to Stop) counts.
  void RecordLostTime(uint32_t lostMs, uint32_t foundMs);
  // weight terminals were in one stalled call from fromMs to toMs; the part
  // within the measurement interval counts, as for RecordLostTime.
  void RecordStalledTime(uint32_t fromMs, uint32_t toMs, uint32_t weight);
  // While recording goes on: the response time of the five types together
  // at fraction (0 to 1) of those recorded since the statistics last
  // started, us; 0 with none.
  uint64_t ResponsePercentileUs(double fraction);
  // count commits of type, committed elsewhere (the delivery workers).
  void AddCommits(TransactionType type, uint64_t count);

  // While recording goes on (the controller's progress line): a copy of
  // point index, which must have been closed, and the reconnections so far.
  ReportPoint ClosedPoint(uint32_t index);
  uint64_t ReconnectionsSoFar();

  // Reads, once recording has ended (or from the recording threads' owner
  // in tests).
  const TransactionStats& Stats(TransactionType type) const { return m_Stats[type]; }
  const TransactionStats* AllStats() const { return m_Stats; }
  const LatencyHistogram& FineResponse(TransactionType type) const { return m_Fine[type]; }
  // The waits for an attachment of the pooled terminals' transactions
  // (TransactionRecord::m_Queued), microseconds; empty without a pool.
  const LatencyHistogram& QueueWait(TransactionType type) const { return m_QueueWait[type]; }
  uint32_t ReportCount() const { return m_ReportCount; }
  uint32_t CurrentReport() const { return m_CurrentReport; }
  uint32_t FirstMeasured() const { return m_FirstMeasured; }
  const ReportPoint& Report(uint32_t index) const { return m_Reports[index]; }
  uint64_t Reconnections() const { return m_Reconnections; }
  // The terminals' time without an attachment in the measurement interval, ms.
  uint64_t LostMs() const { return m_LostMs; }
  // The terminals' time in stalled calls in the measurement interval, ms.
  uint64_t StalledMs() const { return m_StalledMs; }
  const std::vector<FailureGroup>& FailureGroups() const { return m_FailureGroups; }
  // The transactions of each type per second of the run, from its start.
  const std::vector<SecondCounts>& Seconds() const { return m_Series.Seconds(); }

 private:
  // The measurement interval's figures back to empty; under m_Lock.
  void ResetLocked();
  void CopyStandingLocked(StatisticsStanding* standing) const;

  Mutex m_Lock;
  TransactionStats m_Stats[kTransactionTypes];
  LatencyHistogram m_Fine[kTransactionTypes];  // beside the fixed buckets of m_Stats
  LatencyHistogram m_QueueWait[kTransactionTypes];
  std::vector<FailureGroup> m_FailureGroups;   // of the measurement interval
  uint64_t m_Reconnections;
  uint64_t m_LostMs;
  uint64_t m_StalledMs;
  uint32_t m_MeasureStart;  // clock values of the measurement's start and the run's end
  uint32_t m_End;
  ReportPoint* m_Reports;
  IntervalSeries m_Series;  // each point's percentiles, the per-second counts
  uint32_t m_ReportCount;
  uint32_t m_CurrentReport;
  uint32_t m_FirstMeasured;
  bool m_Measuring;
  bool m_Stopped;
};

#endif  // TPCC_DRIVER_STATISTICS_H_
