// Statement: one prepared dynamic SQL statement on an attachment, with its
// input and output descriptor areas, and CheckStatus, which turns a failed
// client-library call into the text of the caller's Diag.
//
// A session (driver/profiles/Session.h) owns its Statements and uses them on
// its own thread only. A Statement owns its two descriptor areas and frees
// them when destroyed; its statement handle belongs to the attachment and is
// released by the detach, never on its own. Its text, the types and the
// lengths of its variables come from its StatementDescription.
//
// Calling order: Init, then Prepare once after the attachment; then, for
// every execution, bind the inputs and outputs (BindInputs/BindOutputs) and
// Execute. For a SELECT, Execute with noOutput set opens the cursor; then
// bind the outputs and Fetch, row by row, until eof. Bound storage must stay
// valid until the following Execute or Fetch has returned. Every call uses
// SQL dialect 3.
#ifndef TPCC_COMMON_DB_STATEMENT_H_
#define TPCC_COMMON_DB_STATEMENT_H_

#include <ibase.h>

#include <cstdint>

#include "common/db/DbError.h"
#include "common/db/Sql.h"

// One variable of a statement, as the caller binds it.
struct Variable {
  int16_t m_Type;    // SQL_SHORT, SQL_LONG, SQL_INT64, SQL_TIMESTAMP or SQL_TEXT
  int16_t m_Length;  // bytes; a text is blank-padded to it and has no terminator
  int16_t m_Scale;   // declared by the server, never set by the caller
  const char* m_Name;
};

// The text of a statement exactly as it is sent, and its variables in order.
struct StatementDescription {
  const char* m_Text;
  const Variable* m_Inputs;
  int m_InputCount;
  const Variable* m_Outputs;  // null when m_OutputCount is 0
  int m_OutputCount;
};

class Statement {
 public:
  Statement();
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The attachment the statement is allocated on, and the description it is
  // prepared from and bound by; both must outlive it.
  void Init(isc_db_handle* db, const StatementDescription* description);

  // Allocates the statement on the attachment, sizes the areas for
  // the described inputs and outputs (the counts are exact and the counts the
  // server describes are never consulted), prepares the text in *txn and
  // describes its inputs. On false the text of the failing call is in *diag;
  // a statement the server rejected has its handle dropped again.
  bool Prepare(Diag* diag, isc_tr_handle* txn);

  // Binds data[i] to variable i with the type and length of the description.
  // No variable has a null indicator; the scale the server described is kept,
  // so exact numerics travel as scaled integers. count must be the
  // description's count: any other is a fault of the calling profile, and
  // the following Execute or Fetch fails with its text. Allocates nothing.
  void BindInputs(void* const* data, int count);
  void BindOutputs(void* const* data, int count);
  template <int N>
  void BindInputs(void* const (&data)[N]) { BindInputs(data, N); }
  template <int N>
  void BindOutputs(void* const (&data)[N]) { BindOutputs(data, N); }

  // Executes in *txn. With noOutput the output area is not passed, which opens
  // the cursor of a SELECT; otherwise the one result row lands in the bound
  // outputs (an area without variables is passed as it is).
  bool Execute(Diag* diag, isc_tr_handle* txn, bool noOutput);

  // Fetches the next row of the open cursor into the bound outputs. *eof is
  // true, and the result true, when the cursor is exhausted.
  bool Fetch(Diag* diag, bool* eof);

  // True once the statement has a live handle (prepared, or at least allocated).
  bool IsPrepared() const { return m_Handle != 0; }

 private:
  // False with the text of a bind of the wrong count since the last
  // Execute or Fetch; clears the fault.
  bool CheckBinds(Diag* diag);

  isc_db_handle* m_Db;
  isc_stmt_handle m_Handle;
  XSQLDA* m_InSqlda;
  XSQLDA* m_OutSqlda;
  const StatementDescription* m_Description;
  int m_BadBindCount;      // the count of a bind of the wrong count, -1 if none
  const char* m_BadBindSide;
};

// True when status reports success. Otherwise formats the failure into *diag
// under g_ConsoleLock and returns false.
bool CheckStatus(Diag* diag, const ISC_STATUS* status);

#endif  // TPCC_COMMON_DB_STATEMENT_H_
