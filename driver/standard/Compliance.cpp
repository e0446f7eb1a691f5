/*
 * Judges a run's figures against the limits of the TPC-C standard and formats the outcome as
 * report lines. MakeComplianceInput gathers the measured figures, the caller adds the setup's
 * fields, EvaluateCompliance turns the input into a list of checks, and ComplianceLines prints
 * that list in the order it was built. Each check carries its value and limit as finished text
 * beside its verdict, and the verdict is taken from the unrounded figures. A type without
 * transactions fails its response and keying checks instead of passing for lack of data.
 */
#include "driver/standard/Compliance.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/Clock.h"
#include "driver/stats/Rates.h"

// The header's extern declaration gives this table external linkage; a const at namespace scope
// would otherwise be local to this file. The order of the entries must follow TransactionType.
const uint32_t g_Response90LimitMs[kTransactionTypes] = {5000, 5000, 5000, 5000, 20000};

namespace {

// The smallest shares of the mix in percent (clause 5.2.3); New-Order takes
// what is left and has none.
const double kMinimumShare[kTransactionTypes] = {0, 43, 4, 4, 4};

// The ceiling of tpmC per warehouse under the standard's keying and think times.
constexpr double kTpmcPerWarehouseCeiling = 12.86;
// Deferred Deliveries must complete within this time of being queued...
constexpr double kDeliveryShareMinimum = 90;
// ...and a reportable measurement interval lasts at least this long.
constexpr uint32_t kReportableMs = 120 * kMsPerMinute;
// A double, so that dividing whole milliseconds by it keeps the fraction of a minute.
constexpr double kMinute = kMsPerMinute;

// The format must hold exactly one conversion, and one for a double. Integer arguments such as
// kTerminalsPerWarehouse are converted by the parameter, which is why they are printed with %.0f.
std::string Format(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof(text), format, value);
  return text;
}

// Gives pass or fail; kComplianceShort is set directly by the check of the measurement interval.
ComplianceVerdict PassIf(bool pass) { return pass ? kCompliancePass : kComplianceFail; }

// Clause 4.2.2: ten terminals per warehouse.
constexpr uint32_t kTerminalsPerWarehouse = 10;
// A keying time is waited in whole ms on a ms clock: its reading may fall
// short by one.
constexpr double kKeyingSlackMs = 1;
// The think-time check allows the mean of n exponential draws three standard
// errors (mean / sqrt(n)) below the mean drawn from.
constexpr double kThinkStandardErrors = 3;
// Below this many think times the floor falls to half the mean and lower (at
// 9 to zero), where no mean could fail it: too few to judge, which fails.
constexpr uint32_t kThinkSamplesToJudge = 36;

// The checks of how the run was set up: pacing, terminals, keying and think
// times, New-Order's isolation.
void AddSetupChecks(const ComplianceInput& input, ComplianceResult* result) {
  // The factor must equal 1 exactly, while %g shows six significant digits: 1.0000001 is printed
  // as 1 and fails.
  result->m_Checks.push_back({"pacing factor (--pace)", Format("%g", input.m_Pace), "= 1",
                              PassIf(input.m_Pace == 1.0)});
  // The verdict compares the integer product, not the printed ratio: 100001 terminals on 10000
  // warehouses show as 10.00 and fail. The test for warehouses above zero stops 0 terminals on 0
  // warehouses from passing as 0 == 0.
  result->m_Checks.push_back(
      {"terminals per warehouse", Format("%.2f", Quotient(input.m_Terminals, input.m_Warehouses)),
       Format("= %.0f", kTerminalsPerWarehouse),
       PassIf(input.m_Warehouses > 0 &&
              input.m_Terminals == kTerminalsPerWarehouse * input.m_Warehouses)});
  for (int t = 0; t < kTransactionTypes; t++) {
    const double keying = g_TransactionInfo[t].m_KeyingTime;
    // Times are held in ms and printed in s. For a keying time of 2000 ms, a mean of 1999 ms still
    // passes and is shown as 1.999 s against a limit of 2 s.
    result->m_Checks.push_back(
        {std::string(g_TransactionInfo[t].m_Name) + " mean keying time",
         input.m_Counts[t] == 0 ? "no transactions" : Format("%.3f s", input.m_KeyingMeanMs[t] / 1000),
         Format(">= %.0f s", keying / 1000),
         PassIf(input.m_Counts[t] > 0 && input.m_KeyingMeanMs[t] >= keying - kKeyingSlackMs)});
  }
  for (int t = 0; t < kTransactionTypes; t++) {
    const double mean = g_TransactionInfo[t].m_ThinkTime;
    const uint32_t n = input.m_ThinkCounts[t];
    // With 900 think times the allowance is 3 / 30, so the floor is 90 % of the mean; with 36 it
    // is 3 / 6, so the floor is half. Zero samples would divide by zero, so the limit then shows
    // the full mean.
    const double floor = n == 0 ? mean : mean * (1 - kThinkStandardErrors / std::sqrt(n));
    char value[64];
    snprintf(value, sizeof(value), "%.3f s of %u", input.m_ThinkMeanMs[t] / 1000, n);
    char limit[80];
    snprintf(limit, sizeof(limit), ">= %.3f s (%.0f s less 3 standard errors)", floor / 1000,
             mean / 1000);
    if (n > 0 && n < kThinkSamplesToJudge)
      snprintf(value, sizeof(value), "%.3f s of %u, too few to judge (%u needed)",
               input.m_ThinkMeanMs[t] / 1000, n, kThinkSamplesToJudge);
    // The sample count is tested as well as the mean, because below 9 samples the floor is
    // negative and the mean alone would pass.
    result->m_Checks.push_back(
        {std::string(g_TransactionInfo[t].m_Name) + " mean think time",
         n == 0 ? "no think times" : value, limit,
         PassIf(n >= kThinkSamplesToJudge && input.m_ThinkMeanMs[t] >= floor)});
  }
  // The verdict rests on the flag alone; the name is for display, and an empty one is shown as
  // unknown without changing the result.
  result->m_Checks.push_back({"new order isolation",
                              input.m_NewOrderIsolation.empty() ? "unknown"
                                                                : input.m_NewOrderIsolation,
                              "level 3 (protected-items)", PassIf(input.m_NewOrderLevel3)});
  result->m_Checks.push_back({"delivery isolation",
                              input.m_DeliveryIsolation.empty() ? "unknown"
                                                                : input.m_DeliveryIsolation,
                              "no phantom (protected-new-orders)",
                              PassIf(input.m_DeliveryNoPhantom)});
}

}  // namespace

