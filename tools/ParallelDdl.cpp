/*
 * Turns text into groups of DDL statements and runs each group on its own thread and attachment.
 * Parsed groups go to RunDdlGroups, which gives each thread one outcome list and one attach-error
 * slot, so the threads share no result element and take no lock. Results are read only after all
 * threads are joined.
 */
#include "tools/ParallelDdl.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "common/db/Attachment.h"
#include "common/db/Query.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

namespace {

// One group on its own attachment; the outcomes of the statements it ran.
void RunGroup(const std::string& database, const DdlGroup& group,
              std::vector<DdlOutcome>* outcomes, std::string* attachError) {
  Attachment db;
  Diag diag;
  if (!db.Attach(database, &diag)) {
    *attachError = diag.m_Text;
    return;
  }
  for (const std::string& statement : group.m_Statements) {
    DdlOutcome outcome;
    outcome.m_Statement = statement;
    const auto start = std::chrono::steady_clock::now();
    Transaction txn;  // rolled back when a step failed
    bool ok = txn.Start(db.Handle(), kDdlWrite, &diag);
    {
      // The inner block destroys the query before the commit.
      Query ddl;
      ok = ok && ddl.Prepare(db.Handle(), txn.Handle(), statement.c_str(), &diag) &&
           ddl.Run(txn.Handle(), {}, &diag);
    }
    // The index is built here, at the commit.
    ok = ok && txn.Commit(&diag);
    if (!ok) outcome.m_Error = diag.m_Text;
    outcome.m_Ok = ok;
    outcome.m_Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcomes->push_back(outcome);
    // Later statements get no outcome, so this list can be shorter than the group.
    if (!ok) break;
  }
}

}  // namespace

std::vector<DdlGroup> ParseDdlGroups(const std::string& text) {
  std::vector<DdlGroup> groups;
  std::istringstream in(text);
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      open = false;
      continue;
    }
    line = line.substr(first);
    // A comment line leaves open unchanged, so it does not split a group.
    if (line.compare(0, 2, "--") == 0) continue;
    size_t last = line.find_last_not_of(" \t\r");
    if (line[last] == ';') {
      if (last == 0) continue;
      // Drops one ';' and the blanks before it: "COMMIT ;" has last 7, then 5, and keeps "COMMIT".
      last = line.find_last_not_of(" \t\r", last - 1);
    }
    if (!open) groups.emplace_back();
    open = true;
    groups.back().m_Statements.push_back(line.substr(0, last + 1));
  }
  return groups;
}

bool RunDdlGroups(const std::string& database, const std::vector<DdlGroup>& groups,
                  std::vector<std::vector<DdlOutcome>>* outcomes, Diag* diag) {
  // Sized before any thread starts, because the threads hold pointers to these elements and a
  // later resize could move them.
  outcomes->assign(groups.size(), {});
  std::vector<std::string> attachErrors(groups.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < groups.size(); i++) {
    threads.emplace_back(RunGroup, std::cref(database), std::cref(groups[i]), &(*outcomes)[i],
                         &attachErrors[i]);
  }
  for (std::thread& thread : threads) thread.join();
  bool ok = true;
  for (size_t i = 0; i < groups.size(); i++) {
    std::string failure;
    if (!attachErrors[i].empty()) {
      failure = "attaching " + database + " failed:\n" + attachErrors[i];
    }
    for (const DdlOutcome& outcome : (*outcomes)[i]) {
      if (!outcome.m_Ok) failure = outcome.m_Statement + "\n" + outcome.m_Error;
    }
    // First means lowest group index, not earliest in time; text longer than m_Text is cut.
    if (!failure.empty() && ok) snprintf(diag->m_Text, sizeof(diag->m_Text), "%s", failure.c_str());
    if (!failure.empty()) ok = false;
  }
  return ok;
}
