// database/create.sh, finish.sh and check.sh on real embedded databases.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the database scripts and judges them by exit status, printed text and what the system
// tables hold afterwards. The tests follow the scripts' working order: create.sh makes the tables
// without the benchmark keys, rows go in, finish.sh builds the keys and sets the forced writes,
// and check.sh tests the twelve conditions on the data. For check.sh the tests tell three results
// apart: 0 when the conditions hold, 1 when some are violated, 2 when the database cannot be read.
// Databases that a test makes or damages live in its own scratch directory, so tests share no
// changed state. ReadFile returns the exact bytes for comparison, and an empty string if the file
// cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Written in upper case because Firebird stores unquoted identifiers that way, and the lookup in
// RDB$RELATIONS compares the stored text exactly.
const char* const kTables[] = {"ITEM",     "WAREHOUSE", "DISTRICT",  "STOCK",     "CUSTOMER",
                               "HISTORY",  "ORDERS",    "NEW_ORDER", "ORDER_LINE"};

// The clauses check.sh reports violated (a line without " 0 violating").
std::set<int> ViolatedClauses(const std::string& output) {
  std::set<int> violated;
  for (int clause = 1; clause <= 12; ++clause) {
    const std::string tag = "3.3.2." + std::to_string(clause) + " ";
    const size_t at = output.find(tag);
    // A clause that was not printed counts as not violated, so empty output gives an empty set.
    // Callers therefore have to test the exit status as well.
    if (at == std::string::npos) continue;
    // The search stays within the clause's own line. The blank before the 0 matters: without it
    // "10 violating" would pass as "0 violating". On a last line without a newline, find gives
    // npos and substr simply takes the rest.
    if (output.substr(at, output.find('\n', at) - at).find(" 0 violating") == std::string::npos)
      violated.insert(clause);
  }
  return violated;
}

}  // namespace

TEST(CreateScript, MakesEveryTableAndProcedureInDialect3) {
  ScratchDir dir("db-create");
  const std::string db = dir.File("new.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;

  for (const char* table : kTables) {
    EXPECT_EQ(1, IsqlScalar(db, std::string("SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                                            "RDB$RELATION_NAME = '") +
                                    table + "';"))
        << table;
  }
  // The nine benchmark tables and the loads' claims (LOAD_CLAIM).
  EXPECT_EQ(10, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE "
                               "COALESCE(RDB$SYSTEM_FLAG, 0) = 0;"));
  // Procedure names are unique in a database, so a count of 6 over six names means that each one
  // exists.
  EXPECT_EQ(6, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN "
                              "('NEWORD1', 'NEWORD2', 'PAYMENT', 'OSTAT1', 'DELIVERY', 'SLEV');"));
  // Every column is NOT NULL: the driver has no null indicators.
  EXPECT_EQ(0, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS F JOIN RDB$RELATIONS R "
                              "ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
                              "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
                              "AND F.RDB$NULL_FLAG IS NULL;"));
  EXPECT_EQ(3, IsqlScalar(db, "SELECT MON$SQL_DIALECT FROM MON$DATABASE;"));
  EXPECT_EQ(8192, IsqlScalar(db, "SELECT MON$PAGE_SIZE FROM MON$DATABASE;"));
  // The load runs with forced writes off; finish.sh sets the state chosen.
  EXPECT_EQ(0, IsqlScalar(db, "SELECT MON$FORCED_WRITES FROM MON$DATABASE;"));
  // The choice travels from create.sh to finish.sh as text in the database's own description. That
  // column is a blob, hence the cast before comparing.
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$DATABASE WHERE CAST(RDB$DESCRIPTION AS "
                              "VARCHAR(100)) = 'forced writes after finish.sh: on';"));
  // The keys of the benchmark tables come with finish.sh; LOAD_CLAIM needs its
  // own from the start.
  EXPECT_EQ(0, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                              "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                              "AND RDB$RELATION_NAME <> 'LOAD_CLAIM';"));
}

