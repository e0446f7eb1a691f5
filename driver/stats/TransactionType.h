// The five transaction types of the mix and their constant properties.
#ifndef TPCC_DRIVER_TRANSACTION_TYPE_H_
#define TPCC_DRIVER_TRANSACTION_TYPE_H_

#include <cstdint>

enum TransactionType {
  kNewOrder = 0,
  kPayment = 1,
  kOrderStatus = 2,
  kDelivery = 3,
  kStockLevel = 4,
};

constexpr int kTransactionTypes = 5;

struct TransactionInfo {
  const char* m_Name;       // shown in failure lines and in the report
  uint32_t m_ThinkTime;     // mean think time of the standard, ms (not waited)
  uint32_t m_KeyingTime;    // keying time of the standard, ms (not waited)
  int m_Cards;              // cards of this type in a 23-card deck
};

// Indexed by TransactionType.
extern const TransactionInfo g_TransactionInfo[kTransactionTypes];

#endif  // TPCC_DRIVER_TRANSACTION_TYPE_H_
