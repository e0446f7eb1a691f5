// Lock behaviour of Firebird in the driver's transaction mode (read committed,
// no record version, wait), observed with db_sessions on copies of the fixture
// database: first what the engine does (the facts database/procedures.sql is
// designed from), then that the procedures queue instead of failing when
// transactions meet on the same rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

// One result line of db_sessions: "<ms> <session> <ok|error>: <text>".
struct Event {
  long ms;
  char session;
  bool ok;
  std::string text;
};

class LockTest : public ::testing::Test {
 protected:
  LockTest() : m_Dir("db-locks") {}
  void SetUp() override {
    m_Db = m_Dir.File("locks.fdb");
    CopyFixture(m_Db);
  }

  // Runs a db_sessions script; every session is attached before the first
  // command (a first "select" per session makes sure of it).
  std::vector<Event> Sessions(const std::string& sessions, const std::string& script) {
    const std::string file = m_Dir.File("script" + std::to_string(++m_Scripts) + ".txt");
    {
      std::ofstream out(file);
      for (char s : sessions) out << s << " select 'attached' from rdb$database\n";
      out << script;
    }
    std::string output;
    EXPECT_EQ(0, RunCommand(ShellQuote(ProgramPath("db_sessions")) + " " + ShellQuote(m_Db) +
                                " < " + ShellQuote(file),
                            &output))
        << output;
    std::vector<Event> events;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
      Event event;
      char tag[16] = {0};
      int consumed = 0;
      if (sscanf(line.c_str(), "%ld %c %15[a-z]: %n", &event.ms, &event.session, tag,
                 &consumed) < 3)
        continue;
      event.ok = std::string(tag) == "ok";
      event.text = line.substr(consumed);
      if (event.text == "attached" && event.ok) continue;  // the attach probes
      events.push_back(event);
    }
    m_Output = output;
    return events;
  }

  ScratchDir m_Dir;
  std::string m_Db;
  std::string m_Output;
  int m_Scripts = 0;
};

const Event* Find(const std::vector<Event>& events, char session, int nth) {
  for (const Event& event : events)
    if (event.session == session && nth-- == 0) return &event;
  return nullptr;
}

}  // namespace

TEST_F(LockTest, AReadWaitsForAnUncommittedUpdateAndSeesItsResult) {
  const std::vector<Event> events = Sessions("AB",
                                             "A update warehouse set w_ytd = w_ytd + 1 where w_id = 1\n"
                                             "idle A\n"
                                             "B select w_ytd from warehouse where w_id = 1\n"
                                             "blocked 1\n"
                                             "A commit\n"
                                             "B commit\n");
  const Event* commit = Find(events, 'A', 1);
  const Event* read = Find(events, 'B', 0);
  ASSERT_TRUE(commit && read) << m_Output;
  EXPECT_TRUE(read->ok);
  EXPECT_EQ("401.00", read->text);
  EXPECT_GE(read->ms + 50, commit->ms) << m_Output;  // it waited for the commit
}

TEST_F(LockTest, TheFirstWaiterUpdatesAndTheSecondConflictsOrWaitsAgain) {
  const std::vector<Event> events = Sessions("ABC",
                                             "A update warehouse set w_ytd = w_ytd + 1 where w_id = 1\n"
                                             "idle A\n"
                                             "B update warehouse set w_ytd = w_ytd + 10 where w_id = 1\n"
                                             "blocked 1\n"
                                             "C update warehouse set w_ytd = w_ytd + 100 where w_id = 1\n"
                                             "blocked 2\n"
                                             "A commit\n"
                                             "B commit\n"
                                             "C commit\n");
  const Event* b = Find(events, 'B', 0);
  const Event* c = Find(events, 'C', 0);
  ASSERT_TRUE(b && c) << m_Output;
  // B normally starts waiting first; on a loaded machine C may overtake it.
  // The first waiter updates once A commits. The second one usually fails at
  // once with an update conflict; when it wakes only after the first one's
  // change is visible as uncommitted, it waits again and then updates. The
  // procedures retry the conflict, so both outcomes end in an update.
  ASSERT_TRUE(b->ok || c->ok) << m_Output;
  const Event* first = b->ok ? b : c;
  const Event* second = b->ok ? c : b;
  EXPECT_EQ("1 rows", first->text);
  if (second->ok) {
    EXPECT_EQ("1 rows", second->text);
  } else {
    EXPECT_NE(std::string::npos, second->text.find("update conflicts with concurrent update"))
        << second->text;
    EXPECT_NE(std::string::npos, second->text.find("SQLCODE -913")) << second->text;
  }
}

