#include "driver/acid/AcidStep.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/Clock.h"

namespace {

// Between two readings of the monitoring tables.
constexpr int kPollMs = 5;

}  // namespace

void AcidStep::Start(const std::function<bool(Diag*)>& body) {
  Join();
  m_Finished = false;
  m_Diag.m_Text[0] = '\0';
  m_Thread = std::thread([this, body] {
    m_Result = body(&m_Diag);
    m_Finished = true;
  });
}

bool AcidStep::Join() {
  if (m_Thread.joinable()) m_Thread.join();
  return m_Result;
}

// True when a transaction of probe's parameters cannot start on observer
// for a lock conflict; false when it can (it is rolled back at once) or
// failed otherwise (*failed set, the text in *diag).
bool RelationHeld(AcidSession* observer, const TransactionParameters& probe, bool* failed,
                  Diag* diag) {
  Diag attempt = {};
  if (observer->BeginWith(probe, &attempt)) {
    if (!observer->Rollback(diag)) *failed = true;
    return false;
  }
  if (strstr(attempt.m_Text, "lock conflict") != nullptr) return true;
  *diag = attempt;
  *failed = true;
  return false;
}

StepState WaitOrFinish(AcidSession* observer, int64_t attachmentId, const AcidStep& step,
                       Diag* diag, uint32_t limitMs, const TransactionParameters* probe) {
  // Every reading is a transaction of its own: the monitoring tables keep
  // one snapshot per transaction.
  char sql[400];
  snprintf(sql, sizeof(sql),
           "select cast(count(*) as bigint), cast(sum(iif(r.mon$record_waits > 0, 1, 0)) as "
           "bigint) from mon$statements s "
           "join mon$record_stats r on r.mon$stat_id = s.mon$stat_id "
           "where s.mon$attachment_id = %lld and s.mon$state = 1",
           static_cast<long long>(attachmentId));
  const uint32_t start = ElapsedMs();
  while (true) {
    if (step.Finished()) return StepState::kFinished;
    std::vector<int64_t> waiting;
    if (!observer->ReadRow(sql, 2, &waiting, diag)) return StepState::kUnknown;
    // A step that finished while the reading was taken did not wait for good.
    if (waiting[1] > 0 && !step.Finished()) return StepState::kWaiting;
    if (probe != nullptr && waiting[0] > 0) {
      bool failed = false;
      const bool held = RelationHeld(observer, *probe, &failed, diag);
      if (failed) return StepState::kUnknown;
      if (held && !step.Finished()) return StepState::kWaiting;
    }
    if (static_cast<uint32_t>(ElapsedMs() - start) > limitMs) {
      snprintf(diag->m_Text, sizeof(diag->m_Text),
               "the step neither finished nor waited in the engine within %u ms", limitMs);
      return StepState::kUnknown;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}
