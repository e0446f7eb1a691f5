// Generators of the character fields of the benchmark data (TPC-C clause 4.3.2):
// random alphanumeric strings, data strings carrying "ORIGINAL", number strings,
// zip codes, addresses, the three-syllable last names, and blank fields.
//
// Every random choice comes from the calling thread's generator (Random.h), in
// the order documented with each function. Strings are zero-terminated and go
// into buffers that the caller provides, of at least the size given here.
// An argument outside its range prints one line on standard output and ends
// the process with exit status -1.
#ifndef TPCC_COMMON_FIELD_TEXT_H_
#define TPCC_COMMON_FIELD_TEXT_H_

extern const char g_AlphaNum[];
extern const char* const g_LastNameSyllables[10];

// n = RandomNumber(min, max), then one draw per character. Positions n + 1 to
// width - 1 are blanked, the terminator goes at n. Returns n.
// Buffer: max(width, max) + 1.
int MakeAlphaString(int min, int max, int width, char* str);

// MakeAlphaString, then RandomNumber(1, 100); when it is at most percentage,
// "ORIGINAL" overwrites the string at RandomNumber(0, n - 8). Returns n.
// Ends the process for a percentage outside 0..100 or a min below 8.
int MakeOriginalAlphaString(int min, int max, int width, char* str, int percentage);

// 16 digits from two draws of RandomNumber(0, 99999999). The ints are ignored.
// Buffer: 17. Returns 16.
int MakeNumberString(int min, int max, int width, char* str);

// "000011111" with the digits of RandomNumber(0, 9999) written over its start.
// The ints are ignored. Buffer: 10. Returns 9.
int MakeZip(int min, int max, int width, char* str);

// Street 1, street 2, city (10 to 20 characters), state (2) and zip, drawn in
// that order. Buffers: 21, 21, 21, 3, 10.
void MakeAddress(char* street1, char* street2, char* city, char* state, char* zip);

// The syllables of the three digits of num (0..999), blank-padded to 16
// characters. Draws nothing. Buffer: 17. Ends the process for num outside 0..999.
void LastName(int num, char* name);

// Blank-pads str to length characters, or cuts it there. Buffer: length + 1.
void PadString(int length, char* str);

// length blanks and a terminator. Buffer: length + 1.
void BlankString(char* str, int length);

// 21, 21, 21, 3 and 10 blanks. Buffers: 22, 22, 22, 4, 11.
void BlankAddress(char* street1, char* street2, char* city, char* state, char* zip);

#endif  // TPCC_COMMON_FIELD_TEXT_H_
