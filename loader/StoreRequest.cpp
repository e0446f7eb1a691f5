/*
 * Turns a table description into a looping BLR request and feeds it rows in batches. The
 * constructor lays out a row, builds the BLR and checks that the repeated rows sit at one stride;
 * the setters then write into the current row, and Store counts it and passes a full message to
 * Send. m_Handle, m_Running and m_Pending carry the state between calls. Rows wait only while the
 * request runs, and a last, partly filled message needs Flush or End.
 */
#include "loader/StoreRequest.h"

#include <cstring>
#include <vector>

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

bool BuildStoreBlr(const RequestDesc& desc, int rows, BlrBuilder* blr) {
  if (desc.m_FieldCount > kMaxMessageFields || rows < 1 || rows > kRowsPerMessage) return false;
  // The row fields rows times over and, last, the count of rows sent.
  std::vector<FieldDesc> fields;
  for (int r = 0; r < rows; r++) {
    fields.insert(fields.end(), desc.m_Fields, desc.m_Fields + desc.m_FieldCount);
  }
  // The count comes last, so that field i of row r is parameter r * m_FieldCount + i. For
  // NEW_ORDER, with 3 fields and 16 rows, the count is parameter 48 and NO_W_ID of row 2 is
  // parameter 7.
  fields.push_back(FieldDesc{"", kShortField, 0, 0});
  const int count = rows * desc.m_FieldCount;
  blr->Byte(blr_version5);
  blr->Byte(blr_begin);
  blr->Message(0, fields.data(), static_cast<int>(fields.size()));
  // Label 0: loop { receive message 0; if (count = 0) leave 0 else
  // { store row 0; if (count > 1) store row 1; ... } }.
  blr->Byte(blr_label);
  blr->Byte(0);
  blr->Byte(blr_loop);
  blr->Byte(blr_receive);
  blr->Byte(0);
  blr->Byte(blr_if);
  blr->Byte(blr_eql);
  blr->Parameter(0, count);
  blr->Byte(blr_literal);
  blr->Byte(blr_short);
  blr->Byte(0);
  blr->Word(0);
  blr->Byte(blr_leave);
  blr->Byte(0);
  if (rows > 1) blr->Byte(blr_begin);
  for (int r = 0; r < rows; r++) {
    // Row 0 needs no test, as a count of 0 has already left the loop. With a count of 3, rows 1
    // and 2 pass their tests and rows 3 to 15 are skipped.
    if (r > 0) {
      blr->Byte(blr_if);
      blr->Byte(blr_gtr);
      blr->Parameter(0, count);
      blr->Byte(blr_literal);
      blr->Byte(blr_short);
      blr->Byte(0);
      blr->Word(r);
    }
    blr->Byte(blr_store);
    blr->Byte(blr_relation);
    blr->Name(desc.m_Relation);
    // Every store of a request has a context of its own: the row number.
    blr->Byte(r);
    blr->Byte(blr_begin);
    for (int i = 0; i < desc.m_OrderCount; i++) {
      const int field = FindField(desc, desc.m_Order[i]);
      if (field < 0) return false;
      blr->Byte(blr_assignment);
      blr->Parameter(0, r * desc.m_FieldCount + field);
      blr->Field(r, desc.m_Order[i]);
    }
    blr->Byte(blr_end);
    // No else branch.
    if (r > 0) blr->Byte(blr_end);
  }
  if (rows > 1) blr->Byte(blr_end);
  blr->Byte(blr_end);
  blr->Byte(blr_eoc);
  return blr->Ok();
}

