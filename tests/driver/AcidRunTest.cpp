// derozev --acid on copies of the loaded normal-scale database: every test
// runs and leaves the database consistent and fit for a run; each test fails
// on a copy set up to fail it (a procedure changed so that a statement
// commits on its own or is skipped, forced writes off); item prices read
// with a lock pass the price test that Firebird's read committed fails.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PrivateServer.h"
#include "tests/support/ScriptServer.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// derozev --acid on database; the child runs' folders go under scratch.
std::string Acid(const std::string& database, const std::string& options,
                 const std::string& scratch) {
  return "env TMPDIR=" + ShellQuote(scratch) + " " + ShellQuote(ProgramPath("derozev")) +
         " --acid -W1 --acid-run-ms=1000 " + options + " -D" + ShellQuote(database);
}

// The verdict word of the console line of test name ("PASS", "FAIL", ...);
// empty when there is no such line.
std::string VerdictOf(const std::string& output, const std::string& name) {
  std::smatch m;
  const std::regex line("(^|\n)" + name + " +[0-9.]+ +([A-Z ]+): ");
  return std::regex_search(output, m, line) ? std::string(m[2]) : std::string();
}

// The text of one procedure of database/procedures.sql as an ALTER script,
// with change applied to it.
std::string AlteredProcedure(const std::string& procedure,
                             const std::function<void(std::string*)>& change) {
  const std::string all = Read(SourcePath("database/procedures.sql"));
  const size_t begin = all.find("CREATE PROCEDURE " + procedure + " (");
  EXPECT_NE(std::string::npos, begin) << procedure;
  if (begin == std::string::npos) return "";
  std::string text = all.substr(begin, all.find("\nEND^", begin) + 5 - begin);
  change(&text);
  return "SET TERM ^ ;\nALTER" + text.substr(6) + "\nSET TERM ; ^\ncommit;";
}

// Every statement of the procedure that starts with statement runs in an
// autonomous transaction: it commits at once, whatever its caller does.
std::string Autonomous(const std::string& procedure, const std::string& statement) {
  return AlteredProcedure(procedure, [&](std::string* text) {
    size_t from = 0;
    int found = 0;
    while ((from = text->find(statement, from)) != std::string::npos) {
      text->insert(from, "IN AUTONOMOUS TRANSACTION DO ");
      from = text->find(';', from);
      found++;
    }
    EXPECT_LT(0, found) << statement;
  });
}

// The procedure without its first statement that starts with statement.
std::string Without(const std::string& procedure, const std::string& statement) {
  return AlteredProcedure(procedure, [&](std::string* text) {
    const size_t from = text->find(statement);
    ASSERT_NE(std::string::npos, from) << statement;
    text->erase(from, text->find(';', from) + 1 - from);
  });
}

// The procedure with old replaced by new.
std::string Replaced(const std::string& procedure, const std::string& old,
                     const std::string& replacement) {
  return AlteredProcedure(procedure, [&](std::string* text) {
    const size_t from = text->find(old);
    ASSERT_NE(std::string::npos, from) << old;
    text->replace(from, old.size(), replacement);
  });
}

