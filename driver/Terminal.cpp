#include "driver/Terminal.h"

#include <chrono>
#include <exception>
#include <thread>

#include "common/Clock.h"
#include "common/Random.h"
#include "driver/LogMessage.h"
#include "driver/Monitor.h"

namespace {

// Read committed, no record version; access mode and lock resolution are the
// client library's defaults (read-write, wait).
const char kTransactionParameters[] = {isc_tpb_version3, isc_tpb_read_committed,
                                       isc_tpb_no_rec_version};

const char kSnapshotReadParameters[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read};

// Waits between two attempts to attach again after a lost connection: from
// the first to the bound, doubling; slept in steps short enough that a
// stopping run ends within one step.
constexpr uint32_t kFirstBackOffMs = 100;
constexpr uint32_t kMaxBackOffMs = 2000;
constexpr uint32_t kBackOffStepMs = 50;

}  // namespace

TransactionParameters TransactionParametersFor(TransactionType type) {
  if (type == kOrderStatus) return {kSnapshotReadParameters, sizeof(kSnapshotReadParameters)};
  return {kTransactionParameters, sizeof(kTransactionParameters)};
}

Statement Terminal::*const Terminal::kStatementMembers[kStatementCount] = {
    &Terminal::m_NewOrder1,   &Terminal::m_NewOrder2,  &Terminal::m_Payment,
    &Terminal::m_OrderStatus, &Terminal::m_OrderLines, &Terminal::m_Delivery,
    &Terminal::m_StockLevel,
};

int32_t TerminalSeed(uint32_t clockMs, int threadId) {
  // Park-Miller states lie in 1 .. m - 1 with m = 2^31 - 1. Spreading the
  // clock over the range and adding the thread identifier times a multiplier
  // that is prime to m - 1 keeps the seeds of threads of one millisecond apart.
  const uint64_t range = 2147483646u;
  const uint64_t spread = (static_cast<uint64_t>(clockMs) * 0x9E3779B1u) % range;
  const uint64_t own = (static_cast<uint64_t>(static_cast<uint32_t>(threadId)) * 48271u) % range;
  return static_cast<int32_t>((spread + own) % range + 1);
}

Terminal::Terminal() : m_Monitor(nullptr), m_Warehouse(0), m_Db(0) {}

Terminal::~Terminal() { m_Thread.Join(); }

void Terminal::Init(Monitor* monitor, uint16_t warehouse) {
  m_Thread.Join();
  m_Monitor = monitor;
  m_Warehouse = warehouse;
  m_Db = 0;
  for (int id = 0; id < kStatementCount; id++)
    (this->*kStatementMembers[id]).Init(this, &g_Statements[id]);
}

bool Terminal::Start() { return m_Thread.Start(&Terminal::ThreadEntry, this); }

void Terminal::Join() { m_Thread.Join(); }

void Terminal::ThreadEntry(void* argument) {
  Terminal* terminal = static_cast<Terminal*>(argument);
  try {
    terminal->ThreadMain();
  } catch (const std::exception& e) {
    LogMessage("Terminal %d : exception %s", terminal->m_Warehouse, e.what());
  } catch (...) {
    LogMessage("Terminal %d : unknown exception", terminal->m_Warehouse);
  }
  terminal->m_Monitor->TerminalEnded();
}

void Terminal::ThreadMain() {
  Diag diag;
  const int thread = CurrentThreadId();
  SeedRandom(TerminalSeed(ElapsedMs(), thread));
  LogMessage("Terminal (thread %d) on warehouse %d started ...\n", thread, m_Warehouse);
  if (!AttachAndPrepare(&diag, thread, true)) return;
  while (!m_Monitor->IsStopping()) {
    // A failed transaction has printed its line; a lost attachment is
    // replaced before the next card is drawn, so its failure counts once.
    if (RunTransaction() || ConnectionAlive()) continue;
    LogMessage("Terminal %d (thread %d) lost its connection to the database '%s'\n", m_Warehouse,
               thread, m_Monitor->Database());
    Detach();
    if (!Reconnect(thread)) return;
  }
  Detach();
}

bool Terminal::AttachAndPrepare(Diag* diag, int thread, bool report) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  {
    ScopedLock lock(m_Monitor->Lock());
    if (m_Monitor->IsStopping()) return false;
    isc_attach_database(status, 0, m_Monitor->Database(), &m_Db, 0, nullptr);
  }
  if (!CheckStatus(diag, status)) {
    if (report)
      LogMessage("Terminal %d (thread %d) failed to connect to the database '%s', %s\n",
                 m_Warehouse, thread, m_Monitor->Database(), diag->m_Text);
    m_Db = 0;
    return false;
  }
  if (!PrepareStatements(diag)) {
    if (report)
      LogMessage("Terminal %d (thread %d) failed to prepare queries, %s\n", m_Warehouse, thread,
                 diag->m_Text);
    Detach();
    return false;
  }
  return true;
}

