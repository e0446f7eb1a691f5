// TerminalPool: the terminals of a standard-paced run (--attachments=N) as
// light state machines that share a small pool of attachments, the way a
// transaction monitor puts many users in front of few database
// connections.
//
// A pooled terminal is a few hundred bytes of state, no thread and no
// attachment: its deck, its random state, its home warehouse and district,
// the phase of its cycle and the record of its transaction. One scheduler
// thread walks every terminal through its cycles on a heap of due times:
// the card is drawn and the keying time waited; at the end of the keying
// the terminal submits its transaction, which waits in one FIFO queue until
// one of N attachment threads (each with a Session of its own: an attachment
// and its prepared statements) takes it and runs the same profiles as a
// terminal thread does (RunCycle, driver/profiles/Profiles.h). The
// attachment hands the terminal back for its think time; the scheduler
// records the transaction when the think time ends, as a terminal thread
// does. A Delivery is queued with the host (the deferred Delivery) on the
// scheduler's thread, without an attachment.
//
// The response time runs from the submit to the end of the commit: the
// wait in the queue is part of it, and is also kept apart in the record
// (TransactionRecord::m_QueueUs). Every draw of a terminal (deck, screens,
// carrier, think time) comes from that terminal's own random state,
// whichever thread makes it, in the order a terminal thread draws them.
//
// A terminal is named by its number (1 to N) where a terminal thread names
// its thread: in its start line and in its failure lines.
//
// With a start time (TerminalHost::m_StartGate) the terminals are ready
// once the attachments are, and start when the gate is raised.
//
// An attachment that loses the database attaches again with a back-off
// while the others serve the queue; its time without the database is that
// of its share of the terminals (TerminalHost::m_RecordLostTime).
//
// At the stop a terminal keying or waiting in the queue ends without its
// transaction (nothing of it reached the database); a running transaction
// finishes; a terminal in its think time records at once. When every
// attachment has failed to attach, no terminal can go on: the pool ends.
// The last thread of the pool to end tells the host that every terminal
// ended (TerminalHost::m_TerminalEnded, once per terminal).
//
// The controller owns the pool; Init, SetHome, Start, Stop, CancelCalls and
// Join run on its thread, the rest on the pool's threads. The host must outlive Join.
#ifndef TPCC_DRIVER_TERMINAL_POOL_H_
#define TPCC_DRIVER_TERMINAL_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/Platform.h"
#include "common/db/DbError.h"
#include "driver/profiles/Session.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionType.h"
#include "driver/terminal/CallClock.h"
#include "driver/terminal/Deck.h"
#include "driver/terminal/Terminal.h"

// Attachments a pool may have.
constexpr uint32_t kMaxPoolAttachments = 1000;

class TerminalPool {
 public:
  TerminalPool();
  ~TerminalPool();  // joins
  TerminalPool(const TerminalPool&) = delete;
  TerminalPool& operator=(const TerminalPool&) = delete;

  // terminals light terminals over attachments attachments for a
  // standard-paced host; nothing is started. False when the terminals
  // cannot be allocated.
  bool Init(const TerminalHost* host, uint32_t terminals, uint32_t attachments);
  // The home warehouse and Stock-Level district of terminal (0-based).
  void SetHome(uint32_t terminal, uint16_t warehouse, uint16_t district);

  uint32_t TerminalCount() const { return m_TerminalCount; }
  uint32_t Attachments() const { return static_cast<uint32_t>(m_Workers.size()); }
  // Of those, the ones that attached at the start (0 before).
  uint32_t Attached() const { return m_Attached.load(); }
  uint16_t Warehouse(uint32_t terminal) const { return m_Terminals[terminal].m_Warehouse; }
  uint16_t District(uint32_t terminal) const { return m_Terminals[terminal].m_District; }

  // Starts the attachments' threads, then the scheduler, which starts the
  // terminals once every attachment has attached or failed: terminal i
  // begins its first cycle i / N of a New-Order keying time later, so that
  // the terminals come up evenly rather than in one burst. False, with
  // every thread started stopped and joined, when a thread could not be
  // created; *what says which one ("attachment 3 of 32", "the scheduler").
  // Without terminals nothing is started.
  bool Start(char* what, size_t size);

  // Tells the pool to stop (see above), without waiting.
  void Stop();
  // Stops the pool and waits until every thread has ended.
  void Join();
  // From another thread: cancels the database call of every attachment's
  // thread that is in one (Session::CancelCall).
  void CancelCalls();

