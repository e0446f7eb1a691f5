/*
 * Picks a loopback port and runs scripts/server.sh against it. Each call hands the script the same
 * port and folder through Environment, and the object itself keeps no record of whether the server
 * runs.
 */
#include "tests/support/ScriptServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/TestPorts.h"
#include "tests/support/TestSupport.h"

int FreePort() {
  int first = 0, last = 0;
  // Slots from 8 on: apart from those of PrivatePort.
  static int next = 8;
  if (TestPortRange(&first, &last)) return ConfinedPort(next++);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = -1;
  // The port in address is still 0, so bind lets the system choose and getsockname reads the
  // choice back. The socket is closed below so that the server can bind the port.
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

ScriptServer::ScriptServer(const std::string& dir, int port) : m_ServerDir(dir), m_Port(port) {}

ScriptServer::ScriptServer() : m_Port(FreePort()) {
  char pattern[] = "/tmp/tpcc-server-test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  m_Folder = pattern;
  m_ServerDir = m_Folder + "/server";
  // mkdtemp opens the folder to its owner alone, which would shut out a server running as another
  // user.
  RunCommand("chmod 777 " + ShellQuote(m_Folder));
}

ScriptServer::~ScriptServer() {
  Script("stop");
  // Empty after the first constructor, so a caller's dir is never removed.
  if (!m_Folder.empty()) RunCommand("rm -rf " + ShellQuote(m_Folder));
}

std::string ScriptServer::Environment() const {
  return "KIT_SERVER_PORT=" + std::to_string(m_Port) + " KIT_SERVER_DIR=" + ShellQuote(m_ServerDir);
}

int ScriptServer::Script(const std::string& verb, std::string* output,
                         const std::string& environment) const {
  // Environment() comes second, so its port and folder win over the same names in environment.
  return RunCommand(environment + " " + Environment() + " " +
                        ShellQuote(SourcePath("scripts/server.sh")) + " " + verb,
                    output);
}

std::string ScriptServer::Database(const std::string& path) const {
  return "localhost/" + std::to_string(m_Port) + ":" + path;
}
