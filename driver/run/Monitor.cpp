#include "driver/run/Monitor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/Clock.h"
#include "common/JsonWriter.h"
#include "common/LogMessage.h"
#include "common/OutputFile.h"
#include "driver/output/ProgressLine.h"
#include "driver/run/ConfigCheck.h"
#include "driver/run/RunReport.h"
#include "driver/run/StallWatch.h"
#include "driver/stats/Rates.h"
#include "driver/terminal/TerminalPlacement.h"

namespace {

// Report points a run can take. Every wait lasts at least one interval, so
// each phase ends at its first point at or after its deadline: the run takes
// the larger of ramp-up / interval and run / interval points, rounded up.
// One more is the point the last measurement point opens; one spare in case
// a wait ends a clock tick early.
uint64_t ReportPointsFor(const Config& config) {
  const uint64_t longest = static_cast<uint64_t>(
      config.m_RampUpMs > config.m_RunDurationMs ? config.m_RampUpMs : config.m_RunDurationMs);
  const uint64_t interval = static_cast<uint64_t>(config.m_ReportIntervalMs);
  return (longest + interval - 1) / interval + 2;
}

int64_t UnixMs() { return UnixTimeMs(); }

constexpr uint64_t kWeekSeconds = 7 * 24 * 3600;

}  // namespace

Monitor::Monitor()
    : m_Warehouses(0), m_RunDurationMs(0), m_RampUpMs(0), m_ReportIntervalMs(0),
      m_TerminalCount(0), m_Terminals(nullptr), m_Pooled(false), m_Stopping(false),
      m_StartTime(0), m_MeasureStart(0), m_RunFailed(false), m_StopSignal(0), m_StopTime(0),
      m_RunningTerminals(0), m_Measuring(false), m_TerminalsEnded(false), m_Interrupted(false),
      m_TerminalsStarted(0), m_NeverAttached(0), m_ShutdownMs(30000), m_CancelledAtEnd(0),
      m_ObserverLeft(false), m_StallMs(kStallFloorMs), m_StallSeen(false),
      m_AttachedTerminals(0), m_AttachedAtMeasure(0),
      m_EndTime(0), m_StartedUnixMs(0), m_EndedUnixMs(0), m_StartAtUnixMs(0),
      m_ReadyTerminals(0), m_ReadyAtStart(0), m_StartAbandoned(false),
      m_AuditTables(kAuditTablesAuto), m_SettledPercent(0),
      m_Standard(false), m_Pace(1.0),
      m_TerminalsPerWarehouse(kTerminalsPerWarehouse), m_DeliveryWorkers(0),
      m_Recorder(&m_Statistics, &m_Audit.Ledger()), m_EngineReadings(kObserveOff),
      m_Progress(false) {
  m_Database[0] = '\0';
}

Monitor::~Monitor() { Release(); }

void Monitor::Release() {
  delete[] m_Terminals;
  m_Terminals = nullptr;
  m_TerminalCount = 0;
  m_Statistics.ReleasePoints();
}

