// MetricsText: the driver's figures as the --metrics endpoint serves them
// (common/MetricsServer.h), in the Prometheus text exposition format or in
// OpenMetrics. Named as in the result file, with the format's units and
// suffixes:
//
//   derozev_phase{phase="ramp_up"|"measurement"|"ended"}  1 for the phase the run is in
//   derozev_elapsed_seconds, derozev_point, derozev_mqth (the last point's)
//   derozev_transactions_completed_total{type,phase}, ..._failed_total{type,phase}
//   derozev_response_time_seconds{type,phase} histogram (_bucket{le}, _sum, _count)
//   derozev_queue_wait_seconds{type,phase} histogram (pooled terminals only)
//   derozev_reconnections_total, derozev_terminal_time_lost_seconds_total
//   derozev_engine_* (markers and memory as they stand), derozev_point_engine_*,
//   derozev_point_cpu_*_ratio, derozev_point_disk_* (over the last point read)
//
// The per-type figures count in their phase: the ramp-up's stand still at
// its last point once the measurement interval has begun, the
// measurement's are the result's. Pure; any thread.
#ifndef TPCC_DRIVER_METRICS_TEXT_H_
#define TPCC_DRIVER_METRICS_TEXT_H_

#include <cstdint>
#include <string>

#include "driver/observe/RunObserver.h"
#include "driver/stats/Statistics.h"

struct DriverMetrics {
  const char* m_Phase = "ramp_up";  // "ramp_up", "measurement" or "ended"
  double m_ElapsedS = 0;
  bool m_HasPoint = false;  // a point has been taken: m_Point and m_Mqth hold
  uint32_t m_Point = 0;
  double m_Mqth = 0;
  bool m_Measured = false;  // m_Current is the measurement interval's
  StatisticsStanding m_Current;
  bool m_HasRampUp = false;  // m_RampUp holds the ramp-up's last point
  StatisticsStanding m_RampUp;
  bool m_Pooled = false;
  bool m_HasReadings = false;
  ObservedPoint m_Readings;
};

// The text; openMetrics for the OpenMetrics format (ending in "# EOF").
std::string DriverMetricsText(const DriverMetrics& metrics, bool openMetrics);

#endif  // TPCC_DRIVER_METRICS_TEXT_H_
