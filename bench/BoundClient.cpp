// BoundClient: the least client work that makes the engine run the driver's
// transactions, for bench/bound.sh. Each attachment works on a warehouse of
// its own (1 .. N) and runs the driver's mix: the same deck of 23 cards, the
// same input rules (driver/terminal/Screens.h), the same statement texts and
// transaction parameters, one transaction per card. What the driver does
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
#include "common/db/Sql.h"
#include "driver/terminal/Deck.h"
#include "driver/terminal/Screens.h"
#include "driver/profiles/Statements.h"
#include "driver/terminal/Terminal.h"
#include "driver/stats/TransactionType.h"

namespace {

// The driver's transaction parameters: read committed, no record version,
// read-write, wait.
const char kTpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version};
// The counter reads: read committed and read only, so they hold nothing back.
const char kReadTpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                         isc_tpb_read};

// The driver's statements, from its one description (driver/Statements).
enum StatementIndex {
  kNewOrder1 = kNewOrder1Statement,
  kNewOrder2 = kNewOrder2Statement,
  kPaymentCall = kPaymentStatement,
  kOrderStatus1 = kOrderStatusStatement,
  kOrderLines = kOrderLinesStatement,
  kDeliveryCall = kDeliveryStatement,
  kStockLevelCall = kStockLevelStatement,
  kStatements = kStatementCount
};
const char kLoopText[] = "execute procedure bound_steps (?,?,?)";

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

// One card with its inputs, drawn ahead.
struct Step {
  TransactionType m_Type;
  NewOrderIn m_Order;
  NewOrderLineIn m_Lines[kMaxOrderLines];
  int16_t m_AllLocal;
  int16_t m_OrderCustomer;
  PaymentIn m_Payment;
  OrderStatusIn m_Status;
  int16_t m_Carrier;
  StockLevelIn m_Level;
};

bool Ok(const ISC_STATUS* status, const char* what, int warehouse) {
  if (status[1] == 0) return true;
  static std::atomic<int> reported{0};
  if (reported.fetch_add(1) < 5) {
    char text[512];
    const ISC_STATUS* vector = status;
    fprintf(stderr, "BoundClient: warehouse %d, %s:", warehouse, what);
    while (fb_interpret(text, sizeof(text), &vector)) fprintf(stderr, " %s;", text);
    fprintf(stderr, "\n");
  }
  return false;
}

XSQLDA* NewSqlda(int count) {
  const int n = count > 0 ? count : 1;
  XSQLDA* sqlda = static_cast<XSQLDA*>(calloc(1, XSQLDA_LENGTH(n)));
  sqlda->version = SQLDA_VERSION1;
  sqlda->sqln = static_cast<ISC_SHORT>(n);
  return sqlda;
}

void Bind(XSQLDA* sqlda, int index, int16_t type, int16_t length, const void* data) {
  XSQLVAR* var = &sqlda->sqlvar[index];
  var->sqltype = type;
  var->sqllen = length;
  var->sqldata = static_cast<ISC_SCHAR*>(const_cast<void*>(data));
  var->sqlind = nullptr;
}

// A prepared statement whose outputs land, as described, in a buffer of its own.
struct Prepared {
  isc_stmt_handle m_Handle = 0;
  XSQLDA* m_In = nullptr;
  XSQLDA* m_Out = nullptr;
  std::vector<char> m_Buffer;
  std::vector<short> m_Nulls;

  bool Prepare(isc_db_handle* db, isc_tr_handle* txn, const char* text, int inputs, int warehouse) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_dsql_allocate_statement(status, db, &m_Handle);
    if (!Ok(status, "allocate", warehouse)) return false;
    m_In = NewSqlda(inputs);
    m_In->sqld = static_cast<ISC_SHORT>(inputs);
    m_Out = NewSqlda(40);
    isc_dsql_prepare(status, txn, &m_Handle, 0, text, kSqlDialect, m_Out);
    if (!Ok(status, text, warehouse)) return false;
    const int outputs = m_Out->sqld;
    size_t size = 0;
    for (int i = 0; i < outputs; i++) size += m_Out->sqlvar[i].sqllen + 2 + 8;
    m_Buffer.assign(size, 0);
    m_Nulls.assign(outputs > 0 ? outputs : 1, 0);
    size_t offset = 0;
    for (int i = 0; i < outputs; i++) {
      XSQLVAR* var = &m_Out->sqlvar[i];
      offset = (offset + 7) & ~size_t{7};
      var->sqldata = &m_Buffer[offset];
      var->sqlind = &m_Nulls[i];
      offset += var->sqllen + 2;
    }
    m_Out->sqln = static_cast<ISC_SHORT>(outputs > 0 ? outputs : 1);
    return true;
  }

  bool Execute(isc_tr_handle* txn, bool cursor, int warehouse) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_dsql_execute2(status, txn, &m_Handle, kSqlDialect, m_In,
                      cursor || m_Out->sqld == 0 ? nullptr : m_Out);
    return Ok(status, "execute", warehouse);
  }

  bool FetchAll(int warehouse) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    while (isc_dsql_fetch(status, &m_Handle, kSqlDialect, m_Out) == 0) {
    }
    return Ok(status, "fetch", warehouse);
  }
};

