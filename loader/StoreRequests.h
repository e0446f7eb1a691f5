// The nine store requests of the loader, one per table, and the numbers of
// their message fields. The field order of each enum is the message order of
// its description in StoreRequests.cpp.
//
// Every thread has its own copy of each request (its handle belongs to the
// thread's attachment) and uses those of its table routines: ITEM in the item
// group; WAREHOUSE, STOCK and DISTRICT in the warehouse group; CUSTOMER and
// HISTORY in the customer group; ORDERS, NEW_ORDER and ORDER_LINE in the
// orders group.
#ifndef TPCC_LOADER_STORE_REQUESTS_H_
#define TPCC_LOADER_STORE_REQUESTS_H_

#include "loader/StoreRequest.h"

enum ItemField { kIPrice, kIImId, kIId, kIName, kIData };

enum WarehouseField { kWYtd, kWTax, kWZip, kWId, kWName, kWStreet1, kWStreet2, kWCity, kWState };

enum DistrictField {
  kDYtd,
  kDNextOId,
  kDTax,
  kDZip,
  kDWId,
  kDId,
  kDName,
  kDStreet1,
  kDStreet2,
  kDCity,
  kDState
};

// S_DIST_01 to S_DIST_10 are kSDist01 + 0 to kSDist01 + 9.
enum StockField {
  kSRemoteCnt,
  kSOrderCnt,
  kSYtd,
  kSIId,
  kSQuantity,
  kSWId,
  kSDist01,
  kSData = kSDist01 + 10
};

enum CustomerField {
  kCYtdPayment,
  kCBalance,
  kCCreditLim,
  kCSince,
  kCId,
  kCDeliveryCnt,
  kCPaymentCnt,
  kCDiscount,
  kCZip,
  kCWId,
  kCDId,
  kCFirst,
  kCMiddle,
  kCLast,
  kCStreet1,
  kCStreet2,
  kCCity,
  kCState,
  kCPhone,
  kCCredit,
  kCData
};

enum HistoryField { kHDate, kHAmount, kHCId, kHWId, kHDId, kHCWId, kHCDId, kHData };

enum OrdersField { kOEntryD, kOCId, kOId, kOAllLocal, kOOlCnt, kOCarrierId, kOWId, kODId };

enum NewOrderField { kNoOId, kNoWId, kNoDId };

enum OrderLineField {
  kOlDeliveryD,
  kOlAmount,
  kOlIId,
  kOlOId,
  kOlQuantity,
  kOlSupplyWId,
  kOlNumber,
  kOlWId,
  kOlDId,
  kOlDistInfo
};

extern thread_local StoreRequest ItemStore;
extern thread_local StoreRequest WarehouseStore;
extern thread_local StoreRequest DistrictStore;
extern thread_local StoreRequest StockStore;
extern thread_local StoreRequest CustomerStore;
extern thread_local StoreRequest HistoryStore;
extern thread_local StoreRequest OrdersStore;
extern thread_local StoreRequest NewOrderStore;
extern thread_local StoreRequest OrderLineStore;

// Sends the rows waiting in every store request of the calling thread
// (StoreRequest::Flush), so that a commit or a read in the thread's
// transaction sees them. False when a row failed, with status holding its
// error and *failed (when given) the request it belongs to.
bool FlushStoreRequests(ISC_STATUS* status, const StoreRequest** failed = nullptr);

// Ends every running store request of the calling thread (StoreRequest::End),
// after sending the rows waiting in it; false when one of them failed, with
// status holding its error and *failed (when given) the first that failed.
bool EndStoreRequests(ISC_STATUS* status, const StoreRequest** failed = nullptr);

#endif  // TPCC_LOADER_STORE_REQUESTS_H_
