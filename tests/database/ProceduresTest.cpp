// The six stored procedures on a copy of the fixture database
// (tests/database/fixture.sql describes its rows), called through isql:
// their outputs, their effects, and the consistency check after each.
#include <gtest/gtest.h>
#include <ibase.h>

#include <set>

#include "common/db/Sql.h"
#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"
#include "common/db/TransactionParameters.h"

namespace {

// Calls the stored procedures through isql on a private copy of the fixture database and compares
// both the returned columns and the stored rows with values worked out from the fixture. SetUp
// makes a new copy for each test, so a test may change or delete rows without affecting the next.
// Calls sends a group of statements as one script and appends a COMMIT. Row, IsqlScalar and
// check.sh then look at the file from sessions of their own, so they see only what was committed.
// Expected numbers depend on the fixture's contents, such as an opening customer balance of
// -10.00, and have to change together with them.
class ProceduresTest : public ::testing::Test {
 protected:
  ProceduresTest() : m_Dir("db-procedures") {}
  void SetUp() override {
    m_Db = m_Dir.File("test.fdb");
    CopyFixture(m_Db);
  }

  // Runs the calls (and a COMMIT) in one isql session; returns their results.
  std::vector<Record> Calls(const std::string& sql) { return ListQuery(m_Db, sql + "\nCOMMIT;"); }

  // Runs in its own isql session, after Calls has committed. When the query finds no row the
  // record is empty: at() on it then throws and fails the test, while operator[] yields an empty
  // string that fails the comparison.
  Record Row(const std::string& sql) { return OneRow(m_Db, sql); }

  // Prints the script's output when the exit status is not 0, so the log names the failed
  // condition. The check is non-fatal, so a test can go on and call it again after a later step.
  void ExpectConsistent() {
    std::string output;
    EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
  }

  // Owns the directory in which the database copy lies, so it has to outlive each use of m_Db.
  ScratchDir m_Dir;
  std::string m_Db;
};

}  // namespace

