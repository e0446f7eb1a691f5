/*
 * Carries a statement from its description to its rows through the client library's descriptor
 * areas. Prepare allocates the handle and builds one area for the inputs and one for the outputs;
 * the binds store the caller's addresses in them, and Execute and Fetch let the library read and
 * write through those addresses. A bind returns nothing, so a wrong count is remembered and the
 * next Execute or Fetch reports it before calling the library.
 */
#include "common/db/Statement.h"

#include <cstdio>
#include <cstdlib>

#include "common/LogMessage.h"

namespace {

// What isc_dsql_fetch returns after the last row.

// A zeroed version-1 area for count variables. XSQLDA_LENGTH(0) is smaller
// than the XSQLDA structure itself, which declares one variable, so an area
// for no variables still gets the room of one; sqln stays at the count.
XSQLDA* NewSqlda(int count) {
  size_t size = XSQLDA_LENGTH(count);
  if (size < sizeof(XSQLDA)) size = sizeof(XSQLDA);
  XSQLDA* sqlda = static_cast<XSQLDA*>(calloc(1, size));
  if (sqlda == nullptr) return nullptr;
  sqlda->version = SQLDA_VERSION1;
  sqlda->sqln = static_cast<ISC_SHORT>(count);
  return sqlda;
}

// False, binding nothing, when count is not the described count.
bool Bind(XSQLDA* sqlda, const Variable* variables, int described, void* const* data, int count) {
  // A null area, as before the first Prepare, counts as a failed bind too, so nothing is written
  // through it.
  if (count != described || sqlda == nullptr) return false;
  for (int i = 0; i < count; i++) {
    XSQLVAR* var = &sqlda->sqlvar[i];
    // Without the nullable bit the client never looks for a null indicator.
    var->sqltype = static_cast<ISC_SHORT>(variables[i].m_Type & 0xFFFE);
    var->sqllen = variables[i].m_Length;
    var->sqldata = static_cast<ISC_SCHAR*>(data[i]);
    var->sqlind = nullptr;
  }
  return true;
}

}  // namespace

bool CheckStatus(Diag* diag, const ISC_STATUS* status) {
  // Element 1 holds the error code, zero on success. Success returns before the lock is taken, so
  // only failing calls wait for it.
  if (status[1] == 0) return true;
  ScopedLock lock(g_ConsoleLock);
  FormatDbError(diag, status, isc_sqlcode(status));
  return false;
}

Statement::Statement()
    : m_Db(nullptr),
      m_Handle(0),
      m_InSqlda(nullptr),
      m_OutSqlda(nullptr),
      m_Description(nullptr),
      m_BadBindCount(-1),
      m_BadBindSide("") {}

Statement::~Statement() {
  free(m_InSqlda);
  free(m_OutSqlda);
}

// Stores the two pointers only; the handle and the areas stay as they are until Prepare.
void Statement::Init(isc_db_handle* db, const StatementDescription* description) {
  m_Db = db;
  m_Description = description;
}

bool Statement::Prepare(Diag* diag, isc_tr_handle* txn) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // A handle left from an earlier attachment died with its detach.
  m_Handle = 0;
  isc_dsql_allocate_statement(status, m_Db, &m_Handle);
  if (!CheckStatus(diag, status)) return false;

  // A second Prepare, after a new attachment, replaces the areas of the first. Both pointers are
  // reassigned at once, to a new area or to null, so the destructor cannot free one twice.
  free(m_InSqlda);
  free(m_OutSqlda);
  m_InSqlda = NewSqlda(m_Description->m_InputCount);
  m_OutSqlda = NewSqlda(m_Description->m_OutputCount);
  if (m_InSqlda == nullptr || m_OutSqlda == nullptr) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "out of memory for the descriptor areas\n");
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_dsql_free_statement(ignored, &m_Handle, DSQL_drop);
    return false;
  }

  // Length 0 tells the library that the text ends at its null character. This call describes the
  // outputs only; the inputs need isc_dsql_describe_bind afterwards.
  isc_dsql_prepare(status, txn, &m_Handle, 0, m_Description->m_Text, kSqlDialect, m_OutSqlda);
  if (!CheckStatus(diag, status)) {
    // The rejection is already in diag, so the outcome of the drop goes to a vector of its own and
    // is disregarded.
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_dsql_free_statement(ignored, &m_Handle, DSQL_drop);
    return false;
  }
  isc_dsql_describe_bind(status, &m_Handle, kSqlDialect, m_InSqlda);
  return CheckStatus(diag, status);
}

// A recorded fault stays until CheckBinds reports it: a later bind of the right count does not
// undo it, and another wrong one replaces it.
void Statement::BindInputs(void* const* data, int count) {
  if (!Bind(m_InSqlda, m_Description->m_Inputs, m_Description->m_InputCount, data, count)) {
    m_BadBindCount = count;
    m_BadBindSide = "inputs";
  }
}

void Statement::BindOutputs(void* const* data, int count) {
  if (!Bind(m_OutSqlda, m_Description->m_Outputs, m_Description->m_OutputCount, data, count)) {
    m_BadBindCount = count;
    m_BadBindSide = "outputs";
  }
}

bool Statement::CheckBinds(Diag* diag) {
  if (m_BadBindCount < 0) return true;
  // The first letter of the side picks the count to compare with. Three inputs bound where four
  // are described give "3 inputs bound to a statement of 4", followed by the statement's text.
  const int described = m_BadBindSide[0] == 'i' ? m_Description->m_InputCount
                                                : m_Description->m_OutputCount;
  snprintf(diag->m_Text, sizeof(diag->m_Text), "%d %s bound to a statement of %d: %s\n",
           m_BadBindCount, m_BadBindSide, described, m_Description->m_Text);
  m_BadBindCount = -1;
  return false;
}

bool Statement::Execute(Diag* diag, isc_tr_handle* txn, bool noOutput) {
  // This comes before the library call because a refused bind leaves the addresses of the previous
  // bind in the area, and their storage may be gone.
  if (!CheckBinds(diag)) return false;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  isc_dsql_execute2(status, txn, &m_Handle, kSqlDialect, m_InSqlda,
                    noOutput ? nullptr : m_OutSqlda);
  return CheckStatus(diag, status);
}

bool Statement::Fetch(Diag* diag, bool* eof) {
  *eof = false;
  if (!CheckBinds(diag)) return false;
  ISC_STATUS status[ISC_STATUS_LENGTH];
  const ISC_STATUS result = isc_dsql_fetch(status, &m_Handle, kSqlDialect, m_OutSqlda);
  *eof = result == kEndOfCursor;
  return CheckStatus(diag, status);
}
