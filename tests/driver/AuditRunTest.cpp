// The audit block of the built derozev after real runs on copies of the
// loaded normal-scale database: it holds after runs of 1 and 10 terminals,
// embedded and through a private server, and after a run stopped by SIGTERM;
// it fails, naming the right pairs and with status 6, when a procedure of
// the copy was changed to skip a row; a commit cut off by a server kill is
// shown as of unknown outcome. The runs of a test go side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PrivateServer.h"
#include "tests/support/TestSupport.h"

namespace {

const char* const kPairs[] = {
    "orders stored",         "order numbers taken",  "order lines stored",
    "NEW_ORDER rows growth", "carriers set",         "delivery dates set",
    "amounts delivered",     "HISTORY rows",         "H_AMOUNT growth",
    "W_YTD growth",          "D_YTD growth",         "O_C_ID sum",
    "O_OL_CNT sum",          "all-local orders",     "orders entered in the run",
    "OL_I_ID sum",           "OL_SUPPLY_W_ID sum",   "OL_QUANTITY sum",
    "OL_AMOUNT sum",         "O_CARRIER_ID sum",     "delivered order numbers",
    "oldest undelivered orders", "lines delivered in the run", "payments dated in the run",
    "C_DELIVERY_CNT growth",
    "C_BALANCE growth",      "C_YTD_PAYMENT growth", "C_PAYMENT_CNT growth",
    "C_BALANCE by customer", "S_YTD growth",         "S_ORDER_CNT growth",
    "S_REMOTE_CNT growth",
};

struct Pair {
  bool m_Found = false;
  std::string m_Database, m_Driver, m_Unknown, m_Verdict;
};

Pair FindPair(const std::string& output, const std::string& name) {
  Pair pair;
  std::smatch m;
  const std::regex line("\n" + name + "\t(-?[0-9.]+)\t(-?[0-9.]+)\t([0-9./-]+)\t([a-z ]+)\n");
  if (!std::regex_search(output, m, line)) return pair;
  pair.m_Found = true;
  pair.m_Database = m[1];
  pair.m_Driver = m[2];
  pair.m_Unknown = m[3];
  pair.m_Verdict = m[4];
  return pair;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The runs are seconds long: the tables are read whatever they cost.
std::string Driver(const std::string& arguments, const std::string& database) {
  return ShellQuote(ProgramPath("derozev")) + " -W1 -r0 --interval-ms=1000 --audit-tables=yes " +
         arguments + " -D" + ShellQuote(database);
}

TEST(AuditRunTest, HoldsAfterRunsOfOneAndTenTerminalsEmbeddedAndThroughAServer) {
  ScratchDir dir("audit-holds");
  PrivateServer server(dir.File("server"), PrivatePort(0));
  ASSERT_TRUE(server.Ok());
  const struct {
    const char* m_Name;
    int m_Terminals;
    bool m_Server;
    bool m_Stopped;  // by SIGTERM after 2 s of a minute
  } kCases[] = {
      {"1 terminal embedded", 1, false, false},
      {"10 terminals embedded", 10, false, false},
      {"1 terminal through a server", 1, true, false},
      {"10 terminals through a server", 10, true, false},
      {"10 terminals embedded, stopped by SIGTERM", 10, false, true},
  };
  std::vector<std::string> files, commands;
  for (const auto& c : kCases) {
    files.push_back(dir.File("copy" + std::to_string(files.size()) + ".fdb"));
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), files.back()));
    const std::string database = c.m_Server ? server.Database(files.back()) : files.back();
    const std::string terminals = "-T" + std::to_string(c.m_Terminals);
    commands.push_back(c.m_Stopped ? "timeout --preserve-status -s TERM 2 " +
                                         Driver(terminals + " -R1", database)
                                   : Driver(terminals + " --run-ms=3000", database));
  }
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  RunSideBySide(commands, &statuses, &outputs);
  for (size_t i = 0; i < commands.size(); i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.m_Name);
    const std::string& output = outputs[i];
    EXPECT_EQ(c.m_Stopped ? 143 : 0, statuses[i]) << output;
    EXPECT_NE(std::string::npos,
              output.find("\nAudit of the database, whole run, home warehouses 1 only\n"))
        << output;
    for (const char* name : kPairs) {
      const Pair pair = FindPair(output, name);
      ASSERT_TRUE(pair.m_Found) << name << "\n" << output;
      EXPECT_EQ(pair.m_Driver, pair.m_Database) << name;
      EXPECT_EQ("holds", pair.m_Verdict) << name;
    }
    EXPECT_NE("0", FindPair(output, "orders stored").m_Database) << output;
    // The block ends the specified output; only the summary follows, and it
    // repeats the audit's verdict.
    const std::string end = "Commits of unknown outcome: 0\nAudit verdict: holds\n";
    const size_t summary = output.rfind("\nSummary\n");
    ASSERT_NE(std::string::npos, summary) << output;
    EXPECT_TRUE(summary > end.size() && output.compare(summary - end.size(), end.size(), end) == 0)
        << "the block ends the report\n" << output;
    EXPECT_NE(std::string::npos,
              output.find("\n  audit:   holds (warehouses 1)\n", summary))
        << output.substr(summary);
    // The audit's own reading against a plain query: the loader leaves
    // orders 1 to 3000 in each district.
    EXPECT_EQ(std::stoll(FindPair(output, "orders stored").m_Database),
              IsqlScalar(files[i], "select count(*) from orders where o_id > 3000;"));
  }
}

