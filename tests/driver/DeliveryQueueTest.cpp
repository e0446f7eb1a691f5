// The deferred Delivery queue against a real embedded database: a copy of
// the loaded normal-scale database of the test run.
#include "driver/standard/DeliveryQueue.h"

#include <gtest/gtest.h>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each test gets its own scratch directory with a fresh copy of the loaded database, so the orders
// one test delivers are still undelivered for the next. The tests drive a DeliveryQueue against
// that copy, then compare its counters with the result file and the tables.
class DeliveryQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir.reset(new ScratchDir("delivery"));
    m_Database = m_Dir->File("copy.fdb");
    m_Results = m_Dir->File("deliveries.jsonl");
    // A fatal failure in SetUp keeps the test body from running, so no test starts on a missing
    // copy.
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), m_Database)) << NormalDatabasePath();
  }

  long long Scalar(const std::string& sql) { return IsqlScalar(m_Database, sql); }

  // A file that cannot be opened gives an empty list, which the callers' checks on the number of
  // lines then catch.
  std::vector<std::string> ResultLines() {
    std::ifstream in(m_Results);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits until the workers have taken and finished every request.
  void WaitUntilIdle(DeliveryQueue* queue) {
    // The deadline keeps a stuck worker from hanging the test: after 120 s the loop ends and the
    // assertion below reports what is still outstanding.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    while (queue->Outstanding() > 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A fatal assertion in a helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(0u, queue->Outstanding());
  }

  std::unique_ptr<ScratchDir> m_Dir;
  std::string m_Database;
  std::string m_Results;
  Diag m_Diag;
};

// Reads one integer field of a JSON line: with "queued_ms":15 in the line, the name queued_ms
// gives 15. A field that is absent or not a number gives -1000, which the tests use as the sign of
// a missing time.
long long NumberOf(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("\"" + name + "\":(-?[0-9]+)"))) return -1000;
  return std::stoll(m[1]);
}

// The lines of text, blanks around them cut, sorted.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    lines.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  // Sorting makes the comparison independent of the order in which rows or deliveries come;
  // duplicates stay, so an order recorded twice would show.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(DeliveryQueueTest, EveryRequestIsDeliveredAndLandsInTheResultFile) {
  // Districts 1 to 3 have nothing to deliver: the procedure skips them.
  IsqlQuery(m_Database, "delete from new_order where no_w_id = 1 and no_d_id <= 3; commit;");
  // Both counts are taken after the delete and before the queue starts, so the differences at the
  // end come from the deliveries alone.
  const long long waiting = Scalar("select count(*) from new_order where no_w_id = 1;");
  const long long carried = Scalar("select count(*) from orders where o_carrier_id = 7;");

  const int ramp = 2, measured = 18;
  {
    // The queue lives in this block only, so it is destroyed before the result file and the tables
    // are checked.
    DeliveryQueue queue;
    ASSERT_TRUE(queue.Start(m_Database.c_str(), 2, m_Results.c_str(), nullptr, &m_Diag))
        << m_Diag.m_Text;
    for (int i = 0; i < ramp; i++) ASSERT_TRUE(queue.Enqueue(1, 7));
    // The ramp-up requests must be finished before measurement starts; otherwise they could
    // complete inside the interval and blur the exact counts below.
    WaitUntilIdle(&queue);
    queue.StartMeasurement();
    for (int i = 0; i < measured; i++) ASSERT_TRUE(queue.Enqueue(1, 7));
    WaitUntilIdle(&queue);
    ASSERT_TRUE(queue.Stop(&m_Diag)) << m_Diag.m_Text;
    EXPECT_FALSE(queue.Enqueue(1, 7));

    const DeliveryTotals totals = queue.Totals();
    EXPECT_EQ(static_cast<uint32_t>(measured), totals.m_Queued);
    EXPECT_EQ(static_cast<uint32_t>(measured), totals.m_Completed);
    EXPECT_EQ(static_cast<uint32_t>(measured), totals.m_Within80s);
    EXPECT_EQ(0u, totals.m_Failed);
    EXPECT_EQ(0u, totals.m_NotCompleted);
    // Three empty districts in each of 18 measured deliveries make 54 skipped.
    EXPECT_EQ(static_cast<uint64_t>(3 * measured), totals.m_SkippedDistricts);
    EXPECT_EQ(static_cast<uint32_t>(measured), totals.m_Skipping);
    // The whole-run counts, which the audit adds up, keep the ramp-up's
    // deliveries across StartMeasurement.
    EXPECT_EQ(static_cast<uint64_t>(ramp + measured), queue.RunCompleted());
    // Seven districts in each of 20 deliveries, ramp-up included, make 140.
    EXPECT_EQ(7 * (ramp + measured), queue.RunDistricts());
  }

  const std::vector<std::string> lines = ResultLines();
  ASSERT_EQ(static_cast<size_t>(ramp + measured), lines.size());
  // The orders the file says were delivered, as "district:order" lines.
  std::string recorded;
  const std::regex pair("\\{\"d_id\":([0-9]+),\"o_id\":([0-9]+)\\}");
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
    const size_t list = line.find("\"delivered\":[");
    ASSERT_NE(std::string::npos, list) << line;
    // Cut at the first closing bracket, so the pair pattern sees the delivered list and nothing
    // after it.
    const std::string delivered = line.substr(list, line.find(']', list) - list);
    for (std::sregex_iterator m(delivered.begin(), delivered.end(), pair), end; m != end; ++m)
      recorded += (*m)[1].str() + ":" + (*m)[2].str() + "\n";
    EXPECT_EQ(1, NumberOf(line, "warehouse")) << line;
    EXPECT_EQ(7, NumberOf(line, "carrier")) << line;
    EXPECT_EQ(3, NumberOf(line, "skipped")) << line;
    EXPECT_NE(std::string::npos, line.find("\"status\":\"completed\"")) << line;
    EXPECT_NE(std::string::npos,
              line.find(i < static_cast<size_t>(ramp) ? "\"measured\":false" : "\"measured\":true"))
        << line;
    const long long queued = NumberOf(line, "queued_ms"), started = NumberOf(line, "started_ms"),
                    completed = NumberOf(line, "completed_ms");
    EXPECT_LE(queued, started) << line;
    EXPECT_LE(started, completed) << line;
    EXPECT_EQ(completed - queued, NumberOf(line, "delivery_ms")) << line;
  }
  // Each delivery took the oldest new order of each of the seven other
  // districts, and the file names exactly those (the load delivered orders
  // up to 2100 only).
  const int delivered = 7 * (ramp + measured);
  // The limit on o_id leaves out orders that already had carrier 7 from the load. Trimming matters
  // here because isql pads its columns.
  EXPECT_EQ(SortedLines(IsqlQuery(m_Database,
                                  "select o_d_id || ':' || o_id from orders where o_w_id = 1 "
                                  "and o_carrier_id = 7 and o_id > 2100;")),
            SortedLines(recorded));
  EXPECT_EQ(waiting - delivered, Scalar("select count(*) from new_order where no_w_id = 1;"));
  EXPECT_EQ(carried + delivered, Scalar("select count(*) from orders where o_carrier_id = 7;"));
}

