#include "driver/acid/Durability.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/db/EngineFacts.h"
#include "driver/acid/AcidSession.h"
#include "driver/acid/AcidStop.h"
#include "driver/acid/ChildDriver.h"
#include "driver/acid/Consistency.h"
#include "driver/acid/KitServer.h"

namespace {

constexpr int kPollMs = 20;
// After the run's planned time the kill waits, reading the log every
// kLogPollMs, until the log reports a committed Payment and a committed
// New-Order, whose rows the test looks for; at most kCommitWaitMs more.
constexpr int kLogPollMs = 200;
constexpr int64_t kCommitWaitMs = 60000;
constexpr int kDistrictsPerDelivery = 10;

// The value of "key":"value" in line; empty when absent.
std::string TextMember(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const size_t at = line.find(start);
  if (at == std::string::npos) return std::string();
  const size_t from = at + start.size();
  const size_t to = line.find('"', from);
  return to == std::string::npos ? std::string() : line.substr(from, to - from);
}

// The number of "key":number in line; 0 when absent.
int64_t NumberMember(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":";
  const size_t at = line.find(start);
  return at == std::string::npos ? 0 : strtoll(line.c_str() + at + start.size(), nullptr, 10);
}

// What the database holds of the rows the three writing types add.
struct Rows {
  int64_t m_History = 0;
  int64_t m_Orders = 0;
  int64_t m_Delivered = 0;
  int64_t m_EmptyDistricts = 0;  // districts without an undelivered order
};

bool ReadRows(const AcidTarget& target, Rows* rows, Diag* diag) {
  AcidSession session;
  std::vector<int64_t> v;
  if (!session.Open(target.m_Database.c_str(), diag) ||
      !session.ReadRow("select (select count(*) from history), (select count(*) from orders), "
                       "(select count(*) from orders where o_carrier_id <> 0), "
                       "(select count(*) from district d where not exists (select 1 from "
                       "new_order n where n.no_w_id = d.d_w_id and n.no_d_id = d.d_id)) "
                       "from rdb$database",
                       4, &v, diag))
    return false;
  rows->m_History = v[0];
  rows->m_Orders = v[1];
  rows->m_Delivered = v[2];
  rows->m_EmptyDistricts = v[3];
  return true;
}

// Whether the log reports what the test looks for: a committed Payment, and
// a committed New-Order where the log tells which committed.
bool HasWhatTheTestLooksFor(const LoggedCommits& logged) {
  return logged.m_Payments > 0 && (logged.m_NewOrders > 0 || !logged.m_Outcomes);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

LoggedCommits CountLoggedCommits(const std::string& log) {
  LoggedCommits commits;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find('\n', start);
    if (end == std::string::npos) break;  // cut off by the kill
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.back() != '}') continue;
    commits.m_Lines++;
    const std::string outcome = TextMember(line, "outcome");
    if (!outcome.empty()) commits.m_Outcomes = true;
    if (!outcome.empty() && outcome != "committed") continue;
    const std::string type = TextMember(line, "type");
    if (type == "payment") commits.m_Payments++;
    if (type == "delivery") commits.m_Deliveries++;
    if (type == "new order" && !outcome.empty()) {
      commits.m_NewOrders++;
      LoggedOrder order;
      order.m_Warehouse = static_cast<int>(NumberMember(line, "warehouse"));
      order.m_District = static_cast<int>(NumberMember(line, "district"));
      order.m_OrderId = static_cast<int>(NumberMember(line, "o_id"));
      if (order.m_OrderId > 0) commits.m_Orders.push_back(order);
    }
  }
  return commits;
}

