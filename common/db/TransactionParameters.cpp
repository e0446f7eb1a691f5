/*
 * Spells out each transaction parameter block as a constant byte array and pairs it with its size
 * for isc_start_transaction. The arrays stay private to this file; callers reach them through the
 * pairs below. A block starts with its version byte, followed by options, some of which carry a
 * length and data of their own. Pointers and sizes are compile-time constants, so the pairs are
 * ready before any code runs.
 */
#include "common/db/TransactionParameters.h"

#include <ibase.h>

namespace {

// With no_rec_version and the default wait, a read that meets another transaction's uncommitted
// change to a row waits for that transaction to end.
const char kReadCommittedWriteBytes[] = {isc_tpb_version3, isc_tpb_read_committed,
                                         isc_tpb_no_rec_version};
// A table reservation is the lock mode, the length of the name, the name without a terminator,
// then the sharing level. The length must match the letters, 4 for ITEM, or the bytes after it are
// misread.
const char kReadCommittedWriteItemsProtectedBytes[] = {
    isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_lock_read, 4,
    'I', 'T', 'E', 'M', isc_tpb_protected};
// The lock timeout (one byte of length, then seconds) bounds the wait at the
// start on NEW_ORDER, held by a New-Order, so that the caller can ask its
// stop and start again (kNewOrderReservationWaitS).
const char kReadCommittedWriteNewOrdersProtectedBytes[] = {
    isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version, isc_tpb_lock_timeout, 1,
    kNewOrderReservationWaitS, isc_tpb_lock_write, 9, 'N', 'E', 'W', '_', 'O', 'R', 'D', 'E', 'R',
    isc_tpb_protected};
const char kSnapshotReadBytes[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read};
const char kReadCommittedReadBytes[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                        isc_tpb_rec_version};
const char kReadCommittedReadNoWaitBytes[] = {isc_tpb_version3, isc_tpb_read,
                                              isc_tpb_read_committed, isc_tpb_rec_version,
                                              isc_tpb_nowait};
// Shared write conflicts with a protected read of the same table, and nowait turns that conflict
// into an immediate error at the start.
const char kItemsSharedWriteNoWaitBytes[] = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
    isc_tpb_lock_write, 4, 'I', 'T', 'E', 'M', isc_tpb_shared};
// The length byte 9 counts the underscore in NEW_ORDER.
const char kNewOrdersSharedWriteNoWaitBytes[] = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
    isc_tpb_lock_write, 9, 'N', 'E', 'W', '_', 'O', 'R', 'D', 'E', 'R', isc_tpb_shared};
const char kReadCommittedWriteNoWaitBytes[] = {isc_tpb_version3, isc_tpb_write,
                                               isc_tpb_read_committed, isc_tpb_rec_version,
                                               isc_tpb_nowait};
const char kLoaderWriteBytes[] = {isc_tpb_version1, isc_tpb_write, isc_tpb_read_committed,
                                  isc_tpb_wait, isc_tpb_no_rec_version};
// Waiting does not rule out a conflict: under a snapshot, updating a row that another transaction
// changed and committed since the start still fails.
const char kDdlWriteBytes[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};

}  // namespace

// The header's extern declaration gives these constants external linkage; without it a const at
// this level would be visible in this file only. sizeof is the exact block length because the
// arrays are lists of bytes, not strings with a terminator: 3 here.
const TransactionParameters kReadCommittedWrite = {kReadCommittedWriteBytes,
                                                   sizeof(kReadCommittedWriteBytes)};
const TransactionParameters kReadCommittedWriteItemsProtected = {
    kReadCommittedWriteItemsProtectedBytes, sizeof(kReadCommittedWriteItemsProtectedBytes)};
// The length comes to 18: three option bytes, three for the lock timeout, the lock mode, the
// name's length, nine letters and the sharing level.
const TransactionParameters kReadCommittedWriteNewOrdersProtected = {
    kReadCommittedWriteNewOrdersProtectedBytes, sizeof(kReadCommittedWriteNewOrdersProtectedBytes)};
const TransactionParameters kSnapshotRead = {kSnapshotReadBytes, sizeof(kSnapshotReadBytes)};
const TransactionParameters kReadCommittedRead = {kReadCommittedReadBytes,
                                                  sizeof(kReadCommittedReadBytes)};
const TransactionParameters kReadCommittedReadNoWait = {kReadCommittedReadNoWaitBytes,
                                                        sizeof(kReadCommittedReadNoWaitBytes)};
const TransactionParameters kItemsSharedWriteNoWait = {kItemsSharedWriteNoWaitBytes,
                                                      sizeof(kItemsSharedWriteNoWaitBytes)};
const TransactionParameters kNewOrdersSharedWriteNoWait = {
    kNewOrdersSharedWriteNoWaitBytes, sizeof(kNewOrdersSharedWriteNoWaitBytes)};
const TransactionParameters kReadCommittedWriteNoWait = {kReadCommittedWriteNoWaitBytes,
                                                         sizeof(kReadCommittedWriteNoWaitBytes)};
const TransactionParameters kLoaderWrite = {kLoaderWriteBytes, sizeof(kLoaderWriteBytes)};
const TransactionParameters kDdlWrite = {kDdlWriteBytes, sizeof(kDdlWriteBytes)};
