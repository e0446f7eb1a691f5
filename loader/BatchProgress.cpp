/*
 * Stores a table's rows one at a time and makes them durable in batches. StoreRow counts each
 * accepted row and hands the count to BatchProgress, which at a multiple of the batch size sends
 * the waiting rows, commits and prints the rate. A failure in either step stops the whole group.
 * StartProgress has to run first, since it sets the count, clock reading and table index the
 * others use.
 */
#include "loader/BatchProgress.h"

#include <cstdio>

#include "common/Clock.h"
#include "loader/LoadPart.h"
#include "loader/LoadResult.h"
#include "loader/LoaderSettings.h"
#include "loader/LoaderStatus.h"
#include "loader/StoreRequests.h"

void StartProgress(LoadProgress* progress, const char* name) {
  progress->name = name;
  progress->time_start = static_cast<int32_t>(ElapsedMs());
  progress->rows = 0;
  progress->table = LoadTableIndex(name);
  NoteTableStarted(progress->table);
}

bool BatchProgress(isc_tr_handle* tr, int32_t total, const char* name, int32_t* time_start) {
  const int32_t batch = g_Settings->m_BatchSize;
  // Rows after the last multiple are not committed here: with a batch of 1000, a total of 2500 has
  // been committed up to 2000.
  if (total % batch != 0) return true;
  ISC_STATUS_ARRAY isc_status = {0};
  // The commit takes every row the thread has stored: those still waiting in
  // a message go first.
  const StoreRequest* failed = nullptr;
  if (!FlushStoreRequests(isc_status, &failed)) {
    SQLCODE = isc_sqlcode(isc_status);
    StatusOk(isc_status);
    // The rows are charged to the failed request's own relation, which need not be the table being
    // counted.
    NoteRowsNotStored(LoadTableIndexOfRelation(failed->Desc().m_Relation), failed->SentRows());
    printf("Error, storing the last rows of %s before the commit after %d rows of %s failed; "
           "the group stops.\n", failed->Desc().m_Relation, total, name);
    return false;
  }
  // Retaining keeps *tr usable, so the next row goes on with the same handle.
  isc_commit_retaining(isc_status, tr);
  if (!StatusOk(isc_status)) {
    printf("Error, the commit after %d rows of %s failed; the group stops.\n", total, name);
    return false;
  }
  const int32_t now = static_cast<int32_t>(ElapsedMs());
  // Clock readings are taken modulo 2^32; so is their difference.
  const uint32_t elapsed = static_cast<uint32_t>(now) - static_cast<uint32_t>(*time_start);
  // Avoids a division by zero when a batch takes less than a millisecond.
  const uint32_t divisor = elapsed != 0 ? elapsed : 1;
  printf("->Loaded %ld rows into %s in %.3f sec - Total = %d (%.2f rps)\n",
         static_cast<long>(batch), name, elapsed / 1000.0, total, batch * 1000.0 / divisor);
  *time_start = now;
  return true;
}

bool StoreRow(StoreRequest* request, isc_db_handle* db, isc_tr_handle* tr,
              LoadProgress* progress) {
  if (GroupStopped()) return false;
  ISC_STATUS_ARRAY isc_status = {0};
  if (!request->Store(isc_status, db, tr)) {
    // The failed row is one of those of the message just sent.
    const int32_t last = progress->rows + 1;
    // With 40 rows counted and a failed message of 16, last is 41 and first is 41 - 15 = 26; the
    // 15 counted rows 26 to 40 are then taken back.
    const int32_t first = last - (request->SentRows() > 1 ? request->SentRows() - 1 : 0);
    // The rows before this one in the failed message were counted.
    NoteRowsNotStored(progress->table, last - first);
    if (first == last) {
      printf("Error, storing row %d of %s failed; the group stops.\n", last, progress->name);
    } else {
      printf("Error, storing rows %d to %d of %s failed; the group stops.\n", first, last,
             progress->name);
    }
    StopGroup();
    return false;
  }
  // Counted before the batch step, so that the total includes this row even while it waits in a
  // message.
  progress->rows++;
  NoteRowStored(progress->table);
  if (BatchProgress(tr, progress->rows, progress->name, &progress->time_start)) return true;
  StopGroup();
  return false;
}
