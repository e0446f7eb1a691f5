// Query: one statement whose parameters are all whole numbers, bound as
// BIGINT, and whose columns are whole numbers (BIGINT) or texts, for the
// kit's own readings of a database: the audit, the driver's check of the
// database it is given, the ACID tests and the loader's checks of the rows a
// database holds already; and statements without columns (an UPDATE) run
// once. The profiles'
// statements are Statements instead, whose variables their descriptions fix.
// Numbers reach a Query as parameters, never as text of its statement.
//
// Prepare once; then either Open and Fetch row by row (a cursor), or Run a
// statement that answers one row at most (a singleton SELECT, an EXECUTE
// BLOCK). A NULL column reads as 0 (a text as empty), and IsNull tells it
// apart; after Run,
// a statement that answered no row leaves every column NULL. The statement
// handle is dropped when the Query is destroyed: the attachment must outlive
// it. Used on one thread.
#ifndef TPCC_COMMON_DB_QUERY_H_
#define TPCC_COMMON_DB_QUERY_H_

#include <ibase.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/db/DbError.h"

// The parameters, and the columns, a Query takes at most.
constexpr int kQueryMaxColumns = 6;

class Query {
 public:
  Query();
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Allocates the statement on *db and prepares sql in *txn. False with the
  // failing call's text in *diag, or when sql has more than kQueryMaxColumns
  // parameters or columns.
  bool Prepare(isc_db_handle* db, isc_tr_handle* txn, const char* sql, Diag* diag);

  // Opens the cursor in *txn with inputs for the parameters, in order (as
  // many as the statement has); a cursor left open before is closed.
  bool Open(isc_tr_handle* txn, std::initializer_list<int64_t> inputs, Diag* diag);

  // The next row of the open cursor into the columns; *eof, and true, at
  // the end.
  bool Fetch(bool* eof, Diag* diag);

  // Runs the statement in *txn with inputs, its one row (if any) into the
  // columns.
  bool Run(isc_tr_handle* txn, std::initializer_list<int64_t> inputs, Diag* diag);
  // Whether the last Run answered a row.
  bool HasRow() const { return m_HasRow; }

  // Column i of the row read last (0-based); a NULL, or a text column,
  // reads as 0.
  int64_t Column(int i) const { return IsNull(i) ? 0 : m_Outputs[i]; }
  // Text column i of the row read last; empty for a NULL or a column of
  // numbers.
  std::string Text(int i) const;
  bool IsNull(int i) const { return m_Nulls[i] != 0; }

 private:
  bool Bind(std::initializer_list<int64_t> inputs, Diag* diag);

  isc_stmt_handle m_Handle;
  bool m_HasRow;
  alignas(XSQLDA) char m_In[XSQLDA_LENGTH(kQueryMaxColumns)];
  alignas(XSQLDA) char m_Out[XSQLDA_LENGTH(kQueryMaxColumns)];
  int64_t m_Inputs[kQueryMaxColumns] = {};
  int64_t m_Outputs[kQueryMaxColumns] = {};
  short m_InputNulls[kQueryMaxColumns] = {};
  short m_Nulls[kQueryMaxColumns] = {};
  // The storage of each text column (a 2-byte length, then the bytes);
  // empty for a column of numbers.
  std::vector<char> m_Texts[kQueryMaxColumns];
};

#endif  // TPCC_COMMON_DB_QUERY_H_
