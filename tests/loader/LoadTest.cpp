// Tiny-scale loads into fresh embedded databases: every row against the
// generators, warehouse ranges and table groups, and the faults a load meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "loader/CLoadRequest.h"
#include "loader/LoaderStatus.h"
#include "loader/LoaderThread.h"
#include "loader/StoreRequests.h"
#include "tests/loader/ExpectedRows.h"
#include "tests/support/TestSupport.h"
#include "common/db/TransactionParameters.h"

namespace {

int Load(const std::string& db, const std::string& args, std::string* output) {
  return RunCommand(ShellQuote(ProgramPath("quarfill")) + " -c1 " + args + " -D" + ShellQuote(db),
                    output);
}

// Builds the keys and indexes of a loaded database, as after every load.
bool Finish(const std::string& db) {
  std::string output;
  const int status = RunCommand("bash " + ShellQuote(SourcePath("database/finish.sh")) + " " +
                                    ShellQuote(db),
                                &output);
  EXPECT_EQ(0, status) << output;
  return status == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Rows(const std::string& db, LoadedTable table) {
  return Lines(IsqlQuery(db, RowQuery(table)));
}

long long Count(const std::string& db, const std::string& from) {
  return IsqlScalar(db, "select count(*) from " + from + ";");
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A UTC timestamp literal.
std::string Timestamp(time_t t) {
  char text[32];
  tm parts;
  gmtime_r(&t, &parts);
  strftime(text, sizeof(text), "'%Y-%m-%d %H:%M:%S'", &parts);
  return text;
}

// Every row of every table, timestamps included, to tell whether a database changed.
std::string Dump(const std::string& db) {
  static const char* const kTables[] = {
      "item order by i_id",
      "warehouse order by w_id",
      "district order by d_w_id, d_id",
      "stock order by s_w_id, s_i_id",
      "customer order by c_w_id, c_d_id, c_id",
      "history order by h_w_id, h_d_id, h_c_id",
      "orders order by o_w_id, o_d_id, o_id",
      "new_order order by no_w_id, no_d_id, no_o_id",
      "order_line order by ol_w_id, ol_d_id, ol_o_id, ol_number"};
  std::string dump;
  for (const char* table : kTables) dump += IsqlQuery(db, std::string("select * from ") + table + ";");
  return dump;
}

// FNV-1a (64 bits) of every row of every table, in RowQuery's form and order.
uint64_t RowsDigest(const std::string& db) {
  uint64_t digest = 14695981039346656037ull;
  for (int t = 0; t < kLoadedTables; t++) {
    for (const std::string& row : Rows(db, static_cast<LoadedTable>(t))) {
      for (unsigned char c : row + "\n") digest = (digest ^ c) * 1099511628211ull;
    }
  }
  return digest;
}

// The expected rows come from the shared generators, so a change in them would
// move both sides; the digests pin the rows as the loader wrote them before
// its generators were made faster: its output stays byte for byte the same.
TEST(TinyLoadTest, RowsAreThoseOfTheGenerators) {
  const struct {
    const char* m_Args;
    int m_Start;
    int m_End;
    uint64_t m_Digest;
  } cases[] = {{"-W2", 1, 2, 2031206257812341884ull}, {"-s2 -W3", 2, 3, 12109306213555467464ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Args);
    ScratchDir dir("tinyload");
    const std::string db = dir.File("tiny.fdb");
    ASSERT_TRUE(CreateDatabase(db));
    std::string output;
    const time_t before = time(nullptr) - 1;
    ASSERT_EQ(0, Load(db, c.m_Args, &output)) << output;
    const time_t after = time(nullptr) + 1;
    EXPECT_EQ(0u, output.find("*** Scaled Down Database ***\nTPC-C load started for " +
                              std::to_string(c.m_End) + " warehouses.\n"))
        << output;
    EXPECT_TRUE(Contains(output, "\nTPC-C load completed successfully in ")) << output;
    // No table reaches the default batch size.
    EXPECT_FALSE(Contains(output, "->Loaded")) << output;

    const ExpectedRows expected = ExpectedTinyLoad(c.m_Start, c.m_End);
    for (int t = 0; t < kLoadedTables; t++) {
      const LoadedTable table = static_cast<LoadedTable>(t);
      SCOPED_TRACE(TableName(table));
      const std::vector<std::string> rows = Rows(db, table);
      ASSERT_EQ(expected.m_Rows[t].size(), rows.size());
      for (size_t r = 0; r < rows.size(); r++) ASSERT_EQ(expected.m_Rows[t][r], rows[r]) << r;
    }
    EXPECT_EQ(c.m_Digest, RowsDigest(db));
    const std::string window =
        " not between " + Timestamp(before) + " and " + Timestamp(after);
    EXPECT_EQ(0, Count(db, "customer where c_since" + window));
    EXPECT_EQ(0, Count(db, "history where h_date" + window));
    EXPECT_EQ(0, Count(db, "orders where o_entry_d" + window));
  }
}

TEST(TinyLoadTest, GroupsLoadedApartGiveTheSameRows) {
  ScratchDir dir("tinygroups");
  const std::string together = dir.File("together.fdb");
  const std::string apart = dir.File("apart.fdb");
  ASSERT_TRUE(CreateDatabase(together));
  ASSERT_TRUE(CreateDatabase(apart));
  std::string output;
  ASSERT_EQ(0, Load(together, "-W1", &output)) << output;

  ASSERT_EQ(0, Load(apart, "-W1 -torders -titem", &output)) << output;
  // Groups start in their fixed order, whatever the order of the switches.
  const std::string item = "\nStarting loader threads for: item\n";
  const std::string orders = "Starting loader threads for: orders\n";
  ASSERT_TRUE(Contains(output, item + orders)) << output;
  EXPECT_FALSE(Contains(output, "threads for: warehouse")) << output;
  EXPECT_FALSE(Contains(output, "threads for: customer")) << output;
  EXPECT_EQ(100, Count(apart, "item"));
  EXPECT_EQ(300, Count(apart, "orders"));
  EXPECT_EQ(0, Count(apart, "warehouse"));
  EXPECT_EQ(0, Count(apart, "stock"));
  EXPECT_EQ(0, Count(apart, "customer"));

  ASSERT_EQ(0, Load(apart, "-W1 -tcustomer", &output)) << output;
  ASSERT_EQ(0, Load(apart, "-W1 -twarehouse", &output)) << output;
  for (int t = 0; t < kLoadedTables; t++) {
    const LoadedTable table = static_cast<LoadedTable>(t);
    SCOPED_TRACE(TableName(table));
    const std::vector<std::string> rows = Rows(apart, table);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(Rows(together, table), rows);
  }
}

TEST(TinyLoadTest, NoWarehouseInRangeLoadsItemsOnly) {
  for (const char* args : {"-W0", "-s3 -W2"}) {
    SCOPED_TRACE(args);
    ScratchDir dir("tinyitems");
    const std::string db = dir.File("items.fdb");
    ASSERT_TRUE(CreateDatabase(db));
    std::string output;
    ASSERT_EQ(0, Load(db, args, &output)) << output;
    for (const char* line :
         {"Loading warehouse table...\nFinished loading warehouse table.\n"
          "Loading stock table...\nFinished loading stock table.\n"
          "Loading district table...\nFinished loading district table.\n",
          "Finished loading customer and history tables.\n", "Finished loading orders.\n",
          "\nTPC-C load completed successfully in "}) {
      EXPECT_TRUE(Contains(output, line)) << line << "\n" << output;
    }
    EXPECT_EQ(100, Count(db, "item"));
    for (const char* table : {"warehouse", "stock", "district", "customer", "history", "orders",
                              "new_order", "order_line"}) {
      EXPECT_EQ(0, Count(db, table)) << table;
    }
  }
}

TEST(LoadFaultTest, UnreachableDatabase) {
  ScratchDir dir("unreachable");
  const struct {
    std::string m_Database;
    const char* m_Message;
  } cases[] = {
      {dir.File("missing.fdb"), "I/O error"},
      // Nothing listens on this port: no server is running.
      {"localhost/3059:" + dir.File("missing.fdb"), "Unable to complete network request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Database);
    std::string output;
    const int status = RunCommand(ShellQuote(ProgramPath("quarfill")) + " -c1 -W1 -Psecret -D" +
                                      ShellQuote(c.m_Database),
                                  &output);
    EXPECT_EQ(1, status) << output;
    EXPECT_TRUE(Contains(output, c.m_Message)) << output;
    for (const char* group : {"item", "warehouse", "customer", "orders"}) {
      EXPECT_TRUE(Contains(output, std::string("Error, loading failed for: ") + group + "\n"))
          << output;
    }
    EXPECT_TRUE(Contains(output, "\nTPC-C load failed in ")) << output;
    EXPECT_FALSE(Contains(output, "successfully")) << output;
    EXPECT_FALSE(Contains(output, "secret")) << output;
  }
}

// The tables of the benchmark schema without its procedures (which would hold
// on to the tables a case drops or adds a trigger to), then sql.
void CreateBareSchema(const std::string& db, const std::string& sql) {
  ASSERT_EQ(0, RunCommand("echo \"create database '" + db + "';\" | isql-fb -q -b && " +
                          "isql-fb -q -b -i " + ShellQuote(SourcePath("database/schema.sql")) +
                          " " + ShellQuote(db)));
  if (!sql.empty()) IsqlQuery(db, sql);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// A trigger that refuses the rows of table for which condition holds.
std::string Refuse(const std::string& table, const std::string& condition) {
  return "create exception e_refused 'row refused by the test'; commit;\n"
         "set term ^ ;\n"
         "create trigger t_refuse for " + table + " before insert as begin if (" + condition +
         ") then exception e_refused; end^\n"
         "set term ; ^\n"
         "commit;";
}

// A group stops at its first failed row with one message, and commits nothing
// past its last batch point: the tables of the group hold the rows up to it.
TEST(LoadFaultTest, AGroupStopsAtItsFirstFailedRow) {
  const struct {
    const char* m_Name;
    std::string m_Sql;      // run on the bare schema
    const char* m_Args;     // normal scale unless -c1
    long m_FileLimit;       // bytes the database file may grow by; 0: no limit
    const char* m_Message;  // the engine's message, printed once
    const char* m_Table;    // the table whose row failed
    const char* m_Counts;   // the rows of the group's tables afterwards
    const char* m_Expected;
  } cases[] = {
      {"missing table", "drop table stock; commit;", "-c1 -W1 -twarehouse", 0,
       "table STOCK is not defined", "stock",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from district) "
       "from rdb$database;", "0 0"},
      {"refused stock row", Refuse("stock", "new.s_w_id = 2"), "-c1 -W2 -twarehouse", 0,
       "row refused by the test", "stock",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from stock) || ' ' || "
       "(select count(*) from district) from rdb$database;", "0 0 0"},
      // The warehouse row and 42 stock rows are committed at the batch point
      // of stock row 42; rows 43 to 47 and the districts never are.
      {"refused stock row after batch points", Refuse("stock", "new.s_i_id = 48"),
       "-c1 -W1 -twarehouse -b7", 0, "row refused by the test", "stock",
       "select (select count(*) from warehouse) || ' ' || (select count(*) from stock) || ' ' || "
       "(select count(*) from district) from rdb$database;", "1 42 0"},
      {"refused history row", Refuse("history", "new.h_c_id = 3"), "-c1 -W2 -tcustomer", 0,
       "row refused by the test", "history",
       "select (select count(*) from customer) || ' ' || (select count(*) from history) "
       "from rdb$database;", "0 0"},
      {"refused order lines", Refuse("order_line", "new.ol_number = 1"), "-c1 -W1 -torders", 0,
       "row refused by the test", "order_line",
       "select (select count(*) from orders) || ' ' || (select count(*) from new_order) || ' ' || "
       "(select count(*) from order_line) from rdb$database;", "0 0 0"},
      // A full disk, shown by a file size limit: STOCK stops at its first
      // failed write; what is committed ends at a batch point.
      {"full disk", "", "-W1 -twarehouse -b5000", 4 << 20, "File too large", "stock",
       "select (select count(*) from warehouse) || ' ' || mod((select count(*) from stock), 5000) "
       "|| ' ' || (select count(*) from district) from rdb$database;", "1 0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Name);
    ScratchDir dir("firstfault");
    const std::string db = dir.File("fault.fdb");
    CreateBareSchema(db, c.m_Sql);
    std::string command = ShellQuote(ProgramPath("quarfill")) + " " + c.m_Args + " -D" +
                          ShellQuote(db);
    if (c.m_FileLimit != 0) {
      // Ignoring SIGXFSZ turns a write past the limit into an error (EFBIG).
      command = "bash -c " + ShellQuote("trap '' XFSZ; ulimit -f $(( ($(stat -c%s " +
                                        ShellQuote(db) + ") + " +
                                        std::to_string(c.m_FileLimit) + ") / 512 )); exec " +
                                        command);
    }
    std::string output;
    EXPECT_EQ(1, RunCommand(command, &output)) << output;
    EXPECT_EQ(1u, Occurrences(output, c.m_Message)) << output;
    EXPECT_EQ(1u, Occurrences(output, std::string(" of ") + c.m_Table +
                                          " failed; the group stops.\n")) << output;
    EXPECT_TRUE(Contains(output, "Error, loading failed for: ")) << output;
    EXPECT_EQ(std::vector<std::string>{c.m_Expected}, Lines(IsqlQuery(db, c.m_Counts)));
  }
}

// A commit the engine refuses at the end of a group (a commit trigger that
// raises an exception) is printed as the engine says it, the detach refused
// beside the open transaction too, and the load fails with status 1: the
// transaction is rolled back and the attachment let go before the process
// ends (left open, the embedded engine crashed at the exit).
TEST(LoadFaultTest, ARefusedCommitFailsTheLoad) {
  ScratchDir dir("refusedcommit");
  const std::string db = dir.File("commit.fdb");
  CreateBareSchema(db,
                   "create exception e_commit 'commit refused by the test'; commit;\n"
                   "set term ^ ;\n"
                   "create trigger t_commit on transaction commit as begin "
                   "if (exists(select 1 from warehouse)) then exception e_commit; end^\n"
                   "set term ; ^\n"
                   "commit;");
  std::string output;
  EXPECT_EQ(1, RunCommand(ShellQuote(ProgramPath("quarfill")) + " -c1 -W1 -twarehouse -b100000 -D" +
                              ShellQuote(db),
                          &output))
      << output;
  EXPECT_EQ(1u, Occurrences(output, "commit refused by the test")) << output;
  EXPECT_EQ(1u, Occurrences(output, "cannot disconnect database with open transactions")) << output;
  EXPECT_TRUE(Contains(output, "Error, loading failed for: warehouse\n")) << output;
  EXPECT_EQ(0, IsqlScalar(db, "select count(*) from warehouse;"));
}

// Tables that hold rows of the chosen warehouses (a rerun before finish.sh,
// or a second load into a finished database) make the load refuse before it
// stores anything; other warehouses load.
TEST(LoadFaultTest, RowsOfTheChosenWarehousesRefuseTheLoad) {
  const struct {
    const char* m_First;   // loaded first
    bool m_Finish;         // finish.sh after the first load
    const char* m_Second;  // loaded next
    int m_Last;            // its last warehouse
    const char* m_Line;    // the refusal; empty: the second load goes in
  } cases[] = {
      {"-W1", false, "-W1", 1, "Error, table ITEM already holds items 1 to 100: nothing was loaded.\n"},
      {"-W1", true, "-W1", 1, "Error, table ITEM already holds items 1 to 100: nothing was loaded.\n"},
      {"-W3 -tcustomer", false, "-s2 -W4 -tcustomer", 4,
       "Error, table CUSTOMER already holds rows of warehouses 2 to 3: nothing was loaded.\n"},
      {"-W1 -tcustomer -torders", false, "-W1 -torders", 1,
       "Error, table ORDERS already holds rows of warehouses 1 to 1: nothing was loaded.\n"},
      {"-W1 -twarehouse", false, "-s2 -W2 -twarehouse", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_First) + " then " + c.m_Second);
    ScratchDir dir("refuse");
    const std::string db = dir.File("refuse.fdb");
    ASSERT_TRUE(CreateDatabase(db));
    std::string output;
    ASSERT_EQ(0, Load(db, c.m_First, &output)) << output;
    if (c.m_Finish) {
      ASSERT_TRUE(Finish(db));
    }
    const std::string before = Dump(db);
    const int status = Load(db, c.m_Second, &output);
    if (*c.m_Line == '\0') {
      EXPECT_EQ(0, status) << output;
      continue;
    }
    EXPECT_EQ(1, status) << output;
    EXPECT_EQ("*** Scaled Down Database ***\nTPC-C load started for " +
                  std::to_string(c.m_Last) + " warehouses.\n" + c.m_Line,
              output);
    EXPECT_EQ(before, Dump(db));
  }
}

TEST(LoadFaultTest, RollbackKeepsRowsOfPassedBatchPoints) {
  ScratchDir dir("batchpoints");
  const std::string db = dir.File("batch.fdb");
  CreateBareSchema(db, Refuse("customer", "new.c_w_id = 2"));

  // Warehouse 1 goes in; the first customer of warehouse 2 fails the group.
  // A commit-retaining every 7 rows of either table commits all that was
  // stored before it: the last one came at history row 294.
  std::string output;
  EXPECT_EQ(1, Load(db, "-W2 -tcustomer -b7", &output));
  EXPECT_TRUE(Contains(output, "->Loaded 7 rows into customer in ")) << output;
  EXPECT_TRUE(Contains(output, "- Total = 294 (")) << output;
  EXPECT_EQ(300, Count(db, "customer where c_w_id = 1"));
  EXPECT_EQ(294, Count(db, "history where h_w_id = 1"));
  EXPECT_EQ(0, Count(db, "customer where c_w_id = 2"));
  // The C_LOAD marker would have come after the last batch point.
  EXPECT_EQ(0, Count(db, "customer where c_first = 'C_LOAD = 123'"));
}

// A killed load keeps the lines it printed into a file: the console is line
// buffered, so the file never ends inside a line and shows the first lines
// long before a block of output has gathered.
TEST(LoadFaultTest, AKilledLoadKeepsItsLog) {
  ScratchDir dir("killed");
  const std::string db = dir.File("killed.fdb");
  ASSERT_TRUE(CreateDatabase(db));
  const std::string log = dir.File("load.log");
  const std::string script =
      // Killed below: a lock folder of its own, as for any engine killed mid-work.
      "FIREBIRD_LOCK=" + ShellQuote(dir.File("killed-engine-lock")) + " " +
      ShellQuote(ProgramPath("quarfill")) + " -W1 -D" + ShellQuote(db) + " >" + ShellQuote(log) +
      " 2>&1 & pid=$!; "
      "for i in $(seq 1000); do grep -q 'Loading item table' " + ShellQuote(log) +
      " && break; sleep 0.01; done; kill -9 $pid; wait $pid 2>/dev/null; cat " + ShellQuote(log);
  std::string output;
  RunCommand("bash -c " + ShellQuote(script), &output);
  EXPECT_EQ(0u, output.find("TPC-C load started for 1 warehouses.\n")) << output;
  EXPECT_TRUE(Contains(output, "Loading item table...\n")) << output;
  EXPECT_LT(output.size(), 4096u) << output;
  ASSERT_FALSE(output.empty());
  EXPECT_EQ('\n', output.back()) << output;
}

// A load in parts stores exactly the rows of a load with one thread per group.
TEST(TinyLoadTest, PartsGiveTheRowsOfOneThreadPerGroup) {
  ScratchDir dir("parts");
  const std::string whole = dir.File("whole.fdb");
  ASSERT_TRUE(CreateDatabase(whole));
  std::string output;
  ASSERT_EQ(0, Load(whole, "-W4", &output)) << output;
  for (const char* args : {"-W4 --parts=3", "-s1 -W4 --parts=4 -b7", "-W4 --parts=9"}) {
    SCOPED_TRACE(args);
    const std::string parts = dir.File("parts.fdb");
    RunCommand("rm -f " + ShellQuote(parts));
    ASSERT_TRUE(CreateDatabase(parts));
    ASSERT_EQ(0, Load(parts, args, &output)) << output;
    for (int t = 0; t < kLoadedTables; t++) {
      const LoadedTable table = static_cast<LoadedTable>(t);
      SCOPED_TRACE(TableName(table));
      EXPECT_EQ(Rows(whole, table), Rows(parts, table));
    }
    EXPECT_EQ(1, Count(parts, "customer where c_first = 'C_LOAD = 123'"));
  }
}

// The C_LOAD update, run in this process: SQL code 0 when it changed
// customer 1 of district 1 of warehouse 1, 100 when there is none.
TEST(CLoadUpdateTest, FindsTheFirstCustomerOrNone) {
  ScratchDir dir("cload");
  const std::string db = dir.File("cload.fdb");
  ASSERT_TRUE(CreateDatabase(db));
  std::string output;
  ASSERT_EQ(0, Load(db, "-W1 -tcustomer", &output)) << output;

  ISC_STATUS_ARRAY status = {0};
  isc_db_handle attachment = 0;
  isc_tr_handle transaction = 0;
  ASSERT_EQ(0, isc_attach_database(status, 0, db.c_str(), &attachment, 0, nullptr));
  ASSERT_EQ(0, isc_start_transaction(status, &transaction, 1, &attachment, kLoaderWrite.m_Length,
                                     kLoaderWrite.m_Bytes));
  EXPECT_EQ(1, CLoadUpdate.Run(status, &attachment, &transaction, "C_LOAD = 7"));
  EXPECT_EQ(0, SQLCODE);
  ASSERT_EQ(0, isc_dsql_execute_immediate(status, &attachment, &transaction, 0,
                                          "delete from customer where c_first = 'C_LOAD = 7'",
                                          3, nullptr));
  EXPECT_EQ(1, CLoadUpdate.Run(status, &attachment, &transaction, "C_LOAD = 8"));
  EXPECT_EQ(100, SQLCODE);
  EXPECT_EQ(0, FailuresReported());
  isc_rollback_transaction(status, &transaction);
  isc_detach_database(status, &attachment);
}

// A customer row still waiting in its message is sent before the C_LOAD
// update looks for it.
TEST(CLoadUpdateTest, SeesTheRowsStillInAMessage) {
  ScratchDir dir("cload-pending");
  const std::string db = dir.File("pending.fdb");
  ASSERT_TRUE(CreateDatabase(db));
  ISC_STATUS_ARRAY status = {0};
  isc_db_handle attachment = 0;
  isc_tr_handle transaction = 0;
  ASSERT_EQ(0, isc_attach_database(status, 0, db.c_str(), &attachment, 0, nullptr));
  ASSERT_EQ(0, isc_start_transaction(status, &transaction, 1, &attachment, kLoaderWrite.m_Length,
                                     kLoaderWrite.m_Bytes));
  CustomerStore.SetNumber(kCId, 1);
  CustomerStore.SetNumber(kCDId, 1);
  CustomerStore.SetNumber(kCWId, 1);
  ASSERT_EQ(1, CustomerStore.Store(status, &attachment, &transaction));
  ASSERT_EQ(1, CustomerStore.PendingRows());
  EXPECT_EQ(1, CLoadUpdate.Run(status, &attachment, &transaction, "C_LOAD = 9"));
  EXPECT_EQ(0, SQLCODE);
  EXPECT_EQ(0, CustomerStore.PendingRows());
  EXPECT_TRUE(EndStoreRequests(status));
  isc_rollback_transaction(status, &transaction);
  isc_detach_database(status, &attachment);
}

}  // namespace
