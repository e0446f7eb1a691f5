// The transaction log's file handling.
#include "driver/output/TransactionLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A second Open closes the first file, with every line written to it, rather
// than leaving it open and unflushed.
TEST(TransactionLogTest, OpeningAgainClosesTheFirstFileWhole) {
  ScratchDir dir("transaction-log");
  TransactionLog log;
  Diag diag;
  ASSERT_TRUE(log.Open(dir.File("first.jsonl"), &diag)) << diag.m_Text;
  TransactionRecord record;
  record.m_Type = kPayment;
  record.m_Warehouse = 3;
  log.Write(record, true);
  ASSERT_TRUE(log.Open(dir.File("second.jsonl"), &diag)) << diag.m_Text;
  EXPECT_NE(std::string::npos,
            Contents(dir.File("first.jsonl")).find("\"warehouse\":3,\"type\":\"payment\""));
  EXPECT_TRUE(log.Close(&diag)) << diag.m_Text;
}

TEST(TransactionLogTest, AFileThatCannotBeCreatedIsRefusedWithItsReason) {
  TransactionLog log;
  Diag diag;
  EXPECT_FALSE(log.Open("/nonexistent-folder/log.jsonl", &diag));
  EXPECT_EQ(std::string("Settings refused: --transaction-log: cannot create "
                        "/nonexistent-folder/log.jsonl: No such file or directory\n"),
            diag.m_Text);
}

}  // namespace
