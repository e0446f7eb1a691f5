/*
 * Checks the random inputs of the transactions, the New-Order total and the terminals' seeds. The
 * tests share one generator state: they seed it, draw an input, and then either check ranges and
 * shares or replay the state to count the draws. The number and order of draws matter as much as
 * the values, since one draw more or less shifts all that follow from the same seed. Fixed seeds
 * make the statistical bounds repeatable, so a failure means changed code and not bad luck.
 */
#include "driver/profiles/Screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "common/FieldText.h"
#include "common/Random.h"
#include "driver/terminal/Terminal.h"
#include "loader/CustomerLoad.h"

namespace {

// The number of values drawn since the state was before (at most limit).
int DrawsSince(int32_t before, int limit = 200) {
  // Replays the generator from the earlier state until it reaches the present one, counting the
  // steps.
  const int32_t after = RandomState();
  SeedRandom(before);
  for (int n = 0; n <= limit; n++) {
    if (RandomState() == after) {
      // The replay moved the shared state, so it is put back; the caller's next draw then goes on
      // as if nothing had been counted.
      SeedRandom(after);
      return n;
    }
    RandomLong();
  }
  SeedRandom(after);
  // No expected count is -1, so a state not reached within the limit fails the comparison.
  return -1;
}

TEST(ScreensTest, RandomNumberExcluding) {
  struct Case {
    int32_t min, max, excluded, result;  // result -1: any value but excluded
    int draws;
  };
  // A range of one value gives that value without a draw, even when it is the excluded one, and a
  // range of two with one excluded leaves no choice either. Only wider ranges cost a draw, and
  // exactly one, so there is no redrawing on a hit.
  const Case cases[] = {
      {1, 1, 1, 1, 0}, {3, 3, 7, 3, 0}, {1, 2, 1, 2, 0},
      {1, 2, 2, 1, 0}, {1, 10, 5, -1, 1}, {1, 10, 10, -1, 1},
  };
  for (const Case& c : cases) {
    std::set<int32_t> seen;
    SeedRandom(4711);
    for (int i = 0; i < 500; i++) {
      const int32_t before = RandomState();
      const int32_t r = RandomNumberExcluding(c.min, c.max, c.excluded);
      EXPECT_EQ(c.draws, DrawsSince(before)) << c.min << ".." << c.max;
      if (c.result >= 0) {
        EXPECT_EQ(c.result, r);
      }
      seen.insert(r);
    }
    if (c.result < 0) {
      EXPECT_EQ(0u, seen.count(c.excluded));
      // 500 draws from 1..10 without 5 must show the nine other values, 10 - 1, so the excluded
      // one leaves no gap in what can be drawn.
      EXPECT_EQ(static_cast<size_t>(c.max - c.min), seen.size());
      EXPECT_EQ(c.min, *seen.begin());
      EXPECT_EQ(c.max == c.excluded ? c.max - 1 : c.max, *seen.rbegin());
    }
  }
}

TEST(ScreensTest, NewOrderInputDrawsRemoteLinesOnlyWithSeveralWarehouses) {
  struct Case {
    uint16_t home;
    uint32_t warehouses;
    uint16_t other;  // the only remote warehouse; 0: none
    int drawsPerLine;
  };
  // With two warehouses the remote one is already settled, so a remote line costs four draws like
  // a home line and the count can be exact.
  const Case cases[] = {{1, 1, 0, 3}, {1, 2, 2, 4}, {2, 2, 1, 4}};
  for (const Case& c : cases) {
    SeedRandom(97);
    int remote = 0, rollbacks = 0;
    for (int order = 0; order < 3000; order++) {
      NewOrderIn in;
      NewOrderLineIn lines[kMaxOrderLines];
      const int32_t before = RandomState();
      DrawNewOrderInput(c.home, c.warehouses, &in, lines);
      ASSERT_GE(in.d_id, 1);
      ASSERT_LE(in.d_id, 10);
      ASSERT_GE(in.c_id, 1);
      ASSERT_LE(in.c_id, 3000);
      // The line count indexes lines[] below, so a bad one must end the test here with ASSERT and
      // not just be reported.
      ASSERT_GE(in.ol_cnt, 5);
      ASSERT_LE(in.ol_cnt, 15);
      const bool rbk = lines[in.ol_cnt - 1].i_id == -1;
      rollbacks += rbk;
      // d_id, c_id (two), ol_cnt, the rollback test; per line i_id (two but
      // for the unused item), the remote test when there is one, quantity.
      EXPECT_EQ(5 + c.drawsPerLine * in.ol_cnt - (rbk ? 2 : 0), DrawsSince(before));
      for (int i = 0; i < in.ol_cnt; i++) {
        if (i < in.ol_cnt - 1 || !rbk) {
          EXPECT_GE(lines[i].i_id, 1);
          EXPECT_LE(lines[i].i_id, 100000);
        }
        EXPECT_GE(lines[i].quantity, 1);
        EXPECT_LE(lines[i].quantity, 10);
        if (lines[i].supply_w_id != c.home) {
          EXPECT_EQ(c.other, lines[i].supply_w_id);
          remote++;
        }
      }
    }
    // One order in a hundred rolls back, about 30 of 3000.
    EXPECT_GT(rollbacks, 10);
    EXPECT_LT(rollbacks, 60);
    if (c.other == 0) {
      EXPECT_EQ(0, remote);
    } else {
      EXPECT_GT(remote, 200);  // about 1% of some 30000 lines
      EXPECT_LT(remote, 400);
    }
  }
}

TEST(ScreensTest, PaymentInputChoosesCustomersAsTheStandardDoes) {
  struct Case {
    uint16_t home;
    uint32_t warehouses;
    uint16_t remoteWarehouse;
  };
  const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 2, 1}};
  for (const Case& c : cases) {
    SeedRandom(31337);
    int remote = 0, byName = 0;
    const int n = 4000;
    for (int i = 0; i < n; i++) {
      PaymentIn in;
      // With false a remote customer's district differs from the terminal's. That makes remote
      // Payments visible even with one warehouse, where the customer's warehouse is the home one.
      DrawPaymentInput(c.home, c.warehouses, false, &in);
      ASSERT_GE(in.d_id, 1);
      ASSERT_LE(in.d_id, 10);
      ASSERT_EQ(16u, strlen(in.c_last));
      ASSERT_GE(in.h_amount, 100);
      ASSERT_LE(in.h_amount, 500000);
      if (in.c_d_id != in.d_id || in.c_w_id != c.home) {
        remote++;
        EXPECT_NE(in.d_id, in.c_d_id);
        EXPECT_EQ(c.remoteWarehouse, in.c_w_id);
      }
      // A customer number of 0 means the choice by last name. Otherwise the name is 16 blanks, so
      // the field has its full width both ways.
      if (in.c_id == 0) {
        byName++;
        EXPECT_NE(' ', in.c_last[0]);
      } else {
        EXPECT_STREQ("                ", in.c_last);
        EXPECT_LE(in.c_id, 3000);
      }
    }
    // With 4000 draws the tolerance is about five standard errors for the remote share and nearly
    // four for the choice by name.
    EXPECT_NEAR(0.15, static_cast<double>(remote) / n, 0.03);
    EXPECT_NEAR(0.60, static_cast<double>(byName) / n, 0.03);
  }
}

