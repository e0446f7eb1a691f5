/*
 * Runs a test's Firebird server by calling tests/support/private_server.sh with a verb and the
 * server's directory. That directory is the state shared with the script: after a successful start
 * the password is read from it into the environment, and each pause or resume reads the process id
 * from it anew, so the object keeps no process id.
 */
#include "tests/support/PrivateServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/TestPorts.h"
#include "tests/support/TestSupport.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PrivateServer::PrivateServer(const std::string& dir, int port) : m_Dir(dir), m_Port(port) {
  m_Ok = Run("start " + ShellQuote(m_Dir) + " " + std::to_string(m_Port));
  if (m_Ok) {
    setenv("ISC_USER", "SYSDBA", 1);
    setenv("ISC_PASSWORD", ReadFile(m_Dir + "/password").c_str(), 1);
  }
}

PrivateServer::~PrivateServer() {
  Signal(SIGCONT);  // a paused server would not take the stop
  Run("stop " + ShellQuote(m_Dir));
}

bool PrivateServer::Kill() { return Run("kill " + ShellQuote(m_Dir)); }

bool PrivateServer::Start() {
  return Run("start " + ShellQuote(m_Dir) + " " + std::to_string(m_Port));
}

bool PrivateServer::Pause() { return Signal(SIGSTOP); }

bool PrivateServer::Resume() { return Signal(SIGCONT); }

bool PrivateServer::Signal(int signal) {
  const int pid = atoi(ReadFile(m_Dir + "/server.pid").c_str());
  // A missing or empty pid file gives 0, which must not reach kill: it would signal the test's own
  // process group.
  return pid > 0 && kill(pid, signal) == 0;
}

std::string PrivateServer::Database(const std::string& path) const {
  return "localhost/" + std::to_string(m_Port) + ":" + path;
}

bool PrivateServer::Run(const std::string& arguments) {
  std::string output;
  const int status = RunCommand(
      ShellQuote(SourcePath("tests/support/private_server.sh")) + " " + arguments, &output);
  EXPECT_EQ(0, status) << arguments << "\n" << output;
  return status == 0;
}

int PrivatePort(int offset) {
  int first = 0, last = 0;
  if (TestPortRange(&first, &last)) return ConfinedPort(offset);
  // Eight ports for each process id modulo 2000: process 4321 gets 20000 + 321 * 8 = 22568 up to
  // 22575.
  return 20000 + (getpid() % 2000) * 8 + offset;
}
