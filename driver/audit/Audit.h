// Audit: what the database did during a run, set against what the driver's
// commits say they did. Before any terminal starts and after every terminal
// has ended, the controller reads the audited quantities (AuditQuantity in
// driver/stats/AuditLedger.h) of its home warehouses in a read-only snapshot
// transaction of its own; their growth is compared with the sums of the
// whole run's commits (ramp-up and the end of the run included):
//
//   orders stored, order numbers taken, order lines stored, NEW_ORDER rows
//     against the New-Orders and their lines;
//   carriers set, delivery dates set, amounts delivered, C_DELIVERY_CNT
//     against the districts, lines and amounts the Deliveries answered;
//   HISTORY rows, H_AMOUNT, W_YTD, D_YTD, C_YTD_PAYMENT, C_PAYMENT_CNT
//     against the Payments and their amounts;
//   C_BALANCE against the Deliveries' credits less the Payments, and
//     C_BALANCE weighted by customer against the same booked on the
//     customers the orders and the Payments name;
//   S_YTD, S_ORDER_CNT, S_REMOTE_CNT against the committed order lines, by
//     supplying warehouse (S_QUANTITY is not audited: its refill rule
//     makes its sum depend on the order of the updates).
//
// Orders, lines, history, districts and warehouses are written only in a
// transaction's home warehouse, so their pairs hold for a driver that drives
// a slice of a shared database, as long as no one else writes to its home
// warehouses. A Payment's customer and a line's stock may lie in any
// warehouse, and the CUSTOMER and STOCK figures need a pass over the whole
// tables: they are read (the "tables") only when the driver drives every
// warehouse of the database. Otherwise they are left to a system audit
// (docs/audit.md), which adds up the drivers' per-warehouse sums (m_Sums).
//
// A commit whose outcome is unknown (the attachment was lost while it ran)
// may or may not have been carried out: its work widens the driver's figure
// to a range, and a database figure within the range is "uncertain" rather
// than a mismatch.
//
// ReadAudit runs on the controller thread while no terminal is running (or
// in the reading mode, alone); the rest is pure logic, any thread.
#ifndef TPCC_DRIVER_AUDIT_H_
#define TPCC_DRIVER_AUDIT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "driver/stats/AuditLedger.h"

// The bounds of one district, fixed by the start's reading.
struct AuditDistrict {
  uint16_t m_Warehouse = 0;
  int16_t m_District = 0;
  int64_t m_NextOrder = 0;         // D_NEXT_O_ID at the start
  int64_t m_FirstUndelivered = 0;  // oldest NEW_ORDER at the start, else m_NextOrder
  // The database's clock at the start, ms from the zero timestamp: the
  // dates a run writes lie between it and the end's reading.
  int64_t m_SinceMs = 0;
};

// Bounds of 0 for districts 1 to 10 of every warehouse: a reading with them
// counts every order, order line and delivery of the warehouses (the system
// audit's reading) instead of those from a run's start on.
std::vector<AuditDistrict> WholeTableBounds(const std::vector<uint16_t>& warehouses);

// What one reading found in each warehouse read. Against the bounds of the
// districts, kAuditOrders and kAuditOrderLines count the orders (and their
// lines) numbered from m_NextOrder on; kAuditCarriersSet,
// kAuditLinesDelivered and kAuditAmountDelivered count the orders with a
// carrier (their delivered lines) from m_FirstUndelivered on; every other
// quantity is the whole figure of
// the warehouse. The CUSTOMER and STOCK quantities (m_Tables of
// g_AuditQuantities) are read only when m_Tables is set, and are 0 otherwise.
struct AuditReading {
  bool m_Tables = false;
  std::map<uint16_t, AuditFigures> m_Figures;
  // Per warehouse, the credits of the orders from m_FirstUndelivered on that
  // carry a carrier: their lines' OL_AMOUNT in cents times the weight
  // (AuditCustomerWeight) of the order's customer. What the Deliveries of a
  // run added to kAuditBalanceByCustomer, as the orders themselves say.
  std::map<uint16_t, int64_t> m_DeliveredCredit;
};

// Reads the warehouses (each once, in any order) from database, in one
// read-only snapshot transaction on an attachment of its own; CUSTOMER and
// STOCK too when tables is set (one pass over each whole table). With
// *districts empty it is the start: the bounds are read first and stored
// there; otherwise the bounds of *districts are used. False with the reason
// in *diag when the database could not be read.
bool ReadAudit(const char* database, const std::vector<uint16_t>& warehouses, bool tables,
               std::vector<AuditDistrict>* districts, AuditReading* reading, Diag* diag);

