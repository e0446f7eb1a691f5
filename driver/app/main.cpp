// derozev: the TPC-C driver. Emulates terminals against a loaded database for
// a timed run and prints the measurement points, the final report, the
// failures block and the audit block.
//
// Exit status: 0 after the usage text for --help; -1 (255) after the usage
// text for no arguments, an unknown switch or long option, or a database
// path that is too long; 1 after "Unrecognized command"; 2 when the settings
// are refused (by themselves or against the database) or a terminal could
// not be started; 8 when an ACID test of --acid did not pass
// (driver/acid/AcidRun.h). After a run, the first that applies of the order
// in driver/run/RunVerdict.h: 6 audit failed, 128 plus the signal's number
// when SIGHUP, SIGINT or SIGTERM stopped the run (or the wait for a
// --start-at, which prints one line and no report; a --start-at already past
// is refused with 2), 5 every terminal ended
// early, 4 nothing measured, 3 too many failures, terminals that never
// attached or terminal time lost, 7 a side file or the result file not
// written whole; 0 for a completed run.
//
// With --result=FILE the engine and machine facts are read before the
// terminals start and the result document is written once the report and
// the failures block are printed, also after an interrupted run. A run that
// never started (settings or database refused, a terminal that could not be
// started) writes none. Every run that started ends with its summary
// (driver/output/RunSummary.h).
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "common/CpuPlacement.h"
#include "common/HandOff.h"
#include "common/db/EngineFacts.h"
#include "common/OutputFile.h"
#include "common/OutputPaths.h"
#include "common/RecordedCommandLine.h"
#include "driver/run/CommandLine.h"
#include "driver/run/Config.h"
#include "driver/run/ConfigCheck.h"
#include "driver/audit/DatabaseCheck.h"
#include "driver/audit/SystemReading.h"
#include "common/LogMessage.h"
#include "driver/run/Monitor.h"
#include "driver/run/RunResultFill.h"
#include "driver/output/ResultFile.h"
#include "driver/output/RunSummary.h"
#include "driver/app/StopSignals.h"
#include "driver/acid/AcidRun.h"
#include "driver/acid/AcidStop.h"

