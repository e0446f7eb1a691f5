/*
 * Runs SQL and scripts for the database tests and supplies a ready database. RunSql hands a script
 * file to isql-fb, ListQuery parses what that prints into records, and OneRow expects exactly one
 * of them. The fixture is built once in the process, and CopyFixture copies it to the path a test
 * asks for.
 */
#include "tests/database/DbTestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "tests/support/TestSupport.h"

const char* const kZeroTimestamp = "1858-11-17 00:00:00.0000";

namespace {

// A line of blanks becomes empty, which ListQuery takes as the end of a record.
std::string TrimRight(const std::string& text) {
  const size_t end = text.find_last_not_of(" \t\r");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The scratch area for script files, alive for the whole program.
ScratchDir& ScriptDir() {
  static ScratchDir dir("db-scripts");
  return dir;
}

}  // namespace

int RunSql(const std::string& database, const std::string& sql, std::string* output) {
  static int counter = 0;
  const std::string file =
      ScriptDir().File("script-" + std::to_string(getpid()) + "-" + std::to_string(++counter) +
                       ".sql");
  {
    // The block closes the file, so the text is on disk before isql reads it.
    std::ofstream out(file);
    out << sql << "\n";
  }
  // With -b isql stops at the first error and returns a failure code; -m merges its messages into
  // the output.
  return RunCommand("isql-fb -q -b -m " + ShellQuote(database) + " -i " + ShellQuote(file),
                    output);
}

std::vector<Record> ListQuery(const std::string& database, const std::string& sql) {
  std::string output;
  const int rc = RunSql(database, "SET LIST ON;\n" + sql, &output);
  EXPECT_EQ(0, rc) << "isql failed on:\n" << sql << "\n" << output;
  std::vector<Record> records;
  Record current;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    line = TrimRight(line);
    if (line.empty()) {
      if (!current.empty()) records.push_back(current);
      current.clear();
      continue;
    }
    const size_t nameEnd = line.find_first_of(" \t");
    const std::string name = line.substr(0, nameEnd);
    std::string value;
    // A name with nothing after it keeps an empty value.
    if (nameEnd != std::string::npos) {
      // isql pads the name to 32 columns; a value starts after the padding.
      const size_t valueStart = line.size() > 32 && nameEnd < 32 ? 32 : nameEnd + 1;
      value = line.substr(std::min(valueStart, line.size()));
      const size_t first = value.find_first_not_of(' ');
      value = first == std::string::npos ? std::string() : value.substr(first);
    }
    // A repeated name starts the next row even without a blank line, so the columns of a query
    // need distinct names.
    if (current.count(name)) {
      records.push_back(current);
      current.clear();
    }
    current[name] = value;
  }
  // The last record may have no blank line after it.
  if (!current.empty()) records.push_back(current);
  return records;
}

Record OneRow(const std::string& database, const std::string& sql) {
  const std::vector<Record> rows = ListQuery(database, sql);
  // With no row the caller gets an empty record and a failed test, not a crash.
  EXPECT_EQ(1u, rows.size()) << sql;
  return rows.empty() ? Record() : rows.front();
}

int RunScript(const std::string& script, const std::string& database, std::string* output) {
  return RunCommand(ShellQuote(SourcePath("database/" + script)) + " " + ShellQuote(database),
                    output);
}

std::string FixtureTemplate() {
  static ScratchDir dir("db-fixture");
  static std::once_flag once;
  static std::string path = dir.File("fixture.fdb");
  // Other threads wait here until the template is complete. The order matters: create, fill from
  // fixture.sql, then finish.sh. A failed step is reported but not tried again, as the flag is set
  // all the same.
  std::call_once(once, [] {
    std::string output;
    EXPECT_TRUE(CreateDatabase(path, &output)) << output;
    std::ifstream in(SourcePath("tests/database/fixture.sql"));
    std::stringstream sql;
    sql << in.rdbuf();
    EXPECT_EQ(0, RunSql(path, sql.str(), &output)) << output;
    EXPECT_EQ(0, RunScript("finish.sh", path, &output)) << output;
  });
  return path;
}

void CopyFixture(const std::string& path) {
  // A failed copy ends only this function; the calling test goes on unless it checks for the
  // failure.
  ASSERT_TRUE(CopyFile(FixtureTemplate(), path));
}
