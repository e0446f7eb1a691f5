// db_sessions: runs SQL statements in several concurrent attachments to one
// database, each in the driver's transaction mode (read committed, no record
// version, wait), so that lock behaviour can be observed and tested.
//
//   db_sessions DB < script
//
// Script lines (one command a line; blank lines and lines starting with #
// are skipped):
//   A <sql>        run <sql> in session A (any letter A-Z) in its open
//                  transaction, starting one if none is open; statements that
//                  return rows print every row
//   A commit       commit session A's transaction
//   A rollback     roll it back
//   idle A         wait until session A has answered every command given so far
//   blocked <n>    wait until n statements of the sessions are executing
//                  (MON$STATEMENTS, MON$STATE = 1): a statement waiting for a
//                  lock stays in that state, so this waits until the engine
//                  itself shows the waits; gives up after 60 s with an error
//                  line "blocked: ..." of session '-'
//   sleep <ms>     wait before reading the next line
// Every session runs its commands on a thread of its own, so a command that
// waits for a lock does not hold up the other sessions. Each result is printed
// as one line: "<ms since start> <session> <tag>: <text>", where tag is
// "ok" (with the rows or the affected count) or "error" (with the database
// error text). At the end every session is waited for, rolled back and detached.
#include <ibase.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/db/Sql.h"
#include "common/db/TransactionParameters.h"

namespace {

std::mutex g_PrintLock;
const auto g_Start = std::chrono::steady_clock::now();

long long Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               g_Start)
      .count();
}

void Print(char name, const std::string& tag, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_PrintLock);
  std::printf("%lld %c %s: %s\n", Ms(), name, tag.c_str(), text.c_str());
  std::fflush(stdout);
}

std::string ErrorText(const ISC_STATUS* status) {
  std::string text = "SQLCODE " + std::to_string(isc_sqlcode(status));
  char buffer[1024];
  const ISC_STATUS* vector = status;
  while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
    text += " | ";
    text += buffer;
  }
  return text;
}

class Session {
 public:
  Session(char name, const std::string& database) : m_Name(name), m_Database(database) {
    m_Thread = std::thread([this] { Run(); });
    // Commands are timed from the moment every session is attached.
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Wake.wait(lock, [this] { return m_Attached; });
  }
  // Lets the thread end once its queue is empty (ending its transaction).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Stop = true;
    }
    m_Wake.notify_all();
  }
  void Join() { m_Thread.join(); }
  // Blocks until every command pushed so far has been answered.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Wake.wait(lock, [this] { return m_Queue.empty() && !m_Busy; });
  }
  void Push(const std::string& command) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Queue.push_back(command);
    }
    m_Wake.notify_all();
  }

 private:
  void Run() {
    ISC_STATUS_ARRAY status;
    if (isc_attach_database(status, 0, m_Database.c_str(), &m_Db, 0, nullptr)) {
      Print(m_Name, "error", "attach: " + ErrorText(status));
    }
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Attached = true;
    }
    m_Wake.notify_all();
    for (;;) {
      std::string command;
      {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Wake.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
        if (m_Queue.empty()) break;
        command = m_Queue.front();
        m_Queue.pop_front();
        m_Busy = true;
      }
      Execute(command);
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Busy = false;
      }
      m_Wake.notify_all();
    }
    if (m_Tr) isc_rollback_transaction(status, &m_Tr);
    if (m_Db) isc_detach_database(status, &m_Db);
  }

  bool Begin() {
    if (m_Tr) return true;
    // The driver's cycles' parameters (the client library waits by default).
    ISC_STATUS_ARRAY status;
    if (isc_start_transaction(status, &m_Tr, 1, &m_Db, kReadCommittedWrite.m_Length,
                              kReadCommittedWrite.m_Bytes)) {
      Print(m_Name, "error", "start: " + ErrorText(status));
      return false;
    }
    return true;
  }

  void Execute(const std::string& command) {
    ISC_STATUS_ARRAY status;
    if (command == "commit" || command == "rollback") {
      if (!m_Tr) {
        Print(m_Name, "ok", command + " (no transaction)");
        return;
      }
      const bool failed = command == "commit" ? isc_commit_transaction(status, &m_Tr)
                                              : isc_rollback_transaction(status, &m_Tr);
      if (failed)
        Print(m_Name, "error", command + ": " + ErrorText(status));
      else
        Print(m_Name, "ok", command);
      return;
    }
    if (!Begin()) return;
    isc_stmt_handle stmt = 0;
    if (isc_dsql_allocate_statement(status, &m_Db, &stmt)) {
      Print(m_Name, "error", ErrorText(status));
      return;
    }
    std::vector<char> outArea(XSQLDA_LENGTH(64));
    XSQLDA* out = reinterpret_cast<XSQLDA*>(outArea.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 64;
    if (isc_dsql_prepare(status, &m_Tr, &stmt, 0, command.c_str(), kSqlDialect, out)) {
      Print(m_Name, "error", ErrorText(status));
      isc_dsql_free_statement(status, &stmt, DSQL_drop);
      return;
    }
    // Every output arrives as text.
    const int columns = out->sqld;
    std::vector<std::vector<char>> data(columns, std::vector<char>(1024));
    std::vector<short> nulls(columns);
    for (int i = 0; i < columns; ++i) {
      out->sqlvar[i].sqltype = SQL_VARYING + 1;
      out->sqlvar[i].sqllen = 1000;
      out->sqlvar[i].sqldata = data[i].data();
      out->sqlvar[i].sqlind = &nulls[i];
    }
    char typeItem[] = {isc_info_sql_stmt_type};
    char info[16];
    int type = 0;
    if (!isc_dsql_sql_info(status, &stmt, sizeof typeItem, typeItem, sizeof info, info))
      type = isc_vax_integer(info + 3, (short)isc_vax_integer(info + 1, 2));
    const bool cursor = type == isc_info_sql_stmt_select;
    if (isc_dsql_execute2(status, &m_Tr, &stmt, kSqlDialect, nullptr, cursor || columns == 0 ? nullptr : out)) {
      Print(m_Name, "error", ErrorText(status));
      isc_dsql_free_statement(status, &stmt, DSQL_drop);
      return;
    }
    auto rowText = [&] {
      std::string row;
      for (int i = 0; i < columns; ++i) {
        if (i) row += "|";
        if (nulls[i] < 0) {
          row += "<null>";
        } else {
          short length;
          std::memcpy(&length, data[i].data(), 2);
          row.append(data[i].data() + 2, length);
        }
      }
      return row;
    };
    std::string result;
    if (cursor) {
      int rows = 0;
      for (;;) {
        const ISC_STATUS rc = isc_dsql_fetch(status, &stmt, kSqlDialect, out);
        if (rc == kEndOfCursor) break;
        if (rc) {
          Print(m_Name, "error", "fetch: " + ErrorText(status));
          isc_dsql_free_statement(status, &stmt, DSQL_drop);
          return;
        }
        result += (rows++ ? " ; " : "") + rowText();
      }
      if (rows == 0) result = "no rows";
    } else if (columns > 0) {
      result = rowText();
    } else {
      char countItem[] = {isc_info_sql_records};
      char counts[64];
      long affected = 0;
      if (!isc_dsql_sql_info(status, &stmt, sizeof countItem, countItem, sizeof counts, counts) &&
          counts[0] == isc_info_sql_records) {
        const char* p = counts + 3;
        while (*p != isc_info_end) {
          const char item = *p++;
          const short len = (short)isc_vax_integer(p, 2);
          p += 2;
          if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
              item == isc_info_req_insert_count)
            affected += isc_vax_integer(p, len);
          p += len;
        }
      }
      result = std::to_string(affected) + " rows";
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
    Print(m_Name, "ok", result);
  }

  char m_Name;
  std::string m_Database;
  isc_db_handle m_Db = 0;
  isc_tr_handle m_Tr = 0;
  std::thread m_Thread;
  std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<std::string> m_Queue;
  bool m_Stop = false;
  bool m_Attached = false;
  bool m_Busy = false;  // a command taken from the queue is being run
};

