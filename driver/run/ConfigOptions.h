// The tables of the driver's command line: the single-letter switches that
// take a number, and the long options, each a row with its setter, its
// range and its help. The argv loop (driver/run/CommandLine.h) and the
// checks (driver/run/ConfigCheck.h) both read them, so that a switch's unit,
// bounds and text are written once.
//
// Constant after start-up; any thread.
#ifndef TPCC_DRIVER_CONFIG_OPTIONS_H_
#define TPCC_DRIVER_CONFIG_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/LongOptions.h"
#include "driver/run/Config.h"

// Magnitudes above this are kept at it: far beyond every limit of the
// checks, and small enough that a product with a unit cannot overflow 64
// bits.
constexpr int64_t kValueSaturation = 1000000000000ll;

// A switch whose value is a number: -T10, -R150.
struct NumericSwitch {
  char m_Letter;
  int64_t Config::*m_Member;
  int64_t m_Unit;  // ms per unit of the value as typed, or 1 for counts
  int64_t m_Min;
  int64_t m_Max;
  const char* m_Rule;   // said when the value is outside m_Min..m_Max
  const char* m_Usage;  // the usage text's words, the unit named as typed
};

// The numeric switches, in the order the checks refuse them.
const NumericSwitch* NumericSwitchesBegin();
const NumericSwitch* NumericSwitchesEnd();
// The row of letter; nullptr when it is no numeric switch.
const NumericSwitch* NumericSwitchOf(char letter);

// Marks of the driver's long options (LongOption::m_Mark).
constexpr int kHelpOption = 1;      // prints the usage text, the process ends with 0
constexpr int kStandardOption = 2;  // used by a standard-paced run only
// Used by the ACID tests (--acid) and by the reading mode (--audit-read),
// which refuse every other option, since they would ignore it; the letters
// they use are those of kModeLetters.
constexpr int kAcidOption = 4;
constexpr int kAuditReadOption = 8;
constexpr const char* kModeLetters = "DWhH";
// A setting of a run that the ACID tests' consistency run takes from --acid's
// command line (Config::m_AcidRunSettings), with the letters of kRunLetters.
constexpr int kAcidRunOption = 16;
constexpr const char* kRunLetters = "TwRrixaby";

// The long-option table's lookups (common/LongOptions.h): the row of an
// argument, with *value at its value; the row an argument names whatever its
// value; the row of a name without dashes; nullptr for none. And the usage
// text's lines of the whole table.
const LongOption<Config>* FindDriverOption(const char* argument, const char** value);
const LongOption<Config>* DriverOptionOf(const char* argument);
const LongOption<Config>* DriverOptionNamed(const char* name);
std::vector<std::string> DriverOptionLines();

// A start time as --start-at takes it: UTC in ISO 8601 with a Z, to the
// second or the millisecond (2026-12-24T22:30:00Z, 2026-12-24T22:30:00.250Z).
// False when text is anything else or no such date exists.
bool ParseStartTime(const char* text, int64_t* unixMs);

#endif  // TPCC_DRIVER_CONFIG_OPTIONS_H_
