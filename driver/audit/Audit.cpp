#include "driver/audit/Audit.h"

#include <ibase.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "common/Scale.h"
#include "common/LogMessage.h"
#include "common/db/Statement.h"
#include "common/db/TransactionParameters.h"

namespace {

// Every figure is read as a BIGINT (money as cents), every parameter bound as
// one; rows of other warehouses are dropped on this side, so no text is
// built from values.
const char kDistrictsSql[] =
    "select d_w_id, d_id, d_next_o_id, cast(d_ytd * 100 as bigint) from district";
const char kWarehousesSql[] = "select w_id, cast(w_ytd * 100 as bigint) from warehouse";
// HISTORY has no key and no index: one scan, grouped.
const char kHistorySql[] = "select h_w_id, count(*) from history group by h_w_id";
const char kNewOrderSql[] =
    "select count(*), coalesce(min(no_o_id), -1) from new_order where no_w_id = ? and no_d_id = ?";
// From the oldest undelivered order of the start: the orders of the run
// (numbered from the start's D_NEXT_O_ID) and those with a carrier.
const char kOrdersSql[] =
    "select coalesce(sum(iif(o_id >= ?, 1, 0)), 0), coalesce(sum(iif(o_carrier_id <> 0, 1, 0)), 0) "
    "from orders where o_w_id = ? and o_d_id = ? and o_id >= ?";
const char kOrderLinesSql[] =
    "select count(*) from order_line where ol_w_id = ? and ol_d_id = ? and ol_o_id >= ?";

constexpr int kMaxColumns = 4;

// One statement of the reading: BIGINT parameters in, BIGINT columns out.
class Query {
 public:
  Query() : m_Handle(0), m_In(XSQLDA_LENGTH(kMaxColumns)), m_Out(XSQLDA_LENGTH(kMaxColumns)) {
    for (std::vector<char>* bytes : {&m_In, &m_Out}) {
      Area(bytes)->version = SQLDA_VERSION1;
      Area(bytes)->sqln = kMaxColumns;
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // The handle goes with the attachment's detach.
  bool Prepare(isc_db_handle* db, isc_tr_handle* txn, const char* sql, Diag* diag) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_dsql_allocate_statement(status, db, &m_Handle);
    if (!CheckStatus(diag, status)) return false;
    XSQLDA* out = Area(&m_Out);
    isc_dsql_prepare(status, txn, &m_Handle, 0, sql, kSqlDialect, out);
    if (!CheckStatus(diag, status)) return false;
    XSQLDA* in = Area(&m_In);
    isc_dsql_describe_bind(status, &m_Handle, kSqlDialect, in);
    if (!CheckStatus(diag, status)) return false;
    if (in->sqld > kMaxColumns || out->sqld > kMaxColumns) {  // a fault of the texts above
      snprintf(diag->m_Text, sizeof(diag->m_Text), "more than %d columns or parameters: %s\n",
               kMaxColumns, sql);
      return false;
    }
    for (int i = 0; i < in->sqld; i++) Bind(&in->sqlvar[i], &m_Inputs[i], nullptr);
    for (int i = 0; i < out->sqld; i++) Bind(&out->sqlvar[i], &m_Outputs[i], &m_Nulls[i]);
    return true;
  }

  // Opens the cursor with the given parameters.
  bool Open(isc_tr_handle* txn, std::initializer_list<int64_t> inputs, Diag* diag) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    int i = 0;
    for (int64_t value : inputs) m_Inputs[i++] = value;
    isc_dsql_free_statement(status, &m_Handle, DSQL_close);  // a cursor left open before
    isc_dsql_execute(status, txn, &m_Handle, kSqlDialect, Area(&m_In));
    return CheckStatus(diag, status);
  }

  // The next row into Column(); *eof at the end.
  bool Fetch(bool* eof, Diag* diag) {
    ISC_STATUS status[ISC_STATUS_LENGTH];
    const ISC_STATUS result = isc_dsql_fetch(status, &m_Handle, kSqlDialect, Area(&m_Out));
    *eof = result == kEndOfCursor;
    return *eof || CheckStatus(diag, status);
  }

