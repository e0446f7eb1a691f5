/*
 * Checks how the outcome of a run becomes an exit status, a one-line text, a single word and a
 * list of sentences. Each case starts from the same completed run, changes a few fields and
 * compares the results, so that they cannot drift apart. Where several reasons hold, the worst
 * comes first in the text and also gives the status and the word. Worst is a fixed ranking and not
 * the highest number: 3 for failures wins over 7 for side files.
 */
#include "driver/run/RunVerdict.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// A run that completed: measured, 1000 attempts, four terminals all the way.
RunOutcome Completed() {
  // Round figures put the 1 % limits on whole numbers: 10 of 1000 attempts, and 2400 of the 240000
  // ms that four terminals have in a minute. The cases below sit on each limit, which still
  // passes, and one above it, which does not.
  RunOutcome o;
  o.m_Measured = true;
  o.m_Attempted = 1000;
  o.m_Terminals = 4;
  o.m_TerminalMs = 4 * 60000;
  return o;
}

TEST(RunVerdictTest, EveryReasonIsNamedAndTheWorstGivesTheStatus) {
  static const struct {
    const char* m_Name;
    // The lambdas capture nothing, so they convert to plain function pointers and the table needs
    // no std::function.
    void (*m_Change)(RunOutcome*);
    int m_Status;
    const char* m_Text;
    const char* m_Word;
  } kCases[] = {
      {"completed", [](RunOutcome*) {}, 0, "completed", "completed"},
      {"1 % failed", [](RunOutcome* o) { o->m_Failed = 10; }, 0, "completed", "completed"},
      {"more than 1 % failed", [](RunOutcome* o) { o->m_Failed = 11; }, 3,
       "too many failures (more than 1 % of those attempted)", "too_many_failures"},
      {"interrupted, and the audit found a mismatch",
       [](RunOutcome* o) {
         // A signal alone gives 128 plus its number, as SIGHUP (1) gives 129 and SIGINT (2) gives
         // 130 below. The audit's 6 still wins, and the interruption is only named after it.
         o->m_StopSignal = SIGTERM;
         o->m_AuditMismatch = true;
       },
       6, "audit failed (the database does not match the driver's counts); interrupted by SIGTERM",
       "audit_failed"},
      {"too many failures, and the audit could not read the database",
       [](RunOutcome* o) {
         o->m_Failed = 500;
         o->m_AuditNotRead = true;
       },
       6,
       "audit failed (the audit could not read the database); too many failures (more than 1 % "
       "of those attempted)",
       "audit_failed"},
      {"hung up", [](RunOutcome* o) { o->m_StopSignal = SIGHUP; }, 129, "interrupted by SIGHUP",
       "interrupted"},
      // Stopped in the ramp-up: the stop says why nothing was measured.
      {"interrupted before the measurement",
       [](RunOutcome* o) {
         o->m_StopSignal = SIGINT;
         o->m_Measured = false;
         o->m_Attempted = 0;
       },
       130, "interrupted by SIGINT", "interrupted"},
      {"nothing measured",
       [](RunOutcome* o) {
         // m_Measured stays true here: an interval without a single attempt counts as nothing
         // measured too. Its 4 wins over the 7 of the side file.
         o->m_Attempted = 0;
         o->m_IncompleteFiles = {"--transaction-log"};
       },
       4, "nothing measured; side files incomplete (--transaction-log)", "nothing_measured"},
      {"some terminals never attached", [](RunOutcome* o) { o->m_NeverAttached = 1; }, 3,
       "1 of 4 terminals never attached", "terminals_never_attached"},
      // None attached: every terminal ended, which says it.
      {"no terminal attached",
       [](RunOutcome* o) {
         o->m_NeverAttached = 4;
         o->m_TerminalsEnded = true;
       },
       5, "every terminal ended early", "terminals_ended"},
      {"1 % of the terminals' time lost", [](RunOutcome* o) { o->m_LostMs = 2400; }, 0,
       "completed", "completed"},
      {"more than 1 % of the terminals' time lost", [](RunOutcome* o) { o->m_LostMs = 2401; }, 3,
       "terminal time lost (more than 1 % of the terminals' measured time without an "
       "attachment)",
       "terminal_time_lost"},
      {"1 % of the terminals' time stalled",
       [](RunOutcome* o) {
         o->m_StalledMs = 2400;
         // The stall limit in ms only appears in the text, as 5.00 s; the verdict depends on the
         // stalled time's share.
         o->m_StallMs = 5000;
       },
       0, "completed", "completed"},
      {"more than 1 % of the terminals' time stalled",
       [](RunOutcome* o) {
         o->m_StalledMs = 2401;
         o->m_StallMs = 5000;
       },
       3, "terminals stalled (more than 1 % of the terminals' measured time in calls beyond 5.00 s)",
       "terminals_stalled"},
      {"side files incomplete",
       [](RunOutcome* o) { o->m_IncompleteFiles = {"--transaction-log", "--delivery-file"}; }, 7,
       "side files incomplete (--transaction-log, --delivery-file)", "side_files_incomplete"},
      {"failures and a side file",
       [](RunOutcome* o) {
         o->m_Failed = 20;
         o->m_IncompleteFiles = {"--delivery-file"};
       },
       3, "too many failures (more than 1 % of those attempted); side files incomplete "
          "(--delivery-file)",
       "too_many_failures"},
      {"the result not written",
       [](RunOutcome* o) { o->m_ResultError = "cannot write /r/x.json: No space left on device"; },
       7, "result file not written (cannot write /r/x.json: No space left on device)",
       "result_not_written"},
      {"a lost transaction log line and the result not written",
       [](RunOutcome* o) {
         // Both reasons have status 7, so the order of the text decides the word: side files come
         // before the result file.
         o->m_IncompleteFiles = {"--transaction-log"};
         o->m_ResultError = "r.json is a folder";
       },
       7, "side files incomplete (--transaction-log); result file not written (r.json is a folder)",
       "side_files_incomplete"},
  };
  for (const auto& c : kCases) {
    // A fresh outcome for each case keeps one case's changes out of the next.
    RunOutcome outcome = Completed();
    c.m_Change(&outcome);
    EXPECT_EQ(c.m_Status, RunExitStatus(outcome)) << c.m_Name;
    EXPECT_EQ(c.m_Text, RunVerdictText(outcome)) << c.m_Name;
    EXPECT_STREQ(c.m_Word, RunVerdictWord(outcome)) << c.m_Name;
    // One sentence per reason, so a reason added without its sentence fails here.
    EXPECT_EQ(RunReasons(outcome).size(), RunVerdictSentences(outcome, 0).size()) << c.m_Name;
  }
}

TEST(RunVerdictTest, SentencesOfTheResult) {
  RunOutcome o = Completed();
  o.m_StopSignal = SIGTERM;
  o.m_AuditNotRead = true;
  // The sentence appends this detail after a colon, while the one-line text of the cases above has
  // only the general reason. The order is again worst first, whatever order the fields are set in.
  o.m_AuditReason = "the end could not be read: SQL CODE = -902";
  o.m_NeverAttached = 1;
  const std::vector<std::string> expected = {
      "the audit could not read the database: the end could not be read: SQL CODE = -902",
      "stopped by SIGTERM at time 0.00", "1 of 4 terminals never attached"};
  EXPECT_EQ(expected, RunVerdictSentences(o, 0));
}

}  // namespace
