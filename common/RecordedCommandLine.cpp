/*
 * Builds the printable form of a command line in two stages. RecordedCommandLine copies the
 * arguments and masks secret values, and RecordedLongOptions later splits that masked copy into
 * pairs, so a masked option comes out with "(hidden)" as its value.
 */
#include "common/RecordedCommandLine.h"

#include <cctype>
#include <cstring>

namespace {

const char kHidden[] = "(hidden)";

// Takes its argument by value because it lowercases the copy; a word matches anywhere, so
// "DB-Password" counts.
bool SecretName(std::string name) {
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"password", "secret", "token"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::vector<std::string> RecordedCommandLine(int argc, const char* const* argv,
                                             const char* secretLetters) {
  std::vector<std::string> recorded;
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (i > 0 && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      const size_t equals = arg.find('=');
      // For "--db-password=x" the equals sign is at 13, so the name is the 11 characters from 2
      // and the text kept is "--db-password=".
      if (SecretName(arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2)))
        arg = equals == std::string::npos ? arg : arg.substr(0, equals + 1) + kHidden;
    } else if (i > 0 && arg.size() > 2 && (arg[0] == '-' || arg[0] == '/') &&
               strchr(secretLetters, arg[1]) != nullptr && arg[1] != '\0') {
      // "-Pabc" becomes "-P(hidden)"; a bare "-P" has no value and stays as it is.
      arg = arg.substr(0, 2) + kHidden;
    }
    recorded.push_back(arg);
  }
  return recorded;
}

std::vector<std::pair<std::string, std::string>> RecordedLongOptions(
    const std::vector<std::string>& recorded) {
  std::vector<std::pair<std::string, std::string>> options;
  for (size_t i = 1; i < recorded.size(); i++) {
    const std::string& arg = recorded[i];
    const size_t equals = arg.find('=');
    // An equals sign at 2 means an empty name, as in "--=x".
    if (arg.compare(0, 2, "--") != 0 || equals == std::string::npos || equals == 2) continue;
    const std::string name = arg.substr(2, equals - 2);
    const std::string value = arg.substr(equals + 1);
    bool replaced = false;
    // "--a=1 --b=2 --a=3" gives (a, 3), (b, 2).
    for (auto& option : options) {
      if (option.first == name) {
        option.second = value;
        replaced = true;
      }
    }
    if (!replaced) options.emplace_back(name, value);
  }
  return options;
}