bool Monitor::Init(const Config& config) {
  Diag refused;
  if (!CheckConfig(config, &refused)) {
    LogMessage("%s", refused.m_Text);
    return false;
  }
  Release();
  strcpy(m_Database, config.m_Database);
  // A fresh event: a signal left from an earlier run must not cut a wait.
  m_WakeEvent.Wait(0);
  m_Warehouses = static_cast<uint32_t>(config.m_Warehouses);
  // CheckConfig has held them to 32 bits.
  m_RunDurationMs = static_cast<uint32_t>(config.m_RunDurationMs);
  m_RampUpMs = static_cast<uint32_t>(config.m_RampUpMs);
  m_ReportIntervalMs = static_cast<uint32_t>(config.m_ReportIntervalMs);
  m_SettledPercent = config.m_SettledRampUpPercent > 0 ? config.m_SettledRampUpPercent : 0;
  m_RampUpEnd = RampUpEnd();
  m_Trust.Init(m_Database);

  m_Standard = config.m_Standard;
  m_Pace = config.m_Pace;
  m_Rules = RulesOf(config);
  m_TerminalsPerWarehouse = static_cast<uint32_t>(config.m_TerminalsPerWarehouse);
  m_DeliveryWorkers = static_cast<int>(config.m_DeliveryWorkers);
  m_DeliveryFile = config.m_DeliveryFile;
  m_StartAtUnixMs = config.m_StartAtUnixMs;
  m_StartAtText = config.m_StartAtText;
  m_AuditTables = config.m_AuditTables;
  m_Recorder.SetFailureLineCap(config.m_FailureLines);
  m_ShutdownMs = static_cast<uint32_t>(config.m_ShutdownMs);
  m_CancelledAtEnd = 0;
  FillHost();
  // Only looked at here: the log is emptied when the run starts, so that a
  // run refused before then leaves an earlier run's log as it was.
  m_TransactionLogPath = config.m_TransactionLog;
  if (!m_TransactionLogPath.empty()) {
    Diag refused;
    if (!CheckOutputLog(m_TransactionLogPath, &refused)) {
      LogMessage("Settings refused: --transaction-log: %s", refused.m_Text);
      return false;
    }
  }
  const uint32_t terminals = static_cast<uint32_t>(TerminalsOf(config));
  m_Pooled = config.m_Pooled;
  if (m_Pooled) {
    if (!m_Pool.Init(&m_Host, terminals, static_cast<uint32_t>(config.m_Attachments))) {
      LogMessage("Settings refused: -T: cannot allocate %u terminals\n", terminals);
      return false;
    }
  } else if (terminals > 0) {
    m_Terminals = new (std::nothrow) Terminal[terminals];
    if (m_Terminals == nullptr) {
      LogMessage("Settings refused: -T: cannot allocate %u terminals\n", terminals);
      return false;
    }
  }
  m_TerminalCount = terminals;
  // A slice deals its own warehouses out in turn; otherwise they are dealt
  // from -w on, wrapping after the last warehouse of the database.
  const uint64_t start = static_cast<uint64_t>(config.m_StartWarehouse);
  const uint64_t first = static_cast<uint64_t>(config.m_HomeFirst);
  const uint64_t slice = first == 0 ? 0 : static_cast<uint64_t>(config.m_HomeLast) - first + 1;
  for (uint32_t i = 0; i < m_TerminalCount; i++) {
    if (m_Standard) {
      // Filling one warehouse before the next, a district each; CheckConfig
      // has made sure that they fit without wrapping.
      const TerminalHome placed = StandardTerminalHome(
          i, static_cast<uint32_t>(FirstHomeWarehouse(config)), m_TerminalsPerWarehouse);
      if (m_Pooled)
        m_Pool.SetHome(i, placed.m_Warehouse, placed.m_District);
      else
        m_Terminals[i].Init(&m_Host, placed.m_Warehouse, placed.m_District);
      continue;
    }
    const uint16_t home = static_cast<uint16_t>(
        slice != 0 ? first + i % slice : (i + start - 1) % m_Warehouses + 1);
    m_Terminals[i].Init(&m_Host, home);
  }

  if (!m_Statistics.Init(static_cast<uint32_t>(config.m_ResponseSteps),
                         static_cast<uint32_t>(config.m_ResponseMaxMs),
                         static_cast<uint32_t>(config.m_ThinkSteps),
                         static_cast<uint32_t>(config.m_ThinkMaxMs))) {
    LogMessage("Settings refused: -a, -b: cannot allocate the time graphs\n");
    Release();
    return false;
  }
  if (!m_Statistics.InitPoints(ReportPointsFor(config))) {
    LogMessage("Settings refused: -R, -r, -i: cannot allocate the report points\n");
    Release();
    return false;
  }
  // Per-second counts for the run's points and its shutdown, a week at most.
  const uint64_t seconds =
      ReportPointsFor(config) * static_cast<uint64_t>(config.m_ReportIntervalMs) / 1000 + 2;
  if (!m_Statistics.InitSeconds(seconds < kWeekSeconds ? seconds : kWeekSeconds)) {
    LogMessage("Settings refused: -R, -r: cannot allocate the per-second counts\n");
    Release();
    return false;
  }
  m_Metrics.Stop();
  if (!config.m_Metrics.empty()) {
    Diag diag;
    if (!m_Metrics.Start(config.m_Metrics, m_Pooled, &diag)) {
      LogMessage("Settings refused: --metrics: %s", diag.m_Text);
      Release();
      return false;
    }
    LogMessage("Metrics: http://%s/metrics\n", m_Metrics.Address().c_str());
  }
  m_EngineReadings = config.m_EngineReadings;
  m_Progress = config.m_Progress == kObserveOn ||
               (config.m_Progress == kObserveAuto && ProgressByDefault());
  return true;
}

