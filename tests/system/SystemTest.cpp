// The kit as a user runs it: the main-job script end to end on an embedded
// database, create, load, finish, run and check through a local server over
// loopback, and the server script's start and stop. Every server here is the
// test's own, on a port of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/support/ScriptServer.h"
#include "tests/support/TestSupport.h"

namespace {

// The tpmC of a driver report, or -1 when the output has none.
double Throughput(const std::string& output) {
  std::smatch match;
  static const std::regex line("TPC-C Throughput: ([0-9.]+) tpmC");
  return std::regex_search(output, match, line) ? std::stod(match[1]) : -1;
}

// Runs command with SYSDBA's credentials of the local server in its environment.
int RunWithServerCredentials(const std::string& command, std::string* output) {
  return RunCommand(". " + ShellQuote(SourcePath("scripts/server-env.sh")) + " && " + command,
                    output);
}

}  // namespace

TEST(SystemTest, MainJobEndsWithAReport) {
  // Embedded, and through a server that the script starts and stops again.
  for (const bool throughServer : {false, true}) {
    ScratchDir dir("quickstart");
    ScriptServer server;
    // Through the server, a data folder that the script makes itself in the
    // server's reach, and so may hand to the server's user.
    const std::string data = throughServer ? server.Folder() + "/data" : dir.Path();
    std::string settings = "WAREHOUSES=1 TERMINALS=3 MINUTES=1 RAMPUP=0 INTERVAL=20 DATA_DIR=" +
                           ShellQuote(data) + " BUILD_DIR=" + ShellQuote(BinaryDir());
    if (throughServer) settings += " SERVER=1 " + server.Environment();
    std::string output;
    const int rc = RunCommand(settings + " " + ShellQuote(SourcePath("benchmark.sh")), &output);
    ASSERT_EQ(0, rc) << output;
    EXPECT_GT(Throughput(output), 0) << output;
    // The report is the end of the output.
    const size_t think = output.rfind("\nThink Times, in seconds\n");
    ASSERT_NE(std::string::npos, think) << output;
    EXPECT_EQ(std::string::npos, output.find("Measurement point", think));
    // The last lines name the results and the page, kept next to the database.
    for (const char* label : {"\n== Load result: ", "\n== Run result:  ", "\n== Page:        "}) {
      std::smatch match;
      const std::string pattern = std::string(label) + "(" + data + "/[^\n]+)\n";
      ASSERT_TRUE(std::regex_search(output, match, std::regex(pattern))) << label << "\n" << output;
      EXPECT_EQ(0, RunCommand("test -s " + ShellQuote(match[1]))) << match[1];
    }
    // And the run's figure ends it, the report's own.
    char tpmc[64];
    snprintf(tpmc, sizeof(tpmc), "%.2f", Throughput(output));
    EXPECT_TRUE(std::regex_search(
        output, std::regex(std::string("\n== tpmC:        ") + tpmc +
                           " \\([0-9]+ New-Orders in [0-9.]+ s\\)\n"
                           "== Verdict:     completed, exit status 0\n"
                           "== Audit:       holds \\(warehouses 1\\)\n"
                           "== Failed:      [0-9.]+ % of [0-9]+ attempted\n"
                           "(== Trust warning: [^\n]+\n)?"
                           "(== Left to a system audit \\([^\n]+\\): [^\n]+\n)?"
                           "== Audit verdict: holds\n$")))
        << output.substr(output.size() > 600 ? output.size() - 600 : 0);
    // The console's verdict lines, each repeated at the end as it was printed.
    for (const char* line : {"Trust warning: ", "Left to a system audit "}) {
      const size_t at = output.find(std::string("\n") + line);
      if (at == std::string::npos) continue;
      const std::string printed = output.substr(at + 1, output.find('\n', at + 1) - at);
      EXPECT_NE(std::string::npos, output.find("\n== " + printed)) << printed;
    }
    if (throughServer) {
      EXPECT_NE(0, server.Script("status")) << "the server was left running";
    }
  }
}

