// The few operating-system services that both programs use: threads that
// start at once and are joined, a mutual-exclusion lock, an auto-reset event
// with a timed wait, the current thread's identifier and a raised priority.
// Standard C++ and POSIX only.
#ifndef TPCC_COMMON_PLATFORM_H_
#define TPCC_COMMON_PLATFORM_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A mutual-exclusion lock. Not recursive.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { m_Mutex.lock(); }
  void Unlock() { m_Mutex.unlock(); }

 private:
  std::mutex m_Mutex;
};

// Holds a Mutex for the life of the guard.
class ScopedLock {
 public:
  explicit ScopedLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
  ~ScopedLock() { m_Mutex.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Mutex& m_Mutex;
};

// An event that, once signalled, releases exactly one wait and returns to
// the unsignalled state. Created unsignalled.
class AutoResetEvent {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Signal();
  // Waits at most timeoutMs; true when the event was signalled, false on time-out.
  bool Wait(uint32_t timeoutMs);

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Condition;
  bool m_Signalled = false;
};

// A thread that runs routine(argument) from Start until it returns.
// The owner must Join a started thread before destroying it.
class Thread {
 public:
  typedef void (*Routine)(void* argument);

  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread at once; false when the system refuses to create it.
  // A thread started before is joined first.
  bool Start(Routine routine, void* argument);
  // Waits without a time limit for the thread to end; no effect when not started.
  void Join();
  bool Started() const { return m_Thread.joinable(); }

 private:
  std::thread m_Thread;
};

// The operating-system identifier of the calling thread.
int CurrentThreadId();

// Raises the calling thread's scheduling priority above that of the threads
// it starts. Returns false, and changes nothing, when the system refuses
// (ordinary users usually may not raise priorities on Linux).
bool RaiseThreadPriority();

#endif  // TPCC_COMMON_PLATFORM_H_
