#include "common/LogMessage.h"

#include <cstdarg>
#include <cstdio>

Mutex g_ConsoleLock;

int LogMessage(const char* format, ...) {
  ScopedLock lock(g_ConsoleLock);
  va_list args;
  va_start(args, format);
  const int written = vprintf(format, args);
  va_end(args);
  // Output may go to a pipe; a line must not wait in the buffer while the
  // run goes on for minutes.
  fflush(stdout);
  return written;
}
