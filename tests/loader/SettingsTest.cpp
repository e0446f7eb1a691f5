// The loader's command line: the settings it yields, and transcripts of the
// built program for the arguments that end it before anything is loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/LoadPart.h"
#include "loader/LoaderSettings.h"
#include "tests/support/TestSupport.h"

namespace {

// The transcripts compare this text byte for byte with what the program prints, alone for a help
// request and after an error line for a switch it does not know. A change in the program's help,
// even in a trailing space, must be made here too.
const char kUsage[] =
    "REDAZUDIDU:\n\n"
    "Parameter Default\n"
    "--------------------------------------------------------------\n"
    "-W Number of Warehouses to Load Required\n"
    "-S Server \n"
    "-U Username sa\n"
    "-P Password \n"
    "-D Database derozev\n"
    "-b Batch Size 10000\n"
    "-s Starting Warehouse 1\n"
    "-c Build Scaled Database (normal = 0, tiny = 1) 0\n"
    "-t Table to Load all tables \n"
    "[item| warehouse| customer| orders]\n"
    "Notes: \n"
    "-the '-t' parameter may be included multiple times to\n"
    "specify multiple tables to be loaded \n"
    "-'item' loads ITEM table \n"
    "-'warehouse' loads WAREHOUSE, DISTRICT, and STOCK tables\n"
    "-'customer' loads CUSTOMER and HISTORY tables \n"
    "-'orders' load NEW-ORDER, ORDERS, ORDER-LINE tables\n"
    "\nNote: Command line switches are case sensitive.\n"
    "\nLong options:\n"
    "--parts=N  threads per table group but item, each storing a share of\n"
    "    the warehouses; the rows are those of one thread per group, 1-64 (1)\n"
    "--result=FILE  write the load's result to FILE as JSON\n"
    "    (schema/quarfill-result.schema.json)\n"
    "--progress-ms=N  a line on standard error every N ms with the share of\n"
    "    the load's rows stored and the time left (10000; 0: none)\n"
    "--metrics=ADDRESS:PORT  serve the load's figures on GET /metrics (Prometheus\n"
    "    text format, OpenMetrics on its Accept header); PORT alone\n"
    "    listens on 127.0.0.1, 0.0.0.0:PORT on every interface\n"
    "--help  print this text and exit with status 0\n"
    "--cpus=LIST  run the loader, and an embedded engine's threads, on these\n"
    "    processors only, as taskset -c names them: 0-3,8\n";

// The settings point into *args, which must outlive them.
bool Parse(std::vector<std::string>* args, LoaderSettings* settings, int* status,
           std::string* printed) {
  // The pointers lead straight into the caller's strings, without a copy. No closing null pointer
  // is added, so the parser has to go by the count it is given.
  std::vector<char*> argv;
  // A writable array, because argv takes char* and a string literal does not convert to that;
  // static, so that a pointer to it stays valid after the return.
  static char program[] = "quarfill";
  argv.push_back(program);
  for (std::string& arg : *args) argv.push_back(&arg[0]);
  // Googletest allows one capture of standard output at a time, so nothing may return between this
  // call and GetCapturedStdout below.
  testing::internal::CaptureStdout();
  const bool go = ParseLoaderArgs(static_cast<int>(argv.size()), argv.data(), settings, status);
  *printed = testing::internal::GetCapturedStdout();
  // True means that the load should go ahead with these settings.
  return go;
}

// One command line and the settings expected from it; a switch that is not given shows its
// default, such as a batch size of 10000.
struct SettingsCase {
  std::vector<std::string> m_Args;
  int32_t m_Warehouses;
  int32_t m_BatchSize;
  int32_t m_Start;
  int32_t m_Scaled;
  int32_t m_Parts;
  const char* m_Database;
  bool m_AllTables;
  // One flag per table group: -titem with -torders gives {true, false, false, true}. An empty
  // initializer makes them all false, which goes with m_AllTables being true.
  bool m_Groups[kTableGroups];
};

// The cases fix the parser's leniency: '/' may stand for '-', the last of a repeated switch wins
// (-W+5 then -W4 gives 4), text after the digits is dropped (12abc gives 12), and switches such as
// -dx or -f3 are taken without changing a setting checked here.
TEST(LoaderSettingsTest, AcceptedCommandLines) {
  const SettingsCase cases[] = {
      {{"-W10"}, 10, 10000, 1, 0, 1, "derozev", true, {}},
      {{"/W3", "-b5000", "-s2", "-c1", "-Dfoo.fdb"}, 3, 5000, 2, 1, 1, "foo.fdb", true, {}},
      // No digits give 0: the items alone are loaded.
      {{"-W"}, 0, 10000, 1, 0, 1, "derozev", true, {}},
      {{"-W 7"}, 7, 10000, 1, 0, 1, "derozev", true, {}},
      {{"-W12abc", "-c2"}, 12, 10000, 1, 2, 1, "derozev", true, {}},
      {{"-W+5", "-W4"}, 4, 10000, 1, 0, 1, "derozev", true, {}},
      {{"-titem", "-torders", "-W1"}, 1, 10000, 1, 0, 1, "derozev", false, {true, false, false, true}},
      {{"-twarehouse", "-tcustomer", "-W1"}, 1, 10000, 1, 0, 1, "derozev", false,
       {false, true, true, false}},
      {{"-W1", "-dx", "-f3", "-ix", "-ox", "-px"}, 1, 10000, 1, 0, 1, "derozev", true, {}},
      // A start above the last warehouse loads items only; it is no error.
      {{"-W0", "-s5"}, 0, 10000, 5, 0, 1, "derozev", true, {}},
      {{"-W32767", "-s32767", "-b1"}, 32767, 1, 32767, 0, 1, "derozev", true, {}},
      {{"-W100", "--parts=8"}, 100, 10000, 1, 0, 8, "derozev", true, {}},
      {{"--parts=2", "--parts=64", "-W1"}, 1, 10000, 1, 0, 64, "derozev", true, {}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.m_Args));
    // The case is const while argv needs writable characters. This copy also lives as long as the
    // settings that point into it.
    std::vector<std::string> args = c.m_Args;
    LoaderSettings s;
    int status = 99;
    std::string printed;
    ASSERT_TRUE(Parse(&args, &s, &status, &printed));
    EXPECT_EQ("", printed);
    EXPECT_EQ(c.m_Warehouses, s.m_Warehouses);
    EXPECT_EQ(c.m_BatchSize, s.m_BatchSize);
    EXPECT_EQ(c.m_Start, s.m_StartWarehouse);
    EXPECT_EQ(c.m_Scaled, s.m_Scaled);
    EXPECT_EQ(c.m_Parts, s.m_Parts);
    // The database name is a C string, so its characters are compared; EXPECT_EQ would compare the
    // addresses.
    EXPECT_STREQ(c.m_Database, s.m_Database);
    EXPECT_EQ(c.m_AllTables, s.m_AllTables);
    // The flags are checked even when all tables are chosen: they must then stay false, as
    // m_AllTables alone carries the choice.
    for (int g = 0; g < kTableGroups; g++) EXPECT_EQ(c.m_Groups[g], s.m_Groups[g]) << g;
  }
}

