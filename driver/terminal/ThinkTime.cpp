#include "driver/terminal/ThinkTime.h"

#include <cmath>
#include <cstdio>

#include "common/Random.h"

namespace {

// The modulus of the Park-Miller generator: RandomLong lies in 1 .. kModulus - 1,
// so draw / kModulus lies in (0, 1) and its logarithm is finite.
constexpr double kModulus = 2147483647.0;

uint32_t Scaled(uint32_t ms, double pace) {
  return static_cast<uint32_t>(std::lround(ms * pace));
}

}  // namespace

bool CheckPace(double pace, Diag* diag) {
  // The negated form also refuses NaN.
  if (!(pace > 0.0 && pace <= 1.0)) {
    snprintf(diag->m_Text, sizeof(diag->m_Text),
             "Settings refused: --pace: the factor of keying and think times must be above 0 "
             "and at most 1\n");
    return false;
  }
  return true;
}

uint32_t KeyingTimeMs(TransactionType type, double pace) {
  return Scaled(g_TransactionInfo[type].m_KeyingTime, pace);
}

uint32_t ThinkTimeFromDraw(int32_t draw, uint32_t meanMs) {
  const double factor = -std::log(draw / kModulus);
  // Clause 5.2.5.4 truncates at ten times the mean.
  const double bounded = factor < 10.0 ? factor : 10.0;
  return static_cast<uint32_t>(std::lround(bounded * meanMs));
}

uint32_t DrawThinkTimeMs(TransactionType type, double pace) {
  return ThinkTimeFromDraw(RandomLong(), Scaled(g_TransactionInfo[type].m_ThinkTime, pace));
}
