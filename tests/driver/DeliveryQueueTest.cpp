// The deferred Delivery queue against a real embedded database: a copy of
// the loaded normal-scale database of the test run.
#include "driver/standard/DeliveryQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

class DeliveryQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Dir.reset(new ScratchDir("delivery"));
    m_Database = m_Dir->File("copy.fdb");
    m_Results = m_Dir->File("deliveries.jsonl");
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), m_Database)) << NormalDatabasePath();
  }

  long long Scalar(const std::string& sql) { return IsqlScalar(m_Database, sql); }

  std::vector<std::string> ResultLines() {
    std::ifstream in(m_Results);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits until the workers have taken and finished every request.
  void WaitUntilIdle(DeliveryQueue* queue) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
    while (queue->Outstanding() > 0 && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(0u, queue->Outstanding());
  }

  std::unique_ptr<ScratchDir> m_Dir;
  std::string m_Database;
  std::string m_Results;
  Diag m_Diag;
};

long long NumberOf(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("\"" + name + "\":(-?[0-9]+)"))) return -1000;
  return std::stoll(m[1]);
}

TEST_F(DeliveryQueueTest, EveryRequestIsDeliveredAndLandsInTheResultFile) {
  // Districts 1 to 3 have nothing to deliver: the procedure skips them.
  IsqlQuery(m_Database, "delete from new_order where no_w_id = 1 and no_d_id <= 3; commit;");
  const long long waiting = Scalar("select count(*) from new_order where no_w_id = 1;");
  const long long carried = Scalar("select count(*) from orders where o_carrier_id = 7;");

  const int ramp = 2, measured = 18;
  {
    DeliveryQueue queue;
    ASSERT_TRUE(queue.Start(m_Database.c_str(), 2, m_Results.c_str(), nullptr, &m_Diag))
        << m_Diag.m_Text;
    for (int i = 0; i < ramp; i++) ASSERT_TRUE(queue.Enqueue(1, 7));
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
    // The whole-run counts, which the audit adds up, keep the ramp-up's
    // deliveries across StartMeasurement.
    EXPECT_EQ(static_cast<uint64_t>(ramp + measured), queue.RunCompleted());
    EXPECT_EQ(7 * (ramp + measured), queue.RunDistricts());
  }

  const std::vector<std::string> lines = ResultLines();
  ASSERT_EQ(static_cast<size_t>(ramp + measured), lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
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
  // Each delivery took the oldest new order of each of the seven other districts.
  const int delivered = 7 * (ramp + measured);
  EXPECT_EQ(waiting - delivered, Scalar("select count(*) from new_order where no_w_id = 1;"));
  EXPECT_EQ(carried + delivered, Scalar("select count(*) from orders where o_carrier_id = 7;"));
}

TEST_F(DeliveryQueueTest, StopLeavesWhatIsStillQueuedAsNotCompleted) {
  const int requests = 300;
  DeliveryQueue queue;
  ASSERT_TRUE(queue.Start(m_Database.c_str(), 1, m_Results.c_str(), nullptr, &m_Diag))
      << m_Diag.m_Text;
  queue.StartMeasurement();
  for (int i = 0; i < requests; i++) ASSERT_TRUE(queue.Enqueue(1, 1 + i % 10));
  const Clock::time_point stop = Clock::now();
  ASSERT_TRUE(queue.Stop(&m_Diag)) << m_Diag.m_Text;
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - stop).count(), 5.0);

  const DeliveryTotals totals = queue.Totals();
  EXPECT_EQ(static_cast<uint32_t>(requests), totals.m_Queued);
  EXPECT_GT(totals.m_NotCompleted, 0u);
  EXPECT_EQ(totals.m_Queued, totals.m_Completed + totals.m_NotCompleted + totals.m_Failed);
  const std::vector<std::string> lines = ResultLines();
  ASSERT_EQ(static_cast<size_t>(requests), lines.size());
  size_t notCompleted = 0;
  for (const std::string& line : lines) {
    if (line.find("\"status\":\"not_completed\"") == std::string::npos) continue;
    notCompleted++;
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

}  // namespace
