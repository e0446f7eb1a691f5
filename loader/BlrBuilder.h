// Writes the bytes of a BLR (version 5) request into a fixed buffer: verbs,
// 16-bit numbers, names, field and parameter references, integer literals and
// message descriptors. The store requests and the C_LOAD update are both
// written with it, so every byte of the loader's BLR comes from here.
//
// A builder is a local value of whoever builds a request; one thread.
#ifndef TPCC_LOADER_BLR_BUILDER_H_
#define TPCC_LOADER_BLR_BUILDER_H_

#include <cstdint>

#include "loader/MessageLayout.h"

class BlrBuilder {
 public:
  // Longer than the longest request the loader sends (the customer store of
  // 16 rows a message: about 7,000 bytes).
  static constexpr int kCapacity = 16384;

  BlrBuilder() : m_Length(0), m_Overflow(false) {}

  void Byte(int value);
  // 16 bits, little-endian.
  void Word(int value);
  // A length byte and the characters of name.
  void Name(const char* name);
  // blr_field, context, name.
  void Field(int context, const char* name);
  // blr_parameter, message, parameter number (16 bits).
  void Parameter(int message, int number);
  // blr_literal of a blr_long with scale 0.
  void LongLiteral(int32_t value);
  // blr_message, number, field count (16 bits) and one descriptor per field.
  void Message(int number, const FieldDesc* fields, int count);

  // False when the request did not fit; the bytes are then unusable.
  bool Ok() const { return !m_Overflow; }
  const unsigned char* Bytes() const { return m_Bytes; }
  int Length() const { return m_Length; }

 private:
  unsigned char m_Bytes[kCapacity];
  int m_Length;
  bool m_Overflow;
};

#endif  // TPCC_LOADER_BLR_BUILDER_H_
