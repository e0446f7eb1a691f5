// The New-Order transaction (TPC-C clause 2.4): neword1 enters the order,
// then neword2 enters its lines one by one. The stock rows are updated with
// the last line, in key order (database/procedures.sql), so the S_QUANTITY
// neword2 answers for a line is only provisional: a concurrent order may
// change the row before the update. After the last line neword3 reads what
// each line's own update wrote, in the same transaction, and the screen shows
// that, as one serial order of the orders would (clause 3.4.1). The screen's
// total is the lines' amounts with the taxes and discount (NewOrderTotal).
#include "driver/profiles/Profiles.h"

bool NewOrderProfile(Session* session, Transaction* txn, uint16_t home, const NewOrderIn& in,
                     const NewOrderLineIn* lines, TransactionRecord* record, Diag* diag) {
  NewOrderOut out;
  NewOrderLineOut out_rpt[kMaxOrderLines];
  record->m_RolledBack = false;
  record->m_TotalCents = -1;
  record->m_OrderLines = in.ol_cnt;
  record->m_District = in.d_id;
  record->m_Customer = static_cast<int32_t>(in.c_id);
  record->m_LineItems = 0;
  record->m_LineCents = 0;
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
  record->m_OrderId = out.o_id;

  int64_t amounts = 0;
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
    // What the line should hold, from the driver's quantity and the price
    // the item has: the audit sets it against the stored OL_AMOUNT.
    record->m_LineItems += item.i_id;
    record->m_LineCents += int64_t{item.quantity} * result->i_price;
    amounts += result->ol_amount;
  }
  // Clause 2.4.2.2: the total shown, from the lines entered.
  out.total = NewOrderTotal(amounts, out.w_tax, out.d_tax, out.c_discount);
  if (record->m_RolledBack) return true;
  record->m_TotalCents = out.total;
  Statement& shown = session->Get(kNewOrder3Statement);
  void* const stock_in[] = {&w_id, &d_id, &out.o_id};
  shown.BindInputs(stock_in);
  if (!shown.Execute(diag, txn->Handle(), true)) return false;
  for (int row = 0; row < in.ol_cnt; row++) {
    int16_t ol_number = 0;
    int16_t s_quantity = 0;
    void* const stock_out[] = {&ol_number, &s_quantity};
    shown.BindOutputs(stock_out);
    bool eof = false;
    if (!shown.Fetch(diag, &eof)) return false;
    if (eof) break;
    if (ol_number >= 1 && ol_number <= in.ol_cnt) out_rpt[ol_number - 1].s_quantity = s_quantity;
  }
  return true;
}