TEST(ScreensTest, OrderStatusAndStockLevelInputs) {
  SeedRandom(5);
  int byName = 0;
  for (int i = 0; i < 2000; i++) {
    OrderStatusIn in;
    const int32_t before = RandomState();
    DrawOrderStatusInput(&in);
    EXPECT_EQ(4, DrawsSince(before));  // d_id, the choice, NURand
    ASSERT_EQ(16u, strlen(in.c_last));
    if (in.c_id == 0) {
      byName++;
    } else {
      EXPECT_STREQ("                ", in.c_last);
    }
  }
  EXPECT_NEAR(0.60, byName / 2000.0, 0.04);

  // The district follows from the home warehouse, (home - 1) % 10 + 1, so 11 gives 1 and 25 gives
  // 5. The single draw is the threshold.
  const uint16_t homes[][2] = {{1, 1}, {10, 10}, {11, 1}, {25, 5}, {100, 10}};
  for (const auto& h : homes) {
    StockLevelIn in;
    const int32_t before = RandomState();
    DrawStockLevelInput(h[0], &in);
    EXPECT_EQ(1, DrawsSince(before));
    EXPECT_EQ(h[1], in.d_id) << "home " << h[0];
    EXPECT_GE(in.threshold, 10);
    EXPECT_LE(in.threshold, 20);
  }
}

