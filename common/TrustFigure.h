// TrustFigure says how far a run's figure can be trusted to repeat: the
// share of the machine's CPU that processes other than the kit's own used
// during the measurement interval, and the share the hypervisor stole. The
// kit's own are this process (the driver, with an embedded engine inside)
// and, when the database is on a server of this machine, the server's
// process and its descendants (the workers of a Classic server).
//
// TrustMeter takes two readings of /proc (Linux): /proc/stat's cpu line
// and /proc/PID/stat of each of the kit's processes. The server's process
// is the one holding the listening socket of its port (/proc/net/tcp,
// /proc/PID/fd), which only its own user or root can see; when it cannot be
// found its CPU counts as other (TrustFigure::m_Server says so).
//
// Ticks are the kernel's USER_HZ, as both files give them. "Other" is the
// machine's user, nice and system time less the kit's processes' user and
// system time; interrupt time is nobody's process and counts nowhere.
//
// One thread: the controller's.
#ifndef TPCC_COMMON_TRUST_FIGURE_H_
#define TPCC_COMMON_TRUST_FIGURE_H_

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class JsonWriter;

// Above either limit a run's figure is flagged as not to be trusted.
constexpr double kOtherCpuLimitPercent = 10.0;
constexpr double kStealLimitPercent = 2.0;

// The whole machine's CPU time from /proc/stat's "cpu" line.
struct MachineTicks {
  uint64_t m_Total = 0;  // user, nice, system, idle, iowait, irq, softirq and steal
  uint64_t m_Busy = 0;   // user, nice and system: what processes used
  uint64_t m_Steal = 0;
};

// One reading: the machine's ticks and each kit process's user plus system ticks.
struct LoadReading {
  bool m_Valid = false;
  MachineTicks m_Machine;
  std::vector<std::pair<int, uint64_t>> m_Kit;  // (pid, ticks)
  bool m_ServerFound = false;  // a local server's processes are among them
};

// Whether the kit's processes include a server of this machine.
enum ServerPresence {
  kNoLocalServer,      // embedded, or a server on another machine
  kLocalServerFound,   // its processes count as the kit's
  kLocalServerMissed,  // on this machine but not found: its CPU counts as other
};

struct TrustFigure {
  bool m_Known = false;  // both readings were made
  double m_OtherCpuPercent = 0;
  double m_StealPercent = 0;
  uint64_t m_Ticks = 0;           // the machine's ticks between the readings, all CPUs
  uint32_t m_KitProcesses = 0;    // at the second reading
  ServerPresence m_Server = kNoLocalServer;

  // Known and within both limits.
  bool Trusted() const {
    return m_Known && m_OtherCpuPercent <= kOtherCpuLimitPercent &&
           m_StealPercent <= kStealLimitPercent;
  }
};

// The machine's ticks from the "cpu" line of /proc/stat's text (or of a
// reading already parsed); false when it has no well-formed "cpu" line.
struct CpuTimes;
bool MachineTicksOf(const CpuTimes& times, MachineTicks* ticks);
bool ParseMachineTicks(const std::string& procStat, MachineTicks* ticks);
// User plus system ticks and the parent's pid from the text of
// /proc/PID/stat (the command name may hold blanks and parentheses); false
// when malformed.
bool ParseProcessTicks(const std::string& pidStat, uint64_t* ticks, int* parent);
// The inodes of the sockets listening on TCP port in the text of
// /proc/net/tcp or /proc/net/tcp6.
std::vector<uint64_t> ListeningInodes(const std::string& procNetTcp, int port);
// The processes of this machine that hold a socket listening on TCP port
// (/proc/net/tcp and tcp6, /proc/PID/fd): a server's listener. Only the
// server's own user or root sees them; empty when none is seen.
std::set<int> ListeningProcesses(int port);
// The TCP port of the server that holds database when that server is on
// this machine (localhost, a loopback address or this host's name); -1 for
// an embedded path or another host. Forms: host:path, host/port:path,
// host/service:path, inet://host[:port]/path (and inet4, inet6).
// localHostName is this machine's name.
int LocalServerPort(const std::string& database, const std::string& localHostName);
// The figure between two readings; unknown unless both are valid.
TrustFigure CompareReadings(const LoadReading& start, const LoadReading& end);

class TrustMeter {
 public:
  // database as -D gives it; finds a local server's port. No reading yet.
  void Init(const std::string& database);
  // The readings at the start and at the end of the measurement interval.
  void Start() { m_Start = Read(); }
  void Stop() { m_End = Read(); }
  // Unknown until Start and Stop were both called (or /proc could not be read).
  TrustFigure Figure() const;

 private:
  LoadReading Read() const;

  int m_ServerPort = -1;  // -1: no server of this machine
  LoadReading m_Start;
  LoadReading m_End;
};

// The line printed after the verdict when the figure is known and not
// trusted; empty otherwise. Ends in a line feed.
std::string TrustWarningLine(const TrustFigure& figure);

// The figure as member "trust" of the current JSON object; nothing when unknown.
void WriteTrustFigure(JsonWriter* json, const TrustFigure& figure);

#endif  // TPCC_COMMON_TRUST_FIGURE_H_
