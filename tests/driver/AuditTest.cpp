// The audit's logic: what each kind of record says it changed, per
// warehouse; the comparison of two readings with the driver's sums (one table
// of changes and the verdicts they must give); when CUSTOMER and STOCK are
// read; the warehouse ranges and the block.
#include "driver/audit/Audit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// Every change of one record, as (warehouse, quantity) -> delta.
std::map<std::pair<int, int>, int64_t> Changes(const TransactionRecord& record) {
  // The map holds a key for each pair the record reports, even when its delta is 0, so a reported
  // zero and an unreported quantity compare as different.
  std::map<std::pair<int, int>, int64_t> changes;
  ForEachAuditChange(record, [&](uint16_t w, AuditQuantity q, int64_t delta) {
    // Adding rather than assigning matters because one record may report a pair more than once:
    // two lines supplied by warehouse 3 with quantities 5 and 10 must end as 15 for
    // kAuditStockYtd.
    changes[{w, q}] += delta;
  });
  return changes;
}

TEST(AuditTest, EachRecordChangesItsWarehousesQuantities) {
  TransactionRecord order;
  order.m_Type = kNewOrder;
  order.m_Warehouse = 3;
  order.m_OrderLines = 3;
  order.m_Customer = 2999;
  // The sum of three item numbers, 100500 in all, which must come out unchanged as
  // kAuditLineItems.
  order.m_LineItems = 1 + 500 + 99999;
  // Quantity times price in cents, summed over the three lines: 5000 + 500 + 99990 = 105490, the
  // delta expected for kAuditLineAmounts.
  order.m_LineCents = 5 * 1000 + 2 * 250 + 10 * 9999;
  // The middle line comes from warehouse 7. That splits the stock changes: warehouse 3 gets 5 + 10
  // = 15 units over 2 lines, and warehouse 7 gets 2 units, 1 line and 1 remote count. The supplier
  // sum 3 + 7 + 3 = 13 stays with the home warehouse.
  const uint16_t supply[] = {3, 7, 3};
  const int16_t quantity[] = {5, 2, 10};
  for (int i = 0; i < 3; i++) {
    order.m_LineSupply[i] = supply[i];
    order.m_LineQuantity[i] = quantity[i];
  }
  // The copies are taken after the lines are filled in, so each variant differs from the order in
  // a single field. This one must change nothing, even though its lines and amounts are still set.
  TransactionRecord rolledBack = order;
  rolledBack.m_RolledBack = true;
  TransactionRecord local = order;
  local.m_LineSupply[1] = 3;
  TransactionRecord payment;
  payment.m_Type = kPayment;
  payment.m_Warehouse = 3;
  payment.m_AmountCents = 12345;
  // A customer warehouse other than the home one shows which side gets what: history and
  // year-to-date amounts go to 3, customer figures to 9. The by-customer balance weighs the amount
  // by district * 3000 + customer, here 4 * 3000 + 17 = 12017, so it depends on who paid and not
  // just on how much.
  payment.m_CustomerWarehouse = 9;
  payment.m_CustomerDistrict = 4;
  payment.m_Customer = 17;
  TransactionRecord delivery;
  delivery.m_Type = kDelivery;
  delivery.m_Warehouse = 3;
  // Two of the ten districts had nothing to deliver, which leaves 8. Those 8 are the rows taken
  // from NEW-ORDER, the carriers set and the delivery count, and carrier 7 written 8 times gives
  // 56.
  delivery.m_SkippedDistricts = 2;
  delivery.m_DeliveredLines = 81;
  delivery.m_DeliveredCents = 400000;
  delivery.m_Carrier = 7;
  // The sum of eight order numbers such as 3001 to 3008: 8 * 3001 plus 0 + 1 + ... + 7 = 28.
  delivery.m_DeliveredOrderIds = 8 * 3001 + 28;
  // Same contents as the finished delivery, but deferred: queueing the request must not count as a
  // change, whatever the other fields hold.
  TransactionRecord queued = delivery;
  queued.m_Deferred = true;
  TransactionRecord level;
  level.m_Type = kStockLevel;
  level.m_Warehouse = 3;

  const struct {
    const char* m_Name;
    const TransactionRecord* m_Record;
    std::map<std::pair<int, int>, int64_t> m_Changes;
  } kCases[] = {
      {"New-Order, one line supplied by warehouse 7",
       &order,
       {{{3, kAuditOrders}, 1},
        {{3, kAuditNextOrderIds}, 1},
        {{3, kAuditNewOrderRows}, 1},
        {{3, kAuditOrderLines}, 3},
        {{3, kAuditOrderCustomers}, 2999},
        {{3, kAuditOrderLineCounts}, 3},
        {{3, kAuditAllLocal}, 0},
        {{3, kAuditOrdersInRun}, 1},
        {{3, kAuditLineItems}, 100500},
        {{3, kAuditLineSuppliers}, 13},
        {{3, kAuditLineQuantities}, 17},
        {{3, kAuditLineAmounts}, 105490},
        {{3, kAuditStockYtd}, 15},
        {{3, kAuditStockOrderCnt}, 2},
        {{7, kAuditStockYtd}, 2},
        {{7, kAuditStockOrderCnt}, 1},
        {{7, kAuditStockRemoteCnt}, 1}}},
      {"New-Order, every line from the home warehouse",
       &local,
       {{{3, kAuditOrders}, 1},
        {{3, kAuditNextOrderIds}, 1},
        {{3, kAuditNewOrderRows}, 1},
        {{3, kAuditOrderLines}, 3},
        {{3, kAuditOrderCustomers}, 2999},
        {{3, kAuditOrderLineCounts}, 3},
        {{3, kAuditAllLocal}, 1},
        {{3, kAuditOrdersInRun}, 1},
        {{3, kAuditLineItems}, 100500},
        {{3, kAuditLineSuppliers}, 9},
        {{3, kAuditLineQuantities}, 17},
        {{3, kAuditLineAmounts}, 105490},
        {{3, kAuditStockYtd}, 17},
        {{3, kAuditStockOrderCnt}, 3}}},
      {"New-Order rolled back", &rolledBack, {}},
      {"Payment for a customer of warehouse 9",
       &payment,
       {{{3, kAuditHistoryRows}, 1},
        {{3, kAuditHistoryAmount}, 12345},
        {{3, kAuditWarehouseYtd}, 12345},
        {{3, kAuditDistrictYtd}, 12345},
        {{3, kAuditHistoryInRun}, 1},
        {{9, kAuditBalance}, -12345},
        {{9, kAuditYtdPayment}, 12345},
        {{9, kAuditPaymentCnt}, 1},
        {{9, kAuditBalanceByCustomer}, -12345 * (4 * 3000 + 17)}}},
      {"Delivery of 8 districts",
       &delivery,
       {{{3, kAuditNewOrderRows}, -8},
        {{3, kAuditCarriersSet}, 8},
        {{3, kAuditDeliveryCnt}, 8},
        {{3, kAuditLinesDelivered}, 81},
        {{3, kAuditAmountDelivered}, 400000},
        {{3, kAuditLinesInRun}, 81},
        {{3, kAuditCarrierIds}, 56},
        {{3, kAuditDeliveredOrderIds}, 8 * 3001 + 28},
        {{3, kAuditOldestUndelivered}, 8},
        {{3, kAuditBalance}, 400000}}},
      {"Delivery only queued", &queued, {}},
      {"Stock-Level", &level, {}},
  };
  // Whole maps are compared, so an unexpected extra change fails the case just as a missing or
  // wrong one does.
  for (const auto& c : kCases) EXPECT_EQ(c.m_Changes, Changes(*c.m_Record)) << c.m_Name;
}

