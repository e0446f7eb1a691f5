// The body of a loader thread: attach, run one part of one table group in
// one transaction, commit or roll back, detach.
//
// g_AttachLock serialises attach and detach between the loader threads;
// nothing else is locked. A LoaderJob belongs to the entry thread, which
// fills it before starting the thread and reads m_Failed after joining it.
#ifndef TPCC_LOADER_LOADER_THREAD_H_
#define TPCC_LOADER_LOADER_THREAD_H_

#include "common/Platform.h"
#include "loader/LoadPart.h"
#include "loader/LoadRoutines.h"

extern Mutex g_AttachLock;

// The store transactions start with kLoaderWrite
// (common/db/TransactionParameters.h).

struct LoaderJob {
  const LoadRoutine* m_Entry;
  LoadPart m_Part;  // the warehouses this thread stores
  // Set by the thread: the part could not attach, start its transaction,
  // store every row, or commit.
  bool m_Failed;
};

// Thread procedure; job is a LoaderJob*.
void LoaderThread(void* job);

#endif  // TPCC_LOADER_LOADER_THREAD_H_
