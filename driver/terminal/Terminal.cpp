#include "driver/terminal/Terminal.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "common/Clock.h"
#include "common/LogMessage.h"
#include "common/Random.h"
#include "common/db/Attachment.h"
#include "driver/profiles/Profiles.h"
#include "driver/terminal/ThinkTime.h"

int32_t TerminalSeed(uint32_t clockMs, int threadId) {
  // Park-Miller states lie in 1 .. m - 1 with m = 2^31 - 1. Spreading the
  // clock over the range and adding the thread identifier times a multiplier
  // that is prime to m - 1 keeps the seeds of threads of one millisecond apart.
  const uint64_t range = 2147483646u;
  const uint64_t spread = (static_cast<uint64_t>(clockMs) * 0x9E3779B1u) % range;
  const uint64_t own = (static_cast<uint64_t>(static_cast<uint32_t>(threadId)) * 48271u) % range;
  return static_cast<int32_t>((spread + own) % range + 1);
}

Terminal::Terminal() : m_Host(nullptr), m_Warehouse(0), m_District(0) {}

Terminal::~Terminal() { m_Thread.Join(); }

void Terminal::Init(const TerminalHost* host, uint16_t warehouse, uint16_t district) {
  m_Thread.Join();
  m_Host = host;
  m_Warehouse = warehouse;
  m_District = district;
  m_Session.Detach();
}

bool Terminal::Start() {
  m_Running.store(true);
  if (m_Thread.Start(&Terminal::ThreadEntry, this)) return true;
  m_Running.store(false);
  return false;
}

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
  terminal->m_Running.store(false);
  terminal->m_Host->m_TerminalEnded(terminal->m_Host->m_Context);
}

void Terminal::ThreadMain() {
  Diag diag;
  const int thread = CurrentThreadId();
  SeedRandom(TerminalSeed(ElapsedMs(), thread));
  LogMessage("Terminal (thread %d) on warehouse %d started ...\n", thread, m_Warehouse);
  bool connectionLost = false;
  if (!AttachAndPrepare(&diag, thread, true, &connectionLost)) {
    // Refused because the run is stopping (no text) is no failure of its own.
    if (diag.m_Text[0] == '\0') return;
    // A server that could not be reached is waited for as a reconnection
    // waits; a database or statements that cannot serve end the terminal.
    if (!connectionLost || !Reconnect(thread, false)) {
      m_Host->m_RecordAttachFailure(m_Host->m_Context);
      return;
    }
  }
  if (m_Host->m_TerminalAttached != nullptr) m_Host->m_TerminalAttached(m_Host->m_Context);
  if (m_Host->m_StartGate != nullptr) {
    if (m_Host->m_TerminalReady != nullptr) m_Host->m_TerminalReady(m_Host->m_Context);
    while (!m_Host->m_StartGate->WaitFor(1000)) {
    }
  }
  while (!IsStopping()) {
    // A failed transaction has printed its line; a lost attachment is
    // replaced before the next card is drawn, so its failure counts once.
    if (RunTransaction() || m_Session.Alive()) continue;
    LogMessage("Terminal %d (thread %d) lost its connection to the database '%s'\n", m_Warehouse,
               thread, m_Host->m_Database);
    m_Session.Detach();
    if (!Reconnect(thread, true)) return;
  }
  m_Session.Detach();
}

bool Terminal::AttachAndPrepare(Diag* diag, int thread, bool report, bool* connectionLost) {
  if (!m_Session.Attach(m_Host->m_Database, m_Host->m_AttachLock,
                        [this] { return IsStopping(); }, diag, connectionLost)) {
    // Refused because the run is stopping: nothing to say.
    if (report && diag->m_Text[0] != '\0')
      LogMessage("Terminal %d (thread %d) failed to connect to the database '%s', %s\n",
                 m_Warehouse, thread, m_Host->m_Database, diag->m_Text);
    return false;
  }
  if (!m_Session.Prepare(diag)) {
    if (report)
      LogMessage("Terminal %d (thread %d) failed to prepare queries, %s\n", m_Warehouse, thread,
                 diag->m_Text);
    // Statements that cannot be prepared end the terminal; a connection
    // lost meanwhile (SQL code -902 after an attach that worked) is waited
    // for.
    if (connectionLost != nullptr)
      *connectionLost = strncmp(diag->m_Text, "SQL CODE = -902", 15) == 0 || !m_Session.Alive();
    m_Session.Detach();
    return false;
  }
  return true;
}

