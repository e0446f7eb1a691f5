// The controller's watch over its terminals' calls: stalled calls counted
// like time without an attachment (driver/run/StallWatch.h), the real
// outcome of the transactions that end after the shutdown's cancel, and the
// calls that never return after it.
#include "driver/run/Monitor.h"

#include <cstdio>
#include <string>

#include "common/Clock.h"
#include "common/LogMessage.h"
#include "driver/run/StallWatch.h"

void Monitor::UpdateStallLimit() {
  // The responses of a stall would raise the limit above the stall itself:
  // from the first stall seen on, the limit holds.
  if (m_StallSeen.load()) return;
  const uint32_t now = ElapsedMs();
  const uint32_t limit = m_StallMs.load();
  const uint32_t count = m_Pooled ? m_Pool.Attachments() : m_TerminalCount;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t start = (m_Pooled ? m_Pool.AttachmentCall(i) : m_Terminals[i].Call()).Peek();
    if (start != 0 && static_cast<int32_t>(now - start) > static_cast<int32_t>(limit)) {
      m_StallSeen.store(true);
      return;
    }
  }
  m_StallMs.store(StallLimitMs(m_Statistics.ResponsePercentileUs(kStallPercentile)));
}

void Monitor::RecordCallTime(uint32_t fromMs, uint32_t toMs, uint32_t weight) {
  if (static_cast<uint32_t>(toMs - fromMs) <= m_StallMs.load(std::memory_order_relaxed)) return;
  m_StallSeen.store(true);
  m_Statistics.RecordStalledTime(fromMs, toMs, weight);
}

void Monitor::TakeCallsInFlight(uint32_t end) {
  m_InFlight.clear();
  const uint32_t limit = m_StallMs.load();
  const uint32_t count = m_Pooled ? m_Pool.Attachments() : m_TerminalCount;
  for (uint32_t i = 0; i < count; i++) {
    CallClock& call = m_Pooled ? m_Pool.AttachmentCall(i) : m_Terminals[i].Call();
    const uint32_t start = call.Take();
    if (start == 0) continue;
    const uint32_t weight = m_Pooled ? m_Pool.AttachmentShare(i) : 1;
    // A call still running at the end counts up to the end.
    const bool stalled = static_cast<uint32_t>(end - start) > limit;
    if (stalled) m_Statistics.RecordStalledTime(start, end, weight);
    m_InFlight.push_back({i, stalled ? 0 : start, weight});
  }
}

bool Monitor::AbandonCalls(uint32_t cancelledAt, uint32_t end) {
  if (static_cast<uint32_t>(ElapsedMs() - cancelledAt) < kAbandonAfterCancelMs) return false;
  m_Recorder.Abandon();
  const uint32_t count = m_Pooled ? m_Pool.Attachments() : m_TerminalCount;
  std::string names;
  for (uint32_t i = 0; i < count; i++) {
    const bool running = m_Pooled ? m_Pool.AttachmentRunning(i) : m_Terminals[i].Running();
    if (!running) continue;
    char name[40];
    if (m_Pooled)
      snprintf(name, sizeof(name), "attachment %u", i + 1);
    else
      snprintf(name, sizeof(name), "terminal %u (warehouse %u)", i + 1, m_Terminals[i].Warehouse());
    m_NotReturned.push_back(name);
    names += (names.empty() ? "" : ", ") + std::string(name);
    // Its call's time up to the end is lost, stalled or not by the limit.
    for (InFlight& call : m_InFlight)
      if (call.m_Index == i && call.m_StartMs != 0) {
        m_Statistics.RecordStalledTime(call.m_StartMs, end, call.m_Weight);
        call.m_StartMs = 0;
      }
  }
  LogMessage("Calls not returned %.2f s after the cancel: %zu, given up (%s)\n",
             static_cast<uint32_t>(ElapsedMs() - cancelledAt) / 1000.0, m_NotReturned.size(),
             names.c_str());
  // The database may still change under the calls left inside it.
  m_Audit.GiveUp(std::to_string(m_NotReturned.size()) +
                 " database calls did not return after the shutdown's cancel");
  return true;
}

void Monitor::PrintCancelledCalls() const {
  if (!m_Recorder.CancelIssued()) return;
  LogMessage("Transactions ended after the cancel: %u committed late, %u failed (cancelled), "
             "%u of unknown outcome; calls not returned: %zu\n",
             m_Recorder.LateCommitted(), m_Recorder.LateFailed(), m_Recorder.LateUnknown(),
             m_NotReturned.size());
}
