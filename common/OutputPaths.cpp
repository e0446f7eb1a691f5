#include "common/OutputPaths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// What a path names for the comparison: an existing file by its device and
// inode (m_Name empty), a file not yet made by its folder's and its name.
struct FileKey {
  bool m_Known = false;  // false when neither the file nor its folder is there
  dev_t m_Device = 0;
  ino_t m_Inode = 0;
  std::string m_Name;
  std::string m_Absolute;  // the folder's real path and the name, for server paths
};

bool operator==(const FileKey& a, const FileKey& b) {
  return a.m_Known && b.m_Known && a.m_Device == b.m_Device && a.m_Inode == b.m_Inode &&
         a.m_Name == b.m_Name;
}

FileKey KeyOf(const std::string& path) {
  FileKey key;
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) != nullptr)
    key.m_Absolute = std::string(strcmp(real, "/") == 0 ? "" : real) + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    key.m_Known = true;
    key.m_Device = st.st_dev;
    key.m_Inode = st.st_ino;
  } else if (stat(folder.c_str(), &st) == 0) {
    key.m_Known = true;
    key.m_Device = st.st_dev;
    key.m_Inode = st.st_ino;
    key.m_Name = name;
  }
  return key;
}

bool Loopback(const std::string& host) {
  return host == "localhost" || host.compare(0, 4, "127.") == 0 || host == "::1" ||
         host == "[::1]";
}

}  // namespace

bool ServerDatabasePath(const std::string& database, std::string* host, std::string* path) {
  const size_t scheme = database.find("://");
  if (scheme != std::string::npos && scheme > 0 &&
      database.find_first_of(":/") == scheme) {
    // inet://host[:port]/path: the path is what follows the host's slash.
    const size_t slash = database.find('/', scheme + 3);
    if (slash == std::string::npos) return false;
    std::string hostPort = database.substr(scheme + 3, slash - scheme - 3);
    const size_t colon = hostPort.rfind(':');
    if (colon != std::string::npos && hostPort.find(']') == std::string::npos) hostPort.resize(colon);
    *host = hostPort;
    *path = database.substr(slash + 1);
    return true;
  }
  // host:path and host/port:path; [v6 address]:path. An absolute file path
  // with a colon in it is the client library's own.
  if (database.empty() || database[0] == '/') return false;
  size_t colon;
  if (database[0] == '[') {
    const size_t close = database.find(']');
    colon = close == std::string::npos ? close : database.find(':', close);
    if (colon == std::string::npos) return false;
  } else {
    colon = database.find(':');
    if (colon == std::string::npos || colon == 0) return false;
  }
  std::string name = database.substr(0, colon);
  const size_t portSlash = name.find('/', name[0] == '[' ? name.find(']') : 0);
  if (portSlash != std::string::npos) name.resize(portSlash);
  *host = name;
  *path = database.substr(colon + 1);
  return true;
}

bool LocalDatabaseFile(const std::string& database, std::string* file) {
  std::string host, path;
  if (!ServerDatabasePath(database, &host, &path)) {
    *file = database;
    return true;
  }
  if (!Loopback(host)) return false;
  *file = path;
  return true;
}

bool CheckOutputClashes(const std::string& database, const std::vector<NamedOutput>& outputs,
                        Diag* diag) {
  std::string host, serverPath;
  const bool served = ServerDatabasePath(database, &host, &serverPath);
  // Through the loopback the server opens the file this machine sees.
  const FileKey databaseKey =
      !served ? KeyOf(database) : Loopback(host) ? KeyOf(serverPath) : FileKey();
  std::vector<FileKey> keys;
  for (const NamedOutput& output : outputs) {
    keys.push_back(output.m_Path == "-" ? FileKey() : KeyOf(output.m_Path));
    const FileKey& key = keys.back();
    if (output.m_Path == "-") continue;
    if (key == databaseKey ||
        (served && !key.m_Absolute.empty() && key.m_Absolute == serverPath)) {
      snprintf(diag->m_Text, sizeof(diag->m_Text), "%s names the database %s\n",
               output.m_Option.c_str(), output.m_Path.c_str());
      return false;
    }
    for (size_t other = 0; other + 1 < keys.size(); other++) {
      if (outputs[other].m_Path == "-" || !(keys[other] == key)) continue;
      snprintf(diag->m_Text, sizeof(diag->m_Text), "%s and %s name the same file %s\n",
               outputs[other].m_Option.c_str(), output.m_Option.c_str(), output.m_Path.c_str());
      return false;
    }
  }
  return true;
}
