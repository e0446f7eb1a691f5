// The checks of the driver's settings once parsed: each number within its
// switch's or option's bounds, the settings against one another, the threads
// against the process's limit, and the start time against the clock. Each
// refusal is one line, the first that applies.
//
// Main thread, before any other thread exists.
#ifndef TPCC_DRIVER_CONFIG_CHECK_H_
#define TPCC_DRIVER_CONFIG_CHECK_H_

#include <cstdint>

#include "common/db/DbError.h"
#include "driver/run/Config.h"

// True when the controller can run with config. Otherwise false with one
// line, ending in a line feed, saying what is refused in *diag.
// threadLimit is the number of threads the process may have (RLIMIT_NPROC),
// or a negative value for no limit.
bool CheckConfig(const Config& config, int64_t threadLimit, Diag* diag);
bool CheckConfig(const Config& config, Diag* diag);

// False, with the line that refuses it in *diag, when config has a start
// time (--start-at) that is not after nowUnixMs, or more than a day
// (kMaxStartAheadMs) after it.
bool CheckStartTime(const Config& config, int64_t nowUnixMs, Diag* diag);

// The process's thread limit as CheckConfig takes it.
int64_t ProcessThreadLimit();

#endif  // TPCC_DRIVER_CONFIG_CHECK_H_