// Enters a three-line order for district 4 whose second line is supplied by warehouse 2 and whose
// third repeats the item of the first. All calls share one transaction, which NEWORD3 depends on:
// it answers only for stock updates made in its own transaction.
TEST_F(ProceduresTest, NewOrderEntersTheOrderAndAppliesTheStockRule) {
  const std::vector<Record> results = Calls(
      "EXECUTE PROCEDURE NEWORD1 (1, 4, 4, 3, 0);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 4, 4, 1, 5, 1, 5);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 4, 4, 2, 6, 2, 5);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 4, 4, 3, 5, 1, 7);\n"
      "SELECT OL_NUMBER, S_QUANTITY FROM NEWORD3 (1, 4, 4);");
  // One row from NEWORD1, three from NEWORD2 and three from NEWORD3. The count is fatal because
  // the fixed indexes below rely on it.
  ASSERT_EQ(7u, results.size());
  const Record& order = results[0];
  EXPECT_EQ("4", order.at("O_ID"));  // D_NEXT_O_ID was 4
  EXPECT_EQ("LAST4", order.at("C_LAST"));
  EXPECT_EQ("GC", order.at("C_CREDIT"));
  EXPECT_EQ("0.0400", order.at("C_DISCOUNT"));
  EXPECT_EQ("0.1000", order.at("W_TAX"));
  EXPECT_EQ("0.0200", order.at("D_TAX"));
  EXPECT_NE(kZeroTimestamp, order.at("O_ENTRY_D"));

  // Line 1: item 5 from warehouse 1 holds 50; 5 ordered leave 45.
  EXPECT_EQ("0", results[1].at("NOT_FOUND"));
  EXPECT_EQ("ITEM5", results[1].at("I_NAME"));
  EXPECT_EQ("45", results[1].at("S_QUANTITY"));
  EXPECT_EQ("G", results[1].at("BRAND_GENERIC"));
  EXPECT_EQ("5.00", results[1].at("I_PRICE"));
  EXPECT_EQ("25.00", results[1].at("OL_AMOUNT"));
  // Line 2: item 6 from warehouse 2 holds 12; 12 - 5 < 10, so 12 - 5 + 91.
  EXPECT_EQ("98", results[2].at("S_QUANTITY"));
  EXPECT_EQ("30.00", results[2].at("OL_AMOUNT"));
  // Line 3: item 5 again, after line 1: 45 - 7.
  EXPECT_EQ("38", results[3].at("S_QUANTITY"));
  EXPECT_EQ("35.00", results[3].at("OL_AMOUNT"));
  // NEWORD3: what each line's own stock update wrote, in line order.
  const char* const written[] = {"45", "98", "38"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::to_string(i + 1), results[4 + i].at("OL_NUMBER"));
    EXPECT_EQ(written[i], results[4 + i].at("S_QUANTITY"));
  }

  // The two lines for item 5 add up: S_YTD is 5 + 7 = 12 and S_ORDER_CNT is 2. S_REMOTE_CNT stays
  // 0 because the supplying warehouse is also the ordering one.
  Record stock = Row("SELECT S_QUANTITY, S_YTD, S_ORDER_CNT, S_REMOTE_CNT FROM STOCK "
                     "WHERE S_W_ID = 1 AND S_I_ID = 5;");
  EXPECT_EQ("38", stock["S_QUANTITY"]);
  EXPECT_EQ("12", stock["S_YTD"]);
  EXPECT_EQ("2", stock["S_ORDER_CNT"]);
  EXPECT_EQ("0", stock["S_REMOTE_CNT"]);
  stock = Row("SELECT S_QUANTITY, S_YTD, S_ORDER_CNT, S_REMOTE_CNT FROM STOCK "
              "WHERE S_W_ID = 2 AND S_I_ID = 6;");
  EXPECT_EQ("98", stock["S_QUANTITY"]);
  EXPECT_EQ("5", stock["S_YTD"]);
  EXPECT_EQ("1", stock["S_ORDER_CNT"]);
  // Warehouse 2 supplied an order of warehouse 1, which makes this line remote.
  EXPECT_EQ("1", stock["S_REMOTE_CNT"]);

  // NEWORD1 used number 4 and moved the counter on to 5 for the next order of the district.
  EXPECT_EQ("5", Row("SELECT D_NEXT_O_ID FROM DISTRICT WHERE D_W_ID = 1 AND D_ID = 4;")
                     .at("D_NEXT_O_ID"));
  const Record row = Row("SELECT O_C_ID, O_CARRIER_ID, O_OL_CNT, O_ALL_LOCAL, O_ENTRY_D "
                         "FROM ORDERS WHERE O_W_ID = 1 AND O_D_ID = 4 AND O_ID = 4;");
  EXPECT_EQ("4", row.at("O_C_ID"));
  EXPECT_EQ("0", row.at("O_CARRIER_ID"));
  EXPECT_EQ("3", row.at("O_OL_CNT"));
  EXPECT_EQ("0", row.at("O_ALL_LOCAL"));
  // The time returned to the caller must be the very one stored with the order.
  EXPECT_EQ(order.at("O_ENTRY_D"), row.at("O_ENTRY_D"));
  EXPECT_EQ(1, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 1 "
                                "AND NO_D_ID = 4 AND NO_O_ID = 4;"));

  const std::vector<Record> lines =
      ListQuery(m_Db, "SELECT OL_NUMBER, OL_I_ID, OL_SUPPLY_W_ID, OL_QUANTITY, OL_AMOUNT, "
                      "OL_DELIVERY_D, OL_DIST_INFO FROM ORDER_LINE WHERE OL_W_ID = 1 "
                      "AND OL_D_ID = 4 AND OL_O_ID = 4 ORDER BY OL_NUMBER;");
  ASSERT_EQ(3u, lines.size());
  const char* const distInfo[] = {"S1-5-D04", "S2-6-D04", "S1-5-D04"};
  const char* const amounts[] = {"25.00", "30.00", "35.00"};
  for (int i = 0; i < 3; ++i) {
    // An undelivered line carries the zero timestamp instead of NULL; Delivery replaces it later.
    EXPECT_EQ(kZeroTimestamp, lines[i].at("OL_DELIVERY_D"));
    EXPECT_EQ(distInfo[i], lines[i].at("OL_DIST_INFO"));
    EXPECT_EQ(amounts[i], lines[i].at("OL_AMOUNT"));
  }
  EXPECT_EQ("2", lines[1].at("OL_SUPPLY_W_ID"));
  ExpectConsistent();

  // Another transaction did not update that order's stock: NEWORD3 refuses
  // rather than answer quantities it does not know.
  std::string output;
  EXPECT_NE(0, RunSql(m_Db, "SELECT S_QUANTITY FROM NEWORD3 (1, 4, 4);", &output)) << output;
  EXPECT_NE(std::string::npos, output.find("NO_STOCK_UPDATE")) << output;
}

