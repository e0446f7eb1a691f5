// Transcripts of the built derozev: what it prints and the status it exits
// with for the edge cases of its command line. None of them reaches a
// database: every run here has no terminals, and the refused ones stop
// before any terminal starts.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// Expected help text, compared character by character: RefusedCommandLines takes it as the whole
// output or as its tail, and AcceptedCommandLinesRun as the text printed before a run. A new
// option, a changed default or a moved line break in the program's help needs the same change
// here, or the rows that end in the usage fail together. The spelling is part of the expectation
// too.
const char kUsage[] =
    "DEROZEV INTERBASE:\n"
    "\n"
    "Parameter (Default)\n"
    "--------------------------------------------------------------\n"
    "-W Number of Warehouses to Load (1)\n"
    "-w Staring Warehouse (1)\n"
    "-T Number of terminals (1)\n"
    "-D Database DEROZEV.GDB\n"
    "-R test run duration, min (150)\n"
    "-r rump-up duration, min (30)\n"
    "-i report interval, sec (30)\n"
    "-a response time graph steps (200)\n"
    "-x response time graph maximum, sec (20)\n"
    "-b think time graph steps (200)\n"
    "-y think time graph maximum, sec (20)\n"
    "\n"
    "Note: Command line switches are case sensitive.\n"
    "\n"
    "Long options:\n"
    "--home-warehouses=FIRST-LAST  home warehouses of the terminals, within 1-W;\n"
    "    -W stays the warehouses of the database\n"
    "--run-ms=N  -R in milliseconds (tests)\n"
    "--rampup-ms=N  -r in milliseconds (tests)\n"
    "--interval-ms=N  -i in milliseconds (tests)\n"
    "--standard  keying and think times, Stock-Level district per terminal,\n"
    "    deferred Delivery, compliance block; -T defaults to the home\n"
    "    warehouses times the terminals per warehouse\n"
    "--terminals-per-warehouse=N  terminals on each home warehouse, 1-10 (10)\n"
    "--delivery-workers=N  threads running the deferred Deliveries, 1-100 (4)\n"
    "--delivery-file=PATH  one JSON line per deferred Delivery (delivery.jsonl)\n"
    "--pace=F  every keying and think time times F, 0 < F <= 1;\n"
    "    for tests only: a run below 1 is not compliant (1)\n"
    "--transaction-log=PATH  one JSON line per recorded transaction\n"
    "--failure-lines=N  at most N failure lines per type and error, then one\n"
    "    line per report interval with the count of the rest (no limit)\n"
    "--result=FILE  write the run's result to FILE as JSON\n"
    "    (schema/derozev-result.schema.json), also after an interrupted run\n"
    "--settled-rampup=PERCENT  end the ramp-up at the first point at which the\n"
    "    last 3 points' MQTh vary by less than PERCENT (0 < PERCENT <= 100);\n"
    "    -r is the longest it takes, the measurement keeps its length (-R minus -r)\n"
    "--start-at=TIME  attach and prepare, then start the run at TIME, UTC as\n"
    "    2026-12-24T22:30:00Z or 2026-12-24T22:30:00.250Z; drivers given the\n"
    "    same TIME share their phases and points (a TIME past is refused)\n"
    "--progress=auto|on|off  a progress line per report interval on standard\n"
    "    error: rate, p90/p99 per type, failures (auto: when it is a terminal)\n"
    "--engine-readings=auto|on|off  the engine's monitoring tables, CPU and\n"
    "    disk at every point, in the result (auto: while a reading costs\n"
    "    under 1% of the interval)\n"
    "--metrics=ADDRESS:PORT  serve the run's figures on GET /metrics\n"
    "    (Prometheus text format, OpenMetrics on its Accept header);\n"
    "    PORT alone listens on 127.0.0.1, 0.0.0.0:PORT on every interface\n"
    "--help  print this text and exit with status 0\n"
    "--acid  run the ACID tests of TPC-C clause 3 on the database (-D, -W)\n"
    "    instead of a run; docs/acid.md\n"
    "--acid-only=NAMES  only these tests, comma-separated: atomicity,\n"
    "    consistency, isolation (all eleven) or isolation-1 .. isolation-11,\n"
    "    durability\n"
    "--acid-run-ms=N  length of the consistency test's run and of the\n"
    "    durability test's run before its kill (10000)\n"
    "--acid-server=PORT  durability through the kit's own server on PORT,\n"
    "    on a copy of the database (needed when -D names a server)\n"
    "--audit-tables=auto|yes|no  whether the audit reads CUSTOMER and STOCK\n"
    "    when every warehouse is driven (auto: when cheap against the interval)\n"
    "--audit-read=FILE  no run: read the audited figures of warehouses 1 to -W\n"
    "    into FILE (schema/derozev-audit-reading.schema.json) and exit\n"
    "--attachments=N  with --standard: the terminals share N attachments, 1-1000;\n"
    "    up to 100000 terminals; the response time includes the queue wait\n"
    "--shutdown-ms=N  after the run's end, how long the terminals may take to\n"
    "    end their transactions before their database calls are\n"
    "    cancelled; a signal after the end cancels them at once, 0-3600000 (30000)\n"
    "--new-order-isolation=WAY  New-Order read-committed, or protected-items: ITEM\n"
    "    reserved for protected read (level 3); default: protected-items\n"
    "    with --standard and --acid, read-committed back to back\n"
    "--delivery-isolation=WAY  Delivery read-committed, or protected-new-orders:\n"
    "    NEW_ORDER reserved for protected write (no phantom);\n"
    "    default: protected-new-orders with --standard and\n"
    "    --acid, read-committed back to back\n"
    "--cpus=LIST  run the driver, and an embedded engine's threads, on these\n"
    "    processors only, as taskset -c names them: 0-3,8 (docs/loading-and-sessions.md)\n"
    "\n"
    "Exit status: 0 run completed, 2 settings refused, 8 an ACID test did not\n"
    "pass (--acid); otherwise the first that applies: 6 audit failed, 129, 130\n"
    "or 143 interrupted by SIGHUP, SIGINT or SIGTERM, 5 every terminal ended\n"
    "early, 4 nothing measured, 3 more than 1% failed transactions, terminals\n"
    "that never attached or more than 1% of the terminals' time without an\n"
    "attachment, 7 a result or side file not written whole.\n";

