#include "driver/app/StopSignals.h"

#include <fcntl.h>
#include <ibase.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/Clock.h"
#include "driver/run/Monitor.h"

namespace {

// The controller the watcher stops, under g_WatchedMutex: the watcher holds
// it across RequestStop, so that once StopWatching has returned no call can
// reach a controller that its owner destroys.
std::mutex g_WatchedMutex;
Monitor* g_Watched = nullptr;
// Instead of a controller, the request of another mode (--acid), under the
// same mutex.
void (*g_Request)(int signal) = nullptr;
int g_SignalPipe[2] = {-1, -1};
// A hang-up (the terminal closed, its session killed) stops the run as the
// others do.
constexpr int kStopSignalCount = 3;
const int kStopSignals[kStopSignalCount] = {SIGINT, SIGTERM, SIGHUP};
// The signals that were not ignored when the driver started.
bool g_Handled[kStopSignalCount] = {false, false, false};
// A signal this soon after the first is the same request delivered twice:
// `timeout`, for one, signals its command and then the command's whole
// process group, and a terminal's Ctrl-C reaches every process of the job.
constexpr uint32_t kRepeatWindowMs = 1000;

// Async-signal-safe: one byte into the pipe.
void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (write(g_SignalPipe[1], &number, 1) < 0) {
    // Nothing can be done about a full pipe inside a handler.
  }
  errno = saved;
}

void* WatchLoop(void*) {
  bool stopping = false;
  uint32_t firstAt = 0;
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(g_SignalPipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return nullptr;
    if (stopping && ElapsedMs() - firstAt < kRepeatWindowMs) continue;
    std::lock_guard<std::mutex> guard(g_WatchedMutex);
    if (stopping || (g_Watched == nullptr && g_Request == nullptr)) {
      // The run is stopping already and the user insists.
      fflush(stdout);
      _exit(128 + number);
    }
    stopping = true;
    firstAt = ElapsedMs();
    if (g_Watched != nullptr)
      g_Watched->RequestStop(number);
    else
      g_Request(number);
  }
}

// Called by the client library before it shuts down; a non-zero result
// refuses the shutdown.
int RefuseSignalShutdown(const int reason, const int mask, void*) {
  return reason == fb_shutrsn_signal && (mask & fb_shut_confirmation) != 0 ? 1 : 0;
}

}  // namespace

void WatchStopSignals(void (*request)(int signal)) {
  {
    std::lock_guard<std::mutex> guard(g_WatchedMutex);
    g_Request = request;
  }
  WatchStopSignals(static_cast<Monitor*>(nullptr));
}

void WatchStopSignals(Monitor* monitor) {
  {
    std::lock_guard<std::mutex> guard(g_WatchedMutex);
    g_Watched = monitor;
  }
  if (pipe2(g_SignalPipe, O_CLOEXEC) != 0) return;
  for (int i = 0; i < kStopSignalCount; i++) {
    struct sigaction current;
    g_Handled[i] = sigaction(kStopSignals[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
  }
  KeepStopSignals();
  ISC_STATUS status[ISC_STATUS_LENGTH];
  fb_shutdown_callback(status, RefuseSignalShutdown, fb_shut_confirmation, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, WatchLoop, nullptr) == 0) pthread_detach(thread);
}

void KeepStopSignals() {
  if (g_SignalPipe[1] < 0) return;
  for (int i = 0; i < kStopSignalCount; i++) {
    if (!g_Handled[i]) continue;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

void StopWatching() {
  std::lock_guard<std::mutex> guard(g_WatchedMutex);
  g_Watched = nullptr;
  g_Request = nullptr;
}
