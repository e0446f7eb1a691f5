// AuditLedger: what the driver's commits say they changed in the database,
// per warehouse and per audited quantity, for the audit (driver/audit/) to
// set against what the database holds, and for the result file, so that a
// system audit over several drivers can add their figures up.
//
// Each quantity is a figure of the database per warehouse (a row count, a
// sum of a column); a committed transaction changes some of them in its home
// warehouse (orders, history, the district and warehouse, the customers a
// Delivery credits), in its customer's warehouse (a Payment's customer) or
// in its lines' supplying warehouses (stock). A commit of unknown outcome
// (the attachment was lost while it ran) may or may not have been carried
// out: its changes are kept apart, those that raise a figure and those that
// lower it, so that a figure within the range is "uncertain".
//
// Thread-safe: Add, AddUnknown and Merge lock a mutex of the ledger's own,
// which is never held while anything else is locked.
#ifndef TPCC_DRIVER_AUDIT_LEDGER_H_
#define TPCC_DRIVER_AUDIT_LEDGER_H_

#include <cstdint>
#include <map>

#include "common/Platform.h"
#include "driver/stats/TransactionRecord.h"

// The audited quantities, in the order the audit block prints them.
enum AuditQuantity {
  kAuditOrders,            // ORDERS rows
  kAuditNextOrderIds,      // sum of D_NEXT_O_ID
  kAuditOrderLines,        // ORDER_LINE rows
  kAuditNewOrderRows,      // NEW_ORDER rows: + an order entered, - a district delivered
  kAuditCarriersSet,       // ORDERS with O_CARRIER_ID <> 0
  kAuditLinesDelivered,    // ORDER_LINE rows with a delivery date, of orders with a carrier
  kAuditAmountDelivered,   // sum of OL_AMOUNT of those, cents
  kAuditHistoryRows,       // HISTORY rows, by H_W_ID
  kAuditHistoryAmount,     // sum of H_AMOUNT, cents
  kAuditWarehouseYtd,      // W_YTD, cents
  kAuditDistrictYtd,       // sum of D_YTD, cents
  // The values the transactions write, from the run's bounds on (the
  // orders numbered from the start's D_NEXT_O_ID, the delivered ones from
  // its oldest undelivered order), in the home warehouse.
  kAuditOrderCustomers,    // sum of O_C_ID of the orders
  kAuditOrderLineCounts,   // sum of O_OL_CNT
  kAuditAllLocal,          // sum of O_ALL_LOCAL
  kAuditOrdersInRun,       // orders whose O_ENTRY_D lies within the run
  kAuditLineItems,         // sum of OL_I_ID of their lines
  kAuditLineSuppliers,     // sum of OL_SUPPLY_W_ID
  kAuditLineQuantities,    // sum of OL_QUANTITY
  kAuditLineAmounts,       // sum of OL_AMOUNT, cents: quantity x I_PRICE
  kAuditCarrierIds,        // sum of O_CARRIER_ID of the delivered orders
  kAuditDeliveredOrderIds, // sum of O_ID of the delivered orders
  kAuditOldestUndelivered, // sum over districts of the oldest undelivered O_ID (else D_NEXT_O_ID)
  kAuditLinesInRun,        // delivered lines whose OL_DELIVERY_D lies within the run
  kAuditHistoryInRun,      // HISTORY rows whose H_DATE lies within the run
  kAuditDeliveryCnt,       // sum of C_DELIVERY_CNT
  kAuditBalance,           // sum of C_BALANCE, cents
  kAuditYtdPayment,        // sum of C_YTD_PAYMENT, cents
  kAuditPaymentCnt,        // sum of C_PAYMENT_CNT
  kAuditBalanceByCustomer, // sum of C_BALANCE in cents times AuditCustomerWeight
  kAuditStockYtd,          // sum of S_YTD, by S_W_ID
  kAuditStockOrderCnt,     // sum of S_ORDER_CNT
  kAuditStockRemoteCnt,    // sum of S_REMOTE_CNT
  kAuditQuantities,
};

struct AuditQuantityInfo {
  const char* m_Name;  // in the block: "orders stored"
  const char* m_Key;   // in result and reading files: "orders"
  bool m_Money;        // cents
  // Kept in CUSTOMER or STOCK, whose reading is the costly one (whole
  // tables), and changed also outside the home warehouses (a remote
  // Payment's customer, a remote supplier's stock).
  bool m_Tables;
};
extern const AuditQuantityInfo g_AuditQuantities[kAuditQuantities];

// The weight of a customer in kAuditBalanceByCustomer: a credit or a payment
// booked on another customer than the one it belongs to changes the
// weighted sum even where the plain sum stays.
inline int64_t AuditCustomerWeight(int64_t district, int64_t customer) {
  return district * 3000 + customer;
}

// One figure of every quantity.
struct AuditFigures {
  int64_t m_Value[kAuditQuantities] = {};
};

// A warehouse's share of the driver's side: the commits that succeeded, and
// what those of unknown outcome may have added (m_UnknownUp, never negative)
// or taken away (m_UnknownDown, never negative).
struct AuditSums {
  AuditFigures m_Committed;
  AuditFigures m_UnknownUp;
  AuditFigures m_UnknownDown;
};

