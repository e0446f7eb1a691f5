// A request that stores rows into one table: its description (relation,
// message fields with type, scale and size, and the order in which the
// columns are assigned), the BLR made from it, the message record laid out
// from it, and the compiled request handle.
//
// A table routine fills the record with SetNumber, SetTimestamp and SetText
// and calls Store once per row. One message carries up to kRowsPerMessage
// rows: the row fields repeated once per row, then a 16-bit count of the rows
// it holds. Store puts the row into the message and sends the message when it
// is full; Flush sends a partly filled one. The request is compiled and
// started at the first Store and then keeps running: it loops, storing the
// rows of every message it receives in their order, until a message with the
// count 0 (End) lets it finish. So a row costs a sixteenth of a send, not a
// request start and a send; the client library's cost per call (its entry,
// the save and restore of the floating-point state) is paid per message.
//
// The values of a row stay in the record for the next row: a field set once
// for several rows (an order's key for its lines) needs no second setting.
//
// Rows still in the message are not in the database: whoever commits, or
// reads the rows back in the same transaction, flushes first
// (FlushStoreRequests before a commit-retaining, EndStoreRequests before the
// final commit). A running request lives through commit-retaining. Each
// request object is used by one loader thread only; the handle lives as long
// as that thread's attachment (the client library releases it when
// detaching).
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

// Rows in one message, at most 16. A build can set another count
// (-DTPCC_ROWS_PER_MESSAGE=1 for one row a message) to measure it against
// this one; docs/loading-and-sessions.md has the figures.
#ifndef TPCC_ROWS_PER_MESSAGE
#define TPCC_ROWS_PER_MESSAGE 16
#endif
constexpr int kRowsPerMessage = TPCC_ROWS_PER_MESSAGE;
static_assert(kRowsPerMessage >= 1 && kRowsPerMessage <= 16, "1 to 16 rows a message");

// Writes the BLR of a store request for desc with rows rows a message:
// message 0 holds desc's fields rows times over and a last 16-bit count; the
// request stores the first count rows of every message, in order, and ends
// at the first message with the count 0. False when desc assigns a column
// that is not one of its fields, or the request does not fit.
bool BuildStoreBlr(const RequestDesc& desc, int rows, BlrBuilder* blr);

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
  // The largest row of any loader request, rounded up.
  static constexpr int kRowCapacity = 704;
  static constexpr int kRecordCapacity = kRowsPerMessage * kRowCapacity + 8;

  // desc must outlive the request.
  explicit StoreRequest(const RequestDesc& desc);
  StoreRequest(const StoreRequest&) = delete;
  StoreRequest& operator=(const StoreRequest&) = delete;

  // The setters fill the current row of the message.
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
  // when it is not running, then adds the current row to the message and
  // sends the message when it is full. Sets SQLCODE; returns StatusOk of
  // status. A failed compilation or start skips the row; a failed send (of
  // one of its rows) leaves the request ended, and the next Store starts it
  // again. After a failure, SentRows tells how many rows it may concern: the
  // rows of the message that failed, this one last.
  int16_t Store(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr);
  // Sends the rows waiting in the message, if any. True when there were none
  // or they were stored; prints nothing.
  bool Flush(ISC_STATUS* status);
  // Flushes, then lets a running request finish; true when it was not
  // running or ended without error. Prints nothing.
  bool End(ISC_STATUS* status);
  bool Running() const { return m_Running; }
  // Rows in the message now; the rows of the last message sent (see Store).
  int PendingRows() const { return m_Pending; }
  int SentRows() const { return m_SentRows; }
  // The length of the message sent: every row and the count.
  uint16_t MessageLength() const { return m_MessageLength; }

  const RequestDesc& Desc() const { return m_Desc; }
  // The layout of one row; row r of the message starts r * RowStride()
  // bytes after row 0.
  const MessageLayout& Layout() const { return m_Layout; }
  int RowStride() const { return m_Stride; }
  const BlrBuilder& Blr() const { return m_Blr; }
  // False when the description could not be turned into BLR and a layout.
  bool Valid() const { return m_Valid; }
  // The whole message record; Row() the current row within it.
  const char* Record() const { return m_Record; }
  const char* Row() const { return m_Record + m_Pending * m_Stride; }

 private:
  const RequestDesc& m_Desc;
  BlrBuilder m_Blr;
  MessageLayout m_Layout;
  bool m_Valid;
  isc_req_handle m_Handle;
  bool m_Running;
  int m_Stride;
  int m_Pending;
  int m_SentRows;
  uint16_t m_CountOffset;
  uint16_t m_MessageLength;
  alignas(8) char m_Record[kRecordCapacity];

  char* CurrentRow() { return m_Record + m_Pending * m_Stride; }
  // Sends the message with m_Pending rows (0: the end of the request).
  bool Send(ISC_STATUS* status);
};

#endif  // TPCC_LOADER_STORE_REQUEST_H_
