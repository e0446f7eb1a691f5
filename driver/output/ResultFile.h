// RunResult is everything a run of derozev measured, as a plain record, and
// WriteResultFile turns it into the JSON result document that
// schema/derozev-result.schema.json describes (format "derozev-result",
// format_version kResultFormatVersion). The controller fills the record at
// the end of the run, on its own thread, and writes it once.
//
// Times of the run are seconds since the run started, times of transactions
// are in the unit their name ends in (_s, _ms, _us). Each type carries the
// fine response-time histogram's non-empty buckets, so that the results of
// several drivers merge exactly.
#ifndef TPCC_DRIVER_RESULT_FILE_H_
#define TPCC_DRIVER_RESULT_FILE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/db/DbError.h"
#include "common/EngineFacts.h"
#include "driver/stats/AuditLedger.h"
#include "common/TrustFigure.h"
#include "driver/observe/MachineLoad.h"
#include "driver/observe/RunObserver.h"
#include "driver/stats/IntervalSeries.h"
#include "driver/stats/LatencyHistogram.h"
#include "driver/stats/TransactionType.h"

// Raised when a document changes so that a reader of the old one would be
// wrong; additions of members keep it. Version 2 carries the run's identity,
// its mode and the terminals' home warehouses, which a merge of version-1
// documents had to guess from -w and -T.
constexpr int kResultFormatVersion = 2;

// The settings as Config holds them (durations in ms), and the long options
// the run was given, by name.
struct ResultSettings {
  std::string m_Database;
  int64_t m_Warehouses = 0;
  int64_t m_StartWarehouse = 0;
  int64_t m_Terminals = 0;
  int64_t m_RunDurationMs = 0;
  int64_t m_RampUpMs = 0;
  int64_t m_ReportIntervalMs = 0;
  int64_t m_ResponseSteps = 0;
  int64_t m_ResponseMaxMs = 0;
  int64_t m_ThinkSteps = 0;
  int64_t m_ThinkMaxMs = 0;
  std::vector<std::pair<std::string, std::string>> m_Extensions;
  // HOST:PORT the --metrics endpoint listened on; empty without one.
  std::string m_Metrics;
};

// One measurement point: the interval that ended at m_TimeS.
struct ResultPoint {
  uint32_t m_Index = 0;
  double m_TimeS = 0;
  uint32_t m_SpanMs = 0;
  bool m_RampUp = false;  // taken before the measurement interval began
  double m_Mqth = 0;
  uint64_t m_Counts[kTransactionTypes] = {};  // transactions of each type in the interval
  PointLatency m_Latency[kTransactionTypes];   // each type's response times in the interval
  uint64_t m_Failures = 0;                     // failed transactions in the interval
  // The engine's and the machine's side (RunObserver); written when m_HasReadings.
  bool m_HasReadings = false;
  ObservedPoint m_Readings;
};

// Average, minimum and maximum of the report's keying or think times, seconds.
struct ResultTimes {
  double m_AverageS = 0;
  double m_MinS = 0;
  double m_MaxS = 0;
};

// One transaction type over the measurement interval.
struct ResultType {
  uint64_t m_Completed = 0;   // recorded, as the report counts them
  uint64_t m_RolledBack = 0;  // of those, rolled back on purpose (New-Order's unused item)
  uint64_t m_Failed = 0;      // not recorded
  // The report's figures from its fixed buckets (-a, -x), seconds.
  double m_ReportP90S = 0;
  double m_ReportMinS = 0;
  double m_ReportAverageS = 0;
  double m_ReportMaxS = 0;
  LatencyHistogram m_Response;  // microseconds
  ResultTimes m_Keying;
  ResultTimes m_Think;
};

// Failed transactions grouped by type and error.
struct ResultFailure {
  std::string m_Type;  // display name, "new order"
  int64_t m_SqlCode = 0;
  std::string m_Text;  // the first error text of the group
  uint64_t m_Count = 0;
};

