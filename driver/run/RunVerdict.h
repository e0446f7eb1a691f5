// RunVerdict: what a run came to, drawn from the facts the controller
// gathered (RunOutcome), in one order that the console's "Run verdict: ..."
// line, the result document and the exit status all follow. Every reason that
// applies is named, worst first; the first one gives the status:
//
//   audit failed                      6  the database does not match the
//                                        driver's counts, or the audit could
//                                        not read it
//   interrupted by SIGINT, ...        128 plus the signal's number
//   every terminal ended early        5
//   nothing measured                  4
//   too many failures                 3  more than 1 % of the attempts failed
//   terminals that never attached     3  some of them; none at all is the 5
//   terminal time lost                3  more than 1 % of the terminals'
//                                        measured time without an attachment
//   terminals stalled                 3  more than 1 % of the terminals'
//                                        measured time in stalled calls
//                                        (driver/run/StallWatch.h)
//   side files incomplete             7  --transaction-log, --delivery-file
//   result file not written           7  --result (known before the report
//                                        is printed: the entry point writes
//                                        the result first)
// A run stopped early measured little or nothing by its nature: "nothing
// measured" is named only for a run that was not stopped.
//
// Pure logic, any thread.
#ifndef TPCC_DRIVER_RUN_VERDICT_H_
#define TPCC_DRIVER_RUN_VERDICT_H_

#include <cstdint>
#include <string>
#include <vector>

// The reasons, in the order in which their statuses prevail.
enum RunVerdict {
  kRunAuditFailed,
  kRunInterrupted,
  kRunTerminalsEnded,
  kRunNothingMeasured,
  kRunTooManyFailures,
  kRunTerminalsNeverAttached,
  kRunTerminalTimeLost,
  kRunTerminalsStalled,
  kRunSideFilesIncomplete,
  kRunResultNotWritten,
  kRunCompleted,  // none of the above
};

constexpr int kStatusTooManyFailures = 3;
constexpr int kStatusNothingMeasured = 4;
constexpr int kStatusTerminalsEnded = 5;
constexpr int kStatusAuditFailed = 6;
constexpr int kStatusFileNotWritten = 7;

// Shares of the attempts failed and of the terminals' time lost above which
// a run fails: 1 %.
constexpr uint64_t kFailurePercentLimit = 1;

// The facts a verdict is drawn from.
struct RunOutcome {
  int m_StopSignal = 0;           // stopped the run before its end; 0 when none did
  bool m_TerminalsEnded = false;  // every terminal ended before the end of the run
  bool m_Measured = false;        // the measurement interval began
  uint64_t m_Attempted = 0;       // transactions of the measurement interval
  uint64_t m_Failed = 0;
  uint32_t m_Terminals = 0;      // started
  uint32_t m_NeverAttached = 0;  // of those, never attached and prepared
  uint64_t m_TerminalMs = 0;     // the running terminals' time in the measurement interval
  uint64_t m_LostMs = 0;         // of it, without an attachment
  uint64_t m_StalledMs = 0;      // of it, in stalled calls
  uint32_t m_StallMs = 0;        // a call longer than this was a stall
  bool m_AuditMismatch = false;  // the database does not match the driver's counts
  bool m_AuditNotRead = false;   // the audit could not read the database
  std::string m_AuditReason;     // why not, one line
  std::vector<std::string> m_IncompleteFiles;  // the options of side files not written whole
  std::string m_ResultError;  // why --result could not be written, one line; empty when it was
};

// The reasons that apply, worst first; empty for a completed run.
std::vector<RunVerdict> RunReasons(const RunOutcome& outcome);

// The first reason, kRunCompleted when there is none.
RunVerdict FirstReason(const RunOutcome& outcome);

// The exit status: the first reason's, 0 for a completed run.
int RunExitStatus(const RunOutcome& outcome);

// "interrupted by SIGTERM; audit failed (...)": every reason as the console
// says it, joined by "; ", or "completed".
std::string RunVerdictText(const RunOutcome& outcome);

// The result's one word ("completed", "interrupted", ...) and its reasons,
// one sentence each.
const char* RunVerdictWord(const RunOutcome& outcome);
std::vector<std::string> RunVerdictSentences(const RunOutcome& outcome, double stopTimeS);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string SignalName(int signal);

// The share in percent, 0 for an empty whole.
double SharePercent(uint64_t part, uint64_t whole);

#endif  // TPCC_DRIVER_RUN_VERDICT_H_
