#include "common/Platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

uint32_t MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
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

// The wrapper's own promises beyond std::thread's: a Start on a thread that
// ran before joins that one first, and the destructor joins a thread that
// was never joined (std::thread would end the process in both cases).
TEST(PlatformTest, StartingAgainAndDestroyingJoinTheThreadFirst) {
  struct Slow {
    std::atomic<int> m_Ended{0};
  } slow;
  auto sleepThenEnd = [](void* argument) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    static_cast<Slow*>(argument)->m_Ended.fetch_add(1);
  };
  {
    Thread thread;
    ASSERT_TRUE(thread.Start(sleepThenEnd, &slow));
    ASSERT_TRUE(thread.Start(sleepThenEnd, &slow));
    EXPECT_EQ(1, slow.m_Ended.load()) << "the first run has ended before the second starts";
    EXPECT_TRUE(thread.Started());
  }
  EXPECT_EQ(2, slow.m_Ended.load()) << "the destructor joined the second run";
  Thread never;
  never.Join();
  EXPECT_FALSE(never.Started());
}

TEST(PlatformTest, ThreadIdentifiersDiffer) {
  int other = 0;
  Thread thread;
  ASSERT_TRUE(thread.Start(StoreThreadId, &other));
  thread.Join();
  EXPECT_NE(0, other);
  EXPECT_NE(CurrentThreadId(), other);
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
