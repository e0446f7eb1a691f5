#include "driver/audit/DatabaseCheck.h"

#include <cstdio>

#include "common/db/Attachment.h"
#include "common/db/Query.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

namespace {

// Rows of the normal scale that the draws rely on.
constexpr long long kItems = 100000;
constexpr long long kCustomersPerDistrict = 3000;

const char kWarehousesSql[] = "select count(*) from warehouse where w_id between 1 and ?";
const char kItemsSql[] = "select count(*) from item";
// Every warehouse in one query: the one with the fewest customers in its
// first district, the lowest number among equals.
const char kFewestSql[] =
    "select first 1 w_id, (select count(*) from customer where c_w_id = w.w_id and c_d_id = 1) "
    "from warehouse w where w_id between 1 and ? order by 2, 1";

// The one row of sql run with inputs into query; false when it failed or
// answered no row (a failure of reading is not this check's to report).
bool ReadRow(isc_db_handle* db, isc_tr_handle* txn, const char* sql,
             std::initializer_list<int64_t> inputs, Query* query) {
  Diag ignored;
  return query->Prepare(db, txn, sql, &ignored) && query->Run(txn, inputs, &ignored) &&
         !query->IsNull(0);
}

}  // namespace

bool CheckDatabase(const char* path, uint32_t warehouses, Diag* diag) {
  Diag ignored;
  Attachment db;
  if (!db.Attach(path, &ignored)) return true;
  bool ok = true;
  {
    Transaction txn;
    if (txn.Start(db.Handle(), kReadCommittedRead, &ignored)) {
      Query held, items, fewest;
      if (ReadRow(db.Handle(), txn.Handle(), kWarehousesSql, {warehouses}, &held) &&
          held.Column(0) != warehouses) {
        snprintf(diag->m_Text, sizeof(diag->m_Text),
                 "Settings refused: -W%u: the database holds %lld of the warehouses 1 to %u\n",
                 warehouses, static_cast<long long>(held.Column(0)), warehouses);
        ok = false;
      }
      if (ok && ReadRow(db.Handle(), txn.Handle(), kItemsSql, {}, &items) &&
          ReadRow(db.Handle(), txn.Handle(), kFewestSql, {warehouses}, &fewest)) {
        const long long customers = fewest.Column(1);
        if (items.Column(0) < kItems || customers < kCustomersPerDistrict) {
          snprintf(diag->m_Text, sizeof(diag->m_Text),
                   "Settings refused: the database is not at the normal scale (%lld items, %lld "
                   "customers in district 1 of warehouse %lld; %lld and %lld needed)\n",
                   static_cast<long long>(items.Column(0)), customers,
                   static_cast<long long>(fewest.Column(0)), kItems, kCustomersPerDistrict);
          ok = false;
        }
      }
    }
  }
  return ok;
}