TEST_F(LockTest, ConcurrentPaymentsOnOneCustomerAllSucceed) {
  const std::vector<Event> events =
      Sessions("ABC",
               "A execute procedure payment (1, 1, 1, 1, 2, '', 1.00)\n"
               "idle A\n"
               "B execute procedure payment (1, 1, 1, 1, 2, '', 2.00)\n"
               "blocked 1\n"
               "C execute procedure payment (1, 1, 1, 1, 2, '', 4.00)\n"
               "blocked 2\n"
               "A commit\n"
               "B commit\n"
               "C commit\n");
  for (const Event& event : events) EXPECT_TRUE(event.ok) << m_Output;
  EXPECT_EQ(6u, events.size()) << m_Output;
  EXPECT_EQ("407.00", OneRow(m_Db, "SELECT W_YTD FROM WAREHOUSE WHERE W_ID = 1;").at("W_YTD"));
  EXPECT_EQ("-17.00", OneRow(m_Db, "SELECT C_BALANCE FROM CUSTOMER WHERE C_W_ID = 1 "
                                   "AND C_D_ID = 1 AND C_ID = 2;")
                          .at("C_BALANCE"));
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
}

// Two New-Orders that order the same two items in opposite line order: with
// stock locked line by line they would deadlock (reported only after the
// lock manager's 10 s timeout); the stock updates in key order make the second
// simply wait for the first.
TEST_F(LockTest, NewOrdersSharingItemsInOppositeOrderDoNotDeadlock) {
  const std::vector<Event> events =
      Sessions("AB",
               "A execute procedure neword1 (1, 1, 1, 2, 1)\n"
               "B execute procedure neword1 (1, 2, 1, 2, 1)\n"
               "A execute procedure neword2 (1, 1, 4, 1, 8, 1, 1)\n"
               "B execute procedure neword2 (1, 2, 4, 1, 9, 1, 2)\n"
               "idle A\n"
               "idle B\n"
               "A execute procedure neword2 (1, 1, 4, 2, 9, 1, 1)\n"
               "idle A\n"
               "B execute procedure neword2 (1, 2, 4, 2, 8, 1, 2)\n"
               "blocked 1\n"
               "A commit\n"
               "B commit\n");
  ASSERT_EQ(8u, events.size()) << m_Output;
  for (const Event& event : events) EXPECT_TRUE(event.ok) << m_Output;
  EXPECT_LT(events.back().ms, 5000) << m_Output;
  // Item 8 holds 42, item 9 holds 46: 1 + 2 taken from each.
  EXPECT_EQ("39", OneRow(m_Db, "SELECT S_QUANTITY FROM STOCK WHERE S_W_ID = 1 AND S_I_ID = 8;")
                      .at("S_QUANTITY"));
  EXPECT_EQ("43", OneRow(m_Db, "SELECT S_QUANTITY FROM STOCK WHERE S_W_ID = 1 AND S_I_ID = 9;")
                      .at("S_QUANTITY"));
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
}

// A Payment and a New-Order of one district, each way round.
TEST_F(LockTest, PaymentAndNewOrderOfOneDistrictQueue) {
  const std::vector<Event> events =
      Sessions("AB",
               "A execute procedure payment (1, 3, 1, 3, 1, '', 5.00)\n"
               "idle A\n"
               "B execute procedure neword1 (1, 3, 1, 1, 1)\n"
               "blocked 1\n"
               "A commit\n"
               "B execute procedure neword2 (1, 3, 4, 1, 7, 1, 1)\n"
               "B commit\n"
               "B execute procedure neword1 (1, 3, 2, 1, 1)\n"
               "idle B\n"
               "idle A\n"
               "A execute procedure payment (1, 3, 1, 3, 2, '', 5.00)\n"
               "blocked 1\n"
               "B execute procedure neword2 (1, 3, 5, 1, 7, 1, 1)\n"
               "B commit\n"
               "A commit\n");
  ASSERT_EQ(10u, events.size()) << m_Output;
  for (const Event& event : events) EXPECT_TRUE(event.ok) << m_Output;
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
}

