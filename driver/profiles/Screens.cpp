/*
 * Turns random draws into the transactions' input records and computes the New-Order total. The
 * draw functions share only the thread's random state, so adding, dropping or swapping a draw
 * changes the inputs drawn after it. Payment and Order-Status set c_id to a drawn number, or to 0
 * beside a drawn last name.
 */
#include "driver/profiles/Screens.h"

#include "common/FieldText.h"
#include "common/Random.h"

int32_t RandomNumberExcluding(int32_t min, int32_t max, int32_t excluded) {
  if (min == max) return min;
  // Results from excluded upward move one higher: for 1, 10 and 4, draws 1 to 3 stay and 4 to 9
  // become 5 to 10. excluded must lie in the range, or an allowed value is never returned.
  const int32_t r = RandomNumber(min, max - 1);
  return r >= excluded ? r + 1 : r;
}

void DrawNewOrderInput(uint16_t home, uint32_t warehouses, NewOrderIn* in,
                       NewOrderLineIn* in_rpt) {
  in->d_id = static_cast<int16_t>(RandomNumber(1, 10));
  in->c_id = NURand(1023, 1, 3000, kCIdNURandC);
  in->ol_cnt = static_cast<int16_t>(RandomNumber(5, 15));
  // Clause 2.4.1.4: one order in a hundred carries an unused item last.
  const bool rbk = RandomNumber(1, 100) == 1;
  for (int i = 0; i < in->ol_cnt; i++) {
    NewOrderLineIn* line = &in_rpt[i];
    // The unused item skips its NURand draw, so such an order consumes fewer random numbers.
    line->i_id = rbk && i == in->ol_cnt - 1 ? -1 : NURand(8191, 1, 100000, kOlIIdNURandC);
    line->supply_w_id = static_cast<int16_t>(home);
    // Clause 2.4.1.5: one line in a hundred comes from a remote warehouse.
    if (warehouses > 1 && RandomNumber(1, 100) == 1)
      line->supply_w_id = static_cast<int16_t>(
          RandomNumberExcluding(1, static_cast<int32_t>(warehouses), home));
    line->quantity = RandomNumber(1, 10);
  }
}

void DrawPaymentInput(uint16_t home, uint32_t warehouses, bool anyDistrict, PaymentIn* in) {
  const int32_t x = RandomNumber(1, 100);
  const int32_t y = RandomNumber(1, 100);
  in->d_id = static_cast<int16_t>(RandomNumber(1, 10));
  // Clause 2.5.1.2: 85% home customers, 15% customers of a remote warehouse.
  if (x > 85) {
    in->c_d_id = static_cast<int16_t>(anyDistrict ? RandomNumber(1, 10)
                                                  : RandomNumberExcluding(1, 10, in->d_id));
    // With one warehouse this yields 1 without a draw.
    in->c_w_id = static_cast<int16_t>(
        RandomNumberExcluding(1, static_cast<int32_t>(warehouses), home));
  } else {
    in->c_d_id = in->d_id;
    in->c_w_id = static_cast<int16_t>(home);
  }
  // Clause 2.5.1.2: 60% of the customers are chosen by last name.
  if (y > 60) {
    BlankString(in->c_last, 16);
    in->c_id = NURand(1023, 1, 3000, kCIdNURandC);
  } else {
    in->c_id = 0;
    LastName(NURand(255, 0, 999, kCLastNURandC), in->c_last);
  }
  in->h_amount = RandomNumber(100, 500000);
}

void DrawOrderStatusInput(OrderStatusIn* in) {
  in->d_id = static_cast<int16_t>(RandomNumber(1, 10));
  if (RandomNumber(1, 100) > 60) {
    BlankString(in->c_last, 16);
    in->c_id = NURand(1023, 1, 3000, kCIdNURandC);
  } else {
    LastName(NURand(255, 0, 999, kCLastNURandC), in->c_last);
    in->c_id = 0;
  }
}

int16_t DrawDeliveryInput() { return static_cast<int16_t>(RandomNumber(1, 10)); }

void DrawStockLevelInput(uint16_t home, StockLevelIn* in) {
  // Homes 1 to 10 give districts 1 to 10, and 11 starts again at 1.
  in->d_id = static_cast<int16_t>((home - 1) % 10 + 1);
  in->threshold = RandomNumber(10, 20);
}

int64_t NewOrderTotal(int64_t amounts, int32_t w_tax, int32_t d_tax, int32_t c_discount) {
  // Rates 1000, 500 and 2000 give 11500 * 8000 / 10000 = 9200, so 12345 cents become 11357.
  const int32_t factor = ((w_tax + d_tax + 10000) * (10000 - c_discount)) / 10000;
  return (amounts * factor) / 10000;
}