// The statements of other attachments that are executing now; -1 when the
// monitoring tables cannot be read. Each call reads in a transaction of its
// own, so it sees the engine's state at that moment.
long ExecutingStatements(isc_db_handle* db) {
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = 0;
  if (isc_start_transaction(status, &tr, 1, db, kReadCommittedRead.m_Length,
                            kReadCommittedRead.m_Bytes))
    return -1;
  isc_stmt_handle stmt = 0;
  long count = -1;
  std::vector<char> outArea(XSQLDA_LENGTH(1));
  XSQLDA* out = reinterpret_cast<XSQLDA*>(outArea.data());
  out->version = SQLDA_VERSION1;
  out->sqln = 1;
  ISC_LONG value = 0;
  if (!isc_dsql_allocate_statement(status, db, &stmt) &&
      !isc_dsql_prepare(status, &tr, &stmt, 0,
                        "select cast(count(*) as integer) from mon$statements "
                        "where mon$state = 1 and mon$attachment_id <> current_connection",
                        kSqlDialect, out)) {
    out->sqlvar[0].sqltype = SQL_LONG;
    out->sqlvar[0].sqllen = sizeof(value);
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&value);
    out->sqlvar[0].sqlind = nullptr;
    if (!isc_dsql_execute2(status, &tr, &stmt, kSqlDialect, nullptr, out)) count = value;
  }
  if (stmt) isc_dsql_free_statement(status, &stmt, DSQL_drop);
  isc_rollback_transaction(status, &tr);
  return count;
}

// Waits until at least n statements of other attachments execute.
void WaitBlocked(const char* database, long n) {
  ISC_STATUS_ARRAY status;
  isc_db_handle db = 0;
  if (isc_attach_database(status, 0, database, &db, 0, nullptr)) {
    Print('-', "error", "blocked: attach: " + ErrorText(status));
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  long seen = -1;
  while ((seen = ExecutingStatements(&db)) >= 0 && seen < n &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (seen < 0)
    Print('-', "error", "blocked: the monitoring tables cannot be read");
  else if (seen < n)
    Print('-', "error", "blocked: " + std::to_string(seen) + " of " + std::to_string(n) +
                            " statements executing after 60 s");
  isc_detach_database(status, &db);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: db_sessions DB < script\n");
    return 2;
  }
  std::map<char, std::unique_ptr<Session>> sessions;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "idle ") == 0 && line.size() == 6 && sessions.count(line[5])) {
      sessions[line[5]]->WaitIdle();
      continue;
    }
    if (line.compare(0, 8, "blocked ") == 0) {
      WaitBlocked(argv[1], std::stol(line.substr(8)));
      continue;
    }
    if (line.compare(0, 6, "sleep ") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(line.substr(6))));
      continue;
    }
    if (line.size() < 3 || line[0] < 'A' || line[0] > 'Z' || line[1] != ' ') {
      std::fprintf(stderr, "db_sessions: bad line: %s\n", line.c_str());
      return 2;
    }
    auto& session = sessions[line[0]];
    if (!session) session.reset(new Session(line[0], argv[1]));
    session->Push(line.substr(2));
  }
  // Every session is told to stop before any is waited for, so one that waits
  // on another's lock is released when the other rolls back.
  for (auto& entry : sessions) entry.second->Stop();
  for (auto& entry : sessions) entry.second->Join();
  return 0;
}
