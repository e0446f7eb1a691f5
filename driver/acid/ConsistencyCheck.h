// ConsistencyCheck: the consistency conditions of TPC-C clause 3.3.2 read
// from a database, as database/check.sh reads them. The driver carries the
// text of database/check.sql, built in (the build embeds the file), so that
// the kit has one statement of the conditions and the ACID tests judge by
// the same one.
//
// Main thread; opens and closes its own attachment.
#ifndef TPCC_DRIVER_ACID_CONSISTENCY_CHECK_H_
#define TPCC_DRIVER_ACID_CONSISTENCY_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"

// One condition: "3.3.2.1", its short name and the rows that violate it.
struct ConsistencyCondition {
  std::string m_Clause;
  std::string m_Name;
  int64_t m_Violating = 0;
};

// The text of database/check.sql.
extern const char g_CheckSql[];

// The SELECT statements of script: its comments dropped, split at the
// semicolons, the isql SET commands and COMMIT left out.
std::vector<std::string> CheckStatements(const std::string& script);

// Reads every condition of g_CheckSql from database in one read-only
// snapshot transaction; false with the text in *diag when an attachment or a
// statement failed or a row was not "clause|name|count".
bool ReadConsistency(const std::string& database, std::vector<ConsistencyCondition>* conditions,
                     Diag* diag);

// The number of conditions that do not hold; the clauses of those, blank-separated, in *names.
int FailedConditions(const std::vector<ConsistencyCondition>& conditions, std::string* names);

#endif  // TPCC_DRIVER_ACID_CONSISTENCY_CHECK_H_
