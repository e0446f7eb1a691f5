/*
 * Keeps a single record of the run's figures, changes it at each event and renders it anew into
 * both text formats, which the server then holds ready. Start has to succeed first: until the
 * server runs, Point and End return without touching the record.
 */
#include "driver/output/MetricsEndpoint.h"

bool MetricsEndpoint::Start(const std::string& address, bool pooled, Diag* diag) {
  MetricsAddress where;
  if (!ParseMetricsAddress(address, &where)) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "%s is not HOST:PORT\n", address.c_str());
    return false;
  }
  // A fresh record, so that the text published below, before any point, carries nothing of an
  // earlier Start.
  m_Metrics = DriverMetrics();
  m_Metrics.m_Pooled = pooled;
  if (!m_Server.Start(where, diag)) return false;
  m_Address = m_Server.Address();
  Publish();
  return true;
}

void MetricsEndpoint::Point(uint32_t point, double elapsedS, double mqth,
                            const StatisticsStanding& standing, RunObserver* observer) {
  if (!Running()) return;
  // The ramp-up's figures stand still at its last point from the first
  // point of the measurement interval on.
  if (standing.m_Measuring && !m_Metrics.m_Measured && m_Metrics.m_HasPoint) {
    m_Metrics.m_RampUp = m_Metrics.m_Current;
    m_Metrics.m_HasRampUp = true;
  }
  m_Metrics.m_Phase = standing.m_Measuring ? "measurement" : "ramp_up";
  m_Metrics.m_Measured = standing.m_Measuring;
  m_Metrics.m_Current = standing;
  m_Metrics.m_ElapsedS = elapsedS;
  m_Metrics.m_HasPoint = true;
  m_Metrics.m_Point = point;
  m_Metrics.m_Mqth = mqth;
  // The observer reads on its own thread, so this may be the reading of an earlier point.
  m_Metrics.m_HasReadings = observer->LastPoint(&m_Metrics.m_Readings);
  Publish();
}

void MetricsEndpoint::End(double elapsedS, const StatisticsStanding& standing,
                          RunObserver* observer) {
  if (!Running()) return;
  m_Metrics.m_Phase = "ended";
  m_Metrics.m_ElapsedS = elapsedS;
  if (standing.m_Measuring) {
    // Reached when the interval began but no point closed in it: the ramp-up is set aside here,
    // before m_Current is overwritten.
    if (!m_Metrics.m_Measured && m_Metrics.m_HasPoint) {
      m_Metrics.m_RampUp = m_Metrics.m_Current;
      m_Metrics.m_HasRampUp = true;
    }
    m_Metrics.m_Measured = true;
    m_Metrics.m_Current = standing;
  } else {
    // The ramp-up's figures were discarded; its counters must not go back.
    m_Metrics.m_Current.m_Reconnections = standing.m_Reconnections;
  }
  m_Metrics.m_HasReadings = observer->LastPoint(&m_Metrics.m_Readings);
  Publish();
}

void MetricsEndpoint::Publish() {
  m_Server.Publish(DriverMetricsText(m_Metrics, false), DriverMetricsText(m_Metrics, true));
}
