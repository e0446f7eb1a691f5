/*
 * Copies a finished run's record into the result structure, section by section, turning enums into
 * names and clock values into seconds or Unix time. Throughput and compliance come from the
 * functions of the console report, so both outputs agree. Times on the controller's clock are
 * 32-bit ms and are used only as differences from another such time. The sections for compliance,
 * deferred Delivery, pool and audit are reset first, and the first three are filled only when the
 * run was of that kind.
 */
#include "driver/run/RunResultFill.h"

#include <cstdio>
#include <string>

#include "driver/pool/TerminalPool.h"
#include "driver/run/RunReport.h"
#include "driver/stats/Rates.h"
#include "driver/stats/Statistics.h"

namespace {

// Seconds between two readings of the controller's clock. The unsigned difference survives a wrap:
// from 4,294,967,000 to 704 is 1,000 ms, so 1.0. A time earlier than from would come out as a huge
// span, so the order of the arguments matters.
double Seconds(uint32_t from, uint32_t to) { return static_cast<uint32_t>(to - from) / 1000.0; }

// As in the console's tables, count must be the number of times the histogram holds, since the
// average is taken over it; minimum and maximum come from the histogram alone, in ms.
ResultTimes TimesOf(const Histogram& histogram, uint32_t count) {
  ResultTimes times;
  times.m_AverageS = AverageSeconds(histogram, count);
  times.m_MinS = histogram.Min() / 1000.0;
  times.m_MaxS = histogram.Max() / 1000.0;
  return times;
}

}  // namespace

