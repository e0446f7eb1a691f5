/*
 * Works out how many rows a load should store, words its progress, and reports it from a
 * background thread. Start sets the watcher's fields and publishes once before launching Main,
 * which wakes at every tick to publish and, when due, to print the line. Stop raises a flag, joins
 * the thread and publishes the closing figures. Apart from that flag, the fields Main reads stay
 * unchanged while it runs.
 */
#include "loader/LoadEstimate.h"

#include <chrono>
#include <cstdio>

#include "common/Clock.h"
#include "loader/LoadMetrics.h"
#include "loader/LoadResult.h"
#include "loader/LoadRoutines.h"

namespace {

// Order lines per order: 5 to 15, evenly (TPC-C clause 4.3.3.1).
constexpr uint64_t kExpectedLinesPerOrder = 10;

bool Chosen(const LoaderSettings& s, TableGroup group) { return s.m_AllTables || s.m_Groups[group]; }

}  // namespace

uint64_t ExpectedLoadRows(const LoaderSettings& s) {
  // Warehouses 3 to 5 give 3. A start past the last gives 0 or less and counts as no warehouses,
  // since a negative span cast to unsigned would become a huge count.
  const int64_t span = static_cast<int64_t>(s.m_Warehouses) - s.m_StartWarehouse + 1;
  const uint64_t warehouses = span > 0 ? static_cast<uint64_t>(span) : 0;
  const uint64_t districts = warehouses * 10;
  uint64_t rows = 0;
  if (Chosen(s, kItemGroup)) rows += static_cast<uint64_t>(g_MaxItems);
  if (Chosen(s, kWarehouseGroup))
    rows += warehouses + districts + warehouses * static_cast<uint64_t>(g_MaxItems);
  if (Chosen(s, kCustomerGroup)) rows += 2 * districts * static_cast<uint64_t>(g_CustPerDist);
  if (Chosen(s, kOrdersGroup)) {
    const uint64_t newOrders = static_cast<uint64_t>(g_NewOrderEnd - g_DeliveredOrders);
    // An order counts as 11 rows, itself and 10 lines: 3000 orders with 900 new ones make 33,900
    // rows a district.
    rows += districts * (static_cast<uint64_t>(g_OrdPerDist) * (1 + kExpectedLinesPerOrder) +
                         newOrders);
  }
  return rows;
}

std::string DurationText(uint64_t seconds) {
  char text[64];
  if (seconds >= 3600)
    snprintf(text, sizeof(text), "%llu h %llu min", static_cast<unsigned long long>(seconds / 3600),
             static_cast<unsigned long long>(seconds % 3600 / 60));
  else if (seconds >= 60)
    snprintf(text, sizeof(text), "%llu min %llu s", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
  else
    snprintf(text, sizeof(text), "%llu s", static_cast<unsigned long long>(seconds));
  return text;
}

std::string LoadProgressLine(uint64_t rows, uint64_t total, uint64_t elapsedMs) {
  // The order lines are an estimate: the whole is never below what is stored.
  const uint64_t whole = rows > total ? rows : total;
  const double share = whole == 0 ? 100.0 : 100.0 * rows / whole;
  std::string left = "time left unknown";
  if (rows > 0 && elapsedMs > 0) {
    const double perMs = static_cast<double>(rows) / elapsedMs;
    // 250,000 of 1,000,000 rows in 50,000 ms are 5 rows a ms, so the other 750,000 take 150 s:
    // "about 2 min 30 s left". The 0.5 rounds to the nearest second, as the cast truncates.
    left = "about " + DurationText(static_cast<uint64_t>((whole - rows) / perMs / 1000 + 0.5)) +
           " left";
  }
  char text[200];
  snprintf(text, sizeof(text), "Load progress: %.1f %% (%llu of %llu rows) in %s, %s\n", share,
           static_cast<unsigned long long>(rows), static_cast<unsigned long long>(whole),
           DurationText(elapsedMs / 1000).c_str(), left.c_str());
  return text;
}

LoadWatcher::LoadWatcher()
    : m_Total(0), m_IntervalMs(0), m_StartMs(0), m_Metrics(nullptr), m_Settings(nullptr),
      m_Stopping(false) {}

LoadWatcher::~LoadWatcher() { Stop(); }

void LoadWatcher::Start(uint64_t total, uint32_t intervalMs, MetricsServer* metrics,
                        const LoaderSettings* settings) {
  // Ends a thread left from an earlier Start, which would otherwise read the fields while they are
  // rewritten.
  Stop();
  m_Total = total;
  m_IntervalMs = intervalMs;
  m_StartMs = ElapsedMs();
  m_Metrics = metrics != nullptr && settings != nullptr ? metrics : nullptr;
  m_Settings = settings;
  m_Stopping = false;
  Publish();
  // Without its thread the load goes on without the line.
  if (intervalMs > 0 || m_Metrics != nullptr) m_Thread.Start(&LoadWatcher::Main, this);
}

void LoadWatcher::Publish() {
  if (m_Metrics == nullptr) return;
  // One reading of the tally for both texts, so that they agree.
  const LoadFigures figures = LoadFiguresNow(*m_Settings, m_Total, ElapsedMs() - m_StartMs);
  m_Metrics->Publish(LoadMetricsText(figures, false), LoadMetricsText(figures, true));
}

void LoadWatcher::Main(void* watcher) {
  LoadWatcher* self = static_cast<LoadWatcher*>(watcher);
  // The figures every second, the line every interval.
  constexpr uint32_t kMetricsMs = 1000;
  const uint32_t line = self->m_IntervalMs;
  uint32_t tick = line;
  // With metrics, a line interval of 10,000 ms or of 0 gives a tick of 1000, and one of 500 keeps
  // 500.
  if (self->m_Metrics != nullptr && (tick == 0 || tick > kMetricsMs)) tick = kMetricsMs;
  uint32_t lastLine = self->m_StartMs;
  std::unique_lock<std::mutex> lock(self->m_Lock);
  // The lock is released only while waiting, so a Stop that arrives during a report blocks until
  // that report is done.
  while (!self->m_Stopped.wait_for(lock, std::chrono::milliseconds(tick),
                                   [self] { return self->m_Stopping; })) {
    const uint32_t now = ElapsedMs();
    self->Publish();
    // Half a tick of slack: at a tick of 1000 and an interval of 10,000, a wake-up after 9,980 ms
    // prints now instead of a tick late.
    if (line == 0 || now - lastLine + tick / 2 < line) continue;
    lastLine = now;
    fputs(LoadProgressLine(LoadRowsSoFar(), self->m_Total, now - self->m_StartMs).c_str(), stderr);
  }
}

void LoadWatcher::Stop() {
  if (!m_Thread.Started()) return;
  {
    // Held only for the flag: Main needs the lock to leave its wait, so joining with it held would
    // deadlock.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = true;
  }
  m_Stopped.notify_one();
  m_Thread.Join();
  Publish();
}
