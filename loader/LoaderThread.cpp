#include "loader/LoaderThread.h"

#include "loader/LoadResult.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderStatus.h"
#include "loader/StoreRequests.h"
#include "common/db/Attachment.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

Mutex g_AttachLock;

void LoaderThread(void* argument) {
  LoaderJob* job = static_cast<LoaderJob*>(argument);
  ISC_STATUS_ARRAY isc_status = {0};
  // The transaction ends before the attachment: declared after it.
  Attachment db;
  Transaction tr;
  int16_t result = 0;
  bool committed = false;
  SetCurrentPart(job->m_Part);

  {
    ScopedLock lock(g_AttachLock);
    db.Attach(g_Settings->m_Database, isc_status);
  }
  if (!StatusOk(isc_status)) {
    StopGroup();
    job->m_Failed = true;
    return;
  }

  tr.Start(db.Handle(), kLoaderWrite, isc_status);
  SQLCODE = isc_sqlcode(isc_status);
  if (StatusOk(isc_status)) {
    result = job->m_Entry->m_Routine(*db.Handle(), *tr.Handle());
    // The store requests still run; they send their last rows and end
    // before the commit.
    const StoreRequest* failed = nullptr;
    if (result != 0 && !EndStoreRequests(isc_status, &failed)) {
      StatusOk(isc_status);
      NoteRowsNotStored(LoadTableIndexOfRelation(failed->Desc().m_Relation), failed->SentRows());
      result = 0;
    }
    if (result == 0) {
      ISC_STATUS_ARRAY ignored = {0};
      EndStoreRequests(ignored);
    }
    if (result != 0) {
      tr.Commit(isc_status);
    } else {
      tr.Rollback(isc_status);
    }
    committed = StatusOk(isc_status) && result != 0;
  }

  {
    ScopedLock lock(g_AttachLock);
    db.Detach(isc_status);
  }
  StatusOk(isc_status);
  if (db.IsAttached()) {
    // A detach refused beside a transaction whose commit failed: reported
    // above; the transaction is rolled back and the attachment let go.
    tr.Rollback();
    ScopedLock lock(g_AttachLock);
    db.Detach();
  }
  // Any failure reported, also after the commit, means the group's tables
  // are incomplete.
  job->m_Failed = !committed || FailuresReported() != 0;
  if (job->m_Failed) StopGroup();
}
