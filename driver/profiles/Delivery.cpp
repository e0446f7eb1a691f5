// The Delivery transaction (TPC-C clause 2.7): one call of the delivery
// procedure does the whole work for the warehouse, inside the cycle's own
// transaction, without a deferred queue. Its one output is the number of
// districts that had no undelivered order.
#include "driver/terminal/Terminal.h"

bool Terminal::Delivery(Diag* diag, isc_tr_handle* txn, TransactionRecord* record) {
  int16_t o_carrier_id = MakeDeliveryInput();
  void* const inputs[] = {&m_Warehouse, &o_carrier_id};
  void* const outputs[] = {&record->m_SkippedDistricts};
  m_Delivery.BindInputs(inputs);
  m_Delivery.BindOutputs(outputs);
  return m_Delivery.Execute(diag, txn, false);
}
