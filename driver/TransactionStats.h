// TransactionStats keeps, for one transaction type, how many transactions
// finished and the histograms of their keying, response and think times.
//
// Owns its three histograms. No lock of its own: the controller calls Add
// and Reset under its lock and reads the figures after the terminals ended.
#ifndef TPCC_DRIVER_TRANSACTION_STATS_H_
#define TPCC_DRIVER_TRANSACTION_STATS_H_

#include <cstdint>

#include "driver/Histogram.h"

class TransactionStats {
 public:
  TransactionStats();
  TransactionStats(const TransactionStats&) = delete;
  TransactionStats& operator=(const TransactionStats&) = delete;

  // Count 0; keying times without buckets, response and think times with the
  // given buckets over the given ranges (ms). False when a bucket array
  // cannot be allocated.
  bool Init(uint32_t responseSteps, uint32_t responseRange, uint32_t thinkSteps,
            uint32_t thinkRange);
  // Count 0 and every histogram reset.
  void Reset();
  // One finished transaction with its three durations in ms.
  void Add(uint32_t keyingMs, uint32_t responseMs, uint32_t thinkMs);

  uint32_t Count() const { return m_Count; }
  const Histogram& Keying() const { return m_Keying; }
  const Histogram& Response() const { return m_Response; }
  const Histogram& Think() const { return m_Think; }

 private:
  uint32_t m_Count;
  Histogram m_Keying;
  Histogram m_Response;
  Histogram m_Think;
};

#endif  // TPCC_DRIVER_TRANSACTION_STATS_H_
