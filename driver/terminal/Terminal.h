// Terminal: one emulated user terminal of the benchmark. It runs on a thread
// of its own with its own session (an attachment and its prepared
// statements, driver/profiles/Session.h) and card deck, and issues
// transactions back to back, without keying or think delays, until its
// controller stops the run. In a standard-paced run (TerminalHost::m_Standard)
// each cycle waits the type's keying time before the transaction and a think
// time after it (driver/terminal/ThinkTime.h) on the host's stop signal,
// and queues a Delivery with the host instead of running it. Every cycle
// hands its transaction to the host as it ends and its think time once
// waited.
//
// The controller owns its terminals and hands each the same TerminalHost: the
// run's settings and the functions through which a terminal reports. It calls
// Init, Start and Join from its own thread. Everything else runs on the
// terminal's thread: the thread seeds its random state, attaches under the
// host's attach lock, prepares its statements, waits for the host's start
// gate where there is one, and runs RunTransaction until
// the host says the run is stopping, then detaches. A terminal whose
// attachment is lost during the run detaches and attaches and prepares
// again, with a bounded back-off, until it succeeds or the run stops. No
// attach is made once the run is stopping. The terminal touches shared state
// only through its host and LogMessage, and tells the host when its thread
// ends.
#ifndef TPCC_DRIVER_TERMINAL_H_
#define TPCC_DRIVER_TERMINAL_H_

#include <atomic>
#include <cstdint>

#include "common/Platform.h"
#include "common/db/DbError.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "driver/terminal/CallClock.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionType.h"
#include "driver/terminal/Deck.h"
#include "driver/terminal/StopSignal.h"

// What a terminal needs of its controller: the run's settings, set before
// the terminals start and read-only while they run, and the functions it
// reports through, each called with m_Context and safe on any thread. Plain
// function pointers: the controller fills them with its own.
struct TerminalHost {
  void* m_Context = nullptr;
  const char* m_Database = "";
  Mutex* m_AttachLock = nullptr;  // held around every attach call; may be null
  uint32_t m_Warehouses = 0;      // of the database, for remote warehouses
  bool m_Standard = false;        // keying and think times, deferred Deliveries
  double m_Pace = 1.0;            // the factor of every keying and think time
  ProfileRules m_Rules;           // the mode's draws and New-Order isolation
  StopSignal* m_Waits = nullptr;  // raised at the stop; ends every wait
  // A run with a start time: once attached and prepared, a terminal says
  // so through m_TerminalReady and waits for this gate, raised at the start
  // and at the stop. Null: no gate.
  StopSignal* m_StartGate = nullptr;

  bool (*m_IsStopping)(void* context) = nullptr;
  // The one recording step of a transaction: called as it ends, before its
  // think time (drawn as thinkMs, 0 outside a standard-paced run), so that
  // it counts in the phase in which it ended. error is a failure's text, or
  // null when outcome is no failure; the host prints a failure's line (or
  // counts it, when it holds a flood of them back).
  void (*m_TransactionEnded)(void* context, const TransactionRecord& record,
                             TransactionOutcome outcome, uint32_t thinkMs,
                             const char* error) = nullptr;
  // The think time after a successful transaction of type has been waited
  // in full, as thinkMs; not called for a wait the stop cut short.
  void (*m_ThinkWaited)(void* context, TransactionType type, uint32_t thinkMs) = nullptr;
  void (*m_RecordReconnection)(void* context) = nullptr;
  // The terminal could not attach or prepare at its start and has ended.
  void (*m_RecordAttachFailure)(void* context) = nullptr;
  // The terminal was without an attachment from lostMs to foundMs (clock
  // values): reported when it attached again, or when the run stopped first.
  void (*m_RecordLostTime)(void* context, uint32_t lostMs, uint32_t foundMs) = nullptr;
  bool (*m_EnqueueDelivery)(void* context, uint16_t warehouse, int16_t carrier) = nullptr;
  // A call of the terminal (its transaction's database work) ran from fromMs
  // to toMs, for weight terminals (a pool's attachment carries several); the
  // host judges whether it stalled (driver/run/StallWatch.h). Called only by
  // the one who took the call's CallClock. May be null.
  void (*m_RecordCallTime)(void* context, uint32_t fromMs, uint32_t toMs,
                           uint32_t weight) = nullptr;
  // Attached and prepared for the first time. May be null.
  void (*m_TerminalAttached)(void* context) = nullptr;
  // Attached and prepared, about to wait for the start gate. May be null.
  void (*m_TerminalReady)(void* context) = nullptr;
  // The terminal's thread's very last step.
  void (*m_TerminalEnded)(void* context) = nullptr;
};

// The seed of a terminal's random state, from the clock reading at the
// thread's start and the thread's identifier: terminals that start within the
// same millisecond still get different seeds. Always in 1 .. 2^31 - 2.
int32_t TerminalSeed(uint32_t clockMs, int threadId);

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Sets the host (which must outlive the terminal's thread), the home
  // warehouse and the Stock-Level district (0: the district follows from the
  // home warehouse, as in a back-to-back run); the terminal is not attached.
  void Init(const TerminalHost* host, uint16_t warehouse, uint16_t district = 0);

  // Starts the terminal's thread; false when the thread could not be created.
  // A thread started before is joined first.
  bool Start();

  // Waits without a time limit until the terminal's thread has ended.
  void Join();
  // From another thread: cancels the database call the terminal is in, if
  // any (Session::CancelCall); its transaction then fails.
  void CancelCall() { m_Session.CancelCall(); }

  // The start of the database call the terminal is in, for its controller.
  CallClock& Call() { return m_Call; }
  // False once the terminal's thread has made its last call to the host.
  bool Running() const { return m_Running.load(); }

  // The home warehouse, also the number the terminal names itself by.
  uint16_t Warehouse() const { return m_Warehouse; }
  // The Stock-Level district given to Init.
  uint16_t District() const { return m_District; }

 private:
  static void ThreadEntry(void* argument);
  void ThreadMain();

  bool IsStopping() const { return m_Host->m_IsStopping(m_Host->m_Context); }

  // One cycle: draw a card, run its profile in a transaction of its own,
  // commit or roll back, hand the transaction to the host, print a failure's
  // line, wait the think time and hand it to the host. True when the
  // transaction succeeded.
  bool RunTransaction();

  // Attaches under the host's lock, unless the run is stopping, and prepares
  // the statements. On false nothing is attached; with report the failure
  // has been printed with the connect or prepare failure line.
  // *connectionLost (when given) tells an attach that failed because the
  // server could not be reached or the connection broke.
  bool AttachAndPrepare(Diag* diag, int thread, bool report, bool* connectionLost = nullptr);
  // After a lost attachment (again), or a first attach that could not reach
  // the server: attaches and prepares, waiting a back-off that grows up to a
  // bound between attempts, until it succeeds (true) or the run is stopping
  // (false). The time meanwhile counts as time without an attachment; only
  // again counts a reconnection.
  bool Reconnect(int thread, bool again);
  // The deferred Delivery: draws the carrier and queues the request; false
  // when the queue refused it.
  bool QueueDelivery(Diag* diag);

  const TerminalHost* m_Host;
  uint16_t m_Warehouse;
  uint16_t m_District;
  Session m_Session;
  Deck m_Deck;
  CallClock m_Call;
  std::atomic<bool> m_Running{false};
  Thread m_Thread;
};

#endif  // TPCC_DRIVER_TERMINAL_H_
