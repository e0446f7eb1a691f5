#include "driver/terminal/TerminalPlacement.h"

TerminalHome StandardTerminalHome(uint32_t index, uint32_t firstWarehouse, uint32_t perWarehouse) {
  TerminalHome home;
  home.m_Warehouse = static_cast<uint16_t>(firstWarehouse + index / perWarehouse);
  home.m_District = static_cast<uint16_t>(index % perWarehouse + 1);
  return home;
}

uint64_t WarehousesOccupied(uint64_t terminals, uint64_t perWarehouse) {
  return (terminals + perWarehouse - 1) / perWarehouse;
}

bool CheckStandardPlacement(uint64_t terminals, uint64_t firstWarehouse, uint64_t warehouses,
                            uint64_t perWarehouse, std::string* reason) {
  if (perWarehouse < 1 || perWarehouse > kTerminalsPerWarehouse) {
    *reason = "Settings refused: --terminals-per-warehouse: must be 1 to 10, one terminal per "
              "district\n";
    return false;
  }
  if (firstWarehouse < 1 || firstWarehouse > warehouses) {
    *reason = "Settings refused: -w: the first home warehouse must be 1 to -W\n";
    return false;
  }
  const uint64_t last = firstWarehouse + WarehousesOccupied(terminals, perWarehouse) - 1;
  if (terminals > 0 && last > warehouses) {
    *reason = "Settings refused: -T: " + std::to_string(terminals) + " terminals at " +
              std::to_string(perWarehouse) + " to a warehouse from warehouse " +
              std::to_string(firstWarehouse) + " need warehouses up to " + std::to_string(last) +
              ", the database has " + std::to_string(warehouses) + "\n";
    return false;
  }
  return true;
}
