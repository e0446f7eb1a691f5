// The Stock-Level transaction (TPC-C clause 2.8): one call of slev, which
// counts the recently sold items of the district below the threshold.
#include "driver/terminal/Terminal.h"

bool Terminal::StockLevel(Diag* diag, isc_tr_handle* txn, TransactionRecord* record) {
  StockLevelIn in;
  int32_t low_stock = 0;
  MakeStockLevelInput(&in);
  record->m_District = in.d_id;
  void* const inputs[] = {&m_Warehouse, &in.d_id, &in.threshold};
  void* const outputs[] = {&low_stock};
  m_StockLevel.BindInputs(inputs);
  m_StockLevel.BindOutputs(outputs);
  return m_StockLevel.Execute(diag, txn, false);
}
