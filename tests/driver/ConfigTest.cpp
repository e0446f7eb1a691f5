/*
 * Runs command-line strings through the same two stages a driver start needs: the parser turns
 * them into a Config, and separate checks then judge the values and write a refusal line into a
 * Diag. Malformed text fails in the parser with status -1, while a well-formed number outside its
 * range is stored as read and refused by the check. Most tests are tables whose loop builds a new
 * Config per row, so one row's settings cannot leak into the next. Refusals are mostly compared as
 * whole lines, newline included, so rewording a message breaks these tests.
 */
#include "driver/run/CommandLine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run/Config.h"
#include "driver/run/ConfigCheck.h"
#include "driver/run/ConfigOptions.h"
#include "tests/support/TestSupport.h"

namespace {

// Parses argv = {"derozev", arguments...}; the usage text it may print is
// captured and returned in *output.
bool Parse(const std::vector<std::string>& arguments, Config* config, int* status,
           std::string* output = nullptr) {
  // The pointers borrow the caller's strings, which are often temporaries gone by the time a test
  // reads the Config, so the Config must not depend on argv staying alive. No null pointer ends
  // the array: the count passed along is the parser's only bound.
  std::vector<const char*> argv = {"derozev"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // GoogleTest allows one stdout capture at a time, and GetCapturedStdout ends it. A return placed
  // between the two calls would leave the capture open and abort the next call of Parse.
  testing::internal::CaptureStdout();
  const bool ok = ParseCommandLine(config, static_cast<int>(argv.size()), argv.data(), status);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Set on success and on failure alike, because -h prints the usage text while parsing still
  // succeeds.
  if (output != nullptr) *output = printed;
  return ok;
}

// Passing just -h leaves the settings untouched, so the values seen are Config's own defaults.
// Other tables here build on them: the limits test changes one field and relies on the rest being
// acceptable.
TEST(ConfigTest, Defaults) {
  Config config;
  int status = 0;
  std::string output;
  ASSERT_TRUE(Parse({"-h"}, &config, &status, &output));
  EXPECT_EQ(0, output.find("DEROZEV INTERBASE:\n\n")) << "-h prints the usage text and goes on";
  EXPECT_STREQ("DEROZEV.GDB", config.m_Database);
  EXPECT_EQ(1, config.m_TerminalCount);
  EXPECT_EQ(1, config.m_Warehouses);
  EXPECT_EQ(1, config.m_StartWarehouse);
  // Durations are held in milliseconds whatever unit the switch takes: 9000000 is 150 minutes of
  // run, 1800000 is 30 minutes of ramp-up and 30000 is a 30 second report interval.
  EXPECT_EQ(9000000, config.m_RunDurationMs);
  EXPECT_EQ(1800000, config.m_RampUpMs);
  EXPECT_EQ(30000, config.m_ReportIntervalMs);
  EXPECT_EQ(200, config.m_ResponseSteps);
  EXPECT_EQ(20000, config.m_ResponseMaxMs);
  EXPECT_EQ(200, config.m_ThinkSteps);
  EXPECT_EQ(20000, config.m_ThinkMaxMs);
}

// Pins how a short switch reads its number: a leading blank or sign is taken, reading stops at the
// first other character, and no digits at all give 0 instead of an error. So "-T 7x" is 7 and
// "-Tabc" is 0. Either "-" or "/" starts a switch, and the last of several equal switches wins.
TEST(ConfigTest, NumericSwitches) {
  static const struct {
    std::vector<std::string> m_Arguments;
    // Pointer to member naming the field a row examines, so one loop can check any int64_t field
    // of Config.
    int64_t Config::*m_Member;
    // The value after conversion to the unit of the field: -R and -r multiply minutes by 60000,
    // while -i, -x and -y multiply seconds by 1000. For example, "-R2x" reads 2 and stores 120000.
    int64_t m_Expected;
  } kCases[] = {
      {{"-T10", "-T20"}, &Config::m_TerminalCount, 20},
      {{"/W5"}, &Config::m_Warehouses, 5},
      {{"-Tabc"}, &Config::m_TerminalCount, 0},
      {{"-T"}, &Config::m_TerminalCount, 0},
      {{"-T 7x"}, &Config::m_TerminalCount, 7},
      {{"-T+3"}, &Config::m_TerminalCount, 3},
      {{"-R2x"}, &Config::m_RunDurationMs, 120000},
      {{"-r3"}, &Config::m_RampUpMs, 180000},
      {{"-r-1"}, &Config::m_RampUpMs, -60000},
      {{"-i0"}, &Config::m_ReportIntervalMs, 0},
      {{"-i90"}, &Config::m_ReportIntervalMs, 90000},
      {{"-W0"}, &Config::m_Warehouses, 0},
      {{"-w2"}, &Config::m_StartWarehouse, 2},
      {{"/w-4"}, &Config::m_StartWarehouse, -4},
      {{"-a0"}, &Config::m_ResponseSteps, 0},
      {{"-x5"}, &Config::m_ResponseMaxMs, 5000},
      {{"-b7"}, &Config::m_ThinkSteps, 7},
      {{"-y3"}, &Config::m_ThinkMaxMs, 3000},
      {{"-h", "-T4", "-H"}, &Config::m_TerminalCount, 4},
      // No wrap: 71583 minutes do not fit 32-bit milliseconds and stay as
      // read, for CheckConfig to refuse.
      {{"-R71583"}, &Config::m_RunDurationMs, 71583ll * 60000},
      {{"-T99999999999999999999"}, &Config::m_TerminalCount, 1000000000000ll},
  };
  // The twenty-digit -T row ends at 1000000000000 instead of wrapping, which keeps a huge input
  // huge, so that the later limit check still refuses it.
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    ASSERT_TRUE(Parse(c.m_Arguments, &config, &status)) << c.m_Arguments[0];
    EXPECT_EQ(c.m_Expected, config.*(c.m_Member)) << c.m_Arguments[0];
  }
}

// The boundary is a length of 199 characters accepted and 200 refused. An overlong path must fail
// as a whole and not be cut short, since a truncated path could name another database.
TEST(ConfigTest, DatabasePath) {
  static const struct {
    std::string m_Value;
    bool m_Accepted;
  } kCases[] = {
      {"", true},
      {"/data/tpcc.fdb", true},
      {"localhost:/data/tpcc.fdb", true},
      {std::string(199, 'p'), true},
      {std::string(200, 'p'), false},
      {std::string(5000, 'p'), false},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    std::string output;
    const bool ok = Parse({"-D" + c.m_Value}, &config, &status, &output);
    EXPECT_EQ(c.m_Accepted, ok) << c.m_Value.size();
    if (ok) {
      EXPECT_EQ(c.m_Value, config.m_Database);
    } else {
      EXPECT_EQ(-1, status);
      // Here the usage text opens the output, with no line naming the bad value before it, unlike
      // a long option whose value is malformed.
      EXPECT_EQ(0, output.find("DEROZEV INTERBASE:\n\n"));
    }
  }
}

// Fills the Config directly instead of parsing, so a row can hold values finer than the switches
// allow, such as a run of 30 minutes and one millisecond. Each row changes one field over the
// defaults. 30 minutes of run is refused because it equals the default ramp-up, and one
// millisecond more is accepted.
TEST(ConfigTest, CheckRefusesWhatTheControllerCannotUse) {
  const int64_t kMinute = 60000;
  static const struct {
    int64_t Config::*m_Member;
    // Rows sit on both sides of a limit. 0x100000000 terminals has 32 zero low bits, so a check
    // that narrowed it to 32 bits would see 0 and accept it. A run of 71582 minutes is 4294920000
    // ms and fits an unsigned 32-bit count, whose largest value is 4294967295; 71583 minutes is
    // 4294980000 and does not.
    int64_t m_Value;
    int64_t m_Warehouses;
    // The text also fixes which rule speaks first when several are broken. A run of minus one
    // minute is reported as negative, not as shorter than its ramp-up, and 0 warehouses is
    // reported under -W although the default start warehouse 1 then lies out of range too.
    const char* m_Reason;  // nullptr: accepted
  } kCases[] = {
      {&Config::m_TerminalCount, 0, 1, nullptr},
      {&Config::m_TerminalCount, -1, 1, "Settings refused: -T: negative value\n"},
      {&Config::m_TerminalCount, 10000, 1, nullptr},
      {&Config::m_TerminalCount, 10001, 1, "Settings refused: -T: at most 10000 terminals\n"},
      {&Config::m_TerminalCount, 0x100000000ll, 1, "Settings refused: -T: at most 10000 terminals\n"},
      {&Config::m_Warehouses, 0, 0,
       "Settings refused: -W: the number of warehouses must be 1 to 32767\n"},
      {&Config::m_Warehouses, 32767, 32767, nullptr},
      {&Config::m_Warehouses, 32768, 32768,
       "Settings refused: -W: the number of warehouses must be 1 to 32767\n"},
      {&Config::m_StartWarehouse, 0, 1,
       "Settings refused: -w: the starting warehouse must be 1 to the number of warehouses\n"},
      {&Config::m_StartWarehouse, 2, 1,
       "Settings refused: -w: the starting warehouse must be 1 to the number of warehouses\n"},
      {&Config::m_StartWarehouse, 2, 2, nullptr},
      {&Config::m_StartWarehouse, -3, 10, "Settings refused: -w: negative value\n"},
      {&Config::m_RunDurationMs, 30 * kMinute, 1,
       "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {&Config::m_RunDurationMs, 30 * kMinute + 1, 1, nullptr},
      {&Config::m_RunDurationMs, 0, 1,
       "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {&Config::m_RampUpMs, 150 * kMinute, 1,
       "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {&Config::m_RunDurationMs, -kMinute, 1, "Settings refused: -R: negative value\n"},
      {&Config::m_RunDurationMs, 71582 * kMinute, 1, nullptr},
      {&Config::m_RunDurationMs, 71583 * kMinute, 1,
       "Settings refused: -R: the test run duration must be at most 71582 minutes\n"},
      {&Config::m_RampUpMs, -kMinute, 1, "Settings refused: -r: negative value\n"},
      {&Config::m_ReportIntervalMs, 0, 1,
       "Settings refused: -i: the report interval must be 1 to 4294967 seconds\n"},
      {&Config::m_ReportIntervalMs, -1000, 1, "Settings refused: -i: negative value\n"},
      {&Config::m_ResponseSteps, 0, 1, nullptr},
      {&Config::m_ResponseSteps, 100000, 1, nullptr},
      {&Config::m_ResponseSteps, 100001, 1,
       "Settings refused: -a: at most 100000 response time graph steps\n"},
      {&Config::m_ThinkSteps, 4294967295ll, 1,
       "Settings refused: -b: at most 100000 think time graph steps\n"},
      {&Config::m_ResponseSteps, -1, 1, "Settings refused: -a: negative value\n"},
      {&Config::m_ResponseMaxMs, 0, 1,
       "Settings refused: -x: the response time graph maximum must be 1 to 4294967 seconds\n"},
      {&Config::m_ResponseMaxMs, 1000, 1, nullptr},
      {&Config::m_ResponseMaxMs, -1000, 1, "Settings refused: -x: negative value\n"},
      {&Config::m_ThinkSteps, -1, 1, "Settings refused: -b: negative value\n"},
      {&Config::m_ThinkMaxMs, 4294968000ll, 1,
       "Settings refused: -y: the think time graph maximum must be at most 4294967 seconds\n"},
      {&Config::m_ShutdownMs, 0, 1, nullptr},
      {&Config::m_ShutdownMs, 3600000, 1, nullptr},
      {&Config::m_ShutdownMs, 3600001, 1, "Settings refused: --shutdown-ms: must be 0 to 3600000\n"},
  };
  for (const auto& c : kCases) {
    Config config;
    // Set before the field under test, so that a row about m_Warehouses has the last word. Those
    // rows carry the same number in both columns.
    config.m_Warehouses = c.m_Warehouses;
    config.*(c.m_Member) = c.m_Value;
    // Zeroed so that m_Text is a valid, empty string when the check accepts and writes no reason;
    // it is read in both cases.
    Diag diag{};
    // With -1 as the thread limit no row is refused for want of threads, not even the one with
    // 10000 terminals.
    const bool ok = CheckConfig(config, -1, &diag);
    const std::string reason = diag.m_Text;
    if (c.m_Reason == nullptr) {
      EXPECT_TRUE(ok) << reason;
    } else {
      EXPECT_FALSE(ok) << c.m_Reason;
      EXPECT_EQ(c.m_Reason, reason);
    }
  }
}

// Long options store milliseconds as given and share their fields with the short switches, so the
// later one wins: "-R2" followed by "--run-ms=700" leaves 700. Unlike a short switch, a long
// option with a missing or partly numeric value fails the parse.
TEST(ConfigTest, LongOptions) {
  static const struct {
    std::vector<std::string> m_Arguments;
    bool m_Accepted;
    // A home range of 0 to 0 stands for the option not being given. In refused rows the numbers
    // are placeholders, as the loop moves on before reading them.
    int64_t m_First, m_Last, m_Run, m_RampUp, m_Interval;
  } kCases[] = {
      {{"--home-warehouses=5-8"}, true, 5, 8, 9000000, 1800000, 30000},
      {{"-W8", "--home-warehouses=3-3", "-T4"}, true, 3, 3, 9000000, 1800000, 30000},
      {{"--run-ms=1500", "--rampup-ms=0", "--interval-ms=250"}, true, 0, 0, 1500, 0, 250},
      {{"-R2", "--run-ms=700", "-i5"}, true, 0, 0, 700, 1800000, 5000},
      {{"--home-warehouses=5"}, false, 0, 0, 0, 0, 0},
      {{"--home-warehouses=-8"}, false, 0, 0, 0, 0, 0},
      {{"--home-warehouses=5-x"}, false, 0, 0, 0, 0, 0},
      {{"--run-ms="}, false, 0, 0, 0, 0, 0},
      {{"--run-ms"}, false, 0, 0, 0, 0, 0},
      {{"--slice=1-4"}, false, 0, 0, 0, 0, 0},
      {{"--"}, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    std::string output;
    const bool ok = Parse(c.m_Arguments, &config, &status, &output);
    ASSERT_EQ(c.m_Accepted, ok) << c.m_Arguments[0];
    if (!ok) {
      EXPECT_EQ(-1, status) << c.m_Arguments[0];
      // An option of the table names its value in one line first.
      const size_t usage = c.m_Arguments[0].rfind("--slice", 0) == 0 || c.m_Arguments[0] == "--"
                               ? 0
                               : output.find("\n") + 1;
      // An unknown option or a bare "--" must put the usage text at offset 0. A known option with
      // a bad value prints one line first, so the text is expected right after the first newline.
      // The rfind call with position 0 is a test for a prefix.
      EXPECT_EQ(usage, output.find("DEROZEV INTERBASE:\n\n")) << c.m_Arguments[0] << output;
      continue;
    }
    EXPECT_EQ(c.m_First, config.m_HomeFirst) << c.m_Arguments[0];
    EXPECT_EQ(c.m_Last, config.m_HomeLast) << c.m_Arguments[0];
    EXPECT_EQ(c.m_Run, config.m_RunDurationMs) << c.m_Arguments[0];
    EXPECT_EQ(c.m_RampUp, config.m_RampUpMs) << c.m_Arguments[0];
    EXPECT_EQ(c.m_Interval, config.m_ReportIntervalMs) << c.m_Arguments[0];
  }
}

TEST(ConfigTest, SettledRampUp) {
  static const struct {
    const char* m_Argument;  // nullptr: not given
    // Tells apart the stage that refuses. Only -1 is compared with the parser's status; 2 means
    // that the parser takes the number and CheckConfig turns it down, as with 0 and 100.5, whereas
    // "-5" and "5%" are not read as numbers at all.
    int m_Status;            // 0 accepted, 2 refused with a line, -1 usage text
    // -1 is the value Config holds when the option is absent. It lies outside the accepted range
    // above 0 up to 100, yet CheckConfig must let it pass.
    double m_Percent;
  } kCases[] = {
      {nullptr, 0, -1},
      {"--settled-rampup=5", 0, 5},
      {"--settled-rampup=2.5", 0, 2.5},
      {"--settled-rampup=100", 0, 100},
      {"--settled-rampup=0", 2, 0},
      {"--settled-rampup=100.5", 2, 100.5},
      {"--settled-rampup=-5", -1, 0},
      {"--settled-rampup=5%", -1, 0},
      {"--settled-rampup=", -1, 0},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    std::vector<std::string> arguments = {"-T1"};
    if (c.m_Argument != nullptr) arguments.push_back(c.m_Argument);
    const bool parsed = Parse(arguments, &config, &status);
    const char* name = c.m_Argument != nullptr ? c.m_Argument : "(none)";
    if (c.m_Status == -1) {
      EXPECT_FALSE(parsed) << name;
      EXPECT_EQ(-1, status) << name;
      continue;
    }
    ASSERT_TRUE(parsed) << name;
    // Exact comparison of doubles works because the percentages in the table, such as 2.5 and
    // 100.5, have exact binary forms.
    EXPECT_EQ(c.m_Percent, config.m_SettledRampUpPercent) << name;
    Diag diag{};
    EXPECT_EQ(c.m_Status == 0, CheckConfig(config, -1, &diag)) << name;
    if (c.m_Status == 2) {
      EXPECT_EQ("Settings refused: --settled-rampup: PERCENT must be above 0 and at most 100\n",
                std::string(diag.m_Text));
    }
  }
}

// A home range must satisfy 1 <= first <= last <= warehouses, except that 0 to 0 means no range:
// the last row gets past that rule and is refused for its threads instead. Under a limit of 300
// threads, 236 terminals fit and 237 do not, so the check keeps 64 threads apart from the
// terminals.
TEST(ConfigTest, CheckRefusesSlicesOutsideTheWarehousesAndTheThreadLimit) {
  static const struct {
    int64_t m_Warehouses, m_First, m_Last, m_Terminals, m_ThreadLimit;
    const char* m_Reason;  // nullptr: accepted
  } kCases[] = {
      {8, 1, 4, 40, -1, nullptr},
      {8, 5, 8, 40, -1, nullptr},
      {8, 8, 8, 1, -1, nullptr},
      {8, 5, 9, 40, -1, "--home-warehouses"},
      {8, 0, 4, 40, -1, "--home-warehouses"},
      {8, 5, 4, 40, -1, "--home-warehouses"},
      {1, 1, 1, 236, 300, nullptr},
      {1, 0, 0, 237, 300,
       "Settings refused: -T: 237 terminals do not fit the process's limit of 300 threads\n"},
  };
  for (const auto& c : kCases) {
    Config config;
    config.m_Warehouses = c.m_Warehouses;
    config.m_HomeFirst = c.m_First;
    config.m_HomeLast = c.m_Last;
    config.m_TerminalCount = c.m_Terminals;
    Diag diag{};
    const bool ok = CheckConfig(config, c.m_ThreadLimit, &diag);
    const std::string reason = diag.m_Text;
    if (c.m_Reason == nullptr) {
      EXPECT_TRUE(ok) << reason;
    } else {
      EXPECT_FALSE(ok) << c.m_Reason;
      // A reason starting with "--" is just the start of the message, so the common prefix is put
      // before it; other reasons are complete. Finding the text at position 0 accepts whatever
      // follows it.
      EXPECT_EQ(0u, reason.find(c.m_Reason[0] == '-' && c.m_Reason[1] == '-'
                                    ? std::string("Settings refused: ") + c.m_Reason
                                    : std::string(c.m_Reason)))
          << reason;
    }
  }
}

}  // namespace

namespace {

// A standard-paced run without -T has its terminals on every home
// warehouse; -T, when given, stands.
TEST(ConfigTest, StandardOptionsAndTheirTerminals) {
  static const struct {
    std::vector<std::string> m_Arguments;
    // With --standard and no -T the count is ten per home warehouse: "-W3" gives 30, and adding
    // "-w2" leaves warehouses 2 and 3, hence 20. A home range of 2-3 with four per warehouse gives
    // 8. "-T0" must stay 0, so a given zero has to be told apart from a switch that was not given.
    int64_t m_Terminals;
    double m_Pace;
    int64_t m_Workers;
    const char* m_DeliveryFile;
  } kCases[] = {
      {{"-W3"}, 1, 1.0, 4, "delivery.jsonl"},
      {{"--standard", "-W3"}, 30, 1.0, 4, "delivery.jsonl"},
      {{"--standard", "-W3", "-w2"}, 20, 1.0, 4, "delivery.jsonl"},
      {{"--standard", "-W3", "-T5"}, 5, 1.0, 4, "delivery.jsonl"},
      {{"-T0", "--standard", "-W3"}, 0, 1.0, 4, "delivery.jsonl"},
      {{"--standard", "-W4", "--home-warehouses=2-3", "--terminals-per-warehouse=4"},
       8, 1.0, 4, "delivery.jsonl"},
      {{"--standard", "--pace=0.25", "--delivery-workers=2", "--delivery-file=d/x.jsonl"},
       10, 0.25, 2, "d/x.jsonl"},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    ASSERT_TRUE(Parse(c.m_Arguments, &config, &status)) << c.m_Arguments[0];
    // Asks TerminalsOf instead of reading m_TerminalCount, because the number depends on the mode,
    // the warehouses and the switches together, and these may come in any order.
    EXPECT_EQ(c.m_Terminals, TerminalsOf(config)) << c.m_Arguments.back();
    EXPECT_EQ(c.m_Pace, config.m_Pace);
    EXPECT_EQ(c.m_Workers, config.m_DeliveryWorkers);
    EXPECT_EQ(c.m_DeliveryFile, config.m_DeliveryFile);
  }
  // --pace takes plain decimal digits with at most one point, so a sign, an exponent, "nan" and a
  // second point are refused. --standard is a bare flag and takes no value.
  for (const char* malformed : {"--pace=", "--pace=-1", "--pace=1e-3", "--pace=nan", "--pace=1..",
                                "--delivery-file=", "--delivery-workers=x", "--standard=yes"}) {
    Config config;
    int status = 0;
    EXPECT_FALSE(Parse({malformed}, &config, &status)) << malformed;
    EXPECT_EQ(-1, status) << malformed;
  }
}

}  // namespace

// Follows a start time through three steps: the text is converted, the option stores both the
// number and the text, and CheckStartTime compares the number with a clock value passed in, which
// keeps the test independent of the real time.
TEST(ConfigTest, StartTimes) {
  static const struct {
    const char* m_Text;
    bool m_Accepted;
    // Milliseconds since 1970-01-01 UTC. A fraction needs exactly three digits, so ".250" adds 250
    // while ".25" is refused, and the closing Z is required. 2100 is no leap year because it is
    // divisible by 100 but not by 400.
    int64_t m_UnixMs;
  } kCases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"2026-12-24T22:30:00Z", true, 1798151400000},
      {"2026-12-24T22:30:00.250Z", true, 1798151400250},
      {"2028-02-29T00:00:01Z", true, 1835395201000},
      {"2027-02-29T00:00:00Z", false, 0},  // not a leap year
      {"2100-02-29T00:00:00Z", false, 0},
      {"2026-12-24T22:30:00", false, 0},   // no zone
      {"2026-12-24T22:30:00+01:00", false, 0},
      {"2026-12-24 22:30:00Z", false, 0},
      {"2026-12-24T22:30Z", false, 0},
      {"2026-12-24T22:30:00.25Z", false, 0},
      {"2026-12-24T24:00:00Z", false, 0},
      {"2026-13-01T00:00:00Z", false, 0},
      {"2026-12-24T22:30:00ZZ", false, 0},
      {"", false, 0},
  };
  for (const auto& c : kCases) {
    // Starts at -1 so that a correct result of 0 for the first row differs from a value that was
    // never written.
    int64_t ms = -1;
    EXPECT_EQ(c.m_Accepted, ParseStartTime(c.m_Text, &ms)) << c.m_Text;
    if (c.m_Accepted) {
      EXPECT_EQ(c.m_UnixMs, ms) << c.m_Text;
    }
  }
  Config config;
  int status = 0;
  ASSERT_TRUE(Parse({"--start-at=2026-12-24T22:30:00.250Z"}, &config, &status));
  EXPECT_EQ(1798151400250, config.m_StartAtUnixMs);
  // The text is kept as typed because the refusals quote it, while the current time in them is
  // printed with its milliseconds.
  EXPECT_EQ("2026-12-24T22:30:00.250Z", config.m_StartAtText);
  EXPECT_FALSE(Parse({"--start-at=tomorrow"}, &config, &status));
  EXPECT_EQ(-1, status);
  // Refused when past, and when more than a day ahead.
  const int64_t now = 1798151400000;  // 2026-12-24T22:30:00Z
  // The accepted window leaves out now itself and includes the moment exactly 24 hours later: a
  // start equal to now counts as past, one millisecond later is taken, and one millisecond beyond
  // the full day is refused.
  const struct {
    const char* m_Text;
    const char* m_Refusal;  // nullptr: taken
  } kStarts[] = {
      {"2026-12-24T22:30:00Z", "Settings refused: --start-at: 2026-12-24T22:30:00Z is past (now "
                               "2026-12-24T22:30:00.000Z)\n"},
      {"2026-12-24T22:30:00.001Z", nullptr},
      {"2026-12-25T22:30:00Z", nullptr},
      {"2026-12-25T22:30:00.001Z",
       "Settings refused: --start-at: 2026-12-25T22:30:00.001Z is more than a day ahead (now "
       "2026-12-24T22:30:00.000Z)\n"},
      {"2027-12-24T22:30:00Z",
       "Settings refused: --start-at: 2027-12-24T22:30:00Z is more than a day ahead (now "
       "2026-12-24T22:30:00.000Z)\n"},
  };
  for (const auto& c : kStarts) {
    // This Config is reused for every start, so each parse must replace the number and the text of
    // the one before.
    ASSERT_TRUE(Parse({std::string("--start-at=") + c.m_Text}, &config, &status)) << c.m_Text;
    Diag refused{};
    EXPECT_EQ(c.m_Refusal == nullptr, CheckStartTime(config, now, &refused)) << c.m_Text;
    EXPECT_EQ(c.m_Refusal != nullptr ? c.m_Refusal : "", std::string(refused.m_Text)) << c.m_Text;
  }
  // Drivers given one start share a fixed ramp-up: a settled one is refused.
  ASSERT_TRUE(Parse({"--start-at=2026-12-24T22:30:00Z", "--settled-rampup=5"}, &config, &status));
  Diag diag{};
  // Both options parse, and 5 percent is acceptable by itself, so it is the combination that
  // CheckConfig refuses.
  EXPECT_FALSE(CheckConfig(config, -1, &diag));
  EXPECT_EQ("Settings refused: --settled-rampup: not with --start-at, whose drivers share a fixed "
            "ramp-up (-r)\n",
            std::string(diag.m_Text));
}

namespace {

// Pooled terminals: --attachments only with --standard, 1 to 1000
// attachments; the terminals' bound rises from 10,000 to 100,000 with it,
// and the thread limit counts the attachments and the scheduler, not the
// terminals.
TEST(ConfigTest, AttachmentsAndTheTerminalsTheyAllow) {
  // At ten terminals per warehouse, "-W10000" gives 100000, the most allowed with --attachments,
  // and "-W10001" gives 100010, which is too many. Without the option "-W1001" already fails with
  // 10010.
  static const struct {
    std::vector<std::string> m_Arguments;
    // 32 attachments, one scheduler and 4 delivery workers make 37 threads, which leaves 64 of
    // 101, the same remainder as for unpooled terminals. One more attachment leaves 63 and is
    // refused. The 10000 terminals of these rows would never fit if they were counted.
    int64_t m_ThreadLimit;
    const char* m_Reason;  // nullptr: accepted
  } kCases[] = {
      {{"--standard", "-W1", "--attachments=2"}, -1, nullptr},
      {{"--standard", "-W1", "--attachments=1000"}, -1, nullptr},
      {{"--standard", "-W1000", "--attachments=32"}, -1, nullptr},
      {{"--standard", "-W10000", "--attachments=32"}, -1, nullptr},
      {{"--standard", "-W10000", "-T100000", "--attachments=32"}, -1, nullptr},
      {{"--standard", "-W10001", "--attachments=32"}, -1,
       "Settings refused: -T: at most 100000 terminals with --attachments\n"},
      {{"--standard", "-W10000", "-T100001", "--attachments=32"}, -1,
       "Settings refused: -T: at most 100000 terminals with --attachments\n"},
      {{"--standard", "-W1001"}, -1, "Settings refused: -T: at most 10000 terminals\n"},
      {{"-T10001"}, -1, "Settings refused: -T: at most 10000 terminals\n"},
      {{"-T4", "--attachments=2"}, -1,
       "Settings refused: --attachments: only with --standard\n"},
      {{"--standard", "--attachments=0"}, -1, "Settings refused: --attachments: must be 1 to 1000\n"},
      {{"--standard", "--attachments=1001"}, -1,
       "Settings refused: --attachments: must be 1 to 1000\n"},
      // 32 attachments, the scheduler and 4 delivery workers under a limit of 101.
      {{"--standard", "-W1000", "--attachments=32"}, 101, nullptr},
      {{"--standard", "-W1000", "--attachments=33"}, 101,
       "Settings refused: --attachments: 33 attachments do not fit the process's limit of 101 "
       "threads\n"},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    ASSERT_TRUE(Parse(c.m_Arguments, &config, &status)) << c.m_Arguments.back();
    Diag diag{};
    const bool ok = CheckConfig(config, c.m_ThreadLimit, &diag);
    const std::string reason = diag.m_Text;
    if (c.m_Reason == nullptr) {
      EXPECT_TRUE(ok) << c.m_Arguments.back() << ": " << reason;
    } else {
      EXPECT_FALSE(ok) << c.m_Arguments.back();
      EXPECT_EQ(c.m_Reason, reason) << c.m_Arguments.back();
    }
  }
  Config config;
  int status = 0;
  // Text that is no number fails in the parser, unlike 0 and 1001 above, which parse and are
  // refused by CheckConfig.
  EXPECT_FALSE(Parse({"--attachments=x"}, &config, &status));
  EXPECT_EQ(-1, status);
}

// --progress, --engine-readings and --audit-tables take the same words.
TEST(ConfigTest, SwitchWordsAreTheSameForEveryOption) {
  // Two result columns are needed because --audit-tables has an enum of its own, while the other
  // two options share ObserveMode.
  const struct {
    const char* m_Word;
    ObserveMode m_Mode;
    AuditTables m_Tables;
  } kCases[] = {
      {"auto", kObserveAuto, kAuditTablesAuto}, {"on", kObserveOn, kAuditTablesYes},
      {"yes", kObserveOn, kAuditTablesYes},     {"off", kObserveOff, kAuditTablesNo},
      {"no", kObserveOff, kAuditTablesNo},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    const std::string word = c.m_Word;
    ASSERT_TRUE(Parse({"--progress=" + word, "--engine-readings=" + word, "--audit-tables=" + word},
                      &config, &status))
        << word;
    EXPECT_EQ(c.m_Mode, config.m_Progress) << word;
    EXPECT_EQ(c.m_Mode, config.m_EngineReadings) << word;
    EXPECT_EQ(c.m_Tables, config.m_AuditTables) << word;
  }
}

// The report tool reads the limits of the result's settings from the
// schemas: they are the driver's own.
// With --acid, the settings of a run are taken for the consistency test's
// run, in their order, and not refused as options the tests would ignore;
// those of the tests and the database are not among them.
// Each mode runs New-Order and Delivery its own way unless an option
// chooses the other.
TEST(ConfigTest, TheIsolationOfEachMode) {
  // A plain run uses read committed for both transactions; --standard and --acid protect both. An
  // isolation option replaces the choice for its own transaction and leaves the other at the
  // default of the mode.
  const struct {
    std::vector<std::string> m_Arguments;
    NewOrderIsolation m_NewOrder;
    DeliveryIsolation m_Delivery;
  } kCases[] = {
      {{"-W1"}, kNewOrderReadCommitted, kDeliveryReadCommitted},
      {{"--standard"}, kNewOrderProtectedItems, kDeliveryProtectedNewOrders},
      {{"--acid"}, kNewOrderProtectedItems, kDeliveryProtectedNewOrders},
      {{"--delivery-isolation=protected-new-orders"}, kNewOrderReadCommitted,
       kDeliveryProtectedNewOrders},
      {{"--acid", "--delivery-isolation=read-committed"}, kNewOrderProtectedItems,
       kDeliveryReadCommitted},
      {{"--standard", "--new-order-isolation=read-committed"}, kNewOrderReadCommitted,
       kDeliveryProtectedNewOrders},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    std::string output;
    ASSERT_TRUE(Parse(c.m_Arguments, &config, &status, &output)) << c.m_Arguments.back() << output;
    const ProfileRules rules = RulesOf(config);
    EXPECT_EQ(c.m_NewOrder, rules.m_NewOrderIsolation) << c.m_Arguments.back();
    EXPECT_EQ(c.m_Delivery, rules.m_DeliveryIsolation) << c.m_Arguments.back();
    // Compares addresses, not contents: TransactionParametersFor must return a reference to one of
    // the two shared parameter objects, and an equal copy would fail.
    EXPECT_EQ(&TransactionParametersFor(kDelivery, rules),
              c.m_Delivery == kDeliveryProtectedNewOrders ? &kReadCommittedWriteNewOrdersProtected
                                                          : &kReadCommittedWrite)
        << c.m_Arguments.back();
  }
  Config config;
  int status = 0;
  std::string output;
  EXPECT_FALSE(Parse({"--delivery-isolation=snapshot"}, &config, &status, &output));
}

TEST(ConfigTest, TheAcidTestsTakeTheSettingsOfARun) {
  const struct {
    std::vector<std::string> m_Arguments;
    // The arguments expected to be handed on, spelled as typed: "/T3" keeps its slash. Warehouses,
    // database, result file, isolation and the --acid options are left out. In the last row
    // "--standard" stands before "--acid" and is still kept, so collecting cannot wait until
    // --acid has been seen.
    std::vector<std::string> m_RunSettings;
  } kCases[] = {
      {{"--acid", "-W2", "-Ddb.fdb", "--acid-run-ms=500"}, {}},
      {{"--acid", "-T20", "-R130", "-r10", "-i60", "-W2", "--result=a.json"},
       {"-T20", "-R130", "-r10", "-i60"}},
      {{"--standard", "--pace=0.5", "--acid", "/T3", "--acid-only=consistency", "--run-ms=9000",
        "--new-order-isolation=read-committed", "--audit-tables=yes", "--attachments=2",
        "--settled-rampup=5"},
       {"--standard", "--pace=0.5", "/T3", "--run-ms=9000", "--audit-tables=yes",
        "--attachments=2", "--settled-rampup=5"}},
  };
  for (const auto& c : kCases) {
    Config config;
    int status = 0;
    std::string output;
    ASSERT_TRUE(Parse(c.m_Arguments, &config, &status, &output)) << c.m_Arguments[1] << output;
    // The label is the second argument, as the first is often just --acid, so a new row needs at
    // least two.
    EXPECT_EQ(c.m_RunSettings, config.m_AcidRunSettings) << c.m_Arguments[1];
  }
}

TEST(ConfigTest, TheSchemasLimitsAreTheDriversOwn) {
  // If the file cannot be opened, the text stays empty and the first search below fails the test.
  std::ifstream in(SourcePath("schema/facts.schema.json"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string schema = text.str();
  const struct {
    const char* m_Name;
    int64_t m_Min;
    // The terminal bound is the larger, pooled one, since a result may come from a run with
    // --attachments. 0xFFFFFFFF is 4294967295, the largest unsigned 32-bit number of milliseconds.
    int64_t m_Max;
  } kCases[] = {
      {"warehouseNumber", 1, kMaxWarehouses},
      {"terminalCount", 0, kMaxPooledTerminals},
      {"graphSteps", 0, kMaxGraphSteps},
      {"durationMs", 0, 0xFFFFFFFFll},
  };
  for (const auto& c : kCases) {
    // The match holds iterators into schema, so that string must stay alive and unchanged until
    // both numbers have been read.
    std::smatch m;
    // The pattern depends on the layout of the schema: one space after each colon, and "minimum"
    // before "maximum". [^}]* cannot cross a closing brace, which stops the search from picking up
    // the limits of a later definition, but a nested object ahead of the limits would make it
    // fail.
    ASSERT_TRUE(std::regex_search(
        schema, m,
        std::regex(std::string("\"") + c.m_Name +
                   "\": \\{[^}]*\"minimum\": ([0-9]+),[^}]*\"maximum\": ([0-9]+)")))
        << c.m_Name;
    EXPECT_EQ(c.m_Min, std::stoll(m[1])) << c.m_Name;
    EXPECT_EQ(c.m_Max, std::stoll(m[2])) << c.m_Name;
  }
}

}  // namespace