// Clause 2.7.4.2: the share of skipped districts is reported above 1 %.
TEST(SkippedDistrictsLineTest, AppearsAboveOnePercentOfTheDistricts) {
  struct Case {
    uint32_t completed;
    uint64_t skipped;
    uint32_t skipping;
    const char* line;
  };
  // With ten districts a delivery, 100 deliveries cover 1000: 10 skipped is exactly 1 % and gives
  // no line, 11 is 1.10 % and does. No deliveries at all also gives an empty line.
  const Case cases[] = {
      {0, 0, 0, ""},
      {100, 10, 10, ""},  // exactly 1 %
      {100, 11, 3, "Skipped districts: 11 of 1000 (1.10 %), in 3 of 100 deliveries"},
      {18, 54, 18, "Skipped districts: 54 of 180 (30.00 %), in 18 of 18 deliveries"},
  };
  for (const Case& c : cases) {
    DeliveryTotals totals;
    totals.m_Completed = c.completed;
    totals.m_SkippedDistricts = c.skipped;
    totals.m_Skipping = c.skipping;
    EXPECT_EQ(c.line, SkippedDistrictsLine(totals)) << c.completed << " " << c.skipped;
  }
}

TEST_F(DeliveryQueueTest, StopLeavesWhatIsStillQueuedAsNotCompleted) {
  const int requests = 300;
  DeliveryQueue queue;
  ASSERT_TRUE(queue.Start(m_Database.c_str(), 1, m_Results.c_str(), nullptr, &m_Diag))
      << m_Diag.m_Text;
  queue.StartMeasurement();
  // Carriers cycle through 1 to 10: request 0 gets 1, request 9 gets 10, request 10 gets 1 again.
  for (int i = 0; i < requests; i++) ASSERT_TRUE(queue.Enqueue(1, 1 + i % 10));
  const Clock::time_point stop = Clock::now();
  ASSERT_TRUE(queue.Stop(&m_Diag)) << m_Diag.m_Text;
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - stop).count(), 5.0);

  const DeliveryTotals totals = queue.Totals();
  EXPECT_EQ(static_cast<uint32_t>(requests), totals.m_Queued);
  // Relies on the single worker being unable to finish 300 deliveries before the stop that follows
  // at once.
  EXPECT_GT(totals.m_NotCompleted, 0u);
  // Each request ends in exactly one of the three outcomes, so none is lost or counted twice.
  EXPECT_EQ(totals.m_Queued, totals.m_Completed + totals.m_NotCompleted + totals.m_Failed);
  const std::vector<std::string> lines = ResultLines();
  ASSERT_EQ(static_cast<size_t>(requests), lines.size());
  size_t notCompleted = 0;
  for (const std::string& line : lines) {
    if (line.find("\"status\":\"not_completed\"") == std::string::npos) continue;
    notCompleted++;
    // A request that was not completed carries no completion time.
    EXPECT_EQ(-1000, NumberOf(line, "completed_ms")) << line;
  }
  EXPECT_EQ(totals.m_NotCompleted, notCompleted);
}

