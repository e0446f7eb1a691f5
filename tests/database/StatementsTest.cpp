// The driver's seven statement texts prepare against the database and
// describe exactly the parameters and outputs the driver binds: their
// counts, and for each value a type that converts to the one the driver binds,
// with the length it binds and the scale it relies on.
#include <gtest/gtest.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/database/DbTestUtil.h"
#include "tests/support/TestSupport.h"

namespace {

// A value as the driver binds it: type code, length, and the scale the
// server must describe.
struct Value {
  short type;
  short length;
  short scale;
};

const Value S{SQL_SHORT, 2, 0};
const Value L{SQL_LONG, 4, 0};
const Value D{SQL_TIMESTAMP, 8, 0};
const Value Rate{SQL_LONG, 4, -4};
const Value ShortRate{SQL_SHORT, 2, -4};
const Value Money{SQL_INT64, 8, -2};
const Value Price{SQL_LONG, 4, -2};
Value T(short n) { return Value{SQL_TEXT, n, 0}; }

struct StatementShape {
  const char* text;
  std::vector<Value> inputs;
  std::vector<Value> outputs;
};

const std::vector<StatementShape>& Statements() {
  static const std::vector<StatementShape> statements = {
      {"execute procedure neword1 (?,?,?,?,?)",
       {S, S, S, S, S},
       {L, T(16), T(2), Rate, Rate, Rate, D}},
      {"execute procedure neword2 (?,?,?,?,?,?,?)",
       {S, S, L, S, L, S, L},
       {S, T(24), S, T(1), Price, Money}},
      {"execute procedure payment (?,?,?,?,?,?,?)",
       {S, S, S, S, L, T(16), Money},
       {D,     T(10), T(20), T(20), T(20), T(2),  T(9),  T(10), T(20), T(20),
        T(20), T(2),  T(9),  L,     T(16), T(2),  T(16), T(20), T(20), T(20),
        T(2),  T(9),  T(16), D,     T(2),  Money, ShortRate, Money, T(500)}},
      {"execute procedure ostat1(?,?,?,?)",
       {S, S, L, T(16)},
       {L, T(16), T(2), T(16), Money, L, D, S}},
      {"\t\t\t   SELECT ol_i_id, ol_supply_w_id, ol_quantity, \t\t\t   ol_amount, "
       "ol_delivery_d \t\t\t   FROM order_line \t\t\t   WHERE ol_w_id=? AND ol_d_id=? "
       "AND ol_o_id=?",
       {S, S, L},
       {L, S, S, Money, D}},
      {"execute procedure delivery(?,?)", {S, S}, {}},
      {"execute procedure slev(?,?,?)", {S, S, L}, {L}},
  };
  return statements;
}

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
void ExpectBindable(const XSQLVAR& var, const Value& bound, const std::string& where) {
  const short type = var.sqltype & ~1;
  EXPECT_EQ(bound.scale, var.sqlscale) << where;
  if (bound.type == SQL_TEXT) {
    EXPECT_EQ(SQL_TEXT, type) << where;
    EXPECT_EQ(bound.length, var.sqllen) << where;
  } else if (IntegerRank(bound.type) > 0) {
    EXPECT_GT(IntegerRank(type), 0) << where << " type " << type;
    EXPECT_LE(IntegerRank(type), IntegerRank(bound.type)) << where << " type " << type;
  } else {
    EXPECT_EQ(bound.type, type) << where;
  }
}

std::string ErrorText(const ISC_STATUS* status) {
  std::string text;
  char buffer[512];
  const ISC_STATUS* vector = status;
  while (fb_interpret(buffer, sizeof buffer, &vector) > 0) text += std::string(buffer) + "\n";
  return text;
}

}  // namespace

TEST(DriverStatements, PrepareAndDescribeAsPart61States) {
  ScratchDir dir("db-statements");
  const std::string db = dir.File("statements.fdb");
  CopyFixture(db);

  ISC_STATUS_ARRAY status;
  isc_db_handle handle = 0;
  ASSERT_EQ(0, isc_attach_database(status, 0, db.c_str(), &handle, 0, nullptr))
      << ErrorText(status);
  isc_tr_handle tr = 0;
  static char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version};
  ASSERT_EQ(0, isc_start_transaction(status, &tr, 1, &handle, (unsigned short)sizeof tpb, tpb))
      << ErrorText(status);

  for (const StatementShape& shape : Statements()) {
    SCOPED_TRACE(shape.text);
    isc_stmt_handle stmt = 0;
    ASSERT_EQ(0, isc_dsql_allocate_statement(status, &handle, &stmt)) << ErrorText(status);
    const int room = 40;
    std::vector<char> outArea(XSQLDA_LENGTH(room)), inArea(XSQLDA_LENGTH(room));
    XSQLDA* out = reinterpret_cast<XSQLDA*>(outArea.data());
    XSQLDA* in = reinterpret_cast<XSQLDA*>(inArea.data());
    out->version = in->version = SQLDA_VERSION1;
    out->sqln = in->sqln = room;
    ASSERT_EQ(0, isc_dsql_prepare(status, &tr, &stmt, 0, shape.text, 3, out)) << ErrorText(status);
    ASSERT_EQ(0, isc_dsql_describe_bind(status, &stmt, 3, in)) << ErrorText(status);
    ASSERT_EQ(static_cast<int>(shape.inputs.size()), in->sqld);
    ASSERT_EQ(static_cast<int>(shape.outputs.size()), out->sqld);
    for (size_t i = 0; i < shape.inputs.size(); ++i)
      ExpectBindable(in->sqlvar[i], shape.inputs[i], "input " + std::to_string(i));
    for (size_t i = 0; i < shape.outputs.size(); ++i)
      ExpectBindable(out->sqlvar[i], shape.outputs[i], "output " + std::to_string(i));
    isc_dsql_free_statement(status, &stmt, DSQL_drop);
  }
  isc_rollback_transaction(status, &tr);
  isc_detach_database(status, &handle);
}

