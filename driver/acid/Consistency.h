// The consistency test of TPC-C clause 3.3: the consistency conditions
// (driver/acid/ConsistencyCheck.h) read before and after a short run of the
// driver itself (a child process, driver/acid/ChildDriver.h), and that run's
// own audit (its exit status): the conditions hold before and after, and
// the audit finds the database matching the driver's commits.
//
// Main thread; holds no attachment while the child runs.
#ifndef TPCC_DRIVER_ACID_CONSISTENCY_H_
#define TPCC_DRIVER_ACID_CONSISTENCY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/acid/AcidOutcome.h"

// The terminals of the tests' child runs.
constexpr int kAcidRunTerminals = 4;

// The command line of a child run of runMs on target, back to back, one
// measurement point every intervalMs.
std::vector<std::string> ChildRunArguments(const AcidTarget& target, int64_t runMs,
                                           int64_t intervalMs);

// The conditions as one phrase: "all 12 conditions hold" or "2 of 12 fail
// (3.3.2.1 3.3.2.8)"; the text of a failed reading otherwise.
std::string ConditionsPhrase(const AcidTarget& target, bool* held);

// Runs the test; the child's console goes to scratch + "/consistency-run.txt".
// The run is runSettings (the arguments of a run given with --acid) over the defaults of a short one
// (kAcidRunTerminals terminals back to back for runMs, no ramp-up): clause
// 3.3 asks the conditions after a run at the reported rate over a sustained
// period, so the settings of the run reported belong here.
AcidOutcome RunConsistencyTest(const AcidTarget& target, int64_t runMs,
                               const std::vector<std::string>& runSettings,
                               const std::string& scratch);

#endif  // TPCC_DRIVER_ACID_CONSISTENCY_H_
