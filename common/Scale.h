// The shape of the benchmark database that every part of the kit relies on.
#ifndef TPCC_COMMON_SCALE_H_
#define TPCC_COMMON_SCALE_H_

#include <cstdint>

// Districts of every warehouse (TPC-C clause 1.2.1); a Delivery visits each.
constexpr int16_t kDistrictsPerWarehouse = 10;

#endif  // TPCC_COMMON_SCALE_H_
