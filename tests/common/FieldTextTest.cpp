/*
 * Checks the makers of row text by replay: a test seeds the random generator, makes a field, then
 * seeds again with the same value and repeats the draws by hand to compare the characters.
 * DrawCounter seeds the generator and reports how many draws followed, because one draw more or
 * less would shift the fields made after it. All calls on a thread share the generator state, so
 * the seeding has to come directly before the part being compared. Fatal argument errors run in a
 * child process, and a digest over one long run closes the set.
 */
#include "common/FieldText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Random.h"
#include "tests/common/DrawCounter.h"

namespace {

// Fatal argument errors print on standard output; the death tests read
// standard error, so the child joins the two first.
#define EXPECT_FATAL(statement, message) \
  EXPECT_EXIT(                           \
      {                                  \
        dup2(2, 1);                      \
        statement;                       \
      },                                 \
      ::testing::ExitedWithCode(255), message)

}  // namespace

// Each decimal digit picks one syllable, hundreds first: 371 gives PRI, CALLY, OUGHT. The longest
// name here has 15 characters, so the padded width of 16 leaves it one space. The name depends on
// the number alone, hence no draws.
TEST(FieldTextTest, LastNamesAreThreeSyllablesPaddedToSixteen) {
  struct Case {
    int num;
    const char* name;
  } cases[] = {
      {0, "BARBARBAR       "},
      {371, "PRICALLYOUGHT   "},
      {777, "CALLYCALLYCALLY "},
      {999, "EINGEINGEING    "},
  };
  for (const Case& c : cases) {
    DrawCounter counter(3);
    char name[17];
    LastName(c.num, name);
    EXPECT_STREQ(c.name, name);
    EXPECT_EQ(0, counter.Count());
  }
}

TEST(FieldTextTest, LastNameOutOfRangeEndsTheProcess) {
  char name[17];
  // The expected text is a regular expression, so the parentheses and dots of the message are
  // escaped.
  EXPECT_FATAL(LastName(1000, name), "Error in LastName\\(\\)\\.\\.\\.num <1000> out of range \\(0,999\\)");
  EXPECT_FATAL(LastName(-1, name), "num <-1> out of range");
}

TEST(FieldTextTest, AlphaStringDrawsLengthThenOneValuePerCharacter) {
  for (int32_t seed : {1, 2, 77, 123456}) {
    DrawCounter counter(seed);
    char s[25];
    const int n = MakeAlphaString(14, 24, 24, s);
    EXPECT_GE(n, 14);
    EXPECT_LE(n, 24);
    EXPECT_EQ(n, static_cast<int>(strlen(s)));
    // One draw for the length and one for each character.
    EXPECT_EQ(n + 1, counter.Count());
    // The same draws, replayed by hand.
    SeedRandom(seed);
    // Besides checking the length, this takes the length draw from the sequence; without it the
    // character draws below would be off by one.
    ASSERT_EQ(n, RandomNumber(14, 24));
    for (int i = 0; i < n; i++) EXPECT_EQ(g_AlphaNum[RandomNumber(0, 61)], s[i]);
  }

  // State codes have a fixed length: 2 characters cost 2 draws.
  DrawCounter fixed(5);
  char state[3];
  EXPECT_EQ(2, MakeAlphaString(2, 2, 2, state));
  EXPECT_EQ(2, fixed.Count()) << "no length draw when min equals max";
}

TEST(FieldTextTest, AlphaStringBlanksTheWidthBehindTheTerminator) {
  char s[21];
  // The filler shows which bytes the call leaves alone. With n = 4, the characters take 0 to 3,
  // the terminator 4, the blanks 5 to 19, and byte 20 keeps its x.
  memset(s, 'x', sizeof(s));
  SeedRandom(9);
  const int n = MakeAlphaString(3, 5, 20, s);
  EXPECT_EQ('\0', s[n]);
  for (int i = n + 1; i < 20; i++) EXPECT_EQ(' ', s[i]) << i;
  EXPECT_EQ('x', s[20]);
}

