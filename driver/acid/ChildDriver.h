// ChildDriver: a run of this same derozev program as a child process (or of
// one of the engine's tools, or of the kit's server script), with
// its own command line and its console in a file: the short run of the
// consistency test and the run the durability test kills. The child is the
// driver as a user runs it (terminals, transaction log, audit); the ACID
// tests only read what it leaves behind.
//
// One per run, on the main thread. The child runs in a process group of its
// own, so signals to the driver's group do not reach it. The destructor
// kills a child still running.
#ifndef TPCC_DRIVER_ACID_CHILD_DRIVER_H_
#define TPCC_DRIVER_ACID_CHILD_DRIVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/db/DbError.h"

class ChildDriver {
 public:
  ChildDriver() = default;
  ~ChildDriver();
  ChildDriver(const ChildDriver&) = delete;
  ChildDriver& operator=(const ChildDriver&) = delete;

  // Starts /proc/self/exe with arguments (argv[1] on), standard output and
  // error to consolePath; environment as this process's, with extra
  // (NAME=value) added.
  bool Start(const std::vector<std::string>& arguments, const std::string& consolePath,
             Diag* diag, const std::vector<std::string>& extra = {});
  // The same for another program (a path).
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& consolePath, Diag* diag,
                    const std::vector<std::string>& extra = {});
  // True while it runs.
  bool Running();
  // SIGKILL, as a crash of the engine inside it would be; then reaped.
  void Kill();
  // Waits for its end: its exit status, or 128 + the signal that ended it.
  int Wait();

 private:
  pid_t m_Pid = -1;
  int m_Status = -1;
};

#endif  // TPCC_DRIVER_ACID_CHILD_DRIVER_H_
