// Cost of the audit's two readings (driver/audit/Audit.h) on a loaded database,
// which a run pays once before its first terminal starts and once after its
// last has ended: the start (bounds and counters) and the end (counters from
// the bounds), for one home warehouse and for all of them side by side.
// Prints ms per reading and the ratio.
//
//   build-bench/bin/AuditBench DATABASE WAREHOUSES [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/audit/Audit.h"

namespace {

// ms of the start reading and of the end reading, the best of rounds.
bool Measure(const char* database, const std::vector<uint16_t>& warehouses, int rounds,
             double* startMs, double* endMs) {
  *startMs = *endMs = 1e30;
  for (int r = 0; r < rounds; r++) {
    std::vector<AuditDistrict> districts;
    AuditCounters counters;
    Diag diag;
    const auto t0 = std::chrono::steady_clock::now();
    if (!ReadAuditCounters(database, warehouses, &districts, &counters, &diag)) {
      fprintf(stderr, "%s", diag.m_Text);
      return false;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (!ReadAuditCounters(database, warehouses, &districts, &counters, &diag)) {
      fprintf(stderr, "%s", diag.m_Text);
      return false;
    }
    const auto t2 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double e = std::chrono::duration<double, std::milli>(t2 - t1).count();
    if (s < *startMs) *startMs = s;
    if (e < *endMs) *endMs = e;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s DATABASE WAREHOUSES [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int warehouses = atoi(argv[2]);
  const int rounds = argc > 3 ? atoi(argv[3]) : 5;
  if (warehouses < 1 || warehouses > 32767 || rounds < 1) {
    fprintf(stderr, "WAREHOUSES 1 to 32767, ROUNDS 1 or more\n");
    return 2;
  }
  std::vector<uint16_t> one = {1}, all;
  for (int w = 1; w <= warehouses; w++) all.push_back(static_cast<uint16_t>(w));
  double oneStart, oneEnd, allStart, allEnd;
  if (!Measure(argv[1], one, rounds, &oneStart, &oneEnd) ||
      !Measure(argv[1], all, rounds, &allStart, &allEnd))
    return 1;
  printf("home warehouses\tstart ms\tend ms\n");
  printf("1\t%.1f\t%.1f\n", oneStart, oneEnd);
  printf("%d\t%.1f\t%.1f\n", warehouses, allStart, allEnd);
  printf("ratio %d / 1\t%.2f\t%.2f\n", warehouses, allStart / oneStart, allEnd / oneEnd);
  return 0;
}