void Monitor::Run() {
  const uint32_t runDuration = m_RunDurationMs, rampUp = m_RampUpMs;
  if (!m_Statistics.HasPoints()) {  // Init failed or was not called
    m_RunFailed = true;
    return;
  }
  m_StartTime = ElapsedMs();
  m_StartedUnixMs = UnixMs();
  m_Stopping.store(false);
  m_RunFailed = false;
  m_StartAbandoned = false;
  m_ReadyTerminals.store(0);
  m_ReadyAtStart = 0;
  m_StartGate.Reset();
  m_Measuring = false;
  m_TerminalsEnded = false;
  m_Interrupted = false;
  m_TerminalsStarted = 0;
  m_NeverAttached.store(0);
  m_AttachedTerminals.store(0);
  m_AttachedAtMeasure = 0;
  m_StallMs.store(kStallFloorMs);
  m_StallSeen.store(false);
  m_InFlight.clear();
  m_ObserverLeft = false;
  m_IncompleteFiles.clear();
  m_ResultError.clear();
  m_Statistics.Begin(m_StartTime);
  m_PointRates.clear();
  m_MeasureStart = m_StartTime;
  // Stopped before the run began: nothing will run, nothing to audit.
  if (m_StopSignal.load() == 0)
    m_Audit.Start(m_Database, HomeWarehouses(), m_Warehouses, m_AuditTables,
                  runDuration > rampUp ? runDuration - rampUp : 0);
  // Without terminals, or stopped already, there is nothing to watch.
  m_Observer.Start(m_Database,
                   m_TerminalCount > 0 && m_StopSignal.load() == 0 ? m_EngineReadings : kObserveOff,
                   m_ReportIntervalMs);
  m_Waits.Reset();
  if (m_StartAtUnixMs != 0) {
    // Checked once more now that the database has been checked and read.
    Diag refused;
    Config start;
    start.m_StartAtUnixMs = m_StartAtUnixMs;
    start.m_StartAtText = m_StartAtText;
    if (!CheckStartTime(start, UnixMs(), &refused)) {
      LogMessage("%s", refused.m_Text);
      m_RunFailed = true;
      return;
    }
  }
  if (!OpenTransactionLog()) {
    m_RunFailed = true;
    return;
  }
  if (m_Standard && !StartDeliveries()) {
    m_RunFailed = true;
    return;
  }
  LogMessage("Starting terminals ...\n");
  // Every terminal counts as running before it starts, so that only the end
  // of the last of all of them wakes the controller.
  m_RunningTerminals.store(m_TerminalCount);
  char what[80];
  if (m_Pooled && m_StopSignal.load() == 0 && !m_Pool.Start(what, sizeof(what))) {
    SetStopping();
    LogMessage("The pooled terminals' %s could not be started, the run is stopped\n", what);
    if (m_Standard) StopDeliveries(false);
    m_RunFailed = true;
    return;
  }
  if (m_Pooled && m_StopSignal.load() != 0) m_RunningTerminals.store(0);
  // Pooled terminals start with their pool; the attachments that could not
  // attach are the pool's to count.
  if (m_Pooled && m_StopSignal.load() == 0) m_TerminalsStarted = m_TerminalCount;
  for (uint32_t i = 0; i < m_TerminalCount && !m_Pooled; i++) {
    if (m_StopSignal.load() != 0) {
      m_RunningTerminals.fetch_sub(m_TerminalCount - i);
      break;
    }
    if (m_Terminals[i].Start()) {
      m_TerminalsStarted++;
    } else {
      SetStopping();
      LogMessage("Terminal %u of %u could not be started, the run is stopped\n", i + 1,
                 m_TerminalCount);
      for (uint32_t j = 0; j < i; j++) m_Terminals[j].Join();
      if (m_Standard) StopDeliveries(false);
      m_RunFailed = true;
      return;
    }
  }
  // Refused for ordinary users on most systems; the run is then only less
  // punctual in its measurement points.
  RaiseThreadPriority();
  if (m_StartAtUnixMs != 0 && !WaitForStart()) {
    SetStopping();
    if (m_Pooled) m_Pool.Join();
    for (uint32_t i = 0; i < m_TerminalCount && !m_Pooled; i++) m_Terminals[i].Join();
    if (m_Standard) StopDeliveries(false);
    Diag lost;
    if (!m_Recorder.CloseLog(&lost)) LogMessage("%s", lost.m_Text);
    m_StartAbandoned = true;
    m_RunFailed = true;
    return;
  }

  // A wait ends early only when the run must stop (a signal, or no terminal
  // left); the rest of the run is then skipped.
  bool stopped = StopNow();
  uint32_t rampUpEnd = ElapsedMs();
  if (!stopped) {
    LogMessage("Entering rump-up period (for %d minutes) ...\n", static_cast<int>(rampUp / kMsPerMinute));
    stopped = !WaitUntil(m_StartTime + rampUp, m_SettledPercent > 0) && StopNow();
    rampUpEnd = ElapsedMs();
  }
  EndRampUp(stopped, rampUpEnd);
  if (!stopped) {
    StartMeasurement(rampUpEnd);
    const std::string line = RampUpLine(m_RampUpEnd);
    if (!line.empty()) LogMessage("%s", line.c_str());
    const uint32_t whole = m_Pooled ? m_Pool.Attachments() : m_TerminalsStarted;
    if (m_AttachedAtMeasure < whole)
      LogMessage("%s attached when the measurement began: %u of %u\n",
                 m_Pooled ? "Attachments" : "Terminals", m_AttachedAtMeasure, whole);
    // A ramp-up that settled early leaves the measurement its planned length.
    const uint32_t end = m_RampUpEnd.m_Reason == kRampUpSettled
                             ? m_MeasureStart + (runDuration - rampUp)
                             : m_StartTime + runDuration;
    stopped = !WaitUntil(end) && StopNow();
  }

  const uint32_t endTime = ElapsedMs();
  if (m_Measuring) m_Trust.Stop();
  m_EndTime = endTime;
  m_EndedUnixMs = UnixMs();
  // Nothing was started, so nothing was done to the database.
  if (m_TerminalsStarted == 0) m_Audit.Forget();
  if (!m_Measuring) {
    // Stopped in the ramp-up: nothing of it may count as measured.
    m_Statistics.DiscardRampUp();
    m_MeasureStart = endTime;
  }
  LogMessage("Test run ended, time %.2f.\n", SinceStart(endTime));
  SetStopping();
  TakeCallsInFlight(endTime);
  LogMessage("Waiting terminals to shut down...\n");
  JoinTerminals();
  PrintCancelledCalls();
  // Given up on calls: a reading of the same server may hang as well.
  if (!m_Recorder.Abandoned())
    m_Observer.Stop();
  else
    m_ObserverLeft = !m_Observer.StopWithin(1000);
  if (m_Metrics.Running()) {
    StatisticsStanding standing;
    m_Statistics.CopyStanding(&standing);
    // An observer left to its thread is not read.
    if (m_ObserverLeft)
      m_Metrics.Stop();
    else
      m_Metrics.End(SinceStart(endTime), standing, &m_Observer);
  }
  PrintHeldBack();
  if (m_Standard && !m_Recorder.Abandoned()) StopDeliveries(true);
  // Given up on calls: the delivery workers may be stuck in the same
  // server and are not waited for; what they did is not counted.
  if (m_Standard && m_Recorder.Abandoned() && !m_DeliveryFile.empty())
    m_IncompleteFiles.push_back("--delivery-file");
  Diag lost;
  if (!m_Recorder.CloseLog(&lost)) {
    LogMessage("%s", lost.m_Text);
    m_IncompleteFiles.push_back("--transaction-log");
  }
  m_Audit.Finish(m_Database, HomeWarehouses());
  if (m_ResultWriter && !m_ResultWriter(&m_ResultError) && m_ResultError.empty())
    m_ResultError = "not written";
  const RunRecord record = Record(endTime);
  PrintReport(record);
  PrintFailures(record);
  const std::string warning = TrustWarningLine(record.m_Trust);
  if (!warning.empty()) LogMessage("%s", warning.c_str());
  PrintAudit(m_Audit.Result());
  if (m_Standard) PrintStandard(record);
  if (m_Pooled) PrintPool(record);
  m_Metrics.Stop();
}

