// The claim a load holds on the rows it is about to store: one row of
// LOAD_CLAIM (database/schema.sql) per chosen table group and warehouse, 0
// for the items, inserted in a transaction of an attachment of its own that
// stays open, uncommitted, until the load has ended. A second load of the
// same group and warehouse, started while the first runs, meets the first
// one's uncommitted key and is refused at once (the insert does not wait), so
// that of two loads of the same rows started together through a server
// exactly one runs. Loads of other warehouses or other groups claim other
// keys and run side by side. The claim is taken before the check for rows
// already present (loader/ExistingRows.h), so that the check sees every row
// of an earlier load of the same range: such a load commits its rows before
// it gives its claim up.
//
// Owned by the entry thread; the loader threads never touch it.
#ifndef TPCC_LOADER_LOAD_CLAIM_H_
#define TPCC_LOADER_LOAD_CLAIM_H_

#include "common/db/Attachment.h"
#include "common/db/Transaction.h"
#include "loader/LoaderSettings.h"

class LoadClaim {
 public:
  LoadClaim() = default;
  // Gives the claim up (rolls back) and detaches.
  ~LoadClaim();
  LoadClaim(const LoadClaim&) = delete;
  LoadClaim& operator=(const LoadClaim&) = delete;

  // Claims the chosen groups of the warehouses of settings. False when the
  // load must not go on; it has then printed one line: the line of
  // ExistingRows naming the group's first table and the warehouses another
  // load holds, or why the claim could not be made. A database that cannot
  // be attached is left to the loader threads, which report it themselves:
  // true then, with nothing claimed.
  bool Take(const LoaderSettings& settings);

  // Gives the claim up; called once the load's rows are committed.
  void Release();

 private:
  Attachment m_Db;
  Transaction m_Tr;  // ends before m_Db: declared after it
};

#endif  // TPCC_LOADER_LOAD_CLAIM_H_
