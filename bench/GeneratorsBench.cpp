// Cost of the shared generators, side by side with the standard library's
// own minimal-standard engine (the same recurrence), so the ratio shows what
// the per-thread state and the argument rules cost.
#include <benchmark/benchmark.h>

#include <random>

#include "common/FieldText.h"
#include "common/Random.h"

static void BM_StdMinstdRand0(benchmark::State& state) {
  std::minstd_rand0 engine(1);
  for (auto _ : state) benchmark::DoNotOptimize(engine());
}
BENCHMARK(BM_StdMinstdRand0);

static void BM_RandomLong(benchmark::State& state) {
  SeedRandom(1);
  for (auto _ : state) benchmark::DoNotOptimize(RandomLong());
}
BENCHMARK(BM_RandomLong);

static void BM_RandomNumber(benchmark::State& state) {
  SeedRandom(1);
  for (auto _ : state) benchmark::DoNotOptimize(RandomNumber(1, 100000));
}
BENCHMARK(BM_RandomNumber);

static void BM_NURand(benchmark::State& state) {
  SeedRandom(1);
  for (auto _ : state) benchmark::DoNotOptimize(NURand(8191, 1, 100000, 151));
}
BENCHMARK(BM_NURand);

static void BM_MakeAlphaString300to500(benchmark::State& state) {
  SeedRandom(1);
  char text[501];
  for (auto _ : state) benchmark::DoNotOptimize(MakeAlphaString(300, 500, 500, text));
}
BENCHMARK(BM_MakeAlphaString300to500);

BENCHMARK_MAIN();
