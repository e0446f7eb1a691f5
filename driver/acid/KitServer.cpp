#include "driver/acid/KitServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "driver/acid/ChildDriver.h"

namespace {

constexpr int kUsersPort = 3050;
constexpr uint32_t kRestartLimitMs = 60000;

// The kit's server script: the build tree's, or the installed one.
std::string ServerScript() {
  const char* const candidates[] = {KIT_SOURCE_SERVER_SCRIPT, KIT_INSTALLED_SERVER_SCRIPT};
  for (const char* path : candidates)
    if (access(path, X_OK) == 0) return path;
  return KIT_INSTALLED_SERVER_SCRIPT;
}

// Blocks until the tool ends. On a non-zero status the console file is read back and at most 380
// characters of it go into diag, which leaves room for the program's name and status.
bool RunTool(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& console, Diag* diag, const std::vector<std::string>& extra = {}) {
  ChildDriver tool;
  if (!tool.StartProgram(program, arguments, console, diag, extra)) return false;
  const int status = tool.Wait();
  if (status == 0) return true;
  std::ifstream in(console);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  snprintf(diag->m_Text, sizeof(diag->m_Text), "%s ended with status %d: %.380s",
           program.c_str(), status, text.c_str());
  return false;
}

bool GiveToFirebird(const std::string& path) {
  const passwd* user = getpwnam("firebird");
  return user != nullptr && chown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

}  // namespace

bool CopyDatabase(const std::string& database, bool forcedWrites, const std::string& copy,
                  const std::string& work, Diag* diag) {
  // "host/port:/path" is backed up by host/port's services manager, which
  // writes the file as its own user; a path by the embedded engine.
  std::vector<std::string> backupArguments = {"-b"};
  std::string path = database;
  const size_t colon = database.find(':');
  if (colon != std::string::npos && colon > 1) {
    backupArguments.push_back("-se");
    backupArguments.push_back(database.substr(0, colon + 1) + "service_mgr");
    path = database.substr(colon + 1);
  }
  // Private: the services manager's user owns it; only when it cannot be
  // given away is it open to all, sticky, so that nobody may swap a file of
  // the backup's.
  chmod(work.c_str(), GiveToFirebird(work) ? 0700 : 01777);
  const std::string backup = work + "/copy.fbk";
  backupArguments.push_back(path);
  backupArguments.push_back(backup);
  const bool ok =
      RunTool("gbak", backupArguments, work + "/backup.txt", diag) &&
      RunTool("gbak", {"-c", backup, copy}, work + "/restore.txt", diag) &&
      RunTool("gfix", {"-write", forcedWrites ? "sync" : "async", copy}, work + "/gfix.txt", diag);
  unlink(backup.c_str());
  if (ok && !GiveToFirebird(copy)) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot give the copy to user firebird");
    return false;
  }
  return ok;
}

bool PortListening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(s);
  return listening;
}

bool CheckKitServerPort(int port, Diag* diag) {
  if (port != kUsersPort && !PortListening(port)) return true;
  snprintf(diag->m_Text, sizeof(diag->m_Text),
           "port %d is taken by another server; the kit's own needs a free one", port);
  return false;
}

KitServer::~KitServer() { Stop(); }

bool KitServer::RunScript(const char* command, Diag* diag) {
  return RunTool(ServerScript(), {command}, m_Dir + "-" + command + ".txt", diag,
                 {"KIT_SERVER_PORT=" + std::to_string(m_Port), "KIT_SERVER_DIR=" + m_Dir});
}

bool KitServer::Start(int port, const std::string& dir, Diag* diag) {
  m_Port = port;
  m_Dir = dir;
  if (!CheckKitServerPort(port, diag)) return false;
  // Even a start that failed may have left a guard behind: Stop asks the
  // script to stop whatever it started.
  m_Running = true;
  return RunScript("start", diag);
}

// Gives 0 when the file is absent or does not begin with a number, which callers treat as no
// process.
int KitServer::ServerPid() const {
  std::ifstream in(m_Dir + "/firebird.pid");
  int pid = 0;
  in >> pid;
  return pid;
}

bool KitServer::KillAndRestart(Diag* diag) {
  const int killed = ServerPid();
  if (killed <= 0 || kill(killed, SIGKILL) != 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "the kit's server has no process to kill");
    return false;
  }
  const uint32_t start = ElapsedMs();
  // The unsigned difference survives a wrap of the clock: from 4294967000 to 200 is 496 ms.
  while (static_cast<uint32_t>(ElapsedMs() - start) < kRestartLimitMs) {
    const int pid = ServerPid();
    // The pid file may still name the killed process, so a different pid is required as well as a
    // listening port.
    if (pid > 0 && pid != killed && PortListening(m_Port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  snprintf(diag->m_Text, sizeof(diag->m_Text),
           "the kit's server did not come back within %u ms of the kill", kRestartLimitMs);
  return false;
}

void KitServer::Stop() {
  if (!m_Running) return;
  Diag ignored;
  RunScript("stop", &ignored);
  m_Running = false;
  // Its folder keeps the server's logs, not its copy of the security
  // database (the users' password hashes).
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m_Dir, error))
    if (entry.path().extension() == ".fdb") std::filesystem::remove(entry.path(), error);
}

std::string KitServer::Database(const std::string& path) const {
  return "localhost/" + std::to_string(m_Port) + ":" + path;
}
