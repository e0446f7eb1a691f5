// MetricsWriter: builds a text in the Prometheus text exposition format or in
// OpenMetrics (common/MetricsServer.h serves both), family by family: the
// family's HELP and TYPE lines, then its samples. A counter's name ends in
// _total, which the OpenMetrics family's name leaves out; an OpenMetrics
// text ends in "# EOF". Numbers as both formats read them, bucket bounds in
// the canonical form OpenMetrics asks for ("0.001", "1.0").
#ifndef TPCC_COMMON_METRICS_WRITER_H_
#define TPCC_COMMON_METRICS_WRITER_H_

#include <cstdint>
#include <string>

class MetricsWriter {
 public:
  explicit MetricsWriter(bool openMetrics) : m_Open(openMetrics) {}

  // type: "counter", "gauge" or "histogram".
  void Family(const std::string& name, const char* type, const char* help);
  // labels: name="value" pairs joined by commas, or empty.
  void Sample(const std::string& name, const std::string& labels, double value);
  // A histogram's samples: atOrBelow[i] values at or below boundsUs[i]
  // (microseconds, shown in seconds), then +Inf (count), _sum and _count.
  void Histogram(const std::string& name, const std::string& labels, const uint64_t* boundsUs,
                 const uint64_t* atOrBelow, int buckets, uint64_t count, double sumSeconds);
  // The text written.
  std::string Take();

 private:
  bool m_Open;
  std::string m_Text;
};

#endif  // TPCC_COMMON_METRICS_WRITER_H_
