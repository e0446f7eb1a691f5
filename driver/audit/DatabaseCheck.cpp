#include "driver/audit/DatabaseCheck.h"
#include "common/db/TransactionParameters.h"

#include <ibase.h>

#include <cstdio>
#include <cstring>

namespace {

// Rows of the normal scale that the draws rely on.
constexpr long long kItems = 100000;
constexpr long long kCustomersPerDistrict = 3000;

// The one BIGINT that a singleton query returns, in *value; false when the
// query failed.
bool QueryCount(isc_db_handle* db, isc_tr_handle* txn, const char* sql, long long* value) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  XSQLDA out;
  memset(&out, 0, sizeof(out));
  out.version = SQLDA_VERSION1;
  out.sqln = 1;
  out.sqld = 1;
  ISC_INT64 count = 0;
  out.sqlvar[0].sqltype = SQL_INT64;
  out.sqlvar[0].sqllen = sizeof(count);
  out.sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&count);
  isc_dsql_exec_immed2(status, db, txn, 0, sql, 3, nullptr, &out);
  if (status[1] != 0) return false;
  *value = count;
  return true;
}

}  // namespace

bool CheckDatabase(const char* path, uint32_t warehouses, uint32_t firstHome,
                   std::string* reason) {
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
    char line[240];
    snprintf(sql, sizeof(sql),
             "select count(*) from warehouse where w_id between 1 and %u", warehouses);
    if (QueryCount(&db, &txn, sql, &held) && held != warehouses) {
      snprintf(line, sizeof(line),
               "Settings refused: -W%u: the database holds %lld of the warehouses 1 to %u\n",
               warehouses, held, warehouses);
      *reason = line;
      ok = false;
    }
    if (ok && QueryCount(&db, &txn, "select count(*) from item", &items)) {
      snprintf(sql, sizeof(sql),
               "select count(*) from customer where c_w_id = %u and c_d_id = 1", firstHome);
      if (QueryCount(&db, &txn, sql, &customers) &&
          (items < kItems || customers < kCustomersPerDistrict)) {
        snprintf(line, sizeof(line),
                 "Settings refused: the database is not at the normal scale (%lld items, %lld "
                 "customers in district 1 of warehouse %u; %lld and %lld needed)\n",
                 items, customers, firstHome, kItems, kCustomersPerDistrict);
        *reason = line;
        ok = false;
      }
    }
    isc_rollback_transaction(status, &txn);
  }
  isc_detach_database(status, &db);
  return ok;
}
