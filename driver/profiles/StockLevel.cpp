// The Stock-Level transaction (TPC-C clause 2.8): one call of slev, which
// counts the recently sold items of the district below the threshold.
#include "driver/profiles/Profiles.h"

bool StockLevelProfile(Session* session, Transaction* txn, uint16_t home, const StockLevelIn& screen,
                       TransactionRecord* record, Diag* diag) {
  StockLevelIn in = screen;
  uint16_t w_id = home;
  int32_t low_stock = 0;
  record->m_District = in.d_id;
  void* const inputs[] = {&w_id, &in.d_id, &in.threshold};
  void* const outputs[] = {&low_stock};
  Statement& level = session->Get(kStockLevelStatement);
  level.BindInputs(inputs);
  level.BindOutputs(outputs);
  return level.Execute(diag, txn->Handle(), false);
}
