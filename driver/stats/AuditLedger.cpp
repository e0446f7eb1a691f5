/*
 * Adds up, per warehouse and audited quantity, what transactions changed in the database.
 * ForEachAuditChange turns a record into single deltas; Add books them as committed, while
 * AddUnknown splits them by sign into a possible rise and a possible fall. Merge joins the figures
 * of two ledgers, and Sums hands out a copy for reading. Each method takes m_Lock itself, so none
 * may call another on the same ledger while holding it.
 */
#include "driver/stats/AuditLedger.h"

// Indexed by AuditQuantity, so the rows must keep the enum's order. A missing row would still
// compile, but shift the names after it and leave null pointers in the last entry.
const AuditQuantityInfo g_AuditQuantities[kAuditQuantities] = {
    {"orders stored", "orders", false, false},
    {"order numbers taken", "next_order_ids", false, false},
    {"order lines stored", "order_lines", false, false},
    {"NEW_ORDER rows growth", "new_order_rows", false, false},
    {"carriers set", "carriers_set", false, false},
    {"delivery dates set", "lines_delivered", false, false},
    {"amounts delivered", "amount_delivered_cents", true, false},
    {"HISTORY rows", "history_rows", false, false},
    {"H_AMOUNT growth", "history_amount_cents", true, false},
    {"W_YTD growth", "w_ytd_cents", true, false},
    {"D_YTD growth", "d_ytd_cents", true, false},
    {"O_C_ID sum", "order_customers", false, false},
    {"O_OL_CNT sum", "order_line_counts", false, false},
    {"all-local orders", "all_local_orders", false, false},
    {"orders entered in the run", "orders_in_run", false, false},
    {"OL_I_ID sum", "line_items", false, false},
    {"OL_SUPPLY_W_ID sum", "line_suppliers", false, false},
    {"OL_QUANTITY sum", "line_quantities", false, false},
    {"OL_AMOUNT sum", "line_amount_cents", true, false},
    {"O_CARRIER_ID sum", "carrier_ids", false, false},
    {"delivered order numbers", "delivered_order_ids", false, false},
    {"oldest undelivered orders", "oldest_undelivered", false, false},
    {"lines delivered in the run", "lines_in_run", false, false},
    {"payments dated in the run", "history_in_run", false, false},
    {"C_DELIVERY_CNT growth", "c_delivery_cnt", false, true},
    {"C_BALANCE growth", "c_balance_cents", true, true},
    {"C_YTD_PAYMENT growth", "c_ytd_payment_cents", true, true},
    {"C_PAYMENT_CNT growth", "c_payment_cnt", false, true},
    {"C_BALANCE by customer", "c_balance_by_customer", false, true},
    {"S_YTD growth", "s_ytd", false, true},
    {"S_ORDER_CNT growth", "s_order_cnt", false, true},
    {"S_REMOTE_CNT growth", "s_remote_cnt", false, true},
};

void AuditLedger::Add(const TransactionRecord& record) {
  ScopedLock lock(m_Lock);
  ForEachAuditChange(record, [this](uint16_t w, AuditQuantity q, int64_t delta) {
    // The map creates a warehouse with all figures at zero on its first change.
    m_Sums[w].m_Committed.m_Value[q] += delta;
  });
}

void AuditLedger::AddUnknown(const TransactionRecord& record) {
  ScopedLock lock(m_Lock);
  bool changes = false;
  ForEachAuditChange(record, [&](uint16_t w, AuditQuantity q, int64_t delta) {
    AuditSums& sums = m_Sums[w];
    if (delta > 0) sums.m_UnknownUp.m_Value[q] += delta;
    // Stored as a positive amount: a Delivery without skipped districts has a delta of -10 for
    // NEW_ORDER rows, which adds 10 here, so the true figure lies between the committed sum less
    // 10 and that sum.
    if (delta < 0) sums.m_UnknownDown.m_Value[q] -= delta;
    changes = true;
  });
  // Counts transactions, not deltas, and only those that could change something; a New-Order
  // rolled back on purpose is left out.
  if (changes) m_UnknownCommits++;
}

void AuditLedger::Clear() {
  ScopedLock lock(m_Lock);
  m_Sums.clear();
  m_UnknownCommits = 0;
}

void AuditLedger::Merge(const AuditLedger& other) {
  // Merging a ledger into itself would double its figures.
  if (&other == this) return;
  // Copied under other's lock, which is released before this ledger's is taken, so two ledgers
  // merging into each other cannot deadlock. Sums and count are read under separate locks and
  // agree only while nothing is being recorded in other.
  const std::map<uint16_t, AuditSums> sums = other.Sums();
  const uint64_t unknown = other.UnknownCommits();
  ScopedLock lock(m_Lock);
  for (const auto& entry : sums) {
    AuditSums& mine = m_Sums[entry.first];
    for (int q = 0; q < kAuditQuantities; q++) {
      mine.m_Committed.m_Value[q] += entry.second.m_Committed.m_Value[q];
      mine.m_UnknownUp.m_Value[q] += entry.second.m_UnknownUp.m_Value[q];
      mine.m_UnknownDown.m_Value[q] += entry.second.m_UnknownDown.m_Value[q];
    }
  }
  m_UnknownCommits += unknown;
}

void AuditLedger::AddCommitted(uint16_t warehouse, AuditQuantity quantity, int64_t delta) {
  ScopedLock lock(m_Lock);
  m_Sums[warehouse].m_Committed.m_Value[quantity] += delta;
}

uint64_t AuditLedger::UnknownCommits() const {
  ScopedLock lock(m_Lock);
  return m_UnknownCommits;
}

std::map<uint16_t, AuditSums> AuditLedger::Sums() const {
  ScopedLock lock(m_Lock);
  return m_Sums;
}
