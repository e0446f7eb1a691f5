// The built derozev in its standard-paced mode against a copy of the loaded
// normal-scale database (one warehouse, so ten terminals): a short run whose
// keying and think times are shortened by --pace, checked through its
// transaction log, its delivery file and its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

constexpr double kPace = 0.002;

// Each type's keying time and mean think time at full pace, ms (TPC-C
// clauses 5.2.5.7 and 5.2.5.4), under the names the log uses.
const struct {
  const char* m_Name;
  double m_KeyingMs;
  double m_ThinkMs;
} kTypes[] = {{"new order", 18000, 12000},
              {"payment", 3000, 12000},
              {"order status", 2000, 10000},
              {"delivery", 2000, 5000},
              {"stock level", 2000, 5000}};

struct LoggedTransaction {
  int m_Thread;
  int m_Warehouse;
  std::string m_Type;
  double m_KeyingMs;
  double m_ThinkMs;
  int m_District;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<LoggedTransaction> ReadTransactionLog(const std::string& path) {
  const std::regex line(
      "\\{\"thread\":([0-9]+),\"warehouse\":([0-9]+),\"type\":\"([a-z ]+)\","
      "\"outcome\":\"(?:committed|rolled_back|queued)\",\"keying_ms\":([0-9]+),"
      "\"response_ms\":[0-9]+,\"response_us\":[0-9]+,\"think_ms\":([0-9]+),"
      "\"district\":([0-9]+)"
      "(?:,\"o_id\":[0-9]+,\"lines\":[0-9]+(?:,\"total_cents\":[0-9]+)?)?"
      "(?:,\"amount_cents\":[0-9]+)?"
      "(?:,\"queue_us\":[0-9]+)?,\"measured\":(?:true|false)\\}");
  std::vector<LoggedTransaction> log;
  for (const std::string& text : FileLines(path)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (m.empty()) continue;
    log.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3], std::stod(m[4]), std::stod(m[5]),
                   std::stoi(m[6])});
  }
  return log;
}

// The waits the terminals recorded against what they were to wait: keying
// times are fixed, so each one is that time (to the clock's millisecond and
// a scheduling delay); think times are exponential around their means, so
// over the run their mean, as a ratio to each one's mean, is 1 within a few
// percent, and none exceeds ten times its mean.
void CheckWaits(const std::vector<LoggedTransaction>& log) {
  double ratios = 0;
  size_t counted = 0;
  for (const auto& type : kTypes) {
    const double keying = type.m_KeyingMs * kPace;
    const double mean = type.m_ThinkMs * kPace;
    double keyingSum = 0;
    size_t count = 0;
    for (const LoggedTransaction& t : log) {
      if (t.m_Type != type.m_Name) continue;
      count++;
      keyingSum += t.m_KeyingMs;
      ratios += t.m_ThinkMs / mean;
      EXPECT_GE(t.m_KeyingMs, keying - 1) << type.m_Name;
      EXPECT_LE(t.m_ThinkMs, 10 * mean + 5) << type.m_Name << ": above ten times the mean";
    }
    counted += count;
    ASSERT_GT(count, 20u) << type.m_Name;
    // A sleep may overrun by a scheduler's tick or two on a busy machine; a
    // keying time drawn like a think time, or doubled, is still far outside.
    EXPECT_NEAR(keying, keyingSum / count, 0.1 * keying + 2.0) << type.m_Name << " keying";
  }
  // The mean of n exponential ratios has a standard error of 1 / sqrt(n),
  // and the tolerance follows n. A machine at five times its cores in load
  // still ran 785 in the 20 s.
  ASSERT_GT(counted, 600u) << "too few transactions for the means";
  EXPECT_NEAR(1.0, ratios / counted, std::max(0.065, 3.5 / std::sqrt(counted)))
      << "think times over their means";
}

