// The millisecond clock that times every duration of both programs, and the
// builders of the database timestamps that the loader stores.
//
// ElapsedMs reads a monotonic clock: only differences of readings are ever
// used, and a step of the calendar clock (a time sync) must not change them.
// Callers keep readings as unsigned 32-bit values, so differences are taken
// modulo 2^32. CurrentTimestamp stays on the calendar clock: it is a date.
#ifndef TPCC_COMMON_CLOCK_H_
#define TPCC_COMMON_CLOCK_H_

#include <ibase.h>

#include <cstdint>

// Milliseconds of one minute: durations given in minutes are kept in ms.
constexpr uint32_t kMsPerMinute = 60000;

// The clock's zero; 0 until StartClock runs.
extern uint64_t g_ClockStart;

// Makes the current reading the clock's zero. Call once, before other threads exist.
void StartClock();

// Milliseconds since StartClock (or since an arbitrary origin when it was not called).
uint32_t ElapsedMs();

// Microseconds on the same monotonic clock from an arbitrary origin, for
// durations finer than ElapsedMs resolves (the fine response-time
// histogram); 64 bits, so differences never wrap.
uint64_t ElapsedUs();

// The calendar clock in ms since 1970-01-01 00:00:00 UTC: for the moments a
// run records and for a start shared with other hosts, never for durations.
int64_t UnixTimeMs();

// The current UTC date and time in the database's encoding, to whole seconds.
void CurrentTimestamp(ISC_TIMESTAMP* ts);

// Day 0 (1858-11-17) at midnight.
void ZeroTimestamp(ISC_TIMESTAMP* ts);

// The timestamp of a calendar time in seconds since 1970-01-01 00:00:00 UTC.
void TimestampFromUnixSeconds(int64_t seconds, ISC_TIMESTAMP* ts);

#endif  // TPCC_COMMON_CLOCK_H_
