// How the built derozev ends when a run goes wrong at its edges, against
// copies of the loaded database: a signal before the run clock starts, a
// hang-up, a standard output that closes or cannot be written, a flood of
// failures with the failure lines capped, terminals that never attach, and
// a signal while deferred Deliveries are waited for. Each run's status, its
// verdict line and its result file say what happened. The runs of a table go
// side by side.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/PrivateServer.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int CountLines(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  int count = 0;
  for (const std::string& line : SplitLines(text)) count += std::regex_match(line, re) ? 1 : 0;
  return count;
}

// The result document's verdict word.
std::string ResultWord(const std::string& document) {
  std::smatch m;
  if (!std::regex_search(document, m, std::regex("\"verdict\": *\\{\\s*\"result\": *\"([a-z_]+)\"")))
    return "";
  return m[1];
}

// Replaces every "{name}" of text by value.
std::string Fill(std::string text, const std::string& name, const std::string& value) {
  const std::string key = "{" + name + "}";
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

TEST(RunEndTest, SignalsOutputsAndFloodsEndWithTheRunsOwnVerdict) {
  ScratchDir dir("run-ends");
  const struct {
    const char* m_Name;
    // A bash command; {derozev}, {db} (a fresh copy) and {result} (its result
    // file) are filled in.
    const char* m_Command;
    const char* m_Sql;  // run on the copy first, or nullptr
    int m_Status;
    std::vector<std::string> m_Said;   // in the output, each
    std::vector<std::string> m_Never;  // in the output, none
    const char* m_ResultWord;          // the result's verdict, or nullptr for no result
  } kCases[] = {
      {"SIGTERM as the run starts",
       "{derozev} -W1 -T2 -R1 -r0 -i5 -D{db} --result={result} & p=$!; sleep 0.1; "
       "kill -TERM $p; wait $p",
       nullptr, 143,
       {"\nTest run interrupted by SIGTERM at time 0.", "\nRun verdict: interrupted by SIGTERM\n"},
       {"4294967"},
       "interrupted"},
      {"SIGHUP in the measurement interval",
       "{derozev} -W1 -T2 -R1 -r0 -i1 -D{db} --result={result} & p=$!; sleep 3; kill -HUP $p; "
       "wait $p",
       nullptr, 129,
       {"\nTest run interrupted by SIGHUP at time ", "\nRun verdict: interrupted by SIGHUP\n",
        "\nAudit verdict: holds\n"},
       {},
       "interrupted"},
      // The reader goes away after three lines; the run goes on to its end.
      {"a standard output that closes",
       "{derozev} -W1 -T2 -r0 --run-ms=3000 --interval-ms=1000 -D{db} --result={result} | "
       "head -3; exit ${PIPESTATUS[0]}",
       nullptr, 0, {"Starting terminals ...\n"}, {"Run verdict"}, "completed"},
      // Every line fails to reach a full device, the transaction log too.
      {"a standard output on a full device",
       "{derozev} -W1 -T2 -r0 --run-ms=2000 --interval-ms=1000 -D{db} --result={result} "
       "--transaction-log=- > /dev/full",
       nullptr, 7, {}, {}, "side_files_incomplete"},
      // Every New-Order fails on the missing stock: two lines, then counts.
      {"a flood of failures, its lines capped",
       "{derozev} -W1 -T2 -r0 --run-ms=3000 --interval-ms=1000 -D{db} --result={result} "
       "--failure-lines=2",
       "delete from stock where s_w_id = 1; commit;", 3,
       {"\nFailure lines held back: ",
        "\nRun verdict: too many failures (more than 1 % of those attempted)\n"},
       {},
       "too_many_failures"},
      // The result's path turns into a folder during the run: the verdict
      // line names it, the status is 7, and there is no result.
      {"a result file that cannot be written",
       "{derozev} -W1 -T2 -r0 --run-ms=2000 --interval-ms=1000 -D{db} --result={result} & "
       "p=$!; sleep 1; mkdir {result}; wait $p",
       nullptr, 7,
       {"\nRun verdict: result file not written ({result} is a folder)\n",
        "\n  verdict: result_not_written, exit status 7: the result file could not be written: "},
       {"Run verdict: completed"},
       ""},
  };
  std::vector<std::string> commands, results;
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); i++) {
    const auto& c = kCases[i];
    const std::string db = dir.File("copy" + std::to_string(i) + ".fdb");
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), db));
    if (c.m_Sql != nullptr) IsqlQuery(db, c.m_Sql);
    results.push_back(dir.File("result" + std::to_string(i) + ".json"));
    std::string command = Fill(c.m_Command, "derozev", ShellQuote(ProgramPath("derozev")));
    command = Fill(Fill(command, "db", ShellQuote(db)), "result", ShellQuote(results.back()));
    commands.push_back("bash -c " + ShellQuote(command));
  }
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  RunSideBySide(commands, &statuses, &outputs);
  for (size_t i = 0; i < commands.size(); i++) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.m_Name);
    const std::string& output = outputs[i];
    EXPECT_EQ(c.m_Status, statuses[i]) << output.substr(0, 3000);
    for (const std::string& pattern : c.m_Said) {
      const std::string said = Fill(pattern, "result", results[i]);
      EXPECT_NE(std::string::npos, output.find(said)) << said << "\n" << output.substr(0, 3000);
    }
    for (const std::string& never : c.m_Never)
      EXPECT_EQ(std::string::npos, output.find(never)) << never << "\n" << output.substr(0, 3000);
    const std::string document = Read(results[i]);
    EXPECT_EQ(c.m_ResultWord, ResultWord(document)) << document.substr(0, 2000);
    // The audit is made and kept, whatever the output did; a run stopped as
    // it starts may have started no terminal, and then has none.
    if (i > 0 && *c.m_ResultWord != '\0') {
      EXPECT_NE(std::string::npos, document.find("\"audit\"")) << document.substr(0, 2000);
    }
  }
  // The capped flood: two lines, while the failures block counts them all.
  const std::string& flood = outputs[4];
  EXPECT_EQ(2, CountLines(flood, "Terminal 1 \\(thread [0-9]+\\) 'new order' transaction "
                                 "failure, SQL CODE = -836"))
      << flood.substr(0, 3000);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(flood, m, std::regex("\nnew order\t([0-9]+)\t([0-9]+)\t")));
  EXPECT_GT(std::stoll(m[2]), 10) << flood.substr(0, 3000);
}

