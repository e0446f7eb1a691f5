/*
 * Describes the loader's nine tables as data and makes one store request per table and thread from
 * them. Each table has a field list, an assignment order and a description joining the two; the
 * requests refer to the descriptions, and the header's enums number the fields by their position
 * in the lists. FlushStoreRequests and EndStoreRequests walk the calling thread's requests in one
 * fixed order, the first stopping at a failure and the second going on.
 */
#include "loader/StoreRequests.h"

// Message fields are listed in message order (which sets the record layout);
// the order lists give the assignment order of the columns in the store.
// Money is in cents (scale -2), rates in ten-thousandths (scale -4).

namespace {

// The counts come from the array types, so a list can grow without a number to adjust. The
// description keeps pointers to the arrays, which must therefore live as long as it does.
template <int FieldCount, int OrderCount>
constexpr RequestDesc Describe(const char* relation, const char* recordName,
                               const FieldDesc (&fields)[FieldCount],
                               const char* const (&order)[OrderCount]) {
  return RequestDesc{relation, recordName, fields, FieldCount, order, OrderCount};
}

// A position here is the field number in ItemField, so the list and the enum must change together;
// otherwise a setter writes into another column. Text sizes include the terminator: I_NAME takes
// 24 characters.
const FieldDesc kItemFields[] = {
    {"I_PRICE", kLongField, -2, 0},
    {"I_IM_ID", kLongField, 0, 0},
    {"I_ID", kLongField, 0, 0},
    {"I_NAME", kTextField, 0, 25},
    {"I_DATA", kTextField, 0, 51},
};
// A name here that the field list lacks makes the request invalid; a field left out here would
// travel in the message but never be assigned.
const char* const kItemOrder[] = {"I_ID", "I_IM_ID", "I_NAME", "I_PRICE", "I_DATA"};

// W_TAX has scale -4, so 1234 stands for 0.1234. The even size of W_ZIP, 10, keeps the W_ID after
// it on a 2-byte boundary.
const FieldDesc kWarehouseFields[] = {
    {"W_YTD", kInt64Field, -2, 0},
    {"W_TAX", kShortField, -4, 0},
    {"W_ZIP", kTextField, 0, 10},
    {"W_ID", kShortField, 0, 0},
    {"W_NAME", kTextField, 0, 11},
    {"W_STREET_1", kTextField, 0, 21},
    {"W_STREET_2", kTextField, 0, 21},
    {"W_CITY", kTextField, 0, 21},
    {"W_STATE", kTextField, 0, 3},
};
const char* const kWarehouseOrder[] = {"W_ID",   "W_NAME",  "W_STREET_1", "W_STREET_2", "W_CITY",
                                       "W_STATE", "W_ZIP", "W_TAX",      "W_YTD"};

const FieldDesc kDistrictFields[] = {
    {"D_YTD", kInt64Field, -2, 0},
    {"D_NEXT_O_ID", kLongField, 0, 0},
    {"D_TAX", kShortField, -4, 0},
    {"D_ZIP", kTextField, 0, 10},
    {"D_W_ID", kShortField, 0, 0},
    {"D_ID", kShortField, 0, 0},
    {"D_NAME", kTextField, 0, 11},
    {"D_STREET_1", kTextField, 0, 21},
    {"D_STREET_2", kTextField, 0, 21},
    {"D_CITY", kTextField, 0, 21},
    {"D_STATE", kTextField, 0, 3},
};
const char* const kDistrictOrder[] = {"D_ID",   "D_W_ID",  "D_NAME", "D_STREET_1",
                                      "D_STREET_2", "D_CITY", "D_STATE", "D_ZIP",
                                      "D_TAX",  "D_YTD",   "D_NEXT_O_ID"};

// The ten S_DIST fields must stay together and in order, because the enum names only the first:
// S_DIST_04 is kSDist01 + 3, field 9, and S_DATA is field 16.
const FieldDesc kStockFields[] = {
    {"S_REMOTE_CNT", kLongField, 0, 0},
    {"S_ORDER_CNT", kLongField, 0, 0},
    {"S_YTD", kLongField, 0, 0},
    {"S_I_ID", kLongField, 0, 0},
    {"S_QUANTITY", kShortField, 0, 0},
    {"S_W_ID", kShortField, 0, 0},
    {"S_DIST_01", kTextField, 0, 25},
    {"S_DIST_02", kTextField, 0, 25},
    {"S_DIST_03", kTextField, 0, 25},
    {"S_DIST_04", kTextField, 0, 25},
    {"S_DIST_05", kTextField, 0, 25},
    {"S_DIST_06", kTextField, 0, 25},
    {"S_DIST_07", kTextField, 0, 25},
    {"S_DIST_08", kTextField, 0, 25},
    {"S_DIST_09", kTextField, 0, 25},
    {"S_DIST_10", kTextField, 0, 25},
    {"S_DATA", kTextField, 0, 51},
};
const char* const kStockOrder[] = {
    "S_I_ID",    "S_W_ID",    "S_QUANTITY", "S_DIST_01",   "S_DIST_02",    "S_DIST_03",
    "S_DIST_04", "S_DIST_05", "S_DIST_06",  "S_DIST_07",   "S_DIST_08",    "S_DIST_09",
    "S_DIST_10", "S_YTD",     "S_ORDER_CNT", "S_REMOTE_CNT", "S_DATA"};

// The largest row of the nine: the sizes add up to 680 bytes, 501 of them for C_DATA, against a
// kRowCapacity of 704. A wider column must keep the row within that limit, or the request becomes
// invalid.
const FieldDesc kCustomerFields[] = {
    {"C_YTD_PAYMENT", kInt64Field, -2, 0},
    {"C_BALANCE", kInt64Field, -2, 0},
    {"C_CREDIT_LIM", kInt64Field, -2, 0},
    {"C_SINCE", kTimestampField, 0, 0},
    {"C_ID", kLongField, 0, 0},
    {"C_DELIVERY_CNT", kShortField, 0, 0},
    {"C_PAYMENT_CNT", kShortField, 0, 0},
    {"C_DISCOUNT", kShortField, -4, 0},
    {"C_ZIP", kTextField, 0, 10},
    {"C_W_ID", kShortField, 0, 0},
    {"C_D_ID", kShortField, 0, 0},
    {"C_FIRST", kTextField, 0, 17},
    {"C_MIDDLE", kTextField, 0, 3},
    {"C_LAST", kTextField, 0, 17},
    {"C_STREET_1", kTextField, 0, 21},
    {"C_STREET_2", kTextField, 0, 21},
    {"C_CITY", kTextField, 0, 21},
    {"C_STATE", kTextField, 0, 3},
    {"C_PHONE", kTextField, 0, 17},
    {"C_CREDIT", kTextField, 0, 3},
    {"C_DATA", kTextField, 0, 501},
};
const char* const kCustomerOrder[] = {
    "C_ID",     "C_D_ID",       "C_W_ID",     "C_FIRST",   "C_MIDDLE",      "C_LAST",
    "C_STREET_1", "C_STREET_2", "C_CITY",     "C_STATE",   "C_ZIP",         "C_PHONE",
    "C_SINCE",  "C_CREDIT",     "C_CREDIT_LIM", "C_DISCOUNT", "C_BALANCE",   "C_YTD_PAYMENT",
    "C_PAYMENT_CNT", "C_DELIVERY_CNT", "C_DATA"};

const FieldDesc kHistoryFields[] = {
    {"H_DATE", kTimestampField, 0, 0},
    {"H_AMOUNT", kLongField, -2, 0},
    {"H_C_ID", kLongField, 0, 0},
    {"H_W_ID", kShortField, 0, 0},
    {"H_D_ID", kShortField, 0, 0},
    {"H_C_W_ID", kShortField, 0, 0},
    {"H_C_D_ID", kShortField, 0, 0},
    {"H_DATA", kTextField, 0, 25},
};
const char* const kHistoryOrder[] = {"H_C_ID", "H_C_D_ID", "H_C_W_ID", "H_D_ID",
                                     "H_W_ID", "H_DATE",   "H_AMOUNT", "H_DATA"};

const FieldDesc kOrdersFields[] = {
    {"O_ENTRY_D", kTimestampField, 0, 0},
    {"O_C_ID", kLongField, 0, 0},
    {"O_ID", kLongField, 0, 0},
    {"O_ALL_LOCAL", kShortField, 0, 0},
    {"O_OL_CNT", kShortField, 0, 0},
    {"O_CARRIER_ID", kShortField, 0, 0},
    {"O_W_ID", kShortField, 0, 0},
    {"O_D_ID", kShortField, 0, 0},
};
const char* const kOrdersOrder[] = {"O_ID",      "O_D_ID",       "O_W_ID",   "O_C_ID",
                                    "O_ENTRY_D", "O_CARRIER_ID", "O_OL_CNT", "O_ALL_LOCAL"};

const FieldDesc kNewOrderFields[] = {
    {"NO_O_ID", kLongField, 0, 0},
    {"NO_W_ID", kShortField, 0, 0},
    {"NO_D_ID", kShortField, 0, 0},
};
const char* const kNewOrderOrder[] = {"NO_O_ID", "NO_D_ID", "NO_W_ID"};

// OL_NUMBER is 16 bits wide while OrderLineEntry holds 32; SetNumber narrows it, and line numbers
// up to kMaxOrderLines fit.
const FieldDesc kOrderLineFields[] = {
    {"OL_DELIVERY_D", kTimestampField, 0, 0},
    {"OL_AMOUNT", kLongField, -2, 0},
    {"OL_I_ID", kLongField, 0, 0},
    {"OL_O_ID", kLongField, 0, 0},
    {"OL_QUANTITY", kShortField, 0, 0},
    {"OL_SUPPLY_W_ID", kShortField, 0, 0},
    {"OL_NUMBER", kShortField, 0, 0},
    {"OL_W_ID", kShortField, 0, 0},
    {"OL_D_ID", kShortField, 0, 0},
    {"OL_DIST_INFO", kTextField, 0, 25},
};
const char* const kOrderLineOrder[] = {"OL_O_ID",        "OL_D_ID",       "OL_W_ID",
                                       "OL_NUMBER",      "OL_I_ID",       "OL_SUPPLY_W_ID",
                                       "OL_DELIVERY_D",  "OL_QUANTITY",   "OL_AMOUNT",
                                       "OL_DIST_INFO"};

const RequestDesc kItemRequest = Describe("ITEM", "isc_120", kItemFields, kItemOrder);
const RequestDesc kWarehouseRequest = Describe("WAREHOUSE", "isc_108",
    kWarehouseFields, kWarehouseOrder);
const RequestDesc kDistrictRequest = Describe("DISTRICT", "isc_94",
    kDistrictFields, kDistrictOrder);
const RequestDesc kStockRequest = Describe("STOCK", "isc_74", kStockFields, kStockOrder);
const RequestDesc kCustomerRequest = Describe("CUSTOMER", "isc_50",
    kCustomerFields, kCustomerOrder);
const RequestDesc kHistoryRequest = Describe("HISTORY", "isc_39", kHistoryFields, kHistoryOrder);
const RequestDesc kOrdersRequest = Describe("ORDERS", "isc_22", kOrdersFields, kOrdersOrder);
const RequestDesc kNewOrderRequest = Describe("NEW_ORDER", "isc_16",
    kNewOrderFields, kNewOrderOrder);
const RequestDesc kOrderLineRequest = Describe("ORDER_LINE", "isc_3",
    kOrderLineFields, kOrderLineOrder);

}  // namespace

