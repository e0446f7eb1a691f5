/*
 * Takes the machine-wide tick columns out of the text of /proc/stat. The parsing is separate from
 * the file read, so it works on any text handed to it.
 */
#include "common/CpuTimes.h"

#include <cstdio>
#include <fstream>
#include <sstream>

CpuTimes ParseCpuTimes(const std::string& procStat) {
  CpuTimes times;
  std::istringstream in(procStat);
  std::string line;
  while (std::getline(in, line)) {
    // The blank after "cpu" passes over the per-processor lines cpu0, cpu1 and so on.
    if (line.compare(0, 4, "cpu ") != 0) continue;
    // Zeroed because sscanf leaves unmatched columns untouched: a line of five numbers keeps m_Irq
    // to m_Steal at 0.
    unsigned long long f[8] = {};
    // user nice system idle iowait irq softirq steal; older kernels stop early.
    const int n = sscanf(line.c_str() + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                         &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    if (n < 4) return times;
    times.m_Read = true;
    times.m_User = f[0];
    times.m_Nice = f[1];
    times.m_System = f[2];
    times.m_Idle = f[3];
    times.m_IoWait = f[4];
    times.m_Irq = f[5];
    times.m_SoftIrq = f[6];
    times.m_Steal = f[7];
    return times;
  }
  return times;
}

CpuTimes ReadCpuTimes() {
  std::ifstream in("/proc/stat");
  if (!in) return CpuTimes();
  std::stringstream text;
  text << in.rdbuf();
  return ParseCpuTimes(text.str());
}