// Through a server of the test's own: terminals that cannot attach (the
// driver's descriptors run out), and a SIGTERM while the deferred Deliveries
// are waited for, one of them held up by an isql session that writes
// NEW_ORDER: the standard mode's Delivery, with NEW_ORDER reserved, waits at
// its start on the table's lock, which the run's cancel does not end; its
// bounded wait lets it notice the end, unstarted (so not of unknown
// outcome), and the run ends with its report.
TEST(RunEndTest, TerminalsThatNeverAttachAndASignalAfterTheEnd) {
  ScratchDir dir("run-ends-server");
  PrivateServer server(dir.File("server"), PrivatePort(0));
  ASSERT_TRUE(server.Ok());
  std::vector<std::string> dbs, results;
  for (int i = 0; i < 2; i++) {
    dbs.push_back(dir.File("copy" + std::to_string(i) + ".fdb"));
    ASSERT_TRUE(CopyFile(NormalDatabasePath(), dbs.back()));
    results.push_back(dir.File("result" + std::to_string(i) + ".json"));
  }
  const std::string derozev = ShellQuote(ProgramPath("derozev"));
  const std::string log = dir.File("drain.log");
  const std::string fifo = dir.File("locker");
  const std::vector<std::string> commands = {
      // Each terminal's attachment is a socket.
      "ulimit -n 24; " + derozev + " -W1 -T30 -r0 --run-ms=3000 --interval-ms=1000 -D" +
          ShellQuote(server.Database(dbs[0])) + " --result=" + ShellQuote(results[0]),
      "bash -c " +
          ShellQuote("mkfifo " + ShellQuote(fifo) + "; " + IsqlProgram() + " -q " +
                     ShellQuote(server.Database(dbs[1])) + " < " + ShellQuote(fifo) +
                     " & i=$!; exec 3> " + ShellQuote(fifo) +
                     "; echo 'update new_order set no_o_id = no_o_id where no_w_id = 1;' >&3; "
                     "sleep 1; " + derozev +
                     " --standard --pace=0.005 --delivery-workers=1 -W1 -r0 --run-ms=3000 "
                     "--interval-ms=1000 --delivery-file=" + ShellQuote(dir.File("d.jsonl")) +
                     " -D" + ShellQuote(server.Database(dbs[1])) + " --result=" +
                     ShellQuote(results[1]) + " > " + ShellQuote(log) +
                     " 2>&1 & p=$!; for n in $(seq 300); do grep -q 'deferred deliveries\\.\\.\\.' " +
                     ShellQuote(log) + " && break; sleep 0.1; done; kill -TERM $p; wait $p; "
                     "s=$?; exec 3>&-; wait $i; cat " + ShellQuote(log) + "; exit $s"),
  };
  std::vector<int> statuses;
  std::vector<std::string> outputs;
  RunSideBySide(commands, &statuses, &outputs);
  {
    SCOPED_TRACE("terminals that never attach");
    const std::string& output = outputs[0];
    EXPECT_EQ(3, statuses[0]) << output.substr(0, 3000);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m,
                                  std::regex("\nRun verdict: ([0-9]+) of 30 terminals never "
                                             "attached\n")))
        << output.substr(0, 3000);
    const int never = std::stoi(m[1]);
    EXPECT_NE(std::string::npos,
              output.find("\nTerminals that never attached: " + std::to_string(never) +
                          " of 30\n"));
    EXPECT_EQ(never, CountLines(output, "Terminal 1 \\(thread [0-9]+\\) failed to connect to "
                                        "the database .*"));
    const std::string document = Read(results[0]);
    EXPECT_EQ("terminals_never_attached", ResultWord(document));
    EXPECT_TRUE(std::regex_search(document, std::regex("\"terminals\": *" +
                                                       std::to_string(30 - never) + "\\b")))
        << document.substr(0, 3000);
  }
  {
    SCOPED_TRACE("a signal while deferred Deliveries are waited for");
    const std::string& output = outputs[1];
    EXPECT_EQ(0, statuses[1]) << output.substr(0, 5000);
    EXPECT_TRUE(std::regex_search(output, std::regex("\nDeferred deliveries given up: [1-9][0-9]* "
                                                     "not completed, 0 of them cancelled while "
                                                     "running and of unknown outcome in the "
                                                     "audit\n")))
        << output.substr(0, 5000);
    EXPECT_NE(std::string::npos, output.find("\nRun verdict: completed\n"))
        << output.substr(0, 5000);
    EXPECT_TRUE(std::regex_search(output, std::regex("\nAudit verdict: (holds|uncertain)")))
        << output.substr(0, 5000);
    EXPECT_EQ("completed", ResultWord(Read(results[1])));
  }
}

}  // namespace
