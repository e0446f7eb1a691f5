// The New-Order transaction (TPC-C clause 2.4): neword1 enters the order,
// then neword2 enters its lines one by one.
#include "driver/terminal/Terminal.h"

bool Terminal::NewOrder(Diag* diag, isc_tr_handle* txn, TransactionRecord* record) {
  NewOrderIn in;
  NewOrderLineIn in_rpt[kMaxOrderLines];
  NewOrderOut out;
  NewOrderLineOut out_rpt[kMaxOrderLines];
  MakeNewOrderInput(&in, in_rpt);
  record->m_RolledBack = false;
  record->m_OrderLines = in.ol_cnt;

  // Decided from the drawn lines, also those that will not be sent.
  int16_t in_o_all_local = 1;
  for (int i = 0; i < in.ol_cnt; i++) {
    if (static_cast<uint16_t>(in_rpt[i].supply_w_id) != m_Warehouse) {
      in_o_all_local = 0;
      break;
    }
  }
  int16_t c_id = static_cast<int16_t>(in.c_id);
  void* const order_in[] = {&m_Warehouse, &in.d_id, &c_id, &in.ol_cnt, &in_o_all_local};
  void* const order_out[] = {&out.o_id,  out.c_last, out.c_credit,  &out.c_discount,
                             &out.w_tax, &out.d_tax, &out.o_entry_d};
  m_NewOrder1.BindInputs(order_in);
  m_NewOrder1.BindOutputs(order_out);
  if (!m_NewOrder1.Execute(diag, txn, false)) return false;

  bool success = true;
  int64_t total = 0;
  for (int16_t ol_number = 1; ol_number <= in.ol_cnt; ol_number++) {
    NewOrderLineIn* line = &in_rpt[ol_number - 1];
    NewOrderLineOut* result = &out_rpt[ol_number - 1];
    int16_t item_not_found = 0;
    void* const line_in[] = {&m_Warehouse, &in.d_id,           &out.o_id,      &ol_number,
                             &line->i_id,  &line->supply_w_id, &line->quantity};
    void* const line_out[] = {&item_not_found,       result->i_name,   &result->s_quantity,
                              result->brand_generic, &result->i_price, &result->ol_amount};
    m_NewOrder2.BindInputs(line_in);
    m_NewOrder2.BindOutputs(line_out);
    if (!m_NewOrder2.Execute(diag, txn, false)) {
      success = false;
      break;
    }
    // Clause 2.4.2.3: an unused item ends the order, which is rolled back.
    if (item_not_found != 0) {
      record->m_RolledBack = true;
      break;
    }
    total += result->ol_amount;
  }
  out.total = NewOrderTotal(total, out.w_tax, out.d_tax, out.c_discount);
  return success;
}