TEST_F(ProceduresTest, NewOrderBrandIsBOnlyWhenItemAndStockAreOriginal) {
  const std::vector<Record> results = Calls(
      "EXECUTE PROCEDURE NEWORD1 (1, 1, 2, 4, 0);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 1, 1, 1, 1);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 2, 1, 2, 1);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 3, 2, 1, 1);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 4, 3, 1, 1);");
  ASSERT_EQ(5u, results.size());
  EXPECT_EQ("B", results[1].at("BRAND_GENERIC"));  // both ORIGINAL
  EXPECT_EQ("G", results[2].at("BRAND_GENERIC"));  // stock of warehouse 2 is not
  EXPECT_EQ("G", results[3].at("BRAND_GENERIC"));  // stock is not
  EXPECT_EQ("G", results[4].at("BRAND_GENERIC"));  // item is not
  ExpectConsistent();
}

// Uses ListQuery directly because Calls would commit. The script reads the stock rows inside the
// open transaction and then rolls back, so the test sees both the intermediate work and its
// removal.
TEST_F(ProceduresTest, NewOrderWithAnUnknownItemAnswersNotFound) {
  std::vector<Record> results = ListQuery(
      m_Db,
      "EXECUTE PROCEDURE NEWORD1 (1, 2, 3, 3, 0);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 2, 4, 1, 7, 1, 5);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 2, 4, 2, 6, 2, 4);\n"
      "EXECUTE PROCEDURE NEWORD2 (1, 2, 4, 3, -1, 1, 5);\n"
      "SELECT S_W_ID, S_QUANTITY, S_YTD, S_ORDER_CNT, S_REMOTE_CNT FROM STOCK "
      "WHERE (S_W_ID = 1 AND S_I_ID = 7) OR (S_W_ID = 2 AND S_I_ID = 6) ORDER BY S_W_ID;\n"
      "ROLLBACK;");
  // NEWORD1, three NEWORD2 rows, then two stock rows. ORDER BY S_W_ID puts warehouse 1 at index 4
  // and warehouse 2 at index 5.
  ASSERT_EQ(6u, results.size());
  EXPECT_EQ("0", results[1].at("NOT_FOUND"));
  EXPECT_EQ("0", results[2].at("NOT_FOUND"));
  const Record& invalid = results[3];
  // Only a value other than 0 is required here, so the exact number is not part of what the test
  // fixes.
  EXPECT_NE("0", invalid.at("NOT_FOUND"));
  // Every output has a value: no NULL reaches the driver.
  for (const char* name :
       {"I_NAME", "S_QUANTITY", "BRAND_GENERIC", "I_PRICE", "OL_AMOUNT"}) {
    // Checks that the column exists before at() reads it, so a renamed output gives a readable
    // failure instead of an exception. The <null> compared below is how isql prints NULL.
    ASSERT_TRUE(invalid.count(name)) << name;
    EXPECT_NE("<null>", invalid.at(name)) << name;
  }
  // Before the rollback the valid lines did their stock work (clause
  // 2.4.2.3): item 7 of warehouse 1 held 38, item 6 of warehouse 2 held 12.
  EXPECT_EQ("33", results[4].at("S_QUANTITY"));
  EXPECT_EQ("5", results[4].at("S_YTD"));
  EXPECT_EQ("1", results[4].at("S_ORDER_CNT"));
  EXPECT_EQ("0", results[4].at("S_REMOTE_CNT"));
  // 12 - 4 = 8 is below 10, so 91 is added: 99.
  EXPECT_EQ("99", results[5].at("S_QUANTITY"));
  EXPECT_EQ("4", results[5].at("S_YTD"));
  EXPECT_EQ("1", results[5].at("S_ORDER_CNT"));
  EXPECT_EQ("1", results[5].at("S_REMOTE_CNT"));
  // The driver rolls back: nothing changed.
  EXPECT_EQ("4", Row("SELECT D_NEXT_O_ID FROM DISTRICT WHERE D_W_ID = 1 AND D_ID = 2;")
                     .at("D_NEXT_O_ID"));
  EXPECT_EQ("38", Row("SELECT S_QUANTITY FROM STOCK WHERE S_W_ID = 1 AND S_I_ID = 7;")
                      .at("S_QUANTITY"));
  // The query names no warehouse or district, so it relies on the fixture holding no order 4
  // anywhere.
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_ID = 4;"));
  ExpectConsistent();
}