// Ten terminals on warehouse 1, each with one Stock-Level district of its
// own: ten threads, ten districts.
void CheckDistricts(const std::vector<LoggedTransaction>& log) {
  std::map<int, std::set<int>> districtsOfThread;
  std::set<int> threads;
  for (const LoggedTransaction& t : log) {
    EXPECT_EQ(1, t.m_Warehouse);
    threads.insert(t.m_Thread);
    if (t.m_Type == "stock level") districtsOfThread[t.m_Thread].insert(t.m_District);
  }
  EXPECT_EQ(10u, threads.size());
  std::set<int> districts;
  for (const auto& entry : districtsOfThread) {
    EXPECT_EQ(1u, entry.second.size()) << "thread " << entry.first << " changed its district";
    districts.insert(entry.second.begin(), entry.second.end());
  }
  EXPECT_EQ(districtsOfThread.size(), districts.size()) << "two terminals share a district";
  for (int district : districts) {
    EXPECT_GE(district, 1);
    EXPECT_LE(district, 10);
  }
  EXPECT_GE(districtsOfThread.size(), 8u) << "most terminals ran a Stock-Level";
}

// Every Delivery the terminals queued is a line of the delivery file, and
// the report's deferred-delivery line counts the same ones.
void CheckDeliveries(const std::vector<LoggedTransaction>& log, const std::string& path,
                     const std::string& output, const std::string& result) {
  size_t recorded = 0;
  for (const LoggedTransaction& t : log) recorded += t.m_Type == "delivery" ? 1 : 0;
  const std::regex line("\\{\"warehouse\":1,\"carrier\":([0-9]+),\"queued_ms\":[0-9]+,"
                        "\"started_ms\":[0-9]+,\"completed_ms\":[0-9]+,\"delivery_ms\":[0-9]+,"
                        "\"skipped\":[0-9]+,\"delivered\":\\[[^\\]]*\\],"
                        "\"measured\":(true|false),\"status\":\"completed\"\\}");
  size_t measured = 0;
  const std::vector<std::string> lines = FileLines(path);
  for (const std::string& text : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(text, m, line)) << text;
    if (!m.empty() && m[2] == "true") measured++;
  }
  // A Delivery queued just before the stop is in the file, but its cycle
  // was not recorded.
  EXPECT_GE(lines.size(), recorded);
  EXPECT_LE(lines.size(), recorded + 10);
  EXPECT_GT(recorded, 20u);
  const std::string expected = "\nDeferred delivery: " + std::to_string(measured) + " queued, " +
                               std::to_string(measured) + " completed, " +
                               std::to_string(measured) +
                               " within 80 s (100.00 %), 0 failed, 0 not completed\n";
  EXPECT_NE(std::string::npos, output.find(expected)) << expected << output;
  // The result document carries the same counts.
  const std::string block = "\"deferred_delivery\": {\n    \"queued\": " +
                            std::to_string(measured) + ",\n    \"completed\": " +
                            std::to_string(measured) + ",\n    \"within_80s\": " +
                            std::to_string(measured) + ",";
  EXPECT_NE(std::string::npos, result.find(block)) << block << "\n" << result;
}

// After the failures block: the deferred-delivery line, then the
// compliance block with every check and one verdict.
void CheckComplianceBlock(const std::string& output) {
  const size_t failures = output.find("\nRun verdict: completed\n");
  const size_t block = output.find("\nCompliance with the TPC-C limits\nCheck\tValue\tLimit\tVerdict\n");
  ASSERT_NE(std::string::npos, failures) << output;
  ASSERT_NE(std::string::npos, block) << output;
  EXPECT_LT(failures, output.find("\nDeferred delivery: "));
  EXPECT_LT(output.find("\nDeferred delivery: "), block);
  const std::string rest = output.substr(block);
  for (const char* check :
       {"new order 90th percentile response\t", "payment 90th percentile response\t",
        "order status 90th percentile response\t", "delivery 90th percentile queuing\t",
        "stock level 90th percentile response\t", "deferred delivery completed within 80 s\t",
        "payment share of the mix\t", "tpmC per warehouse\t", "measurement interval\t"})
    EXPECT_NE(std::string::npos, rest.find(std::string("\n") + check)) << check;
  // The run is far too short and its pace far too fast to comply.
  EXPECT_TRUE(std::regex_search(rest, std::regex("\ntpmC per warehouse\t[0-9.]+\t<= 12.86\tFAIL\n")))
      << rest;
  EXPECT_TRUE(std::regex_search(rest, std::regex("\nCompliance verdict: FAIL, [0-9]+ checks? failed\n"
                                                "(Queue wait for an attachment[^\n]*\n)?(Result file: [^\n]*\n)?\nSummary\n(  [^\n]*\n)+$")))
      << rest;
}

