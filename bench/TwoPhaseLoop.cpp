// TwoPhaseLoop: the piece that decides whether one database's warehouses
// could be spread over several databases joined by Firebird's two-phase
// commit (docs/several-databases.md). N databases, one client per database;
// each client updates a row of its own in its own database and commits, in
// a loop. A share of the transactions (--spanning=PERCENT) spans its own
// database and the next one: one transaction over both attachments
// (isc_start_multiple), a row updated in each, and the commit, which the
// client library makes a two-phase commit (prepare both, then commit both).
//
//   TwoPhaseLoop --databases=DB1,DB2,... [--spanning=PERCENT] [--seconds=S]
//
// Every database holds table LOOP_ROW (ID integer primary key, V integer)
// with rows 1 to N; the script bench/twophase.sh makes them. Prints one
// line: databases spanning_percent seconds commits commits_per_s spanning
// conflicts. Exit status 0, 1 when an attachment or statement failed.
#include <ibase.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A transaction's part in one database, as isc_start_multiple reads it.
struct TransactionPart {
  isc_db_handle* m_Database;
  int m_TpbLength;
  const char* m_Tpb;
};

struct Client {
  int m_Index = 0;
  std::vector<isc_db_handle> m_Attachments;  // one per database
  uint64_t m_Commits = 0;
  uint64_t m_Spanning = 0;
  uint64_t m_Conflicts = 0;
  bool m_Failed = false;
};

std::atomic<int> g_Phase{0};  // 0 warm-up, 1 measured, 2 stop
double g_SpanningShare = 0;

void PrintStatus(const char* what, const ISC_STATUS* status) {
  char text[512];
  const ISC_STATUS* vector = status;
  fprintf(stderr, "TwoPhaseLoop: %s:", what);
  while (fb_interpret(text, sizeof(text), &vector)) fprintf(stderr, " %s", text);
  fprintf(stderr, "\n");
}

bool Update(Client* c, isc_tr_handle* tr, int database, ISC_STATUS* status) {
  char sql[128];
  snprintf(sql, sizeof(sql), "update LOOP_ROW set V = V + 1 where ID = %d", c->m_Index + 1);
  return isc_dsql_execute_immediate(status, &c->m_Attachments[database], tr, 0, sql,
                                    SQL_DIALECT_V6, nullptr) == 0;
}

void Loop(Client* c) {
  static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait};
  std::mt19937 random(c->m_Index + 1);
  std::uniform_real_distribution<double> draw(0, 1);
  const int n = static_cast<int>(c->m_Attachments.size());
  ISC_STATUS_ARRAY status;
  while (g_Phase.load() < 2) {
    const bool spanning = n > 1 && draw(random) < g_SpanningShare;
    const int own = c->m_Index, other = (c->m_Index + 1) % n;
    isc_tr_handle tr = 0;
    bool started;
    if (spanning) {
      TransactionPart parts[2] = {{&c->m_Attachments[own], sizeof(tpb), tpb},
                                  {&c->m_Attachments[other], sizeof(tpb), tpb}};
      started = isc_start_multiple(status, &tr, 2, parts) == 0;
    } else {
      started = isc_start_transaction(status, &tr, 1, &c->m_Attachments[own],
                                      static_cast<unsigned short>(sizeof(tpb)), tpb) == 0;
    }
    if (!started) {
      PrintStatus("start", status);
      c->m_Failed = true;
      return;
    }
    bool done = Update(c, &tr, own, status) && (!spanning || Update(c, &tr, other, status)) &&
                isc_commit_transaction(status, &tr) == 0;
    if (!done) {
      ISC_STATUS_ARRAY ignored;
      if (tr != 0) isc_rollback_transaction(ignored, &tr);
      // Another client's spanning transaction holds the row: counted, tried again.
      if (status[1] == isc_lock_conflict || status[1] == isc_deadlock ||
          status[1] == isc_update_conflict) {
        if (g_Phase.load() == 1) c->m_Conflicts++;
        continue;
      }
      PrintStatus("update and commit", status);
      c->m_Failed = true;
      return;
    }
    if (g_Phase.load() == 1) {
      c->m_Commits++;
      if (spanning) c->m_Spanning++;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> databases;
  double seconds = 5, warmup = 1, percent = 0;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (strncmp(a, "--databases=", 12) == 0) {
      std::string list = a + 12;
      size_t at = 0;
      while (at <= list.size()) {
        const size_t comma = list.find(',', at);
        databases.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (strncmp(a, "--spanning=", 11) == 0) {
      percent = atof(a + 11);
    } else if (strncmp(a, "--seconds=", 10) == 0) {
      seconds = atof(a + 10);
    } else {
      fprintf(stderr, "usage: TwoPhaseLoop --databases=DB1,DB2,... [--spanning=PERCENT] [--seconds=S]\n");
      return 2;
    }
  }
  if (databases.empty() || percent < 0 || percent > 100 || seconds <= 0) {
    fprintf(stderr, "TwoPhaseLoop: --databases is required; --spanning is 0 to 100\n");
    return 2;
  }
  g_SpanningShare = percent / 100;
  const int n = static_cast<int>(databases.size());
  std::vector<Client> clients(n);
  for (int i = 0; i < n; i++) {
    clients[i].m_Index = i;
    for (const std::string& db : databases) {
      ISC_STATUS_ARRAY status;
      isc_db_handle handle = 0;
      if (isc_attach_database(status, 0, db.c_str(), &handle, 0, nullptr) != 0) {
        PrintStatus(db.c_str(), status);
        return 1;
      }
      clients[i].m_Attachments.push_back(handle);
    }
  }
  std::vector<std::thread> threads;
  for (Client& c : clients) threads.emplace_back(Loop, &c);
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  g_Phase.store(1);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  g_Phase.store(2);
  const double measured =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (std::thread& t : threads) t.join();
  uint64_t commits = 0, spanning = 0, conflicts = 0;
  bool failed = false;
  for (Client& c : clients) {
    commits += c.m_Commits;
    spanning += c.m_Spanning;
    conflicts += c.m_Conflicts;
    failed = failed || c.m_Failed;
    for (isc_db_handle& h : c.m_Attachments) {
      ISC_STATUS_ARRAY status;
      isc_detach_database(status, &h);
    }
  }
  printf("databases=%d spanning_percent=%g seconds=%.2f commits=%llu commits_per_s=%.0f "
         "spanning=%llu conflicts=%llu\n",
         n, percent, measured, static_cast<unsigned long long>(commits), commits / measured,
         static_cast<unsigned long long>(spanning), static_cast<unsigned long long>(conflicts));
  return failed ? 1 : 0;
}
