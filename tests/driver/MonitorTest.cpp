/*
 * Drives the run controller from outside and watches it through its captured output, statistics,
 * report points and transaction log. Some tests let Run go through its phases on the real clock.
 * Others never call it: they pass their own times to MeasurementPoint and StartMeasurement and
 * feed transactions through Recorder, which makes the figures exact. What counts where depends on
 * the order of these calls, since StartMeasurement wipes the statistics gathered before it, while
 * a closed report point keeps its count. Init has to succeed before anything else is asked of a
 * Monitor.
 */
#include "driver/run/Monitor.h"
#include "driver/run/RunReport.h"
#include "driver/run/RunResultFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "tests/support/TestSupport.h"

namespace {

// Settings of a run without terminals, durations in ms.
Config RunConfig(int64_t runDuration, int64_t rampUp, int64_t reportInterval) {
  Config config;
  // Without terminals nothing is recorded except what a test feeds in itself.
  config.m_TerminalCount = 0;
  config.m_RunDurationMs = runDuration;
  config.m_RampUpMs = rampUp;
  config.m_ReportIntervalMs = reportInterval;
  return config;
}

// In the second case the points fall at about 200, 400 and 600 ms. The ramp-up of 300 ms therefore
// ends at the second point, and the run of 500 ms, counted from the start, ends at the third.
TEST(MonitorTest, PhasesAndPointsOfARunWithoutTerminals) {
  // Each wait lasts one interval and a phase ends at its first point at or
  // after its deadline. Deadlines sit mid-interval so that a late wake-up on
  // a busy machine does not move a point across one.
  static const struct {
    const char* m_Name;
    uint32_t m_Run;
    uint32_t m_RampUp;
    uint32_t m_Interval;
    // The expected output up to the throughput line, with each measured time replaced by T because
    // it differs from run to run.
    std::vector<std::string> m_Lines;
    double m_End;  // seconds since run start, at least
  } kCases[] = {
      {"no ramp-up, run not a multiple of the interval", 500, 0, 200,
       {"Starting terminals ...", "Entering rump-up period (for 0 minutes) ...",
        "Entering measurement interval ...", "Measurement point 0, time = T, MQTh = 0.00",
        "Measurement point 1, time = T, MQTh = 0.00",
        "Measurement point 2, time = T, MQTh = 0.00", "Test run ended, time T.",
        "Waiting terminals to shut down..."},
       0.6},
      {"ramp-up and run, neither a multiple of the interval", 500, 300, 200,
       {"Starting terminals ...", "Entering rump-up period (for 0 minutes) ...",
        "Measurement point 0, time = T, MQTh = 0.00",
        "Measurement point 1, time = T, MQTh = 0.00", "Entering measurement interval ...",
        "Measurement point 2, time = T, MQTh = 0.00", "Test run ended, time T.",
        "Waiting terminals to shut down..."},
       0.6},
  };
  // The two patterns cannot match each other's lines: a point's time follows an equals sign, while
  // the end time follows a blank and closes the line with a full stop.
  const std::regex pointTime("time = ([0-9.]+)");
  const std::regex endTime("time ([0-9.]+)\\.$");
  for (const auto& c : kCases) {
    Monitor monitor;
    ASSERT_TRUE(monitor.Init(RunConfig(c.m_Run, c.m_RampUp, c.m_Interval)));
    testing::internal::CaptureStdout();
    monitor.Run();
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());
    ASSERT_FALSE(monitor.RunFailed());

    std::vector<std::string> phases;
    double lastPoint = 0;
    int point = 0;
    for (const std::string& line : lines) {
      // Each line before this one adds one entry to phases, so afterwards phases.size() is the
      // index of the throughput line, which the check below uses.
      if (line.rfind("TPC-C Throughput: ", 0) == 0) break;
      std::smatch m;
      if (std::regex_search(line, m, pointTime)) {
        // Every wait lasts at least one interval.
        lastPoint = std::stod(m[1]);
        point++;
        // Times are printed in hundredths, so a printed one can be up to 0.005 s too low; the last
        // 0.0001 absorbs the error of the doubles. The point is already counted here: the third of
        // a 200 ms interval must show at least 0.6 s, less that margin.
        EXPECT_GE(lastPoint + 0.0051, point * c.m_Interval / 1000.0) << c.m_Name << ": " << line;
        phases.push_back(std::regex_replace(line, pointTime, "time = T"));
      } else if (std::regex_search(line, m, endTime)) {
        EXPECT_GE(std::stod(m[1]), c.m_End - 0.0051) << c.m_Name;
        EXPECT_LE(std::stod(m[1]) - lastPoint, 0.0251) << c.m_Name << ": ends at the last point";
        phases.push_back(std::regex_replace(line, endTime, "time T."));
      } else {
        phases.push_back(line);
      }
    }
    EXPECT_EQ(c.m_Lines, phases) << c.m_Name;
    EXPECT_EQ("TPC-C Throughput: 0.00 tpmC", lines[phases.size()]) << c.m_Name;
    // The point opened by the last measurement point is still in the table.
    EXPECT_LT(monitor.CurrentReport(), monitor.ReportCount()) << c.m_Name;
  }
}

