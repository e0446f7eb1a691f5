#include "loader/LoadClaim.h"

#include <cstdio>
#include <cstring>

#include "common/db/Query.h"
#include "common/db/TransactionParameters.h"
#include "loader/ExistingRows.h"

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

// Claims group for first..last. False with the engine's error in *diag when
// the block failed; otherwise *held tells whether another load holds keys,
// low to high.
bool ClaimRange(isc_db_handle* db, isc_tr_handle* tr, int group, int32_t first, int32_t last,
                bool* held, long* low, long* high, Diag* diag) {
  Query claim;
  if (!claim.Prepare(db, tr, kClaimBlock, diag) || !claim.Run(tr, {group, first, last}, diag))
    return false;
  *held = !claim.IsNull(0);
  *low = static_cast<long>(claim.Column(0));
  *high = static_cast<long>(claim.Column(1));
  return true;
}

}  // namespace

LoadClaim::~LoadClaim() { Release(); }

void LoadClaim::Release() {
  m_Tr.Rollback();
  m_Db.Detach();
}

bool LoadClaim::Take(const LoaderSettings& settings) {
  Diag diag;
  if (!m_Db.Attach(settings.m_Database, &diag)) return true;
  if (!m_Tr.Start(m_Db.Handle(), kReadCommittedWriteNoWait, &diag)) {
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
    long low = 0, high = 0;
    if (!ClaimRange(m_Db.Handle(), m_Tr.Handle(), group, first, last, &held, &low, &high, &diag)) {
      printf("Error, the load could not claim its tables (LOAD_CLAIM of database/schema.sql): "
             "nothing was loaded.\n%s",
             diag.m_Text);
      Release();
      return false;
    }
    if (!held) continue;
    // The line of the check for rows already present: the other load's rows
    // are there, if not yet committed.
    if (items)
      PrintRowsAlreadyHeld("ITEM", 1, static_cast<long>(g_MaxItems));
    else
      PrintRowsAlreadyHeld(kGroupTable[group], low, high);
    Release();
    return false;
  }
  return true;
}
