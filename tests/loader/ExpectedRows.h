// The rows that a tiny-scale load of warehouses start to end must write,
// worked out from the shared generators in the documented draw order of each
// table, independently of the loader's own code. Each row is one text of
// '|'-separated values, in the form that RowQuery's SQL gives it back.
#ifndef TPCC_TESTS_LOADER_EXPECTED_ROWS_H_
#define TPCC_TESTS_LOADER_EXPECTED_ROWS_H_

#include <string>
#include <vector>

enum LoadedTable {
  kItemTable, kWarehouseTable, kDistrictTable, kStockTable, kCustomerTable, kHistoryTable,
  kOrdersTable, kNewOrderTable, kOrderLineTable, kLoadedTables
};

// Table name, and a query that returns every row of it as one text, in the
// order the loader generates them. Timestamps that the loader takes from the
// clock are left out; the zero delivery date of undelivered lines is in.
const char* TableName(LoadedTable table);
std::string RowQuery(LoadedTable table);

// Expected rows of every table, in the order of RowQuery.
struct ExpectedRows {
  std::vector<std::string> m_Rows[kLoadedTables];
};

// The tiny scale: 100 items, 30 customers and 30 orders per district, none
// delivered. Seeds the calling thread's generator.
ExpectedRows ExpectedTinyLoad(int start, int end);

#endif  // TPCC_TESTS_LOADER_EXPECTED_ROWS_H_