void Monitor::SetStopping() {
  // The statistics first: whatever a terminal records once it may see the
  // stop counts only in the whole-run commits.
  m_Statistics.Stop(ElapsedMs());
  m_Stopping.store(true);
  m_Waits.Raise();
  m_StartGate.Raise();
}

void Monitor::JoinTerminals() {
  const uint32_t end = ElapsedMs();
  const int signalAtEnd = m_StopSignal.load();
  bool cancelling = false;
  uint32_t cancelledAt = 0;
  m_Recorder.ResetShutdown();
  m_NotReturned.clear();
  // The pool's terminals end with its threads.
  if (m_Pooled) m_Pool.Stop();
  while (m_RunningTerminals.load() > 0) {
    const uint32_t waited = ElapsedMs() - end;
    if (cancelling && AbandonCalls(cancelledAt, end)) return;
    if (!cancelling && (waited >= m_ShutdownMs || m_StopSignal.load() != signalAtEnd)) {
      cancelling = true;
      cancelledAt = ElapsedMs();
      m_Recorder.StartCancelCount();
      m_CancelledAtEnd = m_RunningTerminals.load();
      LogMessage("Terminals not ended %.2f s after the end: %u, their database calls are "
                 "cancelled\n",
                 waited / 1000.0, m_CancelledAtEnd);
    }
    if (cancelling) CancelTerminalCalls();
    m_WakeEvent.Wait(cancelling ? 100 : 50);
  }
  if (m_Pooled) m_Pool.Join();
  for (uint32_t i = 0; i < m_TerminalCount && !m_Pooled; i++) m_Terminals[i].Join();
}

