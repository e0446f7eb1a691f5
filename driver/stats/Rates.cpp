/*
 * Turns counts and millisecond totals into report figures; divisions by a caller's count or span
 * go through Quotient.
 */
#include "driver/stats/Rates.h"

#include "common/Clock.h"

double Quotient(double numerator, double divisor) {
  return divisor == 0.0 ? 0.0 : numerator / divisor;
}

double PerMinute(uint32_t count, uint32_t spanMs) {
  return Quotient(count, spanMs) * kMsPerMinute;
}

double Percent(uint32_t part, uint32_t whole) { return Quotient(part, whole) * 100; }

double AverageSeconds(const Histogram& histogram, uint32_t count) {
  return Quotient(static_cast<double>(histogram.Total()), count) / 1000;
}

// Percentile yields a share of the range: 0.25 of 20000 ms becomes 5 s.
double Percentile90Seconds(const Histogram& response, uint32_t count) {
  return response.Percentile(0.9, count) * response.Range() / 1000;
}
