/*
 * Sorts each ended transaction by its outcome: a success goes through RecordTransaction to the
 * ledger and the statistics, a failure to the statistics and the failure-line cap.
 * TransactionEnded is the whole path, with the log line and the printed line at its end; the
 * smaller Record functions do parts of it on their own. Two atomic flags change that path at the
 * shutdown: m_CancelIssued adds a count by outcome, m_Abandoned makes it return at once. The
 * failure lines are shared by the recording threads, so each use here takes m_LinesLock.
 */
#include "driver/run/RunRecorder.h"

#include "common/LogMessage.h"

RunRecorder::RunRecorder(Statistics* statistics, AuditLedger* ledger)
    : m_Statistics(statistics), m_Ledger(ledger), m_CancelIssued(false), m_Abandoned(false),
      m_LateCommitted(0), m_LateFailed(0), m_LateUnknown(0) {}

void RunRecorder::SetFailureLineCap(int64_t cap) {
  ScopedLock lock(m_LinesLock);
  m_FailureLines.SetCap(cap);
}

void RunRecorder::RecordTransaction(TransactionType type, uint32_t keyingMs, uint32_t responseMs,
                                    uint32_t thinkMs, bool rolledBack) {
  TransactionRecord record;
  record.m_Type = type;
  record.m_KeyingMs = keyingMs;
  record.m_ResponseMs = responseMs;
  // Widened before the multiplication: 5,000,000 ms is 5,000,000,000 us, more than 32 bits hold.
  record.m_ResponseUs = static_cast<uint64_t>(responseMs) * 1000;
  record.m_RolledBack = rolledBack;
  RecordTransaction(record);
  ThinkWaited(type, thinkMs);
}

bool RunRecorder::RecordTransaction(const TransactionRecord& record) {
  bool measured = false;
  // Added whatever Record answers below, so a commit that arrives while the run is stopping still
  // reaches the audit.
  m_Ledger->Add(record);
  // Stopped: counted in the whole-run commits only.
  return m_Statistics->Record(record, &measured) && measured;
}

bool RunRecorder::RecordFailure(TransactionType type, const char* error) {
  m_Statistics->RecordFailure(type, error);
  return AdmitFailureLine(type, error);
}

bool RunRecorder::AdmitFailureLine(TransactionType type, const char* error) {
  ScopedLock lock(m_LinesLock);
  // A failure without a text is capped under SQL code 0, the code its log line gets too.
  return m_FailureLines.Admit(type, error != nullptr ? SqlCodeOf(error) : 0);
}

std::string RunRecorder::TakeHeldBack() {
  ScopedLock lock(m_LinesLock);
  return m_FailureLines.TakeHeldBack();
}

void RunRecorder::TransactionEnded(const TransactionRecord& record, TransactionOutcome outcome,
                                   uint32_t thinkMs, const char* error) {
  // Given up on: the report is out, nothing may touch it any more.
  if (m_Abandoned.load(std::memory_order_relaxed)) return;
  if (m_CancelIssued.load(std::memory_order_relaxed)) CountCancelledCall(outcome);
  const bool failed = outcome == kOutcomeFailed || outcome == kOutcomeUnknown;
  bool measured = false;
  bool printLine = false;
  if (failed) {
    // The server may have committed it before the answer was lost with the
    // attachment: the audit must allow for it.
    if (outcome == kOutcomeUnknown) {
      m_Statistics->RecordUnknownCommit(record.m_Type);
      m_Ledger->AddUnknown(record);
    }
    // The statistics are called directly because RecordFailure returns whether to print the line,
    // while the log also needs to know whether the failure was measured.
    measured = m_Statistics->RecordFailure(record.m_Type, error);
    printLine = AdmitFailureLine(record.m_Type, error);
  } else {
    measured = RecordTransaction(record);
  }
  // Written outside the statistics lock: the write(2) is the log's own.
  if (m_Log.IsOpen())
    m_Log.Write(record, outcome, thinkMs, error != nullptr ? SqlCodeOf(error) : 0, measured);
  if (printLine)
    LogMessage("Terminal %d (thread %d) '%s' transaction failure, %s\n", record.m_Warehouse,
               record.m_Thread, g_TransactionInfo[record.m_Type].m_Name,
               error != nullptr ? error : "");
}

void RunRecorder::ThinkWaited(TransactionType type, uint32_t thinkMs) {
  m_Statistics->RecordThink(type, thinkMs);
}

void RunRecorder::ResetShutdown() {
  m_CancelIssued.store(false);
  m_LateCommitted.store(0);
  m_LateFailed.store(0);
  m_LateUnknown.store(0);
  m_Abandoned.store(false);
}

void RunRecorder::CountCancelledCall(TransactionOutcome outcome) {
  switch (outcome) {
    case kOutcomeFailed: m_LateFailed.fetch_add(1); break;
    case kOutcomeUnknown: m_LateUnknown.fetch_add(1); break;
    // Every outcome other than failed or unknown counts as committed, the same split
    // TransactionEnded makes.
    default: m_LateCommitted.fetch_add(1); break;
  }
}
