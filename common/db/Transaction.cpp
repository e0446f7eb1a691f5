#include "common/db/Transaction.h"

#include "common/db/Statement.h"

bool Transaction::Start(isc_db_handle* db, const TransactionParameters& parameters, Diag* diag,
                        bool* lockTimedOut) {
  Rollback();
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_start_transaction(status, &m_Handle, 1, db, parameters.m_Length, parameters.m_Bytes);
  if (lockTimedOut != nullptr) *lockTimedOut = status[1] == isc_lock_timeout;
  if (CheckStatus(diag, status)) return true;
  m_Handle = 0;
  return false;
}

bool Transaction::Commit(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_commit_transaction(status, &m_Handle);
  if (CheckStatus(diag, status)) return true;
  Rollback();
  return false;
}

bool Transaction::Rollback(Diag* diag) {
  if (m_Handle == 0) return true;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_rollback_transaction(status, &m_Handle);
  // A rollback of a broken attachment may fail; the handle is of no use then.
  const bool ok = status[1] == 0;
  if (!ok && diag != nullptr) CheckStatus(diag, status);
  m_Handle = 0;
  return ok;
}
