// RunSummary: the few lines the driver prints last, after the report, the
// failures, the audit and the result file's line, so that a run's figure is
// the last thing on the console whatever stood above it:
//
//   Summary
//     tpmC:    1234.56 (5432 New-Orders in 264.00 s)
//     verdict: completed, exit status 0
//     audit:   holds (warehouses 1-4)
//     failed:  0.02 % of 23456 attempted (5 failed, 0 reconnections)
//     result:  /data/derozev.json
//     page:    derozev-report page /data/derozev.json -o /data/derozev.html
//     metrics: http://127.0.0.1:9187/metrics (stopped with the run)
//
// (the metrics line with --metrics only).
//
// Built from the same RunResult the result file is written from, so the two
// never disagree. Pure; any thread.
#ifndef TPCC_DRIVER_RUN_SUMMARY_H_
#define TPCC_DRIVER_RUN_SUMMARY_H_

#include <string>

#include "driver/output/ResultFile.h"

// The page beside a result file: its name with ".json" replaced by ".html"
// (appended when it has no ".json").
std::string PageNameFor(const std::string& resultPath);

// The summary's lines, each ending in a line feed, the first an empty one.
// resultPath is the file written, empty when none was asked for or it could
// not be written (resultError then says why, one line); exitStatus is the
// status the program ends with.
std::string RunSummaryText(const RunResult& result, int exitStatus, const std::string& resultPath,
                           const std::string& resultError);

#endif  // TPCC_DRIVER_RUN_SUMMARY_H_