// One Payment is added as committed, once more as of unknown outcome, and a third time through a
// merged ledger. Committed sums must reach 2 * 500 while the unknown ones stay at 500, each under
// the warehouse it touches: 1 for the home figures, 2 for the customer's.
TEST(AuditTest, TheLedgerKeepsCommitsAndUnknownOutcomesApart) {
  TransactionRecord payment;
  payment.m_Type = kPayment;
  payment.m_Warehouse = 1;
  payment.m_CustomerWarehouse = 2;
  payment.m_AmountCents = 500;
  AuditLedger ledger, queue;
  ledger.Add(payment);
  ledger.AddUnknown(payment);
  queue.Add(payment);
  ledger.Merge(queue);
  const std::map<uint16_t, AuditSums> sums = ledger.Sums();
  ASSERT_EQ(2u, sums.size());
  EXPECT_EQ(1000, sums.at(1).m_Committed.m_Value[kAuditWarehouseYtd]);
  EXPECT_EQ(500, sums.at(1).m_UnknownUp.m_Value[kAuditWarehouseYtd]);
  EXPECT_EQ(-1000, sums.at(2).m_Committed.m_Value[kAuditBalance]);
  // An unknown change is filed by its sign. The balance would fall by 500, so the up side stays 0
  // and the down side holds 500 as a positive size.
  EXPECT_EQ(0, sums.at(2).m_UnknownUp.m_Value[kAuditBalance]);
  EXPECT_EQ(500, sums.at(2).m_UnknownDown.m_Value[kAuditBalance]);
  // Counts records, not changes: the one unknown Payment touches several quantities in two
  // warehouses and still counts once.
  EXPECT_EQ(1u, ledger.UnknownCommits());
}

