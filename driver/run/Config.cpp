/*
 * Turns the command line into a Config and decides whether a run can use it. ParseCommandLine
 * sends single letters through kNumericSwitches and double-dash options through the setters in
 * kLongOptions, storing values largely without judging their range. CheckConfig comes afterwards,
 * reads the same two tables for its bounds and reports the first setting it refuses in a Diag.
 * CheckStartTime is a separate check that CheckConfig does not make, because it needs the caller's
 * reading of the clock. The small functions between them derive the home warehouses, the terminal
 * count and the transaction rules from the settings, so they give meaningful answers only once
 * parsing is done.
 */
#include "driver/run/Config.h"

#include <sys/resource.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/CpuPlacement.h"
#include "common/JsonWriter.h"
#include "common/LongOptions.h"
#include "common/MetricsServer.h"
#include "common/LogMessage.h"
#include "driver/terminal/TerminalPlacement.h"
#include "driver/terminal/ThinkTime.h"

namespace {

// The largest unsigned 32-bit value, used as the upper bound of the durations in ms. It is where
// the limits in the rule texts come from: 71582 minutes are 4294920000 ms and fit, 71583 minutes
// would be 4294980000 and do not.
constexpr int64_t kMax32 = 0xFFFFFFFFll;
// Magnitudes above this are kept at it: far beyond every limit below, and
// small enough that a product with a unit cannot overflow 64 bits.
constexpr int64_t kSaturation = 1000000000000ll;

// One row per numeric letter, shared by parsing and checking: ParseCommandLine writes through the
// member pointer, CheckConfig reads through it. A new numeric letter needs a row here, a line in
// PrintUsage and, if it sets a run, a place in kRunLetters.
struct NumericSwitch {
  char m_Letter;
  int64_t Config::*m_Member;
  int64_t m_Unit;  // ms per unit of the value as typed, or 1 for counts
  // Both bounds apply to the stored value, after the unit has been multiplied in. The row of -x
  // therefore has 1000 for one second, while the 1 in the row of -i means 1 ms, which lets
  // --interval-ms go below a second and still refuses -i0.
  int64_t m_Min;
  int64_t m_Max;
  const char* m_Rule;  // said when the value is outside m_Min..m_Max
};

// The starting warehouse's upper bound is the number of warehouses, checked
// on its own.
const NumericSwitch kNumericSwitches[] = {
    {'T', &Config::m_TerminalCount, 1, 0, kMaxTerminals, "at most 10000 terminals"},
    {'W', &Config::m_Warehouses, 1, 1, kMaxWarehouses,
     "the number of warehouses must be 1 to 32767"},
    {'w', &Config::m_StartWarehouse, 1, 1, kMaxWarehouses,
     "the starting warehouse must be 1 to the number of warehouses"},
    {'R', &Config::m_RunDuration, kMsPerMinute, 0, kMax32,
     "the test run duration must be at most 71582 minutes"},
    {'r', &Config::m_RampUp, kMsPerMinute, 0, kMax32, "the rump-up duration must be at most 71582 minutes"},
    {'i', &Config::m_ReportInterval, 1000, 1, kMax32,
     "the report interval must be 1 to 4294967 seconds"},
    {'a', &Config::m_ResponseSteps, 1, 0, kMaxGraphSteps,
     "at most 100000 response time graph steps"},
    // A range of 0 puts every response beyond the graph: its 90th percentile
    // would read 0.000, below the average.
    {'x', &Config::m_ResponseMax, 1000, 1000, kMax32,
     "the response time graph maximum must be 1 to 4294967 seconds"},
    {'b', &Config::m_ThinkSteps, 1, 0, kMaxGraphSteps, "at most 100000 think time graph steps"},
    {'y', &Config::m_ThinkMax, 1000, 0, kMax32,
     "the think time graph maximum must be at most 4294967 seconds"},
};

// A decimal integer at the start of text: leading white space, an optional
// sign, digits up to the first other character; 0 when there are none.
int64_t ReadNumber(const char* text) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = false;
  // Takes at most one sign and steps past it. A second sign is no digit, so the loop below ends at
  // once and the result is 0.
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); text++) {
    value = value * 10 + (*text - '0');
    // Clamping after every digit keeps the next step small: at most ten times kSaturation plus 9.
    // However many digits follow, the value stays at the cap, which CheckConfig then finds above
    // the bound of the row.
    if (value > kSaturation) value = kSaturation;
  }
  // Text after the digits is ignored and missing digits count as 0: "12abc" gives 12 and "abc"
  // gives 0. An empty -W thus becomes 0 and is refused later by the row's minimum of 1, whereas an
  // empty -T is a valid 0.
  return negative ? -value : value;
}

// Null for a letter without a row, which ParseCommandLine answers with the usage text. CheckConfig
// uses the result for 'w' and 'T' without a test, so those two rows have to stay in the table.
const NumericSwitch* FindSwitch(char letter) {
  for (const NumericSwitch& entry : kNumericSwitches)
    if (entry.m_Letter == letter) return &entry;
  return nullptr;
}

