/*
 * Formats each ended transaction as one JSON line and writes it straight to the log's descriptor
 * under a mutex. A lost line does not stop the run: Write latches the failure in m_Failed and its
 * cause in m_Errno, and Close reports both. Open clears the latch, so each log answers only for
 * its own lines.
 */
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
  // Reached only by a value outside the enumeration.
  return "unknown";
}

std::string TransactionLogLine(const TransactionRecord& record, TransactionOutcome outcome,
                               uint32_t thinkMs, int64_t sqlCode, bool measured) {
  char line[320];
  // The object stays open here; the optional members follow and the measured flag closes it.
  // snprintf returns the length wanted, not the length stored, so a field added here needs room in
  // line.
  int n = snprintf(line, sizeof(line),
                   "{\"thread\":%d,\"warehouse\":%u,\"type\":\"%s\",\"outcome\":\"%s\","
                   "\"keying_ms\":%u,\"response_ms\":%u,\"response_us\":%llu,\"think_ms\":%u,"
                   "\"district\":%d",
                   record.m_Thread, static_cast<unsigned>(record.m_Warehouse),
                   g_TransactionInfo[record.m_Type].m_Name, TransactionOutcomeName(outcome),
                   record.m_KeyingMs, record.m_ResponseMs,
                   static_cast<unsigned long long>(record.m_ResponseUs), thinkMs,
                   static_cast<int>(record.m_District));
  std::string text(line, static_cast<size_t>(n));
  // An order number of 0 means there is none to log, and the line count and total are then left
  // out too.
  if (record.m_Type == kNewOrder && record.m_OrderId != 0) {
    snprintf(line, sizeof(line), ",\"o_id\":%d,\"lines\":%d", static_cast<int>(record.m_OrderId),
             static_cast<int>(record.m_OrderLines));
    text += line;
    // A negative total means unknown; a total of 0 is still written.
    if (record.m_TotalCents >= 0) {
      snprintf(line, sizeof(line), ",\"total_cents\":%lld",
               static_cast<long long>(record.m_TotalCents));
      text += line;
    }
  }
  if (record.m_Type == kPayment) {
    snprintf(line, sizeof(line), ",\"amount_cents\":%lld",
             static_cast<long long>(record.m_AmountCents));
    text += line;
  }
  // This marks a pooled terminal's wait for an attachment, not the outcome "queued": a deferred
  // Delivery does not set it.
  if (record.m_Queued) {
    snprintf(line, sizeof(line), ",\"queue_us\":%llu",
             static_cast<unsigned long long>(record.m_QueueUs));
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
  // A destructor has no one to report to; call Close first to learn of lost lines.
  Diag ignored;
  Close(&ignored);
}

bool TransactionLog::Open(const std::string& path, Diag* diag) {
  Diag ignored;
  Close(&ignored);
  // Reset after the Close above, which still reads the old log's latch.
  m_Failed = false;
  m_Errno = 0;
  Diag why;
  if (!m_File.Open(path, &why)) {
    const std::string text = std::string("Settings refused: --transaction-log: ") + why.m_Text;
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s", text.c_str());
    return false;
  }
  return true;
}

void TransactionLog::Write(const TransactionRecord& record, TransactionOutcome outcome,
                           uint32_t thinkMs, int64_t sqlCode, bool measured) {
  if (!m_File.IsOpen()) return;
  // Formatted before the lock is taken, so that threads wait for each other's write only.
  const std::string line = TransactionLogLine(record, outcome, thinkMs, sqlCode, measured) + "\n";
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Asked again, since the log may have been closed while this thread waited for the lock.
  if (!m_File.IsOpen()) return;
  const int fd = fileno(m_File.File());
  ssize_t written;
  // EINTR means no byte was written, so the retry cannot double part of a line.
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size())) {
    // A short write leaves a cut line: the log is incomplete from here on.
    if (!m_Failed) m_Errno = written < 0 ? errno : ENOSPC;
    // Set after m_Errno, so that the first failure's cause is kept. Later lines are still tried.
    m_Failed = true;
  }
}

bool TransactionLog::Close(Diag* diag) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (!m_File.IsOpen()) return true;
  bool ok = !m_Failed;
  if (!m_File.Close()) {
    // An earlier lost line keeps its own cause; the error of closing counts only when every write
    // succeeded.
    if (ok) m_Errno = errno;
    ok = false;
  }
  if (!ok)
    snprintf(diag->m_Text, sizeof(diag->m_Text), "the transaction log is incomplete: %s\n",
             strerror(m_Errno));
  return ok;
}
