/*
 * Generates the orders of one district at a time in a per-thread buffer and stores them as ORDERS,
 * NEW_ORDER and ORDER_LINE rows. The orders routine seeds the random numbers, prepares the buffer
 * and hands LoadDistricts the fill function and the three store functions. All three read the same
 * buffer, so the rows of an order agree on its key; the fill has to come before them. The scale
 * limits decide how many orders are filled and which of them are new. A store function stops at
 * its first failed row and returns 0.
 */
#include "loader/OrdersLoad.h"

#include <cstddef>
#include <cstdio>
#include <memory>

#include "common/Clock.h"
#include "common/FieldText.h"
#include "common/Random.h"
#include "loader/DistrictLoop.h"
#include "loader/LoadPart.h"
#include "loader/StoreRequests.h"

// Each loader thread fills buffers of its own: the parts of the group run
// side by side.
thread_local std::unique_ptr<OrderEntry[]> g_OrderBuffer;

namespace {
// O_ENTRY_D is taken when the row is sent.
const FieldSource kOrdersSources[] = {
    {kOId, kFromLong, offsetof(OrderEntry, o_id)},
    {kODId, kFromShort, offsetof(OrderEntry, o_d_id)},
    {kOWId, kFromShort, offsetof(OrderEntry, o_w_id)},
    {kOCId, kFromLong, offsetof(OrderEntry, o_c_id)},
    {kOCarrierId, kFromShort, offsetof(OrderEntry, o_carrier_id)},
    {kOOlCnt, kFromShort, offsetof(OrderEntry, o_ol_cnt)},
    {kOAllLocal, kFromShort, offsetof(OrderEntry, o_all_local)},
};

const FieldSource kNewOrderSources[] = {
    {kNoOId, kFromLong, offsetof(OrderEntry, o_id)},
    {kNoWId, kFromShort, offsetof(OrderEntry, o_w_id)},
    {kNoDId, kFromShort, offsetof(OrderEntry, o_d_id)},
};

// An order line takes its order's key from the order and the rest from the line.
const FieldSource kOrderLineOrderSources[] = {
    {kOlOId, kFromLong, offsetof(OrderEntry, o_id)},
    {kOlDId, kFromShort, offsetof(OrderEntry, o_d_id)},
    {kOlWId, kFromShort, offsetof(OrderEntry, o_w_id)},
};

// Has no key fields: StoreOrderLines sets those once per order from kOrderLineOrderSources.
const FieldSource kOrderLineSources[] = {
    {kOlNumber, kFromLong, offsetof(OrderLineEntry, ol_number)},
    {kOlIId, kFromLong, offsetof(OrderLineEntry, ol_i_id)},
    {kOlSupplyWId, kFromShort, offsetof(OrderLineEntry, ol_supply_w_id)},
    {kOlDeliveryD, kFromTimestamp, offsetof(OrderLineEntry, ol_delivery_d)},
    {kOlQuantity, kFromShort, offsetof(OrderLineEntry, ol_quantity)},
    {kOlAmount, kFromLong, offsetof(OrderLineEntry, ol_amount)},
    {kOlDistInfo, kFromText, offsetof(OrderLineEntry, ol_dist_info)},
};

// The customer of each order of the district: cust[o_id], o_id from 1.
thread_local std::unique_ptr<int32_t[]> cust;
}  // namespace

int16_t orders(isc_db_handle db, isc_tr_handle tr) {
  LoadProgress orders_progress_struct;
  LoadProgress new_order_progress_struct;
  LoadProgress order_line_progress_struct;

  // The fixed seed makes the sequence of draws repeatable, so adding, dropping or reordering a
  // RandomNumber or MakeAlphaString call changes the generated rows.
  SeedRandom(6);
  StartProgress(&orders_progress_struct, "orders");
  StartProgress(&new_order_progress_struct, "new_order");
  StartProgress(&order_line_progress_struct, "order_line");
  InitOrderBuffer();
  const DistrictTable tables[] = {
      {"...Loading Order Table for: d_id = %d, w_id = %d\n", StoreOrders,
       &orders_progress_struct},
      {"...Loading New-Order Table for: d_id = %d, w_id = %d\n", StoreNewOrders,
       &new_order_progress_struct},
      {"...Loading Order-Line Table for: d_id = %d, w_id = %d\n", StoreOrderLines,
       &order_line_progress_struct},
  };
  const bool stored = LoadDistricts(db, tr, FillOrderBuffer, tables, 3);
  printf("Finished loading orders.\n");
  return stored ? 1 : 0;
}