// The inputs of one CompareAudit call, kept together so that a case can alter any of them before
// the comparison.
struct Figures {
  AuditReading m_Start;
  AuditReading m_End;
  std::map<uint16_t, AuditSums> m_Driver;
  uint64_t m_Unknown = 0;
};

// A run on warehouses 1 and 2 that the database agrees with: in warehouse 1
// 100 New-Orders of 1000 lines (one supplied by warehouse 2), 90 Payments of
// 12345.67 in all (10.00 of them for a customer of warehouse 2), 8
// Deliveries of 77 districts, 770 lines and 5000.00.
Figures Agreeing() {
  Figures f;
  f.m_Start.m_Tables = f.m_End.m_Tables = true;
  AuditFigures& start = f.m_Start.m_Figures[1];
  // The starting values are not zero, so a comparison that used the end reading alone instead of
  // its growth since the start would fail.
  start.m_Value[kAuditNextOrderIds] = 30010;
  start.m_Value[kAuditHistoryRows] = 30000;
  start.m_Value[kAuditNewOrderRows] = 9000;
  start.m_Value[kAuditBalance] = -300000;
  f.m_Start.m_Figures[2] = start;
  // The end begins as a copy of the start. Adding the growth below then makes end minus start
  // equal to exactly that growth.
  f.m_End.m_Figures = f.m_Start.m_Figures;
  int64_t* end = f.m_End.m_Figures[1].m_Value;
  int64_t* end2 = f.m_End.m_Figures[2].m_Value;
  // Inserting into a std::map leaves references to its other elements valid, so this pointer
  // survives the insertion of warehouse 2 on the next line.
  int64_t* driver = f.m_Driver[1].m_Committed.m_Value;
  int64_t* driver2 = f.m_Driver[2].m_Committed.m_Value;
  // Growth per quantity in warehouses 1 and 2. The rows fit together: 100 new orders less 77
  // delivered leave 23 NEW-ORDER rows, the payments of 1234567 cents split into 1233567 and 1000
  // by the customer's warehouse, and the 1000 order lines split into 999 and 1 by supplier.
  // Quantities without a row do not grow on either side and must hold too.
  const struct {
    AuditQuantity m_Quantity;
    int64_t m_One, m_Two;
  } kGrowth[] = {
      {kAuditOrders, 100, 0},
      {kAuditNextOrderIds, 100, 0},
      {kAuditOrderLines, 1000, 0},
      {kAuditNewOrderRows, 100 - 77, 0},
      {kAuditCarriersSet, 77, 0},
      {kAuditLinesDelivered, 770, 0},
      {kAuditAmountDelivered, 500000, 0},
      {kAuditHistoryRows, 90, 0},
      {kAuditHistoryAmount, 1234567, 0},
      {kAuditWarehouseYtd, 1234567, 0},
      {kAuditDistrictYtd, 1234567, 0},
      {kAuditDeliveryCnt, 77, 0},
      {kAuditBalance, 500000 - 1233567, -1000},
      {kAuditYtdPayment, 1233567, 1000},
      {kAuditPaymentCnt, 89, 1},
      {kAuditBalanceByCustomer, 6000000 - 7000000, -30000},
      {kAuditStockYtd, 4990, 10},
      {kAuditStockOrderCnt, 999, 1},
      {kAuditStockRemoteCnt, 0, 1},
  };
  // The same growth goes to the database's end reading and to the driver's sums, which is what
  // makes the two agree.
  for (const auto& g : kGrowth) {
    end[g.m_Quantity] += g.m_One;
    end2[g.m_Quantity] += g.m_Two;
    driver[g.m_Quantity] += g.m_One;
    driver2[g.m_Quantity] += g.m_Two;
  }
  // The credits by customer come from the orders, not from the driver.
  driver[kAuditBalanceByCustomer] -= 6000000;
  // The comparison has to add this credit to the driver's sum: -7000000 + 6000000 = -1000000, the
  // growth of the end reading. Without it the by-customer pair of the unchanged figures would not
  // hold.
  f.m_End.m_DeliveredCredit[1] = 6000000;
  return f;
}

