// A LatencyHistogram keeps response times in microseconds with a bounded
// relative error, for percentiles finer than the report's fixed buckets:
// values below 128 us are counted exactly; above, every power of two is cut
// into 64 buckets of equal width, so a bucket's midpoint is within 0.8 % of
// any value in it. The buckets cover every 64-bit value, so nothing is ever
// out of range.
//
// Fixed size (no allocation after construction), Record is O(1). Two
// histograms merge bucket by bucket into exactly the histogram of the union.
// No lock of its own: the owner serialises every call.
#ifndef TPCC_DRIVER_LATENCY_HISTOGRAM_H_
#define TPCC_DRIVER_LATENCY_HISTOGRAM_H_

#include <cstdint>

class LatencyHistogram {
 public:
  // Values below kExactBelow have a bucket each; then kSubBuckets per octave.
  static constexpr uint32_t kExactBelow = 128;
  static constexpr uint32_t kSubBuckets = 64;
  static constexpr uint32_t kBuckets = kExactBelow + (64 - 7) * kSubBuckets;

  LatencyHistogram();

  // Everything back to empty.
  void Reset();
  // One value in microseconds.
  void Record(uint64_t us);
  // Adds every value of other.
  void Merge(const LatencyHistogram& other);

  uint64_t Count() const { return m_Count; }
  uint64_t Sum() const { return m_Sum; }
  // Exact; 0 when empty.
  uint64_t Min() const { return m_Count == 0 ? 0 : m_Min; }
  uint64_t Max() const { return m_Max; }
  double Mean() const;
  // The value at or below which fraction (0 to 1) of the values lie: the
  // midpoint of the bucket holding the value of rank ceil(fraction * count)
  // (at least 1), kept within Min and Max; the first and the last rank are
  // Min and Max exactly. 0 when empty.
  double Percentile(double fraction) const;

  // The bucket of a value, and the values of a bucket: first to last, inclusive.
  static uint32_t BucketOf(uint64_t us);
  static uint64_t BucketFirst(uint32_t index);
  static uint64_t BucketLast(uint32_t index);
  uint64_t BucketCount(uint32_t index) const { return m_Buckets[index]; }

 private:
  uint64_t m_Count;
  uint64_t m_Sum;
  uint64_t m_Min;
  uint64_t m_Max;
  uint64_t m_Buckets[kBuckets];
};

#endif  // TPCC_DRIVER_LATENCY_HISTOGRAM_H_
