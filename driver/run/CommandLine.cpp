// The driver's argv loop and its usage text, printed from the switch and
// long-option tables and a Config of defaults.
#include "driver/run/CommandLine.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/LogMessage.h"
#include "driver/run/ConfigOptions.h"

namespace {

// A decimal integer at the start of text: leading white space, an optional
// sign, digits up to the first other character; 0 when there are none.
int64_t ReadNumber(const char* text) {
  while (isspace(static_cast<unsigned char>(*text))) text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  int64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*text)); text++) {
    value = value * 10 + (*text - '0');
    if (value > kValueSaturation) value = kValueSaturation;
  }
  return negative ? -value : value;
}

// The usage text's line of a numeric switch: its words and its default in
// the unit it is typed in.
void PrintSwitchLine(const Config& defaults, char letter) {
  const NumericSwitch* entry = NumericSwitchOf(letter);
  LogMessage("-%c %s (%lld)\n", letter, entry->m_Usage,
             static_cast<long long>(defaults.*(entry->m_Member) / entry->m_Unit));
}

}  // namespace

void PrintUsage() {
  LogMessage("DEROZEV INTERBASE:\n\n");
  LogMessage("Parameter (Default)\n");
  LogMessage("--------------------------------------------------------------\n");
  const Config defaults;
  for (const char* letter = "WwT"; *letter != '\0'; letter++) PrintSwitchLine(defaults, *letter);
  LogMessage("-D Database %s\n", defaults.m_Database);
  for (const char* letter = "Rriaxby"; *letter != '\0'; letter++)
    PrintSwitchLine(defaults, *letter);
  LogMessage("\nNote: Command line switches are case sensitive.\n");
  LogMessage("\nLong options:\n");
  for (const std::string& line : DriverOptionLines()) LogMessage("%s\n", line.c_str());
  LogMessage("\nExit status: 0 run completed, 2 settings refused, 8 an ACID test did not\n"
             "pass (--acid); otherwise the first that applies: 6 audit failed, 129, 130\n"
             "or 143 interrupted by SIGHUP, SIGINT or SIGTERM, 5 every terminal ended\n"
             "early, 4 nothing measured, 3 more than 1%% failed transactions, terminals\n"
             "that never attached or more than 1%% of the terminals' time without an\n"
             "attachment, 7 a result or side file not written whole.\n");
}

bool ParseCommandLine(Config* config, int argc, const char* const* argv, int* status) {
  *config = Config();
  // The options given, as the refusal names them, with their marks.
  std::vector<std::pair<std::string, int>> given;
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (argument[0] != '-' && argument[0] != '/') {
      LogMessage("Unrecognized command\n");
      PrintUsage();
      *status = 1;
      return false;
    }
    if (argument[0] == '-' && argument[1] == '-') {
      const char* value = nullptr;
      const LongOption<Config>* option = FindDriverOption(argument, &value);
      const OptionRead read = option != nullptr ? option->m_Set(config, value) : kOptionMalformed;
      // A known option out of its form: one line names it.
      const LongOption<Config>* named = DriverOptionOf(argument);
      if (read == kOptionMalformed && named != nullptr)
        LogMessage("%s", LongOptionValueLine(named->m_Name, named->m_Value, argument).c_str());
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
      if ((option->m_Mark & kAcidRunOption) != 0) config->m_AcidRunSettings.push_back(argument);
      // Noted so that CheckConfig can refuse it without --standard.
      if ((option->m_Mark & kStandardOption) != 0 && config->m_StandardOption.empty())
        config->m_StandardOption = option->m_Name;
      given.emplace_back(std::string("--") + option->m_Name, option->m_Mark);
      continue;
    }
    const char letter = argument[1];
    const char* value = letter != '\0' ? argument + 2 : argument + 1;
    const bool runLetter = letter != '\0' && strchr(kRunLetters, letter) != nullptr;
    if (runLetter) config->m_AcidRunSettings.push_back(argument);
    if (letter != '\0')
      given.emplace_back(std::string("-") + letter,
                         strchr(kModeLetters, letter) != nullptr ? kAcidOption | kAuditReadOption
                         : runLetter                             ? kAcidRunOption
                                                                 : 0);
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
    const NumericSwitch* entry = letter != '\0' ? NumericSwitchOf(letter) : nullptr;
    if (entry == nullptr) {
      PrintUsage();
      *status = -1;
      return false;
    }
    config->*(entry->m_Member) = ReadNumber(value) * entry->m_Unit;
    if (letter == 'T') config->m_TerminalsGiven = true;
  }
  // The ACID tests and the reading mode run no run: an option of a run
  // given to them would be ignored, and is refused instead.
  const int mode = config->m_Acid                ? kAcidOption | kAcidRunOption
                   : !config->m_AuditRead.empty() ? kAuditReadOption
                                                  : 0;
  for (const auto& option : given) {
    if (mode == 0 || (option.second & mode) != 0) continue;
    LogMessage("Settings refused: %s: not with %s, which would ignore it\n", option.first.c_str(),
               config->m_Acid ? "--acid" : "--audit-read");
    *status = 2;
    return false;
  }
  return true;
}
