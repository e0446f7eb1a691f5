/*
 * Turns one DriverMetrics record into the complete text of a scrape. DriverMetricsText writes the
 * run-wide families itself and leaves the per-type families to TypeFamilies and the engine and
 * machine figures to Readings; all of them append to one MetricsWriter, which knows the format
 * asked for and gives up the text at the end. Figures that are not known are left out with their
 * family, so that a reader never takes a missing reading for a zero. Stored microseconds,
 * milliseconds and percentages become seconds and ratios on the way.
 */
#include "driver/output/MetricsText.h"

#include <cstdio>
#include <cstring>

#include "common/MetricsWriter.h"

namespace {

// Indexed by transaction type number, like m_Completed, m_Failed and the histograms of a standing;
// another order would put figures under the wrong type.
const char* const kTypeKeys[kTransactionTypes] = {"new_order", "payment", "order_status",
                                                  "delivery", "stock_level"};

// Only the sum is converted here: 2500000 us is written as 2.5 s.
void WriteHistogram(MetricsWriter* w, const std::string& name, const std::string& labels,
                    const StandingHistogram& h) {
  w->Histogram(name, labels, g_StandingBucketUs, h.m_AtOrBelow, kStandingBuckets, h.m_Count,
               h.m_SumUs / 1e6);
}

// Type 0 in the ramp-up gives type="new_order",phase="ramp_up". Both values are fixed words from
// this file, so nothing in them needs escaping.
std::string Labels(int type, const char* phase) {
  return std::string("type=\"") + kTypeKeys[type] + "\",phase=\"" + phase + "\"";
}

// The per-type families over the phases that have figures.
void TypeFamilies(const DriverMetrics& m, MetricsWriter* w) {
  struct Phase {
    const StatisticsStanding* m_Standing;
    const char* m_Name;
  };
  // During the ramp-up there is one entry, m_Current as ramp_up. Once measuring there are two when
  // a ramp-up point was kept, the frozen standing first. A record with m_HasRampUp set but
  // m_Measured not would give the same labels twice, so the two flags have to be set together.
  Phase phases[2];
  int count = 0;
  if (m.m_HasRampUp) phases[count++] = {&m.m_RampUp, "ramp_up"};
  phases[count++] = {&m.m_Current, m.m_Measured ? "measurement" : "ramp_up"};
  w->Family("derozev_transactions_completed_total", "counter",
            "Transactions completed, per type, in the ramp-up and in the measurement interval.");
  // The phases are gone through again for each family, rather than once around them, because the
  // text format wants a family's samples together in one group.
  for (int p = 0; p < count; p++)
    for (int t = 0; t < kTransactionTypes; t++)
      w->Sample("derozev_transactions_completed_total", Labels(t, phases[p].m_Name),
                static_cast<double>(phases[p].m_Standing->m_Completed[t]));
  w->Family("derozev_transactions_failed_total", "counter",
            "Transactions failed, per type, in the ramp-up and in the measurement interval.");
  for (int p = 0; p < count; p++)
    for (int t = 0; t < kTransactionTypes; t++)
      w->Sample("derozev_transactions_failed_total", Labels(t, phases[p].m_Name),
                static_cast<double>(phases[p].m_Standing->m_Failed[t]));
  w->Family("derozev_response_time_seconds", "histogram",
            "Response times of the completed transactions, per type.");
  for (int p = 0; p < count; p++)
    for (int t = 0; t < kTransactionTypes; t++)
      WriteHistogram(w, "derozev_response_time_seconds", Labels(t, phases[p].m_Name),
                   phases[p].m_Standing->m_Response[t]);
  // Without a pool no terminal waits for an attachment, so the family is left out instead of
  // showing empty histograms.
  if (!m.m_Pooled) return;
  w->Family("derozev_queue_wait_seconds", "histogram",
            "Waits of the pooled terminals' transactions for an attachment, per type.");
  for (int p = 0; p < count; p++)
    for (int t = 0; t < kTransactionTypes; t++)
      WriteHistogram(w, "derozev_queue_wait_seconds", Labels(t, phases[p].m_Name),
                   phases[p].m_Standing->m_QueueWait[t]);
}

void Readings(const ObservedPoint& o, MetricsWriter* w) {
  w->Family("derozev_readings_point", "gauge", "The point the engine and machine readings are of.");
  // Tells a reader how far the readings lag: with derozev_point at 12 and this at 11, the figures
  // below belong to point 11.
  w->Sample("derozev_readings_point", "", o.m_Point);
  if (o.m_EngineKnown) {
    const EngineReading& e = o.m_Engine;
    // The values are integers, the two gaps being worked out here: with the oldest interesting at
    // 100 and the oldest snapshot at 150, the sweep gap is 50.
    const struct {
      const char* m_Name;
      int64_t m_Value;
      const char* m_Help;
    } engine[] = {
        {"derozev_engine_oldest_interesting", e.m_Oit, "Oldest interesting transaction."},
        {"derozev_engine_oldest_active", e.m_Oat, "Oldest active transaction."},
        {"derozev_engine_oldest_snapshot", e.m_Ost, "Oldest snapshot."},
        {"derozev_engine_next_transaction", e.m_Next, "Next transaction."},
        {"derozev_engine_sweep_gap", e.m_Ost - e.m_Oit, "Oldest snapshot minus oldest interesting."},
        {"derozev_engine_active_gap", e.m_Next - e.m_Oat, "Next minus oldest active."},
        {"derozev_engine_memory_used_bytes", e.m_MemoryUsed, "The database's memory in use."},
        {"derozev_point_engine_page_reads", e.m_PageReads, "Page reads over the point."},
        {"derozev_point_engine_page_writes", e.m_PageWrites, "Page writes over the point."},
        {"derozev_point_engine_page_fetches", e.m_PageFetches, "Page fetches over the point."},
        {"derozev_point_engine_page_marks", e.m_PageMarks, "Page marks over the point."},
        {"derozev_point_engine_record_inserts", e.m_Inserts, "Record inserts over the point."},
        {"derozev_point_engine_record_updates", e.m_Updates, "Record updates over the point."},
        {"derozev_point_engine_record_deletes", e.m_Deletes, "Record deletes over the point."},
        {"derozev_point_engine_record_backouts", e.m_Backouts, "Record backouts over the point."},
        {"derozev_point_engine_record_purges", e.m_Purges, "Record purges over the point."},
        {"derozev_point_engine_record_expunges", e.m_Expunges, "Record expunges over the point."},
    };
    for (const auto& figure : engine) {
      // A gauge even for reads and writes: the figure is the growth over one point and may be
      // lower at the next, which a counter may not.
      w->Family(figure.m_Name, "gauge", figure.m_Help);
      w->Sample(figure.m_Name, "", static_cast<double>(figure.m_Value));
    }
    w->Family("derozev_point_engine_reading_seconds", "gauge", "What the engine reading took.");
    w->Sample("derozev_point_engine_reading_seconds", "", o.m_ReadingMs / 1000.0);
  }
  // The processor and disk figures have known flags of their own, so they are still served when
  // the engine reading failed.
  const HostInterval& h = o.m_Host;
  if (h.m_CpuKnown) {
    const struct {
      const char* m_Name;
      double m_Percent;
    } cpu[] = {{"derozev_point_cpu_user_ratio", h.m_UserPercent},
               {"derozev_point_cpu_system_ratio", h.m_SystemPercent},
               {"derozev_point_cpu_iowait_ratio", h.m_IoWaitPercent},
               {"derozev_point_cpu_steal_ratio", h.m_StealPercent}};
    for (const auto& share : cpu) {
      w->Family(share.m_Name, "gauge", "Share of the driver machine's processor time over the point.");
      // A percentage of 12.5 is served as 0.125, as the name's ratio suffix promises.
      w->Sample(share.m_Name, "", share.m_Percent / 100.0);
    }
  }
  if (h.m_DiskKnown) {
    const struct {
      const char* m_Name;
      uint64_t m_Value;
    } disk[] = {{"derozev_point_disk_reads", h.m_DiskReads},
                {"derozev_point_disk_writes", h.m_DiskWrites},
                {"derozev_point_disk_read_bytes", h.m_DiskReadBytes},
                {"derozev_point_disk_written_bytes", h.m_DiskWrittenBytes}};
    for (const auto& figure : disk) {
      w->Family(figure.m_Name, "gauge", "The database disk's figure over the point.");
      w->Sample(figure.m_Name, "", static_cast<double>(figure.m_Value));
    }
  }
}

}  // namespace

