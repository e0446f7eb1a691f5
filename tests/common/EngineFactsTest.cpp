/*
 * Checks the reading of engine and machine facts in two ways. The table-driven tests hand
 * configuration and environment text straight to the parsing functions, so they need no database.
 * The attachment test builds a private engine root and a new database, sets its properties with
 * gfix, and expects ReadEngineFacts to report those same values. Its steps depend on their order:
 * each read is compared with what the commands before it left behind.
 */
#include "common/db/EngineFacts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

TEST(EngineFactsTest, SettingsAsTheEmbeddedEngineSeesThem) {
  // The paths by which the database is known; a databases.conf block counts only when its alias
  // points to one of them.
  const std::vector<std::string> db = {"/srv/tpcc/tpcc.fdb"};
  struct Case {
    const char* firebirdConf;
    // A GCPolicy in the database's own block wins over firebird.conf: with combined there,
    // background under other and cooperative under tpcc, the answer is cooperative. A block of
    // another database changes nothing.
    const char* databasesConf;
    const char* gcPolicy;
    const char* gcSource;
    // The mode as written in the file, Super when no active line sets it. It also decides the
    // default policy: cooperative for Classic, combined for Super.
    const char* serverMode;
  } cases[] = {
      {"#GCPolicy = cooperative\n", "", "combined", "default", "Super"},
      {"ServerMode = Classic\n", "", "cooperative", "default", "Classic"},
      {"ServerMode = ThreadedDedicated\n", "", "combined", "default", "ThreadedDedicated"},
      {"gcpolicy=Background # comment\n", "", "background", "firebird.conf", "Super"},
      // The engine takes the first of repeated lines.
      {"GCPolicy = cooperative\nGCPolicy = combined\n", "", "cooperative", "firebird.conf", "Super"},
      {"GCPolicy = combined\n",
       "other = /srv/other.fdb\n{\n  GCPolicy = background\n}\n"
       "tpcc = /srv/tpcc/tpcc.fdb\n{\n  GCPolicy = cooperative\n}\n",
       "cooperative", "databases.conf", "Super"},
      {"GCPolicy = combined\n", "tpcc = /srv/tpcc/tpcc.fdb {\n GCPolicy = background\n}\n",
       "background", "databases.conf", "Super"},
      {"", "other = /srv/other.fdb\n{\n  GCPolicy = background\n}\n", "combined", "default",
       "Super"},
  };
  for (const Case& c : cases) {
    EngineSetting gc, mode;
    ResolveEngineSettings(c.firebirdConf, c.databasesConf, db, &gc, &mode);
    EXPECT_EQ(c.gcPolicy, gc.m_Value) << c.firebirdConf << c.databasesConf;
    EXPECT_EQ(c.gcSource, gc.m_Source) << c.firebirdConf << c.databasesConf;
    EXPECT_EQ(c.serverMode, mode.m_Value) << c.firebirdConf;
  }
}

