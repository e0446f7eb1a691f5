// TransactionStats keeps, for one transaction type, how many transactions
// finished and the histograms of their keying and response times, how many
// think times were waited after them and their histogram (a think time is
// added when its wait has ended, apart from its transaction), and what became
// of the attempts: how many failed and how many were rolled
// back at their profile's request since the last reset, and how many were
// committed over the whole run and the commits of unknown outcome, which
// Reset leaves alone. (What those commits changed in the database the audit's
// ledger keeps, driver/stats/AuditLedger.h.)
//
// Owns its three histograms. No lock of its own: the controller calls Add
// and Reset under its lock and reads the figures after the terminals ended.
#ifndef TPCC_DRIVER_TRANSACTION_STATS_H_
#define TPCC_DRIVER_TRANSACTION_STATS_H_

#include <cstdint>

#include "driver/stats/Histogram.h"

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
  // Count, think count, failures and rollbacks 0 and every histogram reset;
  // the whole-run commits stay.
  void Reset();
  // One finished transaction with its keying and response times in ms.
  void Add(uint32_t keyingMs, uint32_t responseMs);
  // One think time in ms, waited in full after a finished transaction.
  void AddThink(uint32_t thinkMs);
  // One of the finished transactions was rolled back at its profile's
  // request (an unused item of New-Order).
  void AddRolledBack() { m_RolledBack++; }
  // One attempt failed (start, profile, commit or rollback).
  void AddFailed() { m_Failed++; }
  // One transaction committed, whenever in the run.
  void AddCommitted() { AddCommits(1); }
  // Commits made elsewhere for this type (the deferred Deliveries' workers).
  void AddCommits(uint64_t commits) { m_RunCommitted += commits; }
  // One commit whose outcome is unknown (the attachment was lost during it).
  void AddUnknownCommit() { m_UnknownCommits++; }

  uint32_t Count() const { return m_Count; }
  // The think times added since the last reset (Think() holds them).
  uint32_t ThinkCount() const { return m_ThinkCount; }
  // Since the last reset: finished and failed attempts, failures, rollbacks.
  uint64_t Attempted() const { return static_cast<uint64_t>(m_Count) + m_Failed; }
  uint64_t Failed() const { return m_Failed; }
  uint64_t RolledBack() const { return m_RolledBack; }
  // Over the whole run, ramp-up and the end of the run included.
  uint64_t RunCommitted() const { return m_RunCommitted; }
  uint64_t UnknownCommits() const { return m_UnknownCommits; }
  const Histogram& Keying() const { return m_Keying; }
  const Histogram& Response() const { return m_Response; }
  const Histogram& Think() const { return m_Think; }

 private:
  uint32_t m_Count;
  uint32_t m_ThinkCount;
  uint64_t m_Failed;
  uint64_t m_RolledBack;
  uint64_t m_RunCommitted;
  uint64_t m_UnknownCommits;
  Histogram m_Keying;
  Histogram m_Response;
  Histogram m_Think;
};

#endif  // TPCC_DRIVER_TRANSACTION_STATS_H_
