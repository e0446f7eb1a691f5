#include "loader/LoadClaim.h"

#include <cstdio>
#include <cstring>

#include "common/db/DbError.h"
#include "common/db/Sql.h"

namespace {

// The table a refusal names for each group: the first one the group stores.
const char* const kGroupTable[kTableGroups] = {"ITEM", "WAREHOUSE", "CUSTOMER", "ORDERS"};

// Inserts the keys (group, first..last), each on its own, and returns the
// lowest and highest warehouse whose key another transaction holds (null
// when none does). A key held by an uncommitted transaction fails at once in
// a no-wait transaction (a lock conflict); one committed by a load that never
// gave its claim up is a plain key violation, and holds as well.
const char kClaimBlock[] =
    "EXECUTE BLOCK (G INTEGER = ?, F INTEGER = ?, L INTEGER = ?) "
    "RETURNS (LO INTEGER, HI INTEGER) AS "
    "DECLARE W INTEGER; "
    "BEGIN "
    "  W = F; "
    "  WHILE (W <= L) DO BEGIN "
    "    BEGIN "
    "      INSERT INTO LOAD_CLAIM (LC_GROUP, LC_W_ID) VALUES (:G, :W); "
    "      WHEN GDSCODE lock_conflict, GDSCODE deadlock, GDSCODE update_conflict, "
    "           GDSCODE unique_key_violation DO BEGIN "
    "        IF (LO IS NULL) THEN LO = W; "
    "        HI = W; "
    "      END "
    "    END "
    "    W = W + 1; "
    "  END "
    "  SUSPEND; "
    "END";

const char kClaimTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                          isc_tpb_rec_version, isc_tpb_nowait};

void DescribeLong(XSQLVAR* var, ISC_LONG* value, short* null) {
  var->sqltype = SQL_LONG + 1;
  var->sqlscale = 0;
  var->sqllen = sizeof(ISC_LONG);
  var->sqldata = reinterpret_cast<char*>(value);
  var->sqlind = null;
}

// Claims group for first..last. False with the engine's error in *diag when
// the block failed; otherwise *held tells whether another load holds keys,
// low to high.
bool ClaimRange(isc_db_handle* db, isc_tr_handle* tr, int group, int32_t first, int32_t last,
                bool* held, ISC_LONG* low, ISC_LONG* high, Diag* diag) {
  ISC_STATUS_ARRAY status = {0};
  isc_stmt_handle stmt = 0;
  alignas(XSQLDA) char inBytes[XSQLDA_LENGTH(3)] = {};
  alignas(XSQLDA) char outBytes[XSQLDA_LENGTH(2)] = {};
  XSQLDA* in = reinterpret_cast<XSQLDA*>(inBytes);
  XSQLDA* out = reinterpret_cast<XSQLDA*>(outBytes);
  in->version = out->version = SQLDA_VERSION1;
  in->sqln = in->sqld = 3;
  out->sqln = out->sqld = 2;
  ISC_LONG values[3] = {group, first, last};
  short inNull[3] = {0, 0, 0}, outNull[2] = {-1, -1};
  for (int i = 0; i < 3; i++) DescribeLong(&in->sqlvar[i], &values[i], &inNull[i]);
  DescribeLong(&out->sqlvar[0], low, &outNull[0]);
  DescribeLong(&out->sqlvar[1], high, &outNull[1]);
  const bool ok =
      isc_dsql_allocate_statement(status, db, &stmt) == 0 &&
      isc_dsql_prepare(status, tr, &stmt, 0, kClaimBlock, kSqlDialect, nullptr) == 0 &&
      isc_dsql_execute2(status, tr, &stmt, kSqlDialect, in, out) == 0;
  if (!ok) FormatDbError(diag, status, isc_sqlcode(status));
  ISC_STATUS_ARRAY ignored = {0};
  if (stmt != 0) isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
  *held = ok && outNull[0] == 0;
  return ok;
}

}  // namespace

LoadClaim::~LoadClaim() { Release(); }

void LoadClaim::Release() {
  ISC_STATUS_ARRAY status = {0};
  if (m_Tr != 0) isc_rollback_transaction(status, &m_Tr);
  if (m_Db != 0) isc_detach_database(status, &m_Db);
  m_Tr = 0;
  m_Db = 0;
}

bool LoadClaim::Take(const LoaderSettings& settings) {
  ISC_STATUS_ARRAY status = {0};
  if (isc_attach_database(status, 0, settings.m_Database, &m_Db, 0, nullptr) != 0) {
    m_Db = 0;
    return true;
  }
  Diag diag;
  if (isc_start_transaction(status, &m_Tr, 1, &m_Db, static_cast<unsigned short>(sizeof(kClaimTpb)),
                            kClaimTpb) != 0) {
    m_Tr = 0;
    FormatDbError(&diag, status, isc_sqlcode(status));
    printf("Error, the load could not claim its tables: nothing was loaded.\n%s", diag.m_Text);
    Release();
    return false;
  }
  for (int group = 0; group < kTableGroups; group++) {
    if (!settings.m_AllTables && !settings.m_Groups[group]) continue;
    const bool items = group == kItemGroup;
    const int32_t first = items ? 0 : settings.m_StartWarehouse;
    const int32_t last = items ? 0 : settings.m_Warehouses;
    if (last < first) continue;
    bool held = false;
    ISC_LONG low = 0, high = 0;
    if (!ClaimRange(&m_Db, &m_Tr, group, first, last, &held, &low, &high, &diag)) {
      printf("Error, the load could not claim its tables (LOAD_CLAIM of database/schema.sql): "
             "nothing was loaded.\n%s",
             diag.m_Text);
      Release();
      return false;
    }
    if (!held) continue;
    // The line of the check for rows already present: the other load's rows
    // are there, if not yet committed.
    if (items) {
      printf("Error, table ITEM already holds items %ld to %ld: nothing was loaded.\n", 1L,
             static_cast<long>(g_MaxItems));
    } else {
      printf("Error, table %s already holds rows of warehouses %ld to %ld: nothing was "
             "loaded.\n",
             kGroupTable[group], static_cast<long>(low), static_cast<long>(high));
    }
    Release();
    return false;
  }
  return true;
}