// Each value is the rest of its argument after the switch letter. With no -D given, the database
// keeps its default.
TEST(LoaderSettingsTest, ServerUserAndPasswordAreKept) {
  LoaderSettings s;
  int status;
  std::string printed;
  std::vector<std::string> args = {"-W1", "-Shost", "-Ubob", "-Psecret"};
  ASSERT_TRUE(Parse(&args, &s, &status, &printed));
  EXPECT_STREQ("host", s.m_Server);
  EXPECT_STREQ("bob", s.m_User);
  EXPECT_EQ("secret", s.m_Password);
  EXPECT_STREQ("derozev", s.m_Database);
}

// The built program, for every command line that ends it before a load.
struct TranscriptCase {
  // Put into the shell command unquoted, so the shell splits it at spaces: "-W 10" arrives as two
  // arguments and the lone 10 is refused, whereas the single argument "-W 7" among the accepted
  // command lines gives 7.
  const char* m_Args;
  int m_Status;  // as the shell sees it: -1 is 255, -2 is 254
  std::string m_Output;
};

// Runs the real program, so the exit status is checked along with the text, which a call of the
// parser alone would not show.
TEST(LoaderSettingsTest, Transcripts) {
  const std::string unrecognized = std::string("\nUnrecognized command") + kUsage;
  // Several cases pin an order. --help ends the parsing before the -X behind it is seen; with both
  // numbers at 40000 the warehouses are reported, not the start; an unwritable result file is
  // reported before the missing database. A number too large for 32 bits is held at 2147483647 and
  // then fails the range check.
  const TranscriptCase cases[] = {
      {"", 0, kUsage},
      {"-h", 0, kUsage},
      {"-W3 -H", 0, kUsage},
      {"--help", 0, kUsage},
      {"-W3 --help -X", 0, kUsage},
      {"x", 1, unrecognized},
      {"-W1 -tfoo", 1, unrecognized},
      {"-t", 1, unrecognized},
      {"-W 10", 1, unrecognized},
      {"-W1 -X", 255, kUsage},
      {"-", 255, kUsage},
      {"-c1", 254, "Number of Warehouses is required\n"},
      {"-W1 -b0", 1, "Invalid batch size 0: it must be at least 1.\n"},
      {"-W1 -b-5", 1, "Invalid batch size -5: it must be at least 1.\n"},
      {"-W-1", 1, "Invalid number of warehouses -1: it must be 0 to 32767.\n"},
      {"-W32768", 1, "Invalid number of warehouses 32768: it must be 0 to 32767.\n"},
      {"-W99999999999", 1, "Invalid number of warehouses 2147483647: it must be 0 to 32767.\n"},
      {"-W1 -s0", 1, "Invalid starting warehouse 0: it must be 1 to 32767.\n"},
      {"-W1 -s-2", 1, "Invalid starting warehouse -2: it must be 1 to 32767.\n"},
      {"-W40000 -s40000", 1, "Invalid number of warehouses 40000: it must be 0 to 32767.\n"},
      {"-W1 -s32768", 1, "Invalid starting warehouse 32768: it must be 1 to 32767.\n"},
      {"-W1 --parts=0", 1, "Invalid number of parts 0: it must be 1 to 64.\n"},
      {"-W1 --parts=65", 1, "Invalid number of parts 65: it must be 1 to 64.\n"},
      {"-W1 --parts=", 1, unrecognized},
      {"-W1 --parts", 1, unrecognized},
      {"-W1 --partsx=2", 1, unrecognized},
      {"-W1 --threads=2", 1, unrecognized},
      {"-W1 --result=", 1, unrecognized},
      {"-W1 --cpus=2-1", 1, unrecognized},
      {"-W1 -D/nonexistent/db.fdb --cpus=4095", 1,
       "Invalid --cpus: the system does not place the process on processors 4095: Invalid "
       "argument\n"},
      {"-W1 --metrics=", 1, unrecognized},
      {"-W1 --metrics=nowhere:1", 1, unrecognized},
      {"-W1 --metrics=127.0.0.1:65536", 1, unrecognized},
      // An address this machine does not have (TEST-NET-1), before the load.
      {"-W1 --metrics=192.0.2.1:9", 1,
       "Invalid --metrics: cannot listen on 192.0.2.1:9: Cannot assign requested address\n"},
      // Refused before the load; a load that went ahead would find no database.
      {"-W1 -D/nonexistent/db.fdb --result=/nonexistent/load.json", 1,
       "Invalid result file: cannot write /nonexistent/load.json: No such file or "
       "directory\n"},
  };
  for (const TranscriptCase& c : cases) {
    SCOPED_TRACE(c.m_Args);
    std::string output;
    const int status = RunCommand(ShellQuote(ProgramPath("quarfill")) + " " + c.m_Args, &output);
    EXPECT_EQ(c.m_Status, status);
    EXPECT_EQ(c.m_Output, output);
  }
}

}  // namespace

