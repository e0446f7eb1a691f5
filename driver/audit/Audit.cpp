#include "driver/audit/Audit.h"

#include <ibase.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "common/Scale.h"
#include "common/LogMessage.h"
#include "common/db/Attachment.h"
#include "common/db/Query.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

namespace {

// Every figure is read as a BIGINT (money as cents), every parameter bound as
// one; rows of other warehouses are dropped on this side, so no text is
// built from values.
const char kDistrictsSql[] =
    "select d_w_id, d_id, d_next_o_id, cast(d_ytd * 100 as bigint) from district";
const char kWarehousesSql[] = "select w_id, cast(w_ytd * 100 as bigint) from warehouse";
// HISTORY has no key and no index: one scan, grouped.
// A date within the run: from the start's reading (its clock in
// milliseconds from the zero timestamp, the parameter of RUN) to this
// reading, both computed once in a row of their own.
#define RUN                                                                        \
  " cross join (select dateadd(cast(? as bigint) millisecond to "                  \
  "timestamp '1858-11-17 00:00:00') b_since, cast('NOW' as timestamp) b_now from " \
  "rdb$database) b "
#define IN_RUN(column) column " between b.b_since and b.b_now"
const char kClockSql[] =
    "select cast(datediff(millisecond from timestamp '1858-11-17 00:00:00' to cast('NOW' as "
    "timestamp)) as bigint) from rdb$database";
// HISTORY has no key and no index: one scan, grouped.
const char kHistorySql[] =
    "select h_w_id, count(*), cast(sum(h_amount) * 100 as bigint), "
    "sum(iif(" IN_RUN("h_date") ", 1, 0)) from history" RUN "group by h_w_id";
// The district's undelivered orders and its oldest one (without any, the
// next order the district will number).
const char kNewOrderSql[] =
    "select count(*), coalesce(min(no_o_id), (select d_next_o_id from district "
    "where d_w_id = ? and d_id = ?), 0) from new_order where no_w_id = ? and no_d_id = ?";
// From the oldest undelivered order of the start: those with a carrier,
// their carriers and numbers.
const char kOrdersSql[] =
    "select coalesce(sum(iif(o_carrier_id <> 0, 1, 0)), 0), coalesce(sum(o_carrier_id), 0), "
    "coalesce(sum(iif(o_carrier_id <> 0, o_id, 0)), 0) "
    "from orders where o_w_id = ? and o_d_id = ? and o_id >= ?";
// The orders of the run (numbered from the start's D_NEXT_O_ID) and what
// they hold.
const char kRunOrdersSql[] =
    "select count(*), coalesce(sum(o_c_id), 0), coalesce(sum(o_ol_cnt), 0), "
    "coalesce(sum(o_all_local), 0), coalesce(sum(iif(" IN_RUN("o_entry_d") ", 1, 0)), 0) "
    "from orders" RUN "where o_w_id = ? and o_d_id = ? and o_id >= ?";
const char kOrderLinesSql[] =
    "select count(*), coalesce(sum(ol_i_id), 0), coalesce(sum(ol_supply_w_id), 0), "
    "coalesce(sum(ol_quantity), 0), cast(coalesce(sum(ol_amount), 0) * 100 as bigint) "
    "from order_line where ol_w_id = ? and ol_d_id = ? and ol_o_id >= ?";
// The orders from the oldest undelivered one of the start on that carry a
// carrier, and their lines: those given a delivery date, their amounts, and
// the amounts of all lines weighted by the order's customer
// (AuditCustomerWeight), which is what the customers were credited, and the
// lines delivered within the run. An undelivered line carries the zero
// timestamp (database/schema.sql). Only the orders with a carrier are
// joined, so the start, when there are none, costs no more than its pass
// over ORDERS.
const char kDeliveredSql[] =
    "select coalesce(sum(iif(l.ol_delivery_d <> timestamp '1858-11-17 00:00:00', 1, 0)), 0), "
    "cast(coalesce(sum(iif(l.ol_delivery_d <> timestamp '1858-11-17 00:00:00', l.ol_amount, 0)), "
    "0) * 100 as bigint), "
    "cast(coalesce(sum(l.ol_amount * (o.o_d_id * 3000 + o.o_c_id)), 0) * 100 as bigint), "
    "coalesce(sum(iif(" IN_RUN("l.ol_delivery_d") ", 1, 0)), 0) "
    "from orders o join order_line l "
    "on l.ol_w_id = o.o_w_id and l.ol_d_id = o.o_d_id and l.ol_o_id = o.o_id" RUN
    "where o.o_w_id = ? and o.o_d_id = ? and o.o_id >= ? and o.o_carrier_id <> 0";
#undef IN_RUN
#undef RUN
// The two whole tables, one pass each, grouped.
const char kCustomersSql[] =
    "select c_w_id, cast(sum(c_balance) * 100 as bigint), cast(sum(c_ytd_payment) * 100 as bigint), "
    "sum(c_payment_cnt), sum(c_delivery_cnt), "
    "cast(sum(c_balance * (c_d_id * 3000 + c_id)) * 100 as bigint) from customer group by c_w_id";
const char kStockSql[] =
    "select s_w_id, sum(s_ytd), sum(s_order_cnt), sum(s_remote_cnt) from stock group by s_w_id";

// The range test comes before the index, so a zero, negative or too large number from the database
// is dropped. As ReadAudit sizes home at 65536, a number that passes also fits the casts to
// uint16_t.
bool Home(const std::vector<bool>& home, int64_t w) {
  return w >= 1 && w < static_cast<int64_t>(home.size()) && home[w];
}

// A whole-table query's rows: column 0 the warehouse, the others added to
// the quantities of columns (one per column from 1 on) of home warehouses.
bool AddRows(Query* query, isc_tr_handle* txn, std::initializer_list<int64_t> inputs,
             const std::vector<bool>& home, std::initializer_list<AuditQuantity> columns,
             AuditReading* reading, Diag* diag) {
  bool eof = false;
  if (!query->Open(txn, inputs, diag)) return false;
  while (query->Fetch(&eof, diag) && !eof) {
    const int64_t w = query->Column(0);
    if (!Home(home, w)) continue;
    AuditFigures& f = reading->m_Figures[static_cast<uint16_t>(w)];
    int i = 1;
    for (AuditQuantity q : columns) f.m_Value[q] += query->Column(i++);
  }
  return eof;
}

// The reading proper, inside the open snapshot transaction.
bool ReadFigures(isc_db_handle* db, isc_tr_handle* txn, const std::vector<bool>& home,
                 bool tables, std::vector<AuditDistrict>* districts, AuditReading* reading,
                 Diag* diag) {
  Query clock, districtRows, warehouseRows, historyRows, newOrders, orders, runOrders, orderLines,
      delivered, customers, stock;
  struct {
    Query* m_Query;
    const char* m_Sql;
  } const kQueries[] = {{&clock, kClockSql},         {&districtRows, kDistrictsSql},
                        {&warehouseRows, kWarehousesSql}, {&historyRows, kHistorySql},
                        {&newOrders, kNewOrderSql}, {&orders, kOrdersSql},
                        {&runOrders, kRunOrdersSql}, {&orderLines, kOrderLinesSql},
                        {&delivered, kDeliveredSql}, {&customers, kCustomersSql},
                        {&stock, kStockSql}};
  for (const auto& q : kQueries)
    if (!q.m_Query->Prepare(db, txn, q.m_Sql, diag)) return false;

  const bool start = districts->empty();
  bool eof = false;
  // The start's clock bounds the dates of the run; whole-table bounds take
  // every date.
  int64_t since = start ? 0 : districts->front().m_SinceMs;
  if (start) {
    if (!clock.Open(txn, {}, diag) || !clock.Fetch(&eof, diag) || eof) return false;
    since = clock.Column(0);
  }
  *reading = AuditReading();
  reading->m_Tables = tables;
  for (size_t w = 1; w < home.size(); w++)
    if (home[w]) reading->m_Figures[static_cast<uint16_t>(w)];
  // Whole small tables, rows of home warehouses summed.
  if (!districtRows.Open(txn, {}, diag)) return false;
  while (districtRows.Fetch(&eof, diag) && !eof) {
    const int64_t w = districtRows.Column(0);
    if (!Home(home, w)) continue;
    AuditFigures& f = reading->m_Figures[static_cast<uint16_t>(w)];
    f.m_Value[kAuditNextOrderIds] += districtRows.Column(2);
    f.m_Value[kAuditDistrictYtd] += districtRows.Column(3);
    if (start) {
      AuditDistrict d;
      d.m_Warehouse = static_cast<uint16_t>(w);
      d.m_District = static_cast<int16_t>(districtRows.Column(1));
      d.m_NextOrder = districtRows.Column(2);
      d.m_SinceMs = since;
      districts->push_back(d);
    }
  }
  if (!eof) return false;
  if (!AddRows(&warehouseRows, txn, {}, home, {kAuditWarehouseYtd}, reading, diag) ||
      !AddRows(&historyRows, txn, {since}, home,
               {kAuditHistoryRows, kAuditHistoryAmount, kAuditHistoryInRun}, reading, diag))
    return false;
  if (tables &&
      (!AddRows(&customers, txn, {}, home,
                {kAuditBalance, kAuditYtdPayment, kAuditPaymentCnt, kAuditDeliveryCnt,
                 kAuditBalanceByCustomer},
                reading, diag) ||
       !AddRows(&stock, txn, {}, home, {kAuditStockYtd, kAuditStockOrderCnt, kAuditStockRemoteCnt},
                reading, diag)))
    return false;

  // Ranges of one district each, along the keys.
  const auto one = [&](Query* query, std::initializer_list<int64_t> inputs) {
    return query->Open(txn, inputs, diag) && query->Fetch(&eof, diag) && !eof;
  };
  for (AuditDistrict& d : *districts) {
    AuditFigures& f = reading->m_Figures[d.m_Warehouse];
    int64_t* const v = f.m_Value;
    if (!one(&newOrders, {d.m_Warehouse, d.m_District, d.m_Warehouse, d.m_District})) return false;
    v[kAuditNewOrderRows] += newOrders.Column(0);
    v[kAuditOldestUndelivered] += newOrders.Column(1);
    if (start) d.m_FirstUndelivered = newOrders.Column(1);
    if (!one(&orders, {d.m_Warehouse, d.m_District, d.m_FirstUndelivered})) return false;
    v[kAuditCarriersSet] += orders.Column(0);
    v[kAuditCarrierIds] += orders.Column(1);
    v[kAuditDeliveredOrderIds] += orders.Column(2);
    if (!one(&runOrders, {since, d.m_Warehouse, d.m_District, d.m_NextOrder})) return false;
    v[kAuditOrders] += runOrders.Column(0);
    v[kAuditOrderCustomers] += runOrders.Column(1);
    v[kAuditOrderLineCounts] += runOrders.Column(2);
    v[kAuditAllLocal] += runOrders.Column(3);
    v[kAuditOrdersInRun] += runOrders.Column(4);
    if (!one(&orderLines, {d.m_Warehouse, d.m_District, d.m_NextOrder})) return false;
    v[kAuditOrderLines] += orderLines.Column(0);
    v[kAuditLineItems] += orderLines.Column(1);
    v[kAuditLineSuppliers] += orderLines.Column(2);
    v[kAuditLineQuantities] += orderLines.Column(3);
    v[kAuditLineAmounts] += orderLines.Column(4);
    if (!one(&delivered, {since, d.m_Warehouse, d.m_District, d.m_FirstUndelivered})) return false;
    v[kAuditLinesDelivered] += delivered.Column(0);
    v[kAuditAmountDelivered] += delivered.Column(1);
    reading->m_DeliveredCredit[d.m_Warehouse] += delivered.Column(2);
    v[kAuditLinesInRun] += delivered.Column(3);
  }
  return true;
}

std::string Money(int64_t cents) {
  char text[32];
  // Adding 1 before the negation and again afterwards in unsigned arithmetic keeps the lowest
  // int64_t from overflowing: -5 gives 4, then 5. The sign is printed apart, since -5 cents has a
  // whole part of 0 and would otherwise lose it: "-0.05".
  const uint64_t magnitude =
      cents < 0 ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  snprintf(text, sizeof(text), "%s%" PRIu64 ".%02" PRIu64, cents < 0 ? "-" : "", magnitude / 100,
           magnitude % 100);
  return text;
}

std::string Figure(int64_t value, bool money) {
  return money ? Money(value) : std::to_string(value);
}

}  // namespace

