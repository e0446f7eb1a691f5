// The loader against the user's own files and against a second load: its
// result file never written through a link or over the database, its
// password gone from the process's argument list, and of two loads of the
// same rows started together through a server exactly one running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/PrivateServer.h"
#include "tests/support/TestSupport.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// text without the blanks and line feeds around it.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

// Runs the loads of args1 and args2 at once against db; their statuses and
// console outputs.
void LoadTogether(const ScratchDir& dir, const std::string& db, const std::string& args1,
                  const std::string& args2, int status[2], std::string output[2]) {
  const std::string quarfill = ShellQuote(ProgramPath("quarfill"));
  // Both wait for one file, so that they start within a few milliseconds of
  // each other, well within the time a load takes to commit its first rows.
  const std::string go = ShellQuote(dir.File("go"));
  std::string script = "rm -f " + go + "; ";
  const std::string args[2] = {args1, args2};
  for (int i = 0; i < 2; i++) {
    const std::string out = ShellQuote(dir.File("load" + std::to_string(i)));
    script += "(until [ -e " + go + " ]; do sleep 0.002; done; " + quarfill + " -c1 " + args[i] + " -D" + ShellQuote(db) + " > " + out +
              ".out 2>&1; echo $? > " + out + ".rc) & ";
  }
  ASSERT_EQ(0, RunCommand(script + "sleep 0.2; touch " + go + "; wait"));
  for (int i = 0; i < 2; i++) {
    const std::string out = dir.File("load" + std::to_string(i));
    output[i] = ReadAll(out + ".out");
    status[i] = std::stoi(ReadAll(out + ".rc"));
  }
}

}  // namespace

// Of two loads of the same rows started together, one runs and the other is
// refused at once with the line of a load into rows already present; loads
// of other warehouses or other groups run side by side. Through a server,
// where no file lock keeps the second one out.
TEST(LoadClaimTest, TwoLoadsOfTheSameRowsThroughAServerLoadThemOnce) {
  ScratchDir dir("load-claim");
  PrivateServer server(dir.File("server"), PrivatePort(0));
  ASSERT_TRUE(server.Ok());
  const struct {
    const char* m_Name;
    const char* m_First;
    const char* m_Second;
    bool m_BothRun;
    const char* m_Refusal;  // the line of the load refused, when one is
    const char* m_Counts;   // rows afterwards
    const char* m_Expected;
  } cases[] = {
      {"same warehouses", "-W1 -twarehouse", "-W1 -twarehouse", false,
       "Error, table WAREHOUSE already holds rows of warehouses 1 to 1: nothing was loaded.\n",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from stock) "
       "from rdb$database;",
       "1 100"},
      {"overlapping warehouses", "-W2 -tcustomer", "-W3 -s2 -tcustomer", false,
       "Error, table CUSTOMER already holds rows of warehouses 2 to 2: nothing was loaded.\n",
       "select count(*) from customer where c_w_id = 2;", "300"},
      {"items", "-W0 -titem", "-W0 -titem", false,
       "Error, table ITEM already holds items 1 to 100: nothing was loaded.\n",
       "select count(*) from item;", "100"},
      {"other warehouses", "-W1 -twarehouse", "-W2 -s2 -twarehouse", true, "",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from stock) "
       "from rdb$database;",
       "2 200"},
      {"other groups", "-W1 -twarehouse", "-W1 -tcustomer", true, "",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from customer) "
       "from rdb$database;",
       "1 300"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Name);
    const std::string db = server.Database(dir.File("claim" + std::to_string(index++) + ".fdb"));
    std::string created;
    ASSERT_TRUE(CreateDatabase(db, &created)) << created;
    int status[2];
    std::string output[2];
    LoadTogether(dir, db, c.m_First, c.m_Second, status, output);
    const std::string both = output[0] + "----\n" + output[1];
    if (c.m_BothRun) {
      EXPECT_EQ(0, status[0]) << both;
      EXPECT_EQ(0, status[1]) << both;
    } else {
      ASSERT_EQ(1, status[0] + status[1]) << both;
      const std::string& refused = output[status[0] == 1 ? 0 : 1];
      EXPECT_TRUE(Contains(refused, c.m_Refusal)) << both;
      EXPECT_FALSE(Contains(refused, "Loading ")) << both;
    }
    EXPECT_EQ(c.m_Expected, Trimmed(IsqlQuery(db, c.m_Counts)));
    // No claim outlives its load.
    EXPECT_EQ(0, IsqlScalar(db, "select count(*) from load_claim;"));
  }
}

// The password given with -P is gone from /proc/PID/cmdline, which every
// user of the machine can read, while the load runs.
TEST(LoadClaimTest, ThePasswordLeavesTheArgumentList) {
  ScratchDir dir("load-password");
  const std::string db = dir.File("p.fdb");
  ASSERT_TRUE(CreateDatabase(db));
  const std::string out = dir.File("load.out");
  std::string pid;
  // Normal scale: the load runs for many seconds, and is killed once read.
  // Killed below: its engine gets a lock folder of its own, so that a lock
  // table it may leave held stops no other test's engine.
  ASSERT_EQ(0, RunCommand("FIREBIRD_LOCK=" + ShellQuote(dir.File("killed-engine-lock")) + " " +
                              ShellQuote(ProgramPath("quarfill")) + " -W1 -Ppa55word -D" +
                              ShellQuote(db) + " > " + ShellQuote(out) + " 2>&1 & echo $!",
                          &pid));
  const pid_t process = static_cast<pid_t>(std::stol(pid));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Contains(ReadAll(out), "TPC-C load started") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(process, SIGSTOP);
  const std::string cmdline = ReadAll("/proc/" + std::to_string(process) + "/cmdline");
  kill(process, SIGKILL);
  kill(process, SIGCONT);
  RunCommand("while kill -0 " + std::to_string(process) + " 2>/dev/null; do sleep 0.05; done");
  ASSERT_TRUE(Contains(cmdline, std::string("-W1\0-P", 6))) << ReadAll(out);
  EXPECT_FALSE(Contains(cmdline, "pa55word"));
}
