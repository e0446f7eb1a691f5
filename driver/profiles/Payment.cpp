// The Payment transaction (TPC-C clause 2.5): one call of the payment
// procedure, whose outputs fill the screen; the customer's number among them
// goes to the record for the audit.
#include "driver/profiles/Profiles.h"

bool PaymentProfile(Session* session, Transaction* txn, uint16_t home, const PaymentIn& screen,
                    TransactionRecord* record, Diag* diag) {
  PaymentIn in = screen;
  PaymentOut out;
  uint16_t w_id = home;
  record->m_AmountCents = in.h_amount;
  void* const inputs[] = {&w_id, &in.d_id, &in.c_w_id, &in.c_d_id, &in.c_id, in.c_last, &in.h_amount};
  // The warehouse, the district, then the customer.
  void* const outputs[] = {
      &out.h_date,       out.w_name,      out.w_street_1, out.w_street_2, out.w_city,
      out.w_state,       out.w_zip,       out.d_name,     out.d_street_1, out.d_street_2,
      out.d_city,        out.d_state,     out.d_zip,      &out.c_id,      out.c_first,
      out.c_middle,      out.c_last,      out.c_street_1, out.c_street_2, out.c_city,
      out.c_state,       out.c_zip,       out.c_phone,    &out.c_since,   out.c_credit,
      &out.c_credit_lim, &out.c_discount, &out.c_balance, out.c_data};
  Statement& payment = session->Get(kPaymentStatement);
  payment.BindInputs(inputs);
  payment.BindOutputs(outputs);
  if (!payment.Execute(diag, txn->Handle(), false)) return false;
  record->m_CustomerWarehouse = static_cast<uint16_t>(in.c_w_id);
  record->m_CustomerDistrict = in.c_d_id;
  record->m_Customer = out.c_id;
  return true;
}
