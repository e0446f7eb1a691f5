/*
 * Converts processor lists between text and sorted vectors, and reads or sets the calling thread's
 * affinity mask through the sched calls. ParseCpuList yields the kind of vector PlaceProcess binds
 * to; AllowedCpus reads the mask back, and CpuListOf renders it for ReadCpuAffinity and for the
 * refusal message. Nothing is kept between calls.
 */
#include "common/CpuPlacement.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string CpuListOf(const std::vector<int>& cpus) {
  std::string list;
  for (size_t i = 0; i < cpus.size();) {
    // j runs to the end of the consecutive stretch that starts at i: 0, 1, 2, 3, 8 gives "0-3" and
    // then "8".
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) j++;
    if (!list.empty()) list += ", ";
    list += std::to_string(cpus[i]);
    if (j > i) list += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return list;
}

namespace {

// A processor number at *p: decimal digits, below kMaxCpus. Moves *p past it.
bool ReadCpu(const char** p, int* cpu) {
  if (**p < '0' || **p > '9') return false;
  long value = 0;
  while (**p >= '0' && **p <= '9') {
    value = value * 10 + (**p - '0');
    // Checked after each digit, so value stays at 40959 or less and a long run of digits cannot
    // overflow it.
    if (value >= kMaxCpus) return false;
    (*p)++;
  }
  *cpu = static_cast<int>(value);
  return true;
}

}  // namespace

bool ParseCpuList(const std::string& text, std::vector<int>* cpus) {
  // One flag per processor number both sorts and merges: "8,0-2,1" comes out as 0, 1, 2, 8.
  std::vector<bool> named(kMaxCpus, false);
  const char* p = text.c_str();
  for (;;) {
    int first = 0;
    if (!ReadCpu(&p, &first)) return false;
    int last = first;
    if (*p == '-') {
      p++;
      if (!ReadCpu(&p, &last) || last < first) return false;
    }
    for (int cpu = first; cpu <= last; cpu++) named[cpu] = true;
    if (*p == '\0') break;
    if (*p != ',') return false;
    p++;
    while (*p == ' ') p++;
  }
  // Reached only when the whole text has parsed; a refused list leaves *cpus as it was.
  cpus->clear();
  for (int cpu = 0; cpu < kMaxCpus; cpu++)
    if (named[cpu]) cpus->push_back(cpu);
  return true;
}

std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  const size_t size = CPU_ALLOC_SIZE(kMaxCpus);
  CPU_ZERO_S(size, set);
  if (sched_getaffinity(0, size, set) == 0) {
    for (int cpu = 0; cpu < kMaxCpus; cpu++)
      if (CPU_ISSET_S(cpu, size, set)) cpus.push_back(cpu);
  }
  CPU_FREE(set);
  return cpus;
}

CpuAffinity ReadCpuAffinity() {
  CpuAffinity affinity;
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.empty()) return affinity;
  affinity.m_Read = true;
  affinity.m_Count = static_cast<uint32_t>(cpus.size());
  affinity.m_List = CpuListOf(cpus);
  return affinity;
}

bool PlaceProcess(const std::vector<int>& cpus, Diag* diag) {
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  const size_t size = CPU_ALLOC_SIZE(kMaxCpus);
  CPU_ZERO_S(size, set);
  for (int cpu : cpus) CPU_SET_S(cpu, size, set);
  const bool placed = sched_setaffinity(0, size, set) == 0;
  // Saved at once, before CPU_FREE or the message building can change errno.
  const int error = errno;
  CPU_FREE(set);
  if (!placed)
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "the system does not place the process on processors %s: %s\n",
             CpuListOf(cpus).c_str(), strerror(error));
  return placed;
}
