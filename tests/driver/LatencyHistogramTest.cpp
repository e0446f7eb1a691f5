/*
 * Holds the histogram's answers against answers worked out from the raw values. The generated
 * value sets go through Of into a histogram, while ExactPercentile sorts the same values for the
 * reference. The bucket test needs no recorded value: it walks the static bucket functions over
 * the whole 64-bit range, and the 1 % bound it proves there is the tolerance the percentile test
 * allows. The last test reads the schema from the source tree and ties its limit to kBuckets.
 */
#include "driver/stats/LatencyHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// The value of rank ceil(fraction * n) of the sorted values.
double ExactPercentile(std::vector<uint64_t> values, double fraction) {
  std::sort(values.begin(), values.end());
  // For 100000 values and fraction 0.5 the rank is 50000, read at index 49999. Fraction 0 gives
  // rank 0, which is raised to 1 and so means the smallest value. The values must not be empty,
  // and the fraction must not exceed 1.
  size_t rank = static_cast<size_t>(std::ceil(fraction * values.size()));
  if (rank < 1) rank = 1;
  return static_cast<double>(values[rank - 1]);
}

// Each value occurs once and equals its own rank, so the exact p90 is simply 90000.
std::vector<uint64_t> Uniform() {
  std::vector<uint64_t> v;
  for (uint64_t us = 1; us <= 100000; us++) v.push_back(us);
  return v;
}

// From 10 us to an hour in equal ratios.
std::vector<uint64_t> Geometric() {
  std::vector<uint64_t> v;
  // The ratio gives about 28000 values. The cast cuts off the fraction, so the small values
  // repeat: 10 and 10.007 both become 10.
  for (double us = 10; us <= 3.6e9; us *= 1.0007) v.push_back(static_cast<uint64_t>(us));
  return v;
}

// Most transactions fast, a slow tail, the shape of a loaded server.
std::vector<uint64_t> TwoHumps() {
  std::vector<uint64_t> v;
  // 7919 and 4000 share no factor, so the remainders visit all of 0 to 3999 in scattered order and
  // the fast hump covers 800 to 4799. With 90000 of 100000 values here, p90 falls on the hump's
  // last value, 4799, and p95 already lies in the slow one.
  for (uint64_t i = 0; i < 90000; i++) v.push_back(800 + (i * 7919) % 4000);
  for (uint64_t i = 0; i < 10000; i++) v.push_back(150000 + (i * 104729) % 900000);
  return v;
}

std::unique_ptr<LatencyHistogram> Of(const std::vector<uint64_t>& values) {
  std::unique_ptr<LatencyHistogram> h(new LatencyHistogram);
  for (uint64_t us : values) h->Record(us);
  return h;
}

}  // namespace

// The bound forces a bucket of its own on every value below 50: a bucket of two values has a half
// width of 0.5, and 0.01 * first reaches that only at 50.
TEST(LatencyHistogramTest, BucketsTileEveryValueWithinTheErrorBound) {
  uint64_t next = 0;
  for (uint32_t i = 0; i < LatencyHistogram::kBuckets; i++) {
    const uint64_t first = LatencyHistogram::BucketFirst(i);
    const uint64_t last = LatencyHistogram::BucketLast(i);
    ASSERT_EQ(next, first) << "bucket " << i << " leaves a gap or overlaps";
    ASSERT_LE(first, last);
    ASSERT_EQ(i, LatencyHistogram::BucketOf(first));
    ASSERT_EQ(i, LatencyHistogram::BucketOf(last));
    // The midpoint is within half a width of every value of the bucket.
    ASSERT_LE(static_cast<double>(last - first) / 2, 0.01 * static_cast<double>(first))
        << "bucket " << i;
    // For the last bucket this wraps from the largest 64-bit value to 0, which the check after the
    // loop relies on.
    next = last + 1;
  }
  EXPECT_EQ(0u, next) << "the last bucket ends at the largest 64-bit value";
}

