/*
 * Turns the kernel's cumulative counters into figures for one interval. DiskOfFile finds the
 * device of a file once, ReadDiskCounters then reads that device's line as often as needed, and
 * HostIntervalOf subtracts two readings. The m_Read flags carry failure along: a reading that was
 * not made leaves its half of the interval marked unknown, without touching the other half.
 */
#include "driver/observe/HostReading.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty text, in which the parsers find no line.
std::string FileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A counter that went backwards counts as no growth: from 10 to 7 gives 0, where plain unsigned
// subtraction would wrap to a huge number.
uint64_t Delta(uint64_t before, uint64_t after) { return after >= before ? after - before : 0; }

}  // namespace

DiskCounters ParseDiskCounters(const std::string& diskStats, unsigned major, unsigned minor) {
  DiskCounters disk;
  std::istringstream in(diskStats);
  std::string line;
  while (std::getline(in, line)) {
    unsigned ma = 0, mi = 0;
    char name[64];
    unsigned long long reads, readsMerged, sectorsRead, msReading, writes, writesMerged,
        sectorsWritten;
    // All ten conversions must succeed, or the line is skipped; further columns are ignored. The
    // width 63 leaves room in name for the terminating zero.
    if (sscanf(line.c_str(), "%u %u %63s %llu %llu %llu %llu %llu %llu %llu", &ma, &mi, name,
               &reads, &readsMerged, &sectorsRead, &msReading, &writes, &writesMerged,
               &sectorsWritten) != 10)
      continue;
    if (ma != major || mi != minor) continue;
    disk.m_Read = true;
    disk.m_Reads = reads;
    disk.m_SectorsRead = sectorsRead;
    disk.m_Writes = writes;
    disk.m_SectorsWritten = sectorsWritten;
    return disk;
  }
  return disk;
}

HostInterval HostIntervalOf(const CpuTimes& before, const CpuTimes& after,
                            const DiskCounters& diskBefore, const DiskCounters& diskAfter) {
  HostInterval interval;
  if (before.m_Read && after.m_Read) {
    // Nice time counts as user time, and both interrupt times count as system time.
    const uint64_t user = Delta(before.m_User + before.m_Nice, after.m_User + after.m_Nice);
    const uint64_t system = Delta(before.m_System + before.m_Irq + before.m_SoftIrq,
                                  after.m_System + after.m_Irq + after.m_SoftIrq);
    const uint64_t ioWait = Delta(before.m_IoWait, after.m_IoWait);
    const uint64_t steal = Delta(before.m_Steal, after.m_Steal);
    const uint64_t idle = Delta(before.m_Idle, after.m_Idle);
    // Idle time has no percentage of its own but belongs in the divisor. Growths of 30 user, 10
    // system, 5 I/O wait, 0 steal and 55 idle make 100, so user is 30 %.
    const uint64_t total = user + system + ioWait + steal + idle;
    // Two readings within the same clock tick have a total of 0; the shares are then unknown and
    // the division is skipped.
    interval.m_CpuKnown = total > 0;
    if (total > 0) {
      interval.m_UserPercent = 100.0 * user / total;
      interval.m_SystemPercent = 100.0 * system / total;
      interval.m_IoWaitPercent = 100.0 * ioWait / total;
      interval.m_StealPercent = 100.0 * steal / total;
    }
  }
  if (diskBefore.m_Read && diskAfter.m_Read) {
    interval.m_DiskKnown = true;
    interval.m_DiskReads = Delta(diskBefore.m_Reads, diskAfter.m_Reads);
    interval.m_DiskWrites = Delta(diskBefore.m_Writes, diskAfter.m_Writes);
    interval.m_DiskReadBytes = Delta(diskBefore.m_SectorsRead, diskAfter.m_SectorsRead) * 512;
    interval.m_DiskWrittenBytes =
        Delta(diskBefore.m_SectorsWritten, diskAfter.m_SectorsWritten) * 512;
  }
  return interval;
}

// The device numbers are set as soon as stat succeeds, even if no diskstats line matches; name is
// set only on success. Callers must go by the result.
bool DiskOfFile(const std::string& file, unsigned* major, unsigned* minor, std::string* name) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  *major = major(st.st_dev);
  *minor = minor(st.st_dev);
  const std::string text = FileText("/proc/diskstats");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    unsigned ma = 0, mi = 0;
    char found[64];
    if (sscanf(line.c_str(), "%u %u %63s", &ma, &mi, found) == 3 && ma == *major && mi == *minor) {
      *name = found;
      return true;
    }
  }
  return false;
}

DiskCounters ReadDiskCounters(unsigned major, unsigned minor) {
  return ParseDiskCounters(FileText("/proc/diskstats"), major, minor);
}
