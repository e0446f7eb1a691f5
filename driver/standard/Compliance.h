// The compliance block of a standard-paced run: the run's figures held
// against the limits of the TPC-C standard, one check per line with its
// verdict, and one overall verdict.
//
//   - the 90th percentile of each type's response time: at most 5 s for
//     New-Order, Payment, Order-Status and the queuing of a deferred
//     Delivery, 20 s for Stock-Level (clause 5.2.5.3);
//   - deferred Deliveries completed within 80 s of being queued: at least
//     90 % (clause 5.2.5.3);
//   - the mix: at least 43 % Payment and 4 % each of Order-Status, Delivery
//     and Stock-Level (clause 5.2.3);
//   - tpmC per warehouse at most 12.86, the ceiling that the keying and
//     think times allow;
//   - the measurement interval: a result is reportable only after at least
//     120 minutes. A shorter interval does not fail the verdict, but the
//     verdict line says that the result is not reportable;
//   - the setup: no pacing factor (--pace 1), 10 terminals on every
//     warehouse (clause 4.2.2), each type's mean keying time at least its
//     keying time (clause 5.2.5.2) and mean think time at least its mean
//     (clause 5.2.5.4, less three standard errors of the mean of the
//     think times drawn, since a sound draw falls short by chance half of
//     the time), and New-Order at level 3 (clause 3.4.1).
//
// Pure logic: EvaluateCompliance turns a ComplianceInput into checks and
// ComplianceLines turns them into the report's lines. Any thread.
#ifndef TPCC_DRIVER_COMPLIANCE_H_
#define TPCC_DRIVER_COMPLIANCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/standard/DeliveryQueue.h"
#include "driver/stats/Histogram.h"
#include "driver/stats/TransactionStats.h"
#include "driver/stats/TransactionType.h"

// The figures of one run, all of the measurement interval.
struct ComplianceInput {
  // Transactions of each type, indexed by TransactionType (for Delivery, the
  // requests queued).
  uint32_t m_Counts[kTransactionTypes] = {};
  // An upper bound of each type's 90th percentile response time, in seconds
  // (Percentile90Bound); for Delivery, of the time to queue the request.
  double m_Response90[kTransactionTypes] = {};
  // The same percentile as the report's summary prints it: its bucket's
  // middle (Percentile90Seconds), in seconds; shown beside the upper edge.
  double m_Response90Middle[kTransactionTypes] = {};
  // Deferred Deliveries queued, and of those completed within 80 s.
  uint32_t m_DeliveriesQueued = 0;
  uint32_t m_DeliveriesWithin80s = 0;
  double m_Tpmc = 0;
  // The warehouses that the run's terminals have as home warehouses.
  uint32_t m_Warehouses = 0;
  uint32_t m_MeasurementMs = 0;
  // The setup: the pacing factor, the run's terminals, New-Order's
  // isolation (its name, and whether it is level 3), Delivery's (its name,
  // and whether it is protected against phantoms).
  double m_Pace = 1.0;
  uint32_t m_Terminals = 0;
  std::string m_NewOrderIsolation;
  bool m_NewOrderLevel3 = false;
  std::string m_DeliveryIsolation;
  bool m_DeliveryNoPhantom = false;
  // Each type's mean keying and think time in ms, and the think times
  // counted (ThinkCount), over the measurement interval.
  double m_KeyingMeanMs[kTransactionTypes] = {};
  double m_ThinkMeanMs[kTransactionTypes] = {};
  uint32_t m_ThinkCounts[kTransactionTypes] = {};
};

enum ComplianceVerdict {
  kCompliancePass,
  kComplianceFail,
  kComplianceShort,  // the measurement interval is too short to report
};

struct ComplianceCheck {
  std::string m_Name;   // e.g. "new order 90th percentile response"
  std::string m_Value;  // the measured figure with its unit
  std::string m_Limit;  // e.g. "<= 5 s"
  ComplianceVerdict m_Verdict;
};

struct ComplianceResult {
  std::vector<ComplianceCheck> m_Checks;
  // Fail when any check failed, otherwise pass.
  ComplianceVerdict m_Overall;
  // Pass overall and a measurement interval long enough to report.
  bool m_Reportable;
};

// The 90th percentile limits in ms, indexed by TransactionType.
extern const uint32_t g_Response90LimitMs[kTransactionTypes];

// The input of a run from the controller's figures: the five statistics of
// the measurement interval (indexed by TransactionType; Delivery's response
// times are the queuing times), the delivery queue's totals, the tpmC of the
// report, the warehouses of the terminals and the measurement interval's length;
// the keying and think means too. The caller sets the setup's fields.
ComplianceInput MakeComplianceInput(const TransactionStats* stats, const DeliveryTotals& deliveries,
                                    double tpmc, uint32_t warehouses, uint32_t measurementMs);

ComplianceResult EvaluateCompliance(const ComplianceInput& input);

// A verdict as the block prints it: "PASS", "FAIL" or "SHORT".
const char* ComplianceVerdictText(ComplianceVerdict verdict);

// The block as the report prints it, each line without its line feed: a
// blank line, a heading, the column names, one tab-separated line per check
// and the verdict line.
std::vector<std::string> ComplianceLines(const ComplianceResult& result);

// The report's line on the deferred Deliveries, without its line feed:
// "Deferred delivery: Q queued, C completed, W within 80 s (P %), F failed,
// N not completed".
std::string DeferredDeliveryLine(const DeliveryTotals& totals);

// An upper bound, in seconds, of the 90th percentile of the count durations
// in response: the upper edge of the bucket at which the running count
// exceeds 90 % of count. Infinite when that bucket does not exist (beyond
// the range, no buckets, no durations), since nothing is then known.
double Percentile90Bound(const Histogram& response, uint32_t count);

#endif  // TPCC_DRIVER_COMPLIANCE_H_
