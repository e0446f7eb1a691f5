/*
 * Runs one single-row select through the dynamic SQL interface: DescribeLong binds each integer
 * parameter and both result columns to their memory, and QueryRange allocates, prepares, executes
 * and drops the statement within one call.
 */
#include "loader/RangeQuery.h"

#include "common/db/Sql.h"

namespace {

// One integer column or parameter of a statement.
void DescribeLong(XSQLVAR* var, ISC_LONG* value, short* null) {
  // The odd type code marks the value as nullable, so the engine uses sqlind; a null low key is
  // how an empty range shows.
  var->sqltype = SQL_LONG + 1;
  var->sqlscale = 0;
  var->sqllen = sizeof(ISC_LONG);
  var->sqldata = reinterpret_cast<char*>(value);
  var->sqlind = null;
}

}  // namespace

bool QueryRange(isc_db_handle* db, isc_tr_handle* tr, const char* sql, const ISC_LONG* parameters,
                int count, bool* found, ISC_LONG* low, ISC_LONG* high, ISC_STATUS* status) {
  *found = false;
  if (count < 0 || count > kRangeQueryParameters) return false;
  alignas(XSQLDA) char inBytes[XSQLDA_LENGTH(kRangeQueryParameters)] = {};
  alignas(XSQLDA) char outBytes[XSQLDA_LENGTH(2)] = {};
  XSQLDA* in = reinterpret_cast<XSQLDA*>(inBytes);
  XSQLDA* out = reinterpret_cast<XSQLDA*>(outBytes);
  in->version = out->version = SQLDA_VERSION1;
  in->sqln = in->sqld = static_cast<short>(count);
  out->sqln = out->sqld = 2;
  ISC_LONG values[kRangeQueryParameters] = {};
  short inNull[kRangeQueryParameters] = {}, outNull[2] = {-1, -1};
  for (int i = 0; i < count; i++) {
    values[i] = parameters[i];
    DescribeLong(&in->sqlvar[i], &values[i], &inNull[i]);
  }
  DescribeLong(&out->sqlvar[0], low, &outNull[0]);
  DescribeLong(&out->sqlvar[1], high, &outNull[1]);
  isc_stmt_handle stmt = 0;
  const bool ok = isc_dsql_allocate_statement(status, db, &stmt) == 0 &&
                  isc_dsql_prepare(status, tr, &stmt, 0, sql, kSqlDialect, nullptr) == 0 &&
                  isc_dsql_execute2(status, tr, &stmt, kSqlDialect, in, out) == 0;
  // A status of its own keeps the drop from overwriting the error the caller is to read.
  ISC_STATUS_ARRAY ignored = {0};
  if (stmt != 0) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
  *found = ok && outNull[0] == 0;
  return ok;
}
