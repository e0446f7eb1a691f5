// A terminal's cycles against a host of the test's own, on a copy of the
// loaded database: what it hands the host, and when.
#include "driver/terminal/Terminal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// What the host was handed, in order: a transaction's end ('E', with the
// think time drawn for it) or a think time waited ('T').
struct HostEvent {
  char m_Kind;
  TransactionType m_Type;
  TransactionOutcome m_Outcome;
  uint32_t m_ThinkMs;
};

// The host of one terminal: it stops the run as the third transaction ends.
struct TestHost {
  TerminalHost m_Host;
  StopSignal m_Waits;
  std::atomic<bool> m_Stopping{false};
  std::atomic<bool> m_Ended{false};
  std::mutex m_Mutex;
  std::vector<HostEvent> m_Events;
  int m_Transactions = 0;

  TestHost(const char* database, bool standard) {
    m_Host.m_Context = this;
    m_Host.m_Database = database;
    m_Host.m_Warehouses = 1;
    m_Host.m_Standard = standard;
    m_Host.m_Pace = 0.001;  // keying and think times of a few ms
    m_Host.m_Waits = &m_Waits;
    m_Host.m_IsStopping = [](void* c) { return Of(c)->m_Stopping.load(); };
    m_Host.m_TransactionEnded = [](void* c, const TransactionRecord& record,
                                   TransactionOutcome outcome, uint32_t thinkMs, const char*) {
      TestHost* host = Of(c);
      std::lock_guard<std::mutex> guard(host->m_Mutex);
      host->m_Events.push_back({'E', record.m_Type, outcome, thinkMs});
      if (++host->m_Transactions == 3) {
        host->m_Stopping.store(true);
        host->m_Waits.Raise();
      }
    };
    m_Host.m_ThinkWaited = [](void* c, TransactionType type, uint32_t thinkMs) {
      TestHost* host = Of(c);
      std::lock_guard<std::mutex> guard(host->m_Mutex);
      host->m_Events.push_back({'T', type, kOutcomeCommitted, thinkMs});
    };
    m_Host.m_RecordReconnection = [](void*) {};
    m_Host.m_EnqueueDelivery = [](void*, uint16_t, int16_t) { return true; };
    m_Host.m_TerminalEnded = [](void* c) { Of(c)->m_Ended.store(true); };
  }

  static TestHost* Of(void* context) { return static_cast<TestHost*>(context); }
};

// Each transaction is handed over as it ends, before its think time, and
// the think time once it has been waited, so that a stop during the think
// time leaves the transaction counted in the phase in which it ended and the
// cut think time unrecorded.
TEST(TerminalTest, HandsEachTransactionAsItEndsAndItsThinkTimeOnceWaited) {
  ScratchDir dir("terminal");
  const std::string database = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), database)) << NormalDatabasePath();
  for (const bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "standard-paced" : "back-to-back");
    TestHost host(database.c_str(), standard);
    Terminal terminal;
    terminal.Init(&host.m_Host, 1, standard ? 1 : 0);
    ASSERT_TRUE(terminal.Start());
    terminal.Join();
    EXPECT_TRUE(host.m_Ended.load());

    // End, think, end, think, end: in a standard-paced run the stop cut the
    // last think time short; back to back there is no wait to cut.
    const std::vector<HostEvent>& events = host.m_Events;
    ASSERT_EQ(standard ? 5u : 6u, events.size());
    for (size_t i = 0; i < events.size(); i++) {
      const HostEvent& event = events[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(i % 2 == 0 ? 'E' : 'T', event.m_Kind);
      EXPECT_NE(kOutcomeFailed, event.m_Outcome);
      EXPECT_NE(kOutcomeUnknown, event.m_Outcome);
      if (event.m_Kind == 'E') {
        EXPECT_EQ(standard && event.m_Type == kDelivery, event.m_Outcome == kOutcomeQueued);
        if (!standard) {
          EXPECT_EQ(0u, event.m_ThinkMs);
        }
      } else if (i > 0) {
        // The think time of the transaction before it, waited in full.
        EXPECT_EQ(events[i - 1].m_Type, event.m_Type);
        EXPECT_GE(event.m_ThinkMs, events[i - 1].m_ThinkMs);
      }
    }
  }
}

}  // namespace
