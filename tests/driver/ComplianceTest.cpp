/*
 * Checks how the figures of a run are judged against the TPC-C limits and how the judgement is
 * printed. Most tests start from one input that passes everything, change a figure or two and run
 * EvaluateCompliance, whose result holds one verdict per check, an overall verdict and whether the
 * run is reportable; ComplianceLines turns that result into the printed block. The last two tests
 * cover the step before: the 90th percentile taken from a histogram, and the input gathered from
 * the statistics and the Delivery totals. Because rows rely on everything else passing, a change
 * to the passing input touches nearly every expectation here.
 */
#include "driver/standard/Compliance.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A run that meets every limit: the deck's mix, fast responses, every
// Delivery on time, 12.5 tpmC per warehouse over two hours, set up as the
// standard asks: unpaced, ten terminals a warehouse, the keying and think
// times' means, New-Order at level 3.
ComplianceInput Passing() {
  ComplianceInput in;
  // In the order new order, payment, order status, delivery, stock level, as SetMix spells out. Of
  // 23000 in total, payment has 43.48 % and the last three 4.35 % each, just above their minimums
  // of 43 % and 4 %.
  const uint32_t counts[kTransactionTypes] = {10000, 10000, 1000, 1000, 1000};
  // Seconds, each the upper edge of a bucket, which is the value held against the limit.
  const double response[kTransactionTypes] = {0.3, 0.2, 0.1, 0.1, 1.0};
  for (int t = 0; t < kTransactionTypes; t++) {
    in.m_Counts[t] = counts[t];
    in.m_Response90[t] = response[t];
    // The middle of the same bucket is what the block prints: new order shows 0.250 s and is
    // judged on 0.300 s.
    in.m_Response90Middle[t] = response[t] - 0.05;  // buckets of 0.1 s
    // In milliseconds and exactly the required time, so the check passes with nothing to spare;
    // the rows below allow 1 ms less but not 10.
    in.m_KeyingMeanMs[t] = g_TransactionInfo[t].m_KeyingTime;
    in.m_ThinkMeanMs[t] = g_TransactionInfo[t].m_ThinkTime;
    // One think time per transaction. The count matters as much as the mean, because it sets how
    // far the mean may fall below its target.
    in.m_ThinkCounts[t] = counts[t];
  }
  in.m_Pace = 1;
  // Ten for each of the 100 warehouses set below; the check wants exactly ten, so the two numbers
  // change together.
  in.m_Terminals = 1000;
  // The name is the value shown in the block, and the flag beside it states the property the check
  // asks for. Nothing here derives one from the other, so a test that changes one has to change
  // both.
  in.m_NewOrderIsolation = "protected-items";
  in.m_NewOrderLevel3 = true;
  in.m_DeliveryIsolation = "protected-new-orders";
  in.m_DeliveryNoPhantom = true;
  // As many as the Delivery transactions counted above, so one late Delivery is 0.1 %.
  in.m_DeliveriesQueued = 1000;
  in.m_DeliveriesWithin80s = 1000;
  // 1250 over 100 warehouses is 12.5 each, below the maximum of 12.86.
  in.m_Tpmc = 1250;
  in.m_Warehouses = 100;
  // Exactly the shortest interval that counts as full, so any reduction makes it short.
  in.m_MeasurementMs = 120 * 60000;
  return in;
}

// Looks a check up by its printed name, which must match exactly.
ComplianceVerdict VerdictOf(const ComplianceResult& result, const std::string& name) {
  for (const ComplianceCheck& check : result.m_Checks)
    if (check.m_Name == name) return check.m_Verdict;
  // A name that is not found has to fail the test by itself. The value returned below is also what
  // many rows expect, so without this line a misspelled name in such a row would go unnoticed.
  ADD_FAILURE() << "no check " << name;
  return kComplianceFail;
}