TEST(CreateScript, RefusesAnExistingDatabaseAndTouchesNothing) {
  ScratchDir dir("db-create-twice");
  const std::string db = dir.File("twice.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  ASSERT_EQ(0, RunSql(db, "INSERT INTO ITEM VALUES (1, 1, 'n', 1.00, 'd'); COMMIT;", &output))
      << output;
  // Taken after the insert is committed, so the row is part of the bytes that the refused second
  // run must leave as they are.
  const std::string before = ReadFile(db);

  EXPECT_FALSE(CreateDatabase(db, &output));
  EXPECT_NE(std::string::npos, output.find("already exists")) << output;
  EXPECT_EQ(before, ReadFile(db));
  // Asked only after the bytes are compared, because this query opens the database and may itself
  // change the file.
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM ITEM;"));

  // Any file at that path is left alone, database or not.
  const std::string text = dir.File("notes.txt");
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // create.sh looks at it.
  std::ofstream(text) << "not a database\n";
  EXPECT_FALSE(CreateDatabase(text, &output));
  EXPECT_EQ("not a database\n", ReadFile(text));
}

TEST(CreateScript, TakesNamesWithQuotesAndBlanks) {
  ScratchDir dir("db-create-quote");
  // Holds a single quote, double quotes and blanks: the first ends an SQL string literal, and all
  // of them are special to the shell, so each layer that passes the name on has to quote it.
  const std::string db = dir.File("it's a \"test\" db.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  struct stat info;
  // Looks for the file under the literal name, which would fail if the name had been cut at a
  // quote or a blank.
  EXPECT_EQ(0, stat(db.c_str(), &info));
  EXPECT_EQ(6, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN "
                              "('NEWORD1', 'NEWORD2', 'PAYMENT', 'OSTAT1', 'DELIVERY', 'SLEV');"));
}

TEST(CreateScript, WantsExactlyOneName) {
  std::string output;
  // Calls the script directly because CreateDatabase takes a path, and here no name at all is to
  // be given.
  EXPECT_NE(0, RunCommand(ShellQuote(SourcePath("database/create.sh")), &output));
  EXPECT_NE(std::string::npos, output.find("usage")) << output;
}

// Every page size create.sh offers is one Firebird 3.0 makes; a larger one is
// refused before anything is made.
TEST(CreateScript, MakesThePageSizesItOffersAndRefusesOthers) {
  ScratchDir dir("db-create-page-size");
  // The refused sizes fail for different reasons: 32768 is a power of two but above Firebird 3.0's
  // largest page, while 1000 is no page size at all.
  const struct {
    const char* m_Size;
    bool m_Made;
  } cases[] = {{"4096", true}, {"16384", true}, {"32768", false}, {"1000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Size);
    const std::string db = dir.File(std::string("p") + c.m_Size + ".fdb");
    std::string output;
    // Written in front of the command, the variable holds for this one run and does not carry over
    // to the next case.
    const int status = RunCommand(std::string("KIT_PAGE_SIZE=") + c.m_Size + " " +
                                      ShellQuote(SourcePath("database/create.sh")) + " " +
                                      ShellQuote(db),
                                  &output);
    struct stat info;
    if (c.m_Made) {
      ASSERT_EQ(0, status) << output;
      EXPECT_EQ(atoi(c.m_Size), IsqlScalar(db, "SELECT MON$PAGE_SIZE FROM MON$DATABASE;"));
    } else {
      // The exact status 2, together with the message, tells a refused setting from a creation
      // that was tried and failed.
      EXPECT_EQ(2, status) << output;
      EXPECT_NE(std::string::npos, output.find("KIT_PAGE_SIZE must be")) << output;
      EXPECT_NE(0, stat(db.c_str(), &info));
    }
  }
}

TEST(FinishScript, BuildsTheKeysOnceAndTheyRefuseDuplicates) {
  ScratchDir dir("db-finish");
  const std::string db = dir.File("finish.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  // Goes in before the keys exist, so finish.sh has to build PK_ITEM over a stored row. The same
  // row is what the duplicate below collides with.
  ASSERT_EQ(0, RunSql(db, "INSERT INTO ITEM VALUES (1, 1, 'n', 1.00, 'd'); COMMIT;", &output));

  ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
  // The keys of the eight keyed benchmark tables; LOAD_CLAIM has its own from create.sh.
  EXPECT_EQ(8, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                              "WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                              "AND RDB$RELATION_NAME <> 'LOAD_CLAIM';"));
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$INDICES WHERE "
                              "RDB$INDEX_NAME = 'CUSTOMER_LAST';"));
  // Index type 1 is a descending index in Firebird, so an ascending ORDERS_CUSTOMER would give 0
  // here.
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$INDICES WHERE "
                              "RDB$INDEX_NAME = 'ORDERS_CUSTOMER' AND RDB$INDEX_TYPE = 1;"));

  // Once finished, a row that violates a key is refused.
  EXPECT_NE(0, RunSql(db, "INSERT INTO ITEM VALUES (1, 2, 'm', 2.00, 'e'); COMMIT;", &output));
  // The second row differs from the first in all values but the leading 1. The constraint's name
  // in the error shows that the key refused it and not, say, a malformed statement.
  EXPECT_NE(std::string::npos, output.find("PK_ITEM")) << output;

  // A second run has nothing to do.
  ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("finished already")) << output;
}

