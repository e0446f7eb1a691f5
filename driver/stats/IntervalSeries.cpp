/*
 * Each transaction goes into its type's histogram for the open point and, within the capacity Init
 * reserved, into a per-second counter; closing a point turns the histograms into percentiles and
 * empties them.
 */
#include "driver/stats/IntervalSeries.h"

#include <new>
#include <stdexcept>

IntervalSeries::IntervalSeries() : m_Start(0), m_Capacity(0) {}

bool IntervalSeries::Init(uint64_t seconds) {
  m_Seconds.clear();
  // Stays 0 when the reservation fails, so Record then counts no seconds.
  m_Capacity = 0;
  try {
    m_Seconds.reserve(seconds);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  m_Capacity = seconds;
  return true;
}

void IntervalSeries::Begin(uint32_t now) {
  m_Start = now;
  m_Seconds.clear();
  for (LatencyHistogram& h : m_Point) h.Reset();
}

void IntervalSeries::Record(TransactionType type, uint64_t responseUs, uint32_t now) {
  m_Point[type].Record(responseUs);
  // The unsigned difference survives a wrap of the 32-bit clock: start 4294967000 and now 704 give
  // 1000 ms, second 1.
  const size_t second = static_cast<uint32_t>(now - m_Start) / 1000;
  if (second >= m_Capacity) return;
  // Within the reserved room: resize never allocates.
  if (second >= m_Seconds.size()) m_Seconds.resize(second + 1);
  m_Seconds[second].m_Counts[type]++;
}

void IntervalSeries::RestartPoint() {
  for (LatencyHistogram& h : m_Point) h.Reset();
}

void IntervalSeries::ClosePoint(PointLatency (&latency)[kTransactionTypes]) {
  for (int t = 0; t < kTransactionTypes; t++) {
    const LatencyHistogram& h = m_Point[t];
    PointLatency& out = latency[t];
    out.m_Count = h.Count();
    out.m_P50Us = h.Percentile(0.5);
    out.m_P90Us = h.Percentile(0.9);
    out.m_P99Us = h.Percentile(0.99);
    out.m_MaxUs = h.Max();
    m_Point[t].Reset();
  }
}
