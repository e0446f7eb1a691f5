/*
 * Checks the settings and the database, runs the chosen ACID tests one after the other, and turns
 * their verdicts into console lines, a result record and an exit status. RunAcid drives it all:
 * ChooseAcidTests yields the names, RunTest maps each name to its test function and AcidLine
 * formats the outcome. The stop signal is looked at before each test and once more after the loop,
 * and that last reading decides the overall verdict and the exit status.
 */
#include "driver/acid/AcidRun.h"

#include <stdlib.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "driver/audit/DatabaseCheck.h"
#include "common/LogMessage.h"
#include "driver/output/ResultFile.h"
#include "driver/acid/AcidResult.h"
#include "driver/acid/AcidStop.h"
#include "driver/acid/Atomicity.h"
#include "driver/acid/Consistency.h"
#include "driver/acid/Durability.h"
#include "driver/acid/Isolation.h"

namespace {

constexpr int kRefused = 2;
constexpr int kResultNotWritten = 7;
// The shortest child run worth its start-up.
constexpr int64_t kMinRunMs = 200;

int64_t UnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A fresh folder for the child runs' consoles and logs, under TMPDIR.
bool MakeScratch(std::string* path) {
  // An empty TMPDIR is treated like an unset one; otherwise the folder would land in the root
  // directory.
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/derozev-acid-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
  // path only after it succeeded.
  if (mkdtemp(&pattern[0]) == nullptr) return false;
  *path = pattern;
  return true;
}

// Expects a name from AcidTestNames. Whatever is not one of the three names compared here is taken
// for an isolation test, with the number read after the prefix: "isolation-7" gives 7.
AcidOutcome RunTest(const std::string& name, const AcidTarget& target, const AcidSettings& config,
                    const std::string& scratch) {
  const int64_t runMs = config.m_RunMs;
  if (name == "atomicity") return RunAtomicityTest(target);
  if (name == "consistency")
    return RunConsistencyTest(target, runMs, config.m_RunSettings, scratch);
  if (name == "durability")
    return RunDurabilityTest(target, runMs, scratch, static_cast<int>(config.m_ServerPort));
  return RunIsolationTest(atoi(name.c_str() + strlen("isolation-")), target);
}

}  // namespace

std::vector<std::string> AcidTestNames() {
  std::vector<std::string> names = {"atomicity"};
  for (int i = 1; i <= kIsolationTests; i++) names.push_back("isolation-" + std::to_string(i));
  names.push_back("consistency");
  names.push_back("durability");
  return names;
}

bool ChooseAcidTests(const std::string& names, std::vector<std::string>* chosen,
                     std::string* unknown) {
  const std::vector<std::string> all = AcidTestNames();
  chosen->clear();
  if (names.empty()) {
    *chosen = all;
    return true;
  }
  // Picks are flags over the full list, so the result keeps the running order and holds no
  // duplicates: "durability,atomicity,atomicity" gives atomicity, then durability.
  std::vector<bool> picked(all.size(), false);
  size_t start = 0;
  // The <= lets an empty last name be seen. For "atomicity," (10 characters) the comma is at 9,
  // start becomes 10, and the empty name found there is refused as unknown. Without the comma
  // start becomes 10 with a size of 9, and the loop ends.
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    bool known = false;
    for (size_t i = 0; i < all.size(); i++) {
      // The bare word "isolation" matches every name with that ten-character prefix, hyphen
      // included.
      if (all[i] == name || (name == "isolation" && all[i].compare(0, 10, "isolation-") == 0)) {
        picked[i] = true;
        known = true;
      }
    }
    if (!known) {
      *unknown = name;
      // The list was cleared at the start and is filled only after the loop, so it is empty on
      // this return.
      return false;
    }
    start = end + 1;
  }
  for (size_t i = 0; i < all.size(); i++)
    if (picked[i]) chosen->push_back(all[i]);
  return true;
}

std::string AcidLine(const AcidOutcome& o) {
  std::string verdict = AcidVerdictName(o.m_Verdict);
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : verdict) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return AcidFormat("%-12s %-8s %s: %s. Required: %s. Firebird: %s (%.1f s)", o.m_Name.c_str(),
                    o.m_Clause.c_str(), verdict.c_str(), o.m_Title.c_str(), o.m_Required.c_str(),
                    o.m_Observed.c_str(), o.m_DurationMs / 1000.0);
}

