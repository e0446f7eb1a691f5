/*
 * Pins down the arithmetic of a histogram with equal buckets: Init takes the number of buckets and
 * the range, Add files a duration, and the getters and Percentile read the result back. A value at
 * or beyond the range lands in no bucket but still counts in the maximum and the total. BucketOf
 * resets the histogram it is given, so whatever was added before the call is lost.
 */
#include "driver/stats/Histogram.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// The bucket a single duration lands in, or kNone when it lands in none.
uint32_t BucketOf(Histogram* histogram, uint32_t value) {
  histogram->Reset();
  histogram->Add(value);
  uint32_t found = kNone;
  // The scan goes on after the first hit, so that a value filed in two buckets is noticed.
  for (uint32_t i = 0; i < histogram->ReportIntervals(); i++) {
    if (histogram->Bucket(i) == 0) continue;
    EXPECT_EQ(kNone, found) << value << " counted twice";
    EXPECT_EQ(1u, histogram->Bucket(i));
    found = i;
  }
  return found;
}

TEST(HistogramTest, FreshAndResetState) {
  Histogram histogram;
  ASSERT_TRUE(histogram.Init(200, 20000));
  EXPECT_EQ(0u, histogram.Total());
  // The minimum of an empty histogram reads 1000000, not 0; the 5 added below replaces it.
  EXPECT_EQ(1000000u, histogram.Min());
  EXPECT_EQ(0u, histogram.Max());
  histogram.Add(5);
  histogram.Add(700);
  EXPECT_EQ(705u, histogram.Total());
  EXPECT_EQ(5u, histogram.Min());
  EXPECT_EQ(700u, histogram.Max());
  histogram.Reset();
  EXPECT_EQ(0u, histogram.Total());
  EXPECT_EQ(1000000u, histogram.Min());
  EXPECT_EQ(0u, histogram.Max());
  // 25000 lands in no bucket, so a count left over from 5 or 700 is all that BucketOf could find
  // here.
  EXPECT_EQ(kNone, BucketOf(&histogram, 25000)) << "reset must clear every bucket";
  EXPECT_EQ(200u, histogram.ReportIntervals());
  EXPECT_EQ(20000u, histogram.Range());
}

TEST(HistogramTest, BucketsOf200Over20Seconds) {
  // Division first in double precision: several exact multiples of 100 ms
  // land one bucket low.
  static const struct {
    uint32_t m_Value;
    uint32_t m_Bucket;
  } kCases[] = {
      {0, 0},       {99, 0},      {100, 1},     {19999, 199}, {20000, kNone},
      {25000, kNone}, {11600, 115}, {2900, 28},   {5700, 56},   {5800, 57},
      {11300, 112}, {11400, 113}, {11500, 114}, {0xFFFFFFFF, kNone},
  };
  Histogram histogram;
  // Each bucket is 20000 / 200 = 100 ms wide: 99 is in bucket 0, 100 in bucket 1, and 20000 is the
  // first value outside. 11600 is expected in 115, not 116, because of the rounding described
  // above.
  ASSERT_TRUE(histogram.Init(200, 20000));
  for (const auto& c : kCases) EXPECT_EQ(c.m_Bucket, BucketOf(&histogram, c.m_Value)) << c.m_Value;
  histogram.Reset();
  histogram.Add(25000);
  EXPECT_EQ(25000u, histogram.Max());
}

TEST(HistogramTest, NoBucketsOrNoRangeCountNoBucket) {
  static const struct {
    uint32_t m_Intervals;
    uint32_t m_Range;
  } kCases[] = {{0, 0}, {0, 20000}, {200, 0}, {1, 0}};
  for (const auto& c : kCases) {
    Histogram histogram;
    ASSERT_TRUE(histogram.Init(c.m_Intervals, c.m_Range));
    for (uint32_t value : {0u, 1u, 150u, 0xFFFFFFFFu}) {
      EXPECT_EQ(kNone, BucketOf(&histogram, value)) << c.m_Intervals << "/" << c.m_Range;
      // BucketOf has left just this one value in the histogram, so the maximum and the total both
      // equal it.
      EXPECT_EQ(value, histogram.Max());
      EXPECT_EQ(value, histogram.Total());
    }
  }
}

TEST(HistogramTest, TotalDoesNotWrapAt32Bits) {
  Histogram histogram;
  ASSERT_TRUE(histogram.Init(0, 0));
  // Three times 2147483648 is 6442450944; a 32-bit sum would come back to 2147483648.
  for (int i = 0; i < 3; i++) histogram.Add(0x80000000u);
  EXPECT_EQ(3ull * 0x80000000ull, histogram.Total());
}

TEST(HistogramTest, PercentileWalk) {
  struct Case {
    const char* m_Name;
    std::vector<uint32_t> m_Values;
    // A share of the range, taken at the middle of the bucket where the walk stops: (3 + 0.5) /
    // 200. A walk that finds too few values in the buckets ends at index 200, hence 200.5 / 200.
    double m_Expected;
  };
  std::vector<uint32_t> tenInBucket3(10, 350);
  std::vector<uint32_t> nineIn1OneIn7(9, 150);
  // The nine values of bucket 1 are not enough for 0.9 of ten; the walk has to go on to bucket 7.
  nineIn1OneIn7.push_back(750);
  const Case kCases[] = {
      {"ten in bucket 3", tenInBucket3, 3.5 / 200},
      {"nine in bucket 1, one in 7", nineIn1OneIn7, 7.5 / 200},
      {"nothing recorded", {}, 200.5 / 200},
      {"all beyond the range", {20000, 30000, 45000}, 200.5 / 200},
  };
  for (const Case& c : kCases) {
    Histogram histogram;
    ASSERT_TRUE(histogram.Init(200, 20000));
    for (uint32_t value : c.m_Values) histogram.Add(value);
    EXPECT_DOUBLE_EQ(c.m_Expected,
                     histogram.Percentile(0.9, static_cast<uint32_t>(c.m_Values.size())))
        << c.m_Name;
  }
  Histogram none;
  ASSERT_TRUE(none.Init(0, 20000));
  none.Add(10);
  EXPECT_EQ(0.0, none.Percentile(0.9, 1)) << "no buckets: no percentile";
}

TEST(HistogramTest, BucketBeyondTheCountAsserts) {
  // This test's own build of the histogram keeps its assertions in every
  // build type (tests/driver/CMakeLists.txt).
  Histogram histogram;
  ASSERT_TRUE(histogram.Init(200, 20000));
  // With 200 buckets the last valid index is 199. The pattern is matched against the assertion's
  // message, so rewording the condition in Bucket breaks this test.
  EXPECT_DEATH(histogram.Bucket(200), "Index < m_ReportIntervals");
}

}  // namespace