// Writes line into *diag; false, for the refusal to return.
bool Refuse(Diag* diag, const std::string& line) {
  // The line goes in as an argument and not as the format, since it can hold text typed by the
  // user, where a percent sign would otherwise be read as a conversion. A line longer than the
  // room is cut.
  snprintf(diag->m_Text, sizeof(diag->m_Text), "%s", line.c_str());
  return false;
}

// Builds the line for a single-letter switch, as in "Settings refused: -i: negative value", with
// its newline. The buffer has room for the rules in use here; a much longer rule would be cut and
// lose that newline.
std::string Refusal(char letter, const char* rule) {
  char line[160];
  snprintf(line, sizeof(line), "Settings refused: -%c: %s\n", letter, rule);
  return line;
}

// A whole decimal number from text up to end (or the terminator), without
// sign, at most kSaturation; false when there is anything else or nothing.
bool ReadWhole(const char* text, const char* end, int64_t* value) {
  // Tests for the end before the terminator, so that both an empty part before a dash and an empty
  // rest of the text fail instead of reading as 0.
  if (text == end || *text == '\0') return false;
  int64_t result = 0;
  for (; text != end && *text != '\0'; text++) {
    // Stricter than ReadNumber: a sign, a space or trailing text fails the whole value. *value is
    // written only after the last digit, so a failed read leaves it as it was.
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
    result = result * 10 + (*text - '0');
    if (result > kSaturation) result = kSaturation;
  }
  *value = result;
  return true;
}

// Splits at the first dash: "5-20" stores 5 and 20, while "5-20-3" is malformed because the second
// part holds another dash. Only the form is judged here. Whether the slice is in order and within
// -W waits for CheckConfig, since -W may come later on the command line.
OptionRead ReadHomeWarehouses(Config* config, const char* value) {
  const char* dash = strchr(value, '-');
  if (dash == nullptr || !ReadWhole(value, dash, &config->m_HomeFirst) ||
      !ReadWhole(dash + 1, nullptr, &config->m_HomeLast))
    return kOptionMalformed;
  return kOptionSet;
}

// The words of the options that are auto, on or off (--progress,
// --engine-readings, --audit-tables): each takes them all, yes and no
// meaning on and off.
const struct {
  const char* m_Word;
  ObserveMode m_Mode;
  // The second meaning of the same word. ReadObserveMode takes m_Mode and ReadAuditTables takes
  // m_Tables, so a word added to the table is accepted by all three options.
  AuditTables m_Tables;
} kSwitchWords[] = {
    {"auto", kObserveAuto, kAuditTablesAuto}, {"on", kObserveOn, kAuditTablesYes},
    {"yes", kObserveOn, kAuditTablesYes},     {"off", kObserveOff, kAuditTablesNo},
    {"no", kObserveOff, kAuditTablesNo},
};