namespace {

// Parts cover the range once, in order, with sizes that differ by at most one.
TEST(LoadPartTest, PartsCoverTheRangeOnce) {
  const struct {
    // Both ends are included, so a last warehouse below the first, as in 3 to 2, is an empty
    // range.
    int32_t m_First, m_Last;
    int m_Parts;
    // The parts really made: no more than there are warehouses, so 9 asked for 4 warehouses give
    // 4, yet still one for an empty range.
    int m_Count;
    // The remainder goes to the first parts, one warehouse each: 5 to 104 in 8 parts is 12 each
    // with 4 left over, so four parts of 13 (5 to 17 first) come before four of 12 (57 to 68
    // first).
    std::vector<std::pair<int32_t, int32_t>> m_Ranges;
  } cases[] = {
      {1, 4, 1, 1, {{1, 4}}},
      {1, 4, 3, 3, {{1, 2}, {3, 3}, {4, 4}}},
      {1, 4, 9, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {5, 104, 8, 8, {{5, 17}, {18, 30}, {31, 43}, {44, 56}, {57, 68}, {69, 80}, {81, 92},
                      {93, 104}}},
      {3, 2, 4, 1, {{3, 2}}},
      {32760, 32767, 3, 3, {{32760, 32762}, {32763, 32765}, {32766, 32767}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m_First) + ".." + std::to_string(c.m_Last) + " in " +
                 std::to_string(c.m_Parts));
    const int count = PartCount(c.m_First, c.m_Last, c.m_Parts);
    // Must stop the test on a mismatch, since the loop below indexes m_Ranges by this count and a
    // larger one would read past its end.
    ASSERT_EQ(c.m_Count, count);
    for (int i = 0; i < count; i++) {
      // Takes the count from PartCount, not the number asked for, which may exceed the warehouses.
      const LoadPart part = SplitWarehouses(c.m_First, c.m_Last, count, i);
      EXPECT_EQ(c.m_Ranges[i], std::make_pair(part.m_First, part.m_Last)) << i;
      // Exactly the first part leads, also when it is the only part of an empty range.
      EXPECT_EQ(i == 0, part.m_Leading) << i;
    }
  }
}

}  // namespace
