// Both programs against outputs that would destroy the user's own files: an
// output naming the database or another output, a link planted at the output
// or beside it pointing at a root-owned decoy that stands in for a system
// file, a FIFO and a device node. Each is refused before anything runs, or
// written around, and the decoy, the database and the special files stay as
// they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

const char kDecoy[] = "a system file\n";
const char kDatabase[] = "stands in for a database\n";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// text with every "@" replaced by dir.
std::string InDir(const std::string& text, const std::string& dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir : std::string(1, c);
  return out;
}

mode_t TypeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

TEST(OutputSafetyTest, OutputsNeverDestroyTheDatabaseOrAFileElsewhere) {
  const struct {
    const char* m_Program;
    const char* m_Args;    // "@" stands for the scratch folder
    int m_Status;          // -1: not compared
    const char* m_Output;  // the refusal line; null: the result p.json is written
  } cases[] = {
      // An output that is the database, or one output that is another.
      {"derozev", "-D@/v.fdb --result=@/v.fdb", 2,
       "Settings refused: --result names the database @/v.fdb\n"},
      {"derozev", "-D@/v.fdb --transaction-log=@/v.fdb", 2,
       "Settings refused: --transaction-log names the database @/v.fdb\n"},
      {"derozev", "--standard -D@/v.fdb --delivery-file=@/v.fdb", 2,
       "Settings refused: --delivery-file names the database @/v.fdb\n"},
      {"derozev", "-D@/v.fdb --result=@/hard.fdb", 2,
       "Settings refused: --result names the database @/hard.fdb\n"},
      {"derozev", "-D@/v.fdb --result=@/db-link.fdb", 2,
       "Settings refused: --result names the database @/db-link.fdb\n"},
      {"derozev", "-Dlocalhost/1:@/v.fdb --result=@/./v.fdb", 2,
       "Settings refused: --result names the database @/./v.fdb\n"},
      {"derozev", "-D@/v.fdb --result=@/p.json --transaction-log=@/./p.json", 2,
       "Settings refused: --result and --transaction-log name the same file @/./p.json\n"},
      {"derozev", "--standard -D@/v.fdb --transaction-log=@/d.jsonl --delivery-file=@/d.jsonl",
       2, "Settings refused: --transaction-log and --delivery-file name the same file @/d.jsonl\n"},
      {"quarfill", "-W1 -D@/v.fdb --result=@/v.fdb", 1,
       "Invalid result file: --result names the database @/v.fdb\n"},
      // Links at the output: refused, the decoy untouched.
      {"derozev", "-D@/v.fdb --result=@/link.json", 2,
       "Settings refused: --result: @/link.json is a symbolic link\n"},
      {"derozev", "-D@/v.fdb --transaction-log=@/link.json", 2,
       "Settings refused: --transaction-log: @/link.json is a symbolic link\n"},
      // (Refused before the transaction log is made or emptied.)
      {"derozev", "-D@/v.fdb --transaction-log=@/decoy --result=@/fifo", 2,
       "Settings refused: --result: @/fifo is a FIFO\n"},
      {"derozev", "--standard -D@/v.fdb --delivery-file=@/link.json", 2,
       "Settings refused: --delivery-file: @/link.json is a symbolic link\n"},
      {"quarfill", "-W1 -D@/v.fdb --result=@/link.json", 1,
       "Invalid result file: @/link.json is a symbolic link\n"},
      // A link planted beside the output, where the old write went first:
      // never opened.
      // (The database is no database: the run ends early, the load fails,
      // and each writes its result.)
      {"derozev", "-D@/v.fdb -R1 -r0 --result=@/p.json", -1, nullptr},
      {"quarfill", "-W1 -c1 -titem -D@/v.fdb --result=@/p.json", 1, nullptr},
      // A FIFO and a device node are never replaced by a file, nor hang the
      // program.
      {"derozev", "-D@/v.fdb --result=@/fifo", 2, "Settings refused: --result: @/fifo is a FIFO\n"},
      {"derozev", "-D@/v.fdb --transaction-log=@/fifo", 2,
       "Settings refused: --transaction-log: @/fifo is a FIFO\n"},
      {"derozev", "-D@/v.fdb --result=@/full", 2,
       "Settings refused: --result: @/full is a device\n"},
      {"quarfill", "-W1 -D@/v.fdb --result=@/fifo", 1, "Invalid result file: @/fifo is a FIFO\n"},
  };
  const bool root = geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_Program) + " " + c.m_Args);
    ScratchDir dir("output-safety");
    const std::string& d = dir.Path();
    { std::ofstream(d + "/decoy") << kDecoy; }
    chmod((d + "/decoy").c_str(), 0644);
    { std::ofstream(d + "/v.fdb") << kDatabase; }
    ASSERT_EQ(0, link((d + "/v.fdb").c_str(), (d + "/hard.fdb").c_str()));
    ASSERT_EQ(0, symlink((d + "/v.fdb").c_str(), (d + "/db-link.fdb").c_str()));
    for (const char* planted : {"link.json", "p.json.partial", "p.json.partial-0"})
      ASSERT_EQ(0, symlink((d + "/decoy").c_str(), (d + "/" + planted).c_str()));
    ASSERT_EQ(0, mkfifo((d + "/fifo").c_str(), 0644));
    // The machine's /dev/full, made in the scratch folder (root only).
    const bool device = root && mknod((d + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    if (std::string(c.m_Args).find("@/full") != std::string::npos && !device) continue;

    std::string output;
    const int status = RunCommand(
        "timeout 60 " + ShellQuote(ProgramPath(c.m_Program)) + " " + InDir(c.m_Args, d), &output);
    if (c.m_Status != -1) {
      EXPECT_EQ(c.m_Status, status) << output;
    }
    if (c.m_Output != nullptr) {
      EXPECT_EQ(InDir(c.m_Output, d), output);
    } else {
      EXPECT_EQ(static_cast<mode_t>(S_IFREG), TypeOf(d + "/p.json")) << output;
    }
    EXPECT_EQ(kDecoy, ReadAll(d + "/decoy"));
    EXPECT_EQ(kDatabase, ReadAll(d + "/v.fdb"));
    EXPECT_EQ(static_cast<mode_t>(S_IFIFO), TypeOf(d + "/fifo"));
    if (device) {
      EXPECT_EQ(static_cast<mode_t>(S_IFCHR), TypeOf(d + "/full"));
    }
    for (const char* planted : {"link.json", "p.json.partial", "p.json.partial-0", "db-link.fdb"})
      EXPECT_EQ(static_cast<mode_t>(S_IFLNK), TypeOf(d + "/" + planted)) << planted;
    // Nothing of a write stays behind.
    std::string left;
    RunCommand("cd " + ShellQuote(d) + " && ls | grep 'partial-[0-9]*-' || true", &left);
    EXPECT_EQ("", left);
  }
}
