#include "driver/pool/TerminalPool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>

#include "common/Clock.h"
#include "common/LogMessage.h"
#include "common/Random.h"
#include "common/db/Attachment.h"
#include "driver/profiles/Profiles.h"
#include "driver/terminal/ThinkTime.h"

namespace {

// Runs draw with the terminal's random state as the calling thread's, and
// keeps the state it leaves.
template <typename Draw>
void WithRandom(int32_t* state, Draw draw) {
  // One thread draws for many terminals in turn, so its current state is whatever the previous
  // terminal left. Without this reload a terminal's sequence would depend on how the threads
  // interleave.
  SeedRandom(*state);
  draw();
  *state = RandomState();
}

}  // namespace

TerminalPool::TerminalPool()
    : m_Host(nullptr), m_TerminalCount(0), m_Terminals(nullptr), m_WorkersReady(0),
      m_WorkersLive(0), m_Attached(0), m_Stopping(false), m_ThreadsRunning(0) {}

TerminalPool::~TerminalPool() {
  // The threads use the workers and the terminal array, so they must have ended before either is
  // deleted.
  Join();
  for (Worker* worker : m_Workers) delete worker;
  delete[] m_Terminals;
}

size_t TerminalPool::TerminalBytes() { return sizeof(PooledTerminal) + sizeof(Due); }

bool TerminalPool::Init(const TerminalHost* host, uint32_t terminals, uint32_t attachments) {
  // A second Init replaces the pool, so the threads of the previous run must end before their
  // workers and terminals go.
  Join();
  for (Worker* worker : m_Workers) delete worker;
  m_Workers.clear();
  delete[] m_Terminals;
  m_Terminals = nullptr;
  m_TerminalCount = 0;
  m_Host = host;
  m_Terminals = new (std::nothrow) PooledTerminal[terminals];
  if (m_Terminals == nullptr) return false;
  m_TerminalCount = terminals;
  try {
    // A terminal has at most one pending event, so one slot for each is enough for the heap.
    m_Heap.reserve(terminals);
    for (uint32_t i = 0; i < attachments; i++) {
      Worker* worker = new Worker();
      worker->m_Pool = this;
      worker->m_Number = i + 1;
      m_Workers.push_back(worker);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Call it after Init, whose new array starts with zero homes, and before Start, because the pool's
// threads read these fields without a lock.
void TerminalPool::SetHome(uint32_t terminal, uint16_t warehouse, uint16_t district) {
  m_Terminals[terminal].m_Warehouse = warehouse;
  m_Terminals[terminal].m_District = district;
}

bool TerminalPool::IsStopping() const {
  // The condition waits below test m_Stopping alone, so a stop known only to the host reaches a
  // sleeping thread through Stop.
  return m_Stopping.load() || m_Host->m_IsStopping(m_Host->m_Context);
}

bool TerminalPool::Start(char* what, size_t size) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Heap.clear();
    m_Queue.clear();
    m_WorkersReady = 0;
    m_WorkersLive = 0;
    m_Attached = 0;
    m_Stopping.store(false);
  }
  if (m_TerminalCount == 0) return true;  // nothing to run: no attachment either
  const uint32_t threads = static_cast<uint32_t>(m_Workers.size()) + 1;
  m_ThreadsRunning.store(threads);
  for (size_t i = 0; i < m_Workers.size(); i++) {
    m_Workers[i]->m_Running.store(true);
    if (!m_Workers[i]->m_Thread.Start(&TerminalPool::WorkerEntry, m_Workers[i])) {
      m_Workers[i]->m_Running.store(false);
      snprintf(what, size, "attachment %u of %u", static_cast<unsigned>(i + 1),
               static_cast<unsigned>(m_Workers.size()));
      // The threads never started count as ended; the started ones end on the stop.
      m_ThreadsRunning.fetch_sub(threads - static_cast<uint32_t>(i));
      Join();
      return false;
    }
  }
  if (!m_Scheduler.Start(&TerminalPool::SchedulerEntry, this)) {
    snprintf(what, size, "the scheduler of the pooled terminals");
    m_ThreadsRunning.fetch_sub(1);
    Join();
    return false;
  }
  return true;
}

void TerminalPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Raised under the mutex so that a thread which has just found its wait condition false cannot
    // miss the notification before it sleeps.
    m_Stopping.store(true);
  }
  m_SchedulerWake.notify_all();
  m_WorkReady.notify_all();
}