void Monitor::CancelTerminalCalls() {
  if (m_Pooled) m_Pool.CancelCalls();
  for (uint32_t i = 0; i < m_TerminalCount && !m_Pooled; i++) m_Terminals[i].CancelCall();
}

bool Monitor::WaitForStart() {
  LogMessage("Waiting for the start at %s ...\n", UtcDateTime(m_StartAtUnixMs).c_str());
  // On the wall clock, rechecked every second: a step of it (a time sync)
  // moves the start with it, as it does on every other host.
  for (;;) {
    const int64_t left = m_StartAtUnixMs - UnixMs();
    if (left <= 0) break;
    if (!m_WakeEvent.Wait(static_cast<uint32_t>(left < 1000 ? left : 1000))) continue;
    const int signal = m_StopSignal.load();
    if (signal != 0) {
      LogMessage("Start at %s abandoned: interrupted by %s.\n",
                 UtcDateTime(m_StartAtUnixMs).c_str(), SignalName(signal).c_str());
      return false;
    }
    // Every terminal has ended: the run starts now and stops at once.
    if (m_RunningTerminals.load() == 0) break;
  }
  m_StartTime = ElapsedMs();
  m_StartedUnixMs = UnixMs();
  m_MeasureStart = m_StartTime;
  m_Statistics.Begin(m_StartTime);
  m_ReadyAtStart = m_ReadyTerminals.load();
  m_StartGate.Raise();
  LogMessage("Started at %s, %u of %u terminals ready.\n", UtcDateTime(m_StartedUnixMs).c_str(),
             m_ReadyAtStart, m_TerminalCount);
  return true;
}

uint32_t Monitor::PointWait(uint32_t now) const {
  const uint32_t reportInterval = m_ReportIntervalMs;
  if (m_StartAtUnixMs == 0) return reportInterval;
  // Point k closes at the start plus k + 1 intervals, whenever the last one
  // was taken: a late wake-up shortens the next wait instead of moving
  // every later point.
  const uint64_t due = static_cast<uint64_t>(CurrentReport() + 1) * reportInterval;
  const uint64_t elapsed = static_cast<uint32_t>(now - m_StartTime);
  return due > elapsed ? static_cast<uint32_t>(due - elapsed) : 0;
}

bool Monitor::OpenTransactionLog() {
  if (m_TransactionLogPath.empty()) return true;
  Diag refused;
  if (m_Recorder.OpenLog(m_TransactionLogPath, &refused)) return true;
  LogMessage("%s", refused.m_Text);
  return false;
}

bool Monitor::StartDeliveries() {
  Diag diag;
  m_Deliveries.SetRules(m_Rules);
  if (m_Deliveries.Start(m_Database, m_DeliveryWorkers, m_DeliveryFile.c_str(), &m_AttachLock, &diag))
    return true;
  LogMessage("The delivery queue could not be started, the run is stopped: %s", diag.m_Text);
  return false;
}

