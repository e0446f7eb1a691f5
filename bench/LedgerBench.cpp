// Cost of the audit ledger on the terminals' path (driver/stats/AuditLedger.h):
// what recording one committed transaction costs, New-Orders of 10 lines and
// Payments alternating, in ns per record. Built from the sources of two
// trees, it compares their ledgers side by side (docs/audit.md).
//
//   build/bin/LedgerBench [RECORDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "driver/stats/AuditLedger.h"

int main(int argc, char** argv) {
  const int records = argc > 1 ? atoi(argv[1]) : 2000000;
  TransactionRecord order;
  order.m_Type = kNewOrder;
  order.m_Warehouse = 1;
  order.m_OrderLines = 10;
  for (int i = 0; i < 10; i++) {
    order.m_LineSupply[i] = 1;
    order.m_LineQuantity[i] = 5;
  }
  TransactionRecord payment;
  payment.m_Type = kPayment;
  payment.m_Warehouse = 1;
  payment.m_CustomerWarehouse = 1;
  payment.m_AmountCents = 100;
  AuditLedger ledger;
  const auto t = std::chrono::steady_clock::now();
  for (int i = 0; i < records; i++) ledger.Add(i % 2 != 0 ? order : payment);
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t).count() /
      records;
  printf("%.1f ns per record (New-Order and Payment alternating)\n", ns);
  return ledger.Sums().size() == 1 ? 0 : 1;
}
