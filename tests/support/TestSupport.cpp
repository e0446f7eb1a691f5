/*
 * Gives the tests paths in the source and build trees, scratch folders, and commands run through
 * the shell. RunCommand is the base: isql queries, database creation, file copies and scratch
 * folders go through it, with paths and SQL quoted by ShellQuote. When the program loads,
 * KIT_BIN_DIR is set to the build's programs unless it has a value already.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

std::string SourceDir() {
  const char* dir = getenv("KIT_SOURCE_DIR");
  return dir != nullptr ? dir : KIT_DEFAULT_SOURCE_DIR;
}

std::string BinaryDir() {
  const char* dir = getenv("KIT_BINARY_DIR");
  return dir != nullptr ? dir : KIT_DEFAULT_BINARY_DIR;
}

std::string ProgramPath(const std::string& name) { return BinaryDir() + "/bin/" + name; }

namespace {

// database/finish.sh runs parallel-ddl from KIT_BIN_DIR when it is set: the
// programs of the build under test, whatever the build folder is called.
const bool g_KitBinDirSet = setenv("KIT_BIN_DIR", (BinaryDir() + "/bin").c_str(), 0) == 0;

}  // namespace

std::string SourcePath(const std::string& relative) { return SourceDir() + "/" + relative; }

void RunSideBySide(const std::vector<std::string>& commands, std::vector<int>* statuses,
                   std::vector<std::string>* outputs) {
  // Sized before any thread starts, so each thread writes its own element and no vector grows
  // under another. -1 is also what RunCommand gives when there is no exit status.
  statuses->assign(commands.size(), -1);
  outputs->assign(commands.size(), "");
  std::vector<std::thread> threads;
  for (size_t i = 0; i < commands.size(); i++)
    threads.emplace_back([&, i] { (*statuses)[i] = RunCommand(commands[i], &(*outputs)[i]); });
  for (std::thread& thread : threads) thread.join();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string AuditBlock(const std::string& output) {
  const size_t begin = output.find("\nAudit of the database");
  if (begin == std::string::npos) return "";
  const size_t verdict = output.find("\nAudit verdict: ", begin);
  // The match starts at the line feed before the verdict, so the search for the one ending its
  // line begins a character later. With no verdict, or no line feed after it, the block runs to
  // the end of the output.
  const size_t end = verdict == std::string::npos ? std::string::npos : output.find('\n', verdict + 1);
  return output.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

int RunCommand(const std::string& command, std::string* output) {
  // The parentheses make the redirection cover the whole of a compound command, such as a pipe or
  // a list joined by &&.
  const std::string joined = "(" + command + ") 2>&1";
  FILE* pipe = popen(joined.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ScratchDir::ScratchDir(const std::string& name) {
  const std::string base = BinaryDir() + "/scratch";
  RunCommand("mkdir -p " + ShellQuote(base));
  std::string pattern = base + "/" + name + ".XXXXXX";
  char* made = mkdtemp(&pattern[0]);
  m_Path = made != nullptr ? made : pattern;
  // A server, when a test uses one, opens the files with its own rights.
  RunCommand("chmod 777 " + ShellQuote(m_Path));
}

ScratchDir::~ScratchDir() {
  if (getenv("KIT_KEEP_SCRATCH") == nullptr) RunCommand("rm -rf " + ShellQuote(m_Path));
}

std::string IsqlProgram() {
  static const std::string program = [] {
    std::string found;
    // In the inner bash, lookup becomes $0 and the path of common.sh $1, which it sources before
    // printing ISQL.
    const int rc = RunCommand("bash -c " + ShellQuote(". \"$1\" && script=tests && FindIsql && "
                                                      "printf %s \"$ISQL\"") +
                                  " lookup " + ShellQuote(SourcePath("database/common.sh")),
                              &found);
    EXPECT_EQ(0, rc) << found;
    return ShellQuote(found);
  }();
  return program;
}

std::string IsqlQuery(const std::string& database, const std::string& sql) {
  std::string output;
  const std::string command = "printf '%s\\n' " + ShellQuote(sql) + " | " + IsqlProgram() +
                              " -q -b -m " + ShellQuote(database);
  const int rc = RunCommand(command, &output);
  EXPECT_EQ(0, rc) << "isql failed on: " << sql << "\n" << output;
  std::istringstream in(output);
  std::string line, rows;
  bool pastRule = false;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // isql prints a heading line and a line of '=' before the rows of each result.
    if (line.find_first_not_of("= ") == std::string::npos) {
      // It repeats them every 20 rows, and before each further result: the
      // line kept last was such a heading, not a row.
      if (pastRule) rows.erase(rows.empty() ? 0 : rows.rfind('\n', rows.size() - 2) + 1);
      pastRule = true;
      continue;
    }
    if (!pastRule) continue;
    rows += line + "\n";
  }
  return rows;
}

long long IsqlScalar(const std::string& database, const std::string& sql) {
  const std::string rows = IsqlQuery(database, sql);
  // Stays 0 when the output holds no integer; the check then fails the test, but the caller still
  // gets the value.
  long long value = 0;
  EXPECT_EQ(1, sscanf(rows.c_str(), "%lld", &value)) << "no integer from: " << sql << "\n"
                                                     << rows;
  return value;
}

bool CreateDatabase(const std::string& database, std::string* output) {
  return RunCommand(ShellQuote(SourcePath("database/create.sh")) + " " + ShellQuote(database),
                    output) == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  return RunCommand("cp " + ShellQuote(from) + " " + ShellQuote(to)) == 0;
}

std::string NormalDatabasePath() { return BinaryDir() + "/testdata/normal.fdb"; }