TEST(AcidRunTest, EveryTestOnTheLoadedDatabaseLeavesItFitForARun) {
  ScratchDir dir("acid-all");
  const std::string file = dir.File("acid.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
  std::string output;
  const int status =
      RunCommand(Acid(file, "--result=" + ShellQuote(dir.File("acid.json")), dir.Path()), &output);
  // As the standard mode runs them, New-Order with ITEM reserved: a sound
  // database passes every test.
  const struct {
    const char* m_Name;
    const char* m_Verdict;
  } kVerdicts[] = {
      {"atomicity", "PASS"},   {"isolation-1", "PASS"}, {"isolation-2", "PASS"},
      {"isolation-3", "PASS"}, {"isolation-4", "PASS"}, {"isolation-5", "PASS"},
      {"isolation-6", "PASS"}, {"isolation-7", "PASS"}, {"isolation-8", "PASS"},
      {"isolation-9", "PASS"}, {"isolation-10", "PASS"}, {"isolation-11", "PASS"},
      {"consistency", "PASS"}, {"durability", "PASS"},
  };
  for (const auto& v : kVerdicts) EXPECT_EQ(v.m_Verdict, VerdictOf(output, v.m_Name)) << v.m_Name
                                                                                     << "\n"
                                                                                     << output;
  EXPECT_EQ(0, status) << output;
  EXPECT_NE(std::string::npos, output.find("\nNew-Order runs protected-items, as the standard mode "
                                           "runs it"))
      << output;
  EXPECT_NE(std::string::npos, output.find("\nDelivery runs protected-new-orders, as the standard "
                                           "mode runs it"))
      << output;
  EXPECT_NE(std::string::npos, output.find("\nACID: all 14 tests passed\n")) << output;
  // The consistency test says what it ran: the run's own settings, or the
  // short default, saying so.
  EXPECT_NE(std::string::npos, output.find("a run of derozev -W1 -T4 --run-ms=1000 --rampup-ms=0 "
                                           "--interval-ms=1000 --new-order-isolation=protected-"
                                           "items --delivery-isolation=protected-new-orders (the "
                                           "short default"))
      << output;
  const std::string result = Read(dir.File("acid.json"));
  EXPECT_NE(std::string::npos, result.find("\"format\": \"derozev-acid\"")) << result;
  EXPECT_NE(std::string::npos, result.find("\"exit_status\": 0")) << result;
  EXPECT_NE(std::string::npos, result.find("\"new_order_isolation\": \"protected-items\""))
      << result;
  EXPECT_NE(std::string::npos,
            result.find("\"delivery_isolation\": \"protected-new-orders\""))
      << result;
  std::string validation;
  EXPECT_EQ(0, RunCommand("/usr/bin/python3 " + ShellQuote(SourcePath("tests/report/validate.py")) +
                              " " + ShellQuote(SourcePath("schema/derozev-acid.schema.json")) +
                              " " + ShellQuote(dir.File("acid.json")),
                          &validation))
      << validation;
  // The report tool's page shows every test with its verdict.
  std::string page;
  ASSERT_EQ(0, RunCommand(ShellQuote(SourcePath("report/derozev-report")) + " page " +
                              ShellQuote(dir.File("acid.json")) + " -o " +
                              ShellQuote(dir.File("acid.html")),
                          &page))
      << page;
  const std::string html = Read(dir.File("acid.html"));
  EXPECT_NE(std::string::npos, html.find("14 of 14 ACID tests passed.")) << html;
  // Consistent, the kit's own conditions too (isolation test 7's New-Order
  // enters its lines at one price), and a run goes on from where the tests
  // left it.
  std::string check;
  EXPECT_EQ(0, RunCommand(ShellQuote(SourcePath("database/check.sh")) + " " + ShellQuote(file),
                          &check))
      << check;
  EXPECT_NE(std::string::npos, check.find("\nkit's own conditions: all 5 hold\n")) << check;
  std::string run;
  EXPECT_EQ(0, RunCommand(ShellQuote(ProgramPath("derozev")) +
                              " -W1 -T2 --run-ms=1000 --rampup-ms=0 --interval-ms=1000 -D" +
                              ShellQuote(file),
                          &run))
      << run;
}

TEST(AcidRunTest, EachTestFailsOnADatabaseSetUpToFailIt) {
  ScratchDir dir("acid-fail");
  const struct {
    const char* m_Case;
    const char* m_Tests;     // --acid-only
    std::string m_Setup;     // isql script run on the copy; empty for none
    bool m_ForcedWritesOff;  // gfix -write async on the copy
    const char* m_Verdict;   // of every test chosen
    const char* m_Extra = "";  // more options
    // A count that the run must raise above the fresh copy's for the case to
    // have reached its tampering; else it runs again, longer (nullptr: none).
    const char* m_Reached = nullptr;
  } kCases[] = {
      {"the Payment's HISTORY row commits on its own", "atomicity",
       Autonomous("PAYMENT", "INSERT INTO HISTORY"), false, "FAIL"},
      {"New-Order's ORDERS row commits on its own", "isolation-1,isolation-2",
       Autonomous("NEWORD1", "INSERT INTO ORDERS"), false, "FAIL"},
      {"New-Order's district update commits on its own", "isolation-3,isolation-4",
       Autonomous("NEWORD1", "UPDATE DISTRICT"), false, "FAIL"},
      {"Delivery's customer update commits on its own", "isolation-5,isolation-6",
       Autonomous("DELIVERY", "UPDATE CUSTOMER"), false, "FAIL"},
      {"Payment's updates commit on their own", "isolation-11",
       Autonomous("PAYMENT", "UPDATE "), false, "FAIL"},
      // Read committed lets New-Order see a price changed between two reads
      // of one item; a read with a lock mends it.
      {"the back-to-back mode's New-Order, read committed", "isolation-7", "", false, "FAIL",
       "--new-order-isolation=read-committed"},
      {"New-Order reads the item with a lock", "isolation-7",
       Replaced("NEWORD2", "FROM ITEM WHERE I_ID = :I_ID\n", "FROM ITEM WHERE I_ID = :I_ID WITH LOCK\n"),
       false, "PASS", "--new-order-isolation=read-committed"},
      // A new snapshot for ostat1's read of the customer's orders shows
      // T2's order on T1's second read.
      {"Order-Status finds the customer's last order in a transaction of its own", "isolation-8",
       Replaced("OSTAT1", "  SELECT FIRST 1 O_ID, O_ENTRY_D, O_CARRIER_ID FROM ORDERS\n",
                "  IN AUTONOMOUS TRANSACTION DO\n  SELECT FIRST 1 O_ID, O_ENTRY_D, O_CARRIER_ID "
                "FROM ORDERS\n"),
       false, "FAIL"},
      // Read committed lets T2's new order into the district between
      // Delivery's two reads.
      {"the back-to-back mode's Delivery, read committed", "isolation-9", "", false, "FAIL",
       "--delivery-isolation=read-committed"},
      {"New-Order's read-back answers no line: the screen keeps the quantity read before the "
       "update", "isolation-10",
       Replaced("NEWORD3", "      ORDER BY OL_NUMBER\n", "        AND OL_NUMBER < 0 ORDER BY OL_NUMBER\n"),
       false, "FAIL"},
      {"Delivery leaves the lines' delivery dates alone", "consistency",
       Without("DELIVERY", "UPDATE ORDER_LINE SET OL_DELIVERY_D"), false, "FAIL", "",
       "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID IS NOT NULL;"},
      // Asked to kill early, before the run commits anything, the test
      // still waits for a logged Payment.
      {"Payment stores no HISTORY row", "durability", Without("PAYMENT", "INSERT INTO HISTORY"),
       false, "FAIL", "--acid-run-ms=200"},
      {"forced writes off", "durability", "", true, "NOT PROTECTED AGAINST POWER LOSS"},
  };
  std::vector<std::string> commands;
  for (const auto& c : kCases) {
    const std::string file = dir.File("case" + std::to_string(commands.size()) + ".fdb");
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
    if (!c.m_Setup.empty()) IsqlQuery(file, c.m_Setup);
    if (c.m_ForcedWritesOff) {
      std::string gfix;
      ASSERT_EQ(0, RunCommand("gfix -write async " + ShellQuote(file), &gfix)) << gfix;
    }
    commands.push_back(
        Acid(file, std::string("--acid-only=") + c.m_Tests + " " + c.m_Extra, dir.Path()));
  }
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  RunSideBySide(commands, &statuses, &outputs);
  // A short run on a busy machine may end before it reaches the tampered
  // statement (no Delivery in a second): that case tested nothing, and runs
  // again longer on a fresh copy; one that never reaches it fails as such.
  for (size_t i = 0; i < commands.size(); i++) {
    const auto& c = kCases[i];
    if (c.m_Reached == nullptr) continue;
    const std::string file = dir.File("case" + std::to_string(i) + ".fdb");
    const long long fresh = IsqlScalar(NormalDatabasePath(), c.m_Reached);
    for (const char* longer : {"--acid-run-ms=10000", "--acid-run-ms=30000"}) {
      if (IsqlScalar(file, c.m_Reached) > fresh) break;
      ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
      IsqlQuery(file, c.m_Setup);
      statuses[i] = RunCommand(Acid(file, std::string("--acid-only=") + c.m_Tests + " " + longer,
                                    dir.Path()),
                               &outputs[i]);
    }
    ASSERT_GT(IsqlScalar(file, c.m_Reached), fresh)
        << c.m_Case << ": setup: a 30-second run never reached the tampering\n" << outputs[i];
  }
  for (size_t i = 0; i < commands.size(); i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.m_Case);
    std::stringstream names(c.m_Tests);
    std::string name;
    while (std::getline(names, name, ','))
      EXPECT_EQ(c.m_Verdict, VerdictOf(outputs[i], name)) << name << "\n" << outputs[i];
    EXPECT_EQ(std::string(c.m_Verdict) == "PASS" ? 0 : 8, statuses[i]) << outputs[i];
  }
}