TEST(StandardRunTest, PacedTerminalsDeferredDeliveriesAndTheComplianceBlock) {
  ScratchDir dir("driver-standard");
  const std::string database = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), database));
  const std::string deliveries = dir.File("delivery.jsonl");
  const std::string transactions = dir.File("transactions.jsonl");
  std::string output;
  // No -T: ten terminals to the one warehouse.
  const int status = RunCommand(
      ShellQuote(ProgramPath("derozev")) + " --standard --pace=0.002 -W1 -r0 --run-ms=20000 " +
          "--interval-ms=3000 --delivery-workers=2 -D" + ShellQuote(database) +
          " --delivery-file=" + ShellQuote(deliveries) +
          " --transaction-log=" + ShellQuote(transactions) +
          " --result=" + ShellQuote(dir.File("result.json")),
      &output);
  ASSERT_EQ(0, status) << output;
  EXPECT_EQ(std::string::npos, output.find("failure")) << output;
  // The deliveries that the workers committed, not the queued requests, are
  // what the database shows.
  EXPECT_NE(std::string::npos, output.find("\nAudit verdict: holds\n")) << output;
  const std::vector<LoggedTransaction> log = ReadTransactionLog(transactions);
  {
    SCOPED_TRACE("keying and think times");
    CheckWaits(log);
  }
  {
    SCOPED_TRACE("Stock-Level districts");
    CheckDistricts(log);
  }
  {
    SCOPED_TRACE("deferred deliveries");
    CheckDeliveries(log, deliveries, output, ReadText(dir.File("result.json")));
  }
  {
    SCOPED_TRACE("compliance block");
    CheckComplianceBlock(output);
  }
}

}  // namespace

namespace {

// The deliveries of the ramp-up change the database as much as those of the
// measurement interval: the audit must count both, the customers they
// credited included (the tables are read).
TEST(StandardRunTest, AuditHoldsAfterARampUp) {
  ScratchDir dir("driver-standard-ramp");
  const std::string database = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), database));
  std::string output;
  const int status = RunCommand(
      ShellQuote(ProgramPath("derozev")) + " --standard --pace=0.002 -W1 --rampup-ms=2000 " +
          "--run-ms=6000 --interval-ms=2000 --delivery-workers=2 --audit-tables=yes -D" +
          ShellQuote(database) +
          " --delivery-file=" + ShellQuote(dir.File("delivery.jsonl")),
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_NE(std::string::npos, output.find("\nAudit verdict: holds\n")) << output;
  EXPECT_NE(std::string::npos, output.find("\nC_BALANCE by customer\t")) << output;
  EXPECT_EQ(std::string::npos, output.find("\nLeft to a system audit")) << output;
  // The ramp-up had deliveries that the workers committed.
  int rampUpDeliveries = 0;
  for (const std::string& line : FileLines(dir.File("delivery.jsonl")))
    if (line.find("\"measured\":false") != std::string::npos &&
        line.find("\"status\":\"completed\"") != std::string::npos)
      rampUpDeliveries++;
  EXPECT_LT(0, rampUpDeliveries) << output;
}

}  // namespace

namespace {

// The first whole number after "key": in text, or -1.
long long NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size() + 3));
}

