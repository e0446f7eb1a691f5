/*
 * Appends every part of a request through Byte, the one place that writes to the buffer and checks
 * its capacity. An overflow is never reset, so a caller can write a whole request and ask Ok once
 * at the end.
 */
#include "loader/BlrBuilder.h"

#include <ibase.h>

#include <cstring>

void BlrBuilder::Byte(int value) {
  if (m_Length >= kCapacity) {
    m_Overflow = true;
    return;
  }
  m_Bytes[m_Length++] = static_cast<unsigned char>(value);
}

void BlrBuilder::Word(int value) {
  // Low byte first: 300 is written as 0x2C, 0x01.
  Byte(value & 0xFF);
  Byte((value >> 8) & 0xFF);
}

void BlrBuilder::Name(const char* name) {
  const size_t length = strlen(name);
  // The length has to fit its single byte; a longer name writes nothing and spoils the request.
  if (length > 255) {
    m_Overflow = true;
    return;
  }
  Byte(static_cast<int>(length));
  for (size_t i = 0; i < length; i++) Byte(static_cast<unsigned char>(name[i]));
}

void BlrBuilder::Field(int context, const char* name) {
  Byte(blr_field);
  Byte(context);
  Name(name);
}

void BlrBuilder::Parameter(int message, int number) {
  Byte(blr_parameter);
  Byte(message);
  Word(number);
}

void BlrBuilder::LongLiteral(int32_t value) {
  Byte(blr_literal);
  Byte(blr_long);
  Byte(0);
  // Unsigned, so that the shifts are plain for negative values too: -2 becomes FE FF FF FF.
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Byte((bits >> shift) & 0xFF);
}

void BlrBuilder::Message(int number, const FieldDesc* fields, int count) {
  Byte(blr_message);
  Byte(number);
  Word(count);
  for (int i = 0; i < count; i++) {
    const FieldDesc& field = fields[i];
    // The numeric types carry a scale byte, a timestamp carries nothing more, and text carries its
    // 16-bit size.
    switch (field.m_Type) {
      case kShortField:
        Byte(blr_short);
        Byte(field.m_Scale);
        break;
      case kLongField:
        Byte(blr_long);
        Byte(field.m_Scale);
        break;
      case kInt64Field:
        Byte(blr_int64);
        Byte(field.m_Scale);
        break;
      case kTimestampField:
        Byte(blr_timestamp);
        break;
      case kTextField:
        Byte(blr_cstring);
        Word(field.m_Size);
        break;
    }
  }
}
