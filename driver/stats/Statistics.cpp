/*
 * Gathers what concurrent threads record about transactions and separates the ramp-up from the
 * measurement. Record and RecordFailure feed per-type figures and the report point that
 * m_CurrentReport selects. Init, InitPoints and Begin come before recording; ClosePoint then moves
 * from point to point, StartMeasurement restarts the figures, and after Stop commits,
 * reconnections and time lost before the end still count. Each phase step changes its fields in
 * one lock section, so a recording thread sees the change whole.
 */
#include "driver/stats/Statistics.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/Clock.h"

int64_t SqlCodeOf(const char* error) {
  static const char kHead[] = "SQL CODE = ";
  // The error must not be null; RecordFailure checks that first. Parsing stops at the first
  // character after the digits, so the rest of the text does not matter.
  if (strncmp(error, kHead, sizeof(kHead) - 1) != 0) return 0;
  return strtoll(error + sizeof(kHead) - 1, nullptr, 10);
}

// Ascending, because Collapse passes the bounds and the fine buckets once, side by side.
const uint64_t g_StandingBucketUs[kStandingBuckets] = {
    1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000, 2000000, 5000000,
    10000000, 20000000};

namespace {

// Values above the last bound show only in m_Count and m_SumUs.
void Collapse(const LatencyHistogram& fine, StandingHistogram* out) {
  *out = StandingHistogram();
  out->m_Count = fine.Count();
  out->m_SumUs = fine.Sum();
  if (fine.Count() == 0) return;
  int bound = 0;
  uint64_t below = 0;
  for (uint32_t i = 0; i < LatencyHistogram::kBuckets && bound < kStandingBuckets; i++) {
    // A bound takes the running count before the first fine bucket that reaches past it. A value
    // of 1000 us lies in the fine bucket 1000 to 1007, so it misses the 1000 bound and counts from
    // 2500 on.
    while (bound < kStandingBuckets && LatencyHistogram::BucketLast(i) > g_StandingBucketUs[bound])
      out->m_AtOrBelow[bound++] = below;
    below += fine.BucketCount(i);
    if (below == fine.Count()) break;
  }
  while (bound < kStandingBuckets) out->m_AtOrBelow[bound++] = below;
}

}  // namespace

Statistics::Statistics()
    : m_Reconnections(0),
      m_LostMs(0),
      m_StalledMs(0),
      m_MeasureStart(0),
      m_End(0),
      m_Reports(nullptr),
      m_ReportCount(0),
      m_CurrentReport(0),
      m_FirstMeasured(0),
      m_Measuring(false),
      m_Stopped(false) {}

Statistics::~Statistics() { delete[] m_Reports; }

bool Statistics::Init(uint32_t responseSteps, uint32_t responseMax, uint32_t thinkSteps,
                      uint32_t thinkMax) {
  for (TransactionStats& stats : m_Stats)
    if (!stats.Init(responseSteps, responseMax, thinkSteps, thinkMax)) return false;
  return true;
}

void Statistics::ReleasePoints() {
  delete[] m_Reports;
  m_Reports = nullptr;
  m_ReportCount = 0;
}

bool Statistics::InitPoints(uint64_t points) {
  ReleasePoints();
  // The limit keeps the cast to 32 bits below exact; the trailing parentheses zero the points.
  if (points <= 0xFFFFFFFFull) m_Reports = new (std::nothrow) ReportPoint[points]();
  if (m_Reports == nullptr) return false;
  m_ReportCount = static_cast<uint32_t>(points);
  m_CurrentReport = 0;
  m_FirstMeasured = 0;
  return true;
}

void Statistics::Begin(uint32_t now) {
  ScopedLock lock(m_Lock);
  // Written without a check, so InitPoints must have succeeded for at least one point.
  m_Reports[0] = ReportPoint();
  m_Reports[0].m_Start = now;
  m_Series.Begin(now);
  m_CurrentReport = 0;
  m_FirstMeasured = 0;
  m_Measuring = false;
  m_Stopped = false;
  m_LostMs = 0;
  m_StalledMs = 0;
  m_MeasureStart = now;
  m_End = now;
}