// The start of a short run without terminals, up to its one point.
const char kEmptyRun[] =
    "Starting terminals ...\n"
    "Entering rump-up period (for 0 minutes) ...\n"
    "Entering measurement interval ...\n"
    "Measurement point 0, time = ";

// Begins with the full stop that closes the line kEmptyRun leaves open after "time = ". The time
// between the two pieces differs from run to run, so the transcript is matched in two parts and
// the value itself is not compared.
const char kReportStart[] =
    ".\nWaiting terminals to shut down...\n"
    "TPC-C Throughput: 0.00 tpmC\n"
    "Transactions (all types) completed during measurement interval: 0\n";

// Runs the built program once through the shell, returns what it printed and stores its exit
// status in *status, which must point to an int. Only the program's path is quoted. The arguments
// are pasted in as they are, so the shell splits them at spaces and "-T0 -r0" arrives as two
// arguments; a row with shell characters such as ; or $ would have to quote them itself.
std::string Derozev(const std::string& arguments, int* status) {
  std::string output;
  *status = RunCommand(ShellQuote(ProgramPath("derozev")) + " " + arguments, &output);
  return output;
}

// Runs each row as its own process and compares output and status exactly. The rows also pin the
// reading order, left to right: "-h -t5" prints the usage twice, once for -h, which reads on, and
// once for -t5, which ends with 255. "-T2 --help -q" exits with 0 because --help ends the reading
// before -q is reached, while "-T2 -q" gives 255. The --help rows are the ones here that succeed;
// they sit in this table because they too end without a run.
TEST(CommandLineTest, RefusedCommandLines) {
  // One character more than the longest path accepted: AcceptedCommandLinesRun passes 199
  // characters after -D and expects a run, while 200 here give the usage and 255. The two lengths
  // mark one limit and have to move together.
  const std::string longPath(200, 'p');
  // Expectations are whole outputs, so a row also proves that nothing else was printed, neither a
  // second message nor the start of a run.
  const struct {
    // One string for the whole command line, split by the shell. Many rows sit just past a limit:
    // 71582 minutes are 4294920000 ms, which still fits 32 unsigned bits, and -R71583 would be
    // 4294980000 ms, which does not. Signs must survive the parsing as well: -T-1 is reported as
    // negative, not as the 4294967295 it would become in 32 bits, which has a row and a message of
    // its own.
    std::string m_Arguments;
    // 255 goes with an unknown switch or a malformed value and 1 with a word that is no switch,
    // both followed by the usage. 2 means the line was readable but its settings were refused,
    // with one line and no usage. 0 is for --help. In "-T 10" the detached 10 is such a word,
    // hence 1 and not 255.
    int m_Status;
    // Normally the complete expected output. A value that starts with "prlimit " is instead the
    // command to put in front of the program, and the loop below then supplies the expected
    // message.
    std::string m_Output;
  } kCases[] = {
      {"", 255, kUsage},
      {"-T 10", 1, std::string("Unrecognized command\n") + kUsage},
      {"data.fdb", 1, std::string("Unrecognized command\n") + kUsage},
      {"-t5", 255, kUsage},
      {"-", 255, kUsage},
      {"-T2 -q", 255, kUsage},
      {"-h -t5", 255, std::string(kUsage) + kUsage},
      {"-D" + longPath, 255, kUsage},
      {"--slice=1-4", 255, kUsage},
      // A value out of the option's form: one line names it, then the usage.
      {"--run-ms=1s", 255, std::string("Option --run-ms: '1s' is not a value of the form N\n") + kUsage},
      {"--result=", 255, std::string("Option --result: '' is not a value of the form FILE\n") + kUsage},
      {"--result", 255, std::string("Option --result: needs a value (--result=FILE)\n") + kUsage},
      {"--progress=sometimes", 255,
       std::string("Option --progress: 'sometimes' is not a value of the form auto|on|off\n") +
           kUsage},
      {"--progress=ON", 255,
       std::string("Option --progress: 'ON' is not a value of the form auto|on|off\n") + kUsage},
      {"--engine-readings=1", 255,
       std::string("Option --engine-readings: '1' is not a value of the form auto|on|off\n") +
           kUsage},
      {"--standard --attachments=abc", 255,
       std::string("Option --attachments: 'abc' is not a value of the form N\n") + kUsage},
      {"--start-at=2027-02-30T00:00:00Z", 255,
       std::string("Option --start-at: '2027-02-30T00:00:00Z' is not a value of the form TIME\n") +
           kUsage},
      {"--metrics=nowhere:9187", 255,
       std::string("Option --metrics: 'nowhere:9187' is not a value of the form ADDRESS:PORT\n") +
           kUsage},
      {"--metrics=127.0.0.1:", 255,
       std::string("Option --metrics: '127.0.0.1:' is not a value of the form ADDRESS:PORT\n") +
           kUsage},
      {"--help", 0, kUsage},
      {"-T2 --help -q", 0, kUsage},
      {"--help=1", 255, std::string("Option --help: takes no value ('1' given)\n") + kUsage},
      {"--cpus=3-1", 255, std::string("Option --cpus: '3-1' is not a value of the form LIST\n") + kUsage},
      {"--cpus=", 255, std::string("Option --cpus: '' is not a value of the form LIST\n") + kUsage},
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --cpus=4095", 2,
       "Settings refused: --cpus: the system does not place the process on processors 4095: "
       "Invalid argument\n"},
      // Refused before the run; a run that went ahead would end at once.
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --result=/nonexistent/r.json", 2,
       "Settings refused: --result: cannot write /nonexistent/r.json: No such file or "
       "directory\n"},
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --result=/tmp", 2,
       "Settings refused: --result: /tmp is a folder\n"},
      {"-W0", 2, "Settings refused: -W: the number of warehouses must be 1 to 32767\n"},
      {"-W32768", 2, "Settings refused: -W: the number of warehouses must be 1 to 32767\n"},
      {"-W65535", 2, "Settings refused: -W: the number of warehouses must be 1 to 32767\n"},
      {"-W2 -w32768", 2,
       "Settings refused: -w: the starting warehouse must be 1 to the number of warehouses\n"},
      {"-T10001", 2, "Settings refused: -T: at most 10000 terminals\n"},
      {"-T4294967295", 2, "Settings refused: -T: at most 10000 terminals\n"},
      {"-T5000000", 2, "Settings refused: -T: at most 10000 terminals\n"},
      {"-a100001", 2, "Settings refused: -a: at most 100000 response time graph steps\n"},
      {"-b4294967295", 2, "Settings refused: -b: at most 100000 think time graph steps\n"},
      {"-R1 -r1", 2, "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {"-R10 -r30", 2, "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {"-R0 -r0", 2, "Settings refused: -r: the ramp-up must be shorter than the test run\n"},
      {"-W8 --home-warehouses=5-9", 2,
       "Settings refused: --home-warehouses: FIRST-LAST must lie within 1 to the number of "
       "warehouses, FIRST not above LAST\n"},
      {"-i0", 2, "Settings refused: -i: the report interval must be 1 to 4294967 seconds\n"},
      {"-iabc", 2, "Settings refused: -i: the report interval must be 1 to 4294967 seconds\n"},
      {"-T-1", 2, "Settings refused: -T: negative value\n"},
      {"-r-5", 2, "Settings refused: -r: negative value\n"},
      {"-y-1", 2, "Settings refused: -y: negative value\n"},
      {"-W2 -w3", 2,
       "Settings refused: -w: the starting warehouse must be 1 to the number of warehouses\n"},
      {"-w0", 2,
       "Settings refused: -w: the starting warehouse must be 1 to the number of warehouses\n"},
      {"-R71583", 2, "Settings refused: -R: the test run duration must be at most 71582 minutes\n"},
      // A standard-paced run places its terminals without wrapping.
      {"--standard -W1 -T11", 2,
       "Settings refused: -T: 11 terminals at 10 to a warehouse from warehouse 1 need "
       "warehouses up to 2, the database has 1\n"},
      {"--standard -W3 --terminals-per-warehouse=5 -T16", 2,
       "Settings refused: -T: 16 terminals at 5 to a warehouse from warehouse 1 need "
       "warehouses up to 4, the database has 3\n"},
      {"--standard -W4 --home-warehouses=2-3 -T21", 2,
       "Settings refused: -T: 21 terminals at 10 to a warehouse from warehouse 2 need "
       "warehouses up to 4, the database has 3\n"},
      {"--standard --terminals-per-warehouse=11", 2,
       "Settings refused: --terminals-per-warehouse: must be 1 to 10, one terminal per "
       "district\n"},
      {"--standard --pace=0", 2,
       "Settings refused: --pace: the factor of keying and think times must be above 0 and at "
       "most 1\n"},
      {"--standard --delivery-workers=0", 2,
       "Settings refused: --delivery-workers: must be 1 to 100\n"},
      {"--standard=1", 255, std::string("Option --standard: takes no value ('1' given)\n") + kUsage},
      // A run does not outlast its length, and what cannot be measured is
      // refused with one line.
      {"-T0 -r0 --run-ms=5000 --interval-ms=100000", 2,
       "Settings refused: -i: the report interval must not be longer than the test run\n"},
      {"-R1 -r0 -i61", 2,
       "Settings refused: -i: the report interval must not be longer than the test run\n"},
      {"-x0", 2, "Settings refused: -x: the response time graph maximum must be 1 to 4294967 "
                 "seconds\n"},
      {"-T0 -r0 --run-ms=-5000", 2, "Settings refused: --run-ms: negative value\n"},
      {"--rampup-ms=-1", 2, "Settings refused: --rampup-ms: negative value\n"},
      {"--interval-ms=-100", 2, "Settings refused: --interval-ms: negative value\n"},
      {"--standard --delivery-workers=-2", 2,
       "Settings refused: --delivery-workers: negative value\n"},
      {"--run-ms=--5", 255, std::string("Option --run-ms: '--5' is not a value of the form N\n") + kUsage},
      // The standard-paced run's options go nowhere without it.
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --delivery-file=x.jsonl", 2,
       "Settings refused: --delivery-file: only with --standard\n"},
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --pace=0.5", 2,
       "Settings refused: --pace: only with --standard\n"},
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --terminals-per-warehouse=2", 2,
       "Settings refused: --terminals-per-warehouse: only with --standard\n"},
      {"-T0 -r0 --run-ms=100 --interval-ms=100 --delivery-workers=2", 2,
       "Settings refused: --delivery-workers: only with --standard\n"},
      {"--pace=1e-3", 255, std::string("Option --pace: '1e-3' is not a value of the form F\n") + kUsage},
      {"--acid=1", 255, std::string("Option --acid: takes no value ('1' given)\n") + kUsage},
      // The ACID tests and the reading mode refuse what they would ignore.
      {"--acid --audit-read=x.json", 2,
       "Settings refused: --audit-read: not with --acid, which would ignore it\n"},
      {"--home-warehouses=1-1 --acid", 2,
       "Settings refused: --home-warehouses: not with --acid, which would ignore it\n"},
      {"-T5 --audit-read=x.json", 2,
       "Settings refused: -T: not with --audit-read, which would ignore it\n"},
      {"--acid --transaction-log=t.jsonl", 2,
       "Settings refused: --transaction-log: not with --acid, which would ignore it\n"},
      {"-W2 --audit-read=x.json --result=r.json", 2,
       "Settings refused: --result: not with --audit-read, which would ignore it\n"},
      {"--audit-read=x.json -R1", 2,
       "Settings refused: -R: not with --audit-read, which would ignore it\n"},
      {"--acid --acid-only=isolation-12", 2,
       "Settings refused: --acid-only: no test named 'isolation-12'\n"},
      {"--acid -Dv.fdb --result=v.fdb", 2, "Settings refused: --result names the database v.fdb\n"},
      {"--acid --acid-run-ms=100", 2,
       "Settings refused: --acid-run-ms: the runs must last 200 to 3600000 ms\n"},
      // The limit counts every process of the user; far below what -T asks.
      {"-T300 -R1 -r0 -i1", 2, "prlimit --nproc=300"},
  };
  // The checks in the loop are EXPECTs, so a failing row is reported and the remaining rows still
  // run.
  for (const auto& c : kCases) {
    int status = 0;
    std::string output;
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test. The real outputs in the table begin with the usage, "Unrecognized", "Option" or
    // "Settings refused", so none of them is taken for a command prefix.
    if (c.m_Output.rfind("prlimit ", 0) == 0) {
      // Built by hand because Derozev() has no room for a prefix before the program. The command
      // becomes prlimit --nproc=300 <program> -T300 and so on, and the limit is inherited by the
      // program that prlimit starts. 300 terminals cannot fit, since the process's first thread
      // counts against the 300 as well.
      status = RunCommand(c.m_Output + " " + ShellQuote(ProgramPath("derozev")) + " " +
                              c.m_Arguments,
                          &output);
      // The message stands here because the row's m_Output is taken up by the command. Both
      // numbers belong to that row: another -T or --nproc value in the table needs this text
      // changed with it.
      EXPECT_EQ("Settings refused: -T: 300 terminals do not fit the process's limit of 300 "
                "threads\n",
                output);
    } else {
      output = Derozev(c.m_Arguments, &status);
      // The first 20 characters are enough to recognise a row and keep the 200-character path out
      // of the failure message. Shorter arguments, the empty one included, are printed whole.
      EXPECT_EQ(c.m_Output, output) << c.m_Arguments.substr(0, 20);
    }
    // Outside the branches, so the row under prlimit has its status checked as well.
    EXPECT_EQ(c.m_Status, status) << c.m_Arguments.substr(0, 20);
  }
}

