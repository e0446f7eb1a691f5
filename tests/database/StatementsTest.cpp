// The driver's statement descriptions (driver/profiles/Statements.h) against the
// database: every text prepares, the database describes exactly the described
// variables (count, name, a type that converts to the bound one, its length
// and scale), the statements run through the driver's own Statement, and an
// Order-Status transaction reads one state while a Delivery commits.
#include <gtest/gtest.h>
#include <ibase.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/db/Statement.h"
#include "driver/profiles/Statements.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {


int IntegerRank(short type) {
  switch (type) {
    case SQL_SHORT: return 1;
    case SQL_LONG: return 2;
    case SQL_INT64: return 3;
    default: return 0;
  }
}

// The described variable takes the driver's binding: the same type, or an
// exact numeric no wider than the bound one, with the same scale; text of the
// bound length.
void ExpectBindable(const XSQLVAR& var, const Variable& bound, const std::string& where) {
  const short type = var.sqltype & ~1;
  EXPECT_EQ(bound.m_Scale, var.sqlscale) << where;
  if (bound.m_Type == SQL_TEXT) {
    EXPECT_EQ(SQL_TEXT, type) << where;
    EXPECT_EQ(bound.m_Length, var.sqllen) << where;
  } else if (IntegerRank(bound.m_Type) > 0) {
    EXPECT_GT(IntegerRank(type), 0) << where << " type " << type;
    EXPECT_LE(IntegerRank(type), IntegerRank(bound.m_Type)) << where << " type " << type;
  } else {
    EXPECT_EQ(bound.m_Type, type) << where;
  }
}

void ExpectName(const char* name, const std::string& described, const std::string& where) {
  EXPECT_EQ(0, strcasecmp(name, described.c_str())) << where << ": " << described;
}

// The procedure an "execute procedure" text calls, in upper case; empty for
// any other text.
std::string ProcedureOf(const char* text) {
  const std::string prefix = "execute procedure ";
  const std::string t = text;
  if (t.compare(0, prefix.size(), prefix) != 0) return std::string();
  std::string name = t.substr(prefix.size(), t.find_first_of(" (", prefix.size()) - prefix.size());
  std::transform(name.begin(), name.end(), name.begin(), ::toupper);
  return name;
}

std::string ErrorText(const ISC_STATUS* status) {
  std::string text;
  char buffer[512];
  const ISC_STATUS* vector = status;
  while (fb_interpret(buffer, sizeof buffer, &vector) > 0) text += std::string(buffer) + "\n";
  return text;
}

// An embedded attachment of the driver's kind: a Session whose attachment
// its Statements are allocated on.
class Attachment {
 public:
  explicit Attachment(const std::string& database) {
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, database.c_str(), m_Session.Db(), 0, nullptr);
    EXPECT_EQ(0, status[1]) << ErrorText(status);
  }
  ~Attachment() {
    ISC_STATUS_ARRAY status;
    if (m_Tr != 0) isc_rollback_transaction(status, &m_Tr);
    if (*m_Session.Db() != 0) isc_detach_database(status, m_Session.Db());
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

  Session* session() { return &m_Session; }
  isc_tr_handle* tr() { return &m_Tr; }

  void Begin(const TransactionParameters& tpb) {
    ISC_STATUS_ARRAY status;
    isc_start_transaction(status, &m_Tr, 1, m_Session.Db(), tpb.m_Length, tpb.m_Bytes);
    EXPECT_EQ(0, status[1]) << ErrorText(status);
  }
  void Commit() {
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &m_Tr);
    EXPECT_EQ(0, status[1]) << ErrorText(status);
  }

  // A Statement of this attachment prepared from g_Statements[id] in the open
  // transaction.
  void Prepare(Statement* statement, StatementId id) {
    statement->Init(m_Session.Db(), &g_Statements[id]);
    Diag diag;
    EXPECT_TRUE(statement->Prepare(&diag, &m_Tr)) << diag.m_Text;
  }

 private:
  Session m_Session;
  isc_tr_handle m_Tr = 0;
};

