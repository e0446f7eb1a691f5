/*
 * Looks up the lowest and highest key each chosen table already holds within the range about to be
 * loaded, and ends at the first table with a hit. The check uses an attachment and a transaction
 * of its own and walks a fixed list of tables, one MIN/MAX query each. A database failure counts
 * as nothing found, so a result of true rests on keys that were really read.
 */
#include "loader/ExistingRows.h"

#include <ibase.h>

#include <cstdio>
#include <cstring>

#include "common/db/Attachment.h"
#include "common/db/Query.h"
#include "common/db/Transaction.h"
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

}  // namespace

void PrintRowsAlreadyHeld(const char* table, long low, long high) {
  if (strcmp(table, "ITEM") == 0)
    printf("Error, table ITEM already holds items %ld to %ld: nothing was loaded.\n", low, high);
  else
    printf("Error, table %s already holds rows of warehouses %ld to %ld: nothing was loaded.\n",
           table, low, high);
}

bool TablesHoldChosenRows(const LoaderSettings& settings) {
  // Declared before tr, and both before each range, so that the query is destroyed first, then the
  // transaction, then the attachment.
  Attachment db;
  Transaction tr;
  Diag ignored;
  if (!db.Attach(settings.m_Database, &ignored) ||
      !tr.Start(db.Handle(), kReadCommittedReadNoWait, &ignored))
    return false;
  for (const KeyedTable& table : kTables) {
    if (!settings.m_AllTables && !settings.m_Groups[table.m_Group]) continue;
    const bool items = table.m_Group == kItemGroup;
    const int32_t first = items ? 1 : settings.m_StartWarehouse;
    const int32_t last = items ? g_MaxItems : settings.m_Warehouses;
    // A start of 5 with a last warehouse of 4 leaves nothing to look for.
    if (last < first) continue;
    // A table that cannot be read is not this check's to report.
    Query range;
    // MIN over no rows still yields one row, holding null, so a null first column means the table
    // has no key in the range.
    if (!range.Prepare(db.Handle(), tr.Handle(), table.m_Query, &ignored) ||
        !range.Run(tr.Handle(), {first, last}, &ignored) || range.IsNull(0))
      continue;
    // Only the two ends are known: warehouses 3 and 7 found within 1 to 10 print as 3 to 7.
    PrintRowsAlreadyHeld(table.m_Name, static_cast<long>(range.Column(0)),
                         static_cast<long>(range.Column(1)));
    return true;
  }
  return false;
}