void Statistics::CopyStandingLocked(StatisticsStanding* standing) const {
  standing->m_Measuring = m_Measuring;
  for (int t = 0; t < kTransactionTypes; t++) {
    standing->m_Completed[t] = m_Stats[t].Count();
    standing->m_Failed[t] = m_Stats[t].Failed();
    Collapse(m_Fine[t], &standing->m_Response[t]);
    Collapse(m_QueueWait[t], &standing->m_QueueWait[t]);
  }
  standing->m_Reconnections = m_Reconnections;
  standing->m_LostMs = m_LostMs;
}

void Statistics::CopyStanding(StatisticsStanding* standing) {
  ScopedLock lock(m_Lock);
  CopyStandingLocked(standing);
}

void Statistics::ClosePoint(uint32_t now, uint32_t* point, uint32_t* newOrders, uint32_t* spanMs,
                            StatisticsStanding* standing) {
  ScopedLock lock(m_Lock);
  if (standing != nullptr) CopyStandingLocked(standing);
  *point = m_CurrentReport;
  *newOrders = 0;
  *spanMs = 0;
  // Past the table (a run longer than Init was told) there is no point to
  // close or to open; the numbering goes on and the rate reads 0.
  if (*point < m_ReportCount) {
    *newOrders = m_Reports[*point].m_NewOrders;
    *spanMs = now - m_Reports[*point].m_Start;
    m_Reports[*point].m_End = now;
    // Also empties the series' histograms, so the next point opens with none of these times.
    m_Series.ClosePoint(m_Reports[*point].m_Latency);
  }
  m_CurrentReport = *point + 1;
  if (*point + 1 < m_ReportCount) {
    m_Reports[*point + 1] = ReportPoint();
    m_Reports[*point + 1].m_Start = now;
  }
}

void Statistics::StartMeasurement(uint32_t now) {
  ScopedLock lock(m_Lock);
  m_FirstMeasured = m_CurrentReport;
  m_Measuring = true;
  m_MeasureStart = now;
  // Lost and stalled time need no reset here: Begin zeroed both, and neither grows until
  // m_Measuring is set.
  ResetLocked();
  if (m_CurrentReport < m_ReportCount) {
    // The point starts afresh, its counts and its response times alike.
    m_Reports[m_CurrentReport] = ReportPoint();
    m_Reports[m_CurrentReport].m_Start = now;
    m_Series.RestartPoint();
  }
}

void Statistics::DiscardRampUp() {
  ScopedLock lock(m_Lock);
  // Puts every point closed so far below the first measured one.
  m_FirstMeasured = m_CurrentReport;
  ResetLocked();
}

void Statistics::Stop(uint32_t now) {
  ScopedLock lock(m_Lock);
  // The first call fixes the end; a later one leaves it.
  if (!m_Stopped) m_End = now;
  m_Stopped = true;
}

// Clips the span to the measurement interval. With a start at 10000 and an end at 70000, a loss
// from 8000 to 12000 adds 2000 ms, and one from 65000 to 75000 adds 5000. The signed differences
// hold across a clock wrap while the values are less than 2^31 ms apart.
void Statistics::RecordLostTime(uint32_t lostMs, uint32_t foundMs) {
  ScopedLock lock(m_Lock);
  if (!m_Measuring) return;
  // Clock values compared as differences: within the measurement interval,
  // from its start, up to the run's end once it has ended.
  if (static_cast<int32_t>(lostMs - m_MeasureStart) < 0) lostMs = m_MeasureStart;
  if (m_Stopped && static_cast<int32_t>(foundMs - m_End) > 0) foundMs = m_End;
  // A span wholly outside the interval is zero or negative after clipping and adds nothing.
  if (static_cast<int32_t>(foundMs - lostMs) > 0) m_LostMs += foundMs - lostMs;
}

void Statistics::RecordStalledTime(uint32_t fromMs, uint32_t toMs, uint32_t weight) {
  ScopedLock lock(m_Lock);
  if (!m_Measuring) return;
  if (static_cast<int32_t>(fromMs - m_MeasureStart) < 0) fromMs = m_MeasureStart;
  if (m_Stopped && static_cast<int32_t>(toMs - m_End) > 0) toMs = m_End;
  // Widened before multiplying: 60000 ms for 100000 terminals is 6000000000, beyond 32 bits.
  if (static_cast<int32_t>(toMs - fromMs) > 0)
    m_StalledMs += static_cast<uint64_t>(toMs - fromMs) * weight;
}

