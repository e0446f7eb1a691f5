// The built derozev when a run goes wrong, against real databases: stopped
// by a signal (embedded and through a server), a server killed and started
// again under it, settings the database cannot serve, and two drivers
// sharing one database with a slice of the warehouses each. The server is
// one of the test's own (tests/support/private_server.sh), on a port of its
// own; no other server is touched.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PrivateServer.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// derozev started with arguments, its output going to a file.
class Driver {
 public:
  Driver(const std::string& arguments, const std::string& log) : m_Log(log) {
    const std::string program = ProgramPath("derozev");
    std::vector<std::string> words = Words(arguments);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    m_Started = Clock::now();
    if (posix_spawn(&m_Pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Driver() {
    if (m_Pid > 0 && !m_Ended) {
      kill(m_Pid, SIGKILL);
      Wait();
    }
  }

  void Signal(int signal) { kill(m_Pid, signal); }
  // Waits up to ms for the end: true when it ended (its status in *status,
  // as Wait gives it); otherwise it is killed.
  bool EndsWithin(int64_t ms, int* status) {
    const Clock::time_point start = Clock::now();
    int raw = 0;
    while (waitpid(m_Pid, &raw, WNOHANG) == 0) {
      if (MsSince(start) > ms) return false;  // the destructor kills it
      SleepMs(50);
    }
    m_Ended = true;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
  }
  // Waits for the end; the exit status, or -1 when it did not exit.
  int Wait() {
    int status = 0;
    if (waitpid(m_Pid, &status, 0) != m_Pid) return -1;
    m_Ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return ReadFile(m_Log); }
  int64_t RunningMs() const { return MsSince(m_Started); }
  bool Started() const { return m_Pid > 0; }

 private:
  std::string m_Log;
  pid_t m_Pid = -1;
  bool m_Ended = false;
  Clock::time_point m_Started;
};

std::string CopyOfNormal(const ScratchDir& dir, const std::string& name) {
  const std::string copy = dir.File(name);
  EXPECT_TRUE(CopyFile(NormalDatabasePath(), copy)) << NormalDatabasePath();
  return copy;
}

int CountMatches(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                        std::sregex_iterator()));
}

// The lines of text that match pattern as a whole.
int CountLines(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  int count = 0;
  for (const std::string& line : SplitLines(text)) count += std::regex_match(line, re) ? 1 : 0;
  return count;
}

// The figure of one column of a type's row in the failures block.
long long FailuresFigure(const std::string& output, const std::string& type, int column) {
  const size_t block = output.find("\nFailures, in the measurement interval\n");
  if (block == std::string::npos) return -1;
  std::smatch m;
  const std::string rest = output.substr(block);
  if (!std::regex_search(rest, m,
                         std::regex("\n" + type + "\t([0-9]+)\t([0-9]+)\t([0-9]+)\t([0-9]+)\n")))
    return -1;
  return std::stoll(m[column]);
}

TEST(DriverStopTest, SigintAndSigtermStopTheRunWithAFullReport) {
  ScratchDir dir("driver-signals");
  PrivateServer server(dir.File("server"), PrivatePort(0));
  ASSERT_TRUE(server.Ok());
  const struct {
    const char* m_Name;
    int m_Signal;
    bool m_Server;
    // Sent twice within moments, as `timeout` signals its command and then
    // the command's process group: still one stop with its report.
    bool m_Twice;
  } kCases[] = {
      {"SIGINT", SIGINT, false, false},
      {"SIGTERM", SIGTERM, false, false},
      {"SIGINT", SIGINT, true, false},
      {"SIGTERM", SIGTERM, true, false},
      {"SIGTERM", SIGTERM, false, true},
  };
  constexpr size_t kRuns = sizeof(kCases) / sizeof(kCases[0]);
  // The runs of a minute at once, each stopped a few seconds in.
  std::vector<std::unique_ptr<Driver>> drivers;
  for (size_t i = 0; i < kRuns; i++) {
    const std::string file = CopyOfNormal(dir, "copy" + std::to_string(i) + ".fdb");
    const std::string database = kCases[i].m_Server ? server.Database(file) : file;
    drivers.emplace_back(new Driver("-W1 -T4 -R1 -r0 -i5 -D" + database,
                                    dir.File("run" + std::to_string(i) + ".log")));
    ASSERT_TRUE(drivers.back()->Started());
  }
  SleepMs(3000);
  for (size_t i = 0; i < kRuns; i++) {
    drivers[i]->Signal(kCases[i].m_Signal);
    if (kCases[i].m_Twice) {
      // Apart enough not to merge into one pending signal.
      SleepMs(50);
      drivers[i]->Signal(kCases[i].m_Signal);
    }
  }
  for (size_t i = 0; i < kRuns; i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(std::string(c.m_Name) + (c.m_Server ? " through a server" : " embedded") +
                 (c.m_Twice ? ", twice within moments" : ""));
    const int status = drivers[i]->Wait();
    const std::string output = drivers[i]->Output();
    EXPECT_EQ(128 + c.m_Signal, status) << output;
    EXPECT_LT(drivers[i]->RunningMs(), 13000) << "within 10 s of the signal";
    EXPECT_LT(SplitLines(output).size(), 320u) << output;
    EXPECT_EQ(1, CountMatches(output, std::string("\nTest run interrupted by ") + c.m_Name +
                                          " at time [0-9]+\\.[0-9]{2}\\.\nTest run ended, time "))
        << output;
    EXPECT_EQ(std::string::npos, output.find("failure")) << output;
    EXPECT_NE(std::string::npos, output.find("\nThink Times, in seconds\n")) << output;
    EXPECT_GT(FailuresFigure(output, "new order", 1), 0) << output;
    EXPECT_NE(std::string::npos,
              output.find(std::string("\nRun verdict: interrupted by ") + c.m_Name + "\n"))
        << output;
  }
}

TEST(DriverStopTest, TerminalsComeBackAfterTheServerIsKilledAndStarted) {
  ScratchDir dir("driver-server-restart");
  PrivateServer server(dir.File("server"), PrivatePort(1));
  ASSERT_TRUE(server.Ok());
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  Driver driver("-W1 -T4 -r0 --run-ms=16000 --interval-ms=1000 -D" + server.Database(file),
                dir.File("run.log"));
  SleepMs(4000);
  ASSERT_TRUE(server.Kill());
  SleepMs(3000);
  ASSERT_TRUE(server.Start());
  const double restarted = 7.5;  // seconds into the run, a little after the start
  const int status = driver.Wait();
  const std::string output = driver.Output();
  // Three of the sixteen seconds without the server: far more than 1 % of
  // the terminals' time is lost, and the run fails for it.
  EXPECT_EQ(3, status) << output;
  std::smatch lost;
  ASSERT_TRUE(std::regex_search(output, lost,
                                std::regex("\nTerminal time without an attachment: ([0-9.]+) s, "
                                           "([0-9.]+) % of the terminals' measured time\n")))
      << output;
  EXPECT_GT(std::stod(lost[1]), 4 * 2.0) << output;
  EXPECT_GT(std::stod(lost[2]), 1.0) << output;
  EXPECT_NE(std::string::npos,
            output.find("\nRun verdict: terminal time lost (more than 1 % of the terminals' "
                        "measured time without an attachment)\n"))
      << output;
  EXPECT_EQ(4, CountLines(output, "Terminal 1 \\(thread [0-9]+\\) lost its connection to the "
                                  "database '[^']+'"))
      << output;
  EXPECT_EQ(4, CountLines(output,
                          "Terminal 1 \\(thread [0-9]+\\) connected again after [0-9]+\\.[0-9]{2} s"))
      << output;
  // Measurement points after the restart show New-Orders again.
  double after = 0;
  const std::regex point("Measurement point [0-9]+, time = ([0-9.]+), MQTh = ([0-9.]+)");
  for (const std::string& line : SplitLines(output)) {
    std::smatch m;
    if (std::regex_match(line, m, point) && std::stod(m[1]) > restarted + 2)
      after = std::max(after, std::stod(m[2]));
  }
  EXPECT_GT(after, 0.0) << output;
  long long failed = 0;
  for (const char* type : {"new order", "payment", "order status", "delivery", "stock level"})
    failed += FailuresFigure(output, type, 2);
  // Each terminal fails the transaction it was in, once.
  EXPECT_GE(failed, 1) << output;
  EXPECT_LE(failed, 4) << output;
  EXPECT_NE(std::string::npos, output.find("\nReconnections: 4\n")) << output;
  std::string checked;
  EXPECT_EQ(0, RunCommand(ShellQuote(SourcePath("database/check.sh")) + " " +
                              ShellQuote(server.Database(file)),
                          &checked))
      << checked;
}

TEST(DriverStopTest, SettingsTheDatabaseCannotServeAreRefused) {
  ScratchDir dir("driver-refusals");
  const std::string normal = CopyOfNormal(dir, "normal.fdb");
  const std::string tiny = dir.File("tiny.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(tiny, &output)) << output;
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("quarfill")) + " -W1 -c1 -D" + ShellQuote(tiny),
                          &output))
      << output;
  // Warehouse 2 at tiny scale beside the normal warehouse 1: the terminals of
  // warehouse 1 draw remote customers and stock from it too.
  const std::string mixed = CopyOfNormal(dir, "mixed.fdb");
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("quarfill")) +
                              " -s2 -W2 -c1 -twarehouse -tcustomer -D" + ShellQuote(mixed),
                          &output))
      << output;
  const struct {
    std::string m_Arguments;
    std::string m_Database;
    std::string m_Output;
  } kCases[] = {
      {"-W2 -T2", normal, "Settings refused: -W2: the database holds 1 of the warehouses 1 to 2\n"},
      {"-W4 -T1 --home-warehouses=1-1", normal,
       "Settings refused: -W4: the database holds 1 of the warehouses 1 to 4\n"},
      {"-W1 -T1", tiny,
       "Settings refused: the database is not at the normal scale (100 items, 30 customers in "
       "district 1 of warehouse 1; 100000 and 3000 needed)\n"},
      {"-W2 -T1 --home-warehouses=1-1", mixed,
       "Settings refused: the database is not at the normal scale (100000 items, 30 customers "
       "in district 1 of warehouse 2; 100000 and 3000 needed)\n"},
  };
  // An earlier run's transaction log: a refused run leaves it as it was.
  const std::string log = dir.File("keep.tlog");
  const std::string kept = "{\"thread\":1}\n";
  for (const auto& c : kCases) {
    { std::ofstream(log) << kept; }
    const auto start = Clock::now();
    const int status = RunCommand(ShellQuote(ProgramPath("derozev")) + " -R1 -r0 " +
                                      c.m_Arguments + " -D" + ShellQuote(c.m_Database) +
                                      " --transaction-log=" + ShellQuote(log),
                                  &output);
    EXPECT_EQ(2, status) << c.m_Arguments;
    EXPECT_EQ(c.m_Output, output) << c.m_Arguments;
    EXPECT_LT(MsSince(start), 5000) << c.m_Arguments;
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(kept, line + "\n") << c.m_Arguments;
  }
}

