// The reading mode, derozev --audit-read=FILE: the audited quantities
// (AuditQuantity) of warehouses 1 to -W of the whole database, each the
// warehouse's whole figure (every order, line and delivery counted, CUSTOMER
// and STOCK read), written to FILE as one JSON document
// (schema/derozev-audit-reading.schema.json). A system audit takes one
// before and one after the runs of several drivers on one database and
// compares the growth with the sum of the drivers' per-warehouse figures
// (derozev-report system-audit, docs/audit.md).
//
// Main thread, alone: no run goes on in this process.
#ifndef TPCC_DRIVER_SYSTEM_READING_H_
#define TPCC_DRIVER_SYSTEM_READING_H_

#include <cstdint>
#include <string>

#include "common/db/DbError.h"
#include "driver/audit/Audit.h"

// Which database a reading is of, as the engine names it (EngineFacts): the
// file and its identity (creation time and page size), so that readings of
// two databases are not compared. "unknown" when unread.
struct ReadingIdentity {
  std::string m_DatabaseFile = "unknown";
  std::string m_DatabaseId = "unknown";
};

// The document of a reading of database taken at unixMs that lasted readMs.
std::string AuditReadingDocument(const std::string& database, const ReadingIdentity& identity,
                                 const AuditReading& reading, int64_t unixMs, uint64_t readMs);

// Reads warehouses 1 to warehouses of database in one snapshot and writes
// the document to path (common/OutputFile.h). False with the reason in
// *diag, one line ending in a line feed; nothing is written then.
bool WriteAuditReading(const char* database, uint32_t warehouses, const std::string& path,
                       Diag* diag);

#endif  // TPCC_DRIVER_SYSTEM_READING_H_
