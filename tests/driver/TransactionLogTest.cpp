// The transaction log (--transaction-log): its lines, and a run killed with
// SIGKILL at a random point, whose log must account for every New-Order and
// Payment that the database shows committed.
#include "driver/output/TransactionLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/profiles/Screens.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

TEST(TransactionLogLineTest, CarriesTheOutcomeAndWhatTheDatabaseCanConfirm) {
  TransactionRecord order;
  order.m_Type = kNewOrder;
  order.m_Thread = 812;
  order.m_Warehouse = 3;
  order.m_District = 7;
  order.m_OrderId = 3012;
  order.m_OrderLines = 11;
  order.m_KeyingMs = 18;
  order.m_ResponseMs = 4;
  order.m_ResponseUs = 4113;
  order.m_TotalCents = 52771;
  TransactionRecord rolledBackOrder = order;
  rolledBackOrder.m_TotalCents = -1;  // the unused item: no total
  TransactionRecord payment;
  payment.m_Type = kPayment;
  payment.m_Thread = 9;
  payment.m_Warehouse = 1;
  payment.m_AmountCents = 123456;
  TransactionRecord failedOrder = order;
  failedOrder.m_OrderId = 0;  // neword1 failed: no order number
  TransactionRecord delivery;
  delivery.m_Type = kDelivery;
  delivery.m_Thread = 5;
  delivery.m_Warehouse = 2;
  struct Case {
    const TransactionRecord* record;
    TransactionOutcome outcome;
    int64_t sqlCode;
    bool measured;
    const char* line;
  };
  const Case cases[] = {
      {&order, kOutcomeCommitted, 0, true,
       "{\"thread\":812,\"warehouse\":3,\"type\":\"new order\",\"outcome\":\"committed\","
       "\"keying_ms\":18,\"response_ms\":4,\"response_us\":4113,\"think_ms\":61,\"district\":7,"
       "\"o_id\":3012,"
       "\"lines\":11,\"total_cents\":52771,\"measured\":true}"},
      {&rolledBackOrder, kOutcomeRolledBack, 0, false,
       "{\"thread\":812,\"warehouse\":3,\"type\":\"new order\",\"outcome\":\"rolled_back\","
       "\"keying_ms\":18,\"response_ms\":4,\"response_us\":4113,\"think_ms\":61,\"district\":7,"
       "\"o_id\":3012,"
       "\"lines\":11,\"measured\":false}"},
      {&failedOrder, kOutcomeFailed, -913, true,
       "{\"thread\":812,\"warehouse\":3,\"type\":\"new order\",\"outcome\":\"failed\","
       "\"keying_ms\":18,\"response_ms\":4,\"response_us\":4113,\"think_ms\":61,\"district\":7,"
       "\"sqlcode\":-913,"
       "\"measured\":true}"},
      {&payment, kOutcomeUnknown, 0, true,
       "{\"thread\":9,\"warehouse\":1,\"type\":\"payment\",\"outcome\":\"unknown\","
       "\"keying_ms\":0,\"response_ms\":0,\"response_us\":0,\"think_ms\":61,\"district\":0,"
       "\"amount_cents\":123456,\"measured\":true}"},
      {&delivery, kOutcomeQueued, 0, true,
       "{\"thread\":5,\"warehouse\":2,\"type\":\"delivery\",\"outcome\":\"queued\","
       "\"keying_ms\":0,\"response_ms\":0,\"response_us\":0,\"think_ms\":61,\"district\":0,"
       "\"measured\":true}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.line, TransactionLogLine(*c.record, c.outcome, 61, c.sqlCode, c.measured));
}

std::vector<std::string> FileLines(const std::string& path, bool* endsInLineFeed) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  *endsInLineFeed = text.empty() || text.back() == '\n';
  return SplitLines(text);
}

// derozev started with argv (program first), its output going to output.
// The driver runs with lockFolder as its engine's lock folder: an engine
// killed in the middle of its work can leave the lock manager's shared
// memory held, and every other embedded engine of the folder would wait on it.
pid_t StartDriver(const std::vector<std::string>& arguments, const std::string& output,
                  const std::string& lockFolder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; entry++)
    if (strncmp(*entry, "FIREBIRD_LOCK=", 14) != 0) environment.push_back(*entry);
  environment.push_back("FIREBIRD_LOCK=" + lockFolder);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

size_t LineCount(const std::string& path) {
  bool ignored;
  return FileLines(path, &ignored).size();
}

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A second Open closes the first file, with every line written to it, rather
// than leaving it open.
TEST(TransactionLogFileTest, OpeningAgainClosesTheFirstFileWhole) {
  ScratchDir dir("transaction-log");
  TransactionLog log;
  Diag diag;
  ASSERT_TRUE(log.Open(dir.File("first.jsonl"), &diag)) << diag.m_Text;
  TransactionRecord record;
  record.m_Type = kPayment;
  record.m_Warehouse = 3;
  log.Write(record, kOutcomeCommitted, 0, 0, true);
  ASSERT_TRUE(log.Open(dir.File("second.jsonl"), &diag)) << diag.m_Text;
  EXPECT_NE(std::string::npos,
            Contents(dir.File("first.jsonl")).find("\"warehouse\":3,\"type\":\"payment\""));
  EXPECT_TRUE(log.Close(&diag)) << diag.m_Text;
}

TEST(TransactionLogFileTest, AFileThatCannotBeCreatedIsRefusedWithItsReason) {
  TransactionLog log;
  Diag diag;
  EXPECT_FALSE(log.Open("/nonexistent-folder/log.jsonl", &diag));
  EXPECT_EQ(std::string("Settings refused: --transaction-log: cannot create "
                        "/nonexistent-folder/log.jsonl: No such file or directory\n"),
            diag.m_Text);
}

}  // namespace

