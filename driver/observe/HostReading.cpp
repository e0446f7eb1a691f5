/*
 * Turns the texts of /proc/stat and /proc/diskstats into cumulative counters, and two sets of
 * counters into the shares and amounts of the interval between them. The Parse functions work on
 * any text, and the Read functions feed them the live files. A file that cannot be opened gives an
 * empty text, which parses to counters with m_Read false; HostIntervalOf then leaves that half of
 * the interval unknown. DiskOfFile supplies the device numbers by which ReadDiskCounters picks its
 * line.
 */
#include "driver/observe/HostReading.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string FileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A counter that went backwards counts as no growth; the bare unsigned subtraction would wrap to a
// huge number.
uint64_t Delta(uint64_t before, uint64_t after) { return after >= before ? after - before : 0; }

}  // namespace

CpuTimes ParseCpuTimes(const std::string& procStat) {
  CpuTimes times;
  std::istringstream in(procStat);
  std::string line;
  while (std::getline(in, line)) {
    // The blank belongs to the match: it keeps out the lines of single processors, such as "cpu0".
    if (line.compare(0, 4, "cpu ") != 0) continue;
    unsigned long long f[8] = {};
    // user nice system idle iowait irq softirq steal; older kernels stop early.
    const int n = sscanf(line.c_str() + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                         &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
    // Four figures reach as far as idle, the least that makes a share meaningful. Columns missing
    // after that stay 0 from the initialiser.
    if (n < 4) return times;
    times.m_Read = true;
    times.m_User = f[0] + f[1];
    times.m_System = f[2] + f[5] + f[6];
    times.m_Idle = f[3];
    times.m_IoWait = f[4];
    times.m_Steal = f[7];
    return times;
  }
  return times;
}

DiskCounters ParseDiskCounters(const std::string& diskStats, unsigned major, unsigned minor) {
  DiskCounters disk;
  std::istringstream in(diskStats);
  std::string line;
  while (std::getline(in, line)) {
    unsigned ma = 0, mi = 0;
    char name[64];
    unsigned long long reads, readsMerged, sectorsRead, msReading, writes, writesMerged,
        sectorsWritten;
    // All ten fields must parse, so a shorter line is passed over and none of the uninitialised
    // counters is ever used. The width 63 leaves room for the terminator in name.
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
    const uint64_t user = Delta(before.m_User, after.m_User);
    const uint64_t system = Delta(before.m_System, after.m_System);
    const uint64_t ioWait = Delta(before.m_IoWait, after.m_IoWait);
    const uint64_t steal = Delta(before.m_Steal, after.m_Steal);
    const uint64_t idle = Delta(before.m_Idle, after.m_Idle);
    const uint64_t total = user + system + ioWait + steal + idle;
    // Two readings within the same clock tick give a total of 0; the shares then stay unknown and
    // nothing is divided by zero.
    interval.m_CpuKnown = total > 0;
    if (total > 0) {
      // With growths of 300 user, 100 system and 600 idle ticks the total is 1000, giving 30 %
      // user and 10 % system. Idle has no field of its own; it is what the four shares leave of
      // 100.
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

// The calls major(...) and minor(...) below are the macros of sys/sysmacros.h. They expand only
// before a parenthesis, so the parameters of the same names are not affected.
bool DiskOfFile(const std::string& file, unsigned* major, unsigned* minor, std::string* name) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return false;
  *major = major(st.st_dev);
  *minor = minor(st.st_dev);
  // From here on a false return leaves *major and *minor set but *name untouched.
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

CpuTimes ReadCpuTimes() { return ParseCpuTimes(FileText("/proc/stat")); }

DiskCounters ReadDiskCounters(unsigned major, unsigned minor) {
  return ParseDiskCounters(FileText("/proc/diskstats"), major, minor);
}