// Two Deliveries of one warehouse at once: the second waits district by
// district and takes the next oldest orders; every order is delivered once.
TEST_F(LockTest, ConcurrentDeliveriesTakeDifferentOrders) {
  const std::vector<Event> events = Sessions("AB",
                                             "A execute procedure delivery (1, 1)\n"
                                             "idle A\n"
                                             "B execute procedure delivery (1, 2)\n"
                                             "blocked 1\n"
                                             "A commit\n"
                                             "B commit\n");
  ASSERT_EQ(4u, events.size()) << m_Output;
  for (const Event& event : events) EXPECT_TRUE(event.ok) << m_Output;
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM NEW_ORDER WHERE NO_W_ID = 1;"));
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_W_ID = 1 AND O_ID = 2 "
                                "AND O_CARRIER_ID = 1;"));
  EXPECT_EQ(9, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_W_ID = 1 AND O_ID = 3 "
                                "AND O_CARRIER_ID = 2;"));
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
}

// A Delivery that queued behind another for the last new orders finds them
// taken and skips those districts; SKIPPED says how many.
TEST_F(LockTest, ADeliveryThatLosesTheLastOrdersSkipsTheirDistricts) {
  const std::vector<Event> events = Sessions("AB",
                                             "A execute procedure delivery (1, 1)\n"
                                             "A commit\n"
                                             "A execute procedure delivery (1, 2)\n"
                                             "idle A\n"
                                             "B execute procedure delivery (1, 3)\n"
                                             "blocked 1\n"
                                             "A commit\n"
                                             "B commit\n");
  ASSERT_EQ(6u, events.size()) << m_Output;
  for (const Event& event : events) EXPECT_TRUE(event.ok) << m_Output;
  const Event* first = Find(events, 'A', 0);
  const Event* second = Find(events, 'A', 2);
  const Event* late = Find(events, 'B', 0);
  ASSERT_TRUE(first && second && late) << m_Output;
  // SKIPPED, then the order delivered in districts 1 .. 10 (district 10 had
  // no new order), then the lines delivered and their amount, as the
  // database holds them for that carrier.
  const auto delivered = [&](int carrier) {
    const std::string of = " FROM ORDER_LINE JOIN ORDERS ON OL_W_ID = O_W_ID AND OL_D_ID = O_D_ID"
                           " AND OL_O_ID = O_ID WHERE O_CARRIER_ID = " + std::to_string(carrier) +
                           ";";
    const long long cents = IsqlScalar(m_Db, "SELECT CAST(SUM(OL_AMOUNT) * 100 AS BIGINT)" + of);
    char amount[32];
    snprintf(amount, sizeof(amount), "%lld.%02lld", cents / 100, cents % 100);
    return "|" + std::to_string(IsqlScalar(m_Db, "SELECT COUNT(*)" + of)) + "|" + amount;
  };
  EXPECT_EQ("1|2|2|2|2|2|2|2|2|2|0" + delivered(1), first->text);
  EXPECT_EQ("1|3|3|3|3|3|3|3|3|3|0" + delivered(2), second->text);
  EXPECT_EQ("10|0|0|0|0|0|0|0|0|0|0|0|0.00", late->text);
  EXPECT_EQ(0, IsqlScalar(m_Db, "SELECT COUNT(*) FROM ORDERS WHERE O_CARRIER_ID = 3;"));
  std::string output;
  EXPECT_EQ(0, RunScript("check.sh", m_Db, &output)) << output;
}

// A real cycle (which the procedures never make among themselves, but other
// work on the database can) is still reported once, after the lock manager's
// deadlock timeout, instead of being retried again and again: here a Payment
// waits for a warehouse row that A holds while A waits for the Payment's
// district row.
TEST_F(LockTest, ARealDeadlockIsReportedNotRetriedForever) {
  const std::vector<Event> events =
      Sessions("AB",
               "A update warehouse set w_ytd = w_ytd + 0 where w_id = 1\n"
               "idle A\n"
               "B execute procedure payment (1, 1, 1, 1, 2, '', 1.00)\n"
               "blocked 1\n"
               "A update district set d_ytd = d_ytd + 0 where d_w_id = 1 and d_id = 1\n"
               "A rollback\n"
               "B rollback\n");
  int deadlocks = 0;
  for (const Event& event : events)
    if (!event.ok && event.text.find("deadlock") != std::string::npos) ++deadlocks;
  EXPECT_EQ(1, deadlocks) << m_Output;
  ASSERT_FALSE(events.empty());
  EXPECT_LT(events.back().ms, 25000) << m_Output;
}