// --audit-tables=auto on 11 s measured: at the least cost measured (0.1 s a
// warehouse) two readings fit its 2 %, so the start reads CUSTOMER and
// STOCK; the end reads them again only when two readings of what the start
// took stay under 220 ms; otherwise their figures are left to a system
// audit, with what the start took. The result keeps that time.
TEST(AuditRunTest, AutoDecidesFromWhatTheStartsReadingTook) {
  ScratchDir dir("audit-auto");
  const std::string file = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
  std::string output;
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("derozev")) +
                              " -W1 -r0 --interval-ms=1000 -T2 --run-ms=11000 --result=" +
                              ShellQuote(dir.File("run.json")) + " -D" + ShellQuote(file),
                          &output))
      << output;
  EXPECT_NE(std::string::npos, output.find("\nAudit verdict: holds\n")) << output;
  const std::string result = Read(dir.File("run.json"));
  std::smatch ms;
  ASSERT_TRUE(std::regex_search(result, ms, std::regex("\"start_reading_ms\": ?([0-9]+)")))
      << result;
  const double startMs = std::stod(ms[1]);
  EXPECT_GT(startMs, 0) << result;
  if (2 * startMs < 0.02 * 11000) {
    EXPECT_EQ(std::string::npos, output.find("\nLeft to a system audit")) << output;
    EXPECT_TRUE(FindPair(output, "S_YTD growth").m_Found) << output;
    EXPECT_NE(std::string::npos, result.find("\"tables_read\": true")) << result;
    return;
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      output, m,
      std::regex("\nLeft to a system audit \\(the start's reading with CUSTOMER and STOCK took "
                 "([0-9]+\\.[0-9]) s, two over 2 % of the measurement interval; "
                 "--audit-tables=yes reads them\\): C_DELIVERY_CNT growth, ")))
      << output;
  EXPECT_NEAR(std::stod(m[1]) * 1000, startMs, 50.0) << result;
  EXPECT_FALSE(FindPair(output, "S_YTD growth").m_Found) << output;
  EXPECT_NE(std::string::npos, result.find("\"tables_read\": false")) << result;
}

// The text of one procedure in database/procedures.sql, from its CREATE to
// its END^, as an ALTER with the first text from replaced by to.
std::string Altered(const std::string& procedure, const std::string& from, const std::string& to) {
  const std::string all = Read(SourcePath("database/procedures.sql"));
  const size_t begin = all.find("CREATE PROCEDURE " + procedure + " (");
  EXPECT_NE(std::string::npos, begin) << procedure;
  if (begin == std::string::npos) return "";
  std::string text = all.substr(begin, all.find("\nEND^", begin) + 5 - begin);
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at == std::string::npos) return "";
  text.replace(at, from.size(), to);
  return "SET TERM ^ ;\nALTER" + text.substr(6) + "\nSET TERM ; ^\ncommit;";
}

