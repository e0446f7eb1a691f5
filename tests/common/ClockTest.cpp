/*
 * Checks the conversion of Unix seconds to database timestamps and the millisecond and microsecond
 * clocks. The clock tests sleep for a known time and compare readings by unsigned subtraction,
 * with upper bounds loose enough for scheduling delays. StartClock and g_ClockStart are shared by
 * the whole process, so a test that needs a known origin sets it first.
 */
#include "common/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

TEST(ClockTest, TimestampOfCalendarSeconds) {
  // The date counts days, with 40587 for 1970-01-01, and the time counts ten-thousandths of a
  // second. 1200000000 seconds are 13888 days and 76800 seconds, giving 40587 + 13888 = 54475 and
  // 768000000.
  struct Case {
    int64_t seconds;
    ISC_DATE date;
    ISC_TIME time;
  } cases[] = {
      {0, 40587, 0},
      {86399, 40587, 863990000},
      {86400, 40588, 0},
      {1200000000, 54475, 768000000},  // 2008-01-10 21:20:00 UTC
  };
  for (const Case& c : cases) {
    ISC_TIMESTAMP ts;
    TimestampFromUnixSeconds(c.seconds, &ts);
    EXPECT_EQ(c.date, ts.timestamp_date) << c.seconds;
    EXPECT_EQ(c.time, ts.timestamp_time) << c.seconds;
  }
}

TEST(ClockTest, CurrentTimestampIsNowInUtc) {
  ISC_TIMESTAMP ts, expected;
  const time_t before = time(nullptr);
  CurrentTimestamp(&ts);
  TimestampFromUnixSeconds(before, &expected);
  EXPECT_EQ(expected.timestamp_date, ts.timestamp_date);
  // The subtraction is unsigned, so a time before the expected one wraps to a huge value and fails
  // as well.
  EXPECT_LE(ts.timestamp_time - expected.timestamp_time, 10000u) << "within a second";
}

TEST(ClockTest, ZeroTimestampIsDayZeroMidnight) {
  ISC_TIMESTAMP ts = {123, 456};
  ZeroTimestamp(&ts);
  EXPECT_EQ(0, ts.timestamp_date);
  EXPECT_EQ(0u, ts.timestamp_time);
}

TEST(ClockTest, ElapsedMsCountsFromStartClock) {
  // Without StartClock the readings still differ by the elapsed time.
  const uint32_t a = ElapsedMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const uint32_t b = ElapsedMs();
  EXPECT_GE(static_cast<uint32_t>(b - a), 50u);
  EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);

  StartClock();
  EXPECT_LT(ElapsedMs(), 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(ElapsedMs(), 30u);
}

TEST(ClockTest, ElapsedUsRunsWithElapsedMs) {
  const uint64_t us0 = ElapsedUs();
  const uint32_t ms0 = ElapsedMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t ms1 = ElapsedMs();
  const uint64_t us1 = ElapsedUs();
  EXPECT_GE(us1 - us0, 30000u);
  // The microsecond readings enclose the millisecond ones, so their span is at least as long. The
  // 1000 allows for the millisecond values being whole numbers.
  EXPECT_GE(us1 - us0 + 1000, static_cast<uint64_t>(ms1 - ms0) * 1000) << "one clock, finer";
  EXPECT_LE(us1 - us0, static_cast<uint64_t>(ms1 - ms0 + 2) * 1000);
}

TEST(ClockTest, DifferencesSurviveTheWrapOfThirtyTwoBits) {
  // Put the clock 10 ms before its 32-bit wrap, then read across it.
  StartClock();
  // Moves the start back by 4294967286 ms, so the clock reads about that value. After 30 ms it
  // reads about 20, and 20 - 4294967286 in 32 bits is 30 again.
  g_ClockStart -= 0xFFFFFFF6u;
  const uint32_t before = ElapsedMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint32_t after = ElapsedMs();
  EXPECT_GT(before, after) << "the reading wrapped";
  EXPECT_GE(static_cast<uint32_t>(after - before), 30u);
  EXPECT_LT(static_cast<uint32_t>(after - before), 1000u);
}