TEST(FieldTextTest, OriginalMarkerDrawOrder) {
  // min = max = 8 with 100 percent: 8 characters and the percentage test, no position.
  DrawCounter counter(11);
  char s[9];
  EXPECT_EQ(8, MakeOriginalAlphaString(8, 8, 8, s, 100));
  EXPECT_STREQ("ORIGINAL", s);
  // With 8 characters the marker fits only at position 0, and a range of one value draws nothing.
  EXPECT_EQ(9, counter.Count());

  // A longer string: length, characters, percentage test, position.
  for (int32_t seed : {1, 2, 3, 4, 5, 6}) {
    DrawCounter longer(seed);
    char d[51];
    const int n = MakeOriginalAlphaString(26, 50, 50, d, 100);
    EXPECT_EQ(n + 3, longer.Count());
    SeedRandom(seed);
    char plain[51];
    MakeAlphaString(26, 50, 50, plain);
    // The percentage draw: its value does not matter at 100 percent, but it must be taken so that
    // the next draw is the position.
    RandomNumber(1, 100);
    // The last start that still fits: for n = 26 the position is 0 to 18, and a marker at 18 ends
    // on the last character.
    const int p = RandomNumber(0, n - 8);
    // Copies 8 bytes without a terminator, so the characters behind the marker stay.
    memcpy(plain + p, "ORIGINAL", 8);
    EXPECT_STREQ(plain, d);
  }

  // 0 percent never writes the marker and draws no position.
  DrawCounter never(8);
  char z[51];
  const int n = MakeOriginalAlphaString(26, 50, 50, z, 0);
  EXPECT_EQ(n + 2, never.Count());
}

// 10000 strings at 10 percent should give about 1000 marked ones. The standard deviation is 30, so
// the tolerance of 150 is five of them, and the fixed seed makes the count repeatable.
TEST(FieldTextTest, OriginalMarkerShareFollowsThePercentage) {
  SeedRandom(1);
  int marked = 0;
  char s[51];
  for (int i = 0; i < 10000; i++) {
    MakeOriginalAlphaString(26, 50, 50, s, 10);
    if (strstr(s, "ORIGINAL") != nullptr) marked++;
  }
  EXPECT_NEAR(1000, marked, 150);
}

TEST(FieldTextTest, OriginalArgumentErrorsEndTheProcess) {
  char s[51];
  // The minimum alone decides: 7 is refused even though lengths up to 50 are allowed.
  EXPECT_FATAL(MakeOriginalAlphaString(7, 50, 50, s, 10),
               "MakeOriginalAlphaString: string length must be >= 8");
  EXPECT_FATAL(MakeOriginalAlphaString(7, 7, 7, s, 10), "string length must be >= 8");
  EXPECT_FATAL(MakeOriginalAlphaString(26, 50, 50, s, 101),
               "MakeOrigianlAlphaString: Invalid percentage: 101");
  EXPECT_FATAL(MakeOriginalAlphaString(26, 50, 50, s, -1), "Invalid percentage: -1");
}

// Runs inside exit() in the child and writes to standard error, the stream that the death test
// matches.
void PrintStateAtExit() { fprintf(stderr, "state=%d\n", RandomState()); }

TEST(FieldTextTest, PercentageIsCheckedBeforeAnythingIsDrawn) {
  // The child reports its generator state as it exits: still the seed.
  char s[51];
  // The newline in the pattern matters: one draw from seed 1 leaves the state 16807, and "state=1"
  // alone would match that as well.
  EXPECT_EXIT(
      {
        SeedRandom(1);
        atexit(PrintStateAtExit);
        MakeOriginalAlphaString(26, 50, 50, s, 101);
      },
      ::testing::ExitedWithCode(255), "state=1\n");
}

// Two numbers of up to 8 digits each start a half of the 16 characters, and zeros fill the half to
// the right: 123 becomes 12300000.
TEST(FieldTextTest, NumberStringWritesTwoLeftAlignedNumbers) {
  for (int32_t seed : {1, 2, 3, 1000}) {
    SeedRandom(seed);
    const int a = RandomNumber(0, 99999999);
    const int b = RandomNumber(0, 99999999);
    std::string expected(16, '0');
    const std::string da = std::to_string(a), db = std::to_string(b);
    expected.replace(0, da.size(), da);
    expected.replace(8, db.size(), db);

    // Seeds again after the draws by hand, so the call starts from the same state.
    DrawCounter counter(seed);
    char s[17];
    EXPECT_EQ(16, MakeNumberString(16, 16, 16, s));
    EXPECT_EQ(expected, s);
    EXPECT_EQ(2, counter.Count());
  }
}

// One number from 0 to 9999 overwrites the front of 000011111 from the left: 42 gives 420011111.
// It has at most 4 digits, so the five ones are never reached.
TEST(FieldTextTest, ZipKeepsTheTemplateTail) {
  for (int32_t seed = 1; seed < 200; seed++) {
    SeedRandom(seed);
    const std::string digits = std::to_string(RandomNumber(0, 9999));
    DrawCounter counter(seed);
    char zip[10];
    EXPECT_EQ(9, MakeZip(9, 9, 9, zip));
    std::string expected = "000011111";
    expected.replace(0, digits.size(), digits);
    EXPECT_EQ(expected, zip);
    EXPECT_STREQ("11111", zip + 4);
    EXPECT_EQ(1, counter.Count());
  }
}

