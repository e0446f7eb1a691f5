// CpuTimes: the whole machine's processor time as the "cpu" line of
// /proc/stat (Linux) gives it, the one reader of that file for every part of
// the kit that weighs processor time (the trust figure, the run's host
// readings). Columns are cumulative clock ticks (USER_HZ).
// Pure parsing and a plain file read; any thread.
#ifndef TPCC_COMMON_CPU_TIMES_H_
#define TPCC_COMMON_CPU_TIMES_H_

#include <cstdint>
#include <string>

struct CpuTimes {
  bool m_Read = false;  // a well-formed "cpu" line was found
  uint64_t m_User = 0;
  uint64_t m_Nice = 0;
  uint64_t m_System = 0;
  uint64_t m_Idle = 0;
  uint64_t m_IoWait = 0;
  uint64_t m_Irq = 0;
  uint64_t m_SoftIrq = 0;
  uint64_t m_Steal = 0;  // 0 on kernels that have no such column

  // Every column: the ticks of all CPUs since boot.
  uint64_t Total() const {
    return m_User + m_Nice + m_System + m_Idle + m_IoWait + m_Irq + m_SoftIrq + m_Steal;
  }
};

// The first "cpu " line of a /proc/stat text; m_Read false when there is none
// or it has fewer than the four columns every kernel gives.
CpuTimes ParseCpuTimes(const std::string& procStat);

// The current line of /proc/stat; m_Read false when the file cannot be read.
CpuTimes ReadCpuTimes();

#endif  // TPCC_COMMON_CPU_TIMES_H_