const char* ComplianceVerdictText(ComplianceVerdict verdict) {
  switch (verdict) {
    case kCompliancePass: return "PASS";
    case kComplianceFail: return "FAIL";
    case kComplianceShort: return "SHORT";
  }
  return "FAIL";
}

// Undoes Percentile's bucket middle to get the bucket's index, with round removing floating-point
// error, then returns that bucket's upper edge. With 100 buckets over 20000 ms, a percentile of
// 0.245 gives index 24 and a bound of 25 / 100 * 20000 / 1000 = 5 s.
double Percentile90Bound(const Histogram& response, uint32_t count) {
  const uint32_t buckets = response.ReportIntervals();
  if (buckets == 0 || count == 0) return std::numeric_limits<double>::infinity();
  // Percentile gives (i + 0.5) / buckets; i == buckets says "beyond the range".
  const double index = std::round(response.Percentile(0.9, count) * buckets - 0.5);
  if (index >= buckets) return std::numeric_limits<double>::infinity();
  return (index + 1) / buckets * response.Range() / 1000;
}

// stats must point to kTransactionTypes elements. The setup's fields keep their defaults here, so
// the caller must fill them before EvaluateCompliance: with m_Terminals left at 0 the terminals
// check fails, and with m_Pace left at 1 the pacing check passes whatever the run used.
ComplianceInput MakeComplianceInput(const TransactionStats* stats, const DeliveryTotals& deliveries,
                                    double tpmc, uint32_t warehouses, uint32_t measurementMs) {
  ComplianceInput input;
  for (int t = 0; t < kTransactionTypes; t++) {
    input.m_Counts[t] = stats[t].Count();
    input.m_Response90[t] = Percentile90Bound(stats[t].Response(), stats[t].Count());
    input.m_Response90Middle[t] = Percentile90Seconds(stats[t].Response(), stats[t].Count());
    input.m_KeyingMeanMs[t] = Quotient(static_cast<double>(stats[t].Keying().Total()),
                                       stats[t].Count());
    // Think times have their own count, so their mean is divided by ThinkCount and not by the
    // number of transactions.
    input.m_ThinkCounts[t] = stats[t].ThinkCount();
    input.m_ThinkMeanMs[t] = Quotient(static_cast<double>(stats[t].Think().Total()),
                                      stats[t].ThinkCount());
  }
  input.m_DeliveriesQueued = deliveries.m_Queued;
  input.m_DeliveriesWithin80s = deliveries.m_Within80s;
  input.m_Tpmc = tpmc;
  input.m_Warehouses = warehouses;
  input.m_MeasurementMs = measurementMs;
  return input;
}

// The percentage is taken of the Deliveries queued, not of those completed, as in the compliance
// check: 180 within 80 s of 200 queued is 90 %, even if 190 completed.
std::string DeferredDeliveryLine(const DeliveryTotals& totals) {
  char line[200];
  snprintf(line, sizeof(line),
           "Deferred delivery: %u queued, %u completed, %u within 80 s (%.2f %%), %u failed, %u "
           "not completed",
           totals.m_Queued, totals.m_Completed, totals.m_Within80s,
           Percent(totals.m_Within80s, totals.m_Queued), totals.m_Failed, totals.m_NotCompleted);
  return line;
}

