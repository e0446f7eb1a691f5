// Cost of the shared generators, side by side with the standard library's
// own minimal-standard engine (the same recurrence), so the ratio shows what
// the per-thread state and the argument rules cost; and the BM_SideBySide
// cases, the generators as first written against the present ones in turns
// in one run (counter first/now).
//
//   build/bin/GeneratorsBench --benchmark_filter=SideBySide
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// The generators as first written, kept to measure the present ones against:
// the same draws through a call per value, Schrage's step, a per-character
// draw and snprintf for digits. Their state is their own.
namespace first {

int32_t g_State = 1;

__attribute__((noinline)) int32_t RandomLong() {
  const int32_t s = g_State;
  const int32_t hi = s / 127773;
  const int32_t lo = s % 127773;
  const int32_t t = lo * 16807 - hi * 2836;
  g_State = t > 0 ? t : t + 2147483647;
  return g_State;
}

__attribute__((noinline)) int32_t RandomNumber(int32_t min, int32_t max) {
  if (min == max) return min;
  const int32_t u = static_cast<int32_t>(static_cast<uint32_t>(max) + 1u);
  if (u <= min) return u;
  return min + RandomLong() % (u - min);
}

__attribute__((noinline)) int MakeAlphaString(int min, int max, int width, char* str) {
  const int n = RandomNumber(min, max);
  for (int i = 0; i < n; i++) str[i] = g_AlphaNum[RandomNumber(0, 61)];
  for (int i = n + 1; i < width; i++) str[i] = ' ';
  str[n] = '\0';
  return n;
}

__attribute__((noinline)) int MakeNumberString(char* str) {
  memset(str, '0', 16);
  char digits[12];
  int n = snprintf(digits, sizeof(digits), "%d", RandomNumber(0, 99999999));
  memcpy(str, digits, n);
  n = snprintf(digits, sizeof(digits), "%d", RandomNumber(0, 99999999));
  memcpy(str + 8, digits, n);
  str[16] = '\0';
  return 16;
}

}  // namespace first

// Runs the first version and the present one of the same work in turns,
// kBatch calls each per iteration, and reports both and their ratio:
// first_ns and now_ns per call, first/now above 1 when the present is faster.
template <class First, class Now>
void SideBySide(benchmark::State& state, First firstCall, Now nowCall) {
  const int kBatch = 256;
  using Clock = std::chrono::steady_clock;
  Clock::duration firstTime{}, nowTime{};
  SeedRandom(1);
  first::g_State = 1;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kBatch; i++) firstCall();
    const Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kBatch; i++) nowCall();
    nowTime += Clock::now() - t1;
    firstTime += t1 - t0;
  }
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  const double firstNs = std::chrono::duration<double, std::nano>(firstTime).count() / calls;
  const double nowNs = std::chrono::duration<double, std::nano>(nowTime).count() / calls;
  state.counters["first_ns"] = firstNs;
  state.counters["now_ns"] = nowNs;
  state.counters["first/now"] = firstNs / nowNs;
}

static void BM_SideBySideRandomNumberFixedRange(benchmark::State& state) {
  SideBySide(
      state, [] { benchmark::DoNotOptimize(first::RandomNumber(1, 100000)); },
      [] { benchmark::DoNotOptimize(RandomNumber(1, 100000)); });
}
BENCHMARK(BM_SideBySideRandomNumberFixedRange);

static void BM_SideBySideRandomNumberMovingRange(benchmark::State& state) {
  int32_t a = 0, b = 0;
  SideBySide(
      state, [&a] { benchmark::DoNotOptimize(first::RandomNumber(++a & 1023, 3000)); },
      [&b] { benchmark::DoNotOptimize(RandomNumber(++b & 1023, 3000)); });
}
BENCHMARK(BM_SideBySideRandomNumberMovingRange);

static void BM_SideBySideAlphaString300to500(benchmark::State& state) {
  static char text[501];
  SideBySide(
      state, [] { benchmark::DoNotOptimize(first::MakeAlphaString(300, 500, 500, text)); },
      [] { benchmark::DoNotOptimize(MakeAlphaString(300, 500, 500, text)); });
}
BENCHMARK(BM_SideBySideAlphaString300to500);

static void BM_SideBySideAlphaString24(benchmark::State& state) {
  static char text[25];
  SideBySide(
      state, [] { benchmark::DoNotOptimize(first::MakeAlphaString(24, 24, 24, text)); },
      [] { benchmark::DoNotOptimize(MakeAlphaString(24, 24, 24, text)); });
}
BENCHMARK(BM_SideBySideAlphaString24);

static void BM_SideBySideNumberString(benchmark::State& state) {
  static char text[17];
  SideBySide(
      state, [] { benchmark::DoNotOptimize(first::MakeNumberString(text)); },
      [] { benchmark::DoNotOptimize(MakeNumberString(16, 16, 16, text)); });
}
BENCHMARK(BM_SideBySideNumberString);

BENCHMARK_MAIN();