// Counterpart of the refusals: spellings that must lead to a run. Every row has no terminals and
// --run-ms=100, which also keeps rows with -R1 or -R2x from lasting minutes. The rows show that
// -w2 may come before the -W2 that makes it valid, so the settings are judged after the whole line
// is read, that / introduces a switch as - does, that -h and -H print the usage and carry on, and
// that a bare -D is taken.
TEST(CommandLineTest, AcceptedCommandLinesRun) {
  const struct {
    std::string m_Arguments;
    std::string m_Before;  // printed before the run
  } kCases[] = {
      {"-T0 -R1 -r0 --run-ms=100 --interval-ms=100", ""},
      {"-w2 -W2 -T0 --run-ms=100 -r0 --interval-ms=100", ""},
      {"/T0 /r0 -a0 -x1 -b0 -y0 --run-ms=100 --interval-ms=100", ""},
      // The letters keep their digit rule: -R2x is two minutes.
      {"-T0 -r0 -R2x --interval-ms=100 --run-ms=100", ""},
      {"-h -T0 -r0 --run-ms=100 --interval-ms=100", kUsage},
      {"-T0 -h -r0 --run-ms=100 --interval-ms=100 -H", std::string(kUsage) + kUsage},
      {"-D" + std::string(199, 'p') + " -T0 -r0 --run-ms=100 --interval-ms=100", ""},
      {"-D -T0 -r0 --run-ms=100 --interval-ms=100", ""},
  };
  for (const auto& c : kCases) {
    int status = 0;
    // The full transcript goes into the message of the status check, because a wrong status alone
    // would not tell how far the run came.
    const std::string output = Derozev(c.m_Arguments, &status);
    // Without terminals nothing is measured.
    EXPECT_EQ(4, status) << c.m_Arguments.substr(0, 20) << "\n" << output;
    // The line breaks on both sides make this match the complete line, so a verdict with more text
    // after it does not pass.
    EXPECT_NE(std::string::npos, output.find("\nRun verdict: nothing measured\n"))
        << c.m_Arguments.substr(0, 20);
    // Position 0 means the transcript starts with this text: the usage as often as it was asked
    // for, then directly the run. "-h" and "-H" on one line expect it twice. Any extra output
    // before or between fails the row.
    EXPECT_EQ(0u, output.find(c.m_Before + kEmptyRun)) << c.m_Arguments.substr(0, 20);
    // Searched for at any position, since the length of the point's time before it is not fixed.
    // Finding it shows that the run passed its only point, waited for the terminals and reported
    // zero throughput.
    EXPECT_NE(std::string::npos, output.find(kReportStart)) << c.m_Arguments.substr(0, 20);
  }
}

