// The pure logic of derozev --acid: which stock quantities a serial order
// of two New-Orders can show, what a transaction log cut off by a kill
// reports as committed, the statements of the consistency check's script,
// and the choice of tests.
#include <gtest/gtest.h>

#include "driver/acid/AcidRun.h"
#include "driver/acid/Consistency.h"
#include "driver/acid/ConsistencyCheck.h"
#include "driver/acid/Durability.h"
#include "driver/acid/Isolation.h"

namespace {

TEST(AcidTest, SerialStockQuantities) {
  const struct {
    int m_Start, m_OrderedA, m_ShownA, m_OrderedB, m_ShownB, m_Stored;
    bool m_Serial;
  } kCases[] = {
      {17, 5, 12, 7, 96, 96, true},   // A then B: B finds 12 and refills
      {17, 5, 96, 7, 10, 96, true},   // B then A: A finds 10 and refills
      {17, 5, 12, 7, 10, 96, false},  // both read 17: the shown pair of no serial order
      {37, 5, 32, 7, 30, 25, false},  // the same with no refill: 25 stored, 30 and 32 shown
      {17, 5, 12, 7, 96, 12, false},  // B's update lost
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m_Start << " " << c.m_ShownA << " " << c.m_ShownB << " "
                                    << c.m_Stored);
    EXPECT_EQ(c.m_Serial, SerialStockQuantities(c.m_Start, c.m_OrderedA, c.m_ShownA, c.m_OrderedB,
                                                c.m_ShownB, c.m_Stored));
  }
}

TEST(AcidTest, LoggedCommitsLeaveOutTheLineCutOffByTheKill) {
  // Without outcomes every whole line counts, New-Orders not at all.
  LoggedCommits plain = CountLoggedCommits(
      "{\"thread\":1,\"warehouse\":1,\"type\":\"payment\",\"measured\":true}\n"
      "{\"thread\":1,\"warehouse\":1,\"type\":\"new order\",\"measured\":true}\n"
      "{\"thread\":2,\"warehouse\":1,\"type\":\"delivery\",\"measured\":true}\n"
      "{\"thread\":2,\"warehouse\":1,\"type\":\"payment\",\"meas");
  EXPECT_EQ(3, plain.m_Lines);
  EXPECT_FALSE(plain.m_Outcomes);
  EXPECT_EQ(1, plain.m_Payments);
  EXPECT_EQ(1, plain.m_Deliveries);
  EXPECT_EQ(0, plain.m_NewOrders);
  // With outcomes only the committed ones.
  LoggedCommits told = CountLoggedCommits(
      "{\"type\":\"new order\",\"outcome\":\"committed\",\"order\":3001}\n"
      "{\"type\":\"new order\",\"outcome\":\"rolled back\",\"order\":3002}\n"
      "{\"type\":\"payment\",\"outcome\":\"failed\"}\n"
      "{\"type\":\"payment\",\"outcome\":\"committed\"}\n");
  EXPECT_TRUE(told.m_Outcomes);
  EXPECT_EQ(1, told.m_NewOrders);
  EXPECT_EQ(1, told.m_Payments);
}

TEST(AcidTest, CheckStatementsLeaveOutCommentsAndIsqlCommands) {
  const std::vector<std::string> statements = CheckStatements(
      "/* a comment; with a semicolon */\nSET HEADING OFF;\n"
      "SET TRANSACTION READ ONLY;\nSELECT 'a|b|' || 0 FROM RDB$DATABASE;\n"
      "/* 2 */ SELECT 2\n FROM RDB$DATABASE;\nCOMMIT;\n");
  ASSERT_EQ(2u, statements.size());
  EXPECT_EQ("SELECT 'a|b|' || 0 FROM RDB$DATABASE", statements[0]);
  EXPECT_EQ("SELECT 2\n FROM RDB$DATABASE", statements[1]);
}

TEST(AcidTest, ChooseAcidTests) {
  std::vector<std::string> chosen;
  std::string unknown;
  ASSERT_TRUE(ChooseAcidTests("", &chosen, &unknown));
  EXPECT_EQ(AcidTestNames(), chosen);
  EXPECT_EQ(14u, chosen.size());
  // Running order, whatever the order asked in; "isolation" is all eleven.
  ASSERT_TRUE(ChooseAcidTests("durability,isolation,atomicity", &chosen, &unknown));
  ASSERT_EQ(13u, chosen.size());
  EXPECT_EQ("atomicity", chosen[0]);
  EXPECT_EQ("isolation-11", chosen[11]);
  EXPECT_EQ("durability", chosen[12]);
  EXPECT_FALSE(ChooseAcidTests("isolation-12", &chosen, &unknown));
  EXPECT_EQ("isolation-12", unknown);
  EXPECT_FALSE(ChooseAcidTests("atomicity,", &chosen, &unknown));
  EXPECT_EQ("", unknown);
}

}  // namespace
