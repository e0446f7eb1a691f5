// LoadResult: what a load measured, for quarfill --result=FILE: the rows and
// seconds of every table, counted in the one store step (StoreRow), the
// settings, and the whole load's time and status, as the JSON document that
// schema/quarfill-result.schema.json describes (format "quarfill-result",
// format_version 1).
//
// The tally of the tables is process-wide and lock-free: loader threads call
// NoteTableStarted and NoteRowStored at any time, from any number of threads;
// the entry thread reads it (LoadResultJson) after joining every loader
// thread.
#ifndef TPCC_LOADER_LOAD_RESULT_H_
#define TPCC_LOADER_LOAD_RESULT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/db/DbError.h"
#include "common/db/EngineFacts.h"
#include "loader/LoaderSettings.h"

// ITEM, WAREHOUSE, DISTRICT, STOCK, CUSTOMER, HISTORY, ORDERS, NEW_ORDER,
// ORDER_LINE.
constexpr int kLoadTables = 9;

// The index of the table whose progress lines name it (progressName "stock"
// for STOCK); -1 for a name that is no table of the load.
int LoadTableIndex(const char* progressName);

// A table routine begins to store table (an index, or -1, which is ignored);
// the earliest start of its threads counts.
void NoteTableStarted(int table);
// The index of the table named as the database names it ("STOCK"); -1 for
// none.
int LoadTableIndexOfRelation(const char* relation);
// One row of table stored; the latest row of its threads ends its time.
void NoteRowStored(int table);
// Takes back rows of table counted by NoteRowStored that went out in a
// message that failed (the rows ride in messages of several rows).
void NoteRowsNotStored(int table, int rows);
// The rows of every table stored so far; any thread, while they are stored.
uint64_t LoadRowsSoFar();
// Any thread, while the rows are stored: the rows of table (an index) so
// far, its name as the progress lines name it ("stock"), and whether the
// load of settings stores it.
uint64_t LoadTableRowsSoFar(int table);
const char* LoadTableProgressName(int table);
bool LoadStoresTable(const LoaderSettings& settings, int table);

struct LoadResult {
  std::vector<std::string> m_CommandLine;  // RecordedCommandLine: -P hidden
  int64_t m_StartedUnixMs = 0;
  int64_t m_EndedUnixMs = 0;
  double m_Seconds = 0;                  // the whole load, as its last line says
  std::vector<TableGroup> m_FailedGroups;  // empty: completed
  int m_ExitStatus = 0;
  const LoaderSettings* m_Settings = nullptr;
  std::vector<std::pair<std::string, std::string>> m_Extensions;  // long options by name
  std::string m_Metrics;  // HOST:PORT the --metrics endpoint listened on; empty without one
  bool m_EngineRead = false;  // m_Engine holds facts (or m_EngineError says why not)
  EngineFacts m_Engine;
  std::string m_EngineError;
  MachineFacts m_Machine;
};

// The document: the tables of the chosen groups, in the order above, from the
// tally.
std::string LoadResultJson(const LoadResult& result);

#endif  // TPCC_LOADER_LOAD_RESULT_H_