void TerminalPool::Join() {
  Stop();
  m_Scheduler.Join();
  for (Worker* worker : m_Workers) worker->m_Thread.Join();
}

void TerminalPool::CancelCalls() {
  // Needs no lock on the list: m_Workers changes in Init alone, which runs on the same controller
  // thread.
  for (Worker* worker : m_Workers) worker->m_Session.CancelCall();
}

void TerminalPool::ThreadEnded() {
  // fetch_sub returns the count before the subtraction, so exactly one thread sees 1. With three
  // threads the calls return 3, 2 and 1, and the third goes on to report the terminals.
  if (m_ThreadsRunning.fetch_sub(1) != 1) return;
  for (uint32_t i = 0; i < m_TerminalCount; i++) m_Host->m_TerminalEnded(m_Host->m_Context);
}

void TerminalPool::SchedulerEntry(void* argument) {
  TerminalPool* pool = static_cast<TerminalPool*>(argument);
  try {
    pool->SchedulerMain();
  } catch (const std::exception& e) {
    LogMessage("The scheduler of the pooled terminals : exception %s\n", e.what());
  } catch (...) {
    LogMessage("The scheduler of the pooled terminals : unknown exception\n");
  }
  // Whatever ended it, no terminal goes on: those thinking record.
  {
    std::lock_guard<std::mutex> lock(pool->m_Mutex);
    // Must precede DrainThinking: from here on a worker in Finish ends the think time itself
    // instead of pushing onto a heap that nobody reads any more.
    pool->m_Stopping.store(true);
  }
  pool->m_WorkReady.notify_all();
  pool->DrainThinking();
  pool->ThreadEnded();
}

void TerminalPool::SchedulerMain() {
  const uint32_t attachments = static_cast<uint32_t>(m_Workers.size());
  {
    // The terminals start once the attachments are ready (or have failed).
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Waits for the attachments that failed as well as the live ones; m_WorkersLive then tells
    // whether any can serve.
    m_SchedulerWake.wait(lock, [&] { return m_Stopping.load() || m_WorkersReady == attachments; });
    if (m_Stopping.load()) return;
    if (m_WorkersLive == 0) {
      LogMessage("No attachment of the pool could attach: the terminals cannot run\n");
      lock.unlock();
      // Refused because the run is stopping is no failure of theirs.
      if (!IsStopping())
        for (uint32_t i = 0; i < m_TerminalCount; i++)
          m_Host->m_RecordAttachFailure(m_Host->m_Context);
      return;
    }
    // Kept apart from m_WorkersLive, which falls as workers end, so that Attached() goes on giving
    // the number at the start.
    m_Attached = m_WorkersLive;
    LogMessage("Pooled terminals: %u over %u attachments\n", m_TerminalCount, m_WorkersLive);
  }
  if (m_Host->m_StartGate != nullptr) {
    // A run with a start time: every terminal is as ready as the attachments.
    if (m_Host->m_TerminalReady != nullptr)
      for (uint32_t i = 0; i < m_TerminalCount; i++) m_Host->m_TerminalReady(m_Host->m_Context);
    // The bounded wait lets the loop look at m_Stopping between tries; a gate that is never raised
    // would otherwise hold the thread after a stop.
    while (!m_Host->m_StartGate->WaitFor(1000) && !m_Stopping.load()) {
    }
  }
  {
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Stopping.load() || IsStopping()) return;
    const uint32_t clockMs = ElapsedMs();
    // Spread over one New-Order keying time, so that the first keying times
    // do not all end in the same instant.
    const uint64_t now = ElapsedUs();
    const uint64_t spreadUs = static_cast<uint64_t>(KeyingTimeMs(kNewOrder, m_Host->m_Pace)) * 1000;
    for (uint32_t i = 0; i < m_TerminalCount; i++) {
      m_Terminals[i].m_Random = TerminalSeed(clockMs, static_cast<int>(i + 1));
      m_Terminals[i].m_Phase = kStarting;
      // Multiplying before dividing keeps the steps even. With a keying time of 18,000 ms and 100
      // terminals, spreadUs is 18,000,000 and the terminal with i = 50 is due 9,000,000 us after
      // now.
      PushLocked(i, now + spreadUs * i / m_TerminalCount);
    }
  }

  std::unique_lock<std::mutex> lock(m_Mutex);
  while (!m_Stopping.load()) {
    if (m_WorkersLive == 0) {
      LogMessage("Every attachment of the pool has ended: the terminals cannot run\n");
      return;
    }
    if (m_Heap.empty()) {
      // The heap is empty when every terminal is queued or running. Finish wakes this wait when it
      // pushes, and the loop then tests the stop and the live count again.
      m_SchedulerWake.wait(lock);
      continue;
    }
    const uint64_t now = ElapsedUs();
    const Due next = m_Heap.front();
    if (next.m_AtUs > now) {
      // Sleeps no longer than the earliest event: due at 1,500,000 with now at 1,200,000 waits
      // 300,000 us. An earlier wake-up is harmless, since the loop reads the heap and the clock
      // afresh.
      m_SchedulerWake.wait_for(lock, std::chrono::microseconds(next.m_AtUs - now));
      continue;
    }
    std::pop_heap(m_Heap.begin(), m_Heap.end(), std::greater<Due>());
    m_Heap.pop_back();
    // The steps behind Advance take m_Mutex themselves, and it is not recursive, so holding it
    // here would deadlock.
    lock.unlock();
    Advance(next.m_Terminal);
    lock.lock();
  }
}

