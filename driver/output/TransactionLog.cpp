#include "driver/output/TransactionLog.h"

#include <cerrno>
#include <cstring>

TransactionLog::~TransactionLog() {
  std::string ignored;
  Close(&ignored);
}

bool TransactionLog::Open(const std::string& path, std::string* reason) {
  m_Failed = false;
  Diag diag;
  if (!m_File.Open(path, &diag)) {
    *reason = std::string("Settings refused: --transaction-log: ") + diag.m_Text;
    return false;
  }
  return true;
}

void TransactionLog::Write(const TransactionRecord& record, bool measured) {
  if (!m_File.IsOpen()) return;
  char line[256];
  snprintf(line, sizeof(line),
           "{\"thread\":%d,\"warehouse\":%u,\"type\":\"%s\",\"keying_ms\":%u,\"response_ms\":%u,"
           "\"think_ms\":%u,\"district\":%d,\"measured\":%s}\n",
           record.m_Thread, static_cast<unsigned>(record.m_Warehouse),
           g_TransactionInfo[record.m_Type].m_Name, record.m_KeyingMs, record.m_ResponseMs,
           record.m_ThinkMs, static_cast<int>(record.m_District), measured ? "true" : "false");
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (fputs(line, m_File.File()) < 0) m_Failed = true;
}

bool TransactionLog::Close(std::string* reason) {
  if (!m_File.IsOpen()) return true;
  bool ok = !m_Failed;
  if (!m_File.Close()) ok = false;
  if (!ok) *reason = std::string("the transaction log is incomplete: ") + strerror(errno) + "\n";
  return ok;
}
