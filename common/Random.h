// Per-thread Park-Miller "minimal standard" generator and the NURand function
// of the TPC-C standard (clause 2.1.6).
//
// Every thread has its own state, which starts at 0 and is set by SeedRandom.
// No call reads or writes another thread's state, so no lock is needed. The
// loader's data is reproducible only because every draw happens exactly as
// documented here, including the cases that draw nothing.
#ifndef TPCC_COMMON_RANDOM_H_
#define TPCC_COMMON_RANDOM_H_

#include <cstdint>

// Sets the calling thread's state; a negative seed counts as its absolute value.
void SeedRandom(int32_t seed);

// Advances the calling thread's state and returns it (1 to 2147483647).
int32_t RandomLong();

// Returns min + RandomLong() mod (max - min + 1), drawing one value.
// min == max returns min and max < min returns max + 1; neither draws.
int32_t RandomNumber(int32_t min, int32_t max);

// Non-uniform random number: draws RandomNumber(0, A) then RandomNumber(x, y)
// and returns (((e | f) + C) mod (y - x + 1)) + x.
int32_t NURand(int32_t A, int32_t x, int32_t y, int32_t C);

// The calling thread's current state, for tests that check the draw order.
int32_t RandomState();

#endif  // TPCC_COMMON_RANDOM_H_
