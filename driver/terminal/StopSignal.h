// StopSignal: the stop of a run that every waiting thread sees at once. The
// controller raises it at the end of the run (or on a signal, from a thread
// that received it); each terminal waits its keying and think times on it,
// and a raised signal ends every such wait at once.
//
// Shared by the controller and all terminals for the run's whole life. Raise,
// IsRaised and WaitFor may be called from any thread at any time; Reset only
// while no thread waits. Raise takes a mutex, so it must not be called from
// an asynchronous signal handler itself.
#ifndef TPCC_DRIVER_STOP_SIGNAL_H_
#define TPCC_DRIVER_STOP_SIGNAL_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class StopSignal {
 public:
  // Not raised.
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Raises the signal and wakes every waiter; it stays raised until Reset.
  void Raise();
  // Lowers the signal for a new run.
  void Reset();
  bool IsRaised() const { return m_Raised.load(); }

  // Waits up to timeoutMs or until the signal is raised, whichever comes
  // first. True when the signal is raised (at once when it already was),
  // false when the time passed.
  bool WaitFor(uint32_t timeoutMs);

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Condition;
  std::atomic<bool> m_Raised{false};
};

#endif  // TPCC_DRIVER_STOP_SIGNAL_H_