int RunAcid(const AcidSettings& config) {
  std::vector<std::string> chosen;
  std::string unknown;
  if (!ChooseAcidTests(config.m_Only, &chosen, &unknown)) {
    LogMessage("Settings refused: --acid-only: no test named '%s'\n", unknown.c_str());
    return kRefused;
  }
  if (config.m_RunMs < kMinRunMs || config.m_RunMs > 3600000) {
    LogMessage("Settings refused: --acid-run-ms: the runs must last 200 to 3600000 ms\n");
    return kRefused;
  }
  if (config.m_ServerPort != 0 && (config.m_ServerPort == 3050 || config.m_ServerPort > 65535)) {
    LogMessage("Settings refused: --acid-server: a port of the kit's own server, not 3050\n");
    return kRefused;
  }
  AcidTarget target;
  target.m_Database = config.m_Database;
  target.m_Warehouses = static_cast<int16_t>(config.m_Warehouses);
  target.m_Warehouse = 1;
  target.m_Rules = config.m_Rules;
  Diag refused;
  const bool fit =
      CheckDatabase(config.m_Database.c_str(), static_cast<uint32_t>(config.m_Warehouses), &refused);
  // The check's attachment started the client library up, with its handlers.
  if (config.m_KeepSignals != nullptr) config.m_KeepSignals();
  if (!fit) {
    LogMessage("%s", refused.m_Text);
    return kRefused;
  }
  AcidResult result;
  Diag diag;
  if (!config.m_ResultPath.empty() && !CheckResultPath(config.m_ResultPath, &diag)) {
    LogMessage("Settings refused: --result: %s", diag.m_Text);
    return kRefused;
  }
  std::string scratch;
  // Comes after all the other refusals, so that a refused setting leaves no empty folder behind.
  if (!MakeScratch(&scratch)) {
    LogMessage("Settings refused: cannot make a scratch folder under TMPDIR\n");
    return kRefused;
  }
  result.m_CommandLine = config.m_CommandLine;
  result.m_StartedUnixMs = UnixMs();
  result.m_Database = config.m_Database;
  result.m_Warehouses = config.m_Warehouses;
  result.m_RunMs = config.m_RunMs;
  result.m_ServerPort = config.m_ServerPort;
  // Unreadable engine facts do not stop the tests; the reason goes into the result instead.
  if (!ReadEngineFacts(config.m_Database, &result.m_Engine, &diag))
    result.m_EngineError = OneLine(diag.m_Text);
  ReadMachineFacts(&result.m_Machine);

  LogMessage("ACID tests of TPC-C clause 3 on '%s', warehouse 1 of %lld\n",
             config.m_Database.c_str(),
             static_cast<long long>(config.m_Warehouses));
  // Decides which of two modes the line names as the current way; the option in brackets then
  // shows the other one. With the standard isolation set, it offers kNewOrderReadCommitted.
  const bool standardWay = config.m_Rules.m_NewOrderIsolation == StandardRules().m_NewOrderIsolation;
  LogMessage("New-Order runs %s, as the %s mode runs it (--new-order-isolation=%s tests the %s)\n",
             NewOrderIsolationName(config.m_Rules.m_NewOrderIsolation),
             standardWay ? "standard" : "back-to-back",
             NewOrderIsolationName(standardWay ? kNewOrderReadCommitted : kNewOrderProtectedItems),
             standardWay ? "back-to-back mode's default" : "standard mode's way");
  result.m_NewOrderIsolation = NewOrderIsolationName(config.m_Rules.m_NewOrderIsolation);
  const bool standardDelivery =
      config.m_Rules.m_DeliveryIsolation == StandardRules().m_DeliveryIsolation;
  LogMessage("Delivery runs %s, as the %s mode runs it (--delivery-isolation=%s tests the %s)\n",
             DeliveryIsolationName(config.m_Rules.m_DeliveryIsolation),
             standardDelivery ? "standard" : "back-to-back",
             DeliveryIsolationName(standardDelivery ? kDeliveryReadCommitted
                                                    : kDeliveryProtectedNewOrders),
             standardDelivery ? "back-to-back mode's default" : "standard mode's way");
  result.m_DeliveryIsolation = DeliveryIsolationName(config.m_Rules.m_DeliveryIsolation);
  int passed = 0;
  std::string failedNames;
  for (const std::string& name : chosen) {
    // Looked at only before a test starts, so a test cut short by the signal still gets its line
    // and its place in the result.
    if (AcidStopSignal() != 0) break;
    const AcidOutcome outcome = RunTest(name, target, config, scratch);
    LogMessage("%s\n", AcidLine(outcome).c_str());
    if (outcome.m_Verdict == AcidVerdict::kPass)
      passed++;
    else
      failedNames += " " + outcome.m_Name;
    result.m_Tests.push_back(outcome);
  }
  // Read again after the loop, because a signal may have come during the last test. The run then
  // counts as interrupted even if every chosen test passed.
  const int stopped = AcidStopSignal();
  result.m_Passed = stopped == 0 && passed == static_cast<int>(chosen.size());
  if (stopped != 0) {
    LogMessage("ACID tests interrupted by %s: %zu of %zu ran, %d passed\n",
               stopped == SIGINT ? "SIGINT" : "SIGTERM", result.m_Tests.size(), chosen.size(),
               passed);
    LogMessage("The child runs' consoles and logs are in %s\n", scratch.c_str());
  } else if (result.m_Passed) {
    LogMessage("ACID: all %d tests passed\n", passed);
    // The folder is removed only when all tests passed; otherwise its consoles and logs are kept
    // for looking into the failure. An error while removing it does not change the verdict.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  } else {
    LogMessage("ACID: %zu of %zu tests did not pass:%s\n", chosen.size() - passed, chosen.size(),
               failedNames.c_str());
    LogMessage("The child runs' consoles and logs are in %s\n", scratch.c_str());
  }
  // An interruption outranks failed tests. The shell's convention of 128 plus the signal number
  // gives 130 for SIGINT (2) and 143 for SIGTERM (15).
  int status = stopped != 0 ? 128 + stopped : result.m_Passed ? 0 : kAcidFailed;
  // Set before the file is written, so the document never holds kResultNotWritten; only the
  // returned status can.
  result.m_ExitStatus = status;
  result.m_EndedUnixMs = UnixMs();
  if (!config.m_ResultPath.empty()) {
    if (WriteAcidResult(result, config.m_ResultPath, &diag)) {
      LogMessage("Result file: %s\n", config.m_ResultPath.c_str());
    } else {
      LogMessage("Result file not written: %s", diag.m_Text);
      // A missing result file replaces only status 0, so a failed test or an interruption stays
      // visible to the caller.
      if (status == 0) status = kResultNotWritten;
    }
  }
  return status;
}
