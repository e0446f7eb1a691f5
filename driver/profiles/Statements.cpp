/*
 * Lays out, as constant tables, the variables and the text of each statement. A profile hands over
 * a bare array of pointers, so the position of a row is what ties a buffer to its type, length and
 * scale: a row moved or added here needs the same change in the profile's array. g_Statements
 * joins each text with its two tables and their counts, and its entries stand in StatementId order
 * because the enum indexes them.
 */
#include "driver/profiles/Statements.h"

#include <ibase.h>

namespace {

// Scales are powers of ten: an integer 12345 with scale -2 stands for 123.45.
constexpr int16_t kCents = -2;
// A rate of 0.0825 travels as 825.
constexpr int16_t kTenThousandths = -4;

// The second value is the length in bytes and must match the bound field: two bytes here, so an
// int16_t or, for w_id, a uint16_t within 32767.
constexpr Variable Short(const char* name, int16_t scale = 0) {
  return {SQL_SHORT, 2, scale, name};
}
constexpr Variable Long(const char* name, int16_t scale = 0) { return {SQL_LONG, 4, scale, name}; }
constexpr Variable Int64(const char* name, int16_t scale = 0) {
  return {SQL_INT64, 8, scale, name};
}
// Eight bytes hold an ISC_TIMESTAMP, a date and a time of four bytes each.
constexpr Variable Timestamp(const char* name) { return {SQL_TIMESTAMP, 8, 0, name}; }
// length leaves out the terminator: a Text of 16 goes with a 17-byte field such as c_last.
constexpr Variable Text(int16_t length, const char* name) { return {SQL_TEXT, length, 0, name}; }

// Takes the row count from the array's type, so a table that grows keeps its count right; a
// pointer would not compile.
template <int N>
constexpr int Count(const Variable (&)[N]) {
  return N;
}

// c_id goes in two bytes here but in four for Payment and Order-Status; the drawn numbers 1 to
// 3000 fit both.
const Variable kNewOrder1Inputs[] = {
    Short("w_id"), Short("d_id"), Short("c_id"), Short("ol_cnt"), Short("all_local"),
};
const Variable kNewOrder1Outputs[] = {
    Long("o_id"),
    Text(16, "c_last"),
    Text(2, "c_credit"),
    Long("c_discount", kTenThousandths),
    Long("w_tax", kTenThousandths),
    Long("d_tax", kTenThousandths),
    Timestamp("o_entry_d"),
};

// i_id and quantity are four bytes wide as in NewOrderLineIn, supply_w_id two.
const Variable kNewOrder2Inputs[] = {
    Short("w_id"), Short("d_id"),        Long("o_id"),     Short("ol_number"),
    Long("i_id"),  Short("supply_w_id"), Long("quantity"),
};
const Variable kNewOrder2Outputs[] = {
    Short("not_found"),
    Text(24, "i_name"),
    Short("s_quantity"),
    Text(1, "brand_generic"),
    Long("i_price", kCents),
    Int64("ol_amount", kCents),
};

// Both c_id and c_last are sent each time; a c_id of 0 makes the name decide.
const Variable kPaymentInputs[] = {
    Short("w_id"), Short("d_id"),       Short("c_w_id"),          Short("c_d_id"),
    Long("c_id"),  Text(16, "c_last"), Int64("h_amount", kCents),
};
// The _out endings keep these names apart from the inputs c_id and c_last of the same procedure.
const Variable kPaymentOutputs[] = {
    Timestamp("h_date"),
    Text(10, "w_name"),
    Text(20, "w_street_1"),
    Text(20, "w_street_2"),
    Text(20, "w_city"),
    Text(2, "w_state"),
    Text(9, "w_zip"),
    Text(10, "d_name"),
    Text(20, "d_street_1"),
    Text(20, "d_street_2"),
    Text(20, "d_city"),
    Text(2, "d_state"),
    Text(9, "d_zip"),
    Long("c_id_out"),
    Text(16, "c_first"),
    Text(2, "c_middle"),
    Text(16, "c_last_out"),
    Text(20, "c_street_1"),
    Text(20, "c_street_2"),
    Text(20, "c_city"),
    Text(2, "c_state"),
    Text(9, "c_zip"),
    Text(16, "c_phone"),
    Timestamp("c_since"),
    Text(2, "c_credit"),
    Int64("c_credit_lim", kCents),
    Short("c_discount", kTenThousandths),
    Int64("c_balance", kCents),
    Text(500, "c_data"),
};

const Variable kOrderStatusInputs[] = {
    Short("w_id"), Short("d_id"), Long("c_id"), Text(16, "c_last"),
};
const Variable kOrderStatusOutputs[] = {
    Long("c_id_out"),
    Text(16, "c_first"),
    Text(2, "c_middle"),
    Text(16, "c_last_out"),
    Int64("c_balance", kCents),
    Long("o_id"),
    Timestamp("o_entry_d"),
    Short("o_carrier_id"),
};

const Variable kOrderLinesInputs[] = {
    Short("ol_w_id"), Short("ol_d_id"), Long("ol_o_id"),
};
// This is the order of the SELECT list, which the profile's pointers follow; the fields of
// OrderLineRow are declared in another order.
const Variable kOrderLinesOutputs[] = {
    Long("ol_i_id"),
    Short("ol_supply_w_id"),
    Short("ol_quantity"),
    Int64("ol_amount", kCents),
    Timestamp("ol_delivery_d"),
};

const Variable kDeliveryInputs[] = {
    Short("w_id"), Short("o_carrier_id"),
};
// The order delivered in each district, 0 for a skipped one (clause 2.7.2.2),
// and what was delivered, for the audit: the lines given a delivery date and
// the amount credited to the customers.
const Variable kDeliveryOutputs[] = {
    Short("skipped"),   Long("o_id_01"), Long("o_id_02"), Long("o_id_03"),
    Long("o_id_04"),    Long("o_id_05"), Long("o_id_06"), Long("o_id_07"),
    Long("o_id_08"),    Long("o_id_09"), Long("o_id_10"), Long("delivered_lines"),
    Int64("delivered_amount", kCents),
};

const Variable kNewOrder3Inputs[] = {
    Short("w_id"), Short("d_id"), Long("o_id"),
};
const Variable kNewOrder3Outputs[] = {
    Short("ol_number"),
    Short("s_quantity"),
};

const Variable kStockLevelInputs[] = {
    Short("w_id"), Short("d_id"), Long("threshold"),
};
const Variable kStockLevelOutputs[] = {
    Long("low_stock"),
};

}  // namespace