// Both cases plan 300 ms of measurement, 30300 - 30000 and 600 - 300. In the fed one the ramp-up
// has to end well before its limit of 30 s, so the measurement's end must move forward with it.
TEST(MonitorTest, SettledRampUpEndsWhenTheRateHasSettledOrAtItsLongest) {
  static const struct {
    const char* m_Name;
    bool m_Fed;  // New-Orders recorded at a steady rate throughout
    uint32_t m_Run, m_RampUp;
    RampUpReason m_Reason;
    const char* m_Line;
    double m_EndAtMost;  // seconds since the start, when the ramp-up ended
  } kCases[] = {
      {"steady rate", true, 30300, 30000, kRampUpSettled,
       "Ramp-up ended at time [0-9.]+ after [0-9]+ points, settled: the last 3 points' MQTh "
       "varied by [0-9.]+ %, less than 100 %", 20},
      {"no New-Order", false, 600, 300, kRampUpLimit,
       "Ramp-up ended at time 0\\.[0-9]+ after [0-9]+ points, at its longest \\(-r\\) and unsettled: "
       "fewer than 3 points with New-Orders to compare, not less than 100 %", 1},
  };
  for (const auto& c : kCases) {
    Config config = RunConfig(c.m_Run, c.m_RampUp, 100);
    config.m_SettledRampUpPercent = 100;
    Monitor monitor;
    ASSERT_TRUE(monitor.Init(config));
    std::atomic<bool> done(false);
    // Records about one New-Order a millisecond while Run occupies the test's own thread. In the
    // case that is not fed the loop ends at once, and the thread is joined all the same.
    std::thread feeder([&] {
      while (c.m_Fed && !done.load()) {
        monitor.Recorder().RecordTransaction(kNewOrder, 0, 1, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    testing::internal::CaptureStdout();
    monitor.Run();
    const std::string output = testing::internal::GetCapturedStdout();
    // Has to come before the join: the feeder leaves its loop only on this flag, so the join would
    // otherwise never return.
    done.store(true);
    feeder.join();
    EXPECT_EQ(c.m_Reason, monitor.RampUp().m_Reason) << c.m_Name << "\n" << output;
    EXPECT_LE(monitor.RampUp().m_TimeS, c.m_EndAtMost) << c.m_Name;
    // The line giving the reason must directly follow the one that announces the measurement
    // interval.
    EXPECT_TRUE(std::regex_search(
        output, std::regex(std::string("\nEntering measurement interval \\.\\.\\.\n") +
                           c.m_Line + "\n")))
        << c.m_Name << "\n" << output;
    // The measurement keeps its planned length, -R minus -r.
    RunResult result;
    FillRunResult(monitor.Record(monitor.EndTime()), &result);
    // The lower bound is the planned 0.3 s with a little room for the doubles. The upper one is
    // wide, for late wake-ups, yet far below the 30 s by which an end that had not moved would
    // miss it.
    EXPECT_GE(result.m_MeasureEndS - result.m_MeasureStartS, 0.2999) << c.m_Name;
    EXPECT_LT(result.m_MeasureEndS - result.m_MeasureStartS, 1.5) << c.m_Name;
  }
}

TEST(MonitorTest, PointsPastTheTableAreNumberedOnAndWriteNothing) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(200, 0, 200)));
  const uint32_t table = monitor.ReportCount();
  testing::internal::CaptureStdout();
  for (uint32_t k = 0; k < table + 3; k++) {
    // One New-Order in a point of one second makes 60.00 a minute. Past the table there is no
    // entry to count it in, so those points print 0.00, though their numbers and the type's
    // statistics go on.
    monitor.Recorder().RecordTransaction(kNewOrder, 0, 10, 0);
    monitor.MeasurementPoint((k + 1) * 1000);
  }
  const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(table + 3, lines.size());
  for (uint32_t k = 0; k < table + 3; k++) {
    char expected[100];
    snprintf(expected, sizeof(expected), "Measurement point %u, time = %u.00, MQTh = %s", k, k + 1,
             k < table ? "60.00" : "0.00");
    EXPECT_EQ(expected, lines[k]);
  }
  EXPECT_EQ(table + 3, monitor.CurrentReport());
  EXPECT_EQ(table + 3, monitor.Stats(kNewOrder).Count()) << "statistics still count";
}

TEST(MonitorTest, RecordingAcrossThePhases) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(120000, 30000, 30000)));
  testing::internal::CaptureStdout();
  // 50 New-Orders in 30 s make 100.00 a minute; the Payment has no part in that rate.
  for (int i = 0; i < 50; i++) monitor.Recorder().RecordTransaction(kNewOrder, 1, 20, 2);
  monitor.Recorder().RecordTransaction(kPayment, 1, 20, 2);
  monitor.MeasurementPoint(30000);
  monitor.MeasurementPoint(30000);
  monitor.StartMeasurement(30000);
  monitor.Recorder().RecordTransaction(kDelivery, 0, 5, 0);
  const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());
  const std::vector<std::string> expected = {
      "Measurement point 0, time = 30.00, MQTh = 100.00",
      "Measurement point 1, time = 30.00, MQTh = 0.00",  // an interval of no length
      "Entering measurement interval ...",
  };
  EXPECT_EQ(expected, lines);
  // The ramp-up's statistics are wiped, its report point keeps its count.
  EXPECT_EQ(0u, monitor.Stats(kNewOrder).Count());
  EXPECT_EQ(0u, monitor.Stats(kPayment).Count());
  EXPECT_EQ(1u, monitor.Stats(kDelivery).Count());
  EXPECT_EQ(50u, monitor.Report(0).m_NewOrders);
  // A point starts where the one before it ended, even if that leaves it no length.
  EXPECT_EQ(30000u, monitor.Report(1).m_Start);
}