// A process killed at once has no chance to flush anything: every
// transaction committed before its line was due is in the log (each line is
// written before the terminal goes on), and the database holds no committed
// New-Order or Payment beyond the log but the at most one per terminal whose
// commit had returned and whose line was still to come.
TEST(TransactionLogTest, AKilledRunLosesNoLineOfACommittedTransaction) {
  ScratchDir dir("transaction-log-kill");
  const std::string db = dir.File("copy.fdb");
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
  const long long loadedHistory = IsqlScalar(db, "select count(*) from history;");
  const std::string log = dir.File("transactions.jsonl");
  const int terminals = 2;
  const pid_t pid = StartDriver({ProgramPath("derozev"), "-W1", "-T" + std::to_string(terminals),
                                 "-r0", "--run-ms=120000", "--interval-ms=60000", "-D" + db,
                                 "--transaction-log=" + log},
                                dir.File("output.txt"), dir.File("killed-engine-lock"));
  ASSERT_GT(pid, 0);
  // Once the terminals run, at a random time: not a moment the log's growth
  // chose.
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  const size_t atLeast = 100;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LineCount(log) < atLeast && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int delayMs = 200 + static_cast<int>(random() % 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status));
  SCOPED_TRACE("killed " + std::to_string(delayMs) + " ms after " + std::to_string(atLeast) +
               " lines, seed " + std::to_string(seed));

  bool complete = false;
  const std::vector<std::string> lines = FileLines(log, &complete);
  ASSERT_GE(lines.size(), atLeast);
  EXPECT_TRUE(complete) << "the log ends in a cut-off line: " << lines.back();
  const std::regex lineFormat(
      "\\{\"thread\":[0-9]+,\"warehouse\":1,\"type\":\"([a-z ]+)\",\"outcome\":\"([a-z_]+)\","
      "\"keying_ms\":[0-9]+,\"response_ms\":[0-9]+,\"response_us\":[0-9]+,\"think_ms\":0,"
      "\"district\":([0-9]+)"
      "(,\"o_id\":([0-9]+),\"lines\":[0-9]+(,\"total_cents\":([0-9]+))?)?"
      "(,\"amount_cents\":([0-9]+))?(,\"sqlcode\":-?[0-9]+)?"
      ",\"measured\":(true|false)\\}");
  // A rolled-back order's number goes to the district's next order, so only
  // the committed ones name an order of the database.
  std::set<std::string> committedOrders;
  std::map<std::string, long long> totals;
  long long payments = 0, paid = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, lineFormat)) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    const std::string outcome = m[2];
    EXPECT_NE("unknown", outcome) << line;  // no attachment was lost
    if (m[1] == "new order" && m[5].matched) {
      const std::string order = m[3].str() + ":" + m[5].str();
      if (outcome == "committed") committedOrders.insert(order);
      if (outcome == "committed") EXPECT_TRUE(m[7].matched) << "no total: " << line;
      if (outcome == "committed" && m[7].matched) totals[order] = std::stoll(m[7]);
    }
    if (m[1] == "payment" && outcome == "committed") {
      payments++;
      paid += std::stoll(m[9]);
    }
  }
  ASSERT_GT(committedOrders.size(), 10u);
  ASSERT_GT(payments, 10);

  // The orders the run entered (the load's end at 3000 in every district).
  std::set<std::string> stored;
  for (const std::string& row :
       SplitLines(IsqlQuery(db, "select o_d_id || ':' || o_id from orders where o_w_id = 1 "
                                "and o_id > 3000;"))) {
    const size_t first = row.find_first_not_of(' ');
    if (first != std::string::npos) stored.insert(row.substr(first, row.find_last_not_of(' ') - first + 1));
  }
  for (const std::string& order : committedOrders)
    EXPECT_EQ(1u, stored.count(order)) << "logged as committed, not in the database: " << order;
  // The screen's total of every logged order, from the stored lines and the
  // rates of the order's warehouse, district and customer.
  for (const std::string& row : SplitLines(IsqlQuery(
           db,
           "select o_d_id || ':' || o_id || ' ' || cast(sum(ol_amount) * 100 as bigint) || ' ' || "
           "cast(w_tax * 10000 as integer) || ' ' || cast(d_tax * 10000 as integer) || ' ' || "
           "cast(c_discount * 10000 as integer) from orders join order_line on ol_w_id = o_w_id "
           "and ol_d_id = o_d_id and ol_o_id = o_id join warehouse on w_id = o_w_id join "
           "district on d_w_id = o_w_id and d_id = o_d_id join customer on c_w_id = o_w_id and "
           "c_d_id = o_d_id and c_id = o_c_id where o_w_id = 1 and o_id > 3000 group by o_d_id, "
           "o_id, w_tax, d_tax, c_discount;"))) {
    std::istringstream fields(row);
    std::string order;
    long long amounts = 0, wTax = 0, dTax = 0, discount = 0;
    if (!(fields >> order >> amounts >> wTax >> dTax >> discount)) continue;
    const auto logged = totals.find(order);
    if (logged == totals.end()) continue;
    EXPECT_EQ(NewOrderTotal(amounts, static_cast<int32_t>(wTax), static_cast<int32_t>(dTax),
                            static_cast<int32_t>(discount)),
              logged->second)
        << "order " << order << ", lines " << amounts << " cents";
  }
  size_t unlogged = 0;
  for (const std::string& order : stored) unlogged += committedOrders.count(order) == 0 ? 1 : 0;
  EXPECT_LE(unlogged, static_cast<size_t>(terminals)) << "committed New-Orders missing from the log";

  const long long storedPayments =
      IsqlScalar(db, "select count(*) from history;") - loadedHistory;
  EXPECT_GE(storedPayments, payments);
  EXPECT_LE(storedPayments, payments + terminals) << "committed Payments missing from the log";
  // Cents of the run's payments (the load's rows hold 10.00 each).
  const long long storedCents = IsqlScalar(
      db, "select cast(coalesce(sum(h_amount), 0) * 100 as bigint) - " +
              std::to_string(loadedHistory * 1000) + " from history;");
  EXPECT_GE(storedCents, paid);
  EXPECT_LE(storedCents, paid + terminals * 500000LL);
}
