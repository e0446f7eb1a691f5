// FailureLines: which transaction-failure lines the terminals print. Without
// a cap every failure prints its line, as it always has. With a cap
// (--failure-lines=N) the first N failures of each transaction type and SQL
// code print theirs; the rest are only counted, and the controller says how
// many were held back in one line per report interval:
//
//   Failure lines held back: 1234 (new order, SQL code -913: 1000; payment, SQL code -902: 234)
//
// The caps bound what a flood of failures (a full disk, a lost server)
// prints; the failures block keeps the exact totals either way.
//
// Not thread-safe: the controller calls it under its own lock.
#ifndef TPCC_DRIVER_FAILURE_LINES_H_
#define TPCC_DRIVER_FAILURE_LINES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/stats/TransactionType.h"

class FailureLines {
 public:
  // No cap: every line is printed.
  FailureLines() = default;

  // cap lines per type and SQL code; a negative cap is none.
  void SetCap(int64_t cap) { m_Cap = cap; }

  // One failure of type with sqlCode (0 when the text has none); true when
  // its line is to be printed.
  bool Admit(TransactionType type, int64_t sqlCode);

  // The line for the failures held back since the last call, without a line
  // feed; empty when none were. The counts start again.
  std::string TakeHeldBack();

 private:
  struct Kind {
    int m_Type;  // a TransactionType, or -1 for the kinds beyond kMaxKinds
    int64_t m_SqlCode;
    uint64_t m_Printed;
    uint64_t m_Held;  // since the last TakeHeldBack
  };
  // Kinds told apart; more are counted together.
  static constexpr size_t kMaxKinds = 64;

  int64_t m_Cap = -1;
  std::vector<Kind> m_Kinds;
};

#endif  // TPCC_DRIVER_FAILURE_LINES_H_
