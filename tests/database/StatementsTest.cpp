// The driver's statement descriptions (driver/profiles/Statements.h) against the
// database: every text prepares, the database describes exactly the described
// variables (count, name, a type that converts to the bound one, its length
// and scale), the statements run through the driver's own Statement, and an
// Order-Status transaction reads one state while a Delivery commits.
#include <gtest/gtest.h>
#include <ibase.h>
#include <strings.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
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
class TestAttachment {
 public:
  explicit TestAttachment(const std::string& database) {
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, database.c_str(), m_Session.Db(), 0, nullptr);
    EXPECT_EQ(0, status[1]) << ErrorText(status);
  }
  ~TestAttachment() {
    ISC_STATUS_ARRAY status;
    if (m_Tr != 0) isc_rollback_transaction(status, &m_Tr);
    if (*m_Session.Db() != 0) isc_detach_database(status, m_Session.Db());
  }
  TestAttachment(const TestAttachment&) = delete;
  TestAttachment& operator=(const TestAttachment&) = delete;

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
std::vector<OrderLineRow> ReadLines(TestAttachment* a, Statement* lines, int16_t d, int32_t o) {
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

// The single integer that sql answers in the attachment's open transaction.
long long QueryInteger(TestAttachment* a, const char* sql) {
  ISC_STATUS_ARRAY status;
  ISC_INT64 value = -1;
  short null = 0;
  std::vector<char> area(XSQLDA_LENGTH(1));
  XSQLDA* out = reinterpret_cast<XSQLDA*>(area.data());
  out->version = SQLDA_VERSION1;
  out->sqln = out->sqld = 1;
  out->sqlvar[0].sqltype = SQL_INT64 + 1;
  out->sqlvar[0].sqlscale = 0;
  out->sqlvar[0].sqllen = sizeof value;
  out->sqlvar[0].sqldata = reinterpret_cast<char*>(&value);
  out->sqlvar[0].sqlind = &null;
  isc_dsql_exec_immed2(status, a->session()->Db(), a->tr(), 0, sql, kSqlDialect,
                       nullptr, out);
  EXPECT_EQ(0, status[1]) << sql << "\n" << ErrorText(status);
  return value;
}

// A New-Order as the driver enters it, through the driver's statements on
// one attachment in the driver's New-Order transaction: neword1, neword2 per
// line, and after the last line the quantities the screen shows (neword3).
class OrderEntry {
 public:
  explicit OrderEntry(TestAttachment* a) : m_A(a) {
    a->Begin(TransactionParametersFor(kNewOrder, BackToBackRules()));
    a->Prepare(&m_Order, kNewOrder1Statement);
    a->Prepare(&m_Line, kNewOrder2Statement);
    a->Prepare(&m_Shown, kNewOrder3Statement);
  }
  // neword1 for customer 1 of district d of warehouse 1.
  void Order(int16_t d, int16_t lines) {
    m_D = d;
    int16_t w = 1, c = 1, all_local = 1;
    NewOrderOut out{};
    void* const in[] = {&w, &m_D, &c, &lines, &all_local};
    void* const result[] = {&out.o_id,  out.c_last, out.c_credit,  &out.c_discount,
                            &out.w_tax, &out.d_tax, &out.o_entry_d};
    m_Order.BindInputs(in);
    m_Order.BindOutputs(result);
    Diag diag;
    EXPECT_TRUE(m_Order.Execute(&diag, m_A->tr(), false)) << diag.m_Text;
    m_O = out.o_id;
  }
  // neword2 for line number, of quantity of item from warehouse 1.
  void Line(int16_t number, int32_t item, int32_t quantity) {
    int16_t w = 1, not_found = -1;
    NewOrderLineOut out{};
    void* const in[] = {&w, &m_D, &m_O, &number, &item, &w, &quantity};
    void* const result[] = {&not_found,        out.i_name,   &out.s_quantity,
                            out.brand_generic, &out.i_price, &out.ol_amount};
    m_Line.BindInputs(in);
    m_Line.BindOutputs(result);
    Diag diag;
    EXPECT_TRUE(m_Line.Execute(&diag, m_A->tr(), false)) << diag.m_Text;
    EXPECT_EQ(0, not_found);
  }
  // The S_QUANTITY the screen shows for each line, by line number - 1.
  std::vector<int16_t> Shown() {
    int16_t w = 1;
    void* const in[] = {&w, &m_D, &m_O};
    m_Shown.BindInputs(in);
    Diag diag;
    EXPECT_TRUE(m_Shown.Execute(&diag, m_A->tr(), true)) << diag.m_Text;
    std::vector<int16_t> shown;
    for (;;) {
      int16_t number = 0, quantity = 0;
      void* const result[] = {&number, &quantity};
      m_Shown.BindOutputs(result);
      bool eof = true;
      EXPECT_TRUE(m_Shown.Fetch(&diag, &eof)) << diag.m_Text;
      if (eof) break;
      EXPECT_EQ(static_cast<int16_t>(shown.size() + 1), number);
      shown.push_back(quantity);
    }
    return shown;
  }

 private:
  TestAttachment* m_A;
  Statement m_Order, m_Line, m_Shown;
  int16_t m_D = 0;
  int32_t m_O = 0;
};

// Waits until attachment id of the database has a statement running (a
// MON$STATEMENTS row in state 1), seen from monitor in a fresh snapshot per
// look; false after 30 s.
bool AwaitRunningStatement(TestAttachment* monitor, long long id) {
  const std::string sql = "select count(*) from mon$statements where mon$state = 1 and "
                          "mon$attachment_id = " + std::to_string(id);
  for (int look = 0; look < 3000; look++) {
    monitor->Begin(kReadCommittedRead);
    const long long running = QueryInteger(monitor, sql.c_str());
    monitor->Commit();
    if (running > 0) return true;
    usleep(10000);
  }
  return false;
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

  TestAttachment a(db);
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
  TestAttachment a(db);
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
  TestAttachment reader(db), writer(db);
  Diag diag;

  const TransactionParameters& tpb = TransactionParametersFor(kOrderStatus, BackToBackRules());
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

  const TransactionParameters& deliveryTpb = TransactionParametersFor(kDelivery, BackToBackRules());
  writer.Begin(deliveryTpb);
  Statement delivery;
  writer.Prepare(&delivery, kDeliveryStatement);
  int16_t carrier = 7;
  int16_t skipped = 0;
  int32_t o[10] = {};
  int32_t delivered_lines = 0;
  int64_t delivered_cents = 0;
  void* const delivery_in[] = {&w, &carrier};
  void* const delivery_out[] = {&skipped, &o[0], &o[1], &o[2], &o[3], &o[4],         &o[5],
                                &o[6],    &o[7], &o[8], &o[9], &delivered_lines, &delivered_cents};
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

// Clause 3.4.1: two New-Orders of one item on two attachments, each shown
// the stock quantities the screen takes, must show what one serial order of
// the two would: the one after the other sees the quantity the first left.
// Item 6 of warehouse 1 holds 12; A orders 1 (with a second line, item 3),
// B orders 2. Serially A then B shows 11 and 100 (9 is refilled by 91), B
// then A shows 10 and 100.
TEST(DriverStatements, ConcurrentNewOrdersShowTheQuantitiesOfOneSerialOrder) {
  enum Interleaving {
    kBetweenReadAndUpdate,  // B commits after A read the row, before A updates it
    kWaitingForTheUpdate,   // B reads the row while A's update is uncommitted
  };
  for (const Interleaving interleaving : {kBetweenReadAndUpdate, kWaitingForTheUpdate}) {
    SCOPED_TRACE(interleaving == kBetweenReadAndUpdate ? "between read and update"
                                                       : "waiting for the update");
    ScratchDir dir("db-statements-serial");
    const std::string db = dir.File("serial.fdb");
    CopyFixture(db);
    TestAttachment a(db), b(db), monitor(db);
    OrderEntry first(&a), second(&b);
    const long long bId = QueryInteger(&b, "select current_connection from rdb$database");

    std::vector<int16_t> shownA, shownB;
    first.Order(1, 2);
    first.Line(1, 6, 1);
    if (interleaving == kBetweenReadAndUpdate) {
      second.Order(2, 1);
      second.Line(1, 6, 2);
      shownB = second.Shown();
      b.Commit();
      first.Line(2, 3, 1);
      shownA = first.Shown();
      a.Commit();
    } else {
      first.Line(2, 3, 1);
      std::atomic<bool> bDone(false);
      std::thread other([&] {
        second.Order(2, 1);
        second.Line(1, 6, 2);
        shownB = second.Shown();
        b.Commit();
        bDone = true;
      });
      EXPECT_TRUE(AwaitRunningStatement(&monitor, bId)) << "B never ran into A's lock";
      shownA = first.Shown();
      EXPECT_FALSE(bDone.load()) << "B did not wait for A";
      a.Commit();
      other.join();
    }
    ASSERT_EQ(2u, shownA.size());
    ASSERT_EQ(1u, shownB.size());
    const bool aThenB = shownA[0] == 11 && shownB[0] == 100;
    const bool bThenA = shownA[0] == 100 && shownB[0] == 10;
    EXPECT_TRUE(aThenB || bThenA) << "A shown " << shownA[0] << ", B shown " << shownB[0];
    EXPECT_EQ(interleaving == kBetweenReadAndUpdate, bThenA);
    monitor.Begin(kReadCommittedRead);
    EXPECT_EQ(100, QueryInteger(&monitor, "select s_quantity from stock where s_w_id = 1 and "
                                          "s_i_id = 6"));
    monitor.Commit();
  }
}
