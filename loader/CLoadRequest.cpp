/*
 * Builds its request once, at construction, and compiles it at the first Run, which later calls
 * reuse. Each Run first flushes the waiting customer rows so that the update can find them, then
 * sends the text as message 0 and reads the number of changed rows from message 1.
 */
#include "loader/CLoadRequest.h"

#include "loader/LoaderStatus.h"
#include "loader/StoreRequests.h"

namespace {

// The size equals that of m_TextRecord: 16 characters and the terminating zero.
const FieldDesc kTextField0 = {"C_FIRST", kTextField, 0, 17};
const FieldDesc kCountField1 = {"COUNT", kLongField, 0, 0};

// blr_eql of a column of context 0 and an integer literal.
void ColumnEquals(BlrBuilder* blr, const char* column, int32_t value) {
  blr->Byte(blr_eql);
  blr->Field(0, column);
  blr->LongLiteral(value);
}

}  // namespace

bool BuildCLoadBlr(const FieldDesc& text, const FieldDesc& count, BlrBuilder* blr) {
  blr->Byte(blr_version5);
  blr->Byte(blr_begin);
  blr->Message(1, &count, 1);
  blr->Message(0, &text, 1);
  blr->Byte(blr_receive);
  blr->Byte(0);
  // The block that follows runs to its end before message 1 goes out, so a single receive gets the
  // final count.
  blr->Byte(blr_send);
  blr->Byte(1);
  blr->Byte(blr_begin);
  // count = 0
  blr->Byte(blr_assignment);
  blr->LongLiteral(0);
  blr->Parameter(1, 0);
  // for every CUSTOMER with C_ID = 1 and C_W_ID = 1 and C_D_ID = 1
  blr->Byte(blr_for);
  blr->Byte(blr_rse);
  blr->Byte(1);
  blr->Byte(blr_relation);
  blr->Name("CUSTOMER");
  blr->Byte(0);
  blr->Byte(blr_boolean);
  // blr_and is a prefix operator with two operands, so three comparisons need two of them, the
  // second nested in the first.
  blr->Byte(blr_and);
  ColumnEquals(blr, "C_ID", 1);
  blr->Byte(blr_and);
  ColumnEquals(blr, "C_W_ID", 1);
  ColumnEquals(blr, "C_D_ID", 1);
  blr->Byte(blr_end);
  // modify C_FIRST = text; count = 1 + count
  blr->Byte(blr_begin);
  // Context 0 is the row as read and context 1 its new version, which is why the assignment below
  // targets context 1.
  blr->Byte(blr_modify);
  blr->Byte(0);
  blr->Byte(1);
  blr->Byte(blr_begin);
  blr->Byte(blr_assignment);
  blr->Parameter(0, 0);
  blr->Field(1, text.m_Name);
  blr->Byte(blr_end);
  blr->Byte(blr_assignment);
  // The sum comes first and the target last: the first Parameter is read, the second is written.
  blr->Byte(blr_add);
  blr->LongLiteral(1);
  blr->Parameter(1, 0);
  blr->Parameter(1, 0);
  blr->Byte(blr_end);
  blr->Byte(blr_end);
  blr->Byte(blr_end);
  blr->Byte(blr_eoc);
  return blr->Ok();
}

CLoadRequest::CLoadRequest() : m_Valid(false), m_Handle(0), m_TextRecord(), m_CountRecord(0) {
  // The layout lengths must equal the record sizes, because Run passes these lengths along with
  // the records.
  m_Valid = LayOutMessage(&kTextField0, 1, &m_TextLayout) &&
            LayOutMessage(&kCountField1, 1, &m_CountLayout) &&
            m_TextLayout.m_Length == sizeof(m_TextRecord) &&
            m_CountLayout.m_Length == sizeof(m_CountRecord) &&
            BuildCLoadBlr(kTextField0, kCountField1, &m_Blr);
}

int16_t CLoadRequest::Run(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                          const char* text) {
  // The customer rows still waiting in a message go first.
  if (!FlushStoreRequests(status)) {
    SQLCODE = isc_sqlcode(status);
    return StatusOk(status);
  }
  if (m_Handle == 0) {
    isc_compile_request2(status, db, &m_Handle, static_cast<short>(m_Blr.Length()),
                         reinterpret_cast<const char*>(m_Blr.Bytes()));
  }
  isc_vtov(text, m_TextRecord, sizeof(m_TextRecord));
  // After a failed compile the handle is still 0; the send is skipped and status keeps the compile
  // error for the SQLCODE below.
  if (m_Handle != 0) {
    isc_start_and_send(status, &m_Handle, tr, 0, m_TextLayout.m_Length, m_TextRecord, 0);
  }
  SQLCODE = isc_sqlcode(status);
  if (SQLCODE == 0) {
    // Cleared so that a count from an earlier Run cannot be taken for this one's.
    m_CountRecord = 0;
    isc_receive(status, &m_Handle, 1, m_CountLayout.m_Length, &m_CountRecord, 0);
    SQLCODE = isc_sqlcode(status);
    // No matching row is not an engine error, so it shows in SQLCODE only, while the return value
    // comes from status.
    if (SQLCODE == 0 && m_CountRecord == 0) SQLCODE = 100;
  }
  return StatusOk(status);
}

CLoadRequest CLoadUpdate;