// The order-line query and Stock-Level run with the driver's own bindings:
// ol_amount arrives as a 64-bit integer of cents.
TEST(DriverStatements, ExecuteWithTheDriversBindings) {
  ScratchDir dir("db-statements-run");
  const std::string db = dir.File("run.fdb");
  CopyFixture(db);

  ISC_STATUS_ARRAY status;
  isc_db_handle handle = 0;
  ASSERT_EQ(0, isc_attach_database(status, 0, db.c_str(), &handle, 0, nullptr))
      << ErrorText(status);
  isc_tr_handle tr = 0;
  static char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_no_rec_version};
  ASSERT_EQ(0, isc_start_transaction(status, &tr, 1, &handle, (unsigned short)sizeof tpb, tpb));

  const StatementShape& select = Statements()[4];
  isc_stmt_handle stmt = 0;
  ASSERT_EQ(0, isc_dsql_allocate_statement(status, &handle, &stmt));
  std::vector<char> outArea(XSQLDA_LENGTH(5)), inArea(XSQLDA_LENGTH(3));
  XSQLDA* out = reinterpret_cast<XSQLDA*>(outArea.data());
  XSQLDA* in = reinterpret_cast<XSQLDA*>(inArea.data());
  out->version = in->version = SQLDA_VERSION1;
  out->sqln = 5;
  in->sqln = 3;
  ASSERT_EQ(0, isc_dsql_prepare(status, &tr, &stmt, 0, select.text, 3, out)) << ErrorText(status);
  ASSERT_EQ(0, isc_dsql_describe_bind(status, &stmt, 3, in));
  short w = 1, d = 1;
  ISC_LONG o = 3;
  void* inputs[] = {&w, &d, &o};
  for (int i = 0; i < 3; ++i) {
    in->sqlvar[i].sqltype = select.inputs[i].type;
    in->sqlvar[i].sqllen = select.inputs[i].length;
    in->sqlvar[i].sqldata = static_cast<char*>(inputs[i]);
    in->sqlvar[i].sqlind = nullptr;
  }
  ISC_LONG item = 0;
  short supply = 0, quantity = 0;
  ISC_INT64 amount = 0;
  ISC_TIMESTAMP delivery{};
  void* outputs[] = {&item, &supply, &quantity, &amount, &delivery};
  for (int i = 0; i < 5; ++i) {
    out->sqlvar[i].sqltype = select.outputs[i].type;
    out->sqlvar[i].sqllen = select.outputs[i].length;
    out->sqlvar[i].sqldata = static_cast<char*>(outputs[i]);
    out->sqlvar[i].sqlind = nullptr;
  }
  ASSERT_EQ(0, isc_dsql_execute2(status, &tr, &stmt, 3, in, nullptr)) << ErrorText(status);
  std::vector<ISC_INT64> amounts;
  while (isc_dsql_fetch(status, &stmt, 3, out) == 0) {
    amounts.push_back(amount);
    EXPECT_EQ(0, delivery.timestamp_date);  // undelivered: the zero timestamp
    EXPECT_EQ(0u, delivery.timestamp_time);
    EXPECT_EQ(1, supply);
    EXPECT_EQ(5, quantity);
  }
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ((std::vector<ISC_INT64>{111, 222, 333}), amounts);
  isc_dsql_free_statement(status, &stmt, DSQL_drop);

  const StatementShape& slev = Statements()[6];
  stmt = 0;
  ASSERT_EQ(0, isc_dsql_allocate_statement(status, &handle, &stmt));
  out->sqln = 1;
  in->sqln = 3;
  ASSERT_EQ(0, isc_dsql_prepare(status, &tr, &stmt, 0, slev.text, 3, out)) << ErrorText(status);
  ASSERT_EQ(0, isc_dsql_describe_bind(status, &stmt, 3, in));
  ISC_LONG threshold = 23, count = -1;
  void* slevInputs[] = {&w, &d, &threshold};
  for (int i = 0; i < 3; ++i) {
    in->sqlvar[i].sqltype = slev.inputs[i].type;
    in->sqlvar[i].sqllen = slev.inputs[i].length;
    in->sqlvar[i].sqldata = static_cast<char*>(slevInputs[i]);
    in->sqlvar[i].sqlind = nullptr;
  }
  out->sqlvar[0].sqltype = SQL_LONG;
  out->sqlvar[0].sqllen = 4;
  out->sqlvar[0].sqldata = reinterpret_cast<char*>(&count);
  out->sqlvar[0].sqlind = nullptr;
  ASSERT_EQ(0, isc_dsql_execute2(status, &tr, &stmt, 3, in, out)) << ErrorText(status);
  EXPECT_EQ(2, count);  // items 1 (14) and 2 (18) of district 1 are below 23
  isc_dsql_free_statement(status, &stmt, DSQL_drop);

  isc_rollback_transaction(status, &tr);
  isc_detach_database(status, &handle);
}
