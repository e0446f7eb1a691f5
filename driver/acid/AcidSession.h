// AcidSession: one attachment of the ACID tests, with the terminal's seven
// prepared statements, one open transaction at a time and the profile steps
// the tests interleave: the same procedures, texts and transaction
// parameters a terminal uses, called one step at a time so that a test can
// hold a transaction open at a named step while another session runs.
//
// A session is used by one thread at a time (a test hands it to a helper
// thread for a step that may wait and takes it back after the join). Every
// operation returns a success flag and leaves the failure's text in the
// caller's Diag. The destructor rolls back an open transaction and detaches.
#ifndef TPCC_DRIVER_ACID_ACID_SESSION_H_
#define TPCC_DRIVER_ACID_ACID_SESSION_H_

#include <ibase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "common/db/Statement.h"
#include "driver/profiles/Statements.h"
#include "driver/stats/TransactionType.h"

// What neword2 answered for one line.
struct AcidLine {
  int16_t m_NotFound = 0;
  int16_t m_StockQuantity = 0;
  int32_t m_PriceCents = 0;
  int64_t m_AmountCents = 0;
};

class AcidSession {
 public:
  AcidSession();
  ~AcidSession();
  AcidSession(const AcidSession&) = delete;
  AcidSession& operator=(const AcidSession&) = delete;

  // Attaches to database and prepares the statements; reads the
  // attachment's number (CURRENT_CONNECTION), by which the monitoring
  // tables name it.
  bool Open(const char* database, Diag* diag);
  int64_t AttachmentId() const { return m_AttachmentId; }

  // Starts the transaction of a terminal's cycle of type (its parameters
  // exactly); Commit and Rollback end it.
  bool Begin(TransactionType type, Diag* diag);
  // Starts a transaction with other parameters (the tests' own readers and
  // the item-price writer of isolation test 7).
  bool BeginWith(const char* tpb, unsigned short length, Diag* diag);
  bool Commit(Diag* diag);
  bool Rollback(Diag* diag);
  bool InTransaction() const { return m_Txn != 0; }

  // The profile steps, in the open transaction.
  bool NewOrderHeader(int16_t w, int16_t d, int16_t c, int16_t lines, int32_t* orderId,
                      Diag* diag);
  bool NewOrderLine(int16_t w, int16_t d, int32_t orderId, int16_t number, int32_t item,
                    int16_t supplyW, int32_t quantity, AcidLine* line, Diag* diag);
  bool Payment(int16_t w, int16_t d, int32_t c, int64_t amountCents, int64_t* balanceCents,
               Diag* diag);
  bool OrderStatus(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag);
  bool Delivery(int16_t w, int16_t carrier, Diag* diag);

  // Runs sql (no result) in the open transaction.
  bool Execute(const std::string& sql, Diag* diag);
  // The integers of the one row that sql returns (each column a BIGINT or
  // cast to one), in the open transaction; *values has as many as asked for.
  bool QueryRow(const std::string& sql, int columns, std::vector<int64_t>* values, Diag* diag);
  // Runs sql in a read-committed read-only transaction of its own, when no
  // transaction is open.
  bool ReadRow(const std::string& sql, int columns, std::vector<int64_t>* values, Diag* diag);
  // The rows of sql, one text column each, in the open transaction.
  bool QueryTexts(const std::string& sql, std::vector<std::string>* rows, Diag* diag);

 private:
  Statement& StatementOf(StatementId id) { return m_Statements[id]; }

  isc_db_handle m_Db = 0;
  Statement m_Statements[kStatementCount];
  isc_tr_handle m_Txn = 0;
  int64_t m_AttachmentId = 0;
};

#endif  // TPCC_DRIVER_ACID_ACID_SESSION_H_
