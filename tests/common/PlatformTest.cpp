#include "common/Platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>

namespace {

uint32_t MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
}

void CountUp(void* argument) {
  auto* counter = static_cast<std::atomic<int>*>(argument);
  for (int i = 0; i < 1000; i++) counter->fetch_add(1);
}

void StoreThreadId(void* argument) { *static_cast<int*>(argument) = CurrentThreadId(); }

}  // namespace

TEST(PlatformTest, EventWaitTimesOutUnsignalled) {
  AutoResetEvent event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(60));
  EXPECT_GE(MsSince(start), 60u);
}

TEST(PlatformTest, EventReleasesOneWaitThenResets) {
  AutoResetEvent event;
  event.Signal();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(event.Wait(5000));
  EXPECT_LT(MsSince(start), 1000u);
  EXPECT_FALSE(event.Wait(20)) << "auto-reset";
}

TEST(PlatformTest, ThreadsRunAtOnceAndAreJoined) {
  std::atomic<int> counter(0);
  Thread threads[4];
  for (Thread& t : threads) ASSERT_TRUE(t.Start(CountUp, &counter));
  for (Thread& t : threads) t.Join();
  EXPECT_EQ(4000, counter.load());
  for (Thread& t : threads) EXPECT_FALSE(t.Started());
}

TEST(PlatformTest, ThreadIdentifiersDiffer) {
  int other = 0;
  Thread thread;
  ASSERT_TRUE(thread.Start(StoreThreadId, &other));
  thread.Join();
  EXPECT_NE(0, other);
  EXPECT_NE(CurrentThreadId(), other);
}

TEST(PlatformTest, LockExcludes) {
  struct Shared {
    Mutex m_Lock;
    long m_Value = 0;
  } shared;
  auto add = [](void* argument) {
    auto* s = static_cast<Shared*>(argument);
    for (int i = 0; i < 100000; i++) {
      ScopedLock lock(s->m_Lock);
      s->m_Value++;
    }
  };
  Thread a, b;
  ASSERT_TRUE(a.Start(add, &shared));
  ASSERT_TRUE(b.Start(add, &shared));
  a.Join();
  b.Join();
  EXPECT_EQ(200000, shared.m_Value);
}

// The nice value of thread tid (lower runs first).
int NiceOf(int tid) { return getpriority(PRIO_PROCESS, tid); }

struct PriorityProbe {
  int m_Tid = 0;
  int m_Before = 0;
  int m_After = 0;
  bool m_Raised = false;
};

void RaiseAndProbe(void* argument) {
  auto* probe = static_cast<PriorityProbe*>(argument);
  probe->m_Tid = CurrentThreadId();
  probe->m_Before = NiceOf(probe->m_Tid);
  probe->m_Raised = RaiseThreadPriority();
  probe->m_After = NiceOf(probe->m_Tid);
}

TEST(PlatformTest, RaisingPriorityLowersOnlyTheCallersNiceValue) {
  // On a thread of its own, so that the test process keeps its priority.
  const int mainBefore = NiceOf(CurrentThreadId());
  PriorityProbe probe;
  Thread thread;
  ASSERT_TRUE(thread.Start(RaiseAndProbe, &probe));
  thread.Join();
  if (probe.m_Raised) {
    // Root may raise it: the caller now runs before threads of the old value.
    EXPECT_LT(probe.m_After, probe.m_Before);
  } else {
    // Others are refused, and nothing changes.
    EXPECT_EQ(probe.m_Before, probe.m_After);
  }
  EXPECT_EQ(mainBefore, NiceOf(CurrentThreadId())) << "another thread's priority changed";
}
