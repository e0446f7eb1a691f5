/*
 * Turns a finished run's record into the console report, one block per Print function. The figures
 * come from the statistics the record points at and from facts copied into the record; nothing
 * here changes either. MeasuredNewOrders feeds Tpmc, which feeds both the report's headline and
 * the compliance input, so the throughput shown and the throughput judged are the same number. The
 * tables are tab-separated with one row per transaction type, except the histogram, which has one
 * column per type.
 */
#include "driver/run/RunReport.h"

#include <cstdio>
#include <string>

#include "common/LogMessage.h"
#include "driver/stats/Rates.h"
#include "driver/stats/Statistics.h"
#include "driver/terminal/TerminalPlacement.h"

namespace {

// Average, minimum and maximum of one kind of time, in seconds; count is
// the number of times the histogram holds.
void PrintTimes(const Statistics& statistics, const Histogram& (TransactionStats::*times)() const,
                uint32_t (TransactionStats::*count)() const) {
  // The two member pointers let one loop print both the keying and the think table. They must
  // belong together: an average is taken over count, so a count from another kind of time would
  // skew it while minimum and maximum still looked right.
  LogMessage("Transaction\tAverage\tMinimum\tMaximum\n");
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionStats& stats = statistics.Stats(static_cast<TransactionType>(t));
    const Histogram& histogram = (stats.*times)();
    LogMessage("%s\t%.2f\t%.2f\t%.2f\n", g_TransactionInfo[t].m_Name,
               AverageSeconds(histogram, (stats.*count)()), histogram.Min() / 1000.0,
               histogram.Max() / 1000.0);
  }
}

}  // namespace

// Sums the closed report points from FirstMeasured on. CurrentReport is the index of the open
// point and may reach past the points kept, so the smaller of it and ReportCount ends the loop.
// With FirstMeasured 3, current 10 and count 8, points 3 to 7 are summed; with current 5, only 3
// and 4. When the end is not beyond FirstMeasured, the sum is 0.
uint32_t MeasuredNewOrders(const RunRecord& record) {
  const Statistics& statistics = *record.m_Statistics;
  const uint32_t current = statistics.CurrentReport(), count = statistics.ReportCount();
  const uint32_t measuredEnd = current < count ? current : count;
  uint32_t newOrders = 0;
  for (uint32_t i = statistics.FirstMeasured(); i < measuredEnd; i++)
    newOrders += statistics.Report(i).m_NewOrders;
  return newOrders;
}

// The interval is an unsigned 32-bit difference in ms, which stays right when the clock wraps
// between the two times. 600 New-Orders over 120,000 ms give 300 tpmC.
double Tpmc(const RunRecord& record) {
  return PerMinute(MeasuredNewOrders(record), record.m_EndTime - record.m_MeasureStart);
}

