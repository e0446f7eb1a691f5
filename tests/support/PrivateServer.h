// A Firebird server of a test's own (tests/support/private_server.sh), on a
// port of its own, for the life of the object; no other server is touched.
// Its databases are reached as Database(path). Its credentials go into this
// process's environment, so the programs the test starts inherit them.
#ifndef TPCC_TESTS_SUPPORT_PRIVATE_SERVER_H_
#define TPCC_TESTS_SUPPORT_PRIVATE_SERVER_H_

#include <string>

class PrivateServer {
 public:
  // Sets up dir on first use and starts the server on port.
  PrivateServer(const std::string& dir, int port);
  // Stops the server.
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  // The start succeeded and the server takes logins.
  bool Ok() const { return m_Ok; }
  // SIGKILL, as a crash would.
  bool Kill();
  // Starts it again after Kill.
  bool Start();
  // SIGSTOP and SIGCONT: a server that stops answering without closing a
  // connection, as a stuck engine or a dead network looks to a client.
  bool Pause();
  bool Resume();
  std::string Database(const std::string& path) const;

 private:
  bool Run(const std::string& arguments);
  bool Signal(int signal);

  std::string m_Dir;
  int m_Port;
  bool m_Ok = false;
};

// A port for a private server: away from 3050 and from those of other test
// processes running at the same time; offset 0 to 7 tells a process's
// servers apart. Within KIT_TEST_PORTS when it is set (tests/support/TestPorts.h).
int PrivatePort(int offset);

#endif  // TPCC_TESTS_SUPPORT_PRIVATE_SERVER_H_
