/*
 * Walks the warehouses and their districts in ascending order, storing every table from the buffer
 * before the next fill overwrites it.
 */
#include "loader/DistrictLoop.h"

#include <cstdio>

#include "loader/LoadPart.h"
#include "loader/LoaderSettings.h"

bool LoadDistricts(isc_db_handle db, isc_tr_handle tr, void (*fill)(int16_t d_id, int16_t w_id),
                   const DistrictTable* tables, int count) {
  for (int32_t w = g_Settings->m_StartWarehouse; w <= LastWarehouseDrawn(); w++) {
    for (int16_t d = 1; d <= kDistrictsPerWarehouse; d++) {
      // Comes before the part test so that skipped warehouses still use up their random numbers.
      fill(d, static_cast<int16_t>(w));
      if (!InPart(w)) continue;
      for (int t = 0; t < count; t++) {
        printf(tables[t].m_Line, d, static_cast<int>(w));
        if (tables[t].m_Store(db, tr, tables[t].m_Progress) == 0) return false;
      }
    }
  }
  return true;
}
