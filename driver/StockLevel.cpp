// The Stock-Level transaction (TPC-C clause 2.8): one call of slev, which
// counts the recently sold items of the district below the threshold.
#include "driver/Terminal.h"

bool Terminal::StockLevel(Diag* diag, isc_tr_handle* txn) {
  StockLevelIn in;
  int32_t low_stock = 0;
  MakeStockLevelInput(&in);
  const Field inputs[] = {
      {SQL_SHORT, 2, &m_Warehouse},
      {SQL_SHORT, 2, &in.d_id},
      {SQL_LONG, 4, &in.threshold},
  };
  const Field outputs[] = {
      {SQL_LONG, 4, &low_stock},
  };
  m_StockLevel.BindInputs(inputs);
  m_StockLevel.BindOutputs(outputs);
  return m_StockLevel.Execute(diag, txn, false);
}
