/*
 * Feeds hand-picked transactions to a Monitor, with no terminals and no clock, and compares the
 * text that PrintReport writes from the resulting record, down to single cells. Times are passed
 * in as plain millisecond values, so each rate, average and percentile can be worked out by hand.
 * A further test skips the Monitor, sets the outcome of a RunRecord directly and checks that the
 * console text and the result structure agree on it. Standard output is captured throughout, and
 * one capture has to end before the next begins.
 */
#include "driver/stats/Rates.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/run/Monitor.h"
#include "driver/run/RunReport.h"
#include "driver/run/RunResultFill.h"
#include "driver/stats/Statistics.h"

namespace {

// responseSteps sets the number of histogram rows: 200 gives rows 0 to 199 over 20 s, so 100 ms
// each, and 0 gives a table with its heading only.
Config ReportConfig(int64_t responseSteps) {
  Config config;
  config.m_TerminalCount = 0;
  config.m_RunDurationMs = 180000;
  config.m_RampUpMs = 60000;
  config.m_ReportIntervalMs = 60000;
  config.m_ResponseSteps = responseSteps;
  return config;
}

// Starts a capture of its own, so a caller must have ended any earlier one. Blank lines of the
// report stay in the vector as empty strings, which the tests rely on when they count rows.
std::vector<std::string> ReportLines(const Monitor& monitor, uint32_t endTime) {
  testing::internal::CaptureStdout();
  PrintReport(monitor.Record(endTime));
  std::istringstream in(testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The line of a table that starts with prefix, after the heading heading.
std::string LineAfter(const std::vector<std::string>& lines, const std::string& heading,
                      const std::string& prefix) {
  // Skipping to the heading first matters because a prefix such as "payment" starts a row in
  // several tables. With an unknown heading i reaches the end, the second loop does not run, and
  // the caller's comparison fails on the "(missing ...)" text.
  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) i++;
  for (; i < lines.size(); i++)
    if (lines[i].rfind(prefix, 0) == 0) return lines[i];
  return "(missing " + prefix + ")";
}

TEST(ReportTest, Quotients) {
  // A count over milliseconds: 120000 ms are 2 minutes, so 1200 / 2 = 600. A zero divisor gives 0,
  // not infinity or NaN.
  EXPECT_DOUBLE_EQ(600.0, PerMinute(1200, 120000));
  EXPECT_EQ(0.0, PerMinute(1200, 0));
  EXPECT_DOUBLE_EQ(25.0, Percent(1, 4));
  EXPECT_EQ(0.0, Percent(0, 0));
  EXPECT_EQ(0.0, Quotient(5, 0));
}

TEST(ReportTest, MeasuredRunOnAControlledMonitor) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(ReportConfig(200)));
  // Held open while the monitor is driven, to keep its own output out of the report; it must end
  // before ReportLines captures again.
  testing::internal::CaptureStdout();
  // Ramp-up: counted in point 0, then wiped.
  for (int i = 0; i < 70; i++) monitor.Recorder().RecordTransaction(kNewOrder, 0, 5, 0);
  monitor.MeasurementPoint(60000);
  // The measurement runs from 61000 to 181000, 2 minutes, hence 1200 / 2 = 600.00 tpmC. Had the 70
  // ramp-up New-Orders survived, the mix below would count 1271 instead of 1201.
  monitor.StartMeasurement(61000);
  // 1200 New-Orders in the two measured points, 300 to 399 ms each.
  for (int i = 0; i < 1200; i++) {
    // Twelve rounds of 300 to 399 average 349.5 ms; the late extra one of 300 ms brings that to
    // 419700 / 1201 = 349.46, printed as 0.349.
    monitor.Recorder().RecordTransaction(kNewOrder, 1, 300 + i % 100, 2);
    if (i == 599) monitor.MeasurementPoint(121000);
  }
  monitor.MeasurementPoint(181000);
  // Payments all beyond the 20 s range; order status 9 in bucket 1, 1 in 7.
  for (int i = 0; i < 4; i++) monitor.Recorder().RecordTransaction(kPayment, 2500, 25000, 1);
  for (int i = 0; i < 9; i++) monitor.Recorder().RecordTransaction(kOrderStatus, 0, 150, 0);
  monitor.Recorder().RecordTransaction(kOrderStatus, 0, 750, 0);
  // After the last point: in the statistics, not in tpmC.
  monitor.Recorder().RecordTransaction(kNewOrder, 1, 300, 2);
  testing::internal::GetCapturedStdout();

