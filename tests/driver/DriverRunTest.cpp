// The built derozev against real embedded databases: copies of the loaded
// normal-scale database of the test run. One short run (durations given in
// milliseconds) is checked from several sides; the failure runs are given a
// minute and must end at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

int CountMatches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                        std::sregex_iterator()));
}

uint32_t NowMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

int RunDriver(const std::string& arguments, std::string* output) {
  return RunCommand(ShellQuote(ProgramPath("derozev")) + " " + arguments, output);
}

std::string CopyOfNormal(const ScratchDir& dir) {
  const std::string copy = dir.File("copy.fdb");
  EXPECT_TRUE(CopyFile(NormalDatabasePath(), copy)) << NormalDatabasePath();
  return copy;
}

void CheckPhasesAndPoints(const std::string& output) {
  const char* const phases[] = {
      "Starting terminals ...",
      "Entering rump-up period (for 0 minutes) ...",
      "Entering measurement interval ...",
      "Waiting terminals to shut down...",
  };
  const std::vector<std::string> lines = SplitLines(output);
  size_t at = 0;
  for (const char* phase : phases) {
    size_t found = at;
    while (found < lines.size() && lines[found] != phase) found++;
    ASSERT_LT(found, lines.size()) << "missing or out of order: " << phase << "\n" << output;
    at = found;
  }
  EXPECT_EQ(1, CountMatches(output, "\nTest run ended, time [0-9]+\\.[0-9]{2}\\.\n")) << output;

  std::set<std::string> threads;
  const std::regex started("Terminal \\(thread ([0-9]+)\\) on warehouse 1 started \\.\\.\\.");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, started)) threads.insert(m[1]);
  }
  EXPECT_EQ(4u, threads.size()) << output;

  // Points 0 to 5, each 1 s after the one before, counting New-Orders. The
  // first comes after the terminals' start too, on a busy machine a few
  // tenths late: the spacing is taken from the run's own first point. A single second may see no New-Order on a
  // loaded machine (a commit may wait on a busy disk), most do.
  const std::regex point("Measurement point ([0-9]+), time = ([0-9.]+), MQTh = ([0-9.]+)");
  int next = 0, withNewOrders = 0;
  double first = 0, last = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, point)) continue;
    EXPECT_EQ(next, std::stoi(m[1]));
    last = std::stod(m[2]);
    if (next == 0) first = last;
    EXPECT_NEAR(first + next, last, 0.3) << line;
    if (std::stod(m[3]) > 0.0) withNewOrders++;
    next++;
  }
  EXPECT_LE(0.95, first) << output;
  EXPECT_EQ(6, next) << output;
  // The run ends with its last point.
  std::smatch end;
  ASSERT_TRUE(std::regex_search(output, end, std::regex("\nTest run ended, time ([0-9.]+)\\.\n")));
  EXPECT_NEAR(last, std::stod(end[1]), 0.3) << output;
  EXPECT_GE(withNewOrders, 3) << output;
}

void CheckReport(const std::string& output) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(output, m, std::regex("TPC-C Throughput: ([0-9.]+) tpmC\n")))
      << output;
  EXPECT_GT(std::stod(m[1]), 0.0);
  ASSERT_TRUE(std::regex_search(
      output, m,
      std::regex("Transactions \\(all types\\) completed during measurement interval: ([0-9]+)")));
  const long total = std::stol(m[1]);
  ASSERT_GT(total, 46) << output;

  // Four decks, each cut anywhere by the end of the run: the mix strays from
  // the deck's 10/10/1/1/1 by at most four decks' worth of cards.
  const double slack = 4 * 23 * 100.0 / total;
  const struct {
    const char* m_Name;
    double m_Percent;
    double m_Tolerance;
  } mix[] = {{"new order", 100.0 * 10 / 23, slack},
             {"payment", 100.0 * 10 / 23, slack},
             {"order status", 100.0 / 23, slack},
             {"delivery", 100.0 / 23, slack},
             {"stock level", 100.0 / 23, slack}};
  const size_t table = output.find("Transaction\tCount\tPercent\n");
  ASSERT_NE(std::string::npos, table) << output;
  long sum = 0;
  for (const auto& type : mix) {
    const std::regex row(std::string("\n") + type.m_Name + "\t([0-9]+)\t([0-9.]+)\n");
    std::smatch r;
    const std::string rest = output.substr(table);
    ASSERT_TRUE(std::regex_search(rest, r, row)) << type.m_Name;
    sum += std::stol(r[1]);
    EXPECT_NEAR(type.m_Percent, std::stod(r[2]), type.m_Tolerance) << type.m_Name;
  }
  EXPECT_EQ(total, sum);
  for (const char* heading :
       {"\nResponse Times, in seconds\n", "\nResponse Time Histogram, in percent\n",
        "Measurement\tNO\tP\tOS\tD\tSL5\n", "\nKeying Times, in seconds\n",
        "\nThink Times, in seconds\n"})
    EXPECT_NE(std::string::npos, output.find(heading)) << heading;
  // The histogram has the default 200 rows, 0 to 199.
  EXPECT_EQ(1, CountMatches(output, "\n199\t[0-9.]+\t[0-9.]+\t[0-9.]+\t[0-9.]+\t[0-9.]+\n"));
}

