// StallWatch: when a terminal's database call counts as stalled, and how
// long the run waits for calls that the shutdown's cancel does not end.
//
// A call stalls when it lasts longer than the stall limit: ten times the
// 90th percentile response time of the five types together so far (the
// run's own response times, taken again at every measurement point), and
// never less than 5 s. The 90th percentile, not a higher one: in the first
// points of a run a few hundred transactions make the 99th their slowest
// few, the first ones after the attach on a busy machine. From the first stall seen on (a call that ended
// beyond the limit, or one still running beyond it at a point) the limit
// holds: the stalled responses must not raise it above the stall. A
// network that stops answering, a stopped or stuck server, keep their calls
// far beyond that limit; a lock wait of the kind the run itself produces
// does not reach it. The whole of a stalled call
// counts, like time without an attachment: its part within the measurement
// interval is summed over the terminals (with --attachments, over an
// attachment's share of them) and fails the run beyond 1 % of the terminals'
// measured time. A call still running at the end counts up to the end.
//
// Each terminal (and each attachment of a pool) keeps the start of its call
// in a CallClock (driver/terminal/CallClock.h).
//
// Pure functions; any thread.
#ifndef TPCC_DRIVER_RUN_STALL_WATCH_H_
#define TPCC_DRIVER_RUN_STALL_WATCH_H_

#include <cstdint>

// The floor and the factor of the stall limit.
constexpr uint32_t kStallFloorMs = 5000;
constexpr uint32_t kStallFactor = 10;
// After the shutdown's cancel, the longest wait for the terminals' calls to
// return; those still inside the client library then are abandoned.
constexpr uint32_t kAbandonAfterCancelMs = 10000;

// The percentile of the responses the stall limit follows.
constexpr double kStallPercentile = 0.9;

// The stall limit for a 90th percentile response time of p90Us.
inline uint32_t StallLimitMs(uint64_t p90Us) {
  const uint64_t limit = p90Us * kStallFactor / 1000;
  if (limit < kStallFloorMs) return kStallFloorMs;
  return limit > 0x7fffffffu ? 0x7fffffffu : static_cast<uint32_t>(limit);
}

#endif  // TPCC_DRIVER_RUN_STALL_WATCH_H_
