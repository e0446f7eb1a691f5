// BoundClient: the least client work that makes the engine run the driver's
// transactions, for bench/bound.sh. Each attachment works on a warehouse of
// its own (1 .. N) and runs the driver's mix through the driver's own session
// and profiles (driver/profiles/): the same deck of 23 cards, the same input
// rules, binds, statement texts and transaction parameters, one transaction
// per card. What the driver does
// around the calls is left out: the inputs are drawn before the clock starts
// (a pool of --decks decks per attachment, default 4000: 92,000 cards, 32 MB,
// about 40 s of the fastest single attachment measured; a longer run uses the
// pool again from its start), outputs are received in
// the types the statements describe and never read, and nothing is shared
// between the attachments while they run but one phase flag.
//
//   BoundClient --database=PATH --warehouses=W --attachments=N
//               [--warmup=S] [--seconds=S] [--decks=D] [--in-engine[=STEPS]]
//
// --warehouses is the database's warehouse count (for remote warehouses);
// attachment i works on warehouse i. --in-engine runs the mix inside the
// engine instead: every attachment calls the procedure BOUND_STEPS
// (bench/BoundSteps.sql, created in the database beforehand) for STEPS cards
// at a time (default 23, one deck), each call in a short transaction of its
// own: a read-write one, since the autonomous transactions of the cards take
// its access mode, and a short one, so that it holds garbage collection back
// no longer than a deck takes (a read-committed transaction does in this
// engine). Its start and commit are the loop's only cost outside the cards.
//
// Counted are the transactions that end between the warm-up and the end of
// the measured seconds. The output is one line of name=value pairs:
//   mode attachments seconds new_orders tpmC transactions rollbacks failures
//   page_writes writes_per_txn
// page_writes is the database's page-write counter (MON$IO_STATS) over the
// measured seconds. Exit status 0, or 1 when an attachment or statement
// could not be set up.
#include <ibase.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/Random.h"
#include "common/db/Statement.h"
#include "common/db/Transaction.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "driver/stats/TransactionType.h"
#include "driver/terminal/Deck.h"

