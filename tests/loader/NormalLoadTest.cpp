// Counts and ranges of the normal-scale load of one warehouse (fixture
// normal_db), checked on a copy so that the shared file is never attached.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// Runs a table of SQL queries, each yielding one integer, against a private copy of a loaded
// database and checks that every integer lies within its bounds. The single test joins the queries
// into one script, runs it with one IsqlQuery call and reads the numbers back in table order, so a
// result is tied to its query by position alone. Exact counts have equal bounds, random shares
// have a wider range, and rules on rows are written as a count of the rows that break them, which
// has to be 0.
struct Check {
  // Carries no semicolon, since the test appends one. A query giving two rows or columns would
  // shift every later number onto the wrong check. One number may join two facts: with ids from 1
  // to 100000, min(i_id) + max(i_id) * 10 is 1 + 1000000 = 1000001.
  const char* m_Sql;  // one integer
  // Both bounds are inclusive, so 2700 to 3300 accepts 2700 and 3300 themselves.
  long long m_Min;
  long long m_Max;
};

// TPC-C clause 4.3.3.1 and the loader's documented values.
const Check kChecks[] = {
    {"select count(*) from item", 100000, 100000},
    {"select min(i_id) + max(i_id) * 10 from item", 1000001, 1000001},
    {"select count(*) from item where i_price not between 1.00 and 100.00 "
     "or i_im_id not between 1 and 10000", 0, 0},
    // About one in ten data strings carries ORIGINAL.
    {"select count(*) from item where i_data like '%ORIGINAL%'", 9000, 11000},
    {"select count(*) from warehouse where w_id = 1 and w_ytd = 300000.00 "
     "and w_tax between 0 and 0.2", 1, 1},
    {"select count(*) from warehouse", 1, 1},
    {"select count(*) from district where d_w_id = 1 and d_next_o_id = 3001 "
     "and d_ytd = 30000.00 and d_tax between 0 and 0.2", 10, 10},
    {"select count(*) from district", 10, 10},
    {"select count(*) from stock", 100000, 100000},
    {"select count(*) from stock where s_quantity not between 10 and 100 "
     "or s_ytd <> 0 or s_order_cnt <> 0 or s_remote_cnt <> 0", 0, 0},
    {"select count(*) from stock where s_data like '%ORIGINAL%'", 9000, 11000},
    {"select count(*) from customer", 30000, 30000},
    {"select count(*) from (select c_d_id from customer group by c_d_id "
     "having count(*) = 3000 and max(c_id) = 3000)", 10, 10},
    {"select count(*) from customer where c_credit = 'BC'", 2700, 3300},
    {"select count(*) from customer where c_credit not in ('BC', 'GC') "
     "or c_discount not between 0 and 0.5 or c_balance <> -10.00 or c_ytd_payment <> 10.00 "
     "or c_credit_lim <> 50000.00 or c_payment_cnt <> 1 or c_delivery_cnt <> 0 "
     "or c_middle <> 'OE'", 0, 0},
    // Customers 1 to 1000 of a district carry the 1000 names in order.
    {"select count(distinct c_last) from customer where c_d_id = 4 and c_id <= 1000", 1000, 1000},
    {"select count(*) from customer where (c_id = 1 and c_last = 'BARBARBAR') "
     "or (c_id = 372 and c_last = 'PRICALLYOUGHT') or (c_id = 1000 and c_last = 'EINGEINGEING')",
     30, 30},
    {"select count(*) from customer where c_first = 'C_LOAD = 123' "
     "and c_id = 1 and c_d_id = 1 and c_w_id = 1", 1, 1},
    {"select count(*) from customer where c_first starting with 'C_LOAD'", 1, 1},
    {"select count(*) from history", 30000, 30000},
    {"select count(*) from history where h_amount <> 10.00 or h_c_d_id <> h_d_id "
     "or h_c_w_id <> h_w_id", 0, 0},
    {"select count(*) from orders", 30000, 30000},
    {"select count(*) from orders where (o_id <= 2100 and o_carrier_id not between 1 and 10) "
     "or (o_id > 2100 and o_carrier_id <> 0) or o_ol_cnt not between 5 and 15 "
     "or o_all_local <> 1", 0, 0},
    // Every customer of a district has exactly one order.
    {"select count(*) from (select o_d_id from orders group by o_d_id "
     "having count(distinct o_c_id) = 3000 and max(o_c_id) = 3000)", 10, 10},
    {"select count(*) from new_order", 9000, 9000},
    {"select count(*) from new_order where no_o_id not between 2101 and 3000", 0, 0},
    {"select count(*) from order_line", 150000, 450000},
    {"select (select sum(o_ol_cnt) from orders) - (select count(*) from order_line) "
     "from rdb$database", 0, 0},
    {"select count(*) from order_line where (ol_o_id <= 2100 and ol_amount <> 0) "
     "or (ol_o_id > 2100 and ol_amount not between 0.01 and 9999.99) "
     "or (ol_o_id > 2100 and ol_delivery_d <> timestamp '1858-11-17 00:00:00') "
     "or ol_i_id not between 1 and 100000 or ol_supply_w_id <> 1 or ol_quantity <> 5", 0, 0},
    // A delivered line is dated when its district's orders are generated,
    // before the order row is stored.
    {"select count(*) from order_line l join orders o on o.o_w_id = l.ol_w_id "
     "and o.o_d_id = l.ol_d_id and o.o_id = l.ol_o_id "
     "where l.ol_o_id <= 2100 and l.ol_delivery_d > o.o_entry_d", 0, 0},
};

TEST(NormalLoadTest, CountsAndRanges) {
  ScratchDir dir("normalcheck");
  const std::string db = dir.File("normal.fdb");
  // Fatal, because without the copy the queries have nothing to run on; the message names the
  // source path.
  ASSERT_TRUE(CopyFile(NormalDatabasePath(), db)) << NormalDatabasePath();
  std::string sql;
  for (const Check& check : kChecks) sql += std::string(check.m_Sql) + ";\n";
  // The output is read as integers parted by white space, so a column heading or an error text in
  // it would make a read below fail.
  std::istringstream rows(IsqlQuery(db, sql));
  for (const Check& check : kChecks) {
    long long value = -1;
    // Fatal, because a stream that failed once also fails each later read. The message shows the
    // first query left without a number.
    ASSERT_TRUE(rows >> value) << check.m_Sql;
    // The two range checks are not fatal, so one run reports each value out of range. A count of
    // 10012 for bounds 9000 and 11000 passes both.
    EXPECT_LE(check.m_Min, value) << check.m_Sql;
    EXPECT_GE(check.m_Max, value) << check.m_Sql;
  }
}

}  // namespace