TEST(SystemTest, TopLevelScriptsTakeOnlyHelpAndSettings) {
  // Help or a refusal, and nothing run: the database in DATA_DIR (relative to
  // where the script is called) stays, and a setting is never evaluated as
  // code (the marker is never made).
  static const struct {
    const char* m_Environment;
    const char* m_Script;
    const char* m_Argument;
    int m_Status;
    const char* m_Said;  // the refusal's start; nullptr when the usage text is expected
  } kCases[] = {
      {"", "benchmark.sh", "--help", 0, nullptr},
      {"", "benchmark.sh", "-h", 0, nullptr},
      {"", "benchmark.sh", "--bogus", 2, nullptr},
      {"", "benchmark.sh", "-W2", 2, nullptr},
      {"WAREHOUSES='x[$(touch \"$PWD/marker\")]'", "benchmark.sh", "", 2, "WAREHOUSES must be"},
      {"PARTS=0", "benchmark.sh", "", 2, "PARTS must be"},
      // Each setting the driver or the loader would refuse, refused before
      // anything is built or loaded.
      {"PARTS=65", "benchmark.sh", "", 2, "PARTS must be"},
      {"PARTS=99", "benchmark.sh", "", 2, "PARTS must be"},
      {"TERMINALS=0", "benchmark.sh", "", 2, "TERMINALS must be"},
      {"MINUTES=0", "benchmark.sh", "", 2, "MINUTES must be"},
      {"MINUTES=1x", "benchmark.sh", "", 2, "MINUTES must be"},
      {"MINUTES=1 RAMPUP=1", "benchmark.sh", "", 2, "RAMPUP must be"},
      {"RAMPUP=-1", "benchmark.sh", "", 2, "RAMPUP must be"},
      {"INTERVAL=0", "benchmark.sh", "", 2, "INTERVAL must be"},
      {"MINUTES=2 INTERVAL=121", "benchmark.sh", "", 2, "INTERVAL must be"},
      {"CPUS='0-1 x'", "benchmark.sh", "", 2, "CPUS must be"},
      {"CPUS='0,$(touch \"$PWD/marker\")'", "sweep.sh", "", 2, "CPUS must be"},
      {"", "sweep.sh", "--help", 0, nullptr},
      {"", "sweep.sh", "--bogus", 2, nullptr},
      {"COUNTS='1 $(touch \"$PWD/marker\")'", "sweep.sh", "", 2, "COUNTS must be"},
      {"COUNTS='2 2'", "sweep.sh", "", 2, "COUNTS names 2 twice"},
      // every count below one per warehouse
      {"WAREHOUSES=4 COUNTS='1 2'", "sweep.sh", "", 2, "COUNTS leaves no terminal count"},
      {"TRIALS=0", "sweep.sh", "", 2, "TRIALS must be"},
      {"DEROZEV_EXTRA=-T4", "sweep.sh", "", 2, "DEROZEV_EXTRA: -T4"},
      {"MODE=standard", "sweep.sh", "", 2, "MODE: sweep.sh runs back to back only"},
      {"DATABASE=missing.fdb", "sweep.sh", "", 2, "DATABASE must be"},
      {"MINUTES=1 RAMPUP=1", "sweep.sh", "", 2, "RAMPUP must be"},
      {"", "test.sh", "--help", 0, nullptr},
      {"", "test.sh", "all", 2, nullptr},
  };
  ScratchDir dir("arguments");
  ASSERT_EQ(0, RunCommand("echo kept > " + ShellQuote(dir.File("tpcc.fdb"))));
  for (const auto& c : kCases) {
    std::string output;
    const std::string what = std::string(c.m_Environment) + " " + c.m_Script + " " + c.m_Argument;
    EXPECT_EQ(c.m_Status,
              RunCommand("cd " + ShellQuote(dir.Path()) + " && " + c.m_Environment +
                             " DATA_DIR=. BUILD_DIR=no-build " +
                             ShellQuote(SourcePath(c.m_Script)) + " " + c.m_Argument,
                         &output))
        << what << "\n" << output;
    if (*c.m_Environment == '\0') {
      EXPECT_NE(std::string::npos, output.find("--help")) << what << ": no usage text\n" << output;
    } else {
      // The script's own refusal, not a later step that failed with 2.
      EXPECT_NE(std::string::npos, output.find(c.m_Said)) << what << "\n" << output;
    }
    EXPECT_EQ(0, RunCommand("grep -qx kept " + ShellQuote(dir.File("tpcc.fdb"))))
        << what << " touched the database";
    EXPECT_NE(0, RunCommand("test -e " + ShellQuote(dir.File("marker")))) << what;
  }
}

