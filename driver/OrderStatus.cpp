// The Order-Status transaction (TPC-C clause 2.6): ostat1 finds the customer
// and the last order, then a cursor reads the order's lines. The end of the
// transaction closes the cursor.
#include "driver/Terminal.h"

// Runs two statements in the caller's transaction, the second fed by the first. False means that a
// call failed with its text in diag; ending the transaction is left to the caller.
bool Terminal::OrderStatus(Diag* diag, isc_tr_handle* txn) {
  OrderStatusIn in;
  OrderStatusOut out;
  OrderLineRow out_rpt[kMaxOrderLines];
  MakeOrderStatusInput(&in);
  const Field customer_in[] = {
      {SQL_SHORT, 2, &m_Warehouse},
      {SQL_SHORT, 2, &in.d_id},
      {SQL_LONG, 4, &in.c_id},
      {SQL_TEXT, 16, in.c_last},
  };
  const Field customer_out[] = {
      {SQL_LONG, 4, &out.c_id},
      {SQL_TEXT, 16, out.c_first},
      {SQL_TEXT, 2, out.c_middle},
      {SQL_TEXT, 16, out.c_last},
      {SQL_INT64, 8, &out.c_balance},
      {SQL_LONG, 4, &out.o_id},
      {SQL_TIMESTAMP, 8, &out.o_entry_d},
      {SQL_SHORT, 2, &out.o_carrier_id},
  };
  m_OrderStatus.BindInputs(customer_in);
  m_OrderStatus.BindOutputs(customer_out);
  if (!m_OrderStatus.Execute(diag, txn, false)) return false;

  // out.o_id was written by the Execute above, so this statement cannot run before the customer's
  // has succeeded.
  const Field lines_in[] = {
      {SQL_SHORT, 2, &m_Warehouse},
      {SQL_SHORT, 2, &in.d_id},
      {SQL_LONG, 4, &out.o_id},
  };
  m_OrderLines.BindInputs(lines_in);
  // The true withholds the output area, which opens the cursor; rows arrive only through Fetch.
  if (!m_OrderLines.Execute(diag, txn, true)) return false;
  for (int i = 0; i < kMaxOrderLines; i++) {
    OrderLineRow* row = &out_rpt[i];
    const Field line_out[] = {
        {SQL_LONG, 4, &row->ol_i_id},
        {SQL_SHORT, 2, &row->ol_supply_w_id},
        {SQL_SHORT, 2, &row->ol_quantity},
        {SQL_INT64, 8, &row->ol_amount},
        {SQL_TIMESTAMP, 8, &row->ol_delivery_d},
    };
    // Each row gets its own element of out_rpt, so the addresses must be set again before every
    // fetch.
    m_OrderLines.BindOutputs(line_out);
    bool eof = false;
    if (!m_OrderLines.Fetch(diag, &eof)) return false;
    // An order with fewer than kMaxOrderLines lines ends here; a full one ends by the loop's
    // bound, without a further fetch.
    if (eof) return true;
  }
  return true;
}
