// quarfill: fills an empty benchmark database with the initial population
// of the TPC-C standard (clause 4.3) for a range of warehouses, one thread
// per chosen table group, or --parts threads per group but items.
//
// --result=FILE: the load's result document goes to FILE once the load has
// ended, whether it completed or failed (status 1 also when the document
// cannot be written). The file is tried before the load starts; a load
// refused before it starts writes none.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/CpuPlacement.h"
#include "common/HandOff.h"
#include "common/db/EngineFacts.h"
#include "common/MetricsServer.h"
#include "common/OutputFile.h"
#include "common/OutputPaths.h"
#include "common/Platform.h"
#include "common/RecordedCommandLine.h"
#include "loader/ExistingRows.h"
#include "loader/LoadClaim.h"
#include "loader/LoadPart.h"
#include "loader/LoadResult.h"
#include "loader/LoadRoutines.h"
#include "loader/LoaderSettings.h"
#include "loader/LoadEstimate.h"
#include "loader/LoaderThread.h"

namespace {

int64_t UnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Writes the result document of --result (nothing without it); false with
// the reason, one line ending in a line feed, in *diag.
bool WriteResult(LoadResult* result, double seconds, const bool (&groupFailed)[kTableGroups],
                 int status, Diag* diag) {
  if (g_Settings->m_ResultPath == nullptr) return true;
  result->m_EndedUnixMs = UnixMs();
  result->m_Seconds = seconds;
  for (int group = 0; group < kTableGroups; group++)
    if (groupFailed[group]) result->m_FailedGroups.push_back(static_cast<TableGroup>(group));
  result->m_ExitStatus = status;
  // After the load, so that the size and the warehouses are those it left.
  Diag engine;
  result->m_EngineRead = true;
  if (!ReadEngineFacts(g_Settings->m_Database, &result->m_Engine, &engine)) {
    std::string text = engine.m_Text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    result->m_EngineError = text;
  }
  ReadMachineFacts(&result->m_Machine);
  return WriteOutputFile(g_Settings->m_ResultPath, LoadResultJson(*result), diag);
}

// The result of a load that failed: status is what the load ends with, or 1
// when the document is not written.
int FinishResult(LoadResult* result, double seconds, const bool (&groupFailed)[kTableGroups],
                 int status) {
  Diag diag;
  if (!WriteResult(result, seconds, groupFailed, status, &diag)) {
    printf("Result file not written: %s", diag.m_Text);
    return 1;
  }
  if (g_Settings->m_ResultPath != nullptr) printf("Result file: %s\n", g_Settings->m_ResultPath);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  static LoaderSettings settings;
  static std::atomic<bool> groupStop[kTableGroups];

  // A load that is killed keeps every line it printed, also when the
  // console goes to a file or a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);

  int exitStatus = 0;
  g_Settings = &settings;
  // Recorded before the parse blanks the password in argv.
  std::vector<std::string> commandLine = RecordedCommandLine(argc, argv, "P");
  if (!ParseLoaderArgs(argc, argv, &settings, &exitStatus)) return exitStatus;
  // The machine's hand-off cost, then the placement of --cpus: both before
  // any thread of the engine starts.
  const HandOffCost handOff = ProbeHandOff(AllowedCpus());
  if (!settings.m_Cpus.empty()) {
    Diag diag;
    if (!PlaceProcess(settings.m_Cpus, &diag)) {
      printf("Invalid --cpus: %s", diag.m_Text);
      return 1;
    }
  }
  LoadResult result;
  result.m_Machine.m_HandOff = handOff;
  if (settings.m_ResultPath != nullptr) {
    Diag diag;
    if (!CheckOutputClashes(settings.m_Database, {{"--result", settings.m_ResultPath}}, &diag) ||
        !CheckOutputFile(settings.m_ResultPath, &diag)) {
      printf("Invalid result file: %s", diag.m_Text);
      return 1;
    }
    result.m_CommandLine = std::move(commandLine);
    result.m_Extensions = RecordedLongOptions(result.m_CommandLine);
    result.m_Settings = &settings;
  }
  // Refused before anything is loaded; its line on standard error, beside the
  // progress lines, so that the console's own lines stay as they are.
  MetricsServer metrics;
  if (settings.m_Metrics != nullptr) {
    Diag diag;
    MetricsAddress address;
    ParseMetricsAddress(settings.m_Metrics, &address);
    if (!metrics.Start(address, &diag)) {
      printf("Invalid --metrics: %s", diag.m_Text);
      return 1;
    }
    result.m_Metrics = metrics.Address();
    fprintf(stderr, "Metrics: http://%s/metrics\n", metrics.Address().c_str());
  }
  if (settings.m_Scaled == 1) printf("*** Scaled Down Database ***\n");
  SetScaleLimits(settings.m_Scaled);
  printf("TPC-C load started for %ld warehouses.\n", static_cast<long>(settings.m_Warehouses));
  // Claimed before the check, so that a load of the same rows started at the
  // same time is refused rather than checked while both find nothing.
  LoadClaim claim;
  if (!claim.Take(settings)) return 1;
  if (TablesHoldChosenRows(settings)) return 1;
  const int32_t start = static_cast<int32_t>(ElapsedMs());
  result.m_StartedUnixMs = UnixMs();

  const int parts =
      PartCount(settings.m_StartWarehouse, settings.m_Warehouses, settings.m_Parts);
  int partsOf[kTableGroups];
  for (int group = 0; group < kTableGroups; group++) {
    partsOf[group] = group == kItemGroup ? 1 : parts;
  }
  LoadWatcher watcher;
  watcher.Start(ExpectedLoadRows(settings), static_cast<uint32_t>(settings.m_ProgressMs),
                metrics.Running() ? &metrics : nullptr, &settings);
  std::unique_ptr<Thread[]> hThread(new Thread[kTableGroups * parts]);
  std::unique_ptr<LoaderJob[]> jobs(new LoaderJob[kTableGroups * parts]);

  bool failed = false;
  bool groupFailed[kTableGroups] = {};
  for (int group = 0; group < kTableGroups; group++) {
    if (!settings.m_AllTables && !settings.m_Groups[group]) continue;
    printf("%s", g_TableGroups[group].m_StartLine);
    for (int part = 0; part < partsOf[group]; part++) {
      LoaderJob& job = jobs[group * parts + part];
      job.m_Entry = g_TableGroups[group].m_Entry;
      job.m_Part = SplitWarehouses(settings.m_StartWarehouse, settings.m_Warehouses,
                                   partsOf[group], part);
      job.m_Part.m_GroupStop = &groupStop[group];
      job.m_Failed = false;
      if (!hThread[group * parts + part].Start(LoaderThread, &job)) {
        printf("%s", g_TableGroups[group].m_CreateFailedLine);
        groupStop[group] = true;
        groupFailed[group] = true;
        break;
      }
    }
  }
  for (int slot = 0; slot < kTableGroups * parts; slot++) {
    if (!hThread[slot].Started()) continue;
    hThread[slot].Join();
    if (jobs[slot].m_Failed) groupFailed[slot / parts] = true;
  }
  watcher.Stop();
  metrics.Stop();
  // Every row the threads stored is committed: a load that claims the same
  // rows from now on finds them.
  claim.Release();

  const int32_t end = static_cast<int32_t>(ElapsedMs());
  const double seconds = (static_cast<uint32_t>(end) - static_cast<uint32_t>(start)) / 1000.0;
  for (int group = 0; group < kTableGroups; group++) {
    if (!groupFailed[group]) continue;
    printf("Error, loading failed for: %s\n", g_TableGroups[group].m_Entry->m_Name);
    failed = true;
  }
  if (failed) {
    printf("\nTPC-C load failed in %.3f seconds.\n", seconds);
    fprintf(stderr, "%s", HandOffWarningLine(handOff).c_str());
    return FinishResult(&result, seconds, groupFailed, 1);
  }
  // Written before the closing line, so that a load whose result could not
  // be written does not say it completed successfully.
  Diag diag;
  if (!WriteResult(&result, seconds, groupFailed, 0, &diag)) {
    printf("Result file not written: %s", diag.m_Text);
    printf("\nTPC-C load completed in %.3f seconds, its result file not written.\n", seconds);
    return 1;
  }
  printf("\nTPC-C load completed successfully in %.3f seconds.\n", seconds);
  if (g_Settings->m_ResultPath != nullptr) printf("Result file: %s\n", g_Settings->m_ResultPath);
  // On standard error, as the progress lines: the console's last line stays
  // the load's own.
  fprintf(stderr, "%s", HandOffWarningLine(handOff).c_str());
  return 0;
}