StoreRequest::StoreRequest(const RequestDesc& desc)
    : m_Desc(desc),
      m_Valid(false),
      m_Handle(0),
      m_Running(false),
      m_Stride(0),
      m_Pending(0),
      m_SentRows(0),
      m_CountOffset(0),
      m_MessageLength(0) {
  memset(m_Record, 0, sizeof(m_Record));
  m_Valid = LayOutMessage(desc.m_Fields, desc.m_FieldCount, &m_Layout) &&
            BuildStoreBlr(desc, kRowsPerMessage, &m_Blr);
  if (!m_Valid) return;
  // The engine lays out the whole message field by field; every row must
  // then sit at a fixed stride with the offsets of the first.
  int offset = 0;
  for (int r = 0; r < kRowsPerMessage && m_Valid; r++) {
    int rowStart = -1;
    for (int i = 0; i < desc.m_FieldCount; i++) {
      const int align = FieldAlignment(desc.m_Fields[i]);
      offset = (offset + align - 1) / align * align;
      if (rowStart < 0) rowStart = offset;
      if (r == 1 && i == 0) m_Stride = offset;
      // Fields of short, long and short fail here: their offsets are 0, 4 and 8, but row 1 would
      // start at 10 with its long at 12, offset 2 instead of 4. NEW_ORDER's long and two shorts
      // pass with a stride of 8.
      if (offset - rowStart != m_Layout.m_Offset[i] || rowStart != r * m_Stride) m_Valid = false;
      offset += FieldSize(desc.m_Fields[i]);
    }
  }
  if (kRowsPerMessage == 1) m_Stride = (m_Layout.m_Length + 1) & ~1;
  // The count is a 16-bit field after the rows.
  m_CountOffset = static_cast<uint16_t>((offset + 1) & ~1);
  m_MessageLength = static_cast<uint16_t>(m_CountOffset + sizeof(int16_t));
  m_Valid = m_Valid && m_Layout.m_Length <= kRowCapacity && m_MessageLength <= kRecordCapacity;
}

void StoreRequest::SetNumber(int field, int64_t value) {
  char* to = CurrentRow() + m_Layout.m_Offset[field];
  switch (m_Desc.m_Fields[field].m_Type) {
    case kShortField: {
      // Narrowing keeps the low 16 bits, so the caller must keep values in range: 70000 would
      // become 4464.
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
  memcpy(CurrentRow() + m_Layout.m_Offset[field], &value, sizeof(value));
}

void StoreRequest::SetText(int field, const char* text) {
  isc_vtov(text, CurrentRow() + m_Layout.m_Offset[field],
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

bool StoreRequest::Send(ISC_STATUS* status) {
  // The message format is fixed, so the full length goes out even when the message is partly
  // filled; the engine stores only the first count rows.
  const int16_t count = static_cast<int16_t>(m_Pending);
  memcpy(m_Record + m_CountOffset, &count, sizeof(count));
  m_SentRows = m_Pending;
  // A failed row ends the request in the engine.
  m_Running = isc_send(status, &m_Handle, 0, m_MessageLength, m_Record, 0) == 0;
  // The last row's values carry over to the first row of the next message.
  if (m_Pending > 1) memcpy(m_Record, m_Record + (m_Pending - 1) * m_Stride, m_Layout.m_Length);
  m_Pending = 0;
  return m_Running;
}

int16_t StoreRequest::Store(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr) {
  // A failed compilation or start concerns this row alone; Send replaces the number when a message
  // goes out.
  m_SentRows = 1;
  if (m_Handle == 0) {
    isc_compile_request2(status, db, &m_Handle, static_cast<short>(m_Blr.Length()),
                         reinterpret_cast<const char*>(m_Blr.Bytes()));
  }
  if (m_Handle != 0 && !m_Running) {
    isc_start_request(status, &m_Handle, tr, 0);
    m_Running = status[1] == 0;
  }
  if (m_Running) {
    m_Pending++;
    if (m_Pending == kRowsPerMessage) {
      Send(status);
    } else {
      memcpy(CurrentRow(), CurrentRow() - m_Stride, m_Layout.m_Length);
    }
  }
  // When the request already runs and the row only joins the message, no engine call writes
  // status, so it must hold no earlier error on entry, or that error is returned for this row.
  SQLCODE = isc_sqlcode(status);
  return StatusOk(status);
}

// Flush before setting fields of the next row: the current row moves back to row 0, which then
// holds the last stored row.
bool StoreRequest::Flush(ISC_STATUS* status) {
  if (!m_Running || m_Pending == 0) return true;
  return Send(status);
}

bool StoreRequest::End(ISC_STATUS* status) {
  if (!m_Running) return true;
  if (!Flush(status)) return false;
  const bool ended = Send(status);  // the count 0
  // A successful Send sets this to true, but the request has left its loop; once cleared, the next
  // Store starts it again with the handle it already has.
  m_Running = false;
  return ended;
}
