/*
 * Replays the random draws of each table and joins the values into the texts that the queries
 * return. ExpectedTinyLoad runs the builders one after another; each seeds the generator itself
 * and pushes its rows in the order its query sorts them. Within a builder the draws must keep
 * their order, since one draw moved, added or left out changes the values after it.
 */
#include "tests/loader/ExpectedRows.h"

#include <cstdio>
#include <string>

#include "common/FieldText.h"
#include "common/Random.h"

namespace {

const int kItems = 100;
const int kCustomers = 30;
const int kOrders = 30;
const int kDelivered = 0;

const char* const kNames[kLoadedTables] = {"ITEM",     "WAREHOUSE", "DISTRICT",
                                           "STOCK",    "CUSTOMER",  "HISTORY",
                                           "ORDERS",   "NEW_ORDER", "ORDER_LINE"};

// Indexed by LoadedTable, as kNames is, so both lists must follow the order of the enum. Amounts
// and rates are scaled to integers, which the builders draw directly: a price of 12.34 comes back
// as 1234, a tax of 0.1250 as 1250.
const char* const kQueries[kLoadedTables] = {
    "select i_id||'|'||i_im_id||'|'||trim(trailing from i_name)||'|'||"
    "cast(i_price*100 as integer)||'|'||trim(trailing from i_data) from item order by i_id;",

    "select w_id||'|'||trim(trailing from w_name)||'|'||trim(trailing from w_street_1)||'|'||"
    "trim(trailing from w_street_2)||'|'||trim(trailing from w_city)||'|'||w_state||'|'||w_zip||"
    "'|'||cast(w_tax*10000 as integer)||'|'||cast(w_ytd*100 as bigint) from warehouse "
    "order by w_id;",

    "select d_w_id||'|'||d_id||'|'||trim(trailing from d_name)||'|'||"
    "trim(trailing from d_street_1)||'|'||trim(trailing from d_street_2)||'|'||"
    "trim(trailing from d_city)||'|'||d_state||'|'||d_zip||'|'||cast(d_tax*10000 as integer)||"
    "'|'||cast(d_ytd*100 as bigint)||'|'||d_next_o_id from district order by d_w_id, d_id;",

    "select s_i_id||'|'||s_w_id||'|'||s_quantity||'|'||s_dist_01||'|'||s_dist_02||'|'||"
    "s_dist_03||'|'||s_dist_04||'|'||s_dist_05||'|'||s_dist_06||'|'||s_dist_07||'|'||"
    "s_dist_08||'|'||s_dist_09||'|'||s_dist_10||'|'||s_ytd||'|'||s_order_cnt||'|'||"
    "s_remote_cnt||'|'||trim(trailing from s_data) from stock order by s_i_id, s_w_id;",

    "select c_w_id||'|'||c_d_id||'|'||c_id||'|'||trim(trailing from c_first)||'|'||c_middle||"
    "'|'||trim(trailing from c_last)||'|'||trim(trailing from c_street_1)||'|'||"
    "trim(trailing from c_street_2)||'|'||trim(trailing from c_city)||'|'||c_state||'|'||"
    "c_zip||'|'||c_phone||'|'||c_credit||'|'||cast(c_credit_lim*100 as bigint)||'|'||"
    "cast(c_discount*10000 as integer)||'|'||cast(c_balance*100 as bigint)||'|'||"
    "cast(c_ytd_payment*100 as bigint)||'|'||c_payment_cnt||'|'||c_delivery_cnt||'|'||"
    "trim(trailing from c_data) from customer order by c_w_id, c_d_id, c_id;",

    "select h_w_id||'|'||h_d_id||'|'||h_c_id||'|'||h_c_w_id||'|'||h_c_d_id||'|'||"
    "cast(h_amount*100 as integer)||'|'||trim(trailing from h_data) from history "
    "order by h_w_id, h_d_id, h_c_id;",

    "select o_w_id||'|'||o_d_id||'|'||o_id||'|'||o_c_id||'|'||o_carrier_id||'|'||o_ol_cnt||"
    "'|'||o_all_local from orders order by o_w_id, o_d_id, o_id;",

    "select no_w_id||'|'||no_d_id||'|'||no_o_id from new_order "
    "order by no_w_id, no_d_id, no_o_id;",

    "select ol_w_id||'|'||ol_d_id||'|'||ol_o_id||'|'||ol_number||'|'||ol_i_id||'|'||"
    "ol_supply_w_id||'|'||ol_quantity||'|'||cast(ol_amount*100 as integer)||'|'||"
    "ol_dist_info||'|'||cast(ol_delivery_d as varchar(24)) from order_line "
    "order by ol_w_id, ol_d_id, ol_o_id, ol_number;",
};

// Joins values with '|'.
class Row {
 public:
  Row& operator<<(const std::string& value) {
    // Asks the flag and not whether the text is empty, so that an empty first value still gets its
    // separator.
    if (m_Started) m_Text += '|';
    m_Started = true;
    m_Text += value;
    return *this;
  }
  Row& operator<<(const char* value) { return *this << std::string(value); }
  Row& operator<<(long value) { return *this << std::to_string(value); }
  const std::string& Text() const { return m_Text; }