TEST(DriverSliceTest, TwoDriversEachDriveOnlyTheirOwnWarehouses) {
  ScratchDir dir("driver-slices");
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  std::string output;
  // Warehouse 2 beside the loaded warehouse 1 (items are shared).
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("quarfill")) +
                              " -s2 -W2 -twarehouse -tcustomer -torders -D" + ShellQuote(file),
                          &output))
      << output;
  PrivateServer server(dir.File("server"), PrivatePort(2));
  ASSERT_TRUE(server.Ok());
  const std::string database = server.Database(file);
  const std::string count = "select count(*) from orders where o_w_id = ";
  const long long before[] = {IsqlScalar(database, count + "1;"), IsqlScalar(database, count + "2;")};
  Driver first("-W2 -T2 --home-warehouses=1-1 -r0 --run-ms=4000 --interval-ms=1000 -D" + database,
               dir.File("first.log"));
  Driver second("-W2 -T2 --home-warehouses=2-2 -r0 --run-ms=4000 --interval-ms=1000 -D" + database,
                dir.File("second.log"));
  Driver* drivers[] = {&first, &second};
  for (int i = 0; i < 2; i++) {
    const int status = drivers[i]->Wait();
    const std::string log = drivers[i]->Output();
    EXPECT_EQ(0, status) << log;
    const std::string home = std::to_string(i + 1);
    EXPECT_EQ(2, CountLines(log, "Terminal \\(thread [0-9]+\\) on warehouse " + home +
                                     " started \\.\\.\\."))
        << log;
    // Every New-Order a driver committed is an order of its own warehouse.
    const long long committed = FailuresFigure(log, "new order", 4);
    EXPECT_GT(committed, 0) << log;
    EXPECT_EQ(before[i] + committed, IsqlScalar(database, count + home + ";")) << log;
  }
}

}  // namespace

