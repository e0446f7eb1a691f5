/*
 * Checks a stop signal that threads wait on with a timeout: a wait returns false when its time
 * runs out and true when the signal is raised. A raise stays in force for later waits until a
 * reset.
 */
#include "driver/terminal/StopSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(StopSignalTest, AWaitWithoutAStopLastsItsTime) {
  StopSignal stop;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(stop.WaitFor(200));
  // Leaves 5 ms of the 200 for timer granularity.
  EXPECT_GE(SecondsSince(start), 0.195);
  EXPECT_FALSE(stop.IsRaised());
}

TEST(StopSignalTest, RaiseEndsEveryWaitAtOnce) {
  StopSignal stop;
  const int waiters = 64;
  std::atomic<int> stopped(0);
  std::vector<std::thread> threads;
  for (int i = 0; i < waiters; i++)
    threads.emplace_back([&] {
      if (stop.WaitFor(30000)) stopped++;
    });
  // Gives the threads time to be inside their waits before the raise.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point raised = Clock::now();
  stop.Raise();
  for (std::thread& t : threads) t.join();
  // Far below the 30 s timeout, yet generous for joining 64 threads on a busy machine.
  EXPECT_LT(SecondsSince(raised), 3.0);
  EXPECT_EQ(waiters, stopped.load());

  // A wait that begins after the stop does not wait at all, until a reset.
  const Clock::time_point later = Clock::now();
  EXPECT_TRUE(stop.WaitFor(30000));
  EXPECT_LT(SecondsSince(later), 0.1);
  stop.Reset();
  EXPECT_FALSE(stop.WaitFor(10));
}

}  // namespace
