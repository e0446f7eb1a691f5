// Monitor::FillResult: the controller's figures as the result document
// carries them. The counts, tpmC and the report's figures come from the same
// statistics and arithmetic as the console report (Report.cpp), so that the
// two always agree.
#include <csignal>
#include <cstdio>
#include <string>

#include "driver/run/Monitor.h"
#include "driver/stats/Rates.h"

namespace {

// Clock values are 32-bit milliseconds, and the unsigned difference stays right when the clock
// wraps between the two: from 4294967000 to 704 gives 1000 ms, so 1.0 s. The order of the
// arguments matters, since a from later than to gives a huge span and not a negative one.
double Seconds(uint32_t from, uint32_t to) { return static_cast<uint32_t>(to - from) / 1000.0; }

// The caller passes the count to average over, because keying and think times are not counted
// alike: keying goes by the completed transactions, think time by its own count. Min and Max are
// milliseconds and leave here as seconds.
ResultTimes TimesOf(const Histogram& histogram, uint32_t count) {
  ResultTimes times;
  times.m_AverageS = AverageSeconds(histogram, count);
  times.m_MinS = histogram.Min() / 1000.0;
  times.m_MaxS = histogram.Max() / 1000.0;
  return times;
}

}  // namespace

// Reads the statistics through many separate calls, so the figures agree with one another only
// while nothing is being recorded any more. endTime closes the measurement interval: the end
// times, tpmC and the compliance figures are all taken at that one clock value.
void Monitor::FillResult(uint32_t endTime, RunResult* result) const {
  result->m_StartedUnixMs = m_StartedUnixMs;
  result->m_EndedUnixMs = m_EndedUnixMs;
  result->m_StartAtUnixMs = m_StartAtUnixMs;
  // Stays 0 when no start time was asked for, so that a start that was kept can be told from an
  // ordinary one.
  result->m_StartMadeUnixMs = m_StartAtUnixMs != 0 ? m_StartedUnixMs : 0;
  result->m_TerminalsReady = m_ReadyAtStart;
  result->m_Mode = m_Standard ? "standard" : "back-to-back";
  result->m_NewOrderIsolation = NewOrderIsolationName(m_Rules.m_NewOrderIsolation);
  result->m_DeliveryIsolation = DeliveryIsolationName(m_Rules.m_DeliveryIsolation);
  result->m_HomeWarehouses = WarehouseRangesOf(HomeWarehouses());
  result->m_ExitStatus = ExitStatus();
  result->m_VerdictReasons.clear();
  result->m_RampUp.m_Reason = RampUpReasonKey(m_RampUpEnd.m_Reason);
  result->m_RampUp.m_EndS = m_RampUpEnd.m_TimeS;
  result->m_RampUp.m_Points = m_RampUpEnd.m_Points;
  result->m_RampUp.m_SettledPercent = m_RampUpEnd.m_SettledPercent;
  result->m_RampUp.m_VariationPercent = m_RampUpEnd.m_VariationPercent;
  result->m_Trust = m_Trust.Figure();

  uint64_t attempted = 0;
  uint64_t failed = 0;
  uint64_t total = 0;
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionStats& stats = Stats(static_cast<TransactionType>(t));
    attempted += stats.Attempted();
    failed += stats.Failed();
    total += stats.Count();
    ResultType& type = result->m_Types[t];
    type.m_Completed = stats.Count();
    type.m_RolledBack = stats.RolledBack();
    type.m_Failed = stats.Failed();
    const Histogram& response = stats.Response();
    type.m_ReportP90S = Percentile90Seconds(response, stats.Count());
    type.m_ReportMinS = response.Min() / 1000.0;
    type.m_ReportAverageS = AverageSeconds(response, stats.Count());
    type.m_ReportMaxS = response.Max() / 1000.0;
    // Response times go out twice: the report figures above come from the millisecond histogram,
    // while this one is in microseconds, so a percentile taken from it can differ slightly from
    // the reported one.
    type.m_Response = FineResponse(static_cast<TransactionType>(t));
    type.m_Keying = TimesOf(stats.Keying(), stats.Count());
    type.m_Think = TimesOf(stats.Think(), stats.ThinkCount());
  }

  // Taken once and used for the verdict, its reasons and the failure figures below, so that these
  // cannot contradict each other.
  const RunOutcome outcome = Outcome();
  result->m_Verdict = RunVerdictWord(outcome);
  result->m_VerdictReasons = RunVerdictSentences(outcome, SinceStart(m_StopTime.load()));

  const uint32_t newOrders = MeasuredNewOrders();
  result->m_MeasureStartS = Seconds(m_StartTime, m_MeasureStart);
  result->m_MeasureEndS = Seconds(m_StartTime, endTime);
  // Wall-clock times are derived from the start's wall time plus the distance on the run's own
  // clock. With a start at 1000000 and clock values 5000 and 65000, the interval begins at
  // 1060000. A wall clock adjusted during the run therefore does not shift them.
  result->m_MeasureStartedUnixMs =
      m_StartedUnixMs + static_cast<uint32_t>(m_MeasureStart - m_StartTime);
  result->m_MeasureEndedUnixMs = m_StartedUnixMs + static_cast<uint32_t>(endTime - m_StartTime);
  result->m_Tpmc = Tpmc(endTime);
  result->m_NewOrders = newOrders;
  result->m_Transactions = total;

  // The points taken, ramp-up included; the one still open at the end is not.
  result->m_Points.clear();
  // CurrentReport is the index of the open point and so also the number of closed ones: at 4,
  // points 0 to 3 are copied. The bound keeps Report(i) within the points that exist.
  const uint32_t taken = CurrentReport() < ReportCount() ? CurrentReport() : ReportCount();
  for (uint32_t i = 0; i < taken; i++) {
    const ReportPoint& report = Report(i);
    ResultPoint point;
    point.m_Index = i;
    point.m_TimeS = Seconds(m_StartTime, report.m_End);
    // The time the point really covered, not the configured interval, so a point closed late still
    // gets a true rate: 500 New-Orders in 10000 ms are 3000 a minute.
    point.m_SpanMs = report.m_End - report.m_Start;
    point.m_RampUp = i < m_Statistics.FirstMeasured();
    point.m_Mqth = PerMinute(report.m_NewOrders, point.m_SpanMs);
    for (int t = 0; t < kTransactionTypes; t++) {
      point.m_Counts[t] = report.m_Counts[t];
      point.m_Latency[t] = report.m_Latency[t];
    }
    point.m_Failures = report.m_Failures;
    result->m_Points.push_back(point);
  }
  // An observer whose thread did not end may still be writing its points, so an empty list stands
  // in for them. Either way the loop runs over a temporary, which lives until the loop ends.
  for (const ObservedPoint& observed :
       m_ObserverLeft ? std::vector<ObservedPoint>() : m_Observer.Points()) {
    // Readings are matched by point index, which equals the position in m_Points because the loop
    // above adds the points in order from 0. A reading for a point that was not copied is dropped
    // here; without this check the next lines would write past the end.
    if (observed.m_Point >= result->m_Points.size()) continue;
    result->m_Points[observed.m_Point].m_HasReadings = true;
    result->m_Points[observed.m_Point].m_Readings = observed;
  }
  result->m_Seconds = m_Statistics.Seconds();
  result->m_ReadingsMode = ObserveModeName(m_Observer.Mode());
  result->m_ReadingsState =
      m_ObserverLeft ? std::string("stopped: a reading did not return") : m_Observer.State();
  result->m_ReadingsDisk = m_Observer.Disk();
  result->m_MaxReadingMs = m_ObserverLeft ? 0 : m_Observer.MaxReadingMs();

  result->m_Failures.m_Present = true;
  result->m_Failures.m_Total = failed;
  result->m_Failures.m_Reconnections = Reconnections();
  result->m_Failures.m_TerminalsNeverAttached = outcome.m_NeverAttached;
  result->m_Failures.m_TerminalsCancelledAtEnd = m_CancelledAtEnd;
  result->m_Failures.m_TerminalTimeLostMs = outcome.m_LostMs;
  result->m_Failures.m_TerminalTimeMs = outcome.m_TerminalMs;
  result->m_Failures.m_TerminalTimeStalledMs = outcome.m_StalledMs;
  result->m_Failures.m_StallLimitMs = outcome.m_StallMs;
  result->m_Failures.m_LateCommitted = m_LateCommitted.load();
  result->m_Failures.m_LateFailed = m_LateFailed.load();
  result->m_Failures.m_LateUnknown = m_LateUnknown.load();
  result->m_Failures.m_NotReturned = m_NotReturned;
  result->m_TerminalsAttachedAtMeasure = m_AttachedAtMeasure;
  // Terminals that never attached did no work and are left out: 100 terminals with 3 never
  // attached give 97.
  result->m_MeasuredTerminals = outcome.m_Terminals - outcome.m_NeverAttached;
  for (const FailureGroup& group : m_Statistics.FailureGroups())
    result->m_Failures.m_Groups.push_back(
        {group.m_Type, group.m_SqlCode, group.m_Text, group.m_Count});

  // Both blocks are reset first, so a run that is not standard-paced carries nothing over from an
  // earlier filling of the same result.
  result->m_Compliance = ResultCompliance();
  result->m_DeferredDelivery = ResultDeferredDelivery();
  if (m_Standard) {
    const ComplianceResult compliance = StandardCompliance(endTime);
    result->m_Compliance.m_Present = true;
    for (const ComplianceCheck& check : compliance.m_Checks)
      result->m_Compliance.m_Checks.push_back({check.m_Name, check.m_Value, check.m_Limit,
                                               ComplianceVerdictText(check.m_Verdict)});
    result->m_Compliance.m_Verdict = ComplianceVerdictText(compliance.m_Overall);
    result->m_Compliance.m_Reportable = compliance.m_Reportable;
    // The verdict is the last of the compliance lines; back() needs the list to hold at least one.
    result->m_Compliance.m_VerdictLine = ComplianceLines(compliance).back();
    // One copy of the totals feeds both the counts and the line, so the two match.
    const DeliveryTotals totals = m_Deliveries.Totals();
    ResultDeferredDelivery& d = result->m_DeferredDelivery;
    d.m_Present = true;
    d.m_Queued = totals.m_Queued;
    d.m_Completed = totals.m_Completed;
    d.m_Within80s = totals.m_Within80s;
    d.m_Failed = totals.m_Failed;
    d.m_NotCompleted = totals.m_NotCompleted;
    d.m_SkippedDistricts = totals.m_SkippedDistricts;
    d.m_Skipping = totals.m_Skipping;
    d.m_Line = DeferredDeliveryLine(totals);
  }

  result->m_Pool = ResultPool();
  if (m_Pooled) {
    result->m_Pool.m_Present = true;
    result->m_Pool.m_Terminals = m_TerminalCount;
    result->m_Pool.m_Attachments = m_Pool.Attachments();
    result->m_Pool.m_TerminalBytes = TerminalPool::TerminalBytes();
    for (int t = 0; t < kTransactionTypes; t++)
      result->m_Pool.m_QueueWait[t] = m_Statistics.QueueWait(static_cast<TransactionType>(t));
  }

  result->m_Audit = ResultAudit();
  result->m_Audit.m_Present = m_Audit.m_Made;
  // Only a verdict of kAuditHolds passes; an audit that was not made counts as not passed.
  result->m_Audit.m_Passed = m_Audit.m_Verdict == kAuditHolds;
  result->m_Audit.m_Verdict = AuditVerdictName(m_Audit.m_Verdict);
  result->m_Audit.m_Warehouses = m_Audit.m_Warehouses;
  // An audit can be marked as made and still end as not made. Its reason is then listed as a
  // failed check, so the document says why.
  if (m_Audit.m_Made && m_Audit.m_Verdict == kAuditNotMade)
    result->m_Audit.m_Checks.push_back({"audit", false, m_Audit.m_Reason});
  for (const AuditPair& pair : m_Audit.m_Pairs) {
    char detail[200];
    snprintf(detail, sizeof(detail),
             "database %lld, driver %lld, unknown outcome up to +%lld/-%lld%s: %s",
             static_cast<long long>(pair.m_Database), static_cast<long long>(pair.m_Driver),
             static_cast<long long>(pair.m_UnknownUp), static_cast<long long>(pair.m_UnknownDown),
             pair.m_Money ? " (cents)" : "", AuditVerdictName(pair.m_Verdict));
    // The flag knows only held or not held; the exact verdict of the pair is the last word of the
    // detail text.
    result->m_Audit.m_Checks.push_back({pair.m_Name, pair.m_Verdict == kAuditHolds, detail});
  }
  result->m_Audit.m_TablesRead = m_Audit.m_Tables;
  result->m_Audit.m_TablesReason = m_Audit.m_TablesReason;
  result->m_Audit.m_StartMs = m_Audit.m_StartMs;
  // m_Left holds quantities that index g_AuditQuantities; the document gets their keys instead of
  // the numbers.
  for (AuditQuantity q : m_Audit.m_Left) result->m_Audit.m_Left.push_back(g_AuditQuantities[q].m_Key);
  result->m_Audit.m_UnknownCommits = m_Audit.m_UnknownCommits;
  result->m_Audit.m_Sums = m_Audit.m_Sums;
}