TEST(SystemTest, LoadAndRunThroughALocalServer) {
  ScriptServer server;
  ASSERT_TRUE(server.Usable());
  std::string output;
  ASSERT_EQ(0, server.Script("start", &output)) << output;
  // The start names the prefix of its port; the run below goes through it.
  const std::string said = "Database prefix: ";
  const size_t at = output.find(said);
  ASSERT_NE(std::string::npos, at) << output;
  const std::string prefix = output.substr(at + said.size(), output.find(' ', at + said.size()) -
                                                                 at - said.size());
  EXPECT_EQ(server.Database(""), prefix) << output;
  const std::string database = prefix + server.Folder() + "/server.fdb";

  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(SourcePath("database/create.sh")) + " " + ShellQuote(database),
                   &output))
      << output;
  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(ProgramPath("quarfill")) + " -W1 -D" + ShellQuote(database), &output))
      << output;
  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(SourcePath("database/finish.sh")) + " " + ShellQuote(database),
                   &output))
      << output;
  EXPECT_EQ(0, RunWithServerCredentials(ShellQuote(ProgramPath("derozev")) +
                                            " -W1 -T3 -R1 -r0 -i20 -D" + ShellQuote(database),
                                        &output))
      << output;
  EXPECT_GT(Throughput(output), 0) << output;
  EXPECT_EQ(std::string::npos, output.find("failed to connect")) << output;

  // The attachment really went over the network.
  EXPECT_EQ(0, RunWithServerCredentials(
                   "echo 'select mon$remote_protocol from mon$attachments where "
                   "mon$attachment_id = current_connection;' | " +
                       IsqlProgram() + " -q " + ShellQuote(database),
                   &output));
  EXPECT_NE(std::string::npos, output.find("TCPv4")) << output;
  EXPECT_EQ(0, RunWithServerCredentials(
                   ShellQuote(SourcePath("database/check.sh")) + " " + ShellQuote(database),
                   &output))
      << output;

  EXPECT_EQ(0, server.Script("stop", &output)) << output;
  EXPECT_NE(0, server.Script("status"));
}

TEST(SystemTest, ServerStopsOnlyTheGuardItStarted) {
  ScriptServer first, second;
  ASSERT_TRUE(first.Usable() && second.Usable());
  std::string output;
  ASSERT_EQ(0, first.Script("start", &output)) << output;
  ASSERT_EQ(0, second.Script("start", &output)) << output;
  EXPECT_EQ(0, first.Script("stop", &output)) << output;
  EXPECT_NE(0, first.Script("status"));
  EXPECT_EQ(0, second.Script("status")) << "stopping one server stopped another";
  EXPECT_EQ(0, second.Script("stop", &output)) << output;
  EXPECT_NE(0, second.Script("status"));
}

