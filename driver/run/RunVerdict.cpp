/*
 * Turns the facts in a RunOutcome into the run's verdict, given as an exit status, a console text,
 * a single word and full sentences. Applies tests one reason, and RunReasons runs it over the
 * enumerators in their declared order, which is the order of severity. FirstReason takes the front
 * of that list for the status and the word, while the text and the sentences walk the whole list.
 * Nothing is kept between calls, so a fact set later, such as m_ResultError, shows in the next
 * call.
 */
#include "driver/run/RunVerdict.h"

#include <csignal>
#include <cstdio>

namespace {

// The percentage tests multiply both sides instead of dividing, which keeps them in integers and
// needs no guard against a whole of zero. With 1000 attempted, 10 failed gives 1000 > 1000 and the
// reason does not apply; 11 failed gives 1100 > 1000 and it does.
bool Applies(RunVerdict reason, const RunOutcome& o) {
  switch (reason) {
    case kRunAuditFailed: return o.m_AuditMismatch || o.m_AuditNotRead;
    case kRunInterrupted: return o.m_StopSignal != 0;
    case kRunTerminalsEnded: return o.m_TerminalsEnded;
    case kRunNothingMeasured:
      // A stop signal or the early end of the terminals already explains an empty interval, so
      // either one keeps this reason out. An audit failure does not, and both are then named.
      return o.m_StopSignal == 0 && !o.m_TerminalsEnded && (!o.m_Measured || o.m_Attempted == 0);
    case kRunTooManyFailures: return o.m_Failed * 100 > o.m_Attempted * kFailurePercentLimit;
    case kRunTerminalsNeverAttached:
      // None attached at all is "every terminal ended early".
      return o.m_NeverAttached > 0 && o.m_NeverAttached < o.m_Terminals;
    case kRunTerminalTimeLost: return o.m_LostMs * 100 > o.m_TerminalMs * kFailurePercentLimit;
    case kRunTerminalsStalled:
      return o.m_StalledMs * 100 > o.m_TerminalMs * kFailurePercentLimit;
    case kRunSideFilesIncomplete: return !o.m_IncompleteFiles.empty();
    case kRunResultNotWritten: return !o.m_ResultError.empty();
    case kRunCompleted: return false;
  }
  return false;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  // The separator goes in front of a name once there is text, so a single name stands alone and an
  // empty list gives an empty string.
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<RunVerdict> RunReasons(const RunOutcome& outcome) {
  std::vector<RunVerdict> reasons;
  // The loop relies on consecutive enumerators with kRunCompleted last. A new reason must be
  // declared before kRunCompleted, at the rank its status should take, and needs a case in Applies
  // and in each switch over the reasons below.
  for (int r = kRunAuditFailed; r < kRunCompleted; r++)
    if (Applies(static_cast<RunVerdict>(r), outcome)) reasons.push_back(static_cast<RunVerdict>(r));
  return reasons;
}

RunVerdict FirstReason(const RunOutcome& outcome) {
  const std::vector<RunVerdict> reasons = RunReasons(outcome);
  return reasons.empty() ? kRunCompleted : reasons.front();
}

int RunExitStatus(const RunOutcome& outcome) {
  switch (FirstReason(outcome)) {
    case kRunAuditFailed: return kStatusAuditFailed;
    // Follows the shell's convention for a process ended by a signal: SIGTERM, number 15, gives
    // 143.
    case kRunInterrupted: return 128 + outcome.m_StopSignal;
    case kRunTerminalsEnded: return kStatusTerminalsEnded;
    case kRunNothingMeasured: return kStatusNothingMeasured;
    case kRunTooManyFailures:
    case kRunTerminalsNeverAttached:
    case kRunTerminalTimeLost:
    case kRunTerminalsStalled: return kStatusTooManyFailures;
    case kRunSideFilesIncomplete:
    case kRunResultNotWritten: return kStatusFileNotWritten;
    case kRunCompleted: return 0;
  }
  return 0;
}

std::string RunVerdictText(const RunOutcome& o) {
  std::string text;
  // snprintf cuts a longer reason to 199 characters, so a long error text or list of names cannot
  // overrun the buffer.
  char line[200];
  for (RunVerdict reason : RunReasons(o)) {
    switch (reason) {
      case kRunAuditFailed:
        // When both audit flags are set, the mismatch is the one named, here and in
        // RunVerdictSentences.
        snprintf(line, sizeof(line), "audit failed (%s)",
                 o.m_AuditMismatch ? "the database does not match the driver's counts"
                                   : "the audit could not read the database");
        break;
      case kRunInterrupted:
        // The string from SignalName is a temporary that lives until the snprintf call has
        // finished, so its c_str pointer is valid for the call.
        snprintf(line, sizeof(line), "interrupted by %s", SignalName(o.m_StopSignal).c_str());
        break;
      case kRunTerminalsEnded: snprintf(line, sizeof(line), "every terminal ended early"); break;
      case kRunNothingMeasured: snprintf(line, sizeof(line), "nothing measured"); break;
      case kRunTooManyFailures:
        snprintf(line, sizeof(line), "too many failures (more than 1 %% of those attempted)");
        break;
      case kRunTerminalsNeverAttached:
        snprintf(line, sizeof(line), "%u of %u terminals never attached", o.m_NeverAttached,
                 o.m_Terminals);
        break;
      case kRunTerminalTimeLost:
        snprintf(line, sizeof(line),
                 "terminal time lost (more than 1 %% of the terminals' measured time without an "
                 "attachment)");
        break;
      case kRunTerminalsStalled:
        snprintf(line, sizeof(line),
                 "terminals stalled (more than 1 %% of the terminals' measured time in calls "
                 "beyond %.2f s)",
                 o.m_StallMs / 1000.0);
        break;
      case kRunSideFilesIncomplete:
        snprintf(line, sizeof(line), "side files incomplete (%s)",
                 Joined(o.m_IncompleteFiles).c_str());
        break;
      case kRunResultNotWritten:
        snprintf(line, sizeof(line), "result file not written (%s)", o.m_ResultError.c_str());
        break;
      // RunReasons does not return kRunCompleted, so line has been written by the time it is
      // appended below.
      case kRunCompleted: break;
    }
    text += (text.empty() ? "" : "; ") + std::string(line);
  }
  return text.empty() ? "completed" : text;
}

const char* RunVerdictWord(const RunOutcome& outcome) {
  switch (FirstReason(outcome)) {
    case kRunAuditFailed: return "audit_failed";
    case kRunInterrupted: return "interrupted";
    case kRunTerminalsEnded: return "terminals_ended";
    case kRunNothingMeasured: return "nothing_measured";
    case kRunTooManyFailures: return "too_many_failures";
    case kRunTerminalsNeverAttached: return "terminals_never_attached";
    case kRunTerminalTimeLost: return "terminal_time_lost";
    case kRunTerminalsStalled: return "terminals_stalled";
    case kRunSideFilesIncomplete: return "side_files_incomplete";
    case kRunResultNotWritten: return "result_not_written";
    case kRunCompleted: return "completed";
  }
  return "completed";
}

// Works like RunVerdictText but keeps the reasons apart and adds measured shares and error texts.
// stopTimeS goes into the sentence of an interrupted run and is ignored otherwise.
std::vector<std::string> RunVerdictSentences(const RunOutcome& o, double stopTimeS) {
  std::vector<std::string> sentences;
  char line[400];
  for (RunVerdict reason : RunReasons(o)) {
    switch (reason) {
      case kRunAuditFailed:
        if (o.m_AuditMismatch)
          snprintf(line, sizeof(line), "the database does not match the driver's counts");
        else
          snprintf(line, sizeof(line), "the audit could not read the database: %s",
                   o.m_AuditReason.c_str());
        break;
      case kRunInterrupted:
        snprintf(line, sizeof(line), "stopped by %s at time %.2f",
                 SignalName(o.m_StopSignal).c_str(), stopTimeS);
        break;
      case kRunTerminalsEnded:
        snprintf(line, sizeof(line), "every terminal ended before the end of the run");
        break;
      case kRunNothingMeasured:
        snprintf(line, sizeof(line), "no transaction was attempted in the measurement interval");
        break;
      case kRunTooManyFailures:
        // The share is for display, since Applies has already decided on the exact integers. With
        // 10001 failed of 1000000 the sentence reads 1.00 % and the reason still applies.
        snprintf(line, sizeof(line),
                 "%.2f %% of the transactions attempted failed (more than 1 %%)",
                 SharePercent(o.m_Failed, o.m_Attempted));
        break;
      case kRunTerminalsNeverAttached:
        snprintf(line, sizeof(line), "%u of %u terminals never attached", o.m_NeverAttached,
                 o.m_Terminals);
        break;
      case kRunTerminalTimeLost:
        snprintf(line, sizeof(line),
                 "%.2f %% of the terminals' measured time was lost without an attachment (more "
                 "than 1 %%)",
                 SharePercent(o.m_LostMs, o.m_TerminalMs));
        break;
      case kRunTerminalsStalled:
        snprintf(line, sizeof(line),
                 "%.2f %% of the terminals' measured time was spent in calls beyond %.2f s, "
                 "stalled (more than 1 %%)",
                 SharePercent(o.m_StalledMs, o.m_TerminalMs), o.m_StallMs / 1000.0);
        break;
      case kRunSideFilesIncomplete:
        snprintf(line, sizeof(line), "side files not written whole: %s",
                 Joined(o.m_IncompleteFiles).c_str());
        break;
      case kRunResultNotWritten:
        snprintf(line, sizeof(line), "the result file could not be written: %s",
                 o.m_ResultError.c_str());
        break;
      case kRunCompleted: break;
    }
    sentences.push_back(line);
  }
  return sentences;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal " + std::to_string(signal);
}

// Both numbers become double before the multiplication, so a large part times 100 cannot wrap
// around as it could in 64-bit integers.
double SharePercent(uint64_t part, uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}
