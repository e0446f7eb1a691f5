// The statement layer and the terminal's preparation against a real embedded
// database: a copy of the loaded normal-scale database of the test run.
#include "common/db/Statement.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "tests/support/TestSupport.h"

namespace {


// Each test works on its own copy of the loaded database, so what one commits or drops never
// reaches another. The attachment handle lives in m_Session and the tests' statements are
// initialised with its address, so it has to stay in place while they are in use.
class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir.reset(new ScratchDir("statement"));
    m_Database = m_Dir->File("copy.fdb");
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), m_Database)) << NormalDatabasePath();
    // A marker rather than an empty text: a test can check at its end that no successful call
    // wrote to the diagnostic.
    strcpy(m_Diag.m_Text, "untouched");
  }

  void TearDown() override { Detach(); }

  void Attach() {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_attach_database(status, 0, m_Database.c_str(), m_Session.Db(), 0, nullptr);
    ASSERT_TRUE(CheckStatus(&m_Diag, status)) << m_Diag.m_Text;
  }

  // The embedded engine holds the file exclusively, so isql may only look at
  // it once the test has detached.
  void Detach() {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    // The client library sets the handle to zero on a successful detach, so a test may detach
    // early and TearDown then does nothing.
    if (*m_Session.Db() != 0) isc_detach_database(status, m_Session.Db());
  }

  // Starts a transaction on the one attached database. If the start fails, the expectation is
  // recorded and the handle returned is still zero.
  isc_tr_handle Begin() {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_tr_handle txn = 0;
    isc_start_transaction(status, &txn, 1, m_Session.Db(), kReadCommittedWrite.m_Length,
                          kReadCommittedWrite.m_Bytes);
    EXPECT_TRUE(CheckStatus(&m_Diag, status)) << m_Diag.m_Text;
    return txn;
  }

  void Commit(isc_tr_handle* txn) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_commit_transaction(status, txn);
    EXPECT_TRUE(CheckStatus(&m_Diag, status)) << m_Diag.m_Text;
  }

  // Goes through isql, independently of the statement layer, so it belongs before Attach or after
  // Detach.
  long long Scalar(const std::string& sql) { return IsqlScalar(m_Database, sql); }

  std::unique_ptr<ScratchDir> m_Dir;
  std::string m_Database;
  Session m_Session;
  Diag m_Diag;
};

// Takes counts and sums with isql before and after one delivery, then checks that the differences
// equal what the procedure answered.
TEST_F(StatementTest, DeliveryAnswersTheDistrictsItSkipped) {
  const long long waiting = Scalar("select count(*) from new_order where no_w_id = 1;");
  const long long carried =
      Scalar("select count(*) from orders where o_w_id = 1 and o_carrier_id = 7;");
  // The lines of the orders of carrier 7 and their amount in cents.
  const std::string ofCarrier =
      " from order_line join orders on ol_w_id = o_w_id and ol_d_id = o_d_id and ol_o_id = o_id"
      " where o_w_id = 1 and o_carrier_id = 7;";
  const long long lines = Scalar("select count(*)" + ofCarrier);
  // A sum over no rows is null, hence the coalesce; times 100 as a bigint, amounts compare exactly
  // as whole cents.
  const long long cents = Scalar("select cast(coalesce(sum(ol_amount), 0) * 100 as bigint)" + ofCarrier);
  Attach();
  Statement delivery;
  delivery.Init(m_Session.Db(), &g_Statements[kDeliveryStatement]);
  isc_tr_handle txn = Begin();
  ASSERT_TRUE(delivery.Prepare(&m_Diag, &txn)) << m_Diag.m_Text;
  int16_t w_id = 1, o_carrier_id = 7;
  // Values that no correct answer contains, so an output that was never written cannot pass the
  // checks below.
  int16_t skipped = -1;
  int32_t o[10] = {};
  int32_t delivered_lines = -1;
  int64_t delivered_cents = -1;
  // Only addresses are bound, so the variables must outlive the calls. The order is that of the
  // statement's parameters and answer columns: 13 outputs here, the skipped count, ten order
  // numbers, lines and cents.
  void* const inputs[] = {&w_id, &o_carrier_id};
  void* const outputs[] = {&skipped, &o[0], &o[1], &o[2], &o[3], &o[4],          &o[5],
                           &o[6],    &o[7], &o[8], &o[9], &delivered_lines, &delivered_cents};
  delivery.BindInputs(inputs);
  delivery.BindOutputs(outputs);
  // With false the single answer row arrives in the bound outputs during Execute and no Fetch
  // follows, so the outputs are bound beforehand. The cursor test passes true and fetches its
  // rows.
  ASSERT_TRUE(delivery.Execute(&m_Diag, &txn, false)) << m_Diag.m_Text;
  // Holds because every district of the loaded warehouse still has an order waiting; the exact
  // tens below depend on it.
  EXPECT_EQ(0, skipped);
  Commit(&txn);
  Detach();
  // One order of each of the ten districts was delivered.
  EXPECT_EQ(waiting - 10, Scalar("select count(*) from new_order where no_w_id = 1;"));
  EXPECT_EQ(carried + 10,
            Scalar("select count(*) from orders where o_w_id = 1 and o_carrier_id = 7;"));
  // What it answers it delivered: the lines and amounts of those ten orders.
  EXPECT_EQ(lines + delivered_lines, Scalar("select count(*)" + ofCarrier));
  EXPECT_EQ(cents + delivered_cents,
            Scalar("select cast(coalesce(sum(ol_amount), 0) * 100 as bigint)" + ofCarrier));
  EXPECT_GT(delivered_lines, 0);
}

