// The Order-Status transaction (TPC-C clause 2.6): ostat1 finds the customer
// and the last order, then a cursor reads the order's lines. The cycle runs it
// in a read-only snapshot (TransactionParametersFor), so both read one state.
// The end of the transaction closes the cursor.
#include "driver/profiles/Profiles.h"

bool OrderStatusProfile(Session* session, Transaction* txn, uint16_t home,
                        const OrderStatusIn& screen, Diag* diag, int32_t* lastOrder) {
  OrderStatusIn in = screen;
  OrderStatusOut out;
  OrderLineRow out_rpt[kMaxOrderLines];
  uint16_t w_id = home;
  Statement& customer = session->Get(kOrderStatusStatement);
  Statement& lines = session->Get(kOrderLinesStatement);
  void* const customer_in[] = {&w_id, &in.d_id, &in.c_id, in.c_last};
  void* const customer_out[] = {&out.c_id,      out.c_first, out.c_middle,   out.c_last,
                                &out.c_balance, &out.o_id,   &out.o_entry_d, &out.o_carrier_id};
  customer.BindInputs(customer_in);
  customer.BindOutputs(customer_out);
  if (!customer.Execute(diag, txn->Handle(), false)) return false;
  if (lastOrder != nullptr) *lastOrder = out.o_id;

  void* const lines_in[] = {&w_id, &in.d_id, &out.o_id};
  lines.BindInputs(lines_in);
  if (!lines.Execute(diag, txn->Handle(), true)) return false;
  for (int i = 0; i < kMaxOrderLines; i++) {
    OrderLineRow* row = &out_rpt[i];
    void* const line_out[] = {&row->ol_i_id, &row->ol_supply_w_id, &row->ol_quantity,
                              &row->ol_amount, &row->ol_delivery_d};
    lines.BindOutputs(line_out);
    bool eof = false;
    if (!lines.Fetch(diag, &eof)) return false;
    if (eof) return true;
  }
  return true;
}
