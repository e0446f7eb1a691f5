#include "driver/acid/AcidSession.h"

#include <cstring>

#include "common/db/Sql.h"
#include "common/db/Attachment.h"
#include "common/db/TransactionParameters.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Screens.h"

namespace {

// A version-1 area of count variables on the stack's caller.
struct Sqlda {
  explicit Sqlda(int count) : m_Bytes(XSQLDA_LENGTH(count < 1 ? 1 : count), 0) {
    Area()->version = SQLDA_VERSION1;
    Area()->sqln = static_cast<ISC_SHORT>(count);
    Area()->sqld = static_cast<ISC_SHORT>(count);
  }
  XSQLDA* Area() { return reinterpret_cast<XSQLDA*>(m_Bytes.data()); }
  std::vector<char> m_Bytes;
};

}  // namespace

AcidSession::AcidSession() {
  for (int id = 0; id < kStatementCount; id++) m_Statements[id].Init(&m_Db, &g_Statements[id]);
}

AcidSession::~AcidSession() {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  if (m_Txn != 0) isc_rollback_transaction(status, &m_Txn);
  DetachDatabase(&m_Db);
}

bool AcidSession::Open(const char* database, Diag* diag) {
  if (!AttachDatabase(database, nullptr, nullptr, &m_Db, diag)) return false;
  // The statements are prepared like a terminal's, in one short transaction.
  if (!BeginWith(kReadCommittedRead.m_Bytes, kReadCommittedRead.m_Length, diag)) return false;
  bool ok = true;
  for (Statement& statement : m_Statements) ok = ok && statement.Prepare(diag, &m_Txn);
  std::vector<int64_t> id;
  ok = ok && QueryRow("select cast(current_connection as bigint) from rdb$database", 1, &id, diag);
  if (ok) m_AttachmentId = id[0];
  if (!ok) {
    Diag ignored;
    Rollback(&ignored);
    return false;
  }
  return Commit(diag);
}

bool AcidSession::Begin(TransactionType type, Diag* diag) {
  const TransactionParameters& tpb = TransactionParametersFor(type);
  return BeginWith(tpb.m_Bytes, tpb.m_Length, diag);
}

bool AcidSession::BeginWith(const char* tpb, unsigned short length, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  m_Txn = 0;
  isc_start_transaction(status, &m_Txn, 1, &m_Db, length, tpb);
  return CheckStatus(diag, status);
}

bool AcidSession::Commit(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_commit_transaction(status, &m_Txn);
  if (CheckStatus(diag, status)) return true;
  // A failed commit leaves the transaction open with its locks.
  ISC_STATUS ignored[ISC_STATUS_LENGTH];
  if (m_Txn != 0) isc_rollback_transaction(ignored, &m_Txn);
  m_Txn = 0;
  return false;
}

bool AcidSession::Rollback(Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_rollback_transaction(status, &m_Txn);
  const bool ok = CheckStatus(diag, status);
  m_Txn = 0;
  return ok;
}

