// Attachment: one attachment handle that detaches itself, and the attach,
// liveness and reconnection steps that every thread with an attachment of
// its own shares (the terminals, the delivery workers, the kit's readings and
// tools), so that all attach, notice a lost connection and attach again in
// one way.
//
// Each function works on the caller's own handle on the caller's thread.
// RetryWithBackOff sleeps between attempts in short steps and asks stopping
// at every step, so that a stopping run ends a reconnection within one step.
#ifndef TPCC_DRIVER_ATTACHMENT_H_
#define TPCC_DRIVER_ATTACHMENT_H_

#include <ibase.h>

#include <functional>
#include <string>

#include "common/db/DbError.h"
#include "common/Platform.h"

// The connect timeout of every attach made here (the client library's
// ConnectionTimeout, 180 s by default), seconds.
constexpr int kConnectTimeoutS = 30;

// Attaches *db to database, holding *lock (when given) around the call; no
// attach is made when refuse() is true under the lock. False with the
// failure's text in *diag (empty when refused); *db is 0 then, and
// *connectionLost (when given) says whether the server could not be reached
// or the connection broke (ConnectionLost), rather than a database or a
// login that cannot serve.
bool AttachDatabase(const char* database, Mutex* lock, const std::function<bool()>& refuse,
                    isc_db_handle* db, Diag* diag, bool* connectionLost = nullptr);

// True for the status codes of a server that cannot be reached or a
// connection that broke: a network error, a connect refused or rejected, a
// read or write on the connection failed, the connection or the database
// shut down.
bool ConnectionLost(ISC_STATUS code);

// Detaches *db, whatever state the attachment is in; *db is 0 afterwards.
void DetachDatabase(isc_db_handle* db);

// True while the attachment answers a ping.
bool AttachmentAlive(isc_db_handle* db);

// Calls attempt until it returns true (true), waiting a back-off between
// attempts that starts at 100 ms and doubles up to 2 s; false as soon as
// stopping() is true, checked before every attempt and every 50 ms of the
// waits.
bool RetryWithBackOff(const std::function<bool()>& attempt, const std::function<bool()>& stopping);

// One attachment of its owner's, detached when the object is destroyed or
// attached anew. Credentials come from ISC_USER and ISC_PASSWORD (the
// parameter block carries only the connect timeout). Attach and Detach come
// with a Diag or with the caller's status vector (ISC_STATUS_LENGTH
// entries), for the loader, which reports a failure with the client
// library's own status printer. Used on one thread at a time; statements and
// transactions on it must end before it does.
class Attachment {
 public:
  Attachment() : m_Handle(0) {}
  ~Attachment() { Detach(); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  // AttachDatabase on this handle, detaching an earlier attachment first.
  bool Attach(const char* database, Diag* diag, Mutex* lock = nullptr,
              const std::function<bool()>& refuse = nullptr, bool* connectionLost = nullptr);
  bool Attach(const std::string& database, Diag* diag) { return Attach(database.c_str(), diag); }
  // The same, the call's status left in status.
  bool Attach(const char* database, ISC_STATUS* status);
  // Detaches, whatever state the attachment is in (DetachDatabase).
  void Detach() { DetachDatabase(&m_Handle); }
  // Detaches, the call's status left in status (cleared when none was
  // attached). A detach that failed keeps the handle, which the destructor
  // detaches again; a transaction still open on it must end before that.
  bool Detach(ISC_STATUS* status);

  bool IsAttached() const { return m_Handle != 0; }
  isc_db_handle* Handle() { return &m_Handle; }

 private:
  isc_db_handle m_Handle;
};

#endif  // TPCC_DRIVER_ATTACHMENT_H_
