/*
 * Reads six quantities of one customer, its district and its warehouse, commits a Payment, reads
 * them again, rolls back an identical Payment and reads them a third time. The second reading is
 * held against values computed from the first, and the third must equal the second. All steps
 * share one session, and the readings go through ReadRow, which needs a session with no open
 * transaction, so each stands outside the Payments.
 */
#include "driver/acid/Atomicity.h"

#include <vector>

#include "common/Clock.h"
#include "driver/acid/AcidSession.h"

namespace {

constexpr int16_t kDistrict = 10;
constexpr int32_t kCustomer = 200;
constexpr int64_t kAmountCents = 4321;

// The rows a Payment changes, in cents and counts, in this order.
constexpr int kQuantities = 6;
const char* const kQuantityNames[kQuantities] = {
    "W_YTD", "D_YTD", "C_BALANCE", "C_YTD_PAYMENT", "C_PAYMENT_CNT", "HISTORY rows",
};

// Money is multiplied by 100 and cast to a bigint, so that the readings compare exactly as
// integers. The columns must keep the order of kQuantityNames and of the expected values in
// RunAtomicityTest, which pair with them by index.
bool ReadQuantities(AcidSession* session, int16_t w, std::vector<int64_t>* values, Diag* diag) {
  const std::string sql = AcidFormat(
      "select cast((select w_ytd from warehouse where w_id = %d) * 100 as bigint), "
      "cast((select d_ytd from district where d_w_id = %d and d_id = %d) * 100 as bigint), "
      "cast(c_balance * 100 as bigint), cast(c_ytd_payment * 100 as bigint), "
      "cast(c_payment_cnt as bigint), "
      "(select count(*) from history where h_c_w_id = %d and h_c_d_id = %d and h_c_id = %d) "
      "from customer where c_w_id = %d and c_d_id = %d and c_id = %d",
      w, w, kDistrict, w, kDistrict, kCustomer, w, kDistrict, kCustomer);
  return session->ReadRow(sql, kQuantities, values, diag);
}

// The quantities that moved from before to after, by name; "none" when none did.
std::string Moved(const std::vector<int64_t>& before, const std::vector<int64_t>& after,
                  int* count) {
  std::string names;
  *count = 0;
  for (int i = 0; i < kQuantities; i++) {
    if (before[i] == after[i]) continue;
    names += (names.empty() ? "" : ", ") + std::string(kQuantityNames[i]);
    ++*count;
  }
  return names.empty() ? "none" : names;
}

}  // namespace

AcidOutcome RunAtomicityTest(const AcidTarget& target) {
  const uint32_t start = ElapsedMs();
  AcidOutcome outcome;
  outcome.m_Name = "atomicity";
  outcome.m_Clause = "3.2.2";
  outcome.m_Title = "Payment committed, Payment rolled back";
  outcome.m_Required =
      "the committed Payment changes all 6 quantities by its amount, the rolled-back one none";
  const int16_t w = target.m_Warehouse;
  AcidSession session;
  Diag diag;
  std::vector<int64_t> before, committed, rolledBack;
  int64_t balance = 0;
  // The chain stops at the first step that fails, so diag keeps that step's text and the later
  // readings stay empty; they are compared only when ran is true.
  const bool ran =
      session.Open(target.m_Database.c_str(), &diag) &&
      ReadQuantities(&session, w, &before, &diag) && session.Begin(kPayment, &diag) &&
      session.Payment(w, kDistrict, kCustomer, kAmountCents, &balance, &diag) &&
      session.Commit(&diag) && ReadQuantities(&session, w, &committed, &diag) &&
      session.Begin(kPayment, &diag) &&
      session.Payment(w, kDistrict, kCustomer, kAmountCents, &balance, &diag) &&
      session.Rollback(&diag) && ReadQuantities(&session, w, &rolledBack, &diag);
  if (!ran) {
    outcome.m_Verdict = AcidVerdict::kError;
    outcome.m_Observed = OneLine(diag.m_Text);
  } else {
    // A payment lowers the balance and raises the rest: with 4321 cents, a balance of -1000
    // becomes -5321 and a W_YTD of 30000000 becomes 30004321. The sums are exact, so another
    // session's Payment in this warehouse between the readings would fail the test.
    const std::vector<int64_t> expected = {
        before[0] + kAmountCents, before[1] + kAmountCents, before[2] - kAmountCents,
        before[3] + kAmountCents, before[4] + 1,            before[5] + 1};
    int movedByCommit = 0, movedByRollback = 0;
    const std::string byCommit = Moved(before, committed, &movedByCommit);
    const std::string byRollback = Moved(committed, rolledBack, &movedByRollback);
    // The rolled-back Payment is measured from committed, not from before, because the first
    // Payment's changes stay.
    const bool passed = committed == expected && movedByRollback == 0;
    outcome.m_Verdict = passed ? AcidVerdict::kPass : AcidVerdict::kFail;
    outcome.m_Observed = AcidFormat(
        "the committed Payment of %lld cents changed %s%s; the rolled-back one changed %s",
        static_cast<long long>(kAmountCents), byCommit.c_str(),
        committed == expected ? " by its amount" : " (not all by its amount)", byRollback.c_str());
  }
  outcome.m_DurationMs = ElapsedMs() - start;
  return outcome;
}
