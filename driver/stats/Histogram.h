// A Histogram accumulates millisecond durations: their total, minimum and
// maximum and, when it has buckets, a count per bucket of equal width over
// [0, range). The buckets give the report its percentile and distribution
// without keeping single samples.
//
// Owns its bucket array, allocated once by Init and freed on destruction;
// recording allocates nothing. No lock of its own: the owner serialises
// every call (the controller's lock while terminals record).
#ifndef TPCC_DRIVER_HISTOGRAM_H_
#define TPCC_DRIVER_HISTOGRAM_H_

#include <cstdint>

class Histogram {
 public:
  // Empty, without buckets; Init it before any other use.
  Histogram();
  ~Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  // intervals buckets over [0, range) ms (0 buckets keeps total, minimum and
  // maximum only), then Reset. False, with no buckets, when the array cannot
  // be allocated.
  bool Init(uint32_t intervals, uint32_t range);
  // Total 0, minimum 1000000, maximum 0, every bucket 0.
  void Reset();
  // Records one duration. A duration at or beyond the range counts in no
  // bucket; with a range of 0 no duration counts in a bucket.
  void Add(uint32_t value);
  // The midpoint of the first bucket at which the running count exceeds
  // fraction * count, as a fraction of the range: (i + 0.5) / buckets, with
  // i = buckets when no bucket gets there. 0 when there are no buckets.
  double Percentile(double fraction, uint32_t count) const;

  // Index must be below ReportIntervals().
  uint32_t Bucket(uint32_t Index) const;
  uint32_t ReportIntervals() const { return m_ReportIntervals; }
  uint32_t Range() const { return m_Range; }
  uint64_t Total() const { return m_Total; }
  uint32_t Min() const { return m_Min; }
  uint32_t Max() const { return m_Max; }

 private:
  uint32_t m_ReportIntervals;
  uint32_t m_Range;
  // 64 bits: many terminals over a long run sum past 2^32 ms.
  uint64_t m_Total;
  uint32_t m_Min;
  uint32_t m_Max;
  uint32_t* m_Buckets;
};

#endif  // TPCC_DRIVER_HISTOGRAM_H_
