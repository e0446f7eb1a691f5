// Audit: what the database did during a run, set against what the driver
// counted. Before any terminal starts and after every terminal has ended,
// the controller reads a few counters of its home warehouses in a read-only
// snapshot transaction of its own; the differences are compared with the
// whole run's commits (ramp-up and the end of the run included):
//
//   orders stored         ORDERS rows numbered from the start's D_NEXT_O_ID on
//   order numbers taken   growth of the sum of D_NEXT_O_ID
//                         both against the New-Orders committed
//   order lines stored    ORDER_LINE rows of those orders, against their lines
//   HISTORY rows          rows of H_W_ID, against the Payments committed
//   W_YTD growth          against the amounts of those Payments
//   D_YTD growth          the same
//   NEW_ORDER rows removed   rows at the start plus orders stored less rows
//                            at the end
//   carriers set          ORDERS from each district's oldest undelivered
//                         order of the start on that carry a carrier
//                         both against ten per Delivery less its skipped
//                         districts
//
// Payment, New-Order and Delivery write these rows in their home warehouse,
// so the comparison holds for a driver that shares a database with others on
// slices, as long as no one else writes to its home warehouses.
//
// A commit whose outcome is unknown (the attachment was lost while it ran)
// may or may not have been carried out: its work widens the driver's figure
// to a range, and a database figure within the range is "uncertain" rather
// than a mismatch.
//
// ReadAuditCounters runs on the controller thread while no terminal is
// running; the rest is pure logic, any thread.
#ifndef TPCC_DRIVER_AUDIT_H_
#define TPCC_DRIVER_AUDIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "driver/stats/TransactionRecord.h"
#include "driver/stats/TransactionType.h"

// What a committed transaction adds to the driver's side beside its count:
// New-Order its order lines, Payment its amount in cents, Delivery the
// districts it delivered (10 less the skipped ones); 0 for the others and
// for a New-Order rolled back on purpose.
int64_t AuditUnits(const TransactionRecord& record);

// The bounds of one district, fixed by the start's reading.
struct AuditDistrict {
  uint16_t m_Warehouse = 0;
  int16_t m_District = 0;
  int64_t m_NextOrder = 0;         // D_NEXT_O_ID at the start
  int64_t m_FirstUndelivered = 0;  // oldest NEW_ORDER at the start, else m_NextOrder
};

// The counters of the home warehouses at one moment, summed over them.
struct AuditCounters {
  int64_t m_NextOrderIds = 0;       // sum of D_NEXT_O_ID
  int64_t m_RunOrders = 0;          // ORDERS with O_ID at or above the start's D_NEXT_O_ID
  int64_t m_RunOrderLines = 0;      // ORDER_LINE rows of those orders
  int64_t m_HistoryRows = 0;        // HISTORY rows of H_W_ID
  int64_t m_WarehouseYtdCents = 0;  // sum of W_YTD
  int64_t m_DistrictYtdCents = 0;   // sum of D_YTD
  int64_t m_NewOrderRows = 0;       // NEW_ORDER rows
  int64_t m_CarriersSet = 0;        // ORDERS from m_FirstUndelivered on with O_CARRIER_ID <> 0
};

// Reads the counters of warehouses (each once, in any order) from database,
// in one read-only snapshot transaction on an attachment of its own. With
// *districts empty it is the start: the bounds are read first and stored
// there; otherwise the bounds of *districts are used. False with the reason
// in *diag when the database could not be read.
bool ReadAuditCounters(const char* database, const std::vector<uint16_t>& warehouses,
                       std::vector<AuditDistrict>* districts, AuditCounters* counters, Diag* diag);

// The driver's side over the whole run, per TransactionType: commits and
// their units (AuditUnits), and commits of unknown outcome and theirs.
struct AuditDriverCounts {
  uint64_t m_Committed[kTransactionTypes] = {};
  int64_t m_Units[kTransactionTypes] = {};
  uint64_t m_Unknown[kTransactionTypes] = {};
  int64_t m_UnknownUnits[kTransactionTypes] = {};
};

enum AuditVerdict {
  kAuditHolds,      // the database figure is the driver's
  kAuditUncertain,  // above it, by no more than the commits of unknown outcome may add
  kAuditMismatch,   // anything else
  kAuditNotMade,    // the counters could not be read
};

// One compared pair.
struct AuditPair {
  std::string m_Name;     // "orders stored"
  bool m_Money = false;   // figures in cents
  int64_t m_Database = 0;
  int64_t m_Driver = 0;   // from the commits that succeeded
  int64_t m_Unknown = 0;  // what commits of unknown outcome may add
  AuditVerdict m_Verdict = kAuditHolds;
};

// The audit of a run, as the block prints it and a result file copies it.
struct AuditResult {
  bool m_Made = false;  // an audit was attempted (the run had terminals)
  AuditVerdict m_Verdict = kAuditNotMade;
  std::string m_Reason;  // why it was not made, one line without a line feed
  std::string m_Warehouses;  // the home warehouses as ranges, "1-4, 7"
  uint64_t m_UnknownCommits = 0;  // of New-Order, Payment and Delivery
  std::vector<AuditPair> m_Pairs;
};

// The verdict of one pair.
AuditVerdict AuditPairVerdict(int64_t database, int64_t driver, int64_t unknown);

// The pairs and the overall verdict from the start's and the end's counters
// and the driver's counts: a mismatch in any pair is the verdict, then an
// uncertain pair, else the audit holds. m_Made, m_Reason and m_Warehouses
// are the caller's.
void CompareAudit(const AuditCounters& start, const AuditCounters& end,
                  const AuditDriverCounts& driver, AuditResult* result);

// The warehouses, sorted and joined into ranges: "1-4, 7".
std::string WarehouseRanges(std::vector<uint16_t> warehouses);

// A database error text on one line: its line feeds become "; ".
std::string OneLine(const char* text);

// The verdict's word: "holds", "uncertain", "mismatch", "not made".
const char* AuditVerdictName(AuditVerdict verdict);

// Prints the block that follows the failures block, through LogMessage.
void PrintAudit(const AuditResult& result);

#endif  // TPCC_DRIVER_AUDIT_H_
