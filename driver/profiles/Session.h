// Session: one attachment of the driver with its prepared statements, the
// unit that the five profiles (driver/profiles/Profiles.h) run over. A
// terminal, a delivery worker and the bound benchmark client each own one.
//
// Used on its owner's thread only, but for CancelCall. The destructor detaches, so no path of an
// owner leaves an attachment behind; the statement handles die with the
// detach. Calling order: Attach, then Prepare (all statements or one); the
// statements are usable until Detach. A lost attachment is replaced by
// Detach, Attach and Prepare again.
#ifndef TPCC_DRIVER_SESSION_H_
#define TPCC_DRIVER_SESSION_H_

#include <ibase.h>

#include <atomic>
#include <functional>

#include "common/Platform.h"
#include "common/db/Attachment.h"
#include "common/db/DbError.h"
#include "common/db/Statement.h"
#include "driver/profiles/Statements.h"

class Session {
 public:
  // Not attached; each statement is described by g_Statements.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Attaches to database, holding *lock (when given) around the call; no
  // attach is made when refuse() is true under the lock. False with the
  // failure's text in *diag (empty when refused); nothing attached then.
  // *connectionLost as for AttachDatabase (common/db/Attachment.h).
  bool Attach(const char* database, Mutex* lock, const std::function<bool()>& refuse, Diag* diag,
              bool* connectionLost = nullptr);

  // Prepares every statement of g_Statements in one short transaction of
  // their own (read committed, kReadCommittedWrite). Every one is attempted;
  // true only when all were prepared, otherwise *diag holds the text of the
  // last failure.
  bool Prepare(Diag* diag);
  // The same for the one statement id.
  bool Prepare(Diag* diag, StatementId id);

  // Detaches, whatever state the attachment is in.
  void Detach();
  // True while the attachment answers a ping.
  bool Alive();
  // From any thread: cancels the database call the owner is in, if any; the
  // call fails with "operation was cancelled". A call begun after it is not
  // touched. Nothing when not attached.
  void CancelCall();

  isc_db_handle* Db() { return m_Db.Handle(); }
  Statement& Get(StatementId id) { return m_Statements[id]; }
  const Statement& Get(StatementId id) const { return m_Statements[id]; }

 private:
  bool PrepareRange(Diag* diag, int first, int last);

  Attachment m_Db;
  // m_Db's handle while attached, for CancelCall from another thread.
  std::atomic<isc_db_handle> m_Attached;
  Statement m_Statements[kStatementCount];
};

#endif  // TPCC_DRIVER_SESSION_H_