// A second finish.sh has nothing to do also where the names of the
// database's constraints fill more than a pipe holds (here 6400 NOT NULL
// constraints of other tables): looking a key up among them must not take an
// early end of the lookup for a key that is missing.
TEST(FinishScript, RunsAgainHarmlesslyAmongManyConstraints) {
  ScratchDir dir("db-finish-many");
  const std::string db = dir.File("many.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  std::string sql;
  for (int table = 0; table < 400; table++) {
    sql += "CREATE TABLE EXTRA_" + std::to_string(table) + " (";
    for (int column = 0; column < 16; column++)
      sql += std::string(column ? ", " : "") + "C" + std::to_string(column) + " INTEGER NOT NULL";
    sql += ");\n";
  }
  ASSERT_EQ(0, RunSql(db, sql + "COMMIT;", &output)) << output;
  ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
  ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
  EXPECT_NE(std::string::npos, output.find("finished already")) << output;
}

// Forced writes after create.sh (off for the load) and after finish.sh (the
// state chosen at create), and the note between them.
TEST(FinishScript, SetsTheForcedWritesChosenAtCreate) {
  struct Case {
    const char* m_Choice;  // KIT_FORCED_WRITES; empty: not set
    int m_After;
  };
  // Leaving the choice out must give the same result as "on"; only "off" keeps the state used for
  // the load.
  const Case kCases[] = {{"", 1}, {"on", 1}, {"off", 0}};
  ScratchDir dir("db-finish-writes");
  for (const Case& c : kCases) {
    // Each case needs a file of its own, since create.sh refuses a path that exists. The empty
    // choice gives "writes-.fdb".
    const std::string db = dir.File(std::string("writes-") + c.m_Choice + ".fdb");
    std::string output;
    const std::string env = *c.m_Choice ? std::string("KIT_FORCED_WRITES=") + c.m_Choice + " " : "";
    ASSERT_EQ(0, RunCommand(env + ShellQuote(SourcePath("database/create.sh")) + " " +
                                ShellQuote(db),
                            &output))
        << output;
    EXPECT_EQ(0, IsqlScalar(db, "SELECT MON$FORCED_WRITES FROM MON$DATABASE;")) << c.m_Choice;
    ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
    EXPECT_EQ(c.m_After, IsqlScalar(db, "SELECT MON$FORCED_WRITES FROM MON$DATABASE;"))
        << c.m_Choice;
    EXPECT_NE(std::string::npos, output.find("flushed to the disk")) << output;
    // finish.sh must clear the note once it has applied it; RDB$DATABASE has a single row, so 1
    // means that the description is null.
    EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$DATABASE "
                                "WHERE RDB$DESCRIPTION IS NULL;"));
    // The note is spent: a later change of the user's own stays.
    ASSERT_EQ(0, RunCommand("gfix -write async " + ShellQuote(db), &output)) << output;
    // With the choice "on" the state goes 1 after the first run, 0 after gfix, and must still be 0
    // after this run. A note left in place would turn it back to 1.
    ASSERT_EQ(0, RunScript("finish.sh", db, &output)) << output;
    EXPECT_EQ(0, IsqlScalar(db, "SELECT MON$FORCED_WRITES FROM MON$DATABASE;"));
  }
  std::string output;
  EXPECT_NE(0, RunCommand("KIT_FORCED_WRITES=maybe " + ShellQuote(SourcePath("database/create.sh")) +
                              " " + ShellQuote(dir.File("maybe.fdb")),
                          &output));
  EXPECT_NE(std::string::npos, output.find("KIT_FORCED_WRITES")) << output;
}