// The texts are sent exactly as they stand, the blanks and tabs of the
// order-line query included.
const StatementDescription g_Statements[kStatementCount] = {
    {"execute procedure neword1 (?,?,?,?,?)", kNewOrder1Inputs, Count(kNewOrder1Inputs),
     kNewOrder1Outputs, Count(kNewOrder1Outputs)},
    {"execute procedure neword2 (?,?,?,?,?,?,?)", kNewOrder2Inputs, Count(kNewOrder2Inputs),
     kNewOrder2Outputs, Count(kNewOrder2Outputs)},
    {"execute procedure payment (?,?,?,?,?,?,?)", kPaymentInputs, Count(kPaymentInputs),
     kPaymentOutputs, Count(kPaymentOutputs)},
    {"execute procedure ostat1(?,?,?,?)", kOrderStatusInputs, Count(kOrderStatusInputs),
     kOrderStatusOutputs, Count(kOrderStatusOutputs)},
    {"\t\t\t   SELECT ol_i_id, ol_supply_w_id, ol_quantity, \t\t\t   ol_amount, ol_delivery_d "
     "\t\t\t   FROM order_line \t\t\t   WHERE ol_w_id=? AND ol_d_id=? AND ol_o_id=?",
     kOrderLinesInputs, Count(kOrderLinesInputs), kOrderLinesOutputs, Count(kOrderLinesOutputs)},
    {"execute procedure delivery(?,?)", kDeliveryInputs, Count(kDeliveryInputs), kDeliveryOutputs,
     Count(kDeliveryOutputs)},
    {"execute procedure slev(?,?,?)", kStockLevelInputs, Count(kStockLevelInputs),
     kStockLevelOutputs, Count(kStockLevelOutputs)},
    {"select ol_number, s_quantity from neword3(?,?,?)", kNewOrder3Inputs,
     Count(kNewOrder3Inputs), kNewOrder3Outputs, Count(kNewOrder3Outputs)},
};
