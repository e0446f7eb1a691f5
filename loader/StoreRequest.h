// A request that stores one row into one table: its description (relation,
// message fields with type, scale and size, and the order in which the
// columns are assigned), the BLR made from it, the message record laid out
// from it, and the compiled request handle.
//
// A table routine fills the record with SetNumber, SetTimestamp and SetText
// and calls Store once per row. The request is compiled and started at the
// first Store and then keeps running: it loops, storing one row for every
// message it receives, until a message with its flag field at 0 (End) lets it
// finish. So a row costs one send, not a request start as well. A running
// request lives through commit-retaining; the loader thread ends its
// requests before it commits or rolls back. Each request object is used by one loader thread
// only; the handle lives as long as that thread's attachment (the client
// library releases it when detaching).
#ifndef TPCC_LOADER_STORE_REQUEST_H_
#define TPCC_LOADER_STORE_REQUEST_H_

#include <ibase.h>

#include <cstddef>
#include <cstdint>

#include "loader/BlrBuilder.h"
#include "loader/MessageLayout.h"

// The table layout of a store request. Field k of the message is parameter
// k of message 0; m_Order names the fields in their assignment order.
struct RequestDesc {
  const char* m_Relation;
  const char* m_RecordName;  // the name of the message record, for messages
  const FieldDesc* m_Fields;
  int m_FieldCount;
  const char* const* m_Order;
  int m_OrderCount;
};

// Writes the BLR of a store request for desc: message 0 holds desc's fields
// and a last 16-bit flag; the request stores a row per message with the flag
// nonzero and ends at the first with the flag 0. False when desc assigns a
// column that is not one of its fields, or the request does not fit.
bool BuildStoreBlr(const RequestDesc& desc, BlrBuilder* blr);

// Where a message field takes its value from in a table routine's row record:
// the type and offset of the member, so that a routine describes the copy of
// its row into the message once, as data.
enum SourceType { kFromShort, kFromLong, kFromText, kFromTimestamp };

struct FieldSource {
  int m_Field;  // message field number
  SourceType m_Type;
  size_t m_Offset;  // of the member in the row record
};

class StoreRequest {
 public:
  // The largest message record of any loader request, rounded up.
  static constexpr int kRecordCapacity = 704;

  // desc must outlive the request.
  explicit StoreRequest(const RequestDesc& desc);
  StoreRequest(const StoreRequest&) = delete;
  StoreRequest& operator=(const StoreRequest&) = delete;

  // Converts value to the field's integer type (widened or narrowed).
  void SetNumber(int field, int64_t value);
  void SetTimestamp(int field, const ISC_TIMESTAMP& value);
  // Copies at most the field's size - 1 characters and terminates them.
  void SetText(int field, const char* text);
  // Sets every field of sources from the row record at row, with the three
  // setters above.
  void SetFrom(const void* row, const FieldSource* sources, int count);
  template <int Count>
  void SetFrom(const void* row, const FieldSource (&sources)[Count]) {
    SetFrom(row, sources, Count);
  }

  // Compiles the request in *db when it has no handle yet, starts it in *tr
  // when it is not running, then sends the record as one row. Sets SQLCODE;
  // returns StatusOk of status. A failed compilation or start skips the
  // send; a failed row leaves the request ended, and the next Store starts it
  // again.
  int16_t Store(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr);
  // Lets a running request finish; true when it was not running or ended
  // without error. Prints nothing.
  bool End(ISC_STATUS* status);
  bool Running() const { return m_Running; }
  // The length of the message sent: the record and its flag.
  uint16_t MessageLength() const { return m_MessageLength; }

  const RequestDesc& Desc() const { return m_Desc; }
  const MessageLayout& Layout() const { return m_Layout; }
  const BlrBuilder& Blr() const { return m_Blr; }
  // False when the description could not be turned into BLR and a layout.
  bool Valid() const { return m_Valid; }
  const char* Record() const { return m_Record; }

 private:
  const RequestDesc& m_Desc;
  BlrBuilder m_Blr;
  MessageLayout m_Layout;
  bool m_Valid;
  isc_req_handle m_Handle;
  bool m_Running;
  uint16_t m_FlagOffset;
  uint16_t m_MessageLength;
  alignas(8) char m_Record[kRecordCapacity];

  void SetFlag(int16_t more);
};

#endif  // TPCC_LOADER_STORE_REQUEST_H_