// The verdict of every pair that is not kAuditHolds, by name.
std::map<std::string, AuditVerdict> Departures(const AuditResult& result) {
  std::map<std::string, AuditVerdict> departures;
  for (const AuditPair& pair : result.m_Pairs)
    if (pair.m_Verdict != kAuditHolds) departures[pair.m_Name] = pair.m_Verdict;
  return departures;
}

// Each case starts from the agreeing figures, applies one change and names the pairs that must
// depart. Pairs not named must hold, so a change that leaks into another quantity is caught as
// well.
TEST(AuditTest, EachFigureDecidesItsPairAndTheVerdict) {
  const AuditVerdict kMismatch = kAuditMismatch, kUncertain = kAuditUncertain;
  // Returns a reference into the end reading, so the cases can adjust a stored figure in place.
  const auto end = [](Figures* f, int w, AuditQuantity q) -> int64_t& {
    return f->m_End.m_Figures[static_cast<uint16_t>(w)].m_Value[q];
  };
  // The by-customer case adds 2500 because a credit of 2500 cents booked on a customer whose
  // weight is one higher moves the weighted sum by 2500 * 1. The plain balance total is unchanged,
  // so C_BALANCE growth still holds and just the weighted pair shows it.
  const struct {
    const char* m_Name;
    std::function<void(Figures*)> m_Change;
    std::map<std::string, AuditVerdict> m_Departures;
    AuditVerdict m_Verdict;
  } kCases[] = {
      {"as counted", [](Figures*) {}, {}, kAuditHolds},
      {"an order line not stored", [&](Figures* f) { end(f, 1, kAuditOrderLines)--; },
       {{"order lines stored", kMismatch}}, kMismatch},
      {"a delivery date not set", [&](Figures* f) { end(f, 1, kAuditLinesDelivered)--; },
       {{"delivery dates set", kMismatch}}, kMismatch},
      {"a HISTORY amount a cent over", [&](Figures* f) { end(f, 1, kAuditHistoryAmount)++; },
       {{"H_AMOUNT growth", kMismatch}}, kMismatch},
      {"a customer of warehouse 2 not credited",
       [&](Figures* f) { end(f, 2, kAuditYtdPayment) -= 1000; },
       {{"C_YTD_PAYMENT growth", kMismatch}}, kMismatch},
      {"a credit booked on the next customer",
       [&](Figures* f) { end(f, 1, kAuditBalanceByCustomer) += 2500; },
       {{"C_BALANCE by customer", kMismatch}}, kMismatch},
      {"a remote line's stock counted at home",
       [&](Figures* f) {
         // One down in warehouse 2 and one up in warehouse 1 leave the total at 1. Pairs are
         // compared on totals over the warehouses, so this shift does not show.
         end(f, 2, kAuditStockRemoteCnt)--;
         end(f, 1, kAuditStockRemoteCnt)++;
       },
       {}, kAuditHolds},  // the sums over every warehouse cannot tell
      {"a stock update lost", [&](Figures* f) { end(f, 2, kAuditStockYtd) -= 10; },
       {{"S_YTD growth", kMismatch}}, kMismatch},
      {"a New-Order of unknown outcome that was committed",
       [&](Figures* f) {
         f->m_Unknown = 1;
         // The driver is sure of 100 orders and unsure of 1 more. The database's 101 is off the
         // committed sum but within the reach of the unknown one, hence uncertain rather than
         // mismatch. The lines work alike: 1007 against 1000 and up to 7 more.
         f->m_Driver[1].m_UnknownUp.m_Value[kAuditOrders] = 1;
         f->m_Driver[1].m_UnknownUp.m_Value[kAuditOrderLines] = 7;
         end(f, 1, kAuditOrders)++;
         end(f, 1, kAuditOrderLines) += 7;
       },
       {{"orders stored", kUncertain}, {"order lines stored", kUncertain}}, kUncertain},
      {"a Payment of unknown outcome that was committed: the balance falls",
       [&](Figures* f) {
         f->m_Unknown = 1;
         // The committed balance growth is -733567 - 1000 = -734567. An unknown 500 downwards lets
         // the database go as low as -735067, which is where this case puts it.
         f->m_Driver[1].m_UnknownDown.m_Value[kAuditBalance] = 500;
         end(f, 1, kAuditBalance) -= 500;
       },
       {{"C_BALANCE growth", kUncertain}}, kUncertain},
      {"a balance over what an unknown Payment explains",
       [&](Figures* f) {
         f->m_Unknown = 1;
         f->m_Driver[1].m_UnknownDown.m_Value[kAuditBalance] = 500;
         // The same unknown Payment as before, but the balance moves up. The allowance has a
         // direction: 500 downwards explains no rise, so this is a mismatch.
         end(f, 1, kAuditBalance) += 500;
       },
       {{"C_BALANCE growth", kMismatch}}, kMismatch},
      {"a mismatch prevails over an uncertain pair",
       [&](Figures* f) {
         // The unknown count stays 0 here and W_YTD is still uncertain, so a pair is judged by the
         // unknown sums and not by the count.
         f->m_Driver[1].m_UnknownUp.m_Value[kAuditWarehouseYtd] = 500;
         end(f, 1, kAuditWarehouseYtd) += 500;
         end(f, 1, kAuditCarriersSet)--;
       },
       {{"W_YTD growth", kUncertain}, {"carriers set", kMismatch}}, kMismatch},
  };
  for (const auto& c : kCases) {
    // Fresh figures for each case, since the change is made in place and would otherwise carry
    // over into the next one.
    Figures f = Agreeing();
    c.m_Change(&f);
    AuditResult result;
    CompareAudit(f.m_Start, f.m_End, f.m_Driver, f.m_Unknown, &result);
    // With the tables read in both readings, each quantity yields one pair and nothing is left
    // over.
    EXPECT_EQ(static_cast<size_t>(kAuditQuantities), result.m_Pairs.size()) << c.m_Name;
    EXPECT_TRUE(result.m_Left.empty()) << c.m_Name;
    EXPECT_EQ(c.m_Departures, Departures(result)) << c.m_Name;
    EXPECT_EQ(c.m_Verdict, result.m_Verdict) << c.m_Name;
  }
}