void PrintReport(const RunRecord& record) {
  const Statistics& statistics = *record.m_Statistics;
  uint32_t total = 0;
  uint32_t rows = 0;
  // A first pass over the types, because the mix needs the total before its first row can be
  // printed, and the histogram needs the length of its longest column.
  for (int s = 0; s < kTransactionTypes; s++) {
    const TransactionStats& stats = statistics.Stats(static_cast<TransactionType>(s));
    total += stats.Count();
    if (stats.Response().ReportIntervals() > rows) rows = stats.Response().ReportIntervals();
  }

  LogMessage("TPC-C Throughput: %.2f tpmC\n", Tpmc(record));
  LogMessage("Transactions (all types) completed during measurement interval: %d\n",
             static_cast<int>(total));
  LogMessage("\nNumerical Quantities Summary\n");

  LogMessage("\nTransaction Mix, in percent of total transactions\n");
  LogMessage("Transaction\tCount\tPercent\n");
  for (int t = 0; t < kTransactionTypes; t++) {
    LogMessage("%s\t%d\t%.2f\n", g_TransactionInfo[t].m_Name, static_cast<int>(statistics.Stats(static_cast<TransactionType>(t)).Count()),
               Percent(statistics.Stats(static_cast<TransactionType>(t)).Count(), total));
  }

  LogMessage("\nResponse Times, in seconds\n");
  // The doubled percent sign is needed because this text is itself the format string; it prints as
  // a single one.
  LogMessage("Transaction\t90th %%ile\tMinimum\tAverage\tMaximum\n");
  for (int t = 0; t < kTransactionTypes; t++) {
    const Histogram& response = statistics.Stats(static_cast<TransactionType>(t)).Response();
    LogMessage("%s\t%.3f\t%.3f\t%.3f\t%.3f\n", g_TransactionInfo[t].m_Name,
               Percentile90Seconds(response, statistics.Stats(static_cast<TransactionType>(t)).Count()), response.Min() / 1000.0,
               AverageSeconds(response, statistics.Stats(static_cast<TransactionType>(t)).Count()), response.Max() / 1000.0);
  }

  LogMessage("\nResponse Time Histogram, in percent\n");
  LogMessage("Measurement\tNO\tP\tOS\tD\tSL5\n");
  for (uint32_t k = 0; k < rows; k++) {
    LogMessage("%d", static_cast<int>(k));
    for (int s = 0; s < kTransactionTypes; s++) {
      const TransactionStats& stats = statistics.Stats(static_cast<TransactionType>(s));
      // A type with fewer buckets than the longest gets a blank cell, so the columns after it stay
      // under their headings, and Bucket is not asked for an index beyond its own intervals.
      if (k < stats.Response().ReportIntervals())
        LogMessage("\t%.3f", Percent(stats.Response().Bucket(k), stats.Count()));
      else
        LogMessage("\t ");
    }
    LogMessage("\n");
  }

  LogMessage("\nKeying Times, in seconds\n");
  // Keying times are averaged over the completed transactions, think times over ThinkCount: a
  // think time is recorded by a separate call once its wait has ended, so the two counts can
  // differ.
  PrintTimes(statistics, &TransactionStats::Keying, &TransactionStats::Count);
  LogMessage("\nThink Times, in seconds\n");
  PrintTimes(statistics, &TransactionStats::Think, &TransactionStats::ThinkCount);
}

void PrintFailures(const RunRecord& record) {
  const Statistics& statistics = *record.m_Statistics;
  uint64_t attempted = 0;
  uint64_t failed = 0;
  LogMessage("\nFailures, in the measurement interval\n");
  LogMessage("Transaction\tAttempted\tFailed\tRolled back\tCommitted in the whole run\n");
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionStats& stats = statistics.Stats(static_cast<TransactionType>(t));
    attempted += stats.Attempted();
    failed += stats.Failed();
    LogMessage("%s\t%llu\t%llu\t%llu\t%llu\n", g_TransactionInfo[t].m_Name,
               static_cast<unsigned long long>(stats.Attempted()),
               static_cast<unsigned long long>(stats.Failed()),
               static_cast<unsigned long long>(stats.RolledBack()),
               static_cast<unsigned long long>(stats.RunCommitted()));
  }
  // The share is taken over the sums of all types, not as a mean of the types' shares: 5 failed of
  // 200 attempted print as 2.50 %, whichever types they fell in.
  const double share = Quotient(static_cast<double>(failed), static_cast<double>(attempted)) * 100;
  LogMessage("Failed transactions: %.2f %% of those attempted\n", share);
  LogMessage("Reconnections: %llu\n", static_cast<unsigned long long>(statistics.Reconnections()));
  const RunOutcome& outcome = record.m_Outcome;
  LogMessage("Terminals that never attached: %u of %u\n", outcome.m_NeverAttached,
             outcome.m_Terminals);
  // Both times are summed over the terminals, so this is a share of terminal time and not of the
  // run's length; the stalled time below uses the same base.
  LogMessage("Terminal time without an attachment: %.2f s, %.2f %% of the terminals' measured "
             "time\n",
             outcome.m_LostMs / 1000.0, SharePercent(outcome.m_LostMs, outcome.m_TerminalMs));
  LogMessage("Terminal time in stalled calls (beyond %.2f s): %.2f s, %.2f %% of the terminals' "
             "measured time\n",
             outcome.m_StallMs / 1000.0, outcome.m_StalledMs / 1000.0,
             SharePercent(outcome.m_StalledMs, outcome.m_TerminalMs));
  LogMessage("Run verdict: %s\n", RunVerdictText(outcome).c_str());
}

