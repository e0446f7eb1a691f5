/*
 * Takes one transaction from its drawn input to its commit or rollback. DrawProfileInput fills the
 * input for a type; RunCycle starts a transaction with the parameters that the type and the rules
 * select, hands it to the matching profile and ends it. The profiles execute their statements
 * inside that transaction but leave ending it to RunCycle. The same rules object steers both the
 * draw and the isolation.
 */
#include "driver/profiles/Profiles.h"

#include "common/Scale.h"

const char* NewOrderIsolationName(NewOrderIsolation isolation) {
  return isolation == kNewOrderProtectedItems ? "protected-items" : "read-committed";
}

const char* DeliveryIsolationName(DeliveryIsolation isolation) {
  return isolation == kDeliveryProtectedNewOrders ? "protected-new-orders" : "read-committed";
}

ProfileRules StandardRules() {
  ProfileRules rules;
  rules.m_AnyRemoteDistrict = true;
  rules.m_NewOrderIsolation = kNewOrderProtectedItems;
  rules.m_DeliveryIsolation = kDeliveryProtectedNewOrders;
  return rules;
}

ProfileRules BackToBackRules() { return ProfileRules(); }

const TransactionParameters& TransactionParametersFor(TransactionType type,
                                                      const ProfileRules& rules) {
  if (type == kOrderStatus) return kSnapshotRead;
  if (type == kNewOrder && rules.m_NewOrderIsolation == kNewOrderProtectedItems)
    return kReadCommittedWriteItemsProtected;
  if (type == kDelivery && rules.m_DeliveryIsolation == kDeliveryProtectedNewOrders)
    return kReadCommittedWriteNewOrdersProtected;
  return kReadCommittedWrite;
}

// Tries again only after a lock timeout; another error returns false at once. stopping is asked
// only after a timeout, and with a null stopping, as RunCycle passes, the retries have no limit.
bool StartTransactionFor(Session* session, TransactionType type, const ProfileRules& rules,
                         const std::function<bool()>* stopping, Transaction* txn, Diag* diag) {
  const TransactionParameters& parameters = TransactionParametersFor(type, rules);
  bool lockTimedOut = false;
  while (!txn->Start(session->Db(), parameters, diag, &lockTimedOut))
    if (!lockTimedOut || (stopping != nullptr && (*stopping)())) return false;
  return true;
}

// Writes only the members that belong to type; the rest of input keeps its earlier contents.
void DrawProfileInput(TransactionType type, uint16_t home, uint32_t warehouses, uint16_t district,
                      const ProfileRules& rules, ProfileInput* input) {
  input->m_Type = type;
  switch (type) {
    case kNewOrder: DrawNewOrderInput(home, warehouses, &input->m_Order, input->m_Lines); break;
    case kPayment: DrawPaymentInput(home, warehouses, rules.m_AnyRemoteDistrict, &input->m_Payment); break;
    case kOrderStatus: DrawOrderStatusInput(&input->m_Status); break;
    case kDelivery: input->m_Carrier = DrawDeliveryInput(); break;
    case kStockLevel:
      DrawStockLevelInput(home, &input->m_Level);
      // The draw is made even when its district is replaced: district 7 overrides the drawn d_id,
      // 0 keeps it.
      if (district != 0) input->m_Level.d_id = static_cast<int16_t>(district);
      break;
  }
}

// True also for a New-Order rolled back on an unused item. On false, failure separates a commit
// that failed from everything before it, a failed rollback included.
bool RunCycle(Session* session, uint16_t home, const ProfileInput& input,
              const ProfileRules& rules, TransactionRecord* record, CycleFailure* failure,
              Diag* diag) {
  *failure = kCycleFailedBeforeCommit;
  record->m_Type = input.m_Type;
  Transaction txn;
  if (!StartTransactionFor(session, input.m_Type, rules, nullptr, &txn, diag)) return false;
  bool success = false;
  switch (input.m_Type) {
    case kNewOrder:
      success = NewOrderProfile(session, &txn, home, input.m_Order, input.m_Lines, record, diag);
      break;
    case kPayment: success = PaymentProfile(session, &txn, home, input.m_Payment, record, diag); break;
    case kOrderStatus: success = OrderStatusProfile(session, &txn, home, input.m_Status, diag); break;
    case kDelivery: {
      int32_t orders[kDistrictsPerWarehouse];
      success = DeliveryProfile(session, &txn, home, input.m_Carrier, orders, record, diag);
      break;
    }
    case kStockLevel:
      success = StockLevelProfile(session, &txn, home, input.m_Level, record, diag);
      break;
  }
  // Payment, Order-Status and Delivery never touch m_RolledBack, so the caller must pass a record
  // where it is false; left true, it would roll back their finished work.
  if (!success || record->m_RolledBack) {
    if (!txn.Rollback(diag)) return false;
    if (!success) return false;
  } else if (!txn.Commit(diag)) {
    *failure = kCycleCommitFailed;
    return false;
  }
  *failure = kCycleSucceeded;
  return true;
}