void TerminalPool::PushLocked(uint32_t terminal, uint64_t atUs) {
  m_Heap.push_back({atUs, terminal});
  // std::greater turns the standard max-heap into one with the earliest time in front; equal times
  // go by the lower terminal number.
  std::push_heap(m_Heap.begin(), m_Heap.end(), std::greater<Due>());
}

void TerminalPool::Advance(uint32_t terminal) {
  PooledTerminal& t = m_Terminals[terminal];
  // A heap entry carries no kind of event; the phase tells what has come due. Queued, running and
  // idle terminals have no entry.
  switch (t.m_Phase) {
    case kStarting:
      // A terminal thread names its thread here; a pooled terminal its number.
      LogMessage("Terminal (thread %d) on warehouse %d started ...\n", static_cast<int>(terminal + 1),
                 t.m_Warehouse);
      BeginCycle(terminal);
      break;
    case kKeying: Submit(terminal); break;
    case kThinking:
      EndThink(terminal, true);
      if (!IsStopping()) BeginCycle(terminal);
      break;
    default: break;
  }
}

void TerminalPool::BeginCycle(uint32_t terminal) {
  PooledTerminal& t = m_Terminals[terminal];
  WithRandom(&t.m_Random, [&] { t.m_Type = t.m_Deck.Draw(); });
  t.m_CycleMs = ElapsedMs();
  t.m_Phase = kKeying;
  const uint64_t at = ElapsedUs() + static_cast<uint64_t>(KeyingTimeMs(t.m_Type, m_Host->m_Pace)) * 1000;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // No notification is needed: this runs on the scheduler's own thread, which looks at the heap
  // again as soon as Advance returns.
  if (!m_Stopping.load()) PushLocked(terminal, at);
}

void TerminalPool::Submit(uint32_t terminal) {
  PooledTerminal& t = m_Terminals[terminal];
  t.m_SubmitMs = ElapsedMs();
  t.m_SubmitUs = ElapsedUs();
  // Starts from a fresh record so that nothing of the previous cycle, such as a rollback mark,
  // carries over.
  t.m_Record = TransactionRecord();
  t.m_Record.m_Type = t.m_Type;
  t.m_Record.m_Thread = static_cast<int>(terminal + 1);
  t.m_Record.m_Warehouse = t.m_Warehouse;
  if (t.m_Type == kDelivery) {
    // Deferred: the response ends once the request is queued.
    int16_t carrier = 0;
    WithRandom(&t.m_Random, [&] { carrier = DrawDeliveryInput(); });
    const bool queued = m_Host->m_EnqueueDelivery(m_Host->m_Context, t.m_Warehouse, carrier);
    t.m_Record.m_Deferred = true;
    Finish(terminal, queued, false, queued ? nullptr : "the delivery queue is full or stopped");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The terminal has already left the heap and now joins no queue, so its cycles end here.
    if (m_Stopping.load()) return;  // nothing of it reached the database
    t.m_Phase = kQueued;
    m_Queue.push_back(terminal);
  }
  m_WorkReady.notify_one();
}

