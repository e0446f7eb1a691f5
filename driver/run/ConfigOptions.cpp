// The driver's switch and long-option tables, their setters, and the
// reading of --start-at's time.
#include "driver/run/ConfigOptions.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/Clock.h"
#include "common/CpuPlacement.h"
#include "common/MetricsServer.h"
#include "driver/terminal/TerminalPlacement.h"

namespace {

// The largest 32-bit unsigned value, 4294967295, which bounds the millisecond members below. Their
// rules quote it in the typed unit: 71582 minutes are 4294920000 ms and fit, 71583 are 4294980000
// ms and do not; in seconds the last that fits is 4294967. A change here has to be carried into
// those texts.
constexpr int64_t kMax32 = 0xFFFFFFFFll;

// The starting warehouse's upper bound is the number of warehouses, checked
// on its own.
const NumericSwitch kNumericSwitches[] = {
    {'T', &Config::m_TerminalCount, 1, 0, kMaxTerminals, "at most 10000 terminals",
     "Number of terminals"},
    {'W', &Config::m_Warehouses, 1, 1, kMaxWarehouses,
     "the number of warehouses must be 1 to 32767", "Number of Warehouses to Load"},
    {'w', &Config::m_StartWarehouse, 1, 1, kMaxWarehouses,
     "the starting warehouse must be 1 to the number of warehouses", "Staring Warehouse"},
    {'R', &Config::m_RunDurationMs, kMsPerMinute, 0, kMax32,
     "the test run duration must be at most 71582 minutes", "test run duration, min"},
    {'r', &Config::m_RampUpMs, kMsPerMinute, 0, kMax32,
     "the rump-up duration must be at most 71582 minutes", "rump-up duration, min"},
    {'i', &Config::m_ReportIntervalMs, 1000, 1, kMax32,
     "the report interval must be 1 to 4294967 seconds", "report interval, sec"},
    {'a', &Config::m_ResponseSteps, 1, 0, kMaxGraphSteps,
     "at most 100000 response time graph steps", "response time graph steps"},
    // A range of 0 puts every response beyond the graph: its 90th percentile
    // would read 0.000, below the average.
    {'x', &Config::m_ResponseMaxMs, 1000, 1000, kMax32,
     "the response time graph maximum must be 1 to 4294967 seconds",
     "response time graph maximum, sec"},
    {'b', &Config::m_ThinkSteps, 1, 0, kMaxGraphSteps, "at most 100000 think time graph steps",
     "think time graph steps"},
    {'y', &Config::m_ThinkMaxMs, 1000, 0, kMax32,
     "the think time graph maximum must be at most 4294967 seconds",
     "think time graph maximum, sec"},
};

// A whole decimal number from text up to end (or the terminator), without
// sign, at most kValueSaturation; false when there is anything else or nothing.
bool ReadWhole(const char* text, const char* end, int64_t* value) {
  // An empty span is refused here, because the loop below would pass it as 0. With end nullptr the
  // first test never holds, so the terminator alone ends the number.
  if (text == end || *text == '\0') return false;
  int64_t result = 0;
  for (; text != end && *text != '\0'; text++) {
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be. A
    // sign, a space or a decimal point is refused here too.
    if (!isdigit(static_cast<unsigned char>(*text))) return false;
    // Cannot overflow, since result is at most kValueSaturation on entry: 1000000000000 * 10 + 9
    // is far inside 64 bits.
    result = result * 10 + (*text - '0');
    // Clamped at each digit, not once after the loop, so that a string of digits of whatever
    // length stays in range. 9999999999999 becomes 1000000000000, and further digits leave it
    // there.
    if (result > kValueSaturation) result = kValueSaturation;
  }
  *value = result;
  return true;
}

// Splits value at its first dash and reads a whole number on either side: 1-10 gives 1 and 10.
// Only the form is judged here; CheckConfig later holds the pair against the number of warehouses
// and refuses a FIRST above LAST.
OptionRead ReadHomeWarehouses(Config* config, const char* value) {
  const char* dash = strchr(value, '-');
  // The dash serves as the end of the first number, so value needs no copy. "-5" fails on an empty
  // first number, "5-" on an empty second, and "1-2-3" on the dash within the second. m_HomeFirst
  // may already be written when the second number is refused.
  if (dash == nullptr || !ReadWhole(value, dash, &config->m_HomeFirst) ||
      !ReadWhole(dash + 1, nullptr, &config->m_HomeLast))
    return kOptionMalformed;
  return kOptionSet;
}

// The words of the options that are auto, on or off (--progress,
// --engine-readings, --audit-tables): each takes them all, yes and no
// meaning on and off.
const struct {
  // Compared whole and with case, so "ON" matches no row.
  const char* m_Word;
  // Read by ReadObserveMode, for --progress and --engine-readings.
  ObserveMode m_Mode;
  // Read by ReadAuditTables. Keeping both enums in one row makes a word mean the same to each of
  // the three options.
  AuditTables m_Tables;
} kSwitchWords[] = {
    {"auto", kObserveAuto, kAuditTablesAuto}, {"on", kObserveOn, kAuditTablesYes},
    {"yes", kObserveOn, kAuditTablesYes},     {"off", kObserveOff, kAuditTablesNo},
    {"no", kObserveOff, kAuditTablesNo},
};

// Looks value up in kSwitchWords and takes the audit column of its row; an unknown word leaves
// config as it was.
OptionRead ReadAuditTables(Config* config, const char* value) {
  for (const auto& word : kSwitchWords) {
    if (strcmp(value, word.m_Word) == 0) {
      config->m_AuditTables = word.m_Tables;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// Compares value with the name NewOrderIsolationName gives each way, so the accepted words are not
// spelled a second time here. A new way must be added to kWays to be accepted.
OptionRead ReadNewOrderIsolation(Config* config, const char* value) {
  const NewOrderIsolation kWays[] = {kNewOrderReadCommitted, kNewOrderProtectedItems};
  for (NewOrderIsolation way : kWays) {
    if (strcmp(value, NewOrderIsolationName(way)) == 0) {
      config->m_NewOrderIsolation = way;
      // Records that the command line chose the way. The value alone cannot tell, because the
      // default differs between --standard or --acid and a back-to-back run.
      config->m_NewOrderIsolationGiven = true;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// The counterpart of ReadNewOrderIsolation for Delivery: names come from DeliveryIsolationName,
// and a word that matches none changes neither the way nor its flag.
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

// Takes the member to set instead of the Config, since two options share it. *mode is written only
// on a match.
OptionRead ReadObserveMode(const char* value, ObserveMode* mode) {
  for (const auto& word : kSwitchWords) {
    if (strcmp(value, word.m_Word) == 0) {
      *mode = word.m_Mode;
      return kOptionSet;
    }
  }
  return kOptionMalformed;
}

// The defaults of the long options as the usage text shows them, read from
// a Config of defaults.
const Config kDefaults;
// %g drops trailing zeros, so a pace of 1.0 shows as 1 and counts show without a point. It keeps
// six significant digits: a default of 1000000 would show as 1e+06.
std::string Shown(double value) {
  char text[32];
  snprintf(text, sizeof(text), "%g", value);
  return text;
}
// These strings own the text that kLongOptions points to through c_str(), so they must live as
// long as the table. They must also stay above it and below kDefaults: objects of one source file
// are initialized in the order of their definitions.
const std::string kShownTerminalsPerWarehouse = Shown(kDefaults.m_TerminalsPerWarehouse);
const std::string kShownDeliveryWorkers = Shown(kDefaults.m_DeliveryWorkers);
const std::string kShownPace = Shown(kDefaults.m_Pace);
const std::string kShownAcidRunMs = Shown(kDefaults.m_AcidRunMs);
const std::string kShownShutdownMs = Shown(kDefaults.m_ShutdownMs);

// The driver's long options, in the order of the usage text.
const LongOption<Config> kLongOptions[] = {
    {"home-warehouses", "FIRST-LAST", kNoRange, nullptr,
     "home warehouses of the terminals, within 1-W;\n-W stays the warehouses of the database", 0,
     ReadHomeWarehouses},
    {"run-ms", "N", kNoRange, nullptr, "-R in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_RunDurationMs); }},
    {"rampup-ms", "N", kNoRange, nullptr, "-r in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_RampUpMs); }},
    {"interval-ms", "N", kNoRange, nullptr, "-i in milliseconds (tests)", kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_ReportIntervalMs); }},
    {"standard", nullptr, kNoRange, nullptr,
     "keying and think times, Stock-Level district per terminal,\ndeferred Delivery, compliance "
     "block; -T defaults to the home\nwarehouses times the terminals per warehouse",
     kAcidRunOption,
     [](Config* c, const char*) {
       // CheckConfig reads this flag to add the checks of the pace, the delivery workers and the
       // terminals' placement.
       c->m_Standard = true;
       return kOptionSet;
     }},
    {"terminals-per-warehouse", "N", {1, kTerminalsPerWarehouse}, kShownTerminalsPerWarehouse.c_str(),
     "terminals on each home warehouse", kStandardOption | kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_TerminalsPerWarehouse); }},
    {"delivery-workers", "N", {1, 100}, kShownDeliveryWorkers.c_str(), "threads running the deferred Deliveries",
     kStandardOption | kAcidRunOption,
     [](Config* c, const char* v) { return ReadCountOption(v, &c->m_DeliveryWorkers); }},
    {"delivery-file", "PATH", kNoRange, kDefaults.m_DeliveryFile.c_str(), "one JSON line per deferred Delivery",
     kStandardOption,
     [](Config* c, const char* v) { return ReadTextOption(v, &c->m_DeliveryFile); }},
    {"pace", "F", kNoRange, kShownPace.c_str(),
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
     [](Config* c, const char* v) { return ReadFractionOption(v, &c->m_SettledRampUpPercent); }},
    {"start-at", "TIME", kNoRange, nullptr,
     "attach and prepare, then start the run at TIME, UTC as\n2026-12-24T22:30:00Z or "
     "2026-12-24T22:30:00.250Z; drivers given the\nsame TIME share their phases and points (a "
     "TIME past is refused)",
     0,
     [](Config* c, const char* v) {
       // Kept as typed, because CheckStartTime quotes it when it refuses the time. Whether the
       // time is past is decided there, against the clock; here only its form and date count.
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
       // Parsed only to refuse a malformed address at once; the result is dropped and the Config
       // keeps the text.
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
       c->m_Acid = true;
       return kOptionSet;
     }},
    {"acid-only", "NAMES", kNoRange, nullptr,
     "only these tests, comma-separated: atomicity,\nconsistency, isolation (all eleven) or "
     "isolation-1 .. isolation-11,\ndurability",
     kAcidOption, [](Config* c, const char* v) { return ReadTextOption(v, &c->m_AcidOnly); }},
    {"acid-run-ms", "N", kNoRange, kShownAcidRunMs.c_str(),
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
       // A flag apart from the count, so that CheckConfig can refuse a count below 1 instead of
       // taking it for a run without pooling. It also lifts the bound of the -T row in favour of
       // the pooled one.
       c->m_Pooled = true;
       return ReadCountOption(v, &c->m_Attachments);
     }},
    {"shutdown-ms", "N", {0, 3600000}, kShownShutdownMs.c_str(),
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

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Counts years from March, so that January and February belong to the year before and a leap day
  // comes last in its year.
  year -= month <= 2;
  // Eras are blocks of 400 years, after which the calendar repeats. Division truncates toward
  // zero, hence the 399 taken off a negative year to round down.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Months count from March as 0 to February as 11, and (153 * m + 2) / 5 is the number of days
  // before month m: 0 for March, 31 for April, 61 for May, 306 for January.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  // Adds a day for every fourth year and takes one off for every hundredth. The 400-year leap day
  // needs no term, as yearOfEra stays below 400.
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 is the count at 1970-01-01. That date gives era 4 and
  // dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// count digits of text from *at on, as a number; false when one is not a digit.
bool Digits(const char* text, size_t* at, int count, int64_t* value) {
  *value = 0;
  // The terminator is no digit, so a short text stops the loop before anything past its end is
  // read. On success *at stands just after the last digit, where the caller goes on.
  for (int i = 0; i < count; i++, (*at)++) {
    if (!isdigit(static_cast<unsigned char>(text[*at]))) return false;
    *value = *value * 10 + (text[*at] - '0');
  }
  return true;
}

}  // namespace

const NumericSwitch* NumericSwitchesBegin() { return kNumericSwitches; }

// One past the last row, computed from the array, so that a row added to the table is checked by
// CheckConfig's loop without further change.
const NumericSwitch* NumericSwitchesEnd() {
  return kNumericSwitches + sizeof(kNumericSwitches) / sizeof(kNumericSwitches[0]);
}

// CheckConfig uses the rows of 'w' and 'T' without testing for nullptr, so those two must stay in
// the table.
const NumericSwitch* NumericSwitchOf(char letter) {
  for (const NumericSwitch& entry : kNumericSwitches)
    if (entry.m_Letter == letter) return &entry;
  return nullptr;
}

const LongOption<Config>* FindDriverOption(const char* argument, const char** value) {
  return FindLongOption(kLongOptions, argument, value);
}

const LongOption<Config>* DriverOptionOf(const char* argument) {
  return LongOptionOf(kLongOptions, argument);
}

// CheckConfig and its RangeRefusal dereference the result for "shutdown-ms" and "delivery-workers"
// directly: renaming either row means changing the name there as well.
const LongOption<Config>* DriverOptionNamed(const char* name) {
  return LongOptionNamed(kLongOptions, name);
}

std::vector<std::string> DriverOptionLines() { return LongOptionLines(kLongOptions); }

// Walks one index through the fixed layout, then checks the fields, then converts.
// 2026-12-24T22:30:00.250Z is day 20811, hour 499486, minute 29969190, and so 1798151400250 ms.
// *unixMs is written only on success.
bool ParseStartTime(const char* text, int64_t* unixMs) {
  // YYYY-MM-DDTHH:MM:SS[.mmm]Z
  int64_t year, month, day, hour, minute, second, ms = 0;
  size_t at = 0;
  // Moves on even when the character differs. That is harmless because the chain of || below
  // returns at the first mismatch, before text is read again.
  const auto separator = [&](char c) { return text[at++] == c; };
  if (!Digits(text, &at, 4, &year) || !separator('-') || !Digits(text, &at, 2, &month) ||
      !separator('-') || !Digits(text, &at, 2, &day) || !separator('T') ||
      !Digits(text, &at, 2, &hour) || !separator(':') || !Digits(text, &at, 2, &minute) ||
      !separator(':') || !Digits(text, &at, 2, &second))
    return false;
  // A fraction has exactly three digits: ".25Z" fails on the Z in Digits, ".2500Z" on the fourth
  // digit at the test for Z.
  if (text[at] == '.') {
    at++;
    if (!Digits(text, &at, 3, &ms)) return false;
  }
  // The character after the Z is read only once the Z is found, so the read stays within the
  // string. An offset such as +01:00 or a lower-case z is refused.
  if (text[at] != 'Z' || text[at + 1] != '\0') return false;
  // February has 29 here; the condition below takes the 29th back in a common year.
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 2100 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month's range must be tested before kMonthDays is indexed with it. Hour 24 and second 60
  // are refused, the latter also for a leap second.
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
    return false;
  *unixMs = ((DaysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 + ms;
  return true;
}
