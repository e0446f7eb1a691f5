// Helpers of the integration tests: running the built programs and scripts,
// scratch directories, and reading values back from a database with isql.
#ifndef TPCC_TESTS_SUPPORT_TEST_SUPPORT_H_
#define TPCC_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <string>
#include <vector>

// The source tree and the build tree (set by CTest in the environment).
std::string SourceDir();
std::string BinaryDir();
// A built program, e.g. ProgramPath("quarfill") gives <build>/bin/quarfill.
std::string ProgramPath(const std::string& name);
// A file of the source tree, e.g. SourcePath("database/create.sh").
std::string SourcePath(const std::string& relative);

// Runs command through /bin/sh with standard error joined to standard output.
// Returns the exit status (0 to 255), or -1 when the command did not exit.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Runs every command at once, each as RunCommand does; *statuses and
// *outputs get each one's status and output, in the order of commands.
void RunSideBySide(const std::vector<std::string>& commands, std::vector<int>* statuses,
                   std::vector<std::string>* outputs);

// The lines of text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

// The driver's audit block in output, from its heading to its verdict line,
// or "" when there is none: a failure message gives it first, where the
// rest of a long output may be cut.
std::string AuditBlock(const std::string& output);

// Quotes text for the shell.
std::string ShellQuote(const std::string& text);

// A fresh directory under the build tree's scratch area, removed on destruction
// unless KIT_KEEP_SCRATCH is set.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// The isql program as the database scripts find it (database/common.sh:
// isql-fb, Debian's name, or isql), quoted for the shell; looked up once.
std::string IsqlProgram();

// Runs sql through IsqlProgram() against database and returns its output with
// headers and blank lines dropped; each result row is one line, columns as
// isql prints them. Ends the test with a failure when isql fails.
std::string IsqlQuery(const std::string& database, const std::string& sql);

// The single integer that a one-column, one-row query returns.
long long IsqlScalar(const std::string& database, const std::string& sql);

// Creates an empty benchmark database with database/create.sh; true on success.
bool CreateDatabase(const std::string& database, std::string* output = nullptr);

// The normal-scale database of one warehouse that the test run loads once
// (CTest fixture "normal_db"). Tests that change it work on a copy.
std::string NormalDatabasePath();

// Copies a database file (for tests that change a shared, loaded database).
bool CopyFile(const std::string& from, const std::string& to);

#endif  // TPCC_TESTS_SUPPORT_TEST_SUPPORT_H_
