// SIGINT, SIGTERM and SIGHUP for the driver: the first one stops the run as
// its end would (the report is still printed), a second one ends the process
// at once with status 128 plus the signal's number. A signal within a second of the
// first counts as the same one delivered twice (to the process and to its
// process group, as `timeout` and a terminal's Ctrl-C do).
//
// The client library installs signal handlers of its own and shuts its
// attachments down on SIGINT and SIGTERM (the embedded engine does), and it
// changes the signal mask of threads that call it, so blocking the signals
// does not keep them away from it. The driver installs its own handlers at
// start and again after the library has started up (its first attachment);
// a shutdown callback refuses the library's confirmation of a shutdown by
// signal in case one still reaches it, so the attachments stay up until the
// terminals detach. The handlers only write the signal's number to a pipe; a
// watcher thread reads it and asks the Monitor to stop.
//
// A signal ignored when the driver starts (SIGINT of a background job of a
// non-interactive shell, nohup) stays ignored, as with any Unix program.
#ifndef TPCC_DRIVER_STOP_SIGNALS_H_
#define TPCC_DRIVER_STOP_SIGNALS_H_

class Monitor;

// Installs the handlers and the shutdown callback and starts the watcher
// thread, which sends the first signal to monitor->RequestStop. Main thread,
// once, before the first attachment. StopWatching() detaches monitor before
// it is destroyed: once it has returned, the watcher no longer reaches the
// monitor, and a signal then ends the process at once.
void WatchStopSignals(Monitor* monitor);
// The same for another mode of the driver (--acid): the first signal goes to
// request(signal).
void WatchStopSignals(void (*request)(int signal));
void StopWatching();

// Puts the driver's handlers back in place of those the client library
// installed when it started up (at the first attachment). Any thread.
void KeepStopSignals();

#endif  // TPCC_DRIVER_STOP_SIGNALS_H_