TEST(EngineFactsTest, ActiveSettingsOfAFirebirdConf) {
  struct Case {
    const char* text;
    // The active lines in file order, rewritten as "Name = value" with comments and extra blanks
    // removed.
    std::vector<std::string> settings;
  } cases[] = {
      {"# ServerMode = Classic\n#\n", {}},
      {"ServerMode=SuperClassic # the mode\n  GCPolicy =  background\n",
       {"ServerMode = SuperClassic", "GCPolicy = background"}},
      // The engine takes the first line of a name, whatever its case.
      {"GCPolicy = cooperative\ngcpolicy = combined\nRemoteServicePort = 32500\n",
       {"GCPolicy = cooperative", "RemoteServicePort = 32500"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.settings, ConfSettings(c.text)) << c.text;
}

TEST(EngineFactsTest, RootOfARunningServer) {
  const std::string system = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
  struct Case {
    // NUL-separated entries, so each length is given explicitly; without it the string would end
    // at the first NUL. The first case is 7 + 23 + 28 = 58 bytes.
    std::string environ;
    std::string root;
  } cases[] = {
      {std::string("HOME=/\0FIREBIRD=/run/kit/root\0FIREBIRD_LOCK=/run/kit/lock\0", 58),
       "/run/kit/root"},
      {std::string("PATH=/bin\0FIREBIRD_LOCK=/tmp/x\0", 31), system},
      {std::string("FIREBIRD=\0", 10), system},
  };
  for (const Case& c : cases) EXPECT_EQ(c.root, RootOfEnvironment(c.environ, system)) << c.environ;
}

TEST(EngineFactsTest, ReadThroughAnEmbeddedAttachment) {
  ScratchDir dir("engine_facts");
  setenv("FIREBIRD_LOCK", dir.File("lock").c_str(), 1);
  // A private engine root that sets the garbage collection policy.
  ASSERT_EQ(0, RunCommand(ShellQuote(SourcePath("scripts/engine-root.sh")) + " " +
                          ShellQuote(dir.File("root")) + " 'GCPolicy = cooperative'"));
  // Set before the database is created, so that the programs run below inherit the private root
  // and lock directory.
  setenv("FIREBIRD", dir.File("root").c_str(), 1);
  const std::string database = dir.File("facts.fdb");
  std::string output;
  ASSERT_TRUE(CreateDatabase(database, &output)) << output;
  ASSERT_EQ(0, RunCommand("gfix -buffers 3000 " + ShellQuote(database), &output)) << output;
  // create.sh leaves forced writes off for the load; finish.sh would set them.
  ASSERT_EQ(0, RunCommand("gfix -write sync " + ShellQuote(database), &output)) << output;

  EngineFacts facts;
  Diag diag;
  ASSERT_TRUE(ReadEngineFacts(database, &facts, &diag)) << diag.m_Text;
  ASSERT_FALSE(facts.m_VersionStrings.empty());
  // A find result of 0 means the text starts with the prefix, so the build number may vary.
  EXPECT_EQ(0u, facts.m_VersionStrings[0].find("LI-V3.0")) << facts.m_VersionStrings[0];
  EXPECT_EQ(0u, facts.m_EngineVersion.find("3.0.")) << facts.m_EngineVersion;
  EXPECT_FALSE(facts.m_Remote);
  EXPECT_EQ("", facts.m_Protocol);
  EXPECT_EQ(8192u, facts.m_PageSize);
  EXPECT_EQ(3000u, facts.m_PageBuffers);
  EXPECT_TRUE(facts.m_ForcedWrites);
  struct stat st;
  ASSERT_EQ(0, stat(database.c_str(), &st));
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), facts.m_DatabaseBytes);
  EXPECT_EQ(0, facts.m_Warehouses) << "create.sh makes the tables empty";
  EXPECT_EQ("cooperative", facts.m_GcPolicy.m_Value);
  EXPECT_EQ("firebird.conf", facts.m_GcPolicy.m_Source);
  EXPECT_EQ(dir.File("root"), facts.m_ConfigRoot);

  // The second read reuses facts, so it must overwrite the true left by the first.
  ASSERT_EQ(0, RunCommand("gfix -write async " + ShellQuote(database), &output)) << output;
  ASSERT_TRUE(ReadEngineFacts(database, &facts, &diag)) << diag.m_Text;
  EXPECT_FALSE(facts.m_ForcedWrites);

  EXPECT_FALSE(ReadEngineFacts(dir.File("missing.fdb"), &facts, &diag));
  EXPECT_NE(nullptr, strstr(diag.m_Text, "SQL CODE")) << diag.m_Text;
  // A failed read must not leave the earlier cooperative in place.
  EXPECT_EQ(kUnknown, facts.m_GcPolicy.m_Value);
}

TEST(EngineFactsTest, MachineFacts) {
  MachineFacts facts;
  ReadMachineFacts(&facts);
  EXPECT_GT(facts.m_Cores, 0u);
  // 1 << 28 bytes is 256 MiB, a floor that a value given in kilobytes would miss on ordinary
  // machines.
  EXPECT_GT(facts.m_MemoryBytes, 1ull << 28);
  EXPECT_EQ(0u, facts.m_Kernel.find("Linux ")) << facts.m_Kernel;
}
