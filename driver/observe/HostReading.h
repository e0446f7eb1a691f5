// HostReading: the driver machine's processor time (common/CpuTimes) and the
// counters of the disk that holds the database file (/proc/diskstats), and
// the shares and amounts of one interval between two readings.
//
// The disk is found from the file's device (stat(2)): the diskstats line of
// that device, a partition's own line when the file lies on one. A file on a
// device the kernel keeps no counters for (an overlay, a network file
// system) or on a remote server's machine has no disk: "unknown".
// Pure functions over texts, and readers of the files; any thread.
#ifndef TPCC_DRIVER_HOST_READING_H_
#define TPCC_DRIVER_HOST_READING_H_

#include <cstdint>
#include <string>

#include "common/CpuTimes.h"

// The cumulative counters of one diskstats line.
struct DiskCounters {
  bool m_Read = false;
  uint64_t m_Reads = 0;          // completed
  uint64_t m_SectorsRead = 0;    // 512 bytes each, whatever the device's sector
  uint64_t m_Writes = 0;         // completed
  uint64_t m_SectorsWritten = 0;
};

// One interval: percent of the processor time, and the disk's operations
// and bytes (m_DiskKnown false: "unknown").
struct HostInterval {
  bool m_CpuKnown = false;
  double m_UserPercent = 0;
  double m_SystemPercent = 0;
  double m_IoWaitPercent = 0;
  double m_StealPercent = 0;
  bool m_DiskKnown = false;
  uint64_t m_DiskReads = 0;
  uint64_t m_DiskWrites = 0;
  uint64_t m_DiskReadBytes = 0;
  uint64_t m_DiskWrittenBytes = 0;
};

// The line of device major:minor in a /proc/diskstats text.
DiskCounters ParseDiskCounters(const std::string& diskStats, unsigned major, unsigned minor);
// The interval from before to after.
HostInterval HostIntervalOf(const CpuTimes& before, const CpuTimes& after,
                            const DiskCounters& diskBefore, const DiskCounters& diskAfter);

// The device holding file, its name in diskstats ("vda"); false when the
// file cannot be found or the kernel keeps no counters for its device.
bool DiskOfFile(const std::string& file, unsigned* major, unsigned* minor, std::string* name);

DiskCounters ReadDiskCounters(unsigned major, unsigned minor);

#endif  // TPCC_DRIVER_HOST_READING_H_