namespace {

// How many of the orders the database does not hold.
bool MissingOrders(const AcidTarget& target, const std::vector<LoggedOrder>& orders,
                   int64_t* missing, Diag* diag) {
  *missing = 0;
  AcidSession session;
  if (!session.Open(target.m_Database.c_str(), diag)) return false;
  // Many short questions in one transaction: one committed state.
  if (!session.Begin(kOrderStatus, diag)) return false;
  for (const LoggedOrder& order : orders) {
    std::vector<int64_t> found;
    if (!session.QueryRow(AcidFormat("select count(*) from orders where o_w_id = %d and o_d_id = "
                                     "%d and o_id = %d",
                                     order.m_Warehouse, order.m_District, order.m_OrderId),
                          1, &found, diag))
      return false;
    if (found[0] == 0) ++*missing;
  }
  return session.Commit(diag);
}

// Where the killed run works: the database itself (embedded), or a copy of
// it served by the kit's own server. The copy goes with it once the server
// has stopped: of the test's folder only the consoles and logs stay.
struct KillTarget {
  KillTarget() = default;
  KillTarget(const KillTarget&) = delete;
  KillTarget& operator=(const KillTarget&) = delete;
  ~KillTarget() {
    m_Server.Stop();
    if (!m_Copy.empty()) unlink(m_Copy.c_str());
  }
  AcidTarget m_Target;
  KitServer m_Server;
  std::string m_Copy;
};

bool PrepareKillTarget(const AcidTarget& target, bool forcedWrites, int serverPort,
                       const std::string& scratch, KillTarget* where, Diag* diag) {
  where->m_Target = target;
  if (serverPort == 0) return true;
  // Before the copy, which takes its time on a large database.
  if (!CheckKitServerPort(serverPort, diag)) return false;
  const std::string work = scratch + "/server-copy";
  mkdir(work.c_str(), 0700);
  // The kit's server runs as user firebird: it must reach the copy and its folder.
  chmod(scratch.c_str(), 0711);
  where->m_Copy = work + "/durability.fdb";
  if (!CopyDatabase(target.m_Database, forcedWrites, where->m_Copy, work, diag)) return false;
  if (!where->m_Server.Start(serverPort, scratch + "/server", diag)) return false;
  where->m_Target.m_Database = where->m_Server.Database(where->m_Copy);
  return true;
}

}  // namespace

