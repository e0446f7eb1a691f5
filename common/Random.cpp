#include "common/Random.h"

void SeedRandom(int32_t seed) {
  // The absolute value of INT32_MIN does not fit; it never reaches here in practice,
  // and its wrapped value is as good a state as any.
  t_RandomState = seed < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(seed)) : seed;
}

int32_t NURand(int32_t A, int32_t x, int32_t y, int32_t C) {
  const int32_t e = RandomNumber(0, A);
  const int32_t f = RandomNumber(x, y);
  return (((e | f) + C) % (y - x + 1)) + x;
}

int32_t RandomState() { return t_RandomState; }