std::string DriverMetricsText(const DriverMetrics& m, bool openMetrics) {
  MetricsWriter w(openMetrics);
  w.Family("derozev_phase", "gauge", "1 for the phase the run is in.");
  // The three phases are written each time, so that a series drops to 0 when its phase is over
  // instead of vanishing. The names are compared by content, since m_Phase points to a text set in
  // another file.
  for (const char* phase : {"ramp_up", "measurement", "ended"})
    w.Sample("derozev_phase", std::string("phase=\"") + phase + "\"",
             strcmp(phase, m.m_Phase) == 0 ? 1 : 0);
  w.Family("derozev_elapsed_seconds", "gauge", "Seconds since the run started.");
  w.Sample("derozev_elapsed_seconds", "", m.m_ElapsedS);
  // Before the first point there is no rate to show, and a 0 would read as a stalled run.
  if (m.m_HasPoint) {
    w.Family("derozev_point", "gauge", "The last measurement point taken.");
    w.Sample("derozev_point", "", m.m_Point);
    w.Family("derozev_mqth", "gauge", "New-Orders per minute over the last point (MQTh).");
    w.Sample("derozev_mqth", "", m.m_Mqth);
  }
  TypeFamilies(m, &w);
  w.Family("derozev_reconnections_total", "counter",
           "Terminals that attached again after losing the database.");
  w.Sample("derozev_reconnections_total", "", static_cast<double>(m.m_Current.m_Reconnections));
  w.Family("derozev_terminal_time_lost_seconds_total", "counter",
           "Terminal time without an attachment in the measurement interval.");
  w.Sample("derozev_terminal_time_lost_seconds_total", "", m.m_Current.m_LostMs / 1000.0);
  if (m.m_HasReadings) Readings(m.m_Readings, &w);
  return w.Take();
}
