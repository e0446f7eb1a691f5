/*
 * Runs Deliveries in the background: Enqueue stamps a request and appends it, a worker thread in
 * WorkerMain takes it, Deliver runs it against the database, and Finish counts the outcome and
 * writes its JSON line. Start comes first and waits until every thread it started has reported
 * through Ready. Stop raises m_Stopping, cancels running calls, joins the workers and then
 * finishes what is left in the queue. m_Mutex guards the queue, the flags and the counters,
 * m_Condition announces their changes, and m_FileMutex keeps output lines whole. m_Stopping is
 * never cleared, so an object serves one run.
 */
#include "driver/standard/DeliveryQueue.h"

#include <ibase.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "common/Clock.h"
#include "common/Random.h"
#include "common/Scale.h"
#include "common/JsonWriter.h"
#include "common/LogMessage.h"
#include "common/db/Attachment.h"
#include "common/db/Transaction.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "driver/terminal/Terminal.h"


std::string SkippedDistrictsLine(const DeliveryTotals& totals) {
  const uint64_t districts = static_cast<uint64_t>(totals.m_Completed) * kDistrictsPerWarehouse;
  // Compared in integers, so exactly 1 % stays silent: 200 deliveries cover 2000 districts, 20
  // skipped give 2000 <= 2000 and no line, 21 give 2100 and a line with 1.05 %. The zero test also
  // protects the division below.
  if (districts == 0 || totals.m_SkippedDistricts * 100 <= districts) return std::string();
  char line[200];
  snprintf(line, sizeof(line), "Skipped districts: %llu of %llu (%.2f %%), in %u of %u deliveries",
           static_cast<unsigned long long>(totals.m_SkippedDistricts),
           static_cast<unsigned long long>(districts),
           100.0 * static_cast<double>(totals.m_SkippedDistricts) / static_cast<double>(districts),
           totals.m_Skipping, totals.m_Completed);
  return line;
}

// One thread's state. The threads hold pointers into the m_Workers array, so it is neither moved
// nor freed before they are joined.
struct DeliveryQueue::Worker {
  DeliveryQueue* m_Queue = nullptr;
  int m_Index = 0;
  // The worker's attachment with its one prepared statement, the delivery
  // procedure's.
  Session m_Session;  // Stop cancels its call from the stopping thread
  Thread m_Thread;
};

DeliveryQueue::DeliveryQueue()
    : m_Busy(0), m_Running(false), m_Stopping(false), m_Measuring(false), m_ReadyCount(0),
      m_FailedCount(0), m_StartDiag(), m_RunCompleted(0), m_RunDistricts(0), m_RunUnknown(0), m_AttachLock(nullptr), m_Workers(nullptr),
      m_WorkerCount(0), m_WriteFailed(false) {}

// Harmless after an explicit Stop, which leaves m_Workers null. A write failure found here is
// dropped, so a caller who needs that result calls Stop itself.
DeliveryQueue::~DeliveryQueue() {
  Diag ignored;
  Stop(&ignored);
}

