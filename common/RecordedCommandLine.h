// The command line of a run as a result file keeps it: every argument as
// given, except the values of secrets, which are replaced by "(hidden)".
// Secrets are the switches whose letters the program names (quarfill's -P)
// and every long option whose name contains "password", "secret" or "token"
// (--db-password=x becomes --db-password=(hidden)).
#ifndef TPCC_COMMON_RECORDED_COMMAND_LINE_H_
#define TPCC_COMMON_RECORDED_COMMAND_LINE_H_

#include <string>
#include <utility>
#include <vector>

// argv[0] to argv[argc - 1]; secretLetters lists the switch letters whose
// values are secret ("" for none).
std::vector<std::string> RecordedCommandLine(int argc, const char* const* argv,
                                             const char* secretLetters);

// The long options of a recorded command line (argv[0] first), each
// "--name=value" as (name, value) in the order first given; a later one of
// the same name replaces the value, as the programs' parsers do.
std::vector<std::pair<std::string, std::string>> RecordedLongOptions(
    const std::vector<std::string>& recorded);

#endif  // TPCC_COMMON_RECORDED_COMMAND_LINE_H_
