/*
 * Maps a terminal's index to its home by division and remainder, and checks in 64-bit arithmetic
 * that the last warehouse needed exists; the mapping tests nothing itself, so the check has to
 * come first.
 */
#include "driver/terminal/TerminalPlacement.h"

#include <cstdio>

TerminalHome StandardTerminalHome(uint32_t index, uint32_t firstWarehouse, uint32_t perWarehouse) {
  TerminalHome home;
  // Index 23 with 10 to a warehouse from warehouse 5 gives warehouse 5 + 2 = 7 and district 3 + 1
  // = 4.
  home.m_Warehouse = static_cast<uint16_t>(firstWarehouse + index / perWarehouse);
  home.m_District = static_cast<uint16_t>(index % perWarehouse + 1);
  return home;
}

uint64_t WarehousesOccupied(uint64_t terminals, uint64_t perWarehouse) {
  // Rounds up: 21 terminals at 10 give 30 / 10 = 3, and 0 terminals give 0.
  return (terminals + perWarehouse - 1) / perWarehouse;
}

bool CheckStandardPlacement(uint64_t terminals, uint64_t firstWarehouse, uint64_t warehouses,
                            uint64_t perWarehouse, Diag* diag) {
  // Tested first, because it keeps a zero divisor from WarehousesOccupied below.
  if (perWarehouse < 1 || perWarehouse > kTerminalsPerWarehouse) {
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "Settings refused: --terminals-per-warehouse: must be 1 to %u, one terminal per "
             "district\n",
             kTerminalsPerWarehouse);
    return false;
  }
  if (firstWarehouse < 1 || firstWarehouse > warehouses) {
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "Settings refused: -w: the first home warehouse must be 1 to -W\n");
    return false;
  }
  // 21 terminals at 10 from warehouse 5 end in 5 + 3 - 1 = 7.
  const uint64_t last = firstWarehouse + WarehousesOccupied(terminals, perWarehouse) - 1;
  if (terminals > 0 && last > warehouses) {
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "Settings refused: -T: %llu terminals at %llu to a warehouse from warehouse %llu "
             "need warehouses up to %llu, the database has %llu\n",
             static_cast<unsigned long long>(terminals),
             static_cast<unsigned long long>(perWarehouse),
             static_cast<unsigned long long>(firstWarehouse), static_cast<unsigned long long>(last),
             static_cast<unsigned long long>(warehouses));
    return false;
  }
  return true;
}
