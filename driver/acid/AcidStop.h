// AcidStop: a stop of the ACID tests asked for by SIGINT or SIGTERM (the
// driver's signal watcher, driver/app/StopSignals.h, calls RequestAcidStop).
// The test that runs ends early where it waits on a child (the consistency
// run, the durability run, which it kills), cleans up after itself (the
// kit's server is stopped), and no further test starts.
//
// Any thread.
#ifndef TPCC_DRIVER_ACID_ACID_STOP_H_
#define TPCC_DRIVER_ACID_ACID_STOP_H_

void RequestAcidStop(int signal);
// The signal that asked for the stop; 0 while none did.
int AcidStopSignal();

#endif  // TPCC_DRIVER_ACID_ACID_STOP_H_