// Replaces the counts only; percentiles, think times and Delivery totals stay as they were. The
// callers' counts add up to 1000, so 429 reads as 42.9 %. With a stock level count of 0 the
// passing percentile of 1.0 s is still in place, and the check must fail because of the count.
void SetMix(ComplianceInput* in, uint32_t no, uint32_t p, uint32_t os, uint32_t d, uint32_t sl) {
  const uint32_t counts[kTransactionTypes] = {no, p, os, d, sl};
  for (int t = 0; t < kTransactionTypes; t++) in->m_Counts[t] = counts[t];
}

// Limits are tried from both sides where the edge matters: 5.0 s passes and 5.1 s fails, 900 of
// 1000 Deliveries pass and 899 fail, 12.86 passes and 12.87 fails. Each row names the check it
// aims at and also states the overall outcome, which shows that one failed check is enough to fail
// the run.
TEST(ComplianceTest, EachLimitDecidesItsCheckAndTheVerdict) {
  // Stands for a percentile that cannot be known, the same value Percentile90Bound returns when it
  // lies beyond the histogram. It must count as a failure, not as missing data.
  const double unknown = std::numeric_limits<double>::infinity();
  const struct {
    const char* m_Case;
    std::function<void(ComplianceInput*)> m_Change;
    const char* m_Check;
    // The verdict of the named check alone. It can differ from the overall one: a short interval
    // is kComplianceShort here while the run as a whole still passes.
    ComplianceVerdict m_Verdict;
    ComplianceVerdict m_Overall;
    // True only in rows where the run passes overall and the interval is full; a pass over 20
    // minutes is not reportable.
    bool m_Reportable;
  } cases[] = {
      {"as it is", [](ComplianceInput*) {}, "tpmC per warehouse", kCompliancePass, kCompliancePass, true},
      {"new order at 5 s", [](ComplianceInput* in) { in->m_Response90[kNewOrder] = 5.0; },
       "new order 90th percentile response", kCompliancePass, kCompliancePass, true},
      {"new order above 5 s", [](ComplianceInput* in) { in->m_Response90[kNewOrder] = 5.1; },
       "new order 90th percentile response", kComplianceFail, kComplianceFail, false},
      {"payment beyond the histogram",
       [&](ComplianceInput* in) { in->m_Response90[kPayment] = unknown; },
       "payment 90th percentile response", kComplianceFail, kComplianceFail, false},
      {"order status above 5 s", [](ComplianceInput* in) { in->m_Response90[kOrderStatus] = 6; },
       "order status 90th percentile response", kComplianceFail, kComplianceFail, false},
      {"delivery queued in 5.2 s", [](ComplianceInput* in) { in->m_Response90[kDelivery] = 5.2; },
       "delivery 90th percentile queuing", kComplianceFail, kComplianceFail, false},
      {"stock level at 19.9 s", [](ComplianceInput* in) { in->m_Response90[kStockLevel] = 19.9; },
       "stock level 90th percentile response", kCompliancePass, kCompliancePass, true},
      {"stock level above 20 s", [](ComplianceInput* in) { in->m_Response90[kStockLevel] = 20.1; },
       "stock level 90th percentile response", kComplianceFail, kComplianceFail, false},
      {"no stock level at all", [](ComplianceInput* in) { SetMix(in, 451, 469, 40, 40, 0); },
       "stock level 90th percentile response", kComplianceFail, kComplianceFail, false},
      {"90 % of deliveries on time", [](ComplianceInput* in) { in->m_DeliveriesWithin80s = 900; },
       "deferred delivery completed within 80 s", kCompliancePass, kCompliancePass, true},
      {"89.9 % on time", [](ComplianceInput* in) { in->m_DeliveriesWithin80s = 899; },
       "deferred delivery completed within 80 s", kComplianceFail, kComplianceFail, false},
      {"no delivery queued",
       [](ComplianceInput* in) { in->m_DeliveriesQueued = in->m_DeliveriesWithin80s = 0; },
       "deferred delivery completed within 80 s", kComplianceFail, kComplianceFail, false},
      {"payment 43.0 %", [](ComplianceInput* in) { SetMix(in, 450, 430, 40, 40, 40); },
       "payment share of the mix", kCompliancePass, kCompliancePass, true},
      {"payment 42.9 %", [](ComplianceInput* in) { SetMix(in, 451, 429, 40, 40, 40); },
       "payment share of the mix", kComplianceFail, kComplianceFail, false},
      {"order status 3.9 %", [](ComplianceInput* in) { SetMix(in, 451, 430, 39, 40, 40); },
       "order status share of the mix", kComplianceFail, kComplianceFail, false},
      {"delivery 3.9 %", [](ComplianceInput* in) { SetMix(in, 451, 430, 40, 39, 40); },
       "delivery share of the mix", kComplianceFail, kComplianceFail, false},
      {"stock level 3.9 %", [](ComplianceInput* in) { SetMix(in, 451, 430, 40, 40, 39); },
       "stock level share of the mix", kComplianceFail, kComplianceFail, false},
      {"12.86 tpmC per warehouse", [](ComplianceInput* in) { in->m_Tpmc = 1286; },
       "tpmC per warehouse", kCompliancePass, kCompliancePass, true},
      {"12.87 tpmC per warehouse", [](ComplianceInput* in) { in->m_Tpmc = 1287; },
       "tpmC per warehouse", kComplianceFail, kComplianceFail, false},
      {"no warehouses", [](ComplianceInput* in) { in->m_Warehouses = 0; }, "tpmC per warehouse",
       kComplianceFail, kComplianceFail, false},
      {"20 minutes", [](ComplianceInput* in) { in->m_MeasurementMs = 20 * 60000; },
       "measurement interval", kComplianceShort, kCompliancePass, false},
      {"20 minutes and a failure",
       [](ComplianceInput* in) {
         in->m_MeasurementMs = 20 * 60000;
         // 20 tpmC per warehouse, above 12.86. The interval stays short, but a real failure next
         // to it makes the overall verdict FAIL.
         in->m_Tpmc = 2000;
       },
       "measurement interval", kComplianceShort, kComplianceFail, false},
      {"paced at 0.97", [](ComplianceInput* in) { in->m_Pace = 0.97; }, "pacing factor (--pace)",
       kComplianceFail, kComplianceFail, false},
      {"one terminal per warehouse", [](ComplianceInput* in) { in->m_Terminals = 100; },
       "terminals per warehouse", kComplianceFail, kComplianceFail, false},
      {"1001 terminals on 100 warehouses", [](ComplianceInput* in) { in->m_Terminals = 1001; },
       "terminals per warehouse", kComplianceFail, kComplianceFail, false},
      {"new order keyed 17.99 s", [](ComplianceInput* in) { in->m_KeyingMeanMs[kNewOrder] = 17990; },
       "new order mean keying time", kComplianceFail, kComplianceFail, false},
      {"payment keyed a ms short (the clock)",
       [](ComplianceInput* in) { in->m_KeyingMeanMs[kPayment] = 2999; },
       "payment mean keying time", kCompliancePass, kCompliancePass, true},
      // 1000 draws of mean 10 s: three standard errors are 0.949 s.
      {"order status thinking 0.90 of its mean",
       [](ComplianceInput* in) { in->m_ThinkMeanMs[kOrderStatus] = 9000; },
       "order status mean think time", kComplianceFail, kComplianceFail, false},
      {"order status thinking 0.96 of its mean",
       [](ComplianceInput* in) { in->m_ThinkMeanMs[kOrderStatus] = 9600; },
       "order status mean think time", kCompliancePass, kCompliancePass, true},
      {"no think time of stock level", [](ComplianceInput* in) { in->m_ThinkCounts[kStockLevel] = 0; },
       "stock level mean think time", kComplianceFail, kComplianceFail, false},
      // Four draws put the floor below zero: any mean would pass it.
      {"delivery thinking 0.011 s over 4 think times",
       [](ComplianceInput* in) {
         // The floor is the mean less three standard errors, 5 s - 3 * 5 s / sqrt(n). For n = 4
         // that is -2.5 s, which would let 11 ms pass, so too few think times fail whatever their
         // mean. The next rows find the edge: at 36 the three errors are exactly half the mean and
         // the check can pass, at 35 they are more than half and even a perfect mean fails.
         in->m_ThinkCounts[kDelivery] = 4;
         in->m_ThinkMeanMs[kDelivery] = 11;
       },
       "delivery mean think time", kComplianceFail, kComplianceFail, false},
      {"delivery thinking its mean over 35 think times",
       [](ComplianceInput* in) { in->m_ThinkCounts[kDelivery] = 35; },
       "delivery mean think time", kComplianceFail, kComplianceFail, false},
      {"delivery thinking its mean over 36 think times",
       [](ComplianceInput* in) { in->m_ThinkCounts[kDelivery] = 36; },
       "delivery mean think time", kCompliancePass, kCompliancePass, true},
      {"new order read committed",
       [](ComplianceInput* in) {
         in->m_NewOrderIsolation = "read-committed";
         in->m_NewOrderLevel3 = false;
       },
       "new order isolation", kComplianceFail, kComplianceFail, false},
      {"delivery read committed",
       [](ComplianceInput* in) {
         in->m_DeliveryIsolation = "read-committed";
         in->m_DeliveryNoPhantom = false;
       },
       "delivery isolation", kComplianceFail, kComplianceFail, false},
  };
  for (const auto& c : cases) {
    // A fresh input for every row, so that one row's change cannot reach the next.
    ComplianceInput in = Passing();
    c.m_Change(&in);
    const ComplianceResult result = EvaluateCompliance(in);
    EXPECT_EQ(c.m_Verdict, VerdictOf(result, c.m_Check)) << c.m_Case;
    EXPECT_EQ(c.m_Overall, result.m_Overall) << c.m_Case;
    EXPECT_EQ(c.m_Reportable, result.m_Reportable) << c.m_Case;
  }
}

