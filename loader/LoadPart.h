// The share of a table group that one loader thread stores. With --parts=N
// every group but the item group runs in N threads, each with its own
// attachment and transaction, and each storing a range of the chosen
// warehouses.
//
// Every part draws the whole random stream that one thread would draw for
// its group (same seed, same order): it generates the rows of the warehouses
// before its range, and for STOCK, which goes item by item across all
// warehouses, the rows of the other warehouses too, but stores only the rows
// of its own range. So a load in parts writes exactly the rows of a load in
// one thread per group, at the price of generating skipped rows.
//
// A LoadPart is set once per thread, by the loader thread before it runs its
// group; a thread that never sets one stores every warehouse.
#ifndef TPCC_LOADER_LOAD_PART_H_
#define TPCC_LOADER_LOAD_PART_H_

#include <atomic>
#include <cstdint>

// The most parts per table group.
constexpr int kMaxParts = 64;

struct LoadPart {
  int32_t m_First;  // first warehouse stored
  int32_t m_Last;   // last warehouse stored
  // The first part of its group: runs the steps made once per group (the
  // C_LOAD marker).
  bool m_Leading;
  // Shared by the parts of a group: set when one of them failed, so that the
  // others stop at their next row. May be null.
  std::atomic<bool>* m_GroupStop;
};

// The number of parts a range of warehouses first..last is loaded in: parts,
// but no more than there are warehouses, and at least 1.
int PartCount(int32_t first, int32_t last, int parts);

// Part index (0 to count - 1) of first..last cut into count parts whose sizes
// differ by at most one warehouse, the larger ones first. An empty range gives
// empty parts (m_First > m_Last).
LoadPart SplitWarehouses(int32_t first, int32_t last, int count, int index);

// The calling thread's part.
void SetCurrentPart(const LoadPart& part);
const LoadPart& CurrentPart();

// Whether the calling thread stores the rows of warehouse w.
inline bool InPart(int32_t w) { return w >= CurrentPart().m_First && w <= CurrentPart().m_Last; }

// The last warehouse whose rows the calling thread draws in a routine that
// goes warehouse by warehouse: the end of its part, or of the chosen range.
int32_t LastWarehouseDrawn();

// Tells the other parts of the calling thread's group to stop; whether one has.
void StopGroup();
bool GroupStopped();

#endif  // TPCC_LOADER_LOAD_PART_H_
