// The audit's comparison, as pure logic: counters of a start and an end set
// against the driver's counts, one table of changes and the verdicts they
// must give; the units of a record, the warehouse ranges and the block.
#include "driver/audit/Audit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>


namespace {

struct Figures {
  AuditCounters m_Start;
  AuditCounters m_End;
  AuditDriverCounts m_Driver;
};

// A run the database agrees with: 100 New-Orders of 1000 lines, 90 Payments
// of 12345.67 in all, 8 Deliveries that skipped 3 districts.
Figures Agreeing() {
  Figures f;
  f.m_Start.m_NextOrderIds = 30010;
  f.m_Start.m_HistoryRows = 30000;
  f.m_Start.m_WarehouseYtdCents = 30000000;
  f.m_Start.m_DistrictYtdCents = 30000000;
  f.m_Start.m_NewOrderRows = 9000;
  f.m_End = f.m_Start;
  f.m_End.m_NextOrderIds += 100;
  f.m_End.m_RunOrders = 100;
  f.m_End.m_RunOrderLines = 1000;
  f.m_End.m_HistoryRows += 90;
  f.m_End.m_WarehouseYtdCents += 1234567;
  f.m_End.m_DistrictYtdCents += 1234567;
  f.m_End.m_NewOrderRows += 100 - 77;
  f.m_End.m_CarriersSet = 77;
  f.m_Driver.m_Committed[kNewOrder] = 100;
  f.m_Driver.m_Units[kNewOrder] = 1000;
  f.m_Driver.m_Committed[kPayment] = 90;
  f.m_Driver.m_Units[kPayment] = 1234567;
  f.m_Driver.m_Committed[kDelivery] = 8;
  f.m_Driver.m_Units[kDelivery] = 77;
  return f;
}

// The verdict of every pair that is not kAuditHolds, by name.
std::map<std::string, AuditVerdict> Departures(const AuditResult& result) {
  std::map<std::string, AuditVerdict> departures;
  for (const AuditPair& pair : result.m_Pairs)
    if (pair.m_Verdict != kAuditHolds) departures[pair.m_Name] = pair.m_Verdict;
  return departures;
}

TEST(AuditTest, EachCounterDecidesItsPairAndTheVerdict) {
  const AuditVerdict kMismatch = kAuditMismatch, kUncertain = kAuditUncertain;
  const struct {
    const char* m_Name;
    std::function<void(Figures*)> m_Change;
    std::map<std::string, AuditVerdict> m_Departures;
    AuditVerdict m_Verdict;
  } kCases[] = {
      {"as counted", [](Figures*) {}, {}, kAuditHolds},
      {"an order line not stored", [](Figures* f) { f->m_End.m_RunOrderLines--; },
       {{"order lines stored", kMismatch}}, kMismatch},
      {"order numbers taken, no orders stored",
       [](Figures* f) {
         f->m_End.m_RunOrders = 0;
         f->m_End.m_CarriersSet -= 10;  // the deliveries of the run's orders find none
       },
       {{"orders stored", kMismatch}, {"NEW_ORDER rows removed", kMismatch},
        {"carriers set", kMismatch}},
       kMismatch},
      {"an order number skipped", [](Figures* f) { f->m_End.m_NextOrderIds++; },
       {{"order numbers taken", kMismatch}}, kMismatch},
      {"a HISTORY row not stored", [](Figures* f) { f->m_End.m_HistoryRows--; },
       {{"HISTORY rows", kMismatch}}, kMismatch},
      {"W_YTD a cent short", [](Figures* f) { f->m_End.m_WarehouseYtdCents--; },
       {{"W_YTD growth", kMismatch}}, kMismatch},
      {"D_YTD a cent over", [](Figures* f) { f->m_End.m_DistrictYtdCents++; },
       {{"D_YTD growth", kMismatch}}, kMismatch},
      {"a NEW_ORDER row left behind", [](Figures* f) { f->m_End.m_NewOrderRows++; },
       {{"NEW_ORDER rows removed", kMismatch}}, kMismatch},
      {"a carrier not set", [](Figures* f) { f->m_End.m_CarriersSet--; },
       {{"carriers set", kMismatch}}, kMismatch},
      {"a New-Order of unknown outcome that was committed",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kNewOrder] = 1;
         f->m_Driver.m_UnknownUnits[kNewOrder] = 7;
         f->m_End.m_NextOrderIds++;
         f->m_End.m_RunOrders++;
         f->m_End.m_RunOrderLines += 7;
         f->m_End.m_NewOrderRows++;
       },
       {{"orders stored", kUncertain}, {"order numbers taken", kUncertain},
        {"order lines stored", kUncertain}},
       kUncertain},
      {"a Payment of unknown outcome that was not committed",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kPayment] = 1;
         f->m_Driver.m_UnknownUnits[kPayment] = 500;
       },
       {}, kAuditHolds},
      {"a Delivery of unknown outcome that was committed",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kDelivery] = 1;
         f->m_Driver.m_UnknownUnits[kDelivery] = 10;
         f->m_End.m_NewOrderRows -= 10;
         f->m_End.m_CarriersSet += 10;
       },
       {{"NEW_ORDER rows removed", kUncertain}, {"carriers set", kUncertain}}, kUncertain},
      {"more lines than an unknown outcome explains",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kNewOrder] = 1;
         f->m_Driver.m_UnknownUnits[kNewOrder] = 7;
         f->m_End.m_RunOrderLines += 8;
       },
       {{"order lines stored", kMismatch}}, kMismatch},
      {"fewer rows than committed, with an unknown outcome",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kPayment] = 1;
         f->m_Driver.m_UnknownUnits[kPayment] = 500;
         f->m_End.m_HistoryRows--;
       },
       {{"HISTORY rows", kMismatch}}, kMismatch},
      {"a mismatch prevails over an uncertain pair",
       [](Figures* f) {
         f->m_Driver.m_Unknown[kPayment] = 1;
         f->m_Driver.m_UnknownUnits[kPayment] = 500;
         f->m_End.m_WarehouseYtdCents += 500;
         f->m_End.m_DistrictYtdCents += 500;
         f->m_End.m_CarriersSet--;
       },
       {{"W_YTD growth", kUncertain}, {"D_YTD growth", kUncertain}, {"carriers set", kMismatch}},
       kMismatch},
  };
  for (const auto& c : kCases) {
    Figures f = Agreeing();
    c.m_Change(&f);
    AuditResult result;
    CompareAudit(f.m_Start, f.m_End, f.m_Driver, &result);
    EXPECT_EQ(8u, result.m_Pairs.size()) << c.m_Name;
    EXPECT_EQ(c.m_Departures, Departures(result)) << c.m_Name;
    EXPECT_EQ(c.m_Verdict, result.m_Verdict) << c.m_Name;
  }
}

