// HandOff: what this machine charges for handing work from one thread to
// another that sleeps, the step every session of one Firebird database
// takes thousands of times a second (a lock released, a waiter woken). The
// probe passes a byte back and forth between two threads through a pair of
// pipes, first with both threads on one processor, then with them on two,
// and keeps the median round trip of blocks of them. Where a wake-up on
// another processor costs many times one on the same (a host that halts its
// idle virtual processors), the sessions of one database do not scale with
// processors, and fewer of them run faster: HandOffWarningLine says so.
//
// ProbeHandOff starts and joins two threads of its own, which place
// themselves; the caller's placement is not changed. Any thread.
#ifndef TPCC_COMMON_HAND_OFF_H_
#define TPCC_COMMON_HAND_OFF_H_

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter;

// Above this ratio of a hand-off across processors to one on the same, the
// machine is flagged as one where one database's sessions do not scale.
constexpr double kSlowHandOffRatio = 4.0;

struct HandOffCost {
  bool m_Known = false;     // the same-processor figure was measured
  int m_FirstCpu = -1;      // both threads' processor for the same-processor figure
  int m_SecondCpu = -1;     // the second thread's for the across figure; -1 for none
  double m_SameCpuUs = 0;   // round trip, median of the blocks
  double m_AcrossCpusUs = 0;  // 0 when there was no second processor
  uint32_t m_SameRoundTrips = 0;
  uint32_t m_AcrossRoundTrips = 0;
  double m_ProbeMs = 0;     // the probe's wall time

  bool AcrossKnown() const { return m_Known && m_SecondCpu >= 0 && m_AcrossCpusUs > 0; }
  double Ratio() const { return AcrossKnown() && m_SameCpuUs > 0 ? m_AcrossCpusUs / m_SameCpuUs : 0; }
  bool Slow() const { return Ratio() > kSlowHandOffRatio; }
};

// The two processors the probe uses among cpus (ascending): the first and
// the last; second is -1 when there is only one. False when cpus is empty.
bool ProbeCpus(const std::vector<int>& cpus, int* first, int* second);

// Measures on the first and last of cpus (the processors the program was
// given, read before a placement of its own narrows them), each placement
// for at most budgetMs (and at most maxRoundTrips round trips). Unknown when
// cpus is empty or the threads, pipes or placement fail.
HandOffCost ProbeHandOff(const std::vector<int>& cpus, uint32_t budgetMs = 120,
                         uint32_t maxRoundTrips = 200000);

// The warning's words when cost is Slow ("sessions of one database will not
// scale on this machine: see docs/loading-and-sessions.md (...)"), without a
// line feed; empty otherwise. derozev gives it a line of its summary.
std::string HandOffWarning(const HandOffCost& cost);
// "Hand-off warning: " and the words, ending in a line feed, for the loader's
// last line on standard error; empty when cost is not Slow.
std::string HandOffWarningLine(const HandOffCost& cost);

// The figure as member "hand_off" of the current JSON object; nothing when unknown.
void WriteHandOff(JsonWriter* json, const HandOffCost& cost);

#endif  // TPCC_COMMON_HAND_OFF_H_
