// The built derozev against real embedded databases: copies of the loaded
// normal-scale database of the test run. One short run is checked from
// several sides; the failure runs are as short as a run can be (-R0).
#include <gtest/gtest.h>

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
  EXPECT_EQ(1, CountMatches(output, "\nTest run ended, time 6[0-9]\\.[0-9]{2}\\.\n"))
      << output;

  std::set<std::string> threads;
  const std::regex started("Terminal \\(thread ([0-9]+)\\) on warehouse 1 started \\.\\.\\.");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, started)) threads.insert(m[1]);
  }
  EXPECT_EQ(4u, threads.size()) << output;

  // Points 0 to 5, each after 10 s more, each with New-Orders in it.
  const std::regex point("Measurement point ([0-9]+), time = ([0-9.]+), MQTh = ([0-9.]+)");
  int next = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, point)) continue;
    EXPECT_EQ(next, std::stoi(m[1]));
    EXPECT_NEAR(10.0 * (next + 1), std::stod(m[2]), 1.0) << line;
    EXPECT_GT(std::stod(m[3]), 0.0) << line;
    next++;
  }
  EXPECT_EQ(6, next) << output;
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
  ASSERT_GT(total, 230) << output;

  // Failed cycles use up their cards without being counted, so the mix may
  // stray a little from the deck's 10/10/1/1/1.
  const struct {
    const char* m_Name;
    double m_Percent;
    double m_Tolerance;
  } mix[] = {{"new order", 100.0 * 10 / 23, 4.0},
             {"payment", 100.0 * 10 / 23, 4.0},
             {"order status", 100.0 / 23, 1.5},
             {"delivery", 100.0 / 23, 1.5},
             {"stock level", 100.0 / 23, 1.5}};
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

void CheckFailureLines(const std::string& output) {
  int failures = 0;
  for (const std::string& line : SplitLines(output)) {
    if (line.compare(0, 9, "Terminal ") != 0 || line.find("fail") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_search(
        line, std::regex("^Terminal 1 \\(thread [0-9]+\\) '[a-z ]+' transaction failure, SQL "
                         "CODE = -?[0-9]+$")))
        << line;
    failures++;
  }
  if (failures > 0) printf("%d transaction failures in the shared run\n", failures);
}

// One minute with four terminals on one warehouse, a point every 10 s; CTest
// runs every test in a process of its own, so the run's checks share a test.
TEST(DriverRunTest, ShortRunReportsAndLeavesAConsistentDatabase) {
  ScratchDir dir("driver-run");
  const std::string database = CopyOfNormal(dir);
  std::string output;
  EXPECT_EQ(0, RunDriver("-R1 -r0 -i10 -T4 -W1 -D" + ShellQuote(database), &output)) << output;
  {
    SCOPED_TRACE("phases and measurement points");
    CheckPhasesAndPoints(output);
  }
  {
    SCOPED_TRACE("report");
    CheckReport(output);
  }
  {
    SCOPED_TRACE("failure lines");
    CheckFailureLines(output);
  }
  std::string checked;
  EXPECT_EQ(0, RunCommand(ShellQuote(SourcePath("database/check.sh")) + " " + ShellQuote(database),
                          &checked))
      << checked;
}

TEST(DriverFailureTest, UnreachableDatabase) {
  ScratchDir dir("driver-unreachable");
  const std::string missing = dir.File("no/such/dir/db.fdb");
  std::string output;
  EXPECT_EQ(0, RunDriver("-R0 -r0 -i1 -T3 -W3 -D" + ShellQuote(missing), &output)) << output;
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
  EXPECT_EQ(0, RunDriver("-R0 -r0 -i1 -T2 -W1 -D" + ShellQuote(database), &output)) << output;
  EXPECT_EQ(2, CountMatches(output, "\nTerminal 1 \\(thread [0-9]+\\) failed to prepare queries, "
                                    "SQL CODE = -?[0-9]+\n"))
      << output;
  EXPECT_NE(std::string::npos, output.find("SLEV")) << output;
  EXPECT_EQ(std::string::npos, output.find("transaction failure")) << output;
  EXPECT_NE(std::string::npos, output.find("\nTPC-C Throughput: 0.00 tpmC\n")) << output;
}

}  // namespace