TEST(ScreensTest, CLastConstantFitsTheLoadsConstant) {
  struct Case {
    int32_t load, run;
    bool fits;
  };
  // The distance counts in both directions: 58 is 65 below 123 and fits, 27 is 96 below and does
  // not. The last two rows are 106 and 110 apart, which would fit, but lie outside 0..255.
  const Case cases[] = {
      {123, 151, false},                     // 28 apart
      {123, 187, false}, {123, 188, true},   // 64 and 65 apart
      {123, 242, true},  {123, 243, false},  // 119 and 120 apart
      {123, 219, false}, {123, 235, false},  // 96 and 112 apart
      {123, 218, true},  {123, 220, true},   //
      {123, 58, true},   {123, 4, true},     // below the load's constant
      {123, 27, false},  {123, 11, false},   // 96 and 112 below
      {200, 100, true},  {150, 256, false},  // 256 is beyond NURand's A of 255
      {100, -10, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.fits, CLastNURandCFits(c.load, c.run)) << c.load << " " << c.run;
  // The two constants in use must themselves pass the check.
  EXPECT_TRUE(CLastNURandCFits(kCLoad, kCLastNURandC)) << kCLoad << " " << kCLastNURandC;
}

// Replaying the documented draws with the C_LAST constant gives the drawn name.
TEST(ScreensTest, LastNamesAreDrawnWithTheCLastConstant) {
  int byName = 0;
  for (int32_t seed = 1; seed <= 300; seed++) {
    char expected[17];
    SeedRandom(seed);
    OrderStatusIn status;
    DrawOrderStatusInput(&status);
    if (status.c_id == 0) {
      SeedRandom(seed);
      // The discarded draws stand for the district and the choice by name. They must keep the
      // order of DrawOrderStatusInput, or NURand starts from another state and gives another name.
      RandomNumber(1, 10);
      RandomNumber(1, 100);
      LastName(NURand(255, 0, 999, kCLastNURandC), expected);
      EXPECT_STREQ(expected, status.c_last) << "Order-Status, seed " << seed;
      byName++;
    }
    SeedRandom(seed);
    PaymentIn payment;
    DrawPaymentInput(1, 1, false, &payment);
    if (payment.c_id == 0) {
      SeedRandom(seed);
      // Payment draws the home or remote choice first. Its value is kept because 86 to 100, the
      // remote 15 %, cost one more draw before the name.
      const int32_t x = RandomNumber(1, 100);
      RandomNumber(1, 100);
      RandomNumber(1, 10);
      if (x > 85) RandomNumber(1, 9);  // the remote district; one warehouse draws nothing
      LastName(NURand(255, 0, 999, kCLastNURandC), expected);
      EXPECT_STREQ(expected, payment.c_last) << "Payment, seed " << seed;
      byName++;
    }
  }
  // About 360 of the 600 inputs choose by name; the bound keeps the test from passing with hardly
  // a name compared.
  EXPECT_GT(byName, 200);
}

// Clause 2.5.1.2 draws a remote customer's district from all ten, so about
// one remote Payment in ten keeps the terminal's district; the back-to-back
// mode's draw never does.
TEST(ScreensTest, RemotePaymentDistrictIsDrawnFromAllTenInTheStandardMode) {
  const struct {
    bool m_AnyDistrict;
    // 15 % of 8000 is 1200 remote Payments, and a tenth of those is 120, well inside 70 to 180.
    int m_SameMin, m_SameMax;  // of about 1200 remote Payments
  } cases[] = {{true, 70, 180}, {false, 0, 0}};
  for (const auto& c : cases) {
    SeedRandom(4711);
    int remote = 0, same = 0;
    std::set<int> districts;
    for (int i = 0; i < 8000; i++) {
      PaymentIn in;
      DrawPaymentInput(1, 2, c.m_AnyDistrict, &in);
      // Remote is told by the warehouse alone here, as the district may equal the terminal's in
      // the standard mode.
      if (in.c_w_id == 1) continue;
      remote++;
      districts.insert(in.c_d_id);
      if (in.c_d_id == in.d_id) same++;
    }
    EXPECT_GT(remote, 1000) << c.m_AnyDistrict;
    EXPECT_EQ(10u, districts.size()) << c.m_AnyDistrict;
    EXPECT_GE(same, c.m_SameMin) << c.m_AnyDistrict;
    EXPECT_LE(same, c.m_SameMax) << c.m_AnyDistrict;
  }
}

TEST(ScreensTest, NewOrderTotalTruncatesTheFactor) {
  struct Case {
    int64_t amounts;
    int32_t w_tax, d_tax, c_discount;
    int64_t total;
  };
  const Case cases[] = {
      // The worked example: 106 cents, discount 250, taxes 300 and 150;
      // exact arithmetic would give 108.
      {106, 300, 150, 250, 107},
      {0, 2000, 2000, 5000, 0},
      {10000, 0, 0, 0, 10000},
      {12345678, 1000, 500, 0, 14197529},
      {100, 0, 0, 10000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.total, NewOrderTotal(c.amounts, c.w_tax, c.d_tax, c.c_discount)) << c.amounts;
}

TEST(ScreensTest, TerminalSeedsOfOneMillisecondDiffer) {
  // The last clock is the largest 32-bit value, where adding to it would wrap around.
  const uint32_t clocks[] = {0, 1, 59999, 4294967295u};
  for (uint32_t clock : clocks) {
    std::set<int32_t> seeds;
    for (int thread = 1; thread <= 4096; thread++) {
      // The thread numbers are spaced by 7 to resemble system thread ids rather than a plain
      // count.
      const int32_t seed = TerminalSeed(clock, thread * 7 + 12000);
      EXPECT_GE(seed, 1);
      EXPECT_LE(seed, 2147483646);
      seeds.insert(seed);
    }
    EXPECT_EQ(4096u, seeds.size()) << "clock " << clock;
  }
  EXPECT_NE(TerminalSeed(1000, 42), TerminalSeed(1001, 42));
}

}  // namespace
