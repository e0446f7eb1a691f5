// A server of a test's own started and stopped by scripts/server.sh, with
// the system's SYSDBA (scripts/server-env.sh): the kit's own server is made
// the same way. It has a port and a folder of its own, never the server on
// 3050 or anyone else's, and is stopped on destruction.
#ifndef TPCC_TESTS_SUPPORT_SCRIPT_SERVER_H_
#define TPCC_TESTS_SUPPORT_SCRIPT_SERVER_H_

#include <string>

class ScriptServer {
 public:
  // The server's files in dir, on port.
  ScriptServer(const std::string& dir, int port);
  // On a free port, in a folder of its own under /tmp, where the server's
  // user reaches it: the server's files go into server/ of it, and the
  // folder is removed on destruction.
  ScriptServer();
  ~ScriptServer();
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // A port and a folder were found.
  bool Usable() const { return m_Port > 0 && !m_ServerDir.empty(); }
  // The folder of its own (the second constructor's), for the test's
  // databases: one the server's user can reach wherever the build tree lies.
  const std::string& Folder() const { return m_Folder; }
  // The settings that point scripts/server.sh (and benchmark.sh) at it.
  std::string Environment() const;
  // Runs scripts/server.sh verb for this server; environment goes in front
  // (e.g. "ISC_PASSWORD=x"). Returns its status.
  int Script(const std::string& verb, std::string* output = nullptr,
             const std::string& environment = "") const;
  // The client's name of the database file path on this server.
  std::string Database(const std::string& path) const;

 private:
  std::string m_Folder;
  std::string m_ServerDir;
  int m_Port;
};

// A port on 127.0.0.1 that nothing listens on now (the system picks it, or
// within KIT_TEST_PORTS when it is set: tests/support/TestPorts.h).
int FreePort();

#endif  // TPCC_TESTS_SUPPORT_SCRIPT_SERVER_H_
