// The text made of a failed client-library call, written into a Diag.
#ifndef TPCC_COMMON_DB_ERROR_H_
#define TPCC_COMMON_DB_ERROR_H_

#include <ibase.h>

#include "common/Diag.h"

// Writes "SQL CODE = <sqlcode>\n" and one line per message of the status
// vector into diag. The text never leaves the area: it is cut where the room
// ends and always terminated.
void FormatDbError(Diag* diag, const ISC_STATUS* status, int sqlcode);

#endif  // TPCC_COMMON_DB_ERROR_H_