void FillRunResult(const RunRecord& record, RunResult* result) {
  const Statistics& statistics = *record.m_Statistics;
  const uint32_t endTime = record.m_EndTime;
  result->m_StartedUnixMs = record.m_StartedUnixMs;
  result->m_EndedUnixMs = record.m_EndedUnixMs;
  result->m_StartAtUnixMs = record.m_StartAtUnixMs;
  // The moment the start was really made is given only when a start time had been asked for;
  // otherwise both fields are 0.
  result->m_StartMadeUnixMs = record.m_StartAtUnixMs != 0 ? record.m_StartedUnixMs : 0;
  result->m_TerminalsReady = record.m_ReadyAtStart;
  result->m_Mode = record.m_Standard ? "standard" : "back-to-back";
  result->m_NewOrderIsolation = NewOrderIsolationName(record.m_NewOrderIsolation);
  result->m_DeliveryIsolation = DeliveryIsolationName(record.m_DeliveryIsolation);
  result->m_HomeWarehouses = WarehouseRangesOf(record.m_HomeWarehouses);
  result->m_ExitStatus = RunExitStatus(record.m_Outcome);
  result->m_VerdictReasons.clear();
  result->m_RampUp.m_Reason = RampUpReasonKey(record.m_RampUp.m_Reason);
  result->m_RampUp.m_EndS = record.m_RampUp.m_TimeS;
  result->m_RampUp.m_Points = record.m_RampUp.m_Points;
  result->m_RampUp.m_SettledPercent = record.m_RampUp.m_SettledPercent;
  result->m_RampUp.m_VariationPercent = record.m_RampUp.m_VariationPercent;
  result->m_Trust = record.m_Trust;

  uint64_t attempted = 0;
  uint64_t failed = 0;
  uint64_t total = 0;
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionStats& stats = statistics.Stats(static_cast<TransactionType>(t));
    attempted += stats.Attempted();
    failed += stats.Failed();
    total += stats.Count();
    ResultType& type = result->m_Types[t];
    type.m_Completed = stats.Count();
    type.m_RolledBack = stats.RolledBack();
    type.m_Failed = stats.Failed();
    const Histogram& response = stats.Response();
    // The four report figures use the same histogram and helpers as the console's response table,
    // so they match it; m_Response carries the separate fine histogram.
    type.m_ReportP90S = Percentile90Seconds(response, stats.Count());
    type.m_ReportMinS = response.Min() / 1000.0;
    type.m_ReportAverageS = AverageSeconds(response, stats.Count());
    type.m_ReportMaxS = response.Max() / 1000.0;
    type.m_Response = statistics.FineResponse(static_cast<TransactionType>(t));
    type.m_Keying = TimesOf(stats.Keying(), stats.Count());
    type.m_Think = TimesOf(stats.Think(), stats.ThinkCount());
  }

  const RunOutcome& outcome = record.m_Outcome;
  result->m_Verdict = RunVerdictWord(outcome);
  result->m_VerdictReasons = RunVerdictSentences(outcome, record.m_StopS);

  const uint32_t newOrders = MeasuredNewOrders(record);
  result->m_MeasureStartS = Seconds(record.m_StartTime, record.m_MeasureStart);
  result->m_MeasureEndS = Seconds(record.m_StartTime, endTime);
  // Wall-clock times of the interval are not read but derived: the run's Unix start plus the
  // distance on the controller's clock. With a clock start of 500 and a measurement start of
  // 60,500, it is 60,000 ms after m_StartedUnixMs. The difference is cut to 32 bits before it is
  // added to the 64-bit time, so a clock wrap does no harm.
  result->m_MeasureStartedUnixMs =
      record.m_StartedUnixMs + static_cast<uint32_t>(record.m_MeasureStart - record.m_StartTime);
  result->m_MeasureEndedUnixMs =
      record.m_StartedUnixMs + static_cast<uint32_t>(endTime - record.m_StartTime);
  result->m_Tpmc = Tpmc(record);
  result->m_NewOrders = newOrders;
  result->m_Transactions = total;

  // The points taken, ramp-up included; the one still open at the end is not.
  result->m_Points.clear();
  const uint32_t current = statistics.CurrentReport(), count = statistics.ReportCount();
  // The same end as in MeasuredNewOrders, but the loop begins at 0, so the points from
  // FirstMeasured on add up to m_NewOrders.
  const uint32_t taken = current < count ? current : count;
  for (uint32_t i = 0; i < taken; i++) {
    const ReportPoint& report = statistics.Report(i);
    ResultPoint point;
    point.m_Index = i;
    // A point is placed at its end, in seconds since the run's start.
    point.m_TimeS = Seconds(record.m_StartTime, report.m_End);
    point.m_SpanMs = report.m_End - report.m_Start;
    point.m_RampUp = i < statistics.FirstMeasured();
    // The rate uses the point's own span rather than a nominal interval: 30 New-Orders in 10,000
    // ms give 180 per minute.
    point.m_Mqth = PerMinute(report.m_NewOrders, point.m_SpanMs);
    for (int t = 0; t < kTransactionTypes; t++) {
      point.m_Counts[t] = report.m_Counts[t];
      point.m_Latency[t] = report.m_Latency[t];
    }
    point.m_Failures = report.m_Failures;
    result->m_Points.push_back(point);
  }
  for (const ObservedPoint& observed : record.m_Observed) {
    // Readings are matched by point index, not by position in the list. One whose index is not
    // among the points taken, such as that of the open point, is dropped; without this check the
    // lines below would index past the end. Of two readings for one point, the later in the list
    // stays.
    if (observed.m_Point >= result->m_Points.size()) continue;
    result->m_Points[observed.m_Point].m_HasReadings = true;
    result->m_Points[observed.m_Point].m_Readings = observed;
  }
  result->m_Seconds = statistics.Seconds();
  result->m_ReadingsMode = ObserveModeName(record.m_ReadingsMode);
  // When the observer's thread did not end, its own state and longest reading are not used: a
  // fixed text and 0 stand in for them.
  result->m_ReadingsState =
      record.m_ObserverLeft ? std::string("stopped: a reading did not return") : record.m_ReadingsState;
  result->m_ReadingsDisk = record.m_ReadingsDisk;
  result->m_MaxReadingMs = record.m_ObserverLeft ? 0 : record.m_MaxReadingMs;

  result->m_Failures.m_Present = true;
  // The sum of the types' failures in the measurement interval, as in the console's failures
  // block; the late counts below concern transactions that ended after the cancel.
  result->m_Failures.m_Total = failed;
  result->m_Failures.m_Reconnections = statistics.Reconnections();
  result->m_Failures.m_TerminalsNeverAttached = outcome.m_NeverAttached;
  result->m_Failures.m_TerminalsCancelledAtEnd = record.m_CancelledAtEnd;
  result->m_Failures.m_TerminalTimeLostMs = outcome.m_LostMs;
  result->m_Failures.m_TerminalTimeMs = outcome.m_TerminalMs;
  result->m_Failures.m_TerminalTimeStalledMs = outcome.m_StalledMs;
  result->m_Failures.m_StallLimitMs = outcome.m_StallMs;
  result->m_Failures.m_LateCommitted = record.m_LateCommitted;
  result->m_Failures.m_LateFailed = record.m_LateFailed;
  result->m_Failures.m_LateUnknown = record.m_LateUnknown;
  result->m_Failures.m_NotReturned = record.m_NotReturned;
  result->m_TerminalsAttachedAtMeasure = record.m_AttachedAtMeasure;
  // Terminals that never attached are taken off: 100 terminals with 3 never attached leave 97.
  result->m_MeasuredTerminals = outcome.m_Terminals - outcome.m_NeverAttached;
  for (const FailureGroup& group : statistics.FailureGroups())
    result->m_Failures.m_Groups.push_back(
        {group.m_Type, group.m_SqlCode, group.m_Text, group.m_Count});

  result->m_Compliance = ResultCompliance();
  result->m_DeferredDelivery = ResultDeferredDelivery();
  if (record.m_Standard) {
    // Evaluated once and kept, so that the checks, the overall verdict and the verdict line all
    // describe the same evaluation.
    const ComplianceResult compliance = StandardCompliance(record);
    result->m_Compliance.m_Present = true;
    for (const ComplianceCheck& check : compliance.m_Checks)
      result->m_Compliance.m_Checks.push_back({check.m_Name, check.m_Value, check.m_Limit,
                                               ComplianceVerdictText(check.m_Verdict)});
    result->m_Compliance.m_Verdict = ComplianceVerdictText(compliance.m_Overall);
    result->m_Compliance.m_Reportable = compliance.m_Reportable;
    // Takes the last of the lines PrintStandard prints, so the verdict must remain the final line
    // of ComplianceLines.
    result->m_Compliance.m_VerdictLine = ComplianceLines(compliance).back();
    const DeliveryTotals& totals = record.m_Deliveries;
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
  if (record.m_Pooled) {
    result->m_Pool.m_Present = true;
    result->m_Pool.m_Terminals = record.m_TerminalCount;
    result->m_Pool.m_Attachments = record.m_PoolAttachments;
    result->m_Pool.m_TerminalBytes = TerminalPool::TerminalBytes();
    // Every type is copied, Delivery too, although PrintPool leaves it out of the console line.
    for (int t = 0; t < kTransactionTypes; t++)
      result->m_Pool.m_QueueWait[t] = statistics.QueueWait(static_cast<TransactionType>(t));
  }

  const AuditResult& audit = record.m_Audit;
  result->m_Audit = ResultAudit();
  result->m_Audit.m_Present = audit.m_Made;
  // Passed means that the verdict is kAuditHolds and nothing else, so an audit that was not made
  // is not passed.
  result->m_Audit.m_Passed = audit.m_Verdict == kAuditHolds;
  result->m_Audit.m_Verdict = AuditVerdictName(audit.m_Verdict);
  result->m_Audit.m_Warehouses = audit.m_Warehouses;
  // An audit that was due but not made appears as one failed check carrying the reason, for
  // instance that the start could not be read. A run that called for no audit gets no such entry.
  if (audit.m_Made && audit.m_Verdict == kAuditNotMade)
    result->m_Audit.m_Checks.push_back({"audit", false, audit.m_Reason});
  for (const AuditPair& pair : audit.m_Pairs) {
    char detail[200];
    // One check per compared pair, its figures written out, for example "database 120, driver 118,
    // unknown outcome up to +2/-0: " and then the verdict's name. Amounts of money are whole cents
    // and marked so. snprintf cuts a text longer than the buffer.
    snprintf(detail, sizeof(detail),
             "database %lld, driver %lld, unknown outcome up to +%lld/-%lld%s: %s",
             static_cast<long long>(pair.m_Database), static_cast<long long>(pair.m_Driver),
             static_cast<long long>(pair.m_UnknownUp), static_cast<long long>(pair.m_UnknownDown),
             pair.m_Money ? " (cents)" : "", AuditVerdictName(pair.m_Verdict));
    result->m_Audit.m_Checks.push_back({pair.m_Name, pair.m_Verdict == kAuditHolds, detail});
  }
  result->m_Audit.m_TablesRead = audit.m_Tables;
  result->m_Audit.m_TablesReason = audit.m_TablesReason;
  result->m_Audit.m_StartMs = audit.m_StartMs;
  // The quantities left unchecked are given by key; the enum value is the index into
  // g_AuditQuantities, so the table must keep the enum's order.
  for (AuditQuantity q : audit.m_Left) result->m_Audit.m_Left.push_back(g_AuditQuantities[q].m_Key);
  result->m_Audit.m_UnknownCommits = audit.m_UnknownCommits;
  result->m_Audit.m_Sums = audit.m_Sums;
}
