/*
 * Keeps running figures and equal-width bucket counts of durations. Init sets the bucket layout,
 * Add sorts each value into it, and Percentile walks the counts upwards until enough samples are
 * passed.
 */
#include "driver/stats/Histogram.h"

#include <cassert>
#include <new>

namespace {

// What the minimum reads before anything is recorded.
constexpr uint32_t kNoMinimum = 1000000;

}  // namespace

Histogram::Histogram()
    : m_ReportIntervals(0), m_Range(0), m_Total(0), m_Min(kNoMinimum), m_Max(0),
      m_Buckets(nullptr) {}

Histogram::~Histogram() { delete[] m_Buckets; }

bool Histogram::Init(uint32_t intervals, uint32_t range) {
  delete[] m_Buckets;
  m_Buckets = nullptr;
  m_ReportIntervals = 0;
  m_Range = range;
  if (intervals > 0) {
    m_Buckets = new (std::nothrow) uint32_t[intervals];
    if (m_Buckets == nullptr) return false;
    // Set only once the array exists, so the loops over the buckets never run on a null pointer.
    m_ReportIntervals = intervals;
  }
  Reset();
  return true;
}

void Histogram::Reset() {
  m_Total = 0;
  m_Min = kNoMinimum;
  m_Max = 0;
  for (uint32_t i = 0; i < m_ReportIntervals; i++) m_Buckets[i] = 0;
}

void Histogram::Add(uint32_t value) {
  if (value < m_Min) m_Min = value;
  if (value > m_Max) m_Max = value;
  m_Total += value;
  if (m_Range == 0) return;
  // Divide first, then scale: the bucket of a duration depends on this order
  // in double precision (11600 ms of 20000 over 200 buckets lands in 115).
  const double index = static_cast<double>(value) / m_Range * m_ReportIntervals;
  // Compared before the cast: 20000 ms of 20000 over 200 buckets gives index 200 and is dropped,
  // though total and maximum have it.
  if (index < m_ReportIntervals) m_Buckets[static_cast<uint32_t>(index)]++;
}

double Histogram::Percentile(double fraction, uint32_t count) const {
  if (m_ReportIntervals == 0) return 0.0;
  const double target = count * fraction;
  double sum = 0.0;
  uint32_t i = 0;
  for (; i < m_ReportIntervals; i++) {
    sum += m_Buckets[i];
    // Strictly more: with count 10 and fraction 0.5 the walk stops at the bucket holding the sixth
    // sample.
    if (sum > target) break;
  }
  return (i + 0.5) / m_ReportIntervals;
}

uint32_t Histogram::Bucket(uint32_t Index) const {
  assert(Index < m_ReportIntervals);
  return m_Buckets[Index];
}
