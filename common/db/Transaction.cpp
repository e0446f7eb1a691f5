/*
 * Runs each step through the client library in its status-vector form; the Diag forms wrap those
 * with a local vector and have CheckStatus turn a failure into text. Success is a zero in
 * status[1]. The steps share m_Handle, where zero means nothing is open, so a rollback may follow
 * any of them.
 */
#include "common/db/Transaction.h"

#include "common/db/Statement.h"

bool Transaction::Start(isc_db_handle* db, const TransactionParameters& parameters, Diag* diag,
                        bool* lockTimedOut) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  const bool started = Start(db, parameters, status);
  if (lockTimedOut != nullptr) *lockTimedOut = !started && status[1] == isc_lock_timeout;
  return started || CheckStatus(diag, status);
}

bool Transaction::Start(isc_db_handle* db, const TransactionParameters& parameters,
                        ISC_STATUS* status) {
  Rollback();
  isc_start_transaction(status, &m_Handle, 1, db, parameters.m_Length, parameters.m_Bytes);
  if (status[1] == 0) return true;
  m_Handle = 0;
  return false;
}

bool Transaction::Commit(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (Commit(status)) return true;
  CheckStatus(diag, status);
  // The commit's text is already in *diag; this rollback fills its own vector, so its failure goes
  // unreported.
  Rollback();
  return false;
}

bool Transaction::Commit(ISC_STATUS* status) {
  isc_commit_transaction(status, &m_Handle);
  return status[1] == 0;
}

bool Transaction::Rollback(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  const bool ok = Rollback(status);
  if (!ok && diag != nullptr) CheckStatus(diag, status);
  return ok;
}

bool Transaction::Rollback(ISC_STATUS* status) {
  // Callers read status[1] even when no library call is made below.
  status[0] = isc_arg_gds;
  status[1] = 0;
  status[2] = isc_arg_end;
  if (m_Handle == 0) return true;
  isc_rollback_transaction(status, &m_Handle);
  // A rollback of a broken attachment may fail; the handle is of no use then.
  m_Handle = 0;
  return status[1] == 0;
}