TEST_F(DeliveryQueueTest, StartFailsWhenAWorkerCannotAttach) {
  DeliveryQueue queue;
  const std::string missing = m_Dir->File("missing.fdb");
  EXPECT_FALSE(queue.Start(missing.c_str(), 2, m_Results.c_str(), nullptr, &m_Diag));
  EXPECT_NE(nullptr, strstr(m_Diag.m_Text, "SQL CODE")) << m_Diag.m_Text;
  EXPECT_FALSE(queue.Enqueue(1, 1));
}

// A Delivery held up by an attachment that writes NEW_ORDER: read committed
// it waits on the holder's record lock, which the stop's cancel ends; with
// NEW_ORDER reserved (the standard mode's) it waits at its start on the
// table's lock, which the cancel does not end, and notices the stop once the
// bounded wait times out. Either way the stop ends it within seconds, not
// completed: of unknown outcome when cancelled while it ran, not when its
// transaction never started. A reservation wait that times out while the
// queue goes on is made again: the Delivery completes once, after the holder
// ends, without a failure.
TEST_F(DeliveryQueueTest, StopCancelsADeliveryWaitingOnALock) {
  struct Case {
    const char* m_Name;
    DeliveryIsolation m_Isolation;
    bool m_Stop;  // else the holder ends and the queue goes on
    unsigned m_Unknown;
  };
  const Case kCases[] = {
      {"record lock, stop", kDeliveryReadCommitted, true, 1},
      {"reservation, stop", kDeliveryProtectedNewOrders, true, 0},
      {"reservation, holder ends", kDeliveryProtectedNewOrders, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m_Name);
    SetUp();
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_db_handle db = 0;
    isc_attach_database(status, 0, m_Database.c_str(), &db, 0, nullptr);
    ASSERT_EQ(0, status[1]);
    isc_tr_handle holder = 0;
    static const char kWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency,
                                  isc_tpb_wait};
    isc_start_transaction(status, &holder, 1, &db, sizeof(kWrite), kWrite);
    ASSERT_EQ(0, status[1]);
    // Every undelivered order of the warehouse, locked until the rollback,
    // and NEW_ORDER written.
    isc_dsql_execute_immediate(status, &db, &holder, 0,
                               "update new_order set no_o_id = no_o_id where no_w_id = 1", 3,
                               nullptr);
    ASSERT_EQ(0, status[1]);

    DeliveryQueue queue;
    ProfileRules rules = StandardRules();
    rules.m_DeliveryIsolation = c.m_Isolation;
    queue.SetRules(rules);
    ASSERT_TRUE(queue.Start(m_Database.c_str(), 1, m_Results.c_str(), nullptr, &m_Diag))
        << m_Diag.m_Text;
    queue.StartMeasurement();
    ASSERT_TRUE(queue.Enqueue(1, 3));
    // Longer than the reservation's bounded wait, which is made again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(1u, queue.Outstanding()) << "the delivery waits on the lock";
    if (!c.m_Stop) {
      isc_rollback_transaction(status, &holder);
      WaitUntilIdle(&queue);
    }
    std::future<bool> stop = std::async(std::launch::async, [&] { return queue.Stop(&m_Diag); });
    const bool prompt = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Lets a stop that did not end the wait end too.
    if (holder != 0) isc_rollback_transaction(status, &holder);
    isc_detach_database(status, &db);
    EXPECT_TRUE(stop.get()) << m_Diag.m_Text;
    EXPECT_TRUE(prompt) << "the stop waited for the lock";
    EXPECT_EQ(c.m_Unknown, queue.RunUnknown());
    EXPECT_EQ(c.m_Stop ? 0u : 1u, queue.RunCompleted());
    EXPECT_EQ(c.m_Stop ? 1u : 0u, queue.Totals().m_NotCompleted);
    EXPECT_EQ(0u, queue.Totals().m_Failed);
    const std::vector<std::string> lines = ResultLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos,
              lines[0].find(c.m_Stop ? "\"status\":\"not_completed\"" : "\"status\":\"completed\""))
        << lines[0];
    EXPECT_NE(-1000, NumberOf(lines[0], "started_ms")) << lines[0];
  }
}

}  // namespace