  // For the controller, attachment i (0-based): the start of the call its
  // thread is in, whether its thread has yet to end, and the terminals it
  // carries (its share of them).
  CallClock& AttachmentCall(uint32_t i) { return m_Workers[i]->m_Call; }
  bool AttachmentRunning(uint32_t i) const { return m_Workers[i]->m_Running.load(); }
  uint32_t AttachmentShare(uint32_t i) const;

  // The bytes of one pooled terminal: its state and its place in the
  // scheduler's heap.
  static size_t TerminalBytes();

 private:
  enum Phase : uint8_t { kIdle, kStarting, kKeying, kQueued, kRunning, kThinking };

  struct PooledTerminal {
    uint64_t m_SubmitUs = 0;    // end of the keying: the transaction submitted
    uint32_t m_CycleMs = 0;     // the card drawn
    uint32_t m_SubmitMs = 0;
    uint32_t m_EndMs = 0;       // the transaction ended (queued, for a Delivery)
    int32_t m_Random = 1;       // the terminal's random state
    uint16_t m_Warehouse = 0;
    uint16_t m_District = 0;
    Phase m_Phase = kIdle;
    bool m_Succeeded = false;
    TransactionType m_Type = kNewOrder;
    Deck m_Deck;
    TransactionRecord m_Record;
  };

  // One pending event of the scheduler.
  struct Due {
    uint64_t m_AtUs;
    uint32_t m_Terminal;
    bool operator>(const Due& other) const {
      return m_AtUs != other.m_AtUs ? m_AtUs > other.m_AtUs : m_Terminal > other.m_Terminal;
    }
  };

  struct Worker {
    TerminalPool* m_Pool = nullptr;
    uint32_t m_Number = 0;  // 1 to N
    bool m_Live = false;    // counted in m_WorkersLive; under m_Mutex
    std::atomic<bool> m_Running{false};  // the thread has yet to end
    CallClock m_Call;
    Session m_Session;
    Thread m_Thread;
  };

  static void SchedulerEntry(void* argument);
  static void WorkerEntry(void* argument);
  void SchedulerMain();
  void WorkerMain(Worker* worker);

  bool IsStopping() const;
  // The due terminal's next step, on the scheduler's thread.
  void Advance(uint32_t terminal);
  // Draws the card and schedules the end of its keying time.
  void BeginCycle(uint32_t terminal);
  // The keying time has ended: queues the transaction for an attachment,
  // or a Delivery with the host.
  void Submit(uint32_t terminal);
  // Runs the queued transaction of terminal on worker's session.
  // True when it succeeded.
  bool RunQueued(Worker* worker, uint32_t terminal);
  // The transaction has ended (any thread): its times, then the one
  // recording step (statistics, log line, a failure's count and line); then
  // the think time on the scheduler, or, once the pool is stopping, none.
  void Finish(uint32_t terminal, bool success, bool unknownOutcome, const char* error);
  // The think time has ended: counted when waited is true (it ran in full),
  // not when the stop cut it short.
  void EndThink(uint32_t terminal, bool waited);
  // Under m_Mutex: schedules terminal at atUs.
  void PushLocked(uint32_t terminal, uint64_t atUs);
  // Stops the scheduler's heap: every terminal thinking records.
  void DrainThinking();
  // Worker's attach and prepare; false with the line printed (report) when
  // they failed.
  bool AttachAndPrepare(Worker* worker, bool report);
  // The last thread of the pool to end ends every terminal with the host.
  void ThreadEnded();

  const TerminalHost* m_Host;
  uint32_t m_TerminalCount;
  PooledTerminal* m_Terminals;
  std::vector<Worker*> m_Workers;
  Thread m_Scheduler;

  // m_Mutex guards the heap, the queue, the counts of attachments and the
  // stopping flag; never held during database work or a host call.
  std::mutex m_Mutex;
  std::condition_variable m_SchedulerWake;
  std::condition_variable m_WorkReady;
  std::vector<Due> m_Heap;
  std::deque<uint32_t> m_Queue;
  uint32_t m_WorkersReady;  // attached or failed at the start
  uint32_t m_WorkersLive;   // attached and not ended
  std::atomic<uint32_t> m_Attached;  // attached at the start
  std::atomic<bool> m_Stopping;
  std::atomic<uint32_t> m_ThreadsRunning;
};

#endif  // TPCC_DRIVER_TERMINAL_POOL_H_