// No transaction may fail: four terminals on one warehouse conflict, and
// the procedures wait for the holder instead of failing.
void CheckNoFailures(const std::string& output) {
  for (const std::string& line : SplitLines(output))
    EXPECT_EQ(std::string::npos, line.find("transaction failure")) << line;
  const size_t block = output.find("\nFailures, in the measurement interval\n");
  ASSERT_NE(std::string::npos, block) << output;
  for (const char* type : {"new order", "payment", "order status", "delivery", "stock level"})
    EXPECT_TRUE(std::regex_search(output.substr(block),
                                  std::regex(std::string("\n") + type +
                                             "\t[1-9][0-9]*\t0\t[0-9]+\t[1-9][0-9]*\n")))
        << type << "\n" << output.substr(block);
  EXPECT_NE(std::string::npos,
            output.find("\nFailed transactions: 0.00 % of those attempted\n"
                        "Reconnections: 0\nTerminals that never attached: 0 of 4\n"
                        "Terminal time without an attachment: 0.00 s, 0.00 % of the terminals' "
                        "measured time\nTerminal time in stalled calls (beyond "))
      << output.substr(block);
  EXPECT_TRUE(std::regex_search(output.substr(block),
                                std::regex("\nTerminal time in stalled calls \\(beyond [0-9.]+ s\\): "
                                           "0\\.00 s, 0\\.00 % of the terminals' measured time\n"
                                           "Run verdict: completed\n")))
      << output.substr(block);
}

// Six seconds with four terminals on one warehouse, a point every second;
// CTest runs every test in a process of its own, so the run's checks share a
// test.
TEST(DriverRunTest, ShortRunReportsAndLeavesAConsistentDatabase) {
  ScratchDir dir("driver-run");
  const std::string database = CopyOfNormal(dir);
  std::string output;
  // The progress lines go to standard error, apart from the specified lines.
  const std::string progressFile = dir.File("progress.txt");
  EXPECT_EQ(0, RunDriver("-r0 --run-ms=6000 --interval-ms=1000 -T4 -W1 --progress=on -D" +
                             ShellQuote(database) + " 2>" + ShellQuote(progressFile),
                         &output))
      << output;
  {
    SCOPED_TRACE("phases and measurement points");
    CheckPhasesAndPoints(output);
  }
  {
    SCOPED_TRACE("progress lines and summary");
    std::string progress;
    ASSERT_EQ(0, RunCommand("cat " + ShellQuote(progressFile), &progress));
    const std::regex line(
        "point ([0-9]+) at [0-9]+\\.[0-9]{2} s: [0-9]+\\.[0-9] tx/s; p90/p99 ms"
        "( (NO|P|OS|D|SL) ([0-9]+\\.[0-9]/[0-9]+\\.[0-9]|-)){5}; 0 failed; 0 reconnections");
    const std::vector<std::string> lines = SplitLines(progress);
    ASSERT_EQ(6u, lines.size()) << progress;
    for (size_t i = 0; i < lines.size(); i++) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
      EXPECT_EQ(std::to_string(i), m[1].str());
    }
    EXPECT_EQ(std::string::npos, output.find("tx/s;")) << output;
    // The summary ends the output, its tpmC the report's.
    std::smatch tpmc;
    ASSERT_TRUE(std::regex_search(output, tpmc, std::regex("TPC-C Throughput: ([0-9.]+) tpmC")));
    EXPECT_TRUE(std::regex_search(
        output, std::regex("\n\nSummary\n  tpmC:    " + tpmc[1].str() +
                           " \\([0-9]+ New-Orders in [0-9.]+ s\\)\n"
                           "  verdict: completed, exit status 0\n"
                           "  audit:   holds \\(warehouses 1\\)\n"
                           "  failed:  0\\.00 % of [0-9]+ attempted \\(0 failed, 0 reconnections\\)\n"
                           // Where the machine's hand-off is slow (docs/loading-and-sessions.md).
                           "(  warning: sessions of one database will not scale on this machine: "
                           "[^\n]*\n)?"
                           "  result:  none [^\n]*\n$")))
        << output.substr(output.size() > 500 ? output.size() - 500 : 0);
  }
  {
    SCOPED_TRACE("report");
    CheckReport(output);
  }
  {
    SCOPED_TRACE("failures");
    CheckNoFailures(output);
  }
  std::string checked;
  EXPECT_EQ(0, RunCommand(ShellQuote(SourcePath("database/check.sh")) + " " + ShellQuote(database),
                          &checked))
      << checked;
}

