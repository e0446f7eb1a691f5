/*
 * Cuts the check script into statements, runs those of the clause in one transaction and turns
 * each answered line into a condition with its count of violations. ReadConsistency drives this:
 * CheckStatements supplies the statements, QueryTexts their text rows, and ParseRow splits each
 * line. FailedConditions then sums up the list, where a count of 0 means that the condition holds.
 */
#include "driver/acid/ConsistencyCheck.h"

#include <cstdio>
#include <cstdlib>

#include "common/db/TransactionParameters.h"
#include "driver/acid/AcidSession.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// "clause|name|count" into *condition.
bool ParseRow(const std::string& row, ConsistencyCondition* condition) {
  const size_t bar1 = row.find('|');
  const size_t bar2 = row.rfind('|');
  if (bar1 == std::string::npos || bar2 == bar1) return false;
  const std::string count = Trim(row.substr(bar2 + 1));
  char* end = nullptr;
  condition->m_Violating = strtoll(count.c_str(), &end, 10);
  // The count must be a whole number to its last character; "12x" or an empty count is refused
  // rather than read as 12 or 0.
  if (count.empty() || *end != '\0') return false;
  condition->m_Clause = row.substr(0, bar1);
  condition->m_Name = row.substr(bar1 + 1, bar2 - bar1 - 1);
  return true;
}

}  // namespace

std::vector<std::string> CheckStatements(const std::string& script) {
  std::string text;
  for (size_t i = 0; i < script.size(); i++) {
    // Comments go before the split, so a semicolon inside one ends no statement. The space put in
    // their place keeps the words on either side apart. i is left on the closing slash, which the
    // loop's own step passes; an unclosed comment drops the rest of the script.
    if (script.compare(i, 2, "/*") == 0) {
      const size_t end = script.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 1;
      text += ' ';
      continue;
    }
    text += script[i];
  }
  std::vector<std::string> statements;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    // The last statement may lack its semicolon.
    if (end == std::string::npos) end = text.size();
    const std::string statement = Trim(text.substr(start, end - start));
    // isql's own commands and the script's transaction control stay out:
    // the caller reads in a transaction of its own.
    if (!statement.empty() && statement.compare(0, 4, "SET ") != 0 && statement != "COMMIT")
      statements.push_back(statement);
    start = end + 1;
  }
  return statements;
}

bool ReadConsistency(const std::string& database, std::vector<ConsistencyCondition>* conditions,
                     Diag* diag) {
  conditions->clear();
  AcidSession session;
  if (!session.Open(database.c_str(), diag)) return false;
  // One transaction spans all the statements; with one for each, another session's commits could
  // fall between two conditions.
  if (!session.BeginWith(kSnapshotRead, diag)) return false;
  for (const std::string& statement : CheckStatements(g_CheckSql)) {
    // The clause's twelve only: the kit's own that follow them judge values
    // the isolation tests change by hand (a New-Order below level 3 enters
    // lines at the price test 7 changes and takes back, which kit.2 counts).
    if (statement.find("'kit.") != std::string::npos) continue;
    std::vector<std::string> rows;
    if (!session.QueryTexts(statement, &rows, diag)) return false;
    // A row may carry several conditions, one per line.
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
      size_t start = 0;
      // Empty lines are skipped: "a\n\nb" gives the two lines a and b.
      while (start <= row.size()) {
        size_t end = row.find('\n', start);
        if (end == std::string::npos) end = row.size();
        if (end > start) lines.push_back(row.substr(start, end - start));
        start = end + 1;
      }
    }
    for (const std::string& row : lines) {
      ConsistencyCondition condition;
      if (!ParseRow(row, &condition)) {
        snprintf(diag->m_Text, sizeof(diag->m_Text), "a condition answered '%.400s'",
                 row.c_str());
        return false;
      }
      conditions->push_back(condition);
    }
  }
  // An empty list would otherwise count as no failures, and the caller would report that all
  // conditions hold.
  if (conditions->empty()) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "the check holds no condition");
    return false;
  }
  return session.Commit(diag);
}

int FailedConditions(const std::vector<ConsistencyCondition>& conditions, std::string* names) {
  int failed = 0;
  names->clear();
  for (const ConsistencyCondition& condition : conditions) {
    if (condition.m_Violating == 0) continue;
    failed++;
    *names += (names->empty() ? "" : " ") + condition.m_Clause;
  }
  return failed;
}
