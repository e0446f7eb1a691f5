/*
 * Measures how much of the machine's CPU time went to processes outside the benchmark between two
 * moments, and reports it as percentages, a warning line and a JSON member. Init derives a local
 * server's port from the database name; Start and Stop each store a reading made by Read, and
 * Figure hands the pair to CompareReadings. Init comes first because it clears both readings and
 * sets the port that Read searches for. The parsing functions take text rather than open files, so
 * they also work on prepared input.
 */
#include "common/TrustFigure.h"

#include <dirent.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "common/CpuTimes.h"
#include "common/JsonWriter.h"

namespace {

constexpr int kDefaultPort = 3050;

bool ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  // Copies the stream to its end instead of asking for the file's size, because files under /proc
  // report a size of zero.
  all << in.rdbuf();
  *text = all.str();
  return true;
}

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsLocalHost(std::string host, const std::string& localHostName) {
  host = Lower(host);
  // "[::1]" becomes "::1", the form compared below; the size test leaves an empty pair of brackets
  // alone.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // The local name is empty when gethostname failed, so an empty host must not be allowed to match
  // it.
  return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0 ||
         host == "localhost.localdomain" || (!host.empty() && host == Lower(localHostName));
}

// A port as Firebird reads it: digits, or a service name of /etc/services.
int PortOf(const std::string& text) {
  if (text.empty()) return kDefaultPort;
  if (text.find_first_not_of("0123456789") == std::string::npos) return atoi(text.c_str());
  // These two names resolve without needing an entry in /etc/services.
  if (text == "gds_db" || text == "fb") return kDefaultPort;
  const servent* entry = getservbyname(text.c_str(), "tcp");
  // getservbyname gives the port in network byte order. An unknown service name falls back to the
  // default port.
  return entry != nullptr ? ntohs(static_cast<uint16_t>(entry->s_port)) : kDefaultPort;
}

bool IsPid(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; name++)
    if (!isdigit(static_cast<unsigned char>(*name))) return false;
  return true;
}

// A snapshot only: a listed process may end before its files are opened, so callers skip a pid
// whose files cannot be read. Empty when /proc cannot be opened.
std::vector<int> Pids() {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (const dirent* entry = readdir(proc))
    if (IsPid(entry->d_name)) pids.push_back(atoi(entry->d_name));
  closedir(proc);
  return pids;
}

// The processes holding one of the sockets.
std::set<int> SocketHolders(const std::vector<uint64_t>& inodes) {
  std::set<std::string> links;
  // The text that a descriptor's link shows for a socket: inode 4711 gives "socket:[4711]".
  for (uint64_t inode : inodes) links.insert("socket:[" + std::to_string(inode) + "]");
  std::set<int> holders;
  for (int pid : Pids()) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (fds == nullptr) continue;  // another user's, or ended
    while (const dirent* entry = readdir(fds)) {
      char target[64];
      const std::string path = folder + "/" + entry->d_name;
      // readlink adds no terminator, hence the byte held back. A longer target is cut to 63
      // characters, which cannot equal a socket's link text, at most 29 characters long.
      const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
      // "." and ".." are not links, so they fail here, as does a descriptor closed since the
      // folder was read.
      if (length <= 0) continue;
      target[length] = '\0';
      if (links.count(target) != 0) {
        holders.insert(pid);
        break;
      }
    }
    closedir(fds);
  }
  return holders;
}

}  // namespace

bool MachineTicksOf(const CpuTimes& times, MachineTicks* ticks) {
  if (!times.m_Read) return false;
  *ticks = MachineTicks();
  ticks->m_Total = times.Total();
  ticks->m_Busy = times.m_User + times.m_Nice + times.m_System;
  ticks->m_Steal = times.m_Steal;
  return true;
}

bool ParseMachineTicks(const std::string& procStat, MachineTicks* ticks) {
  return MachineTicksOf(ParseCpuTimes(procStat), ticks);
}

