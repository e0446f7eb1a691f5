// The durability test of TPC-C clause 3.5: a run of the driver (a child
// process, driver/acid/ChildDriver.h) with its transaction log is cut off by
// SIGKILL; with an embedded database the engine dies with it. Then the
// database is attached again and every transaction the log reports as
// committed must be there, counted per type against the rows it adds
// (HISTORY rows for Payments, ORDERS rows for New-Orders when the log tells
// which committed, delivered orders for Deliveries), and the consistency
// conditions must hold, so that nothing is half-done.
//
// A process kill loses only what the engine had not handed to the operating
// system; a power loss also loses what the operating system had not yet
// written. Forced writes are what protects against that, so with forced
// writes off the test still runs, but its verdict is "not protected against
// power loss", not a pass.
//
// Through a server, the run works on a copy of the database served by a
// server of the kit's own, on a port and in a folder of its own; that
// server's process is killed, and its guard starts it again.
//
// Main thread; holds no attachment while the child runs.
#ifndef TPCC_DRIVER_ACID_DURABILITY_H_
#define TPCC_DRIVER_ACID_DURABILITY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/acid/AcidOutcome.h"

// A New-Order the log names: with its outcome "committed" it is in ORDERS.
struct LoggedOrder {
  int m_Warehouse = 0;
  int m_District = 0;
  int m_OrderId = 0;
};

// The transactions a transaction log reports as committed, by type.
struct LoggedCommits {
  std::vector<LoggedOrder> m_Orders;  // the committed New-Orders that carry their number
  int64_t m_NewOrders = 0;
  int64_t m_Payments = 0;
  int64_t m_Deliveries = 0;
  int64_t m_Lines = 0;      // whole lines read
  bool m_Outcomes = false;  // the lines say whether each committed
};

// Counts the whole lines of a transaction log's text; a line cut off by
// the kill is left out. A line with an "outcome" counts only when it is
// "committed"; without one every line of a recorded transaction counts, and
// New-Orders, some of which roll back on purpose, are not counted.
LoggedCommits CountLoggedCommits(const std::string& log);

// Runs the test on target: the child runs for runMs before the kill; its
// console and log go to scratch. With serverPort 0 the database must be
// embedded and the run works on it; otherwise the run works through the
// kit's own server on serverPort (driver/acid/KitServer.h) on a copy of it
// made in scratch, and that server is killed, never the one that serves
// target. A target reached through a server needs serverPort.
AcidOutcome RunDurabilityTest(const AcidTarget& target, int64_t runMs, const std::string& scratch,
                              int serverPort);

#endif  // TPCC_DRIVER_ACID_DURABILITY_H_
