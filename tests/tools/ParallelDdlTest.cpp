// parallel-ddl's grouping of statements, and its groups on a real embedded
// database: they all run, and a failing one stops only itself.
#include "tools/ParallelDdl.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

// Flattens groups into one string so that a single comparison checks both kinds of boundary: each
// statement ends in "|" and each group sits in brackets. No groups at all gives "", while an empty
// group would show as "[]".
std::string Joined(const std::vector<DdlGroup>& groups) {
  std::string text;
  for (const DdlGroup& group : groups) {
    text += "[";
    for (const std::string& statement : group.m_Statements) text += statement + "|";
    text += "]";
  }
  return text;
}

}  // namespace

TEST(ParseDdlGroups, SplitsAtBlankLines) {
  struct Case {
    const char* m_Text;
    const char* m_Groups;
  };
  // The fourth case opens with blank lines, which start no group; "  A ;  " becomes "A", and the
  // line holding only a space and a tab still separates. A remark line does not split a group, and
  // a lone ";" makes none.
  const Case kCases[] = {
      {"", ""},
      {"A;\n", "[A|]"},
      {"A;\nB\n\nC;\n", "[A|B|][C|]"},
      {"\n\n  A ;  \n \t\n\n-- a remark\nB;\r\n", "[A|][B|]"},
      {"A\n-- between\nB\n", "[A|B|]"},
      {";\n", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.m_Groups, Joined(ParseDdlGroups(c.m_Text))) << c.m_Text;
}

TEST(RunDdlGroups, RunsEveryGroupAndAFailureStopsOnlyItsOwn) {
  ScratchDir dir("parallel-ddl");
  const std::string db = dir.File("ddl.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(db, &output)) << output;
  const std::vector<DdlGroup> groups = ParseDdlGroups(
      "ALTER TABLE ITEM ADD CONSTRAINT PK_ITEM PRIMARY KEY (I_ID)\n"
      "CREATE INDEX ITEM_NAME ON ITEM (I_NAME)\n"
      "\n"
      "ALTER TABLE NO_SUCH_TABLE ADD CONSTRAINT PK_NONE PRIMARY KEY (X)\n"
      "CREATE INDEX NEVER_BUILT ON STOCK (S_I_ID)\n"
      "\n"
      "ALTER TABLE STOCK ADD CONSTRAINT PK_STOCK PRIMARY KEY (S_W_ID, S_I_ID)\n");
  ASSERT_EQ(3u, groups.size());
  std::vector<std::vector<DdlOutcome>> outcomes;
  Diag diag = {};
  EXPECT_FALSE(RunDdlGroups(db, groups, &outcomes, &diag));
  EXPECT_NE(nullptr, strstr(diag.m_Text, "NO_SUCH_TABLE")) << diag.m_Text;
  // Fatal checks on the sizes, since the lines below index into these lists.
  ASSERT_EQ(3u, outcomes.size());
  EXPECT_EQ(2u, outcomes[0].size());
  EXPECT_TRUE(outcomes[0][0].m_Ok && outcomes[0][1].m_Ok);
  // One outcome for a group of two statements: the index after the failed ALTER was not attempted,
  // so it has no entry.
  ASSERT_EQ(1u, outcomes[1].size());
  EXPECT_FALSE(outcomes[1][0].m_Ok);
  ASSERT_EQ(1u, outcomes[2].size());
  EXPECT_TRUE(outcomes[2][0].m_Ok) << outcomes[2][0].m_Error;
  // Firebird names the index behind a named constraint after it, so PK_ITEM is found here too.
  EXPECT_EQ(2, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME IN "
                              "('PK_ITEM', 'ITEM_NAME');"));
  EXPECT_EQ(1, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE "
                              "RDB$CONSTRAINT_NAME = 'PK_STOCK';"));
  EXPECT_EQ(0, IsqlScalar(db, "SELECT COUNT(*) FROM RDB$INDICES WHERE "
                              "RDB$INDEX_NAME = 'NEVER_BUILT';"));
}