// A known item without its STOCK row is a fault of the database, not the
// user's unused item: the call fails with a message naming item and warehouse.
TEST_F(ProceduresTest, NewOrderFailsOnAMissingStockRow) {
  std::string output;
  // The DELETE has to be committed, because the failing calls below run in a separate isql
  // session.
  ASSERT_EQ(0, RunSql(m_Db, "DELETE FROM STOCK WHERE S_W_ID = 2 AND S_I_ID = 7; COMMIT;",
                      &output))
      << output;
  EXPECT_NE(0, RunSql(m_Db,
                      "EXECUTE PROCEDURE NEWORD1 (1, 2, 3, 2, 0);\n"
                      "EXECUTE PROCEDURE NEWORD2 (1, 2, 4, 1, 7, 2, 5);",
                      &output));
  EXPECT_NE(std::string::npos, output.find("no stock of item 7 in warehouse 2")) << output;
  // NOT_FOUND would show up as a column name if NEWORD2 had answered a row, so its absence shows
  // that the call ended in an error and not in the answer for an unused item.
  EXPECT_EQ(std::string::npos, output.find("NOT_FOUND")) << output;
}

// A customer number of 0 makes PAYMENT select by last name. The namesakes are ordered by first
// name and the one at position n / 2, rounded up, is taken: 3 gives the 2nd, 2 gives the 1st. The
// customer numbers run against the order of the first names, so picking by C_ID would give a
// different customer.
TEST_F(ProceduresTest, PaymentByLastNameTakesTheMiddleNamesakeRoundedUp) {
  // Three customers named SAME: AAA (3), BBB (4), CCC (2); the 2nd is BBB.
  Record result = Calls("EXECUTE PROCEDURE PAYMENT (1, 1, 1, 1, 0, 'SAME', 123.45);").at(0);
  EXPECT_EQ("4", result.at("C_ID_OUT"));
  EXPECT_EQ("BBB", result.at("C_FIRST"));
  EXPECT_EQ("SAME", result.at("C_LAST_OUT"));
  // The payment is subtracted from the opening balance: -10.00 - 123.45.
  EXPECT_EQ("-133.45", result.at("C_BALANCE"));
  EXPECT_EQ("GC", result.at("C_CREDIT"));
  EXPECT_EQ("50000.00", result.at("C_CREDIT_LIM"));
  EXPECT_EQ("0.0400", result.at("C_DISCOUNT"));
  EXPECT_EQ("WH1", result.at("W_NAME"));
  EXPECT_EQ("DIST1-1", result.at("D_NAME"));
  EXPECT_EQ("W STREET 1", result.at("W_STREET_1"));
  EXPECT_EQ("567811111", result.at("D_ZIP"));
  EXPECT_EQ("0123456789012345", result.at("C_PHONE"));
  EXPECT_EQ("2020-01-02 03:04:05.0000", result.at("C_SINCE"));
  EXPECT_NE(kZeroTimestamp, result.at("H_DATE"));
  EXPECT_EQ("", result.at("C_DATA"));  // shown for bad credit only
  // Record is keyed by column name, so this counts distinct output names; adding, dropping or
  // duplicating an output of PAYMENT shows up here.
  EXPECT_EQ(29u, result.size());

  // The same amount goes to both totals: 400.00 + 123.45 for the warehouse and 40.00 + 123.45 for
  // the district. check.sh compares such totals, so a payment must update them together.
  EXPECT_EQ("523.45", Row("SELECT W_YTD FROM WAREHOUSE WHERE W_ID = 1;").at("W_YTD"));
  EXPECT_EQ("163.45",
            Row("SELECT D_YTD FROM DISTRICT WHERE D_W_ID = 1 AND D_ID = 1;").at("D_YTD"));
  Record customer = Row("SELECT C_BALANCE, C_YTD_PAYMENT, C_PAYMENT_CNT FROM CUSTOMER "
                        "WHERE C_W_ID = 1 AND C_D_ID = 1 AND C_ID = 4;");
  EXPECT_EQ("-133.45", customer["C_BALANCE"]);
  // The amount paid grows while the balance falls: 10.00 + 123.45. The count goes from 1 to 2.
  EXPECT_EQ("133.45", customer["C_YTD_PAYMENT"]);
  EXPECT_EQ("2", customer["C_PAYMENT_CNT"]);
  // The row is found by its amount, so 123.45 must not occur elsewhere in HISTORY.
  const Record history = Row("SELECT H_C_D_ID, H_C_W_ID, H_D_ID, H_W_ID, H_DATA, H_DATE "
                             "FROM HISTORY WHERE H_AMOUNT = 123.45;");
  // Warehouse name and district name, separated by four blanks.
  EXPECT_EQ("WH1    DIST1-1", history.at("H_DATA"));
  EXPECT_EQ(result.at("H_DATE"), history.at("H_DATE"));
  ExpectConsistent();

  // Two customers named PAIR in district 2: XXX (2), YYY (1); the 1st is XXX.
  // The customer's district (2) differs from the paying district (5).
  result = Calls("EXECUTE PROCEDURE PAYMENT (1, 5, 1, 2, 0, 'PAIR', 1.00);").at(0);
  EXPECT_EQ("2", result.at("C_ID_OUT"));
  EXPECT_EQ("XXX", result.at("C_FIRST"));
  EXPECT_EQ("DIST1-5", result.at("D_NAME"));
  const Record pairHistory =
      Row("SELECT H_C_ID, H_C_D_ID, H_D_ID FROM HISTORY WHERE H_AMOUNT = 1.00;");
  // History keeps the two districts apart: H_C_D_ID is the customer's (2) and H_D_ID the one that
  // took the payment (5).
  EXPECT_EQ("2", pairHistory.at("H_C_ID"));
  EXPECT_EQ("2", pairHistory.at("H_C_D_ID"));
  EXPECT_EQ("5", pairHistory.at("H_D_ID"));
  ExpectConsistent();
}