bool TerminalPool::RunQueued(Worker* worker, uint32_t terminal) {
  PooledTerminal& t = m_Terminals[terminal];
  const uint64_t start = ElapsedUs();
  t.m_Record.m_Queued = true;
  t.m_Record.m_QueueUs = start - t.m_SubmitUs;
  ProfileInput input;
  WithRandom(&t.m_Random, [&] {
    DrawProfileInput(t.m_Type, t.m_Warehouse, m_Host->m_Warehouses, t.m_District, m_Host->m_Rules,
                     &input);
  });
  Diag diag;
  CycleFailure failure;
  worker->m_Call.Begin(ElapsedMs());
  const bool success =
      RunCycle(&worker->m_Session, t.m_Warehouse, input, m_Host->m_Rules, &t.m_Record, &failure,
               &diag);
  // Taken here, the call is this attachment's to count, for its share of
  // the terminals; taken by the controller at the end, the controller's.
  const uint32_t began = worker->m_Call.Take();
  if (began != 0 && m_Host->m_RecordCallTime != nullptr)
    m_Host->m_RecordCallTime(m_Host->m_Context, began, ElapsedMs(),
                             AttachmentShare(worker->m_Number - 1));
  // With the attachment gone, the server may have committed it before the
  // answer was lost: the audit must allow for it.
  bool unknownOutcome = false;
  if (failure == kCycleCommitFailed && !worker->m_Session.Alive()) unknownOutcome = true;
  Finish(terminal, success, unknownOutcome, success ? nullptr : diag.m_Text);
  return success;
}

void TerminalPool::Finish(uint32_t terminal, bool success, bool unknownOutcome,
                          const char* error) {
  PooledTerminal& t = m_Terminals[terminal];
  const uint64_t endUs = ElapsedUs();
  t.m_EndMs = ElapsedMs();
  TransactionRecord& record = t.m_Record;
  // A card drawn at 1,000 ms, submitted at 19,000 and ended at 19,250 gives 18,000 ms of keying
  // and 250 ms of response.
  record.m_KeyingMs = t.m_SubmitMs - t.m_CycleMs;
  record.m_ResponseMs = t.m_EndMs - t.m_SubmitMs;
  record.m_ResponseUs = endUs - t.m_SubmitUs;
  t.m_Succeeded = success;
  uint32_t thinkMs = 0;
  WithRandom(&t.m_Random, [&] { thinkMs = DrawThinkTimeMs(t.m_Type, m_Host->m_Pace); });
  // The one recording step, as for a terminal thread: the transaction counts
  // in the phase in which it ended, before its think time.
  const TransactionOutcome outcome =
      !success              ? (unknownOutcome ? kOutcomeUnknown : kOutcomeFailed)
      : record.m_Deferred   ? kOutcomeQueued
      : record.m_RolledBack ? kOutcomeRolledBack
                            : kOutcomeCommitted;
  m_Host->m_TransactionEnded(m_Host->m_Context, record, outcome, thinkMs, error);
  {
    // A failed transaction is followed by its think time too, so that a
    // failing terminal keeps its pace.
    std::lock_guard<std::mutex> lock(m_Mutex);
    t.m_Phase = kThinking;
    if (!m_Stopping.load()) {
      // Compared before the push, while the front is still the event the scheduler sleeps on. With
      // that due at 9,000,000, an end at 5,000,000 plus 3,000 ms of thinking gives 8,000,000 and
      // wakes it; a later time needs no wake-up.
      const bool first = m_Heap.empty() || endUs + thinkMs * 1000ull < m_Heap.front().m_AtUs;
      PushLocked(terminal, endUs + thinkMs * 1000ull);
      if (first) m_SchedulerWake.notify_one();
      return;
    }
  }
  // Stopping: the think time ends at once, as a raised stop ends a terminal
  // thread's wait, and is not counted.
  EndThink(terminal, false);
}

void TerminalPool::EndThink(uint32_t terminal, bool waited) {
  PooledTerminal& t = m_Terminals[terminal];
  t.m_Phase = kIdle;
  // Only a think time waited in full counts, as for a terminal thread.
  if (!t.m_Succeeded || !waited) return;
  // Reports the time that really passed since the transaction ended, not the drawn think time, so
  // a late scheduler shows in the figure.
  m_Host->m_ThinkWaited(m_Host->m_Context, t.m_Type, ElapsedMs() - t.m_EndMs);
}

