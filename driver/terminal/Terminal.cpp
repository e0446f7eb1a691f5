#include "driver/terminal/Terminal.h"

#include <cstdio>
#include <exception>

#include "common/Clock.h"
#include "common/Random.h"
#include "common/db/Attachment.h"
#include "common/LogMessage.h"
#include "driver/run/Monitor.h"
#include "driver/terminal/ThinkTime.h"

namespace {

// Read committed, no record version; access mode and lock resolution are the
// client library's defaults (read-write, wait).
const char kTransactionParameters[] = {isc_tpb_version3, isc_tpb_read_committed,
                                       isc_tpb_no_rec_version};

const char kSnapshotReadParameters[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read};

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

Terminal::Terminal() : m_Monitor(nullptr), m_Warehouse(0), m_District(0), m_Db(0) {}

Terminal::~Terminal() { m_Thread.Join(); }

void Terminal::Init(Monitor* monitor, uint16_t warehouse, uint16_t district) {
  m_Thread.Join();
  m_Monitor = monitor;
  m_Warehouse = warehouse;
  m_District = district;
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
  Monitor* monitor = m_Monitor;
  if (!AttachDatabase(monitor->Database(), &monitor->Lock(),
                      [monitor] { return monitor->IsStopping(); }, &m_Db, diag)) {
    // Refused because the run is stopping: nothing to say.
    if (report && diag->m_Text[0] != '\0')
      LogMessage("Terminal %d (thread %d) failed to connect to the database '%s', %s\n",
                 m_Warehouse, thread, m_Monitor->Database(), diag->m_Text);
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

void Terminal::Detach() { DetachDatabase(&m_Db); }

bool Terminal::ConnectionAlive() { return AttachmentAlive(&m_Db); }

bool Terminal::Reconnect(int thread) {
  Diag diag;
  const uint32_t lost = ElapsedMs();
  Monitor* monitor = m_Monitor;
  if (!RetryWithBackOff([&] { return AttachAndPrepare(&diag, thread, false); },
                        [monitor] { return monitor->IsStopping(); }))
    return false;
  m_Monitor->RecordReconnection();
  LogMessage("Terminal %d (thread %d) connected again after %.2f s\n", m_Warehouse, thread,
             static_cast<uint32_t>(ElapsedMs() - lost) / 1000.0);
  return true;
}

bool Terminal::RunTransaction() {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  Diag diag;
  isc_tr_handle txn = 0;
  TransactionRecord record;
  // A standard-paced cycle waits the keying time before the transaction and
  // a think time after it; a raised stop ends either wait at once.
  const bool paced = m_Monitor->Standard();

  const uint32_t t0 = ElapsedMs();
  const TransactionType type = m_Deck.Draw();
  if (paced && m_Monitor->Waits().WaitFor(KeyingTimeMs(type, m_Monitor->Pace())))
    return true;  // stopped while keying: no transaction
  const uint32_t t1 = ElapsedMs();
  const uint64_t u1 = ElapsedUs();
  record.m_Type = type;
  record.m_Thread = CurrentThreadId();
  record.m_Warehouse = m_Warehouse;
  bool success;
  if (paced && type == kDelivery) {
    // Deferred: the response ends once the request is queued.
    success = QueueDelivery(&diag);
    record.m_Deferred = true;
  } else {
    const TransactionParameters tpb = TransactionParametersFor(type);
    isc_start_transaction(status, &txn, 1, &m_Db, tpb.m_Length, tpb.m_Bytes);
    success = CheckStatus(&diag, status);
    if (success) {
      switch (type) {
        case kNewOrder: success = NewOrder(&diag, &txn, &record); break;
        case kPayment: success = Payment(&diag, &txn, &record); break;
        case kOrderStatus: success = OrderStatus(&diag, &txn); break;
        case kDelivery: success = Delivery(&diag, &txn, &record); break;
        case kStockLevel: success = StockLevel(&diag, &txn, &record); break;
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
    }
  }
  const uint64_t u2 = ElapsedUs();
  const uint32_t t2 = ElapsedMs();
  if (!success) {
    m_Monitor->RecordFailure(type, diag.m_Text);
    LogMessage("Terminal %d (thread %d) '%s' transaction failure, %s\n", m_Warehouse,
               CurrentThreadId(), g_TransactionInfo[type].m_Name, diag.m_Text);
  }
  // A failed transaction is followed by its think time too, so that a
  // failing terminal keeps its pace.
  if (paced) m_Monitor->Waits().WaitFor(DrawThinkTimeMs(type, m_Monitor->Pace()));
  const uint32_t t3 = ElapsedMs();
  if (success) {
    record.m_KeyingMs = t1 - t0;
    record.m_ResponseMs = t2 - t1;
    record.m_ThinkMs = t3 - t2;
    record.m_ResponseUs = u2 - u1;
    m_Monitor->RecordTransaction(record);
  }
  return success;
}

bool Terminal::QueueDelivery(Diag* diag) {
  const int16_t carrier = MakeDeliveryInput();
  if (m_Monitor->EnqueueDelivery(m_Warehouse, carrier)) return true;
  snprintf(diag->m_Text, sizeof(diag->m_Text), "the delivery queue is full or stopped");
  return false;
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
  if (!CheckStatus(diag, status)) {
    // Not to leave the transaction open for the whole run.
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    if (prepare_txn_handle != 0) isc_rollback_transaction(ignored, &prepare_txn_handle);
    return false;
  }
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

void Terminal::MakeStockLevelInput(StockLevelIn* in) {
  DrawStockLevelInput(m_Warehouse, in);
  if (m_District != 0) in->d_id = static_cast<int16_t>(m_District);
}