namespace {

// Standard pace: the terminals spend nearly all their time in keying and
// think waits, and a SIGTERM ends those waits, and the run, at once.
TEST(DriverStopTest, SigtermDuringThinkTimeEndsAStandardRunAtOnce) {
  ScratchDir dir("driver-standard-signal");
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  Driver driver("--standard -W1 -R5 -r0 -i1 -D" + file + " --delivery-file=" +
                    dir.File("delivery.jsonl"),
                dir.File("run.log"));
  ASSERT_TRUE(driver.Started());
  // The first keying times (2 to 18 s) and think times are under way.
  SleepMs(6000);
  const auto signalled = Clock::now();
  driver.Signal(SIGTERM);
  const int status = driver.Wait();
  const std::string output = driver.Output();
  EXPECT_EQ(128 + SIGTERM, status) << output;
  EXPECT_LT(MsSince(signalled), 2000) << output;
  // Committed, and recorded when their think time was cut short.
  EXPECT_GT(FailuresFigure(output, "payment", 4) + FailuresFigure(output, "new order", 4), 0)
      << "transactions ran before the signal\n" << output;
  EXPECT_NE(std::string::npos, output.find("\nRun verdict: interrupted by SIGTERM\n")) << output;
  EXPECT_NE(std::string::npos, output.find("\nCompliance verdict: ")) << output;
}

// The delivery workers come back as the terminals do, and run the
// delivery that the lost attachment interrupted before its commit once
// more: none fails.
TEST(DriverStopTest, DeliveryWorkersComeBackAfterTheServerIsKilledAndStarted) {
  ScratchDir dir("driver-standard-restart");
  PrivateServer server(dir.File("server"), PrivatePort(3));
  ASSERT_TRUE(server.Ok());
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  const std::string deliveries = dir.File("delivery.jsonl");
  Driver driver("--standard --pace=0.005 --delivery-workers=2 -W1 -r0 --run-ms=14000 "
                "--interval-ms=1000 -D" + server.Database(file) + " --delivery-file=" + deliveries,
                dir.File("run.log"));
  SleepMs(3000);
  ASSERT_TRUE(server.Kill());
  SleepMs(2000);
  ASSERT_TRUE(server.Start());
  driver.Wait();
  const std::string output = driver.Output();
  EXPECT_GE(CountLines(output, "Delivery worker [12] \\(thread [0-9]+\\) lost its connection to "
                               "the database '[^']+'"),
            1)
      << output;
  EXPECT_GE(CountLines(output, "Delivery worker [12] \\(thread [0-9]+\\) connected again after "
                               "[0-9]+\\.[0-9]{2} s"),
            1)
      << output;
  EXPECT_EQ(0, CountLines(output, "Delivery worker .* delivery failure.*")) << output;
  // A commit the kill cut off is of unknown outcome, not completed, and the
  // only one not completed.
  const int unknown = CountMatches(ReadFile(deliveries), "\"status\":\"unknown\"");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(output, m, std::regex("\nDeferred delivery: ([0-9]+) queued, "
                                                      "([0-9]+) completed, [0-9]+ within 80 s "
                                                      "\\([0-9.]+ %\\), 0 failed, ([0-9]+) not "
                                                      "completed\n")))
      << output;
  EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2]) + unknown) << output;
  EXPECT_EQ(unknown, std::stoi(m[3])) << output;
  EXPECT_EQ(std::string::npos, ReadFile(deliveries).find("\"failed\"")) << deliveries;
}

}  // namespace

