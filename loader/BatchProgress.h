// The one store step of every table routine and the batching behind it:
// every batch-size rows of a table the thread commits its transaction with
// retaining and prints a progress line.
//
// A LoadProgress belongs to the table routine that counts its table's rows,
// and so to one thread.
#ifndef TPCC_LOADER_BATCH_PROGRESS_H_
#define TPCC_LOADER_BATCH_PROGRESS_H_

#include <ibase.h>

#include <cstdint>

#include "loader/StoreRequest.h"

struct LoadProgress {
  const char* name;    // the table's name in the progress line
  int32_t time_start;  // ElapsedMs when the current progress interval began
  int32_t rows;        // rows of the table stored so far in this run
};

// Sets *progress to name, the current clock reading and 0 rows.
void StartProgress(LoadProgress* progress, const char* name);

// Called after each stored row with the table's running count. When total is
// a multiple of the batch size: commits *tr with retaining, prints the
// progress line and starts a new interval at *time_start. False when the
// commit failed (it has been printed); the rows since the previous batch
// point are then not durable and the group must stop.
bool BatchProgress(isc_tr_handle* tr, int32_t total, const char* name, int32_t* time_start);

// Sends the record of *request as one row of its table in *tr, counts it in
// *progress and runs the batch step. False when the row, or the commit of
// its batch point, failed, or when another part of the group has failed:
// the caller stops its group at once and reports failure, so that the final
// rollback leaves nothing past the last batch point. A failure of this
// thread's own is printed once, with the engine's message and a line that
// names the table.
bool StoreRow(StoreRequest* request, isc_db_handle* db, isc_tr_handle* tr,
              LoadProgress* progress);

#endif  // TPCC_LOADER_BATCH_PROGRESS_H_
