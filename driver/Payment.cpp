// The Payment transaction (TPC-C clause 2.5): one call of the payment
// procedure, whose outputs fill the screen and are not read.
#include "driver/Terminal.h"

// Draws the input, binds both sides and executes once in the caller's transaction; the result is
// that of Execute. All bound storage is local, so the addresses left in m_Payment are stale after
// the return and every call binds again.
bool Terminal::Payment(Diag* diag, isc_tr_handle* txn) {
  PaymentIn in;
  PaymentOut out;
  MakePaymentInput(&in);
  const Field inputs[] = {
      {SQL_SHORT, 2, &m_Warehouse},
      {SQL_SHORT, 2, &in.d_id},
      {SQL_SHORT, 2, &in.c_w_id},
      {SQL_SHORT, 2, &in.c_d_id},
      {SQL_LONG, 4, &in.c_id},
      {SQL_TEXT, 16, in.c_last},
      {SQL_INT64, 8, &in.h_amount},
  };
  // Fields match the procedure's outputs by position alone, so the order here must follow its
  // declaration. Each length must fit its member, since the library writes that many bytes there.
  // The customer's number and last name come back into out, apart from the values sent from in.
  const Field outputs[] = {
      {SQL_TIMESTAMP, 8, &out.h_date},
      {SQL_TEXT, 10, out.w_name},
      {SQL_TEXT, 20, out.w_street_1},
      {SQL_TEXT, 20, out.w_street_2},
      {SQL_TEXT, 20, out.w_city},
      {SQL_TEXT, 2, out.w_state},
      {SQL_TEXT, 9, out.w_zip},
      {SQL_TEXT, 10, out.d_name},
      {SQL_TEXT, 20, out.d_street_1},
      {SQL_TEXT, 20, out.d_street_2},
      {SQL_TEXT, 20, out.d_city},
      {SQL_TEXT, 2, out.d_state},
      {SQL_TEXT, 9, out.d_zip},
      {SQL_LONG, 4, &out.c_id},
      {SQL_TEXT, 16, out.c_first},
      {SQL_TEXT, 2, out.c_middle},
      {SQL_TEXT, 16, out.c_last},
      {SQL_TEXT, 20, out.c_street_1},
      {SQL_TEXT, 20, out.c_street_2},
      {SQL_TEXT, 20, out.c_city},
      {SQL_TEXT, 2, out.c_state},
      {SQL_TEXT, 9, out.c_zip},
      {SQL_TEXT, 16, out.c_phone},
      {SQL_TIMESTAMP, 8, &out.c_since},
      {SQL_TEXT, 2, out.c_credit},
      {SQL_INT64, 8, &out.c_credit_lim},
      {SQL_SHORT, 2, &out.c_discount},
      {SQL_INT64, 8, &out.c_balance},
      {SQL_TEXT, 500, out.c_data},
  };
  m_Payment.BindInputs(inputs);
  m_Payment.BindOutputs(outputs);
  return m_Payment.Execute(diag, txn, false);
}