// The recording step: a transaction counts in the phase in which it ended
// and its think time in the one in which its wait ended, and the log marks
// measured exactly what the statistics count in the measurement interval.
TEST(MonitorTest, TransactionsCountWhereTheyEndedAndTheLogMarksThem) {
  ScratchDir dir("monitor-log");
  Config config = RunConfig(120000, 30000, 30000);
  config.m_TransactionLog = dir.File("transactions.jsonl");
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(config));
  // The path reaches the monitor through Init, so the log is opened after it, and before the first
  // transaction that should appear in it.
  ASSERT_TRUE(monitor.OpenTransactionLog());
  TransactionRecord payment;
  payment.m_Type = kPayment;
  // These two values show up in the printed failure as "Terminal 2 (thread 77)". The New-Orders
  // leave them at their defaults, which print as 0.
  payment.m_Warehouse = 2;
  payment.m_Thread = 77;
  payment.m_AmountCents = 1000;
  TransactionRecord newOrder;
  newOrder.m_Type = kNewOrder;
  newOrder.m_OrderLines = 5;
  TransactionRecord rolledBack = newOrder;
  rolledBack.m_RolledBack = true;
  testing::internal::CaptureStdout();
  // The ramp-up's last transactions; the Payment's think time ends in the
  // measurement interval.
  monitor.Recorder().TransactionEnded(payment, kOutcomeCommitted, 40, nullptr);
  monitor.Recorder().TransactionEnded(newOrder, kOutcomeFailed, 0, "SQL CODE = -913\ndeadlock\n");
  monitor.StartMeasurement(30000);
  // The 41 differs on purpose from the 40 handed over when the Payment ended: the log must show 40
  // and the statistics 41, which tells the two sources apart.
  monitor.Recorder().ThinkWaited(kPayment, 41);
  monitor.Recorder().TransactionEnded(newOrder, kOutcomeCommitted, 12, nullptr);
  monitor.Recorder().TransactionEnded(rolledBack, kOutcomeRolledBack, 13, nullptr);
  monitor.Recorder().TransactionEnded(payment, kOutcomeUnknown, 14, "SQL CODE = -902\nconnection lost\n");
  const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());

  const TransactionStats& payments = monitor.Stats(kPayment);
  const TransactionStats& newOrders = monitor.Stats(kNewOrder);
  EXPECT_EQ(0u, payments.Count()) << "ended in the ramp-up";
  EXPECT_EQ(1u, payments.ThinkCount());
  EXPECT_EQ(41u, payments.Think().Total());
  // The Payment whose commit is in doubt counts as failed and also as unknown, but not as
  // committed. The one commit of the whole run below is the Payment of the ramp-up, which Count
  // leaves out.
  EXPECT_EQ(1u, payments.Failed());
  EXPECT_EQ(1u, payments.RunCommitted());
  EXPECT_EQ(1u, payments.UnknownCommits());
  // The committed and the rolled-back New-Order both count as completed; only the first is a
  // commit.
  EXPECT_EQ(2u, newOrders.Count());
  EXPECT_EQ(0u, newOrders.ThinkCount());
  EXPECT_EQ(1u, newOrders.RolledBack());
  EXPECT_EQ(0u, newOrders.Failed()) << "failed in the ramp-up";
  EXPECT_EQ(1u, newOrders.RunCommitted());

  const std::vector<std::string> failures = {
      "Terminal 0 (thread 0) 'new order' transaction failure, SQL CODE = -913",
      "Terminal 2 (thread 77) 'payment' transaction failure, SQL CODE = -902"};
  std::vector<std::string> printed;
  // The rest of a failure's text goes to further lines, which this filter drops. The ramp-up's
  // failure is printed too, although the statistics no longer hold it.
  for (const std::string& line : lines)
    if (line.find("transaction failure") != std::string::npos) printed.push_back(line);
  EXPECT_EQ(failures, printed);

  std::ifstream log(config.m_TransactionLog);
  std::vector<std::string> marks;
  // The closing brace right after the last group requires "measured" to be the final key of the
  // line.
  const std::regex mark(
      "\"type\":\"([a-z ]+)\",\"outcome\":\"([a-z_]+)\".*\"think_ms\":([0-9]+).*"
      "\"measured\":(true|false)\\}");
  for (std::string line; std::getline(log, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, mark)) << line;
    marks.push_back(m.str(1) + " " + m.str(2) + " " + m.str(3) + " " + m.str(4));
  }
  // In order of ending: the first two ended before StartMeasurement and the other three after it.
  const std::vector<std::string> expected = {
      "payment committed 40 false", "new order failed 0 false", "new order committed 12 true",
      "new order rolled_back 13 true", "payment unknown 14 true"};
  EXPECT_EQ(expected, marks);
}