// A run that no terminal can take part in ends as soon as the last terminal
// has ended, with one line and status 5, instead of idling for its minute.
void CheckEndedAtOnce(const std::string& output, int status, uint32_t elapsedMs) {
  EXPECT_EQ(5, status) << output;
  EXPECT_LT(elapsedMs, 10000u) << output;
  EXPECT_EQ(1, CountMatches(output, "\nEvery terminal has ended, the run is stopped at time "
                                    "[0-9]\\.[0-9]{2}\\.\nTest run ended, time "))
      << output;
  EXPECT_NE(std::string::npos, output.find("\nRun verdict: every terminal ended early\n"))
      << output;
}

TEST(DriverFailureTest, UnreachableDatabase) {
  ScratchDir dir("driver-unreachable");
  const std::string missing = dir.File("no/such/dir/db.fdb");
  std::string output;
  const uint32_t start = NowMs();
  const int status = RunDriver("-R1 -r0 -i1 -T3 -W3 -D" + ShellQuote(missing), &output);
  CheckEndedAtOnce(output, status, NowMs() - start);
  for (int warehouse = 1; warehouse <= 3; warehouse++)
    EXPECT_EQ(1, CountMatches(output, "\nTerminal " + std::to_string(warehouse) +
                                          " \\(thread [0-9]+\\) failed to connect to the "
                                          "database '" +
                                          missing + "', SQL CODE = -?[0-9]+\n"))
        << output;
  EXPECT_NE(std::string::npos, output.find("\nTPC-C Throughput: 0.00 tpmC\n")) << output;
  EXPECT_NE(std::string::npos, output.find("\nThink Times, in seconds\n")) << output;
}

TEST(DriverFailureTest, StatementRejectedByTheServer) {
  ScratchDir dir("driver-rejected");
  const std::string database = CopyOfNormal(dir);
  IsqlQuery(database, "drop procedure slev; commit;");
  std::string output;
  const uint32_t start = NowMs();
  const int status = RunDriver("-R1 -r0 -i1 -T2 -W1 -D" + ShellQuote(database), &output);
  CheckEndedAtOnce(output, status, NowMs() - start);
  EXPECT_EQ(2, CountMatches(output, "\nTerminal 1 \\(thread [0-9]+\\) failed to prepare queries, "
                                    "SQL CODE = -?[0-9]+\n"))
      << output;
  EXPECT_NE(std::string::npos, output.find("SLEV")) << output;
  EXPECT_EQ(std::string::npos, output.find("transaction failure")) << output;
  EXPECT_NE(std::string::npos, output.find("\nTPC-C Throughput: 0.00 tpmC\n")) << output;
}

}  // namespace
