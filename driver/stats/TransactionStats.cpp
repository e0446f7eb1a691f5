/*
 * Keeps each count in step with its histogram, so that Count and ThinkCount can serve as divisors
 * for averages and percentiles until Reset clears both sides together.
 */
#include "driver/stats/TransactionStats.h"

TransactionStats::TransactionStats()
    : m_Count(0), m_ThinkCount(0), m_Failed(0), m_RolledBack(0), m_RunCommitted(0),
      m_UnknownCommits(0) {}

bool TransactionStats::Init(uint32_t responseSteps, uint32_t responseRange,
                            uint32_t thinkSteps, uint32_t thinkRange) {
  m_Count = 0;
  m_ThinkCount = 0;
  m_Failed = 0;
  m_RolledBack = 0;
  m_RunCommitted = 0;
  m_UnknownCommits = 0;
  // Results go into variables first; chaining the calls with && would skip the remaining
  // histograms after a failure.
  const bool keying = m_Keying.Init(0, 0);
  const bool response = m_Response.Init(responseSteps, responseRange);
  const bool think = m_Think.Init(thinkSteps, thinkRange);
  return keying && response && think;
}

void TransactionStats::Reset() {
  m_Count = 0;
  m_ThinkCount = 0;
  m_Failed = 0;
  m_RolledBack = 0;
  m_Keying.Reset();
  m_Response.Reset();
  m_Think.Reset();
}

void TransactionStats::Add(uint32_t keyingMs, uint32_t responseMs) {
  m_Count++;
  m_Keying.Add(keyingMs);
  m_Response.Add(responseMs);
}

void TransactionStats::AddThink(uint32_t thinkMs) {
  m_ThinkCount++;
  m_Think.Add(thinkMs);
}