bool Terminal::Reconnect(int thread, bool again) {
  Diag diag;
  const uint32_t lost = ElapsedMs();
  const bool found = RetryWithBackOff([&] { return AttachAndPrepare(&diag, thread, false); },
                                      [this] { return IsStopping(); });
  m_Host->m_RecordLostTime(m_Host->m_Context, lost, ElapsedMs());
  if (!found) return false;
  if (again) m_Host->m_RecordReconnection(m_Host->m_Context);
  LogMessage(again ? "Terminal %d (thread %d) connected again after %.2f s\n"
                   : "Terminal %d (thread %d) connected after %.2f s of retries\n",
             m_Warehouse, thread, static_cast<uint32_t>(ElapsedMs() - lost) / 1000.0);
  return true;
}

bool Terminal::RunTransaction() {
  Diag diag;
  TransactionRecord record;
  ProfileInput input;
  // A standard-paced cycle waits the keying time before the transaction and
  // a think time after it; a raised stop ends either wait at once.
  const bool paced = m_Host->m_Standard;

  const uint32_t t0 = ElapsedMs();
  const TransactionType type = m_Deck.Draw();
  if (paced && m_Host->m_Waits->WaitFor(KeyingTimeMs(type, m_Host->m_Pace)))
    return true;  // stopped while keying: no transaction
  const uint32_t t1 = ElapsedMs();
  const uint64_t u1 = ElapsedUs();
  record.m_Type = type;
  record.m_Thread = CurrentThreadId();
  record.m_Warehouse = m_Warehouse;
  bool success;
  bool unknownOutcome = false;  // the commit failed with the attachment lost
  if (paced && type == kDelivery) {
    // Deferred: the response ends once the request is queued.
    success = QueueDelivery(&diag);
    record.m_Deferred = true;
  } else {
    DrawProfileInput(type, m_Warehouse, m_Host->m_Warehouses, m_District, m_Host->m_Rules,
                     &input);
    CycleFailure failure;
    m_Call.Begin(t1);
    success = RunCycle(&m_Session, m_Warehouse, input, m_Host->m_Rules, &record, &failure, &diag);
    // Taken here, the call is this terminal's to count; taken by the
    // controller at the end, the controller's.
    const uint32_t began = m_Call.Take();
    if (began != 0 && m_Host->m_RecordCallTime != nullptr)
      m_Host->m_RecordCallTime(m_Host->m_Context, began, ElapsedMs(), 1);
    // With the attachment gone, the server may have committed it before the
    // answer was lost: the audit must allow for it.
    if (failure == kCycleCommitFailed && !m_Session.Alive()) unknownOutcome = true;
  }
  const uint64_t u2 = ElapsedUs();
  const uint32_t t2 = ElapsedMs();
  record.m_KeyingMs = t1 - t0;
  record.m_ResponseMs = t2 - t1;
  record.m_ResponseUs = u2 - u1;
  // Recorded as it ends, the think time not yet begun: the transaction
  // counts in the phase in which it ended, as its log line says.
  const uint32_t thinkMs = paced ? DrawThinkTimeMs(type, m_Host->m_Pace) : 0;
  const TransactionOutcome outcome =
      !success              ? (unknownOutcome ? kOutcomeUnknown : kOutcomeFailed)
      : record.m_Deferred   ? kOutcomeQueued
      : record.m_RolledBack ? kOutcomeRolledBack
                            : kOutcomeCommitted;
  m_Host->m_TransactionEnded(m_Host->m_Context, record, outcome, thinkMs,
                             success ? nullptr : diag.m_Text);
  // A failed transaction is followed by its think time too, so that a
  // failing terminal keeps its pace; only a successful one's is recorded,
  // and not one the stop cut short.
  const bool cut = paced && m_Host->m_Waits->WaitFor(thinkMs);
  if (success && !cut) m_Host->m_ThinkWaited(m_Host->m_Context, type, ElapsedMs() - t2);
  return success;
}

bool Terminal::QueueDelivery(Diag* diag) {
  const int16_t carrier = DrawDeliveryInput();
  if (m_Host->m_EnqueueDelivery(m_Host->m_Context, m_Warehouse, carrier)) return true;
  snprintf(diag->m_Text, sizeof(diag->m_Text), "the delivery queue is full or stopped");
  return false;
}