TEST(LatencyHistogramTest, PercentilesOfKnownDistributionsWithinOnePercent) {
  struct Case {
    const char* name;
    std::vector<uint64_t> values;
  } cases[] = {{"uniform", Uniform()}, {"geometric", Geometric()}, {"two humps", TwoHumps()}};
  for (const Case& c : cases) {
    std::unique_ptr<LatencyHistogram> h = Of(c.values);
    for (double fraction : {0.5, 0.9, 0.95, 0.99, 0.999}) {
      const double exact = ExactPercentile(c.values, fraction);
      EXPECT_NEAR(exact, h->Percentile(fraction), 0.01 * exact) << c.name << " p" << fraction;
    }
    EXPECT_EQ(*std::min_element(c.values.begin(), c.values.end()), h->Min()) << c.name;
    EXPECT_EQ(*std::max_element(c.values.begin(), c.values.end()), h->Max()) << c.name;
    double sum = 0;
    // The values are whole numbers and their sums stay far below 2^53, so adding them as doubles
    // loses nothing.
    for (uint64_t us : c.values) sum += static_cast<double>(us);
    EXPECT_DOUBLE_EQ(sum / c.values.size(), h->Mean()) << c.name;
    // The two ends must be the recorded extremes themselves, so they are compared without the 1 %
    // tolerance.
    EXPECT_EQ(static_cast<double>(h->Max()), h->Percentile(1.0)) << c.name;
    EXPECT_EQ(static_cast<double>(h->Min()), h->Percentile(0.0)) << c.name;
  }
}

TEST(LatencyHistogramTest, EmptyAndSingleValue) {
  LatencyHistogram h;
  EXPECT_EQ(0u, h.Count());
  EXPECT_EQ(0u, h.Min());
  EXPECT_EQ(0.0, h.Mean());
  EXPECT_EQ(0.0, h.Percentile(0.99));
  h.Record(123456);
  for (double fraction : {0.0, 0.5, 0.999, 1.0})
    EXPECT_EQ(123456.0, h.Percentile(fraction)) << "one value is every percentile";
  h.Reset();
  EXPECT_EQ(0u, h.Count());
  EXPECT_EQ(0u, h.Max());
  EXPECT_EQ(0.0, h.Percentile(0.5));
}

TEST(LatencyHistogramTest, MergeOfTwoEqualsTheHistogramOfTheUnion) {
  const std::vector<uint64_t> all = TwoHumps();
  std::vector<uint64_t> odd, even;
  // Every third value goes to odd and the rest to even, 33334 and 66666 of them, so the two parts
  // differ in size.
  for (size_t i = 0; i < all.size(); i++) (i % 3 == 0 ? odd : even).push_back(all[i] + i % 17);
  std::vector<uint64_t> both(odd);
  both.insert(both.end(), even.begin(), even.end());

  std::unique_ptr<LatencyHistogram> whole = Of(both);
  // Both ways round: only one part holds the minimum, only one the maximum.
  for (int order = 0; order < 2; order++) {
    std::unique_ptr<LatencyHistogram> merged = Of(order == 0 ? odd : even);
    merged->Merge(*Of(order == 0 ? even : odd));
    EXPECT_EQ(whole->Count(), merged->Count());
    EXPECT_EQ(whole->Sum(), merged->Sum());
    EXPECT_EQ(whole->Min(), merged->Min()) << order;
    EXPECT_EQ(whole->Max(), merged->Max()) << order;
    for (uint32_t i = 0; i < LatencyHistogram::kBuckets; i++)
      ASSERT_EQ(whole->BucketCount(i), merged->BucketCount(i)) << "bucket " << i;
    for (double fraction : {0.5, 0.9, 0.99, 0.999})
      EXPECT_EQ(whole->Percentile(fraction), merged->Percentile(fraction));
  }
}

TEST(LatencyHistogramTest, TheSchemasBucketLimitIsTheHistogramsOwn) {
  // The result's buckets are at most all of them; the schema says so and the
  // report tool reads its limit there (facts.schema.json's histogramBuckets).
  std::ifstream in(SourcePath("schema/facts.schema.json"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string schema = text.str();
  std::smatch m;
  // The [^}]* cannot cross a closing brace, so a maxItems of a later entry is never taken. If the
  // file could not be read, the text is empty and the test stops here, before m[1] is used.
  ASSERT_TRUE(std::regex_search(schema, m,
                                std::regex("\"histogramBuckets\": \\{[^}]*\"maxItems\": ([0-9]+)")));
  EXPECT_EQ(LatencyHistogram::kBuckets, std::stoul(m[1]));
}