  // A NULL reads as 0.
  int64_t Column(int i) const { return m_Nulls[i] != 0 ? 0 : m_Outputs[i]; }

 private:
  static XSQLDA* Area(std::vector<char>* bytes) { return reinterpret_cast<XSQLDA*>(bytes->data()); }
  static void Bind(XSQLVAR* var, int64_t* data, short* null) {
    var->sqltype = static_cast<short>(SQL_INT64 | (null != nullptr ? 1 : 0));
    var->sqlscale = 0;
    var->sqllen = sizeof(int64_t);
    var->sqldata = reinterpret_cast<ISC_SCHAR*>(data);
    var->sqlind = null;
  }

  isc_stmt_handle m_Handle;
  std::vector<char> m_In;
  std::vector<char> m_Out;
  int64_t m_Inputs[kMaxColumns] = {};
  int64_t m_Outputs[kMaxColumns] = {};
  short m_Nulls[kMaxColumns] = {};
};

// The reading proper, inside the open snapshot transaction.
bool ReadCounters(isc_db_handle* db, isc_tr_handle* txn, const std::vector<bool>& home,
                  std::vector<AuditDistrict>* districts, AuditCounters* counters, Diag* diag) {
  Query districtRows, warehouseRows, historyRows, newOrders, orders, orderLines;
  struct {
    Query* m_Query;
    const char* m_Sql;
  } const kQueries[] = {{&districtRows, kDistrictsSql}, {&warehouseRows, kWarehousesSql},
                        {&historyRows, kHistorySql},    {&newOrders, kNewOrderSql},
                        {&orders, kOrdersSql},          {&orderLines, kOrderLinesSql}};
  for (const auto& q : kQueries)
    if (!q.m_Query->Prepare(db, txn, q.m_Sql, diag)) return false;

  const bool start = districts->empty();
  bool eof = false;
  *counters = AuditCounters();
  // Whole small tables, rows of home warehouses summed.
  if (!districtRows.Open(txn, {}, diag)) return false;
  while (districtRows.Fetch(&eof, diag) && !eof) {
    const int64_t w = districtRows.Column(0);
    if (w < 1 || w >= static_cast<int64_t>(home.size()) || !home[w]) continue;
    counters->m_NextOrderIds += districtRows.Column(2);
    counters->m_DistrictYtdCents += districtRows.Column(3);
    if (start) {
      AuditDistrict d;
      d.m_Warehouse = static_cast<uint16_t>(w);
      d.m_District = static_cast<int16_t>(districtRows.Column(1));
      d.m_NextOrder = districtRows.Column(2);
      districts->push_back(d);
    }
  }
  if (!eof) return false;
  const struct {
    Query* m_Query;
    int64_t AuditCounters::*m_Sum;
  } kPerWarehouse[] = {{&warehouseRows, &AuditCounters::m_WarehouseYtdCents},
                       {&historyRows, &AuditCounters::m_HistoryRows}};
  for (const auto& table : kPerWarehouse) {
    if (!table.m_Query->Open(txn, {}, diag)) return false;
    while (table.m_Query->Fetch(&eof, diag) && !eof) {
      const int64_t w = table.m_Query->Column(0);
      if (w >= 1 && w < static_cast<int64_t>(home.size()) && home[w])
        counters->*(table.m_Sum) += table.m_Query->Column(1);
    }
    if (!eof) return false;
  }

  // Ranges of one district each, along the keys.
  for (AuditDistrict& d : *districts) {
    if (!newOrders.Open(txn, {d.m_Warehouse, d.m_District}, diag) ||
        !newOrders.Fetch(&eof, diag) || eof)
      return false;
    counters->m_NewOrderRows += newOrders.Column(0);
    if (start) d.m_FirstUndelivered = newOrders.Column(1) >= 0 ? newOrders.Column(1) : d.m_NextOrder;
    if (!orders.Open(txn, {d.m_NextOrder, d.m_Warehouse, d.m_District, d.m_FirstUndelivered},
                     diag) ||
        !orders.Fetch(&eof, diag) || eof)
      return false;
    counters->m_RunOrders += orders.Column(0);
    counters->m_CarriersSet += orders.Column(1);
    if (!orderLines.Open(txn, {d.m_Warehouse, d.m_District, d.m_NextOrder}, diag) ||
        !orderLines.Fetch(&eof, diag) || eof)
      return false;
    counters->m_RunOrderLines += orderLines.Column(0);
  }
  return true;
}

std::string Money(int64_t cents) {
  char text[32];
  const uint64_t magnitude =
      cents < 0 ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
  snprintf(text, sizeof(text), "%s%" PRIu64 ".%02" PRIu64, cents < 0 ? "-" : "", magnitude / 100,
           magnitude % 100);
  return text;
}

std::string Figure(int64_t value, bool money) {
  return money ? Money(value) : std::to_string(value);
}

}  // namespace

