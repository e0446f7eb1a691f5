// Cost of the fine response-time histogram and of the microsecond clock,
// side by side with what every transaction already pays: the report's
// Histogram::Add and ElapsedMs; and what the --metrics endpoint's copy adds
// to a point's hold of the statistics lock (Statistics::ClosePoint with and
// without the standing). Prints ns per call and the ratios.
//
//   build-bench/bin/ResultsBench
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "driver/stats/Histogram.h"
#include "driver/stats/LatencyHistogram.h"
#include "driver/stats/Statistics.h"

namespace {

constexpr int kRounds = 7;
constexpr int kCalls = 2000000;

// Response times shaped like a run's: most around a millisecond, a slow tail.
std::vector<uint64_t> Samples() {
  std::vector<uint64_t> us(4096);
  uint64_t x = 88172645463325252ull;
  for (uint64_t& v : us) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = x % 10 == 0 ? 20000 + x % 900000 : 300 + x % 4000;
  }
  return us;
}

template <typename F>
double NsPerCall(F&& f, int calls = kCalls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) f(i);
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / calls;
}

// Runs a and b in alternation and prints the best round of each.
template <typename A, typename B>
void SideBySide(const char* nameA, A&& a, const char* nameB, B&& b, int calls = kCalls) {
  double bestA = 1e30, bestB = 1e30;
  for (int r = 0; r < kRounds; r++) {
    const double ta = NsPerCall(a, calls), tb = NsPerCall(b, calls);
    if (ta < bestA) bestA = ta;
    if (tb < bestB) bestB = tb;
  }
  printf("%-34s %7.2f ns\n%-34s %7.2f ns\n%-34s %7.2f\n\n", nameA, bestA, nameB, bestB,
         "ratio", bestB / bestA);
}

volatile uint64_t g_Sink;

}  // namespace

int main() {
  const std::vector<uint64_t> us = Samples();
  Histogram report;
  report.Init(200, 20000);
  std::unique_ptr<LatencyHistogram> fine(new LatencyHistogram);
  SideBySide(
      "Histogram::Add (200 x 100 ms)", [&](int i) { report.Add(static_cast<uint32_t>(us[i & 4095] / 1000)); },
      "LatencyHistogram::Record", [&](int i) { fine->Record(us[i & 4095]); });
  SideBySide("ElapsedMs", [](int) { g_Sink = ElapsedMs(); }, "ElapsedUs",
             [](int) { g_Sink = ElapsedUs(); });
  g_Sink = report.Total() + fine->Count();

  // A point of a run: every type's histograms filled as a run's are.
  constexpr int kPoints = 20000;
  std::unique_ptr<Statistics> statistics(new Statistics);
  statistics->Init(200, 20000, 200, 20000);
  statistics->InitPoints(2 * kPoints + 2);
  statistics->Begin(0);
  for (int i = 0; i < 100000; i++) {
    TransactionRecord record;
    record.m_Type = static_cast<TransactionType>(i % kTransactionTypes);
    record.m_ResponseUs = us[i & 4095];
    record.m_ResponseMs = static_cast<uint32_t>(record.m_ResponseUs / 1000);
    bool measured = false;
    statistics->Record(record, &measured);
  }
  uint32_t point = 0, newOrders = 0, span = 0, now = 0;
  StatisticsStanding standing;
  SideBySide(
      "Statistics::ClosePoint", [&](int) { statistics->ClosePoint(++now, &point, &newOrders, &span); },
      "ClosePoint with the standing copy",
      [&](int) { statistics->ClosePoint(++now, &point, &newOrders, &span, &standing); }, kPoints / kRounds);
  g_Sink = standing.m_Completed[kNewOrder];
  return 0;
}