namespace {

constexpr int kRefused = 2;

ResultSettings SettingsOf(const Config& config, const std::vector<std::string>& commandLine) {
  ResultSettings s;
  s.m_Database = config.m_Database;
  s.m_Warehouses = config.m_Warehouses;
  s.m_StartWarehouse = config.m_StartWarehouse;
  s.m_Terminals = TerminalsOf(config);
  s.m_RunDurationMs = config.m_RunDurationMs;
  s.m_RampUpMs = config.m_RampUpMs;
  s.m_ReportIntervalMs = config.m_ReportIntervalMs;
  s.m_ResponseSteps = config.m_ResponseSteps;
  s.m_ResponseMaxMs = config.m_ResponseMaxMs;
  s.m_ThinkSteps = config.m_ThinkSteps;
  s.m_ThinkMaxMs = config.m_ThinkMaxMs;
  s.m_Extensions = RecordedLongOptions(commandLine);
  return s;
}

// The files the run writes: --result, --transaction-log, and in a
// standard-paced run the delivery file.
std::vector<NamedOutput> OutputsOf(const Config& config) {
  std::vector<NamedOutput> outputs;
  if (!config.m_ResultPath.empty()) outputs.push_back({"--result", config.m_ResultPath});
  if (!config.m_TransactionLog.empty())
    outputs.push_back({"--transaction-log", config.m_TransactionLog});
  if (config.m_Standard) outputs.push_back({"--delivery-file", config.m_DeliveryFile});
  return outputs;
}

// A Diag's text as one line of the result: without its last line feed.
std::string DiagLine(const Diag& diag) {
  std::string text = diag.m_Text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// --audit-read=FILE: the reading and nothing else; 0 when written, 2 when
// refused or when the database could not be read.
int ReadForSystemAudit(const Config& config) {
  Diag diag;
  if (config.m_Warehouses < 1 || config.m_Warehouses > kMaxWarehouses) {
    LogMessage("Settings refused: -W: must be 1 to %lld\n",
               static_cast<long long>(kMaxWarehouses));
    return kRefused;
  }
  if (!CheckOutputClashes(config.m_Database, {{"--audit-read", config.m_AuditRead}}, &diag)) {
    LogMessage("Settings refused: %s", diag.m_Text);
    return kRefused;
  }
  // The reading covers every warehouse -W names, and only those.
  if (!CheckDatabase(config.m_Database, static_cast<uint32_t>(config.m_Warehouses), &diag)) {
    LogMessage("%s", diag.m_Text);
    return kRefused;
  }
  const uint32_t started = ElapsedMs();
  if (!WriteAuditReading(config.m_Database, static_cast<uint32_t>(config.m_Warehouses),
                         config.m_AuditRead, &diag)) {
    LogMessage("Audit reading not written: %s", diag.m_Text);
    return kRefused;
  }
  LogMessage("Audit reading of warehouses 1-%lld: %s (%.2f s)\n",
             static_cast<long long>(config.m_Warehouses), config.m_AuditRead.c_str(),
             static_cast<uint32_t>(ElapsedMs() - started) / 1000.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  StartClock();
  // A run whose output goes to a file or a pipe keeps every line it printed
  // when it is killed.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // A reader of the output that goes away (`derozev ... | head`) must not
  // end the run: the lines are lost, the run, its result and its audit are
  // not. Writes to a closed output then fail, and are let fail.
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    PrintUsage();
    return -1;
  }
  Config config;
  int status = 0;
  if (!ParseCommandLine(&config, argc, argv, &status)) return status;
  // The processors the process was given, for the hand-off probe below;
  // then the placement of --cpus, before any thread of the engine.
  const std::vector<int> givenCpus = AllowedCpus();
  if (!config.m_Cpus.empty()) {
    Diag diag;
    if (!PlaceProcess(config.m_Cpus, &diag)) {
      LogMessage("Settings refused: --cpus: %s", diag.m_Text);
      return kRefused;
    }
  }
  if (!config.m_AuditRead.empty()) return ReadForSystemAudit(config);
  {
    Diag refused;
    if (!CheckStartTime(config, UnixTimeMs(), &refused)) {
      LogMessage("%s", refused.m_Text);
      return kRefused;
    }
  }

  {
    // Before any output is opened: none may be the database or another.
    Diag diag;
    if (!CheckOutputClashes(config.m_Database, OutputsOf(config), &diag)) {
      LogMessage("Settings refused: %s", diag.m_Text);
      return kRefused;
    }
    // Opened only once the database is checked; refused here rather than then.
    if (config.m_Standard && !CheckOutputLog(config.m_DeliveryFile, &diag)) {
      LogMessage("Settings refused: --delivery-file: %s", diag.m_Text);
      return kRefused;
    }
  }
  // The ACID tests instead of a run (driver/acid/AcidRun.h).
  if (config.m_Acid) {
    AcidSettings acid;
    acid.m_Database = config.m_Database;
    acid.m_Warehouses = config.m_Warehouses;
    acid.m_ResultPath = config.m_ResultPath;
    acid.m_Only = config.m_AcidOnly;
    acid.m_RunMs = config.m_AcidRunMs;
    acid.m_RunSettings = config.m_AcidRunSettings;
    acid.m_ServerPort = config.m_AcidServerPort;
    acid.m_Rules = RulesOf(config);
    acid.m_CommandLine = RecordedCommandLine(argc, argv, "");
    acid.m_KeepSignals = KeepStopSignals;
    WatchStopSignals(RequestAcidStop);
    const int acidStatus = RunAcid(acid);
    StopWatching();
    return acidStatus;
  }
  // The result's file is tried before the run, not found unwritable after it,
  // and before the transaction log is opened.
  std::unique_ptr<RunResult> result;
  if (!config.m_ResultPath.empty()) {
    Diag diag;
    if (!CheckResultPath(config.m_ResultPath, &diag)) {
      LogMessage("Settings refused: --result: %s", diag.m_Text);
      return kRefused;
    }
    result.reset(new RunResult());
    if (!NewRunId(&result->m_RunId, &diag)) {
      LogMessage("Settings refused: --result: %s", diag.m_Text);
      return kRefused;
    }
    result->m_CommandLine = RecordedCommandLine(argc, argv, "");
    result->m_Settings = SettingsOf(config, result->m_CommandLine);
  }
  Monitor monitor;
  if (!monitor.Init(config)) return kRefused;
  // The address the endpoint listens on, the port the system picked for 0.
  if (result != nullptr) result->m_Settings.m_Metrics = monitor.MetricsListened();
  WatchStopSignals(&monitor);
  // Once a stop signal is watched: one that comes meanwhile stops the run
  // as it would any time before its start.
  const HandOffCost handOff = ProbeHandOff(givenCpus);
  if (TerminalsOf(config) > 0) {
    Diag refused;
    if (!CheckDatabase(config.m_Database, static_cast<uint32_t>(config.m_Warehouses), &refused)) {
      LogMessage("%s", refused.m_Text);
      StopWatching();
      return kRefused;
    }
    // The check's attachment started the client library up, with its handlers.
    KeepStopSignals();
  }
  if (result != nullptr) {
    Diag diag;
    if (!ReadEngineFacts(config.m_Database, &result->m_Engine, &diag))
      result->m_EngineError = DiagLine(diag);
    KeepStopSignals();  // when this was the first attachment
    result->m_Machine.m_HandOff = handOff;
    ReadMachineFacts(&result->m_Machine);
    result->m_Affinity = ReadCpuAffinity();
    result->m_LoadAtStart = ReadLoadAverage();
  }
  // Written before the report is printed, so that its verdict names a result
  // that could not be written.
  bool resultWritten = false;
  if (result != nullptr) {
    monitor.SetResultWriter([&](std::string* error) {
      result->m_LoadAtEnd = ReadLoadAverage();
      FillRunResult(monitor.Record(monitor.EndTime()), result.get());
      Diag diag;
      resultWritten = WriteResultFile(*result, config.m_ResultPath, &diag);
      if (!resultWritten) *error = DiagLine(diag);
      return resultWritten;
    });
  }
  // Init has checked that every duration fits the 32-bit clock.
  monitor.Run();
  StopWatching();
  // A start abandoned for a signal ends as the signal would have ended it.
  if (monitor.RunFailed()) return monitor.StartAbandoned() ? 128 + monitor.StopSignal() : kRefused;
  const int exitStatus = monitor.ExitStatus();
  // The summary is made from the result's record, kept or not; filled once
  // more, so that it names a result that could not be written.
  RunResult unkept;
  RunResult* filled = result != nullptr ? result.get() : &unkept;
  FillRunResult(monitor.Record(monitor.EndTime()), filled);
  // The summary's warning line, kept or not.
  unkept.m_Machine.m_HandOff = handOff;
  filled->m_Settings.m_Metrics = monitor.MetricsListened();
  std::string written, notWritten;
  if (result != nullptr) {
    if (resultWritten) {
      LogMessage("Result file: %s\n", config.m_ResultPath.c_str());
      written = config.m_ResultPath;
    } else {
      notWritten = monitor.Outcome().m_ResultError;
      LogMessage("Result file not written: %s\n", notWritten.c_str());
    }
  }
  LogMessage("%s", RunSummaryText(*filled, exitStatus, written, notWritten).c_str());
  if (monitor.Abandoned()) {
    // Threads are left inside the client library, which no join or exit
    // handler may wait for: the outputs are out, the process ends here.
    fflush(stdout);
    fflush(stderr);
    _exit(exitStatus);
  }
  return exitStatus;
}