// Memory limits let the system refuse what the settings ask for; the
// sanitizers reserve more address space than such a limit allows.
#if defined(__SANITIZE_ADDRESS__)
#define KIT_SKIP_UNDER_LIMITS() GTEST_SKIP() << "address space limits and sanitizers do not mix"
#else
// Does nothing, but is still an expression, so the semicolon after the macro is valid in both
// builds. It has to be a macro and not a helper function: GTEST_SKIP returns from the function it
// stands in, and from a helper the test would simply go on.
#define KIT_SKIP_UNDER_LIMITS() (void)0
#endif

// Covers a failure after the settings were accepted: the system refuses a thread while the
// terminals are being started. The run must then stop with one line that names the terminal, and
// must not go on to measure with the few that did start.
TEST(CommandLineTest, ATerminalThatCannotStartStopsTheRun) {
  // First statement of the test, so that a sanitizer build leaves before the limited process is
  // started.
  KIT_SKIP_UNDER_LIMITS();
  // Stacks of 1 GB in 3 GB of address space: only the first few terminal
  // threads can be created. The database does not exist, so those that
  // started end at once.
  std::string output;
  // The limits are set in the shell that then starts the program, which inherits them; after the
  // program they would have no effect. Both count in units of 1024 bytes, so at most three stacks
  // of 1000000 fit into 3000000, far from the 50 asked for. If a limit cannot be set, && keeps the
  // program from running, and the check for its first line fails instead of passing by accident.
  const int status = RunCommand("ulimit -v 3000000 && ulimit -s 1000000 && " +
                                    ShellQuote(ProgramPath("derozev")) +
                                    " -T50 -r0 --run-ms=100 --interval-ms=100 -D/nonexistent/derozev.fdb",
                                &output);
  // The same status as for refused settings, although here the program had already begun to start
  // terminals.
  EXPECT_EQ(2, status) << output;
  // Proves that the stop came from the start of the terminals and not from the check of the
  // settings, which would have printed its refusal first.
  EXPECT_EQ(0u, output.find("Starting terminals ...\n")) << output;
  // Which terminal fails depends on how much address space the program itself takes, so its number
  // is left open and only the total of 50 is fixed.
  EXPECT_TRUE(std::regex_search(
      output, std::regex("\nTerminal [0-9]+ of 50 could not be started, the run is stopped\n")))
      << output;
  // The word is spelled as the program prints it, see kEmptyRun. With any other spelling this
  // check would pass whatever the run did.
  EXPECT_EQ(std::string::npos, output.find("rump-up")) << output;
  // No report either: a run that was stopped at its start must not show a throughput figure.
  EXPECT_EQ(std::string::npos, output.find("TPC-C Throughput")) << output;
}

}  // namespace