// The lines of order o of warehouse 1, district d, read with the driver's
// order-line statement in the attachment's open transaction, into the
// Order-Status screen's rows.
std::vector<OrderLineRow> ReadLines(Attachment* a, Statement* lines, int16_t d, int32_t o) {
  int16_t w = 1;
  void* const inputs[] = {&w, &d, &o};
  Diag diag;
  lines->BindInputs(inputs);
  EXPECT_TRUE(lines->Execute(&diag, a->tr(), true)) << diag.m_Text;
  std::vector<OrderLineRow> rows;
  for (;;) {
    OrderLineRow row{};
    void* const outputs[] = {&row.ol_i_id, &row.ol_supply_w_id, &row.ol_quantity, &row.ol_amount,
                             &row.ol_delivery_d};
    lines->BindOutputs(outputs);
    bool eof = true;
    EXPECT_TRUE(lines->Fetch(&diag, &eof)) << diag.m_Text;
    if (eof) break;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(DriverStatements, DatabaseDescribesWhatTheDescriptionsBind) {
  ScratchDir dir("db-statements");
  const std::string db = dir.File("statements.fdb");
  CopyFixture(db);
  // The input names of the procedures, read before the embedded attachment
  // holds the file.
  std::map<std::string, std::vector<std::string>> parameters;
  for (const Record& r : ListQuery(db,
                                   "select trim(rdb$procedure_name) as proc, "
                                   "trim(rdb$parameter_name) as name "
                                   "from rdb$procedure_parameters where rdb$parameter_type = 0 "
                                   "order by rdb$procedure_name, rdb$parameter_number;"))
    parameters[r.at("PROC")].push_back(r.at("NAME"));

  Attachment a(db);
  a.Begin(kReadCommittedWrite);
  ISC_STATUS_ARRAY status;
  for (const StatementDescription& d : g_Statements) {
    SCOPED_TRACE(d.m_Text);
    isc_stmt_handle stmt = 0;
    ASSERT_EQ(0, isc_dsql_allocate_statement(status, a.session()->Db(), &stmt))
        << ErrorText(status);
    const int room = 40;
    std::vector<char> outArea(XSQLDA_LENGTH(room)), inArea(XSQLDA_LENGTH(room));
    XSQLDA* out = reinterpret_cast<XSQLDA*>(outArea.data());
    XSQLDA* in = reinterpret_cast<XSQLDA*>(inArea.data());
    out->version = in->version = SQLDA_VERSION1;
    out->sqln = in->sqln = room;
    ASSERT_EQ(0, isc_dsql_prepare(status, a.tr(), &stmt, 0, d.m_Text, kSqlDialect, out))
        << ErrorText(status);
    ASSERT_EQ(0, isc_dsql_describe_bind(status, &stmt, kSqlDialect, in)) << ErrorText(status);
    ASSERT_EQ(d.m_InputCount, in->sqld);
    ASSERT_EQ(d.m_OutputCount, out->sqld);
    const std::string procedure = ProcedureOf(d.m_Text);
    if (!procedure.empty()) {
      ASSERT_EQ(d.m_InputCount, static_cast<int>(parameters[procedure].size()));
    }
    for (int i = 0; i < d.m_InputCount; ++i) {
      const std::string where = "input " + std::to_string(i);
      ExpectBindable(in->sqlvar[i], d.m_Inputs[i], where);
      if (!procedure.empty()) ExpectName(d.m_Inputs[i].m_Name, parameters[procedure][i], where);
    }
    for (int i = 0; i < d.m_OutputCount; ++i) {
      const std::string where = "output " + std::to_string(i);
      ExpectBindable(out->sqlvar[i], d.m_Outputs[i], where);
      ExpectName(d.m_Outputs[i].m_Name,
                 std::string(out->sqlvar[i].sqlname, out->sqlvar[i].sqlname_length), where);
    }
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
  }
}

// The order-line query and Stock-Level run through the driver's Statement:
// ol_amount arrives as a 64-bit integer of cents.
TEST(DriverStatements, OrderLinesAndStockLevelRunAsDescribed) {
  ScratchDir dir("db-statements-run");
  const std::string db = dir.File("run.fdb");
  CopyFixture(db);
  Attachment a(db);
  a.Begin(kReadCommittedWrite);

  Statement lines;
  a.Prepare(&lines, kOrderLinesStatement);
  std::vector<int64_t> amounts;
  for (const OrderLineRow& row : ReadLines(&a, &lines, 1, 3)) {
    amounts.push_back(row.ol_amount);
    EXPECT_EQ(0, row.ol_delivery_d.timestamp_date);  // undelivered: the zero timestamp
    EXPECT_EQ(0u, row.ol_delivery_d.timestamp_time);
    EXPECT_EQ(1, row.ol_supply_w_id);
    EXPECT_EQ(5, row.ol_quantity);
  }
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ((std::vector<int64_t>{111, 222, 333}), amounts);

  Statement slev;
  a.Prepare(&slev, kStockLevelStatement);
  int16_t w = 1, d = 1;
  int32_t threshold = 23, count = -1;
  void* const slevInputs[] = {&w, &d, &threshold};
  void* const slevOutputs[] = {&count};
  slev.BindInputs(slevInputs);
  slev.BindOutputs(slevOutputs);
  Diag diag;
  ASSERT_TRUE(slev.Execute(&diag, a.tr(), false)) << diag.m_Text;
  EXPECT_EQ(2, count);  // items 1 (14) and 2 (18) of district 1 are below 23
}

// A Delivery that commits between ostat1 and the order-line query must not
// show an undelivered order with delivered lines (clause 3.4): the
// Order-Status transaction reads the state at its start throughout.
TEST(DriverStatements, OrderStatusReadsOneStateWhileADeliveryCommits) {
  ScratchDir dir("db-statements-ostat");
  const std::string db = dir.File("ostat.fdb");
  CopyFixture(db);
  Attachment reader(db), writer(db);
  Diag diag;

  const TransactionParameters& tpb = TransactionParametersFor(kOrderStatus);
  reader.Begin(tpb);
  Statement ostat1, lines;
  reader.Prepare(&ostat1, kOrderStatusStatement);
  reader.Prepare(&lines, kOrderLinesStatement);
  // Customer 2 of district 2 placed order 2, the oldest new order there.
  int16_t w = 1, d = 2;
  int32_t c = 2;
  char c_last[17] = "                ";
  void* const customer_in[] = {&w, &d, &c, c_last};
  OrderStatusOut out{};
  void* const customer_out[] = {&out.c_id,      out.c_first, out.c_middle,   out.c_last,
                                &out.c_balance, &out.o_id,   &out.o_entry_d, &out.o_carrier_id};
  ostat1.BindInputs(customer_in);
  ostat1.BindOutputs(customer_out);
  ASSERT_TRUE(ostat1.Execute(&diag, reader.tr(), false)) << diag.m_Text;
  ASSERT_EQ(2, out.o_id);
  ASSERT_EQ(0, out.o_carrier_id);

  const TransactionParameters& deliveryTpb = TransactionParametersFor(kDelivery);
  writer.Begin(deliveryTpb);
  Statement delivery;
  writer.Prepare(&delivery, kDeliveryStatement);
  int16_t carrier = 7;
  int16_t skipped = 0;
  int32_t delivered_lines = 0;
  int64_t delivered_cents = 0;
  void* const delivery_in[] = {&w, &carrier};
  void* const delivery_out[] = {&skipped, &delivered_lines, &delivered_cents};
  delivery.BindInputs(delivery_in);
  delivery.BindOutputs(delivery_out);
  ASSERT_TRUE(delivery.Execute(&diag, writer.tr(), false)) << diag.m_Text;
  writer.Commit();

  const std::vector<OrderLineRow> seen = ReadLines(&reader, &lines, d, out.o_id);
  ASSERT_EQ(3u, seen.size());
  for (const OrderLineRow& row : seen)
    EXPECT_EQ(0, row.ol_delivery_d.timestamp_date) << "a line delivered in an order of carrier 0";
  reader.Commit();

  // The Delivery did deliver the order: a later transaction sees its lines so.
  reader.Begin(kReadCommittedWrite);
  for (const OrderLineRow& row : ReadLines(&reader, &lines, d, out.o_id))
    EXPECT_NE(0, row.ol_delivery_d.timestamp_date);
  reader.Commit();
}