std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\n') {
      // A line feed at the very end adds no separator: "a\nb\n" becomes "a; b".
      if (p[1] != '\0') line += "; ";
    } else {
      line += *p;
    }
  }
  return line;
}


bool AuditReadsTables(AuditTables setting, bool everyWarehouse, uint32_t warehouses,
                      uint32_t measureMs, std::string* reason) {
  reason->clear();
  if (!everyWarehouse) {
    *reason = "a slice of the warehouses";
    return false;
  }
  if (setting == kAuditTablesYes) return true;
  if (setting == kAuditTablesNo) {
    *reason = "--audit-tables=no";
    return false;
  }
  const double costMs = 2 * kAuditTablesLeastMsPerWarehouse * warehouses;
  if (costMs < kAuditTablesShare * measureMs) return true;
  char text[200];
  snprintf(text, sizeof(text),
           "reading CUSTOMER and STOCK would take at least %.1f s, over %.0f %% of the "
           "measurement interval; --audit-tables=yes reads them",
           costMs / 1000.0, kAuditTablesShare * 100);
  *reason = text;
  return false;
}

bool AuditKeepsTables(AuditTables setting, uint32_t startMs, uint32_t measureMs,
                      std::string* reason) {
  if (setting != kAuditTablesAuto) return true;
  const double costMs = 2.0 * startMs;
  if (costMs < kAuditTablesShare * measureMs) return true;
  char text[200];
  snprintf(text, sizeof(text),
           "the start's reading with CUSTOMER and STOCK took %.1f s, two over %.0f %% of the "
           "measurement interval; --audit-tables=yes reads them",
           startMs / 1000.0, kAuditTablesShare * 100);
  *reason = text;
  return false;
}