bool ParseProcessTicks(const std::string& pidStat, uint64_t* ticks, int* parent) {
  // The command name stands in parentheses and may hold anything: the
  // fields start after the last closing one.
  const size_t close = pidStat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(pidStat.substr(close + 1));
  // state, ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt,
  // majflt, cmajflt, utime, stime: fields 3 to 15 of proc(5).
  std::string state;
  long long ppid = 0;
  unsigned long long skip = 0, utime = 0, stime = 0;
  if (!(fields >> state >> ppid)) return false;
  // Skips the nine fields from pgrp to cmajflt. tpgid is -1 for a process without a terminal;
  // reading it as unsigned wraps the value but does not fail.
  for (int i = 0; i < 9; i++)
    if (!(fields >> skip)) return false;
  if (!(fields >> utime >> stime)) return false;
  *ticks = utime + stime;
  *parent = static_cast<int>(ppid);
  return true;
}

std::vector<uint64_t> ListeningInodes(const std::string& procNetTcp, int port) {
  std::vector<uint64_t> inodes;
  std::istringstream lines(procNetTcp);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    uint64_t inode = 0;
    // The queue and timer pairs are joined by colons without blanks, so each is one field. A line
    // that is too short is passed over.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    const size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != "0A") continue;  // 0A: LISTEN
    // The port is hexadecimal: "0100007F:0BEA" gives 0BEA, which is 3050.
    if (strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.push_back(inode);
  }
  return inodes;
}

std::set<int> ListeningProcesses(int port) {
  std::vector<uint64_t> inodes;
  std::string text;
  // A server listening on an IPv6 socket that also accepts IPv4 appears only in the second table,
  // so both are read.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (!ReadText(table, &text)) continue;
    for (uint64_t inode : ListeningInodes(text, port)) inodes.push_back(inode);
  }
  // With no listening socket, the walk through every process's descriptors is spared.
  return inodes.empty() ? std::set<int>() : SocketHolders(inodes);
}

int LocalServerPort(const std::string& database, const std::string& localHostName) {
  std::string host, port;
  const std::string lowered = Lower(database);
  const char* const kSchemes[] = {"inet://", "inet4://", "inet6://"};
  for (const char* scheme : kSchemes) {
    // The lowered copy serves only to match the scheme; host and port are cut from the original
    // text.
    if (lowered.compare(0, strlen(scheme), scheme) != 0) continue;
    // inet://host[:port]/path; an IPv6 host stands in brackets.
    std::string rest = database.substr(strlen(scheme));
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return -1;
    host = rest.substr(0, slash);
    const size_t bracket = host.find(']');
    // Searching from the bracket keeps the colons inside an IPv6 address from being taken for the
    // port's: "[::1]:3051" splits into "[::1]" and "3051".
    const size_t colon = host.find(':', bracket == std::string::npos ? 0 : bracket);
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    return IsLocalHost(host, localHostName) ? PortOf(port) : -1;
  }
  // host[/port]:path; a path of this machine starts with a slash.
  if (database.empty() || database[0] == '/') return -1;
  const size_t colon = database.find(':');
  // Without a colon the name is an alias or a relative path, not a server's.
  if (colon == std::string::npos) return -1;
  host = database.substr(0, colon);
  const size_t slash = host.find('/');
  if (slash != std::string::npos) {
    port = host.substr(slash + 1);
    host = host.substr(0, slash);
  }
  return IsLocalHost(host, localHostName) ? PortOf(port) : -1;
}

TrustFigure CompareReadings(const LoadReading& start, const LoadReading& end) {
  TrustFigure figure;
  // Requiring the total to have grown also keeps the divisions below from dividing by zero.
  if (!start.m_Valid || !end.m_Valid || end.m_Machine.m_Total <= start.m_Machine.m_Total)
    return figure;
  figure.m_Known = true;
  figure.m_Ticks = end.m_Machine.m_Total - start.m_Machine.m_Total;
  const uint64_t busy = end.m_Machine.m_Busy - start.m_Machine.m_Busy;
  const uint64_t steal = end.m_Machine.m_Steal - start.m_Machine.m_Steal;
  // A process first seen at the end started in the interval: all its time counts.
  uint64_t kit = 0;
  // Only processes present in the end reading are counted. A start value above the end value means
  // the pid was reused by a new process, so its time counts from zero.
  for (const auto& [pid, ticks] : end.m_Kit) {
    uint64_t before = 0;
    for (const auto& [startPid, startTicks] : start.m_Kit)
      if (startPid == pid && startTicks <= ticks) before = startTicks;
    kit += ticks - before;
  }
  // Process and machine accounting sample apart: the kit may read a little
  // above the machine's busy time.
  const uint64_t other = busy > kit ? busy - kit : 0;
  // With 1000 ticks in all, 300 busy and 250 of them the kit's, other is 50 and the figure 5.0
  // percent.
  figure.m_OtherCpuPercent = 100.0 * static_cast<double>(other) / static_cast<double>(figure.m_Ticks);
  figure.m_StealPercent = 100.0 * static_cast<double>(steal) / static_cast<double>(figure.m_Ticks);
  figure.m_KitProcesses = static_cast<uint32_t>(end.m_Kit.size());
  return figure;
}

