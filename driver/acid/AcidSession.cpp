/*
 * Runs the benchmark's transactions, whole or statement by statement, and free SQL on one
 * attachment, so that a test can decide when each step happens. Open must come first: it attaches,
 * prepares the statements and notes the attachment's number. Begin or BeginWith then starts m_Txn,
 * the single transaction that the other calls work in, and the caller ends it. ReadRow is the
 * exception: it starts and ends m_Txn itself, so it does not belong inside an open transaction.
 */
#include "driver/acid/AcidSession.h"

#include <cstdio>
#include <cstring>

#include "common/db/Query.h"
#include "common/db/TransactionParameters.h"
#include "driver/profiles/Profiles.h"
#include "driver/acid/AcidOutcome.h"
#include "driver/profiles/Screens.h"

bool AcidSession::Open(const char* database, Diag* diag) {
  std::vector<int64_t> id;
  // The order matters: the statements and the query both need the attachment, and the first
  // failure skips the rest and leaves its text in diag.
  if (!m_Session.Attach(database, nullptr, nullptr, diag) || !m_Session.Prepare(diag) ||
      !ReadRow("select cast(current_connection as bigint) from rdb$database", 1, &id, diag))
    return false;
  m_AttachmentId = id[0];
  return true;
}

// The parameters follow from the type and m_Rules, so a test runs under the isolation its settings
// ask for.
bool AcidSession::Begin(TransactionType type, Diag* diag) {
  return BeginWith(TransactionParametersFor(type, m_Rules), diag);
}

bool AcidSession::BeginWith(const TransactionParameters& parameters, Diag* diag) {
  return m_Txn.Start(m_Session.Db(), parameters, diag);
}

