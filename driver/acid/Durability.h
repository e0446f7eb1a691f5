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
// Main thread; holds no attachment while the child runs.
#ifndef TPCC_DRIVER_ACID_DURABILITY_H_
#define TPCC_DRIVER_ACID_DURABILITY_H_

#include <cstdint>
#include <string>

#include "driver/acid/AcidOutcome.h"

// The transactions a transaction log reports as committed, by type.
struct LoggedCommits {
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
// console and log go to scratch.
AcidOutcome RunDurabilityTest(const AcidTarget& target, int64_t runMs,
                              const std::string& scratch);

#endif  // TPCC_DRIVER_ACID_DURABILITY_H_