  const std::vector<std::string> lines = ReportLines(monitor, 181000);
  EXPECT_EQ("TPC-C Throughput: 600.00 tpmC", lines[0]);
  // 1201 New-Orders, 4 payments and 10 order statuses.
  EXPECT_EQ("Transactions (all types) completed during measurement interval: 1215", lines[1]);
  const std::string mix = "Transaction\tCount\tPercent";
  EXPECT_EQ("new order\t1201\t98.85", LineAfter(lines, mix, "new order"));
  EXPECT_EQ("payment\t4\t0.33", LineAfter(lines, mix, "payment"));
  EXPECT_EQ("delivery\t0\t0.00", LineAfter(lines, mix, "delivery"));

  const std::string times = "Transaction\t90th %ile\tMinimum\tAverage\tMaximum";
  // The percentile is the middle of a 100 ms bucket, here 300 to 400, while the other three
  // columns come from the exact times.
  EXPECT_EQ("new order\t0.350\t0.300\t0.349\t0.399", LineAfter(lines, times, "new order"));
  // Times past the range report 20.050, the middle of the bucket that would follow the last one;
  // minimum, average and maximum still show the true 25 s.
  EXPECT_EQ("payment\t20.050\t25.000\t25.000\t25.000", LineAfter(lines, times, "payment"));
  // Bucket 1 holds exactly 9 of 10, which does not yet pass the 90 % mark, so the percentile comes
  // from bucket 7. The average is (9 * 150 + 750) / 10 = 210 ms.
  EXPECT_EQ("order status\t0.750\t0.150\t0.210\t0.750", LineAfter(lines, times, "order status"));
  // No transactions: the minimum of an empty histogram, the average 0.
  EXPECT_EQ("delivery\t20.050\t1000.000\t0.000\t0.000", LineAfter(lines, times, "delivery"));

  const std::string histogram = "Measurement\tNO\tP\tOS\tD\tSL5";
  EXPECT_EQ("0\t0.000\t0.000\t0.000\t0.000\t0.000", LineAfter(lines, histogram, "0\t"));
  // The tab in the prefix keeps row 1 from matching row 10 or 100.
  EXPECT_EQ("1\t0.000\t0.000\t90.000\t0.000\t0.000", LineAfter(lines, histogram, "1\t"));
  EXPECT_EQ("3\t100.000\t0.000\t0.000\t0.000\t0.000", LineAfter(lines, histogram, "3\t"));
  EXPECT_EQ("7\t0.000\t0.000\t10.000\t0.000\t0.000", LineAfter(lines, histogram, "7\t"));
  size_t heading = 0;
  while (heading < lines.size() && lines[heading] != histogram) heading++;
  // Row n stands at heading + 1 + n. The assertion stops the test before the indexing below could
  // run past the end.
  ASSERT_LT(heading + 202, lines.size());
  EXPECT_EQ("199\t0.000\t0.000\t0.000\t0.000\t0.000", lines[heading + 200]);
  EXPECT_EQ("", lines[heading + 201]) << "200 rows, numbered from 0";
  EXPECT_EQ("Keying Times, in seconds", lines[heading + 202]);

  // The 2500 ms passed as the second argument are the keying time; the last argument, 1 ms, is the
  // think time and rounds to 0.00.
  EXPECT_EQ("payment\t2.50\t2.50\t2.50", LineAfter(lines, "Keying Times, in seconds", "payment"));
  EXPECT_EQ("payment\t0.00\t0.00\t0.00", LineAfter(lines, "Think Times, in seconds", "payment"));
  EXPECT_EQ("stock level\t0.00\t1000.00\t0.00",
            LineAfter(lines, "Think Times, in seconds", "stock level"));
}

