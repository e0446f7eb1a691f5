// The run's part of the result document, filled from the run's record
// (driver/run/RunRecord.h) with the same arithmetic as the console report
// (driver/run/RunReport.h), so that the two always agree.
#ifndef TPCC_DRIVER_RUN_RESULT_FILL_H_
#define TPCC_DRIVER_RUN_RESULT_FILL_H_

#include "driver/output/ResultFile.h"
#include "driver/run/RunRecord.h"

// Fills the run's part of *result: start and end, verdict, the measurement
// interval, the points, per type the counts, the report's figures and the
// fine response-time histogram, the failures, the compliance block, the
// pool and the audit. The settings, the command line and the facts are the
// caller's.
void FillRunResult(const RunRecord& record, RunResult* result);

#endif  // TPCC_DRIVER_RUN_RESULT_FILL_H_
