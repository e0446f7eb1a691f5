// The layout of a BLR message: a list of typed fields described once, and the
// offsets and length that follow from it. The store requests lay out their
// message records from these descriptions, and the BLR message descriptor is
// written from the same descriptions, so the two can never disagree.
//
// Layout rule: fields in order, each at the next offset that fits its
// alignment; no padding after the last field.
//
// Descriptions are constant tables; a MessageLayout is a plain value that its
// owner fills once with LayOutMessage and only reads afterwards.
#ifndef TPCC_LOADER_MESSAGE_LAYOUT_H_
#define TPCC_LOADER_MESSAGE_LAYOUT_H_

#include <cstdint>

enum FieldType {
  kShortField,      // 16-bit signed integer with a scale
  kLongField,       // 32-bit signed integer with a scale
  kInt64Field,      // 64-bit signed integer with a scale
  kTimestampField,  // ISC_TIMESTAMP
  kTextField,       // NUL-terminated text of m_Size bytes, terminator included
};

// One message field, named after the column it is stored into.
struct FieldDesc {
  const char* m_Name;
  FieldType m_Type;
  int8_t m_Scale;   // numbers only: the value is the integer x 10^m_Scale
  uint16_t m_Size;  // text only
};

// The largest number of fields in one message.
constexpr int kMaxMessageFields = 24;

struct MessageLayout {
  int m_Count;
  uint16_t m_Offset[kMaxMessageFields];
  uint16_t m_Length;  // the length passed when the message is sent
};

// Size and alignment of a field in a message record.
int FieldSize(const FieldDesc& field);
int FieldAlignment(const FieldDesc& field);

// Lays out count fields (at most kMaxMessageFields) into *layout.
// Returns false, leaving *layout empty, when there are too many.
bool LayOutMessage(const FieldDesc* fields, int count, MessageLayout* layout);

#endif  // TPCC_LOADER_MESSAGE_LAYOUT_H_
