// The Delivery transaction (TPC-C clause 2.7): one call of the delivery
// procedure does the whole work for the warehouse. Its outputs are the
// number of districts that had no undelivered order, the order delivered in
// each district (0 for a skipped one) and, for the audit, the order lines it
// delivered and the amount it credited. A back-to-back terminal runs it in
// its cycle, a delivery worker for a queued request.
#include "common/Scale.h"
#include "driver/profiles/Profiles.h"

bool DeliveryProfile(Session* session, Transaction* txn, uint16_t warehouse, int16_t carrier,
                     int32_t* orders, TransactionRecord* record, Diag* diag) {
  uint16_t w_id = warehouse;
  int16_t o_carrier_id = carrier;
  void* const inputs[] = {&w_id, &o_carrier_id};
  void* outputs[3 + kDistrictsPerWarehouse] = {&record->m_SkippedDistricts};
  for (int d = 0; d < kDistrictsPerWarehouse; d++) outputs[1 + d] = &orders[d];
  outputs[1 + kDistrictsPerWarehouse] = &record->m_DeliveredLines;
  outputs[2 + kDistrictsPerWarehouse] = &record->m_DeliveredCents;
  Statement& delivery = session->Get(kDeliveryStatement);
  delivery.BindInputs(inputs);
  delivery.BindOutputs(outputs);
  record->m_Carrier = carrier;
  record->m_DeliveredOrderIds = 0;
  if (!delivery.Execute(diag, txn->Handle(), false)) return false;
  for (int d = 0; d < kDistrictsPerWarehouse; d++) record->m_DeliveredOrderIds += orders[d];
  return true;
}