void Terminal::Detach() {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (m_Db != 0) isc_detach_database(status, &m_Db);
  // A detach of a broken attachment may fail; the handle is of no use then.
  m_Db = 0;
}

bool Terminal::ConnectionAlive() {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  fb_ping(status, &m_Db);
  return status[1] == 0;
}

bool Terminal::Reconnect(int thread) {
  Diag diag;
  uint32_t backOff = kFirstBackOffMs;
  const uint32_t lost = ElapsedMs();
  while (!m_Monitor->IsStopping()) {
    for (uint32_t slept = 0; slept < backOff && !m_Monitor->IsStopping(); slept += kBackOffStepMs)
      std::this_thread::sleep_for(std::chrono::milliseconds(kBackOffStepMs));
    if (AttachAndPrepare(&diag, thread, false)) {
      m_Monitor->RecordReconnection();
      LogMessage("Terminal %d (thread %d) connected again after %.2f s\n", m_Warehouse, thread,
                 static_cast<uint32_t>(ElapsedMs() - lost) / 1000.0);
      return true;
    }
    backOff = backOff * 2 < kMaxBackOffMs ? backOff * 2 : kMaxBackOffMs;
  }
  return false;
}

bool Terminal::RunTransaction() {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  Diag diag;
  isc_tr_handle txn = 0;
  TransactionRecord record;

  const uint32_t t0 = ElapsedMs();
  const TransactionType type = m_Deck.Draw();
  const uint32_t t1 = ElapsedMs();
  const uint64_t u1 = ElapsedUs();
  record.m_Type = type;
  const TransactionParameters tpb = TransactionParametersFor(type);
  isc_start_transaction(status, &txn, 1, &m_Db, tpb.m_Length, tpb.m_Bytes);
  bool success = CheckStatus(&diag, status);
  if (success) {
    switch (type) {
      case kNewOrder: success = NewOrder(&diag, &txn, &record); break;
      case kPayment: success = Payment(&diag, &txn, &record); break;
      case kOrderStatus: success = OrderStatus(&diag, &txn); break;
      case kDelivery: success = Delivery(&diag, &txn, &record); break;
      case kStockLevel: success = StockLevel(&diag, &txn); break;
    }
    const bool committing = success && !record.m_RolledBack;
    if (!committing)
      isc_rollback_transaction(status, &txn);
    else
      isc_commit_transaction(status, &txn);
    if (!CheckStatus(&diag, status)) {
      // A commit that failed leaves the transaction open with its locks; it
      // must not outlive the cycle.
      if (txn != 0) {
        ISC_STATUS ignored[ISC_STATUS_LENGTH];
        isc_rollback_transaction(ignored, &txn);
      }
      // With the attachment gone, the server may have committed it before
      // the answer was lost: the audit must allow for it.
      if (committing && !ConnectionAlive()) m_Monitor->RecordUnknownCommit(record);
      success = false;
    }
    const uint64_t u2 = ElapsedUs();
    const uint32_t t2 = ElapsedMs();
    const uint32_t t3 = ElapsedMs();
    if (success) {
      record.m_KeyingMs = t1 - t0;
      record.m_ResponseMs = t2 - t1;
      record.m_ThinkMs = t3 - t2;
      record.m_ResponseUs = u2 - u1;
      m_Monitor->RecordTransaction(record);
    }
  }
  if (!success) {
    m_Monitor->RecordFailure(type);
    LogMessage("Terminal %d (thread %d) '%s' transaction failure, %s\n", m_Warehouse,
               CurrentThreadId(), g_TransactionInfo[type].m_Name, diag.m_Text);
  }
  return success;
}

bool Terminal::PrepareStatements(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_tr_handle prepare_txn_handle = 0;
  isc_start_transaction(status, &prepare_txn_handle, 1, &m_Db,
                        static_cast<unsigned short>(sizeof(kTransactionParameters)),
                        kTransactionParameters);
  if (!CheckStatus(diag, status)) return false;
  bool all = true;
  for (Statement Terminal::*member : kStatementMembers)
    all = (this->*member).Prepare(diag, &prepare_txn_handle) && all;
  isc_commit_transaction(status, &prepare_txn_handle);
  return all;
}

const Statement& Terminal::StatementForTesting(int id) const {
  return this->*kStatementMembers[id];
}

void Terminal::MakeNewOrderInput(NewOrderIn* in, NewOrderLineIn* in_rpt) {
  DrawNewOrderInput(m_Warehouse, m_Monitor->Warehouses(), in, in_rpt);
}

void Terminal::MakePaymentInput(PaymentIn* in) {
  DrawPaymentInput(m_Warehouse, m_Monitor->Warehouses(), in);
}

void Terminal::MakeOrderStatusInput(OrderStatusIn* in) { DrawOrderStatusInput(in); }

int16_t Terminal::MakeDeliveryInput() { return DrawDeliveryInput(); }

void Terminal::MakeStockLevelInput(StockLevelIn* in) { DrawStockLevelInput(m_Warehouse, in); }
