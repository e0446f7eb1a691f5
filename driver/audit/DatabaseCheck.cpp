#include "driver/audit/DatabaseCheck.h"
#include "common/db/TransactionParameters.h"

#include <ibase.h>

#include <cstdio>
#include <cstring>

namespace {

// Rows of the normal scale that the draws rely on.
constexpr long long kItems = 100000;
constexpr long long kCustomersPerDistrict = 3000;

// The BIGINT columns (one or two) of the row that a singleton query
// returns, in values[]; false when the query failed or returned no row.
bool QueryCounts(isc_db_handle* db, isc_tr_handle* txn, const char* sql, int columns,
                 long long* values) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  alignas(XSQLDA) char room[XSQLDA_LENGTH(2)];
  memset(room, 0, sizeof(room));
  XSQLDA* out = reinterpret_cast<XSQLDA*>(room);
  out->version = SQLDA_VERSION1;
  out->sqln = static_cast<ISC_SHORT>(columns);
  out->sqld = static_cast<ISC_SHORT>(columns);
  ISC_INT64 counts[2] = {0, 0};
  // Null indicators: a singleton select without a row leaves them set.
  ISC_SHORT nulls[2] = {-1, -1};
  for (int i = 0; i < columns; i++) {
    out->sqlvar[i].sqltype = SQL_INT64 + 1;
    out->sqlvar[i].sqllen = sizeof(counts[i]);
    out->sqlvar[i].sqldata = reinterpret_cast<ISC_SCHAR*>(&counts[i]);
    out->sqlvar[i].sqlind = &nulls[i];
  }
  isc_dsql_exec_immed2(status, db, txn, 0, sql, 3, nullptr, out);
  if (status[1] != 0) return false;
  for (int i = 0; i < columns; i++) {
    if (nulls[i] != 0) return false;
    values[i] = counts[i];
  }
  return true;
}

}  // namespace

bool CheckDatabase(const char* path, uint32_t warehouses, Diag* diag) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_db_handle db = 0;
  isc_attach_database(status, 0, path, &db, 0, nullptr);
  if (status[1] != 0) return true;
  isc_tr_handle txn = 0;
  isc_start_transaction(status, &txn, 1, &db, kReadCommittedRead.m_Length,
                        kReadCommittedRead.m_Bytes);
  bool ok = true;
  if (status[1] == 0) {
    // The numbers are the checked settings, not outside text.
    char sql[200];
    long long held = 0, items = 0, customers = 0;
    snprintf(sql, sizeof(sql),
             "select count(*) from warehouse where w_id between 1 and %u", warehouses);
    if (QueryCounts(&db, &txn, sql, 1, &held) && held != warehouses) {
      snprintf(diag->m_Text, sizeof(diag->m_Text),
               "Settings refused: -W%u: the database holds %lld of the warehouses 1 to %u\n",
               warehouses, held, warehouses);
      ok = false;
    }
    // Every warehouse in one query: the one with the fewest customers in its
    // first district, the lowest number among equals.
    long long fewest[2] = {0, 0};
    snprintf(sql, sizeof(sql),
             "select first 1 cast(w_id as bigint), (select count(*) from customer "
             "where c_w_id = w.w_id and c_d_id = 1) from warehouse w "
             "where w_id between 1 and %u order by 2, 1",
             warehouses);
    if (ok && QueryCounts(&db, &txn, "select count(*) from item", 1, &items) &&
        QueryCounts(&db, &txn, sql, 2, fewest)) {
      customers = fewest[1];
      if (items < kItems || customers < kCustomersPerDistrict) {
        snprintf(diag->m_Text, sizeof(diag->m_Text),
                 "Settings refused: the database is not at the normal scale (%lld items, %lld "
                 "customers in district 1 of warehouse %lld; %lld and %lld needed)\n",
                 items, customers, fewest[0], kItems, kCustomersPerDistrict);
        ok = false;
      }
    }
    isc_rollback_transaction(status, &txn);
  }
  isc_detach_database(status, &db);
  return ok;
}