namespace {

// The orders with a carrier in each district of warehouse 1, by D_ID - 1.
std::vector<long long> DeliveredPerDistrict(const std::string& database) {
  std::vector<long long> counts(10, 0);
  const std::string rows = IsqlQuery(
      database,
      "select o_d_id, count(*) from orders where o_w_id = 1 and coalesce(o_carrier_id, 0) <> 0 "
      "group by o_d_id;");
  for (const std::string& line : SplitLines(rows)) {
    int district = 0;
    long long count = 0;
    if (sscanf(line.c_str(), "%d %lld", &district, &count) == 2 && district >= 1 && district <= 10)
      counts[district - 1] = count;
  }
  return counts;
}

// A server killed while the delivery workers commit: the copy's triggers
// make every Delivery's commit spin for a second, and the kill waits until
// one spins. A commit cut off so is of unknown outcome: it lands in the
// delivery file as such, is not run again, and the worker goes on with the
// next request. The audit is not off by more than the commits of unknown
// outcome may explain, and every district has at least the orders
// of the completed deliveries delivered and at most those of the unknown
// ones more.
TEST(DriverStopTest, ADeliveryWhoseCommitIsCutOffIsOfUnknownOutcomeAndNotRunAgain) {
  ScratchDir dir("driver-delivery-unknown");
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  IsqlQuery(file,
            "CREATE SEQUENCE TEST_SPINS_STARTED;\n"
            "CREATE SEQUENCE TEST_SPINS_ENDED;\n"
            "SET TERM ^ ;\n"
            "CREATE TRIGGER TEST_DELIVERED FOR NEW_ORDER AFTER DELETE AS\n"
            "DECLARE SET_ INTEGER;\n"
            "BEGIN SET_ = RDB$SET_CONTEXT('USER_TRANSACTION', 'DELIVERED', '1'); END^\n"
            "CREATE TRIGGER TEST_SLOW_COMMIT ON TRANSACTION COMMIT AS\n"
            "DECLARE T0 TIMESTAMP;\n"
            "DECLARE N BIGINT;\n"
            "BEGIN\n"
            "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'DELIVERED') IS NOT NULL) THEN\n"
            "  BEGIN\n"
            // Sequences stand outside transactions: the test sees a spin.
            "    N = GEN_ID(TEST_SPINS_STARTED, 1);\n"
            "    T0 = CAST('NOW' AS TIMESTAMP);\n"
            "    WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 1000) DO\n"
            "      T0 = T0;\n"
            "    N = GEN_ID(TEST_SPINS_ENDED, 1);\n"
            "  END\n"
            "END^\n"
            "SET TERM ; ^\ncommit;");
  const std::vector<long long> before = DeliveredPerDistrict(file);
  PrivateServer server(dir.File("server"), PrivatePort(4));
  ASSERT_TRUE(server.Ok());
  const std::string database = server.Database(file);
  const std::string deliveries = dir.File("delivery.jsonl");
  Driver driver("--standard --pace=0.01 --delivery-workers=2 -W1 -r0 --run-ms=12000 "
                "--interval-ms=1000 --audit-tables=yes -D" + database +
                    " --delivery-file=" + deliveries,
                dir.File("run.log"));
  ASSERT_TRUE(driver.Started());
  bool spinning = false;
  for (int i = 0; i < 200 && !spinning; i++) {
    SleepMs(50);
    spinning = IsqlScalar(database, "select gen_id(test_spins_started, 0) - "
                                    "gen_id(test_spins_ended, 0) from rdb$database;") > 0;
  }
  ASSERT_TRUE(spinning) << "no delivery commit spun";
  ASSERT_TRUE(server.Kill());
  SleepMs(1000);
  ASSERT_TRUE(server.Start());
  const int status = driver.Wait();
  const std::string output = driver.Output();
  EXPECT_NE(6, status) << output;
  // The audit holds, or is uncertain where a cut-off commit (this Delivery's,
  // or a terminal's killed after the engine kept it) may explain the figures;
  // no pair is off by more.
  const std::string audit = AuditBlock(output);
  EXPECT_TRUE(std::regex_search(audit, std::regex("\nAudit verdict: (holds|uncertain)\n$")))
      << audit << "\n" << output;
  EXPECT_EQ(std::string::npos, audit.find("\tmismatch\n")) << audit;
  EXPECT_GE(CountLines(output, "Delivery worker [12] \\(thread [0-9]+\\) on warehouse 1 delivery "
                               "of unknown outcome, .*"),
            1)
      << output;
  // The delivery file's orders, by status and district.
  std::vector<long long> completed(10, 0), unknown(10, 0);
  int unknownLines = 0;
  const std::regex order("\\{\"d_id\":([0-9]+),\"o_id\":[0-9]+\\}");
  for (const std::string& line : SplitLines(ReadFile(deliveries))) {
    const bool isUnknown = line.find("\"status\":\"unknown\"") != std::string::npos;
    const bool isCompleted = line.find("\"status\":\"completed\"") != std::string::npos;
    unknownLines += isUnknown ? 1 : 0;
    for (std::sregex_iterator m(line.begin(), line.end(), order), end; m != end; ++m)
      (isUnknown ? unknown : completed)[std::stoi((*m)[1]) - 1] += isCompleted || isUnknown;
  }
  EXPECT_GE(unknownLines, 1) << ReadFile(deliveries);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(output, m, std::regex("\nCommits of unknown outcome: ([0-9]+)\n")))
      << output;
  EXPECT_GE(std::stoi(m[1]), unknownLines) << output;
  const std::vector<long long> after = DeliveredPerDistrict(database);
  for (int d = 0; d < 10; d++) {
    SCOPED_TRACE("district " + std::to_string(d + 1));
    EXPECT_GE(after[d] - before[d], completed[d]);
    EXPECT_LE(after[d] - before[d], completed[d] + unknown[d]);
  }
}

}  // namespace

