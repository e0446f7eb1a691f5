#include "common/Random.h"

namespace {
thread_local int32_t t_State = 0;
}

void SeedRandom(int32_t seed) {
  // The absolute value of INT32_MIN does not fit; it never reaches here in practice,
  // and its wrapped value is as good a state as any.
  t_State = seed < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(seed)) : seed;
}

int32_t RandomLong() {
  // Schrage's method: 16807 * s mod (2^31 - 1) without overflowing 32 bits.
  const int32_t s = t_State;
  const int32_t hi = s / 127773;
  const int32_t lo = s % 127773;
  const int32_t t = lo * 16807 - hi * 2836;
  t_State = t > 0 ? t : t + 2147483647;
  return t_State;
}

int32_t RandomNumber(int32_t min, int32_t max) {
  if (min == max) return min;
  const int32_t u = static_cast<int32_t>(static_cast<uint32_t>(max) + 1u);
  if (u <= min) return u;
  return min + RandomLong() % (u - min);
}

int32_t NURand(int32_t A, int32_t x, int32_t y, int32_t C) {
  const int32_t e = RandomNumber(0, A);
  const int32_t f = RandomNumber(x, y);
  return (((e | f) + C) % (y - x + 1)) + x;
}

int32_t RandomState() { return t_State; }
