/*
 * Runs one loader job from attach to detach. The routine stores its rows in a single transaction,
 * the store requests are then ended, and only if both succeed is the transaction committed. The
 * job's outcome combines that commit with the thread's failure count, so a failed detach also
 * marks it failed.
 */
#include "loader/LoaderThread.h"

#include "loader/LoadResult.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderStatus.h"
#include "loader/StoreRequests.h"
#include "common/db/TransactionParameters.h"

Mutex g_AttachLock;

void LoaderThread(void* argument) {
  LoaderJob* job = static_cast<LoaderJob*>(argument);
  ISC_STATUS_ARRAY isc_status = {0};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  int16_t result = 0;
  bool committed = false;
  SetCurrentPart(job->m_Part);

  {
    ScopedLock lock(g_AttachLock);
    isc_attach_database(isc_status, 0, g_Settings->m_Database, &db, 0, nullptr);
  }
  if (!StatusOk(isc_status)) {
    StopGroup();
    job->m_Failed = true;
    return;
  }

  isc_start_transaction(isc_status, &tr, 1, &db, kLoaderWrite.m_Length,
                        kLoaderWrite.m_Bytes);
  SQLCODE = isc_sqlcode(isc_status);
  if (StatusOk(isc_status)) {
    result = job->m_Entry->m_Routine(db, tr);
    // The store requests still run; they send their last rows and end
    // before the commit.
    const StoreRequest* failed = nullptr;
    if (result != 0 && !EndStoreRequests(isc_status, &failed)) {
      StatusOk(isc_status);
      NoteRowsNotStored(LoadTableIndexOfRelation(failed->Desc().m_Relation), failed->SentRows());
      result = 0;
    }
    if (result == 0) {
      // After a failure the requests are ended before the rollback; errors from this go to a
      // vector of their own and are neither printed nor counted.
      ISC_STATUS_ARRAY ignored = {0};
      EndStoreRequests(ignored);
    }
    if (result != 0) {
      isc_commit_transaction(isc_status, &tr);
    } else {
      isc_rollback_transaction(isc_status, &tr);
    }
    // StatusOk stands first so that a failed rollback is reported too, although result is already
    // 0.
    committed = StatusOk(isc_status) && result != 0;
  }

  {
    ScopedLock lock(g_AttachLock);
    isc_detach_database(isc_status, &db);
  }
  StatusOk(isc_status);
  // Any failure reported, also after the commit, means the group's tables
  // are incomplete.
  job->m_Failed = !committed || FailuresReported() != 0;
  if (job->m_Failed) StopGroup();
}
