#include "common/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/DrawCounter.h"

TEST(RandomTest, SeedOneGivesTheMinimalStandardSequence) {
  SeedRandom(1);
  EXPECT_EQ(16807, RandomLong());
  EXPECT_EQ(282475249, RandomLong());
  EXPECT_EQ(1622650073, RandomLong());
}

TEST(RandomTest, FixedPointsStayPut) {
  // All three are multiples of the modulus, which multiplication cannot leave; the draw shows as
  // 2147483647, not 0.
  for (int32_t seed : {0, 2147483647, -2147483647}) {
    SeedRandom(seed);
    for (int i = 0; i < 3; i++) EXPECT_EQ(2147483647, RandomLong()) << "seed " << seed;
  }
}

TEST(RandomTest, NegativeSeedCountsAsItsAbsoluteValue) {
  SeedRandom(-5);
  const int32_t a = RandomLong(), b = RandomLong();
  SeedRandom(5);
  EXPECT_EQ(a, RandomLong());
  EXPECT_EQ(b, RandomLong());
}

TEST(RandomTest, RandomNumberDrawsExactlyWhenTheRangeHasRoom) {
  struct Case {
    int32_t min, max, expected, draws;
  } cases[] = {
      {7, 7, 7, 0},                  // one value: nothing drawn
      {5, 3, 4, 0},                  // empty range: max + 1, nothing drawn
      {1, 10, 1 + 16807 % 10, 1},    // = 8 from the state 1
      {0, 61, 16807 % 62, 1},
  };
  for (const Case& c : cases) {
    DrawCounter counter(1);
    EXPECT_EQ(c.expected, RandomNumber(c.min, c.max)) << c.min << ".." << c.max;
    // One draw too many would shift every later value of the sequence.
    EXPECT_EQ(c.draws, counter.Count()) << c.min << ".." << c.max;
  }
}

TEST(RandomTest, NURandDrawsTwiceUnlessBothRangesAreSingle) {
  DrawCounter none(1);
  // The range 5 to 5 has one value, so C cannot matter: (5 + C) % 1 + 5 = 5.
  for (int32_t C : {0, 123, 151}) EXPECT_EQ(5, NURand(0, 5, 5, C));
  EXPECT_EQ(0, none.Count());

  DrawCounter two(42);
  const int32_t value = NURand(1023, 1, 3000, 151);
  EXPECT_EQ(2, two.Count());
  SeedRandom(42);
  // Separate statements fix the order of the draws, which the operands of | would leave open.
  const int32_t e = RandomNumber(0, 1023);
  const int32_t f = RandomNumber(1, 3000);
  EXPECT_EQ(((e | f) + 151) % 3000 + 1, value);
}

TEST(RandomTest, ThreadsKeepTheirOwnSequences) {
  // Seed 7's sequence, drawn before any other thread runs.
  SeedRandom(7);
  std::vector<int32_t> expected(1000);
  for (int32_t& v : expected) v = RandomLong();

  std::vector<int32_t> first(1000), second(1000);
  auto draw = [](std::vector<int32_t>* out) {
    SeedRandom(7);
    for (int32_t& v : *out) v = RandomLong();
  };
  SeedRandom(99);
  std::thread a(draw, &first), b(draw, &second);
  a.join();
  b.join();
  EXPECT_EQ(expected, first);
  EXPECT_EQ(expected, second);
  // The main thread's state is untouched by theirs: still 99, whose next
  // draw is 99 * 16807.
  EXPECT_EQ(99, RandomState());
  // The product, 1663893, is below the modulus and needs no reduction.
  EXPECT_EQ(99 * 16807, RandomLong());
}

// The generator's step as it was first written (Schrage's method), for the
// state reached from every seed: the faster step must give the same sequence.
TEST(RandomTest, EveryStateStepsAsSchragesMethodDoes) {
  auto schrage = [](int32_t s) {
    const int32_t t = (s % 127773) * 16807 - (s / 127773) * 2836;
    return t > 0 ? t : t + 2147483647;
  };
  int32_t mismatches = 0, first = 0;
  for (int64_t s = 0; s <= 2147483647; s++) {
    const int32_t state = static_cast<int32_t>(s);
    if (NextRandomState(state) != schrage(state) && mismatches++ == 0) first = state;
  }
  EXPECT_EQ(0, mismatches) << "first at state " << first;
  EXPECT_EQ(schrage(INT32_MIN), NextRandomState(INT32_MIN));
  SeedRandom(INT32_MIN);
  EXPECT_EQ(schrage(INT32_MIN), RandomLong());
}

// RandomCharacters keeps the state in a register; every count, from every
// kind of starting state, must give the characters and the state of count
// single draws.
TEST(RandomTest, CharactersAreThoseOfSingleDraws) {
  const char kDigits[] = "0123456789";
  for (int32_t seed : {1, 2147483646, 2147483647, 0, INT32_MIN}) {
    for (int count = 0; count <= 40; count++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", count " + std::to_string(count));
      char expected[41] = {}, actual[41] = {};
      SeedRandom(seed);
      for (int i = 0; i < count; i++) expected[i] = kDigits[RandomNumber(0, 9)];
      const int32_t expectedState = RandomState();
      SeedRandom(seed);
      RandomCharacters(kDigits, 10, count, actual);
      EXPECT_STREQ(expected, actual);
      EXPECT_EQ(expectedState, RandomState());
    }
  }
}
