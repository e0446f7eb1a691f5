// AcidRun: derozev --acid, the ACID tests of TPC-C clause 3 as a mode of the
// driver: atomicity (driver/acid/Atomicity.h), the eleven isolation tests
// (driver/acid/Isolation.h), consistency (driver/acid/Consistency.h) and
// durability (driver/acid/Durability.h), in that order, on the loaded
// database of -D with the -W warehouses. One console line per test with its
// verdict, then the overall verdict; with --result the document of
// schema/derozev-acid.schema.json. The tests commit only ordinary
// transactions of the benchmark and leave the database consistent and fit
// for a run.
//
// Exit status: 0 when every test chosen passed, kAcidFailed (8) when one did
// not (failed, could not be carried out, or durability not protected against
// power loss), 2 when the settings or the database are refused, 7 when every
// test passed but the result file could not be written, 130 or 143 when
// SIGINT or SIGTERM stopped the tests (driver/acid/AcidStop.h): the test that
// ran ends early, the rest do not run, the result file is still written.
//
// Main thread, before any other thread of the driver exists.
#ifndef TPCC_DRIVER_ACID_ACID_RUN_H_
#define TPCC_DRIVER_ACID_ACID_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/acid/AcidOutcome.h"

constexpr int kAcidFailed = 8;

// The tests in the order they run: "atomicity", "isolation-1" ..
// "isolation-11", "consistency", "durability".
std::vector<std::string> AcidTestNames();

// The tests --acid-only=names picks, in running order ("isolation" stands
// for all eleven); false with the unknown name in *unknown.
bool ChooseAcidTests(const std::string& names, std::vector<std::string>* chosen,
                     std::string* unknown);

// One console line of a test, without its line feed.
std::string AcidLine(const AcidOutcome& outcome);

// What the command line asks of the tests (--acid with -D, -W, --result,
// --acid-only, --acid-run-ms and --acid-server).
struct AcidSettings {
  std::string m_Database;
  int64_t m_Warehouses = 1;
  std::string m_ResultPath;  // empty: no result file
  std::string m_Only;        // empty: every test
  int64_t m_RunMs = 10000;
  // The arguments of a run given with --acid (Config::m_AcidRunSettings),
  // which the consistency test's run takes.
  std::vector<std::string> m_RunSettings;
  // --acid-server=PORT: the durability test through the kit's own server on
  // this port, on a copy; 0: embedded, on the database itself.
  int64_t m_ServerPort = 0;
  // The rules the tests run the transactions by (--new-order-isolation).
  ProfileRules m_Rules = StandardRules();
  std::vector<std::string> m_CommandLine;  // as recorded, for the result
  // Puts the driver's signal handlers back after the client library's
  // start-up (its first attachment) installed its own; may be null.
  void (*m_KeepSignals)() = nullptr;
};

// Runs the tests settings ask for. Returns the exit status.
int RunAcid(const AcidSettings& settings);

#endif  // TPCC_DRIVER_ACID_ACID_RUN_H_
