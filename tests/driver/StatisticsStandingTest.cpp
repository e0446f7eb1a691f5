// How the statistics stand for the metrics endpoint: the coarse buckets
// never count a value above their bound, and miss none well below it.
#include "driver/stats/Statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(StatisticsStandingTest, BucketsHoldTheirBounds) {
  // Each value, and the first bound (index into g_StandingBucketUs) that
  // counts it; kStandingBuckets for none (only +Inf, the count).
  const struct {
    uint64_t m_Us;
    int m_FirstBound;
  } cases[] = {
      {1, 0},         {990, 0},       {1001, 1},       {2400, 1},
      {2501, 2},      {99000, 6},     {100001, 7},     {1000001, 10},
      {19800000, 13}, {20000001, kStandingBuckets},    {3600000000ull, kStandingBuckets},
  };
  Statistics statistics;
  ASSERT_TRUE(statistics.Init(10, 10000, 10, 10000));
  ASSERT_TRUE(statistics.InitPoints(4));
  statistics.Begin(0);
  uint64_t sum = 0;
  for (const auto& c : cases) {
    TransactionRecord record;
    record.m_Type = kPayment;
    record.m_ResponseUs = c.m_Us;
    bool measured = false;
    ASSERT_TRUE(statistics.Record(record, &measured));
    sum += c.m_Us;
  }
  StatisticsStanding standing;
  uint32_t point = 0, newOrders = 0, span = 0;
  statistics.ClosePoint(1000, &point, &newOrders, &span, &standing);
  const StandingHistogram& h = standing.m_Response[kPayment];
  EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), h.m_Count);
  EXPECT_EQ(sum, h.m_SumUs);
  EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), standing.m_Completed[kPayment]);
  for (int b = 0; b < kStandingBuckets; b++) {
    uint64_t expected = 0;
    for (const auto& c : cases) expected += c.m_FirstBound <= b ? 1 : 0;
    EXPECT_EQ(expected, h.m_AtOrBelow[b]) << "le " << g_StandingBucketUs[b] << " us";
  }
  EXPECT_EQ(0u, standing.m_Response[kNewOrder].m_Count);
  EXPECT_EQ(0u, standing.m_Response[kNewOrder].m_AtOrBelow[kStandingBuckets - 1]);
}

}  // namespace
