/*
 * Builds the JSON document of an ACID run from a filled AcidResult and hands the text to
 * WriteOutputFile. Objects and arrays are opened and closed by hand, so a key belongs to whichever
 * level is open at that point. The verdicts and the exit status are written as the record holds
 * them, not worked out again.
 */
#include "driver/acid/AcidResult.h"

#include "common/OutputFile.h"
#include "common/JsonWriter.h"

std::string AcidResultJson(const AcidResult& r) {
  JsonWriter json;
  json.BeginObject();
  json.Key("format").String("derozev-acid");
  json.Key("format_version").Int(kAcidResultFormatVersion);
  json.Key("command_line").BeginArray(true);
  for (const std::string& argument : r.m_CommandLine) json.String(argument);
  json.EndArray();
  json.Key("started_at").String(UtcDateTime(r.m_StartedUnixMs));
  json.Key("ended_at").String(UtcDateTime(r.m_EndedUnixMs));
  json.Key("settings").BeginObject();
  json.Key("database").String(r.m_Database);
  json.Key("warehouses").Int(r.m_Warehouses);
  json.Key("run_ms").Int(r.m_RunMs);
  json.Key("server_port").Int(r.m_ServerPort);
  // An empty isolation name leaves its key out of the settings altogether, whereas engine_error
  // below is written even when empty.
  if (!r.m_NewOrderIsolation.empty())
    json.Key("new_order_isolation").String(r.m_NewOrderIsolation);
  if (!r.m_DeliveryIsolation.empty())
    json.Key("delivery_isolation").String(r.m_DeliveryIsolation);
  json.EndObject();
  WriteEngineFacts(&json, r.m_Engine);
  json.Key("engine_error").String(r.m_EngineError);
  WriteMachineFacts(&json, r.m_Machine);
  json.Key("tests").BeginArray();
  for (const AcidOutcome& test : r.m_Tests) {
    json.BeginObject();
    json.Key("name").String(test.m_Name);
    json.Key("clause").String(test.m_Clause);
    json.Key("title").String(test.m_Title);
    json.Key("verdict").String(AcidVerdictName(test.m_Verdict));
    // True for kPass alone: kNotProtected and kError count as not passed, just as kFail does.
    json.Key("passed").Bool(test.m_Verdict == AcidVerdict::kPass);
    json.Key("required").String(test.m_Required);
    json.Key("observed").String(test.m_Observed);
    json.Key("duration_ms").Uint(test.m_DurationMs);
    json.EndObject();
  }
  json.EndArray();
  // Comes from m_Passed, not from the tests listed: an interrupted run may list nothing but passes
  // and still say "fail".
  json.Key("verdict").String(r.m_Passed ? "pass" : "fail");
  json.Key("exit_status").Int(r.m_ExitStatus);
  json.EndObject();
  return json.Text();
}

bool WriteAcidResult(const AcidResult& result, const std::string& path, Diag* diag) {
  return WriteOutputFile(path, AcidResultJson(result), diag);
}