bool AcidSession::NewOrderHeader(int16_t w, int16_t d, int16_t c, int16_t lines, int32_t* orderId,
                                 Diag* diag) {
  NewOrderOut out;
  int16_t allLocal = 1;
  void* const in[] = {&w, &d, &c, &lines, &allLocal};
  void* const outputs[] = {&out.o_id,  out.c_last, out.c_credit,  &out.c_discount,
                           &out.w_tax, &out.d_tax, &out.o_entry_d};
  Statement& s = StatementOf(kNewOrder1Statement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  if (!s.Execute(diag, &m_Txn, false)) return false;
  *orderId = out.o_id;
  return true;
}

bool AcidSession::NewOrderLine(int16_t w, int16_t d, int32_t orderId, int16_t number,
                               int32_t item, int16_t supplyW, int32_t quantity, AcidLine* line,
                               Diag* diag) {
  NewOrderLineOut out;
  void* const in[] = {&w, &d, &orderId, &number, &item, &supplyW, &quantity};
  void* const outputs[] = {&line->m_NotFound, out.i_name,      &line->m_StockQuantity,
                           out.brand_generic,  &line->m_PriceCents, &line->m_AmountCents};
  Statement& s = StatementOf(kNewOrder2Statement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  return s.Execute(diag, &m_Txn, false);
}

bool AcidSession::Payment(int16_t w, int16_t d, int32_t c, int64_t amountCents,
                          int64_t* balanceCents, Diag* diag) {
  PaymentOut out;
  char last[16];
  memset(last, ' ', sizeof(last));
  void* const in[] = {&w, &d, &w, &d, &c, last, &amountCents};
  void* const outputs[] = {
      &out.h_date,       out.w_name,      out.w_street_1, out.w_street_2, out.w_city,
      out.w_state,       out.w_zip,       out.d_name,     out.d_street_1, out.d_street_2,
      out.d_city,        out.d_state,     out.d_zip,      &out.c_id,      out.c_first,
      out.c_middle,      out.c_last,      out.c_street_1, out.c_street_2, out.c_city,
      out.c_state,       out.c_zip,       out.c_phone,    &out.c_since,   out.c_credit,
      &out.c_credit_lim, &out.c_discount, &out.c_balance, out.c_data};
  Statement& s = StatementOf(kPaymentStatement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  if (!s.Execute(diag, &m_Txn, false)) return false;
  *balanceCents = out.c_balance;
  return true;
}

bool AcidSession::OrderStatus(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag) {
  OrderStatusOut out;
  char last[16];
  memset(last, ' ', sizeof(last));
  void* const in[] = {&w, &d, &c, last};
  void* const outputs[] = {&out.c_id,      out.c_first, out.c_middle,     out.c_last,
                           &out.c_balance, &out.o_id,   &out.o_entry_d, &out.o_carrier_id};
  Statement& s = StatementOf(kOrderStatusStatement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  if (!s.Execute(diag, &m_Txn, false)) return false;
  *lastOrder = out.o_id;
  return true;
}

bool AcidSession::Delivery(int16_t w, int16_t carrier, Diag* diag) {
  int16_t skipped = 0;
  void* const in[] = {&w, &carrier};
  void* const outputs[] = {&skipped};
  Statement& s = StatementOf(kDeliveryStatement);
  s.BindInputs(in);
  s.BindOutputs(outputs);
  return s.Execute(diag, &m_Txn, false);
}

bool AcidSession::Execute(const std::string& sql, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_dsql_execute_immediate(status, &m_Db, &m_Txn, 0, sql.c_str(),
                             kSqlDialect, nullptr);
  return CheckStatus(diag, status);
}

bool AcidSession::QueryRow(const std::string& sql, int columns, std::vector<int64_t>* values,
                           Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  values->assign(columns, 0);
  std::vector<short> nulls(columns, 0);
  Sqlda out(columns);
  for (int i = 0; i < columns; i++) {
    XSQLVAR* var = &out.Area()->sqlvar[i];
    var->sqltype = SQL_INT64 + 1;
    var->sqllen = sizeof(int64_t);
    var->sqldata = reinterpret_cast<ISC_SCHAR*>(&(*values)[i]);
    var->sqlind = &nulls[i];
  }
  isc_dsql_exec_immed2(status, &m_Db, &m_Txn, 0, sql.c_str(), kSqlDialect,
                       nullptr, out.Area());
  if (!CheckStatus(diag, status)) return false;
  for (int i = 0; i < columns; i++)
    if (nulls[i] != 0) (*values)[i] = 0;
  return true;
}

bool AcidSession::ReadRow(const std::string& sql, int columns, std::vector<int64_t>* values,
                          Diag* diag) {
  if (!BeginWith(kReadCommittedRead.m_Bytes, kReadCommittedRead.m_Length, diag)) return false;
  if (!QueryRow(sql, columns, values, diag)) {
    Diag ignored;
    Rollback(&ignored);
    return false;
  }
  return Commit(diag);
}

bool AcidSession::QueryTexts(const std::string& sql, std::vector<std::string>* rows, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  rows->clear();
  isc_stmt_handle handle = 0;
  isc_dsql_allocate_statement(status, &m_Db, &handle);
  if (!CheckStatus(diag, status)) return false;
  struct {
    short m_Length;
    char m_Text[1024];
  } text;
  short null = 0;
  Sqlda out(1);
  XSQLVAR* var = &out.Area()->sqlvar[0];
  bool ok = true;
  isc_dsql_prepare(status, &m_Txn, &handle, 0, sql.c_str(), kSqlDialect, nullptr);
  ok = CheckStatus(diag, status);
  if (ok) {
    var->sqltype = SQL_VARYING + 1;
    var->sqllen = sizeof(text.m_Text);
    var->sqldata = reinterpret_cast<ISC_SCHAR*>(&text);
    var->sqlind = &null;
    isc_dsql_execute(status, &m_Txn, &handle, kSqlDialect, nullptr);
    ok = CheckStatus(diag, status);
  }
  while (ok) {
    const ISC_STATUS result = isc_dsql_fetch(status, &handle, kSqlDialect, out.Area());
    if (result == kEndOfCursor) break;
    if (!CheckStatus(diag, status)) {
      ok = false;
      break;
    }
    rows->push_back(null != 0 ? std::string() : std::string(text.m_Text, text.m_Length));
  }
  ISC_STATUS ignored[ISC_STATUS_LENGTH];
  isc_dsql_free_statement(ignored, &handle, DSQL_drop);
  return ok;
}
