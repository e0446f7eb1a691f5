// Per-thread Park-Miller "minimal standard" generator and the NURand function
// of the TPC-C standard (clause 2.1.6).
//
// Every thread has its own state, which starts at 0 and is set by SeedRandom.
// No call reads or writes another thread's state, so no lock is needed. The
// loader's data is reproducible only because every draw happens exactly as
// documented here, including the cases that draw nothing.
//
// The draws are inline: the loader makes hundreds of millions of them, and
// with constant bounds the compiler turns the reduction into a multiply.
#ifndef TPCC_COMMON_RANDOM_H_
#define TPCC_COMMON_RANDOM_H_

#include <cstdint>

// The calling thread's state; only the functions below touch it.
inline thread_local int32_t t_RandomState = 0;

// One step of the generator: 16807 * state mod (2^31 - 1), where a result
// of 0 (from the states 0 and 2^31 - 1, both fixed points) reads 2^31 - 1.
inline int32_t NextRandomState(int32_t state) {
  const uint32_t kModulus = 2147483647u;
  if (state < 0) {
    // Only a seed of INT32_MIN, whose absolute value does not fit, gets here;
    // Schrage's method keeps the value it has always given.
    const int32_t t = (state % 127773) * 16807 - (state / 127773) * 2836;
    return t > 0 ? t : t + 2147483647;
  }
  // 2^31 = 1 (mod 2^31 - 1): folding the high bits onto the low ones reduces
  // the product (below 2^46) to under 2^31 + 2^15, then one subtraction.
  const uint64_t product = static_cast<uint64_t>(state) * 16807u;
  uint32_t r = static_cast<uint32_t>((product & kModulus) + (product >> 31));
  if (r >= kModulus) r -= kModulus;
  return r == 0 ? static_cast<int32_t>(kModulus) : static_cast<int32_t>(r);
}

// Sets the calling thread's state; a negative seed counts as its absolute value.
void SeedRandom(int32_t seed);

// Advances the calling thread's state and returns it (1 to 2147483647).
inline int32_t RandomLong() {
  t_RandomState = NextRandomState(t_RandomState);
  return t_RandomState;
}

// Returns min + RandomLong() mod (max - min + 1), drawing one value.
// min == max returns min and max < min returns max + 1; neither draws.
inline int32_t RandomNumber(int32_t min, int32_t max) {
  if (min == max) return min;
  const int32_t u = static_cast<int32_t>(static_cast<uint32_t>(max) + 1u);
  if (u <= min) return u;
  return min + RandomLong() % (u - min);
}

// count draws of RandomNumber(0, size - 1), in order, each written to out as
// the character of alphabet it selects; size is at least 2. The state stays
// in a register for the whole run, which the stores to out would not allow
// with count calls of RandomNumber.
inline void RandomCharacters(const char* alphabet, int32_t size, int count, char* out) {
  int32_t state = t_RandomState;
  for (int i = 0; i < count; i++) {
    state = NextRandomState(state);
    out[i] = alphabet[state % size];
  }
  t_RandomState = state;
}

// Non-uniform random number: draws RandomNumber(0, A) then RandomNumber(x, y)
// and returns (((e | f) + C) mod (y - x + 1)) + x.
int32_t NURand(int32_t A, int32_t x, int32_t y, int32_t C);

// The calling thread's current state, for tests that check the draw order.
int32_t RandomState();

#endif  // TPCC_COMMON_RANDOM_H_
