/*
 * Checks the JSON result document and the values that go into it. Results are written to a scratch
 * folder and read back, both when the write succeeds and when it fails, to show that a failure
 * leaves an earlier document whole and no partial file. The other tests look at run ids, warehouse
 * ranges and the notes on idle types without writing a file.
 */
#include "driver/output/ResultFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(ResultFileTest, ReplacesTheFileOnlyWithAWholeDocument) {
  ScratchDir dir("result_file");
  const std::string path = dir.File("run.json");
  { std::ofstream(path) << "old"; }
  RunResult result;
  result.m_Verdict = "valid";
  result.m_Types[kNewOrder].m_Response.Record(100);
  Diag diag;
  ASSERT_TRUE(WriteResultFile(result, path, &diag)) << diag.m_Text;
  const std::string text = ReadFile(path);
  EXPECT_EQ(ResultJson(result), text);
  EXPECT_EQ(0u, text.find("{\n  \"format\": \"derozev-result\",\n  \"format_version\": 2,"));
  EXPECT_NE(std::string::npos, text.find("[100, 100, 1]")) << "the bucket of the one value";
  EXPECT_FALSE(Exists(path + ".partial"));

  // A folder that is not there: refused with the reason.
  const std::string missing = dir.File("no/such/run.json");
  ASSERT_FALSE(WriteResultFile(result, missing, &diag));
  EXPECT_NE(nullptr, strstr(diag.m_Text, "No such file or directory")) << diag.m_Text;
  EXPECT_FALSE(Exists(missing + ".partial"));

  // A write that fails half-way (the file size limit stands in for a full
  // disk): refused, and the document there before stays whole.
  { std::ofstream(path) << "old"; }
  struct rlimit limit;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &limit));
  // Only the soft limit is lowered; keeping the hard one lets the process raise it again
  // afterwards. The document cannot fit in 64 bytes: its first lines and the one bucket already
  // take more.
  const struct rlimit small = {64, limit.rlim_max};
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
  // WriteResultFile can report.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  // The outcome is kept and checked only after the limit is restored, since a failure message may
  // itself go to a file.
  const bool written = WriteResultFile(result, path, &diag);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ("old", ReadFile(path));
  EXPECT_FALSE(Exists(path + ".partial"));
}

TEST(ResultFileTest, RunIdsAreRandomHex) {
  std::string a, b;
  Diag diag;
  ASSERT_TRUE(NewRunId(&a, &diag)) << diag.m_Text;
  ASSERT_TRUE(NewRunId(&b, &diag)) << diag.m_Text;
  // 32 hex digits hold 128 bits, so two equal ids in a row are practically impossible.
  EXPECT_EQ(32u, a.size());
  EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef")) << a;
  EXPECT_NE(a, b);
}

TEST(ResultFileTest, HomeWarehousesAsRanges) {
  const struct {
    std::vector<uint16_t> m_Warehouses;
    std::vector<std::pair<uint32_t, uint32_t>> m_Ranges;
  } cases[] = {
      {{}, {}},
      {{7}, {{7, 7}}},
      {{1, 2, 3, 4}, {{1, 4}}},
      {{1, 2, 3, 5, 7, 8}, {{1, 3}, {5, 5}, {7, 8}}},
      {{32766, 32767}, {{32766, 32767}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> got;
    // Both ends of a range are inclusive, and a gap starts a new one: 1, 2, 3, 5, 7, 8 give 1-3,
    // 5-5 and 7-8.
    for (const ResultWarehouseRange& r : WarehouseRangesOf(c.m_Warehouses))
      got.emplace_back(r.m_First, r.m_Last);
    EXPECT_EQ(c.m_Ranges, got);
  }
}

TEST(ResultFileTest, ATypeWithoutTransactionsCarriesANote) {
  RunResult result;
  result.m_Types[kNewOrder].m_Completed = 10;
  const std::string text = ResultJson(result);
  size_t notes = 0;
  for (size_t at = 0; (at = text.find("\"note\": \"no transactions\"", at)) != std::string::npos;
       at++)
    notes++;
  // One of the five types has completed transactions, which leaves four notes.
  EXPECT_EQ(4u, notes) << text;
}
