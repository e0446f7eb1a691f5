#include "common/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// What a file of mode is, for a refusal; null for a regular file.
const char* NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// True when path is absent or a regular file, not followed when it is a link.
bool AbsentOrRegular(const std::string& path, Diag* diag) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: %s\n", path.c_str(),
             strerror(errno));
    return false;
  }
  const char* what = NotRegular(st.st_mode);
  if (what == nullptr) return true;
  snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is %s\n", path.c_str(), what);
  return false;
}

// Makes a new file beside path, never reusing or following a name that
// exists; its descriptor, or -1 with the reason in *diag. *name is its path.
int CreateBeside(const std::string& path, std::string* name, Diag* diag) {
  static std::atomic<unsigned> s_Counter{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    *name = path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(s_Counter++);
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno == EEXIST) continue;
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: %s\n", path.c_str(),
             strerror(errno));
    return -1;
  }
  snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: no free name beside it\n",
           path.c_str());
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool CheckOutputFile(const std::string& path, Diag* diag) {
  if (!AbsentOrRegular(path, diag)) return false;
  std::string probe;
  const int fd = CreateBeside(path, &probe, diag);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool WriteOutputFile(const std::string& path, const std::string& text, Diag* diag) {
  if (!AbsentOrRegular(path, diag)) return false;
  std::string partial;
  const int fd = CreateBeside(path, &partial, diag);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot write %s: %s\n", path.c_str(),
             strerror(error));
    unlink(partial.c_str());
    return false;
  }
  // Looked at again: the target may have been replaced during the write.
  if (!AbsentOrRegular(path, diag)) {
    unlink(partial.c_str());
    return false;
  }
  if (rename(partial.c_str(), path.c_str()) != 0) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot replace %s: %s\n", path.c_str(),
             strerror(errno));
    unlink(partial.c_str());
    return false;
  }
  return true;
}

bool CheckOutputLog(const std::string& path, Diag* diag) {
  return path == "-" || AbsentOrRegular(path, diag);
}

OutputLog::~OutputLog() { Close(); }

bool OutputLog::Open(const std::string& path, Diag* diag) {
  if (path == "-") {
    m_File = stdout;
    m_Standard = true;
    return true;
  }
  if (!AbsentOrRegular(path, diag)) return false;
  // O_NONBLOCK: a FIFO put in place since the look above must not hang the
  // open; it is refused below like any other file that is not regular.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP)
      snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is a symbolic link\n", path.c_str());
    else
      snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot create %s: %s\n", path.c_str(),
               strerror(errno));
    return false;
  }
  struct stat st;
  const char* what = fstat(fd, &st) == 0 ? NotRegular(st.st_mode) : "not readable";
  if (what != nullptr) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is %s\n", path.c_str(), what);
    close(fd);
    return false;
  }
  FILE* file = nullptr;
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0 ||
      (file = fdopen(fd, "w")) == nullptr) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "cannot create %s: %s\n", path.c_str(),
             strerror(errno));
    close(fd);
    return false;
  }
  m_File = file;
  m_Standard = false;
  return true;
}

bool OutputLog::Close() {
  if (m_File == nullptr) return true;
  FILE* file = m_File;
  m_File = nullptr;
  if (m_Standard) return fflush(file) == 0;
  return fclose(file) == 0;
}