namespace {

// The in-engine loop: home, warehouses, cards per call in; NEW_ORDERS,
// TRANSACTIONS, ROLLBACKS, FAILURES out.
const Variable kLoopInputs[] = {
    {SQL_SHORT, 2, 0, "W_ID"}, {SQL_SHORT, 2, 0, "WAREHOUSES"}, {SQL_LONG, 4, 0, "STEPS"}};
const Variable kLoopOutputs[] = {{SQL_LONG, 4, 0, "NEW_ORDERS"},
                                 {SQL_LONG, 4, 0, "TRANSACTIONS"},
                                 {SQL_LONG, 4, 0, "ROLLBACKS"},
                                 {SQL_LONG, 4, 0, "FAILURES"}};
const StatementDescription kLoop = {"execute procedure bound_steps (?,?,?)", kLoopInputs, 3,
                                    kLoopOutputs, 4};
// The database's page-write counter.
const Variable kPageWritesOutput[] = {{SQL_INT64, 8, 0, "MON$PAGE_WRITES"}};
const StatementDescription kPageWrites = {
    "select mon$page_writes from mon$io_stats where mon$stat_group = 0", nullptr, 0,
    kPageWritesOutput, 1};

// kStarting until every attachment is set up and the counter attachment too;
// then the cards run, counted only while kMeasuring.
enum Phase { kStarting, kWarming, kMeasuring, kStopped };
std::atomic<int> g_Phase{kStarting};

void AwaitStart() {
  while (g_Phase.load() == kStarting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct Options {
  const char* m_Database = nullptr;
  int m_Warehouses = 0;
  int m_Attachments = 0;
  int m_Warmup = 10;
  int m_Seconds = 30;
  int m_Decks = 4000;
  int m_LoopSteps = 0;  // 0: the client mix
};

struct Counts {
  int64_t m_NewOrders = 0;
  int64_t m_Transactions = 0;
  int64_t m_Rollbacks = 0;
  int64_t m_Failures = 0;
  bool m_SetUp = false;
};

// The first few failures are printed to standard error.
void Report(const Diag& diag, const char* what, int warehouse) {
  static std::atomic<int> reported{0};
  if (reported.fetch_add(1) < 5)
    fprintf(stderr, "BoundClient: warehouse %d, %s: %s", warehouse, what, diag.m_Text);
}

std::vector<ProfileInput> DrawSteps(uint16_t home, int warehouses, int decks) {
  SeedRandom(static_cast<int32_t>(home) * 7919 + 1);
  Deck deck;
  std::vector<ProfileInput> steps(static_cast<size_t>(decks) * kDeckSize);
  for (ProfileInput& s : steps) {
    memset(static_cast<void*>(&s), 0, sizeof(s));
    DrawProfileInput(deck.Draw(), home, static_cast<uint32_t>(warehouses), 0, BackToBackRules(),
                     &s);
  }
  return steps;
}

bool Attach(const Options& o, Session* session, int warehouse) {
  Diag diag;
  if (session->Attach(o.m_Database, nullptr, nullptr, &diag)) return true;
  Report(diag, "attach", warehouse);
  return false;
}

void ClientWork(const Options& o, int16_t home, std::atomic<int>* ready, Counts* counts) {
  const std::vector<ProfileInput> steps =
      DrawSteps(static_cast<uint16_t>(home), o.m_Warehouses, o.m_Decks);
  // The driver's session: its statements, its profiles and its transaction
  // parameters for each type (Order-Status reads a snapshot).
  Session session;
  Diag diag;
  bool set_up = Attach(o, &session, home);
  if (set_up && !session.Prepare(&diag)) {
    Report(diag, "prepare", home);
    set_up = false;
  }
  counts->m_SetUp = set_up;
  ready->fetch_add(1);
  AwaitStart();
  size_t next = 0;
  const uint16_t w = static_cast<uint16_t>(home);
  while (set_up && g_Phase.load(std::memory_order_relaxed) != kStopped) {
    const ProfileInput& s = steps[next];
    next = next + 1 == steps.size() ? 0 : next + 1;
    TransactionRecord record;
    CycleFailure failure;
    const bool done = RunCycle(&session, w, s, BackToBackRules(), &record, &failure, &diag);
    if (!done) Report(diag, g_TransactionInfo[s.m_Type].m_Name, home);
    if (g_Phase.load(std::memory_order_relaxed) != kMeasuring) continue;
    if (!done) {
      counts->m_Failures++;
      continue;
    }
    counts->m_Transactions++;
    // A rolled-back New-Order counts, as the driver counts it.
    if (s.m_Type == kNewOrder) counts->m_NewOrders++;
    if (record.m_RolledBack) counts->m_Rollbacks++;
  }
}

void LoopWork(const Options& o, int16_t home, std::atomic<int>* ready, Counts* counts) {
  Session session;
  Statement loop;
  loop.Init(session.Db(), &kLoop);
  Diag diag;
  bool set_up = Attach(o, &session, home);
  if (set_up) {
    Transaction txn;
    set_up = txn.Start(session.Db(), kReadCommittedWrite, &diag) &&
             loop.Prepare(&diag, txn.Handle()) && txn.Commit(&diag);
    if (!set_up) Report(diag, "prepare", home);
  }
  counts->m_SetUp = set_up;
  ready->fetch_add(1);
  AwaitStart();
  int16_t w = home;
  int16_t warehouses = static_cast<int16_t>(o.m_Warehouses);
  int32_t per_call = o.m_LoopSteps;
  int32_t out[4] = {0, 0, 0, 0};
  void* const inputs[] = {&w, &warehouses, &per_call};
  void* const outputs[] = {&out[0], &out[1], &out[2], &out[3]};
  while (set_up && g_Phase.load(std::memory_order_relaxed) != kStopped) {
    Transaction txn;
    loop.BindInputs(inputs);
    loop.BindOutputs(outputs);
    const bool done = txn.Start(session.Db(), kReadCommittedWrite, &diag) &&
                      loop.Execute(&diag, txn.Handle(), false) && txn.Commit(&diag);
    if (!done) Report(diag, "bound_steps", home);
    if (g_Phase.load(std::memory_order_relaxed) != kMeasuring) continue;
    if (!done) {
      counts->m_Failures++;
      continue;
    }
    counts->m_NewOrders += out[0];
    counts->m_Transactions += out[1];
    counts->m_Rollbacks += out[2];
    counts->m_Failures += out[3];
  }
}

// The database's page writes so far, or -1.
int64_t PageWrites(Session* session) {
  Diag diag;
  Statement counter;
  counter.Init(session->Db(), &kPageWrites);
  int64_t value = 0;
  void* const outputs[] = {&value};
  bool eof = true;
  Transaction txn;
  if (!txn.Start(session->Db(), kReadCommittedRead, &diag) ||
      !counter.Prepare(&diag, txn.Handle()) || !counter.Execute(&diag, txn.Handle(), true))
    return -1;
  counter.BindOutputs(outputs);
  if (!counter.Fetch(&diag, &eof) || eof) return -1;
  return value;
}

bool ReadOption(const char* arg, const char* name, const char** value) {
  const size_t n = strlen(name);
  if (strncmp(arg, name, n) != 0) return false;
  if (arg[n] == '=') {
    *value = arg + n + 1;
    return true;
  }
  if (arg[n] == '\0') {
    *value = "";
    return true;
  }
  return false;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    const char* v = nullptr;
    if (ReadOption(argv[i], "--database", &v)) o->m_Database = v;
    else if (ReadOption(argv[i], "--warehouses", &v)) o->m_Warehouses = atoi(v);
    else if (ReadOption(argv[i], "--attachments", &v)) o->m_Attachments = atoi(v);
    else if (ReadOption(argv[i], "--warmup", &v)) o->m_Warmup = atoi(v);
    else if (ReadOption(argv[i], "--seconds", &v)) o->m_Seconds = atoi(v);
    else if (ReadOption(argv[i], "--decks", &v)) o->m_Decks = atoi(v);
    else if (ReadOption(argv[i], "--in-engine", &v)) o->m_LoopSteps = *v ? atoi(v) : kDeckSize;
    else return false;
  }
  return o->m_Database != nullptr && *o->m_Database && o->m_Warehouses >= 1 &&
         o->m_Warehouses <= 32767 && o->m_Attachments >= 1 &&
         o->m_Attachments <= o->m_Warehouses && o->m_Warmup >= 0 && o->m_Seconds >= 1 &&
         o->m_Decks >= 1 && o->m_LoopSteps >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    fprintf(stderr,
            "usage: %s --database=PATH --warehouses=W --attachments=N (N <= W)\n"
            "          [--warmup=S] [--seconds=S] [--decks=D] [--in-engine[=STEPS]]\n",
            argv[0]);
    return 2;
  }
  std::vector<Counts> counts(o.m_Attachments);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < o.m_Attachments; i++) {
    const int16_t home = static_cast<int16_t>(i + 1);
    if (o.m_LoopSteps > 0)
      threads.emplace_back(LoopWork, std::cref(o), home, &ready, &counts[i]);
    else
      threads.emplace_back(ClientWork, std::cref(o), home, &ready, &counts[i]);
  }
  while (ready.load() < o.m_Attachments) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Session db;
  const bool counter = Attach(o, &db, 0);
  // Without a warm-up the cards start when the window does: every card is
  // counted but the last of each attachment, which may end after it.
  if (o.m_Warmup > 0) {
    g_Phase.store(kWarming);
    std::this_thread::sleep_for(std::chrono::seconds(o.m_Warmup));
  }
  const int64_t writes0 = counter ? PageWrites(&db) : -1;
  const auto t0 = std::chrono::steady_clock::now();
  g_Phase.store(kMeasuring);
  std::this_thread::sleep_for(std::chrono::seconds(o.m_Seconds));
  g_Phase.store(kStopped);
  const auto t1 = std::chrono::steady_clock::now();
  const int64_t writes1 = counter ? PageWrites(&db) : -1;
  for (std::thread& t : threads) t.join();

  Counts total;
  bool set_up = true;
  for (const Counts& c : counts) {
    total.m_NewOrders += c.m_NewOrders;
    total.m_Transactions += c.m_Transactions;
    total.m_Rollbacks += c.m_Rollbacks;
    total.m_Failures += c.m_Failures;
    set_up = set_up && c.m_SetUp;
  }
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const int64_t writes = writes0 >= 0 && writes1 >= 0 ? writes1 - writes0 : -1;
  printf("mode=%s attachments=%d seconds=%.2f new_orders=%lld tpmC=%.1f transactions=%lld "
         "rollbacks=%lld failures=%lld page_writes=%lld writes_per_txn=%.2f\n",
         o.m_LoopSteps > 0 ? "in-engine" : "client", o.m_Attachments, seconds,
         static_cast<long long>(total.m_NewOrders), total.m_NewOrders * 60.0 / seconds,
         static_cast<long long>(total.m_Transactions), static_cast<long long>(total.m_Rollbacks),
         static_cast<long long>(total.m_Failures), static_cast<long long>(writes),
         writes >= 0 && total.m_Transactions > 0
             ? static_cast<double>(writes) / static_cast<double>(total.m_Transactions)
             : -1.0);
  return set_up ? 0 : 1;
}