// A type that never ran and one too slow for the histogram both arrive with an infinite
// percentile. The count of 0 tells them apart: the value column reads "no transactions" here and
// "unknown (beyond the histogram)" in BlockLines.
TEST(ComplianceTest, ATypeWithoutTransactionsSaysSo) {
  ComplianceInput in = Passing();
  SetMix(&in, 451, 469, 40, 40, 0);
  // What the report's percentile of an empty histogram gives.
  in.m_Response90[kStockLevel] = std::numeric_limits<double>::infinity();
  const std::vector<std::string> lines = ComplianceLines(EvaluateCompliance(in));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                   "stock level 90th percentile response\tno transactions\t<= 20 "
                                   "s\tFAIL"));
}

// Fixes the whole block: wording, tabs between the four columns, number formats and the order of
// the checks. The input has one failure and a short interval on purpose, so that PASS, FAIL and
// SHORT all appear.
TEST(ComplianceTest, BlockLines) {
  ComplianceInput in = Passing();
  in.m_MeasurementMs = 20 * 60000;
  in.m_Response90[kPayment] = std::numeric_limits<double>::infinity();
  // The last line counts one failed check although two are not PASS, since SHORT is not a failure.
  // The think time floors follow from the counts: 12 s - 3 * 12 s / sqrt(10000) = 11.640 s.
  const std::vector<std::string> expected = {
      "",
      "Compliance with the TPC-C limits",
      "Check\tValue\tLimit\tVerdict",
      "new order 90th percentile response\t0.250 s (judged on its bucket's upper edge, 0.300 s)\t<= 5 s\tPASS",
      "payment 90th percentile response\tunknown (beyond the histogram)\t<= 5 s\tFAIL",
      "order status 90th percentile response\t0.050 s (judged on its bucket's upper edge, 0.100 s)\t<= 5 s\tPASS",
      "delivery 90th percentile queuing\t0.050 s (judged on its bucket's upper edge, 0.100 s)\t<= 5 s\tPASS",
      "stock level 90th percentile response\t0.950 s (judged on its bucket's upper edge, 1.000 s)\t<= 20 s\tPASS",
      "deferred delivery completed within 80 s\t100.00 %\t>= 90 %\tPASS",
      "payment share of the mix\t43.48 %\t>= 43 %\tPASS",
      "order status share of the mix\t4.35 %\t>= 4 %\tPASS",
      "delivery share of the mix\t4.35 %\t>= 4 %\tPASS",
      "stock level share of the mix\t4.35 %\t>= 4 %\tPASS",
      "tpmC per warehouse\t12.50\t<= 12.86\tPASS",
      "pacing factor (--pace)\t1\t= 1\tPASS",
      "terminals per warehouse\t10.00\t= 10\tPASS",
      "new order mean keying time\t18.000 s\t>= 18 s\tPASS",
      "payment mean keying time\t3.000 s\t>= 3 s\tPASS",
      "order status mean keying time\t2.000 s\t>= 2 s\tPASS",
      "delivery mean keying time\t2.000 s\t>= 2 s\tPASS",
      "stock level mean keying time\t2.000 s\t>= 2 s\tPASS",
      "new order mean think time\t12.000 s of 10000\t>= 11.640 s (12 s less 3 standard errors)\tPASS",
      "payment mean think time\t12.000 s of 10000\t>= 11.640 s (12 s less 3 standard errors)\tPASS",
      "order status mean think time\t10.000 s of 1000\t>= 9.051 s (10 s less 3 standard errors)\tPASS",
      "delivery mean think time\t5.000 s of 1000\t>= 4.526 s (5 s less 3 standard errors)\tPASS",
      "stock level mean think time\t5.000 s of 1000\t>= 4.526 s (5 s less 3 standard errors)\tPASS",
      "new order isolation\tprotected-items\tlevel 3 (protected-items)\tPASS",
      "delivery isolation\tprotected-new-orders\tno phantom (protected-new-orders)\tPASS",
      "measurement interval\t20.0 min\t>= 120 min\tSHORT",
      "Compliance verdict: FAIL, 1 check failed",
  };
  EXPECT_EQ(expected, ComplianceLines(EvaluateCompliance(in)));

  // Repairs the payment figure but keeps the 20 minutes, which leaves the short interval as the
  // only shortcoming. The three verdict lines are checked on one input changed step by step, so
  // these statements depend on their order.
  in.m_Response90[kPayment] = 0.2;
  EXPECT_EQ(
      "Compliance verdict: PASS, not reportable: the measurement interval is shorter than 120 "
      "minutes",
      ComplianceLines(EvaluateCompliance(in)).back());
  in.m_MeasurementMs = 120 * 60000;
  EXPECT_EQ("Compliance verdict: PASS", ComplianceLines(EvaluateCompliance(in)).back());
}

