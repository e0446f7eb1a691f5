// The driver's command line: the argv loop that reads the switches and long
// options (driver/run/ConfigOptions.h) into a Config, and the usage text,
// printed from the same tables and from a Config of defaults.
//
// Main thread, before any other thread exists.
#ifndef TPCC_DRIVER_COMMAND_LINE_H_
#define TPCC_DRIVER_COMMAND_LINE_H_

#include "driver/run/Config.h"

// Resets *config to the defaults, then reads argv[1] to argv[argc - 1]: each
// argument is '-' or '/', a case-sensitive letter and the value glued to it
// (-T10); a later switch overrides an earlier one; -h and -H print the usage
// text and parsing goes on. Returns true when the run may go on. Otherwise
// the usage text (after "Unrecognized command" for an argument that is not a
// switch) has been printed and the process must end with *status: 1 for an
// argument that is not a switch, -1 for an unknown letter, an unknown or
// malformed long option, or a database path longer than 199 characters;
// or, for a long option with a negative value, one line saying so has been
// printed instead and *status is 2. A long option the table knows given a
// value out of its form (a flag given one, one missing, one of the wrong
// kind) gets one line naming it before the usage text. --acid and
// --audit-read refuse, with one line and *status 2, every switch and option
// they would ignore (each takes -D, -W and its own options only).
//
// Long options (--name=value, or --name for a flag) extend the letters
// without changing them; they are declared once, in the table of ConfigOptions.cpp
// (common/LongOptions.h), with their help, which PrintUsage prints. The ms
// options (--run-ms, --rampup-ms, --interval-ms) set -R, -r and -i in
// milliseconds; the last one given of a pair wins. The options of a
// standard-paced run are refused without --standard (CheckConfig).
bool ParseCommandLine(Config* config, int argc, const char* const* argv, int* status);

// Prints the usage text, with the defaults of Config, one line per LogMessage.
void PrintUsage();

#endif  // TPCC_DRIVER_COMMAND_LINE_H_
