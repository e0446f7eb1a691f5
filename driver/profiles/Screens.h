// The screens of the five transactions: plain records of a terminal's input
// and output fields, the draws that fill the input screens as the TPC-C
// standard prescribes (clauses 2.4.1, 2.5.1, 2.6.1, 2.7.1, 2.8.1), and the
// New-Order screen's total.
//
// Screens live in the frame of one transaction profile and are never printed
// or stored. The draws use the calling thread's random state (common/Random.h)
// in exactly the order documented here, which fixes a terminal's sequence.
// Money is in cents, rates in units of 1/10000. Text fields hold one byte more
// than the database sends, for a terminator.
#ifndef TPCC_DRIVER_SCREENS_H_
#define TPCC_DRIVER_SCREENS_H_

#include <ibase.h>

#include <cstdint>

// Room for the lines of one order (the standard draws 5 to 15).
constexpr int kMaxOrderLines = 20;

// The constants C of the driver's NURand draws (clause 2.1.6), one per field.
constexpr int32_t kCIdNURandC = 151;
constexpr int32_t kOlIIdNURandC = 151;
// Chosen against the load's constant for C_LAST, 123 (loader/CustomerLoad.h),
// which every loaded database carries; see CLastNURandCFits.
constexpr int32_t kCLastNURandC = 208;

// True when run, the run-time C of C_LAST, may follow load, the C the
// database was loaded with (clause 2.1.6.1): run lies in 0 .. 255 and the two
// differ by 65 to 119, but not by 96 or 112.
constexpr bool CLastNURandCFits(int32_t load, int32_t run) {
  const int32_t delta = run > load ? run - load : load - run;
  return run >= 0 && run <= 255 && delta >= 65 && delta <= 119 && delta != 96 && delta != 112;
}

struct NewOrderIn {
  int16_t d_id;
  int32_t c_id;
  int16_t ol_cnt;
};

struct NewOrderLineIn {
  int32_t i_id;  // -1: the unused item of a rolled-back order (clause 2.4.1.4)
  int16_t supply_w_id;
  int32_t quantity;
};

struct NewOrderOut {
  int32_t o_id;
  char c_last[17];
  char c_credit[3];
  int32_t c_discount;
  int32_t w_tax;
  int32_t d_tax;
  ISC_TIMESTAMP o_entry_d;
  int64_t total;
};

struct NewOrderLineOut {
  char i_name[25];
  int16_t s_quantity;
  char brand_generic[1];
  int32_t i_price;
  int64_t ol_amount;
};

struct PaymentIn {
  int16_t d_id;
  int16_t c_w_id;
  int16_t c_d_id;
  int32_t c_id;  // 0: the customer is chosen by c_last
  char c_last[17];
  int64_t h_amount;
};

struct PaymentOut {
  ISC_TIMESTAMP h_date;
  char w_name[11];
  char w_street_1[21];
  char w_street_2[21];
  char w_city[21];
  char w_state[3];
  char w_zip[10];
  char d_name[11];
  char d_street_1[21];
  char d_street_2[21];
  char d_city[21];
  char d_state[3];
  char d_zip[10];
  int32_t c_id;
  char c_first[17];
  char c_middle[3];
  char c_last[17];
  char c_street_1[21];
  char c_street_2[21];
  char c_city[21];
  char c_state[3];
  char c_zip[10];
  char c_phone[17];
  ISC_TIMESTAMP c_since;
  char c_credit[3];
  int64_t c_credit_lim;
  int16_t c_discount;
  int64_t c_balance;
  char c_data[501];
};

struct OrderStatusIn {
  int16_t d_id;
  int32_t c_id;  // 0: the customer is chosen by c_last
  char c_last[17];
};

struct OrderStatusOut {
  int32_t c_id;
  char c_first[17];
  char c_middle[3];
  char c_last[17];
  int64_t c_balance;
  int32_t o_id;
  ISC_TIMESTAMP o_entry_d;
  int16_t o_carrier_id;
};

struct OrderLineRow {
  int16_t ol_supply_w_id;
  int32_t ol_i_id;
  int16_t ol_quantity;
  int64_t ol_amount;
  ISC_TIMESTAMP ol_delivery_d;
};

struct StockLevelIn {
  int16_t d_id;
  int32_t threshold;
};

// A uniform number in [min, max] other than excluded, from one draw of
// RandomNumber(min, max - 1); min itself, with no draw, when min equals max.
int32_t RandomNumberExcluding(int32_t min, int32_t max, int32_t excluded);

// New-Order input of a terminal of home warehouse home in a database of
// warehouses warehouses: d_id, c_id, ol_cnt, the rollback draw, then per line
// i_id, the remote draw (none when there is one warehouse) and quantity.
void DrawNewOrderInput(uint16_t home, uint32_t warehouses, NewOrderIn* in,
                       NewOrderLineIn* in_rpt);

// Payment input: two percentage draws and d_id, then the remote customer's
// district and warehouse (15%), then c_id or c_last (40% by number), then
// h_amount. The remote district is drawn from 1 to 10 when anyDistrict
// (clause 2.5.1.2), otherwise from the nine other than d_id.
void DrawPaymentInput(uint16_t home, uint32_t warehouses, bool anyDistrict, PaymentIn* in);

// Order-Status input: d_id, then c_id or c_last (40% by number).
void DrawOrderStatusInput(OrderStatusIn* in);

// Delivery input: the carrier number.
int16_t DrawDeliveryInput();

// Stock-Level input: the district follows from the home warehouse, with no
// draw; only the threshold is drawn.
void DrawStockLevelInput(uint16_t home, StockLevelIn* in);

// The order's total in cents from the sum of its line amounts: the tax and
// discount factor is truncated to 1/10000 before it multiplies the sum.
int64_t NewOrderTotal(int64_t amounts, int32_t w_tax, int32_t d_tax, int32_t c_discount);

#endif  // TPCC_DRIVER_SCREENS_H_
