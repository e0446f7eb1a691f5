#include "driver/output/TransactionLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* TransactionOutcomeName(TransactionOutcome outcome) {
  switch (outcome) {
    case kOutcomeCommitted: return "committed";
    case kOutcomeRolledBack: return "rolled_back";
    case kOutcomeFailed: return "failed";
    case kOutcomeUnknown: return "unknown";
    case kOutcomeQueued: return "queued";
  }
  return "unknown";
}

std::string TransactionLogLine(const TransactionRecord& record, TransactionOutcome outcome,
                               uint32_t thinkMs, int64_t sqlCode, bool measured) {
  char line[320];
  int n = snprintf(line, sizeof(line),
                   "{\"thread\":%d,\"warehouse\":%u,\"type\":\"%s\",\"outcome\":\"%s\","
                   "\"keying_ms\":%u,\"response_ms\":%u,\"think_ms\":%u,\"district\":%d",
                   record.m_Thread, static_cast<unsigned>(record.m_Warehouse),
                   g_TransactionInfo[record.m_Type].m_Name, TransactionOutcomeName(outcome),
                   record.m_KeyingMs, record.m_ResponseMs, thinkMs,
                   static_cast<int>(record.m_District));
  std::string text(line, static_cast<size_t>(n));
  if (record.m_Type == kNewOrder && record.m_OrderId != 0) {
    snprintf(line, sizeof(line), ",\"o_id\":%d,\"lines\":%d", static_cast<int>(record.m_OrderId),
             static_cast<int>(record.m_OrderLines));
    text += line;
  }
  if (record.m_Type == kPayment) {
    snprintf(line, sizeof(line), ",\"amount_cents\":%lld",
             static_cast<long long>(record.m_AmountCents));
    text += line;
  }
  if (outcome == kOutcomeFailed) {
    snprintf(line, sizeof(line), ",\"sqlcode\":%lld", static_cast<long long>(sqlCode));
    text += line;
  }
  text += measured ? ",\"measured\":true}" : ",\"measured\":false}";
  return text;
}

TransactionLog::~TransactionLog() {
  std::string ignored;
  Close(&ignored);
}

bool TransactionLog::Open(const std::string& path, std::string* reason) {
  m_Fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  m_Failed = false;
  m_Errno = 0;
  if (m_Fd < 0) {
    *reason = "Settings refused: --transaction-log: cannot create '" + path +
              "': " + strerror(errno) + "\n";
    return false;
  }
  return true;
}

void TransactionLog::Write(const TransactionRecord& record, TransactionOutcome outcome,
                           uint32_t thinkMs, int64_t sqlCode, bool measured) {
  if (m_Fd < 0) return;
  const std::string line = TransactionLogLine(record, outcome, thinkMs, sqlCode, measured) + "\n";
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_Fd < 0) return;
  ssize_t written;
  do {
    written = write(m_Fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size())) {
    // A short write leaves a cut line: the log is incomplete from here on.
    if (!m_Failed) m_Errno = written < 0 ? errno : ENOSPC;
    m_Failed = true;
  }
}

bool TransactionLog::Close(std::string* reason) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (m_Fd < 0) return true;
  bool ok = !m_Failed;
  if (close(m_Fd) != 0) {
    if (ok) m_Errno = errno;
    ok = false;
  }
  m_Fd = -1;
  if (!ok) *reason = std::string("the transaction log is incomplete: ") + strerror(m_Errno) + "\n";
  return ok;
}