TEST(MonitorTest, WhatIsRecordedBetweenTheLastRampUpPointAndTheMeasurementCountsNowhere) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(120000, 30000, 30000)));
  testing::internal::CaptureStdout();
  monitor.MeasurementPoint(30000);
  // A terminal records just after the ramp-up's last point, before the
  // statistics start again.
  monitor.Recorder().RecordTransaction(kNewOrder, 0, 10, 0);
  // Discards the New-Order of the gap from the open point as well as from the statistics, and
  // moves that point's start from 30000 to 30001. Were it dropped from only one of them, tpmC and
  // the report would count different transactions.
  monitor.StartMeasurement(30001);
  monitor.Recorder().RecordTransaction(kNewOrder, 0, 10, 0);
  monitor.MeasurementPoint(60000);
  testing::internal::GetCapturedStdout();
  // tpmC counts the New-Orders of the measured points, the report their
  // statistics: the same transactions.
  EXPECT_EQ(1u, monitor.Stats(kNewOrder).Count());
  EXPECT_EQ(1u, monitor.Report(1).m_NewOrders);
  EXPECT_EQ(30001u, monitor.Report(1).m_Start);
}

// Only the part of a loss after the start of the measurement counts: from 25000 to 32000, with the
// start at 30000, that is 2000 ms. A loss wholly within the ramp-up adds nothing.
TEST(MonitorTest, TimeWithoutAnAttachmentCountsWithinTheMeasurementInterval) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(120000, 30000, 30000)));
  testing::internal::CaptureStdout();
  monitor.Recorder().RecordLostTime(1000, 5000);  // ramp-up only
  EXPECT_EQ(0u, monitor.LostMs());
  monitor.StartMeasurement(30000);
  static const struct {
    uint32_t m_Lost, m_Found;
    uint64_t m_Counted;
  } kCases[] = {
      {25000, 32000, 2000},  // from the ramp-up into the measurement interval
      {40000, 41500, 1500},
      {50000, 50000, 0},
  };
  uint64_t total = 0;
  for (const auto& c : kCases) {
    monitor.Recorder().RecordLostTime(c.m_Lost, c.m_Found);
    // LostMs is a running sum, so the cases build on each other: 2000, then 3500, then still 3500.
    total += c.m_Counted;
    EXPECT_EQ(total, monitor.LostMs()) << c.m_Lost;
  }
  testing::internal::GetCapturedStdout();
}

