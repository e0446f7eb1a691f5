// The whole-number query of the kit's own readings against a real embedded
// database (an empty benchmark database made by create.sh): a cursor with
// parameters, a statement of one row or none, an EXECUTE BLOCK, and what it
// refuses.
#include "common/db/Query.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <memory>
#include <string>

#include "common/db/Attachment.h"
#include "common/db/Statement.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"
#include "tests/support/TestSupport.h"

namespace {

// Three rows, 1 to 3, from the system table of one row.
const char kRows[] =
    "(select 1 r from rdb$database union all select 2 from rdb$database "
    "union all select 3 from rdb$database)";

// One database serves the whole suite, while each test has its own attachment and transaction. The
// transaction is rolled back at the end, so no test sees the changes of another.
class QueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Dir.reset(new ScratchDir("query"));
    std::string output;
    ASSERT_TRUE(CreateDatabase(s_Dir->File("empty.fdb"), &output)) << output;
  }
  static void TearDownTestSuite() { s_Dir.reset(); }

  void SetUp() override {
    // Each API call overwrites the status, so it is checked into m_Diag before the next call.
    ISC_STATUS status[ISC_STATUS_LENGTH];
    const std::string path = s_Dir->File("empty.fdb");
    // A name length of 0 means the path ends at its NUL.
    isc_attach_database(status, 0, path.c_str(), &m_Db, 0, nullptr);
    ASSERT_TRUE(CheckStatus(&m_Diag, status)) << m_Diag.m_Text;
    isc_start_transaction(status, &m_Txn, 1, &m_Db, kSnapshotRead.m_Length, kSnapshotRead.m_Bytes);
    ASSERT_TRUE(CheckStatus(&m_Diag, status)) << m_Diag.m_Text;
  }

  // This runs even when SetUp stopped half way, so a handle is released only if it is not 0. The
  // transaction goes first because an attachment with an active transaction cannot be detached.
  void TearDown() override {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    if (m_Txn != 0) isc_rollback_transaction(status, &m_Txn);
    if (m_Db != 0) isc_detach_database(status, &m_Db);
  }

  static std::unique_ptr<ScratchDir> s_Dir;
  // The API requires both handles to be 0 before they are opened.
  isc_db_handle m_Db = 0;
  isc_tr_handle m_Txn = 0;
  Diag m_Diag;
};

std::unique_ptr<ScratchDir> QueryTest::s_Dir;

TEST_F(QueryTest, ACursorTakesItsParametersAndReadsNullAsZero) {
  Query query;
  // nullif makes the second column null for r = 2, so a factor of 7 gives 7, null, 21. The cast
  // gives the first parameter a type; the second is the highest r to return.
  const std::string sql = std::string("select r, nullif(r, 2) * cast(? as bigint) from ") + kRows +
                          " where r <= ? order by r";
  ASSERT_TRUE(query.Prepare(&m_Db, &m_Txn, sql.c_str(), &m_Diag)) << m_Diag.m_Text;
  // Opened twice: the second opening closes the first cursor.
  for (const int64_t factor : {7, 11}) {
    ASSERT_TRUE(query.Open(&m_Txn, {factor, 3}, &m_Diag)) << m_Diag.m_Text;
    bool eof = false;
    for (int r = 1; r <= 3; r++) {
      ASSERT_TRUE(query.Fetch(&eof, &m_Diag)) << m_Diag.m_Text;
      ASSERT_FALSE(eof) << r;
      EXPECT_EQ(r, query.Column(0));
      EXPECT_EQ(r == 2, query.IsNull(1)) << r;
      EXPECT_EQ(r == 2 ? 0 : r * factor, query.Column(1)) << r;
    }
    // The end of the rows is no error: Fetch still succeeds and reports it through eof.
    ASSERT_TRUE(query.Fetch(&eof, &m_Diag)) << m_Diag.m_Text;
    EXPECT_TRUE(eof);
  }
}

TEST_F(QueryTest, RunReadsOneRowAndLeavesEveryColumnNullWithoutOne) {
  struct Case {
    const char* m_Sql;
    int64_t m_Input;
    bool m_Null;  // the first column
    int64_t m_Value;
  };
  // For r > 1 this aggregate gives a single row, with count 2 and maximum 3.
  const std::string count = std::string("select count(*), max(r) from ") + kRows + " where r > ?";
  // The second column lets the test see that every column turns null, not just the first.
  const std::string none = std::string("select r, r from ") + kRows + " where r = ?";
  // The rows point into count and none, which must stay unchanged while the loop runs.
  const Case kCases[] = {
      {count.c_str(), 1, false, 2},
      {none.c_str(), 3, false, 3},
      // No row: what a row of an earlier Run left is not read again.
      {none.c_str(), 4, true, 0},
      {"execute block (a bigint = ?) returns (b bigint) as begin b = a + 1; suspend; end", 41,
       false, 42},
  };
  for (const Case& c : kCases) {
    Query query;
    ASSERT_TRUE(query.Prepare(&m_Db, &m_Txn, c.m_Sql, &m_Diag)) << c.m_Sql << m_Diag.m_Text;
    // The first Run asks for 3 and finds it; the next asks for 4 and finds nothing. The columns
    // must then read as null and 0, not as the 3 left behind.
    if (c.m_Null) {
      ASSERT_TRUE(query.Run(&m_Txn, {c.m_Input - 1}, &m_Diag)) << m_Diag.m_Text;
    }
    ASSERT_TRUE(query.Run(&m_Txn, {c.m_Input}, &m_Diag)) << c.m_Sql << m_Diag.m_Text;
    EXPECT_EQ(c.m_Null, !query.HasRow()) << c.m_Sql;
    EXPECT_EQ(c.m_Null, query.IsNull(0)) << c.m_Sql;
    EXPECT_EQ(c.m_Null ? 0 : c.m_Value, query.Column(0)) << c.m_Sql;
    if (c.m_Null) {
      EXPECT_TRUE(query.IsNull(1)) << c.m_Sql;
    }
  }
}

