/*
 * Turns the command line into a LoaderSettings record and holds the scale limits. ParseLoaderArgs
 * writes the defaults, then lets each argument overwrite them: those with two dashes go through
 * the kLongOptions table, the others through a switch on their letter. CheckRanges comes last,
 * when the whole command line is known. The parser only records the scale in m_Scaled; the limits
 * change when SetScaleLimits is called.
 */
#include "loader/LoaderSettings.h"

#include "common/CpuPlacement.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/LongOptions.h"
#include "common/MetricsServer.h"
#include "loader/LoadPart.h"

// ParseLoaderArgs does not set this; it must point to the parsed settings before a loader thread
// starts, as LoaderThread uses it without a null check.
const LoaderSettings* g_Settings = nullptr;

// The start values repeat the normal scale of SetScaleLimits; change both together.
int32_t g_MaxItems = 100000;
int32_t g_CustPerDist = 3000;
int32_t g_OrdPerDist = 3000;
int32_t g_DeliveredOrders = 2100;
int32_t g_NewOrderEnd = 3000;

namespace {

// In the order of TableGroup: the position where -t finds its name becomes the index into
// m_Groups.
const char* const kGroupNames[kTableGroups] = {"item", "warehouse", "customer", "orders"};

// A decimal integer from the start of text: blanks, a sign, digits up to the
// first other character; 0 without digits. Saturates at the 32-bit limits, so
// that an overlong number is refused as out of range rather than wrapped.
int32_t ParseNumber(const char* text) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  while (isdigit(static_cast<unsigned char>(*text))) {
    value = value * 10 + (*text++ - '0');
    if (value > INT32_MAX) {
      // One past INT32_MAX, so that a negated value lands exactly on INT32_MIN. For 99999999999
      // the loop stops here and the result is 2147483647; with a minus sign it is -2147483648.
      // Stopping early also keeps the 64-bit value from overflowing.
      value = INT32_MAX + int64_t{1};
      break;
    }
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// PrintLoaderUsage spells out several of these defaults again, so a change here needs one there.
void SetDefaults(LoaderSettings* s) {
  s->m_Server = "";
  s->m_Database = "derozev";
  s->m_User = "sa";
  s->m_Password = "";
  s->m_AllTables = true;
  for (bool& group : s->m_Groups) group = false;
  s->m_Warehouses = -1;
  s->m_BatchSize = 10000;
  s->m_StartWarehouse = 1;
  s->m_Scaled = 0;
  s->m_Parts = 1;
  s->m_ResultPath = nullptr;
  s->m_ProgressMs = 10000;
  s->m_Metrics = nullptr;
  s->m_Cpus.clear();
}

// --parts and the letters take their numbers leniently, as ParseNumber
// reads them; a value out of range is refused by CheckRanges.
OptionRead ReadLenientNumber(const char* value, int32_t* number) {
  // Only an empty value is malformed here. --parts=abc reads as 0, which CheckRanges then refuses.
  if (*value == '\0') return kOptionMalformed;
  *number = ParseNumber(value);
  return kOptionSet;
}

// Marks of the loader's long options.
constexpr int kHelpOption = 1;  // prints the usage text, the process ends with 0

// The loader's long options, in the order of the usage text.
const LongOption<LoaderSettings> kLongOptions[] = {
    {"parts", "N", {1, kMaxParts}, "1",
     "threads per table group but item, each storing a share of\nthe warehouses; the rows are "
     "those of one thread per group",
     0, [](LoaderSettings* s, const char* v) { return ReadLenientNumber(v, &s->m_Parts); }},
    {"result", "FILE", kNoRange, nullptr,
     "write the load's result to FILE as JSON\n(schema/quarfill-result.schema.json)", 0,
     [](LoaderSettings* s, const char* v) {
       if (*v == '\0') return kOptionMalformed;
       // Keeps the pointer, not a copy, so the argument list must outlive the settings.
       s->m_ResultPath = v;
       return kOptionSet;
     }},
    {"progress-ms", "N", kNoRange, "10000; 0: none",
     "a line on standard error every N ms with the share of\nthe load's rows stored and the time "
     "left",
     0,
     [](LoaderSettings* s, const char* v) {
       // Digits only: 0 prints no progress line.
       if (*v == '\0' || strspn(v, "0123456789") != strlen(v)) return kOptionMalformed;
       // The digits test rules out a negative interval; an overlong one saturates at 2147483647.
       s->m_ProgressMs = ParseNumber(v);
       return kOptionSet;
     }},
    {"metrics", "ADDRESS:PORT", kNoRange, nullptr,
     "serve the load's figures on GET /metrics (Prometheus\ntext format, OpenMetrics on its Accept "
     "header); PORT alone\nlistens on 127.0.0.1, 0.0.0.0:PORT on every interface",
     0,
     [](LoaderSettings* s, const char* v) {
       // Parsed only to refuse a malformed address at once; the settings keep the text, not the
       // parsed form.
       MetricsAddress address;
       if (!ParseMetricsAddress(v, &address)) return kOptionMalformed;
       s->m_Metrics = v;
       return kOptionSet;
     }},
    {"help", nullptr, kNoRange, nullptr, "print this text and exit with status 0", kHelpOption,
     [](LoaderSettings*, const char*) { return kOptionSet; }},
    {"cpus", "LIST", kNoRange, nullptr,
     "run the loader, and an embedded engine's threads, on these\nprocessors only, as taskset -c "
     "names them: 0-3,8",
     0,
     [](LoaderSettings* s, const char* v) {
       // May write to m_Cpus directly, since a malformed list ends the parsing and the load does
       // not go on.
       return ParseCpuList(v, &s->m_Cpus) ? kOptionSet : kOptionMalformed;
     }},
};

// Returns false so that ParseLoaderArgs can hand the result straight on to its caller.
bool Unrecognized(int* exitStatus) {
  printf("\nUnrecognized command");
  PrintLoaderUsage();
  *exitStatus = 1;
  return false;
}

// The values the loader cannot work with: they would divide by zero or not
// fit the 16-bit warehouse numbers of the tables.
bool CheckRanges(const LoaderSettings& s, int* exitStatus) {
  *exitStatus = 1;
  // The status is already 1 here, so each refusal only prints and returns; it goes back to 0 after
  // the last check.
  if (s.m_BatchSize <= 0) {
    printf("Invalid batch size %ld: it must be at least 1.\n", static_cast<long>(s.m_BatchSize));
    return false;
  }
  // The number is the last warehouse, not a count: -s3 -W10 loads 3 to 10. It is not compared with
  // the start, so -s5 -W2 passes and leaves an empty range.
  if (s.m_Warehouses < 0 || s.m_Warehouses > kMaxWarehouse) {
    printf("Invalid number of warehouses %ld: it must be 0 to %ld.\n",
           static_cast<long>(s.m_Warehouses), static_cast<long>(kMaxWarehouse));
    return false;
  }
  if (s.m_StartWarehouse < 1 || s.m_StartWarehouse > kMaxWarehouse) {
    printf("Invalid starting warehouse %ld: it must be 1 to %ld.\n",
           static_cast<long>(s.m_StartWarehouse), static_cast<long>(kMaxWarehouse));
    return false;
  }
  // Takes the limits from the option's own table entry, so check, message and table cannot
  // disagree. The name must match that entry, as the result is used without a null check.
  const OptionRange parts = LongOptionNamed(kLongOptions, "parts")->m_Range;
  if (!parts.Holds(s.m_Parts)) {
    printf("Invalid number of parts %ld: it must be %lld to %lld.\n", static_cast<long>(s.m_Parts),
           static_cast<long long>(parts.m_Min), static_cast<long long>(parts.m_Max));
    return false;
  }
  *exitStatus = 0;
  return true;
}

}  // namespace

void PrintLoaderUsage() {
  printf("REDAZUDIDU:\n\n");
  printf("Parameter Default\n");
  printf("--------------------------------------------------------------\n");
  printf("-W Number of Warehouses to Load Required\n");
  printf("-S Server %s\n", "");
  printf("-U Username %s\n", "sa");
  printf("-P Password %s\n", "");
  printf("-D Database %s\n", "derozev");
  printf("-b Batch Size %ld\n", 10000L);
  printf("-s Starting Warehouse %ld\n", 1L);
  printf("-c Build Scaled Database (normal = 0, tiny = 1) %ld\n", 0L);
  printf("-t Table to Load all tables \n");
  printf("[item| warehouse| customer| orders]\n");
  printf("Notes: \n");
  printf("-the '-t' parameter may be included multiple times to\n");
  printf("specify multiple tables to be loaded \n");
  printf("-'item' loads ITEM table \n");
  printf("-'warehouse' loads WAREHOUSE, DISTRICT, and STOCK tables\n");
  printf("-'customer' loads CUSTOMER and HISTORY tables \n");
  printf("-'orders' load NEW-ORDER, ORDERS, ORDER-LINE tables\n");
  printf("\nNote: Command line switches are case sensitive.\n");
  printf("\nLong options:\n");
  // Built from kLongOptions, so a new long option shows up here without further work.
  for (const std::string& line : LongOptionLines(kLongOptions)) printf("%s\n", line.c_str());
}

bool ParseLoaderArgs(int argc, char** argv, LoaderSettings* settings, int* exitStatus) {
  SetDefaults(settings);
  *exitStatus = 0;
  if (argc <= 1) {
    PrintLoaderUsage();
    return false;
  }
  bool warehousesGiven = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // Either prefix works: /W10 equals -W10. A value must be joined to its letter; in "-W 10" the
    // 10 is an argument of its own and ends the parsing here.
    if (arg[0] != '-' && arg[0] != '/') return Unrecognized(exitStatus);
    if (arg[0] == '-' && arg[1] == '-') {
      const char* value = nullptr;
      const LongOption<LoaderSettings>* option = FindLongOption(kLongOptions, arg, &value);
      // The null test must come first, as the setter is called through option.
      if (option == nullptr || option->m_Set(settings, value) != kOptionSet)
        return Unrecognized(exitStatus);
      // Help ends the parsing at once, so later arguments are not looked at and a missing -W does
      // not matter.
      if ((option->m_Mark & kHelpOption) != 0) {
        PrintLoaderUsage();
        *exitStatus = 0;
        return false;
      }
      continue;
    }
    // The value is the rest of the argument, right after the switch letter.
    const char* value = arg[1] != '\0' ? arg + 2 : arg + 1;
    // For -W10 the value is "10". A lone "-" has no letter, so value stays on its terminating zero
    // instead of pointing past it, and the switch takes the default case.
    switch (arg[1]) {
      case 'D':
        settings->m_Database = value;
        break;
      case 'P':
        // The copy has to come before the memset, because value points at the very bytes that are
        // blanked.
        settings->m_Password = value;
        memset(argv[i] + (value - arg), 0, strlen(value));
        break;
      case 'S':
        settings->m_Server = value;
        break;
      case 'U':
        settings->m_User = value;
        break;
      case 'W':
        settings->m_Warehouses = ParseNumber(value);
        // A flag rather than a test for -1, so that -W-1 is reported as out of range and not as
        // missing.
        warehousesGiven = true;
        break;
      case 'b':
        settings->m_BatchSize = ParseNumber(value);
        break;
      case 's':
        settings->m_StartWarehouse = ParseNumber(value);
        break;
      case 'c':
        settings->m_Scaled = ParseNumber(value);
        break;
      case 't': {
        // The first -t turns off the load of all tables; further ones add up, so -titem -torders
        // runs two groups. The name must match exactly, in lower case.
        settings->m_AllTables = false;
        int group = 0;
        while (group < kTableGroups && strcmp(value, kGroupNames[group]) != 0) group++;
        // Checked before the index is used: kTableGroups is one past the end of m_Groups.
        if (group == kTableGroups) return Unrecognized(exitStatus);
        settings->m_Groups[group] = true;
        break;
      }
      // Accepted and ignored together with their values.
      case 'd':
      case 'f':
      case 'i':
      case 'o':
      case 'p':
        break;
      case 'H':
      case 'h':
        PrintLoaderUsage();
        return false;
      default:
        PrintLoaderUsage();
        *exitStatus = -1;
        return false;
    }
  }
  // Comes before the range checks, so -b0 without -W ends with -2 and not with 1.
  if (!warehousesGiven) {
    printf("Number of Warehouses is required\n");
    *exitStatus = -2;
    return false;
  }
  return CheckRanges(*settings, exitStatus);
}

void SetScaleLimits(int32_t scaled) {
  // Any other value, such as 2 or -1, gives the normal scale; the parser does not refuse it.
  const bool tiny = scaled == 1;
  g_MaxItems = tiny ? 100 : 100000;
  // Customers and orders per district must not exceed kDistrictCapacity (3000), the room of the
  // per-district buffers.
  g_CustPerDist = tiny ? 30 : 3000;
  g_OrdPerDist = tiny ? 30 : 3000;
  // New orders run from g_DeliveredOrders + 1 to g_NewOrderEnd: 2101 to 3000, or 900 per district,
  // at the normal scale. At the tiny scale nothing is delivered and all 30 orders, 1 to 30, are
  // new.
  g_DeliveredOrders = tiny ? 0 : 2100;
  g_NewOrderEnd = tiny ? 30 : 3000;
}
