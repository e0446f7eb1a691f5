/*
 * Fills buffers of the caller with random or fixed character fields. MakeAlphaString is the base
 * for the "ORIGINAL" strings and the addresses, while WriteDigits lays numbers over prefilled
 * digits for number strings and zips. The draws follow one another in the thread's generator, so
 * changing their order or number changes the data made after them.
 */
#include "common/FieldText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Random.h"

const char g_AlphaNum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

const char* const g_LastNameSyllables[10] = {"BAR", "OUGHT", "ABLE",  "PRI",   "PRES",
                                             "ESE", "ANTI",  "CALLY", "ATION", "EING"};

namespace {

// Leaves out the terminator, which must not be drawn: 62 characters.
const int32_t kAlphaNumSize = sizeof(g_AlphaNum) - 1;

// Writes the decimal digits of value (0 or more, no leading zeros) from str
// on, without a terminator.
void WriteDigits(int value, char* str) {
  // Digits come out lowest first and are reversed below; the do-while lets 0 still write one
  // digit.
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < n; i++) str[i] = digits[n - 1 - i];
}

[[noreturn]] void Fatal() {
  fflush(stdout);
  exit(-1);
}

}  // namespace

int MakeAlphaString(int min, int max, int width, char* str) {
  const int n = RandomNumber(min, max);
  RandomCharacters(g_AlphaNum, kAlphaNumSize, n, str);
  // Blanks start behind the terminator's place: n = 12 and width = 20 fill positions 13 to 19.
  if (width > n + 1) memset(str + n + 1, ' ', width - n - 1);
  str[n] = '\0';
  return n;
}

int MakeOriginalAlphaString(int min, int max, int width, char* str, int percentage) {
  if (percentage < 0 || percentage > 100) {
    printf("MakeOrigianlAlphaString: Invalid percentage: %d\n", percentage);
    Fatal();
  }
  if (min < 8) {
    printf("MakeOriginalAlphaString: string length must be >= 8\n");
    Fatal();
  }
  const int n = MakeAlphaString(min, max, width, str);
  if (RandomNumber(1, 100) <= percentage) {
    // The highest start, n - 8, ends the word on the last character; the check on min keeps that
    // bound from going negative.
    const int p = RandomNumber(0, n - 8);
    memcpy(str + p, "ORIGINAL", 8);
  }
  return n;
}

int MakeNumberString(int, int, int, char* str) {
  memset(str, '0', 16);
  // Short draws keep the zeros to their right: 1234 makes this half "12340000".
  WriteDigits(RandomNumber(0, 99999999), str);
  WriteDigits(RandomNumber(0, 99999999), str + 8);
  str[16] = '\0';
  return 16;
}

int MakeZip(int, int, int, char* str) {
  memcpy(str, "000011111", 10);
  // At most four digits, so the "11111" tail and the terminator survive: 42 gives "420011111".
  WriteDigits(RandomNumber(0, 9999), str);
  return 9;
}

void MakeAddress(char* street1, char* street2, char* city, char* state, char* zip) {
  MakeAlphaString(10, 20, 20, street1);
  MakeAlphaString(10, 20, 20, street2);
  MakeAlphaString(10, 20, 20, city);
  MakeAlphaString(2, 2, 2, state);
  MakeZip(9, 9, 9, zip);
}

void LastName(int num, char* name) {
  if (num < 0 || num > 999) {
    printf("\nError in LastName()...num <%ld> out of range (0,999)\n", static_cast<long>(num));
    Fatal();
  }
  // 371 gives PRI, CALLY, OUGHT: 13 characters, then three blanks. Three syllables of at most five
  // letters always fit the 16.
  strcpy(name, g_LastNameSyllables[num / 100]);
  strcat(name, g_LastNameSyllables[(num / 10) % 10]);
  strcat(name, g_LastNameSyllables[num % 10]);
  if (strlen(name) < 16) PadString(16, name);
}

void PadString(int length, char* str) {
  const int k = static_cast<int>(strlen(str));
  for (int i = k; i < length; i++) str[i] = ' ';
  str[length] = '\0';
}

void BlankString(char* str, int length) {
  memset(str, ' ', length);
  str[length] = '\0';
}

void BlankAddress(char* street1, char* street2, char* city, char* state, char* zip) {
  BlankString(street1, 21);
  BlankString(street2, 21);
  BlankString(city, 21);
  BlankString(state, 3);
  BlankString(zip, 10);
}