// Both order bounds stay 0, so the "from this order on" conditions take in every order numbered
// from 0. Because the list is not empty, ReadFigures does not take the reading for a start and
// leaves the bounds alone.
std::vector<AuditDistrict> WholeTableBounds(const std::vector<uint16_t>& warehouses) {
  std::vector<AuditDistrict> districts;
  for (uint16_t w : warehouses) {
    for (int16_t d = 1; d <= kDistrictsPerWarehouse; d++) {
      AuditDistrict district;
      district.m_Warehouse = w;
      district.m_District = d;
      districts.push_back(district);
    }
  }
  return districts;
}

bool ReadAudit(const char* database, const std::vector<uint16_t>& warehouses, bool tables,
               std::vector<AuditDistrict>* districts, AuditReading* reading, Diag* diag) {
  std::vector<bool> home(65536, false);
  for (uint16_t w : warehouses) home[w] = true;
  Attachment db;
  if (!db.Attach(database, diag)) return false;
  bool ok;
  {
    Transaction txn;  // rolled back as it goes
    ok = txn.Start(db.Handle(), kSnapshotRead, diag);
    if (ok) {
      // The start's bounds are kept only when the whole reading succeeded.
      std::vector<AuditDistrict> bounds = *districts;
      ok = ReadFigures(db.Handle(), txn.Handle(), home, tables, &bounds, reading, diag);
      if (ok) *districts = bounds;
    }
  }
  return ok;
}

