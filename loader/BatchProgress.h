// The batching of a loader thread: every batch-size rows of a table the
// thread commits its transaction with retaining and prints a progress line.
//
// A LoadProgress belongs to the table routine that counts its table's rows,
// and so to one thread.
#ifndef TPCC_LOADER_BATCH_PROGRESS_H_
#define TPCC_LOADER_BATCH_PROGRESS_H_

#include <ibase.h>

#include <cstdint>

struct LoadProgress {
  int32_t time_start;  // ElapsedMs when the current progress interval began
  int32_t rows;        // rows of the table stored so far in this run
};

// Sets *progress to the current clock reading and 0 rows.
void StartProgress(LoadProgress* progress);

// Called after each stored row with the table's running count. When total is
// a multiple of the batch size: commits *tr with retaining (a failure is
// printed and the step goes on), prints the progress line and starts a new
// interval at *time_start.
void BatchProgress(isc_tr_handle* tr, int32_t total, const char* name, int32_t* time_start);

#endif  // TPCC_LOADER_BATCH_PROGRESS_H_