namespace {

// A calendar time in ms since 1970 as --start-at takes it.
std::string StartTimeText(int64_t unixMs) {
  const time_t seconds = static_cast<time_t>(unixMs / 1000);
  tm parts;
  gmtime_r(&seconds, &parts);
  char text[80];
  snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
           static_cast<int>(unixMs % 1000));
  return text;
}

int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Of a result file: the start given and made and the terminals ready, then
// the wall-clock time of each point, all in ms since 1970, one per word.
std::vector<long long> StartFigures(const std::string& result) {
  std::string output;
  const std::string script =
      "import json,sys,datetime\n"
      "d=json.load(open(sys.argv[1]))\n"
      "ms=lambda t:round(datetime.datetime.strptime(t,'%Y-%m-%dT%H:%M:%S.%f%z').timestamp()*1000)\n"
      "s=d['start_at']\n"
      "print(ms(s['given']),ms(s['made']),s['terminals_ready'],"
      "*[ms(d['started_at'])+round(p['time_s']*1000) for p in d['points']])\n";
  if (RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(result), &output) != 0)
    return {};
  std::vector<long long> figures;
  for (const std::string& word : Words(output)) figures.push_back(std::stoll(word));
  return figures;
}

// Two drivers given one start: each attaches and prepares its terminals
// before it, starts at it, and takes its points at the start plus whole
// report intervals, so that the points of both fall together.
TEST(DriverStartTest, DriversGivenOneStartShareItAndTheirPoints) {
  ScratchDir dir("driver-start-at");
  const int64_t start = (NowUnixMs() / 1000 + 4) * 1000;  // whole seconds, to the second
  constexpr int kIntervalMs = 500;
  std::vector<std::unique_ptr<Driver>> drivers;
  for (int i = 0; i < 2; i++) {
    const std::string name = std::to_string(i);
    drivers.emplace_back(new Driver(
        "-W1 -T3 --rampup-ms=1000 --run-ms=3000 --interval-ms=" + std::to_string(kIntervalMs) +
            " --start-at=" + StartTimeText(start).substr(0, 19) + "Z --result=" +
            dir.File("result" + name + ".json") + " -D" + CopyOfNormal(dir, "copy" + name + ".fdb"),
        dir.File("run" + name + ".log")));
    ASSERT_TRUE(drivers.back()->Started());
  }
  std::vector<std::vector<long long>> figures;
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE("driver " + std::to_string(i));
    const int status = drivers[i]->Wait();
    const std::string output = drivers[i]->Output();
    ASSERT_EQ(0, status) << output;
    // The terminals are attached and prepared before the start.
    const size_t waiting = output.find("Waiting for the start at " + StartTimeText(start) + " ...\n");
    const size_t started = output.find("Started at ");
    ASSERT_NE(std::string::npos, waiting) << output;
    ASSERT_NE(std::string::npos, started) << output;
    EXPECT_NE(std::string::npos, output.find(", 3 of 3 terminals ready.\n", started)) << output;
    EXPECT_GT(output.find("Entering rump-up period"), started) << output;
    const std::string result = dir.File("result" + std::to_string(i) + ".json");
    std::string validated;
    EXPECT_EQ(0, RunCommand("/usr/bin/python3 " + ShellQuote(SourcePath("tests/report/validate.py")) +
                                " " + ShellQuote(SourcePath("schema/derozev-result.schema.json")) +
                                " " + ShellQuote(result),
                            &validated))
        << validated;
    figures.push_back(StartFigures(result));
    const std::vector<long long>& f = figures.back();
    ASSERT_EQ(3u + 6u, f.size()) << "given, made, ready and six points";
    EXPECT_EQ(start, f[0]);
    EXPECT_GE(f[1], start);
    EXPECT_LT(f[1], start + 300) << "the start made, late";
    EXPECT_EQ(3, f[2]);
    for (size_t k = 3; k < f.size(); k++) {
      const long long due = start + static_cast<long long>(k - 2) * kIntervalMs;
      EXPECT_GE(f[k], due - 5) << "point " << k - 3;
      EXPECT_LT(f[k], due + 300) << "point " << k - 3;
    }
  }
  for (size_t k = 3; k < figures[0].size(); k++)
    EXPECT_LT(std::abs(figures[0][k] - figures[1][k]), 300) << "point " << k - 3;
}

