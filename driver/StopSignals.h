// SIGINT and SIGTERM for the driver: the first one stops the run as its end
// would (the report is still printed), a second one ends the process at once.
//
// The client library installs signal handlers of its own, and the embedded
// engine shuts its attachments down on SIGINT. So the driver blocks both
// signals in every thread before the first one is created (threads inherit
// the mask, the library's threads too) and takes them on a thread of its own
// with sigwait; in case a library thread unblocks them, a shutdown callback
// refuses the library's confirmation of a shutdown by signal and asks the
// run to stop instead.
#ifndef TPCC_DRIVER_STOP_SIGNALS_H_
#define TPCC_DRIVER_STOP_SIGNALS_H_

class Monitor;

// First thing in main, before any thread exists.
void BlockStopSignals();

// Starts the watcher thread, which sends the first signal to
// monitor->RequestStop and ends the process with status 128 plus the signal
// at the second. monitor may be replaced by nullptr (StopWatching) before it
// is destroyed; a signal then ends the process at once. Main thread, once.
void WatchStopSignals(Monitor* monitor);
void StopWatching();

#endif  // TPCC_DRIVER_STOP_SIGNALS_H_
