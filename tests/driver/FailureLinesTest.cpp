/*
 * Checks the cap on printed failure lines: Admit says whether a line may be printed, and
 * TakeHeldBack returns one summary of the refused ones, grouped by transaction type and SQL code,
 * then clears those counts.
 */
#include "driver/run/FailureLines.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureLinesTest, WithoutACapEveryLineIsPrinted) {
  FailureLines lines;
  for (int i = 0; i < 1000; i++) EXPECT_TRUE(lines.Admit(kNewOrder, -913));
  EXPECT_EQ("", lines.TakeHeldBack());
}

TEST(FailureLinesTest, TheCapHoldsEachKindBackAndCountsItPerInterval) {
  FailureLines lines;
  lines.SetCap(2);
  int printed = 0;
  for (int i = 0; i < 5; i++) printed += lines.Admit(kNewOrder, -913) ? 1 : 0;
  printed += lines.Admit(kPayment, -913) ? 1 : 0;
  for (int i = 0; i < 3; i++) printed += lines.Admit(kPayment, -902) ? 1 : 0;
  // A kind is a type together with a code: new order -913 prints 2 of 5, payment -913 its single
  // line and payment -902 2 of 3, which leaves 3 and 1 held back.
  EXPECT_EQ(2 + 1 + 2, printed);
  EXPECT_EQ("Failure lines held back: 4 (new order, SQL code -913: 3; payment, SQL code -902: 1)",
            lines.TakeHeldBack());
  EXPECT_EQ("", lines.TakeHeldBack()) << "the counts start again";
  EXPECT_FALSE(lines.Admit(kNewOrder, -913)) << "the cap is for the whole run";
  EXPECT_EQ("Failure lines held back: 1 (new order, SQL code -913: 1)", lines.TakeHeldBack());
}

TEST(FailureLinesTest, ACapOfZeroPrintsOnlyTheCounts) {
  FailureLines lines;
  lines.SetCap(0);
  EXPECT_FALSE(lines.Admit(kDelivery, 0));
  EXPECT_EQ("Failure lines held back: 1 (delivery, SQL code 0: 1)", lines.TakeHeldBack());
}

}  // namespace
