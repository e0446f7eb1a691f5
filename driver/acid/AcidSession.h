// AcidSession: one attachment of the ACID tests: the terminal's Session
// (driver/profiles/Session.h) with its prepared statements, one open
// Transaction at a time, and the profile steps the tests interleave. The
// whole Payment, Order-Status and Delivery are the terminal's own profiles
// (driver/profiles/Profiles.h); New-Order runs as its steps (neword1,
// neword2 line by line, then neword3's read-back), so that a test can hold it open between two of
// them while another session runs. Every transaction starts with the
// terminal's parameters for its type (TransactionParametersFor).
//
// A session is used by one thread at a time (a test hands it to a helper
// thread for a step that may wait and takes it back after the join). Every
// operation returns a success flag and leaves the failure's text in the
// caller's Diag. The transaction and the attachment release themselves.
#ifndef TPCC_DRIVER_ACID_ACID_SESSION_H_
#define TPCC_DRIVER_ACID_ACID_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"
#include "driver/profiles/Profiles.h"
#include "driver/profiles/Session.h"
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
  AcidSession() = default;
  AcidSession(const AcidSession&) = delete;
  AcidSession& operator=(const AcidSession&) = delete;

  // Attaches to database and prepares the statements; reads the
  // attachment's number (CURRENT_CONNECTION), by which the monitoring
  // tables name it.
  bool Open(const char* database, Diag* diag);
  // The rules whose parameters Begin starts with (the standard mode's unless
  // set otherwise).
  void SetRules(const ProfileRules& rules) { m_Rules = rules; }
  int64_t AttachmentId() const { return m_AttachmentId; }

  // Starts the transaction of a terminal's cycle of type (its parameters
  // exactly); Commit and Rollback end it.
  bool Begin(TransactionType type, Diag* diag);
  // Starts a transaction with other parameters (the tests' own readings).
  bool BeginWith(const TransactionParameters& parameters, Diag* diag);
  bool Commit(Diag* diag) { return m_Txn.Commit(diag); }
  bool Rollback(Diag* diag) { return m_Txn.Rollback(diag); }
  bool InTransaction() const { return m_Txn.IsOpen(); }

  // The steps, in the open transaction. Payment shows the customer's new
  // balance, Order-Status the customer's last order as the profile's ostat1
  // read it.
  bool NewOrderHeader(int16_t w, int16_t d, int16_t c, int16_t lines, int32_t* orderId,
                      Diag* diag);
  bool NewOrderLine(int16_t w, int16_t d, int32_t orderId, int16_t number, int32_t item,
                    int16_t supplyW, int32_t quantity, AcidLine* line, Diag* diag);
  // After the last line: the S_QUANTITY each line's own stock update wrote
  // (neword3), which the terminal's screen shows in place of neword2's;
  // lines[i] is line i + 1 of count.
  bool NewOrderStock(int16_t w, int16_t d, int32_t orderId, int count, AcidLine* lines,
                     Diag* diag);
  bool Payment(int16_t w, int16_t d, int32_t c, int64_t amountCents, int64_t* balanceCents,
               Diag* diag);
  bool OrderStatus(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag);
  // Order-Status's first step alone (ostat1): the customer's most recent
  // order, found by reading the customer's ORDERS rows.
  bool LastOrderOf(int16_t w, int16_t d, int32_t c, int32_t* lastOrder, Diag* diag);
  // orders[d - 1] is the order delivered in district d (0 for none), for
  // kDistrictsPerWarehouse districts.
  bool Delivery(int16_t w, int16_t carrier, int32_t* orders, Diag* diag);

  // Runs sql (no result) in the open transaction.
  bool Execute(const std::string& sql, Diag* diag);
  // The integers of the one row that sql returns (each column a BIGINT or
  // cast to one; NULL reads as 0), in the open transaction; a statement
  // without a row fails.
  bool QueryRow(const std::string& sql, int columns, std::vector<int64_t>* values, Diag* diag);
  // QueryRow in a read-committed read-only transaction of its own, when no
  // transaction is open.
  bool ReadRow(const std::string& sql, int columns, std::vector<int64_t>* values, Diag* diag);
  // The rows of sql, one text column each, in the open transaction.
  bool QueryTexts(const std::string& sql, std::vector<std::string>* rows, Diag* diag);

 private:
  Session m_Session;
  Transaction m_Txn;
  int64_t m_AttachmentId = 0;
  ProfileRules m_Rules = StandardRules();
};

#endif  // TPCC_DRIVER_ACID_ACID_SESSION_H_