ComplianceResult EvaluateCompliance(const ComplianceInput& input) {
  ComplianceResult result;
  for (int t = 0; t < kTransactionTypes; t++) {
    const double limit = g_Response90LimitMs[t] / 1000.0;
    const double bound = input.m_Response90[t];
    ComplianceCheck check;
    check.m_Name = std::string(g_TransactionInfo[t].m_Name) +
                   (t == kDelivery ? " 90th percentile queuing" : " 90th percentile response");
    // The summary's figure first, then the bucket's upper edge that the
    // verdict is judged on: one histogram, one reading.
    char value[96];
    snprintf(value, sizeof(value), "%.3f s (judged on its bucket's upper edge, %.3f s)",
             input.m_Response90Middle[t], bound);
    // An infinite bound gets a text of its own and also fails below, since infinity is not within
    // the limit.
    check.m_Value = input.m_Counts[t] == 0 ? "no transactions"
                    : std::isinf(bound)    ? "unknown (beyond the histogram)"
                                           : value;
    check.m_Limit = Format("<= %.0f s", limit);
    check.m_Verdict = PassIf(input.m_Counts[t] > 0 && bound <= limit);
    result.m_Checks.push_back(check);
  }

  const double delivered = Percent(input.m_DeliveriesWithin80s, input.m_DeliveriesQueued);
  // A run that queued no Delivery fails here. The share is compared unrounded, so 89996 of 100000
  // prints as 90.00 % and fails.
  result.m_Checks.push_back(
      {"deferred delivery completed within 80 s", Format("%.2f %%", delivered),
       Format(">= %.0f %%", kDeliveryShareMinimum),
       PassIf(input.m_DeliveriesQueued > 0 && delivered >= kDeliveryShareMinimum)});

  uint32_t total = 0;
  for (uint32_t count : input.m_Counts) total += count;
  for (int t = 0; t < kTransactionTypes; t++) {
    // New-Order's entry is zero, meaning no minimum, so it gets no check, though its transactions
    // count in the total.
    if (kMinimumShare[t] == 0) continue;
    const double share = Percent(input.m_Counts[t], total);
    result.m_Checks.push_back({std::string(g_TransactionInfo[t].m_Name) + " share of the mix",
                               Format("%.2f %%", share), Format(">= %.0f %%", kMinimumShare[t]),
                               PassIf(share >= kMinimumShare[t])});
  }

  const double perWarehouse = Quotient(input.m_Tpmc, input.m_Warehouses);
  // This limit is a ceiling, so too high a rate fails: 1250 tpmC on 100 warehouses is 12.50 and
  // passes, 1300 is 13.00 and fails.
  result.m_Checks.push_back({"tpmC per warehouse", Format("%.2f", perWarehouse),
                             Format("<= %.2f", kTpmcPerWarehouseCeiling),
                             PassIf(input.m_Warehouses > 0 &&
                                    perWarehouse <= kTpmcPerWarehouseCeiling)});

  AddSetupChecks(input, &result);

  // Decided on whole milliseconds, so 7199000 ms prints as 120.0 min and is still short.
  const bool longEnough = input.m_MeasurementMs >= kReportableMs;
  result.m_Checks.push_back({"measurement interval",
                             Format("%.1f min", input.m_MeasurementMs / kMinute),
                             Format(">= %.0f min", kReportableMs / kMinute),
                             longEnough ? kCompliancePass : kComplianceShort});

  // Must come after the last check is added, or a later failure would not reach the overall
  // verdict. A short interval is not a failure, so it leaves the overall verdict at pass and
  // clears m_Reportable.
  result.m_Overall = kCompliancePass;
  for (const ComplianceCheck& check : result.m_Checks)
    if (check.m_Verdict == kComplianceFail) result.m_Overall = kComplianceFail;
  result.m_Reportable = result.m_Overall == kCompliancePass && longEnough;
  return result;
}

std::vector<std::string> ComplianceLines(const ComplianceResult& result) {
  std::vector<std::string> lines = {"", "Compliance with the TPC-C limits",
                                    "Check\tValue\tLimit\tVerdict"};
  int failed = 0;
  for (const ComplianceCheck& check : result.m_Checks) {
    lines.push_back(check.m_Name + "\t" + check.m_Value + "\t" + check.m_Limit + "\t" +
                    ComplianceVerdictText(check.m_Verdict));
    if (check.m_Verdict == kComplianceFail) failed++;
  }
  // A failure takes precedence over a short interval, which then shows in its own check line and
  // not in the verdict line.
  if (result.m_Overall == kComplianceFail)
    lines.push_back("Compliance verdict: FAIL, " + std::to_string(failed) +
                    (failed == 1 ? " check failed" : " checks failed"));
  else if (result.m_Reportable)
    lines.push_back("Compliance verdict: PASS");
  else
    lines.push_back(
        "Compliance verdict: PASS, not reportable: the measurement interval is shorter than "
        "120 minutes");
  return lines;
}
