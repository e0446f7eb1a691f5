// MetricsEndpoint: the driver's --metrics endpoint. It serves the figures
// of a copy made at each measurement point (Statistics::ClosePoint hands the
// standing over in the point's own lock section) and once more at the end,
// formatted by MetricsText, from a MetricsServer (common/MetricsServer.h):
// a request never touches the statistics, the terminals never wait for it.
//
// Owned by the controller; Start, Point, End and Stop on its thread.
#ifndef TPCC_DRIVER_METRICS_ENDPOINT_H_
#define TPCC_DRIVER_METRICS_ENDPOINT_H_

#include <cstdint>
#include <string>

#include "common/MetricsServer.h"
#include "driver/observe/RunObserver.h"
#include "driver/output/MetricsText.h"
#include "driver/stats/Statistics.h"

class MetricsEndpoint {
 public:
  // Listens on address (--metrics as given, checked by ParseMetricsAddress);
  // pooled when the run's terminals share attachments. False with the reason
  // in *diag.
  bool Start(const std::string& address, bool pooled, Diag* diag);
  bool Running() const { return m_Server.Running(); }
  // HOST:PORT listened on, kept once stopped; empty before a Start.
  const std::string& Address() const { return m_Address; }

  // Point point was taken elapsedS after the start with MQTh mqth, the
  // statistics standing as given; observer's last reading goes with it.
  void Point(uint32_t point, double elapsedS, double mqth, const StatisticsStanding& standing,
             RunObserver* observer);
  // The run has ended and its terminals with it: the final figures. A run
  // stopped in its ramp-up keeps the ramp-up's last point's.
  void End(double elapsedS, const StatisticsStanding& standing, RunObserver* observer);
  void Stop() { m_Server.Stop(); }

 private:
  void Publish();

  MetricsServer m_Server;
  std::string m_Address;
  DriverMetrics m_Metrics;
};

#endif  // TPCC_DRIVER_METRICS_ENDPOINT_H_
