/*
 * Works out how many rows a load should store and, while it runs, reports its progress on standard
 * error. The watcher's thread wakes at each interval, reads the shared tally through LoadRowsSoFar
 * and formats it against the total given to Start. Total, interval and start time are written
 * before that thread exists, so it reads them without contention; m_Stopping is how Stop ends it.
 */
#include "loader/LoadEstimate.h"

#include <chrono>
#include <cstdio>

#include "common/Clock.h"
#include "loader/LoadResult.h"
#include "loader/LoadRoutines.h"

namespace {

// Order lines per order: 5 to 15, evenly (TPC-C clause 4.3.3.1).
constexpr uint64_t kExpectedLinesPerOrder = 10;

bool Chosen(const LoaderSettings& s, TableGroup group) { return s.m_AllTables || s.m_Groups[group]; }

}  // namespace

uint64_t ExpectedLoadRows(const LoaderSettings& s) {
  // Both ends count: 3 to 5 is three warehouses. A start beyond the end gives zero or less, which
  // must become 0 before the value turns unsigned.
  const int64_t span = static_cast<int64_t>(s.m_Warehouses) - s.m_StartWarehouse + 1;
  const uint64_t warehouses = span > 0 ? static_cast<uint64_t>(span) : 0;
  const uint64_t districts = warehouses * 10;
  uint64_t rows = 0;
  if (Chosen(s, kItemGroup)) rows += static_cast<uint64_t>(g_MaxItems);
  if (Chosen(s, kWarehouseGroup))
    rows += warehouses + districts + warehouses * static_cast<uint64_t>(g_MaxItems);
  // Twice, because each customer has one history row.
  if (Chosen(s, kCustomerGroup)) rows += 2 * districts * static_cast<uint64_t>(g_CustPerDist);
  if (Chosen(s, kOrdersGroup)) {
    const uint64_t newOrders = static_cast<uint64_t>(g_NewOrderEnd - g_DeliveredOrders);
    // With 3000 orders and 900 new orders, a district has 3000 * 11 + 900 = 33900 rows.
    rows += districts * (static_cast<uint64_t>(g_OrdPerDist) * (1 + kExpectedLinesPerOrder) +
                         newOrders);
  }
  return rows;
}

std::string DurationText(uint64_t seconds) {
  char text[64];
  // Only the two largest units are shown: 3725 seconds give "1 h 2 min", the last 5 dropped.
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
    // 1000 of 3000 rows in 10000 ms are 0.1 rows per ms, so the other 2000 take 20 s. As whole is
    // at least rows, the unsigned difference cannot wrap.
    left = "about " + DurationText(static_cast<uint64_t>((whole - rows) / perMs / 1000 + 0.5)) +
           " left";
  }
  char text[200];
  snprintf(text, sizeof(text), "Load progress: %.1f %% (%llu of %llu rows) in %s, %s\n", share,
           static_cast<unsigned long long>(rows), static_cast<unsigned long long>(whole),
           DurationText(elapsedMs / 1000).c_str(), left.c_str());
  return text;
}

LoadWatcher::LoadWatcher() : m_Total(0), m_IntervalMs(0), m_StartMs(0), m_Stopping(false) {}

LoadWatcher::~LoadWatcher() { Stop(); }

void LoadWatcher::Start(uint64_t total, uint32_t intervalMs) {
  // Ends an earlier thread first, since it would still be reading the fields set below.
  Stop();
  m_Total = total;
  m_IntervalMs = intervalMs;
  m_StartMs = ElapsedMs();
  m_Stopping = false;
  // Without its thread the load goes on without the line.
  if (intervalMs > 0) m_Thread.Start(&LoadWatcher::Main, this);
}

void LoadWatcher::Main(void* watcher) {
  LoadWatcher* self = static_cast<LoadWatcher*>(watcher);
  std::unique_lock<std::mutex> lock(self->m_Lock);
  // Returns false when the interval ran out and true when stopping; a spurious wakeup prints
  // nothing. The lock is released during the wait.
  while (!self->m_Stopped.wait_for(lock, std::chrono::milliseconds(self->m_IntervalMs),
                                   [self] { return self->m_Stopping; })) {
    // The unsigned difference stays right when the 32-bit millisecond count wraps once.
    const uint32_t elapsed = ElapsedMs() - self->m_StartMs;
    fputs(LoadProgressLine(LoadRowsSoFar(), self->m_Total, elapsed).c_str(), stderr);
  }
}

void LoadWatcher::Stop() {
  if (!m_Thread.Started()) return;
  {
    // Setting the flag under the lock keeps the notification from falling between the thread's
    // test of it and its wait.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = true;
  }
  m_Stopped.notify_one();
  // The thread works on this object, so it must have ended before the members go away.
  m_Thread.Join();
}
