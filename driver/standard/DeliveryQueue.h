// DeliveryQueue: the deferred Delivery of a standard-paced run (TPC-C
// clause 2.7.2). A terminal that draws a Delivery only queues the request;
// its response time ends there. A small pool of delivery workers, each with
// its own attachment and its own prepared "execute procedure delivery(?,?)",
// takes the requests in order and runs the procedure in a transaction of its
// own. Every request lands as one JSON line in the delivery result file
// (schema/derozev-delivery.schema.json): warehouse, carrier, the clock when it
// was queued, taken and completed, the districts the procedure skipped, the
// order it delivered in each other district (D_ID and O_ID, clause 2.7.2.2),
// and whether it completed, failed or was still queued when the run stopped.
// Totals gives the counts of the measurement interval, among them the
// requests completed within 80 s of being queued.
//
// A worker whose attachment is lost attaches again as a terminal does
// (common/db/Attachment.h). A request the loss interrupted before its commit
// was rolled back and runs once more; one whose commit it cut off may have
// committed: it is not run again but lands as of unknown outcome (in
// RunUnknown and the ledger's unknown commits), and the worker goes on with
// the next request.
//
// Owned by the controller for the run's whole life. Start, StartMeasurement,
// Stop and Totals are called on the controller's thread; Enqueue and
// Outstanding on any thread. Workers take the internal lock for queue and
// counter updates only; the database work runs without it. The clock values
// are ElapsedMs readings (common/Clock.h).
#ifndef TPCC_DRIVER_DELIVERY_QUEUE_H_
#define TPCC_DRIVER_DELIVERY_QUEUE_H_

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "common/OutputFile.h"
#include "common/db/DbError.h"
#include "common/Platform.h"
#include "driver/profiles/Profiles.h"
#include "driver/stats/AuditLedger.h"

// The time within which clause 5.2.5.3 wants 90 % of deferred Deliveries
// completed, ms.
constexpr uint32_t kDeliveryCompletionLimitMs = 80000;

// Requests a queue holds at most; a full queue refuses more.
constexpr size_t kDeliveryQueueCapacity = 100000;

// Counts of the requests queued during the measurement interval.
struct DeliveryTotals {
  uint32_t m_Queued = 0;        // requests queued
  uint32_t m_Completed = 0;     // delivered and committed
  uint32_t m_Within80s = 0;     // of those, completed within 80 s of being queued
  uint32_t m_Failed = 0;        // the procedure or the commit failed
  // Still queued when the queue stopped, or of unknown outcome: cancelled
  // by the stop while it ran, or its commit cut off by a lost attachment.
  uint32_t m_NotCompleted = 0;
  // Of the completed ones: the districts they skipped (no undelivered order),
  // and the requests that skipped at least one (clause 2.7.4.2).
  uint64_t m_SkippedDistricts = 0;
  uint32_t m_Skipping = 0;
};

// The report's line on skipped districts, without its line feed, when they
// are more than 1 % of the districts the completed deliveries of totals
// covered (clause 2.7.4.2): "Skipped districts: S of D (P %), in R of C
// deliveries"; empty otherwise.
std::string SkippedDistrictsLine(const DeliveryTotals& totals);

class DeliveryQueue {
 public:
  DeliveryQueue();
  // Stops the queue when it still runs.
  ~DeliveryQueue();
  DeliveryQueue(const DeliveryQueue&) = delete;
  DeliveryQueue& operator=(const DeliveryQueue&) = delete;

  // Opens the result file resultPath as an OutputLog (a regular file, made or
  // emptied, or "-" for the standard output) and starts workers
  // workers (1 or more), each of which attaches to database, holding
  // *attachLock around the attach call when it is given, and prepares its
  // statement. True once every worker is ready. Otherwise the workers that
  // started are stopped again and false returns with the reason in *diag.
  // The queue runs only once; measurement starts unset.
  bool Start(const char* database, int workers, const char* resultPath, Mutex* attachLock,
             Diag* diag);
  // The rules whose Delivery parameters the workers start with (the
  // standard mode's unless set otherwise); before Start.
  void SetRules(const ProfileRules& rules) { m_Rules = rules; }

  // The measurement interval begins: requests queued from now on count in Totals.
  void StartMeasurement();

