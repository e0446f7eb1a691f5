// The loader's checks of client-library results: StatusOk prints a failed
// call's status vector, and SQLCODE keeps the SQL code of the calling
// thread's latest store call.
//
// Every routine that calls the client library owns a status vector; a call
// failed when entry 1 is nonzero. SQLCODE and the failure count are per
// thread, so loader threads never share them.
#ifndef TPCC_LOADER_LOADER_STATUS_H_
#define TPCC_LOADER_LOADER_STATUS_H_

#include <ibase.h>

#include <cstdint>

// SQL code of the calling thread's latest transaction start or store call.
extern thread_local int32_t SQLCODE;

// 1 when status holds no error; otherwise prints it with isc_print_status
// (standard error) and returns 0.
int16_t StatusOk(const ISC_STATUS* status);

// How many failures StatusOk has reported in the calling thread. A loader
// thread reads it to tell whether anything of its table group failed, also
// after its routine returned (a failed commit or detach).
int FailuresReported();

#endif  // TPCC_LOADER_LOADER_STATUS_H_