// --audit-tables: whether a run that drives every warehouse reads CUSTOMER
// and STOCK (auto: when it costs little against the measurement interval).
enum AuditTables { kAuditTablesAuto, kAuditTablesYes, kAuditTablesNo };

// The share of the measurement interval that the two readings of a run may
// take by default, and the least a reading with CUSTOMER and STOCK has been
// measured to cost, ms per warehouse (about 120 on 1 warehouse, 160 on 10,
// 640 to 790 on 100 beyond the page cache: docs/audit.md).
constexpr double kAuditTablesShare = 0.02;
constexpr double kAuditTablesLeastMsPerWarehouse = 100.0;

// Whether a run's start reads CUSTOMER and STOCK: never for a driver that
// drives only some of the warehouses (everyWarehouse false), whose changes
// of other warehouses' rows mix with other drivers'; otherwise as setting
// says, auto meaning unless two readings of warehouses warehouses would
// take over kAuditTablesShare of measureMs even at the least cost measured
// (then the start does not spend its time on them). When not, *reason says
// why ("a slice of the warehouses", "--audit-tables=no", ...).
bool AuditReadsTables(AuditTables setting, bool everyWarehouse, uint32_t warehouses,
                      uint32_t measureMs, std::string* reason);

// Auto's decision after the start has read the tables in startMs: the end
// reads them too when two readings of that time take less than
// kAuditTablesShare of measureMs; otherwise *reason says what the start took.
// Always true for the other settings.
bool AuditKeepsTables(AuditTables setting, uint32_t startMs, uint32_t measureMs,
                      std::string* reason);

enum AuditVerdict {
  kAuditHolds,      // the database figure is the driver's
  kAuditUncertain,  // off it, by no more than the commits of unknown outcome may explain
  kAuditMismatch,   // anything else
  kAuditNotMade,    // the database could not be read
};

// One compared pair.
struct AuditPair {
  AuditQuantity m_Quantity = kAuditOrders;
  std::string m_Name;     // "orders stored"
  bool m_Money = false;   // figures in cents
  int64_t m_Database = 0;
  int64_t m_Driver = 0;       // from the commits that succeeded
  int64_t m_UnknownUp = 0;    // what commits of unknown outcome may add
  int64_t m_UnknownDown = 0;  // and what they may take away
  AuditVerdict m_Verdict = kAuditHolds;
};

// The audit of a run, as the block prints it and a result file copies it.
struct AuditResult {
  bool m_Made = false;  // an audit was attempted (the run had terminals)
  AuditVerdict m_Verdict = kAuditNotMade;
  std::string m_Reason;  // why it was not made, one line without a line feed
  std::string m_Warehouses;  // the home warehouses as ranges, "1-4, 7"
  bool m_Tables = false;     // CUSTOMER and STOCK were read (the whole database)
  std::string m_TablesReason;  // why not, when not: "slice", "--audit-tables=no", ...
  uint32_t m_StartMs = 0;      // what the start's reading took
  uint64_t m_UnknownCommits = 0;  // of New-Order, Payment and Delivery
  std::vector<AuditPair> m_Pairs;
  // The quantities not compared, left to a system audit.
  std::vector<AuditQuantity> m_Left;
  // The driver's figures per warehouse touched (the credits by customer of
  // its Deliveries included), for a system audit to add up.
  std::map<uint16_t, AuditSums> m_Sums;
};

// The verdict of one pair.
AuditVerdict AuditPairVerdict(int64_t database, int64_t driver, int64_t unknownUp,
                              int64_t unknownDown);

// The pairs and the overall verdict from the start's and the end's readings
// and the driver's sums per warehouse: every quantity the readings hold
// (those of CUSTOMER and STOCK only when both read the tables; otherwise they
// go to m_Left), database growth over the warehouses read against the
// driver's sums over every warehouse. A mismatch in any pair is the verdict,
// then an uncertain pair, else the audit holds. Sets m_Sums, m_Tables,
// m_UnknownCommits too; m_Made, m_Reason, m_Warehouses and m_TablesReason are
// the caller's.
void CompareAudit(const AuditReading& start, const AuditReading& end,
                  const std::map<uint16_t, AuditSums>& driver, uint64_t unknownCommits,
                  AuditResult* result);

// The warehouses, sorted and joined into ranges: "1-4, 7".
std::string WarehouseRanges(std::vector<uint16_t> warehouses);

// A database error text on one line: its line feeds become "; ".
std::string OneLine(const char* text);

// The verdict's word: "holds", "uncertain", "mismatch", "not made".
const char* AuditVerdictName(AuditVerdict verdict);

// Prints the block that follows the failures block, through LogMessage.
void PrintAudit(const AuditResult& result);

#endif  // TPCC_DRIVER_AUDIT_H_
