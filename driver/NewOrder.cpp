// The New-Order transaction (TPC-C clause 2.4): neword1 enters the order,
// then neword2 enters its lines one by one.
#include "driver/Terminal.h"

// Returns false only when a statement failed. An unused item returns true with *rollback set, so
// the caller must look at both before it ends the transaction.
bool Terminal::NewOrder(Diag* diag, isc_tr_handle* txn, bool* rollback) {
  NewOrderIn in;
  NewOrderLineIn in_rpt[kMaxOrderLines];
  NewOrderOut out;
  NewOrderLineOut out_rpt[kMaxOrderLines];
  MakeNewOrderInput(&in, in_rpt);
  *rollback = false;

  // Decided from the drawn lines, also those that will not be sent.
  int16_t in_o_all_local = 1;
  // One line from another warehouse settles the flag: for home warehouse 5 and supplying
  // warehouses 5, 7, 5 the scan stops at the second line with 0. The cast keeps numbers above
  // 32767 comparable, as a signed 16-bit 40000 would read as -25536.
  for (int i = 0; i < in.ol_cnt; i++) {
    if (static_cast<uint16_t>(in_rpt[i].supply_w_id) != m_Warehouse) {
      in_o_all_local = 0;
      break;
    }
  }
  // The parameter is bound as a two-byte SQL_SHORT and read straight from its address, so the
  // customer number needs storage of that width.
  int16_t c_id = static_cast<int16_t>(in.c_id);
  const Field order_in[] = {
      {SQL_SHORT, 2, &m_Warehouse},
      {SQL_SHORT, 2, &in.d_id},
      {SQL_SHORT, 2, &c_id},
      {SQL_SHORT, 2, &in.ol_cnt},
      {SQL_SHORT, 2, &in_o_all_local},
  };
  const Field order_out[] = {
      {SQL_LONG, 4, &out.o_id},
      {SQL_TEXT, 16, out.c_last},
      {SQL_TEXT, 2, out.c_credit},
      {SQL_LONG, 4, &out.c_discount},
      {SQL_LONG, 4, &out.w_tax},
      {SQL_LONG, 4, &out.d_tax},
      {SQL_TIMESTAMP, 8, &out.o_entry_d},
  };
  m_NewOrder1.BindInputs(order_in);
  m_NewOrder1.BindOutputs(order_out);
  // The lines need the order number this call returns in out.o_id, so none is sent after a
  // failure.
  if (!m_NewOrder1.Execute(diag, txn, false)) return false;

  bool success = true;
  int64_t total = 0;
  for (int16_t ol_number = 1; ol_number <= in.ol_cnt; ol_number++) {
    NewOrderLineIn* line = &in_rpt[ol_number - 1];
    NewOrderLineOut* result = &out_rpt[ol_number - 1];
    int16_t item_not_found = 0;
    const Field line_in[] = {
        {SQL_SHORT, 2, &m_Warehouse},
        {SQL_SHORT, 2, &in.d_id},
        {SQL_LONG, 4, &out.o_id},
        {SQL_SHORT, 2, &ol_number},
        {SQL_LONG, 4, &line->i_id},
        {SQL_SHORT, 2, &line->supply_w_id},
        {SQL_LONG, 4, &line->quantity},
    };
    const Field line_out[] = {
        {SQL_SHORT, 2, &item_not_found},
        {SQL_TEXT, 24, result->i_name},
        {SQL_SHORT, 2, &result->s_quantity},
        {SQL_TEXT, 1, result->brand_generic},
        {SQL_LONG, 4, &result->i_price},
        {SQL_INT64, 8, &result->ol_amount},
    };
    // Bound anew for each line, because the addresses move on to the next elements of in_rpt and
    // out_rpt.
    m_NewOrder2.BindInputs(line_in);
    m_NewOrder2.BindOutputs(line_out);
    if (!m_NewOrder2.Execute(diag, txn, false)) {
      success = false;
      break;
    }
    // Clause 2.4.2.3: an unused item ends the order, which is rolled back.
    if (item_not_found != 0) {
      *rollback = true;
      break;
    }
    // Reached only for a line that was entered, so an unused item adds nothing to the sum.
    total += result->ol_amount;
  }
  out.total = NewOrderTotal(total, out.w_tax, out.d_tax, out.c_discount);
  return success;
}