void Monitor::StopDeliveries(bool drain) {
  // Requests queued near the end still have their 80 s to complete; a
  // signal ends the wait at once.
  const uint32_t start = ElapsedMs();
  const uint32_t outstanding = m_Deliveries.Outstanding();
  if (drain && outstanding > 0 && m_StopSignal.load() == 0) {
    LogMessage("Waiting for %u deferred deliveries...\n", outstanding);
    while (m_Deliveries.Outstanding() > 0 && m_StopSignal.load() == 0 &&
           static_cast<uint32_t>(ElapsedMs() - start) < kDeliveryCompletionLimitMs)
      m_WakeEvent.Wait(100);
  }
  // What is left when the wait gives up (at its limit or a signal) is
  // cancelled by the stop.
  const uint32_t left = m_Deliveries.Outstanding();
  Diag diag;
  if (!m_Deliveries.Stop(&diag)) {
    LogMessage("Deferred delivery: %s", diag.m_Text);
    m_IncompleteFiles.push_back("--delivery-file");
  }
  const uint64_t unknown = m_Deliveries.RunUnknown();
  if (left > 0)
    LogMessage("Deferred deliveries given up: %u not completed, %llu of them cancelled while "
               "running and of unknown outcome in the audit\n",
               left, static_cast<unsigned long long>(unknown));
  m_Statistics.AddCommits(kDelivery, m_Deliveries.RunCompleted());
  for (uint64_t i = 0; i < unknown; i++) m_Statistics.RecordUnknownCommit(kDelivery);
  // The committed deliveries and those of unknown outcome.
  m_Audit.Ledger().Merge(m_Deliveries.Ledger());
}

bool Monitor::StopNow() {
  const int signal = m_StopSignal.load();
  if (signal != 0) {
    m_Interrupted = true;
    LogMessage("Test run interrupted by %s at time %.2f.\n", SignalName(signal).c_str(),
               SinceStart(m_StopTime.load()));
    return true;
  }
  if (m_TerminalCount > 0 && m_RunningTerminals.load() == 0) {
    m_TerminalsEnded = true;
    LogMessage("Every terminal has ended, the run is stopped at time %.2f.\n",
               SinceStart(ElapsedMs()));
    return true;
  }
  return false;
}

double Monitor::SinceStart(uint32_t t) const {
  // A clock value before the start (a stop requested before the run began)
  // is the start itself.
  const int32_t since = static_cast<int32_t>(t - m_StartTime);
  return since < 0 ? 0.0 : since / 1000.0;
}

void Monitor::RequestStop(int signal) {
  int none = 0;
  const uint32_t now = ElapsedMs();
  if (!m_StopSignal.compare_exchange_strong(none, signal)) return;
  m_StopTime.store(now);
  // After the end it only ends the wait for deferred Deliveries.
  m_WakeEvent.Signal();
}

void Monitor::TerminalEnded() {
  if (m_RunningTerminals.fetch_sub(1) == 1) m_WakeEvent.Signal();
}

RunOutcome Monitor::Outcome() const {
  RunOutcome o;
  // A signal after the run's end stopped nothing.
  o.m_StopSignal = m_Interrupted ? m_StopSignal.load() : 0;
  o.m_TerminalsEnded = m_TerminalsEnded;
  o.m_Measured = m_Measuring;
  for (int t = 0; t < kTransactionTypes; t++) {
    const TransactionStats& stats = m_Statistics.Stats(static_cast<TransactionType>(t));
    o.m_Attempted += stats.Attempted();
    o.m_Failed += stats.Failed();
  }
  o.m_Terminals = m_TerminalsStarted;
  o.m_NeverAttached = m_NeverAttached.load();
  const uint32_t ran = o.m_NeverAttached < o.m_Terminals ? o.m_Terminals - o.m_NeverAttached : 0;
  if (m_Measuring) o.m_TerminalMs = static_cast<uint64_t>(ran) * (m_EndTime - m_MeasureStart);
  o.m_LostMs = m_Statistics.LostMs();
  o.m_StalledMs = m_Statistics.StalledMs();
  o.m_StallMs = m_StallMs.load();
  // A run in which no terminal attached did nothing to the database: the
  // audit has nothing to find, and what it could not read is the terminals'
  // failure too ("every terminal ended early").
  const AuditResult& audit = m_Audit.Result();
  if (audit.m_Made && ran > 0) {
    o.m_AuditMismatch = audit.m_Verdict == kAuditMismatch;
    o.m_AuditNotRead = audit.m_Verdict == kAuditNotMade;
    o.m_AuditReason = audit.m_Reason;
  }
  o.m_IncompleteFiles = m_IncompleteFiles;
  o.m_ResultError = m_ResultError;
  return o;
}

