// RunAudit: the audit of one run (driver/audit/Audit.h). It reads the
// database's audited figures of the run's home warehouses before the first
// terminal starts and after the last has ended, keeps the ledger of what the
// run's commits say they changed, and compares the two readings with it.
//
// Start, Finish and Forget run on the controller thread while no terminal
// runs; the ledger is thread-safe (driver/stats/AuditLedger.h) and is
// written by the recorder and merged from the delivery queue meanwhile.
#ifndef TPCC_DRIVER_RUN_AUDIT_H_
#define TPCC_DRIVER_RUN_AUDIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "driver/audit/Audit.h"
#include "driver/stats/AuditLedger.h"

class RunAudit {
 public:
  RunAudit() : m_ReadsTables(false) {}
  RunAudit(const RunAudit&) = delete;
  RunAudit& operator=(const RunAudit&) = delete;

  // Forgets the last audit and empties the ledger, then, when homes (the
  // run's home warehouses, sorted, each once) is not empty, reads the start
  // of database. warehouses is the database's count; tables and measureMs
  // (the measurement interval's length, which the cost of reading CUSTOMER
  // and STOCK is weighed against) decide whether those tables are read. A
  // start that cannot be read leaves the audit not made, with its reason.
  void Start(const char* database, const std::vector<uint16_t>& homes, uint32_t warehouses,
             AuditTables tables, uint32_t measureMs);
  // Reads the end of the same warehouses and compares; nothing when the
  // start was not read.
  void Finish(const char* database, const std::vector<uint16_t>& homes);
  // No terminal started: nothing was done to the database, no audit.
  void Forget() { m_Result = AuditResult(); }
  // The end cannot be trusted (calls left inside the database): an audit to
  // be made is not made, for reason, unless it already has one.
  void GiveUp(const std::string& reason) {
    if (m_Result.m_Made && m_Result.m_Reason.empty()) m_Result.m_Reason = reason;
  }

  const AuditResult& Result() const { return m_Result; }
  // What the run's commits changed, per warehouse. Any thread.
  AuditLedger& Ledger() { return m_Ledger; }

 private:
  AuditResult m_Result;
  std::vector<AuditDistrict> m_Districts;  // bounds of the start's reading
  AuditReading m_Start;
  bool m_ReadsTables;
  AuditLedger m_Ledger;
};

#endif  // TPCC_DRIVER_RUN_AUDIT_H_