bool DeliveryQueue::Start(const char* database, int workers, const char* resultPath,
                          Mutex* attachLock, Diag* diag) {
  // m_Stopping stays set after a Stop, which is what refuses a second Start once m_Workers is null
  // again.
  if (m_Workers != nullptr || m_Stopping || workers < 1) {
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "the delivery queue needs at least one worker and starts once\n");
    return false;
  }
  Diag opened;
  if (!m_File.Open(resultPath, &opened)) {
    const std::string reason = std::string("the delivery result file: ") + opened.m_Text;
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s", reason.c_str());
    return false;
  }
  m_Workers = new (std::nothrow) Worker[workers];
  if (m_Workers == nullptr) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot allocate %d delivery workers\n", workers);
    m_File.Close();
    return false;
  }
  // Set before the first thread starts, because the workers read m_Database and m_AttachLock
  // without a lock.
  m_Database = database;
  m_AttachLock = attachLock;
  m_WorkerCount = workers;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Running = true;
  }
  int started = 0;
  // After a break, started counts only the threads that run, and the wait below expects that many
  // outcomes. With 8 workers of which the sixth does not start, it waits for 5 reports and the
  // message names worker 6.
  for (; started < workers; started++) {
    Worker& worker = m_Workers[started];
    worker.m_Queue = this;
    worker.m_Index = started + 1;
    if (!worker.m_Thread.Start(&DeliveryQueue::WorkerEntry, &worker)) break;
  }
  bool ok;
  {
    std::unique_lock<std::mutex> guard(m_Mutex);
    // Waits for every outcome rather than the first failure, so m_StartDiag is final when it is
    // copied.
    m_Condition.wait(guard, [&] { return m_ReadyCount + m_FailedCount == started; });
    ok = started == workers && m_FailedCount == 0;
    if (!ok) *diag = m_FailedCount > 0 ? m_StartDiag : *diag;
  }
  if (!ok) {
    if (started < workers)
      snprintf(diag->m_Text, sizeof(diag->m_Text), "delivery worker %d could not be started\n",
               started + 1);
    // Stop joins the workers, frees the array and closes the file. It gets a Diag of its own so
    // that the reason for the failed start survives in *diag.
    Diag ignored;
    Stop(&ignored);
  }
  return ok;
}

void DeliveryQueue::StartMeasurement() {
  // The flag and the cleared totals change under one lock, so no request falls between them.
  // Requests queued earlier keep m_Measured false and stay out of the totals even when they finish
  // later.
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Measuring = true;
  m_Totals = DeliveryTotals();
}

bool DeliveryQueue::Enqueue(uint16_t warehouse, int16_t carrier) {
  // Read before the lock is taken, so time spent waiting for the lock counts towards the delivery
  // time.
  const uint32_t now = ElapsedMs();
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (!m_Running || m_Stopping || m_Requests.size() >= kDeliveryQueueCapacity) return false;
    // The request carries the measuring flag of this moment, and m_Queued rises under the same
    // lock, so Finish later books the outcome in the same interval that counted the request.
    m_Requests.push_back(Request{warehouse, carrier, m_Measuring, now});
    if (m_Measuring) m_Totals.m_Queued++;
  }
  // Idle workers and Start wait on the same condition variable; waking a single waiter could pick
  // one that has no use for the request.
  m_Condition.notify_all();
  return true;
}

uint32_t DeliveryQueue::Outstanding() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  // Take moves a request from the queue to m_Busy within one hold of the lock, so a request in
  // transit is never missing from this sum.
  return static_cast<uint32_t>(m_Requests.size()) + m_Busy;
}

bool DeliveryQueue::Stop(Diag* diag) {
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (m_Workers == nullptr) return true;
    // Set under the lock, so a worker that has just tested its wait condition cannot miss the
    // notification. From here on Enqueue refuses, and the queue can only shrink.
    m_Stopping = true;
  }
  m_Condition.notify_all();
  // A worker in a delivery ends it at once, whatever it waits on; one
  // between deliveries has nothing to cancel and sees the stop.
  for (int i = 0; i < m_WorkerCount; i++) m_Workers[i].m_Session.CancelCall();
  // The joins come before everything below: the workers use the Worker array, the queue and the
  // result file until they end.
  for (int i = 0; i < m_WorkerCount; i++) m_Workers[i].m_Thread.Join();
  // No worker is left: what is still queued was never taken.
  std::deque<Request> left;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    // Swapped out so that Finish, which locks m_Mutex itself, runs without it. These requests have
    // no start time, so Finish neither lowers m_Busy nor counts them as of unknown outcome.
    left.swap(m_Requests);
    m_Running = false;
  }
  for (const Request& request : left)
    Finish(request, kFinishedNotCompleted, nullptr, nullptr, -1, nullptr, nullptr);
  delete[] m_Workers;
  m_Workers = nullptr;
  m_WorkerCount = 0;
  bool written = !m_WriteFailed;
  if (!m_File.Close()) written = false;
  if (!written)
    snprintf(diag->m_Text, sizeof(diag->m_Text), "the delivery result file is incomplete: %s\n",
             strerror(errno));
  return written;
}

uint64_t DeliveryQueue::RunCompleted() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_RunCompleted;
}