std::vector<Step> DrawSteps(uint16_t home, int warehouses, int decks) {
  SeedRandom(static_cast<int32_t>(home) * 7919 + 1);
  Deck deck;
  std::vector<Step> steps(static_cast<size_t>(decks) * kDeckSize);
  for (Step& s : steps) {
    memset(&s, 0, sizeof(s));
    s.m_Type = deck.Draw();
    switch (s.m_Type) {
      case kNewOrder:
        DrawNewOrderInput(home, warehouses, &s.m_Order, s.m_Lines);
        s.m_AllLocal = 1;
        for (int i = 0; i < s.m_Order.ol_cnt; i++)
          if (static_cast<uint16_t>(s.m_Lines[i].supply_w_id) != home) s.m_AllLocal = 0;
        s.m_OrderCustomer = static_cast<int16_t>(s.m_Order.c_id);
        break;
      case kPayment: DrawPaymentInput(home, warehouses, &s.m_Payment); break;
      case kOrderStatus: DrawOrderStatusInput(&s.m_Status); break;
      case kDelivery: s.m_Carrier = DrawDeliveryInput(); break;
      case kStockLevel: DrawStockLevelInput(home, &s.m_Level); break;
    }
  }
  return steps;
}

// Runs one card in *txn; false when a call failed. *rollback is set for the
// New-Order with an unused item.
bool RunStep(Prepared* p, isc_tr_handle* txn, const int16_t* home, const Step& s,
             bool* rollback) {
  const int w = *home;
  *rollback = false;
  switch (s.m_Type) {
    case kNewOrder: {
      XSQLDA* in = p[kNewOrder1].m_In;
      Bind(in, 0, SQL_SHORT, 2, home);
      Bind(in, 1, SQL_SHORT, 2, &s.m_Order.d_id);
      Bind(in, 2, SQL_SHORT, 2, &s.m_OrderCustomer);
      Bind(in, 3, SQL_SHORT, 2, &s.m_Order.ol_cnt);
      Bind(in, 4, SQL_SHORT, 2, &s.m_AllLocal);
      if (!p[kNewOrder1].Execute(txn, false, w)) return false;
      // O_ID is the first output of neword1, an INTEGER.
      const int32_t* o_id = reinterpret_cast<const int32_t*>(p[kNewOrder1].m_Out->sqlvar[0].sqldata);
      XSQLDA* line = p[kNewOrder2].m_In;
      Bind(line, 0, SQL_SHORT, 2, home);
      Bind(line, 1, SQL_SHORT, 2, &s.m_Order.d_id);
      Bind(line, 2, SQL_LONG, 4, o_id);
      const int16_t* not_found =
          reinterpret_cast<const int16_t*>(p[kNewOrder2].m_Out->sqlvar[0].sqldata);
      for (int16_t n = 1; n <= s.m_Order.ol_cnt; n++) {
        const NewOrderLineIn& l = s.m_Lines[n - 1];
        Bind(line, 3, SQL_SHORT, 2, &n);
        Bind(line, 4, SQL_LONG, 4, &l.i_id);
        Bind(line, 5, SQL_SHORT, 2, &l.supply_w_id);
        Bind(line, 6, SQL_LONG, 4, &l.quantity);
        if (!p[kNewOrder2].Execute(txn, false, w)) return false;
        if (*not_found != 0) {
          *rollback = true;
          return true;
        }
      }
      return true;
    }
    case kPayment: {
      XSQLDA* in = p[kPaymentCall].m_In;
      Bind(in, 0, SQL_SHORT, 2, home);
      Bind(in, 1, SQL_SHORT, 2, &s.m_Payment.d_id);
      Bind(in, 2, SQL_SHORT, 2, &s.m_Payment.c_w_id);
      Bind(in, 3, SQL_SHORT, 2, &s.m_Payment.c_d_id);
      Bind(in, 4, SQL_LONG, 4, &s.m_Payment.c_id);
      Bind(in, 5, SQL_TEXT, 16, s.m_Payment.c_last);
      Bind(in, 6, SQL_INT64, 8, &s.m_Payment.h_amount);
      return p[kPaymentCall].Execute(txn, false, w);
    }
    case kOrderStatus: {
      XSQLDA* in = p[kOrderStatus1].m_In;
      Bind(in, 0, SQL_SHORT, 2, home);
      Bind(in, 1, SQL_SHORT, 2, &s.m_Status.d_id);
      Bind(in, 2, SQL_LONG, 4, &s.m_Status.c_id);
      Bind(in, 3, SQL_TEXT, 16, s.m_Status.c_last);
      if (!p[kOrderStatus1].Execute(txn, false, w)) return false;
      // O_ID is the sixth output of ostat1, an INTEGER.
      XSQLDA* lines = p[kOrderLines].m_In;
      Bind(lines, 0, SQL_SHORT, 2, home);
      Bind(lines, 1, SQL_SHORT, 2, &s.m_Status.d_id);
      Bind(lines, 2, SQL_LONG, 4, p[kOrderStatus1].m_Out->sqlvar[5].sqldata);
      return p[kOrderLines].Execute(txn, true, w) && p[kOrderLines].FetchAll(w);
    }
    case kDelivery: {
      XSQLDA* in = p[kDeliveryCall].m_In;
      Bind(in, 0, SQL_SHORT, 2, home);
      Bind(in, 1, SQL_SHORT, 2, &s.m_Carrier);
      return p[kDeliveryCall].Execute(txn, false, w);
    }
    case kStockLevel: {
      XSQLDA* in = p[kStockLevelCall].m_In;
      Bind(in, 0, SQL_SHORT, 2, home);
      Bind(in, 1, SQL_SHORT, 2, &s.m_Level.d_id);
      Bind(in, 2, SQL_LONG, 4, &s.m_Level.threshold);
      return p[kStockLevelCall].Execute(txn, false, w);
    }
  }
  return false;
}

