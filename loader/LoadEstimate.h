// LoadEstimate: how far a load has come against its whole, and the time it
// will still take. The whole is the rows the chosen groups store for the
// chosen warehouses at the scale set (order lines at their expected 10 per
// order, so the figure is an estimate until the end); the rows so far come
// from the load's tally (LoadResult.h). The estimate of the time left is the
// rows still to store at the whole load's average rate so far.
//
// LoadWatcher prints one line on standard error every interval while the
// load runs, after the specified progress lines, which stay as they are:
//
//   Load progress: 41.2 % (1234567 of 2996010 rows) in 1 min 3 s, about 1 min 30 s left
//
// With a MetricsServer (--metrics) it also hands the server the load's
// figures (LoadMetrics.h) every second.
//
// Start and Stop on the entry thread; the line is written by a thread of
// the watcher's own.
#ifndef TPCC_LOADER_LOAD_ESTIMATE_H_
#define TPCC_LOADER_LOAD_ESTIMATE_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/MetricsServer.h"
#include "common/Platform.h"
#include "loader/LoaderSettings.h"

// The rows the load of settings stores, after SetScaleLimits.
uint64_t ExpectedLoadRows(const LoaderSettings& settings);

// The line for rows of total stored in elapsedMs, with its line feed.
std::string LoadProgressLine(uint64_t rows, uint64_t total, uint64_t elapsedMs);

// "1 h 2 min", "3 min 5 s", "42 s".
std::string DurationText(uint64_t seconds);

class LoadWatcher {
 public:
  LoadWatcher();
  ~LoadWatcher();  // stops
  LoadWatcher(const LoadWatcher&) = delete;
  LoadWatcher& operator=(const LoadWatcher&) = delete;

  // Prints the line every intervalMs from now on (none for 0), against total;
  // with metrics, publishes the figures of the load of settings on it, both
  // of which must outlive the watcher's Stop. Stop publishes them once more.
  void Start(uint64_t total, uint32_t intervalMs, MetricsServer* metrics = nullptr,
             const LoaderSettings* settings = nullptr);
  void Stop();

 private:
  static void Main(void* watcher);
  void Publish();

  uint64_t m_Total;
  uint32_t m_IntervalMs;
  uint32_t m_StartMs;
  MetricsServer* m_Metrics;
  const LoaderSettings* m_Settings;
  Thread m_Thread;
  std::mutex m_Lock;  // guards m_Stopping
  std::condition_variable m_Stopped;
  bool m_Stopping;
};

#endif  // TPCC_LOADER_LOAD_ESTIMATE_H_
