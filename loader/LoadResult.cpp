/*
 * Keeps a running tally for each table while the loader threads store rows, and turns it into
 * progress figures and the final JSON document. A table's index ties everything together: it picks
 * the names and group in kTables and the counters in g_Tally. The storing side calls the Note
 * functions, which change atomics without a lock, so the SoFar readers can run meanwhile.
 * LoadResultJson combines the tally with the settings and the outcome in LoadResult. Nothing here
 * resets the tally, so it covers the whole process.
 */
#include "loader/LoadResult.h"

#include <atomic>
#include <cstring>

#include "common/Clock.h"
#include "common/JsonWriter.h"
#include "loader/LoadRoutines.h"

namespace {

// Row t describes g_Tally[t], so the rows must keep the table order of the header; it is also the
// order of the document's tables.
const struct {
  const char* m_Name;      // as the document and the database name it
  const char* m_Progress;  // as the progress lines name it
  TableGroup m_Group;
} kTables[kLoadTables] = {
    {"ITEM", "item", kItemGroup},           {"WAREHOUSE", "warehouse", kWarehouseGroup},
    {"DISTRICT", "district", kWarehouseGroup}, {"STOCK", "stock", kWarehouseGroup},
    {"CUSTOMER", "customer", kCustomerGroup}, {"HISTORY", "history", kCustomerGroup},
    {"ORDERS", "orders", kOrdersGroup},     {"NEW_ORDER", "new_order", kOrdersGroup},
    {"ORDER_LINE", "order_line", kOrdersGroup},
};

// The start values make the first KeepMin and KeepMax win. A table that never started keeps
// m_FirstUs above m_LastUs, which LoadResultJson reads as zero seconds.
struct Tally {
  std::atomic<uint64_t> m_Rows{0};
  std::atomic<uint64_t> m_FirstUs{UINT64_MAX};  // ElapsedUs of the earliest start
  std::atomic<uint64_t> m_LastUs{0};            // ElapsedUs of the latest row
};

Tally g_Tally[kLoadTables];

// Relaxed: the values are read only after the threads that wrote them were joined.
void KeepMin(std::atomic<uint64_t>* kept, uint64_t value) {
  uint64_t seen = kept->load(std::memory_order_relaxed);
  // A failed exchange loads the current value into seen, so the loop compares again and ends once
  // another thread has kept a smaller one.
  while (value < seen && !kept->compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

void KeepMax(std::atomic<uint64_t>* kept, uint64_t value) {
  uint64_t seen = kept->load(std::memory_order_relaxed);
  while (value > seen && !kept->compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// The document shows the name of the routine the group runs, so renaming that routine changes the
// document.
const char* GroupName(TableGroup group) { return g_TableGroups[group].m_Entry->m_Name; }

double PerSecond(double count, double seconds) { return seconds > 0 ? count / seconds : 0; }

bool Chosen(const LoaderSettings& s, TableGroup group) {
  return s.m_AllTables || s.m_Groups[group];
}

}  // namespace

uint64_t LoadTableRowsSoFar(int table) {
  // The index is used unchecked: unlike the Note functions, this takes no -1.
  return g_Tally[table].m_Rows.load(std::memory_order_relaxed);
}

const char* LoadTableProgressName(int table) { return kTables[table].m_Progress; }

bool LoadStoresTable(const LoaderSettings& settings, int table) {
  return Chosen(settings, kTables[table].m_Group);
}

uint64_t LoadRowsSoFar() {
  uint64_t rows = 0;
  // Not a snapshot: the counters are read one after another while threads add to them, and rows
  // counted now may still be taken back.
  for (const Tally& tally : g_Tally) rows += tally.m_Rows.load(std::memory_order_relaxed);
  return rows;
}

int LoadTableIndex(const char* progressName) {
  for (int t = 0; t < kLoadTables; t++)
    if (strcmp(kTables[t].m_Progress, progressName) == 0) return t;
  return -1;
}

int LoadTableIndexOfRelation(const char* relation) {
  for (int t = 0; t < kLoadTables; t++)
    if (strcmp(kTables[t].m_Name, relation) == 0) return t;
  return -1;
}

void NoteRowsNotStored(int table, int rows) {
  if (table < 0 || rows <= 0) return;
  // The counter is unsigned, so the rows must have been counted by NoteRowStored before; taking
  // back more would wrap it to a huge number. m_LastUs stays as it was.
  g_Tally[table].m_Rows.fetch_sub(rows, std::memory_order_relaxed);
}

void NoteTableStarted(int table) {
  if (table < 0) return;
  KeepMin(&g_Tally[table].m_FirstUs, ElapsedUs());
}

void NoteRowStored(int table) {
  if (table < 0) return;
  g_Tally[table].m_Rows.fetch_add(1, std::memory_order_relaxed);
  KeepMax(&g_Tally[table].m_LastUs, ElapsedUs());
}

std::string LoadResultJson(const LoadResult& r) {
  // m_Settings is null by default and must be set before this call.
  const LoaderSettings& s = *r.m_Settings;
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String("quarfill-result");
  json.Key("format_version").Int(1);
  json.Key("command_line").BeginArray(true);
  for (const std::string& arg : r.m_CommandLine) json.String(arg);
  json.EndArray();
  json.Key("started_at").String(UtcDateTime(r.m_StartedUnixMs));
  json.Key("ended_at").String(UtcDateTime(r.m_EndedUnixMs));

  json.Key("status").BeginObject();
  json.Key("result").String(r.m_FailedGroups.empty() ? "completed" : "failed");
  json.Key("failed_groups").BeginArray(true);
  for (TableGroup group : r.m_FailedGroups) json.String(GroupName(group));
  json.EndArray();
  json.Key("exit_status").Int(r.m_ExitStatus);
  json.EndObject();

  json.Key("settings").BeginObject();
  json.Key("database").String(s.m_Database);
  json.Key("warehouses").Int(s.m_Warehouses);
  json.Key("start_warehouse").Int(s.m_StartWarehouse);
  json.Key("batch_size").Int(s.m_BatchSize);
  json.Key("scale").String(s.m_Scaled == 1 ? "tiny" : "normal");
  json.Key("groups").BeginArray(true);
  for (int g = 0; g < kTableGroups; g++)
    if (Chosen(s, static_cast<TableGroup>(g))) json.String(GroupName(static_cast<TableGroup>(g)));
  json.EndArray();
  if (!r.m_Metrics.empty()) json.Key("metrics").String(r.m_Metrics);
  json.Key("extensions").BeginObject();
  for (const auto& option : r.m_Extensions) json.Key(option.first).String(option.second);
  json.EndObject();
  json.EndObject();

  uint64_t rows = 0;
  // Uses the same choice of tables as the list below, so the total matches the sum of its rows.
  for (int t = 0; t < kLoadTables; t++)
    if (Chosen(s, kTables[t].m_Group)) rows += g_Tally[t].m_Rows.load();
  json.Key("seconds").Double(r.m_Seconds);
  json.Key("rows").Uint(rows);
  json.Key("rows_per_second").Double(PerSecond(static_cast<double>(rows), r.m_Seconds));

  json.Key("tables").BeginArray();
  for (int t = 0; t < kLoadTables; t++) {
    if (!Chosen(s, kTables[t].m_Group)) continue;
    const Tally& tally = g_Tally[t];
    const uint64_t count = tally.m_Rows.load();
    const uint64_t first = tally.m_FirstUs.load(), last = tally.m_LastUs.load();
    // Microseconds to seconds: a first start at 2000000 and a last row at 5500000 give 3.5. The
    // test last > first also keeps the unsigned difference from wrapping.
    const double seconds = count > 0 && last > first ? (last - first) / 1e6 : 0;
    json.BeginObject();
    json.Key("name").String(kTables[t].m_Name);
    json.Key("group").String(GroupName(kTables[t].m_Group));
    json.Key("rows").Uint(count);
    json.Key("seconds").Double(seconds);
    json.Key("rows_per_second").Double(PerSecond(static_cast<double>(count), seconds));
    json.EndObject();
  }
  json.EndArray();

  if (r.m_EngineRead) {
    WriteEngineFacts(&json, r.m_Engine);
    json.Key("engine_error").String(r.m_EngineError);
  }
  WriteMachineFacts(&json, r.m_Machine);
  json.EndObject();
  return json.Text();
}