bool Attach(const Options& o, isc_db_handle* db, int warehouse) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_attach_database(status, 0, o.m_Database, db, 0, nullptr);
  return Ok(status, "attach", warehouse);
}

bool StartTransaction(isc_db_handle* db, isc_tr_handle* txn, const char* tpb, size_t size,
                      int warehouse) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  *txn = 0;
  isc_start_transaction(status, txn, 1, db, static_cast<unsigned short>(size), tpb);
  return Ok(status, "start", warehouse);
}

// Ends *txn; false when the commit failed (the transaction is then rolled back).
bool EndTransaction(isc_tr_handle* txn, bool commit, int warehouse) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (commit)
    isc_commit_transaction(status, txn);
  else
    isc_rollback_transaction(status, txn);
  if (status[1] == 0) return true;
  Ok(status, commit ? "commit" : "rollback", warehouse);
  if (*txn != 0) isc_rollback_transaction(status, txn);
  return false;
}

void ClientWork(const Options& o, int16_t home, std::atomic<int>* ready, Counts* counts) {
  const std::vector<Step> steps = DrawSteps(static_cast<uint16_t>(home), o.m_Warehouses, o.m_Decks);
  isc_db_handle db = 0;
  Prepared p[kStatements];
  isc_tr_handle txn = 0;
  bool set_up = Attach(o, &db, home) && StartTransaction(&db, &txn, kTpb, sizeof(kTpb), home);
  for (int i = 0; set_up && i < kStatements; i++)
    set_up = p[i].Prepare(&db, &txn, g_Statements[i].m_Text, g_Statements[i].m_InputCount, home);
  if (txn != 0) set_up = EndTransaction(&txn, true, home) && set_up;
  counts->m_SetUp = set_up;
  ready->fetch_add(1);
  AwaitStart();
  size_t next = 0;
  while (set_up && g_Phase.load(std::memory_order_relaxed) != kStopped) {
    const Step& s = steps[next];
    next = next + 1 == steps.size() ? 0 : next + 1;
    bool rollback = false;
    // The driver's parameters for the type (Order-Status reads a snapshot).
    const TransactionParameters tpb = TransactionParametersFor(s.m_Type);
    bool done = StartTransaction(&db, &txn, tpb.m_Bytes, tpb.m_Length, home);
    if (done) {
      done = RunStep(p, &txn, &home, s, &rollback);
      done = EndTransaction(&txn, done && !rollback, home) && done;
    }
    if (g_Phase.load(std::memory_order_relaxed) != kMeasuring) continue;
    if (!done) {
      counts->m_Failures++;
      continue;
    }
    counts->m_Transactions++;
    // A rolled-back New-Order counts, as the driver counts it.
    if (s.m_Type == kNewOrder) counts->m_NewOrders++;
    if (rollback) counts->m_Rollbacks++;
  }
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (db != 0) isc_detach_database(status, &db);
}

