/*
 * Measures how far the latest throughput rates spread, decides from that whether they have
 * settled, and words the ramp-up's end. RateSettled builds on RateVariationPercent, whose -1 for
 * "cannot be compared" is also what RampUpLine tests for.
 */
#include "driver/run/RampUp.h"

#include <algorithm>
#include <cstdio>

double RateVariationPercent(const std::vector<double>& rates) {
  if (rates.size() < kSettledPoints) return -1;
  // The size check above must come first, or this would point before the beginning.
  const auto first = rates.end() - kSettledPoints;
  const auto [low, high] = std::minmax_element(first, rates.end());
  double sum = 0;
  for (auto it = first; it != rates.end(); ++it) sum += *it;
  const double mean = sum / kSettledPoints;
  if (mean <= 0) return -1;
  // Rates of 980, 1000 and 1020 give 40 / 1000, so 4 percent.
  return (*high - *low) / mean * 100;
}

bool RateSettled(const std::vector<double>& rates, double percent) {
  const double variation = RateVariationPercent(rates);
  // Without the first test, -1 would count as settled.
  return variation >= 0 && variation < percent;
}

const char* RampUpReasonKey(RampUpReason reason) {
  static const char* const kKeys[] = {"length", "settled", "limit", "stopped"};
  // The words must stay in the order of RampUpReason, whose value is the index.
  return kKeys[reason];
}

std::string RampUpLine(const RampUpEnd& end) {
  if (end.m_SettledPercent <= 0) return "";
  char variation[120];
  if (end.m_VariationPercent < 0)
    snprintf(variation, sizeof(variation), "fewer than %u points with New-Orders to compare",
             kSettledPoints);
  else
    snprintf(variation, sizeof(variation), "the last %u points' MQTh varied by %.2f %%",
             kSettledPoints, end.m_VariationPercent);
  char line[300];
  switch (end.m_Reason) {
    case kRampUpSettled:
      snprintf(line, sizeof(line),
               "Ramp-up ended at time %.2f after %u points, settled: %s, less than %g %%\n",
               end.m_TimeS, end.m_Points, variation, end.m_SettledPercent);
      break;
    case kRampUpStopped:
      snprintf(line, sizeof(line), "Ramp-up stopped at time %.2f after %u points, unsettled: %s\n",
               end.m_TimeS, end.m_Points, variation);
      break;
    default:
      snprintf(line, sizeof(line),
               "Ramp-up ended at time %.2f after %u points, at its longest (-r) and unsettled: "
               "%s, not less than %g %%\n",
               end.m_TimeS, end.m_Points, variation, end.m_SettledPercent);
      break;
  }
  return line;
}
