// Runs groups of DDL statements on one database, every group on an
// attachment and a thread of its own, all groups at the same time. Within a
// group the statements run in order, each in a transaction of its own that is
// committed before the next starts: Firebird builds an index when the
// transaction that created it commits, so a commit per statement is what
// lets the builds of different groups overlap.
//
// Used by database/finish.sh to build the keys of different tables at once.
// An embedded database admits one process at a time, so the attachments must
// come from one process; a server would take several, but one way serves both.
#ifndef TPCC_TOOLS_PARALLEL_DDL_H_
#define TPCC_TOOLS_PARALLEL_DDL_H_

#include <string>
#include <vector>

#include "common/db/DbError.h"

// One group: statements run in order on one attachment.
struct DdlGroup {
  std::vector<std::string> m_Statements;
};

// The outcome of one statement, in the order of its group.
struct DdlOutcome {
  std::string m_Statement;
  bool m_Ok = false;
  double m_Seconds = 0;
  std::string m_Error;  // the engine's text when m_Ok is false
};

// Splits text into groups: one statement a line, groups separated by blank
// lines; lines starting with "--" are skipped. A statement's trailing ';' is
// dropped.
std::vector<DdlGroup> ParseDdlGroups(const std::string& text);

// Runs every group of groups at once on database (a path or host:/path;
// credentials come from ISC_USER and ISC_PASSWORD). outcomes gets one list
// per group, with the statements that ran; a failed statement ends its group,
// not the others. False when any attach or statement failed, with the first
// failure's text in *diag.
bool RunDdlGroups(const std::string& database, const std::vector<DdlGroup>& groups,
                  std::vector<std::vector<DdlOutcome>>* outcomes, Diag* diag);

#endif  // TPCC_TOOLS_PARALLEL_DDL_H_
