/*
 * Checks how a table of long options is searched, how it prints as usage lines and how option
 * values are read. A search yields the row and the text after '='; the row's function is what
 * turns such text into a field of the settings and answers with an OptionRead. The tests call the
 * search and the readers apart from each other, without going through the rows' functions.
 */
#include "common/LongOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Settings {
  bool m_Flag = false;
  int64_t m_Count = 0;
  std::string m_Path;
};

// A row holds the name, the placeholder of its value (nullptr for a flag), the range, the default,
// the help text, a mark and the storing function. The name count is a prefix of count-more, so a
// search that compared only beginnings could take the wrong row.
const LongOption<Settings> kTable[] = {
    {"flag", nullptr, kNoRange, nullptr, "a flag", 0,
     [](Settings* s, const char*) {
       s->m_Flag = true;
       return kOptionSet;
     }},
    {"count", "N", {1, 10}, "4", "a count", 7,
     [](Settings* s, const char* v) { return ReadCountOption(v, &s->m_Count); }},
    {"count-more", "N", kNoRange, nullptr, "another", 0,
     [](Settings* s, const char* v) { return ReadCountOption(v, &s->m_Count); }},
};

TEST(LongOptionsTest, FindsTheRowOfTheWholeNameAndItsValue) {
  static const struct {
    const char* m_Argument;
    const char* m_Row;    // nullptr: none
    const char* m_Value;  // nullptr: a flag's
  } kCases[] = {
      {"--flag", "flag", nullptr},
      {"--count=5", "count", "5"},
      {"--count=", "count", ""},
      {"--count-more=5", "count-more", "5"},
      {"--count=a=b", "count", "a=b"},
      {"--flag=1", nullptr, nullptr},  // a flag takes no value
      {"--count", nullptr, nullptr},   // nor does a value come without '='
      {"--coun=5", nullptr, nullptr},
      {"--countx=5", nullptr, nullptr},
      {"--", nullptr, nullptr},
      {"-count=5", nullptr, nullptr},
  };
  for (const auto& c : kCases) {
    // The marker text shows that a matched flag sets the value to nullptr instead of leaving it
    // alone.
    const char* value = "untouched";
    const LongOption<Settings>* row = FindLongOption(kTable, c.m_Argument, &value);
    if (c.m_Row == nullptr) {
      EXPECT_EQ(nullptr, row) << c.m_Argument;
      continue;
    }
    // This must stop the test on failure, since the lines below read through row.
    ASSERT_NE(nullptr, row) << c.m_Argument;
    EXPECT_STREQ(c.m_Row, row->m_Name) << c.m_Argument;
    if (c.m_Value == nullptr)
      EXPECT_EQ(nullptr, value) << c.m_Argument;
    else
      EXPECT_STREQ(c.m_Value, value) << c.m_Argument;
  }
  EXPECT_EQ(7, LongOptionNamed(kTable, "count")->m_Mark);
  EXPECT_EQ(nullptr, LongOptionNamed(kTable, "coun"));
  // The upper end belongs to the range: 10 holds, 11 does not.
  EXPECT_TRUE(kTable[1].m_Range.Holds(10));
  EXPECT_FALSE(kTable[1].m_Range.Holds(11));
  EXPECT_FALSE(kNoRange.Shown());
}

TEST(LongOptionsTest, UsageLinesShowValueRangeAndDefault) {
  const std::vector<std::string> expected = {
      "--flag  a flag", "--count=N  a count, 1-10 (4)", "--count-more=N  another"};
  EXPECT_EQ(expected, LongOptionLines(kTable));
  // A newline in the help text starts an indented second line, and the default goes after the last
  // one.
  const std::vector<std::string> broken = {"--pace=F  times F;", "    tests only (1)"};
  EXPECT_EQ(broken, LongOptionLines("pace", "F", kNoRange, "1", "times F;\ntests only"));
}

TEST(LongOptionsTest, Readers) {
  // A negative count is stored although the answer is kOptionNegative; malformed text leaves the
  // 99 in place. Twenty nines are no error: the count stops at 1000000000000.
  static const struct {
    const char* m_Text;
    OptionRead m_Read;
    int64_t m_Count;
  } kCounts[] = {
      {"12", kOptionSet, 12},     {"+12", kOptionSet, 12},    {"-12", kOptionNegative, -12},
      {"-0", kOptionSet, 0},      {"", kOptionMalformed, 99}, {"-", kOptionMalformed, 99},
      {"1s", kOptionMalformed, 99}, {" 1", kOptionMalformed, 99},
      {"99999999999999999999", kOptionSet, 1000000000000ll},
  };
  for (const auto& c : kCounts) {
    int64_t count = 99;
    EXPECT_EQ(c.m_Read, ReadCountOption(c.m_Text, &count)) << c.m_Text;
    EXPECT_EQ(c.m_Count, count) << c.m_Text;
  }
  // The exponent, sign and inf forms that strtod would take are malformed here, and the 9 stays. A
  // point needs a digit beside it.
  static const struct {
    const char* m_Text;
    OptionRead m_Read;
    double m_Fraction;
  } kFractions[] = {
      {"0.25", kOptionSet, 0.25}, {"1", kOptionSet, 1},         {".5", kOptionSet, 0.5},
      {".", kOptionMalformed, 9}, {"1e-3", kOptionMalformed, 9}, {"-1", kOptionMalformed, 9},
      {"1.2.3", kOptionMalformed, 9}, {"inf", kOptionMalformed, 9}, {"", kOptionMalformed, 9},
  };
  for (const auto& c : kFractions) {
    double fraction = 9;
    EXPECT_EQ(c.m_Read, ReadFractionOption(c.m_Text, &fraction)) << c.m_Text;
    EXPECT_EQ(c.m_Fraction, fraction) << c.m_Text;
  }
  std::string text = "old";
  EXPECT_EQ(kOptionMalformed, ReadTextOption("", &text));
  EXPECT_EQ("old", text);
  EXPECT_EQ(kOptionSet, ReadTextOption("a b", &text));
  EXPECT_EQ("a b", text);
}

}  // namespace