AcidOutcome RunDurabilityTest(const AcidTarget& target, int64_t runMs, const std::string& scratch,
                              int serverPort) {
  const uint32_t start = ElapsedMs();
  AcidOutcome outcome;
  outcome.m_Name = "durability";
  outcome.m_Clause = "3.5";
  outcome.m_Title =
      serverPort == 0
          ? "a run cut off by SIGKILL of the engine's process, embedded"
          : AcidFormat("a run cut off by SIGKILL of the kit's own server on port %d, on a copy",
                       serverPort);
  // Clause 3.5 names three failures; a process kill shows the first only.
  outcome.m_Required =
      "every transaction the log reports committed is in the database, the conditions hold, "
      "forced writes are on. Shown: the loss of the process (clause 3.5's loss of processing); "
      "argued from forced writes, not shown: the loss of memory (a power loss); left to the "
      "user: the loss of durable media (the database's disk, against which only a copy on "
      "another disk protects)";
  outcome.m_Verdict = AcidVerdict::kError;
  auto finish = [&](const std::string& observed) {
    outcome.m_Observed = observed;
    outcome.m_DurationMs = ElapsedMs() - start;
    return outcome;
  };
  Diag diag;
  EngineFacts facts;
  if (!ReadEngineFacts(target.m_Database, &facts, &diag))
    return finish("the database could not be read: " + OneLine(diag.m_Text));
  if (facts.m_Remote && serverPort == 0)
    return finish("through a server the test needs --acid-server=PORT: the kill is of a "
                  "server of the kit's own on a copy, never of the server that serves -D");
  KillTarget where;
  if (!PrepareKillTarget(target, facts.m_ForcedWrites, serverPort, scratch, &where, &diag))
    return finish("the kit's server could not be set up: " + OneLine(diag.m_Text));
  Rows before, after;
  if (!ReadRows(where.m_Target, &before, &diag))
    return finish("the database could not be read: " + OneLine(diag.m_Text));
  const std::string logPath = scratch + "/durability-log.jsonl";
  std::vector<std::string> arguments = ChildRunArguments(where.m_Target, runMs * 100, runMs);
  arguments.push_back("--transaction-log=" + logPath);
  // An engine killed in the middle of its work can leave the lock manager's
  // shared memory held, and every other embedded engine of that lock folder
  // would then wait for it for ever: the child killed here has a lock folder
  // of its own.
  std::vector<std::string> environment;
  if (serverPort == 0) {
    const std::string lockFolder = scratch + "/killed-engine-lock";
    mkdir(lockFolder.c_str(), 0700);
    environment.push_back("FIREBIRD_LOCK=" + lockFolder);
  }
  ChildDriver child;
  if (!child.Start(arguments, scratch + "/durability-run.txt", &diag, environment))
    return finish("the run could not start: " + OneLine(diag.m_Text));
  const uint32_t started = ElapsedMs();
  int64_t elapsed = 0;
  int64_t readAt = 0;
  for (;;) {
    if (AcidStopSignal() != 0) return finish("stopped by a signal before the kill");
    if (!child.Running())
      return finish(AcidFormat("the run ended by itself with status %d before the kill",
                               child.Wait()));
    elapsed = static_cast<int64_t>(ElapsedMs() - started);
    if (elapsed >= runMs + kCommitWaitMs) break;
    if (elapsed >= runMs && elapsed - readAt >= kLogPollMs) {
      readAt = elapsed;
      if (HasWhatTheTestLooksFor(CountLoggedCommits(ReadFile(logPath)))) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  // Embedded the engine dies with the child; through the server the
  // server's process is killed first and the child after it.
  if (serverPort != 0 && !where.m_Server.KillAndRestart(&diag)) {
    child.Kill();
    return finish(OneLine(diag.m_Text));
  }
  child.Kill();
  const int status = child.Wait();
  const LoggedCommits logged = CountLoggedCommits(ReadFile(logPath));
  int64_t missing = 0;
  if (!ReadRows(where.m_Target, &after, &diag) ||
      !MissingOrders(where.m_Target, logged.m_Orders, &missing, &diag))
    return finish("the database could not be read after the kill: " + OneLine(diag.m_Text));
  bool held = false;
  const std::string conditions = ConditionsPhrase(where.m_Target, &held);
  const int64_t payments = after.m_History - before.m_History;
  const int64_t orders = after.m_Orders - before.m_Orders;
  const int64_t delivered = after.m_Delivered - before.m_Delivered;
  // Each Delivery delivers one order per district while every district has one.
  const int64_t perDelivery = after.m_EmptyDistricts == 0 ? kDistrictsPerDelivery : 1;
  bool kept = payments >= logged.m_Payments && orders >= logged.m_NewOrders && missing == 0 &&
              delivered >= perDelivery * logged.m_Deliveries;
  // A log that says what committed also bounds the database from above: at
  // most one commit per terminal may have returned without its line.
  if (logged.m_Outcomes)
    kept = kept && payments <= logged.m_Payments + kAcidRunTerminals &&
           orders <= logged.m_NewOrders + kAcidRunTerminals;
  // Without a committed Payment and New-Order the test has nothing to look
  // for: no verdict.
  const bool ran = HasWhatTheTestLooksFor(logged);
  if (ran && kept && held)
    outcome.m_Verdict = facts.m_ForcedWrites ? AcidVerdict::kPass : AcidVerdict::kNotProtected;
  else if (ran)
    outcome.m_Verdict = AcidVerdict::kFail;
  const std::string newOrders =
      logged.m_Outcomes
          ? AcidFormat("%lld New-Orders logged committed, %lld of them missing, %lld ORDERS rows "
                       "added",
                       static_cast<long long>(logged.m_NewOrders),
                       static_cast<long long>(missing), static_cast<long long>(orders))
          : AcidFormat("%lld ORDERS rows added (the log does not tell which New-Orders "
                       "committed)",
                       static_cast<long long>(orders));
  const std::string nothing =
      ran ? "" : "the log reported no committed Payment and New-Order before the kill; ";
  return finish(nothing + AcidFormat(
      "forced writes %s; killed after %lld ms (run status %d), %lld lines logged: %lld Payments "
      "logged committed, %lld HISTORY rows added; %s; %lld Deliveries logged committed, %lld "
      "orders delivered; after the kill %s",
      facts.m_ForcedWrites ? "on" : "off", static_cast<long long>(elapsed), status,
      static_cast<long long>(logged.m_Lines), static_cast<long long>(logged.m_Payments),
      static_cast<long long>(payments), newOrders.c_str(),
      static_cast<long long>(logged.m_Deliveries), static_cast<long long>(delivered),
      conditions.c_str()));
}
