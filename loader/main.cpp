// quarfill: fills an empty benchmark database with the initial population
// of the TPC-C standard (clause 4.3) for a range of warehouses, one thread
// per chosen table group, or --parts threads per group but items.
#include <atomic>
#include <cstdio>
#include <memory>

#include "common/Clock.h"
#include "common/Platform.h"
#include "loader/ExistingRows.h"
#include "loader/LoadPart.h"
#include "loader/LoadRoutines.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderThread.h"

int main(int argc, char** argv) {
  static LoaderSettings settings;
  static std::atomic<bool> groupStop[kTableGroups];

  // A load that is killed keeps every line it printed, also when the
  // console goes to a file or a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);

  int exitStatus = 0;
  g_Settings = &settings;
  if (!ParseLoaderArgs(argc, argv, &settings, &exitStatus)) return exitStatus;
  if (settings.m_Scaled == 1) printf("*** Scaled Down Database ***\n");
  SetScaleLimits(settings.m_Scaled);
  printf("TPC-C load started for %ld warehouses.\n", static_cast<long>(settings.m_Warehouses));
  if (TablesHoldChosenRows(settings)) return 1;
  const int32_t start = static_cast<int32_t>(ElapsedMs());

  const int parts =
      PartCount(settings.m_StartWarehouse, settings.m_Warehouses, settings.m_Parts);
  int partsOf[kTableGroups];
  for (int group = 0; group < kTableGroups; group++) {
    partsOf[group] = group == kItemGroup ? 1 : parts;
  }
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

  const int32_t end = static_cast<int32_t>(ElapsedMs());
  const double seconds = (static_cast<uint32_t>(end) - static_cast<uint32_t>(start)) / 1000.0;
  for (int group = 0; group < kTableGroups; group++) {
    if (!groupFailed[group]) continue;
    printf("Error, loading failed for: %s\n", g_TableGroups[group].m_Entry->m_Name);
    failed = true;
  }
  if (failed) {
    printf("\nTPC-C load failed in %.3f seconds.\n", seconds);
    return 1;
  }
  printf("\nTPC-C load completed successfully in %.3f seconds.\n", seconds);
  return 0;
}
