/*
 * Binds one attachment to its statements and mirrors the attachment's handle in an atomic, the
 * only member CancelCall reads from another thread. Attach publishes the handle once it has
 * succeeded, and both Prepare forms share PrepareRange.
 */
#include "driver/profiles/Session.h"

#include "common/db/Attachment.h"
#include "common/db/Transaction.h"

Session::Session() : m_Attached(0) {
  for (int id = 0; id < kStatementCount; id++)
    m_Statements[id].Init(m_Db.Handle(), &g_Statements[id]);
}

Session::~Session() { Detach(); }

bool Session::Attach(const char* database, Mutex* lock, const std::function<bool()>& refuse,
                     Diag* diag, bool* connectionLost) {
  m_Attached.store(0);
  if (!m_Db.Attach(database, diag, lock, refuse, connectionLost)) return false;
  m_Attached.store(*m_Db.Handle());
  return true;
}

bool Session::Prepare(Diag* diag) { return PrepareRange(diag, 0, kStatementCount); }

bool Session::Prepare(Diag* diag, StatementId id) { return PrepareRange(diag, id, id + 1); }

bool Session::PrepareRange(Diag* diag, int first, int last) {
  Transaction txn;
  if (!txn.Start(m_Db.Handle(), kReadCommittedWrite, diag)) return false;
  bool all = true;
  // Prepare stands left of && so that an earlier failure does not skip the remaining statements.
  for (int id = first; id < last; id++) all = m_Statements[id].Prepare(diag, txn.Handle()) && all;
  return txn.Commit(diag) && all;
}

void Session::Detach() {
  // Cleared before the detach, so a CancelCall that loads it from here on returns without calling
  // the library.
  m_Attached.store(0);
  m_Db.Detach();
}

bool Session::Alive() { return AttachmentAlive(m_Db.Handle()); }

void Session::CancelCall() {
  isc_db_handle db = m_Attached.load();
  if (db == 0) return;
  // A handle detached meanwhile is refused by the client library.
  ISC_STATUS status[ISC_STATUS_LENGTH];
  fb_cancel_operation(status, &db, fb_cancel_raise);
}
