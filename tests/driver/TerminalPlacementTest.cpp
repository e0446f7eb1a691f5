/*
 * Checks how terminals are given a home warehouse and district, and which combinations of counts
 * are accepted. Indexes count from 0, warehouses and districts from 1. The fixed cases pin single
 * homes, the sweep shows that no two terminals share one, and the last test covers the limits.
 */
#include "driver/terminal/TerminalPlacement.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

TEST(TerminalPlacementTest, TerminalsFillAWarehouseDistrictByDistrict) {
  // Index 24 from warehouse 3 with 10 per warehouse: 24 / 10 = 2 gives warehouse 3 + 2 = 5, and
  // the remainder 4 gives district 5.
  const struct {
    uint32_t m_Index;
    uint32_t m_First;
    uint32_t m_PerWarehouse;
    uint16_t m_Warehouse;
    uint16_t m_District;
  } cases[] = {{0, 1, 10, 1, 1},  {9, 1, 10, 1, 10},  {10, 1, 10, 2, 1},  {24, 3, 10, 5, 5},
               {999, 1, 10, 100, 10}, {5, 7, 2, 9, 2}, {3, 1, 1, 4, 1}};
  for (const auto& c : cases) {
    const TerminalHome home = StandardTerminalHome(c.m_Index, c.m_First, c.m_PerWarehouse);
    EXPECT_EQ(c.m_Warehouse, home.m_Warehouse) << c.m_Index;
    EXPECT_EQ(c.m_District, home.m_District) << c.m_Index;
  }
}

TEST(TerminalPlacementTest, ThousandTerminalsHaveDistinctFixedDistricts) {
  std::set<std::pair<int, int>> homes;
  for (uint32_t i = 0; i < 1000; i++) {
    const TerminalHome home = StandardTerminalHome(i, 1, kTerminalsPerWarehouse);
    EXPECT_GE(home.m_District, 1);
    EXPECT_LE(home.m_District, 10);
    EXPECT_LE(home.m_Warehouse, 100);
    homes.insert({home.m_Warehouse, home.m_District});
  }
  // A set drops duplicates, so 1000 entries mean 1000 different homes.
  EXPECT_EQ(1000u, homes.size());
}

TEST(TerminalPlacementTest, TerminalsMustFitTheirWarehouses) {
  // Starting at warehouse 5 of 8 leaves four warehouses, room for 40 terminals at 10 each; the
  // 41st is refused.
  const struct {
    uint64_t m_Terminals;
    uint64_t m_First;
    uint64_t m_Warehouses;
    uint64_t m_PerWarehouse;
    bool m_Accepted;
  } cases[] = {
      {1000, 1, 100, 10, true},  {1001, 1, 100, 10, false},  // one warehouse too few
      {40, 5, 8, 10, true},      {41, 5, 8, 10, false},      // a slice from warehouse 5
      {16, 1, 8, 2, true},       {17, 1, 8, 2, false},       {0, 1, 1, 10, true},
      {10, 1, 1, 0, false},      {11, 1, 2, 11, false},      // a district per terminal
      {10, 0, 1, 10, false},     {10, 2, 1, 10, false},      // the first home outside
  };
  for (const auto& c : cases) {
    Diag diag{};
    EXPECT_EQ(c.m_Accepted, CheckStandardPlacement(c.m_Terminals, c.m_First, c.m_Warehouses,
                                                   c.m_PerWarehouse, &diag))
        << c.m_Terminals << " from " << c.m_First << " of " << c.m_Warehouses;
    const std::string reason = diag.m_Text;
    // A reason is written exactly when the placement is refused.
    EXPECT_EQ(c.m_Accepted, reason.empty()) << reason;
    if (!c.m_Accepted) {
      EXPECT_EQ('\n', reason.back());
    }
  }
}

}  // namespace
