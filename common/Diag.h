// Diag: the kit's one error-text area. A function that can fail returns a
// success flag and writes the text of its failure into the caller's Diag;
// every layer uses it, the database layer (common/db/DbError.h) fills it
// from a client-library status.
#ifndef TPCC_COMMON_DIAG_H_
#define TPCC_COMMON_DIAG_H_

// Size of the text area of a Diag, terminator included.
constexpr int kDiagSize = 516;

// A caller's error text area. Each caller owns its own; an operation that
// fails overwrites it with the text of its failure.
struct Diag {
  char m_Text[kDiagSize];
};

#endif  // TPCC_COMMON_DIAG_H_
