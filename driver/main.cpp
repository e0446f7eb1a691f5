// derozev: the TPC-C driver. Emulates terminals against a loaded database for
// a timed run and prints the measurement points and the final report.
//
// Exit status: 0 after a run; -1 (255) after the usage text for no arguments,
// an unknown switch or a database path that is too long; 1 after
// "Unrecognized command"; 2 when the settings are refused or a terminal
// could not be started.
#include "common/Clock.h"
#include "driver/Config.h"
#include "driver/Monitor.h"

namespace {

constexpr int kRefused = 2;

}  // namespace

int main(int argc, char** argv) {
  StartClock();
  if (argc < 2) {
    PrintUsage();
    return -1;
  }
  Config config;
  int status = 0;
  if (!ParseCommandLine(&config, argc, argv, &status)) return status;

  Monitor monitor;
  if (!monitor.Init(config)) return kRefused;
  // Init has checked that every duration fits the 32-bit clock.
  monitor.Run(static_cast<uint32_t>(config.m_RunDuration), static_cast<uint32_t>(config.m_RampUp),
              static_cast<uint32_t>(config.m_ReportInterval));
  return monitor.RunFailed() ? kRefused : 0;
}
