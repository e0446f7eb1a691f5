// Config holds the driver's settings as the command line gives them, with
// their defaults and bounds, and the values derived from them (the run's
// rules, terminals and home warehouses). The switches and long options that
// set them are in driver/run/ConfigOptions.h, the argv loop and the usage
// text in driver/run/CommandLine.h, the checks in driver/run/ConfigCheck.h.
//
// A plain record owned by the entry point for the whole run; the Monitor
// copies what it needs during set-up. Parsed and checked on the main thread
// before any other thread exists.
#ifndef TPCC_DRIVER_CONFIG_H_
#define TPCC_DRIVER_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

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

// Numbers are kept exactly as read times their unit, in 64 bits, so that
// CheckConfig can refuse negative values and values the 32-bit counts and
// clock of the controller cannot hold, instead of letting them wrap. A
// member's name ends in its unit (Ms, Percent); the switch that sets it may
// take another (-R in minutes, -i in seconds), which the usage text names.
// The defaults here are the ones the usage text prints.
struct Config {
  char m_Database[kDatabaseSize] = "DEROZEV.GDB";  // -D
  int64_t m_TerminalCount = 1;                     // -T
  int64_t m_Warehouses = 1;                        // -W
  int64_t m_StartWarehouse = 1;                    // -w, home warehouse of the first terminal
  int64_t m_RunDurationMs = 150 * 60000ll;         // -R, given in minutes, ramp-up included
  int64_t m_RampUpMs = 30 * 60000ll;               // -r, given in minutes
  int64_t m_ReportIntervalMs = 30000;              // -i, given in seconds
  int64_t m_ResponseSteps = 200;                   // -a
  int64_t m_ResponseMaxMs = 20000;                 // -x, given in seconds
  int64_t m_ThinkSteps = 200;                      // -b
  int64_t m_ThinkMaxMs = 20000;                    // -y, given in seconds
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
  double m_SettledRampUpPercent = -1;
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

// The first and last home warehouse of the run's terminals: the slice of
// --home-warehouses, or -w to -W.
inline int64_t FirstHomeWarehouse(const Config& config) {
  return config.m_HomeFirst != 0 ? config.m_HomeFirst : config.m_StartWarehouse;
}
inline int64_t LastHomeWarehouse(const Config& config) {
  return config.m_HomeFirst != 0 ? config.m_HomeLast : config.m_Warehouses;
}

// The terminals of the run: -T, or in a standard-paced run without -T its
// home warehouses times the terminals per warehouse.
inline int64_t TerminalsOf(const Config& config) {
  if (!config.m_Standard || config.m_TerminalsGiven) return config.m_TerminalCount;
  const int64_t homes = LastHomeWarehouse(config) - FirstHomeWarehouse(config) + 1;
  return homes > 0 ? homes * config.m_TerminalsPerWarehouse : 0;
}

// The rules the run's transactions follow: the standard mode's
// (StandardRules) with --standard and with --acid, the back-to-back mode's
// otherwise, with the New-Order isolation of --new-order-isolation and the
// Delivery isolation of --delivery-isolation if given.
inline ProfileRules RulesOf(const Config& config) {
  ProfileRules rules = config.m_Standard || config.m_Acid ? StandardRules() : BackToBackRules();
  if (config.m_NewOrderIsolationGiven) rules.m_NewOrderIsolation = config.m_NewOrderIsolation;
  if (config.m_DeliveryIsolationGiven) rules.m_DeliveryIsolation = config.m_DeliveryIsolation;
  return rules;
}

#endif  // TPCC_DRIVER_CONFIG_H_
