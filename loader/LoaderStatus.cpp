/*
 * Prints and counts failed client-library calls per thread, so one thread's errors never count
 * against another's.
 */
#include "loader/LoaderStatus.h"

thread_local int32_t SQLCODE = 0;

namespace {
thread_local int t_FailuresReported = 0;
}

int16_t StatusOk(const ISC_STATUS* status) {
  if (status[1] == 0) return 1;
  isc_print_status(status);
  t_FailuresReported++;
  return 0;
}

int FailuresReported() { return t_FailuresReported; }
