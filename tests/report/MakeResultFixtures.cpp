// Writes made-up result documents through the driver's own writer, for the
// report tool's tests: two drivers on slices of one 8-warehouse database
// (slice1.json: -w1 -T4, slice2.json: -w5 -T4) and union.json, one result
// holding every response time of both, whose percentiles a merge of the two
// slices must reproduce; standard.json, a standard-mode run of slice 1 with
// its compliance block and deferred Deliveries.
//
//   report_fixtures OUTDIR
#include <cstdio>
#include <string>

#include "common/db/EngineFacts.h"
#include "driver/output/ResultFile.h"

namespace {

constexpr int kPoints = 12;     // 10 s each
constexpr int kRampPoints = 4;  // the first four are ramp-up

// Deterministic response times (us) of transaction n of type t on a slice:
// mostly fast, with a slow tail that differs between the slices.
uint64_t ResponseUs(int slice, int t, uint64_t n) {
  const uint64_t base = 300 + 900 * static_cast<uint64_t>(t) + 150 * slice;
  if (n % 50 == 7) return base * 40 + (n * 7919) % (200000 * slice);
  return base + (n * 104729) % (base * 3);
}

void Fill(RunResult* r, int slice, bool first, bool second) {
  const int both = (first ? 1 : 0) + (second ? 1 : 0);
  // Fixed, so that the fixtures are the same on every build.
  r->m_RunId = std::string(31, '0') + static_cast<char>('0' + slice + (both == 2 ? 2 : 0));
  r->m_Mode = "back-to-back";
  if (first) r->m_HomeWarehouses.push_back({1, 4});
  if (second) r->m_HomeWarehouses.push_back({5, 8});
  if (first && second) r->m_HomeWarehouses = {{1, 8}};
  r->m_CommandLine = {"derozev", "-W8", slice == 2 ? "-w5" : "-w1", "-T4", "-R2", "-r40s",
                      "-i10", "--result=run.json"};
  r->m_StartedUnixMs = 1797937200000 + slice * 150;  // 2026-12-22T11:00:00Z
  r->m_EndedUnixMs = r->m_StartedUnixMs + 121300;
  r->m_Verdict = "valid";
  r->m_ExitStatus = 0;
  ResultSettings& s = r->m_Settings;
  s.m_Database = "dbhost:/srv/tpcc/tpcc.fdb";
  s.m_Warehouses = 8;
  s.m_StartWarehouse = slice == 2 ? 5 : 1;
  s.m_Terminals = 4 * both;
  s.m_RunDurationMs = 120000;
  s.m_RampUpMs = 40000;
  s.m_ReportIntervalMs = 10000;
  s.m_ResponseSteps = 200;
  s.m_ResponseMaxMs = 20000;
  s.m_ThinkSteps = 200;
  s.m_ThinkMaxMs = 20000;
  s.m_Extensions = {{"result", "run.json"}};
  EngineFacts& e = r->m_Engine;
  e.m_Database = s.m_Database;
  e.m_DatabaseFile = "/srv/tpcc/tpcc.fdb";
  e.m_DatabaseId = "created 2026-12-20 09:30:12.4410, page size 8192";
  e.m_VersionStrings = {"LI-V3.0.11.33637 Firebird 3.0", "LI-V3.0.11.33637 Firebird 3.0/tcp (dbhost)/P15:C"};
  e.m_EngineVersion = "3.0.11";
  e.m_Remote = true;
  e.m_Protocol = "TCPv4";
  e.m_PageSize = 8192;
  e.m_PageBuffers = 65535;
  e.m_ForcedWrites = true;
  e.m_DatabasePages = 120000;
  e.m_DatabaseBytes = 120000ull * 8192;
  e.m_OdsMajor = 12;
  e.m_SweepInterval = 20000;
  e.m_Warehouses = 8;
  // Text that must stay text: markup in a host name, a byte that is not UTF-8 in a path.
  r->m_Machine.m_HostName = slice == 2 ? "<i>client-b</i>" : "client-a";
  if (slice == 2) r->m_CommandLine.push_back("--note=caf\xE9");
  r->m_Machine.m_Kernel = "Linux 6.1.0-18-amd64 x86_64";
  r->m_Machine.m_Cpu = "AMD EPYC";
  r->m_Machine.m_Cores = 15;
  r->m_Machine.m_MemoryBytes = 24ull << 30;
  r->m_MeasureStartS = 40.002;
  r->m_MeasureEndS = 120.004;
  r->m_MeasureStartedUnixMs = r->m_StartedUnixMs + 40002;
  r->m_MeasureEndedUnixMs = r->m_StartedUnixMs + 120004;

  // Per point and type: a count that rises over the ramp-up, then holds.
  const uint64_t perPoint[kTransactionTypes] = {900, 900, 90, 90, 90};
  uint64_t next[3][kTransactionTypes] = {};  // transactions so far, per slice
  for (int p = 0; p < kPoints; p++) {
    ResultPoint point;
    point.m_Index = p;
    point.m_TimeS = 10.0 * (p + 1) + 0.001 * p;
    point.m_SpanMs = 10000;
    point.m_RampUp = p < kRampPoints;
    for (int sl = 1; sl <= 2; sl++) {
      if ((sl == 1 && !first) || (sl == 2 && !second)) continue;
      for (int t = 0; t < kTransactionTypes; t++) {
        const uint64_t n = perPoint[t] * (p < kRampPoints ? p + 1 : 5) / 5 + (sl == 2 ? t : 0);
        point.m_Counts[t] += n;
        if (point.m_RampUp) next[sl][t] += n;
        if (!point.m_RampUp) {
          ResultType& type = r->m_Types[t];
          for (uint64_t i = 0; i < n; i++) type.m_Response.Record(ResponseUs(sl, t, next[sl][t] + i));
          type.m_Completed += n;
          next[sl][t] += n;
        }
      }
    }
    point.m_Mqth = point.m_Counts[0] * 6.0;
    if (!point.m_RampUp) r->m_NewOrders += point.m_Counts[0];
    r->m_Points.push_back(point);
  }
  r->m_Tpmc = r->m_NewOrders / (r->m_MeasureEndS - r->m_MeasureStartS) * 60;
  for (int t = 0; t < kTransactionTypes; t++) {
    ResultType& type = r->m_Types[t];
    r->m_Transactions += type.m_Completed;
    type.m_RolledBack = t == 0 ? type.m_Completed / 100 : 0;
    type.m_Failed = slice == 2 && t == 1 ? 3 : 0;
    type.m_ReportP90S = 0.05;
    type.m_ReportMinS = type.m_Response.Min() / 1e6;
    type.m_ReportAverageS = type.m_Response.Mean() / 1e6;
    type.m_ReportMaxS = type.m_Response.Max() / 1e6;
  }
  if (slice == 2) {
    r->m_Failures.m_Present = true;
    r->m_Failures.m_Total = 3;
    r->m_Failures.m_Reconnections = 2;
    r->m_Failures.m_Groups.push_back(
        {"payment", -913, "SQL CODE = -913\ndeadlock\nupdate conflicts with concurrent update\n", 3});
  }
}

// A standard-mode run: the compliance block and the deferred Deliveries as
// the report prints them.
void MakeStandard(RunResult* r) {
  r->m_RunId = "5ab1e0c0ffee00000000000000000005";
  r->m_Mode = "standard";
  r->m_CommandLine.push_back("--standard");
  r->m_Settings.m_Extensions.push_back({"standard", ""});
  ResultCompliance& c = r->m_Compliance;
  c.m_Present = true;
  c.m_Checks = {{"new order 90th percentile response", "0.060 s", "<= 5 s", "PASS"},
                {"deferred deliveries completed within 80 s", "100.00 %", ">= 90 %", "PASS"},
                {"tpmC per warehouse", "2700.00", "<= 12.86", "FAIL"},
                {"measurement interval", "1.33 min", ">= 120 min", "SHORT"}};
  c.m_Verdict = "FAIL";
  c.m_Reportable = false;
  c.m_VerdictLine = "Compliance verdict: FAIL, 1 check failed";
  ResultDeferredDelivery& d = r->m_DeferredDelivery;
  d.m_Present = true;
  d.m_Queued = 360;
  d.m_Completed = 358;
  d.m_Within80s = 358;
  d.m_Failed = 1;
  d.m_NotCompleted = 1;
  d.m_Line = "Deferred delivery: 360 queued, 358 completed, 358 within 80 s (99.44 %), 1 failed, "
             "1 not completed";
}

bool Write(const std::string& dir, const char* name, int slice, bool first, bool second,
           bool standard = false) {
  RunResult r;
  Fill(&r, slice, first, second);
  if (standard) MakeStandard(&r);
  Diag diag;
  if (!WriteResultFile(r, dir + "/" + name, &diag)) {
    fprintf(stderr, "%s", diag.m_Text);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: report_fixtures OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = Write(dir, "slice1.json", 1, true, false) &&
                  Write(dir, "slice2.json", 2, false, true) &&
                  Write(dir, "union.json", 1, true, true) &&
                  Write(dir, "standard.json", 1, true, false, true);
  return ok ? 0 : 1;
}
