// The controller's figures in the result: the fine histograms start again
// with the measurement interval, the points carry the counts of each type,
// failures are grouped by type and SQL code.
#include <gtest/gtest.h>

#include <string>

#include "driver/run/Monitor.h"
#include "driver/run/RunResultFill.h"

namespace {

void Record(Monitor* monitor, TransactionType type, uint64_t responseUs) {
  TransactionRecord record;
  record.m_Type = type;
  record.m_ResponseMs = static_cast<uint32_t>(responseUs / 1000);
  record.m_ResponseUs = responseUs;
  monitor->Recorder().RecordTransaction(record);
}

// A transaction that ends between the ramp-up's last point and the start of
// the measurement (a busy machine widens that gap) is in no point: neither in
// the first measured point's counts nor in its response times.
TEST(MonitorResultTest, APointsResponseTimesCountWhatItsCountsCount) {
  Config config;
  config.m_TerminalCount = 0;
  config.m_RunDurationMs = 120000;
  config.m_RampUpMs = 30000;
  config.m_ReportIntervalMs = 30000;
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(config));
  testing::internal::CaptureStdout();
  Record(&monitor, kPayment, 2000);
  monitor.MeasurementPoint(30000);
  Record(&monitor, kPayment, 3000);  // in the gap
  monitor.StartMeasurement(30000);
  for (int i = 0; i < 5; i++) Record(&monitor, kPayment, 4000);
  monitor.MeasurementPoint(60000);
  testing::internal::GetCapturedStdout();
  RunResult result;
  FillRunResult(monitor.Record(60000), &result);
  ASSERT_EQ(2u, result.m_Points.size());
  EXPECT_EQ(5u, result.m_Points[1].m_Counts[kPayment]);
  for (const ResultPoint& point : result.m_Points)
    for (int t = 0; t < kTransactionTypes; t++)
      EXPECT_EQ(point.m_Counts[t], point.m_Latency[t].m_Count)
          << "point " << point.m_Index << ", " << g_TransactionInfo[t].m_Name;
}

TEST(MonitorResultTest, MeasuredFiguresOnly) {
  Config config;
  config.m_TerminalCount = 0;
  config.m_RunDurationMs = 120000;
  config.m_RampUpMs = 30000;
  config.m_ReportIntervalMs = 30000;
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(config));
  testing::internal::CaptureStdout();
  for (int i = 0; i < 40; i++) Record(&monitor, kNewOrder, 900000);  // ramp-up, slow
  Record(&monitor, kPayment, 900000);
  monitor.Recorder().RecordFailure(kPayment, "SQL CODE = -913\ndeadlock\n");
  monitor.MeasurementPoint(30000);
  monitor.StartMeasurement(30000);
  // 1 to 1000 ms in steps of 1 ms: p50 500 ms, p99 990 ms.
  for (uint64_t us = 1000; us <= 1000000; us += 1000) Record(&monitor, kNewOrder, us);
  for (int i = 0; i < 3; i++) Record(&monitor, kStockLevel, 2000);
  monitor.Recorder().RecordFailure(kPayment, "SQL CODE = -913\ndeadlock\nconcurrent transaction number is 7\n");
  monitor.Recorder().RecordFailure(kPayment, "SQL CODE = -913\ndeadlock\nconcurrent transaction number is 9\n");
  monitor.Recorder().RecordFailure(kNewOrder, "SQL CODE = -913\ndeadlock\n");
  monitor.Recorder().RecordFailure(kNewOrder, "SQL CODE = -802\narithmetic exception\n");
  monitor.MeasurementPoint(90000);
  Record(&monitor, kDelivery, 5000);  // after the last point: counted, in no closed point
  testing::internal::GetCapturedStdout();

  RunResult result;
  FillRunResult(monitor.Record(90000), &result);
  const LatencyHistogram& fine = result.m_Types[kNewOrder].m_Response;
  EXPECT_EQ(1000u, fine.Count()) << "the ramp-up is not measured";
  EXPECT_EQ(1000u, result.m_Types[kNewOrder].m_Completed);
  EXPECT_NEAR(500000, fine.Percentile(0.5), 5000);
  EXPECT_NEAR(990000, fine.Percentile(0.99), 9900);
  EXPECT_EQ(1u, result.m_Types[kDelivery].m_Response.Count());

  ASSERT_EQ(2u, result.m_Points.size());
  EXPECT_TRUE(result.m_Points[0].m_RampUp);
  EXPECT_EQ(40u, result.m_Points[0].m_Counts[kNewOrder]);
  EXPECT_EQ(1u, result.m_Points[0].m_Counts[kPayment]);
  EXPECT_FALSE(result.m_Points[1].m_RampUp);
  EXPECT_EQ(60000u, result.m_Points[1].m_SpanMs);
  EXPECT_DOUBLE_EQ(90.0, result.m_Points[1].m_TimeS);
  const uint64_t measured[kTransactionTypes] = {1000, 0, 0, 0, 3};
  for (int t = 0; t < kTransactionTypes; t++)
    EXPECT_EQ(measured[t], result.m_Points[1].m_Counts[t]) << g_TransactionInfo[t].m_Name;
  EXPECT_EQ(1000u, result.m_NewOrders);
  EXPECT_DOUBLE_EQ(1000.0, result.m_Tpmc);
  EXPECT_DOUBLE_EQ(1000.0, result.m_Points[1].m_Mqth);

  // The ramp-up's failure is gone; the two payment deadlocks are one group.
  EXPECT_EQ(4u, result.m_Failures.m_Total);
  ASSERT_EQ(3u, result.m_Failures.m_Groups.size());
  const struct {
    const char* m_Type;
    int64_t m_SqlCode;
    uint64_t m_Count;
  } kGroups[] = {{"payment", -913, 2}, {"new order", -913, 1}, {"new order", -802, 1}};
  for (size_t i = 0; i < 3; i++) {
    const ResultFailure& group = result.m_Failures.m_Groups[i];
    EXPECT_EQ(kGroups[i].m_Type, group.m_Type) << i;
    EXPECT_EQ(kGroups[i].m_SqlCode, group.m_SqlCode) << i;
    EXPECT_EQ(kGroups[i].m_Count, group.m_Count) << i;
  }
  EXPECT_EQ("SQL CODE = -913\ndeadlock\nconcurrent transaction number is 7\n",
            result.m_Failures.m_Groups[0].m_Text) << "the first text of the group";
  EXPECT_EQ("completed", result.m_Verdict) << "4 of 1007 attempts failed";
  EXPECT_EQ(0, result.m_ExitStatus);
}

}  // namespace
