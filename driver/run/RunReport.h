// The console report of a finished run, printed from its record
// (driver/run/RunRecord.h): the final report, the failures block, a
// standard-paced run's deferred-Delivery line and compliance block, and a
// pooled run's queue wait. Each prints its lines with LogMessage; the
// controller calls them in that order once every terminal has ended.
#ifndef TPCC_DRIVER_RUN_REPORT_H_
#define TPCC_DRIVER_RUN_REPORT_H_

#include <cstdint>

#include "driver/run/RunRecord.h"
#include "driver/standard/Compliance.h"

// The New-Orders of the measured report points (the one still open at the
// end is not counted), and tpmC over the measurement interval.
uint32_t MeasuredNewOrders(const RunRecord& record);
double Tpmc(const RunRecord& record);

// The final report: tpmC, the mix, the response times and their histogram,
// the keying and think times.
void PrintReport(const RunRecord& record);
// The failures block that follows it: per type the transactions attempted,
// failed and rolled back in the measurement interval, the reconnections,
// the terminals' time without an attachment and in stalled calls, and the
// run's verdict.
void PrintFailures(const RunRecord& record);
// A standard-paced run's lines after the failures and the audit: the
// deferred Delivery line and the compliance block.
void PrintStandard(const RunRecord& record);
// A pooled run's line after those: the queue wait per type.
void PrintPool(const RunRecord& record);
// The compliance block of a standard-mode run, for the report and the result.
ComplianceResult StandardCompliance(const RunRecord& record);

#endif  // TPCC_DRIVER_RUN_REPORT_H_