struct ResultFailures {
  bool m_Present = false;
  uint64_t m_Total = 0;
  uint64_t m_Reconnections = 0;  // terminals that attached again after losing the database
  uint64_t m_TerminalsNeverAttached = 0;  // could not attach or prepare at their start
  uint64_t m_TerminalsCancelledAtEnd = 0;  // still in a transaction at --shutdown-ms: cancelled
  uint64_t m_TerminalTimeLostMs = 0;  // of the terminals' measured time, without an attachment
  uint64_t m_TerminalTimeMs = 0;      // the terminals' measured time: those that ran times the interval
  uint64_t m_TerminalTimeStalledMs = 0;  // of it, in stalled calls
  uint64_t m_StallLimitMs = 0;           // a call longer than this was a stall
  // The transactions that ended after the shutdown's cancel, by outcome,
  // and the terminals (or attachments) whose calls never returned.
  uint64_t m_LateCommitted = 0;
  uint64_t m_LateFailed = 0;
  uint64_t m_LateUnknown = 0;
  std::vector<std::string> m_NotReturned;
  std::vector<ResultFailure> m_Groups;
};

struct ResultAuditCheck {
  std::string m_Name;  // "3.3.2.1" and the like
  bool m_Passed = false;
  std::string m_Detail;
};

struct ResultAudit {
  bool m_Present = false;
  bool m_Passed = false;     // every check holds
  std::string m_Verdict;     // the audit's word: "holds", "uncertain", "mismatch", "not made"
  std::string m_Warehouses;  // the home warehouses audited, "1-4, 7"
  std::vector<ResultAuditCheck> m_Checks;
  bool m_TablesRead = false;   // CUSTOMER and STOCK were compared
  std::string m_TablesReason;  // why not, when not
  uint32_t m_StartMs = 0;      // what the start's reading took
  std::vector<std::string> m_Left;  // keys of the quantities left to a system audit
  uint64_t m_UnknownCommits = 0;
  // The driver's figures per warehouse touched (driver/stats/AuditLedger.h).
  std::map<uint16_t, AuditSums> m_Sums;
};

// One check of the standard mode's compliance block, as the report prints it.
struct ResultComplianceCheck {
  std::string m_Name;
  std::string m_Value;
  std::string m_Limit;
  std::string m_Verdict;  // "PASS", "FAIL" or "SHORT"
};

struct ResultCompliance {
  bool m_Present = false;  // a standard-mode run
  std::vector<ResultComplianceCheck> m_Checks;
  std::string m_Verdict;  // "PASS" or "FAIL"
  bool m_Reportable = false;
  std::string m_VerdictLine;  // "Compliance verdict: ..." as printed
};

// The deferred Deliveries of the measurement interval (DeliveryTotals).
struct ResultDeferredDelivery {
  bool m_Present = false;  // a standard-mode run
  uint64_t m_Queued = 0;
  uint64_t m_Completed = 0;
  uint64_t m_Within80s = 0;
  uint64_t m_Failed = 0;
  uint64_t m_NotCompleted = 0;
  uint64_t m_SkippedDistricts = 0;  // of the completed ones (clause 2.7.4.2)
  uint64_t m_Skipping = 0;          // completed ones that skipped a district
  std::string m_Line;  // "Deferred delivery: ..." as printed
};

// Pooled terminals (--attachments): the pool and, per type, the waits of
// the measurement interval's transactions for an attachment, a part of
// their response times (microseconds; the Delivery is deferred and never
// waits).
struct ResultPool {
  bool m_Present = false;
  uint64_t m_Terminals = 0;
  uint64_t m_Attachments = 0;
  uint64_t m_TerminalBytes = 0;  // the state of one pooled terminal
  LatencyHistogram m_QueueWait[kTransactionTypes];
};

// A run of consecutive home warehouses, first and last included.
struct ResultWarehouseRange {
  uint32_t m_First = 0;
  uint32_t m_Last = 0;
};

// How the ramp-up ended (driver/run/RampUp.h).
struct ResultRampUp {
  std::string m_Reason = "length";  // "length", "settled", "limit" or "stopped"
  double m_EndS = 0;                // since the run started
  uint32_t m_Points = 0;            // ramp-up points taken
  double m_SettledPercent = 0;      // --settled-rampup; 0 when not given
  double m_VariationPercent = -1;   // of the last points compared; -1 when too few
};

