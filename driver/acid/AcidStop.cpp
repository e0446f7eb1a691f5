/*
 * Keeps the latest stop signal's number in one atomic.
 */
#include "driver/acid/AcidStop.h"

#include <atomic>

namespace {

std::atomic<int> g_AcidStop{0};

}  // namespace

void RequestAcidStop(int signal) { g_AcidStop.store(signal); }

int AcidStopSignal() { return g_AcidStop.load(); }