// What find's test finds in the folder the ACID tests' output names as kept,
// one path a line; "no folder" when the output names none.
std::string Leftovers(const std::string& output, const std::string& test) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("The child runs' consoles and logs are in (.*)\n")))
    return "no folder";
  std::string found;
  RunCommand("find " + ShellQuote(m[1]) + " " + test, &found);
  return found;
}

// Through a server the tests run on the server that serves -D, but the
// durability test kills only the kit's own server, on a copy: the serving
// one keeps running and its database holds none of the killed run's work.
TEST(AcidRunTest, DurabilityThroughAServerKillsOnlyTheKitsOwnOnACopy) {
  ScratchDir dir("acid-server");
  // The servers run as user firebird, which must reach the folder; the
  // database lies in a folder of the serving server's user.
  ASSERT_EQ(0, RunCommand("chmod 0711 " + ShellQuote(dir.Path()) + " && mkdir " +
                          ShellQuote(dir.File("data")) + " && chown firebird:firebird " +
                          ShellQuote(dir.File("data"))));
  const std::string file = dir.File("data/acid.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
  ASSERT_EQ(0, RunCommand("chown firebird:firebird " + ShellQuote(file)));
  const long long history = IsqlScalar(file, "select count(*) from history;");
  ScriptServer users(dir.File("users-server"), PrivatePort(0));
  std::string output;
  ASSERT_EQ(0, users.Script("start", &output)) << output;
  const std::string credentials = ". " + ShellQuote(SourcePath("scripts/server-env.sh")) + " && ";
  const int status = RunCommand(
      credentials + Acid(users.Database(file),
                         "--acid-only=atomicity,isolation-3,durability --acid-run-ms=3000 "
                         "--acid-server=" +
                             std::to_string(PrivatePort(1)),
                         dir.Path()),
      &output);
  EXPECT_EQ(0, status) << output;
  for (const char* name : {"atomicity", "isolation-3", "durability"})
    EXPECT_EQ("PASS", VerdictOf(output, name)) << name << "\n" << output;
  EXPECT_NE(std::string::npos, output.find("SIGKILL of the kit's own server on port " +
                                           std::to_string(PrivatePort(1))))
      << output;
  // Without a port of its own the test refuses to kill anything.
  std::string refused;
  EXPECT_EQ(8, RunCommand(credentials + Acid(users.Database(file), "--acid-only=durability",
                                             dir.Path()),
                          &refused))
      << refused;
  EXPECT_EQ("ERROR", VerdictOf(refused, "durability")) << refused;
  EXPECT_NE(std::string::npos, refused.find("needs --acid-server=PORT")) << refused;
  // A port that is taken is found before the copy is made.
  const std::string taken = std::to_string(PrivatePort(0));
  EXPECT_EQ(8, RunCommand(credentials + Acid(users.Database(file),
                                             "--acid-only=durability --acid-server=" + taken,
                                             dir.Path()),
                          &refused))
      << refused;
  EXPECT_NE(std::string::npos, refused.find("port " + taken + " is taken by another server"))
      << refused;
  EXPECT_EQ("", Leftovers(refused, "-name server-copy")) << refused;
  // SIGTERM during the killed run's minute ends it and stops the kit's
  // server; the result says so.
  const int kitPort = PrivatePort(1);
  std::string stopped;
  EXPECT_EQ(143, RunCommand(credentials + "timeout --preserve-status -s TERM 8 " +
                                Acid(users.Database(file),
                                     "--acid-only=durability --acid-run-ms=60000 --acid-server=" +
                                         std::to_string(kitPort) + " --result=" +
                                         ShellQuote(dir.File("stopped.json")),
                                     dir.Path()),
                            &stopped))
      << stopped;
  EXPECT_NE(std::string::npos, stopped.find("\nACID tests interrupted by SIGTERM: 1 of 1 ran"))
      << stopped;
  EXPECT_NE(0, RunCommand("bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(kitPort) +
                          "' 2>/dev/null"))
      << "the kit's server still listens";
  EXPECT_NE(std::string::npos, Read(dir.File("stopped.json")).find("\"exit_status\": 143"));
  // Of the folder kept only consoles and logs, none of them open to others:
  // no copy of a database, no folder others may write into.
  EXPECT_EQ("", Leftovers(stopped, "-name '*.fdb' -o -name '*.fbk' -o -type d -perm -0002"))
      << stopped;
  // The serving server still runs; its database holds the atomicity test's
  // one committed Payment and nothing of the killed runs.
  EXPECT_EQ(0, users.Script("status"));
  ASSERT_EQ(0, users.Script("stop", &output)) << output;
  EXPECT_EQ(history + 1, IsqlScalar(file, "select count(*) from history;"));
}

}  // namespace
