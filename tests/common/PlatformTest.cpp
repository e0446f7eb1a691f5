#include "common/Platform.h"

#include <gtest/gtest.h>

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

TEST(PlatformTest, RaisingPriorityIsTriedQuietly) {
  // Root may raise it, others are refused; either way nothing else changes.
  const bool raised = RaiseThreadPriority();
  SUCCEED() << (raised ? "raised" : "refused");
}
