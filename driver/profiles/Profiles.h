// Profiles: the five transactions of TPC-C as functions over a session
// (driver/profiles/Session.h), the one place where a transaction's binds
// live. The terminals, the delivery workers and the bound benchmark client
// all run them.
//
// A profile runs inside an open transaction txn of the session, returns
// false when a call failed (the text is in *diag), fills the fields of
// *record its type owns (driver/stats/TransactionRecord.h), and allocates
// nothing. RunCycle wraps one profile in a transaction of its own: it starts
// it with the type's parameters, runs the profile and commits or rolls back.
#ifndef TPCC_DRIVER_PROFILES_H_
#define TPCC_DRIVER_PROFILES_H_

#include <cstdint>
#include <functional>

#include "common/db/DbError.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"
#include "driver/profiles/Screens.h"
#include "driver/profiles/Session.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionType.h"

// How New-Order runs: read committed, no record version (the cycle's three
// bytes), or the same with ITEM reserved for protected read, so that the
// prices it reads stay as read until it ends (clause 3.4.1 asks level 3 of
// New-Order; its other reads are of rows it reads once, or locks by its
// update). docs/method.md weighs the two.
enum NewOrderIsolation {
  kNewOrderReadCommitted,
  kNewOrderProtectedItems,
};

// The name of an isolation as --new-order-isolation takes it and the result
// records it: "read-committed" or "protected-items".
const char* NewOrderIsolationName(NewOrderIsolation isolation);

// How Delivery runs: read committed, no record version (the cycle's three
// bytes), or the same with NEW_ORDER reserved for protected write, so that
// no New-Order enters a row of NEW_ORDER while it runs: its reads of a
// district's new orders repeat (clause 3.4.1 asks level 3 of Delivery, and
// isolation test 9 of clause 3.4.2 looks for the phantom). docs/method.md
// weighs the two.
enum DeliveryIsolation {
  kDeliveryReadCommitted,
  kDeliveryProtectedNewOrders,
};

// The name of an isolation as --delivery-isolation takes it and the result
// records it: "read-committed" or "protected-new-orders".
const char* DeliveryIsolationName(DeliveryIsolation isolation);

// Where a mode runs the transactions its own way: the standard-paced mode
// (StandardRules) as clauses 2.5.1.2 and 3.4.1 ask, the back-to-back mode by
// default as it always has.
struct ProfileRules {
  // A remote Payment's customer district drawn from all ten districts, the
  // terminal's own included (clause 2.5.1.2); false: from the other nine.
  bool m_AnyRemoteDistrict = false;
  NewOrderIsolation m_NewOrderIsolation = kNewOrderReadCommitted;
  DeliveryIsolation m_DeliveryIsolation = kDeliveryReadCommitted;
};

ProfileRules StandardRules();
ProfileRules BackToBackRules();

// The parameters a cycle of type starts its transaction with. Every type but
// Order-Status runs read committed, no record version, with the client
// library's defaults for the rest (read-write, wait); New-Order reserves
// ITEM too when rules say so, and Delivery NEW_ORDER. Order-Status runs as a read-only snapshot: its
// customer, last order and order lines come from one committed state (TPC-C
// clause 3.4), and a Delivery that commits between its two statements stays
// unseen. A read-only snapshot takes no locks and never waits on a writer.
const TransactionParameters& TransactionParametersFor(TransactionType type,
                                                      const ProfileRules& rules);

// Starts *txn on the session with TransactionParametersFor(type, rules). A
// start that timed out waiting on a table's lock (Delivery's NEW_ORDER
// reservation, whose wait is bounded: the session's cancel does not end it)
// is made again, unless stopping (when given) is true then: false, the
// transaction never started. False with the failure's text in *diag.
bool StartTransactionFor(Session* session, TransactionType type, const ProfileRules& rules,
                         const std::function<bool()>* stopping, Transaction* txn, Diag* diag);

// The input screen of one card: the fields of its type are set.
struct ProfileInput {
  TransactionType m_Type = kNewOrder;
  NewOrderIn m_Order;
  NewOrderLineIn m_Lines[kMaxOrderLines];
  PaymentIn m_Payment;
  OrderStatusIn m_Status;
  int16_t m_Carrier = 0;
  StockLevelIn m_Level;
};

// Draws the input of a card of type for a terminal of home among warehouses
// (driver/profiles/Screens.h); a district other than 0 is the Stock-Level
// district of a standard-paced terminal.
void DrawProfileInput(TransactionType type, uint16_t home, uint32_t warehouses, uint16_t district,
                      const ProfileRules& rules, ProfileInput* input);

// New-Order (clause 2.4): neword1 enters the order, neword2 each line, and
// neword3 reads the stock quantities the screen shows (see NewOrder.cpp). An
// unused item ends the order: record->m_RolledBack is set and the caller
// rolls back (clause 2.4.2.3).
bool NewOrderProfile(Session* session, Transaction* txn, uint16_t home, const NewOrderIn& in,
                     const NewOrderLineIn* lines, TransactionRecord* record, Diag* diag);
// Payment (clause 2.5): one call of the payment procedure.
bool PaymentProfile(Session* session, Transaction* txn, uint16_t home, const PaymentIn& in,
                    TransactionRecord* record, Diag* diag);
// Order-Status (clause 2.6): ostat1, then a cursor over the order's lines;
// to run in a read-only snapshot (TransactionParametersFor).
// *lastOrder (when given) receives the customer's most recent order as
// ostat1 read it (0 for none).
bool OrderStatusProfile(Session* session, Transaction* txn, uint16_t home, const OrderStatusIn& in,
                        Diag* diag, int32_t* lastOrder = nullptr);
// Delivery (clause 2.7): one call of the delivery procedure for the
// warehouse; orders[d - 1] receives the order delivered in district d (0
// for a skipped one; kDistrictsPerWarehouse entries), record's
// m_SkippedDistricts the districts without an undelivered order,
// m_DeliveredLines and m_DeliveredCents the lines delivered and the amount
// credited.
bool DeliveryProfile(Session* session, Transaction* txn, uint16_t warehouse, int16_t carrier,
                     int32_t* orders, TransactionRecord* record, Diag* diag);
// Stock-Level (clause 2.8): one call of slev.
bool StockLevelProfile(Session* session, Transaction* txn, uint16_t home, const StockLevelIn& in,
                       TransactionRecord* record, Diag* diag);

// The outcome of a cycle that did not succeed.
enum CycleFailure {
  kCycleSucceeded,
  kCycleFailedBeforeCommit,  // the start, a statement or a rollback failed
  kCycleCommitFailed,        // the commit failed: the outcome may be unknown
};

// One transaction of input.m_Type in a transaction of its own on the
// session: starts it with StartTransactionFor, runs the profile, and
// commits, or rolls back when the profile failed or asked for it. A failed
// commit is rolled back, so no transaction outlives the call. Sets the
// record's type and profile fields. *failure tells what failed; the text is
// in *diag.
bool RunCycle(Session* session, uint16_t home, const ProfileInput& input,
              const ProfileRules& rules, TransactionRecord* record, CycleFailure* failure,
              Diag* diag);

#endif  // TPCC_DRIVER_PROFILES_H_
