/*
 * Reads the monotonic and calendar clocks through clock_gettime and time, and splits Unix seconds
 * into the day and time fields of ISC_TIMESTAMP. StartClock sets g_ClockStart, which ElapsedMs
 * subtracts from its reading and ElapsedUs does not.
 */
#include "common/Clock.h"

#include <ctime>

uint64_t g_ClockStart = 0;

namespace {

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

void StartClock() { g_ClockStart = MonotonicMs(); }

uint32_t ElapsedMs() { return static_cast<uint32_t>(MonotonicMs() - g_ClockStart); }

uint64_t ElapsedUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

int64_t UnixTimeMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TimestampFromUnixSeconds(int64_t seconds, ISC_TIMESTAMP* ts) {
  // Day 40587 is 1970-01-01 counted from day 0, and the time counts units of 1/10000 second: 86401
  // seconds give day 40588 and time 10000.
  ts->timestamp_date = static_cast<ISC_DATE>(seconds / 86400 + 40587);
  ts->timestamp_time = static_cast<ISC_TIME>((seconds % 86400) * 10000);
}

void CurrentTimestamp(ISC_TIMESTAMP* ts) {
  TimestampFromUnixSeconds(static_cast<int64_t>(time(nullptr)), ts);
}

void ZeroTimestamp(ISC_TIMESTAMP* ts) {
  ts->timestamp_date = 0;
  ts->timestamp_time = 0;
}