// The same without the statement that starts with statement.
std::string WithoutStatement(const std::string& procedure, const std::string& statement) {
  const std::string all = Read(SourcePath("database/procedures.sql"));
  const size_t begin = all.find("CREATE PROCEDURE " + procedure + " (");
  const size_t from = begin == std::string::npos ? begin : all.find(statement, begin);
  EXPECT_NE(std::string::npos, from) << statement;
  if (from == std::string::npos) return "";
  return Altered(procedure, all.substr(from, all.find(';', from) + 1 - from), "");
}

// The tampered copies' runs: long enough that each gives every kind of
// transaction a commit on a busy machine (a Delivery is 4 in 100 cards).
const char kTamperedRun[] = "-T4 --run-ms=6000";

// The runs side by side, at most 10 at once: each table's copies start no
// more runs than the machine's terminals can keep busy together.
void RunInGroups(const std::vector<std::string>& commands, std::vector<int>* statuses,
                 std::vector<std::string>* outputs) {
  statuses->clear();
  outputs->clear();
  for (size_t from = 0; from < commands.size(); from += 10) {
    const std::vector<std::string> group(
        commands.begin() + from, commands.begin() + std::min(commands.size(), from + 10));
    std::vector<int> s;
    std::vector<std::string> o;
    RunSideBySide(group, &s, &o);
    statuses->insert(statuses->end(), s.begin(), s.end());
    outputs->insert(outputs->end(), o.begin(), o.end());
  }
}

