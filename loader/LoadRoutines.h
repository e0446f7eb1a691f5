// The table routines of the loader and the table groups that run them, one
// thread per group.
//
// Every routine takes the attachment and the transaction by value, stores its
// rows in that transaction and returns a 16-bit flag, nonzero for success.
// The tables are constants; any thread may read them.
#ifndef TPCC_LOADER_LOAD_ROUTINES_H_
#define TPCC_LOADER_LOAD_ROUTINES_H_

#include <ibase.h>

#include <cstdint>

#include "loader/LoaderSettings.h"

struct LoadRoutine {
  int16_t (*m_Routine)(isc_db_handle db, isc_tr_handle tr);
  const char* m_Name;
};

// item, warehouse, district, stock, customer, orders, in this order.
extern const LoadRoutine g_LoadRoutines[6];

// A table group: the routine its thread runs and its console lines.
struct TableGroupInfo {
  const LoadRoutine* m_Entry;
  const char* m_StartLine;
  const char* m_CreateFailedLine;
};

extern const TableGroupInfo g_TableGroups[kTableGroups];

#endif  // TPCC_LOADER_LOAD_ROUTINES_H_
