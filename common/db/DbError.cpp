#include "common/db/DbError.h"

#include <cstdio>
#include <cstring>

void FormatDbError(Diag* diag, const ISC_STATUS* status, int sqlcode) {
  char* text = diag->m_Text;
  int used = snprintf(text, kDiagSize, "SQL CODE = %d\n", sqlcode);
  if (used >= kDiagSize) used = kDiagSize - 1;
  const ISC_STATUS* cursor = status;
  // Each message needs its own line feed after it, so the library gets one
  // byte less than the room that is left.
  while (kDiagSize - used > 2) {
    const unsigned room = static_cast<unsigned>(kDiagSize - used - 1);
    if (fb_interpret(text + used, room, &cursor) == 0) break;
    used += static_cast<int>(strlen(text + used));
    text[used++] = '\n';
  }
  text[used] = '\0';
}
