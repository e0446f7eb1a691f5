/*
 * Forks a child, points its output at a file, executes the program and later reaps it. m_Pid is
 * positive only while a child is still to be reaped. Running and Wait both reap: they store the
 * status and set m_Pid back to -1, so a later Wait returns the stored status and a later Kill
 * sends nothing to a process number the system may have given away again.
 */
#include "driver/acid/ChildDriver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Follows the shell's convention: a child ended by SIGKILL (9) gives 137.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ChildDriver::~ChildDriver() {
  if (m_Pid > 0) Kill();
}

bool ChildDriver::Start(const std::vector<std::string>& arguments,
                        const std::string& consolePath, Diag* diag,
                        const std::vector<std::string>& extra) {
  char self[4096];
  // readlink writes no terminating zero, so one byte of the buffer is kept back for it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot find the driver's program: %s",
             strerror(errno));
    return false;
  }
  self[length] = '\0';
  return StartProgram(self, arguments, consolePath, diag, extra);
}

bool ChildDriver::StartProgram(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& consolePath, Diag* diag,
                               const std::vector<std::string>& extra) {
  // The pointers borrow the callers' strings, which must stay unchanged until the fork has copied
  // them.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (console < 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot create '%s': %s", consolePath.c_str(),
             strerror(errno));
    return false;
  }
  fflush(stdout);
  m_Status = -1;
  m_Pid = fork();
  if (m_Pid == 0) {
    // A group of its own: a terminal's Ctrl-C or timeout's signal to the
    // driver's group reaches the driver alone, which ends its children
    // itself, in order (a server script is never cut off half-way).
    setpgid(0, 0);
    // The copies made by dup2 do not carry O_CLOEXEC, so the console stays open in the new program
    // as these two descriptors only.
    dup2(console, STDOUT_FILENO);
    dup2(console, STDERR_FILENO);
    for (const std::string& setting : extra) putenv(const_cast<char*>(setting.c_str()));
    execvp(program.c_str(), argv.data());
    // Reached only when execvp fails. The parent's start has already returned true by then, so a
    // program that cannot be executed shows up as status 127 from Wait. _exit leaves the parent's
    // copied stdio buffers and exit handlers alone.
    _exit(127);
  }
  // Saved first, since close may overwrite errno.
  const int forkError = errno;
  close(console);
  if (m_Pid < 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot start %s: %s", program.c_str(),
             strerror(forkError));
    return false;
  }
  return true;
}

bool ChildDriver::Running() {
  if (m_Pid <= 0) return false;
  int raw = 0;
  if (waitpid(m_Pid, &raw, WNOHANG) != m_Pid) return true;
  m_Status = StatusOf(raw);
  m_Pid = -1;
  return false;
}

void ChildDriver::Kill() {
  if (m_Pid <= 0) return;
  kill(m_Pid, SIGKILL);
  Wait();
}

int ChildDriver::Wait() {
  if (m_Pid <= 0) return m_Status;
  int raw = 0;
  // A signal handled by this process can interrupt the wait, which is then taken up again.
  while (waitpid(m_Pid, &raw, 0) < 0 && errno == EINTR) {
  }
  m_Status = StatusOf(raw);
  m_Pid = -1;
  return m_Status;
}
