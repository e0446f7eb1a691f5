// The load's whole and the line with its share and the time left.
#include "loader/LoadEstimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LoadEstimateTest, ExpectedRows) {
  const struct {
    int32_t m_Scaled, m_Start, m_Last;
    std::vector<TableGroup> m_Groups;  // empty: all
    uint64_t m_Rows;
  } kCases[] = {
      // 100000 items; 1 + 10 + 100000 stock; 2 x 30000 customers and history;
      // 30000 orders with 300000 lines expected and 9000 new orders.
      {0, 1, 1, {}, 100000 + 100011 + 60000 + 339000},
      {0, 3, 4, {kCustomerGroup}, 2 * 60000},
      {0, 1, 2, {kItemGroup, kOrdersGroup}, 100000 + 2 * 339000},
      // Tiny: 100 items, 30 customers and orders per district, all of them new.
      {1, 1, 2, {}, 100 + 2 * (1 + 10 + 100) + 2 * 10 * (2 * 30) + 2 * 10 * (30 * 11 + 30)},
  };
  for (const auto& c : kCases) {
    LoaderSettings s = {};
    s.m_Scaled = c.m_Scaled;
    s.m_StartWarehouse = c.m_Start;
    s.m_Warehouses = c.m_Last;
    s.m_AllTables = c.m_Groups.empty();
    for (TableGroup g : c.m_Groups) s.m_Groups[g] = true;
    SetScaleLimits(c.m_Scaled);
    EXPECT_EQ(c.m_Rows, ExpectedLoadRows(s)) << c.m_Start << "-" << c.m_Last;
  }
  SetScaleLimits(0);
}

TEST(LoadEstimateTest, Lines) {
  const struct {
    uint64_t m_Rows, m_Total, m_ElapsedMs;
    const char* m_Line;
  } kCases[] = {
      {250000, 1000000, 60000,
       "Load progress: 25.0 % (250000 of 1000000 rows) in 1 min 0 s, about 3 min 0 s left\n"},
      {0, 599011, 900, "Load progress: 0.0 % (0 of 599011 rows) in 0 s, time left unknown\n"},
      // More order lines than expected: the whole follows what is stored.
      {1200, 1000, 5000, "Load progress: 100.0 % (1200 of 1200 rows) in 5 s, about 0 s left\n"},
      {1, 7201, 1000, "Load progress: 0.0 % (1 of 7201 rows) in 1 s, about 2 h 0 min left\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.m_Line, LoadProgressLine(c.m_Rows, c.m_Total, c.m_ElapsedMs));
}

}  // namespace
