#include "loader/OrdersLoad.h"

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
// The customer of each order of the district: cust[o_id], o_id from 1.
thread_local std::unique_ptr<int32_t[]> cust;
}  // namespace

int16_t orders(isc_db_handle db, isc_tr_handle tr) {
  LoadProgress orders_progress_struct;
  LoadProgress new_order_progress_struct;
  LoadProgress order_line_progress_struct;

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
  if (InPart(w_id)) printf("...Loading Order Buffer for: d_id = %d, w_id = %d\n", d_id, w_id);
  MakePermutation(cust.get(), g_OrdPerDist);
  for (int k = 0; k < g_OrdPerDist; k++) {
    OrderEntry& o = g_OrderBuffer[k];
    const bool delivered = k < g_DeliveredOrders;
    o.o_d_id = d_id;
    o.o_w_id = w_id;
    o.o_id = k + 1;
    o.o_c_id = cust[k + 1];
    o.o_ol_cnt = static_cast<int16_t>(RandomNumber(5, 15));
    o.o_carrier_id = delivered ? static_cast<int16_t>(RandomNumber(1, 10)) : 0;
    o.o_all_local = 1;
    for (int j = 0; j < o.o_ol_cnt; j++) {
      OrderLineEntry& line = o.o_lines[j];
      line.ol_number = j + 1;
      line.ol_i_id = RandomNumber(1, g_MaxItems);
      line.ol_supply_w_id = w_id;
      line.ol_quantity = 5;
      MakeAlphaString(24, 24, 24, line.ol_dist_info);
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
    const OrderEntry& o = g_OrderBuffer[k];
    ISC_TIMESTAMP o_entry_d;
    CurrentTimestamp(&o_entry_d);
    OrdersStore.SetNumber(kOId, o.o_id);
    OrdersStore.SetNumber(kODId, o.o_d_id);
    OrdersStore.SetNumber(kOWId, o.o_w_id);
    OrdersStore.SetNumber(kOCId, o.o_c_id);
    OrdersStore.SetTimestamp(kOEntryD, o_entry_d);
    OrdersStore.SetNumber(kOCarrierId, o.o_carrier_id);
    OrdersStore.SetNumber(kOOlCnt, o.o_ol_cnt);
    OrdersStore.SetNumber(kOAllLocal, o.o_all_local);
    if (!StoreRow(&OrdersStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreNewOrders(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int k = g_DeliveredOrders; k < g_NewOrderEnd; k++) {
    const OrderEntry& o = g_OrderBuffer[k];
    NewOrderStore.SetNumber(kNoOId, o.o_id);
    NewOrderStore.SetNumber(kNoWId, o.o_w_id);
    NewOrderStore.SetNumber(kNoDId, o.o_d_id);
    if (!StoreRow(&NewOrderStore, &db, &tr, progress)) return 0;
  }
  return 1;
}

int16_t StoreOrderLines(isc_db_handle db, isc_tr_handle tr, LoadProgress* progress) {
  for (int k = 0; k < g_OrdPerDist; k++) {
    const OrderEntry& o = g_OrderBuffer[k];
    for (int j = 0; j < o.o_ol_cnt; j++) {
      const OrderLineEntry& line = o.o_lines[j];
      OrderLineStore.SetNumber(kOlOId, o.o_id);
      OrderLineStore.SetNumber(kOlDId, o.o_d_id);
      OrderLineStore.SetNumber(kOlWId, o.o_w_id);
      OrderLineStore.SetNumber(kOlNumber, line.ol_number);
      OrderLineStore.SetNumber(kOlIId, line.ol_i_id);
      OrderLineStore.SetNumber(kOlSupplyWId, line.ol_supply_w_id);
      OrderLineStore.SetTimestamp(kOlDeliveryD, line.ol_delivery_d);
      OrderLineStore.SetNumber(kOlQuantity, line.ol_quantity);
      OrderLineStore.SetNumber(kOlAmount, line.ol_amount);
      OrderLineStore.SetText(kOlDistInfo, line.ol_dist_info);
      if (!StoreRow(&OrderLineStore, &db, &tr, progress)) return 0;
    }
  }
  return 1;
}