std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\n') {
      if (p[1] != '\0') line += "; ";
    } else {
      line += *p;
    }
  }
  return line;
}


int64_t AuditUnits(const TransactionRecord& record) {
  switch (record.m_Type) {
    case kNewOrder: return record.m_RolledBack ? 0 : record.m_OrderLines;
    case kPayment: return record.m_AmountCents;
    case kDelivery: return kDistrictsPerWarehouse - record.m_SkippedDistricts;
    default: return 0;
  }
}

bool ReadAuditCounters(const char* database, const std::vector<uint16_t>& warehouses,
                       std::vector<AuditDistrict>* districts, AuditCounters* counters, Diag* diag) {
  std::vector<bool> home(65536, false);
  for (uint16_t w : warehouses) home[w] = true;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_db_handle db = 0;
  isc_attach_database(status, 0, database, &db, 0, nullptr);
  if (!CheckStatus(diag, status)) return false;
  isc_tr_handle txn = 0;
  isc_start_transaction(status, &txn, 1, &db, kSnapshotRead.m_Length,
                        kSnapshotRead.m_Bytes);
  bool ok = CheckStatus(diag, status);
  if (ok) {
    // The start's bounds are kept only when the whole reading succeeded.
    std::vector<AuditDistrict> bounds = *districts;
    ok = ReadCounters(&db, &txn, home, &bounds, counters, diag);
    if (ok) *districts = bounds;
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_rollback_transaction(ignored, &txn);
  }
  ISC_STATUS ignored[ISC_STATUS_LENGTH];
  isc_detach_database(ignored, &db);
  return ok;
}

AuditVerdict AuditPairVerdict(int64_t database, int64_t driver, int64_t unknown) {
  if (database == driver) return kAuditHolds;
  // Unknown work is never negative: amounts are 1.00 and up, lines and
  // districts counts.
  if (unknown > 0 && database > driver && database - driver <= unknown) return kAuditUncertain;
  return kAuditMismatch;
}

