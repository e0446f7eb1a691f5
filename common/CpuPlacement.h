// CpuPlacement: the processors a program runs on, as a setting (--cpus=LIST)
// and as a reading. A list is what taskset -c takes: processor numbers and
// ascending ranges joined by commas, "0-3,8". PlaceProcess binds the calling
// thread, and so every thread it starts from then on (an embedded engine's
// among them), to the list; call it on the main thread before any other
// thread exists, so that no thread of the process stays unplaced.
//
// Pure functions and readings of the calling thread; any thread.
#ifndef TPCC_COMMON_CPU_PLACEMENT_H_
#define TPCC_COMMON_CPU_PLACEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/Diag.h"

// Processor numbers a list may name: those below this bound.
constexpr int kMaxCpus = 4096;

struct CpuAffinity {
  bool m_Read = false;  // false when sched_getaffinity failed
  uint32_t m_Count = 0;
  std::string m_List;  // "0-3, 8", the processors in ascending ranges
};

// The processors numbered in cpus as ascending ranges, "0-3, 8" (cpus sorted
// ascending, distinct).
std::string CpuListOf(const std::vector<int>& cpus);

// The processors of a list ("0-3,8", blanks after the commas allowed), sorted
// and distinct; false for an empty list, a range that runs backwards, a
// number of kMaxCpus or more, or anything else.
bool ParseCpuList(const std::string& text, std::vector<int>* cpus);

// The processors the calling thread may run on, ascending; empty when unread.
std::vector<int> AllowedCpus();
CpuAffinity ReadCpuAffinity();

// Binds the calling thread (and the threads it starts later) to cpus. False,
// with the reason in *diag, when the system refuses: a processor that is
// offline or outside the process's cpuset.
bool PlaceProcess(const std::vector<int>& cpus, Diag* diag);

#endif  // TPCC_COMMON_CPU_PLACEMENT_H_
