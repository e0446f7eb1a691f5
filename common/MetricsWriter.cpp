/*
 * Appends metric lines to one growing string, which Take hands over at the end. Histogram goes
 * through Sample for its lines, and m_Open switches the few places where the two formats differ.
 * Families appear in call order, so Family comes before its samples.
 */
#include "common/MetricsWriter.h"

#include <cstdio>
#include <cstring>

namespace {

std::string Number(double value) {
  char text[40];
  snprintf(text, sizeof(text), "%.15g", value);
  return text;
}

std::string Bound(double value) {
  char text[40];
  snprintf(text, sizeof(text), "%g", value);
  std::string bound = text;
  // 1000000 us gives "1" and becomes "1.0"; 1000 us gives "0.001" and 10 us "1e-05", both left
  // alone.
  if (bound.find_first_of(".e") == std::string::npos) bound += ".0";
  return bound;
}

}  // namespace

void MetricsWriter::Family(const std::string& name, const char* type, const char* help) {
  std::string family = name;
  // Cuts the last six characters without looking at them, so a counter's name has to end in
  // _total; its samples keep the full name.
  if (m_Open && strcmp(type, "counter") == 0) family.resize(family.size() - strlen("_total"));
  m_Text += "# HELP " + family + " " + help + "\n";
  m_Text += "# TYPE " + family + " " + type + "\n";
}

void MetricsWriter::Sample(const std::string& name, const std::string& labels, double value) {
  m_Text += name;
  if (!labels.empty()) m_Text += "{" + labels + "}";
  m_Text += " " + Number(value) + "\n";
}

void MetricsWriter::Histogram(const std::string& name, const std::string& labels,
                              const uint64_t* boundsUs, const uint64_t* atOrBelow, int buckets,
                              uint64_t count, double sumSeconds) {
  const std::string comma = labels.empty() ? "" : labels + ",";
  // The counts are written as given, so the caller must pass them already cumulative.
  for (int b = 0; b < buckets; b++)
    Sample(name + "_bucket", comma + "le=\"" + Bound(boundsUs[b] / 1e6) + "\"",
           static_cast<double>(atOrBelow[b]));
  Sample(name + "_bucket", comma + "le=\"+Inf\"", static_cast<double>(count));
  Sample(name + "_sum", labels, sumSeconds);
  Sample(name + "_count", labels, static_cast<double>(count));
}

std::string MetricsWriter::Take() {
  // The end mark goes into m_Text itself, so call Take once, after the last family.
  if (m_Open) m_Text += "# EOF\n";
  return m_Text;
}