void TrustMeter::Init(const std::string& database) {
  char host[256] = "";
  // The buffer starts zeroed and its last byte is held back, so a cut name is still terminated.
  if (gethostname(host, sizeof(host) - 1) != 0) host[0] = '\0';
  m_ServerPort = LocalServerPort(database, host);
  m_Start = LoadReading();
  m_End = LoadReading();
}

LoadReading TrustMeter::Read() const {
  LoadReading reading;
  std::string text;
  if (!MachineTicksOf(ReadCpuTimes(), &reading.m_Machine))
    return reading;
  std::set<int> kit = {static_cast<int>(getpid())};
  if (m_ServerPort > 0) {
    const std::set<int> server = ListeningProcesses(m_ServerPort);
    reading.m_ServerFound = !server.empty();
    kit.insert(server.begin(), server.end());
  }
  // Ticks of every process, and the kit's descendants (a Classic server's workers).
  std::vector<std::pair<int, std::pair<int, uint64_t>>> all;  // pid, (parent, ticks)
  for (int pid : Pids()) {
    uint64_t ticks = 0;
    int parent = 0;
    if (ReadText("/proc/" + std::to_string(pid) + "/stat", &text) &&
        ParseProcessTicks(text, &ticks, &parent))
      all.push_back({pid, {parent, ticks}});
  }
  // The list is not ordered by parentage, so passes repeat until one adds nothing. With 100 in the
  // kit and the list holding 300 (child of 200) before 200 (child of 100), the first pass adds
  // 200, the second 300, and the third ends the loop. Without a server found, the kit stays this
  // process alone.
  for (bool grown = reading.m_ServerFound; grown;) {
    grown = false;
    for (const auto& [pid, process] : all)
      if (kit.count(process.first) != 0 && kit.insert(pid).second) grown = true;
  }
  for (const auto& [pid, process] : all)
    if (kit.count(pid) != 0) reading.m_Kit.push_back({pid, process.second});
  reading.m_Valid = true;
  return reading;
}

TrustFigure TrustMeter::Figure() const {
  TrustFigure figure = CompareReadings(m_Start, m_End);
  // The end reading decides, since its processes are the ones CompareReadings counts.
  if (m_ServerPort > 0) figure.m_Server = m_End.m_ServerFound ? kLocalServerFound : kLocalServerMissed;
  return figure;
}

std::string TrustWarningLine(const TrustFigure& figure) {
  if (!figure.m_Known || figure.Trusted()) return "";
  char line[400];
  snprintf(line, sizeof(line),
           "Trust warning: other processes used %.1f %% of the machine's CPU and %.1f %% was "
           "stolen in the measurement interval (above %.0f %% or %.0f %%): the figure may not "
           "repeat%s\n",
           figure.m_OtherCpuPercent, figure.m_StealPercent, kOtherCpuLimitPercent,
           kStealLimitPercent,
           figure.m_Server == kLocalServerMissed
               ? " (the local server's process was not found and counts as other)"
               : "");
  return line;
}

void WriteTrustFigure(JsonWriter* json, const TrustFigure& figure) {
  if (!figure.m_Known) return;
  // Indexed by ServerPresence, so the order here must follow the enumeration's.
  static const char* const kServer[] = {"none", "found", "not found"};
  json->Key("trust").BeginObject();
  json->Key("other_cpu_percent").Double(figure.m_OtherCpuPercent);
  json->Key("steal_percent").Double(figure.m_StealPercent);
  json->Key("other_cpu_limit_percent").Double(kOtherCpuLimitPercent);
  json->Key("steal_limit_percent").Double(kStealLimitPercent);
  json->Key("trusted").Bool(figure.Trusted());
  json->Key("cpu_ticks").Uint(figure.m_Ticks);
  json->Key("kit_processes").Uint(figure.m_KitProcesses);
  json->Key("local_server").String(kServer[figure.m_Server]);
  json->EndObject();
}
