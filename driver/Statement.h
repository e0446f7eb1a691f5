// Statement: one prepared dynamic SQL statement of a terminal, with its input
// and output descriptor areas, and CheckStatus, which turns a failed
// client-library call into the text of the caller's Diag.
//
// A Terminal owns its seven Statements and uses them on its own thread only.
// A Statement owns its two descriptor areas and frees them when destroyed;
// its statement handle belongs to the terminal's attachment and is released
// by the detach, never on its own.
//
// Calling order: Prepare once after the attachment; then, for every
// execution, bind every input and output (SetInput/SetOutput, or Bind with a
// table of Fields) and Execute. For a SELECT, Execute with noOutput set opens
// the cursor; then bind the outputs and Fetch, row by row, until eof. Bound
// storage must stay valid until the following Execute or Fetch has returned.
// Every call uses SQL dialect 3.
#ifndef TPCC_DRIVER_STATEMENT_H_
#define TPCC_DRIVER_STATEMENT_H_

#include <ibase.h>

#include <cstdint>

#include "common/DbError.h"

class Terminal;

// One variable of a binding table: its client-API type code, its length in
// bytes and the storage it is sent from or received into.
struct Field {
  int16_t m_Type;
  int16_t m_Length;
  void* m_Data;
};

class Statement {
 public:
  Statement();
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The terminal whose attachment the statement is allocated on.
  void SetTerminal(Terminal* terminal) { m_Terminal = terminal; }

  // Allocates the statement on the terminal's attachment, sizes the areas for
  // inputs and outputs variables (the counts are exact and the described
  // counts are never consulted), prepares text in *txn and describes its
  // inputs. On false the text of the failing call is in *diag; a statement
  // the server rejected has its handle dropped again.
  bool Prepare(Diag* diag, isc_tr_handle* txn, const char* text, int inputs, int outputs,
               uint16_t dialect);

  // Binds variable index (below the count given to Prepare) to data. The
  // nullable bit of type is cleared; no variable has a null indicator. The
  // scale the server described is kept, so exact numerics travel as scaled
  // integers.
  void SetInput(int index, int16_t type, int16_t length, void* data);
  void SetOutput(int index, int16_t type, int16_t length, void* data);

  // Binds the variables of a table in order, from 0.
  void BindInputs(const Field* fields, int count);
  void BindOutputs(const Field* fields, int count);
  template <int N>
  void BindInputs(const Field (&fields)[N]) { BindInputs(fields, N); }
  template <int N>
  void BindOutputs(const Field (&fields)[N]) { BindOutputs(fields, N); }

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
  Terminal* m_Terminal;
  isc_stmt_handle m_Handle;
  XSQLDA* m_InSqlda;
  XSQLDA* m_OutSqlda;
};

// True when status reports success. Otherwise formats the failure into *diag
// under g_ConsoleLock and returns false.
bool CheckStatus(Diag* diag, const ISC_STATUS* status);

#endif  // TPCC_DRIVER_STATEMENT_H_
