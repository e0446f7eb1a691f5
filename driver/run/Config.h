// Config holds the driver's settings as the command line gives them, and
// ParseCommandLine, PrintUsage and CheckConfig read, explain and vet them.
//
// A plain record owned by the entry point for the whole run; the Monitor
// copies what it needs during set-up. Parsed and checked on the main thread
// before any other thread exists.
#ifndef TPCC_DRIVER_CONFIG_H_
#define TPCC_DRIVER_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "driver/audit/Audit.h"
#include "driver/observe/RunObserver.h"
#include "driver/profiles/Profiles.h"

// Room of the database path: 199 characters and a terminator.
constexpr int kDatabaseSize = 200;

// Bounds a run can meet. Warehouse numbers travel to the database as 16-bit
// signed integers; every terminal is a thread with an attachment of its own
// (a standard run of 100 warehouses uses 1,000), unless the terminals share
// a pool of attachments (--attachments), where a terminal is a few hundred
// bytes; a histogram of more buckets than this only makes the report
// longer, not finer.
constexpr int64_t kMaxWarehouses = 32767;
constexpr int64_t kMaxTerminals = 10000;
constexpr int64_t kMaxPooledTerminals = 100000;
constexpr int64_t kMaxAttachments = 1000;
constexpr int64_t kMaxGraphSteps = 100000;
// The furthest a --start-at may lie ahead: a day.
constexpr int64_t kMaxStartAheadMs = 24 * 3600 * 1000ll;
// Threads of the process besides its terminals (the controller, the signal
// watcher and the engine's own), kept free under the process's thread limit.
constexpr int64_t kSpareThreads = 64;

// Numbers are kept exactly as read times their unit (ms for durations), in
// 64 bits, so that CheckConfig can refuse negative values and values the
// 32-bit counts and clock of the controller cannot hold, instead of letting
// them wrap.
struct Config {
  char m_Database[kDatabaseSize] = "DEROZEV.GDB";  // -D
  int64_t m_TerminalCount = 1;                     // -T
  int64_t m_Warehouses = 1;                        // -W
  int64_t m_StartWarehouse = 1;                    // -w, home warehouse of the first terminal
  int64_t m_RunDuration = 9000000;                 // -R minutes, ramp-up included
  int64_t m_RampUp = 1800000;                      // -r minutes
  int64_t m_ReportInterval = 30000;                // -i seconds
  int64_t m_ResponseSteps = 200;                   // -a
  int64_t m_ResponseMax = 20000;                   // -x seconds
  int64_t m_ThinkSteps = 200;                      // -b
  int64_t m_ThinkMax = 20000;                      // -y seconds
  // --home-warehouses=FIRST-LAST: the terminals' home warehouses are dealt
  // out in turn over FIRST..LAST only, while -W stays the database's count
  // for the draws of remote warehouses. 0 when not given: -w and -W deal
  // them out as usual.
  int64_t m_HomeFirst = 0;
  int64_t m_HomeLast = 0;
  // True once -T was given; a standard-paced run without it has
  // m_TerminalsPerWarehouse terminals on each of its home warehouses.
  bool m_TerminalsGiven = false;
  // --standard: keying and think times, terminals placed on their home
  // warehouses with a Stock-Level district each, Delivery deferred.
  bool m_Standard = false;
  double m_Pace = 1.0;                      // --pace, factor of every keying and think time
  int64_t m_TerminalsPerWarehouse = 10;     // --terminals-per-warehouse
  int64_t m_DeliveryWorkers = 4;            // --delivery-workers
  std::string m_DeliveryFile = "delivery.jsonl";  // --delivery-file
  // The first of the standard-paced run's options given (without the
  // dashes), so that it can be refused without --standard; empty for none.
  std::string m_StandardOption;
  // --attachments=N: the terminals of a standard-paced run share N
  // attachments (driver/pool/TerminalPool.h); not given: one each.
  bool m_Pooled = false;
  int64_t m_Attachments = 0;
  // --transaction-log=PATH: one line per recorded transaction
  // (driver/output/TransactionLog.h); empty for none.
  std::string m_TransactionLog;
  // --failure-lines=N: at most N transaction-failure lines per type and SQL
  // code, then a count per report interval; -1 for no cap.
  int64_t m_FailureLines = -1;
  // --shutdown-ms=N: after the run's end, how long the terminals may take to
  // end the transactions they are in before their database calls are
  // cancelled (driver/run/Monitor.h).
  int64_t m_ShutdownMs = 30000;
  // --result=FILE: the result document goes to this file at the end of the
  // run; empty when not given.
  std::string m_ResultPath;
  // --settled-rampup=PERCENT: the ramp-up ends once the last points' MQTh
  // vary by less than PERCENT (driver/run/RampUp.h), -r at the longest;
  // negative when not given.
  double m_SettledRampUp = -1;
  // --acid: the ACID tests (driver/acid/AcidRun.h) instead of a run;
  // --acid-only=NAMES picks some of them (empty: all); --acid-run-ms=N is
  // the length of the runs of the consistency and durability tests.
  bool m_Acid = false;
  std::string m_AcidOnly;
  int64_t m_AcidRunMs = 10000;
  int64_t m_AcidServerPort = 0;  // --acid-server=PORT
  // The arguments that set a run (-T, -w, -R, -r, -i, -x, -a, -b, -y and the
  // long options of a run's length, pacing and audit), in their order: with
  // --acid the consistency test's run takes them.
  std::vector<std::string> m_AcidRunSettings;
  // --audit-tables=auto|yes|no (on and off alike): whether the audit of a run that drives every
  // warehouse reads CUSTOMER and STOCK (driver/audit/Audit.h).
  AuditTables m_AuditTables = kAuditTablesAuto;
  // --audit-read=FILE: no run; the audited quantities of warehouses 1 to -W
  // are read into FILE (driver/audit/SystemReading.h). Empty when not given.
  std::string m_AuditRead;
  // --start-at=TIME: the terminals attach and prepare, then the run starts
  // at this wall-clock time, in ms since 1970 UTC (0 when not given), so
  // that drivers given the same time share their phases and points. The
  // text as given is kept for the result.
  int64_t m_StartAtUnixMs = 0;
  std::string m_StartAtText;
  // --progress=auto|on|off: a progress line on standard error after every
  // measurement point (driver/output/ProgressLine.h); auto: when standard
  // error is a terminal.
  ObserveMode m_Progress = kObserveAuto;
  // --engine-readings=auto|on|off: the engine's and the machine's side of
  // every point (driver/observe/RunObserver.h).
  ObserveMode m_EngineReadings = kObserveAuto;
  // --metrics=ADDRESS:PORT: the figures served on GET /metrics while the
  // run goes on (driver/output/MetricsEndpoint.h); empty for none.
  std::string m_Metrics;
  // --new-order-isolation=read-committed|protected-items: how New-Order
  // runs, when given; otherwise the mode's own way (RulesOf).
  bool m_NewOrderIsolationGiven = false;
  NewOrderIsolation m_NewOrderIsolation = kNewOrderReadCommitted;
  // --delivery-isolation=read-committed|protected-new-orders: the same for
  // Delivery.
  bool m_DeliveryIsolationGiven = false;
  DeliveryIsolation m_DeliveryIsolation = kDeliveryReadCommitted;
  // --cpus=LIST: the processors the process runs on, placed before any
  // other thread starts (common/CpuPlacement.h); empty when not given.
  std::vector<int> m_Cpus;
};

