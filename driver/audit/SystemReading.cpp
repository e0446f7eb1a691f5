/*
 * Builds the JSON document of one audit reading and writes it to a file. WriteAuditReading checks
 * the output path and fetches the engine's identity facts before the table reads, so those
 * failures come first. AuditReadingDocument only formats what it is given, and WriteOutputFile
 * runs last, reached only once every read has succeeded.
 */
#include "driver/audit/SystemReading.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "common/Clock.h"
#include "common/db/EngineFacts.h"
#include "common/JsonWriter.h"
#include "common/OutputFile.h"

std::string AuditReadingDocument(const std::string& database, const ReadingIdentity& identity,
                                 const AuditReading& reading, int64_t unixMs, uint64_t readMs) {
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String("derozev-audit-reading");
  json.Key("version").Int(2);
  json.Key("database").String(database);
  json.Key("database_file").String(identity.m_DatabaseFile);
  json.Key("database_id").String(identity.m_DatabaseId);
  json.Key("taken_at").String(UtcDateTime(unixMs));
  json.Key("read_ms").Uint(readMs);
  json.Key("warehouses").BeginArray();
  // One object per warehouse. The keys come from g_AuditQuantities and the values from m_Value by
  // the same index, so the two must keep one order.
  for (const auto& entry : reading.m_Figures) {
    json.BeginObject();
    json.Key("warehouse").Int(entry.first);
    for (int q = 0; q < kAuditQuantities; q++)
      json.Key(g_AuditQuantities[q].m_Key).Int(entry.second.m_Value[q]);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text() + "\n";
}

bool WriteAuditReading(const char* database, uint32_t warehouses, const std::string& path,
                       Diag* diag) {
  if (!CheckOutputFile(path, diag)) return false;
  std::vector<uint16_t> all;
  for (uint32_t w = 1; w <= warehouses; w++) all.push_back(static_cast<uint16_t>(w));
  std::vector<AuditDistrict> bounds = WholeTableBounds(all);
  ReadingIdentity identity;
  EngineFacts facts;
  if (!ReadEngineFacts(database, &facts, diag)) return false;
  // An empty file name leaves the default "unknown" in place.
  if (!facts.m_DatabaseFile.empty()) identity.m_DatabaseFile = facts.m_DatabaseFile;
  identity.m_DatabaseId = facts.m_DatabaseId;
  AuditReading reading;
  // The wall clock dates the reading from just before it starts; its length is a difference of
  // ElapsedMs values.
  const int64_t takenAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  const uint32_t started = ElapsedMs();
  if (!ReadAudit(database, all, true, &bounds, &reading, diag)) return false;
  const uint32_t readMs = ElapsedMs() - started;
  return WriteOutputFile(path, AuditReadingDocument(database, identity, reading, takenAt, readMs), diag);
}