TEST(AuditTest, WithoutTheTablesTheirQuantitiesAreLeftAndTheSumsKept) {
  Figures f = Agreeing();
  // Both readings now say that the tables were not read, though the figures are still filled in.
  // The stock sums are then zeroed, which would be a mismatch if they were compared after all.
  f.m_Start.m_Tables = f.m_End.m_Tables = false;
  // Not read: whatever the tables hold does not count.
  for (auto& entry : f.m_End.m_Figures) entry.second.m_Value[kAuditStockYtd] = 0;
  AuditResult result;
  CompareAudit(f.m_Start, f.m_End, f.m_Driver, 0, &result);
  EXPECT_EQ(kAuditHolds, result.m_Verdict);
  std::vector<AuditQuantity> left;
  // The expected list is built from the flags in g_AuditQuantities, so it follows the table when
  // quantities are added. It runs in enum order, and the result must list them in that order too.
  for (int q = 0; q < kAuditQuantities; q++)
    if (g_AuditQuantities[q].m_Tables) left.push_back(static_cast<AuditQuantity>(q));
  EXPECT_EQ(left, result.m_Left);
  // Together the pairs and the left quantities cover each quantity once.
  EXPECT_EQ(static_cast<size_t>(kAuditQuantities) - left.size(), result.m_Pairs.size());
  // The driver's sums go to the result, the orders' credits by customer added.
  ASSERT_EQ(2u, result.m_Sums.size());
  EXPECT_EQ(6000000 - 7000000,
            result.m_Sums.at(1).m_Committed.m_Value[kAuditBalanceByCustomer]);
  // S_YTD was not compared, yet the driver's sum for it is still handed on, so that a later check
  // can use it.
  EXPECT_EQ(10, result.m_Sums.at(2).m_Committed.m_Value[kAuditStockYtd]);
}

