#include "driver/Config.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "driver/LogMessage.h"

namespace {

constexpr int64_t kMax32 = 0xFFFFFFFFll;
// Magnitudes above this are kept at it: far beyond every limit below, and
// small enough that a product with a unit cannot overflow 64 bits.
constexpr int64_t kSaturation = 1000000000000ll;

struct NumericSwitch {
  char m_Letter;
  int64_t Config::*m_Member;
  int64_t m_Unit;  // ms per unit of the value as typed, or 1 for counts
  int64_t m_Min;
  int64_t m_Max;
  const char* m_Rule;  // said when the value is outside m_Min..m_Max
};

// The starting warehouse's upper bound is the number of warehouses, checked
// on its own; home warehouses are 16-bit numbers.
const NumericSwitch kNumericSwitches[] = {
    {'T', &Config::m_TerminalCount, 1, 0, kMax32, "too many terminals"},
    {'W', &Config::m_Warehouses, 1, 1, 65535, "the number of warehouses must be 1 to 65535"},
    {'w', &Config::m_StartWarehouse, 1, 1, kMax32,
     "the starting warehouse must be 1 to the number of warehouses"},
    {'R', &Config::m_RunDuration, 60000, 0, kMax32,
     "the test run duration must be at most 71582 minutes"},
    {'r', &Config::m_RampUp, 60000, 0, kMax32, "the rump-up duration must be at most 71582 minutes"},
    {'i', &Config::m_ReportInterval, 1000, 1, kMax32,
     "the report interval must be 1 to 4294967 seconds"},
    {'a', &Config::m_ResponseSteps, 1, 0, kMax32, "too many response time graph steps"},
    {'x', &Config::m_ResponseMax, 1000, 0, kMax32,
     "the response time graph maximum must be at most 4294967 seconds"},
    {'b', &Config::m_ThinkSteps, 1, 0, kMax32, "too many think time graph steps"},
    {'y', &Config::m_ThinkMax, 1000, 0, kMax32,
     "the think time graph maximum must be at most 4294967 seconds"},
};

// A decimal integer at the start of text: leading white space, an optional
// sign, digits up to the first other character; 0 when there are none.
int64_t ReadNumber(const char* text) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); text++) {
    value = value * 10 + (*text - '0');
    if (value > kSaturation) value = kSaturation;
  }
  return negative ? -value : value;
}

const NumericSwitch* FindSwitch(char letter) {
  for (const NumericSwitch& entry : kNumericSwitches)
    if (entry.m_Letter == letter) return &entry;
  return nullptr;
}

std::string Refusal(char letter, const char* rule) {
  char line[160];
  snprintf(line, sizeof(line), "Settings refused: -%c: %s\n", letter, rule);
  return line;
}

}  // namespace

void PrintUsage() {
  LogMessage("DEROZEV INTERBASE:\n\n");
  LogMessage("Parameter (Default)\n");
  LogMessage("--------------------------------------------------------------\n");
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
}

bool ParseCommandLine(Config* config, int argc, const char* const* argv, int* status) {
  *config = Config();
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (argument[0] != '-' && argument[0] != '/') {
      LogMessage("Unrecognized command\n");
      PrintUsage();
      *status = 1;
      return false;
    }
    const char letter = argument[1];
    const char* value = letter != '\0' ? argument + 2 : argument + 1;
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
      strcpy(config->m_Database, value);
      continue;
    }
    const NumericSwitch* entry = letter != '\0' ? FindSwitch(letter) : nullptr;
    if (entry == nullptr) {
      PrintUsage();
      *status = -1;
      return false;
    }
    config->*(entry->m_Member) = ReadNumber(value) * entry->m_Unit;
  }
  return true;
}

bool CheckConfig(const Config& config, std::string* reason) {
  for (const NumericSwitch& entry : kNumericSwitches) {
    const int64_t value = config.*(entry.m_Member);
    if (value < 0) {
      *reason = Refusal(entry.m_Letter, "negative value");
      return false;
    }
    if (value < entry.m_Min || value > entry.m_Max) {
      *reason = Refusal(entry.m_Letter, entry.m_Rule);
      return false;
    }
  }
  if (config.m_StartWarehouse > config.m_Warehouses) {
    *reason = Refusal('w', FindSwitch('w')->m_Rule);
    return false;
  }
  return true;
}
