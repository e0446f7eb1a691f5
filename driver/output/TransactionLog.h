// TransactionLog: the optional per-transaction file of a run
// (--transaction-log=PATH), one JSON line per transaction a terminal ended,
// written as soon as the transaction ended: committed, rolled back at its
// profile's request, failed, of unknown outcome (the commit's answer was lost
// with the attachment), or, for the deferred Delivery of a paced run, queued.
// A line holds the terminal's thread, home warehouse and type, the outcome,
// the keying and response times and the think time drawn for the wait that
// follows, in ms, the response time also in us (the value the fine histogram
// counts), the district (New-Order: the order's; Stock-Level: the one
// counted), New-Order's order number, lines and total, Payment's amount, a failure's
// SQLCODE, and whether the transaction ended in the measurement interval.
// docs/transaction-log.md describes the format.
//
//   {"thread":812,"warehouse":1,"type":"new order","outcome":"committed",
//    "keying_ms":0,"response_ms":4,"response_us":4113,"think_ms":0,
//    "district":3,"o_id":3012,"lines":11,"total_cents":52771,"measured":true}
//
// Each line reaches the operating system in one write(2) before the terminal
// goes on, so a process killed at any point loses no line of a transaction
// that committed before the line was due (a power loss is the file system's
// business). The stream of the OutputLog is never written through: every
// line goes to its descriptor directly.
//
// Owned by the controller; Open and Close on its thread while no terminal
// runs, Write from any thread (an internal lock orders the lines).
#ifndef TPCC_DRIVER_TRANSACTION_LOG_H_
#define TPCC_DRIVER_TRANSACTION_LOG_H_

#include <cstdint>
#include <mutex>
#include <string>

#include "common/OutputFile.h"
#include "common/db/DbError.h"
#include "driver/stats/TransactionRecord.h"

// The outcome's name in the log: "committed", "rolled_back", "failed",
// "unknown", "queued".
const char* TransactionOutcomeName(TransactionOutcome outcome);

// The log line of record (without its line feed): see the head of this file.
// sqlCode is written for a failed transaction only.
std::string TransactionLogLine(const TransactionRecord& record, TransactionOutcome outcome,
                               uint32_t thinkMs, int64_t sqlCode, bool measured);

class TransactionLog {
 public:
  TransactionLog() = default;
  ~TransactionLog();
  TransactionLog(const TransactionLog&) = delete;
  TransactionLog& operator=(const TransactionLog&) = delete;

  // Opens path as an OutputLog (common/OutputFile.h: a regular file, made or
  // emptied, never a link, FIFO or device; "-" for the standard output); a
  // file opened before is closed first. False with a one-line reason, ending
  // in a line feed, in *diag.
  bool Open(const std::string& path, Diag* diag);
  bool IsOpen() const { return m_File.IsOpen(); }
  // Writes one line (TransactionLogLine) with one write(2); nothing when the
  // log is not open. A failed or short write is remembered for Close.
  void Write(const TransactionRecord& record, TransactionOutcome outcome, uint32_t thinkMs,
             int64_t sqlCode, bool measured);
  // Closes the file; false with a one-line reason in *diag when a line was
  // lost.
  bool Close(Diag* diag);

 private:
  std::mutex m_Mutex;
  OutputLog m_File;
  bool m_Failed = false;
  int m_Errno = 0;
};

#endif  // TPCC_DRIVER_TRANSACTION_LOG_H_