TEST(AuditTest, TheTablesAreReadWhenEveryWarehouseIsDrivenAndTheCostIsSmall) {
  // The limit itself is refused. One warehouse costs 2 * 0.1 s = 200 ms, and 2 % of 10000 ms is
  // exactly 200 ms, so the tables are not read; at 10001 ms they are. For 100 warehouses the cost
  // is 20 s, against 144 s allowed in two hours and exactly 20 s in 1000 s. An explicit yes
  // overrides the cost but not the rule that all warehouses must be driven.
  const struct {
    AuditTables m_Setting;
    bool m_Every;
    uint32_t m_Warehouses, m_MeasureMs;
    bool m_Read;
    const char* m_Reason;
  } kCases[] = {
      // The start reads them unless two readings at the least cost measured,
      // 0.1 s a warehouse, take over 2 % of the interval: a minute on 1
      // warehouse reads them, as do 2 hours on 100.
      {kAuditTablesAuto, true, 1, 60000, true, ""},
      {kAuditTablesAuto, true, 1, 10001, true, ""},
      {kAuditTablesAuto, true, 1, 10000, false, "at least 0.2 s, over 2 %"},
      {kAuditTablesAuto, true, 100, 7200000, true, ""},
      {kAuditTablesAuto, true, 100, 1000000, false, "at least 20.0 s, over 2 %"},
      {kAuditTablesAuto, false, 1, 1200000, false, "a slice of the warehouses"},
      {kAuditTablesYes, true, 100, 1000, true, ""},
      {kAuditTablesYes, false, 100, 1200000, false, "a slice of the warehouses"},
      {kAuditTablesNo, true, 1, 1200000, false, "--audit-tables=no"},
  };
  for (const auto& c : kCases) {
    // The string starts with other text to check that a decision to read clears the reason instead
    // of leaving the old one.
    std::string reason = "left over";
    EXPECT_EQ(c.m_Read,
              AuditReadsTables(c.m_Setting, c.m_Every, c.m_Warehouses, c.m_MeasureMs, &reason))
        << c.m_Warehouses << " " << c.m_MeasureMs;
    if (c.m_Read) {
      EXPECT_EQ("", reason);
    } else {
      EXPECT_NE(std::string::npos, reason.find(c.m_Reason)) << reason;
    }
  }
}

// Auto keeps the tables for the end when two readings of what the start
// took stay under 2 % of the interval.
TEST(AuditTest, AutoDecidesFromWhatTheStartsReadingTook) {
  // Two readings must stay strictly under the limit. For a minute that is 1200 ms: 2 * 599 = 1198
  // keeps the tables, 2 * 600 = 1200 drops them. For two hours it is 144 s: 2 * 70 s = 140 s fits,
  // 2 * 90 s = 180 s does not. An explicit yes ignores the time, however short the interval.
  const struct {
    AuditTables m_Setting;
    uint32_t m_StartMs, m_MeasureMs;
    bool m_Keep;
    const char* m_Reason;
  } kCases[] = {
      // A minute on 1 warehouse, whose reading takes 0.2 s.
      {kAuditTablesAuto, 200, 60000, true, ""},
      {kAuditTablesAuto, 599, 60000, true, ""},
      {kAuditTablesAuto, 600, 60000, false, "took 0.6 s, two over 2 %"},
      // 100 warehouses, 2 hours measured, a reading of 70 s.
      {kAuditTablesAuto, 70000, 7200000, true, ""},
      {kAuditTablesAuto, 90000, 7200000, false, "took 90.0 s"},
      {kAuditTablesYes, 90000, 1000, true, ""},
  };
  for (const auto& c : kCases) {
    std::string reason;
    EXPECT_EQ(c.m_Keep, AuditKeepsTables(c.m_Setting, c.m_StartMs, c.m_MeasureMs, &reason))
        << c.m_StartMs << " " << c.m_MeasureMs;
    if (c.m_Keep) {
      EXPECT_EQ("", reason);
    } else {
      EXPECT_NE(std::string::npos, reason.find(c.m_Reason)) << reason;
    }
  }
}