uint64_t DeliveryQueue::RunUnknown() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_RunUnknown;
}

int64_t DeliveryQueue::RunDistricts() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_RunDistricts;
}

DeliveryTotals DeliveryQueue::Totals() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Totals;
}

bool DeliveryQueue::Take(Request* request) {
  std::unique_lock<std::mutex> guard(m_Mutex);
  m_Condition.wait(guard, [this] { return m_Stopping || !m_Requests.empty(); });
  // The stop wins over waiting requests; those stay in the queue for Stop to write out.
  if (m_Stopping) return false;
  *request = m_Requests.front();
  m_Requests.pop_front();
  m_Busy++;
  return true;
}

// Called once by each worker thread, on success and on failure alike, since Start would otherwise
// wait forever. When several workers fail, the last one's text is kept.
void DeliveryQueue::Ready(bool ok, const Diag& diag) {
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (ok) {
      m_ReadyCount++;
    } else {
      m_FailedCount++;
      m_StartDiag = diag;
    }
  }
  m_Condition.notify_all();
}

void DeliveryQueue::Finish(const Request& request, Finished finished, const uint32_t* startedAt,
                           const uint32_t* completedAt, int skipped, const int32_t* delivered,
                           const char* error) {
  // Indexed by Finished, so the order must match the enum. The last two share a status in the file
  // but differ in the counts: a request that never started is not of unknown outcome.
  static const char* const kStatus[] = {"completed", "failed", "unknown", "not_completed",
                                        "not_completed"};
  const char* status = kStatus[finished];
  const bool completed = finished == kFinishedCompleted;
  // Unsigned subtraction stays right when the millisecond clock wraps: queued at 4294967000 and
  // completed at 704 gives 1000.
  const uint32_t took = completedAt != nullptr ? *completedAt - request.m_QueuedAt : 0;
  {
    std::lock_guard<std::mutex> guard(m_Mutex);
    // A start time means that Take counted this request in m_Busy.
    if (startedAt != nullptr) m_Busy--;
    // Cut off in its commit, or cancelled by the stop while it ran: it may
    // have committed.
    if (finished == kFinishedUnknown || (finished == kFinishedNotCompleted && startedAt != nullptr))
      m_RunUnknown++;
    if (completed) {
      m_RunCompleted++;
      // With 10 districts and 2 skipped this adds 8; a skipped of -1, unknown, takes nothing off.
      m_RunDistricts += kDistrictsPerWarehouse - (skipped > 0 ? skipped : 0);
    }
    if (request.m_Measured) {
      if (completed) {
        m_Totals.m_Completed++;
        // The limit itself still counts: 80000 ms is within, 80001 is not.
        if (took <= kDeliveryCompletionLimitMs) m_Totals.m_Within80s++;
        if (skipped > 0) {
          m_Totals.m_SkippedDistricts += static_cast<uint64_t>(skipped);
          m_Totals.m_Skipping++;
        }
      } else if (finished == kFinishedFailed) {
        m_Totals.m_Failed++;
      } else {
        m_Totals.m_NotCompleted++;
      }
    }
  }
  m_Condition.notify_all();

  // The line is built whole and outside both locks, then written in one piece, so lines of
  // different workers do not mix and slow output does not hold up the queue.
  std::string line = "{\"warehouse\":" + std::to_string(request.m_Warehouse) +
                     ",\"carrier\":" + std::to_string(request.m_Carrier) +
                     ",\"queued_ms\":" + std::to_string(request.m_QueuedAt);
  if (startedAt != nullptr) line += ",\"started_ms\":" + std::to_string(*startedAt);
  if (completedAt != nullptr) {
    line += ",\"completed_ms\":" + std::to_string(*completedAt);
    line += ",\"delivery_ms\":" + std::to_string(took);
  }
  line += ",\"skipped\":" + std::to_string(skipped);
  if (delivered != nullptr) {
    line += ",\"delivered\":[";
    bool first = true;
    for (int d = 1; d <= kDistrictsPerWarehouse; d++) {
      // Skipped districts are left out rather than written as 0, so first, not d, decides on the
      // comma: with district 1 skipped, the list opens with district 2.
      if (delivered[d - 1] == 0) continue;
      line += std::string(first ? "" : ",") + "{\"d_id\":" + std::to_string(d) +
              ",\"o_id\":" + std::to_string(delivered[d - 1]) + "}";
      first = false;
    }
    line += "]";
  }
  line += std::string(",\"measured\":") + (request.m_Measured ? "true" : "false");
  line += std::string(",\"status\":\"") + status + "\"";
  if (error != nullptr) line += ",\"error\":" + JsonQuote(error);
  line += "}\n";
  // m_Mutex has been released by now; the two locks are never held together. A failed write sets
  // m_WriteFailed for good, and Stop reports it.
  std::lock_guard<std::mutex> guard(m_FileMutex);
  // Flushed line by line: a killed driver leaves every finished request's line.
  if (!m_File.IsOpen() || fputs(line.c_str(), m_File.File()) < 0 || fflush(m_File.File()) != 0)
    m_WriteFailed = true;
}