// With a customer number other than 0 the customer is selected by that number and the blank name
// plays no part.
TEST_F(ProceduresTest, PaymentForBadCreditPutsThePaymentInFrontOfCData) {
  const Record result =
      Calls("EXECUTE PROCEDURE PAYMENT (1, 2, 1, 1, 1, '                ', 50.00);").at(0);
  EXPECT_EQ("1", result.at("C_ID_OUT"));
  EXPECT_EQ("BC", result.at("C_CREDIT"));
  // The prefix holds the customer's number, district and warehouse, then the paying district and
  // warehouse, then the amount. Only the paying district differs from 1, so the 2 in fourth place
  // fixes its position. The prefix and BCDATA take 22 characters, and 478 dots bring the value to
  // 500.
  const std::string expected = "1 1 1 2 1 50.00 BCDATA" + std::string(478, '.');
  ASSERT_EQ(500u, expected.size());
  EXPECT_EQ(expected, result.at("C_DATA"));
  // The stored column must equal the returned one, so the new text is written back and not just
  // shown.
  EXPECT_EQ(expected, Row("SELECT C_DATA FROM CUSTOMER WHERE C_W_ID = 1 AND C_D_ID = 1 "
                          "AND C_ID = 1;")
                          .at("C_DATA"));
  ExpectConsistent();
}

// District 3 of warehouse 1 takes a payment from a customer of warehouse 2, district 5. The money
// counts for the warehouse that took it (400.00 + 7.00) and leaves the customer's own warehouse at
// 400.00, while the balance changes in the customer's home row.
TEST_F(ProceduresTest, PaymentOfARemoteCustomer) {
  const Record result =
      Calls("EXECUTE PROCEDURE PAYMENT (1, 3, 2, 5, 1, '                ', 7.00);").at(0);
  EXPECT_EQ("1", result.at("C_ID_OUT"));
  EXPECT_EQ("-17.00", result.at("C_BALANCE"));
  EXPECT_EQ("407.00", Row("SELECT W_YTD FROM WAREHOUSE WHERE W_ID = 1;").at("W_YTD"));
  EXPECT_EQ("400.00", Row("SELECT W_YTD FROM WAREHOUSE WHERE W_ID = 2;").at("W_YTD"));
  EXPECT_EQ("-17.00", Row("SELECT C_BALANCE FROM CUSTOMER WHERE C_W_ID = 2 AND C_D_ID = 5 "
                          "AND C_ID = 1;")
                          .at("C_BALANCE"));
  ExpectConsistent();
}

