// The figures over time: each point's own percentiles, and the per-second counts.
#include "driver/stats/IntervalSeries.h"

#include <gtest/gtest.h>

namespace {

TEST(IntervalSeriesTest, PointsStartAgain) {
  IntervalSeries series;
  ASSERT_TRUE(series.Init(10));
  series.Begin(5000);
  // Point 0: a hundred New-Orders of 1 to 100 ms; one slow Payment.
  for (uint64_t ms = 1; ms <= 100; ms++) series.Record(kNewOrder, ms * 1000, 5100);
  series.Record(kPayment, 2000000, 5200);
  PointLatency first[kTransactionTypes];
  series.ClosePoint(first);
  EXPECT_EQ(100u, first[kNewOrder].m_Count);
  EXPECT_NEAR(50000, first[kNewOrder].m_P50Us, 50000 * 0.01);
  EXPECT_NEAR(90000, first[kNewOrder].m_P90Us, 90000 * 0.01);
  EXPECT_NEAR(99000, first[kNewOrder].m_P99Us, 99000 * 0.01);
  EXPECT_EQ(100000u, first[kNewOrder].m_MaxUs);
  EXPECT_EQ(2000000u, first[kPayment].m_MaxUs);
  EXPECT_EQ(0u, first[kDelivery].m_Count);
  // Point 1 holds only its own: the slow Payment is not in it.
  series.Record(kPayment, 3000, 6500);
  PointLatency second[kTransactionTypes];
  series.ClosePoint(second);
  EXPECT_EQ(0u, second[kNewOrder].m_Count);
  EXPECT_EQ(1u, second[kPayment].m_Count);
  EXPECT_EQ(3000u, second[kPayment].m_MaxUs);
}

TEST(IntervalSeriesTest, Seconds) {
  IntervalSeries series;
  ASSERT_TRUE(series.Init(3));
  series.Begin(0xFFFFFF00u);  // the clock wraps within the first second
  series.Record(kNewOrder, 1, 0xFFFFFF00u);
  series.Record(kNewOrder, 1, 100);
  series.Record(kStockLevel, 1, 0xFFFFFF00u + 2999);
  series.Record(kPayment, 1, 0xFFFFFF00u + 3000);  // past the room: left out
  ASSERT_EQ(3u, series.Seconds().size());
  EXPECT_EQ(2u, series.Seconds()[0].m_Counts[kNewOrder]);
  EXPECT_EQ(0u, series.Seconds()[1].m_Counts[kNewOrder]);
  EXPECT_EQ(1u, series.Seconds()[2].m_Counts[kStockLevel]);
  EXPECT_EQ(0u, series.Seconds()[2].m_Counts[kPayment]);
  series.Begin(0);
  EXPECT_TRUE(series.Seconds().empty());
}

}  // namespace
