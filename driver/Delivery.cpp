// The Delivery transaction (TPC-C clause 2.7): one call of the delivery
// procedure does the whole work for the warehouse, inside the cycle's own
// transaction, without a deferred queue. Its outputs are the number of
// districts that had no undelivered order and the order delivered in each
// district (0 for a skipped one).
#include "common/Scale.h"
#include "driver/Terminal.h"

bool Terminal::Delivery(Diag* diag, isc_tr_handle* txn, TransactionRecord* record) {
  int16_t o_carrier_id = MakeDeliveryInput();
  void* const inputs[] = {&m_Warehouse, &o_carrier_id};
  int32_t delivered[kDistrictsPerWarehouse];
  void* outputs[1 + kDistrictsPerWarehouse] = {&record->m_SkippedDistricts};
  for (int d = 0; d < kDistrictsPerWarehouse; d++) outputs[1 + d] = &delivered[d];
  m_Delivery.BindInputs(inputs);
  m_Delivery.BindOutputs(outputs);
  return m_Delivery.Execute(diag, txn, false);
}
