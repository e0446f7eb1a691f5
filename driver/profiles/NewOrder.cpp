// The New-Order transaction (TPC-C clause 2.4): neword1 enters the order,
// then neword2 enters its lines one by one.
#include "driver/profiles/Profiles.h"

bool NewOrderProfile(Session* session, Transaction* txn, uint16_t home, const NewOrderIn& in,
                     const NewOrderLineIn* lines, TransactionRecord* record, Diag* diag) {
  NewOrderOut out;
  NewOrderLineOut out_rpt[kMaxOrderLines];
  record->m_RolledBack = false;
  record->m_OrderLines = in.ol_cnt;
  for (int i = 0; i < in.ol_cnt && i < kMaxLinesPerOrder; i++) {
    record->m_LineSupply[i] = static_cast<uint16_t>(lines[i].supply_w_id);
    record->m_LineQuantity[i] = static_cast<int16_t>(lines[i].quantity);
  }

  // Decided from the drawn lines, also those that will not be sent.
  int16_t in_o_all_local = 1;
  for (int i = 0; i < in.ol_cnt; i++) {
    if (static_cast<uint16_t>(lines[i].supply_w_id) != home) {
      in_o_all_local = 0;
      break;
    }
  }
  // The statement layer binds non-const storage; the inputs are only read.
  uint16_t w_id = home;
  int16_t d_id = in.d_id;
  int16_t c_id = static_cast<int16_t>(in.c_id);
  int16_t ol_cnt = in.ol_cnt;
  Statement& order = session->Get(kNewOrder1Statement);
  Statement& line = session->Get(kNewOrder2Statement);
  void* const order_in[] = {&w_id, &d_id, &c_id, &ol_cnt, &in_o_all_local};
  void* const order_out[] = {&out.o_id,  out.c_last, out.c_credit,  &out.c_discount,
                             &out.w_tax, &out.d_tax, &out.o_entry_d};
  order.BindInputs(order_in);
  order.BindOutputs(order_out);
  if (!order.Execute(diag, txn->Handle(), false)) return false;

  for (int16_t ol_number = 1; ol_number <= in.ol_cnt; ol_number++) {
    NewOrderLineIn item = lines[ol_number - 1];
    NewOrderLineOut* result = &out_rpt[ol_number - 1];
    int16_t item_not_found = 0;
    void* const line_in[] = {&w_id,      &d_id,             &out.o_id,     &ol_number,
                             &item.i_id, &item.supply_w_id, &item.quantity};
    void* const line_out[] = {&item_not_found,       result->i_name,   &result->s_quantity,
                              result->brand_generic, &result->i_price, &result->ol_amount};
    line.BindInputs(line_in);
    line.BindOutputs(line_out);
    if (!line.Execute(diag, txn->Handle(), false)) return false;
    // Clause 2.4.2.3: an unused item ends the order, which is rolled back.
    if (item_not_found != 0) {
      record->m_RolledBack = true;
      break;
    }
  }
  return true;
}