TEST(ReportTest, EmptyRunWithoutHistogramRowsPrintsInFull) {
  // -a0, no transaction at all and a measurement interval of no length:
  // every quotient with a zero divisor prints as 0.
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(ReportConfig(0)));
  testing::internal::CaptureStdout();
  monitor.StartMeasurement(5000);
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> expected = {
      "TPC-C Throughput: 0.00 tpmC",
      "Transactions (all types) completed during measurement interval: 0",
      "",
      "Numerical Quantities Summary",
      "",
      "Transaction Mix, in percent of total transactions",
      "Transaction\tCount\tPercent",
      "new order\t0\t0.00",
      "payment\t0\t0.00",
      "order status\t0\t0.00",
      "delivery\t0\t0.00",
      "stock level\t0\t0.00",
      "",
      "Response Times, in seconds",
      "Transaction\t90th %ile\tMinimum\tAverage\tMaximum",
      "new order\t0.000\t1000.000\t0.000\t0.000",
      "payment\t0.000\t1000.000\t0.000\t0.000",
      "order status\t0.000\t1000.000\t0.000\t0.000",
      "delivery\t0.000\t1000.000\t0.000\t0.000",
      "stock level\t0.000\t1000.000\t0.000\t0.000",
      "",
      "Response Time Histogram, in percent",
      "Measurement\tNO\tP\tOS\tD\tSL5",
      "",
      "Keying Times, in seconds",
      "Transaction\tAverage\tMinimum\tMaximum",
      "new order\t0.00\t1000.00\t0.00",
      "payment\t0.00\t1000.00\t0.00",
      "order status\t0.00\t1000.00\t0.00",
      "delivery\t0.00\t1000.00\t0.00",
      "stock level\t0.00\t1000.00\t0.00",
      "",
      "Think Times, in seconds",
      "Transaction\tAverage\tMinimum\tMaximum",
      "new order\t0.00\t1000.00\t0.00",
      "payment\t0.00\t1000.00\t0.00",
      "order status\t0.00\t1000.00\t0.00",
      "delivery\t0.00\t1000.00\t0.00",
      "stock level\t0.00\t1000.00\t0.00",
  };
  // Start and end are both 5000, and the whole report is compared, blank lines included.
  EXPECT_EQ(expected, ReportLines(monitor, 5000));
}

// A record made by hand, no run: the console's verdict line and the
// result's verdict and exit status are drawn from the same outcome.
TEST(ReportTest, ConsoleAndResultTellTheVerdictOfOneRecord) {
  // Shared by all cases and left empty; each record keeps only its address, so it is declared
  // outside the loop.
  Statistics statistics;
  ASSERT_TRUE(statistics.Init(200, 20000, 200, 20000));
  ASSERT_TRUE(statistics.InitPoints(4));
  const struct {
    // Each case changes at most one field of a completed run's outcome. The interrupted status is
    // 128 plus the signal number: 128 + 2 = 130.
    const char* m_Name;
    void (*m_Set)(RunOutcome* outcome);
    const char* m_Line;
    const char* m_Word;
    int m_Status;
  } kCases[] = {
      {"completed", [](RunOutcome*) {}, "Run verdict: completed", "completed", 0},
      {"audit", [](RunOutcome* o) { o->m_AuditMismatch = true; },
       "Run verdict: audit failed (the database does not match the driver's counts)",
       "audit_failed", 6},
      {"signal", [](RunOutcome* o) { o->m_StopSignal = 2; },
       "Run verdict: interrupted by SIGINT", "interrupted", 130},
      {"unmeasured", [](RunOutcome* o) { o->m_Measured = false; },
       "Run verdict: nothing measured", "nothing_measured", 4},
  };
  for (const auto& c : kCases) {
    RunRecord record;
    record.m_Statistics = &statistics;
    record.m_EndTime = 60000;
    record.m_Outcome.m_Measured = true;
    record.m_Outcome.m_Terminals = 1;
    record.m_Outcome.m_Attempted = 100;
    // Runs after the defaults are set, since a case may overwrite one of them, as "unmeasured"
    // does with m_Measured.
    c.m_Set(&record.m_Outcome);
    testing::internal::CaptureStdout();
    PrintFailures(record);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find(std::string(c.m_Line) + "\n")) << c.m_Name << output;
    RunResult result;
    FillRunResult(record, &result);
    EXPECT_EQ(c.m_Word, result.m_Verdict) << c.m_Name;
    EXPECT_EQ(c.m_Status, result.m_ExitStatus) << c.m_Name;
  }
}

}  // namespace
