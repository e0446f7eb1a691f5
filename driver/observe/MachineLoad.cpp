/*
 * Reads the processors open to the caller and the system's load averages. Both readers return a
 * struct whose m_Read stays false on failure, so zeros there are not mistaken for figures.
 */
#include "driver/observe/MachineLoad.h"

#include <sched.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// Each pass takes the longest run of consecutive numbers from i to j: 0, 1, 2, 3, 8 gives "0-3",
// then "8". An empty vector gives an empty text.
std::string CpuListOf(const std::vector<int>& cpus) {
  std::string list;
  for (size_t i = 0; i < cpus.size();) {
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) j++;
    if (!list.empty()) list += ", ";
    list += std::to_string(cpus[i]);
    if (j > i) list += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return list;
}

CpuAffinity ReadCpuAffinity() {
  CpuAffinity affinity;
  // Sized for machines beyond CPU_SETSIZE too.
  const int kMaxCpus = 4096;
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  const size_t size = CPU_ALLOC_SIZE(kMaxCpus);
  CPU_ZERO_S(size, set);
  if (sched_getaffinity(0, size, set) == 0) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < kMaxCpus; cpu++)
      if (CPU_ISSET_S(cpu, size, set)) cpus.push_back(cpu);
    affinity.m_Read = true;
    affinity.m_Count = static_cast<uint32_t>(cpus.size());
    affinity.m_List = CpuListOf(cpus);
  }
  CPU_FREE(set);
  return affinity;
}

// On false, figures parsed before the bad one may remain in *load; only m_Read tells whether they
// count.
bool ParseLoadAverage(const std::string& text, LoadAverage* load) {
  *load = LoadAverage();
  if (sscanf(text.c_str(), "%lf %lf %lf", &load->m_One, &load->m_Five, &load->m_Fifteen) != 3)
    return false;
  load->m_Read = true;
  return true;
}

LoadAverage ReadLoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::stringstream text;
  text << in.rdbuf();
  LoadAverage load;
  ParseLoadAverage(text.str(), &load);
  return load;
}
