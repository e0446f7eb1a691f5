// LongOptions: a program's long options (--name, --name=value), declared
// once as a table of rows. A row holds the option's name, the placeholder of
// its value, the range of a whole-number value, the default and the help as
// the usage text shows them, a mark of the program's own, and the setter
// that reads the value into the program's settings. FindLongOption finds an
// argument's row; LongOptionLines makes the usage text's lines of a table.
// The single-letter switches are no part of it: each program keeps its own
// rules for them.
//
// A new option is one row:
//
//   {"delivery-workers", "N", {1, 100}, "4", "threads running the deferred Deliveries",
//    kStandardOption,
//    [](Config* c, const char* v) { return ReadCountOption(v, &c->m_DeliveryWorkers); }},
//
// The tables are constant; every function here is pure and may run on any
// thread.
#ifndef TPCC_COMMON_LONG_OPTIONS_H_
#define TPCC_COMMON_LONG_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What a setter made of a value.
enum OptionRead {
  kOptionSet,        // read and stored
  kOptionMalformed,  // not a value of the option: the program prints its usage text
  kOptionNegative,   // a well-formed negative number, stored: the program refuses it in a line
};

// The values a whole-number option allows, both included; m_Min > m_Max for
// an option that is no number or whose range the usage text does not show.
struct OptionRange {
  int64_t m_Min;
  int64_t m_Max;
  bool Shown() const { return m_Min <= m_Max; }
  bool Holds(int64_t value) const { return m_Min <= value && value <= m_Max; }
};
constexpr OptionRange kNoRange = {1, 0};

template <typename Settings>
struct LongOption {
  const char* m_Name;     // without the dashes: "delivery-workers"
  const char* m_Value;    // the value's placeholder ("N", "PATH"); nullptr for a flag
  OptionRange m_Range;    // of a whole-number value, for the usage text and the checks
  const char* m_Default;  // as the usage text shows it; nullptr for none
  const char* m_Help;     // the usage text's words; a '\n' goes on in an indented line
  int m_Mark;             // the program's own marks (0 for none)
  // Reads value (nullptr for a flag) into *settings.
  OptionRead (*m_Set)(Settings* settings, const char* value);
};

// The row of argument ("--name" for a flag, "--name=value" for the others)
// in table, with *value pointing at the value (nullptr for a flag); nullptr
// when no row has that name, or a flag is given a value, or a value is
// missing.
template <typename Settings, size_t N>
const LongOption<Settings>* FindLongOption(const LongOption<Settings> (&table)[N],
                                           const char* argument, const char** value) {
  if (strncmp(argument, "--", 2) != 0) return nullptr;
  const char* name = argument + 2;
  const char* equals = strchr(name, '=');
  const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
  for (const LongOption<Settings>& row : table) {
    if (strlen(row.m_Name) != length || strncmp(row.m_Name, name, length) != 0) continue;
    if ((row.m_Value == nullptr) != (equals == nullptr)) return nullptr;
    *value = equals != nullptr ? equals + 1 : nullptr;
    return &row;
  }
  return nullptr;
}

// The row argument ("--name" or "--name=value") names, whatever its value;
// nullptr when no row has that name.
template <typename Settings, size_t N>
const LongOption<Settings>* LongOptionOf(const LongOption<Settings> (&table)[N],
                                         const char* argument) {
  if (strncmp(argument, "--", 2) != 0) return nullptr;
  const char* name = argument + 2;
  const char* equals = strchr(name, '=');
  const size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
  for (const LongOption<Settings>& row : table)
    if (strlen(row.m_Name) == length && strncmp(row.m_Name, name, length) == 0) return &row;
  return nullptr;
}

// The line, with its line feed, that names argument, given to the option
// name whose value placeholder is value (nullptr for a flag), as out of the
// option's form: a flag given a value, a value missing, or a value that is
// none of the option's ("Option --attachments: 'abc' is not a value of the
// form N"). A program prints it before its usage text.
std::string LongOptionValueLine(const char* name, const char* value, const char* argument);

// The row named name (without the dashes); nullptr when there is none.
template <typename Settings, size_t N>
const LongOption<Settings>* LongOptionNamed(const LongOption<Settings> (&table)[N],
                                            const char* name) {
  for (const LongOption<Settings>& row : table)
    if (strcmp(row.m_Name, name) == 0) return &row;
  return nullptr;
}

// The usage text's lines of one option, without line feeds: "--name=VALUE",
// two blanks and the help, then the range and the default, "1-10 (10)"; a
// line break of the help goes on in a line indented by four blanks.
std::vector<std::string> LongOptionLines(const char* name, const char* value, OptionRange range,
                                         const char* defaultText, const char* help);

// The usage text's lines of a whole table, in its order.
template <typename Settings, size_t N>
std::vector<std::string> LongOptionLines(const LongOption<Settings> (&table)[N]) {
  std::vector<std::string> lines;
  for (const LongOption<Settings>& row : table)
    for (std::string& line :
         LongOptionLines(row.m_Name, row.m_Value, row.m_Range, row.m_Default, row.m_Help))
      lines.push_back(std::move(line));
  return lines;
}

// Readers for setters. A whole number: an optional sign and decimal digits,
// nothing else; magnitudes above 10^12 are kept at 10^12, far beyond every
// range, so that no product with a unit overflows. kOptionNegative for a
// negative one (stored all the same).
OptionRead ReadCountOption(const char* value, int64_t* count);
// A decimal fraction: digits with at most one point, no sign, exponent,
// "inf" or "nan".
OptionRead ReadFractionOption(const char* value, double* fraction);
// Any text but the empty one.
OptionRead ReadTextOption(const char* value, std::string* text);

#endif  // TPCC_COMMON_LONG_OPTIONS_H_
