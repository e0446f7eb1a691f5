// The Delivery transaction (TPC-C clause 2.7): one call of the delivery
// procedure does the whole work for the warehouse, inside the cycle's own
// transaction, without a deferred queue. It has no outputs.
#include "driver/Terminal.h"

bool Terminal::Delivery(Diag* diag, isc_tr_handle* txn) {
  int16_t o_carrier_id = MakeDeliveryInput();
  void* const inputs[] = {&m_Warehouse, &o_carrier_id};
  m_Delivery.BindInputs(inputs);
  return m_Delivery.Execute(diag, txn, false);
}
