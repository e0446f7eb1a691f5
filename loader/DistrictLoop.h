// The loop of the groups that load district by district through a buffer
// (customer and history, orders and their lines): for every district, fill
// the buffer, then store each of the group's tables from it in turn.
//
// Runs in the group's thread; the tables and their progress records belong
// to the calling routine.
#ifndef TPCC_LOADER_DISTRICT_LOOP_H_
#define TPCC_LOADER_DISTRICT_LOOP_H_

#include <ibase.h>

#include <cstdint>

#include "loader/BatchProgress.h"

// One table of such a group: the console line printed before a district's
// rows (a format taking d_id and w_id) and the routine that stores them.
struct DistrictTable {
  const char* m_Line;
  int16_t (*m_Store)(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress);
  LoadProgress* m_Progress;
};

// For warehouse w from the start warehouse to LastWarehouseDrawn() and each
// of its districts d: fill(d, w), then, when w is in the thread's part, the
// count tables in order. Stops at the first table that fails; true when
// every table stored every district.
bool LoadDistricts(isc_db_handle db, isc_tr_handle tr, void (*fill)(int16_t d_id, int16_t w_id),
                   const DistrictTable* tables, int count);

#endif  // TPCC_LOADER_DISTRICT_LOOP_H_
