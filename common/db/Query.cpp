/*
 * Runs one prepared statement with 64-bit integer parameters and columns read as text or 64-bit
 * integers. Prepare ties the descriptor areas to member buffers once; Run and Open then only copy
 * in new values, and the library writes each row into the same buffers, over the one before. Run
 * serves statements that give at most one row, Open with repeated Fetch a cursor.
 */
#include "common/db/Query.h"

#include <cstdio>
#include <cstring>

#include "common/db/Sql.h"
#include "common/db/Statement.h"

namespace {

// XSQLDA declares a single sqlvar but is used with many, so the areas are raw bytes seen through
// this cast.
XSQLDA* Area(char* bytes) { return reinterpret_cast<XSQLDA*>(bytes); }

void BindInt64(XSQLVAR* var, int64_t* data, short* null) {
  // The + 1 marks the value as nullable, which makes the library use sqlind. With scale 0 a
  // NUMERIC column arrives as a whole number, not as its scaled digits.
  var->sqltype = SQL_INT64 + 1;
  var->sqlscale = 0;
  var->sqllen = sizeof(int64_t);
  var->sqldata = reinterpret_cast<ISC_SCHAR*>(data);
  var->sqlind = null;
}

// A text column as a VARYING of its described length, into bytes.
void BindText(XSQLVAR* var, std::vector<char>* bytes, short* null) {
  // A VARYING starts with a short that holds its length: a column of 12 bytes needs 14.
  bytes->assign(sizeof(short) + static_cast<size_t>(var->sqllen), 0);
  var->sqltype = SQL_VARYING + 1;
  var->sqldata = bytes->data();
  var->sqlind = null;
}

bool IsText(const XSQLVAR& var) {
  // The lowest bit only says whether the column is nullable and is masked off.
  const int type = var.sqltype & ~1;
  return type == SQL_TEXT || type == SQL_VARYING;
}

}  // namespace

Query::Query() : m_Handle(0), m_HasRow(false) {
  memset(m_In, 0, sizeof(m_In));
  memset(m_Out, 0, sizeof(m_Out));
  for (char* bytes : {m_In, m_Out}) {
    Area(bytes)->version = SQLDA_VERSION1;
    Area(bytes)->sqln = kQueryMaxColumns;
  }
}

Query::~Query() {
  if (m_Handle == 0) return;
  ISC_STATUS ignored[ISC_STATUS_LENGTH];
  isc_dsql_free_statement(ignored, &m_Handle, DSQL_drop);
}

bool Query::Prepare(isc_db_handle* db, isc_tr_handle* txn, const char* sql, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_dsql_allocate_statement(status, db, &m_Handle);
  if (!CheckStatus(diag, status)) return false;
  XSQLDA* in = Area(m_In);
  XSQLDA* out = Area(m_Out);
  isc_dsql_prepare(status, txn, &m_Handle, 0, sql, kSqlDialect, out);
  if (!CheckStatus(diag, status)) return false;
  isc_dsql_describe_bind(status, &m_Handle, kSqlDialect, in);
  if (!CheckStatus(diag, status)) return false;
  // Too many columns are no error to the library: it reports the number in sqld and describes none
  // beyond its room. The loops below would then run past the areas.
  if (in->sqld > kQueryMaxColumns || out->sqld > kQueryMaxColumns) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "more than %d columns or parameters: %s\n",
             kQueryMaxColumns, sql);
    return false;
  }
  for (int i = 0; i < in->sqld; i++) BindInt64(&in->sqlvar[i], &m_Inputs[i], &m_InputNulls[i]);
  for (int i = 0; i < out->sqld; i++) {
    if (IsText(out->sqlvar[i]))
      BindText(&out->sqlvar[i], &m_Texts[i], &m_Nulls[i]);
    else
      BindInt64(&out->sqlvar[i], &m_Outputs[i], &m_Nulls[i]);
  }
  return true;
}

bool Query::Bind(std::initializer_list<int64_t> inputs, Diag* diag) {
  if (static_cast<int>(inputs.size()) != Area(m_In)->sqld) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%d values for %d parameters\n",
             static_cast<int>(inputs.size()), Area(m_In)->sqld);
    return false;
  }
  int i = 0;
  for (int64_t value : inputs) m_Inputs[i++] = value;
  return true;
}

bool Query::Open(isc_tr_handle* txn, std::initializer_list<int64_t> inputs, Diag* diag) {
  if (!Bind(inputs, diag)) return false;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // Its status is not checked, as there may be no cursor to close; the execute fills the vector
  // anew.
  isc_dsql_free_statement(status, &m_Handle, DSQL_close);  // a cursor left open before
  isc_dsql_execute(status, txn, &m_Handle, kSqlDialect, Area(m_In));
  return CheckStatus(diag, status);
}

bool Query::Fetch(bool* eof, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // The end of the cursor comes as the return value and not as an error in status, so it is tested
  // first.
  const ISC_STATUS result = isc_dsql_fetch(status, &m_Handle, kSqlDialect, Area(m_Out));
  *eof = result == kEndOfCursor;
  return *eof || CheckStatus(diag, status);
}

bool Query::Run(isc_tr_handle* txn, std::initializer_list<int64_t> inputs, Diag* diag) {
  // Cleared first, so that a failure does not leave the row of an earlier run standing.
  m_HasRow = false;
  if (!Bind(inputs, diag)) return false;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_dsql_execute2(status, txn, &m_Handle, kSqlDialect, Area(m_In), Area(m_Out));
  // A singleton SELECT without a row answers end of stream: no row, not a fault.
  if (status[0] == isc_arg_gds && status[1] == isc_stream_eof) {
    // The buffers may still hold an earlier run's values; marking every column null hides them.
    for (short& null : m_Nulls) null = -1;
    return true;
  }
  m_HasRow = CheckStatus(diag, status);
  return m_HasRow;
}

std::string Query::Text(int i) const {
  // m_Texts has no bytes for a column bound as an integer, so the length may not be read from it.
  if (IsNull(i) || m_Texts[i].empty()) return std::string();
  short length = 0;
  memcpy(&length, m_Texts[i].data(), sizeof(length));
  return std::string(m_Texts[i].data() + sizeof(short), static_cast<size_t>(length));
}
