// AcidOutcome: the result of one ACID test as the console line and the
// result file show it: the test's name and clause, what the standard
// requires, what Firebird did, and the verdict.
//
// A plain record, filled by the test on the main thread.
#ifndef TPCC_DRIVER_ACID_ACID_OUTCOME_H_
#define TPCC_DRIVER_ACID_ACID_OUTCOME_H_

#include <cstdint>
#include <string>

// OneLine: a database error text on one line.
#include "driver/profiles/Profiles.h"
#include "driver/audit/Audit.h"

enum class AcidVerdict {
  kPass,
  kFail,
  // Durability with forced writes off: a process kill lost nothing, but a
  // power loss may lose what the operating system had not written yet.
  kNotProtected,
  // The test could not be carried out (a database call failed); not a pass.
  kError,
};

// "pass", "fail", "not protected against power loss" and "error".
const char* AcidVerdictName(AcidVerdict verdict);

struct AcidOutcome {
  std::string m_Name;      // "atomicity", "consistency", "isolation-1" .. "isolation-11", "durability"
  std::string m_Clause;    // the TPC-C clause, "3.4.2.3"
  std::string m_Title;     // what is tested, a few words
  std::string m_Required;  // the outcome the standard requires
  std::string m_Observed;  // what Firebird did
  AcidVerdict m_Verdict = AcidVerdict::kError;
  uint32_t m_DurationMs = 0;
};

// printf-style formatting into a string (test lines are short).
std::string AcidFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What every test works on: the database as -D names it and the warehouse
// whose rows the tests touch (1; -W tells how many the database holds).
struct AcidTarget {
  std::string m_Database;
  // How the tests' transactions run: the standard mode's way by default.
  ProfileRules m_Rules = StandardRules();
  int16_t m_Warehouse = 1;
  int16_t m_Warehouses = 1;
};

#endif  // TPCC_DRIVER_ACID_ACID_OUTCOME_H_
