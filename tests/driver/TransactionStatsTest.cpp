/*
 * Fills a TransactionStats through its Add calls and reads the results back from its three
 * histograms and its counters. The first test follows times into their buckets and out again on
 * Reset; the second checks that Reset leaves the commit totals alone.
 */
#include "driver/stats/TransactionStats.h"

#include <gtest/gtest.h>

namespace {

TEST(TransactionStatsTest, AddRoutesTimesAndResetClearsThem) {
  TransactionStats stats;
  ASSERT_TRUE(stats.Init(10, 1000, 4, 400));
  EXPECT_EQ(0u, stats.Keying().ReportIntervals());
  EXPECT_EQ(0u, stats.Keying().Range());
  EXPECT_EQ(10u, stats.Response().ReportIntervals());
  EXPECT_EQ(1000u, stats.Response().Range());
  EXPECT_EQ(4u, stats.Think().ReportIntervals());
  EXPECT_EQ(400u, stats.Think().Range());

  stats.Add(1, 250);
  stats.Add(3, 950);
  stats.AddThink(150);
  stats.AddThink(50);
  stats.AddThink(70);  // think times are counted apart from their transactions
  EXPECT_EQ(2u, stats.Count());
  EXPECT_EQ(3u, stats.ThinkCount());
  EXPECT_EQ(4u, stats.Keying().Total());
  EXPECT_EQ(1200u, stats.Response().Total());
  // Ten intervals over 1000 give buckets 100 wide, so 250 falls in bucket 2 and 950 in bucket 9.
  EXPECT_EQ(1u, stats.Response().Bucket(2));
  EXPECT_EQ(1u, stats.Response().Bucket(9));
  EXPECT_EQ(270u, stats.Think().Total());
  EXPECT_EQ(1u, stats.Think().Bucket(1));
  EXPECT_EQ(2u, stats.Think().Bucket(0));

  stats.Reset();
  EXPECT_EQ(0u, stats.Count());
  EXPECT_EQ(0u, stats.ThinkCount());
  for (const Histogram* h : {&stats.Keying(), &stats.Response(), &stats.Think()}) {
    EXPECT_EQ(0u, h->Total());
    // An empty histogram reports 1000000 as its minimum, not 0, so a first time such as 7 can
    // lower it.
    EXPECT_EQ(1000000u, h->Min());
    EXPECT_EQ(0u, h->Max());
  }
  EXPECT_EQ(0u, stats.Response().Bucket(9));
  stats.Add(7, 7);
  EXPECT_EQ(7u, stats.Response().Min()) << "the minimum starts again after a reset";
}

TEST(TransactionStatsTest, TheWholeRunsCommitsOutliveAReset) {
  TransactionStats stats;
  ASSERT_TRUE(stats.Init(10, 1000, 4, 400));
  stats.AddCommitted();
  stats.AddCommitted();
  stats.AddUnknownCommit();
  stats.Reset();
  stats.AddCommitted();
  // Two before the reset and one after; the unknown commit is not among them.
  EXPECT_EQ(3u, stats.RunCommitted());
  EXPECT_EQ(1u, stats.UnknownCommits());
}

}  // namespace
