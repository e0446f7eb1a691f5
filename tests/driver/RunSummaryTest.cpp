// The summary the driver prints last, from the result's record.
#include "driver/output/RunSummary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The figures agree with each other, so the printed numbers can be worked out: 180 - 60 gives
// 120.00 s, 1200 New-Orders in those two minutes give 600 tpmC, and 1200 + 1270 + 30 gives 2500
// attempted, of which 30 are 1.20 %.
RunResult Completed() {
  RunResult r;
  r.m_Verdict = "completed";
  r.m_Tpmc = 600;
  r.m_NewOrders = 1200;
  r.m_MeasureStartS = 60;
  r.m_MeasureEndS = 180;
  r.m_Types[kNewOrder].m_Completed = 1200;
  r.m_Types[kPayment].m_Completed = 1270;
  r.m_Types[kPayment].m_Failed = 30;
  r.m_Failures.m_Reconnections = 2;
  r.m_Audit.m_Present = true;
  r.m_Audit.m_Verdict = "holds";
  r.m_Audit.m_Warehouses = "1-4";
  return r;
}

TEST(RunSummaryTest, Lines) {
  RunResult failed = Completed();
  // The summary prints the verdict the record holds and does not work it out from the counts:
  // Completed() has the same 1.20 % failed and still reads completed. The reason follows the exit
  // status after a colon.
  failed.m_Verdict = "too_many_failures";
  failed.m_VerdictReasons.push_back("1.20 % of the transactions attempted failed (more than 1 %)");
  RunResult noTerminal = Completed();
  // The audit's verdict and warehouses are still filled in from Completed(), so the cleared flag
  // must win over them.
  noTerminal.m_Audit.m_Present = false;
  // A machine whose hand-off across CPUs costs several on one: a warning line.
  RunResult slowHandOff = Completed();
  slowHandOff.m_Machine.m_HandOff.m_Known = true;
  slowHandOff.m_Machine.m_HandOff.m_FirstCpu = 0;
  slowHandOff.m_Machine.m_HandOff.m_SecondCpu = 14;
  // 3.85 prints as 3.9, but the ratio comes from the unrounded times: 43.7 / 3.85 gives 11.4x,
  // where 43.7 / 3.9 would give 11.2x.
  slowHandOff.m_Machine.m_HandOff.m_SameCpuUs = 3.85;
  slowHandOff.m_Machine.m_HandOff.m_AcrossCpusUs = 43.7;
  const struct {
    RunResult m_Result;
    int m_Status;
    // An error gives the "not written" line, a path alone gives the result and page lines, and
    // both empty give "none" with the hint.
    std::string m_Path, m_Error, m_Expected;
  } kCases[] = {
      {Completed(), 0, "/d/run.json", "",
       "\nSummary\n"
       "  tpmC:    600.00 (1200 New-Orders in 120.00 s)\n"
       "  verdict: completed, exit status 0\n"
       "  audit:   holds (warehouses 1-4)\n"
       "  failed:  1.20 % of 2500 attempted (30 failed, 2 reconnections)\n"
       "  result:  /d/run.json\n"
       "  page:    derozev-report page /d/run.json -o /d/run.html\n"},
      {failed, 3, "", "",
       "\nSummary\n"
       "  tpmC:    600.00 (1200 New-Orders in 120.00 s)\n"
       "  verdict: too_many_failures, exit status 3: 1.20 % of the transactions attempted failed "
       "(more than 1 %)\n"
       "  audit:   holds (warehouses 1-4)\n"
       "  failed:  1.20 % of 2500 attempted (30 failed, 2 reconnections)\n"
       "  result:  none (--result=FILE keeps one, with its page)\n"},
      {noTerminal, 7, "", "cannot write /d/x: Permission denied",
       "\nSummary\n"
       "  tpmC:    600.00 (1200 New-Orders in 120.00 s)\n"
       "  verdict: completed, exit status 7\n"
       "  audit:   not made (no terminal)\n"
       "  failed:  1.20 % of 2500 attempted (30 failed, 2 reconnections)\n"
       "  result:  not written: cannot write /d/x: Permission denied\n"},
      {slowHandOff, 0, "", "",
       "\nSummary\n"
       "  tpmC:    600.00 (1200 New-Orders in 120.00 s)\n"
       "  verdict: completed, exit status 0\n"
       "  audit:   holds (warehouses 1-4)\n"
       "  failed:  1.20 % of 2500 attempted (30 failed, 2 reconnections)\n"
       "  warning: sessions of one database will not scale on this machine: see "
       "docs/loading-and-sessions.md (a wake-up across CPUs 43.7 us, on one CPU 3.9 us: 11.4x; "
       "fewer CPUs, --cpus or CPUS, ran one database faster there)\n"
       "  result:  none (--result=FILE keeps one, with its page)\n"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.m_Expected, RunSummaryText(c.m_Result, c.m_Status, c.m_Path, c.m_Error));
}

TEST(RunSummaryTest, PageName) {
  EXPECT_EQ("/d/run.html", PageNameFor("/d/run.json"));
  EXPECT_EQ("/d/run.out.html", PageNameFor("/d/run.out"));
  // A name that is nothing but the ending keeps it, as replacing it would leave a bare .html.
  EXPECT_EQ(".json.html", PageNameFor(".json"));
}

}  // namespace
