#include "driver/acid/Durability.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/EngineFacts.h"
#include "driver/acid/AcidSession.h"
#include "driver/acid/ChildDriver.h"
#include "driver/acid/Consistency.h"

namespace {

constexpr int kPollMs = 20;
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
    if (type == "new order" && !outcome.empty()) commits.m_NewOrders++;
  }
  return commits;
}

AcidOutcome RunDurabilityTest(const AcidTarget& target, int64_t runMs,
                              const std::string& scratch) {
  const uint32_t start = ElapsedMs();
  AcidOutcome outcome;
  outcome.m_Name = "durability";
  outcome.m_Clause = "3.5";
  outcome.m_Title = "a run cut off by SIGKILL of the engine's process, embedded";
  outcome.m_Required =
      "every transaction the log reports committed is in the database, the conditions hold, "
      "forced writes are on";
  outcome.m_Verdict = AcidVerdict::kError;
  Diag diag;
  EngineFacts facts;
  Rows before, after;
  if (!ReadEngineFacts(target.m_Database, &facts, &diag) || !ReadRows(target, &before, &diag)) {
    outcome.m_Observed = "the database could not be read: " + OneLine(diag.m_Text);
    outcome.m_DurationMs = ElapsedMs() - start;
    return outcome;
  }
  const std::string logPath = scratch + "/durability-log.jsonl";
  std::vector<std::string> arguments = ChildRunArguments(target, runMs * 100, runMs);
  arguments.push_back("--transaction-log=" + logPath);
  ChildDriver child;
  if (!child.Start(arguments, scratch + "/durability-run.txt", &diag)) {
    outcome.m_Observed = "the run could not start: " + OneLine(diag.m_Text);
    outcome.m_DurationMs = ElapsedMs() - start;
    return outcome;
  }
  const uint32_t started = ElapsedMs();
  bool ended = false;
  while (static_cast<int64_t>(ElapsedMs() - started) < runMs) {
    if (!child.Running()) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  child.Kill();
  const int status = child.Wait();
  if (ended) {
    outcome.m_Observed =
        AcidFormat("the run ended by itself with status %d before the kill", status);
    outcome.m_DurationMs = ElapsedMs() - start;
    return outcome;
  }
  const LoggedCommits logged = CountLoggedCommits(ReadFile(logPath));
  if (!ReadRows(target, &after, &diag)) {
    outcome.m_Observed = "the database could not be read after the kill: " + OneLine(diag.m_Text);
    outcome.m_DurationMs = ElapsedMs() - start;
    return outcome;
  }
  bool held = false;
  const std::string conditions = ConditionsPhrase(target, &held);
  const int64_t payments = after.m_History - before.m_History;
  const int64_t orders = after.m_Orders - before.m_Orders;
  const int64_t delivered = after.m_Delivered - before.m_Delivered;
  // Each Delivery delivers one order per district while every district has one.
  const int64_t perDelivery = after.m_EmptyDistricts == 0 ? kDistrictsPerDelivery : 1;
  const bool kept = payments >= logged.m_Payments && orders >= logged.m_NewOrders &&
                    delivered >= perDelivery * logged.m_Deliveries;
  const bool ran = logged.m_Lines > 0;
  if (ran && kept && held)
    outcome.m_Verdict = facts.m_ForcedWrites ? AcidVerdict::kPass : AcidVerdict::kNotProtected;
  else
    outcome.m_Verdict = ran ? AcidVerdict::kFail : AcidVerdict::kError;
  const std::string newOrders =
      logged.m_Outcomes
          ? AcidFormat("%lld New-Orders logged committed, %lld ORDERS rows added",
                       static_cast<long long>(logged.m_NewOrders), static_cast<long long>(orders))
          : AcidFormat("%lld ORDERS rows added (the log does not tell which New-Orders "
                       "committed)",
                       static_cast<long long>(orders));
  outcome.m_Observed = AcidFormat(
      "forced writes %s; killed after %lld ms (status %d), %lld lines logged: %lld Payments "
      "logged, %lld HISTORY rows added; %s; %lld Deliveries logged, %lld orders delivered; "
      "after the kill %s",
      facts.m_ForcedWrites ? "on" : "off", static_cast<long long>(runMs), status,
      static_cast<long long>(logged.m_Lines), static_cast<long long>(logged.m_Payments),
      static_cast<long long>(payments), newOrders.c_str(),
      static_cast<long long>(logged.m_Deliveries), static_cast<long long>(delivered),
      conditions.c_str());
  outcome.m_DurationMs = ElapsedMs() - start;
  return outcome;
}
