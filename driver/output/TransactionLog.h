// TransactionLog: the optional per-transaction file of a run
// (--transaction-log=PATH), one JSON line per transaction the controller
// records: the terminal's thread, home warehouse and type, the keying,
// response and think times in ms, the Stock-Level district, and whether it
// fell into the measurement interval. It lets a reader check the waits of a
// standard-paced run and each terminal's fixed district, which the report's
// averages cannot show.
//
//   {"thread":812,"warehouse":1,"type":"stock level","keying_ms":20,
//    "response_ms":4,"think_ms":61,"district":3,"measured":true}
//
// Owned by the controller; Open and Close on its thread while no terminal
// runs, Write from any thread (an internal lock orders the lines).
#ifndef TPCC_DRIVER_TRANSACTION_LOG_H_
#define TPCC_DRIVER_TRANSACTION_LOG_H_

#include <cstdio>
#include <mutex>
#include <string>

#include "common/OutputFile.h"
#include "driver/stats/TransactionRecord.h"

class TransactionLog {
 public:
  TransactionLog() = default;
  ~TransactionLog();
  TransactionLog(const TransactionLog&) = delete;
  TransactionLog& operator=(const TransactionLog&) = delete;

  // Opens path as an OutputLog (common/OutputFile.h: a regular file, made or
  // emptied, never a link, FIFO or device; "-" for the standard output);
  // false with a one-line reason, ending in a line feed, in *reason.
  bool Open(const std::string& path, std::string* reason);
  bool IsOpen() const { return m_File.IsOpen(); }
  // One line for record; nothing when the log is not open.
  void Write(const TransactionRecord& record, bool measured);
  // Closes the file; false with a one-line reason when a line was lost.
  bool Close(std::string* reason);

 private:
  std::mutex m_Mutex;
  OutputLog m_File;
  bool m_Failed = false;
};

#endif  // TPCC_DRIVER_TRANSACTION_LOG_H_
