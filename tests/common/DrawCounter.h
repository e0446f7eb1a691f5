// Counts how many values a generator call drew from the calling thread's
// sequence, by stepping a copy of the sequence until it meets the state.
#ifndef TPCC_TESTS_COMMON_DRAW_COUNTER_H_
#define TPCC_TESTS_COMMON_DRAW_COUNTER_H_

#include <cstdint>

#include "common/Random.h"

// Seeds the thread with seed; Count() then tells the draws made since.
class DrawCounter {
 public:
  explicit DrawCounter(int32_t seed) : m_Seed(seed) { SeedRandom(seed); }

  // The number of draws between the seed and the current state, or -1 when
  // the state is not within limit draws of the seed.
  int Count(int limit = 100000) const {
    const int32_t now = RandomState();
    SeedRandom(m_Seed);
    int n = 0;
    while (RandomState() != now && n <= limit) {
      RandomLong();
      n++;
    }
    SeedRandom(now);
    return n <= limit ? n : -1;
  }

 private:
  int32_t m_Seed;
};

#endif  // TPCC_TESTS_COMMON_DRAW_COUNTER_H_
