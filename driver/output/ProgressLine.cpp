/*
 * Builds and prints the progress line of one measurement point. ProgressFactsOf copies what the
 * line needs out of the report point, ProgressLineOf formats it without side effects, and
 * PrintProgressLine writes it.
 */
#include "driver/output/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

#include "common/LogMessage.h"

namespace {

// Indexed by transaction type, so the order must follow that of the types.
const char* const kShortNames[kTransactionTypes] = {"NO", "P", "OS", "D", "SL"};

}  // namespace

ProgressFacts ProgressFactsOf(const ReportPoint& report, uint32_t point, double timeS,
                              uint64_t reconnections) {
  ProgressFacts facts;
  facts.m_Point = point;
  facts.m_TimeS = timeS;
  facts.m_SpanMs = report.m_End - report.m_Start;
  for (int t = 0; t < kTransactionTypes; t++) {
    facts.m_Counts[t] = report.m_Counts[t];
    facts.m_Latency[t] = report.m_Latency[t];
  }
  facts.m_Failures = report.m_Failures;
  facts.m_Reconnections = reconnections;
  return facts;
}

std::string ProgressLineOf(const ProgressFacts& f) {
  uint64_t all = 0;
  for (uint64_t count : f.m_Counts) all += count;
  char text[512];
  // 2469 transactions over 2000 ms give 1234.5 tx/s; an empty span gives 0.0, not a division by
  // zero.
  int n = snprintf(text, sizeof(text), "point %u at %.2f s: %.1f tx/s; p90/p99 ms", f.m_Point,
                   f.m_TimeS, f.m_SpanMs == 0 ? 0.0 : all * 1000.0 / f.m_SpanMs);
  // snprintf returns the length it wanted, not what it wrote, so n can pass the buffer's size. The
  // test stops before sizeof(text) - n would wrap.
  for (int t = 0; t < kTransactionTypes && n < static_cast<int>(sizeof(text)); t++) {
    const PointLatency& l = f.m_Latency[t];
    if (l.m_Count == 0) {
      n += snprintf(text + n, sizeof(text) - n, " %s -", kShortNames[t]);
    } else {
      n += snprintf(text + n, sizeof(text) - n, " %s %.1f/%.1f", kShortNames[t],
                    l.m_P90Us / 1000.0, l.m_P99Us / 1000.0);
    }
  }
  if (n < static_cast<int>(sizeof(text)))
    snprintf(text + n, sizeof(text) - n, "; %llu failed; %llu reconnections\n",
             static_cast<unsigned long long>(f.m_Failures),
             static_cast<unsigned long long>(f.m_Reconnections));
  return text;
}

void PrintProgressLine(const std::string& line) {
  // Held over both the write and the flush, so that other holders of the lock cannot print in
  // between.
  ScopedLock lock(g_ConsoleLock);
  fputs(line.c_str(), stderr);
  fflush(stderr);
}

bool ProgressByDefault() { return isatty(STDERR_FILENO) == 1; }