// Allocates at the normal scale's capacity on the thread's first call and reuses the memory later.
// cust has one element more because it is indexed from 1. Only the first g_OrdPerDist orders are
// cleared.
void InitOrderBuffer() {
  if (!g_OrderBuffer) {
    g_OrderBuffer.reset(new OrderEntry[kDistrictCapacity]);
    cust.reset(new int32_t[kDistrictCapacity + 1]);
  }
  for (int k = 0; k < g_OrdPerDist; k++) {
    OrderEntry& o = g_OrderBuffer[k];
    o.o_id = 0;
    o.o_d_id = 0;
    o.o_w_id = 0;
    o.o_c_id = 0;
    o.o_carrier_id = 0;
    o.o_ol_cnt = 0;
    o.o_all_local = 0;
    for (OrderLineEntry& line : o.o_lines) {
      line.ol_number = 0;
      line.ol_i_id = 0;
      line.ol_supply_w_id = 0;
      line.ol_quantity = 0;
      line.ol_amount = 0;
      line.ol_dist_info[0] = '\0';
      ZeroTimestamp(&line.ol_delivery_d);
    }
  }
}

// Shuffles 1 to n in place; values needs room for n + 1 elements, and element 0 is not touched.
// Each step swaps position i with one drawn from i to n, so no number is lost or doubled. With n =
// 3 and draws 3, 2, 3 the result is 3, 2, 1.
void MakePermutation(int32_t* values, int32_t n) {
  for (int32_t i = 1; i <= n; i++) values[i] = i;
  for (int32_t i = 1; i <= n; i++) {
    const int32_t j = RandomNumber(i, n);
    const int32_t swap = values[i];
    values[i] = values[j];
    values[j] = swap;
  }
}

void FillOrderBuffer(int16_t d_id, int16_t w_id) {
  // Only the message depends on the part. The draws below are made for warehouses of other parts
  // too, which keeps the random sequence in step whatever the number of parts.
  if (InPart(w_id)) printf("...Loading Order Buffer for: d_id = %d, w_id = %d\n", d_id, w_id);
  // A permutation gives each customer of the district exactly one order, as both scales have as
  // many orders as customers.
  MakePermutation(cust.get(), g_OrdPerDist);
  for (int k = 0; k < g_OrdPerDist; k++) {
    OrderEntry& o = g_OrderBuffer[k];
    // k counts from 0 and o_id from 1: with a limit of 2100, k = 2099 is order 2100, the last
    // delivered one, and k = 2100 is order 2101, the first new one.
    const bool delivered = k < g_DeliveredOrders;
    o.o_d_id = d_id;
    o.o_w_id = w_id;
    o.o_id = k + 1;
    o.o_c_id = cust[k + 1];
    o.o_ol_cnt = static_cast<int16_t>(RandomNumber(5, 15));
    o.o_carrier_id = delivered ? static_cast<int16_t>(RandomNumber(1, 10)) : 0;
    o.o_all_local = 1;
    // Entries past o_ol_cnt may still hold lines of an earlier district; readers must stop at
    // o_ol_cnt, as StoreOrderLines does.
    for (int j = 0; j < o.o_ol_cnt; j++) {
      OrderLineEntry& line = o.o_lines[j];
      line.ol_number = j + 1;
      line.ol_i_id = RandomNumber(1, g_MaxItems);
      line.ol_supply_w_id = w_id;
      line.ol_quantity = 5;
      MakeAlphaString(24, 24, 24, line.ol_dist_info);
      // A delivered line has amount 0 and the current time; an open one has a random amount and
      // the zero timestamp.
      if (delivered) {
        line.ol_amount = 0;
        CurrentTimestamp(&line.ol_delivery_d);
      } else {
        line.ol_amount = RandomNumber(1, 999999);
        ZeroTimestamp(&line.ol_delivery_d);
      }
    }
  }
}

int16_t StoreOrders(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int k = 0; k < g_OrdPerDist; k++) {
    ISC_TIMESTAMP o_entry_d;
    CurrentTimestamp(&o_entry_d);
    OrdersStore.SetFrom(&g_OrderBuffer[k], kOrdersSources);
    OrdersStore.SetTimestamp(kOEntryD, o_entry_d);
    if (!StoreRow(&OrdersStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreNewOrders(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  // Starts at the first undelivered order: indexes 2100 to 2999 are orders 2101 to 3000, matching
  // the orders that FillOrderBuffer left without a carrier.
  for (int k = g_DeliveredOrders; k < g_NewOrderEnd; k++) {
    NewOrderStore.SetFrom(&g_OrderBuffer[k], kNewOrderSources);
    if (!StoreRow(&NewOrderStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreOrderLines(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int k = 0; k < g_OrdPerDist; k++) {
    const OrderEntry& o = g_OrderBuffer[k];
    // The key is set once and stays in the request while the inner loop replaces only the line's
    // own fields.
    OrderLineStore.SetFrom(&o, kOrderLineOrderSources);
    for (int j = 0; j < o.o_ol_cnt; j++) {
      OrderLineStore.SetFrom(&o.o_lines[j], kOrderLineSources);
      if (!StoreRow(&OrderLineStore, &db, &tr, progress)) return 0;
    }
  }
  return 1;
}