void LoopWork(const Options& o, int16_t home, std::atomic<int>* ready, Counts* counts) {
  isc_db_handle db = 0;
  Prepared loop;
  isc_tr_handle txn = 0;
  bool set_up = Attach(o, &db, home) && StartTransaction(&db, &txn, kTpb, sizeof(kTpb), home) &&
                loop.Prepare(&db, &txn, kLoopText, 3, home);
  if (txn != 0) set_up = EndTransaction(&txn, true, home) && set_up;
  set_up = set_up && loop.m_Out->sqld == 4;
  counts->m_SetUp = set_up;
  ready->fetch_add(1);
  AwaitStart();
  const int16_t warehouses = static_cast<int16_t>(o.m_Warehouses);
  const int32_t per_call = o.m_LoopSteps;
  Bind(loop.m_In, 0, SQL_SHORT, 2, &home);
  Bind(loop.m_In, 1, SQL_SHORT, 2, &warehouses);
  Bind(loop.m_In, 2, SQL_LONG, 4, &per_call);
  // Outputs: NEW_ORDERS, TRANSACTIONS, ROLLBACKS, FAILURES, all INTEGER.
  int32_t* out[4];
  for (int i = 0; set_up && i < 4; i++) out[i] = reinterpret_cast<int32_t*>(loop.m_Out->sqlvar[i].sqldata);
  while (set_up && g_Phase.load(std::memory_order_relaxed) != kStopped) {
    bool done = StartTransaction(&db, &txn, kTpb, sizeof(kTpb), home);
    if (done) {
      done = loop.Execute(&txn, false, home);
      done = EndTransaction(&txn, done, home) && done;
    }
    if (g_Phase.load(std::memory_order_relaxed) != kMeasuring) continue;
    if (!done) {
      counts->m_Failures++;
      continue;
    }
    counts->m_NewOrders += *out[0];
    counts->m_Transactions += *out[1];
    counts->m_Rollbacks += *out[2];
    counts->m_Failures += *out[3];
  }
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (db != 0) isc_detach_database(status, &db);
}

// The database's page writes so far, or -1.
int64_t PageWrites(isc_db_handle* db) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_tr_handle txn = 0;
  if (!StartTransaction(db, &txn, kReadTpb, sizeof(kReadTpb), 0)) return -1;
  int64_t writes = -1;
  isc_stmt_handle stmt = 0;
  XSQLDA* out = NewSqlda(1);
  int64_t value = 0;
  short null = 0;
  isc_dsql_allocate_statement(status, db, &stmt);
  if (Ok(status, "allocate", 0)) {
    isc_dsql_prepare(status, &txn, &stmt, 0,
                     "select mon$page_writes from mon$io_stats where mon$stat_group = 0", kSqlDialect,
                     out);
    if (Ok(status, "prepare counter", 0)) {
      Bind(out, 0, SQL_INT64 | 1, 8, &value);
      out->sqlvar[0].sqlind = &null;
      isc_dsql_execute(status, &txn, &stmt, kSqlDialect, nullptr);
      if (Ok(status, "read counter", 0) && isc_dsql_fetch(status, &stmt, kSqlDialect, out) == 0)
        writes = value;
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
  }
  free(out);
  EndTransaction(&txn, true, 0);
  return writes;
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
  isc_db_handle db = 0;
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
  if (counter) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_detach_database(status, &db);
  }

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
