// The Order-Status transaction (TPC-C clause 2.6): ostat1 finds the customer
// and the last order, then a cursor reads the order's lines. The cycle runs it
// in a read-only snapshot (TransactionParametersFor), so both read one state.
// The end of the transaction closes the cursor.
#include "driver/terminal/Terminal.h"

bool Terminal::OrderStatus(Diag* diag, isc_tr_handle* txn) {
  OrderStatusIn in;
  OrderStatusOut out;
  OrderLineRow out_rpt[kMaxOrderLines];
  MakeOrderStatusInput(&in);
  void* const customer_in[] = {&m_Warehouse, &in.d_id, &in.c_id, in.c_last};
  void* const customer_out[] = {&out.c_id,      out.c_first, out.c_middle,   out.c_last,
                                &out.c_balance, &out.o_id,   &out.o_entry_d, &out.o_carrier_id};
  m_OrderStatus.BindInputs(customer_in);
  m_OrderStatus.BindOutputs(customer_out);
  if (!m_OrderStatus.Execute(diag, txn, false)) return false;

  void* const lines_in[] = {&m_Warehouse, &in.d_id, &out.o_id};
  m_OrderLines.BindInputs(lines_in);
  if (!m_OrderLines.Execute(diag, txn, true)) return false;
  for (int i = 0; i < kMaxOrderLines; i++) {
    OrderLineRow* row = &out_rpt[i];
    void* const line_out[] = {&row->ol_i_id, &row->ol_supply_w_id, &row->ol_quantity,
                              &row->ol_amount, &row->ol_delivery_d};
    m_OrderLines.BindOutputs(line_out);
    bool eof = false;
    if (!m_OrderLines.Fetch(diag, &eof)) return false;
    if (eof) return true;
  }
  return true;
}
