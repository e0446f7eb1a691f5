/*
 * Times how long two threads take to wake each other by bouncing one byte through two pipes.
 * ProbeHandOff runs Measure with both threads on one processor and then, where there is a second,
 * on two. Measure owns the pipes, starts the echo before the leader and joins both before it looks
 * at their results; Echo and Leader carry arguments in and results out, and those joins take the
 * place of a lock. The warning and JSON functions only format a finished HandOffCost.
 */
#include "common/HandOff.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/JsonWriter.h"
#include "common/Platform.h"

namespace {

// Round trips per block: the median of blocks keeps a block in which another
// process took the processor from weighing on the figure.
constexpr uint32_t kBlock = 500;
// Round trips made before the clock starts, so that starting the threads and moving them to their
// processors stays out of the figure.
constexpr uint32_t kWarmUp = 200;

bool PlaceThread(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Narrows the calling thread alone, which is why each routine calls it for itself.
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// A pipe whose ends close themselves.
struct Pipe {
  // -1 marks an end that is not open, so the destructor can run after a failed Open or an earlier
  // CloseWrite without closing a descriptor twice.
  int m_Fd[2] = {-1, -1};
  bool Open() { return pipe(m_Fd) == 0; }
  void CloseWrite() {
    if (m_Fd[1] >= 0) close(m_Fd[1]);
    m_Fd[1] = -1;
  }
  ~Pipe() {
    if (m_Fd[0] >= 0) close(m_Fd[0]);
    CloseWrite();
  }
};

struct Echo {
  int m_Cpu = -1;
  int m_In = -1;   // read end of the ping pipe
  int m_Out = -1;  // write end of the pong pipe
  bool m_Placed = false;
};

// Sends back every byte until the ping pipe is closed.
void EchoRoutine(void* argument) {
  Echo* echo = static_cast<Echo*>(argument);
  // A failed placement does not stop the echo, since the leader would then wait for an answer;
  // Measure discards the result afterwards.
  echo->m_Placed = PlaceThread(echo->m_Cpu);
  char byte = 0;
  while (read(echo->m_In, &byte, 1) == 1)
    if (write(echo->m_Out, &byte, 1) != 1) break;
}

struct Leader {
  int m_Cpu = -1;
  int m_Out = -1;  // write end of the ping pipe
  int m_In = -1;   // read end of the pong pipe
  uint32_t m_BudgetMs = 0;
  uint32_t m_MaxRoundTrips = 0;
  bool m_Placed = false;
  bool m_Failed = false;
  uint32_t m_RoundTrips = 0;
  std::vector<double> m_BlockUs;  // mean round trip of each block
};

bool RoundTrip(const Leader& leader) {
  char byte = 1;
  // The read blocks until the echo has answered, so one byte is under way at a time and each trip
  // holds a wake-up in both directions.
  return write(leader.m_Out, &byte, 1) == 1 && read(leader.m_In, &byte, 1) == 1;
}

void LeaderRoutine(void* argument) {
  Leader* leader = static_cast<Leader*>(argument);
  leader->m_Placed = PlaceThread(leader->m_Cpu);
  typedef std::chrono::steady_clock Clock;
  for (uint32_t i = 0; i < kWarmUp; i++)
    if (!RoundTrip(*leader)) {
      leader->m_Failed = true;
      return;
    }
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::milliseconds(leader->m_BudgetMs);
  // Whole blocks only: a maximum of 1200 allows two blocks of 500, and one below 500 allows none,
  // which Measure reports as a failure.
  while (leader->m_RoundTrips + kBlock <= leader->m_MaxRoundTrips) {
    const Clock::time_point blockStart = Clock::now();
    // The budget is looked at between blocks, and the first block runs in any case. A slow machine
    // can overrun the budget but still gives a figure.
    if (blockStart >= end && !leader->m_BlockUs.empty()) break;
    for (uint32_t i = 0; i < kBlock; i++)
      if (!RoundTrip(*leader)) {
        leader->m_Failed = true;
        return;
      }
    leader->m_RoundTrips += kBlock;
    const double us =
        std::chrono::duration<double, std::micro>(Clock::now() - blockStart).count();
    // A block of 5000 us is kept as 10 us per round trip.
    leader->m_BlockUs.push_back(us / kBlock);
  }
}

// Sorts its own copy. values must not be empty, which Measure checks before the call. An even
// count takes the mean of the middle two: 4, 6, 9, 30 gives 7.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One placement: the leader on leaderCpu, the echo on echoCpu. False when
// anything fails.
bool Measure(int leaderCpu, int echoCpu, uint32_t budgetMs, uint32_t maxRoundTrips,
             double* us, uint32_t* roundTrips) {
  // Declared before the threads and closed by their destructors on return, after the joins, so no
  // routine is left using a closed descriptor.
  Pipe ping, pong;
  if (!ping.Open() || !pong.Open()) return false;
  Echo echo;
  echo.m_Cpu = echoCpu;
  echo.m_In = ping.m_Fd[0];
  echo.m_Out = pong.m_Fd[1];
  Leader leader;
  leader.m_Cpu = leaderCpu;
  leader.m_Out = ping.m_Fd[1];
  leader.m_In = pong.m_Fd[0];
  leader.m_BudgetMs = budgetMs;
  leader.m_MaxRoundTrips = maxRoundTrips;
  Thread echoThread, leaderThread;
  if (!echoThread.Start(EchoRoutine, &echo)) return false;
  if (leaderThread.Start(LeaderRoutine, &leader)) leaderThread.Join();
  else leader.m_Failed = true;
  // The echo ends on the closed pipe.
  ping.CloseWrite();
  // Must follow the close: the echo sits in read while the write end is open, and this join would
  // not return.
  echoThread.Join();
  if (leader.m_Failed || !leader.m_Placed || !echo.m_Placed || leader.m_BlockUs.empty())
    return false;
  *us = Median(leader.m_BlockUs);
  *roundTrips = leader.m_RoundTrips;
  return true;
}

}  // namespace

bool ProbeCpus(const std::vector<int>& cpus, int* first, int* second) {
  if (cpus.empty()) return false;
  *first = cpus.front();
  *second = cpus.size() > 1 ? cpus.back() : -1;
  return true;
}

HandOffCost ProbeHandOff(const std::vector<int>& cpus, uint32_t budgetMs,
                         uint32_t maxRoundTrips) {
  HandOffCost cost;
  typedef std::chrono::steady_clock Clock;
  const Clock::time_point start = Clock::now();
  int first = -1, second = -1;
  if (!ProbeCpus(cpus, &first, &second)) return cost;
  // Measure writes its outputs only on success, so a failure here returns a cost with m_Known
  // still false.
  if (!Measure(first, first, budgetMs, maxRoundTrips, &cost.m_SameCpuUs, &cost.m_SameRoundTrips))
    return cost;
  cost.m_Known = true;
  cost.m_FirstCpu = first;
  // A failure across processors does not lose the first figure: m_SecondCpu stays -1, so
  // AcrossKnown and Slow are false.
  if (second >= 0 && Measure(first, second, budgetMs, maxRoundTrips, &cost.m_AcrossCpusUs,
                             &cost.m_AcrossRoundTrips))
    cost.m_SecondCpu = second;
  else
    cost.m_AcrossCpusUs = 0;
  cost.m_ProbeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return cost;
}

std::string HandOffWarning(const HandOffCost& cost) {
  // An unmeasured across figure has ratio 0 and so gives no warning. 5 us against 30 us is 6.0x
  // and warns; exactly 4.0x does not.
  if (!cost.Slow()) return "";
  char line[400];
  snprintf(line, sizeof(line),
           "sessions of one database will not scale on this machine: see "
           "docs/loading-and-sessions.md (a wake-up across CPUs %.1f us, on one CPU %.1f us: "
           "%.1fx; fewer CPUs, --cpus or CPUS, ran one database faster there)",
           cost.m_AcrossCpusUs, cost.m_SameCpuUs, cost.Ratio());
  return line;
}

std::string HandOffWarningLine(const HandOffCost& cost) {
  const std::string words = HandOffWarning(cost);
  return words.empty() ? "" : "Hand-off warning: " + words + "\n";
}

void WriteHandOff(JsonWriter* json, const HandOffCost& cost) {
  if (!cost.m_Known) return;
  json->Key("hand_off").BeginObject();
  json->Key("same_cpu_us").Double(cost.m_SameCpuUs);
  json->Key("same_cpu_round_trips").Uint(cost.m_SameRoundTrips);
  json->Key("first_cpu").Int(cost.m_FirstCpu);
  // Without an across figure these members are left out, so a reader does not take a 0 for a
  // measurement.
  if (cost.AcrossKnown()) {
    json->Key("across_cpus_us").Double(cost.m_AcrossCpusUs);
    json->Key("across_cpus_round_trips").Uint(cost.m_AcrossRoundTrips);
    json->Key("second_cpu").Int(cost.m_SecondCpu);
    json->Key("ratio").Double(cost.Ratio());
  }
  json->Key("slow_limit_ratio").Double(kSlowHandOffRatio);
  json->Key("slow").Bool(cost.Slow());
  json->Key("probe_ms").Double(cost.m_ProbeMs);
  json->EndObject();
}