// One tampering per copy of the database, each of which the audit must catch
// in exactly the pairs named: procedures that skip a row or a column, credit
// the wrong customer, and a trigger that changes one HISTORY amount in 50.
TEST(AuditRunTest, EveryTamperingFailsItsPairs) {
  ScratchDir dir("audit-sabotage");
  const struct {
    const char* m_Name;
    std::string m_Sql;
    std::set<std::string> m_Mismatches;
  } kCases[] = {
      // (Without its ORDERS row a New-Order fails outright: neword3 finds its
      // stock not updated.)
      {"New-Order stores no NEW_ORDER row",
       WithoutStatement("NEWORD1", "INSERT INTO NEW_ORDER"),
       {"NEW_ORDER rows growth"}},
      // The stock updates go over the order's stored lines: none.
      {"New-Order stores no ORDER_LINE row",
       WithoutStatement("NEWORD2", "INSERT INTO ORDER_LINE"),
       {"order lines stored", "OL_I_ID sum", "OL_SUPPLY_W_ID sum", "OL_QUANTITY sum",
        "OL_AMOUNT sum", "S_YTD growth", "S_ORDER_CNT growth"}},
      {"Payment stores no HISTORY row",
       WithoutStatement("PAYMENT", "INSERT INTO HISTORY"),
       {"HISTORY rows", "H_AMOUNT growth", "payments dated in the run"}},
      // The carrier, kept from the order: the lines it delivered and their
      // credits count for orders with a carrier only.
      {"Delivery sets no carrier",
       Altered("DELIVERY",
               "UPDATE ORDERS SET O_CARRIER_ID = :O_CARRIER_ID\n"
               "        WHERE O_W_ID = :W_ID AND O_D_ID = :D_ID AND O_ID = :O_ID\n"
               "        RETURNING O_C_ID INTO :C_ID;",
               "SELECT O_C_ID FROM ORDERS\n"
               "        WHERE O_W_ID = :W_ID AND O_D_ID = :D_ID AND O_ID = :O_ID INTO :C_ID;"),
       {"carriers set", "delivery dates set", "amounts delivered", "O_CARRIER_ID sum",
        "delivered order numbers", "lines delivered in the run", "C_BALANCE by customer"}},
      {"Delivery leaves C_BALANCE alone",
       Altered("DELIVERY", "C_BALANCE = C_BALANCE + :AMOUNT,", ""),
       {"C_BALANCE growth", "C_BALANCE by customer"}},
      {"Payment leaves C_BALANCE alone",
       Altered("PAYMENT", "C_BALANCE = C_BALANCE - :H_AMOUNT,", ""),
       {"C_BALANCE growth", "C_BALANCE by customer"}},
      {"Payment leaves C_YTD_PAYMENT alone",
       Altered("PAYMENT", "C_YTD_PAYMENT = C_YTD_PAYMENT + :H_AMOUNT,", ""),
       {"C_YTD_PAYMENT growth"}},
      {"Payment leaves C_PAYMENT_CNT alone",
       Altered("PAYMENT", "C_PAYMENT_CNT = C_PAYMENT_CNT + 1,", ""),
       {"C_PAYMENT_CNT growth"}},
      {"Delivery leaves OL_DELIVERY_D alone",
       Altered("DELIVERY", "SET OL_DELIVERY_D = :NOW", "SET OL_DELIVERY_D = OL_DELIVERY_D"),
       {"delivery dates set", "amounts delivered", "lines delivered in the run"}},
      {"Delivery leaves C_DELIVERY_CNT alone",
       Altered("DELIVERY", "C_DELIVERY_CNT = C_DELIVERY_CNT + 1",
               "C_DELIVERY_CNT = C_DELIVERY_CNT"),
       {"C_DELIVERY_CNT growth"}},
      {"Delivery credits another customer",
       Altered("DELIVERY", "AND C_ID = :C_ID;", "AND C_ID = MOD(:C_ID, 3000) + 1;"),
       {"C_BALANCE by customer"}},
      {"HISTORY gets H_AMOUNT + 1, 1 in 50",
       "CREATE SEQUENCE TEST_EVERY;\n"
       "SET TERM ^ ;\n"
       "CREATE TRIGGER TEST_AMOUNT FOR HISTORY BEFORE INSERT AS\n"
       "BEGIN\n"
       // The 1st, 51st, 101st ... row: a short run changes one too.
       "  IF (MOD(NEXT VALUE FOR TEST_EVERY, 50) = 1) THEN NEW.H_AMOUNT = NEW.H_AMOUNT + 1;\n"
       "END^\n"
       "SET TERM ; ^\ncommit;",
       {"H_AMOUNT growth"}},
      {"New-Order leaves S_QUANTITY and S_YTD alone",
       Altered("NEWORD_STOCK",
               "S_QUANTITY = STOCK_AFTER(S_QUANTITY, :LINE_QUANTITY),\n"
               "          S_YTD = S_YTD + :LINE_QUANTITY,",
               ""),
       {"S_YTD growth"}},
      {"New-Order leaves S_ORDER_CNT alone",
       Altered("NEWORD_STOCK", "S_ORDER_CNT = S_ORDER_CNT + 1,", ""),
       {"S_ORDER_CNT growth"}},
      // The values written, one figure each.
      {"New-Order stores another customer",
       Altered("NEWORD1", ":W_ID, :C_ID, :O_ENTRY_D", ":W_ID, MOD(:C_ID, 3000) + 1, :O_ENTRY_D"),
       {"O_C_ID sum"}},
      // neword2 finds the last line by the count: it is told one less.
      {"New-Order stores O_OL_CNT + 1",
       Altered("NEWORD1", "0, :OL_CNT, :ALL_LOCAL", "0, :OL_CNT + 1, :ALL_LOCAL") + "\n" +
           Altered("NEWORD2", "OL_NUMBER = OL_CNT)", "OL_NUMBER = OL_CNT - 1)"),
       {"O_OL_CNT sum"}},
      // One warehouse has no remote line: every order is all-local.
      {"New-Order stores O_ALL_LOCAL 0",
       Altered("NEWORD1", "0, :OL_CNT, :ALL_LOCAL", "0, :OL_CNT, 0"),
       {"all-local orders"}},
      {"New-Order stores an old O_ENTRY_D",
       Altered("NEWORD1", "O_ENTRY_D = CURRENT_TIMESTAMP;",
               "O_ENTRY_D = TIMESTAMP '2000-01-01 00:00:00';"),
       {"orders entered in the run"}},
      {"New-Order stores another item",
       Altered("NEWORD2", ":OL_NUMBER, :I_ID, :SUPPLY_W_ID,",
               ":OL_NUMBER, MOD(:I_ID, 100000) + 1, :SUPPLY_W_ID,"),
       {"OL_I_ID sum"}},
      // The stock is still taken from the warehouse ordered from, as remote.
      {"New-Order stores another supplying warehouse",
       Altered("NEWORD2", ":I_ID, :SUPPLY_W_ID,\n", ":I_ID, :SUPPLY_W_ID + 1,\n") + "\n" +
           Altered("NEWORD_STOCK", "WHERE S_W_ID = :LINE_W_ID AND", "WHERE S_W_ID = :LINE_W_ID - 1 AND"),
       {"OL_SUPPLY_W_ID sum", "S_REMOTE_CNT growth"}},
      {"New-Order stores OL_QUANTITY + 1",
       Altered("NEWORD2", ":QUANTITY, :OL_AMOUNT, :DIST_INFO", ":QUANTITY + 1, :OL_AMOUNT, :DIST_INFO"),
       {"OL_QUANTITY sum", "S_YTD growth"}},
      {"New-Order stores OL_AMOUNT without the quantity",
       Altered("NEWORD2", "OL_AMOUNT = QUANTITY * I_PRICE;", "OL_AMOUNT = I_PRICE;"),
       {"OL_AMOUNT sum"}},
      {"Delivery stores another carrier than it was given",
       Altered("DELIVERY", "SET O_CARRIER_ID = :O_CARRIER_ID",
               "SET O_CARRIER_ID = MOD(:O_CARRIER_ID, 10) + 1"),
       {"O_CARRIER_ID sum"}},
      {"Delivery answers another order than it delivered",
       Altered("DELIVERY", "IF (D_ID = 1) THEN O_ID_01 = O_ID;", "IF (D_ID = 1) THEN O_ID_01 = O_ID + 1;"),
       {"delivered order numbers"}},
      {"Delivery takes the newest NEW_ORDER row",
       Altered("DELIVERY", "ORDER BY NO_O_ID\n", "ORDER BY NO_O_ID DESC\n"),
       {"oldest undelivered orders"}},
      {"Delivery stores an old OL_DELIVERY_D",
       Altered("DELIVERY", "SET OL_DELIVERY_D = :NOW",
               "SET OL_DELIVERY_D = TIMESTAMP '2000-01-01 00:00:00'"),
       {"lines delivered in the run"}},
      {"Payment stores an old H_DATE",
       Altered("PAYMENT", "H_DATE = CURRENT_TIMESTAMP;", "H_DATE = TIMESTAMP '2000-01-01 00:00:00';"),
       {"payments dated in the run"}},
  };
  // A run that measured nothing (on a busy machine the drivers may not
  // get a transaction in before the end: status 4, or "audit failed ...;
  // nothing measured" over a commit before the end), or one that ran none of
  // the transactions tampered with (its mix says so), never met the fault:
  // a failure of the test's setup, not of the audit. Such a case runs again,
  // longer, on a fresh copy; one that still has not met it fails as that.
  const size_t count = sizeof(kCases) / sizeof(kCases[0]);
  std::vector<int> statuses(count, 4);
  std::vector<std::string> outputs(count);
  const auto metTheFault = [&](size_t i) {
    const std::string& sql = kCases[i].m_Sql;
    const char* type = sql.find("PROCEDURE DELIVERY") != std::string::npos ? "delivery"
                       : sql.find("PROCEDURE PAYMENT") != std::string::npos ||
                               sql.find("FOR HISTORY") != std::string::npos
                           ? "payment"
                           : "new order";
    const std::string& output = outputs[i];
    return !output.empty() &&
           output.find("\nTransactions (all types) completed during measurement interval: 0\n") ==
               std::string::npos &&
           output.find("\n" + std::string(type) + "\t0\t") == std::string::npos;
  };
  for (const char* run : {kTamperedRun, "-T4 --run-ms=15000", "-T4 --run-ms=30000"}) {
    std::vector<size_t> pending;
    std::vector<std::string> commands;
    for (size_t i = 0; i < count; i++) {
      if (metTheFault(i)) continue;
      const std::string file = dir.File("case" + std::to_string(i) + ".fdb");
      ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
      IsqlQuery(file, kCases[i].m_Sql);
      pending.push_back(i);
      commands.push_back(Driver(run, file));
    }
    if (pending.empty()) break;
    std::vector<int> runStatuses;
    std::vector<std::string> runOutputs;
    RunInGroups(commands, &runStatuses, &runOutputs);
    for (size_t j = 0; j < pending.size(); j++) {
      statuses[pending[j]] = runStatuses[j];
      outputs[pending[j]] = runOutputs[j];
    }
  }
  for (size_t i = 0; i < count; i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.m_Name);
    const std::string& output = outputs[i];
    ASSERT_TRUE(metTheFault(i)) << "setup: a 30-second run measured nothing or none of the "
                                   "transactions tampered with, so the audit never met the fault\n"
                                << output;
    EXPECT_EQ(6, statuses[i]) << output;
    EXPECT_NE(std::string::npos,
              output.find("\nRun verdict: audit failed (the database does not match the "
                          "driver's counts)\n"))
        << output;
    EXPECT_NE(std::string::npos, output.find("\nAudit verdict: mismatch\n")) << output;
    std::set<std::string> mismatches;
    for (const char* name : kPairs) {
      const Pair pair = FindPair(output, name);
      ASSERT_TRUE(pair.m_Found) << name << "\n" << output;
      if (pair.m_Verdict == "mismatch") mismatches.insert(name);
    }
    EXPECT_EQ(c.m_Mismatches, mismatches) << output;
  }
}