// With 200 steps up to 20000 ms a bucket is 100 ms wide. Ten values from 300 to 399 share one
// bucket and give 0.4 s. 4950 lies in the bucket that ends at 5.0 s, but 5000 already opens the
// next and gives 5.1 s, so a response of exactly 5 s is judged as above the limit.
TEST(ComplianceTest, PercentileBoundIsTheUpperEdgeOfItsBucket) {
  const struct {
    // Milliseconds, while the bound below is in seconds.
    std::vector<uint32_t> m_Durations;
    double m_Bound;
  } cases[] = {
      {{300, 310, 320, 330, 340, 350, 360, 370, 380, 399}, 0.4},
      // Nine of ten in the first bucket do not reach beyond 90 %: the tenth decides.
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 4950}, 5.0},
      {{10, 10, 10, 10, 10, 10, 10, 10, 10, 5000}, 5.1},
      {{25000, 26000}, std::numeric_limits<double>::infinity()},
      {{}, std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    Histogram response;
    // ASSERT, because the values added next would mean nothing in a histogram that was not set up.
    ASSERT_TRUE(response.Init(200, 20000));
    for (uint32_t ms : c.m_Durations) response.Add(ms);
    EXPECT_DOUBLE_EQ(c.m_Bound,
                     Percentile90Bound(response, static_cast<uint32_t>(c.m_Durations.size())))
        << c.m_Durations.size();
  }
  Histogram none;
  // Zero steps is a valid setting that leaves no buckets to read, so even a single response of 100
  // ms has an unknown percentile.
  ASSERT_TRUE(none.Init(0, 20000));
  none.Add(100);
  EXPECT_TRUE(std::isinf(Percentile90Bound(none, 1)));
}