// KIT_SERVER_CPUS places the server's process (and so its threads); a list
// that is not one is refused before anything starts.
TEST(SystemTest, ServerRunsOnTheProcessorsGiven) {
  ScriptServer server;
  ASSERT_TRUE(server.Usable());
  std::string output;
  EXPECT_EQ(2, server.Script("start", &output, "KIT_SERVER_CPUS='0;true'")) << output;
  EXPECT_NE(std::string::npos, output.find("KIT_SERVER_CPUS must be")) << output;
  EXPECT_NE(0, server.Script("status"));
  ASSERT_EQ(0, server.Script("start", &output, "KIT_SERVER_CPUS=0")) << output;
  std::string pid;
  ASSERT_EQ(0, RunCommand("cat " + ShellQuote(server.Folder() + "/server/firebird.pid"), &pid));
  pid.erase(pid.find_last_not_of("\n") + 1);
  std::string allowed;
  ASSERT_EQ(0, RunCommand("sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/" + pid + "/status",
                          &allowed));
  EXPECT_EQ("0\n", allowed);
  EXPECT_EQ(0, server.Script("stop", &output)) << output;
}

TEST(SystemTest, ServerStartFailsWhenNoLoginWorks) {
  ScriptServer server;
  ASSERT_TRUE(server.Usable());
  std::string output;
  EXPECT_NE(0, server.Script("start", &output, "ISC_USER=SYSDBA ISC_PASSWORD=not-the-password"))
      << output;
  EXPECT_NE(std::string::npos, output.find("cannot log in")) << output;
  EXPECT_NE(0, server.Script("status")) << "the server that refuses logins was left running";
}

TEST(SystemTest, ServerStartLeavesAForeignFolderAlone) {
  // A folder the script did not make, empty or not (such as /tmp or /mnt),
  // keeps its owner and mode; a new folder whose path holds a space is made
  // and used.
  const struct {
    const char* m_Name;
    const char* m_Setup;  // run in the scratch folder; makes "server"
    bool m_Starts;
  } cases[] = {
      {"a folder with files", "mkdir server && chmod 755 server && touch server/other", false},
      {"an empty folder of another user", "mkdir server && chown nobody server && chmod 1777 server",
       false},
      {"an empty folder of root", "mkdir server && chmod 700 server", false},
      {"a link to a folder", "mkdir elsewhere && ln -s elsewhere server", false},
      {"a new folder under a name with a space", "mkdir 'with space'", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Name);
    ScratchDir dir("foreign");
    ASSERT_EQ(0, RunCommand("chmod 755 " + ShellQuote(dir.Path()) + " && cd " +
                            ShellQuote(dir.Path()) + " && " + c.m_Setup));
    const std::string folder = dir.File(c.m_Starts ? "with space/server" : "server");
    const std::string script = "KIT_SERVER_PORT=" + std::to_string(FreePort()) +
                               " KIT_SERVER_DIR=" + ShellQuote(folder) + " " +
                               ShellQuote(SourcePath("scripts/server.sh"));
    const std::string look = "stat -c '%U %a %F' " + ShellQuote(folder) + " " +
                             ShellQuote(dir.File("elsewhere")) + " 2>&1";
    std::string before, after, output;
    RunCommand(look, &before);
    const int started = RunCommand(script + " start", &output);
    RunCommand(look, &after);
    if (c.m_Starts) {
      EXPECT_EQ(0, started) << output;
      EXPECT_EQ(0, RunCommand(script + " status"));
    } else {
      EXPECT_NE(0, started) << output;
      EXPECT_NE(std::string::npos, output.find("is not a server folder this script made"))
          << output;
      EXPECT_EQ(before, after);
    }
    EXPECT_EQ(0, RunCommand(script + " stop", &output)) << output;
  }
}

