// Monitor: the driver's run controller. It creates the terminals and deals
// out their home warehouses, starts their threads, walks the run through
// ramp-up, measurement interval and shutdown on its own clock, and prints a
// measurement point with the New-Order rate (MQTh) after every report
// interval. What the terminals hand in goes through its recorder
// (driver/run/RunRecorder.h); the audit's readings are its RunAudit's; the
// report and the result are made from the record of the finished run that
// Record gives (driver/run/RunRecord.h).
//
// Owns the terminals, their TerminalHost, the statistics (with their own
// lock, driver/stats/Statistics.h), the recorder with the transaction log,
// the audit with its ledger and the delivery queue for its whole life.
// Init, Run and the steps of Run are called on the controller thread (the
// main thread). Terminal threads reach it only through the TerminalHost
// functions, which are the recorder's (TransactionEnded, ThinkWaited, ...)
// and its own (IsStopping, TerminalEnded, ...). The attach lock serialises
// the terminals' and delivery workers' attach calls and nothing else.
#ifndef TPCC_DRIVER_MONITOR_H_
#define TPCC_DRIVER_MONITOR_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Platform.h"
#include "common/TrustFigure.h"
#include "driver/audit/Audit.h"
#include "driver/observe/RunObserver.h"
#include "driver/output/MetricsEndpoint.h"
#include "driver/pool/TerminalPool.h"
#include "driver/run/Config.h"
#include "driver/run/RampUp.h"
#include "driver/run/RunAudit.h"
#include "driver/run/RunRecord.h"
#include "driver/run/RunRecorder.h"
#include "driver/run/RunVerdict.h"
#include "driver/standard/DeliveryQueue.h"
#include "driver/stats/LatencyHistogram.h"
#include "driver/stats/Statistics.h"
#include "driver/stats/TransactionStats.h"
#include "driver/stats/TransactionType.h"
#include "driver/terminal/StopSignal.h"
#include "driver/terminal/Terminal.h"

