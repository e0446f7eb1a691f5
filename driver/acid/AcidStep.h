// AcidStep: a step of an isolation test that may have to wait for another
// session's transaction, run on a thread of its own, and WaitOrFinish, which
// tells from the engine's own state whether it waits.
//
// The test thread starts the step, then calls WaitOrFinish with an observing
// session of its own: the step either finishes (it did not wait) or the
// monitoring tables show its attachment's running statement counting a
// record wait (MON$RECORD_WAITS of the statement's MON$RECORD_STATS, which
// the engine raises before it blocks on another transaction's record). The
// decision never rests on a sleep; the short pause between two readings of
// the monitoring tables only spares the engine. Join, then the step's result.
#ifndef TPCC_DRIVER_ACID_ACID_STEP_H_
#define TPCC_DRIVER_ACID_ACID_STEP_H_

#include <atomic>
#include <functional>
#include <thread>

#include "common/db/DbError.h"
#include "driver/acid/AcidSession.h"

class AcidStep {
 public:
  AcidStep() = default;
  ~AcidStep() { Join(); }
  AcidStep(const AcidStep&) = delete;
  AcidStep& operator=(const AcidStep&) = delete;

  // Runs body(&diag) on a new thread; body uses only its own session.
  void Start(const std::function<bool(Diag*)>& body);
  bool Finished() const { return m_Finished.load(); }
  // Waits for the thread; the body's result, its failure's text in Error().
  bool Join();
  const char* Error() const { return m_Diag.m_Text; }

 private:
  std::thread m_Thread;
  std::atomic<bool> m_Finished{false};
  bool m_Result = false;
  Diag m_Diag = {};
};

// What the step did by the time WaitOrFinish returned.
enum class StepState { kFinished, kWaiting, kUnknown };

// Watches step, whose session's attachment is attachmentId, through
// observer (a session with no open transaction) until it finishes or waits
// in the engine. kUnknown with the text in *diag when the monitoring tables
// could not be read or neither happened within limitMs (a fault of the
// test's own, not a verdict).
//
// A wait on a relation lock (a table another transaction reserved, as
// New-Order reserves ITEM for protected read) raises no record wait. With a
// probe, a step whose statement runs without a record wait also counts as
// waiting when the observer's transaction of probe's parameters (a nowait
// reservation of the relation the step writes) cannot start for a lock
// conflict: the step cannot get the relation either.
StepState WaitOrFinish(AcidSession* observer, int64_t attachmentId, const AcidStep& step,
                       Diag* diag, uint32_t limitMs = 60000,
                       const TransactionParameters* probe = nullptr);

#endif  // TPCC_DRIVER_ACID_ACID_STEP_H_
