// The keying and think times that a terminal of a standard-paced run waits
// around each transaction: the keying time of its type before it (fixed per
// type, TPC-C clause 5.2.5.7: 18, 3, 2, 2 and 2 s) and a think time after
// it, drawn from a negative exponential distribution around the type's mean
// and truncated at ten times the mean (clause 5.2.5.4). The means come from
// g_TransactionInfo.
//
// Every time is multiplied by a pace factor. 1 is the standard's pacing; a
// smaller factor shortens every wait for short test runs, and a run with any
// factor other than 1 is not compliant.
//
// Pure functions apart from DrawThinkTimeMs, which draws from the calling
// thread's random state (common/Random.h): a terminal's think times belong to
// its own stream. Any thread.
#ifndef TPCC_DRIVER_THINK_TIME_H_
#define TPCC_DRIVER_THINK_TIME_H_

#include <cstdint>
#include "common/db/DbError.h"
#include "driver/stats/TransactionType.h"

// The pace of a compliant run.
constexpr double kStandardPace = 1.0;

// True when pace can be used: above 0 and at most 1. Otherwise false with a
// one-line reason, ending in a line feed, in *diag.
bool CheckPace(double pace, Diag* diag);

// The keying time of type times pace, in ms, rounded to the nearest ms.
uint32_t KeyingTimeMs(TransactionType type, double pace);

// The think time of one uniform draw (a RandomLong value, 1 .. 2^31 - 2):
// -ln(draw / (2^31 - 1)) * mean, at most 10 * mean, rounded to the nearest ms.
uint32_t ThinkTimeFromDraw(int32_t draw, uint32_t meanMs);

// One think time for type, scaled by pace; draws one RandomLong.
uint32_t DrawThinkTimeMs(TransactionType type, double pace);

#endif  // TPCC_DRIVER_THINK_TIME_H_