struct RunResult {
  std::string m_RunId;  // NewRunId(): tells two runs apart, and the same run merged twice
  std::string m_Mode;   // "back-to-back" or "standard"
  // "read-committed" or "protected-items" (driver/profiles/Profiles.h).
  std::string m_NewOrderIsolation;
  // "read-committed" or "protected-new-orders" (driver/profiles/Profiles.h).
  std::string m_DeliveryIsolation;
  std::vector<std::string> m_CommandLine;  // from RecordedCommandLine: no secrets
  int64_t m_StartedUnixMs = 0;
  int64_t m_EndedUnixMs = 0;
  // --start-at: the start the run was given and the start it made (the
  // moment the terminals were let go), and the terminals attached and
  // prepared by then; written only when m_StartAtUnixMs is not 0.
  int64_t m_StartAtUnixMs = 0;
  int64_t m_StartMadeUnixMs = 0;
  uint64_t m_TerminalsReady = 0;
  // The measurement interval on the wall clock.
  int64_t m_MeasureStartedUnixMs = 0;
  int64_t m_MeasureEndedUnixMs = 0;
  // The terminals' home warehouses, ascending, as the driver placed them.
  std::vector<ResultWarehouseRange> m_HomeWarehouses;
  std::string m_Verdict;  // one word
  std::vector<std::string> m_VerdictReasons;
  int m_ExitStatus = 0;
  ResultSettings m_Settings;
  EngineFacts m_Engine;
  std::string m_EngineError;  // why the facts could not be read; empty when they were
  MachineFacts m_Machine;
  // The processors the run could use, and the machine's load averages as
  // the run started and as it ended.
  CpuAffinity m_Affinity;
  LoadAverage m_LoadAtStart;
  LoadAverage m_LoadAtEnd;
  double m_MeasureStartS = 0;  // since the run started
  double m_MeasureEndS = 0;
  double m_Tpmc = 0;
  uint64_t m_NewOrders = 0;     // the New-Orders tpmC counts
  uint64_t m_Transactions = 0;  // all types, measurement interval
  uint64_t m_MeasuredTerminals = 0;  // the terminals that ran (started and attached)
  // Attached when the measurement began (with --attachments, the pool's attachments).
  uint64_t m_TerminalsAttachedAtMeasure = 0;
  std::vector<ResultPoint> m_Points;
  ResultRampUp m_RampUp;
  TrustFigure m_Trust;  // written only when known
  // The transactions of each type per second since the run started.
  std::vector<SecondCounts> m_Seconds;
  // The readings of the points: their mode, state, the database's disk and
  // the slowest engine reading.
  std::string m_ReadingsMode = "off";
  std::string m_ReadingsState = "off";
  std::string m_ReadingsDisk = "unknown";
  double m_MaxReadingMs = 0;
  ResultType m_Types[kTransactionTypes];
  ResultFailures m_Failures;
  // Filled by whoever audits the run (one assignment); written only when
  // m_Present is set.
  ResultAudit m_Audit;
  ResultCompliance m_Compliance;
  ResultDeferredDelivery m_DeferredDelivery;
  ResultPool m_Pool;
};

// 32 lower-case hex digits from the system's random source; false with the
// reason in *diag when it cannot be read.
bool NewRunId(std::string* id, Diag* diag);

// Sorted, distinct warehouses as ranges of consecutive numbers.
std::vector<ResultWarehouseRange> WarehouseRangesOf(const std::vector<uint16_t>& warehouses);

// The document.
std::string ResultJson(const RunResult& result);

// True when a document can be written to path (CheckOutputFile of
// common/OutputFile.h). False with the reason in *diag, one line ending in a
// line feed.
bool CheckResultPath(const std::string& path, Diag* diag);

// Writes the document to path, replacing a file there only once the whole
// document is written (WriteOutputFile of common/OutputFile.h). False with
// the reason in *diag.
bool WriteResultFile(const RunResult& result, const std::string& path, Diag* diag);

#endif  // TPCC_DRIVER_RESULT_FILE_H_
