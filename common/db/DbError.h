// The error record that database operations fill, and the text made of a
// failed client-library call.
#ifndef TPCC_COMMON_DB_ERROR_H_
#define TPCC_COMMON_DB_ERROR_H_

#include <ibase.h>

// Size of the text area of a Diag, terminator included.
constexpr int kDiagSize = 516;

// A caller's error text area. Each caller owns its own; an operation that
// fails overwrites it with the text of its failure.
struct Diag {
  char m_Text[kDiagSize];
};

// Writes "SQL CODE = <sqlcode>\n" and one line per message of the status
// vector into diag. The text never leaves the area: it is cut where the room
// ends and always terminated.
void FormatDbError(Diag* diag, const ISC_STATUS* status, int sqlcode);

#endif  // TPCC_COMMON_DB_ERROR_H_
