/*
 * Counts microsecond values in buckets that widen with the value, so a percentile keeps a bounded
 * relative error over the whole 64-bit range. Values below kExactBelow get a bucket each; above it
 * every power of two is split into kSubBuckets equal parts. BucketOf maps a value to its index,
 * and BucketFirst and BucketLast give back that bucket's bounds for Percentile.
 */
#include "driver/stats/LatencyHistogram.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kExactBits = 7;  // kExactBelow == 1 << kExactBits
constexpr uint32_t kSubBits = 6;    // kSubBuckets == 1 << kSubBits

}  // namespace

LatencyHistogram::LatencyHistogram() { Reset(); }

void LatencyHistogram::Reset() {
  m_Count = 0;
  m_Sum = 0;
  // Lets the first value recorded, or the first non-empty histogram merged in, become the minimum.
  m_Min = UINT64_MAX;
  m_Max = 0;
  memset(m_Buckets, 0, sizeof(m_Buckets));
}

uint32_t LatencyHistogram::BucketOf(uint64_t us) {
  if (us < kExactBelow) return static_cast<uint32_t>(us);
  // The early return above also keeps 0 away from __builtin_clzll, which is undefined for it.
  const uint32_t octave = 63 - static_cast<uint32_t>(__builtin_clzll(us));  // 7 .. 63
  // The bits just below the leading one pick the part: 1000 has octave 9, 1000 >> 3 is 125, sub is
  // 61 and the index 128 + 2 * 64 + 61 = 317, which covers 1000 to 1007.
  const uint32_t sub = static_cast<uint32_t>(us >> (octave - kSubBits)) & (kSubBuckets - 1);
  return kExactBelow + (octave - kExactBits) * kSubBuckets + sub;
}

uint64_t LatencyHistogram::BucketFirst(uint32_t index) {
  if (index < kExactBelow) return index;
  const uint32_t octave = (index - kExactBelow) / kSubBuckets + kExactBits;
  const uint64_t sub = (index - kExactBelow) % kSubBuckets;
  return (kSubBuckets + sub) << (octave - kSubBits);
}

uint64_t LatencyHistogram::BucketLast(uint32_t index) {
  if (index < kExactBelow) return index;
  const uint32_t octave = (index - kExactBelow) / kSubBuckets + kExactBits;
  // Written as first + (width - 1): the last bucket ends at 2^64 - 1.
  return BucketFirst(index) + ((uint64_t{1} << (octave - kSubBits)) - 1);
}

void LatencyHistogram::Record(uint64_t us) {
  m_Count++;
  m_Sum += us;
  if (us < m_Min) m_Min = us;
  if (us > m_Max) m_Max = us;
  m_Buckets[BucketOf(us)]++;
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
  m_Count += other.m_Count;
  m_Sum += other.m_Sum;
  if (other.m_Min < m_Min) m_Min = other.m_Min;
  if (other.m_Max > m_Max) m_Max = other.m_Max;
  for (uint32_t i = 0; i < kBuckets; i++) m_Buckets[i] += other.m_Buckets[i];
}

double LatencyHistogram::Mean() const {
  return m_Count == 0 ? 0.0 : static_cast<double>(m_Sum) / static_cast<double>(m_Count);
}

double LatencyHistogram::Percentile(double fraction) const {
  if (m_Count == 0) return 0.0;
  // Rank of the wanted value in sorted order, rounded up: 0.5 of 3 values gives rank 2.
  double wanted = std::ceil(fraction * static_cast<double>(m_Count));
  if (wanted < 1) wanted = 1;
  const uint64_t rank = wanted >= static_cast<double>(m_Count) ? m_Count
                                                               : static_cast<uint64_t>(wanted);
  // The extreme ranks are known exactly.
  if (rank == 1) return static_cast<double>(m_Min);
  if (rank == m_Count) return static_cast<double>(m_Max);
  uint64_t seen = 0;
  uint32_t i = 0;
  for (; i < kBuckets; i++) {
    seen += m_Buckets[i];
    if (seen >= rank) break;
  }
  if (i == kBuckets) i = kBuckets - 1;  // not reached: the buckets hold every value
  const double middle = (static_cast<double>(BucketFirst(i)) + static_cast<double>(BucketLast(i))) / 2;
  // The midpoint can lie outside what was recorded: for 1000, 1001 and 1002 the median's bucket
  // has its middle at 1003.5, so 1002 is returned.
  if (middle < static_cast<double>(m_Min)) return static_cast<double>(m_Min);
  if (middle > static_cast<double>(m_Max)) return static_cast<double>(m_Max);
  return middle;
}