// Gives every type its own number and length of transactions, so figures copied from the wrong
// type would show.
TEST(ComplianceTest, InputComesFromTheStatisticsAndTheDeliveryTotals) {
  TransactionStats stats[kTransactionTypes];
  for (int t = 0; t < kTransactionTypes; t++) {
    // Buckets of 100 ms again. The extra 10 ms in the durations below moves each one clearly
    // inside a bucket: type 0 takes 1010 ms, which lies between 1.0 s and 1.1 s, hence the upper
    // edge t + 1.1 and the middle t + 1.05 expected further down.
    ASSERT_TRUE(stats[t].Init(200, 20000, 200, 20000));
    // Type t: t + 1 transactions of (t + 1) seconds each, keyed 2 s and
    // 4 s, thought 1 s and 5 s.
    for (int i = 0; i <= t; i++) stats[t].Add(i % 2 == 0 ? 2000 : 4000, 1000 * (t + 1) + 10);
    stats[t].AddThink(1000);
    stats[t].AddThink(5000);
  }
  DeliveryTotals deliveries;
  // The figures add up: 48 completed, 1 failed and 1 not completed make the 50 queued.
  deliveries.m_Queued = 50;
  deliveries.m_Completed = 48;
  deliveries.m_Within80s = 46;
  deliveries.m_Failed = 1;
  deliveries.m_NotCompleted = 1;
  const ComplianceInput in = MakeComplianceInput(stats, deliveries, 125.5, 10, 1200000);
  for (int t = 0; t < kTransactionTypes; t++) {
    EXPECT_EQ(static_cast<uint32_t>(t + 1), in.m_Counts[t]) << t;
    EXPECT_DOUBLE_EQ(t + 1.1, in.m_Response90[t]) << t;
    EXPECT_DOUBLE_EQ(t + 1.05, in.m_Response90Middle[t]) << t;
    // Even turns were keyed 2 s and odd ones 4 s; the integer divisions count them. For t = 2 that
    // is two of 2000 and one of 4000, a mean of 8000 / 3 ms.
    EXPECT_DOUBLE_EQ(t == 0 ? 2000 : (2000.0 * ((t + 2) / 2) + 4000.0 * ((t + 1) / 2)) / (t + 1),
                     in.m_KeyingMeanMs[t])
        << t;
    EXPECT_EQ(2u, in.m_ThinkCounts[t]) << t;
    EXPECT_DOUBLE_EQ(3000, in.m_ThinkMeanMs[t]) << t;
  }
  EXPECT_EQ(50u, in.m_DeliveriesQueued);
  EXPECT_EQ(46u, in.m_DeliveriesWithin80s);
  EXPECT_DOUBLE_EQ(125.5, in.m_Tpmc);
  EXPECT_EQ(10u, in.m_Warehouses);
  EXPECT_EQ(1200000u, in.m_MeasurementMs);
  // The percentage is taken of the queued Deliveries, 46 / 50 = 92.00 %, not of the 48 completed,
  // so those that failed or never finished count against the run.
  EXPECT_EQ("Deferred delivery: 50 queued, 48 completed, 46 within 80 s (92.00 %), 1 failed, 1 "
            "not completed",
            DeferredDeliveryLine(deliveries));
}

}  // namespace