// Runs one prepared select twice: first abandoned after a single row, then read to its end.
TEST_F(StatementTest, CursorEndsCleanlyAndEndsWithItsTransaction) {
  const long long lines = Scalar(
      "select count(*) from order_line where ol_w_id = 1 and ol_d_id = 2 and ol_o_id = 5;");
  // With several lines in the order, one fetch surely leaves rows unread and the cursor open at
  // the commit.
  ASSERT_GE(lines, 5);
  Attach();
  Statement select;
  select.Init(m_Session.Db(), &g_Statements[kOrderLinesStatement]);
  isc_tr_handle txn = Begin();
  ASSERT_TRUE(select.Prepare(&m_Diag, &txn)) << m_Diag.m_Text;
  // The statement is prepared in a transaction of its own; both executions below rely on the
  // preparation outliving this commit.
  Commit(&txn);

  int16_t w_id = 1, d_id = 2;
  int32_t o_id = 5;
  void* const inputs[] = {&w_id, &d_id, &o_id};
  int32_t i_id = 0;
  int16_t supply_w_id = 0, quantity = 0;
  int64_t amount = 0;
  ISC_TIMESTAMP delivered;
  void* const outputs[] = {&i_id, &supply_w_id, &quantity, &amount, &delivered};

  // A cursor left open after one row is closed by the commit, so the next
  // transaction can execute the statement again.
  txn = Begin();
  select.BindInputs(inputs);
  ASSERT_TRUE(select.Execute(&m_Diag, &txn, true)) << m_Diag.m_Text;
  select.BindOutputs(outputs);
  // Starts as true so that the check below passes only if Fetch itself clears it.
  bool eof = true;
  ASSERT_TRUE(select.Fetch(&m_Diag, &eof)) << m_Diag.m_Text;
  EXPECT_FALSE(eof);
  Commit(&txn);

  txn = Begin();
  select.BindInputs(inputs);
  ASSERT_TRUE(select.Execute(&m_Diag, &txn, true)) << m_Diag.m_Text;
  long long rows = 0;
  for (;;) {
    select.BindOutputs(outputs);
    ASSERT_TRUE(select.Fetch(&m_Diag, &eof)) << m_Diag.m_Text;
    // The end of the rows is a successful Fetch with eof set, not an error. That last call
    // delivers no row, so it is left out of the count.
    if (eof) break;
    rows++;
    EXPECT_EQ(1, supply_w_id);
    EXPECT_GE(i_id, 1);
    EXPECT_GE(quantity, 1);
  }
  EXPECT_EQ(lines, rows);
  // The marker from SetUp still stands: neither the abandoned cursor nor the end of the rows was
  // reported as an error.
  EXPECT_STREQ("untouched", m_Diag.m_Text);
  Commit(&txn);
}