AuditVerdict AuditPairVerdict(int64_t database, int64_t driver, int64_t unknownUp,
                              int64_t unknownDown) {
  if (database == driver) return kAuditHolds;
  const int64_t off = database - driver;
  // Both allowances are sizes, not signed changes. With driver 100, unknownUp 3 and unknownDown 0,
  // a database figure of 102 is uncertain, while 104 and 99 are mismatches.
  if ((off > 0 && off <= unknownUp) || (off < 0 && -off <= unknownDown)) return kAuditUncertain;
  return kAuditMismatch;
}

void CompareAudit(const AuditReading& start, const AuditReading& end,
                  const std::map<uint16_t, AuditSums>& driver, uint64_t unknownCommits,
                  AuditResult* result) {
  // The driver's side, the Deliveries' credits by customer as the orders say.
  result->m_Sums = driver;
  for (const auto& entry : end.m_DeliveredCredit) {
    const auto before = start.m_DeliveredCredit.find(entry.first);
    const int64_t credit =
        entry.second - (before != start.m_DeliveredCredit.end() ? before->second : 0);
    // The index creates an entry for a warehouse the driver booked nothing in; skipping zero
    // credits avoids adding empty ones.
    if (credit != 0) result->m_Sums[entry.first].m_Committed.m_Value[kAuditBalanceByCustomer] += credit;
  }
  result->m_Tables = start.m_Tables && end.m_Tables;
  result->m_UnknownCommits = unknownCommits;
  result->m_Pairs.clear();
  result->m_Left.clear();
  result->m_Verdict = kAuditHolds;
  for (int i = 0; i < kAuditQuantities; i++) {
    const AuditQuantity q = static_cast<AuditQuantity>(i);
    if (g_AuditQuantities[q].m_Tables && !result->m_Tables) {
      result->m_Left.push_back(q);
      continue;
    }
    AuditPair pair;
    pair.m_Quantity = q;
    pair.m_Name = g_AuditQuantities[q].m_Name;
    pair.m_Money = g_AuditQuantities[q].m_Money;
    for (const auto& entry : end.m_Figures) {
      const auto before = start.m_Figures.find(entry.first);
      // A warehouse absent from the start's reading counts as 0 there, so its whole end figure
      // becomes growth.
      pair.m_Database += entry.second.m_Value[q] -
                         (before != start.m_Figures.end() ? before->second.m_Value[q] : 0);
    }
    for (const auto& entry : result->m_Sums) {
      pair.m_Driver += entry.second.m_Committed.m_Value[q];
      pair.m_UnknownUp += entry.second.m_UnknownUp.m_Value[q];
      pair.m_UnknownDown += entry.second.m_UnknownDown.m_Value[q];
    }
    pair.m_Verdict =
        AuditPairVerdict(pair.m_Database, pair.m_Driver, pair.m_UnknownUp, pair.m_UnknownDown);
    // Relies on the enum's order, holds below uncertain below mismatch, so the worst pair decides.
    if (pair.m_Verdict > result->m_Verdict) result->m_Verdict = pair.m_Verdict;
    result->m_Pairs.push_back(pair);
  }
}

