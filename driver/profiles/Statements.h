// Statements: the one description of every statement a terminal sends. The
// terminal prepares from it, the profiles bind by it and the tests check it
// against the database; nothing else states a text, a type or a length.
//
// A description holds the text exactly as it is sent and, for each input and
// output variable in order, the client-API type the driver binds, the length
// in bytes, the scale the server declares for it and the name the database
// gives it. The driver never sets a scale: it keeps the declared one, so the
// listed scale is what a profile relies on (money in cents, rates in units of
// 1/10000). Output names are the procedure's output parameters or the
// columns; input names are the procedure's parameters, or for the order-line
// query the columns compared.
//
// The table is constant and shared by every terminal.
#ifndef TPCC_DRIVER_STATEMENTS_H_
#define TPCC_DRIVER_STATEMENTS_H_

#include <cstdint>

#include "common/db/Statement.h"

// The statements of a terminal, in the order they are prepared.
enum StatementId {
  kNewOrder1Statement,    // procedure neword1: enters the order
  kNewOrder2Statement,    // procedure neword2: enters one line
  kPaymentStatement,      // procedure payment
  kOrderStatusStatement,  // procedure ostat1: the customer and the last order
  kOrderLinesStatement,   // the SELECT on order_line: the order's lines
  kDeliveryStatement,     // procedure delivery: the whole Delivery of a warehouse
  kStockLevelStatement,   // procedure slev
  // The cursor over procedure neword3, after the last line: the stock
  // quantities the order's updates wrote, which the screen shows.
  kNewOrder3Statement,
  kStatementCount,
};

// Indexed by StatementId.
extern const StatementDescription g_Statements[kStatementCount];

#endif  // TPCC_DRIVER_STATEMENTS_H_