RunRecord Monitor::Record(uint32_t endTime) const {
  RunRecord r;
  r.m_Statistics = &m_Statistics;
  r.m_StartTime = m_StartTime;
  r.m_MeasureStart = m_MeasureStart;
  r.m_EndTime = endTime;
  r.m_StartedUnixMs = m_StartedUnixMs;
  r.m_EndedUnixMs = m_EndedUnixMs;
  r.m_StartAtUnixMs = m_StartAtUnixMs;
  r.m_ReadyAtStart = m_ReadyAtStart;
  r.m_Outcome = Outcome();
  r.m_StopS = SinceStart(m_StopTime.load());
  r.m_Standard = m_Standard;
  r.m_Pooled = m_Pooled;
  r.m_Pace = m_Pace;
  r.m_NewOrderIsolation = m_Rules.m_NewOrderIsolation;
  r.m_DeliveryIsolation = m_Rules.m_DeliveryIsolation;
  r.m_TerminalCount = m_TerminalCount;
  r.m_TerminalsPerWarehouse = m_TerminalsPerWarehouse;
  r.m_PoolAttachments = m_Pooled ? m_Pool.Attachments() : 0;
  r.m_HomeWarehouses = HomeWarehouses();
  r.m_AttachedAtMeasure = m_AttachedAtMeasure;
  r.m_CancelledAtEnd = m_CancelledAtEnd;
  r.m_LateCommitted = m_Recorder.LateCommitted();
  r.m_LateFailed = m_Recorder.LateFailed();
  r.m_LateUnknown = m_Recorder.LateUnknown();
  r.m_NotReturned = m_NotReturned;
  r.m_RampUp = m_RampUpEnd;
  r.m_Trust = m_Trust.Figure();
  r.m_ObserverLeft = m_ObserverLeft;
  r.m_ReadingsMode = m_Observer.Mode();
  r.m_ReadingsDisk = m_Observer.Disk();
  // An observer left to its thread is not read.
  if (!m_ObserverLeft) {
    r.m_ReadingsState = m_Observer.State();
    r.m_MaxReadingMs = m_Observer.MaxReadingMs();
    r.m_Observed = m_Observer.Points();
  }
  if (m_Standard) r.m_Deliveries = m_Deliveries.Totals();
  r.m_Audit = m_Audit.Result();
  return r;
}

RunVerdict Monitor::Verdict() const { return FirstReason(Outcome()); }

int Monitor::ExitStatus() const { return RunExitStatus(Outcome()); }

bool Monitor::WaitUntil(uint32_t deadline, bool settle) {
  uint32_t now = ElapsedMs();
  while (now < deadline) {
    const bool woken = m_WakeEvent.Wait(PointWait(now));
    now = ElapsedMs();
    MeasurementPoint(now);
    if (woken) return false;
    if (settle && RateSettled(m_PointRates, m_SettledPercent)) return true;
  }
  return true;
}

void Monitor::EndRampUp(bool stopped, uint32_t now) {
  RampUpEnd& end = m_RampUpEnd;
  const std::vector<double>& rates = m_PointRates;
  end.m_TimeS = static_cast<uint32_t>(now - m_StartTime) / 1000.0;
  end.m_Points = static_cast<uint32_t>(rates.size());
  end.m_SettledPercent = m_SettledPercent;
  end.m_VariationPercent = RateVariationPercent(rates);
  if (stopped)
    end.m_Reason = kRampUpStopped;
  else if (m_SettledPercent <= 0)
    end.m_Reason = kRampUpLength;
  else
    end.m_Reason = RateSettled(rates, m_SettledPercent) ? kRampUpSettled : kRampUpLimit;
}

