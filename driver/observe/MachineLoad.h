// MachineLoad: what the driver's own machine offers a run and how busy it
// is: the processors the process may run on (sched_getaffinity) and the
// system's load averages (/proc/loadavg). A run pinned to two of fifteen
// cores says so, and a figure taken on a machine busy with other work shows
// it beside the figure.
//
// Pure readings of the calling process and the system; any thread.
#ifndef TPCC_DRIVER_MACHINE_LOAD_H_
#define TPCC_DRIVER_MACHINE_LOAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/CpuPlacement.h"  // CpuAffinity, ReadCpuAffinity

struct LoadAverage {
  bool m_Read = false;  // false when /proc/loadavg could not be read
  double m_One = 0;
  double m_Five = 0;
  double m_Fifteen = 0;
};

LoadAverage ReadLoadAverage();

// The three figures of a /proc/loadavg text; false when it holds none.
bool ParseLoadAverage(const std::string& text, LoadAverage* load);

#endif  // TPCC_DRIVER_MACHINE_LOAD_H_
