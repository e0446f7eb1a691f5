// derozev: the TPC-C driver. Emulates terminals against a loaded database for
// a timed run and prints the measurement points, the final report, the
// failures block and the audit block.
//
// Exit status: 0 after a completed run with at most 1 % failed transactions;
// -1 (255) after the usage text for no arguments, an unknown switch or long
// option, or a database path that is too long; 1 after "Unrecognized
// command"; 2 when the settings are refused (by themselves or against the
// database) or a terminal could not be started; 3 when more than 1 % of the
// transactions attempted in the measurement interval failed; 4 when nothing
// was measured; 5 when every terminal ended before the end of the run; 6
// when the audit found the database not matching the driver's counts or
// could not read it (and nothing above applies); 130 or 143 when SIGINT or
// SIGTERM stopped the run.
#include <cstdio>

#include "common/Clock.h"
#include "driver/Config.h"
#include "driver/DatabaseCheck.h"
#include "driver/LogMessage.h"
#include "driver/Monitor.h"
#include "driver/StopSignals.h"

namespace {

constexpr int kRefused = 2;

}  // namespace

int main(int argc, char** argv) {
  StartClock();
  // A run whose output goes to a file or a pipe keeps every line it printed
  // when it is killed.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    PrintUsage();
    return -1;
  }
  Config config;
  int status = 0;
  if (!ParseCommandLine(&config, argc, argv, &status)) return status;

  Monitor monitor;
  if (!monitor.Init(config)) return kRefused;
  WatchStopSignals(&monitor);
  if (TerminalsOf(config) > 0) {
    std::string reason;
    const uint32_t firstHome = static_cast<uint32_t>(FirstHomeWarehouse(config));
    if (!CheckDatabase(config.m_Database, static_cast<uint32_t>(config.m_Warehouses), firstHome,
                       &reason)) {
      LogMessage("%s", reason.c_str());
      StopWatching();
      return kRefused;
    }
    // The check's attachment started the client library up, with its handlers.
    KeepStopSignals();
  }
  // Init has checked that every duration fits the 32-bit clock.
  monitor.Run(static_cast<uint32_t>(config.m_RunDuration), static_cast<uint32_t>(config.m_RampUp),
              static_cast<uint32_t>(config.m_ReportInterval));
  StopWatching();
  return monitor.RunFailed() ? kRefused : monitor.ExitStatus();
}