// Covers both ways of selecting a customer, by name and by number. Each has to end in an error
// whose text names what was looked for, not in an empty answer.
TEST_F(ProceduresTest, PaymentOfAnUnknownCustomerFails) {
  std::string output;
  EXPECT_NE(0, RunSql(m_Db, "EXECUTE PROCEDURE PAYMENT (1, 1, 1, 1, 0, 'NOBODY', 5.00);",
                      &output));
  EXPECT_NE(std::string::npos, output.find("no customer named NOBODY")) << output;
  EXPECT_NE(0, RunSql(m_Db, "EXECUTE PROCEDURE PAYMENT (1, 1, 1, 1, 99, '', 5.00);", &output));
  EXPECT_NE(std::string::npos, output.find("no customer 99")) << output;
}

// Number 0 selects by last name with the same middle rule as PAYMENT; any other number used here
// selects directly.
TEST_F(ProceduresTest, OrderStatusFindsTheCustomersMostRecentOrder) {
  const std::vector<Record> results = Calls(
      "EXECUTE PROCEDURE OSTAT1 (1, 1, 1, '                ');\n"
      "EXECUTE PROCEDURE OSTAT1 (1, 1, 0, 'SAME');\n"
      "EXECUTE PROCEDURE OSTAT1 (1, 2, 0, 'PAIR');\n"
      "EXECUTE PROCEDURE OSTAT1 (1, 10, 1, '                ');");
  ASSERT_EQ(4u, results.size());
  // Customer 1 of district 1 has orders 1 and 3.
  EXPECT_EQ("1", results[0].at("C_ID_OUT"));
  EXPECT_EQ("FIRST1", results[0].at("C_FIRST"));
  EXPECT_EQ("OE", results[0].at("C_MIDDLE"));
  EXPECT_EQ("ABLE", results[0].at("C_LAST_OUT"));
  EXPECT_EQ("-10.00", results[0].at("C_BALANCE"));
  // The higher of the customer's two orders, 1 and 3, is the most recent one.
  EXPECT_EQ("3", results[0].at("O_ID"));
  EXPECT_EQ("2020-01-03 00:00:00.0000", results[0].at("O_ENTRY_D"));
  EXPECT_EQ("0", results[0].at("O_CARRIER_ID"));
  // By name, the 2nd of three: customer 4, who has no order.
  EXPECT_EQ("4", results[1].at("C_ID_OUT"));
  // A customer without orders is still a successful call: the order columns come back as 0 and the
  // zero timestamp.
  EXPECT_EQ("0", results[1].at("O_ID"));
  EXPECT_EQ(kZeroTimestamp, results[1].at("O_ENTRY_D"));
  EXPECT_EQ("0", results[1].at("O_CARRIER_ID"));
  // The 1st of two: customer 2, order 2.
  EXPECT_EQ("2", results[2].at("C_ID_OUT"));
  EXPECT_EQ("2", results[2].at("O_ID"));
  // A delivered order shows its carrier.
  EXPECT_EQ("1", results[3].at("O_ID"));
  EXPECT_EQ("5", results[3].at("O_CARRIER_ID"));

  // The driver's query on the lines of the order.
  const std::vector<Record> lines = ListQuery(
      m_Db, "SELECT ol_i_id, ol_supply_w_id, ol_quantity, ol_amount, ol_delivery_d "
            "FROM order_line WHERE ol_w_id=1 AND ol_d_id=1 AND ol_o_id=3;");
  ASSERT_EQ(3u, lines.size());
  // The query spells its columns in lower case, but Firebird folds unquoted names to upper case,
  // so the record keys are upper case.
  EXPECT_EQ("1.11", lines[0].at("OL_AMOUNT"));
  EXPECT_EQ(kZeroTimestamp, lines[0].at("OL_DELIVERY_D"));
  ExpectConsistent();
}

