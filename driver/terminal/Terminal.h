// Terminal: one emulated user terminal of the benchmark. It runs on a thread
// of its own with its own attachment, seven prepared statements and card
// deck, and issues transactions back to back, without keying or think
// delays, until its Monitor stops the run. In a standard-paced run
// (Monitor::Standard) each cycle waits the type's keying time before the
// transaction and a think time after it (driver/terminal/ThinkTime.h) on the
// Monitor's stop signal, records the waited times, and queues a Delivery
// with the Monitor instead of running it.
//
// The Monitor owns its terminals; it calls Init, Start and Join from its own
// thread. Everything else runs on the terminal's thread: the thread seeds its
// random state, attaches under Monitor::Lock(), prepares its statements and
// runs RunTransaction until Monitor::IsStopping(), then detaches. A terminal
// whose attachment is lost during the run detaches and attaches and prepares
// again, with a bounded back-off, until it succeeds or the run stops. No
// attach is made once the run is stopping. The terminal touches shared state
// only through the Monitor and LogMessage, and tells the Monitor when its
// thread ends.
#ifndef TPCC_DRIVER_TERMINAL_H_
#define TPCC_DRIVER_TERMINAL_H_

#include <ibase.h>

#include <cstdint>

#include "common/db/DbError.h"
#include "common/Platform.h"
#include "driver/terminal/Deck.h"
#include "driver/terminal/Screens.h"
#include "common/db/Statement.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/profiles/Statements.h"
#include "driver/stats/TransactionType.h"

class Monitor;

// A transaction parameter block: m_Length bytes at m_Bytes, static.
struct TransactionParameters {
  const char* m_Bytes;
  unsigned short m_Length;
};

// The parameters a cycle of type starts its transaction with. Every type but
// Order-Status runs read committed, no record version, with the client
// library's defaults for the rest (read-write, wait). Order-Status runs as a
// read-only snapshot: its customer, last order and order lines come from one
// committed state (TPC-C clause 3.4), and a Delivery that commits between its
// two statements stays unseen. A read-only snapshot takes no locks and never
// waits on a writer.
TransactionParameters TransactionParametersFor(TransactionType type);

// The seed of a terminal's random state, from the clock reading at the
// thread's start and the thread's identifier: terminals that start within the
// same millisecond still get different seeds. Always in 1 .. 2^31 - 2.
int32_t TerminalSeed(uint32_t clockMs, int threadId);

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sets the owner, the home warehouse and the Stock-Level district (0: the
  // district follows from the home warehouse, as in a back-to-back run); the
  // terminal is not attached.
  void Init(Monitor* monitor, uint16_t warehouse, uint16_t district = 0);

  // Starts the terminal's thread; false when the thread could not be created.
  // A thread started before is joined first.
  bool Start();

  // Waits without a time limit until the terminal's thread has ended.
  void Join();

  // The home warehouse, also the number the terminal names itself by.
  uint16_t Warehouse() const { return m_Warehouse; }
  // The Stock-Level district given to Init.
  uint16_t District() const { return m_District; }

  // The terminal's attachment, on which its statements are allocated.
  isc_db_handle* DatabaseHandle() { return &m_Db; }

  // Prepares the seven statements of g_Statements in one short transaction
  // of their own. Every one is attempted; true only when all seven were
  // prepared, otherwise *diag holds the text of the last failure. Runs on the
  // attached thread.
  bool PrepareStatements(Diag* diag);

  // The statement of g_Statements[id], for id a StatementId.
  const Statement& StatementForTesting(int id) const;

 private:
  static void ThreadEntry(void* argument);
  void ThreadMain();

  // One cycle: draw a card, run its profile in a transaction of its own,
  // commit or roll back, and record the times or count the failure and print
  // its line. True when the transaction succeeded.
  bool RunTransaction();

  // Attaches under the Monitor's lock, unless the run is stopping, and
  // prepares the statements. On false nothing is attached; with report the
  // failure has been printed with the connect or prepare failure line.
  bool AttachAndPrepare(Diag* diag, int thread, bool report);
  // Detaches, whatever state the attachment is in; the handle is dropped.
  void Detach();
  // True while the attachment answers.
  bool ConnectionAlive();
  // After a lost attachment: attaches and prepares again, waiting a back-off
  // that grows up to a bound between attempts, until it succeeds (true) or
  // the run is stopping (false).
  bool Reconnect(int thread);

  // The five profiles (one source file each). Each runs inside the cycle's
  // open transaction *txn, returns false when a call failed (the text is in
  // *diag), and allocates nothing.
  bool NewOrder(Diag* diag, isc_tr_handle* txn, TransactionRecord* record);
  bool Payment(Diag* diag, isc_tr_handle* txn, TransactionRecord* record);
  bool OrderStatus(Diag* diag, isc_tr_handle* txn);
  bool Delivery(Diag* diag, isc_tr_handle* txn, TransactionRecord* record);
  bool StockLevel(Diag* diag, isc_tr_handle* txn, TransactionRecord* record);
  // The deferred Delivery: draws the carrier and queues the request; false
  // when the queue refused it.
  bool QueueDelivery(Diag* diag);

  void MakeNewOrderInput(NewOrderIn* in, NewOrderLineIn* in_rpt);
  void MakePaymentInput(PaymentIn* in);
  void MakeOrderStatusInput(OrderStatusIn* in);
  int16_t MakeDeliveryInput();
  void MakeStockLevelInput(StockLevelIn* in);

  // The statement members, indexed by StatementId.
  static Statement Terminal::*const kStatementMembers[kStatementCount];

  Monitor* m_Monitor;
  uint16_t m_Warehouse;
  uint16_t m_District;
  isc_db_handle m_Db;
  Statement m_NewOrder1;
  Statement m_NewOrder2;
  Statement m_Payment;
  Statement m_OrderStatus;
  Statement m_OrderLines;
  Statement m_Delivery;
  Statement m_StockLevel;
  Deck m_Deck;
  Thread m_Thread;
};

#endif  // TPCC_DRIVER_TERMINAL_H_
