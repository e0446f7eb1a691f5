// The per-interval line on standard error.
#include "driver/output/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLineTest, Lines) {
  ProgressFacts busy;
  busy.m_Point = 12;
  busy.m_TimeS = 13;
  // The rate is all types' counts over the span: 1000 + 1469 = 2469 transactions in 2000 ms give
  // 1234.5 tx/s. Latencies are held in microseconds and printed in milliseconds with one decimal,
  // so 12340 becomes 12.3.
  busy.m_SpanMs = 2000;
  busy.m_Counts[kNewOrder] = 1000;
  busy.m_Counts[kPayment] = 1469;
  busy.m_Latency[kNewOrder].m_Count = 1000;
  busy.m_Latency[kNewOrder].m_P90Us = 12340;
  busy.m_Latency[kNewOrder].m_P99Us = 40100;
  busy.m_Latency[kPayment].m_Count = 1469;
  busy.m_Latency[kPayment].m_P90Us = 4100;
  busy.m_Latency[kPayment].m_P99Us = 9000;
  busy.m_Failures = 3;
  busy.m_Reconnections = 1;
  // A zero span must print a rate of 0.0 rather than divide, and a type without a count prints a
  // dash.
  ProgressFacts idle;  // a point of no length and no transaction
  const struct {
    ProgressFacts m_Facts;
    const char* m_Line;
  } kCases[] = {
      {busy,
       "point 12 at 13.00 s: 1234.5 tx/s; p90/p99 ms NO 12.3/40.1 P 4.1/9.0 OS - D - SL -; "
       "3 failed; 1 reconnections\n"},
      {idle, "point 0 at 0.00 s: 0.0 tx/s; p90/p99 ms NO - P - OS - D - SL -; 0 failed; "
             "0 reconnections\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.m_Line, ProgressLineOf(c.m_Facts));
}

}  // namespace