void DeliveryQueue::WorkerEntry(void* argument) {
  Worker* worker = static_cast<Worker*>(argument);
  worker->m_Queue->WorkerMain(worker);
}

// Locks m_Mutex, which is not recursive, so it must not be called with that lock held.
bool DeliveryQueue::IsStopping() {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Stopping;
}

bool DeliveryQueue::AttachAndPrepare(Worker* worker, Diag* diag) {
  if (!worker->m_Session.Attach(m_Database.c_str(), m_AttachLock, [this] { return IsStopping(); },
                                diag)) {
    // An attach that gave up without an error text was ended by the stop callback.
    if (diag->m_Text[0] == '\0')
      snprintf(diag->m_Text, sizeof(diag->m_Text), "the delivery queue is stopping\n");
    return false;
  }
  // Prepared once per attachment, in a short transaction of its own, like
  // the terminals' statements.
  if (worker->m_Session.Prepare(diag, kDeliveryStatement)) return true;
  worker->m_Session.Detach();
  return false;
}

// The two flags tell the caller how far a failed run came: not started, started without an answer,
// or answered but not committed. They are reset on each call, so after a second run they describe
// that run alone.
bool DeliveryQueue::Deliver(Worker* worker, const Request& request, int32_t* orders,
                            TransactionRecord* record, bool* started, bool* answered,
                            Diag* diag) {
  *record = TransactionRecord();
  record->m_Type = kDelivery;
  record->m_Warehouse = request.m_Warehouse;
  *started = false;
  *answered = false;
  Transaction txn;
  // A start that timed out waiting on NEW_ORDER's reservation is made again
  // while the run goes on; stopping, the Delivery gives up unstarted.
  const std::function<bool()> stopping = [this] { return IsStopping(); };
  if (!StartTransactionFor(&worker->m_Session, kDelivery, m_Rules, &stopping, &txn, diag))
    return false;
  *started = true;
  if (!DeliveryProfile(&worker->m_Session, &txn, request.m_Warehouse, request.m_Carrier, orders,
                       record, diag))
    return false;
  *answered = true;
  if (!txn.Commit(diag)) return false;
  // Only after the commit succeeded; for an uncertain one the caller uses AddUnknown instead.
  m_Ledger.Add(*record);
  return true;
}

bool DeliveryQueue::Reconnect(Worker* worker, int thread) {
  LogMessage("Delivery worker %d (thread %d) lost its connection to the database '%s'\n",
             worker->m_Index, thread, m_Database.c_str());
  // The dead attachment is dropped first, since each attempt below attaches the same session
  // afresh.
  worker->m_Session.Detach();
  const uint32_t lost = ElapsedMs();
  Diag attachDiag;
  if (!RetryWithBackOff([&] { return AttachAndPrepare(worker, &attachDiag); },
                        [this] { return IsStopping(); }))
    return false;
  LogMessage("Delivery worker %d (thread %d) connected again after %.2f s\n", worker->m_Index,
             thread, static_cast<uint32_t>(ElapsedMs() - lost) / 1000.0);
  return true;
}