void TerminalPool::DrainThinking() {
  std::vector<Due> left;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Swapped out so that EndThink runs without the mutex. The stop is already raised, so Finish
    // adds no more entries.
    left.swap(m_Heap);
    m_Queue.clear();
  }
  for (const Due& due : left)
    if (m_Terminals[due.m_Terminal].m_Phase == kThinking) EndThink(due.m_Terminal, false);
}

void TerminalPool::WorkerEntry(void* argument) {
  Worker* worker = static_cast<Worker*>(argument);
  TerminalPool* pool = worker->m_Pool;
  try {
    pool->WorkerMain(worker);
  } catch (const std::exception& e) {
    LogMessage("Attachment %u of the pool : exception %s\n", worker->m_Number, e.what());
  } catch (...) {
    LogMessage("Attachment %u of the pool : unknown exception\n", worker->m_Number);
  }
  worker->m_Session.Detach();
  {
    std::lock_guard<std::mutex> lock(pool->m_Mutex);
    if (worker->m_Live) pool->m_WorkersLive--;
    worker->m_Live = false;
  }
  pool->m_SchedulerWake.notify_all();
  worker->m_Running.store(false);
  pool->ThreadEnded();
}

bool TerminalPool::AttachAndPrepare(Worker* worker, bool report) {
  Diag diag;
  const int thread = CurrentThreadId();
  if (!worker->m_Session.Attach(m_Host->m_Database, m_Host->m_AttachLock,
                                [this] { return IsStopping(); }, &diag)) {
    if (report && diag.m_Text[0] != '\0')
      LogMessage("Attachment %u of the pool (thread %d) failed to connect to the database '%s', %s\n",
                 worker->m_Number, thread, m_Host->m_Database, diag.m_Text);
    return false;
  }
  if (!worker->m_Session.Prepare(&diag)) {
    if (report)
      LogMessage("Attachment %u of the pool (thread %d) failed to prepare queries, %s\n",
                 worker->m_Number, thread, diag.m_Text);
    // A session without its prepared statements cannot serve the queue, so the attachment is given
    // up and a retry begins from a new one.
    worker->m_Session.Detach();
    return false;
  }
  return true;
}

void TerminalPool::WorkerMain(Worker* worker) {
  const bool attached = AttachAndPrepare(worker, true);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_WorkersReady++;
    if (attached) m_WorkersLive++;
    worker->m_Live = attached;
  }
  m_SchedulerWake.notify_all();
  if (!attached) return;
  const int thread = CurrentThreadId();
  for (;;) {
    uint32_t terminal;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_WorkReady.wait(lock, [&] { return m_Stopping.load() || !m_Queue.empty(); });
      if (m_Stopping.load()) return;
      terminal = m_Queue.front();
      m_Queue.pop_front();
      m_Terminals[terminal].m_Phase = kRunning;
    }
    // The terminal is the scheduler's again once RunQueued returns.
    if (RunQueued(worker, terminal) || worker->m_Session.Alive()) continue;
    // A lost attachment is replaced before the next request is taken; the
    // other attachments serve the queue meanwhile.
    LogMessage("Attachment %u of the pool (thread %d) lost its connection to the database '%s'\n",
               worker->m_Number, thread, m_Host->m_Database);
    worker->m_Session.Detach();
    const uint32_t lost = ElapsedMs();
    const bool found = RetryWithBackOff([&] { return AttachAndPrepare(worker, false); },
                                        [this] { return IsStopping(); });
    // The attachment carries its share of the terminals: its time without
    // the database is theirs.
    const uint32_t foundMs = ElapsedMs();
    const uint32_t share = AttachmentShare(worker->m_Number - 1);
    for (uint32_t i = 0; i < share; i++) m_Host->m_RecordLostTime(m_Host->m_Context, lost, foundMs);
    if (!found) return;
    m_Host->m_RecordReconnection(m_Host->m_Context);
    LogMessage("Attachment %u of the pool (thread %d) connected again after %.2f s\n",
               worker->m_Number, thread, static_cast<uint32_t>(ElapsedMs() - lost) / 1000.0);
  }
}

uint32_t TerminalPool::AttachmentShare(uint32_t i) const {
  const uint32_t attachments = static_cast<uint32_t>(m_Workers.size());
  return m_TerminalCount / attachments + (i + 1 <= m_TerminalCount % attachments ? 1 : 0);
}