class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Set-up from the settings: the terminals with their home warehouses, the
  // statistics and the report points. False, with a one-line reason printed,
  // when the settings cannot be used or something cannot be allocated; no
  // terminal has started then.
  bool Init(const Config& config);

  // The whole run, on the settings Init was given: the audit's start
  // reading, starts the terminals, ramp-up, measurement interval, stop,
  // join, the audit's end reading, final report, failures block and audit
  // block. When a
  // terminal thread cannot be started, the run is stopped at once (the
  // started terminals are joined, a one-line reason printed, no report) and
  // RunFailed() is true. A stop request or the end of every terminal ends the
  // phase under way at once, with one line saying so before the report.
  //
  // With a start time (Config's m_StartAtUnixMs) the terminals attach and
  // prepare and then wait until that wall-clock time; the run, its phases
  // and its points count from it, each point at the start plus a whole
  // number of report intervals. A start time already past when the wait
  // would begin fails the run (one line); so does a stop request during the
  // wait (one line, no report: StartAbandoned() is true then).
  void Run();
  bool RunFailed() const { return m_RunFailed; }
  bool StartAbandoned() const { return m_StartAbandoned; }

  // The writer of the run's result document (--result), called by Run on
  // its thread once the run has ended and been audited, before the report is
  // printed, so that the verdict line names a result that could not be
  // written. False with the reason, one line without a line feed, in *error.
  // None by default.
  void SetResultWriter(std::function<bool(std::string* error)> writer) {
    m_ResultWriter = std::move(writer);
  }

  // Asks the run to stop as its end would, because of signal (SIGINT,
  // SIGTERM or SIGHUP). Any thread but a signal handler; the first request
  // counts. A request before Run makes Run start no terminal and make no
  // audit; its time reads 0. A request after the run's end only cuts the
  // wait for deferred Deliveries short: the audit is still made and the run
  // keeps its verdict.
  void RequestStop(int signal);
  // Called by each started terminal's thread as its very last step.
  void TerminalEnded();

  // After Run: the facts of the verdict (driver/run/RunVerdict.h), its
  // first reason, and the exit status that says it (0 for a completed run).
  RunOutcome Outcome() const;
  RunVerdict Verdict() const;
  int ExitStatus() const;

  // Steps of Run, public so that a run can be driven on a chosen clock.
  // WaitUntil waits in report-interval steps, one measurement point each,
  // until the clock reaches deadline, or with settle until the rate has
  // settled (driver/run/RampUp.h); false when a wait was ended by the wake
  // event instead.
  bool WaitUntil(uint32_t deadline, bool settle = false);
  // Opens the transaction log of --transaction-log (none: nothing to do),
  // emptying it; Run does so once every check has passed, before the
  // terminals start. False with one line printed.
  bool OpenTransactionLog();
  // Closes the current report point at now, opens the next one and prints
  // the point's line.
  void MeasurementPoint(uint32_t now);
  // Begins the measurement interval at now: the statistics start again, and
  // so does the open report point, in one step (Statistics::StartMeasurement),
  // so that what was recorded since the last ramp-up point counts in neither.
  void StartMeasurement(uint32_t now);

  // The recorder through which every transaction a terminal hands in
  // reaches the statistics, the audit's ledger and the transaction log
  // (driver/run/RunRecorder.h). Any thread.
  RunRecorder& Recorder() { return m_Recorder; }
  // A terminal could not attach or prepare at its start.
  void RecordAttachFailure();

  // Any thread, without a lock.
  bool IsStopping() const { return m_Stopping.load(); }
  uint32_t Warehouses() const { return m_Warehouses; }
  const char* Database() const { return m_Database; }
  // Held around every attach call of the terminals and the delivery workers
  // only: attaches run one at a time. A lock of its own, not the statistics
  // lock, so that an attach that hangs (a server that accepts and does not
  // answer) holds up no recording and no measurement point.
  Mutex& AttachLock() { return m_AttachLock; }

  // A standard-paced run (--standard): the terminals wait keying and think
  // times scaled by Pace() on Waits(), which is raised wherever the stopping
  // flag is set, and queue their Deliveries with EnqueueDelivery (false when
  // the queue refused the request). Any thread.
  bool Standard() const { return m_Standard; }
  double Pace() const { return m_Pace; }
  const ProfileRules& Rules() const { return m_Rules; }
  ::StopSignal& Waits() { return m_Waits; }
  bool EnqueueDelivery(uint16_t warehouse, int16_t carrier) {
    return m_Deliveries.Enqueue(warehouse, carrier);
  }
  // The Stock-Level district of a terminal (0 outside a standard-paced run).
  uint16_t TerminalDistrict(uint32_t terminal) const {
    return m_Pooled ? m_Pool.District(terminal) : m_Terminals[terminal].District();
  }
  // The terminals share a pool of attachments (--attachments).
  bool Pooled() const { return m_Pooled; }
  const TerminalPool& Pool() const { return m_Pool; }


  // Read access for the report and its tests; controller thread, after the
  // terminals have ended.
  uint32_t TerminalCount() const { return m_TerminalCount; }
  uint16_t HomeWarehouse(uint32_t terminal) const {
    return m_Pooled ? m_Pool.Warehouse(terminal) : m_Terminals[terminal].Warehouse();
  }
  uint32_t ReportCount() const { return m_Statistics.ReportCount(); }
  uint32_t CurrentReport() const { return m_Statistics.CurrentReport(); }
  const ReportPoint& Report(uint32_t index) const { return m_Statistics.Report(index); }
  const TransactionStats& Stats(TransactionType type) const { return m_Statistics.Stats(type); }
  uint64_t Reconnections() const { return m_Statistics.Reconnections(); }
  // Terminals that never attached, and the time terminals spent without an
  // attachment in the measurement interval, ms.
  uint32_t NeverAttached() const { return m_NeverAttached.load(); }
  uint64_t LostMs() const { return m_Statistics.LostMs(); }
  // The terminals' time in stalled calls in the measurement interval, ms,
  // and the stall limit (driver/run/StallWatch.h) as it stood at the end.
  uint64_t StalledMs() const { return m_Statistics.StalledMs(); }
  uint32_t StallLimit() const { return m_StallMs.load(); }
  // The shutdown gave up on terminals whose calls did not return after the
  // cancel: their threads are left inside the client library, and the
  // process must end without joining them (_exit once its outputs are out).
  bool Abandoned() const { return m_Recorder.Abandoned(); }
  // HOST:PORT the --metrics endpoint listened on, also once stopped; empty
  // without one.
  const std::string& MetricsListened() const { return m_Metrics.Address(); }
  // The signal that stopped the run, 0 when none did.
  int StopSignal() const { return m_StopSignal.load(); }


  // The audit of the run (driver/audit/Audit.h): made by Run when it has
  // terminals, the start read before the first terminal starts, the end
  // after the last has ended. Controller thread, after Run.
  const AuditResult& Audit() const { return m_Audit.Result(); }
  // The record of the run as it stands at the clock value endTime, which the
  // console report (driver/run/RunReport.h) and the result
  // (driver/run/RunResultFill.h) are made from; it points at the statistics
  // and is read while they do not change. Controller thread, after every
  // terminal has ended.
  RunRecord Record(uint32_t endTime) const;
  // The clock value at which Run ended the run (Record's endTime for the report).
  uint32_t EndTime() const { return m_EndTime; }
  // How the ramp-up ended, and the trust figure of the measurement
  // interval (unknown when it did not begin). After Run.
  const RampUpEnd& RampUp() const { return m_RampUpEnd; }
  TrustFigure Trust() const { return m_Trust.Figure(); }
  // The fine response-time histogram of a type (microseconds), reset with
  // the statistics.
  const LatencyHistogram& FineResponse(TransactionType type) const {
    return m_Statistics.FineResponse(type);
  }

 private:
  void Release();
  // True when the run must end before its time; prints the line that says why.
  bool StopNow();
  // The run's home warehouses, sorted, each once: what the audit reads.
  std::vector<uint16_t> HomeWarehouses() const;
  // Notes how the ramp-up ended, at now.
  void EndRampUp(bool stopped, uint32_t now);
  // Sets the stopping flag and raises the terminals' waits and the start gate.
  void SetStopping();
  // After the end: waits until every terminal has ended the transaction it
  // was in and joins them. A terminal still running m_ShutdownMs after the
  // end, or when a stop request comes meanwhile, has its database call
  // cancelled, and again every 100 ms (a call begun after a cancel is not
  // touched by it), so that no lock another attachment holds keeps the run
  // from ending and writing its results.
  void JoinTerminals();
  // Cancels the database call of every terminal that is in one.
  void CancelTerminalCalls();
  // Stalled calls (driver/run/StallWatch.h): the limit again from the run's
  // response times (at every point); one call that ran from fromMs to toMs
  // for weight terminals (any thread); at the end, the calls still running,
  // taken from their terminals and counted up to end.
  void UpdateStallLimit();
  void RecordCallTime(uint32_t fromMs, uint32_t toMs, uint32_t weight);
  void TakeCallsInFlight(uint32_t end);
  // After the cancel: true once the wait for the calls to return has lasted
  // kAbandonAfterCancelMs; names the terminals (or attachments) still in
  // theirs, counts their calls' time as stalled up to end and marks the
  // audit as not made.
  bool AbandonCalls(uint32_t cancelledAt, uint32_t end);
  // The line of the transactions that ended after the cancel, by their real
  // outcome.
  void PrintCancelledCalls() const;
  // With a start time: waits until it, or until a stop request or the end
  // of every terminal; false, with its line printed, when a stop request
  // ended the wait.
  bool WaitForStart();
  // The wait before the next measurement point: a report interval, or with
  // a start time what is left until the start plus a whole number of them.
  uint32_t PointWait(uint32_t now) const;
  // The seconds from the run's start to clock value t; 0 before the start.
  double SinceStart(uint32_t t) const;
  // Prints the line of the failure lines held back since the last one.
  void PrintHeldBack();
  // Fills m_Host: the settings and this controller's functions.
  void FillHost();
  // Standard-paced run: starts the delivery queue; false, with the line
  // printed, when it could not be started.
  bool StartDeliveries();
  // Standard-paced run, after the terminals: with drain, lets the workers
  // finish the queued requests (up to the completion limit, not after a
  // signal); then stops the queue.
  void StopDeliveries(bool drain);

  char m_Database[kDatabaseSize];
  uint32_t m_Warehouses;
  // -R, -r and -i (or their ms options), as Init was given them.
  uint32_t m_RunDurationMs;
  uint32_t m_RampUpMs;
  uint32_t m_ReportIntervalMs;
  Mutex m_AttachLock;  // every attach call
  AutoResetEvent m_WakeEvent;
  uint32_t m_TerminalCount;
  Terminal* m_Terminals;     // one thread each; null when pooled
  bool m_Pooled;
  TerminalPool m_Pool;       // the pooled terminals (--attachments)
  Statistics m_Statistics;
  std::atomic<bool> m_Stopping;
  uint32_t m_StartTime;
  uint32_t m_MeasureStart;
  bool m_RunFailed;
  std::atomic<int> m_StopSignal;
  std::atomic<uint32_t> m_StopTime;         // clock value of the stop request
  std::atomic<uint32_t> m_RunningTerminals;  // started and not yet ended
  bool m_Measuring;                          // the measurement interval has begun
  bool m_TerminalsEnded;                     // every terminal ended before the end
  bool m_Interrupted;                        // a stop request ended the run before its end
  uint32_t m_TerminalsStarted;
  std::atomic<uint32_t> m_NeverAttached;
  uint32_t m_ShutdownMs;                     // --shutdown-ms
  uint32_t m_CancelledAtEnd;                 // terminals whose calls the shutdown cancelled
  // The terminals (or attachments) whose calls never returned (abandoned).
  std::vector<std::string> m_NotReturned;
  bool m_ObserverLeft;  // its thread did not end: its readings are not read
  // Stalled calls: the limit, and the calls taken at the end (index of the
  // terminal or attachment, start, weight; start 0 once counted).
  std::atomic<uint32_t> m_StallMs;
  std::atomic<bool> m_StallSeen;  // the limit holds from then on
  struct InFlight {
    uint32_t m_Index;
    uint32_t m_StartMs;
    uint32_t m_Weight;
  };
  std::vector<InFlight> m_InFlight;
  // Terminals that have attached, and those attached (with --attachments,
  // the pool's attachments) when the measurement began.
  std::atomic<uint32_t> m_AttachedTerminals;
  uint32_t m_AttachedAtMeasure;
  std::vector<std::string> m_IncompleteFiles;  // options of side files not written whole
  std::function<bool(std::string*)> m_ResultWriter;
  std::string m_ResultError;  // why the writer failed; empty when it did not
  uint32_t m_EndTime;
  int64_t m_StartedUnixMs;
  int64_t m_EndedUnixMs;
  // --start-at: the start given (ms since 1970, 0 for none, and as typed),
  // the gate the terminals wait at, and the terminals ready at the start.
  int64_t m_StartAtUnixMs;
  std::string m_StartAtText;
  ::StopSignal m_StartGate;
  std::atomic<uint32_t> m_ReadyTerminals;
  uint32_t m_ReadyAtStart;
  bool m_StartAbandoned;
  // The audit's readings and the ledger of what the run's commits changed,
  // per warehouse (the delivery workers' merged in when the queue stops).
  RunAudit m_Audit;
  AuditTables m_AuditTables;
  double m_SettledPercent;  // --settled-rampup; 0 for a ramp-up of -r
  std::vector<double> m_PointRates;  // MQTh of every point taken; controller thread
  RampUpEnd m_RampUpEnd;
  TrustMeter m_Trust;
  // Standard-paced run.
  bool m_Standard;
  double m_Pace;
  ProfileRules m_Rules;
  uint32_t m_TerminalsPerWarehouse;
  int m_DeliveryWorkers;
  std::string m_DeliveryFile;
  ::StopSignal m_Waits;
  std::string m_TransactionLogPath;  // --transaction-log, opened by Run
  RunRecorder m_Recorder;  // the statistics', the ledger's and the log's one way in
  mutable DeliveryQueue m_Deliveries;
  TerminalHost m_Host;  // what every terminal is handed
  // The engine's and the machine's side of every point, and the progress line.
  ObserveMode m_EngineReadings;
  bool m_Progress;
  RunObserver m_Observer;
  MetricsEndpoint m_Metrics;  // --metrics; listens from Init to the end of Run
};

#endif  // TPCC_DRIVER_MONITOR_H_
