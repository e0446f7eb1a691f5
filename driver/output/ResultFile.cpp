/*
 * Builds the result file of a run as one JSON text and writes it out. ResultJson opens the top
 * object and goes through the RunResult from top to bottom, handing the larger sections to the
 * helpers above it, which append to the same JsonWriter. Each helper leaves the writer at the
 * nesting depth it found, so Begin and End calls must stay paired. The figures are mostly written
 * as they were given; only gaps, lateness, histogram figures and date texts are worked out here.
 * NewRunId and WarehouseRangesOf prepare values for the record beforehand.
 */
#include "driver/output/ResultFile.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/JsonWriter.h"
#include "common/OutputFile.h"

namespace {

// Indexed by transaction type number. The same keys name the counts, the latencies and the queue
// waits, and give the column order of per_second, so a changed order would mislabel figures
// throughout the file.
const char* const kTypeKeys[kTransactionTypes] = {"new_order", "payment", "order_status",
                                                  "delivery", "stock_level"};

// Percentiles every type carries, with their keys.
const struct {
  // The key goes into the file as it stands and the fraction to Percentile(), 0.999 for p99_9. A
  // row added here shows up in each full histogram, the response times' and the pool's queue
  // waits' alike.
  const char* m_Key;
  double m_Fraction;
} kPercentiles[] = {{"p50", 0.5}, {"p90", 0.9}, {"p95", 0.95}, {"p99", 0.99}, {"p99_9", 0.999}};

void WriteSettings(JsonWriter* json, const ResultSettings& s) {
  json->Key("settings").BeginObject();
  json->Key("database").String(s.m_Database);
  json->Key("warehouses").Int(s.m_Warehouses);
  json->Key("start_warehouse").Int(s.m_StartWarehouse);
  json->Key("terminals").Int(s.m_Terminals);
  json->Key("run_duration_ms").Int(s.m_RunDurationMs);
  json->Key("ramp_up_ms").Int(s.m_RampUpMs);
  json->Key("report_interval_ms").Int(s.m_ReportIntervalMs);
  json->Key("response_steps").Int(s.m_ResponseSteps);
  json->Key("response_max_ms").Int(s.m_ResponseMaxMs);
  json->Key("think_steps").Int(s.m_ThinkSteps);
  json->Key("think_max_ms").Int(s.m_ThinkMaxMs);
  // Left out when there is no text for it, whereas extensions below is written even when it holds
  // no option.
  if (!s.m_Metrics.empty()) json->Key("metrics").String(s.m_Metrics);
  json->Key("extensions").BeginObject();
  for (const auto& option : s.m_Extensions) json->Key(option.first).String(option.second);
  json->EndObject();
  json->EndObject();
}

// Writes only the value: the caller must have written the key just before. The reference to an
// array makes the compiler refuse one of another length, which the loop would otherwise run past.
void WriteCounts(JsonWriter* json, const uint64_t (&counts)[kTransactionTypes]) {
  json->BeginObject();
  for (int t = 0; t < kTransactionTypes; t++) json->Key(kTypeKeys[t]).Uint(counts[t]);
  json->EndObject();
}

void WriteTimes(JsonWriter* json, const char* key, const ResultTimes& times) {
  json->Key(key).BeginObject();
  json->Key("average").Double(times.m_AverageS);
  json->Key("min").Double(times.m_MinS);
  json->Key("max").Double(times.m_MaxS);
  json->EndObject();
}

void WriteHistogram(JsonWriter* json, const char* key, const LatencyHistogram& h) {
  json->Key(key).BeginObject();
  json->Key("count").Uint(h.Count());
  json->Key("sum").Uint(h.Sum());
  json->Key("min").Uint(h.Min());
  json->Key("mean").Double(h.Mean());
  json->Key("max").Uint(h.Max());
  for (const auto& p : kPercentiles) json->Key(p.m_Key).Double(h.Percentile(p.m_Fraction));
  json->Key("buckets").BeginArray();
  // Empty buckets are skipped, so an entry's place in the array says nothing and each one carries
  // its own bounds: a bucket from 100 to 103 holding 7 values is written as [100, 103, 7]. A
  // histogram without values gives an empty array.
  for (uint32_t i = 0; i < LatencyHistogram::kBuckets; i++) {
    if (h.BucketCount(i) == 0) continue;
    json->BeginArray(true)
        .Uint(LatencyHistogram::BucketFirst(i))
        .Uint(LatencyHistogram::BucketLast(i))
        .Uint(h.BucketCount(i))
        .EndArray();
  }
  json->EndArray();
  json->EndObject();
}

// One entry of the types array. The units differ within it and are named in the keys: report_s,
// keying_s and think_s are in seconds, response_us in microseconds. The report's figures are taken
// as given, not worked out from the histogram written after them.
void WriteType(JsonWriter* json, int t, const ResultType& type) {
  json->BeginObject();
  json->Key("key").String(kTypeKeys[t]);
  json->Key("name").String(g_TransactionInfo[t].m_Name);
  json->Key("completed").Uint(type.m_Completed);
  json->Key("rolled_back").Uint(type.m_RolledBack);
  json->Key("failed").Uint(type.m_Failed);
  // The figures of an empty histogram mean nothing: the reader is told.
  if (type.m_Completed == 0) json->Key("note").String("no transactions");
  json->Key("report_s").BeginObject();
  json->Key("p90").Double(type.m_ReportP90S);
  json->Key("min").Double(type.m_ReportMinS);
  json->Key("average").Double(type.m_ReportAverageS);
  json->Key("max").Double(type.m_ReportMaxS);
  json->EndObject();
  WriteHistogram(json, "response_us", type.m_Response);
  WriteTimes(json, "keying_s", type.m_Keying);
  WriteTimes(json, "think_s", type.m_Think);
  json->EndObject();
}

void WriteFailures(JsonWriter* json, const ResultFailures& failures) {
  json->Key("failures").BeginObject();
  json->Key("total").Uint(failures.m_Total);
  json->Key("reconnections").Uint(failures.m_Reconnections);
  json->Key("terminals_never_attached").Uint(failures.m_TerminalsNeverAttached);
  json->Key("terminals_cancelled_at_end").Uint(failures.m_TerminalsCancelledAtEnd);
  json->Key("terminal_time_lost_ms").Uint(failures.m_TerminalTimeLostMs);
  json->Key("terminal_time_ms").Uint(failures.m_TerminalTimeMs);
  json->Key("terminal_time_stalled_ms").Uint(failures.m_TerminalTimeStalledMs);
  json->Key("stall_limit_ms").Uint(failures.m_StallLimitMs);
  // What became of transactions after a cancel is kept apart from the groups below: committed
  // after all, failed, or with an outcome nobody knows. The names in not_returned are listed one
  // by one, so an empty array means there were none.
  json->Key("after_cancel").BeginObject();
  json->Key("committed_late").Uint(failures.m_LateCommitted);
  json->Key("failed").Uint(failures.m_LateFailed);
  json->Key("unknown").Uint(failures.m_LateUnknown);
  json->Key("not_returned").BeginArray();
  for (const std::string& name : failures.m_NotReturned) json->String(name);
  json->EndArray();
  json->EndObject();
  json->Key("groups").BeginArray();
  // One entry per group, with its count, so a failure that occurred a thousand times within one
  // group takes one entry here.
  for (const ResultFailure& f : failures.m_Groups) {
    json->BeginObject();
    json->Key("type").String(f.m_Type);
    json->Key("sqlcode").Int(f.m_SqlCode);
    json->Key("text").String(f.m_Text);
    json->Key("count").Uint(f.m_Count);
    json->EndObject();
  }
  json->EndArray();
  json->EndObject();
}

// Writes down an audit already made; nothing is compared here. tables_read and tables_reason are
// written whether or not the tables were read, so a reader has to look at the flag before relying
// on the checks.
void WriteAudit(JsonWriter* json, const ResultAudit& audit) {
  json->Key("audit").BeginObject();
  json->Key("passed").Bool(audit.m_Passed);
  json->Key("verdict").String(audit.m_Verdict);
  json->Key("warehouses").String(audit.m_Warehouses);
  json->Key("checks").BeginArray();
  for (const ResultAuditCheck& c : audit.m_Checks) {
    json->BeginObject();
    json->Key("name").String(c.m_Name);
    json->Key("passed").Bool(c.m_Passed);
    json->Key("detail").String(c.m_Detail);
    json->EndObject();
  }
  json->EndArray();
  json->Key("tables_read").Bool(audit.m_TablesRead);
  json->Key("tables_reason").String(audit.m_TablesReason);
  json->Key("start_reading_ms").Uint(audit.m_StartMs);
  json->Key("left_to_system_audit").BeginArray(true);
  for (const std::string& key : audit.m_Left) json->String(key);
  json->EndArray();
  json->Key("unknown_commits").Uint(audit.m_UnknownCommits);
  json->Key("driver_sums").BeginArray();
  for (const auto& entry : audit.m_Sums) {
    json->BeginObject();
    json->Key("warehouse").Int(entry.first);
    // The three sums have the same shape and are written by one loop. The table holds pointers
    // into the current entry, so it is built anew for each warehouse and must not outlive the
    // pass.
    const struct {
      const char* m_Key;
      const AuditFigures* m_Figures;
    } kParts[] = {{"committed", &entry.second.m_Committed},
                  {"unknown_up", &entry.second.m_UnknownUp},
                  {"unknown_down", &entry.second.m_UnknownDown}};
    for (const auto& part : kParts) {
      json->Key(part.m_Key).BeginObject();
      // The position in m_Value is also the position in g_AuditQuantities, which supplies the key:
      // the two must keep the same order and length.
      for (int q = 0; q < kAuditQuantities; q++)
        json->Key(g_AuditQuantities[q].m_Key).Int(part.m_Figures->m_Value[q]);
      json->EndObject();
    }
    json->EndObject();
  }
  json->EndArray();
  json->EndObject();
}

// The value and the limit are texts, already formatted, so a reader who wants to compare numbers
// has to parse them; the verdicts are copied, not derived from them.
void WriteCompliance(JsonWriter* json, const ResultCompliance& c) {
  json->Key("compliance").BeginObject();
  json->Key("checks").BeginArray();
  for (const ResultComplianceCheck& check : c.m_Checks) {
    json->BeginObject();
    json->Key("name").String(check.m_Name);
    json->Key("value").String(check.m_Value);
    json->Key("limit").String(check.m_Limit);
    json->Key("verdict").String(check.m_Verdict);
    json->EndObject();
  }
  json->EndArray();
  json->Key("verdict").String(c.m_Verdict);
  json->Key("reportable").Bool(c.m_Reportable);
  json->Key("verdict_line").String(c.m_VerdictLine);
  json->EndObject();
}

// Counts and the finished line side by side: the line is written as given, so a change to the
// counts' meaning has to be made where the line is composed as well.
void WriteDeferredDelivery(JsonWriter* json, const ResultDeferredDelivery& d) {
  json->Key("deferred_delivery").BeginObject();
  json->Key("queued").Uint(d.m_Queued);
  json->Key("completed").Uint(d.m_Completed);
  json->Key("within_80s").Uint(d.m_Within80s);
  json->Key("failed").Uint(d.m_Failed);
  json->Key("not_completed").Uint(d.m_NotCompleted);
  json->Key("skipped_districts").Uint(d.m_SkippedDistricts);
  json->Key("skipping_deliveries").Uint(d.m_Skipping);
  json->Key("line").String(d.m_Line);
  json->EndObject();
}

void WritePool(JsonWriter* json, const ResultPool& pool) {
  json->Key("pool").BeginObject();
  json->Key("terminals").Uint(pool.m_Terminals);
  json->Key("attachments").Uint(pool.m_Attachments);
  json->Key("terminal_bytes").Uint(pool.m_TerminalBytes);
  json->Key("queue_wait_us").BeginObject();
  // A whole histogram for each type, with percentiles and buckets, in microseconds; types that
  // never waited still get their key, with a count of 0.
  for (int t = 0; t < kTransactionTypes; t++) WriteHistogram(json, kTypeKeys[t], pool.m_QueueWait[t]);
  json->EndObject();
  json->EndObject();
}

// Covers one point only and carries no buckets, which keeps a long run's file small. A type that
// finished nothing in the point is still written, so a reader must check count before using the
// percentiles.
void WritePointLatency(JsonWriter* json, const PointLatency (&latency)[kTransactionTypes]) {
  json->Key("latency_us").BeginObject();
  for (int t = 0; t < kTransactionTypes; t++) {
    const PointLatency& l = latency[t];
    json->Key(kTypeKeys[t]).BeginObject();
    json->Key("count").Uint(l.m_Count);
    json->Key("p50").Double(l.m_P50Us);
    json->Key("p90").Double(l.m_P90Us);
    json->Key("p99").Double(l.m_P99Us);
    json->Key("max").Uint(l.m_MaxUs);
    json->EndObject();
  }
  json->EndObject();
}

// Adds its keys to the point's object, which the caller has open, rather than opening one of its
// own. The engine, the processor and the disk are each checked separately, so one failed reading
// does not hide the others.
void WriteReadings(JsonWriter* json, const ObservedPoint& o) {
  json->Key("engine");
  if (!o.m_EngineKnown) {
    json->Null();
  } else {
    const EngineReading& e = o.m_Engine;
    json->BeginObject();
    json->Key("oldest_interesting").Int(e.m_Oit);
    json->Key("oldest_active").Int(e.m_Oat);
    json->Key("oldest_snapshot").Int(e.m_Ost);
    json->Key("next_transaction").Int(e.m_Next);
    // Worked out from the markers just written: an oldest snapshot of 150 and an oldest
    // interesting of 100 give a sweep_gap of 50, and a next transaction of 180 with an oldest
    // active of 160 an active_gap of 20.
    json->Key("sweep_gap").Int(e.m_Ost - e.m_Oit);
    json->Key("active_gap").Int(e.m_Next - e.m_Oat);
    json->Key("page_reads").Int(e.m_PageReads);
    json->Key("page_writes").Int(e.m_PageWrites);
    json->Key("page_fetches").Int(e.m_PageFetches);
    json->Key("page_marks").Int(e.m_PageMarks);
    json->Key("record_inserts").Int(e.m_Inserts);
    json->Key("record_updates").Int(e.m_Updates);
    json->Key("record_deletes").Int(e.m_Deletes);
    json->Key("record_backouts").Int(e.m_Backouts);
    json->Key("record_purges").Int(e.m_Purges);
    json->Key("record_expunges").Int(e.m_Expunges);
    json->Key("memory_used").Int(e.m_MemoryUsed);
    json->EndObject();
  }
  // Written even when engine is null; it then says nothing about any engine figures.
  json->Key("reading_ms").Double(o.m_ReadingMs);
  const HostInterval& h = o.m_Host;
  json->Key("cpu_percent");
  if (!h.m_CpuKnown) {
    json->Null();
  } else {
    json->BeginObject();
    json->Key("user").Double(h.m_UserPercent);
    json->Key("system").Double(h.m_SystemPercent);
    json->Key("iowait").Double(h.m_IoWaitPercent);
    json->Key("steal").Double(h.m_StealPercent);
    json->EndObject();
  }
  json->Key("disk");
  // An unknown disk is written as a text, not as null like the engine and the processor, so a
  // reader must expect either a string or an object under this key.
  if (!h.m_DiskKnown) {
    json->String(kUnknown);
  } else {
    json->BeginObject();
    json->Key("reads").Uint(h.m_DiskReads);
    json->Key("writes").Uint(h.m_DiskWrites);
    json->Key("read_bytes").Uint(h.m_DiskReadBytes);
    json->Key("written_bytes").Uint(h.m_DiskWrittenBytes);
    json->EndObject();
  }
}

void WriteSeconds(JsonWriter* json, const RunResult& r) {
  json->Key("per_second").BeginObject();
  // The type keys are given once, as the heading of the columns, and each second is then a bare
  // row of counts in that order: [45, 43, 4, 4, 4] means 45 New-Orders and 43 Payments. This
  // spares a long run the keys in each second.
  json->Key("types").BeginArray(true);
  for (const char* key : kTypeKeys) json->String(key);
  json->EndArray();
  json->Key("counts").BeginArray();
  for (const SecondCounts& second : r.m_Seconds) {
    json->BeginArray(true);
    for (uint32_t count : second.m_Counts) json->Uint(count);
    json->EndArray();
  }
  json->EndArray();
  json->EndObject();
  json->Key("readings").BeginObject();
  json->Key("mode").String(r.m_ReadingsMode);
  json->Key("state").String(r.m_ReadingsState);
  json->Key("disk").String(r.m_ReadingsDisk);
  json->Key("max_reading_ms").Double(r.m_MaxReadingMs);
  json->EndObject();
}

void WriteLoadAverage(JsonWriter* json, const char* key, const LoadAverage& load) {
  json->Key(key);
  // Null rather than three zeros, because 0 is a load that an idle machine may really have.
  if (!load.m_Read) {
    json->Null();
    return;
  }
  json->BeginArray(true).Double(load.m_One).Double(load.m_Five).Double(load.m_Fifteen).EndArray();
}

void WriteMachineLoad(JsonWriter* json, const RunResult& r) {
  json->Key("affinity").BeginObject();
  json->Key("cores").Uint(r.m_Affinity.m_Count);
  // The list is replaced by the unknown text when it could not be read; cores is written in either
  // case, so it should be read together with cpus.
  json->Key("cpus").String(r.m_Affinity.m_Read ? r.m_Affinity.m_List : kUnknown);
  json->EndObject();
  json->Key("load_average").BeginObject();
  WriteLoadAverage(json, "start", r.m_LoadAtStart);
  WriteLoadAverage(json, "end", r.m_LoadAtEnd);
  json->EndObject();
}

}  // namespace

