// Cost of the audit's readings (driver/audit/Audit.h) on a loaded database,
// which a run pays once before its first terminal starts and once after its
// last has ended, for all warehouses as home warehouses: the start (bounds
// and figures) and the end (figures from the bounds), without and with the
// tables (CUSTOMER and STOCK), and the system audit's whole reading
// (derozev --audit-read). Prints the best of ROUNDS, ms per reading.
//
//   build/bin/AuditBench DATABASE WAREHOUSES [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/audit/Audit.h"

namespace {

double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
      .count();
}

// ms of the start reading, of the end reading and of the whole reading, the
// best of rounds.
bool Measure(const char* database, const std::vector<uint16_t>& warehouses, bool tables,
             int rounds, double* startMs, double* endMs, double* wholeMs) {
  *startMs = *endMs = *wholeMs = 1e30;
  for (int r = 0; r < rounds; r++) {
    std::vector<AuditDistrict> districts;
    AuditReading reading;
    Diag diag;
    auto t = std::chrono::steady_clock::now();
    bool ok = ReadAudit(database, warehouses, tables, &districts, &reading, &diag);
    const double s = Ms(t);
    t = std::chrono::steady_clock::now();
    ok = ok && ReadAudit(database, warehouses, tables, &districts, &reading, &diag);
    const double e = Ms(t);
    std::vector<AuditDistrict> whole = WholeTableBounds(warehouses);
    t = std::chrono::steady_clock::now();
    ok = ok && (!tables || ReadAudit(database, warehouses, true, &whole, &reading, &diag));
    const double w = Ms(t);
    if (!ok) {
      fprintf(stderr, "%s", diag.m_Text);
      return false;
    }
    if (s < *startMs) *startMs = s;
    if (e < *endMs) *endMs = e;
    if (w < *wholeMs) *wholeMs = w;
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
  const int rounds = argc > 3 ? atoi(argv[3]) : 3;
  if (warehouses < 1 || warehouses > 32767 || rounds < 1) {
    fprintf(stderr, "WAREHOUSES 1 to 32767, ROUNDS 1 or more\n");
    return 2;
  }
  std::vector<uint16_t> all;
  for (int w = 1; w <= warehouses; w++) all.push_back(static_cast<uint16_t>(w));
  printf("warehouses\ttables\tstart ms\tend ms\twhole reading ms\n");
  for (bool tables : {false, true}) {
    double start, end, whole;
    if (!Measure(argv[1], all, tables, rounds, &start, &end, &whole)) return 1;
    printf("%d\t%s\t%.1f\t%.1f\t", warehouses, tables ? "yes" : "no", start, end);
    if (tables) printf("%.1f\n", whole); else printf("-\n");
  }
  return 0;
}