// Builds the compliance input in two steps: MakeComplianceInput takes the statistics, the
// deliveries and the throughput, then the pace, the terminals and the isolation levels are set
// from the record. Both the console block and the result call this, so they judge the same input.
ComplianceResult StandardCompliance(const RunRecord& record) {
  const uint32_t warehouses = static_cast<uint32_t>(
      WarehousesOccupied(record.m_TerminalCount, record.m_TerminalsPerWarehouse));
  ComplianceInput input =
      MakeComplianceInput(record.m_Statistics->AllStats(), record.m_Deliveries, Tpmc(record),
                          warehouses, record.m_EndTime - record.m_MeasureStart);
  input.m_Pace = record.m_Pace;
  input.m_Terminals = record.m_TerminalCount;
  input.m_NewOrderIsolation = NewOrderIsolationName(record.m_NewOrderIsolation);
  // The isolation goes in twice, as a name and as a flag. The flag is true for the one mode that
  // protects the items, and the Delivery's flag below likewise for protected new orders.
  input.m_NewOrderLevel3 = record.m_NewOrderIsolation == kNewOrderProtectedItems;
  input.m_DeliveryIsolation = DeliveryIsolationName(record.m_DeliveryIsolation);
  input.m_DeliveryNoPhantom = record.m_DeliveryIsolation == kDeliveryProtectedNewOrders;
  return EvaluateCompliance(input);
}

void PrintStandard(const RunRecord& record) {
  const DeliveryTotals& totals = record.m_Deliveries;
  LogMessage("\n%s\n", DeferredDeliveryLine(totals).c_str());
  const std::string skipped = SkippedDistrictsLine(totals);
  // The lines are passed as arguments to a fixed format, so a percent sign inside them is printed
  // as it stands.
  if (!skipped.empty()) LogMessage("%s\n", skipped.c_str());
  for (const std::string& line : ComplianceLines(StandardCompliance(record)))
    LogMessage("%s\n", line.c_str());
}

// Collects the whole line in a string first, so that it goes out in one LogMessage call.
void PrintPool(const RunRecord& record) {
  // The Delivery is deferred: it never waits for an attachment of the pool.
  std::string line = "Queue wait for an attachment, in seconds (90th %ile/average/maximum), ";
  char part[120];
  snprintf(part, sizeof(part), "%u terminals over %u attachments:", record.m_TerminalCount,
           record.m_PoolAttachments);
  line += part;
  const char* separator = " ";
  for (int t = 0; t < kTransactionTypes; t++) {
    if (t == kDelivery) continue;
    const LatencyHistogram& wait = record.m_Statistics->QueueWait(static_cast<TransactionType>(t));
    // The histogram's values are divided by a million to give seconds: 1,250,000 prints as 1.250.
    // The separator is a space before the first type and a comma from then on, set after the
    // append so that a skipped Delivery leaves no stray comma.
    snprintf(part, sizeof(part), "%s%s %.3f/%.3f/%.3f", separator, g_TransactionInfo[t].m_Name,
             wait.Percentile(0.9) / 1e6, wait.Mean() / 1e6, wait.Max() / 1e6);
    line += part;
    separator = ", ";
  }
  LogMessage("%s\n", line.c_str());
}
