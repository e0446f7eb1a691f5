/*
 * Takes one snapshot of a load's progress and renders it as metrics text. LoadFiguresNow copies
 * the row tally of the tables this load stores, and LoadMetricsText derives the totals, ratio and
 * time left from that copy alone. The same snapshot can thus be rendered in both formats with
 * equal numbers.
 */
#include "loader/LoadMetrics.h"

#include "common/MetricsWriter.h"
#include "loader/LoadResult.h"

LoadFigures LoadFiguresNow(const LoaderSettings& settings, uint64_t total, uint64_t elapsedMs) {
  LoadFigures figures;
  for (int t = 0; t < kLoadTables; t++) {
    figures.m_Stores[t] = LoadStoresTable(settings, t);
    figures.m_Rows[t] = figures.m_Stores[t] ? LoadTableRowsSoFar(t) : 0;
  }
  figures.m_Total = total;
  figures.m_ElapsedMs = elapsedMs;
  return figures;
}

std::string LoadMetricsText(const LoadFigures& figures, bool openMetrics) {
  MetricsWriter w(openMetrics);
  const uint64_t total = figures.m_Total;
  const uint64_t elapsedMs = figures.m_ElapsedMs;
  uint64_t rows = 0;
  w.Family("quarfill_rows_stored", "gauge", "Rows of each table stored so far.");
  for (int t = 0; t < kLoadTables; t++) {
    // A table outside the load gets no sample at all, rather than a 0 that would look like a
    // stalled one.
    if (!figures.m_Stores[t]) continue;
    const uint64_t stored = figures.m_Rows[t];
    rows += stored;
    w.Sample("quarfill_rows_stored", std::string("table=\"") + LoadTableProgressName(t) + "\"",
             static_cast<double>(stored));
  }
  // The order lines are an estimate: the whole is never below what is stored.
  const uint64_t whole = rows > total ? rows : total;
  w.Family("quarfill_rows_expected", "gauge", "Rows the whole load stores (estimated).");
  w.Sample("quarfill_rows_expected", "", static_cast<double>(whole));
  w.Family("quarfill_stored_ratio", "gauge", "Share of the load's rows stored.");
  w.Sample("quarfill_stored_ratio", "", whole == 0 ? 1.0 : static_cast<double>(rows) / whole);
  w.Family("quarfill_elapsed_seconds", "gauge", "Seconds since the load started.");
  w.Sample("quarfill_elapsed_seconds", "", elapsedMs / 1000.0);
  // Without a row or any elapsed time there is no rate, so the family is left out.
  if (rows > 0 && elapsedMs > 0) {
    w.Family("quarfill_left_seconds", "gauge",
             "Time the load still takes at its average rate so far.");
    // 250,000 of 1,000,000 rows in 50 s leave 750,000 * 50 / 250,000 = 150 s. The unsigned
    // difference cannot wrap, because whole is at least rows.
    w.Sample("quarfill_left_seconds", "", (whole - rows) * (elapsedMs / 1000.0) / rows);
  }
  return w.Take();
}
