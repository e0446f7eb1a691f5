// The driver's console: every line that any thread of the driver prints goes
// through LogMessage, so lines of different threads never interleave.
#ifndef TPCC_DRIVER_LOG_MESSAGE_H_
#define TPCC_DRIVER_LOG_MESSAGE_H_

#include "common/Platform.h"

// Serialises console output; also held while a database error text is
// formatted. Never taken while the controller's lock is held, nor the other way.
extern Mutex g_ConsoleLock;

// printf-style formatting to standard output under g_ConsoleLock.
// Returns the number of characters written.
int LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // TPCC_DRIVER_LOG_MESSAGE_H_
