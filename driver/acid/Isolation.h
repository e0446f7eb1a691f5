// The isolation tests of TPC-C clause 3.4.2 (1 to 9) and two of the kit's own
// under the levels of clause 3.4.1 (10 and 11), each with two sessions of its
// own whose steps are interleaved deterministically and an observing one:
// one session holds its transaction open at a named step while the other
// runs a step on a thread of its own, and whether that step waits is read
// from the engine (driver/acid/AcidStep.h). Every session uses the
// terminal's transaction parameters and procedures; every test commits only
// ordinary transactions of the benchmark (test 7 restores the item prices
// it changed), so the database stays consistent.
//
//   1, 2  New-Order T1 held before its commit, then committed (1) or rolled
//         back (2), against Order-Status T2 of the same customer
//   3, 4  New-Order T1 against New-Order T2 of the same district
//   5, 6  Delivery T1 against Payment T2 of the customer of the oldest new
//         order of a district
//   7     New-Order T1 reading item x twice and item y, against T2 that
//         changes the prices of x and y after T1 read x once
//   8     Order-Status T1 reading a customer's orders twice, around a
//         New-Order T2 of that customer: no phantom
//   9     Delivery T1 reading a district's new orders twice, around a
//         New-Order T2 of that district: no phantom
//   10    New-Order T1 against New-Order T2 of the same stock row: the
//         quantities both show and the one stored are those of a serial order
//   11    Payment T1 against Payment T2 of the same customer: no update lost
//
// Main thread; each test opens and closes its own attachments.
#ifndef TPCC_DRIVER_ACID_ISOLATION_H_
#define TPCC_DRIVER_ACID_ISOLATION_H_

#include "driver/acid/AcidOutcome.h"

constexpr int kIsolationTests = 11;

// Runs isolation test number (1 to 11) on target.
AcidOutcome RunIsolationTest(int number, const AcidTarget& target);

// The quantity rule of clause 2.4.2.2, as the stock procedures apply it:
// quantity less ordered when 10 or more remain, else refilled by 91.
int StockAfter(int quantity, int ordered);

// Whether the quantities shown by New-Orders A and B of one stock row (each
// ordering its amount once) and the one stored at the end follow from the
// starting quantity by A then B, or by B then A.
bool SerialStockQuantities(int start, int orderedA, int shownA, int orderedB, int shownB,
                           int stored);

#endif  // TPCC_DRIVER_ACID_ISOLATION_H_
