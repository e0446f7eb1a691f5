/*
 * Two paths lead to a stop, the sigwait thread and the client library's shutdown callback, and
 * both reach the monitor through the one atomic pointer g_Watched. BlockStopSignals must come
 * before WatchStopSignals, because sigwait needs the signals blocked.
 */
#include "driver/StopSignals.h"

#include <ibase.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "driver/Monitor.h"

namespace {

std::atomic<Monitor*> g_Watched{nullptr};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void* WatchLoop(void*) {
  const sigset_t set = StopSet();
  bool stopping = false;
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    Monitor* monitor = g_Watched.load();
    // After StopWatching the pointer is null, so even a first signal ends the process here;
    // SIGINT, number 2, gives status 130.
    if (stopping || monitor == nullptr) {
      // The run is already stopping and the user insists.
      fflush(stdout);
      _exit(128 + signal);
    }
    stopping = true;
    monitor->RequestStop(signal);
  }
  return nullptr;
}

// Called by the client library before it shuts down; a non-zero result
// refuses a confirmation.
int RefuseSignalShutdown(const int reason, const int mask, void*) {
  if (reason != fb_shutrsn_signal || (mask & fb_shut_confirmation) == 0) return 0;
  Monitor* monitor = g_Watched.load();
  // The watcher's stopping flag stays untouched, so the next signal that sigwait takes still
  // counts as the first.
  if (monitor != nullptr) monitor->RequestStop(SIGINT);
  return 1;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WatchStopSignals(Monitor* monitor) {
  g_Watched.store(monitor);
  ISC_STATUS status[ISC_STATUS_LENGTH];
  fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, WatchLoop, nullptr) == 0) pthread_detach(thread);
}

void StopWatching() { g_Watched.store(nullptr); }
