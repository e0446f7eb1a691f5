/*
 * Keeps one attachment with one prepared statement and fetches fifteen engine figures per call.
 * Open attaches and prepares, Read executes the statement in a fresh transaction, and Close
 * detaches. The select list, kFigures and the fields of EngineReading are matched by position
 * alone, so a change to one must be made in all three.
 */
#include "driver/observe/EngineReading.h"

#include "common/db/Attachment.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"

#include <cstdio>

namespace {

// The database's own rows of the statistics tables (MON$STAT_GROUP 0) share
// MON$DATABASE's MON$STAT_ID. Everything is cast to BIGINT, so one output
// type serves every figure.
const char kReadingSql[] =
    "SELECT CAST(d.MON$OLDEST_TRANSACTION AS BIGINT), CAST(d.MON$OLDEST_ACTIVE AS BIGINT),"
    " CAST(d.MON$OLDEST_SNAPSHOT AS BIGINT), CAST(d.MON$NEXT_TRANSACTION AS BIGINT),"
    " io.MON$PAGE_READS, io.MON$PAGE_WRITES, io.MON$PAGE_FETCHES, io.MON$PAGE_MARKS,"
    " r.MON$RECORD_INSERTS, r.MON$RECORD_UPDATES, r.MON$RECORD_DELETES,"
    " r.MON$RECORD_BACKOUTS, r.MON$RECORD_PURGES, r.MON$RECORD_EXPUNGES,"
    " m.MON$MEMORY_USED"
    " FROM MON$DATABASE d"
    " JOIN MON$IO_STATS io ON io.MON$STAT_ID = d.MON$STAT_ID"
    " JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = d.MON$STAT_ID"
    " JOIN MON$MEMORY_USAGE m ON m.MON$STAT_ID = d.MON$STAT_ID";

// One output per column of kReadingSql, in the same order. Each is an 8-byte integer because Read
// binds int64_t fields directly.
const Variable kFigures[kEngineFigures] = {
    {SQL_INT64, 8, 0, "OIT"},         {SQL_INT64, 8, 0, "OAT"},
    {SQL_INT64, 8, 0, "OST"},         {SQL_INT64, 8, 0, "NEXT"},
    {SQL_INT64, 8, 0, "PAGE_READS"},  {SQL_INT64, 8, 0, "PAGE_WRITES"},
    {SQL_INT64, 8, 0, "PAGE_FETCHES"}, {SQL_INT64, 8, 0, "PAGE_MARKS"},
    {SQL_INT64, 8, 0, "INSERTS"},     {SQL_INT64, 8, 0, "UPDATES"},
    {SQL_INT64, 8, 0, "DELETES"},     {SQL_INT64, 8, 0, "BACKOUTS"},
    {SQL_INT64, 8, 0, "PURGES"},      {SQL_INT64, 8, 0, "EXPUNGES"},
    {SQL_INT64, 8, 0, "MEMORY_USED"},
};

const StatementDescription kReading = {kReadingSql, nullptr, 0, kFigures, kEngineFigures};

}  // namespace

EngineReader::EngineReader() {}

EngineReader::~EngineReader() { Close(); }

// Closes first, so it can be called again on an open reader. The transaction serves the
// preparation only; Read executes the same statement later under its own.
bool EngineReader::Open(const std::string& database, Diag* diag) {
  Close();
  if (!m_Db.Attach(database.c_str(), diag)) return false;
  m_Statement.Init(m_Db.Handle(), &kReading);
  Transaction txn;
  // Every failure path closes the attachment, so IsOpen is not left true with an unprepared
  // statement.
  if (!txn.Start(m_Db.Handle(), kSnapshotRead, diag) || !m_Statement.Prepare(diag, txn.Handle())) {
    txn.Rollback();
    Close();
    return false;
  }
  // The comma expression closes the reader when the commit fails and then yields false.
  return txn.Commit(diag) || (Close(), false);
}

bool EngineReader::Read(EngineReading* reading, Diag* diag) {
  if (!m_Db.IsAttached()) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "not attached\n");
    return false;
  }
  // The fields from m_Oit on are addressed as a run of fifteen int64_t: f + 4 is m_PageReads, f +
  // 13 is m_Expunges and f + 14 is m_MemoryUsed. Moving or inserting a field in EngineReading
  // shifts the figures.
  int64_t* f = &reading->m_Oit;
  void* const outputs[kEngineFigures] = {f,     f + 1,  f + 2,  f + 3,  f + 4,
                                         f + 5, f + 6,  f + 7,  f + 8,  f + 9,
                                         f + 10, f + 11, f + 12, f + 13, f + 14};
  // A new transaction: a new monitoring snapshot.
  Transaction txn;
  if (!txn.Start(m_Db.Handle(), kSnapshotRead, diag)) return false;
  if (!m_Statement.Execute(diag, txn.Handle(), true)) return false;
  m_Statement.BindOutputs(outputs);
  bool eof = false;
  if (!m_Statement.Fetch(diag, &eof)) return false;
  // An empty result is reported as a failure, so the caller does not take the reading's old or
  // zero values for figures.
  if (eof) {
    snprintf(diag->m_Text, sizeof(diag->m_Text), "MON$DATABASE gave no row\n");
    return false;
  }
  // One row; fetched to the cursor's end (which writes nothing), so that it
  // is closed before the commit.
  bool end = false;
  if (!m_Statement.Fetch(diag, &end)) return false;
  return txn.Commit(diag);
}

void EngineReader::Close() { m_Db.Detach(); }
