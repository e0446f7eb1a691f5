#include "driver/output/TransactionLog.h"

#include <cerrno>
#include <cstring>

TransactionLog::~TransactionLog() {
  std::string ignored;
  Close(&ignored);
}

bool TransactionLog::Open(const std::string& path, std::string* reason) {
  m_File = fopen(path.c_str(), "w");
  m_Failed = false;
  if (m_File == nullptr) {
    *reason = "Settings refused: --transaction-log: cannot create '" + path +
              "': " + strerror(errno) + "\n";
    return false;
  }
  return true;
}

void TransactionLog::Write(const TransactionRecord& record, bool measured) {
  if (m_File == nullptr) return;
  char line[256];
  snprintf(line, sizeof(line),
           "{\"thread\":%d,\"warehouse\":%u,\"type\":\"%s\",\"keying_ms\":%u,\"response_ms\":%u,"
           "\"think_ms\":%u,\"district\":%d,\"measured\":%s}\n",
           record.m_Thread, static_cast<unsigned>(record.m_Warehouse),
           g_TransactionInfo[record.m_Type].m_Name, record.m_KeyingMs, record.m_ResponseMs,
           record.m_ThinkMs, static_cast<int>(record.m_District), measured ? "true" : "false");
  std::lock_guard<std::mutex> guard(m_Mutex);
  if (fputs(line, m_File) < 0) m_Failed = true;
}

bool TransactionLog::Close(std::string* reason) {
  if (m_File == nullptr) return true;
  bool ok = !m_Failed;
  if (fclose(m_File) != 0) ok = false;
  m_File = nullptr;
  if (!ok) *reason = std::string("the transaction log is incomplete: ") + strerror(errno) + "\n";
  return ok;
}
