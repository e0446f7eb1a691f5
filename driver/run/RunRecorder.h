// RunRecorder: the one recording step of every transaction a terminal, a
// pooled attachment or a test hands in. A transaction that has ended reaches
// the statistics (driver/stats/Statistics.h), the audit's ledger
// (driver/stats/AuditLedger.h) and the transaction log
// (driver/output/TransactionLog.h) through it, in that order, and its
// failure line is printed unless --failure-lines holds it back.
//
// Owned by the controller, which hands the terminals its functions through
// their TerminalHost. The statistics and the ledger are the controller's and
// must outlive it. The recording functions are called from any thread; the
// log's opening and closing, the cap and the shutdown marks on the
// controller thread while no terminal records, or (Abandon, StartCancelCount)
// at the shutdown.
#ifndef TPCC_DRIVER_RUN_RECORDER_H_
#define TPCC_DRIVER_RUN_RECORDER_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "common/Platform.h"
#include "common/db/DbError.h"
#include "driver/output/TransactionLog.h"
#include "driver/run/FailureLines.h"
#include "driver/stats/AuditLedger.h"
#include "driver/stats/Statistics.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionType.h"

class RunRecorder {
 public:
  RunRecorder(Statistics* statistics, AuditLedger* ledger);
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  // At most cap failure lines per type and SQL code (--failure-lines), -1
  // for no cap.
  void SetFailureLineCap(int64_t cap);
  // The transaction log of --transaction-log, emptied as it opens; false
  // with the reason in *diag. Closing it: false when it was not written
  // whole.
  bool OpenLog(const std::string& path, Diag* diag) { return m_Log.Open(path, diag); }
  bool CloseLog(Diag* diag) { return m_Log.Close(diag); }

  // The recording step of a transaction that has just ended, before its
  // think time (drawn as thinkMs), whatever its outcome: a success goes to
  // the statistics and the audit's ledger (RecordTransaction), a failure is
  // counted (RecordFailure) and its line printed unless --failure-lines holds
  // it back, a commit of unknown outcome is counted for the audit, and the
  // transaction log's line is written, marked measured exactly when the
  // statistics counted the transaction in the measurement interval. error
  // is a failure's text ("SQL CODE = -913\n...") or nullptr. Nothing once
  // Abandon has been called.
  void TransactionEnded(const TransactionRecord& record, TransactionOutcome outcome,
                        uint32_t thinkMs, const char* error);
  // The think time waited in full after a successful transaction of type,
  // counted in the phase in which the wait ended; ignored once the run is
  // stopping.
  void ThinkWaited(TransactionType type, uint32_t thinkMs);

  // One successful transaction, times in ms. Its commit counts in the
  // whole-run commits and the audit's ledger at any time; everything else
  // is ignored once the run is stopping. True when it counts in the
  // measurement interval.
  bool RecordTransaction(const TransactionRecord& record);
  // The same from its times alone, with the think time waited after it
  // (ThinkWaited), for the controller's tests; rolledBack when its profile
  // asked for the rollback.
  void RecordTransaction(TransactionType type, uint32_t keyingMs, uint32_t responseMs,
                         uint32_t thinkMs, bool rolledBack = false);
  // One failed transaction; ignored once the run is stopping. error is the
  // failure's text, grouped by type and SQL code for the result; nullptr
  // when there is none. True when its failure line is to be printed
  // (--failure-lines).
  bool RecordFailure(TransactionType type, const char* error = nullptr);
  // A terminal attached and prepared again after losing its connection.
  void RecordReconnection() { m_Statistics->RecordReconnection(); }
  // A terminal was without an attachment from lostMs to foundMs; the part
  // within the measurement interval counts.
  void RecordLostTime(uint32_t lostMs, uint32_t foundMs) {
    m_Statistics->RecordLostTime(lostMs, foundMs);
  }

  // The line of the failure lines held back since the last call, without a
  // line feed; empty when none was.
  std::string TakeHeldBack();

  // The shutdown: from StartCancelCount on (the terminals' calls are being
  // cancelled) the transactions that end are counted by outcome as well;
  // from Abandon on (calls given up on) nothing is recorded any more.
  void ResetShutdown();
  void StartCancelCount() { m_CancelIssued.store(true); }
  void Abandon() { m_Abandoned.store(true); }
  bool CancelIssued() const { return m_CancelIssued.load(); }
  bool Abandoned() const { return m_Abandoned.load(); }
  uint32_t LateCommitted() const { return m_LateCommitted.load(); }
  uint32_t LateFailed() const { return m_LateFailed.load(); }
  uint32_t LateUnknown() const { return m_LateUnknown.load(); }

 private:
  bool AdmitFailureLine(TransactionType type, const char* error);
  void CountCancelledCall(TransactionOutcome outcome);

  Statistics* const m_Statistics;
  AuditLedger* const m_Ledger;
  Mutex m_LinesLock;  // m_FailureLines
  FailureLines m_FailureLines;
  TransactionLog m_Log;
  std::atomic<bool> m_CancelIssued;
  std::atomic<bool> m_Abandoned;
  std::atomic<uint32_t> m_LateCommitted;
  std::atomic<uint32_t> m_LateFailed;
  std::atomic<uint32_t> m_LateUnknown;
};

#endif  // TPCC_DRIVER_RUN_RECORDER_H_