// Calls change(warehouse, quantity, delta) for every change that a
// committed record makes: New-Order its order, lines and stock (none when
// rolled back on purpose), Payment its customer, history, district and
// warehouse, Delivery its delivered districts, lines and credits.
// Order-Status, Stock-Level and a queued (deferred) Delivery change nothing.
template <typename Change>
void ForEachAuditChange(const TransactionRecord& r, Change change) {
  const uint16_t home = r.m_Warehouse;
  switch (r.m_Type) {
    case kNewOrder:
      if (r.m_RolledBack) return;
      change(home, kAuditOrders, 1);
      change(home, kAuditNextOrderIds, 1);
      change(home, kAuditNewOrderRows, 1);
      change(home, kAuditOrderLines, r.m_OrderLines);
      change(home, kAuditOrderCustomers, r.m_Customer);
      change(home, kAuditOrderLineCounts, r.m_OrderLines);
      change(home, kAuditOrdersInRun, 1);
      change(home, kAuditLineItems, r.m_LineItems);
      change(home, kAuditLineAmounts, r.m_LineCents);
      {
        bool allLocal = true;
        int64_t suppliers = 0, quantities = 0;
        for (int i = 0; i < r.m_OrderLines && i < kMaxLinesPerOrder; i++) {
          suppliers += r.m_LineSupply[i];
          quantities += r.m_LineQuantity[i];
          if (r.m_LineSupply[i] != home) allLocal = false;
        }
        change(home, kAuditLineSuppliers, suppliers);
        change(home, kAuditLineQuantities, quantities);
        change(home, kAuditAllLocal, allLocal ? 1 : 0);
      }
      for (int i = 0; i < r.m_OrderLines && i < kMaxLinesPerOrder; i++) {
        change(r.m_LineSupply[i], kAuditStockYtd, r.m_LineQuantity[i]);
        change(r.m_LineSupply[i], kAuditStockOrderCnt, 1);
        if (r.m_LineSupply[i] != home) change(r.m_LineSupply[i], kAuditStockRemoteCnt, 1);
      }
      return;
    case kPayment:
      change(home, kAuditHistoryRows, 1);
      change(home, kAuditHistoryAmount, r.m_AmountCents);
      change(home, kAuditWarehouseYtd, r.m_AmountCents);
      change(home, kAuditDistrictYtd, r.m_AmountCents);
      change(home, kAuditHistoryInRun, 1);
      change(r.m_CustomerWarehouse, kAuditBalance, -r.m_AmountCents);
      change(r.m_CustomerWarehouse, kAuditYtdPayment, r.m_AmountCents);
      change(r.m_CustomerWarehouse, kAuditPaymentCnt, 1);
      change(r.m_CustomerWarehouse, kAuditBalanceByCustomer,
             -r.m_AmountCents * AuditCustomerWeight(r.m_CustomerDistrict, r.m_Customer));
      return;
    case kDelivery: {
      if (r.m_Deferred) return;
      const int64_t delivered = kDistrictsPerWarehouse - r.m_SkippedDistricts;
      change(home, kAuditNewOrderRows, -delivered);
      change(home, kAuditCarriersSet, delivered);
      change(home, kAuditDeliveryCnt, delivered);
      change(home, kAuditLinesDelivered, r.m_DeliveredLines);
      change(home, kAuditLinesInRun, r.m_DeliveredLines);
      change(home, kAuditCarrierIds, int64_t{r.m_Carrier} * delivered);
      change(home, kAuditDeliveredOrderIds, r.m_DeliveredOrderIds);
      // Each district delivered moves its oldest undelivered order on by one.
      change(home, kAuditOldestUndelivered, delivered);
      change(home, kAuditAmountDelivered, r.m_DeliveredCents);
      change(home, kAuditBalance, r.m_DeliveredCents);
      // Which customers were credited the database's orders tell (the audit
      // reads them): kAuditBalanceByCustomer gets its credits there.
      return;
    }
    default: return;
  }
}

class AuditLedger {
 public:
  AuditLedger() = default;
  AuditLedger(const AuditLedger&) = delete;
  AuditLedger& operator=(const AuditLedger&) = delete;

  // A committed transaction.
  void Add(const TransactionRecord& record);
  // A commit of unknown outcome.
  void AddUnknown(const TransactionRecord& record);
  // Empty again.
  void Clear();
  // Adds other's figures (a delivery queue's) to these.
  void Merge(const AuditLedger& other);
  // Adds delta to the committed figure of quantity in warehouse.
  void AddCommitted(uint16_t warehouse, AuditQuantity quantity, int64_t delta);
  // Commits of unknown outcome recorded.
  uint64_t UnknownCommits() const;
  // Every warehouse with a figure, and its sums.
  std::map<uint16_t, AuditSums> Sums() const;

 private:
  mutable Mutex m_Lock;
  std::map<uint16_t, AuditSums> m_Sums;
  uint64_t m_UnknownCommits = 0;
};

#endif  // TPCC_DRIVER_AUDIT_LEDGER_H_
