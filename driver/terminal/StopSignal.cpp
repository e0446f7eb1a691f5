#include "driver/terminal/StopSignal.h"

#include <chrono>

void StopSignal::Raise() {
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Raised.store(true);
  }
  m_Condition.notify_all();
}

void StopSignal::Reset() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Raised.store(false);
}

bool StopSignal::WaitFor(uint32_t timeoutMs) {
  if (m_Raised.load()) return true;
  // A deadline rather than a duration: a spurious wake-up must not restart
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(m_Mutex);
  return m_Condition.wait_until(guard, deadline, [this] { return m_Raised.load(); });
}