void DeliveryQueue::WorkerMain(Worker* worker) {
  Diag diag;
  const int thread = CurrentThreadId();
  // Carriers are drawn by the terminals; the worker's own state is seeded
  // anyway, as every thread of the driver is.
  SeedRandom(TerminalSeed(ElapsedMs(), thread));
  // A worker that fails here still reports, then skips the loop and ends.
  bool ok = AttachAndPrepare(worker, &diag);
  Ready(ok, diag);

  Request request;
  while (ok && Take(&request)) {
    // Taken once per request, while completedAt is read after the loop, so the times written
    // include any reconnecting and second run.
    const uint32_t startedAt = ElapsedMs();
    // Zeroed for each request, so no order number of an earlier one reaches this request's line.
    int32_t orders[kDistrictsPerWarehouse] = {};
    TransactionRecord record;
    bool started = false;
    bool answered = false;
    bool delivered = Deliver(worker, request, orders, &record, &started, &answered, &diag);
    // An attachment lost before the commit rolled the delivery back: the
    // worker attaches again, as a terminal does, and runs the same request
    // once more. One lost in the commit is not run again: the server may
    // have committed it, and a second run would deliver the next orders.
    while (!delivered && !answered && !IsStopping() && !worker->m_Session.Alive()) {
      if (!Reconnect(worker, thread)) break;
      delivered = Deliver(worker, request, orders, &record, &started, &answered, &diag);
    }
    const uint32_t completedAt = ElapsedMs();
    // The order of these cases matters: a lost commit is tested before the stop, so it lands as
    // unknown, with its orders and error text, even while the queue is stopping.
    if (delivered) {
      Finish(request, kFinishedCompleted, &startedAt, &completedAt, record.m_SkippedDistricts,
             orders, nullptr);
    } else if (answered && !worker->m_Session.Alive()) {
      // The commit cut off by the lost attachment: of unknown outcome.
      LogMessage("Delivery worker %d (thread %d) on warehouse %d delivery of unknown outcome, %s\n",
                 worker->m_Index, thread, request.m_Warehouse, diag.m_Text);
      m_Ledger.AddUnknown(record);
      Finish(request, kFinishedUnknown, &startedAt, &completedAt, record.m_SkippedDistricts,
             orders, diag.m_Text);
    } else if (!started && IsStopping()) {
      // Its start still waited on NEW_ORDER's reservation: nothing ran.
      Finish(request, kFinishedNotStarted, &startedAt, nullptr, -1, nullptr, nullptr);
    } else if (IsStopping()) {
      // Cancelled by Stop, or cut off by the stop: not completed, of
      // unknown outcome. Before the procedure answered, it may have
      // delivered every district, each order with the most lines at the
      // highest amount.
      if (!answered) {
        // Upper bounds, so that the ledger's uncertain range covers whatever may have been
        // committed. The products are widened first: 10 times INT32_MAX is 21474836470, beyond 32
        // bits. Once the procedure has answered, the record already holds the real figures.
        record.m_SkippedDistricts = 0;
        record.m_DeliveredLines = kDistrictsPerWarehouse * kMaxLinesPerOrder;
        record.m_DeliveredCents = int64_t{record.m_DeliveredLines} * kMaxLineAmountCents;
        record.m_Carrier = request.m_Carrier;
        record.m_DeliveredOrderIds = int64_t{kDistrictsPerWarehouse} * INT32_MAX;
      }
      m_Ledger.AddUnknown(record);
      Finish(request, kFinishedNotCompleted, &startedAt, nullptr, -1, nullptr, nullptr);
    } else {
      // Failed with the attachment still alive: the request is not run again, and the worker goes
      // on with the next one.
      LogMessage("Delivery worker %d (thread %d) on warehouse %d delivery failure, %s\n",
                 worker->m_Index, thread, request.m_Warehouse, diag.m_Text);
      Finish(request, kFinishedFailed, &startedAt, &completedAt, -1, nullptr, diag.m_Text);
    }
    // A lost attachment is replaced before the next request is taken.
    if (!worker->m_Session.Alive() && !IsStopping()) ok = Reconnect(worker, thread);
  }
  // Also reached after a failed attach or reconnect, when the session is already detached.
  worker->m_Session.Detach();
}
