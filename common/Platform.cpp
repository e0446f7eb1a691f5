#include "common/Platform.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <system_error>

void AutoResetEvent::Signal() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Signalled = true;
  m_Condition.notify_one();
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(m_Mutex);
  const bool signalled = m_Condition.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                              [this] { return m_Signalled; });
  m_Signalled = false;
  return signalled;
}

Thread::~Thread() {
  // A thread that was never joined would end the process in std::thread's
  // destructor; joining here keeps the owner's promise for it.
  Join();
}

bool Thread::Start(Routine routine, void* argument) {
  Join();
  try {
    m_Thread = std::thread(routine, argument);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

bool RaiseThreadPriority() {
  // On Linux the nice value is per thread; a lower value than the process's
  // (whose value the new threads inherit) puts this thread above them.
  const int tid = CurrentThreadId();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return false;
  return setpriority(PRIO_PROCESS, tid, current - 5) == 0;
}
