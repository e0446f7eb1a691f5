/*
 * Reads the consistency conditions, runs the driver as a child process on the same database, and
 * reads them again. The child's command line is a short default with the caller's settings
 * appended. Each reading opens and closes its own attachment inside ConditionsPhrase, which
 * returns a sentence for the report and a flag for the verdict. The test passes only when both
 * flags are set and the child exits with status 0.
 */
#include "driver/acid/Consistency.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "driver/acid/AcidStop.h"
#include "driver/acid/ChildDriver.h"
#include "driver/acid/ConsistencyCheck.h"

namespace {

// The driver's exit status of a completed run whose audit found a mismatch.
constexpr int kAuditFailedStatus = 6;
constexpr int kPollMs = 20;

}  // namespace

// The database switch must stay first: RunConsistencyTest skips element 0 when it prints the
// command line. The isolation switches hand the target's rules on, so that the child runs under
// the same ones.
std::vector<std::string> ChildRunArguments(const AcidTarget& target, int64_t runMs,
                                           int64_t intervalMs) {
  return {"-D" + target.m_Database,
          "-W" + std::to_string(target.m_Warehouses),
          "-T" + std::to_string(kAcidRunTerminals),
          "--run-ms=" + std::to_string(runMs),
          "--rampup-ms=0",
          "--interval-ms=" + std::to_string(intervalMs),
          std::string("--new-order-isolation=") +
              NewOrderIsolationName(target.m_Rules.m_NewOrderIsolation),
          std::string("--delivery-isolation=") +
              DeliveryIsolationName(target.m_Rules.m_DeliveryIsolation)};
}

// *held is true only after a successful reading with no failing condition; a reading that fails
// leaves it false and puts the reason in the phrase.
std::string ConditionsPhrase(const AcidTarget& target, bool* held) {
  std::vector<ConsistencyCondition> conditions;
  Diag diag;
  *held = false;
  if (!ReadConsistency(target.m_Database, &conditions, &diag))
    return "the conditions could not be read: " + OneLine(diag.m_Text);
  std::string names;
  const int failed = FailedConditions(conditions, &names);
  *held = failed == 0;
  if (failed == 0) return AcidFormat("all %zu conditions hold", conditions.size());
  return AcidFormat("%d of %zu conditions fail (%s)", failed, conditions.size(), names.c_str());
}

AcidOutcome RunConsistencyTest(const AcidTarget& target, int64_t runMs,
                               const std::vector<std::string>& runSettings,
                               const std::string& scratch) {
  const uint32_t start = ElapsedMs();
  AcidOutcome outcome;
  outcome.m_Name = "consistency";
  outcome.m_Clause = "3.3.2";
  outcome.m_Title = "consistency conditions before and after a run, the run's audit";
  outcome.m_Required =
      "every condition holds before and after the run, and the run's audit holds; clause 3.3 "
      "asks a run at the reported rate over a sustained period (the run's own -T, -R, -r, "
      "--standard and the like, given with --acid)";
  bool before = false, after = false;
  const std::string beforeText = ConditionsPhrase(target, &before);
  ChildDriver child;
  Diag diag;
  std::string runText;
  bool audited = false;
  std::vector<std::string> arguments = ChildRunArguments(target, runMs, runMs);
  const bool standard =
      std::find(runSettings.begin(), runSettings.end(), "--standard") != runSettings.end();
  // A standard-paced run places its terminals itself, ten to a warehouse.
  if (standard) {
    // Removes the default terminal count by its exact text, -T4, as ChildRunArguments wrote it.
    // The caller's settings are not yet appended, so a -T among them is kept.
    arguments.erase(std::remove(arguments.begin(), arguments.end(),
                                "-T" + std::to_string(kAcidRunTerminals)),
                    arguments.end());
    arguments.push_back("--delivery-file=" + scratch + "/consistency-delivery.jsonl");
  }
  // Later switches override earlier ones.
  arguments.insert(arguments.end(), runSettings.begin(), runSettings.end());
  std::string ran;
  // The report shows the switches without the database and without the delivery file's path in the
  // scratch directory.
  for (size_t i = 1; i < arguments.size(); i++)
    if (arguments[i].rfind("--delivery-file=", 0) != 0) ran += " " + arguments[i];
  if (!child.Start(arguments, scratch + "/consistency-run.txt", &diag)) {
    runText = "the run could not start: " + OneLine(diag.m_Text);
  } else {
    // Polls instead of blocking in Wait, so that a stop request is noticed within about kPollMs.
    while (child.Running() && AcidStopSignal() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    // Kill does nothing if the child has already been reaped. Otherwise it reaps the child itself,
    // and the Wait below returns the stored status, 137 for SIGKILL, which is reported as an ended
    // run and leaves audited false.
    if (AcidStopSignal() != 0) child.Kill();
    const int status = child.Wait();
    audited = status == 0;
    if (status == 0)
      runText = "its audit holds";
    else if (status == kAuditFailedStatus)
      runText = "its audit found the database not matching the driver's commits (status 6)";
    else
      runText = AcidFormat("it ended with status %d", status);
  }
  const std::string afterText = ConditionsPhrase(target, &after);
  outcome.m_Verdict = before && audited && after ? AcidVerdict::kPass : AcidVerdict::kFail;
  // A first reading that failed is recognized by the words "could not" in ConditionsPhrase's text,
  // so the two must be changed together. It turns the verdict into an error, because nothing was
  // learned about the database.
  if (!before && beforeText.find("could not") != std::string::npos)
    outcome.m_Verdict = AcidVerdict::kError;
  outcome.m_Observed = AcidFormat(
      "before: %s; a run of derozev%s%s: %s; after: %s", beforeText.c_str(), ran.c_str(),
      runSettings.empty() ? " (the short default: the run's own settings go with --acid)" : "",
      runText.c_str(), afterText.c_str());
  outcome.m_DurationMs = ElapsedMs() - start;
  return outcome;
}
