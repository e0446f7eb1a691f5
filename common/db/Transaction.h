// Transaction: one transaction handle that releases itself. A transaction
// still open when the object is destroyed is rolled back, so that no path of
// a caller leaves one open with its locks.
//
// Each step comes in two forms: with a Diag, the kit's error text, and with
// the caller's status vector (ISC_STATUS_LENGTH entries), for the loader,
// which reports a failure with the client library's own status printer.
//
// Used on one thread at a time; the attachment must outlive the object.
#ifndef TPCC_COMMON_DB_TRANSACTION_H_
#define TPCC_COMMON_DB_TRANSACTION_H_

#include <ibase.h>

#include "common/db/DbError.h"
#include "common/db/TransactionParameters.h"

class Transaction {
 public:
  Transaction() : m_Handle(0) {}
  // Rolls back a transaction that is still open.
  ~Transaction() { Rollback(); }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Starts a transaction on *db with parameters; a transaction still open is
  // rolled back first. False with the failure's text in *diag, and
  // *lockTimedOut (when given) true when the start gave up waiting on a
  // table's lock (the parameters' lock timeout, isc_lock_timeout).
  bool Start(isc_db_handle* db, const TransactionParameters& parameters, Diag* diag,
             bool* lockTimedOut = nullptr);
  // The same, the call's status left in status.
  bool Start(isc_db_handle* db, const TransactionParameters& parameters, ISC_STATUS* status);

  // Commits. A commit that failed leaves the transaction open with its
  // locks; it is rolled back then, and false returns with the commit's
  // failure in *diag.
  bool Commit(Diag* diag);
  // Commits, the call's status left in status. A commit that failed leaves
  // the transaction open, for the caller's next step to report on as it
  // did; the destructor rolls it back.
  bool Commit(ISC_STATUS* status);

  // Rolls back an open transaction; true when it was rolled back or none was
  // open. With diag the failure's text lands there; the handle is dropped
  // either way.
  bool Rollback(Diag* diag = nullptr);
  // The same, the call's status left in status (cleared when none was open).
  bool Rollback(ISC_STATUS* status);

  bool IsOpen() const { return m_Handle != 0; }
  isc_tr_handle* Handle() { return &m_Handle; }

 private:
  isc_tr_handle m_Handle;
};

#endif  // TPCC_COMMON_DB_TRANSACTION_H_
