// Helpers of the database tests: a fixture database built once per test
// program and copied for every test, SQL scripts through isql, and results of
// EXECUTE PROCEDURE and SELECT in isql's list format.
#ifndef TPCC_TESTS_DATABASE_DB_TEST_UTIL_H_
#define TPCC_TESTS_DATABASE_DB_TEST_UTIL_H_

#include <map>
#include <string>
#include <vector>

// One result row: column name -> value as isql prints it, trailing blanks cut.
using Record = std::map<std::string, std::string>;

// Runs an SQL script with isql against database (which must exist); the
// script goes through a file, not the command line. Returns isql's exit
// status; output gets standard output and standard error.
int RunSql(const std::string& database, const std::string& sql, std::string* output = nullptr);

// Runs sql with SET LIST ON and returns its result rows in order. Fails the
// test (non-fatally) and returns what it parsed when isql fails.
std::vector<Record> ListQuery(const std::string& database, const std::string& sql);

// The single row that sql returns (empty when there is none).
Record OneRow(const std::string& database, const std::string& sql);

// Runs database/<script> DB; returns the exit status and the output.
int RunScript(const std::string& script, const std::string& database, std::string* output);

// Path of the fixture database of this test program: created with
// create.sh, filled with tests/database/fixture.sql and finished, once.
std::string FixtureTemplate();

// A fresh copy of the fixture database at path.
void CopyFixture(const std::string& path);

// The zero timestamp as isql prints it.
extern const char* const kZeroTimestamp;

#endif  // TPCC_TESTS_DATABASE_DB_TEST_UTIL_H_