// A start already past is refused before anything is attached; a signal
// during the wait ends the driver with one line, the signal's status and no
// report or result.
TEST(DriverStartTest, APastStartIsRefusedAndASignalEndsTheWait) {
  ScratchDir dir("driver-start-refused");
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  std::string output;
  const std::string past = "2020-01-01T00:00:00Z";
  EXPECT_EQ(2, RunCommand(ShellQuote(ProgramPath("derozev")) + " -W1 -T1 --start-at=" + past +
                              " -D" + ShellQuote(file),
                          &output));
  EXPECT_EQ(0, output.find("Settings refused: --start-at: " + past + " is past (now ")) << output;
  EXPECT_EQ(1u, SplitLines(output).size()) << output;
  for (int signal : {SIGINT, SIGTERM}) {
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    SCOPED_TRACE(name);
    const std::string start = StartTimeText(NowUnixMs() + 60000);
    const std::string result = dir.File("result-" + name + ".json");
    Driver driver("-W1 -T2 -R2 -r1 --start-at=" + start + " --result=" + result + " -D" + file,
                  dir.File("run-" + name + ".log"));
    ASSERT_TRUE(driver.Started());
    // Until the terminals wait at the start.
    for (int i = 0; i < 200 && driver.Output().find("Waiting for the start") == std::string::npos; i++)
      SleepMs(50);
    SleepMs(500);
    driver.Signal(signal);
    const auto signalled = Clock::now();
    EXPECT_EQ(128 + signal, driver.Wait());
    EXPECT_LT(MsSince(signalled), 5000);
    const std::string log = driver.Output();
    const size_t waiting = log.find("Waiting for the start at " + start + " ...\n");
    ASSERT_NE(std::string::npos, waiting) << log;
    // After the wait's line only the terminals' start lines, then the one line.
    std::vector<std::string> after = SplitLines(log.substr(log.find('\n', waiting) + 1));
    ASSERT_FALSE(after.empty()) << log;
    EXPECT_EQ("Start at " + start + " abandoned: interrupted by " + name + ".", after.back())
        << log;
    after.pop_back();
    for (const std::string& line : after)
      EXPECT_EQ(0u, line.find("Terminal (thread ")) << log;
    EXPECT_NE(0, access(result.c_str(), F_OK)) << "no result";
  }
}

// A lock another attachment holds past the run's end: the test's own
// transaction has updated every district of warehouse 1, so each terminal
// soon waits in a New-Order or a Payment, and still waits at the end. After
// --shutdown-ms, or at once when a signal comes after the end, their
// database calls are cancelled: the run ends with its report and its result
// while the lock is still held, and says how many terminals it cancelled.
TEST(DriverStopTest, TerminalsWaitingPastTheEndHaveTheirCallsCancelled) {
  struct Case {
    const char* m_Name;
    const char* m_Arguments;
    bool m_Signal;  // SIGINT once the driver waits for its terminals
    int m_Terminals;
  };
  const Case kCases[] = {
      {"wait", "-T4 --shutdown-ms=1500", false, 4},
      {"signal", "-T4 --shutdown-ms=600000", true, 4},
      // Ten terminals over two attachments, which end as one pool.
      {"pooled", "--standard --pace=0.01 --attachments=2 --shutdown-ms=1500", false, 10},
  };
  ScratchDir dir("driver-shutdown");
  const std::string file = CopyOfNormal(dir, "copy.fdb");
  PrivateServer server(dir.File("server"), PrivatePort(5));
  ASSERT_TRUE(server.Ok());
  const std::string database = server.Database(file);
  for (const Case& c : kCases) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_db_handle db = 0;
    isc_tr_handle txn = 0;
    isc_attach_database(status, 0, database.c_str(), &db, 0, nullptr);
    ASSERT_EQ(0, status[1]) << c.m_Name;
    isc_start_transaction(status, &txn, 1, &db, 0, nullptr);
    ASSERT_EQ(0, status[1]) << c.m_Name;
    isc_dsql_execute_immediate(status, &db, &txn, 0,
                               "update district set d_ytd = d_ytd where d_w_id = 1", 3, nullptr);
    ASSERT_EQ(0, status[1]) << c.m_Name;

    const std::string result = dir.File(std::string(c.m_Name) + ".json");
    const std::string log = dir.File(std::string(c.m_Name) + ".log");
    std::string arguments = "-W1 -r0 --run-ms=3000 --interval-ms=1000 " +
                            std::string(c.m_Arguments) + " -D" + database + " --result=" + result;
    if (std::string(c.m_Arguments).find("--standard") != std::string::npos)
      arguments += " --delivery-file=" + dir.File(std::string(c.m_Name) + ".jsonl");
    Driver driver(arguments, log);
    ASSERT_TRUE(driver.Started());
    if (c.m_Signal) {
      for (int i = 0; i < 400 && driver.Output().find("Waiting terminals to shut down...\n") ==
                                     std::string::npos;
           i++)
        SleepMs(50);
      SleepMs(500);
      driver.Signal(SIGINT);
    }
    int exitStatus = -1;
    const bool ended = driver.EndsWithin(60000, &exitStatus);
    const std::string output = driver.Output();
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_rollback_transaction(ignored, &txn);
    isc_detach_database(ignored, &db);
    ASSERT_TRUE(ended) << c.m_Name << ": the driver still runs\n" << output;
    EXPECT_NE(-1, exitStatus) << output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        output, m,
        std::regex("\nWaiting terminals to shut down...\nTerminals not ended ([0-9.]+) s after "
                   "the end: " + std::to_string(c.m_Terminals) +
                   ", their database calls are cancelled\n")))
        << c.m_Name << "\n" << output;
    if (c.m_Signal) {
      EXPECT_LT(std::stod(m[1]), 60.0) << output;
    } else {
      EXPECT_GE(std::stod(m[1]), 1.5) << output;
    }
    EXPECT_NE(std::string::npos, output.find("\nTPC-C Throughput: ")) << output;
    // Each transaction under way ends failed, by the cancel: the lock is
    // still held. A pool's two attachments run two of them at most.
    const std::string failed = c.m_Terminals == 4 ? "4" : "[12]";
    EXPECT_TRUE(std::regex_search(output,
                                  std::regex("\nTransactions ended after the cancel: 0 committed "
                                             "late, " + failed + " failed \\(cancelled\\), 0 of "
                                             "unknown outcome; calls not returned: 0\n")))
        << output;
    EXPECT_TRUE(std::regex_search(ReadFile(result),
                                  std::regex("\"committed_late\": *0,\\s*\"failed\": *" + failed +
                                             ",\\s*\"unknown\": *0,")))
        << ReadFile(result);
    EXPECT_TRUE(std::regex_search(ReadFile(result),
                                  std::regex("\"terminals_cancelled_at_end\": *" +
                                             std::to_string(c.m_Terminals) + ",")))
        << ReadFile(result);
  }
}

}  // namespace

