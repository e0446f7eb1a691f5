// How many paced terminals one driver process holds: N threads, each a
// terminal with its own attachment and its seven prepared statements, that
// spend their time waiting keying and think times and run one Stock-Level
// call per cycle. Prints the memory of the process after every terminal has
// attached and prepared, and over the paced phase its CPU per terminal; with
// --server-pid also the memory and CPU of that server process.
//
//   TerminalsBench --database=DB --terminals=N --warehouses=W [--seconds=S]
//                  [--pace=F] [--server-pid=PID]
//
// Terminals sit ten to a warehouse, wrapping over the W warehouses: a bench
// of memory and CPU, not a compliant run.
#include <ibase.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "common/Random.h"
#include "driver/terminal/Deck.h"
#include "common/db/Transaction.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "driver/terminal/StopSignal.h"
#include "driver/terminal/Terminal.h"
#include "driver/terminal/TerminalPlacement.h"
#include "driver/terminal/ThinkTime.h"

namespace {

// Filled once by Parse before any thread starts and only read afterwards, so the terminals share
// one copy through a pointer without a lock. A server pid of 0 means that no server process is
// measured.
struct Settings {
  std::string m_Database;
  uint32_t m_Terminals = 100;
  uint32_t m_Warehouses = 1;
  uint32_t m_Seconds = 60;
  double m_Pace = 1.0;
  int m_ServerPid = 0;
};

Mutex g_AttachMutex;
StopSignal g_Stop;
// Each terminal thread adds one to either g_Ready or g_Failed, exactly once, so their sum reaches
// the number of terminals when the last has finished its set-up.
std::atomic<uint32_t> g_Ready(0), g_Failed(0), g_Cycles(0);

// VmRSS or VmHWM of a process, KiB.
long StatusKiB(int pid, const char* key) {
  // Pid 0 stands for this process, here and in CpuSeconds.
  std::ifstream in(pid == 0 ? std::string("/proc/self/status")
                            : "/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // The key carries its own colon, as in "VmRSS:"; the number is read from one character past it,
  // and atol skips the padding and stops at the unit.
  while (std::getline(in, line))
    if (line.compare(0, strlen(key), key) == 0) return atol(line.c_str() + strlen(key) + 1);
  // Reached when the file could not be opened or has no such line.
  return -1;
}

// User plus system CPU of a process, s (for another process, from /proc).
double CpuSeconds(int pid) {
  if (pid == 0) {
    rusage usage;
    // RUSAGE_SELF sums over all threads of the process, so this covers every terminal at once.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
  // can be counted reliably only from the last closing one.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Fields after the command: state is field 3, utime 14, stime 15.
  const char* p = stat.c_str() + close + 2;
  // values[i] takes field i + 4, since the state before it is field 3: utime (14) lands in
  // values[10] and stime (15) in values[11].
  long long values[13] = {};
  char state;
  sscanf(p, "%c %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld", &state, &values[0],
         &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], &values[7],
         &values[8], &values[9], &values[10], &values[11]);
  // Both are in clock ticks: at 100 ticks a second, 200 + 50 ticks give 2.5 s.
  return (values[10] + values[11]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sets up one terminal, reports the outcome through g_Ready or g_Failed, then cycles until g_Stop
// is raised. It doesn't wait for the other terminals, so early ones are already cycling while
// later ones still attach.
void TerminalThread(const Settings* settings, uint32_t index) {
  // The modulo wraps the terminals over the warehouses: with 2 warehouses of ten terminals, index
  // 20 gets the same home as index 0.
  const TerminalHome home =
      StandardTerminalHome(index % (settings->m_Warehouses * kTerminalsPerWarehouse), 1,
                           kTerminalsPerWarehouse);
  // The thread id goes in beside the clock because many terminals can start within the same
  // millisecond.
  SeedRandom(TerminalSeed(ElapsedMs(), CurrentThreadId()));
  Diag diag;
  Mutex* attachLock = &g_AttachMutex;
  // A terminal's session: one attachment with the seven statements prepared.
  Session session;
  if (!session.Attach(settings->m_Database.c_str(), attachLock, nullptr, &diag) ||
      !session.Prepare(&diag)) {
    // The post-increment yields 0 for one thread only, so just the first failure is printed
    // however many terminals fail.
    if (g_Failed++ == 0) fprintf(stderr, "terminal %u: %s", index, diag.m_Text);
    return;
  }
  g_Ready++;
  Deck deck;
  StockLevelIn level;
  level.d_id = static_cast<int16_t>(home.m_District);
  level.threshold = 15;
  TransactionRecord record;
  while (!g_Stop.IsRaised()) {
    // The drawn type sets only the keying and think times; the call made below is Stock-Level
    // whatever the card says.
    const TransactionType type = deck.Draw();
    // A true result ends the terminal, so a stop raised during a wait skips the rest of the cycle.
    if (g_Stop.WaitFor(KeyingTimeMs(type, settings->m_Pace))) break;
    Transaction txn;
    if (txn.Start(session.Db(), kReadCommittedWrite, &diag)) {
      StockLevelProfile(&session, &txn, home.m_Warehouse, level, &record, &diag);
      txn.Commit(&diag);
      g_Cycles++;
    }
    if (g_Stop.WaitFor(DrawThinkTimeMs(type, settings->m_Pace))) break;
  }
}

bool Parse(int argc, char** argv, Settings* s) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    // An option without "=" gets an empty value, which the numeric options read as 0.
    const std::string name = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
    if (name == "--database") s->m_Database = value;
    else if (name == "--terminals") s->m_Terminals = static_cast<uint32_t>(atol(value.c_str()));
    else if (name == "--warehouses") s->m_Warehouses = static_cast<uint32_t>(atol(value.c_str()));
    else if (name == "--seconds") s->m_Seconds = static_cast<uint32_t>(atol(value.c_str()));
    else if (name == "--pace") s->m_Pace = atof(value.c_str());
    else if (name == "--server-pid") s->m_ServerPid = atoi(value.c_str());
    else return false;
  }
  // The warehouse count is part of a modulus in TerminalThread and the terminal count a divisor in
  // the report, so neither may be 0.
  return !s->m_Database.empty() && s->m_Terminals > 0 && s->m_Warehouses > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!Parse(argc, argv, &settings)) {
    fprintf(stderr,
            "usage: %s --database=DB --terminals=N --warehouses=W [--seconds=S] [--pace=F] "
            "[--server-pid=PID]\n",
            argv[0]);
    return 2;
  }
  StartClock();
  const long rssBefore = StatusKiB(0, "VmRSS:");
  const long serverBefore = settings.m_ServerPid ? StatusKiB(settings.m_ServerPid, "VmRSS:") : 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  threads.reserve(settings.m_Terminals);
  for (uint32_t i = 0; i < settings.m_Terminals; i++)
    threads.emplace_back(TerminalThread, &settings, i);
  // Failed terminals count too; otherwise a single failed attach would keep this loop waiting
  // forever.
  while (g_Ready + g_Failed < settings.m_Terminals)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const double attachSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long rssReady = StatusKiB(0, "VmRSS:");
  const long serverReady = settings.m_ServerPid ? StatusKiB(settings.m_ServerPid, "VmRSS:") : 0;
  // Taken after set-up, so the CPU spent attaching and preparing stays out of the paced phase.
  const double cpu0 = CpuSeconds(0), server0 = settings.m_ServerPid ? CpuSeconds(settings.m_ServerPid) : 0;
  // Not necessarily 0: terminals that were ready early may have finished cycles by now.
  const uint32_t cycles0 = g_Cycles;
  std::this_thread::sleep_for(std::chrono::seconds(settings.m_Seconds));
  const double cpu = CpuSeconds(0) - cpu0;
  const double server = settings.m_ServerPid ? CpuSeconds(settings.m_ServerPid) - server0 : 0;
  const uint32_t cycles = g_Cycles - cycles0;
  // Read before the stop is raised, while the terminals still hold their sessions.
  const long rssEnd = StatusKiB(0, "VmRSS:");
  const long serverEnd = settings.m_ServerPid ? StatusKiB(settings.m_ServerPid, "VmRSS:") : 0;
  g_Stop.Raise();
  for (std::thread& t : threads) t.join();

  const double n = settings.m_Terminals;
  printf("terminals %u ready %u failed %u, attached and prepared in %.1f s\n", settings.m_Terminals,
         g_Ready.load(), g_Failed.load(), attachSeconds);
  printf("driver RSS: before %ld KiB, ready %ld KiB, after %u s %ld KiB, peak %ld KiB; "
         "%.0f KiB per terminal\n",
         rssBefore, rssReady, settings.m_Seconds, rssEnd, StatusKiB(0, "VmHWM:"),
         (rssEnd - rssBefore) / n);
  // For example, 6 s of CPU over 100 terminals and 60 s is 6000 / 6000 = 1 ms per terminal-second,
  // or 0.1 % of a core per terminal.
  printf("paced phase %u s, pace %.3f: %u cycles, driver CPU %.2f s = %.3f ms per terminal-second "
         "(%.4f %% of a core per terminal), %.2f ms per cycle\n",
         settings.m_Seconds, settings.m_Pace, cycles, cpu, cpu * 1000 / (n * settings.m_Seconds),
         cpu * 100 / (n * settings.m_Seconds), cycles ? cpu * 1000 / cycles : 0.0);
  if (settings.m_ServerPid)
    printf("server RSS: before %ld KiB, ready %ld KiB, after %ld KiB; %.0f KiB per terminal; "
           "server CPU %.2f s = %.3f ms per terminal-second\n",
           serverBefore, serverReady, serverEnd, (serverEnd - serverBefore) / n, server,
           server * 1000 / (n * settings.m_Seconds));
  // The figures are printed even when terminals failed; the exit status tells the caller.
  return g_Failed == 0 ? 0 : 1;
}