void Monitor::MeasurementPoint(uint32_t now) {
  uint32_t point = 0, newOrders = 0, span = 0;
  StatisticsStanding standing;
  m_Statistics.ClosePoint(now, &point, &newOrders, &span,
                          m_Metrics.Running() ? &standing : nullptr);
  const double mqth = PerMinute(newOrders, span);
  m_Metrics.Point(point, SinceStart(now), mqth, standing, &m_Observer);
  m_PointRates.push_back(mqth);
  LogMessage("Measurement point %d, time = %.2f, MQTh = %.2f\n", static_cast<int>(point),
             SinceStart(now), mqth);
  PrintHeldBack();
  if (m_Progress)
    PrintProgressLine(ProgressLineOf(ProgressFactsOf(
        m_Statistics.ClosedPoint(point), point, SinceStart(now), m_Statistics.ReconnectionsSoFar())));
  m_Observer.Take(point);
  UpdateStallLimit();
}

void Monitor::PrintHeldBack() {
  const std::string line = m_Recorder.TakeHeldBack();
  if (!line.empty()) LogMessage("%s\n", line.c_str());
}

void Monitor::StartMeasurement(uint32_t now) {
  LogMessage("Entering measurement interval ...\n");
  m_AttachedAtMeasure = m_Pooled ? m_Pool.Attached() : m_AttachedTerminals.load();
  m_MeasureStart = now;
  m_Measuring = true;
  m_Statistics.StartMeasurement(now);
  if (m_Standard) m_Deliveries.StartMeasurement();
  m_Trust.Start();
}

void Monitor::RecordAttachFailure() { m_NeverAttached.fetch_add(1); }

void Monitor::FillHost() {
  TerminalHost& host = m_Host;
  host.m_Context = this;
  host.m_Database = m_Database;
  host.m_AttachLock = &m_AttachLock;
  host.m_Warehouses = m_Warehouses;
  host.m_Standard = m_Standard;
  host.m_Pace = m_Pace;
  host.m_Rules = m_Rules;
  host.m_Waits = &m_Waits;
  host.m_StartGate = m_StartAtUnixMs != 0 ? &m_StartGate : nullptr;
  host.m_TerminalReady = [](void* c) { static_cast<Monitor*>(c)->m_ReadyTerminals.fetch_add(1); };
  host.m_IsStopping = [](void* c) { return static_cast<Monitor*>(c)->IsStopping(); };
  host.m_TransactionEnded = [](void* c, const TransactionRecord& record,
                               TransactionOutcome outcome, uint32_t thinkMs, const char* error) {
    static_cast<Monitor*>(c)->m_Recorder.TransactionEnded(record, outcome, thinkMs, error);
  };
  host.m_ThinkWaited = [](void* c, TransactionType type, uint32_t thinkMs) {
    static_cast<Monitor*>(c)->m_Recorder.ThinkWaited(type, thinkMs);
  };
  host.m_RecordReconnection = [](void* c) { static_cast<Monitor*>(c)->m_Recorder.RecordReconnection(); };
  host.m_RecordAttachFailure = [](void* c) { static_cast<Monitor*>(c)->RecordAttachFailure(); };
  host.m_RecordLostTime = [](void* c, uint32_t lostMs, uint32_t foundMs) {
    static_cast<Monitor*>(c)->m_Recorder.RecordLostTime(lostMs, foundMs);
  };
  host.m_EnqueueDelivery = [](void* c, uint16_t warehouse, int16_t carrier) {
    return static_cast<Monitor*>(c)->EnqueueDelivery(warehouse, carrier);
  };
  host.m_TerminalEnded = [](void* c) { static_cast<Monitor*>(c)->TerminalEnded(); };
  host.m_RecordCallTime = [](void* c, uint32_t fromMs, uint32_t toMs, uint32_t weight) {
    static_cast<Monitor*>(c)->RecordCallTime(fromMs, toMs, weight);
  };
  host.m_TerminalAttached = [](void* c) {
    static_cast<Monitor*>(c)->m_AttachedTerminals.fetch_add(1);
  };
}

std::vector<uint16_t> Monitor::HomeWarehouses() const {
  std::vector<uint16_t> homes;
  for (uint32_t i = 0; i < m_TerminalCount; i++) homes.push_back(HomeWarehouse(i));
  std::sort(homes.begin(), homes.end());
  homes.erase(std::unique(homes.begin(), homes.end()), homes.end());
  return homes;
}