TEST(SystemTest, InstalledKitWorksFromItsPrefix) {
  // What a package would hold: the programs in bin/, the database scripts
  // beside the SQL they read, run from there and nowhere else.
  ScratchDir dir("install");
  const std::string prefix = dir.File("prefix");
  std::string output;
  ASSERT_EQ(0, RunCommand("cmake --install " + ShellQuote(BinaryDir()) + " --prefix " +
                              ShellQuote(prefix),
                          &output))
      << output;
  for (const char* program : {"bin/quarfill", "bin/derozev", "bin/derozev-report",
                              "share/firebird-tpcc/scripts/server.sh"})
    EXPECT_EQ(0, RunCommand("test -x " + ShellQuote(prefix + "/" + program))) << program;
  for (const char* file :
       {"share/doc/firebird-tpcc/README.md", "share/firebird-tpcc/scripts/engine-env.sh",
        "share/firebird-tpcc/schema/derozev-result.schema.json",
        "share/firebird-tpcc/schema/quarfill-result.schema.json", "share/man/man1/quarfill.1.gz",
        "share/man/man1/derozev.1.gz", "share/man/man1/derozev-report.1.gz"})
    EXPECT_EQ(0, RunCommand("test -f " + ShellQuote(prefix + "/" + file))) << file;
  // The report tool from the prefix alone: its launcher finds its package, the
  // package the schemas it reads its limits from.
  EXPECT_EQ(0, RunCommand(ShellQuote(prefix + "/bin/derozev-report") + " page " +
                              ShellQuote(SourcePath("tests/report/fixtures/quarfill-result.json")) +
                              " -o " + ShellQuote(dir.File("load.html")),
                          &output))
      << output;
  const std::string scripts = prefix + "/share/firebird-tpcc/database/";
  const std::string database = ShellQuote(dir.File("installed.fdb"));
  for (const char* script : {"create.sh", "finish.sh", "check.sh"})
    EXPECT_EQ(0, RunCommand(ShellQuote(scripts + script) + " " + database, &output))
        << script << "\n" << output;
}

TEST(SystemTest, StepByStepTakesTheKitsEngineSettings) {
  // The README's step by step sources scripts/engine-env.sh, as benchmark.sh
  // does: FIREBIRD names a private root whose firebird.conf is the system's
  // with GCPolicy = cooperative added, or the policy GCPOLICY names.
  ScratchDir dir("engine_env");
  const std::string root = dir.File("root");
  // Sources the script in a bash with the settings before it, then runs then.
  const auto sourced = [&](const std::string& settings, const std::string& then,
                           std::string* output) {
    return RunCommand("bash -c " + ShellQuote("unset FIREBIRD; " + settings + " KIT_ENGINE_ROOT=" +
                                              ShellQuote(root) + " source " +
                                              ShellQuote(SourcePath("scripts/engine-env.sh")) +
                                              " >/dev/null 2>&1; " + then),
                      output);
  };
  // (printenv: what the programs started from the shell see.)
  const std::string policy = "test \"$(printenv FIREBIRD)\" = " + ShellQuote(root) +
                             " && tail -1 \"$(printenv FIREBIRD)/firebird.conf\"";
  std::string output;
  EXPECT_EQ(0, sourced("", policy, &output));
  EXPECT_EQ("GCPolicy = cooperative\n", output);
  EXPECT_EQ(0, RunCommand("test -e " + ShellQuote(root + "/plugins")));
  EXPECT_EQ(0, sourced("GCPOLICY=combined", policy, &output));
  EXPECT_EQ("GCPolicy = combined\n", output);
  // A policy the engine does not know fails and sets nothing.
  EXPECT_EQ(0, sourced("GCPOLICY=eager", "s=$?; test $s -ne 0 && test -z \"${FIREBIRD:-}\"",
                       &output));
  // benchmark.sh and sweep.sh take their embedded settings from the same
  // script, through the steps they share.
  const char* const kSources[][2] = {{"benchmark.sh", "source scripts/run-settings.sh"},
                                     {"sweep.sh", "source scripts/run-settings.sh"},
                                     {"scripts/run-settings.sh", "source scripts/engine-env.sh"}};
  for (const auto& s : kSources)
    EXPECT_EQ(0, RunCommand("grep -q " + ShellQuote(s[1]) + " " + ShellQuote(SourcePath(s[0]))))
        << s[0];
}
