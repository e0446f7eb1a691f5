// TransactionRecord: what a terminal hands its controller for one
// transaction as it ends, before its think time: the times it measured and what the transaction did in the
// database, so that the controller's counts can later be compared with what
// the database holds.
//
// A plain value, filled on the terminal's thread by the cycle (the times) and
// by the transaction's profile (the rest), then passed by reference to
// the controller's recorder (RunRecorder::TransactionEnded).
#ifndef TPCC_DRIVER_TRANSACTION_RECORD_H_
#define TPCC_DRIVER_TRANSACTION_RECORD_H_

#include <cstdint>

#include "common/Scale.h"
#include "driver/stats/TransactionType.h"

struct TransactionRecord {
  TransactionType m_Type = kNewOrder;
  uint32_t m_KeyingMs = 0;
  uint32_t m_ResponseMs = 0;
  // The same response time on a microsecond clock, for fine percentiles.
  uint64_t m_ResponseUs = 0;
  // New-Order: rolled back at its profile's request (the unused item).
  bool m_RolledBack = false;
  // New-Order: the lines of the order entered.
  int16_t m_OrderLines = 0;
  // New-Order: each line's supplying warehouse and quantity, the first
  // m_OrderLines entries.
  uint16_t m_LineSupply[kMaxLinesPerOrder] = {};
  int16_t m_LineQuantity[kMaxLinesPerOrder] = {};
  // New-Order: the sum of the lines' item numbers, and of their quantities
  // times the prices neword2 answered, in cents.
  int64_t m_LineItems = 0;
  int64_t m_LineCents = 0;
  // New-Order: the number neword1 gave the order (also when rolled back); 0
  // when neword1 failed.
  int32_t m_OrderId = 0;
  // New-Order: the screen's total amount in cents (NewOrderTotal over the
  // lines' amounts), once every line was entered; -1 otherwise (the unused
  // item, a failed statement).
  int64_t m_TotalCents = -1;
  // Payment: the amount paid, in cents, and the customer paid for (the
  // number the procedure answered, also when chosen by last name); New-Order:
  // the order's customer in m_Customer.
  int64_t m_AmountCents = 0;
  uint16_t m_CustomerWarehouse = 0;
  int16_t m_CustomerDistrict = 0;
  int32_t m_Customer = 0;
  // Delivery: the districts that had no undelivered order, the order lines
  // given a delivery date and the amount credited to the customers, in cents.
  int16_t m_SkippedDistricts = 0;
  int32_t m_DeliveredLines = 0;
  int64_t m_DeliveredCents = 0;
  // Delivery: the carrier given, and the sum of the order numbers the
  // procedure answered for the districts delivered.
  int16_t m_Carrier = 0;
  int64_t m_DeliveredOrderIds = 0;
  // Delivery of a paced run: only queued; a delivery worker commits it.
  bool m_Deferred = false;
  // A pooled terminal's transaction (driver/pool/TerminalPool.h): it waited
  // m_QueueUs for an attachment, a part of m_ResponseUs.
  bool m_Queued = false;
  uint64_t m_QueueUs = 0;
  // The terminal: its thread and home warehouse; Stock-Level: the district
  // whose stock was counted; New-Order: the order's district.
  int m_Thread = 0;
  uint16_t m_Warehouse = 0;
  int16_t m_District = 0;
};

// How a transaction a terminal ran ended (the transaction log's outcome).
enum TransactionOutcome {
  kOutcomeCommitted,   // committed
  kOutcomeRolledBack,  // rolled back at the profile's request (New-Order's unused item)
  kOutcomeFailed,      // an execution or the commit failed; rolled back
  kOutcomeUnknown,     // the commit failed with the attachment lost: it may have committed
  kOutcomeQueued,      // a deferred Delivery handed to the delivery queue
};

#endif  // TPCC_DRIVER_TRANSACTION_RECORD_H_