// Compares whole words and their case, so "Yes" is malformed. Nothing is stored unless a word
// matches.
OptionRead ReadAuditTables(Config* config, const char* value) {
  for (const auto& word : kSwitchWords) {
    if (strcmp(value, word.m_Word) == 0) {
      config->m_AuditTables = word.m_Tables;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// Tries each way's own name from NewOrderIsolationName, so the accepted words cannot drift from
// the names used elsewhere. A new way has to be added to kWays to be accepted.
OptionRead ReadNewOrderIsolation(Config* config, const char* value) {
  const NewOrderIsolation kWays[] = {kNewOrderReadCommitted, kNewOrderProtectedItems};
  for (NewOrderIsolation way : kWays) {
    if (strcmp(value, NewOrderIsolationName(way)) == 0) {
      config->m_NewOrderIsolation = way;
      // Tells an explicit read-committed from the default of the same value. Without the flag
      // RulesOf could not let the user override the isolation that the standard rules bring along.
      config->m_NewOrderIsolationGiven = true;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// Works as ReadNewOrderIsolation does, for the Delivery transaction; its flag serves RulesOf in
// the same way.
OptionRead ReadDeliveryIsolation(Config* config, const char* value) {
  const DeliveryIsolation kWays[] = {kDeliveryReadCommitted, kDeliveryProtectedNewOrders};
  for (DeliveryIsolation way : kWays) {
    if (strcmp(value, DeliveryIsolationName(way)) == 0) {
      config->m_DeliveryIsolation = way;
      config->m_DeliveryIsolationGiven = true;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// Writes through a pointer rather than to a fixed member because --progress and --engine-readings
// both use it, each with its own member.
OptionRead ReadObserveMode(const char* value, ObserveMode* mode) {
  for (const auto& word : kSwitchWords) {
    if (strcmp(value, word.m_Word) == 0) {
      *mode = word.m_Mode;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// Marks of the driver's long options.
constexpr int kHelpOption = 1;      // prints the usage text, the process ends with 0
// The marks are separate bits, so a row can carry several: --pace is both a standard-paced option
// and one that the ACID tests' consistency run takes. A new mark needs the next free power of two.
constexpr int kStandardOption = 2;  // used by a standard-paced run only
// Used by the ACID tests (--acid) and by the reading mode (--audit-read),
// which refuse every other option, since they would ignore it; the letters
// they use are -D and -W.
constexpr int kAcidOption = 4;
constexpr int kAuditReadOption = 8;
// Letters accepted with either mode. The help letters are among them because ParseCommandLine goes
// on after printing the usage text, and they would otherwise be refused at its end.
constexpr const char* kModeLetters = "DWhH";
// A setting of a run that the ACID tests' consistency run takes from --acid's
// command line (Config::m_AcidRunSettings), with the letters of kRunLetters.
constexpr int kAcidRunOption = 16;
// The letters of kNumericSwitches except W. -W belongs to kModeLetters instead, so it is accepted
// by both modes and is not copied to m_AcidRunSettings.
constexpr const char* kRunLetters = "TwRrixaby";

// The driver's long options, in the order of the usage text.
const LongOption<Config> kLongOptions[] = {
    {"home-warehouses", "FIRST-LAST", kNoRange, nullptr,
     "home warehouses of the terminals, within 1-W;\n-W stays the warehouses of the database", 0,
     ReadHomeWarehouses},
    {"run-ms", "N", kNoRange, nullptr, "-R in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_RunDuration); }},
    {"rampup-ms", "N", kNoRange, nullptr, "-r in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_RampUp); }},
    {"interval-ms", "N", kNoRange, nullptr, "-i in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_ReportInterval); }},
    {"standard", nullptr, kNoRange, nullptr,
     "keying and think times, Stock-Level district per terminal,\ndeferred Delivery, compliance "
     "block; -T defaults to the home\nwarehouses times the terminals per warehouse",
     kAcidRunOption,
     [](Config* c, const char*) {
       c->m_Standard = true;
       return kOptionSet;
     }},
    {"terminals-per-warehouse", "N", {1, kTerminalsPerWarehouse}, "10",
     "terminals on each home warehouse", kStandardOption | kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_TerminalsPerWarehouse); }},
    {"delivery-workers", "N", {1, 100}, "4", "threads running the deferred Deliveries",
     kStandardOption | kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_DeliveryWorkers); }},
    {"delivery-file", "PATH", kNoRange, "delivery.jsonl", "one JSON line per deferred Delivery",
     kStandardOption,
     [](Config* c, const char* v) { return ReadTextOption(v, &c->m_DeliveryFile); }},
    {"pace", "F", kNoRange, "1",
     "every keying and think time times F, 0 < F <= 1;\nfor tests only: a run below 1 is not "
     "compliant",
     kStandardOption | kAcidRunOption, [](Config* c, const char* v) { return ReadFractionOption(v, &c->m_Pace); }},
    {"transaction-log", "PATH", kNoRange, nullptr, "one JSON line per recorded transaction", 0,
     [](Config* c, const char* v) { return ReadTextOption(v, &c->m_TransactionLog); }},
    {"failure-lines", "N", kNoRange, "no limit",
     "at most N failure lines per type and error, then one\nline per report interval with the "
     "count of the rest",
     0, [](Config* c, const char* v) { return ReadCountOption(v, &c->m_FailureLines); }},
    {"result", "FILE", kNoRange, nullptr,
     "write the run's result to FILE as JSON\n(schema/derozev-result.schema.json), also after an "
     "interrupted run",
     kAcidOption, [](Config* c, const char* v) { return ReadTextOption(v, &c->m_ResultPath); }},
    {"settled-rampup", "PERCENT", kNoRange, nullptr,
     "end the ramp-up at the first point at which the\nlast 3 points' MQTh vary by less than "
     "PERCENT (0 < PERCENT <= 100);\n-r is the longest it takes, the measurement keeps its "
     "length (-R minus -r)",
     kAcidRunOption,
     [](Config* c, const char* v) { return ReadFractionOption(v, &c->m_SettledRampUp); }},
    {"start-at", "TIME", kNoRange, nullptr,
     "attach and prepare, then start the run at TIME, UTC as\n2026-12-24T22:30:00Z or "
     "2026-12-24T22:30:00.250Z; drivers given the\nsame TIME share their phases and points (a "
     "TIME past is refused)",
     0,
     [](Config* c, const char* v) {
       // The text is kept as typed because CheckStartTime quotes it in its refusals.
       c->m_StartAtText = v;
       return ParseStartTime(v, &c->m_StartAtUnixMs) ? kOptionSet : kOptionMalformed;
     }},
    {"progress", "auto|on|off", kNoRange, nullptr,
     "a progress line per report interval on standard\nerror: rate, p90/p99 per type, failures "
     "(auto: when it is a terminal)",
     0, [](Config* c, const char* v) { return ReadObserveMode(v, &c->m_Progress); }},
    {"engine-readings", "auto|on|off", kNoRange, nullptr,
     "the engine's monitoring tables, CPU and\ndisk at every point, in the result (auto: while a "
     "reading costs\nunder 1% of the interval)",
     0, [](Config* c, const char* v) { return ReadObserveMode(v, &c->m_EngineReadings); }},
    {"metrics", "ADDRESS:PORT", kNoRange, nullptr,
     "serve the run's figures on GET /metrics\n(Prometheus text format, OpenMetrics on its Accept "
     "header);\nPORT alone listens on 127.0.0.1, 0.0.0.0:PORT on every interface",
     0,
     [](Config* c, const char* v) {
       // Parsed only to test the form while the command line is read. The parsed address is
       // dropped and the text is what the Config keeps.
       MetricsAddress address;
       c->m_Metrics = v;
       return ParseMetricsAddress(v, &address) ? kOptionSet : kOptionMalformed;
     }},
    {"help", nullptr, kNoRange, nullptr, "print this text and exit with status 0", kHelpOption,
     [](Config*, const char*) { return kOptionSet; }},
    {"acid", nullptr, kNoRange, nullptr,
     "run the ACID tests of TPC-C clause 3 on the database (-D, -W)\ninstead of a run; "
     "docs/acid.md",
     kAcidOption,
     [](Config* c, const char*) {
       // Only notes the mode. The options that do not go with it are refused after the loop in
       // ParseCommandLine, so --acid may stand before or after them.
       c->m_Acid = true;
       return kOptionSet;
     }},
    {"acid-only", "NAMES", kNoRange, nullptr,
     "only these tests, comma-separated: atomicity,\nconsistency, isolation (all eleven) or "
     "isolation-1 .. isolation-11,\ndurability",
     kAcidOption, [](Config* c, const char* v) { return ReadTextOption(v, &c->m_AcidOnly); }},
    {"acid-run-ms", "N", kNoRange, "10000",
     "length of the consistency test's run and of the\ndurability test's run before its kill",
     kAcidOption, [](Config* c, const char* v) { return ReadCountOption(v, &c->m_AcidRunMs); }},
    {"acid-server", "PORT", kNoRange, nullptr,
     "durability through the kit's own server on PORT,\non a copy of the database (needed when -D "
     "names a server)",
     kAcidOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_AcidServerPort); }},
    {"audit-tables", "auto|yes|no", kNoRange, nullptr,
     "whether the audit reads CUSTOMER and STOCK\nwhen every warehouse is driven (auto: when "
     "cheap against the interval)",
     kAcidRunOption, ReadAuditTables},
    {"audit-read", "FILE", kNoRange, nullptr,
     "no run: read the audited figures of warehouses 1 to -W\ninto FILE "
     "(schema/derozev-audit-reading.schema.json) and exit",
     kAuditReadOption,
     [](Config* c, const char* v) { return ReadTextOption(v, &c->m_AuditRead); }},
    {"attachments", "N", kNoRange, nullptr,
     "with --standard: the terminals share N attachments, 1-1000;\nup to 100000 terminals; the "
     "response time includes the queue wait",
     kStandardOption | kAcidRunOption,
     [](Config* c, const char* v) {
       // Set apart from the count so that CheckConfig can tell a given 0, which it refuses, from
       // an option that was not given. It also lifts the ordinary bound of -T.
       c->m_Pooled = true;
       return ReadCountOption(v, &c->m_Attachments);
     }},
    {"shutdown-ms", "N", {0, 3600000}, "30000",
     "after the run's end, how long the terminals may take to\nend their transactions before "
     "their database calls are\ncancelled; a signal after the end cancels them at once",
     0, [](Config* c, const char* v) { return ReadCountOption(v, &c->m_ShutdownMs); }},
    {"new-order-isolation", "WAY", kNoRange, nullptr,
     "New-Order read-committed, or protected-items: ITEM\nreserved for protected read (level 3); "
     "default: protected-items\nwith --standard and --acid, read-committed back to back",
     kAcidOption, ReadNewOrderIsolation},
    {"delivery-isolation", "WAY", kNoRange, nullptr,
     "Delivery read-committed, or protected-new-orders:\nNEW_ORDER reserved for protected write "
     "(no phantom);\ndefault: protected-new-orders with --standard and\n--acid, read-committed "
     "back to back",
     kAcidOption, ReadDeliveryIsolation},
    {"cpus", "LIST", kNoRange, nullptr,
     "run the driver, and an embedded engine's threads, on these\nprocessors only, as taskset -c "
     "names them: 0-3,8 (docs/loading-and-sessions.md)",
     0,
     [](Config* c, const char* v) {
       return ParseCpuList(v, &c->m_Cpus) ? kOptionSet : kOptionMalformed;
     }},
};

// The refusal of a whole-number option outside the range of its row.
std::string RangeRefusal(const char* name) {
  // Takes the numbers from the option's own row, so the message follows a change of the range: for
  // shutdown-ms it says "must be 0 to 3600000". The name must be one of kLongOptions, as the row
  // is used without a test.
  const OptionRange range = LongOptionNamed(kLongOptions, name)->m_Range;
  return "Settings refused: --" + std::string(name) + ": must be " +
         std::to_string(range.m_Min) + " to " + std::to_string(range.m_Max) + "\n";
}

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Counts January and February as the end of the year before. The leap day then comes last in its
  // year and does not shift the days of the other months.
  year -= month <= 2;
  // An era is 400 years, after which the calendar repeats. Subtracting 399 first makes the
  // division round down for negative years too: year -1 belongs to era -1, not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Days since 1 March, with March as month 0. The fraction reproduces the 31 and 30 day pattern
  // in whole numbers: April gives (153 + 2) / 5 = 31, January (1530 + 2) / 5 = 306.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 is the count at the start of 1970. Traced for 1970-01-01:
  // the year becomes 1969, era 4, year of era 369, day of year 306, so day of era 135080; 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// count digits of text from *at on, as a number; false when one is not a digit.
bool Digits(const char* text, size_t* at, int count, int64_t* value) {
  *value = 0;
  for (int i = 0; i < count; i++, (*at)++) {
    // The terminator is no digit either, so a text that ends early stops here and is not read past
    // its end.
    if (!isdigit(static_cast<unsigned char>(text[*at]))) return false;
    *value = *value * 10 + (text[*at] - '0');
  }
  return true;
}

}  // namespace

// Accepts exactly one form, in UTC with the closing Z, and writes *unixMs only on success. For
// example 1970-01-02T00:00:01.250Z is day 1, so 86400000 + 1000 + 250 = 86401250.
bool ParseStartTime(const char* text, int64_t* unixMs) {
  // YYYY-MM-DDTHH:MM:SS[.mmm]Z
  int64_t year, month, day, hour, minute, second, ms = 0;
  size_t at = 0;
  // Steps forward even on a mismatch. That does no harm because the chain of conditions below
  // stops at the first failure, so nothing is read after a terminator was met.
  const auto separator = [&](char c) { return text[at++] == c; };
  if (!Digits(text, &at, 4, &year) || !separator('-') || !Digits(text, &at, 2, &month) ||
      !separator('-') || !Digits(text, &at, 2, &day) || !separator('T') ||
      !Digits(text, &at, 2, &hour) || !separator(':') || !Digits(text, &at, 2, &minute) ||
      !separator(':') || !Digits(text, &at, 2, &second))
    return false;
  // The fraction may be left out but has exactly three digits when present: ".250" is 250 ms, and
  // ".25Z" fails on the Z.
  if (text[at] == '.') {
    at++;
    if (!Digits(text, &at, 3, &ms)) return false;
  }
  // The second character is looked at only when the first is Z, so the test stays within the text.
  // Anything after the Z is refused.
  if (text[at] != 'Z' || text[at + 1] != '\0') return false;
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month is tested before it indexes kMonthDays, so this order has to stay. February is
  // listed with 29 days and the leap test takes the 29th away in other years; 2000 is a leap year,
  // 2100 is not. A leap second, written as 60, is refused.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
    return false;
  *unixMs = ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
  return true;
}

void PrintUsage() {
  LogMessage("DEROZEV INTERBASE:\n\n");
  LogMessage("Parameter (Default)\n");
  LogMessage("--------------------------------------------------------------\n");
  // The defaults from here to -y are written out by hand, in the unit of the switch: Config holds
  // 150 * 60000 ms, this text says 150 minutes. A default changed in Config has to be changed here
  // as well.
  LogMessage("-W Number of Warehouses to Load (%d)\n", 1);
  LogMessage("-w Staring Warehouse (%d)\n", 1);
  LogMessage("-T Number of terminals (%d)\n", 1);
  LogMessage("-D Database %s\n", "DEROZEV.GDB");
  LogMessage("-R test run duration, min (%d)\n", 150);
  LogMessage("-r rump-up duration, min (%d)\n", 30);
  LogMessage("-i report interval, sec (%d)\n", 30);
  LogMessage("-a response time graph steps (%d)\n", 200);
  LogMessage("-x response time graph maximum, sec (%d)\n", 20);
  LogMessage("-b think time graph steps (%d)\n", 200);
  LogMessage("-y think time graph maximum, sec (%d)\n", 20);
  LogMessage("\nNote: Command line switches are case sensitive.\n");
  LogMessage("\nLong options:\n");
  // The long options come from the table, so a new row shows up by itself. Each line is passed
  // through %s because the descriptions contain percent signs.
  for (const std::string& line : LongOptionLines(kLongOptions)) LogMessage("%s\n", line.c_str());
  LogMessage("\nExit status: 0 run completed, 2 settings refused, 8 an ACID test did not\n"
             "pass (--acid); otherwise the first that applies: 6 audit failed, 129, 130\n"
             "or 143 interrupted by SIGHUP, SIGINT or SIGTERM, 5 every terminal ended\n"
             "early, 4 nothing measured, 3 more than 1%% failed transactions, terminals\n"
             "that never attached or more than 1%% of the terminals' time without an\n"
             "attachment, 7 a result or side file not written whole.\n");
}

// Starts from the defaults, so nothing of an earlier Config survives. On false *status holds the
// exit status: 0 after --help, 1 for an argument that is no switch, -1 for an unknown or malformed
// one, 2 for a setting refused. On true *status is left untouched. Values are not yet checked
// against their bounds; that takes CheckConfig.
bool ParseCommandLine(Config* config, int argc, const char* const* argv, int* status) {
  *config = Config();
  // The options given, as the refusal names them, with their marks.
  std::vector<std::pair<std::string, int>> given;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    // A slash introduces a letter just as a dash does, so /W5 equals -W5. Long options need two
    // dashes.
    if (argument[0] != '-' && argument[0] != '/') {
      LogMessage("Unrecognized command\n");
      PrintUsage();
      *status = 1;
      return false;
    }
    if (argument[0] == '-' && argument[1] == '-') {
      const char* value = nullptr;
      const LongOption<Config>* option = FindLongOption(kLongOptions, argument, &value);
      const OptionRead read = option != nullptr ? option->m_Set(config, value) : kOptionMalformed;
      // A known option out of its form: one line names it.
      const LongOption<Config>* named = LongOptionOf(kLongOptions, argument);
      if (read == kOptionMalformed && named != nullptr)
        LogMessage("%s", LongOptionValueLine(named->m_Name, named->m_Value, argument).c_str());
      // An unknown option has a null row but also counts as malformed, so the first half of the
      // test keeps the second from using the null pointer.
      if (read == kOptionMalformed || (option->m_Mark & kHelpOption) != 0) {
        PrintUsage();
        *status = read == kOptionMalformed ? -1 : 0;
        return false;
      }
      // Well formed but not a value the run can use: one line, as for the
      // settings refused after parsing.
      if (read == kOptionNegative) {
        LogMessage("Settings refused: --%s: negative value\n", option->m_Name);
        *status = 2;
        return false;
      }
      // The whole argument is kept, value included, in the order given, so that the consistency
      // run can take the settings just as they were typed.
      if ((option->m_Mark & kAcidRunOption) != 0) config->m_AcidRunSettings.push_back(argument);
      // Noted so that CheckConfig can refuse it without --standard.
      if ((option->m_Mark & kStandardOption) != 0 && config->m_StandardOption.empty())
        config->m_StandardOption = option->m_Name;
      given.emplace_back(std::string("--") + option->m_Name, option->m_Mark);
      continue;
    }
    const char letter = argument[1];
    // For a lone dash the value starts at the terminator itself; two characters on would lie
    // beyond the end of the text.
    const char* value = letter != '\0' ? argument + 2 : argument + 1;
    // strchr also finds the terminator of kRunLetters, so without the first test an empty letter
    // would count as a letter of a run.
    const bool runLetter = letter != '\0' && strchr(kRunLetters, letter) != nullptr;
    if (runLetter) config->m_AcidRunSettings.push_back(argument);
    if (letter != '\0')
      given.emplace_back(std::string("-") + letter,
                         strchr(kModeLetters, letter) != nullptr ? kAcidOption | kAuditReadOption
                         : runLetter                             ? kAcidRunOption
                                                                 : 0);
    // Unlike --help, this prints the usage text and goes on with the next argument.
    if (letter == 'H' || letter == 'h') {
      PrintUsage();
      continue;
    }
    if (letter == 'D') {
      // The path is handed to the client library as it stands; a longer one
      // than the room holds is refused rather than cut to another path.
      if (strlen(value) >= sizeof(config->m_Database)) {
        PrintUsage();
        *status = -1;
        return false;
      }
      // Fits because of the length test above: 199 characters and the terminator fill the 200 of
      // m_Database.
      strcpy(config->m_Database, value);
      continue;
    }
    const NumericSwitch* entry = letter != '\0' ? FindSwitch(letter) : nullptr;
    if (entry == nullptr) {
      PrintUsage();
      *status = -1;
      return false;
    }
    // The value must be attached to the letter: -R150 stores 150 minutes as 9000000 ms. In "-R
    // 150" the switch reads an empty value as 0, and 150 then fails as an argument of its own.
    config->*(entry->m_Member) = ReadNumber(value) * entry->m_Unit;
    // Lets TerminalsOf tell a typed -T1 from the default of 1, which a standard-paced run replaces
    // by its own count.
    if (letter == 'T') config->m_TerminalsGiven = true;
  }
  // The ACID tests and the reading mode run no run: an option of a run
  // given to them would be ignored, and is refused instead.
  const int mode = config->m_Acid                ? kAcidOption | kAcidRunOption
                   : !config->m_AuditRead.empty() ? kAuditReadOption
                                                  : 0;
  for (const auto& option : given) {
    // An option passes when its marks share a bit with the mode's. With --acid, --result passes
    // and --metrics, which has no mark, is refused; with --audit-read, -W passes and -T does not.
    // If both modes are given, --acid decides and --audit-read is the option refused.
    if (mode == 0 || (option.second & mode) != 0) continue;
    LogMessage("Settings refused: %s: not with %s, which would ignore it\n", option.first.c_str(),
               config->m_Acid ? "--acid" : "--audit-read");
    *status = 2;
    return false;
  }
  return true;
}

int64_t FirstHomeWarehouse(const Config& config) {
  return config.m_HomeFirst != 0 ? config.m_HomeFirst : config.m_StartWarehouse;
}

// Tests m_HomeFirst, as FirstHomeWarehouse does, so that both ends come from the same source and a
// slice is not mixed with -w or -W.
int64_t LastHomeWarehouse(const Config& config) {
  return config.m_HomeFirst != 0 ? config.m_HomeLast : config.m_Warehouses;
}

// Picks the rules of the mode first and then lays the isolations given on the command line over
// them, so an explicit choice wins in either mode.
ProfileRules RulesOf(const Config& config) {
  ProfileRules rules = config.m_Standard || config.m_Acid ? StandardRules() : BackToBackRules();
  if (config.m_NewOrderIsolationGiven) rules.m_NewOrderIsolation = config.m_NewOrderIsolation;
  if (config.m_DeliveryIsolationGiven) rules.m_DeliveryIsolation = config.m_DeliveryIsolation;
  return rules;
}

// For --standard with --home-warehouses=5-20 and no -T, this is 16 home warehouses times 10, so
// 160 terminals.
int64_t TerminalsOf(const Config& config) {
  if (!config.m_Standard || config.m_TerminalsGiven) return config.m_TerminalCount;
  const int64_t homes = LastHomeWarehouse(config) - FirstHomeWarehouse(config) + 1;
  // Before CheckConfig has passed, the first home may lie above the last, as with -w5 -W3. That
  // gives 0 terminals rather than a negative count.
  return homes > 0 ? homes * config.m_TerminalsPerWarehouse : 0;
}

bool CheckStartTime(const Config& config, int64_t nowUnixMs, Diag* diag) {
  if (config.m_StartAtUnixMs == 0) return true;
  // A start equal to the present moment counts as past. At the other end exactly one day ahead is
  // still accepted, since only a longer wait is refused.
  if (config.m_StartAtUnixMs <= nowUnixMs)
    return Refuse(diag, "Settings refused: --start-at: " + config.m_StartAtText + " is past (now " +
                            UtcDateTime(nowUnixMs) + ")\n");
  // A start days ahead is a mistyped date far more often than a plan, and it
  // would hold the attachments idle until then.
  if (config.m_StartAtUnixMs - nowUnixMs > kMaxStartAheadMs)
    return Refuse(diag, "Settings refused: --start-at: " + config.m_StartAtText +
                            " is more than a day ahead (now " + UtcDateTime(nowUnixMs) + ")\n");
  return true;
}

int64_t ProcessThreadLimit() {
  struct rlimit limit;
  // Reads the soft limit, the one in force. No limit and a failed call both become -1, which makes
  // CheckConfig leave out its thread check.
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(limit.rlim_cur);
}

bool CheckConfig(const Config& config, Diag* diag) {
  return CheckConfig(config, ProcessThreadLimit(), diag);
}

// Stops at the first refusal, so the order decides which message the user sees. Later steps build
// on earlier ones: the comparisons between settings come after the loop over the table, and the
// terminals are counted once the home warehouses are known to be in order.
bool CheckConfig(const Config& config, int64_t threadLimit, Diag* diag) {
  for (const NumericSwitch& entry : kNumericSwitches) {
    const int64_t value = config.*(entry.m_Member);
    // Comes before the exception for pooled terminals, so a negative -T is refused with
    // --attachments too.
    if (value < 0) {
      return Refuse(diag, Refusal(entry.m_Letter, "negative value"));
    }
    // Pooled terminals have a bound of their own, checked below.
    if (entry.m_Letter == 'T' && config.m_Pooled) continue;
    if (value < entry.m_Min || value > entry.m_Max) {
      return Refuse(diag, Refusal(entry.m_Letter, entry.m_Rule));
    }
  }
  // The row of -w only knows the fixed limit, so -w5 with -W3 gets through the loop and is caught
  // here, under the same rule text.
  if (config.m_StartWarehouse > config.m_Warehouses) {
    return Refuse(diag, Refusal('w', FindSwitch('w')->m_Rule));
  }
  // A negative member means the option was not given, so the outer test skips it; a 0 typed by the
  // user is refused.
  if (config.m_SettledRampUp >= 0 &&
      (config.m_SettledRampUp == 0 || config.m_SettledRampUp > 100)) {
    return Refuse(diag,
                  "Settings refused: --settled-rampup: PERCENT must be above 0 and at most 100\n");
  }
  // Drivers that share a start share their phases: a ramp-up that each ends
  // when its own rate settles would end them apart.
  if (config.m_SettledRampUp >= 0 && config.m_StartAtUnixMs != 0) {
    return Refuse(diag, "Settings refused: --settled-rampup: not with --start-at, whose drivers share a "
              "fixed ramp-up (-r)\n");
  }
  // A ramp-up as long as the run leaves nothing to measure.
  if (config.m_RampUp >= config.m_RunDuration) {
    // Because equality is refused as well, a run of length 0 cannot pass: no ramp-up is shorter. A
    // plain -R30 is refused too, as the default ramp-up is 30 minutes.
    return Refuse(diag, Refusal('r', "the ramp-up must be shorter than the test run"));
  }
  // Every wait lasts a whole interval: a longer one than the run would carry
  // the run past its length.
  if (config.m_ReportInterval > config.m_RunDuration) {
    return Refuse(diag, Refusal('i', "the report interval must not be longer than the test run"));
  }
  if (!config.m_Standard && !config.m_StandardOption.empty()) {
    return Refuse(diag,
                  "Settings refused: --" + config.m_StandardOption + ": only with --standard\n");
  }
  // Both members are 0 when the option was not given. One of them being set is enough to check the
  // pair, so 0-5 is refused for its first warehouse.
  if (config.m_HomeFirst != 0 || config.m_HomeLast != 0) {
    if (config.m_HomeFirst < 1 || config.m_HomeFirst > config.m_HomeLast ||
        config.m_HomeLast > config.m_Warehouses) {
      return Refuse(diag,
                    "Settings refused: --home-warehouses: FIRST-LAST must lie within 1 to the "
                    "number of warehouses, FIRST not above LAST\n");
    }
  }
  if (!LongOptionNamed(kLongOptions, "shutdown-ms")->m_Range.Holds(config.m_ShutdownMs)) {
    return Refuse(diag, RangeRefusal("shutdown-ms"));
  }
  const int64_t terminals = TerminalsOf(config);
  if (config.m_Pooled) {
    if (config.m_Attachments < 1 || config.m_Attachments > kMaxAttachments) {
      return Refuse(diag, "Settings refused: --attachments: must be 1 to 1000\n");
      return false;
    }
    // Stands in for the limit of -T that the loop skipped. It tests the derived count, so
    // terminals that come from the home warehouses are held to it as well.
    if (terminals > kMaxPooledTerminals) {
      return Refuse(diag, Refusal('T', "at most 100000 terminals with --attachments"));
      return false;
    }
  }
  if (config.m_Standard) {
    if (!CheckPace(config.m_Pace, diag)) return false;
    const OptionRange workers = LongOptionNamed(kLongOptions, "delivery-workers")->m_Range;
    if (!workers.Holds(config.m_DeliveryWorkers)) {
      return Refuse(diag, RangeRefusal("delivery-workers"));
    }
    // Each terminal has a district of its own on a home warehouse of the
    // run: no wrapping.
    if (!CheckStandardPlacement(static_cast<uint64_t>(terminals),
                                static_cast<uint64_t>(FirstHomeWarehouse(config)),
                                static_cast<uint64_t>(LastHomeWarehouse(config)),
                                static_cast<uint64_t>(config.m_TerminalsPerWarehouse), diag))
      return false;
    // The loop saw only m_TerminalCount, not a count derived from the warehouses. With --standard
    // -W1001 and no -T that count is 1001 * 10 = 10010, above kMaxTerminals, although the default
    // -T of 1 passed.
    if (terminals > kMaxTerminals && !config.m_Pooled) {
      return Refuse(diag, Refusal('T', FindSwitch('T')->m_Rule));
    }
  }
  // Pooled: the attachments' threads and the scheduler's.
  const int64_t threads = (config.m_Pooled ? config.m_Attachments + 1 : terminals) +
                          (config.m_Standard ? config.m_DeliveryWorkers : 0);
  // kSpareThreads stays free on top of the counted threads. With 100 attachments and 4 delivery
  // workers that is 100 + 1 + 4 + 64 = 169, so a limit of 169 is enough and 168 is refused. A
  // negative limit means none is known.
  if (threadLimit >= 0 && threads + kSpareThreads > threadLimit) {
    char line[160];
    if (config.m_Pooled)
      snprintf(line, sizeof(line),
               "Settings refused: --attachments: %lld attachments do not fit the process's limit "
               "of %lld threads\n",
               static_cast<long long>(config.m_Attachments), static_cast<long long>(threadLimit));
    else
      snprintf(line, sizeof(line),
               "Settings refused: -T: %lld terminals do not fit the process's limit of %lld "
               "threads\n",
               static_cast<long long>(terminals), static_cast<long long>(threadLimit));
    return Refuse(diag, line);
  }
  return true;
}