bool AcidSession::NewOrderHeader(int16_t w, int16_t d, int16_t c, int16_t lines, int32_t* orderId,
                                 Diag* diag) {
  NewOrderOut out;
  int16_t allLocal = 1;
  void* const in[] = {&w, &d, &c, &lines, &allLocal};
  // Values are bound by position, so the order here must match that of the statement's columns.
  void* const outputs[] = {&out.o_id,  out.c_last, out.c_credit,  &out.c_discount,
                           &out.w_tax, &out.d_tax, &out.o_entry_d};
  Statement& s = m_Session.Get(kNewOrder1Statement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  if (!s.Execute(diag, m_Txn.Handle(), false)) return false;
  *orderId = out.o_id;
  return true;
}

bool AcidSession::NewOrderLine(int16_t w, int16_t d, int32_t orderId, int16_t number,
                               int32_t item, int16_t supplyW, int32_t quantity, AcidLine* line,
                               Diag* diag) {
  // Takes the two texts the caller has no use for; the other outputs go straight into *line.
  NewOrderLineOut out;
  void* const in[] = {&w, &d, &orderId, &number, &item, &supplyW, &quantity};
  void* const outputs[] = {&line->m_NotFound, out.i_name,      &line->m_StockQuantity,
                           out.brand_generic,  &line->m_PriceCents, &line->m_AmountCents};
  Statement& s = m_Session.Get(kNewOrder2Statement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  return s.Execute(diag, m_Txn.Handle(), false);
}

bool AcidSession::NewOrderStock(int16_t w, int16_t d, int32_t orderId, int count,
                                AcidLine* lines, Diag* diag) {
  void* const in[] = {&w, &d, &orderId};
  Statement& s = m_Session.Get(kNewOrder3Statement);
  s.BindInputs(in);
  // Passes true because rows are fetched afterwards; the calls that read their outputs right after
  // Execute pass false.
  if (!s.Execute(diag, m_Txn.Handle(), true)) return false;
  for (bool eof = false; !eof;) {
    int16_t number = 0;
    int16_t quantity = 0;
    void* const outputs[] = {&number, &quantity};
    // Bound anew for each row, since number and quantity live for one round only.
    s.BindOutputs(outputs);
    if (!s.Fetch(diag, &eof)) return false;
    // Line numbers start at 1 and the array at 0. With count 10, number 10 fills lines[9], while 0
    // or 11 is dropped rather than written outside the array.
    if (!eof && number >= 1 && number <= count) lines[number - 1].m_StockQuantity = quantity;
  }
  return true;
}

bool AcidSession::Payment(int16_t w, int16_t d, int32_t c, int64_t amountCents,
                          int64_t* balanceCents, Diag* diag) {
  PaymentIn in = {};
  // Blanks fill all but the last byte, which stays zero from the initialisation; the customer is
  // given by number in c_id.
  memset(in.c_last, ' ', sizeof(in.c_last) - 1);
  in.d_id = d;
  in.c_w_id = w;
  in.c_d_id = d;
  in.c_id = c;
  in.h_amount = amountCents;
  TransactionRecord record;
  std::vector<int64_t> balance;
  // The balance is read in the same transaction after the payment, so it includes the change
  // before any commit. It is scaled to whole cents: 12.34 becomes 1234.
  if (!PaymentProfile(&m_Session, &m_Txn, static_cast<uint16_t>(w), in, &record, diag) ||
      !QueryRow(AcidFormat("select cast(c_balance * 100 as bigint) from customer where c_w_id = "
                           "%d and c_d_id = %d and c_id = %d",
                           w, d, c),
                1, &balance, diag))
    return false;
  *balanceCents = balance[0];
  return true;
}

bool AcidSession::OrderStatus(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag) {
  OrderStatusIn in = {};
  memset(in.c_last, ' ', sizeof(in.c_last) - 1);
  in.d_id = d;
  in.c_id = c;
  return OrderStatusProfile(&m_Session, &m_Txn, static_cast<uint16_t>(w), in, diag, lastOrder);
}

// Executes a single statement and keeps only the order number, where OrderStatus goes through the
// whole profile.
bool AcidSession::LastOrderOf(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag) {
  OrderStatusOut out;
  char last[sizeof(OrderStatusIn().c_last)];
  memset(last, ' ', sizeof(last));
  void* const in[] = {&w, &d, &c, last};
  void* const outputs[] = {&out.c_id,      out.c_first, out.c_middle,   out.c_last,
                           &out.c_balance, &out.o_id,   &out.o_entry_d, &out.o_carrier_id};
  Statement& s = m_Session.Get(kOrderStatusStatement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  if (!s.Execute(diag, m_Txn.Handle(), false)) return false;
  *lastOrder = out.o_id;
  return true;
}

bool AcidSession::Delivery(int16_t w, int16_t carrier, int32_t* orders, Diag* diag) {
  TransactionRecord record;
  return DeliveryProfile(&m_Session, &m_Txn, static_cast<uint16_t>(w), carrier, orders, &record,
                         diag);
}

bool AcidSession::Execute(const std::string& sql, Diag* diag) {
  Query query;
  return query.Prepare(m_Session.Db(), m_Txn.Handle(), sql.c_str(), diag) &&
         query.Run(m_Txn.Handle(), {}, diag);
}

bool AcidSession::QueryRow(const std::string& sql, int columns, std::vector<int64_t>* values,
                           Diag* diag) {
  Query query;
  if (!query.Prepare(m_Session.Db(), m_Txn.Handle(), sql.c_str(), diag) ||
      !query.Run(m_Txn.Handle(), {}, diag))
    return false;
  // A query without a row counts as a failure, so callers may use the values without checking for
  // emptiness.
  if (!query.HasRow()) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "no row: %s\n", sql.c_str());
    return false;
  }
  values->assign(columns, 0);
  // Columns beyond kQueryMaxColumns are not read and stay 0.
  for (int i = 0; i < columns && i < kQueryMaxColumns; i++) (*values)[i] = query.Column(i);
  return true;
}

bool AcidSession::ReadRow(const std::string& sql, int columns, std::vector<int64_t>* values,
                          Diag* diag) {
  if (!BeginWith(kReadCommittedRead, diag)) return false;
  if (!QueryRow(sql, columns, values, diag)) {
    // The rollback gets its own Diag, so that it cannot overwrite the query's error in diag.
    Diag ignored;
    Rollback(&ignored);
    return false;
  }
  // A failed commit returns false although values is already filled.
  return Commit(diag);
}

// Collects the first column of every row. When a fetch fails, the rows read so far stay in *rows,
// so they count only if the result is true.
bool AcidSession::QueryTexts(const std::string& sql, std::vector<std::string>* rows, Diag* diag) {
  rows->clear();
  Query query;
  if (!query.Prepare(m_Session.Db(), m_Txn.Handle(), sql.c_str(), diag) ||
      !query.Open(m_Txn.Handle(), {}, diag))
    return false;
  for (bool eof = false;;) {
    if (!query.Fetch(&eof, diag)) return false;
    if (eof) return true;
    rows->push_back(query.Text(0));
  }
}