TEST(FinishScript, FailsWhenTheLoadedRowsViolateAKey) {
  ScratchDir dir("db-finish-dup");
  const std::string db = dir.File("dup.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  // Both rows are accepted because ITEM has no key yet; the duplicate only comes to light when
  // finish.sh builds it.
  ASSERT_EQ(0, RunSql(db,
                      "INSERT INTO ITEM VALUES (1, 1, 'n', 1.00, 'd');"
                      "INSERT INTO ITEM VALUES (1, 1, 'n', 1.00, 'd'); COMMIT;",
                      &output));
  EXPECT_NE(0, RunScript("finish.sh", db, &output));
  EXPECT_NE(std::string::npos, output.find("PK_ITEM")) << output;
}

// finish.sh run from a copy of database/ with no build tree beside it, as
// benchmark.sh runs it with a BUILD_DIR elsewhere: it finds parallel-ddl in
// that build tree, and without one names every place it looked.
TEST(FinishScript, FindsItsHelperInTheBuildTreeNamedAndSaysWhereItLooked) {
  ScratchDir dir("db-finish-helper");
  const std::string copy = dir.File("kit");
  std::string output;
  ASSERT_EQ(0, RunCommand("mkdir " + ShellQuote(copy) + " && cp -r " +
                              ShellQuote(SourcePath("database")) + " " + ShellQuote(copy),
                          &output))
      << output;
  const std::string db = dir.File("helper.fdb");
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  const std::string script = ShellQuote(copy + "/database/finish.sh") + " " + ShellQuote(db);
  struct Case {
    std::string m_Env;
    int m_Status;
    std::vector<std::string> m_Said;
  } cases[] = {
      // Nothing names a build tree: the message lists the places, one of them
      // the build folder beside the copy.
      {"", 2, {"parallel-ddl was not found in", copy + "/build/bin/parallel-ddl", "on the PATH",
               "--target kit-programs"}},
      {"BUILD_DIR=" + ShellQuote(BinaryDir()) + " ", 0, {"built "}},
  };
  for (const Case& c : cases) {
    const int status = RunCommand("env -u KIT_BIN_DIR " + c.m_Env + script, &output);
    EXPECT_EQ(c.m_Status, status) << c.m_Env << output;
    for (const std::string& said : c.m_Said)
      EXPECT_NE(std::string::npos, output.find(said)) << c.m_Env << " lacks " << said << output;
  }
}

TEST(CheckScript, PassesOnTheFixture) {
  std::string output;
  ASSERT_EQ(0, RunScript("check.sh", FixtureTemplate(), &output)) << output;
  // The closing summary alone would not show that each condition was reported, so each clause's
  // line is looked for as well.
  for (int clause = 1; clause <= 12; ++clause) {
    const std::string tag = "3.3.2." + std::to_string(clause) + " ";
    EXPECT_NE(std::string::npos, output.find(tag)) << tag << "\n" << output;
  }
  EXPECT_NE(std::string::npos, output.find("all 12 conditions hold")) << output;
}

// Each way of breaking the data makes the named conditions fail, and only the
// conditions that it breaks.
TEST(CheckScript, FailsOnInconsistentDatabases) {
  // The clauses are the exact set expected to fail: the loop below also requires every other
  // clause to hold.
  struct Breakage {
    const char* sql;
    std::vector<int> clauses;
  };
  // The first case shows how the sets come about: W_YTD grows by 1 while D_YTD and HISTORY stay,
  // so the comparisons of W_YTD with the districts (1) and with the history (8) fail. Clause 9
  // compares D_YTD with the history and still holds.
  const Breakage breakages[] = {
      {"UPDATE WAREHOUSE SET W_YTD = W_YTD + 1 WHERE W_ID = 2;", {1, 8}},
      {"UPDATE DISTRICT SET D_NEXT_O_ID = 5 WHERE D_W_ID = 1 AND D_ID = 3;", {2}},
      {"DELETE FROM NEW_ORDER WHERE NO_W_ID = 1 AND NO_D_ID = 4 AND NO_O_ID = 3;", {2, 5, 11}},
      {"INSERT INTO NEW_ORDER VALUES (1, 6, 2); "
       "DELETE FROM NEW_ORDER WHERE NO_W_ID = 2 AND NO_D_ID = 6 AND NO_O_ID = 2;",
       {3, 5}},
      {"DELETE FROM ORDER_LINE WHERE OL_W_ID = 2 AND OL_D_ID = 7 AND OL_O_ID = 2 "
       "AND OL_NUMBER = 3;",
       {4, 6}},
      {"UPDATE ORDER_LINE SET OL_DELIVERY_D = TIMESTAMP '2021-01-01 00:00:00' "
       "WHERE OL_W_ID = 1 AND OL_D_ID = 5 AND OL_O_ID = 2 AND OL_NUMBER = 1;",
       {7, 10, 12}},
      {"UPDATE HISTORY SET H_AMOUNT = 11.00 WHERE H_W_ID = 1 AND H_D_ID = 9 AND H_C_ID = 2;",
       {8, 9, 10}},
      {"UPDATE CUSTOMER SET C_BALANCE = C_BALANCE - 1 WHERE C_W_ID = 2 AND C_D_ID = 2 "
       "AND C_ID = 3;",
       {10, 12}},
      {"UPDATE CUSTOMER SET C_DELIVERY_CNT = 2 WHERE C_W_ID = 2 AND C_D_ID = 8 AND C_ID = 1;",
       {11}},
      {"UPDATE CUSTOMER SET C_DELIVERY_CNT = 0;", {11}},
  };
  ScratchDir dir("db-check-broken");
  int index = 0;
  for (const Breakage& breakage : breakages) {
    // Each breakage starts from a fresh copy of the fixture, so damage from one case cannot add
    // clauses to the next.
    const std::string db = dir.File("broken" + std::to_string(++index) + ".fdb");
    CopyFixture(db);
    std::string output;
    // Without the COMMIT, the change would not be visible to check.sh, which reads through its own
    // connection.
    ASSERT_EQ(0, RunSql(db, std::string(breakage.sql) + " COMMIT;", &output)) << output;
    EXPECT_EQ(1, RunScript("check.sh", db, &output)) << breakage.sql << "\n" << output;
    for (int clause = 1; clause <= 12; ++clause) {
      const std::string tag = "3.3.2." + std::to_string(clause) + " ";
      const size_t at = output.find(tag);
      // Stricter than ViolatedClauses: a clause missing from the output fails the test here and
      // does not pass as one that holds.
      ASSERT_NE(std::string::npos, at) << output;
      const std::string line = output.substr(at, output.find('\n', at) - at);
      bool expected = false;
      for (int c : breakage.clauses) expected = expected || c == clause;
      // Compares both ways. With {1, 8}, clause 1 must lack " 0 violating" and clause 2 must have
      // it, so both a missed violation and a false alarm fail.
      EXPECT_EQ(expected, line.find(" 0 violating") == std::string::npos)
          << breakage.sql << "\n" << line;
    }
    EXPECT_NE(std::string::npos, output.find("FAIL")) << output;
  }
}

// A fresh tiny load is consistent as the loader writes it: 3.3.2.11 expects 0
// delivered orders, and W_YTD and D_YTD (written at their normal-scale values)
// stand above the tiny history by a fixed amount. A Payment keeps that;
// money that reaches W_YTD and D_YTD without a HISTORY row does not.
TEST(CheckScript, HoldsOnATinyLoadAndStillSeesItsYearToDateMoney) {
  ScratchDir dir("db-check-tiny");
  const std::string db = dir.File("tiny.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  ASSERT_EQ(0, RunCommand(ShellQuote(ProgramPath("quarfill")) + " -W1 -c1 -D" + ShellQuote(db),
                          &output))
      << output;
  EXPECT_EQ(0, RunScript("check.sh", db, &output)) << output;
  // Only meaningful together with the status above, since output without any clause lines would
  // also give an empty set.
  EXPECT_EQ(std::set<int>{}, ViolatedClauses(output)) << output;

  // The payment of 12.34 raises W_YTD, D_YTD and the history's total alike, so the distance
  // between them stays as loaded.
  ASSERT_EQ(0, RunSql(db, "EXECUTE PROCEDURE PAYMENT (1, 3, 1, 3, 7, '', 12.34); COMMIT;",
                      &output))
      << output;
  EXPECT_EQ(0, RunScript("check.sh", db, &output)) << output;

  // Raising the warehouse and one of its districts by the same 1 keeps clause 1 true. Only the
  // comparisons with HISTORY, which gets no row, can notice: 8 for the warehouse and 9 for the
  // district.
  ASSERT_EQ(0, RunSql(db,
                      "UPDATE WAREHOUSE SET W_YTD = W_YTD + 1 WHERE W_ID = 1; "
                      "UPDATE DISTRICT SET D_YTD = D_YTD + 1 WHERE D_W_ID = 1 AND D_ID = 5; "
                      "COMMIT;",
                      &output))
      << output;
  EXPECT_EQ(1, RunScript("check.sh", db, &output)) << output;
  // The parentheses around the set are needed: the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ((std::set<int>{8, 9}), ViolatedClauses(output)) << output;
}

TEST(CheckScript, ReportsADatabaseItCannotRead) {
  ScratchDir dir("db-check-missing");
  std::string output;
  // The file is not created, so this must end with 2 and not 1, which would claim that the data
  // was read and found inconsistent.
  EXPECT_EQ(2, RunScript("check.sh", dir.File("missing.fdb"), &output)) << output;
}
