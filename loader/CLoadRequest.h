// The request that leaves the C_LOAD marker in the first customer: it sets
// C_FIRST of every CUSTOMER row with C_ID = 1, C_W_ID = 1 and C_D_ID = 1 to
// the text of message 0 and sends back, in message 1, how many rows it changed.
//
// CLoadUpdate belongs to the customer group's thread, like CustomerStore; it
// is compiled at its first Run and lives as long as that thread's attachment.
#ifndef TPCC_LOADER_CLOAD_REQUEST_H_
#define TPCC_LOADER_CLOAD_REQUEST_H_

#include <ibase.h>

#include <cstdint>

#include "loader/BlrBuilder.h"
#include "loader/MessageLayout.h"

// Writes the BLR of the C_LOAD update with the message descriptors given.
bool BuildCLoadBlr(const FieldDesc& text, const FieldDesc& count, BlrBuilder* blr);

class CLoadRequest {
 public:
  CLoadRequest();
  CLoadRequest(const CLoadRequest&) = delete;
  CLoadRequest& operator=(const CLoadRequest&) = delete;

  // Compiles the request when it has no handle, sends text and receives the
  // count of changed rows. SQLCODE ends as the call's SQL code, or 100 when no
  // row was changed. Returns StatusOk of status.
  int16_t Run(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr, const char* text);

  const BlrBuilder& Blr() const { return m_Blr; }
  const MessageLayout& TextLayout() const { return m_TextLayout; }
  const MessageLayout& CountLayout() const { return m_CountLayout; }
  bool Valid() const { return m_Valid; }

 private:
  BlrBuilder m_Blr;
  MessageLayout m_TextLayout;   // message 0
  MessageLayout m_CountLayout;  // message 1
  bool m_Valid;
  isc_req_handle m_Handle;
  char m_TextRecord[17];
  int32_t m_CountRecord;
};

extern CLoadRequest CLoadUpdate;

#endif  // TPCC_LOADER_CLOAD_REQUEST_H_
