#include "loader/ExistingRows.h"

#include <ibase.h>

#include <cstdio>

#include "common/db/Sql.h"
#include "common/db/TransactionParameters.h"

namespace {

struct KeyedTable {
  TableGroup m_Group;
  const char* m_Name;
  // Finds the lowest and highest key in the range given by two parameters.
  const char* m_Query;
};

// The warehouse column of each table, ITEM's item number; every query takes
// its range as parameters.
const KeyedTable kTables[] = {
    {kItemGroup, "ITEM", "SELECT MIN(I_ID), MAX(I_ID) FROM ITEM WHERE I_ID BETWEEN ? AND ?"},
    {kWarehouseGroup, "WAREHOUSE",
     "SELECT MIN(W_ID), MAX(W_ID) FROM WAREHOUSE WHERE W_ID BETWEEN ? AND ?"},
    {kWarehouseGroup, "DISTRICT",
     "SELECT MIN(D_W_ID), MAX(D_W_ID) FROM DISTRICT WHERE D_W_ID BETWEEN ? AND ?"},
    {kWarehouseGroup, "STOCK",
     "SELECT MIN(S_W_ID), MAX(S_W_ID) FROM STOCK WHERE S_W_ID BETWEEN ? AND ?"},
    {kCustomerGroup, "CUSTOMER",
     "SELECT MIN(C_W_ID), MAX(C_W_ID) FROM CUSTOMER WHERE C_W_ID BETWEEN ? AND ?"},
    {kCustomerGroup, "HISTORY",
     "SELECT MIN(H_W_ID), MAX(H_W_ID) FROM HISTORY WHERE H_W_ID BETWEEN ? AND ?"},
    {kOrdersGroup, "ORDERS",
     "SELECT MIN(O_W_ID), MAX(O_W_ID) FROM ORDERS WHERE O_W_ID BETWEEN ? AND ?"},
    {kOrdersGroup, "NEW_ORDER",
     "SELECT MIN(NO_W_ID), MAX(NO_W_ID) FROM NEW_ORDER WHERE NO_W_ID BETWEEN ? AND ?"},
    {kOrdersGroup, "ORDER_LINE",
     "SELECT MIN(OL_W_ID), MAX(OL_W_ID) FROM ORDER_LINE WHERE OL_W_ID BETWEEN ? AND ?"},
};

// One integer column or parameter of a statement.
void DescribeLong(XSQLVAR* var, ISC_LONG* value, short* null) {
  var->sqltype = SQL_LONG + 1;
  var->sqlscale = 0;
  var->sqllen = sizeof(ISC_LONG);
  var->sqldata = reinterpret_cast<char*>(value);
  var->sqlind = null;
}

// Lowest and highest key of table in first..last; false when the table could
// not be read. *found is false when it holds none.
bool KeyRange(isc_db_handle* db, isc_tr_handle* tr, const KeyedTable& table, int32_t first,
              int32_t last, bool* found, ISC_LONG* low, ISC_LONG* high) {
  ISC_STATUS_ARRAY status = {0};
  isc_stmt_handle stmt = 0;
  alignas(XSQLDA) char inBytes[XSQLDA_LENGTH(2)] = {};
  alignas(XSQLDA) char outBytes[XSQLDA_LENGTH(2)] = {};
  XSQLDA* in = reinterpret_cast<XSQLDA*>(inBytes);
  XSQLDA* out = reinterpret_cast<XSQLDA*>(outBytes);
  in->version = out->version = SQLDA_VERSION1;
  in->sqln = in->sqld = out->sqln = out->sqld = 2;
  ISC_LONG from = first, to = last;
  short inNull[2] = {0, 0}, outNull[2] = {0, 0};
  DescribeLong(&in->sqlvar[0], &from, &inNull[0]);
  DescribeLong(&in->sqlvar[1], &to, &inNull[1]);
  DescribeLong(&out->sqlvar[0], low, &outNull[0]);
  DescribeLong(&out->sqlvar[1], high, &outNull[1]);

  bool ok = isc_dsql_allocate_statement(status, db, &stmt) == 0 &&
            isc_dsql_prepare(status, tr, &stmt, 0, table.m_Query, kSqlDialect, nullptr) == 0 &&
            isc_dsql_execute2(status, tr, &stmt, kSqlDialect, in, out) == 0;
  *found = ok && outNull[0] == 0;
  if (stmt != 0) isc_dsql_free_statement(status, &stmt, DSQL_drop);
  return ok;
}

}  // namespace

bool TablesHoldChosenRows(const LoaderSettings& settings) {
  ISC_STATUS_ARRAY status = {0};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  if (isc_attach_database(status, 0, settings.m_Database, &db, 0, nullptr) != 0) return false;
  bool refused = false;
  if (isc_start_transaction(status, &tr, 1, &db, kReadCommittedReadNoWait.m_Length,
                            kReadCommittedReadNoWait.m_Bytes) == 0) {
    for (const KeyedTable& table : kTables) {
      if (!settings.m_AllTables && !settings.m_Groups[table.m_Group]) continue;
      const bool items = table.m_Group == kItemGroup;
      const int32_t first = items ? 1 : settings.m_StartWarehouse;
      const int32_t last = items ? g_MaxItems : settings.m_Warehouses;
      if (last < first) continue;
      bool found = false;
      ISC_LONG low = 0, high = 0;
      if (!KeyRange(&db, &tr, table, first, last, &found, &low, &high) || !found) continue;
      if (items) {
        printf("Error, table ITEM already holds items %ld to %ld: nothing was loaded.\n",
               static_cast<long>(low), static_cast<long>(high));
      } else {
        printf("Error, table %s already holds rows of warehouses %ld to %ld: nothing was "
               "loaded.\n",
               table.m_Name, static_cast<long>(low), static_cast<long>(high));
      }
      refused = true;
      break;
    }
    isc_rollback_transaction(status, &tr);
  }
  isc_detach_database(status, &db);
  return refused;
}