// The values that only the rows can tell: one tampering per copy, a run,
// then database/check.sh, whose kit's own condition named must fail, alone,
// while the twelve of clause 3.3.2 hold.
TEST(AuditRunTest, EveryTamperingOfAWrittenValueFailsItsCheckCondition) {
  ScratchDir dir("audit-check");
  const struct {
    const char* m_Name;
    std::string m_Sql;
    const char* m_Condition;  // "" for none: the untampered copy
  } kCases[] = {
      {"untampered", "", ""},
      {"New-Order never refills S_QUANTITY",
       Altered("NEWORD_STOCK", "S_QUANTITY = STOCK_AFTER(S_QUANTITY, :LINE_QUANTITY)",
               "S_QUANTITY = S_QUANTITY - :LINE_QUANTITY"),
       "kit.1"},
      {"New-Order stores OL_AMOUNT without the quantity",
       Altered("NEWORD2", "OL_AMOUNT = QUANTITY * I_PRICE;", "OL_AMOUNT = I_PRICE;"), "kit.2"},
      {"New-Order stores another OL_DIST_INFO",
       Altered("NEWORD2", ":OL_AMOUNT, :DIST_INFO)", ":OL_AMOUNT, :I_NAME)"), "kit.3"},
      {"Payment stores H_DATA with one space",
       Altered("PAYMENT", "|| '    ' ||", "|| ' ' ||"), "kit.4"},
      {"Payment leaves a BC customer's C_DATA alone",
       Altered("PAYMENT", "C_DATA = IIF(C_CREDIT = 'BC',", "C_DATA = IIF(C_CREDIT = 'XX',"),
       "kit.5"},
  };
  std::vector<std::string> files, commands;
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); i++) {
    files.push_back(dir.File("case" + std::to_string(i) + ".fdb"));
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), files.back()));
    if (!kCases[i].m_Sql.empty()) IsqlQuery(files.back(), kCases[i].m_Sql);
    commands.push_back(Driver(kTamperedRun, files.back()) + " >/dev/null; " +
                       ShellQuote(SourcePath("database/check.sh")) + " " +
                       ShellQuote(files.back()));
  }
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  RunInGroups(commands, &statuses, &outputs);
  for (size_t i = 0; i < commands.size(); i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.m_Name);
    const std::string& output = outputs[i];
    const bool tampered = c.m_Condition[0] != '\0';
    EXPECT_EQ(tampered ? 1 : 0, statuses[i]) << output;
    EXPECT_NE(std::string::npos, output.find("\nconsistency check: all 12 conditions hold\n"))
        << output;
    std::set<std::string> failing;
    std::smatch m;
    const std::regex line("(kit\\.[0-9]+) +[^\n]*[^ ] +([0-9]+) violating\n");
    int conditions = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it, conditions++)
      if ((*it)[2] != "0") failing.insert((*it)[1]);
    EXPECT_EQ(5, conditions) << output;
    EXPECT_EQ(tampered ? std::set<std::string>{c.m_Condition} : std::set<std::string>(), failing)
        << output;
    EXPECT_NE(std::string::npos,
              output.find(tampered ? "\nkit's own conditions: 1 of 5 FAIL\n"
                                   : "\nkit's own conditions: all 5 hold\n"))
        << output;
  }
}