std::string WarehouseRanges(std::vector<uint16_t> warehouses) {
  std::sort(warehouses.begin(), warehouses.end());
  warehouses.erase(std::unique(warehouses.begin(), warehouses.end()), warehouses.end());
  std::string text;
  for (size_t i = 0; i < warehouses.size();) {
    // Each pass takes one run of consecutive numbers and then jumps past it: 7, 2, 1, 3, 2 is
    // sorted and thinned to 1, 2, 3, 7 and gives "1-3, 7".
    size_t j = i;
    while (j + 1 < warehouses.size() && warehouses[j + 1] == warehouses[j] + 1) j++;
    if (!text.empty()) text += ", ";
    text += std::to_string(warehouses[i]);
    if (j > i) text += "-" + std::to_string(warehouses[j]);
    i = j + 1;
  }
  return text;
}

const char* AuditVerdictName(AuditVerdict verdict) {
  switch (verdict) {
    case kAuditHolds: return "holds";
    case kAuditUncertain: return "uncertain";
    case kAuditMismatch: return "mismatch";
    case kAuditNotMade: return "not made";
  }
  return "not made";
}

void PrintAudit(const AuditResult& result) {
  if (!result.m_Made) return;
  LogMessage("\nAudit of the database, whole run, home warehouses %s only\n",
             result.m_Warehouses.c_str());
  if (result.m_Verdict == kAuditNotMade) {
    LogMessage("Audit verdict: not made, %s\n", result.m_Reason.c_str());
    return;
  }
  LogMessage("Check\tDatabase\tDriver\tUnknown outcome\tVerdict\n");
  for (const AuditPair& pair : result.m_Pairs) {
    // What unknown commits may add, and after a slash what they may take away.
    std::string unknown = Figure(pair.m_UnknownUp, pair.m_Money);
    // An allowance of 3 up and 2 down prints as "3/-2"; with nothing to take away the slash is
    // left out.
    if (pair.m_UnknownDown != 0) unknown += "/-" + Figure(pair.m_UnknownDown, pair.m_Money);
    LogMessage("%s\t%s\t%s\t%s\t%s\n", pair.m_Name.c_str(),
               Figure(pair.m_Database, pair.m_Money).c_str(),
               Figure(pair.m_Driver, pair.m_Money).c_str(), unknown.c_str(),
               AuditVerdictName(pair.m_Verdict));
  }
  if (!result.m_Left.empty()) {
    std::string names;
    for (AuditQuantity q : result.m_Left)
      names += (names.empty() ? "" : ", ") + std::string(g_AuditQuantities[q].m_Name);
    LogMessage("Left to a system audit (%s): %s\n", result.m_TablesReason.c_str(), names.c_str());
  }
  LogMessage("Commits of unknown outcome: %llu\n",
             static_cast<unsigned long long>(result.m_UnknownCommits));
  LogMessage("Audit verdict: %s\n", AuditVerdictName(result.m_Verdict));
}