TEST(MonitorTest, NothingIsRecordedOnceStoppingButCommitsOfTheWholeRunCount) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(100, 0, 100)));
  testing::internal::CaptureStdout();
  monitor.Recorder().RecordTransaction(kPayment, 0, 10, 0);  // before the measurement interval
  // Returns once the run is over, with the monitor left in its stopping state; the records below
  // arrive as if from a terminal that finishes late.
  monitor.Run();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(monitor.IsStopping());
  monitor.Recorder().RecordTransaction(kNewOrder, 0, 10, 0);
  monitor.Recorder().RecordTransaction(kNewOrder, 0, 10, 0, true);
  monitor.Recorder().RecordFailure(kNewOrder);
  EXPECT_EQ(0u, monitor.Stats(kNewOrder).Count());
  EXPECT_EQ(0u, monitor.Stats(kNewOrder).Attempted());
  // Of the two late New-Orders the one flagged true is a rollback, so a single commit is left.
  // Statistics of the interval and commits of the whole run are thus kept apart.
  EXPECT_EQ(1u, monitor.Stats(kNewOrder).RunCommitted()) << "a rollback is no commit";
  EXPECT_EQ(1u, monitor.Stats(kPayment).RunCommitted()) << "ramp-up commits count";
  // Even with a ramp-up of 0 the measurement starts inside Run and wipes what was recorded before
  // it.
  EXPECT_EQ(0u, monitor.Stats(kPayment).Count());
}

