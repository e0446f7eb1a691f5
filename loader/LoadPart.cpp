/*
 * Cuts a range of warehouses into contiguous parts and keeps the calling thread's part in a
 * thread-local variable, which the other functions consult.
 */
#include "loader/LoadPart.h"

#include "loader/LoaderSettings.h"

namespace {
thread_local LoadPart t_Part = {1, kMaxWarehouse, true, nullptr};
}

int PartCount(int32_t first, int32_t last, int parts) {
  const int64_t warehouses = int64_t{last} - first + 1;
  if (parts < 1 || warehouses < 1) return 1;
  return warehouses < parts ? static_cast<int>(warehouses) : parts;
}

LoadPart SplitWarehouses(int32_t first, int32_t last, int count, int index) {
  const int64_t warehouses = last >= first ? int64_t{last} - first + 1 : 0;
  // count must be at least 1, which PartCount guarantees for its result.
  const int64_t size = warehouses / count;
  const int64_t larger = warehouses % count;  // parts with one warehouse more
  // Skips the earlier parts, counting one more for each larger one: 1 to 10 in 3 parts gives 1-4,
  // 5-7 and 8-10.
  const int64_t begin = first + index * size + (index < larger ? index : larger);
  const int64_t end = begin + size + (index < larger ? 1 : 0) - 1;
  return LoadPart{static_cast<int32_t>(begin), static_cast<int32_t>(end), index == 0, nullptr};
}

void SetCurrentPart(const LoadPart& part) { t_Part = part; }

const LoadPart& CurrentPart() { return t_Part; }

int32_t LastWarehouseDrawn() {
  return t_Part.m_Last < g_Settings->m_Warehouses ? t_Part.m_Last : g_Settings->m_Warehouses;
}

void StopGroup() {
  // Relaxed order is enough, as the flag publishes no other data.
  if (t_Part.m_GroupStop != nullptr) t_Part.m_GroupStop->store(true, std::memory_order_relaxed);
}

bool GroupStopped() {
  return t_Part.m_GroupStop != nullptr && t_Part.m_GroupStop->load(std::memory_order_relaxed);
}