namespace {

// The figures of the "Terminal time in stalled calls" line: seconds and share.
bool StalledFigures(const std::string& output, double* seconds, double* percent) {
  std::smatch m;
  if (!std::regex_search(output, m,
                         std::regex("\nTerminal time in stalled calls \\(beyond [0-9.]+ s\\): "
                                    "([0-9.]+) s, ([0-9.]+) % of the terminals' measured time\n")))
    return false;
  *seconds = std::stod(m[1]);
  *percent = std::stod(m[2]);
  return true;
}

}  // namespace

// A server that stops answering (SIGSTOP of its process: no connection is
// closed, as with a dead network) stalls the terminals' calls. Back to back
// and pooled, paused for 9 s and 12 s of a run: the run fails with the
// stall. (A pooled call's response time holds its queue wait: on a loaded
// machine its p90 can pass 0.9 s, which would set the stall limit, ten times
// it, beyond a 9 s pause.) Paused
// at the end and resumed after the cancel: each transaction that ends after
// the cancel counts by its real outcome. Paused for good: the driver gives up
// on the calls 10 s after the cancel and still reports, writes its result and
// exits with its verdict's status, the terminals named.
TEST(DriverStopTest, AServerThatStopsAnsweringStallsTheRun) {
  struct Case {
    const char* m_Name;
    const char* m_Arguments;
    int m_PauseAfterMs;  // from the start of the measurement
    int m_ResumeAfterMs;  // from the pause; 0: at the cancel; -1: not before the driver ends
    int m_Status;
  };
  const Case kCases[] = {
      {"back to back", "-T4 --run-ms=16000", 3000, 9000, 3},
      {"pooled", "--standard --pace=0.01 --attachments=2 --run-ms=20000", 3000, 12000, 3},
      {"past the end", "-T4 --run-ms=7000 --shutdown-ms=1000", 500, 0, 3},
      // The audit cannot be made with calls left inside the server.
      {"for good", "-T200 --run-ms=5000 --shutdown-ms=1000", 3000, -1, 6},
  };
  constexpr size_t kRuns = sizeof(kCases) / sizeof(kCases[0]);
  ScratchDir dir("driver-stall");
  std::vector<std::unique_ptr<PrivateServer>> servers;
  std::vector<std::unique_ptr<Driver>> drivers;
  std::vector<std::string> results;
  for (size_t i = 0; i < kRuns; i++) {
    // Each server's credentials go into the environment its driver starts with.
    servers.emplace_back(new PrivateServer(dir.File("server" + std::to_string(i)),
                                           PrivatePort(4 + static_cast<int>(i))));
    ASSERT_TRUE(servers.back()->Ok());
    const std::string name = "run" + std::to_string(i);
    results.push_back(dir.File(name + ".json"));
    std::string arguments = "-W1 -r0 --interval-ms=1000 " + std::string(kCases[i].m_Arguments) +
                            " -D" + servers[i]->Database(CopyOfNormal(dir, name + ".fdb")) +
                            " --result=" + results.back();
    if (std::string(kCases[i].m_Arguments).find("--standard") != std::string::npos)
      arguments += " --delivery-file=" + dir.File(name + ".jsonl");
    drivers.emplace_back(new Driver(arguments, dir.File(name + ".log")));
    ASSERT_TRUE(drivers.back()->Started());
  }
  // Each server paused and resumed on its own driver's clock, read off its output.
  std::vector<int64_t> measuring(kRuns, -1), pausedAt(kRuns, -1);
  std::vector<bool> resumed(kRuns, false);
  for (int step = 0; step < 1800; step++) {
    bool pending = false;
    for (size_t i = 0; i < kRuns; i++) {
      const Case& c = kCases[i];
      const int64_t now = drivers[i]->RunningMs();
      const std::string output = drivers[i]->Output();
      if (measuring[i] < 0 && output.find("Entering measurement interval") != std::string::npos)
        measuring[i] = now;
      if (pausedAt[i] < 0 && measuring[i] >= 0 && now >= measuring[i] + c.m_PauseAfterMs) {
        ASSERT_TRUE(servers[i]->Pause()) << c.m_Name;
        pausedAt[i] = now;
      }
      const bool due = c.m_ResumeAfterMs > 0
                           ? now >= pausedAt[i] + c.m_ResumeAfterMs
                           : output.find("their database calls are cancelled") != std::string::npos;
      if (pausedAt[i] >= 0 && !resumed[i] && c.m_ResumeAfterMs >= 0 && due) {
        // At the cancel: a moment later, so that the cancel reaches the calls first.
        if (c.m_ResumeAfterMs == 0) SleepMs(500);
        ASSERT_TRUE(servers[i]->Resume()) << c.m_Name;
        resumed[i] = true;
      }
      pending = pending || pausedAt[i] < 0 || (c.m_ResumeAfterMs >= 0 && !resumed[i]);
    }
    if (!pending) break;
    SleepMs(50);
  }
  for (size_t i = 0; i < kRuns; i++) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.m_Name);
    int status = -1;
    const bool ended = drivers[i]->EndsWithin(90000, &status);
    servers[i]->Resume();
    const std::string output = drivers[i]->Output();
    ASSERT_TRUE(ended) << "the driver still runs\n" << output;
    if (i != 2) EXPECT_EQ(c.m_Status, status) << output;
    const std::string document = ReadFile(results[i]);
    double seconds = 0, percent = 0;
    ASSERT_TRUE(StalledFigures(output, &seconds, &percent)) << output;
    EXPECT_GT(percent, 1.0) << output;
    EXPECT_TRUE(std::regex_search(document, std::regex("\"terminal_time_stalled_ms\": *[1-9]")))
        << document.substr(0, 3000);
    EXPECT_TRUE(std::regex_search(output, std::regex("\nRun verdict: [^\n]*terminals stalled "
                                                     "\\(more than 1 % of the terminals' "
                                                     "measured time in calls beyond [0-9.]+ s\\)")))
        << output;
    if (i == 2) {
      // Every terminal ends its one transaction after the cancel, or is
      // given up on: a call the resumed server still does not answer within
      // 10 s (seen once at a load average of 70) makes the audit not made.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(
          output, m,
          std::regex("\nTerminals not ended [0-9.]+ s after the end: 4, their database calls are "
                     "cancelled\n(?:[^\n]*\n)*?Transactions ended after the cancel: ([0-9]+) "
                     "committed late, ([0-9]+) failed \\(cancelled\\), ([0-9]+) of unknown "
                     "outcome; calls not returned: ([0-9]+)\n")))
          << output;
      EXPECT_EQ(4, std::stoi(m[1]) + std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]))
          << output;
      EXPECT_EQ(std::stoi(m[4]) == 0 ? 3 : 6, status) << output;
      EXPECT_TRUE(std::regex_search(document, std::regex("\"committed_late\": *" + m[1].str() +
                                                         ",")))
          << document.substr(0, 3000);
    }
    if (i == 3) {
      EXPECT_TRUE(std::regex_search(output,
                                    std::regex("\nCalls not returned 1[0-9]\\.[0-9]{2} s after the "
                                               "cancel: 200, given up \\(terminal 1 \\(warehouse "
                                               "1\\), terminal 2 ")))
          << output.substr(0, 3000);
      EXPECT_NE(std::string::npos,
                output.find("\nAudit verdict: not made, 200 database calls did not return after "
                            "the shutdown's cancel\n"))
          << output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
      EXPECT_NE(std::string::npos, output.find("\nTPC-C Throughput: ")) << output;
      EXPECT_TRUE(
          std::regex_search(document, std::regex("\"not_returned\": *\\[\\s*\"terminal 1 ")))
          << document.substr(0, 3000);
      EXPECT_LT(drivers[i]->RunningMs(), 45000) << output;
    }
  }
}