// An attach that does not return (a server that accepts the connection and
// never answers holds the call for about 35 s) must not hold up the
// recording of the terminals that are working.
TEST(MonitorTest, AnAttachUnderWayHoldsUpNoRecording) {
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(RunConfig(100, 0, 100)));
  // Holding this lock stands for an attach under way. The recording runs on another thread, so it
  // would block if it took the same lock.
  monitor.AttachLock().Lock();
  std::future<void> recorded = std::async(std::launch::async, [&monitor] {
    monitor.Recorder().RecordTransaction(kPayment, 0, 10, 0);
    monitor.Recorder().RecordFailure(kPayment);
    monitor.Recorder().RecordReconnection();
  });
  const bool done = recorded.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released before the wait without a limit: a recording that did block on the lock could then
  // finish, and the test would fail on done instead of hanging.
  monitor.AttachLock().Unlock();
  recorded.wait();
  EXPECT_TRUE(done);
  EXPECT_EQ(1u, monitor.Stats(kPayment).RunCommitted());
}

// The share is taken over all types and over all attempts, rollbacks included. 95 + 4 + 1 makes
// 100 attempts, and one failure is exactly 1 %, which still passes; 94 + 4 + 2 gives 2 %, which
// does not.
TEST(MonitorTest, VerdictsAndExitStatuses) {
  static const struct {
    const char* m_Name;
    int m_Committed, m_RolledBack, m_Failed;
    bool m_Measured;
    RunVerdict m_Verdict;
    int m_Status;
    const char* m_Line;
  } kCases[] = {
      {"1 % failed", 95, 4, 1, true, kRunCompleted, 0, "Run verdict: completed"},
      {"over 1 % failed", 94, 4, 2, true, kRunTooManyFailures, 3,
       "Run verdict: too many failures (more than 1 % of those attempted)"},
      {"only failures", 0, 0, 3, true, kRunTooManyFailures, 3,
       "Run verdict: too many failures (more than 1 % of those attempted)"},
      {"nothing attempted", 0, 0, 0, true, kRunNothingMeasured, 4, "Run verdict: nothing measured"},
      {"never measured", 0, 0, 0, false, kRunNothingMeasured, 4, "Run verdict: nothing measured"},
  };
  for (const auto& c : kCases) {
    Monitor monitor;
    ASSERT_TRUE(monitor.Init(RunConfig(120000, 30000, 30000)));
    testing::internal::CaptureStdout();
    // In the last case the measurement never starts, which has to give the same verdict as one in
    // which nothing was attempted.
    if (c.m_Measured) monitor.StartMeasurement(1000);
    for (int i = 0; i < c.m_Committed; i++) monitor.Recorder().RecordTransaction(kPayment, 0, 5, 0);
    for (int i = 0; i < c.m_RolledBack; i++) monitor.Recorder().RecordTransaction(kNewOrder, 0, 5, 0, true);
    for (int i = 0; i < c.m_Failed; i++) monitor.Recorder().RecordFailure(kNewOrder);
    PrintFailures(monitor.Record(monitor.EndTime()));
    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.m_Verdict, monitor.Verdict()) << c.m_Name;
    EXPECT_EQ(c.m_Status, monitor.ExitStatus()) << c.m_Name;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.m_Line, lines.back()) << c.m_Name;
    char row[100];
    // The committed transactions are Payments, so the New-Order row holds only rollbacks and
    // failures. In the first case it reads 5 attempted, 1 failed and 4 rolled back.
    snprintf(row, sizeof(row), "new order\t%d\t%d\t%d\t0", c.m_RolledBack + c.m_Failed, c.m_Failed,
             c.m_RolledBack);
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), row)) << c.m_Name;
  }
}

