// bench/BoundClient and bench/BoundSteps.sql against copies of the loaded
// normal-scale database of one warehouse: they run the driver's mix and count
// exactly the work the database shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string CopyOfNormal(const ScratchDir& dir) {
  const std::string copy = dir.File("copy.fdb");
  EXPECT_TRUE(CopyFile(NormalDatabasePath(), copy)) << NormalDatabasePath();
  return copy;
}

long long Count(const std::string& db, const char* table) {
  return IsqlScalar(db, std::string("SELECT COUNT(*) FROM ") + table + ";");
}

// The value of name=value in the client's output line, or -1.
long long Value(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return -1;
  return atoll(line.c_str() + at + name.size() + 2);
}

// Ten decks of the in-engine loop run exactly the deck's shares, and the
// orders and payments that the database gained are those it reports.
TEST(BoundTest, InEngineStepsRunTheDeckAndCountWhatCommitted) {
  ScratchDir dir("bound_steps");
  const std::string db = CopyOfNormal(dir);
  ASSERT_EQ(0, RunCommand("isql-fb -q -i " + ShellQuote(SourcePath("bench/BoundSteps.sql")) +
                          " " + ShellQuote(db)));
  const long long orders = Count(db, "ORDERS");
  const long long payments = Count(db, "HISTORY");
  std::istringstream row(IsqlQuery(
      db, "SET TRANSACTION READ COMMITTED NO RECORD_VERSION WAIT;\n"
          "EXECUTE PROCEDURE BOUND_STEPS (1, 1, 230);\nCOMMIT;"));
  long long new_orders = -1, transactions = -1, rollbacks = -1, failures = -1;
  row >> new_orders >> transactions >> rollbacks >> failures;
  EXPECT_EQ(100, new_orders);
  EXPECT_EQ(230, transactions);
  EXPECT_EQ(0, failures);
  EXPECT_LE(rollbacks, 10);
  EXPECT_EQ(orders + new_orders - rollbacks, Count(db, "ORDERS"));
  EXPECT_EQ(payments + 100, Count(db, "HISTORY"));
}

// The client counts the New-Orders that committed in its window and reports
// no failure; at most the card of each attachment that ends after the window
// commits uncounted.
TEST(BoundTest, ClientCountsWhatItCommits) {
  ScratchDir dir("bound_client");
  const std::string db = CopyOfNormal(dir);
  // Without forced writes two seconds hold enough New-Orders that some of
  // them roll back.
  ASSERT_EQ(0, RunCommand("gfix -write async " + ShellQuote(db)));
  const long long orders = Count(db, "ORDERS");
  std::string output;
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("BoundClient")) + " --database=" +
                              ShellQuote(db) + " --warehouses=1 --attachments=1 --warmup=0"
                              " --seconds=2",
                          &output))
      << output;
  EXPECT_EQ(0, Value(output, "failures")) << output;
  const long long committed = Value(output, "new_orders") - Value(output, "rollbacks");
  EXPECT_GT(Value(output, "rollbacks"), 0) << output;
  EXPECT_GT(committed, 0) << output;
  const long long gained = Count(db, "ORDERS") - orders;
  EXPECT_GE(gained, committed) << output;
  EXPECT_LE(gained, committed + 1) << output;
  EXPECT_GT(Value(output, "page_writes"), 0) << output;
}

}  // namespace
