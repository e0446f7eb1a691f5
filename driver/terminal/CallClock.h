// CallClock: the clock value at which a terminal's database call began, read
// by its controller to see calls that stall (driver/run/StallWatch.h). One
// relaxed store as the call begins and one exchange as it ends: the
// terminal's hot path takes no lock for it. At the end of the run the
// controller takes every clock still set; whoever takes a clock, the
// terminal or the controller, counts that call, so that no call counts
// twice.
#ifndef TPCC_DRIVER_CALL_CLOCK_H_
#define TPCC_DRIVER_CALL_CLOCK_H_

#include <atomic>
#include <cstdint>

// The start of the call a terminal is in: 0 outside a call.
class CallClock {
 public:
  // The call begins at clock value nowMs.
  void Begin(uint32_t nowMs) { m_StartMs.store(nowMs == 0 ? 1 : nowMs, std::memory_order_relaxed); }
  // Takes the call's start (0 when someone else took it, or outside a call).
  uint32_t Take() { return m_StartMs.exchange(0, std::memory_order_relaxed); }
  // Reads it without taking it.
  uint32_t Peek() const { return m_StartMs.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint32_t> m_StartMs{0};
};

#endif  // TPCC_DRIVER_CALL_CLOCK_H_
