// AcidResult: what derozev --acid found, as a plain record, and the JSON
// document schema/derozev-acid.schema.json describes (format "derozev-acid",
// format_version kAcidResultFormatVersion).
#ifndef TPCC_DRIVER_ACID_ACID_RESULT_H_
#define TPCC_DRIVER_ACID_ACID_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/db/DbError.h"
#include "common/EngineFacts.h"
#include "driver/acid/AcidOutcome.h"

constexpr int kAcidResultFormatVersion = 1;

struct AcidResult {
  std::vector<std::string> m_CommandLine;  // from RecordedCommandLine: no secrets
  int64_t m_StartedUnixMs = 0;
  int64_t m_EndedUnixMs = 0;
  std::string m_Database;
  int64_t m_Warehouses = 0;
  int64_t m_RunMs = 0;
  int64_t m_ServerPort = 0;  // --acid-server; 0 when not given
  std::string m_NewOrderIsolation;  // --new-order-isolation as the tests ran it
  std::string m_DeliveryIsolation;  // --delivery-isolation as the tests ran it
  EngineFacts m_Engine;
  std::string m_EngineError;  // why the facts could not be read; empty when they were
  MachineFacts m_Machine;
  std::vector<AcidOutcome> m_Tests;
  bool m_Passed = false;
  int m_ExitStatus = 0;
};

std::string AcidResultJson(const AcidResult& result);

// Writes the document to path the way every output file is written
// (common/OutputFile.h).
bool WriteAcidResult(const AcidResult& result, const std::string& path, Diag* diag);

#endif  // TPCC_DRIVER_ACID_ACID_RESULT_H_
