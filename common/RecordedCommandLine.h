// The command line of a run as a result file keeps it: every argument as
// given, except the values of secrets, which are replaced by "(hidden)".
// Secrets are the switches whose letters the program names (quarfill's -P)
// and every long option whose name contains "password", "secret" or "token"
// (--db-password=x becomes --db-password=(hidden)).
#ifndef TPCC_COMMON_RECORDED_COMMAND_LINE_H_
#define TPCC_COMMON_RECORDED_COMMAND_LINE_H_

#include <string>
#include <vector>

// argv[0] to argv[argc - 1]; secretLetters lists the switch letters whose
// values are secret ("" for none).
std::vector<std::string> RecordedCommandLine(int argc, const char* const* argv,
                                             const char* secretLetters);

#endif  // TPCC_COMMON_RECORDED_COMMAND_LINE_H_
