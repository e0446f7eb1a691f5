// TransactionParameters: every transaction parameter block of the kit, each
// kind defined once. A block is static; callers pass m_Bytes and m_Length to
// isc_start_transaction (or to Transaction::Start, common/db/Transaction.h).
#ifndef TPCC_COMMON_DB_TRANSACTION_PARAMETERS_H_
#define TPCC_COMMON_DB_TRANSACTION_PARAMETERS_H_

// A transaction parameter block: m_Length bytes at m_Bytes, static.
struct TransactionParameters {
  const char* m_Bytes;
  unsigned short m_Length;
};

// The driver's cycles and its statement preparation: the three bytes
// isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version and
// nothing else, so access mode and lock resolution are the client library's
// defaults (read-write, wait).
extern const TransactionParameters kReadCommittedWrite;

// As kReadCommittedWrite, and ITEM reserved for protected read
// (isc_tpb_lock_read "ITEM", isc_tpb_protected): a writer of ITEM waits
// until the transaction ends, so every price it reads stays the one it read.
// The start waits while another transaction writes ITEM.
extern const TransactionParameters kReadCommittedWriteItemsProtected;

// As kReadCommittedWrite, and NEW_ORDER reserved for protected write
// (isc_tpb_lock_write "NEW_ORDER", isc_tpb_protected): the transaction may
// write NEW_ORDER, others only read it, and a writer of NEW_ORDER waits
// until the transaction ends, so no row enters it while the transaction
// runs. The start waits while another transaction writes NEW_ORDER, for
// kNewOrderReservationWaitS at most (isc_tpb_lock_timeout, which bounds
// every lock wait of the transaction): then it fails with isc_lock_timeout
// (Transaction::Start's *lockTimedOut), and the caller starts again or,
// stopping, gives up, the transaction never started.
constexpr char kNewOrderReservationWaitS = 1;
extern const TransactionParameters kReadCommittedWriteNewOrdersProtected;

// A read-only snapshot (isc_tpb_concurrency, isc_tpb_read): one committed
// state for every statement of the transaction; takes no locks and never
// waits on a writer. Order-Status and the audit read so.
extern const TransactionParameters kSnapshotRead;

// Read committed, read only, record version: reads of counters and
// catalogues that hold nothing back and wait on nothing but a lock.
extern const TransactionParameters kReadCommittedRead;

// As kReadCommittedRead, but a record lock fails at once (isc_tpb_nowait).
extern const TransactionParameters kReadCommittedReadNoWait;

// A probe of the ACID tests: read committed, write, ITEM reserved for shared
// write, nowait; its start fails at once while another transaction holds
// ITEM reserved for protected read.
extern const TransactionParameters kItemsSharedWriteNoWait;

// The same probe for NEW_ORDER: fails at once while another transaction
// holds NEW_ORDER reserved for protected write.
extern const TransactionParameters kNewOrdersSharedWriteNoWait;

// The loader's claim on its rows (loader/LoadClaim.h): read committed,
// write, record version, and a lock conflict fails at once
// (isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
// isc_tpb_rec_version, isc_tpb_nowait).
extern const TransactionParameters kReadCommittedWriteNoWait;

// The loader's store transactions: the five bytes isc_tpb_version1,
// isc_tpb_write, isc_tpb_read_committed, isc_tpb_wait,
// isc_tpb_no_rec_version, in this order.
extern const TransactionParameters kLoaderWrite;

// Data definition (finish.sh's keys and indexes): a read-write snapshot that
// waits on locks (isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait).
extern const TransactionParameters kDdlWrite;

#endif  // TPCC_COMMON_DB_TRANSACTION_PARAMETERS_H_