TEST_F(StatementTest, RejectedTextFailsWithItsErrorAndDropsTheHandle) {
  Attach();
  // A two-byte SQL_SHORT, the counterpart of an int16_t variable.
  const Variable input = {SQL_SHORT, 2, 0, "w_id"};
  const StatementDescription rejected = {"execute procedure no_such_thing(?)", &input, 1, nullptr,
                                         0};
  Statement statement;
  statement.Init(m_Session.Db(), &rejected);
  isc_tr_handle txn = Begin();
  EXPECT_FALSE(statement.Prepare(&m_Diag, &txn));
  // Compares the 12 characters up to the minus sign, which asks for a negative SQL code without
  // fixing which one.
  EXPECT_EQ(0, strncmp("SQL CODE = -", m_Diag.m_Text, 12)) << m_Diag.m_Text;
  // Upper case because the engine folds unquoted names.
  EXPECT_NE(nullptr, strstr(m_Diag.m_Text, "NO_SUCH_THING")) << m_Diag.m_Text;
  EXPECT_FALSE(statement.IsPrepared());
  // The failed preparation must leave the transaction usable, since Commit expects success.
  Commit(&txn);
}

// First shows that every statement prepares on the intact database, then removes one procedure and
// expects only its statement to be missing.
TEST_F(StatementTest, PreparationGoesOnPastARejectedStatement) {
  Attach();
  ASSERT_TRUE(m_Session.Prepare(&m_Diag)) << m_Diag.m_Text;
  for (int id = 0; id < kStatementCount; id++)
    EXPECT_TRUE(m_Session.Get(static_cast<StatementId>(id)).IsPrepared()) << id;
  Detach();

  IsqlQuery(m_Database, "drop procedure slev; commit;");
  // A new session, because the statements of m_Session were prepared on the attachment just
  // closed.
  Session session;
  ASSERT_TRUE(session.Attach(m_Database.c_str(), nullptr, nullptr, &m_Diag)) << m_Diag.m_Text;
  // One rejected statement makes the whole preparation report failure, though the loop below finds
  // the others prepared.
  EXPECT_FALSE(session.Prepare(&m_Diag));
  EXPECT_NE(nullptr, strstr(m_Diag.m_Text, "SLEV")) << m_Diag.m_Text;
  // The expected value is false for the stock level id alone and true for the rest.
  for (int id = 0; id < kStatementCount; id++)
    EXPECT_EQ(id != kStockLevelStatement, session.Get(static_cast<StatementId>(id)).IsPrepared())
        << id;
}

// A profile that binds another number of values than its statement has
// fails its next call with the fault's text before anything reaches the
// database (the statement here has no attachment at all).
TEST(StatementBindingTest, ABindingOfTheWrongCountFailsTheCall) {
  const Variable inputs[] = {{SQL_SHORT, 2, 0, "a"}, {SQL_SHORT, 2, 0, "b"}};
  const StatementDescription description = {"execute procedure p(?,?)", inputs, 2, nullptr, 0};
  Statement statement;
  statement.Init(nullptr, &description);
  int16_t a = 1;
  // The array's length is the number of values bound: one, against the two inputs described.
  void* const one[] = {&a};
  Diag diag;
  isc_tr_handle txn = 0;
  statement.BindInputs(one);
  EXPECT_FALSE(statement.Execute(&diag, &txn, false));
  EXPECT_NE(nullptr, strstr(diag.m_Text, "1 inputs bound to a statement of 2: execute procedure"))
      << diag.m_Text;
  // The description has no outputs, so a single one is already too many; Fetch names the outputs
  // although the inputs are still wrong too.
  statement.BindOutputs(one);
  bool eof = true;
  EXPECT_FALSE(statement.Fetch(&diag, &eof));
  EXPECT_NE(nullptr, strstr(diag.m_Text, "1 outputs bound to a statement of 0")) << diag.m_Text;
}

}  // namespace
