// The one way outputs are written (common/OutputFile.h) and the names of
// databases reached through a server (common/OutputPaths.h).
#include "common/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/OutputPaths.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, just as an empty
// file does, so existence has to be tested in another way.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(OutputPathsTest, ServerNamesAndTheirPaths) {
  // A leading slash makes a local path even with a colon in it. The port is cut from the host but
  // IPv6 brackets stay, so [::1]/3051 gives [::1]. In the inet form the first slash after the host
  // only separates: //srv/v.fdb leaves /srv/v.fdb, and /employee leaves the alias.
  const struct {
    const char* m_Database;
    bool m_Served;
    const char* m_Host;
    const char* m_Path;
  } cases[] = {
      {"/srv/db/v.fdb", false, "", ""},
      {"v.fdb", false, "", ""},
      {"/srv/odd:name.fdb", false, "", ""},
      {"employee", false, "", ""},  // an alias, opened by the client library
      {"localhost:/srv/db/v.fdb", true, "localhost", "/srv/db/v.fdb"},
      {"db1/3051:/srv/db/v.fdb", true, "db1", "/srv/db/v.fdb"},
      {"[::1]/3051:/srv/v.fdb", true, "[::1]", "/srv/v.fdb"},
      {"inet://127.0.0.1:3051//srv/v.fdb", true, "127.0.0.1", "/srv/v.fdb"},
      {"inet://db1/employee", true, "db1", "employee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Database);
    std::string host, path;
    ASSERT_EQ(c.m_Served, ServerDatabasePath(c.m_Database, &host, &path));
    if (!c.m_Served) continue;
    EXPECT_EQ(c.m_Host, host);
    EXPECT_EQ(c.m_Path, path);
  }
}

// A log is made, or an existing regular file emptied; anything else is
// refused and left as it was.
TEST(OutputFileTest, LogsOpenOnlyRegularFiles) {
  ScratchDir dir("output-log");
  const std::string decoy = dir.File("decoy");
  { std::ofstream(decoy) << "keep"; }
  { std::ofstream(dir.File("old.jsonl")) << "old lines"; }
  ASSERT_EQ(0, symlink(decoy.c_str(), dir.File("link").c_str()));
  // The target does not exist, so an open that followed this link would create it.
  ASSERT_EQ(0, symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()));
  // Opening a FIFO for writing normally waits for a reader, so the refusal has to come without
  // such a wait.
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0644));
  // The empty name stands for the scratch folder itself, which covers the folder case.
  const struct {
    const char* m_Name;
    const char* m_Refusal;  // after the path; null: opened
  } cases[] = {
      {"new.jsonl", nullptr},
      {"old.jsonl", nullptr},
      {"link", " is a symbolic link\n"},
      {"dangling", " is a symbolic link\n"},
      {"fifo", " is a FIFO\n"},
      {"", " is a folder\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_Name);
    const std::string path = dir.File(c.m_Name);
    OutputLog log;
    Diag diag;
    const bool opened = log.Open(path, &diag);
    if (c.m_Refusal != nullptr) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(path + c.m_Refusal, diag.m_Text);
      // The check by itself must agree with Open, so a path can be refused before anything is
      // opened.
      EXPECT_EQ(opened, CheckOutputLog(path, &diag));
      continue;
    }
    ASSERT_TRUE(opened) << diag.m_Text;
    fputs("line\n", log.File());
    EXPECT_TRUE(log.Close());
    // Read after Close, when buffered text has reached the file. The whole comparison also shows
    // that "old lines" was emptied out and not appended to.
    EXPECT_EQ("line\n", ReadAll(path));
  }
  EXPECT_EQ("keep", ReadAll(decoy));
  EXPECT_FALSE(access(dir.File("nowhere").c_str(), F_OK) == 0);

  // "-" is the standard output, which closing leaves open.
  OutputLog standard;
  Diag diag;
  ASSERT_TRUE(standard.Open("-", &diag));
  EXPECT_EQ(stdout, standard.File());
  EXPECT_TRUE(standard.Close());
  EXPECT_NE(-1, fflush(stdout));
}

// A document replaces a regular file whole, is never written through a link
// beside it, and replaces nothing that is not a regular file.
TEST(OutputFileTest, DocumentsReplaceOnlyRegularFiles) {
  ScratchDir dir("output-file");
  const std::string decoy = dir.File("decoy");
  { std::ofstream(decoy) << "keep"; }
  const std::string path = dir.File("r.json");
  { std::ofstream(path) << "old"; }
  // These links sit at names a temporary file might take; writing through one would change the
  // decoy.
  for (const char* planted : {".partial", ".partial-0", ".partial-1"})
    ASSERT_EQ(0, symlink(decoy.c_str(), (path + planted).c_str()));
  Diag diag;
  ASSERT_TRUE(CheckOutputFile(path, &diag)) << diag.m_Text;
  ASSERT_TRUE(WriteOutputFile(path, "{}\n", &diag)) << diag.m_Text;
  EXPECT_EQ("{}\n", ReadAll(path));
  EXPECT_EQ("keep", ReadAll(decoy));
  // The exact listing shows that the write left no temporary file behind and did not remove the
  // planted links.
  std::string left;
  RunCommand("ls " + ShellQuote(dir.Path()), &left);
  EXPECT_EQ("decoy\nr.json\nr.json.partial\nr.json.partial-0\nr.json.partial-1\n", left);

  ASSERT_EQ(0, symlink(decoy.c_str(), dir.File("link.json").c_str()));
  ASSERT_EQ(0, mkfifo(dir.File("fifo").c_str(), 0644));
  // A rename onto a link or a FIFO would succeed and replace it, so both functions must look at
  // the type of the target first.
  for (const char* name : {"link.json", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CheckOutputFile(dir.File(name), &diag));
    EXPECT_FALSE(WriteOutputFile(dir.File(name), "{}\n", &diag));
  }
  struct stat st;
  // lstat looks at the entry itself, without following a link and without opening the FIFO.
  ASSERT_EQ(0, lstat(dir.File("fifo").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ("keep", ReadAll(decoy));
}