  // Queues a Delivery of warehouse with carrier, stamped with the clock of
  // the call. False, and nothing queued, when the queue does not run or is full.
  bool Enqueue(uint16_t warehouse, int16_t carrier);

  // Requests queued or being delivered.
  uint32_t Outstanding();

  // Accepts no more requests, cancels the deliveries the workers are running
  // (one waiting on a lock would otherwise hold the stop for as long as the
  // lock is held), writes those and the requests still queued as not
  // completed, joins the workers and closes the result file. A cancelled
  // delivery may have committed as it was cancelled: it counts in
  // RunUnknown, as one whose commit a lost attachment cut off. False, with the reason in *diag, when the file could not be
  // written in full. A second call does nothing and returns true.
  bool Stop(Diag* diag);

  // The counts of the measurement interval; complete once Stop has returned.
  DeliveryTotals Totals();

  // Over the whole run, ramp-up included: the deliveries committed and the
  // districts they delivered (ten less the skipped ones), for the audit;
  // complete once Stop has returned.
  uint64_t RunCompleted();
  int64_t RunDistricts();
  // The deliveries of unknown outcome: cancelled by Stop while they ran, or
  // their commit cut off by a lost attachment.
  uint64_t RunUnknown();
  // What the committed deliveries changed, per warehouse, for the audit;
  // complete once Stop has returned.
  const AuditLedger& Ledger() const { return m_Ledger; }

 private:
  struct Request {
    uint16_t m_Warehouse;
    int16_t m_Carrier;
    bool m_Measured;
    uint32_t m_QueuedAt;
  };
  struct Worker;
  // How a request ended, its status in the result file.
  // kFinishedNotStarted: taken, but the stop came while its transaction's
  // start waited (not completed, and certainly not committed).
  enum Finished {
    kFinishedCompleted,
    kFinishedFailed,
    kFinishedUnknown,
    kFinishedNotCompleted,
    kFinishedNotStarted
  };

  static void WorkerEntry(void* argument);
  void WorkerMain(Worker* worker);
  // Attaches the worker's session (common/db/Attachment.h) and prepares its
  // statement; false with the reason in *diag, nothing attached then.
  bool AttachAndPrepare(Worker* worker, Diag* diag);
  // Runs request in a transaction of its own; false with the reason in
  // *diag. *skipped gets the districts skipped, orders[d - 1] the order
  // delivered in district d (0 when skipped).
  // Fills *record with what the procedure answered and sets *answered once
  // it has (the commit may still fail), and *started once its transaction
  // started; a committed delivery goes to the ledger.
  bool Deliver(Worker* worker, const Request& request, int32_t* orders, TransactionRecord* record,
               bool* started, bool* answered, Diag* diag);
  // Logs the loss and attaches the worker again, with back-off, until it is
  // attached (true) or the queue stops (false).
  bool Reconnect(Worker* worker, int thread);
  bool IsStopping();
  // Blocks until a request is there (true) or the queue stops (false).
  bool Take(Request* request);
  // Counts and writes one request's outcome; skipped is -1 when unknown,
  // delivered (the order of each district, 0 when skipped) null then; error
  // the database's text of a failed request or a commit of unknown outcome.
  void Finish(const Request& request, Finished finished, const uint32_t* startedAt,
              const uint32_t* completedAt, int skipped, const int32_t* delivered,
              const char* error);
  // The worker's start-up outcome, for Start to wait on.
  void Ready(bool ok, const Diag& diag);

  std::mutex m_Mutex;
  std::condition_variable m_Condition;  // requests, stop and start-up outcomes
  std::deque<Request> m_Requests;
  uint32_t m_Busy;  // workers running a delivery
  bool m_Running;
  bool m_Stopping;
  bool m_Measuring;
  int m_ReadyCount;
  int m_FailedCount;
  Diag m_StartDiag;
  DeliveryTotals m_Totals;
  uint64_t m_RunCompleted;
  int64_t m_RunDistricts;
  AuditLedger m_Ledger;
  uint64_t m_RunUnknown;

  std::string m_Database;
  ProfileRules m_Rules = StandardRules();
  Mutex* m_AttachLock;
  Worker* m_Workers;
  int m_WorkerCount;

  std::mutex m_FileMutex;  // the result file; never held with m_Mutex
  OutputLog m_File;
  bool m_WriteFailed;
};

#endif  // TPCC_DRIVER_DELIVERY_QUEUE_H_