uint64_t Statistics::ResponsePercentileUs(double fraction) {
  LatencyHistogram all;
  {
    // Only the merge needs the lock; the percentile comes from the local copy, so recording
    // threads do not wait for it.
    ScopedLock lock(m_Lock);
    for (const LatencyHistogram& fine : m_Fine) all.Merge(fine);
  }
  return static_cast<uint64_t>(all.Percentile(fraction));
}

void Statistics::ResetLocked() {
  for (TransactionStats& stats : m_Stats) stats.Reset();
  for (LatencyHistogram& fine : m_Fine) fine.Reset();
  for (LatencyHistogram& wait : m_QueueWait) wait.Reset();
  m_FailureGroups.clear();
}

bool Statistics::Record(const TransactionRecord& record, bool* measured) {
  const TransactionType type = record.m_Type;
  const bool rolledBack = record.m_RolledBack;
  // Read before the lock, so that waiting for it does not move the transaction into a later
  // second.
  const uint32_t now = ElapsedMs();
  ScopedLock lock(m_Lock);
  // A queued Delivery commits later, in a delivery worker (AddCommits).
  if (!rolledBack && !record.m_Deferred) m_Stats[type].AddCommitted();
  // Leaves *measured unset, so a caller may read it only after true.
  if (m_Stopped) return false;
  *measured = m_Measuring;
  m_Stats[type].Add(record.m_KeyingMs, record.m_ResponseMs);
  m_Fine[type].Record(record.m_ResponseUs);
  if (record.m_Queued) m_QueueWait[type].Record(record.m_QueueUs);
  if (rolledBack) m_Stats[type].AddRolledBack();
  if (m_CurrentReport < m_ReportCount) {
    if (type == kNewOrder) m_Reports[m_CurrentReport].m_NewOrders++;
    m_Reports[m_CurrentReport].m_Counts[type]++;
  }
  m_Series.Record(type, record.m_ResponseUs, now);
  return true;
}

void Statistics::RecordThink(TransactionType type, uint32_t thinkMs) {
  ScopedLock lock(m_Lock);
  if (!m_Stopped) m_Stats[type].AddThink(thinkMs);
}

bool Statistics::RecordFailure(TransactionType type, const char* error) {
  const int64_t sqlCode = error != nullptr ? SqlCodeOf(error) : 0;
  ScopedLock lock(m_Lock);
  if (m_Stopped) return false;
  m_Stats[type].AddFailed();
  if (m_CurrentReport < m_ReportCount) m_Reports[m_CurrentReport].m_Failures++;
  // Counted in the totals above, but without a text it joins no group.
  if (error == nullptr) return m_Measuring;
  const char* name = g_TransactionInfo[type].m_Name;
  for (FailureGroup& group : m_FailureGroups) {
    if (group.m_SqlCode == sqlCode && group.m_Type == name) {
      group.m_Count++;
      return m_Measuring;
    }
  }
  // Once the table is full, known kinds still count in their groups.
  if (m_FailureGroups.size() < kMaxFailureGroups)
    m_FailureGroups.push_back({name, sqlCode, error, 1});
  return m_Measuring;
}

void Statistics::RecordUnknownCommit(TransactionType type) {
  ScopedLock lock(m_Lock);
  m_Stats[type].AddUnknownCommit();
}

void Statistics::RecordReconnection() {
  ScopedLock lock(m_Lock);
  m_Reconnections++;
}

// Has no stop check, so deliveries that commit after Stop still reach the whole-run commits.
void Statistics::AddCommits(TransactionType type, uint64_t count) {
  ScopedLock lock(m_Lock);
  m_Stats[type].AddCommits(count);
}

// Returns a copy, since other threads may write the table once the lock is released; an index past
// the table gives an all-zero point.
ReportPoint Statistics::ClosedPoint(uint32_t index) {
  ScopedLock lock(m_Lock);
  return index < m_ReportCount ? m_Reports[index] : ReportPoint();
}

uint64_t Statistics::ReconnectionsSoFar() {
  ScopedLock lock(m_Lock);
  return m_Reconnections;
}
