/*
 * Computes where each field of a message record lies and how long the record is, by walking the
 * field list once and rounding each offset up to the field's alignment.
 */
#include "loader/MessageLayout.h"

int FieldSize(const FieldDesc& field) {
  switch (field.m_Type) {
    case kShortField:
      return 2;
    case kLongField:
      return 4;
    case kInt64Field:
      return 8;
    case kTimestampField:
      return 8;
    case kTextField:
      return field.m_Size;
  }
  return 0;
}

int FieldAlignment(const FieldDesc& field) {
  switch (field.m_Type) {
    case kShortField:
      return 2;
    case kLongField:
      return 4;
    case kInt64Field:
      return 8;
    // Two 32-bit halves: day number, then time of day.
    case kTimestampField:
      return 4;
    case kTextField:
      return 1;
  }
  return 1;
}

bool LayOutMessage(const FieldDesc* fields, int count, MessageLayout* layout) {
  layout->m_Count = 0;
  layout->m_Length = 0;
  if (count < 0 || count > kMaxMessageFields) return false;
  int offset = 0;
  for (int i = 0; i < count; i++) {
    const int align = FieldAlignment(fields[i]);
    // Rounds up to a multiple of align: a long after a short moves from 2 to (2 + 3) / 4 * 4 = 4,
    // giving a length of 8. In the reverse order the length is 6, with no padding at the end.
    offset = (offset + align - 1) / align * align;
    layout->m_Offset[i] = static_cast<uint16_t>(offset);
    offset += FieldSize(fields[i]);
  }
  layout->m_Count = count;
  layout->m_Length = static_cast<uint16_t>(offset);
  return true;
}
