// The processor lists of --cpus and CPUS, the placement they make, and the
// hand-off probe that says whether one database's sessions scale here.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/CpuPlacement.h"
#include "common/HandOff.h"
#include "common/JsonWriter.h"

TEST(PlacementTest, CpuListsAreReadAsTasksetWritesThem) {
  const struct {
    const char* text;
    bool valid;
    std::vector<int> cpus;
  } cases[] = {
      {"0", true, {0}},
      {"0-3", true, {0, 1, 2, 3}},
      {"3,1,2", true, {1, 2, 3}},
      {"0-2,8", true, {0, 1, 2, 8}},
      {"1-2, 2-3", true, {1, 2, 3}},
      {"4095", true, {4095}},
      {"", false, {}},
      {"4096", false, {}},
      {"3-1", false, {}},
      {"-1", false, {}},
      {"1,", false, {}},
      {"1-", false, {}},
      {"a", false, {}},
      {"1 2", false, {}},
      {"0x1", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<int> cpus = {99};
    EXPECT_EQ(c.valid, ParseCpuList(c.text, &cpus)) << c.text;
    if (c.valid) EXPECT_EQ(c.cpus, cpus) << c.text;
  }
  EXPECT_EQ("0-2, 8", CpuListOf({0, 1, 2, 8}));
}

// A placement binds the thread and what it starts; an impossible one is
// refused with the list in the reason and changes nothing.
TEST(PlacementTest, PlacingBindsTheThreadOrSaysWhyNot) {
  const std::vector<int> before = AllowedCpus();
  ASSERT_FALSE(before.empty());
  Diag diag;
  ASSERT_TRUE(PlaceProcess({before.front()}, &diag)) << diag.m_Text;
  EXPECT_EQ(std::vector<int>{before.front()}, AllowedCpus());
  EXPECT_FALSE(PlaceProcess({kMaxCpus - 1}, &diag));
  EXPECT_NE(std::string::npos, std::string(diag.m_Text).find("4095")) << diag.m_Text;
  EXPECT_EQ(std::vector<int>{before.front()}, AllowedCpus());
  ASSERT_TRUE(PlaceProcess(before, &diag)) << diag.m_Text;
  EXPECT_EQ(before, AllowedCpus());
}

TEST(PlacementTest, ProbeTakesTheFirstAndLastProcessor) {
  int first = 0, second = 0;
  EXPECT_FALSE(ProbeCpus({}, &first, &second));
  ASSERT_TRUE(ProbeCpus({3}, &first, &second));
  EXPECT_EQ(3, first);
  EXPECT_EQ(-1, second);
  ASSERT_TRUE(ProbeCpus({0, 1, 7}, &first, &second));
  EXPECT_EQ(0, first);
  EXPECT_EQ(7, second);
}

// The probe measures both placements, keeps within its budget, and its
// figures are round trips that a kernel can make (above 0.1 us).
TEST(PlacementTest, ProbeMeasuresBothPlacementsWithinItsBudget) {
  const auto start = std::chrono::steady_clock::now();
  const HandOffCost cost = ProbeHandOff(AllowedCpus(), 50, 200000);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(cost.m_Known);
  EXPECT_GT(cost.m_SameCpuUs, 0.1);
  EXPECT_GE(cost.m_SameRoundTrips, 500u);
  // Two budgets and the blocks that end past them, even on a busy machine.
  EXPECT_LT(ms, 1000);
  EXPECT_FALSE(ProbeHandOff({}, 50, 1000).m_Known);
  if (AllowedCpus().size() > 1) {
    ASSERT_TRUE(cost.AcrossKnown());
    EXPECT_GT(cost.m_AcrossCpusUs, 0.1);
    EXPECT_NE(cost.m_FirstCpu, cost.m_SecondCpu);
  }
}

TEST(PlacementTest, WarningOnlyWhereAHandOffAcrossCostsSeveralOnOne) {
  const struct {
    double same, across;
    bool warned;
  } cases[] = {
      {3.85, 43.7, true},
      {4.0, 16.0, false},  // at the limit, not above it
      {4.0, 16.4, true},
      {4.0, 6.0, false},
      {4.0, 0, false},  // one processor only
  };
  for (const auto& c : cases) {
    HandOffCost cost;
    cost.m_Known = true;
    cost.m_FirstCpu = 0;
    cost.m_SecondCpu = c.across > 0 ? 1 : -1;
    cost.m_SameCpuUs = c.same;
    cost.m_AcrossCpusUs = c.across;
    const std::string line = HandOffWarningLine(cost);
    EXPECT_EQ(c.warned, !line.empty()) << c.same << " " << c.across;
    if (c.warned) {
      EXPECT_NE(std::string::npos,
                line.find("sessions of one database will not scale on this machine: see "
                          "docs/loading-and-sessions.md"))
          << line;
      EXPECT_EQ('\n', line.back());
    }
    JsonWriter json;
    json.BeginObject();
    WriteHandOff(&json, cost);
    json.EndObject();
    EXPECT_NE(std::string::npos,
              json.Text().find(c.warned ? "\"slow\": true" : "\"slow\": false"))
        << json.Text();
  }
}
