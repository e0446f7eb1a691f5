// EngineReading: what Firebird's monitoring tables say about the database at
// one moment, read on an attachment of its own: the transaction markers, the
// database's page and record counters and its memory in use.
//
// EngineReader owns that attachment and its statement; one thread at a time
// (the controller's). Each Read starts a transaction of its own, so each
// reading is a new monitoring snapshot, whose cost grows with the number of
// attachments the engine holds (docs/method.md has the figures).
#ifndef TPCC_DRIVER_ENGINE_READING_H_
#define TPCC_DRIVER_ENGINE_READING_H_

#include <ibase.h>

#include <cstdint>
#include <string>

#include "common/db/Attachment.h"
#include "common/db/DbError.h"
#include "common/db/Statement.h"

// The engine's counters are since the database was opened; the markers and
// the memory are as they stand.
struct EngineReading {
  // MON$DATABASE: oldest interesting, oldest active, oldest snapshot, next.
  int64_t m_Oit = 0;
  int64_t m_Oat = 0;
  int64_t m_Ost = 0;
  int64_t m_Next = 0;
  // MON$IO_STATS of the database.
  int64_t m_PageReads = 0;
  int64_t m_PageWrites = 0;
  int64_t m_PageFetches = 0;
  int64_t m_PageMarks = 0;
  // MON$RECORD_STATS of the database.
  int64_t m_Inserts = 0;
  int64_t m_Updates = 0;
  int64_t m_Deletes = 0;
  int64_t m_Backouts = 0;
  int64_t m_Purges = 0;
  int64_t m_Expunges = 0;
  // MON$MEMORY_USAGE of the database, bytes.
  int64_t m_MemoryUsed = 0;
};

// The number of counters of an EngineReading, in the order above.
constexpr int kEngineFigures = 15;

class EngineReader {
 public:
  EngineReader();
  ~EngineReader();  // detaches
  EngineReader(const EngineReader&) = delete;
  EngineReader& operator=(const EngineReader&) = delete;

  // Attaches to database (credentials from ISC_USER and ISC_PASSWORD) and
  // prepares the reading; false with the reason in *diag.
  bool Open(const std::string& database, Diag* diag);
  // One reading; false with the reason in *diag (the attachment stays, the
  // next Read tries again).
  bool Read(EngineReading* reading, Diag* diag);
  void Close();
  bool IsOpen() const { return m_Db.IsAttached(); }

 private:
  Attachment m_Db;
  Statement m_Statement;
};

#endif  // TPCC_DRIVER_ENGINE_READING_H_