TEST(AuditTest, WarehouseRanges) {
  // The input may be unsorted and hold duplicates: 4, 1, 3, 2, 7, 7 gives "1-4, 7". Two neighbours
  // already form a range, as in "5-6", and a number without a neighbour stands alone.
  const struct {
    std::vector<uint16_t> m_Warehouses;
    const char* m_Text;
  } kCases[] = {
      {{1}, "1"},
      {{4, 1, 3, 2, 7, 7}, "1-4, 7"},
      {{5, 6, 8, 32767, 32766}, "5-6, 8, 32766-32767"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.m_Text, WarehouseRanges(c.m_Warehouses));
}

TEST(AuditTest, TheBlockShowsPairsAmountsWhatIsLeftAndTheReasonOfAnAuditNotMade) {
  AuditResult result;
  result.m_Made = true;
  result.m_Warehouses = "1-2";
  result.m_Verdict = kAuditUncertain;
  result.m_UnknownCommits = 1;
  AuditPair lines;
  lines.m_Name = "order lines stored";
  lines.m_Database = 15;
  lines.m_Driver = 10;
  // An unknown amount on the up side alone prints as one number; the balance pair below has both
  // sides and prints them as "3.00/-2.00".
  lines.m_UnknownUp = 5;
  lines.m_Verdict = kAuditUncertain;
  AuditPair ytd;
  ytd.m_Name = "W_YTD growth";
  ytd.m_Money = true;
  // Less than a whole unit below zero: the sign must survive in "-0.05", although -5 / 100 is 0 in
  // integer division.
  ytd.m_Database = -5;
  ytd.m_Driver = 123456;
  ytd.m_Verdict = kAuditMismatch;
  // No verdict is set for this pair, and the block prints "holds" for it, so that is the value a
  // new pair starts with.
  AuditPair balance;
  balance.m_Name = "C_BALANCE growth";
  balance.m_Money = true;
  balance.m_Database = -100;
  balance.m_Driver = -100;
  balance.m_UnknownUp = 300;
  balance.m_UnknownDown = 200;
  result.m_Pairs = {lines, ytd, balance};
  result.m_Left = {kAuditStockYtd, kAuditStockOrderCnt};
  result.m_TablesReason = "a slice of the warehouses";
  // Output is captured around each PrintAudit call by itself, because gtest allows one stdout
  // capture at a time and GetCapturedStdout ends it.
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("\nAudit of the database, whole run, home warehouses 1-2 only\n"
            "Check\tDatabase\tDriver\tUnknown outcome\tVerdict\n"
            "order lines stored\t15\t10\t5\tuncertain\n"
            "W_YTD growth\t-0.05\t1234.56\t0.00\tmismatch\n"
            "C_BALANCE growth\t-1.00\t-1.00\t3.00/-2.00\tholds\n"
            "Left to a system audit (a slice of the warehouses): S_YTD growth, "
            "S_ORDER_CNT growth\n"
            "Commits of unknown outcome: 1\n"
            "Audit verdict: uncertain\n",
            testing::internal::GetCapturedStdout());

  // The pairs, the left quantities and the unknown count are still in the result. An audit that
  // was not made must print none of them, just the heading and the reason.
  result.m_Verdict = kAuditNotMade;
  result.m_Reason = "the end could not be read: SQL CODE = -902";
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("\nAudit of the database, whole run, home warehouses 1-2 only\n"
            "Audit verdict: not made, the end could not be read: SQL CODE = -902\n",
            testing::internal::GetCapturedStdout());

  // m_Made decides before the verdict does: with it false nothing is printed, not even the reason
  // that is still set.
  result.m_Made = false;
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "a run without terminals has no block";
}

}  // namespace