TEST_F(QueryTest, RefusesWhatItCannotBind) {
  Query bad;
  EXPECT_FALSE(bad.Prepare(&m_Db, &m_Txn, "select nothing from nowhere", &m_Diag));
  // The server's own message has to arrive in m_Diag, not just a failure.
  EXPECT_NE(std::string::npos, std::string(m_Diag.m_Text).find("SQL CODE = -204")) << m_Diag.m_Text;
  Query wide;
  // Seven columns are one over the limit, and Prepare already refuses them.
  EXPECT_FALSE(wide.Prepare(&m_Db, &m_Txn, "select 1, 2, 3, 4, 5, 6, 7 from rdb$database", &m_Diag));
  EXPECT_NE(std::string::npos, std::string(m_Diag.m_Text).find("more than 6 columns")) << m_Diag.m_Text;
  Query two;
  ASSERT_TRUE(two.Prepare(&m_Db, &m_Txn, "select 1 from rdb$database where cast(? as bigint) = cast(? as bigint)", &m_Diag))
      << m_Diag.m_Text;
  // Too few and too many values are both refused. The whole text is compared, so the second
  // message must replace the first.
  EXPECT_FALSE(two.Run(&m_Txn, {1}, &m_Diag));
  EXPECT_STREQ("1 values for 2 parameters\n", m_Diag.m_Text);
  EXPECT_FALSE(two.Open(&m_Txn, {1, 2, 3}, &m_Diag));
  EXPECT_STREQ("3 values for 2 parameters\n", m_Diag.m_Text);
}

// The attachments of the database as the engine lists them, read in a
// transaction of its own (a snapshot would keep its first answer).
int64_t Attachments(isc_db_handle* db) {
  Diag diag;
  Transaction txn;
  Query count;
  if (!txn.Start(db, kReadCommittedRead, &diag) ||
      !count.Prepare(db, txn.Handle(), "select count(*) from mon$attachments", &diag) ||
      !count.Run(txn.Handle(), {}, &diag))
    return -1;
  return count.Column(0);
}

TEST_F(QueryTest, AnAttachmentDetachesItselfAndADdlStatementRuns) {
  const int64_t before = Attachments(&m_Db);
  {
    Attachment other;
    ASSERT_TRUE(other.Attach(s_Dir->File("empty.fdb"), &m_Diag)) << m_Diag.m_Text;
    EXPECT_EQ(before + 1, Attachments(&m_Db));
    // A statement without columns or parameters, as parallel-ddl runs them.
    Transaction ddl;
    Query create;
    ASSERT_TRUE(ddl.Start(other.Handle(), kDdlWrite, &m_Diag)) << m_Diag.m_Text;
    ASSERT_TRUE(create.Prepare(other.Handle(), ddl.Handle(), "create sequence query_test_seq", &m_Diag))
        << m_Diag.m_Text;
    EXPECT_TRUE(create.Run(ddl.Handle(), {}, &m_Diag)) << m_Diag.m_Text;
  }
  EXPECT_EQ(before, Attachments(&m_Db));
}

}  // namespace

// Text columns read as texts of their own length, CHAR and VARCHAR alike,
// beside a number; a statement without columns runs.
TEST_F(QueryTest, TextColumnsAndAStatementWithoutColumns) {
  Query query;
  const std::string sql = std::string("select '3.3.2.' || r || '|a name|' || (r * 10), r, ") +
                          "cast('ab' as char(4)), cast(null as varchar(8)) from " + kRows +
                          " order by r";
  ASSERT_TRUE(query.Prepare(&m_Db, &m_Txn, sql.c_str(), &m_Diag)) << m_Diag.m_Text;
  ASSERT_TRUE(query.Open(&m_Txn, {}, &m_Diag)) << m_Diag.m_Text;
  bool eof = false;
  for (int r = 1; r <= 3; r++) {
    ASSERT_TRUE(query.Fetch(&eof, &m_Diag)) << m_Diag.m_Text;
    ASSERT_FALSE(eof) << r;
    EXPECT_EQ("3.3.2." + std::to_string(r) + "|a name|" + std::to_string(r * 10), query.Text(0));
    EXPECT_EQ(0, query.Column(0));
    EXPECT_EQ(r, query.Column(1));
    EXPECT_EQ("", query.Text(1));
    EXPECT_EQ("ab  ", query.Text(2));
    EXPECT_TRUE(query.IsNull(3));
    EXPECT_EQ("", query.Text(3));
  }
  Query block;
  ASSERT_TRUE(block.Prepare(&m_Db, &m_Txn, "execute block as begin end", &m_Diag)) << m_Diag.m_Text;
  EXPECT_TRUE(block.Run(&m_Txn, {}, &m_Diag)) << m_Diag.m_Text;
}