// One copy per thread, since the handle, the pending count and the message record change without a
// lock. With 16 rows a message, each copy holds a record of 16 * 704 + 8 = 11272 bytes.
thread_local StoreRequest ItemStore(kItemRequest);
thread_local StoreRequest WarehouseStore(kWarehouseRequest);
thread_local StoreRequest DistrictStore(kDistrictRequest);
thread_local StoreRequest StockStore(kStockRequest);
thread_local StoreRequest CustomerStore(kCustomerRequest);
thread_local StoreRequest HistoryStore(kHistoryRequest);
thread_local StoreRequest OrdersStore(kOrdersRequest);
thread_local StoreRequest NewOrderStore(kNewOrderRequest);
thread_local StoreRequest OrderLineStore(kOrderLineRequest);

namespace {

// The array is thread_local because the addresses in it differ from thread to thread; a plain
// static one would hand every thread the requests of the first caller. Its order is the order of a
// flush: waiting ORDERS rows go before those of NEW_ORDER and ORDER_LINE.
StoreRequest* const* ThreadRequests(int* count) {
  static thread_local StoreRequest* const requests[] = {
      &ItemStore,    &WarehouseStore, &DistrictStore, &StockStore,    &CustomerStore,
      &HistoryStore, &OrdersStore,    &NewOrderStore, &OrderLineStore};
  *count = sizeof(requests) / sizeof(requests[0]);
  return requests;
}

}  // namespace

bool FlushStoreRequests(ISC_STATUS* status, const StoreRequest** failed) {
  int count = 0;
  StoreRequest* const* requests = ThreadRequests(&count);
  for (int i = 0; i < count; i++) {
    // Requests the thread has not used return true at once. After a failure the later requests
    // keep their waiting rows, which another flush can still send.
    if (!requests[i]->Flush(status)) {
      if (failed != nullptr) *failed = requests[i];
      return false;
    }
  }
  return true;
}

bool EndStoreRequests(ISC_STATUS* status, const StoreRequest** failed) {
  int count = 0;
  StoreRequest* const* requests = ThreadRequests(&count);
  bool ended = true;
  for (int i = 0; i < count; i++) {
    if (ended) {
      ended = requests[i]->End(status);
      if (!ended && failed != nullptr) *failed = requests[i];
    } else {
      // The remaining requests are still ended, so that none stays running, but with a status of
      // their own: the caller gets the first error.
      ISC_STATUS_ARRAY ignored = {0};
      requests[i]->End(ignored);
    }
  }
  return ended;
}
