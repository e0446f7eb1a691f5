#include "driver/run/RunAudit.h"

#include <string>

#include "common/Clock.h"
#include "common/JsonWriter.h"

void RunAudit::Start(const char* database, const std::vector<uint16_t>& homes,
                     uint32_t warehouses, AuditTables tables, uint32_t measureMs) {
  m_Result = AuditResult();
  m_Districts.clear();
  m_Ledger.Clear();
  if (homes.empty()) return;
  m_Result.m_Made = true;
  m_Result.m_Warehouses = WarehouseRanges(homes);
  // Every warehouse a transaction can touch is a home warehouse of this run.
  const bool everyWarehouse = homes.size() == warehouses;
  m_ReadsTables =
      AuditReadsTables(tables, everyWarehouse, warehouses, measureMs, &m_Result.m_TablesReason);
  Diag diag;
  const uint32_t startedMs = ElapsedMs();
  if (!ReadAudit(database, homes, m_ReadsTables, &m_Districts, &m_Start, &diag)) {
    m_Result.m_Reason = std::string("the start could not be read: ") + OneLine(diag.m_Text);
    m_Districts.clear();
    return;
  }
  m_Result.m_StartMs = ElapsedMs() - startedMs;
  // Auto decides from what the start took: without the tables at the end,
  // their figures are left to a system audit.
  if (m_ReadsTables &&
      !AuditKeepsTables(tables, m_Result.m_StartMs, measureMs, &m_Result.m_TablesReason))
    m_ReadsTables = false;
}

void RunAudit::Finish(const char* database, const std::vector<uint16_t>& homes) {
  if (!m_Result.m_Made || !m_Result.m_Reason.empty()) return;
  AuditReading end;
  Diag diag;
  if (!ReadAudit(database, homes, m_ReadsTables, &m_Districts, &end, &diag)) {
    m_Result.m_Reason = std::string("the end could not be read: ") + OneLine(diag.m_Text);
    return;
  }
  CompareAudit(m_Start, end, m_Ledger.Sums(), m_Ledger.UnknownCommits(), &m_Result);
}