TEST(MonitorTest, AStopRequestedBeforeTheRunStartsNoTerminalAndSaysSo) {
  Config config = RunConfig(60000, 0, 30000);
  config.m_TerminalCount = 3;
  config.m_Warehouses = 3;
  strcpy(config.m_Database, "/nonexistent/derozev.fdb");
  Monitor monitor;
  ASSERT_TRUE(monitor.Init(config));
  // Comes before Run, so the stop is already pending when the run would start its three terminals.
  monitor.RequestStop(SIGTERM);
  testing::internal::CaptureStdout();
  const uint32_t start = ElapsedMs();
  monitor.Run();
  const std::string output = testing::internal::GetCapturedStdout();
  // Without the stop the run would last its full 60 s. The unsigned difference stays right if the
  // clock wraps in between.
  EXPECT_LT(ElapsedMs() - start, 2000u) << "the run ends at once";
  // Requested before the run clock started: the stop reads the start.
  EXPECT_EQ(0u, output.find("Starting terminals ...\nTest run interrupted by SIGTERM at time "
                            "0.00.\nTest run ended, time 0.00.\n"))
      << output;
  // No terminal ran, so there is no audit to fail on the missing database.
  EXPECT_EQ(std::string::npos, output.find("\nAudit")) << output;
  EXPECT_EQ(std::string::npos, output.find("started ...")) << output;
  EXPECT_NE(std::string::npos, output.find("\nRun verdict: interrupted by SIGTERM\n")) << output;
  // 128 plus the signal's number, 15 for SIGTERM, as shells report a process ended by a signal.
  EXPECT_EQ(143, monitor.ExitStatus());
}

// Terminals take warehouses one after another from the start warehouse and go back to 1 after the
// last: three terminals on 10 warehouses, starting at 9, get 9, 10 and 1.
TEST(MonitorTest, HomeWarehousesAreDealtInTurn) {
  static const struct {
    int64_t m_Terminals;
    int64_t m_Warehouses;
    int64_t m_Start;
    std::vector<uint16_t> m_Homes;
    // Both 0 means no slice; the warehouses are then dealt from the whole range.
    int64_t m_First = 0;
    int64_t m_Last = 0;
  } kCases[] = {
      {4, 3, 1, {1, 2, 3, 1}},
      {5, 2, 2, {2, 1, 2, 1, 2}},
      {3, 10, 9, {9, 10, 1}},
      {2, 32767, 32767, {32767, 1}},
      // Slices: FIRST-LAST in turn, -W only the database's count.
      {5, 8, 0, {5, 6, 7, 8, 5}, 5, 8},
      {3, 8, 0, {2, 2, 2}, 2, 2},
  };
  for (const auto& c : kCases) {
    Config config = RunConfig(100, 0, 100);
    config.m_TerminalCount = c.m_Terminals;
    config.m_Warehouses = c.m_Warehouses;
    // A start of 0 marks the slice cases, which leave the configured default alone: the slice's
    // first warehouse is where dealing begins.
    if (c.m_Start != 0) config.m_StartWarehouse = c.m_Start;
    config.m_HomeFirst = c.m_First;
    config.m_HomeLast = c.m_Last;
    Monitor monitor;
    ASSERT_TRUE(monitor.Init(config));
    // A slice narrows only the homes; the count of warehouses stays that of the whole database.
    EXPECT_EQ(static_cast<uint32_t>(c.m_Warehouses), monitor.Warehouses());
    std::vector<uint16_t> homes;
    for (uint32_t i = 0; i < monitor.TerminalCount(); i++) homes.push_back(monitor.HomeWarehouse(i));
    EXPECT_EQ(c.m_Homes, homes) << c.m_Terminals << " on " << c.m_Warehouses;
  }
}

TEST(MonitorTest, InitRefusesUnusableSettingsWithOneLine) {
  // The interval of 0 is the one unusable setting here. The upper limit in the message is the
  // largest 32-bit number of milliseconds, 4294967295, in whole seconds.
  Config config = RunConfig(1000, 0, 0);
  Monitor monitor;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(monitor.Init(config));
  EXPECT_EQ("Settings refused: -i: the report interval must be 1 to 4294967 seconds\n",
            testing::internal::GetCapturedStdout());
  // After a refused Init, Run has to come back and mark the run as failed.
  monitor.Run();
  EXPECT_TRUE(monitor.RunFailed()) << "no run without a successful Init";
}

}  // namespace