// Ten paced terminals queue their transactions to one attachment: the
// standard mode, the deferred Delivery, the audit and the compliance block
// work as with a thread a terminal, and every transaction's response time
// includes its wait for the attachment, which the one attachment makes
// longer than most transactions take.
TEST(StandardRunTest, PooledTerminalsShareOneAttachment) {
  ScratchDir dir("driver-standard-pool");
  const std::string database = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), database));
  const std::string transactions = dir.File("transactions.jsonl");
  std::string output;
  const int status = RunCommand(
      ShellQuote(ProgramPath("derozev")) + " --standard --pace=0.002 -W1 -r0 --run-ms=8000 " +
          "--interval-ms=2000 --delivery-workers=2 --attachments=1 -D" + ShellQuote(database) +
          " --delivery-file=" + ShellQuote(dir.File("delivery.jsonl")) +
          " --transaction-log=" + ShellQuote(transactions) +
          " --result=" + ShellQuote(dir.File("result.json")),
      &output);
  ASSERT_EQ(0, status) << output;
  EXPECT_EQ(std::string::npos, output.find("failure")) << output;
  EXPECT_NE(std::string::npos, output.find("\nPooled terminals: 10 over 1 attachments\n")) << output;
  // The start line of each terminal, with its number for the thread it has not.
  for (int terminal = 1; terminal <= 10; terminal++)
    EXPECT_NE(std::string::npos,
              output.find("\nTerminal (thread " + std::to_string(terminal) +
                          ") on warehouse 1 started ...\n"))
        << terminal;
  EXPECT_NE(std::string::npos, output.find("\nAudit verdict: holds\n")) << output;
  {
    SCOPED_TRACE("compliance block");
    CheckComplianceBlock(output);
  }
  // The queue wait line comes after the compliance block.
  const size_t verdict = output.find("\nCompliance verdict: ");
  const size_t wait = output.find(
      "\nQueue wait for an attachment, in seconds (90th %ile/average/maximum), 10 terminals over "
      "1 attachments: new order ");
  ASSERT_NE(std::string::npos, wait) << output;
  EXPECT_LT(verdict, wait);

  // The terminals' numbers stand for their threads: ten of them, each with
  // a Stock-Level district of its own. One attachment runs fewer cycles than
  // ten threads, so not every terminal need have drawn a Stock-Level.
  std::map<int, std::set<int>> districtsOf;
  for (const LoggedTransaction& t : ReadTransactionLog(transactions)) {
    EXPECT_LE(1, t.m_Thread);
    EXPECT_GE(10, t.m_Thread);
    std::set<int>& districts = districtsOf[t.m_Thread];
    if (t.m_Type == "stock level") districts.insert(t.m_District);
  }
  EXPECT_EQ(10u, districtsOf.size());
  std::set<int> districts;
  for (const auto& entry : districtsOf) {
    EXPECT_GE(1u, entry.second.size()) << "terminal " << entry.first << " changed its district";
    for (int district : entry.second)
      EXPECT_TRUE(districts.insert(district).second) << "two terminals share district " << district;
  }
  // Every transaction but the deferred Delivery waited, and its response
  // time holds the wait.
  size_t queued = 0, longWaits = 0;
  for (const std::string& line : FileLines(transactions)) {
    const long long response = NumberAfter(line, "response_us");
    const long long queue = NumberAfter(line, "queue_us");
    if (line.find("\"type\":\"delivery\"") != std::string::npos) {
      EXPECT_EQ(-1, queue) << line;
      continue;
    }
    ASSERT_LE(0, queue) << line;
    EXPECT_LE(queue, response) << line;
    queued++;
    // Longer than half the response: more time waiting than running.
    if (2 * queue > response) longWaits++;
  }
  // Enough for the share below: 38 at five times the cores in load.
  EXPECT_GT(queued, 20u);
  // A busy machine stretches the think times' sleeps and the transactions
  // alike: a quarter held at a load of 12 to 15 on 15 cores only just (412
  // of 1696), a tenth with room; ten attachments give almost none.
  EXPECT_GT(longWaits, queued / 10) << "one attachment for ten terminals makes them wait";

  // The result: the pool, and per type as many waits as response times.
  const std::string result = ReadText(dir.File("result.json"));
  EXPECT_NE(std::string::npos,
            result.find("\"pool\": {\n    \"terminals\": 10,\n    \"attachments\": 1,"))
      << result;
  const size_t pool = result.find("\"queue_wait_us\": {");
  ASSERT_NE(std::string::npos, pool);
  for (const char* key : {"new_order", "payment", "order_status", "stock_level"}) {
    const size_t type = result.find("\"key\": \"" + std::string(key) + "\"");
    ASSERT_NE(std::string::npos, type) << key;
    const std::string response = result.substr(result.find("\"response_us\": {", type));
    const std::string waits = result.substr(result.find("\"" + std::string(key) + "\": {", pool));
    EXPECT_EQ(NumberAfter(response, "count"), NumberAfter(waits, "count")) << key;
    EXPECT_LT(0, NumberAfter(waits, "count")) << key;
    EXPECT_LE(NumberAfter(waits, "sum"), NumberAfter(response, "sum")) << key;
  }
}

}  // namespace
