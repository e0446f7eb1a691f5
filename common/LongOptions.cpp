/*
 * Builds the lines that explain long options and reads option values strictly. Two functions
 * return strings for the caller to print. The readers are there for a table row's setter: they
 * report through OptionRead and leave the output untouched when the value is malformed.
 */
#include "common/LongOptions.h"

#include <cctype>
#include <cstdlib>

namespace {

// Clamping after each digit keeps the next step at 10^13 + 9 or less, well inside int64_t, however
// many digits follow.
constexpr int64_t kSaturation = 1000000000000ll;

}  // namespace

std::vector<std::string> LongOptionLines(const char* name, const char* value, OptionRange range,
                                         const char* defaultText, const char* help) {
  std::string text = std::string("--") + name;
  if (value != nullptr) text += std::string("=") + value;
  text += "  ";
  text += help;
  // Range and default join the text before it is split, so they land on the last line: help "a\nb"
  // with range 1-10 and default "4" ends in "    b, 1-10 (4)".
  if (range.Shown())
    text += ", " + std::to_string(range.m_Min) + "-" + std::to_string(range.m_Max);
  if (defaultText != nullptr) text += std::string(" (") + defaultText + ")";
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    lines.push_back((start == 0 ? "" : "    ") + text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string LongOptionValueLine(const char* name, const char* value, const char* argument) {
  const char* equals = strchr(argument, '=');
  const std::string option = std::string("Option --") + name + ": ";
  if (value == nullptr)
    return option + "takes no value ('" + (equals != nullptr ? equals + 1 : "") + "' given)\n";
  if (equals == nullptr) return option + "needs a value (--" + name + "=" + value + ")\n";
  return option + "'" + (equals + 1) + "' is not a value of the form " + value + "\n";
}

OptionRead ReadCountOption(const char* value, int64_t* count) {
  const bool negative = *value == '-';
  if (*value == '-' || *value == '+') value++;
  if (*value == '\0') return kOptionMalformed;
  int64_t result = 0;
  for (; *value != '\0'; value++) {
    if (!isdigit(static_cast<unsigned char>(*value))) return kOptionMalformed;
    result = result * 10 + (*value - '0');
    if (result > kSaturation) result = kSaturation;
  }
  *count = negative ? -result : result;
  // "-0" counts as set; "-5" stores -5 and is reported as negative.
  return negative && result != 0 ? kOptionNegative : kOptionSet;
}

OptionRead ReadFractionOption(const char* value, double* fraction) {
  // strchr and strrchr agree when there is one point or none, so "5", "5." and ".5" pass and
  // "1.2.3" does not.
  if (*value == '\0' || strspn(value, "0123456789.") != strlen(value) ||
      strchr(value, '.') != strrchr(value, '.') || strcmp(value, ".") == 0)
    return kOptionMalformed;
  *fraction = strtod(value, nullptr);
  return kOptionSet;
}

OptionRead ReadTextOption(const char* value, std::string* text) {
  if (*value == '\0') return kOptionMalformed;
  *text = value;
  return kOptionSet;
}
