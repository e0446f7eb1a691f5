/*
 * Checks how a ramp-up is judged settled and how its end is reported. The first test feeds lists
 * of per-point rates to the variation and to the decision built on it; the second fills one
 * RampUpEnd step by step and compares the printed line at each stage.
 */
#include "driver/run/RampUp.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RampUpTest, TheLastPointsSettleWhenTheyVaryByLessThanTheShare) {
  const struct {
    std::vector<double> rates;
    double variation;  // percent, -1: cannot tell
    bool settledAt10;
  } cases[] = {
      {{}, -1, false},
      {{100, 100}, -1, false},           // fewer than three points
      {{0, 0, 0}, -1, false},            // nothing ran yet
      {{100, 100, 100}, 0, true},
      {{10, 95, 100, 105}, 10, false},   // only the last three count; exactly 10 % is not less
      {{500, 96, 100, 104}, 8, true},
      {{100, 0, 100, 200}, 200, false},
  };
  // The variation is the spread of the last three rates over their mean: 96, 100, 104 give 8 / 100
  // = 8 %, whatever the 500 before them.
  for (const auto& c : cases) {
    EXPECT_NEAR(c.variation, RateVariationPercent(c.rates), 1e-9) << c.rates.size();
    EXPECT_EQ(c.settledAt10, RateSettled(c.rates, 10)) << c.rates.size();
  }
}

TEST(RampUpTest, LineSaysWhenAndWhy) {
  RampUpEnd end;
  end.m_TimeS = 12.5;
  end.m_Points = 5;
  EXPECT_EQ("", RampUpLine(end)) << "a ramp-up of -r prints nothing of its own";
  end.m_SettledPercent = 5;
  end.m_VariationPercent = 1.25;
  end.m_Reason = kRampUpSettled;
  EXPECT_EQ("Ramp-up ended at time 12.50 after 5 points, settled: the last 3 points' MQTh "
            "varied by 1.25 %, less than 5 %\n",
            RampUpLine(end));
  end.m_Reason = kRampUpLimit;
  // A variation of -1 selects the wording about too few points, even with five points counted.
  end.m_VariationPercent = -1;
  EXPECT_EQ("Ramp-up ended at time 12.50 after 5 points, at its longest (-r) and unsettled: "
            "fewer than 3 points with New-Orders to compare, not less than 5 %\n",
            RampUpLine(end));
  EXPECT_STREQ("limit", RampUpReasonKey(kRampUpLimit));
}