// The rules the run's transactions follow: the standard mode's
// (StandardRules) with --standard and with --acid, the back-to-back mode's
// otherwise, with the New-Order isolation of --new-order-isolation and the
// Delivery isolation of --delivery-isolation if given.
ProfileRules RulesOf(const Config& config);

// A start time as --start-at takes it: UTC in ISO 8601 with a Z, to the
// second or the millisecond (2026-12-24T22:30:00Z, 2026-12-24T22:30:00.250Z).
// False when text is anything else or no such date exists.
bool ParseStartTime(const char* text, int64_t* unixMs);

// The terminals of the run: -T, or in a standard-paced run without -T its
// home warehouses times the terminals per warehouse.
int64_t TerminalsOf(const Config& config);

// The first and last home warehouse of the run's terminals: the slice of
// --home-warehouses, or -w to -W.
int64_t FirstHomeWarehouse(const Config& config);
int64_t LastHomeWarehouse(const Config& config);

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
// without changing them; they are declared once, in the table of Config.cpp
// (common/LongOptions.h), with their help, which PrintUsage prints. The ms
// options (--run-ms, --rampup-ms, --interval-ms) set -R, -r and -i in
// milliseconds; the last one given of a pair wins. The options of a
// standard-paced run are refused without --standard (CheckConfig).
bool ParseCommandLine(Config* config, int argc, const char* const* argv, int* status);

// Prints the usage text, with the fixed defaults, one line per LogMessage.
void PrintUsage();

// True when the controller can run with config. Otherwise false with one
// line, ending in a line feed, saying what is refused in *diag.
// threadLimit is the number of threads the process may have (RLIMIT_NPROC),
// or a negative value for no limit.
bool CheckConfig(const Config& config, int64_t threadLimit, Diag* diag);
bool CheckConfig(const Config& config, Diag* diag);

// False, with the line that refuses it in *diag, when config has a start
// time (--start-at) that is not after nowUnixMs, or more than a day
// (kMaxStartAheadMs) after it.
bool CheckStartTime(const Config& config, int64_t nowUnixMs, Diag* diag);

// The process's thread limit as CheckConfig takes it.
int64_t ProcessThreadLimit();

#endif  // TPCC_DRIVER_CONFIG_H_