// The first Delivery is checked row by row, including what it must leave alone; two more then
// empty the queue of warehouse 1. The second argument is the carrier number, and a different one
// per call lets the queries tell whose work a row is.
TEST_F(ProceduresTest, DeliveryTakesTheOldestNewOrderOfEveryDistrict) {
  const Record first = Calls("EXECUTE PROCEDURE DELIVERY (1, 7);").at(0);
  EXPECT_EQ("1", first.at("SKIPPED"));
  // Districts 1 to 9 had new orders 2 and 3; district 10 had none.
  for (int d = 1; d <= 10; ++d) {
    // The output columns have two-digit district numbers, O_ID_01 to O_ID_10.
    const std::string name = d < 10 ? "O_ID_0" + std::to_string(d) : "O_ID_10";
    // A district with nothing to deliver answers 0 and is counted in SKIPPED.
    EXPECT_EQ(d < 10 ? "2" : "0", first.at(name)) << name;
  }
  // Nine districts had two new orders each; one was taken from each, leaving 9 of 18.
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 1;"));
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 1 "
                                "AND NO_O_ID = 2;"));
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_W_ID = 1 AND O_ID = 2 "
                                "AND O_CARRIER_ID = 7;"));
  EXPECT_EQ(1, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_W_ID = 1 AND O_ID = 2 "
                                "AND O_CARRIER_ID = 5;"));  // district 10, delivered before
  // Looks for carrier 7 outside warehouse 1's orders 2, where this call had nothing to do.
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID = 7 "
                                "AND (O_W_ID = 2 OR O_ID <> 2);"));
  // The literal is the zero timestamp, day zero of Firebird's date format. None may remain on the
  // lines of orders 2.
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDER_LINE WHERE OL_W_ID = 1 "
                                "AND OL_O_ID = 2 AND OL_DELIVERY_D = TIMESTAMP "
                                "'1858-11-17 00:00:00';"));
  // Orders 3 are still waiting: 9 districts with 3 lines each.
  EXPECT_EQ(27, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDER_LINE WHERE OL_W_ID = 1 "
                                 "AND OL_O_ID = 3 AND OL_D_ID < 10 AND OL_DELIVERY_D = "
                                 "TIMESTAMP '1858-11-17 00:00:00';"));
  // Customer 2 of each district got the lines' total (1.11 + 2.22 + 3.33).
  const std::vector<Record> customers = ListQuery(
      m_Db, "SELECT C_D_ID, C_BALANCE, C_DELIVERY_CNT FROM CUSTOMER WHERE C_W_ID = 1 "
            "AND C_ID = 2 ORDER BY C_D_ID;");
  ASSERT_EQ(10u, customers.size());
  for (int d = 0; d < 9; ++d) {
    // -10.00 + 6.66 = -3.34.
    EXPECT_EQ("-3.34", customers[d].at("C_BALANCE")) << d + 1;
    EXPECT_EQ("1", customers[d].at("C_DELIVERY_CNT")) << d + 1;
  }
  EXPECT_EQ("-10.00", customers[9].at("C_BALANCE"));
  EXPECT_EQ("1", customers[9].at("C_DELIVERY_CNT"));  // from the fixture's delivery
  EXPECT_EQ(20, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 2;"));
  ExpectConsistent();

  // The next takes orders 3; after that there is nothing left to deliver.
  const std::vector<Record> skipped =
      Calls("EXECUTE PROCEDURE DELIVERY (1, 8);\nEXECUTE PROCEDURE DELIVERY (1, 9);");
  // Both calls run in one transaction, so the second sees the new orders that the first has
  // already removed and skips all 10 districts.
  ASSERT_EQ(2u, skipped.size());
  EXPECT_EQ("1", skipped[0].at("SKIPPED"));
  EXPECT_EQ("3", skipped[0].at("O_ID_09"));
  EXPECT_EQ("10", skipped[1].at("SKIPPED"));
  EXPECT_EQ("0", skipped[1].at("O_ID_01"));
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 1;"));
  // No warehouse is named in the query, so the 9 also shows that carrier 8 delivered nothing
  // elsewhere.
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID = 8;"));
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID = 9;"));
  ExpectConsistent();
}