// A commit that a server kill cuts off: the copy's triggers make every
// commit of a transaction that writes spin for 2 s, so the kill lands inside
// one. The terminal cannot know whether the database kept it (almost always
// not; on a slow machine the kill may come just after the commit ended but
// before its answer reached the terminal): the block shows it as a commit of
// unknown outcome; every pair holds, or, kept by the database, is uncertain
// where the commit widened it.
TEST(AuditRunTest, ACommitCutOffByALostConnectionIsOfUnknownOutcome) {
  ScratchDir dir("audit-unknown");
  const std::string file = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), file));
  IsqlQuery(file,
            "SET TERM ^ ;\n"
            // Every transaction that writes (a New-Order's order, a Payment's
            // history row, a Delivery's removed new order) commits slowly, so
            // that the kill lands in a commit whichever card is under way.
            "CREATE TRIGGER TEST_PAID FOR HISTORY AFTER INSERT AS\n"
            "DECLARE SET_ INTEGER;\n"
            "BEGIN SET_ = RDB$SET_CONTEXT('USER_TRANSACTION', 'PAID', '1'); END^\n"
            "CREATE TRIGGER TEST_ORDERED FOR ORDERS AFTER INSERT AS\n"
            "DECLARE SET_ INTEGER;\n"
            "BEGIN SET_ = RDB$SET_CONTEXT('USER_TRANSACTION', 'PAID', '1'); END^\n"
            "CREATE TRIGGER TEST_DELIVERED FOR NEW_ORDER AFTER DELETE AS\n"
            "DECLARE SET_ INTEGER;\n"
            "BEGIN SET_ = RDB$SET_CONTEXT('USER_TRANSACTION', 'PAID', '1'); END^\n"
            "CREATE TRIGGER TEST_SLOW_COMMIT ON TRANSACTION COMMIT AS\n"
            "DECLARE T0 TIMESTAMP;\n"
            "BEGIN\n"
            "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'PAID') IS NOT NULL) THEN\n"
            "  BEGIN\n"
            "    T0 = CAST('NOW' AS TIMESTAMP);\n"
            "    WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 2000) DO\n"
            "      T0 = T0;\n"
            "  END\n"
            "END^\n"
            "SET TERM ; ^\ncommit;");
  PrivateServer server(dir.File("server"), PrivatePort(1));
  ASSERT_TRUE(server.Ok());
  int status = -1;
  std::string output;
  std::thread run([&] {
    status = RunCommand(Driver("-T1 --run-ms=7000", server.Database(file)), &output);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_TRUE(server.Kill());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(server.Start());
  run.join();
  // One failure among the few transactions of the run is more than 1 %.
  EXPECT_EQ(3, status) << output;
  // The commit cut off is that of whichever card ran at the kill; its work
  // widens the pairs it touches, and the database matches them with or
  // without it.
  int widened = 0;
  for (const char* name : kPairs) {
    const Pair pair = FindPair(output, name);
    ASSERT_TRUE(pair.m_Found) << name << "\n" << output;
    const bool isWidened = pair.m_Unknown != "0" && pair.m_Unknown != "0.00";
    widened += isWidened ? 1 : 0;
    // Kept by the database, the cut-off commit leaves its pairs uncertain.
    if (isWidened && pair.m_Verdict == "uncertain") continue;
    EXPECT_EQ("holds", pair.m_Verdict) << name << "\n" << AuditBlock(output) << output;
  }
  EXPECT_GT(widened, 0) << output;
  const std::string audit = AuditBlock(output);
  EXPECT_TRUE(std::regex_search(
      audit, std::regex("\nCommits of unknown outcome: 1\nAudit verdict: (holds|uncertain)\n$")))
      << audit << output;
}

}  // namespace
