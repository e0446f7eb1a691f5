// The BLR requests and message records of the loader: lengths, offsets and,
// for the smallest store and the C_LOAD update, every byte.
#include <gtest/gtest.h>
#include <ibase.h>

#include <cstring>
#include <vector>

#include "loader/CLoadRequest.h"
#include "loader/StoreRequests.h"

namespace {

// Pins down the requests with which the loader stores rows in nine tables and updates one
// customer. Two tables of expected values drive the first two tests: one holds the sizes of each
// request, the other places each field in its row. The later tests spell out BLR by hand for
// NEW_ORDER and the C_LOAD update, look into two longer requests, and try a faulty descriptor and
// the record setters. The request objects are globals shared by the tests, and values written into
// a record stay there.
struct RequestCase {
  const StoreRequest* m_Request;
  const char* m_Relation;
  const char* m_Record;
  // For NEW_ORDER the 94 bytes are 32 up to and including the leave, 60 for the store and 2 to
  // close, as NewOrderBytes lists them.
  int m_OneRowBlrLength;  // the request of one row a message
  int m_BlrLength;        // of kRowsPerMessage rows a message
  int m_MessageLength;    // the fields of one row
  // The row length rounded up to the strictest alignment among its fields. WAREHOUSE has a 64-bit
  // field and goes from 99 to 104; HISTORY needs only 4 and goes from 49 to 52.
  int m_Stride;           // from one row to the next in the message
  // The last row goes without its trailing padding, apart from a byte that brings the count to an
  // even offset. For WAREHOUSE, 15 * 104 + 99 = 1659, padded to 1660, and the count makes 1662.
  int m_SentLength;       // every row and the 16-bit count after them
};

// BLR holds table and column names as text, so a longer name changes both BLR lengths but none of
// the message lengths.
const RequestCase kRequests[] = {
    {&ItemStore, "ITEM", "isc_120", 120, 1682, 88, 88, 1410},
    {&WarehouseStore, "WAREHOUSE", "isc_108", 197, 2914, 99, 104, 1662},
    {&DistrictStore, "DISTRICT", "isc_94", 233, 3490, 105, 112, 1788},
    {&StockStore, "STOCK", "isc_74", 366, 5618, 321, 324, 5184},
    {&CustomerStore, "CUSTOMER", "isc_50", 436, 6738, 680, 680, 10882},
    {&HistoryStore, "HISTORY", "isc_39", 175, 2562, 49, 52, 832},
    {&OrdersStore, "ORDERS", "isc_22", 181, 2658, 26, 28, 448},
    {&NewOrderStore, "NEW_ORDER", "isc_16", 94, 1266, 8, 8, 130},
    {&OrderLineStore, "ORDER_LINE", "isc_3", 240, 3602, 55, 56, 898},
};

TEST(StoreRequestTest, BlrAndMessageLengths) {
  // The expected lengths hold for 16 rows a message only, so another batch size stops the test
  // here instead of failing for each table.
  ASSERT_EQ(16, kRowsPerMessage);
  for (const RequestCase& c : kRequests) {
    // Adds the table to each failure message, as the checks below are the same lines for all
    // tables.
    SCOPED_TRACE(c.m_Relation);
    ASSERT_TRUE(c.m_Request->Valid());
    EXPECT_STREQ(c.m_Relation, c.m_Request->Desc().m_Relation);
    EXPECT_STREQ(c.m_Record, c.m_Request->Desc().m_RecordName);
    BlrBuilder oneRow;
    // The request object keeps the form with kRowsPerMessage rows, so the form with one row is
    // built here from the same descriptor.
    ASSERT_TRUE(BuildStoreBlr(c.m_Request->Desc(), 1, &oneRow));
    EXPECT_EQ(c.m_OneRowBlrLength, oneRow.Length());
    EXPECT_EQ(c.m_BlrLength, c.m_Request->Blr().Length());
    EXPECT_EQ(c.m_MessageLength, c.m_Request->Layout().m_Length);
    EXPECT_EQ(c.m_Stride, c.m_Request->RowStride());
    EXPECT_EQ(c.m_SentLength, c.m_Request->MessageLength());
  }
}

// Every field of every message: its number (the enum the table routines use),
// column, type and offset.
struct FieldCase {
  const StoreRequest* m_Request;
  // Index into both m_Fields and m_Offset, so the enum has to keep the order of the descriptor's
  // fields.
  int m_Field;
  const char* m_Column;
  FieldType m_Type;
  // Decimal exponent of the stored integer: with -2 the value -1000 stands for -10.00.
  int m_Scale;
  // Counts the terminating zero of a text: C_MIDDLE takes 3 bytes for two characters.
  int m_Size;
  int m_Offset;
};

// Each offset is the one before plus its size, without gaps, because wide numbers come first and
// texts of odd length last. W_ZIP has an even length and can stand among the 16-bit fields: 10
// bytes at offset 10 leave W_ID at 20. A field put in the middle of a request therefore moves the
// offsets of those after it.
const FieldCase kFields[] = {
    {&ItemStore, kIPrice, "I_PRICE", kLongField, -2, 4, 0},
    {&ItemStore, kIImId, "I_IM_ID", kLongField, 0, 4, 4},
    {&ItemStore, kIId, "I_ID", kLongField, 0, 4, 8},
    {&ItemStore, kIName, "I_NAME", kTextField, 0, 25, 12},
    {&ItemStore, kIData, "I_DATA", kTextField, 0, 51, 37},

    {&WarehouseStore, kWYtd, "W_YTD", kInt64Field, -2, 8, 0},
    {&WarehouseStore, kWTax, "W_TAX", kShortField, -4, 2, 8},
    {&WarehouseStore, kWZip, "W_ZIP", kTextField, 0, 10, 10},
    {&WarehouseStore, kWId, "W_ID", kShortField, 0, 2, 20},
    {&WarehouseStore, kWName, "W_NAME", kTextField, 0, 11, 22},
    {&WarehouseStore, kWStreet1, "W_STREET_1", kTextField, 0, 21, 33},
    {&WarehouseStore, kWStreet2, "W_STREET_2", kTextField, 0, 21, 54},
    {&WarehouseStore, kWCity, "W_CITY", kTextField, 0, 21, 75},
    {&WarehouseStore, kWState, "W_STATE", kTextField, 0, 3, 96},

    {&DistrictStore, kDYtd, "D_YTD", kInt64Field, -2, 8, 0},
    {&DistrictStore, kDNextOId, "D_NEXT_O_ID", kLongField, 0, 4, 8},
    {&DistrictStore, kDTax, "D_TAX", kShortField, -4, 2, 12},
    {&DistrictStore, kDZip, "D_ZIP", kTextField, 0, 10, 14},
    {&DistrictStore, kDWId, "D_W_ID", kShortField, 0, 2, 24},
    {&DistrictStore, kDId, "D_ID", kShortField, 0, 2, 26},
    {&DistrictStore, kDName, "D_NAME", kTextField, 0, 11, 28},
    {&DistrictStore, kDStreet1, "D_STREET_1", kTextField, 0, 21, 39},
    {&DistrictStore, kDStreet2, "D_STREET_2", kTextField, 0, 21, 60},
    {&DistrictStore, kDCity, "D_CITY", kTextField, 0, 21, 81},
    {&DistrictStore, kDState, "D_STATE", kTextField, 0, 3, 102},

    {&StockStore, kSRemoteCnt, "S_REMOTE_CNT", kLongField, 0, 4, 0},
    {&StockStore, kSOrderCnt, "S_ORDER_CNT", kLongField, 0, 4, 4},
    {&StockStore, kSYtd, "S_YTD", kLongField, 0, 4, 8},
    {&StockStore, kSIId, "S_I_ID", kLongField, 0, 4, 12},
    {&StockStore, kSQuantity, "S_QUANTITY", kShortField, 0, 2, 16},
    {&StockStore, kSWId, "S_W_ID", kShortField, 0, 2, 18},
    {&StockStore, kSDist01, "S_DIST_01", kTextField, 0, 25, 20},
    {&StockStore, kSDist01 + 1, "S_DIST_02", kTextField, 0, 25, 45},
    {&StockStore, kSDist01 + 2, "S_DIST_03", kTextField, 0, 25, 70},
    {&StockStore, kSDist01 + 3, "S_DIST_04", kTextField, 0, 25, 95},
    {&StockStore, kSDist01 + 4, "S_DIST_05", kTextField, 0, 25, 120},
    {&StockStore, kSDist01 + 5, "S_DIST_06", kTextField, 0, 25, 145},
    {&StockStore, kSDist01 + 6, "S_DIST_07", kTextField, 0, 25, 170},
    {&StockStore, kSDist01 + 7, "S_DIST_08", kTextField, 0, 25, 195},
    {&StockStore, kSDist01 + 8, "S_DIST_09", kTextField, 0, 25, 220},
    {&StockStore, kSDist01 + 9, "S_DIST_10", kTextField, 0, 25, 245},
    {&StockStore, kSData, "S_DATA", kTextField, 0, 51, 270},

    {&CustomerStore, kCYtdPayment, "C_YTD_PAYMENT", kInt64Field, -2, 8, 0},
    {&CustomerStore, kCBalance, "C_BALANCE", kInt64Field, -2, 8, 8},
    {&CustomerStore, kCCreditLim, "C_CREDIT_LIM", kInt64Field, -2, 8, 16},
    {&CustomerStore, kCSince, "C_SINCE", kTimestampField, 0, 8, 24},
    {&CustomerStore, kCId, "C_ID", kLongField, 0, 4, 32},
    {&CustomerStore, kCDeliveryCnt, "C_DELIVERY_CNT", kShortField, 0, 2, 36},
    {&CustomerStore, kCPaymentCnt, "C_PAYMENT_CNT", kShortField, 0, 2, 38},
    {&CustomerStore, kCDiscount, "C_DISCOUNT", kShortField, -4, 2, 40},
    {&CustomerStore, kCZip, "C_ZIP", kTextField, 0, 10, 42},
    {&CustomerStore, kCWId, "C_W_ID", kShortField, 0, 2, 52},
    {&CustomerStore, kCDId, "C_D_ID", kShortField, 0, 2, 54},
    {&CustomerStore, kCFirst, "C_FIRST", kTextField, 0, 17, 56},
    {&CustomerStore, kCMiddle, "C_MIDDLE", kTextField, 0, 3, 73},
    {&CustomerStore, kCLast, "C_LAST", kTextField, 0, 17, 76},
    {&CustomerStore, kCStreet1, "C_STREET_1", kTextField, 0, 21, 93},
    {&CustomerStore, kCStreet2, "C_STREET_2", kTextField, 0, 21, 114},
    {&CustomerStore, kCCity, "C_CITY", kTextField, 0, 21, 135},
    {&CustomerStore, kCState, "C_STATE", kTextField, 0, 3, 156},
    {&CustomerStore, kCPhone, "C_PHONE", kTextField, 0, 17, 159},
    {&CustomerStore, kCCredit, "C_CREDIT", kTextField, 0, 3, 176},
    {&CustomerStore, kCData, "C_DATA", kTextField, 0, 501, 179},

    {&HistoryStore, kHDate, "H_DATE", kTimestampField, 0, 8, 0},
    {&HistoryStore, kHAmount, "H_AMOUNT", kLongField, -2, 4, 8},
    {&HistoryStore, kHCId, "H_C_ID", kLongField, 0, 4, 12},
    {&HistoryStore, kHWId, "H_W_ID", kShortField, 0, 2, 16},
    {&HistoryStore, kHDId, "H_D_ID", kShortField, 0, 2, 18},
    {&HistoryStore, kHCWId, "H_C_W_ID", kShortField, 0, 2, 20},
    {&HistoryStore, kHCDId, "H_C_D_ID", kShortField, 0, 2, 22},
    {&HistoryStore, kHData, "H_DATA", kTextField, 0, 25, 24},

    {&OrdersStore, kOEntryD, "O_ENTRY_D", kTimestampField, 0, 8, 0},
    {&OrdersStore, kOCId, "O_C_ID", kLongField, 0, 4, 8},
    {&OrdersStore, kOId, "O_ID", kLongField, 0, 4, 12},
    {&OrdersStore, kOAllLocal, "O_ALL_LOCAL", kShortField, 0, 2, 16},
    {&OrdersStore, kOOlCnt, "O_OL_CNT", kShortField, 0, 2, 18},
    {&OrdersStore, kOCarrierId, "O_CARRIER_ID", kShortField, 0, 2, 20},
    {&OrdersStore, kOWId, "O_W_ID", kShortField, 0, 2, 22},
    {&OrdersStore, kODId, "O_D_ID", kShortField, 0, 2, 24},

    {&NewOrderStore, kNoOId, "NO_O_ID", kLongField, 0, 4, 0},
    {&NewOrderStore, kNoWId, "NO_W_ID", kShortField, 0, 2, 4},
    {&NewOrderStore, kNoDId, "NO_D_ID", kShortField, 0, 2, 6},

    {&OrderLineStore, kOlDeliveryD, "OL_DELIVERY_D", kTimestampField, 0, 8, 0},
    {&OrderLineStore, kOlAmount, "OL_AMOUNT", kLongField, -2, 4, 8},
    {&OrderLineStore, kOlIId, "OL_I_ID", kLongField, 0, 4, 12},
    {&OrderLineStore, kOlOId, "OL_O_ID", kLongField, 0, 4, 16},
    {&OrderLineStore, kOlQuantity, "OL_QUANTITY", kShortField, 0, 2, 20},
    {&OrderLineStore, kOlSupplyWId, "OL_SUPPLY_W_ID", kShortField, 0, 2, 22},
    {&OrderLineStore, kOlNumber, "OL_NUMBER", kShortField, 0, 2, 24},
    {&OrderLineStore, kOlWId, "OL_W_ID", kShortField, 0, 2, 26},
    {&OrderLineStore, kOlDId, "OL_D_ID", kShortField, 0, 2, 28},
    {&OrderLineStore, kOlDistInfo, "OL_DIST_INFO", kTextField, 0, 25, 30},
};

TEST(StoreRequestTest, FieldsAndOffsets) {
  // Every field of every request is listed, none twice.
  int listed[sizeof(kRequests) / sizeof(kRequests[0])] = {};
  for (const FieldCase& c : kFields) {
    SCOPED_TRACE(c.m_Column);
    const RequestDesc& desc = c.m_Request->Desc();
    // Fatal, since the number indexes two arrays below and one past the end would read outside
    // them.
    ASSERT_LT(c.m_Field, desc.m_FieldCount);
    const FieldDesc& field = desc.m_Fields[c.m_Field];
    EXPECT_STREQ(c.m_Column, field.m_Name);
    EXPECT_EQ(c.m_Type, field.m_Type);
    EXPECT_EQ(c.m_Scale, field.m_Scale);
    EXPECT_EQ(c.m_Size, FieldSize(field));
    EXPECT_EQ(c.m_Offset, c.m_Request->Layout().m_Offset[c.m_Field]);
    // The entry is found by the address of the request object, so the order of requests in kFields
    // does not matter.
    for (size_t r = 0; r < sizeof(kRequests) / sizeof(kRequests[0]); r++) {
      if (kRequests[r].m_Request == c.m_Request) listed[r]++;
    }
  }
  for (size_t r = 0; r < sizeof(kRequests) / sizeof(kRequests[0]); r++) {
    // A request that gains a field fails here until kFields lists it: ORDERS has 8 entries, so its
    // field count must be 8.
    EXPECT_EQ(kRequests[r].m_Request->Desc().m_FieldCount, listed[r]) << kRequests[r].m_Relation;
  }
}

// Copies the bytes into a vector, so that EXPECT_EQ compares length and content and prints both
// sides when they differ.
std::vector<unsigned char> Bytes(const BlrBuilder& blr) {
  return std::vector<unsigned char>(blr.Bytes(), blr.Bytes() + blr.Length());
}

// Appends a length byte and the characters of name.
void Name(std::vector<unsigned char>* bytes, const char* name) {
  // The single length byte limits a name to 255 characters, and the terminating zero is not
  // stored.
  bytes->push_back(static_cast<unsigned char>(strlen(name)));
  bytes->insert(bytes->end(), name, name + strlen(name));
}

// Appends the store of row r of NEW_ORDER (three fields a row) in context r.
void NewOrderStoreOfRow(std::vector<unsigned char>* expected, int r) {
  expected->insert(expected->end(), {blr_store, blr_relation});
  Name(expected, "NEW_ORDER");
  expected->push_back(static_cast<unsigned char>(r));  // context
  expected->push_back(blr_begin);
  // Assignment order NO_O_ID, NO_D_ID, NO_W_ID: fields 0, 2, 1 of the row.
  const struct {
    int m_Field;
    const char* m_Column;
  } assignments[] = {{0, "NO_O_ID"}, {2, "NO_D_ID"}, {1, "NO_W_ID"}};
  for (const auto& a : assignments) {
    // Parameters are numbered through all rows of message 0, low byte first, so field f of row r
    // is 3 * r + f: NO_W_ID of row 1 is parameter 4.
    expected->insert(expected->end(),
                     {blr_assignment, blr_parameter, 0,
                      static_cast<unsigned char>(3 * r + a.m_Field), 0, blr_field,
                      static_cast<unsigned char>(r)});
    Name(expected, a.m_Column);
  }
  expected->push_back(blr_end);
}

// Compares the whole request for one row and for two. The count is the parameter after the fields
// of all rows, hence number 3 and then 6. One row needs no further test, since any count but 0
// means that it is there.
TEST(StoreRequestTest, NewOrderBytes) {
  // One row a message: the count (parameter 3) is 0 to end, else the row.
  std::vector<unsigned char> expected = {
      blr_version5, blr_begin,
      blr_message, 0, 4, 0,              // message 0 with 3 fields and the count
      blr_long, 0, blr_short, 0, blr_short, 0, blr_short, 0,
      blr_label, 0, blr_loop, blr_receive, 0,
      blr_if, blr_eql, blr_parameter, 0, 3, 0, blr_literal, blr_short, 0, 0, 0,
      blr_leave, 0};
  // This store is the else branch of the test above: a count of 0 leaves the loop, any other
  // stores the row, and the loop then receives the next message.
  NewOrderStoreOfRow(&expected, 0);
  // The end closes the outer block. The if has both branches and takes no end of its own.
  expected.insert(expected.end(), {blr_end, blr_eoc});
  BlrBuilder oneRow;
  ASSERT_TRUE(BuildStoreBlr(NewOrderStore.Desc(), 1, &oneRow));
  EXPECT_EQ(expected, Bytes(oneRow));

  // Two rows a message: the count (parameter 6) is 0 to end; row 0 is
  // stored, row 1 when the count is above 1.
  expected = {
      blr_version5, blr_begin,
      blr_message, 0, 7, 0,
      blr_long, 0, blr_short, 0, blr_short, 0, blr_long, 0, blr_short, 0, blr_short, 0,
      blr_short, 0,
      blr_label, 0, blr_loop, blr_receive, 0,
      blr_if, blr_eql, blr_parameter, 0, 6, 0, blr_literal, blr_short, 0, 0, 0,
      blr_leave, 0,
      blr_begin};
  NewOrderStoreOfRow(&expected, 0);
  // With a count of 1 the test 1 > 1 is false and row 1 is skipped; with 2 both rows are stored.
  expected.insert(expected.end(),
                  {blr_if, blr_gtr, blr_parameter, 0, 6, 0, blr_literal, blr_short, 0, 1, 0});
  NewOrderStoreOfRow(&expected, 1);
  // The ends close, in this order, the if without an else branch, the block of stores and the
  // outer block.
  expected.insert(expected.end(), {blr_end, blr_end, blr_end, blr_eoc});
  BlrBuilder twoRows;
  ASSERT_TRUE(BuildStoreBlr(NewOrderStore.Desc(), 2, &twoRows));
  EXPECT_EQ(expected, Bytes(twoRows));
}

// WAREHOUSE shows the 64-bit, 16-bit and text types, CUSTOMER the timestamp and the 32-bit type,
// which together are the five types in kFields. The parameter count 9 * 16 + 1 = 145 fits the low
// byte, so the high byte is 0.
TEST(StoreRequestTest, MessageDescriptorsOfEveryType) {
  // W_YTD int64 scale -2, W_TAX short scale -4, W_ZIP cstring 10, ...
  const std::vector<unsigned char> blr = Bytes(WarehouseStore.Blr());
  // Sixteen bytes reach the type of W_NAME: 6 of header, 2 + 2 + 3 + 2 for the first four fields,
  // and that type byte.
  const std::vector<unsigned char> head(blr.begin(), blr.begin() + 16);
  const std::vector<unsigned char> expected = {
      blr_version5, blr_begin, blr_message, 0, 9 * 16 + 1, 0, blr_int64,
      static_cast<unsigned char>(-2),
      blr_short, static_cast<unsigned char>(-4), blr_cstring, 10, 0, blr_short, 0, blr_cstring};
  EXPECT_EQ(expected, head);
  // The timestamp takes no scale: C_SINCE follows three 64-bit fields.
  const std::vector<unsigned char> customer = Bytes(CustomerStore.Blr());
  // The three 64-bit fields take a type and a scale byte each, filling 6 to 11, so the timestamp
  // is at 12. Finding the type of C_ID at 13 proves that no scale byte lies between.
  EXPECT_EQ(blr_timestamp, customer[6 + 3 * 2]);
  EXPECT_EQ(blr_long, customer[6 + 3 * 2 + 1]);
}

TEST(StoreRequestTest, AssignmentOfAnUnknownColumnIsRefused) {
  const FieldDesc fields[] = {{"A", kLongField, 0, 0}};
  const char* const order[] = {"B"};
  // Both counts of 1 match their arrays, which leaves the name B, absent from the fields, as the
  // only reason to refuse.
  const RequestDesc desc = {"T", "t", fields, 1, order, 1};
  BlrBuilder blr;
  EXPECT_FALSE(BuildStoreBlr(desc, 1, &blr));
}

TEST(StoreRequestTest, RecordValuesAtTheirOffsets) {
  // A 32-bit value goes into a 64-bit field with its sign (C_BALANCE -10.00),
  // into a 16-bit field narrowed; texts are cut to the field and terminated.
  CustomerStore.SetNumber(kCBalance, -1000);
  // The largest value a signed 16-bit field can hold, so the narrowing may lose no bit.
  CustomerStore.SetNumber(kCWId, 32767);
  CustomerStore.SetText(kCMiddle, "OEX");
  // The offsets 8, 52 and 73 used below are those of C_BALANCE, C_W_ID and C_MIDDLE in kFields and
  // have to change along with them.
  const char* record = CustomerStore.Record();
  int64_t balance;
  // memcpy reads the raw bytes without asking for an aligned address or breaking the aliasing
  // rules, as a pointer cast could.
  memcpy(&balance, record + 8, sizeof(balance));
  // Had the upper half been filled with zeros instead of the sign, this would read 4294966296.
  EXPECT_EQ(-1000, balance);
  int16_t w;
  memcpy(&w, record + 52, sizeof(w));
  EXPECT_EQ(32767, w);
  // The X is dropped because the zero needs offset 75, the last byte before C_LAST at 76.
  EXPECT_STREQ("OE", record + 73);
}

// The expected request receives the text in message 0, puts it into C_FIRST of the customer with
// all three ids 1, and sends back in message 1 how many rows it changed.
TEST(CLoadRequestTest, Bytes) {
  ASSERT_TRUE(CLoadUpdate.Valid());
  EXPECT_EQ(141, CLoadUpdate.Blr().Length());
  // The same 17 bytes as C_FIRST in the customer record: 16 characters and the zero.
  EXPECT_EQ(17, CLoadUpdate.TextLayout().m_Length);
  EXPECT_EQ(4, CLoadUpdate.CountLayout().m_Length);

  // The block after blr_send 1 runs before message 1 goes out, so the count is complete when it is
  // sent.
  std::vector<unsigned char> e = {blr_version5, blr_begin,
                                  blr_message, 1, 1, 0, blr_long, 0,
                                  blr_message, 0, 1, 0, blr_cstring, 17, 0,
                                  blr_receive, 0, blr_send, 1, blr_begin};
  // A 32-bit literal is a scale byte and four value bytes, lowest first. Only the lowest is
  // filled, which is enough for the 0 and 1 needed here.
  auto literal = [&e](unsigned char value) {
    e.insert(e.end(), {blr_literal, blr_long, 0, value, 0, 0, 0});
  };
  // Each of the two messages has one field, so the parameter number is always 0.
  auto parameter = [&e](unsigned char message) {
    e.insert(e.end(), {blr_parameter, message, 0, 0});
  };
  auto field = [&e](unsigned char context, const char* name) {
    e.insert(e.end(), {blr_field, context});
    Name(&e, name);
  };
  // The count is set to 0 ahead of the loop, so a search that finds no customer still sends a
  // defined value.
  e.push_back(blr_assignment);
  literal(0);
  parameter(1);
  e.insert(e.end(), {blr_for, blr_rse, 1, blr_relation});
  Name(&e, "CUSTOMER");
  // The 0 is the context of CUSTOMER. Operators come before their two operands, so three
  // comparisons take two ands: C_ID = 1 and (C_W_ID = 1 and C_D_ID = 1).
  e.insert(e.end(), {0, blr_boolean, blr_and, blr_eql});
  field(0, "C_ID");
  literal(1);
  e.insert(e.end(), {blr_and, blr_eql});
  field(0, "C_W_ID");
  literal(1);
  e.push_back(blr_eql);
  field(0, "C_D_ID");
  literal(1);
  // The first end closes the record selection. The modify reads the row as context 0 and writes it
  // as context 1, which is why C_FIRST is assigned in context 1.
  e.insert(e.end(), {blr_end, blr_begin, blr_modify, 0, 1, blr_begin, blr_assignment});
  parameter(0);
  field(1, "C_FIRST");
  // The end closes the modify. The addition follows it inside the loop, so it runs once for each
  // changed row; its operands are the literal 1 and the count, and the last parameter is the
  // target.
  e.insert(e.end(), {blr_end, blr_assignment, blr_add});
  literal(1);
  parameter(1);
  parameter(1);
  // The ends close the loop body, the block of the send and the outer block.
  e.insert(e.end(), {blr_end, blr_end, blr_end, blr_eoc});
  EXPECT_EQ(e, Bytes(CLoadUpdate.Blr()));
}

}  // namespace
