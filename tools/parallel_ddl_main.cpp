// parallel-ddl DB < GROUPS: runs the groups of DDL statements read from the
// standard input (one statement a line, groups separated by blank lines) at
// the same time, each on an attachment of its own (ParallelDdl.h). Prints a
// line per statement with its seconds; a failed statement's engine message
// goes to the standard error. Exit status 0 when everything ran, 1 when a
// statement or an attach failed, 2 on a wrong command line.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/ParallelDdl.h"

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    fprintf(stderr, "usage: parallel-ddl DB < statements (groups separated by blank lines)\n");
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  const std::vector<DdlGroup> groups = ParseDdlGroups(text);
  std::vector<std::vector<DdlOutcome>> outcomes;
  Diag diag = {};
  const bool ok = RunDdlGroups(argv[1], groups, &outcomes, &diag);
  for (const std::vector<DdlOutcome>& group : outcomes) {
    for (const DdlOutcome& outcome : group) {
      printf("%s %.3f s: %s\n", outcome.m_Ok ? "done" : "FAILED", outcome.m_Seconds,
             outcome.m_Statement.c_str());
    }
  }
  if (!ok) fprintf(stderr, "%s", diag.m_Text);
  return ok ? 0 : 1;
}
