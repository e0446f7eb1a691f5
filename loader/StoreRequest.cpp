#include "loader/StoreRequest.h"

#include <cstring>

#include "loader/LoaderStatus.h"

namespace {

int FindField(const RequestDesc& desc, const char* name) {
  for (int i = 0; i < desc.m_FieldCount; i++) {
    if (strcmp(desc.m_Fields[i].m_Name, name) == 0) return i;
  }
  return -1;
}

// A member of a row record, which need not be aligned for T.
template <typename T>
T Read(const char* from) {
  T value;
  memcpy(&value, from, sizeof(value));
  return value;
}

}  // namespace

bool BuildStoreBlr(const RequestDesc& desc, BlrBuilder* blr) {
  if (desc.m_FieldCount > kMaxMessageFields) return false;
  // The row fields and, last, the flag that tells the request to go on.
  FieldDesc fields[kMaxMessageFields + 1];
  for (int i = 0; i < desc.m_FieldCount; i++) fields[i] = desc.m_Fields[i];
  fields[desc.m_FieldCount] = FieldDesc{"", kShortField, 0, 0};
  blr->Byte(blr_version5);
  blr->Byte(blr_begin);
  blr->Message(0, fields, desc.m_FieldCount + 1);
  // Label 0: loop { receive message 0; if (flag = 0) leave 0 else store }.
  blr->Byte(blr_label);
  blr->Byte(0);
  blr->Byte(blr_loop);
  blr->Byte(blr_receive);
  blr->Byte(0);
  blr->Byte(blr_if);
  blr->Byte(blr_eql);
  blr->Parameter(0, desc.m_FieldCount);
  blr->Byte(blr_literal);
  blr->Byte(blr_short);
  blr->Byte(0);
  blr->Word(0);
  blr->Byte(blr_leave);
  blr->Byte(0);
  blr->Byte(blr_store);
  blr->Byte(blr_relation);
  blr->Name(desc.m_Relation);
  blr->Byte(0);
  blr->Byte(blr_begin);
  for (int i = 0; i < desc.m_OrderCount; i++) {
    const int field = FindField(desc, desc.m_Order[i]);
    if (field < 0) return false;
    blr->Byte(blr_assignment);
    blr->Parameter(0, field);
    blr->Field(0, desc.m_Order[i]);
  }
  blr->Byte(blr_end);
  blr->Byte(blr_end);
  blr->Byte(blr_eoc);
  return blr->Ok();
}

StoreRequest::StoreRequest(const RequestDesc& desc)
    : m_Desc(desc), m_Valid(false), m_Handle(0), m_Running(false) {
  memset(m_Record, 0, sizeof(m_Record));
  m_Valid = LayOutMessage(desc.m_Fields, desc.m_FieldCount, &m_Layout) &&
            BuildStoreBlr(desc, &m_Blr);
  // The flag is a 16-bit field after the row fields.
  m_FlagOffset = (m_Layout.m_Length + 1) & ~1;
  m_MessageLength = static_cast<uint16_t>(m_FlagOffset + sizeof(int16_t));
  m_Valid = m_Valid && m_MessageLength <= kRecordCapacity;
}

void StoreRequest::SetNumber(int field, int64_t value) {
  char* to = m_Record + m_Layout.m_Offset[field];
  switch (m_Desc.m_Fields[field].m_Type) {
    case kShortField: {
      const int16_t v = static_cast<int16_t>(value);
      memcpy(to, &v, sizeof(v));
      break;
    }
    case kLongField: {
      const int32_t v = static_cast<int32_t>(value);
      memcpy(to, &v, sizeof(v));
      break;
    }
    case kInt64Field:
      memcpy(to, &value, sizeof(value));
      break;
    case kTimestampField:
    case kTextField:
      break;
  }
}

void StoreRequest::SetTimestamp(int field, const ISC_TIMESTAMP& value) {
  memcpy(m_Record + m_Layout.m_Offset[field], &value, sizeof(value));
}

void StoreRequest::SetText(int field, const char* text) {
  isc_vtov(text, m_Record + m_Layout.m_Offset[field],
           static_cast<short>(m_Desc.m_Fields[field].m_Size));
}

void StoreRequest::SetFrom(const void* row, const FieldSource* sources, int count) {
  const char* base = static_cast<const char*>(row);
  for (int i = 0; i < count; i++) {
    const FieldSource& source = sources[i];
    const char* from = base + source.m_Offset;
    switch (source.m_Type) {
      case kFromShort:
        SetNumber(source.m_Field, Read<int16_t>(from));
        break;
      case kFromLong:
        SetNumber(source.m_Field, Read<int32_t>(from));
        break;
      case kFromText:
        SetText(source.m_Field, from);
        break;
      case kFromTimestamp:
        SetTimestamp(source.m_Field, Read<ISC_TIMESTAMP>(from));
        break;
    }
  }
}

void StoreRequest::SetFlag(int16_t more) { memcpy(m_Record + m_FlagOffset, &more, sizeof(more)); }

int16_t StoreRequest::Store(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr) {
  if (m_Handle == 0) {
    isc_compile_request2(status, db, &m_Handle, static_cast<short>(m_Blr.Length()),
                         reinterpret_cast<const char*>(m_Blr.Bytes()));
  }
  if (m_Handle != 0 && !m_Running) {
    isc_start_request(status, &m_Handle, tr, 0);
    m_Running = status[1] == 0;
  }
  if (m_Running) {
    SetFlag(1);
    // A failed row ends the request in the engine.
    m_Running = isc_send(status, &m_Handle, 0, m_MessageLength, m_Record, 0) == 0;
  }
  SQLCODE = isc_sqlcode(status);
  return StatusOk(status);
}

bool StoreRequest::End(ISC_STATUS* status) {
  if (!m_Running) return true;
  m_Running = false;
  SetFlag(0);
  return isc_send(status, &m_Handle, 0, m_MessageLength, m_Record, 0) == 0;
}
