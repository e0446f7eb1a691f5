// Rates: the arithmetic of the final report, the measurement points and the
// compliance checks: the
// quotients that turn counts, sums and clock spans into rates, shares and
// seconds. Pure functions; any thread.
//
// A quotient whose divisor is zero (a type without transactions, no
// transactions at all, a measurement interval or report point of no length,
// a response histogram without buckets) is 0, so the report prints 0.00 or
// 0.000 there and is still printed in full.
#ifndef TPCC_DRIVER_RATES_H_
#define TPCC_DRIVER_RATES_H_

#include <cstdint>

#include "driver/stats/Histogram.h"

// numerator / divisor, 0 when the divisor is 0.
double Quotient(double numerator, double divisor);

// Transactions per minute: count over spanMs milliseconds (tpmC, MQTh).
double PerMinute(uint32_t count, uint32_t spanMs);

// part as a percentage of whole.
double Percent(uint32_t part, uint32_t whole);

// The average of the durations of a histogram that holds count of them, in
// seconds.
double AverageSeconds(const Histogram& histogram, uint32_t count);

// The 90th percentile of the response times of a type with count
// transactions, in seconds: the midpoint of the first bucket at which the
// running count exceeds 90 % of count.
double Percentile90Seconds(const Histogram& response, uint32_t count);

#endif  // TPCC_DRIVER_RATES_H_