// A server killed while the terminals are still making their first attach
// and started again 2 s later: those that could not reach it retry as a
// reconnection does and all attach; the measurement, begun at once (-r0),
// says how many had attached when it began.
TEST(DriverStopTest, AFirstAttachRetriesWhileTheServerIsDown) {
  ScratchDir dir("driver-first-attach");
  PrivateServer server(dir.File("server"), PrivatePort(3));
  ASSERT_TRUE(server.Ok());
  const std::string result = dir.File("run.json");
  // Room for every terminal to come through the attach lock after the
  // restart, on a busy machine too.
  Driver driver("-W1 -T100 -r0 --run-ms=20000 --interval-ms=1000 -D" +
                    server.Database(CopyOfNormal(dir, "copy.fdb")) + " --result=" + result,
                dir.File("run.log"));
  ASSERT_TRUE(driver.Started());
  for (int i = 0; i < 1500 && driver.Output().find("Starting terminals ...\n") == std::string::npos;
       i++)
    SleepMs(20);
  ASSERT_TRUE(server.Kill());
  SleepMs(2000);
  ASSERT_TRUE(server.Start());
  int status = -1;
  ASSERT_TRUE(driver.EndsWithin(90000, &status)) << driver.Output();
  const std::string output = driver.Output();
  std::string failures;  // the lines that say why
  const std::regex failed("\n[^\n]*failed to [^\n]*\n[^\n]*");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), failed);
       it != std::sregex_iterator(); ++it)
    failures += it->str();
  EXPECT_NE(std::string::npos, output.find("\nTerminals that never attached: 0 of 100\n"))
      << failures << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
  EXPECT_GT(CountMatches(output, "\nTerminal 1 \\(thread [0-9]+\\) connected after [0-9.]+ s of "
                                 "retries\n"),
            0)
      << output.substr(0, 4000);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(output, m,
                                std::regex("\nTerminals attached when the measurement began: "
                                           "([0-9]+) of 100\n")))
      << output.substr(0, 4000);
  EXPECT_TRUE(std::regex_search(
      ReadFile(result), std::regex("\"terminals_attached_at_start\": *" + m[1].str() + "\\b")))
      << ReadFile(result).substr(0, 3000);
}
