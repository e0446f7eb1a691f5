/*
 * Prepares and runs dynamic SQL for a terminal, whose database handle Prepare asks for. Prepare
 * creates the descriptor areas, the setters and binds fill them with types, lengths and addresses,
 * and Execute and Fetch move data through those addresses. Nothing is copied at bind time, so the
 * storage must live until the call that uses it has returned.
 */
#include "driver/Statement.h"

#include <cstdio>
#include <cstdlib>

#include "driver/LogMessage.h"
#include "driver/Terminal.h"

namespace {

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

// Needs an area from a successful Prepare and an index below the count given there; neither is
// checked here. The scale is left as the server described it.
void Bind(XSQLDA* sqlda, int index, int16_t type, int16_t length, void* data) {
  XSQLVAR* var = &sqlda->sqlvar[index];
  // The lowest bit of a type marks it nullable. Clearing it turns 501 into 500, plain SQL_SHORT,
  // so the null sqlind is not consulted.
  var->sqltype = static_cast<ISC_SHORT>(type & 0xFFFE);
  var->sqllen = length;
  var->sqldata = static_cast<ISC_SCHAR*>(data);
  var->sqlind = nullptr;
}

}  // namespace

bool CheckStatus(Diag* diag, const ISC_STATUS* status) {
  if (status[1] == 0) return true;
  ScopedLock lock(g_ConsoleLock);
  FormatDbError(diag, status, isc_sqlcode(status));
  return false;
}

Statement::Statement()
    : m_Terminal(nullptr), m_Handle(0), m_InSqlda(nullptr), m_OutSqlda(nullptr) {}

Statement::~Statement() {
  free(m_InSqlda);
  free(m_OutSqlda);
}

bool Statement::Prepare(Diag* diag, isc_tr_handle* txn, const char* text, int inputs,
                        int outputs, uint16_t dialect) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // A handle left from an earlier attachment died with its detach.
  m_Handle = 0;
  isc_dsql_allocate_statement(status, m_Terminal->DatabaseHandle(), &m_Handle);
  if (!CheckStatus(diag, status)) return false;

  // Frees the areas of an earlier Prepare; on the first one both are null, which free accepts.
  free(m_InSqlda);
  free(m_OutSqlda);
  m_InSqlda = NewSqlda(inputs);
  m_OutSqlda = NewSqlda(outputs);
  if (m_InSqlda == nullptr || m_OutSqlda == nullptr) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "out of memory for the descriptor areas\n");
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_dsql_free_statement(ignored, &m_Handle, DSQL_drop);
    return false;
  }

  isc_dsql_prepare(status, txn, &m_Handle, 0, text, dialect, m_OutSqlda);
  if (!CheckStatus(diag, status)) {
    ISC_STATUS ignored[ISC_STATUS_LENGTH];
    isc_dsql_free_statement(ignored, &m_Handle, DSQL_drop);
    return false;
  }
  // The prepare call filled only the output area, so the inputs are described here, before the
  // caller binds over their types and lengths.
  isc_dsql_describe_bind(status, &m_Handle, dialect, m_InSqlda);
  return CheckStatus(diag, status);
}

void Statement::SetInput(int index, int16_t type, int16_t length, void* data) {
  Bind(m_InSqlda, index, type, length, data);
}

void Statement::SetOutput(int index, int16_t type, int16_t length, void* data) {
  Bind(m_OutSqlda, index, type, length, data);
}

// Takes the fields in order, the first for variable 0. The array itself may go once this returns,
// but not the storage its m_Data members point to.
void Statement::BindInputs(const Field* fields, int count) {
  for (int i = 0; i < count; i++)
    Bind(m_InSqlda, i, fields[i].m_Type, fields[i].m_Length, fields[i].m_Data);
}

void Statement::BindOutputs(const Field* fields, int count) {
  for (int i = 0; i < count; i++)
    Bind(m_OutSqlda, i, fields[i].m_Type, fields[i].m_Length, fields[i].m_Data);
}

bool Statement::Execute(Diag* diag, isc_tr_handle* txn, bool noOutput) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // A null output area opens a cursor for Fetch; otherwise the single result row is written to the
  // bound outputs.
  isc_dsql_execute2(status, txn, &m_Handle, 3, m_InSqlda, noOutput ? nullptr : m_OutSqlda);
  return CheckStatus(diag, status);
}

bool Statement::Fetch(Diag* diag, bool* eof) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  // Past the last row the call returns 100 without an error in status, so the end of the rows
  // gives true with *eof set.
  const ISC_STATUS result = isc_dsql_fetch(status, &m_Handle, 3, m_OutSqlda);
  *eof = result == 100;
  return CheckStatus(diag, status);
}
