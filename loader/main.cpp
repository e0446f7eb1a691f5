// quarfill: fills an empty benchmark database with the initial population
// of the TPC-C standard (clause 4.3) for a range of warehouses, one thread
// per chosen table group.
#include <cstdio>

#include "common/Clock.h"
#include "common/Platform.h"
#include "loader/LoadRoutines.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderThread.h"

int main(int argc, char** argv) {
  static LoaderSettings settings;
  static Thread hThread[kTableGroups];
  LoaderJob jobs[kTableGroups];

  int exitStatus = 0;
  g_Settings = &settings;
  if (!ParseLoaderArgs(argc, argv, &settings, &exitStatus)) return exitStatus;
  if (settings.m_Scaled == 1) printf("*** Scaled Down Database ***\n");
  SetScaleLimits(settings.m_Scaled);
  printf("TPC-C load started for %ld warehouses.\n", static_cast<long>(settings.m_Warehouses));
  const int32_t start = static_cast<int32_t>(ElapsedMs());

  bool failed = false;
  bool groupFailed[kTableGroups] = {};
  for (int group = 0; group < kTableGroups; group++) {
    jobs[group].m_Entry = g_TableGroups[group].m_Entry;
    jobs[group].m_Failed = false;
    if (!settings.m_AllTables && !settings.m_Groups[group]) continue;
    printf("%s", g_TableGroups[group].m_StartLine);
    if (!hThread[group].Start(LoaderThread, &jobs[group])) {
      printf("%s", g_TableGroups[group].m_CreateFailedLine);
      groupFailed[group] = true;
    }
  }
  for (int group = 0; group < kTableGroups; group++) {
    if (!hThread[group].Started()) continue;
    hThread[group].Join();
    if (jobs[group].m_Failed) groupFailed[group] = true;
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
