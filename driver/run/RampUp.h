// How a run's ramp-up ends. By default it lasts -r. With a settled ramp-up
// (--settled-rampup=PERCENT) it ends at the first measurement point at which
// the MQTh of the last kSettledPoints points, taken together, vary by less
// than PERCENT: (maximum - minimum) / mean below PERCENT / 100, the mean
// above zero. -r is then the longest it may take.
//
// Plain values and pure functions; the controller keeps a RampUpEnd and
// fills it when its ramp-up ends.
#ifndef TPCC_DRIVER_RUN_RAMP_UP_H_
#define TPCC_DRIVER_RUN_RAMP_UP_H_

#include <cstdint>
#include <string>
#include <vector>

// Points that must agree before a ramp-up counts as settled.
constexpr uint32_t kSettledPoints = 3;

enum RampUpReason {
  kRampUpLength,   // lasted -r, no settled ramp-up asked for
  kRampUpSettled,  // the rate settled before -r
  kRampUpLimit,    // a settled ramp-up reached -r unsettled
  kRampUpStopped,  // the run was stopped in its ramp-up
};

struct RampUpEnd {
  RampUpReason m_Reason = kRampUpLength;
  double m_TimeS = 0;              // since the run started
  uint32_t m_Points = 0;           // ramp-up points taken
  double m_SettledPercent = 0;     // the asked share; 0 without --settled-rampup
  double m_VariationPercent = -1;  // of the last kSettledPoints points; -1 with fewer
};

// (maximum - minimum) / mean of the last kSettledPoints rates, in percent;
// -1 when there are fewer rates or their mean is not above zero.
double RateVariationPercent(const std::vector<double>& rates);

// True when the last kSettledPoints rates vary by less than percent.
bool RateSettled(const std::vector<double>& rates, double percent);

// The reason's word in result documents: "length", "settled", "limit", "stopped".
const char* RampUpReasonKey(RampUpReason reason);

// The console line that says when and why a settled ramp-up ended, ending
// in a line feed; empty without --settled-rampup.
std::string RampUpLine(const RampUpEnd& end);

#endif  // TPCC_DRIVER_RUN_RAMP_UP_H_