void CompareAudit(const AuditCounters& start, const AuditCounters& end,
                  const AuditDriverCounts& driver, AuditResult* result) {
  const auto count = [&](TransactionType t) { return static_cast<int64_t>(driver.m_Committed[t]); };
  const auto unknown = [&](TransactionType t) { return static_cast<int64_t>(driver.m_Unknown[t]); };
  const int64_t runOrders = end.m_RunOrders - start.m_RunOrders;
  const struct {
    const char* m_Name;
    bool m_Money;
    int64_t m_Database;
    int64_t m_Driver;
    int64_t m_Unknown;
  } kPairs[] = {
      {"orders stored", false, runOrders, count(kNewOrder), unknown(kNewOrder)},
      {"order numbers taken", false, end.m_NextOrderIds - start.m_NextOrderIds, count(kNewOrder),
       unknown(kNewOrder)},
      {"order lines stored", false, end.m_RunOrderLines - start.m_RunOrderLines,
       driver.m_Units[kNewOrder], driver.m_UnknownUnits[kNewOrder]},
      {"HISTORY rows", false, end.m_HistoryRows - start.m_HistoryRows, count(kPayment),
       unknown(kPayment)},
      {"W_YTD growth", true, end.m_WarehouseYtdCents - start.m_WarehouseYtdCents,
       driver.m_Units[kPayment], driver.m_UnknownUnits[kPayment]},
      {"D_YTD growth", true, end.m_DistrictYtdCents - start.m_DistrictYtdCents,
       driver.m_Units[kPayment], driver.m_UnknownUnits[kPayment]},
      // An order's NEW_ORDER row is entered with it; whatever is missing at
      // the end was removed.
      {"NEW_ORDER rows removed", false, start.m_NewOrderRows + runOrders - end.m_NewOrderRows,
       driver.m_Units[kDelivery], driver.m_UnknownUnits[kDelivery]},
      {"carriers set", false, end.m_CarriersSet - start.m_CarriersSet, driver.m_Units[kDelivery],
       driver.m_UnknownUnits[kDelivery]},
  };
  result->m_Pairs.clear();
  result->m_UnknownCommits = 0;
  // Order-Status and Stock-Level write nothing: whatever became of them.
  for (TransactionType t : {kNewOrder, kPayment, kDelivery})
    result->m_UnknownCommits += driver.m_Unknown[t];
  result->m_Verdict = kAuditHolds;
  for (const auto& p : kPairs) {
    AuditPair pair;
    pair.m_Name = p.m_Name;
    pair.m_Money = p.m_Money;
    pair.m_Database = p.m_Database;
    pair.m_Driver = p.m_Driver;
    pair.m_Unknown = p.m_Unknown;
    pair.m_Verdict = AuditPairVerdict(p.m_Database, p.m_Driver, p.m_Unknown);
    if (pair.m_Verdict > result->m_Verdict) result->m_Verdict = pair.m_Verdict;
    result->m_Pairs.push_back(pair);
  }
}

std::string WarehouseRanges(std::vector<uint16_t> warehouses) {
  std::sort(warehouses.begin(), warehouses.end());
  warehouses.erase(std::unique(warehouses.begin(), warehouses.end()), warehouses.end());
  std::string text;
  for (size_t i = 0; i < warehouses.size();) {
    size_t j = i;
    while (j + 1 < warehouses.size() && warehouses[j + 1] == warehouses[j] + 1) j++;
    if (!text.empty()) text += ", ";
    text += std::to_string(warehouses[i]);
    if (j > i) text += "-" + std::to_string(warehouses[j]);
    i = j + 1;
  }
  return text;
}

const char* AuditVerdictName(AuditVerdict verdict) {
  switch (verdict) {
    case kAuditHolds: return "holds";
    case kAuditUncertain: return "uncertain";
    case kAuditMismatch: return "mismatch";
    case kAuditNotMade: return "not made";
  }
  return "not made";
}

void PrintAudit(const AuditResult& result) {
  if (!result.m_Made) return;
  LogMessage("\nAudit of the database, whole run, home warehouses %s only\n",
             result.m_Warehouses.c_str());
  if (result.m_Verdict == kAuditNotMade) {
    LogMessage("Audit verdict: not made, %s\n", result.m_Reason.c_str());
    return;
  }
  LogMessage("Check\tDatabase\tDriver\tUnknown outcome\tVerdict\n");
  for (const AuditPair& pair : result.m_Pairs)
    LogMessage("%s\t%s\t%s\t%s\t%s\n", pair.m_Name.c_str(),
               Figure(pair.m_Database, pair.m_Money).c_str(),
               Figure(pair.m_Driver, pair.m_Money).c_str(),
               Figure(pair.m_Unknown, pair.m_Money).c_str(), AuditVerdictName(pair.m_Verdict));
  LogMessage("Commits of unknown outcome: %llu\n",
             static_cast<unsigned long long>(result.m_UnknownCommits));
  LogMessage("Audit verdict: %s\n", AuditVerdictName(result.m_Verdict));
}