// A caller that has no use for SKIPPED executes Delivery without an output
// area, through the client library as the driver does.
TEST_F(ProceduresTest, DeliveryRunsWithoutAnOutputArea) {
  ISC_STATUS_ARRAY status;
  // The client library requires handles to be zero before the call that fills them.
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  // Length 0 tells the library that the path is null-terminated. Only this call is fatal, because
  // the others need the attachment; after it, EXPECT lets the test reach the detach even if a step
  // fails.
  ASSERT_EQ(0, isc_attach_database(status, 0, m_Db.c_str(), &db, 0, nullptr));
  EXPECT_EQ(0, isc_start_transaction(status, &tr, 1, &db, kReadCommittedWrite.m_Length,
                                     kReadCommittedWrite.m_Bytes));
  EXPECT_EQ(0, isc_dsql_allocate_statement(status, &db, &stmt));
  // The arguments are literals in the statement text, so no input area is needed at execution.
  EXPECT_EQ(0, isc_dsql_prepare(status, &tr, &stmt, 0, "execute procedure delivery(1,3)", kSqlDialect,
                                nullptr));
  // The last two arguments are the input and output areas. Both are null, although DELIVERY
  // returns values.
  EXPECT_EQ(0, isc_dsql_execute2(status, &tr, &stmt, kSqlDialect, nullptr, nullptr));
  // Must come before the count below, which isql makes from another attachment.
  EXPECT_EQ(0, isc_commit_transaction(status, &tr));
  isc_dsql_free_statement(status, &stmt, DSQL_drop);
  isc_detach_database(status, &db);
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID = 3;"));
}

// The thresholds sit around known quantities to fix the comparison as strictly below: 14 does not
// count item 1, which holds exactly 14, while 15 does.
TEST_F(ProceduresTest, StockLevelCountsDistinctLowItemsOfTheLast20Orders) {
  // District 1 of warehouse 1: orders 1 to 3 hold items 10, 11, 12, 15, 16,
  // 17, 20, 1 and 2, whose stock is 10 + 4 * item: 14 for item 1, 18 for 2.
  EXPECT_EQ("0", Calls("EXECUTE PROCEDURE SLEV (1, 1, 14);").at(0).at("LOW_STOCK"));
  EXPECT_EQ("1", Calls("EXECUTE PROCEDURE SLEV (1, 1, 15);").at(0).at("LOW_STOCK"));
  EXPECT_EQ("2", Calls("EXECUTE PROCEDURE SLEV (1, 1, 20);").at(0).at("LOW_STOCK"));
  // Items 1 (14), 2 (18), 10 (50) and 11 (54) are below 55; item 12 holds 58.
  EXPECT_EQ("4", Calls("EXECUTE PROCEDURE SLEV (1, 1, 55);").at(0).at("LOW_STOCK"));

  // A new order with item 4 (26 - 5 = 21) and item 2 twice (18 - 1 - 1).
  Calls("EXECUTE PROCEDURE NEWORD1 (1, 1, 4, 3, 1);\n"
        "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 1, 4, 1, 5);\n"
        "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 2, 2, 1, 1);\n"
        "EXECUTE PROCEDURE NEWORD2 (1, 1, 4, 3, 2, 1, 1);");
  // The two lines take item 2 from 18 to 17 to 16. Neither step falls below 10, so no 91 is added,
  // and the quantity stays under the threshold of 22 used next.
  EXPECT_EQ("16", Row("SELECT S_QUANTITY FROM STOCK WHERE S_W_ID = 1 AND S_I_ID = 2;")
                      .at("S_QUANTITY"));
  // Items 1 (14), 2 (16, counted once) and 4 (21).
  EXPECT_EQ("3", Calls("EXECUTE PROCEDURE SLEV (1, 1, 22);").at(0).at("LOW_STOCK"));
  // Warehouse 2's district 1 has the same items of the fixture but its own
  // stock: only item 1 (14) is below 17 there; item 2 still holds 18.
  EXPECT_EQ("1", Calls("EXECUTE PROCEDURE SLEV (2, 1, 17);").at(0).at("LOW_STOCK"));
  ExpectConsistent();
}
