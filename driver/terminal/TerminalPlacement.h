// Where the terminals of a standard-paced run sit: ten to a warehouse by
// default (TPC-C clause 4.2.2), filling one warehouse before the next, and
// each terminal of a warehouse with a fixed Stock-Level district of its own
// (clause 2.8.1.2). Terminal 0 is the first terminal of the driver, whose
// first home warehouse is the first of its slice.
//
// Pure functions; any thread.
#ifndef TPCC_DRIVER_TERMINAL_PLACEMENT_H_
#define TPCC_DRIVER_TERMINAL_PLACEMENT_H_

#include <cstdint>

#include "common/db/DbError.h"

// Terminals per warehouse of the standard, also the districts of a warehouse.
constexpr uint32_t kTerminalsPerWarehouse = 10;

struct TerminalHome {
  uint16_t m_Warehouse;  // home warehouse
  uint16_t m_District;   // the terminal's Stock-Level district, 1 .. perWarehouse
};

// The home of terminal index (from 0) with perWarehouse terminals to a
// warehouse (1 .. kTerminalsPerWarehouse) and firstWarehouse as the first
// home: warehouse firstWarehouse + index / perWarehouse, district
// index % perWarehouse + 1. The caller has checked the placement.
TerminalHome StandardTerminalHome(uint32_t index, uint32_t firstWarehouse, uint32_t perWarehouse);

// True when terminals terminals, perWarehouse to a warehouse from
// firstWarehouse on, all have a home among the warehouses 1 .. warehouses
// of the database, without wrapping (two terminals of one warehouse would
// otherwise share a district). Otherwise false with a one-line reason,
// ending in a line feed, in *diag.
bool CheckStandardPlacement(uint64_t terminals, uint64_t firstWarehouse, uint64_t warehouses,
                            uint64_t perWarehouse, Diag* diag);

// The warehouses that terminals terminals occupy, perWarehouse to a
// warehouse (the last one may be partly filled); perWarehouse above 0.
uint64_t WarehousesOccupied(uint64_t terminals, uint64_t perWarehouse);

#endif  // TPCC_DRIVER_TERMINAL_PLACEMENT_H_
