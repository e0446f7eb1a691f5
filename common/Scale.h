// The shape of the benchmark database that every part of the kit relies on.
#ifndef TPCC_COMMON_SCALE_H_
#define TPCC_COMMON_SCALE_H_

#include <cstdint>

// Districts of every warehouse (TPC-C clause 1.2.1); a Delivery visits each.
constexpr int16_t kDistrictsPerWarehouse = 10;

// Lines of a New-Order at most (TPC-C clause 2.4.1.3: 5 to 15).
constexpr int kMaxLinesPerOrder = 15;

// The largest OL_AMOUNT a line can hold (NUMERIC(6,2)), in cents.
constexpr int64_t kMaxLineAmountCents = 999999;

// Customers of a district at the normal scale (clause 1.2.1).
constexpr int32_t kCustomersPerDistrict = 3000;

#endif  // TPCC_COMMON_SCALE_H_
