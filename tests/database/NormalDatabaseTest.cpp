// The database scripts and procedures on the normal-scale database of one
// warehouse that the loader filled and finish.sh finished (CTest fixture
// normal_db); tests that change it work on a copy.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"

TEST(NormalDatabase, IsConsistentAndChecksInSeconds) {
  // Even a read-only check writes the header page of the file it attaches,
  // and other tests copy the shared file meanwhile: check a copy.
  ScratchDir dir("db-normal-check");
  const std::string db = dir.File("normal.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, RunScript("check.sh", db, &output)) << output;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(std::string::npos, output.find("all 12 conditions hold")) << output;
  EXPECT_LT(seconds, 60.0);
  RecordProperty("check_seconds", std::to_string(seconds));
}

// Deliveries that did not count in C_DELIVERY_CNT break 3.3.2.11 in every
// district, though every district still agrees with the others.
TEST(NormalDatabase, CheckFailsWhenDeliveriesAreNotCounted) {
  ScratchDir dir("db-normal-uncounted");
  const std::string db = dir.File("uncounted.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
  std::string output;
  ASSERT_EQ(0, RunSql(db,
                      "EXECUTE PROCEDURE DELIVERY (1, 4); COMMIT;\n"
                      "UPDATE CUSTOMER SET C_DELIVERY_CNT = 0; COMMIT;",
                      &output))
      << output;
  EXPECT_EQ(1, RunScript("check.sh", db, &output)) << output;
  const size_t at = output.find("3.3.2.11 ");
  ASSERT_NE(std::string::npos, at) << output;
  EXPECT_NE(std::string::npos, output.find(" 10 violating", at)) << output;
  EXPECT_NE(std::string::npos, output.find("1 of 12 conditions FAIL")) << output;
}

// Every procedure reaches its rows through an index: the attachment's table
// statistics show no sequential read of a benchmark table.
TEST(NormalDatabase, ProceduresReadNoTableSequentially) {
  ScratchDir dir("db-normal-plans");
  const std::string db = dir.File("plans.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
  const std::vector<Record> stats = ListQuery(
      db,
      "EXECUTE PROCEDURE NEWORD1 (1, 3, 5, 2, 1);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 3, 3001, 1, 77, 1, 5);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 3, 3001, 2, 78, 1, 4);\n"
      "EXECUTE PROCEDURE PAYMENT (1, 2, 1, 2, 0, 'BARBARBAR', 12.67);\n"
      "EXECUTE PROCEDURE PAYMENT (1, 2, 1, 2, 17, '', 100.00);\n"
      "EXECUTE PROCEDURE OSTAT1 (1, 3, 5, '');\n"
      "EXECUTE PROCEDURE OSTAT1 (1, 3, 0, 'OUGHTABLEPRES');\n"
      "EXECUTE PROCEDURE DELIVERY (1, 4);\n"
      "EXECUTE PROCEDURE SLEV (1, 3, 15);\n"
      "SELECT ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d FROM order_line "
      "WHERE ol_w_id=1 AND ol_d_id=3 AND ol_o_id=5;\n"
      "SELECT TRIM(T.MON$TABLE_NAME) AS TABLE_NAME, R.MON$RECORD_SEQ_READS AS SEQ_READS "
      "FROM MON$ATTACHMENTS A JOIN MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID "
      "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
      "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION "
      "AND T.MON$TABLE_NAME NOT STARTING WITH 'RDB$' "
      "AND T.MON$TABLE_NAME NOT STARTING WITH 'MON$';\n"
      "COMMIT;");
  int tables = 0;
  for (const Record& row : stats) {
    if (!row.count("TABLE_NAME")) continue;
    ++tables;
    EXPECT_EQ("0", row.at("SEQ_READS")) << row.at("TABLE_NAME");
  }
  EXPECT_GE(tables, 8);
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", db, &output)) << output;
}

// Once finished, a second load of the same warehouse is refused before it
// stores a row.
TEST(NormalDatabase, ASecondLoadIsRefused) {
  ScratchDir dir("db-normal-reload");
  const std::string db = dir.File("reload.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
  const long long items = IsqlScalar(db, "SELECT COUNT(*) FROM ITEM;");
  std::string output;
  EXPECT_NE(0, RunCommand(ShellQuote(ProgramPath("quarfill")) + " -W1 -titem -tcustomer -D" +
                              ShellQuote(db),
                          &output));
  EXPECT_NE(std::string::npos, output.find("Error, table ITEM already holds items")) << output;
  EXPECT_EQ(items, IsqlScalar(db, "SELECT COUNT(*) FROM ITEM;"));
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM WAREHOUSE;"));
}