TEST(AuditTest, PairsCarryTheDatabaseAndDriverFigures) {
  Figures f = Agreeing();
  f.m_Driver.m_Unknown[kDelivery] = 2;
  f.m_Driver.m_UnknownUnits[kDelivery] = 17;
  AuditResult result;
  CompareAudit(f.m_Start, f.m_End, f.m_Driver, &result);
  const struct {
    const char* m_Name;
    int64_t m_Database, m_Driver, m_Unknown;
  } kExpected[] = {
      {"orders stored", 100, 100, 0},       {"order numbers taken", 100, 100, 0},
      {"order lines stored", 1000, 1000, 0}, {"HISTORY rows", 90, 90, 0},
      {"W_YTD growth", 1234567, 1234567, 0}, {"D_YTD growth", 1234567, 1234567, 0},
      {"NEW_ORDER rows removed", 77, 77, 17}, {"carriers set", 77, 77, 17},
  };
  ASSERT_EQ(8u, result.m_Pairs.size());
  for (size_t i = 0; i < result.m_Pairs.size(); i++) {
    const AuditPair& pair = result.m_Pairs[i];
    EXPECT_EQ(kExpected[i].m_Name, pair.m_Name);
    EXPECT_EQ(kExpected[i].m_Database, pair.m_Database) << pair.m_Name;
    EXPECT_EQ(kExpected[i].m_Driver, pair.m_Driver) << pair.m_Name;
    EXPECT_EQ(kExpected[i].m_Unknown, pair.m_Unknown) << pair.m_Name;
  }
  EXPECT_EQ(2u, result.m_UnknownCommits);
}

TEST(AuditTest, UnitsOfARecord) {
  const struct {
    TransactionType m_Type;
    bool m_RolledBack;
    int16_t m_Lines;
    int64_t m_Cents;
    int16_t m_Skipped;
    int64_t m_Units;
  } kCases[] = {
      {kNewOrder, false, 12, 0, 0, 12},    {kNewOrder, true, 12, 0, 0, 0},
      {kPayment, false, 0, 500000, 0, 500000}, {kDelivery, false, 0, 0, 3, 7},
      {kDelivery, false, 0, 0, 0, 10},     {kOrderStatus, false, 5, 5, 5, 0},
      {kStockLevel, false, 5, 5, 5, 0},
  };
  for (const auto& c : kCases) {
    TransactionRecord record;
    record.m_Type = c.m_Type;
    record.m_RolledBack = c.m_RolledBack;
    record.m_OrderLines = c.m_Lines;
    record.m_AmountCents = c.m_Cents;
    record.m_SkippedDistricts = c.m_Skipped;
    EXPECT_EQ(c.m_Units, AuditUnits(record)) << c.m_Type << " " << c.m_RolledBack;
  }
}

TEST(AuditTest, WarehouseRanges) {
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

TEST(AuditTest, TheBlockShowsPairsAmountsAndTheReasonOfAnAuditNotMade) {
  AuditResult result;
  result.m_Made = true;
  result.m_Warehouses = "1-2";
  result.m_Verdict = kAuditUncertain;
  result.m_UnknownCommits = 1;
  AuditPair lines;
  lines.m_Name = "order lines stored";
  lines.m_Database = 15;
  lines.m_Driver = 10;
  lines.m_Unknown = 5;
  lines.m_Verdict = kAuditUncertain;
  AuditPair ytd;
  ytd.m_Name = "W_YTD growth";
  ytd.m_Money = true;
  ytd.m_Database = -5;
  ytd.m_Driver = 123456;
  ytd.m_Verdict = kAuditMismatch;
  result.m_Pairs = {lines, ytd};
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("\nAudit of the database, whole run, home warehouses 1-2 only\n"
            "Check\tDatabase\tDriver\tUnknown outcome\tVerdict\n"
            "order lines stored\t15\t10\t5\tuncertain\n"
            "W_YTD growth\t-0.05\t1234.56\t0.00\tmismatch\n"
            "Commits of unknown outcome: 1\n"
            "Audit verdict: uncertain\n",
            testing::internal::GetCapturedStdout());

  result.m_Verdict = kAuditNotMade;
  result.m_Reason = "the end could not be read: SQL CODE = -902";
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("\nAudit of the database, whole run, home warehouses 1-2 only\n"
            "Audit verdict: not made, the end could not be read: SQL CODE = -902\n",
            testing::internal::GetCapturedStdout());

  result.m_Made = false;
  testing::internal::CaptureStdout();
  PrintAudit(result);
  EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "a run without terminals has no block";
}

}  // namespace