// Makes 32 hexadecimal digits from 16 random bytes. The id is cleared only once the bytes are
// complete, so on failure *id keeps what it held.
bool NewRunId(std::string* id, Diag* diag) {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked: an interrupted call
  // is repeated, a short one continued at bytes + got. A return of 0 ends the loop as a failure,
  // since it would make no progress.
  while (got < sizeof(bytes)) {
    const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      snprintf(diag->m_Text, sizeof(diag->m_Text), "no run id: getrandom: %s\n", strerror(errno));
      return false;
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  id->clear();
  for (unsigned char b : bytes) {
    // The high four bits come first, so a byte of value 63 becomes 3f and a leading zero is kept:
    // 5 becomes 05.
    id->push_back(kHex[b >> 4]);
    id->push_back(kHex[b & 15]);
  }
  return true;
}

// Joins neighbours in the order given: 1, 2, 3, 7, 8 becomes 1 to 3 and 7 to 8. The list should be
// ascending and free of duplicates, as nothing is sorted here: 3, 3 would give two ranges of one
// warehouse. An empty list gives no ranges.
std::vector<ResultWarehouseRange> WarehouseRangesOf(const std::vector<uint16_t>& warehouses) {
  std::vector<ResultWarehouseRange> ranges;
  for (uint16_t w : warehouses) {
    // The sum is wider than 16 bits, so a range ending at 65535 compares as 65536 and does not
    // wrap round to 0.
    if (!ranges.empty() && ranges.back().m_Last + 1 == w) {
      ranges.back().m_Last = w;
    } else {
      ranges.push_back({w, w});
    }
  }
  return ranges;
}

std::string ResultJson(const RunResult& r) {
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String("derozev-result");
  json.Key("format_version").Int(kResultFormatVersion);
  json.Key("run_id").String(r.m_RunId);
  json.Key("mode").String(r.m_Mode);
  if (!r.m_NewOrderIsolation.empty())
    json.Key("new_order_isolation").String(r.m_NewOrderIsolation);
  if (!r.m_DeliveryIsolation.empty())
    json.Key("delivery_isolation").String(r.m_DeliveryIsolation);
  json.Key("command_line").BeginArray(true);
  for (const std::string& arg : r.m_CommandLine) json.String(arg);
  json.EndArray();
  json.Key("started_at").String(UtcDateTime(r.m_StartedUnixMs));
  json.Key("ended_at").String(UtcDateTime(r.m_EndedUnixMs));
  // A start time of 0 stands for none given, and the section is then left out. late_ms is signed:
  // given at 1000 and made at 1250, it is 250.
  if (r.m_StartAtUnixMs != 0) {
    json.Key("start_at").BeginObject();
    json.Key("given").String(UtcDateTime(r.m_StartAtUnixMs));
    json.Key("made").String(UtcDateTime(r.m_StartMadeUnixMs));
    json.Key("late_ms").Int(r.m_StartMadeUnixMs - r.m_StartAtUnixMs);
    json.Key("terminals_ready").Uint(r.m_TerminalsReady);
    json.EndObject();
  }
  json.Key("verdict").BeginObject();
  json.Key("result").String(r.m_Verdict);
  json.Key("reasons").BeginArray();
  for (const std::string& reason : r.m_VerdictReasons) json.String(reason);
  json.EndArray();
  json.Key("exit_status").Int(r.m_ExitStatus);
  json.EndObject();
  WriteSettings(&json, r.m_Settings);
  json.Key("home_warehouses").BeginArray(true);
  // Each range is a pair with both ends included, so a single warehouse 7 is written as [7, 7].
  for (const ResultWarehouseRange& range : r.m_HomeWarehouses)
    json.BeginArray(true).Uint(range.m_First).Uint(range.m_Last).EndArray();
  json.EndArray();
  WriteEngineFacts(&json, r.m_Engine);
  json.Key("engine_error").String(r.m_EngineError);
  WriteMachineFacts(&json, r.m_Machine);
  WriteMachineLoad(&json, r);

  json.Key("measurement").BeginObject();
  json.Key("start_s").Double(r.m_MeasureStartS);
  json.Key("end_s").Double(r.m_MeasureEndS);
  json.Key("started_at").String(UtcDateTime(r.m_MeasureStartedUnixMs));
  json.Key("ended_at").String(UtcDateTime(r.m_MeasureEndedUnixMs));
  json.Key("tpmc").Double(r.m_Tpmc);
  json.Key("new_orders").Uint(r.m_NewOrders);
  json.Key("transactions").Uint(r.m_Transactions);
  json.Key("terminals").Uint(r.m_MeasuredTerminals);
  json.Key("terminals_attached_at_start").Uint(r.m_TerminalsAttachedAtMeasure);
  json.EndObject();
  json.Key("ramp_up").BeginObject();
  json.Key("reason").String(r.m_RampUp.m_Reason);
  json.Key("end_s").Double(r.m_RampUp.m_EndS);
  json.Key("points").Uint(r.m_RampUp.m_Points);
  // The two tests differ on purpose: a settled percentage of 0 means there is none, while a
  // variation of exactly 0 is a real figure, and only a negative one marks it as absent.
  if (r.m_RampUp.m_SettledPercent > 0)
    json.Key("settled_percent").Double(r.m_RampUp.m_SettledPercent);
  if (r.m_RampUp.m_VariationPercent >= 0)
    json.Key("variation_percent").Double(r.m_RampUp.m_VariationPercent);
  json.EndObject();
  WriteTrustFigure(&json, r.m_Trust);

  json.Key("points").BeginArray();
  for (const ResultPoint& p : r.m_Points) {
    json.BeginObject();
    json.Key("index").Uint(p.m_Index);
    json.Key("time_s").Double(p.m_TimeS);
    json.Key("span_ms").Uint(p.m_SpanMs);
    json.Key("ramp_up").Bool(p.m_RampUp);
    json.Key("mqth").Double(p.m_Mqth);
    json.Key("counts");
    WriteCounts(&json, p.m_Counts);
    json.Key("failures").Uint(p.m_Failures);
    WritePointLatency(&json, p.m_Latency);
    // A point without readings lacks these keys altogether, which differs from a null engine:
    // there a reading is on record but its engine figures are unknown.
    if (p.m_HasReadings) WriteReadings(&json, p.m_Readings);
    json.EndObject();
  }
  json.EndArray();
  WriteSeconds(&json, r);

  json.Key("types").BeginArray();
  for (int t = 0; t < kTransactionTypes; t++) WriteType(&json, t, r.m_Types[t]);
  json.EndArray();
  // From here on a section appears only if its part of the run took place, so a reader must test
  // for the key before looking inside.
  if (r.m_Failures.m_Present) WriteFailures(&json, r.m_Failures);
  if (r.m_Audit.m_Present) WriteAudit(&json, r.m_Audit);
  if (r.m_Compliance.m_Present) WriteCompliance(&json, r.m_Compliance);
  if (r.m_DeferredDelivery.m_Present) WriteDeferredDelivery(&json, r.m_DeferredDelivery);
  if (r.m_Pool.m_Present) WritePool(&json, r.m_Pool);
  json.EndObject();
  return json.Text();
}

bool CheckResultPath(const std::string& path, Diag* diag) { return CheckOutputFile(path, diag); }

// The text is completed in memory before the file is touched, so nothing of the JSON is built
// while writing; a false return comes with the reason in *diag.
bool WriteResultFile(const RunResult& result, const std::string& path, Diag* diag) {
  return WriteOutputFile(path, ResultJson(result), diag);
}
