/*
 * Checks the keying and think times of terminals and the pace that scales them. Keying times are
 * fixed per transaction type; think times are exponential draws cut at ten times their mean. The
 * conversion of one draw is tested with exact numbers, the random source behind it by statistics
 * over many draws.
 */
#include "driver/terminal/ThinkTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/Random.h"

namespace {

TEST(ThinkTimeTest, KeyingTimesAreFixedPerTypeAndScaleWithThePace) {
  const struct {
    TransactionType m_Type;
    uint32_t m_Standard;
    uint32_t m_Hundredth;
  } cases[] = {{kNewOrder, 18000, 180},
               {kPayment, 3000, 30},
               {kOrderStatus, 2000, 20},
               {kDelivery, 2000, 20},
               {kStockLevel, 2000, 20}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.m_Standard, KeyingTimeMs(c.m_Type, kStandardPace)) << c.m_Type;
    EXPECT_EQ(c.m_Hundredth, KeyingTimeMs(c.m_Type, 0.01)) << c.m_Type;
  }
}

TEST(ThinkTimeTest, OneDrawGivesTheTruncatedExponential) {
  // A smaller draw gives a longer time. For one half, 12000 * ln 2 = 8317.8, so the expected 8318
  // also fixes rounding to the nearest millisecond.
  const struct {
    int32_t m_Draw;
    uint32_t m_Expected;
  } cases[] = {
      {1, 120000},           // -ln(1 / m) is 21.5: cut at ten times the mean
      {2147483646, 0},       // the largest draw, next to 1
      {790015084, 12000},    // m / e: exactly the mean
      {97000, 120000},       // just below e^-10 of m: still cut
      {97511, 119998},       // just above: not cut
      {1073741824, 8318},    // one half: the median, mean * ln 2
  };
  for (const auto& c : cases) EXPECT_EQ(c.m_Expected, ThinkTimeFromDraw(c.m_Draw, 12000)) << c.m_Draw;
}

TEST(ThinkTimeTest, DrawsFollowTheirDistributionPerType) {
  // A fixed seed repeats the same draws, so the tolerances below cannot fail by chance.
  SeedRandom(4711);
  const int draws = 100000;
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionType type = static_cast<TransactionType>(t);
    for (double pace : {kStandardPace, 0.01}) {
      const double mean = g_TransactionInfo[t].m_ThinkTime * pace;
      double sum = 0;
      int aboveMean = 0;
      uint32_t largest = 0;
      for (int i = 0; i < draws; i++) {
        const uint32_t ms = DrawThinkTimeMs(type, pace);
        sum += ms;
        if (ms > mean) aboveMean++;
        if (ms > largest) largest = ms;
      }
      EXPECT_NEAR(mean, sum / draws, mean * 0.02) << t << " pace " << pace;
      // An exponential leaves e^-1 of its mass above the mean.
      EXPECT_NEAR(std::exp(-1.0), static_cast<double>(aboveMean) / draws, 0.01) << t;
      EXPECT_LE(largest, 10 * mean) << t;
      // About e^-5 of the draws, some 670 of 100000, should lie beyond five means, so a largest
      // value below that points to a wrong tail.
      EXPECT_GT(largest, 5 * mean) << t;
    }
  }
}

TEST(ThinkTimeTest, PaceMustBeAFactorAboveZeroUpToOne) {
  // NaN has its own case because every ordered comparison with it is false, so a check that only
  // looks for values out of range would accept it.
  const struct {
    double m_Pace;
    bool m_Accepted;
  } cases[] = {{1.0, true},   {0.01, true},  {0.0, false}, {-0.5, false},
               {1.01, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    Diag diag{};
    EXPECT_EQ(c.m_Accepted, CheckPace(c.m_Pace, &diag)) << c.m_Pace;
    EXPECT_EQ(c.m_Accepted, diag.m_Text[0] == '\0') << diag.m_Text;
  }
}

}  // namespace