 private:
  std::string m_Text;
  bool m_Started = false;
};

std::string Trimmed(const char* text) {
  std::string s(text);
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

struct Address {
  char m_Street1[21], m_Street2[21], m_City[21], m_State[3], m_Zip[10];
  void Make() { MakeAddress(m_Street1, m_Street2, m_City, m_State, m_Zip); }
};

// Takes an lvalue, so an Address cannot come first on a temporary Row; after another value it can,
// because the member operators return Row&.
Row& operator<<(Row& row, const Address& a) {
  return row << a.m_Street1 << a.m_Street2 << a.m_City << a.m_State << a.m_Zip;
}

void Items(ExpectedRows* e) {
  SeedRandom(1);
  for (long i = 1; i <= kItems; i++) {
    char name[25], data[51];
    const long im = RandomNumber(1, 10000);
    MakeAlphaString(14, 24, 24, name);
    // In cents: 1.00 to 100.00.
    const long price = RandomNumber(100, 10000);
    MakeOriginalAlphaString(26, 50, 50, data, 10);
    e->m_Rows[kItemTable].push_back((Row() << i << im << name << price << data).Text());
  }
}

// The seed does not depend on start, so the first warehouse of any range gets the same drawn
// values: warehouse 2 of a load of 2 to 3 differs from warehouse 1 of a load of 1 to 2 only in its
// number.
void Warehouses(ExpectedRows* e, int start, int end) {
  SeedRandom(2);
  for (long w = start; w <= end; w++) {
    char name[11];
    Address a;
    MakeAlphaString(6, 10, 10, name);
    a.Make();
    const long tax = RandomNumber(0, 2000);
    e->m_Rows[kWarehouseTable].push_back((Row() << w << name << a << tax << 30000000L).Text());
  }
}

void Stock(ExpectedRows* e, int start, int end) {
  SeedRandom(3);
  for (long i = 1; i <= kItems; i++) {
    // Warehouses vary fastest, so the draws for item 1 in all warehouses come before those for
    // item 2.
    for (long w = start; w <= end; w++) {
      Row row;
      row << i << w << static_cast<long>(RandomNumber(10, 100));
      for (int k = 0; k < 10; k++) {
        char dist[25];
        MakeAlphaString(24, 24, 24, dist);
        row << dist;
      }
      char data[51];
      MakeOriginalAlphaString(26, 50, 50, data, 10);
      // The suffix matters: a plain 0 is also a null pointer constant and would make the call
      // ambiguous between long and const char*.
      row << 0L << 0L << 0L << data;
      e->m_Rows[kStockTable].push_back(row.Text());
    }
  }
}

void Districts(ExpectedRows* e, int start, int end) {
  SeedRandom(4);
  for (long w = start; w <= end; w++) {
    for (long d = 1; d <= 10; d++) {
      char name[11];
      Address a;
      MakeAlphaString(6, 10, 10, name);
      a.Make();
      const long tax = RandomNumber(0, 2000);
      // The year-to-date amount is 30000.00, a tenth of the warehouse's 300000.00, as there are
      // ten districts. The next order number is 31, one past the last order loaded.
      e->m_Rows[kDistrictTable].push_back(
          (Row() << w << d << name << a << tax << 3000000L << static_cast<long>(kOrders + 1))
              .Text());
    }
  }
}

void Customers(ExpectedRows* e, int start, int end) {
  SeedRandom(5);
  for (long w = start; w <= end; w++) {
    for (long d = 1; d <= 10; d++) {
      char last[kCustomers][17], first[kCustomers][17];
      // All names of a district are drawn before any other customer value, hence the two arrays
      // and the second loop.
      for (int i = 0; i < kCustomers; i++) {
        // With 30 customers i stays below 1000, so NURand is not called and takes no draw;
        // customer 1 gets the last name of number 0.
        LastName(i < 1000 ? i : NURand(255, 0, 999, 123), last[i]);
        MakeAlphaString(8, 16, 16, first[i]);
      }
      for (int i = 0; i < kCustomers; i++) {
        Address a;
        char phone[17], data[501], hdata[25];
        a.Make();
        MakeNumberString(16, 16, 16, phone);
        const char* credit = RandomNumber(1, 100) <= 10 ? "BC" : "GC";
        const long discount = RandomNumber(0, 5000);
        MakeAlphaString(300, 500, 500, data);
        // Belongs to the history row, but is drawn here, between this customer's data and the next
        // customer's address.
        MakeAlphaString(12, 24, 24, hdata);
        const long c = i + 1;
        // The C_LOAD marker replaces the first name of customer 1 of district 1 of warehouse 1.
        const std::string firstName = (w == 1 && d == 1 && c == 1) ? "C_LOAD = 123" : first[i];
        // The fixed amounts are in cents: a credit limit of 50000.00, a balance of -10.00 and a
        // payment to date of 10.00, which is also the amount of the history row.
        e->m_Rows[kCustomerTable].push_back(
            (Row() << w << d << c << firstName << "OE" << Trimmed(last[i]) << a << phone
                   << credit << 5000000L << discount << -1000L << 1000L << 1L << 0L << data)
                .Text());
        e->m_Rows[kHistoryTable].push_back((Row() << w << d << c << w << d << 1000L << hdata).Text());
      }
    }
  }
}

void Orders(ExpectedRows* e, int start, int end) {
  SeedRandom(6);
  for (long w = start; w <= end; w++) {
    for (long d = 1; d <= 10; d++) {
      int cust[kOrders + 1];
      for (int i = 1; i <= kOrders; i++) cust[i] = i;
      for (int i = 1; i <= kOrders; i++) {
        // Each place swaps with itself or a later one, so cust stays a permutation of 1 to 30 and
        // every customer has exactly one order in the district.
        const int j = RandomNumber(i, kOrders);
        std::swap(cust[i], cust[j]);
      }
      for (long o = 1; o <= kOrders; o++) {
        const bool delivered = o <= kDelivered;
        const long lines = RandomNumber(5, 15);
        // The carrier is drawn for delivered orders only. With kDelivered at 0 no order is, so the
        // carrier is 0 and no draw is taken.
        const long carrier = delivered ? RandomNumber(1, 10) : 0;
        e->m_Rows[kOrdersTable].push_back(
            (Row() << w << d << o << static_cast<long>(cust[o]) << carrier << lines << 1L).Text());
        for (long n = 1; n <= lines; n++) {
          const long item = RandomNumber(1, kItems);
          char dist[25];
          MakeAlphaString(24, 24, 24, dist);
          // The reverse of the carrier: undelivered lines draw an amount, here 0.01 to 9999.99,
          // and delivered ones would skip the draw.
          const long amount = delivered ? 0 : RandomNumber(1, 999999);
          e->m_Rows[kOrderLineTable].push_back((Row() << w << d << o << n << item << w << 5L
                                                      << amount << dist
                                                      << "1858-11-17 00:00:00.0000")
                                                   .Text());
        }
      }
      // Starts after the last delivered order, so here all 30 orders get a row; this loop draws
      // nothing.
      for (long o = kDelivered + 1; o <= kOrders; o++) {
        e->m_Rows[kNewOrderTable].push_back((Row() << w << d << o).Text());
      }
    }
  }
}

}  // namespace

const char* TableName(LoadedTable table) { return kNames[table]; }

std::string RowQuery(LoadedTable table) { return kQueries[table]; }

// Since every builder seeds for itself, their order here does not affect the rows. When start is
// past end only the items are produced, and the other tables stay empty.
ExpectedRows ExpectedTinyLoad(int start, int end) {
  ExpectedRows e;
  Items(&e);
  Warehouses(&e, start, end);
  Stock(&e, start, end);
  Districts(&e, start, end);
  Customers(&e, start, end);
  Orders(&e, start, end);
  return e;
}