TEST(FieldTextTest, AddressDrawsItsFiveFieldsInOrder) {
  DrawCounter counter(21);
  char street1[21], street2[21], city[21], state[3], zip[10];
  MakeAddress(street1, street2, city, state, zip);
  // Three texts cost a length draw plus their characters, the state 2 and the zip 1. Lengths 10,
  // 15 and 20 would give 11 + 16 + 21 + 2 + 1 = 51.
  const int expected = (1 + strlen(street1)) + (1 + strlen(street2)) + (1 + strlen(city)) + 2 + 1;
  EXPECT_EQ(expected, counter.Count());

  SeedRandom(21);
  char s[21], z[10];
  // The buffer is reused, so each text is compared before the next call overwrites it.
  MakeAlphaString(10, 20, 20, s);
  EXPECT_STREQ(s, street1);
  MakeAlphaString(10, 20, 20, s);
  EXPECT_STREQ(s, street2);
  MakeAlphaString(10, 20, 20, s);
  EXPECT_STREQ(s, city);
  MakeAlphaString(2, 2, 2, s);
  EXPECT_STREQ(s, state);
  MakeZip(9, 9, 9, z);
  EXPECT_STREQ(z, zip);
}

TEST(FieldTextTest, PadAndBlank) {
  char s[21] = "ABCDEFGHIJKLMNOPQRST";
  // PadString sets an exact length: it cuts 20 letters to 16 here and fills an empty string with
  // spaces below.
  PadString(16, s);
  EXPECT_STREQ("ABCDEFGHIJKLMNOP", s);
  char e[17] = "";
  PadString(16, e);
  EXPECT_EQ(std::string(16, ' '), e);

  char b[17];
  BlankString(b, 16);
  EXPECT_EQ(std::string(16, ' '), b);
  BlankString(b, 0);
  EXPECT_STREQ("", b);

  // One byte larger than the buffers MakeAddress gets: BlankAddress writes 21, 3 and 10 spaces,
  // each followed by a terminator.
  char s1[22], s2[22], c[22], st[4], z[11];
  BlankAddress(s1, s2, c, st, z);
  EXPECT_EQ(std::string(21, ' '), s1);
  EXPECT_EQ(std::string(21, ' '), s2);
  EXPECT_EQ(std::string(21, ' '), c);
  EXPECT_EQ(std::string(3, ' '), st);
  EXPECT_EQ(std::string(10, ' '), z);
}

// The loader's rows are only reproducible while every generator gives exactly
// the values it always gave. The digest below was taken from the generators as
// they were before any change to their speed; it covers every generator and
// range shape the loader uses, over a few million draws.
TEST(FieldTextTest, GeneratorsKeepTheirReferenceOutput) {
  uint64_t digest = 14695981039346656037ull;  // FNV-1a, 64 bits
  auto add = [&digest](const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) digest = (digest ^ p[i]) * 1099511628211ull;
  };
  // Hashes the four bytes as they lie in memory, so the reference value depends on the byte order
  // of the machine.
  auto addNumber = [&add](int32_t value) { add(&value, sizeof(value)); };
  // Zeroed because the digest takes whole buffers, including a last byte that a call may leave
  // unwritten, as text[500] after a length below 500.
  char text[501] = {}, street1[21] = {}, street2[21] = {}, city[21] = {};
  char state[3] = {}, zip[10] = {};
  // Seeded once for the whole run: adding, removing or reordering a call below changes the draws
  // of those after it, and with them the digest.
  SeedRandom(7);
  for (int i = 0; i < 20000; i++) {
    addNumber(MakeAlphaString(300, 500, 500, text));
    add(text, 501);
    addNumber(MakeAlphaString(24, 24, 24, text));
    add(text, 25);
    addNumber(MakeOriginalAlphaString(26, 50, 50, text, 10));
    add(text, 51);
    MakeNumberString(16, 16, 16, text);
    add(text, 17);
    MakeAddress(street1, street2, city, state, zip);
    add(street1, 21), add(street2, 21), add(city, 21), add(state, 3), add(zip, 10);
    addNumber(NURand(255, 0, 999, 157));
    addNumber(NURand(8191, 1, 100000, 7911));
    addNumber(RandomNumber(1, 100));
    // The range changes with i: this one shrinks from 30001 values to 10002, the next grows from 6
    // to 20005 and starts below zero.
    addNumber(RandomNumber(i, 30000));
    addNumber(RandomNumber(-5, i));
    addNumber(RandomNumber(1, 2147483646));
  }
  EXPECT_EQ(7907688855014992067ull, digest);
}
