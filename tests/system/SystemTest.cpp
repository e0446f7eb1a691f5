// The kit as a user runs it: the main-job script end to end on an embedded
// database, and create, load, finish, run and check through a local server
// over loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// The tpmC of a driver report, or -1 when the output has none.
double Throughput(const std::string& output) {
  std::smatch match;
  static const std::regex line("TPC-C Throughput: ([0-9.]+) tpmC");
  return std::regex_search(output, match, line) ? std::stod(match[1]) : -1;
}

// Runs command with SYSDBA's credentials of the local server in its environment.
int RunWithServerCredentials(const std::string& command, std::string* output) {
  return RunCommand(". " + ShellQuote(SourcePath("scripts/server-env.sh")) + " && " + command,
                    output);
}

}  // namespace

TEST(SystemTest, MainJobEndsWithAReport) {
  ScratchDir dir("quickstart");
  std::string output;
  const int rc = RunCommand("WAREHOUSES=1 TERMINALS=3 MINUTES=1 RAMPUP=0 INTERVAL=20 DATA_DIR=" +
                                ShellQuote(dir.Path()) + " BUILD_DIR=" + ShellQuote(BinaryDir()) +
                                " " + ShellQuote(SourcePath("benchmark.sh")),
                            &output);
  ASSERT_EQ(0, rc) << output;
  EXPECT_GT(Throughput(output), 0) << output;
  // The report is the end of the output.
  const size_t think = output.rfind("\nThink Times, in seconds\n");
  ASSERT_NE(std::string::npos, think) << output;
  EXPECT_EQ(std::string::npos, output.find("Measurement point", think));
}

TEST(SystemTest, LoadAndRunThroughALocalServer) {
  const bool wasRunning = RunCommand(ShellQuote(SourcePath("scripts/server.sh")) + " status") == 0;
  std::string output;
  if (!wasRunning) {
    ASSERT_EQ(0, RunCommand(ShellQuote(SourcePath("scripts/server.sh")) + " start", &output))
        << output;
  }

  // The server opens the files as its own user: a folder it can reach.
  char pattern[] = "/tmp/tpcc-server-test.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  RunCommand("chown firebird:firebird " + ShellQuote(dir) + " || chmod 777 " + ShellQuote(dir));
  const std::string database = "localhost:" + dir + "/server.fdb";

  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(SourcePath("database/create.sh")) + " " + ShellQuote(database),
                   &output))
      << output;
  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(ProgramPath("quarfill")) + " -W1 -D" + ShellQuote(database), &output))
      << output;
  RunWithServerCredentials("[ ! -x " + ShellQuote(SourcePath("database/finish.sh")) + " ] || " +
                               ShellQuote(SourcePath("database/finish.sh")) + " " +
                               ShellQuote(database),
                           &output);
  EXPECT_EQ(0, RunWithServerCredentials(ShellQuote(ProgramPath("derozev")) +
                                            " -W1 -T3 -R1 -r0 -i20 -D" + ShellQuote(database),
                                        &output))
      << output;
  EXPECT_GT(Throughput(output), 0) << output;
  EXPECT_EQ(std::string::npos, output.find("failed to connect")) << output;

  // The attachment really went over the network.
  EXPECT_EQ(0, RunWithServerCredentials(
                   "echo 'select mon$remote_protocol from mon$attachments where "
                   "mon$attachment_id = current_connection;' | isql-fb -q " +
                       ShellQuote(database),
                   &output));
  EXPECT_NE(std::string::npos, output.find("TCPv4")) << output;
  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(SourcePath("database/check.sh")) + " " + ShellQuote(database),
                   &output))
      << output;

  if (!wasRunning) {
    EXPECT_EQ(0, RunCommand(ShellQuote(SourcePath("scripts/server.sh")) + " stop", &output))
        << output;
    EXPECT_NE(0, RunCommand(ShellQuote(SourcePath("scripts/server.sh")) + " status"));
  }
  RunCommand("rm -rf " + ShellQuote(dir));
}
