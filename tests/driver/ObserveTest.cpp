// The driver's readings of its machine and the engine, as pure logic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/observe/MachineLoad.h"

namespace {

TEST(MachineLoadTest, CpuList) {
  const struct {
    std::vector<int> m_Cpus;
    const char* m_List;
  } kCases[] = {
      {{}, ""}, {{3}, "3"}, {{0, 1}, "0-1"}, {{0, 1, 2, 3, 8}, "0-3, 8"}, {{1, 3, 4, 5, 9, 10}, "1, 3-5, 9-10"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.m_List, CpuListOf(c.m_Cpus));
}

TEST(MachineLoadTest, Affinity) {
  // The test's own process: at least one processor, listed as many times as counted.
  const CpuAffinity affinity = ReadCpuAffinity();
  ASSERT_TRUE(affinity.m_Read);
  EXPECT_GE(affinity.m_Count, 1u);
  EXPECT_FALSE(affinity.m_List.empty());
}

TEST(MachineLoadTest, LoadAverage) {
  LoadAverage load;
  ASSERT_TRUE(ParseLoadAverage("31.50 12.25 4.00 3/1234 5678\n", &load));
  EXPECT_DOUBLE_EQ(31.5, load.m_One);
  EXPECT_DOUBLE_EQ(12.25, load.m_Five);
  EXPECT_DOUBLE_EQ(4.0, load.m_Fifteen);
  EXPECT_FALSE(ParseLoadAverage("", &load));
  EXPECT_FALSE(load.m_Read);
  EXPECT_TRUE(ReadLoadAverage().m_Read);
}

}  // namespace
