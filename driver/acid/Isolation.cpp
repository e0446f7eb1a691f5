/*
 * Stages two database transactions against each other and judges from what they show whether they
 * were isolated. A test opens T1 and holds it uncommitted, starts T2 as a concurrent step and
 * learns through a third session, the observer, whether T2 waits. T1 then ends, after further work
 * in some tests, and T2 is joined. The figures both showed, and in most tests a later read by the
 * observer, are compared with what a serial order allows. T2 may be blocked by T1, so a waiting T2
 * is joined after T1 has ended; the other order would hang.
 */
#include "driver/acid/Isolation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/Scale.h"
#include "driver/acid/AcidSession.h"
#include "driver/acid/AcidStep.h"

namespace {

// The rows each test touches: its own district and customers, so that no
// test sees another's orders; items that every database holds.
constexpr int16_t kCarrier = 1;
constexpr int32_t kItemX = 1001;
constexpr int32_t kItemY = 1002;
// Stock rows apart from those of items X and Y, which the other tests order, so that within these
// tests the measured quantity moves by the two lines of StockRow alone.
constexpr int32_t kStockItem = 2003;
constexpr int32_t kOtherItem = 2004;
// The two payments differ so that a wrong balance tells which one was lost.
constexpr int64_t kPaymentCents = 1234;
constexpr int64_t kSecondPaymentCents = 567;

// Indexed by test number minus one, so the order must match the cases of the switch in
// RunIsolationTest.
const char* const kTitles[kIsolationTests] = {
    "New-Order committed against Order-Status",
    "New-Order rolled back against Order-Status",
    "New-Order committed against New-Order, one district",
    "New-Order rolled back against New-Order, one district",
    "Delivery committed against Payment, one customer",
    "Delivery rolled back against Payment, one customer",
    "New-Order reading item prices twice against a price change",
    "Order-Status reading a customer's orders twice against New-Order (phantom)",
    "Delivery reading a district's new orders twice against New-Order (phantom)",
    "New-Order against New-Order, one stock row (the kit's own)",
    "Payment against Payment, one customer (the kit's own)",
};

// The first of the kit's own tests; those before it are clause 3.4.2's.
constexpr int kFirstOwnTest = 10;

// The sessions and the state of one test.
class IsolationRun {
 public:
  // number must lie in 1 to kIsolationTests, since it indexes kTitles unchecked. The target is
  // kept by reference and must outlive the run.
  IsolationRun(int number, const AcidTarget& target) : m_Target(target) {
    m_Outcome.m_Name = "isolation-" + std::to_string(number);
    // Tests 10 and 11 are the kit's own cases of the levels of clause 3.4.1,
    // for the two conflicts its procedures order themselves.
    m_Outcome.m_Clause =
        number < kFirstOwnTest ? "3.4.2." + std::to_string(number) : "3.4.1";
    m_Outcome.m_Title = kTitles[number - 1];
    m_W = target.m_Warehouse;
    // District 10 is left to the other tests' Delivery alone; the kit's own
    // tests keep districts 8 and 9, which they had before the phantom tests.
    const int rows = number < kFirstOwnTest ? number : number - 2;
    // Test 3 works in district 3 with customer 103; test 10 maps to district 8 and customer 108,
    // test 11 to district 9 and customer 109. The result stays at 9 or below, which leaves
    // StockRow room to use the next district for T2.
    m_District = static_cast<int16_t>(rows);
    m_Customer = static_cast<int16_t>(100 + rows);
  }

  bool Open() {
    const char* db = m_Target.m_Database.c_str();
    m_T1.SetRules(m_Target.m_Rules);
    m_T2.SetRules(m_Target.m_Rules);
    m_Observer.SetRules(m_Target.m_Rules);
    // The chain stops at the first session that fails to attach, so m_Diag holds that failure's
    // text for Error to report.
    return m_T1.Open(db, &m_Diag) && m_T2.Open(db, &m_Diag) && m_Observer.Open(db, &m_Diag);
  }

  // The outcome of a test that could not be carried out.
  AcidOutcome Error(const std::string& where) {
    // Clean-up failures go to a Diag of their own, so that the text of the fault that led here
    // survives in m_Diag.
    Diag ignored;
    // The order matters: T2's step may be waiting for a lock of T1, so T1 is rolled back before
    // the join. T2's session belongs to the step until it is joined, so its transaction is looked
    // at last. Tests also come here before a step was started or after it was joined, so Join has
    // to bear both.
    if (m_T1.InTransaction()) m_T1.Rollback(&ignored);
    m_Step.Join();
    if (m_T2.InTransaction()) m_T2.Rollback(&ignored);
    m_Outcome.m_Verdict = AcidVerdict::kError;
    // A fault on this side leaves its text in m_Diag; when that is empty the fault was in T2's
    // step, which keeps its own text.
    m_Outcome.m_Observed =
        where + ": " + OneLine(m_Diag.m_Text[0] != '\0' ? m_Diag.m_Text : m_Step.Error());
    return m_Outcome;
  }

  // A failed verdict means the test ran to its end and the isolation did not hold; a test that
  // could not be carried out goes through Error instead.
  AcidOutcome Verdict(bool passed, const std::string& observed) {
    m_Outcome.m_Verdict = passed ? AcidVerdict::kPass : AcidVerdict::kFail;
    m_Outcome.m_Observed = observed;
    return m_Outcome;
  }

  // Starts T2's step and tells whether it waits; false on a fault.
  bool StartT2(const std::function<bool(Diag*)>& body, bool* waited,
               const TransactionParameters* probe = nullptr) {
    // The body captures the calling test's local variables by reference, so the step must be
    // joined before that test returns. Each path out of the tests does so, through JoinT2 or
    // through Error.
    m_Step.Start(body);
    // The observer watches T2's attachment from outside, as T2's own session is busy with the
    // step. ItemPrices and DeliveryPhantom pass a probe; the other tests leave it null.
    const StepState state =
        WaitOrFinish(&m_Observer, m_T2.AttachmentId(), m_Step, &m_Diag, 60000, probe);
    *waited = state == StepState::kWaiting;
    return state != StepState::kUnknown;
  }

  // Joins T2's step; its failure text, empty when it succeeded.
  std::string JoinT2() {
    // From the join on, T2's session may be used by this thread again. A failed step can leave its
    // transaction open, and rolling it back releases its locks before the observer reads or writes
    // the same rows.
    if (m_Step.Join()) return std::string();
    Diag ignored;
    if (m_T2.InTransaction()) m_T2.Rollback(&ignored);
    std::string text = OneLine(m_Step.Error());
    // An empty result stands for success, so a failure without a text still needs a word.
    return text.empty() ? "failed" : text;
  }

  bool ReadValue(const std::string& sql, int64_t* value) {
    std::vector<int64_t> row;
    if (!m_Observer.ReadRow(sql, 1, &row, &m_Diag)) return false;
    *value = row[0];
    return true;
  }

  // Runs a whole Order-Status in a transaction of its own, so each call sees what was committed by
  // the time it began. The tests use it as T0, before T1 starts, and as T3, after T1 and T2 have
  // ended.
  bool LastOrder(int32_t* order) {
    return m_Observer.Begin(kOrderStatus, &m_Diag) &&
           m_Observer.OrderStatus(m_W, m_District, m_Customer, order, &m_Diag) &&
           m_Observer.Commit(&m_Diag);
  }

  // Works in whole cents to compare exactly: a balance of -10.00 comes back as -1000. The customer
  // is looked up in the test's own warehouse and district.
  bool Balance(int32_t customer, int64_t* cents) {
    return ReadValue(AcidFormat("select cast(c_balance * 100 as bigint) from customer where c_w_id = "
                            "%d and c_d_id = %d and c_id = %d",
                            m_W, m_District, customer),
                     cents);
  }

  AcidOutcome NewOrderAgainstOrderStatus(bool commit);
  AcidOutcome NewOrderAgainstNewOrder(bool commit);
  AcidOutcome DeliveryAgainstPayment(bool commit);
  AcidOutcome ItemPrices();
  AcidOutcome OrderStatusPhantom();
  AcidOutcome DeliveryPhantom();
  AcidOutcome StockRow();
  AcidOutcome PaymentAgainstPayment();

  AcidOutcome m_Outcome;

 private:
  const AcidTarget& m_Target;
  int16_t m_W = 1;
  int16_t m_District = 1;
  int16_t m_Customer = 1;
  // T1 and the observer are driven by the calling thread, T2 by the step's body between StartT2
  // and the join. The step is declared after the sessions and is therefore destroyed before them.
  AcidSession m_T1, m_T2, m_Observer;
  AcidStep m_Step;
  // Written by the calling thread alone. T2's bodies use the Diag they are handed, so the two
  // sides do not write to one buffer at once.
  Diag m_Diag = {};
};

// With a last order 3000 before the test, T1 enters 3001 and leaves it uncommitted while T2 asks
// for the same customer's last order. T2 may answer at once or wait, and either is acceptable as
// long as the order shown fits.
AcidOutcome IsolationRun::NewOrderAgainstOrderStatus(bool commit) {
  m_Outcome.m_Required =
      commit ? "T2 shows the customer's earlier order, or waits and shows T1's; T3 shows T1's"
             : "T2 shows the customer's earlier order, waiting or not; so does T3";
  int32_t o0 = 0, o1 = 0, o2 = 0, o3 = 0;
  AcidLine line;
  if (!LastOrder(&o0)) return Error("T0 Order-Status");
  if (!m_T1.Begin(kNewOrder, &m_Diag) ||
      !m_T1.NewOrderHeader(m_W, m_District, m_Customer, 1, &o1, &m_Diag) ||
      !m_T1.NewOrderLine(m_W, m_District, o1, 1, kItemX, m_W, 1, &line, &m_Diag))
    return Error("T1 New-Order");
  bool waited = false;
  if (!StartT2(
          [&](Diag* diag) {
            return m_T2.Begin(kOrderStatus, diag) &&
                   m_T2.OrderStatus(m_W, m_District, m_Customer, &o2, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 Order-Status");
  // T1 has to end before the join, because a T2 that waits can finish only then.
  if (!(commit ? m_T1.Commit(&m_Diag) : m_T1.Rollback(&m_Diag))) return Error("T1's end");
  const std::string t2 = JoinT2();
  // A failing read leaves nothing to judge, so it is an error here, while the tests in which T2
  // writes count its failure against the verdict or report it.
  if (!t2.empty()) return Error("T2 Order-Status");
  if (!LastOrder(&o3)) return Error("T3 Order-Status");
  const int32_t after = commit ? o1 : o0;
  // Without a wait T2 must show the state before T1, 3000, even when T1 commits afterwards. After
  // a wait it must show what T1 left: 3001 if committed, 3000 if rolled back. T3 starts after T1's
  // end and is held to that same final state.
  const bool passed = (waited ? o2 == after : o2 == o0) && o3 == after;
  return Verdict(passed, AcidFormat("T0 showed order %d, T1 entered %d and %s; T2 %s and showed %d; "
                                "T3 showed %d",
                                o0, o1, commit ? "committed" : "rolled back",
                                waited ? "waited" : "did not wait", o2, o3));
}

AcidOutcome IsolationRun::NewOrderAgainstNewOrder(bool commit) {
  m_Outcome.m_Required = commit ? "T2 waits for T1, then takes the next order number"
                                : "T2 waits for T1, then takes the number T1 gave back";
  int32_t o1 = 0, o2 = 0;
  AcidLine line;
  if (!m_T1.Begin(kNewOrder, &m_Diag) ||
      !m_T1.NewOrderHeader(m_W, m_District, m_Customer, 1, &o1, &m_Diag) ||
      !m_T1.NewOrderLine(m_W, m_District, o1, 1, kItemX, m_W, 1, &line, &m_Diag))
    return Error("T1 New-Order");
  bool waited = false;
  // Another customer, and below another item, so that the district and its next order number are
  // what the two transactions contend for.
  const int16_t other = static_cast<int16_t>(m_Customer + 1);
  if (!StartT2(
          [&](Diag* diag) {
            AcidLine line2;
            return m_T2.Begin(kNewOrder, diag) &&
                   m_T2.NewOrderHeader(m_W, m_District, other, 1, &o2, diag) &&
                   m_T2.NewOrderLine(m_W, m_District, o2, 1, kItemY, m_W, 1, &line2, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 New-Order");
  if (!(commit ? m_T1.Commit(&m_Diag) : m_T1.Rollback(&m_Diag))) return Error("T1's end");
  const std::string t2 = JoinT2();
  // If T1 took 3001 and committed, T2 must get 3002; if T1 rolled back, 3001 is free again and T2
  // must get it, leaving no gap.
  const int32_t expected = commit ? o1 + 1 : o1;
  // The wait is part of the requirement: the right number without one still fails.
  const bool passed = waited && t2.empty() && o2 == expected;
  return Verdict(passed,
                 AcidFormat("T1 took order %d and %s; T2 %s and %s", o1,
                        commit ? "committed" : "rolled back", waited ? "waited" : "did not wait",
                        t2.empty() ? AcidFormat("took order %d", o2).c_str()
                                   : ("failed: " + t2).c_str()));
}

// Delivery picks its order itself, so the test first finds out which order that will be, whose it
// is and what it is worth. These reads come before T1 begins, and the payment then goes to that
// order's customer instead of m_Customer.
AcidOutcome IsolationRun::DeliveryAgainstPayment(bool commit) {
  m_Outcome.m_Required =
      commit ? "T2 waits for T1; the balance then holds the delivered amount and the payment"
             : "T2 waits for T1; the balance then holds the payment only";
  int64_t order = 0, customer = 0, amount = 0, b0 = 0, b2 = 0, b3 = 0;
  // The district needs at least one undelivered order; an order number of 0 is treated as having
  // none and ends the test as an error.
  if (!ReadValue(AcidFormat("select first 1 cast(no_o_id as bigint) from new_order where no_w_id = "
                        "%d and no_d_id = %d order by no_o_id",
                        m_W, m_District),
                 &order) ||
      order == 0)
    return Error("the district's oldest new order");
  if (!ReadValue(AcidFormat("select cast(o_c_id as bigint) from orders where o_w_id = %d and "
                        "o_d_id = %d and o_id = %lld",
                        m_W, m_District, static_cast<long long>(order)),
                 &customer) ||
      !ReadValue(AcidFormat("select cast(coalesce(sum(ol_amount), 0) * 100 as bigint) from "
                        "order_line where ol_w_id = %d and ol_d_id = %d and ol_o_id = %lld",
                        m_W, m_District, static_cast<long long>(order)),
                 &amount) ||
      !Balance(static_cast<int32_t>(customer), &b0))
    return Error("the customer's rows");
  // Delivery works through the whole warehouse, with one entry per district, so the committed
  // variant also delivers orders in districts other than the test's own.
  int32_t delivered[kDistrictsPerWarehouse] = {};
  if (!m_T1.Begin(kDelivery, &m_Diag) || !m_T1.Delivery(m_W, kCarrier, delivered, &m_Diag))
    return Error("T1 Delivery");
  // The expected balance rests on the customer and amount read for the oldest order. Had T1
  // delivered another one, the comparison would judge the wrong customer. No call has failed here,
  // so the text for Error is written by hand.
  if (delivered[m_District - 1] != order) {
    snprintf(m_Diag.m_Text, sizeof(m_Diag.m_Text), "T1 delivered order %d, not the oldest %lld",
             delivered[m_District - 1], static_cast<long long>(order));
    return Error("T1 Delivery");
  }
  bool waited = false;
  if (!StartT2(
          [&](Diag* diag) {
            return m_T2.Begin(kPayment, diag) &&
                   m_T2.Payment(m_W, m_District, static_cast<int32_t>(customer), kPaymentCents,
                                &b2, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 Payment");
  if (!(commit ? m_T1.Commit(&m_Diag) : m_T1.Rollback(&m_Diag))) return Error("T1's end");
  const std::string t2 = JoinT2();
  // Read even when T2 failed, so that the report can still give the stored balance.
  if (!Balance(static_cast<int32_t>(customer), &b3)) return Error("the balance after");
  // With -1000 cents before, a delivery of 5000 and the payment of 1234, a committed delivery
  // gives 2766 and a rolled-back one -2234. Both the balance T2 showed and the stored one must
  // match, which catches a payment computed from a stale balance.
  const int64_t expected = b0 + (commit ? amount : 0) - kPaymentCents;
  const bool passed = waited && t2.empty() && b2 == expected && b3 == expected;
  return Verdict(passed,
                 AcidFormat("customer %lld of order %lld: balance %lld cents before, delivery of "
                        "%lld %s, payment of %lld; T2 %s, %s; %lld cents stored (%lld required)",
                        static_cast<long long>(customer), static_cast<long long>(order),
                        static_cast<long long>(b0), static_cast<long long>(amount),
                        commit ? "committed" : "rolled back",
                        static_cast<long long>(kPaymentCents),
                        waited ? "waited" : "did not wait",
                        t2.empty() ? AcidFormat("showed %lld", static_cast<long long>(b2)).c_str()
                                   : ("failed: " + t2).c_str(),
                        static_cast<long long>(b3), static_cast<long long>(expected)));
}

// T1 reads the price of x in its first line, T2 then tries to raise the prices of x and y, and T1
// reads x again and y for the first time. Reading y as well shows whether T1 keeps one view across
// rows it had not yet touched.
AcidOutcome IsolationRun::ItemPrices() {
  m_Outcome.m_Required =
      "T1 shows the prices of T0 for x both times and for y, or T2 waits for T1";
  int64_t px = 0, py = 0;
  const std::string price = "select cast(i_price * 100 as bigint) from item where i_id = ";
  if (!ReadValue(price + std::to_string(kItemX), &px) ||
      !ReadValue(price + std::to_string(kItemY), &py))
    return Error("T0 prices");
  int32_t o1 = 0;
  AcidLine lines[3];
  if (!m_T1.Begin(kNewOrder, &m_Diag) ||
      !m_T1.NewOrderHeader(m_W, m_District, m_Customer, 3, &o1, &m_Diag) ||
      !m_T1.NewOrderLine(m_W, m_District, o1, 1, kItemX, m_W, 1, &lines[0], &m_Diag))
    return Error("T1 New-Order");
  bool waited = false;
  const std::string change = AcidFormat("update item set i_price = i_price + 1 where i_id in (%d, %d)",
                                    kItemX, kItemY);
  if (!StartT2(
          [&](Diag* diag) {
            return m_T2.BeginWith(kReadCommittedWrite, diag) && m_T2.Execute(change, diag) &&
                   m_T2.Commit(diag);
          },
          &waited, &kItemsSharedWriteNoWait))
    return Error("T2 price change");
  // Without a wait T2 has committed by now.
  std::string t2 = waited ? std::string() : JoinT2();
  // T1 goes on without waiting for T2. If T2 did not wait it was joined above, so its change is in
  // place before these reads; if it waits, it needs T1's commit at the end of this chain.
  if (!m_T1.NewOrderLine(m_W, m_District, o1, 2, kItemX, m_W, 1, &lines[1], &m_Diag) ||
      !m_T1.NewOrderLine(m_W, m_District, o1, 3, kItemY, m_W, 1, &lines[2], &m_Diag) ||
      !m_T1.Commit(&m_Diag))
    return Error("T1 New-Order, lines 2 and 3");
  if (waited) t2 = JoinT2();
  // Back to the loaded prices, in a transaction of its own.
  if (t2.empty()) {
    // The change is relative, so it is undone only after T2 succeeded; otherwise the prices would
    // end one lower than loaded. T1 and T2 have both ended by now and cannot block this update.
    const std::string restore =
        AcidFormat("update item set i_price = i_price - 1 where i_id in (%d, %d)", kItemX, kItemY);
    if (!m_Observer.BeginWith(kReadCommittedWrite, &m_Diag) ||
        !m_Observer.Execute(restore, &m_Diag) ||
        !m_Observer.Commit(&m_Diag))
      return Error("restoring the prices");
  }
  // A T2 that waited could not change the prices until T1 was done, so the wait passes by itself.
  // Without one, all three lines must show the prices read before T1 began.
  const bool passed = waited || (lines[0].m_PriceCents == px && lines[1].m_PriceCents == px &&
                                 lines[2].m_PriceCents == py);
  return Verdict(passed, AcidFormat("T0 read x %lld and y %lld cents; T2 %s%s; T1 showed x %d, x %d, "
                                "y %d",
                                static_cast<long long>(px), static_cast<long long>(py),
                                waited ? "waited" : "did not wait",
                                t2.empty() ? ", added 1 cent to each" : (", failed: " + t2).c_str(),
                                lines[0].m_PriceCents, lines[1].m_PriceCents,
                                lines[2].m_PriceCents));
}

// The customer's orders as T1 reads them: the most recent one as
// Order-Status's ostat1 finds it, and how many ORDERS rows the customer has.
struct CustomerOrders {
  int32_t m_Last = 0;
  int64_t m_Count = 0;
  // Both parts must agree. A first read of 3 orders ending at 3001 and a second of 4 ending at
  // 3002 reveals the phantom.
  bool operator==(const CustomerOrders& o) const { return m_Last == o.m_Last && m_Count == o.m_Count; }
};

AcidOutcome IsolationRun::OrderStatusPhantom() {
  m_Outcome.m_Required =
      "T1's second read of the customer's orders finds the rows of its first, T2 waiting or not";
  const std::string count = AcidFormat(
      "select count(*) from orders where o_w_id = %d and o_d_id = %d and o_c_id = %d", m_W,
      m_District, m_Customer);
  // Runs inside the transaction T1 already has open and begins none itself. Both reads must share
  // one transaction, as a new one could rightly see T2's order.
  const auto read = [&](CustomerOrders* orders) {
    std::vector<int64_t> row;
    if (!m_T1.LastOrderOf(m_W, m_District, m_Customer, &orders->m_Last, &m_Diag) ||
        !m_T1.QueryRow(count, 1, &row, &m_Diag))
      return false;
    orders->m_Count = row[0];
    return true;
  };
  CustomerOrders first, second;
  if (!m_T1.Begin(kOrderStatus, &m_Diag) || !read(&first)) return Error("T1 Order-Status");
  bool waited = false;
  int32_t o2 = 0;
  // T2 orders for the same customer, so that its new row matches the condition of T1's reads.
  if (!StartT2(
          [&](Diag* diag) {
            AcidLine line;
            return m_T2.Begin(kNewOrder, diag) &&
                   m_T2.NewOrderHeader(m_W, m_District, m_Customer, 1, &o2, diag) &&
                   m_T2.NewOrderLine(m_W, m_District, o2, 1, kItemX, m_W, 1, &line, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 New-Order");
  // Without a wait T2 has committed by now.
  std::string t2 = waited ? std::string() : JoinT2();
  // T1 repeats its read, then completes the Order-Status.
  int32_t shown = 0;
  if (!read(&second) || !m_T1.OrderStatus(m_W, m_District, m_Customer, &shown, &m_Diag) ||
      !m_T1.Commit(&m_Diag))
    return Error("T1's second read");
  // A waiting T2 is joined only now, after T1's commit has let it go on.
  if (waited) t2 = JoinT2();
  int32_t o3 = 0;
  if (!LastOrder(&o3)) return Error("T3 Order-Status");
  // T2's order must be there in the end, or the test showed nothing.
  const bool passed = t2.empty() && first == second && o3 == o2;
  return Verdict(passed,
                 AcidFormat("T1 read %lld orders of the customer, the last %d; T2 %s and %s; T1 "
                            "then read %lld, the last %d; T3 showed %d",
                            static_cast<long long>(first.m_Count), first.m_Last,
                            waited ? "waited" : "did not wait",
                            t2.empty() ? AcidFormat("entered order %d", o2).c_str()
                                       : ("failed: " + t2).c_str(),
                            static_cast<long long>(second.m_Count), second.m_Last, o3));
}

AcidOutcome IsolationRun::DeliveryPhantom() {
  m_Outcome.m_Required =
      "T1's second read of the district's new orders finds the rows of its first, T2 waiting or "
      "not";
  // The count and the two ends together show a row added or removed: 900 orders from 2101 to 3000
  // would become 901 from 2101 to 3001 if T2's order appeared.
  const std::string newOrders = AcidFormat(
      "select count(*), min(no_o_id), max(no_o_id) from new_order where no_w_id = %d and "
      "no_d_id = %d",
      m_W, m_District);
  std::vector<int64_t> first, second;
  if (!m_T1.Begin(kDelivery, &m_Diag) || !m_T1.QueryRow(newOrders, 3, &first, &m_Diag))
    return Error("T1 Delivery");
  bool waited = false;
  int32_t o2 = 0;
  const int16_t customer = m_Customer;
  if (!StartT2(
          [&](Diag* diag) {
            AcidLine line;
            return m_T2.Begin(kNewOrder, diag) &&
                   m_T2.NewOrderHeader(m_W, m_District, customer, 1, &o2, diag) &&
                   m_T2.NewOrderLine(m_W, m_District, o2, 1, kItemX, m_W, 1, &line, diag) &&
                   m_T2.Commit(diag);
          },
          &waited, &kNewOrdersSharedWriteNoWait))
    return Error("T2 New-Order");
  std::string t2 = waited ? std::string() : JoinT2();
  int32_t delivered[kDistrictsPerWarehouse] = {};
  // The second read comes before T1's own Delivery, which takes orders out of new_order and would
  // change the result by T1's own doing.
  if (!m_T1.QueryRow(newOrders, 3, &second, &m_Diag) ||
      !m_T1.Delivery(m_W, kCarrier, delivered, &m_Diag) || !m_T1.Commit(&m_Diag))
    return Error("T1's second read and its Delivery");
  if (waited) t2 = JoinT2();
  const bool passed = t2.empty() && first == second;
  return Verdict(passed,
                 AcidFormat("T1 read %lld new orders of the district, %lld to %lld; T2 %s and %s; "
                            "T1 then read %lld, %lld to %lld, and delivered order %d",
                            static_cast<long long>(first[0]), static_cast<long long>(first[1]),
                            static_cast<long long>(first[2]), waited ? "waited" : "did not wait",
                            t2.empty() ? AcidFormat("entered order %d", o2).c_str()
                                       : ("failed: " + t2).c_str(),
                            static_cast<long long>(second[0]), static_cast<long long>(second[1]),
                            static_cast<long long>(second[2]), delivered[m_District - 1]));
}

// Either serial order is accepted and a wait is not required; what must not happen is that one
// order's effect on the quantity is lost.
AcidOutcome IsolationRun::StockRow() {
  m_Outcome.m_Required =
      "the quantities T1 and T2 show and the one stored are those of T1 then T2 or T2 then T1";
  constexpr int kOrderedA = 5;
  constexpr int kOrderedB = 7;
  const std::string quantity = AcidFormat(
      "select cast(s_quantity as bigint) from stock where s_w_id = %d and s_i_id = %d", m_W,
      kStockItem);
  int64_t q0 = 0, q3 = 0;
  if (!ReadValue(quantity, &q0)) return Error("T0 stock");
  int32_t o1 = 0;
  // The lines of T1 and T2 as their screens show them: neword3's read-back
  // of each line's own update, after the last line.
  AcidLine a[2], b;
  // T1 has entered its line of the item and holds its transaction before
  // its last line.
  if (!m_T1.Begin(kNewOrder, &m_Diag) ||
      !m_T1.NewOrderHeader(m_W, m_District, m_Customer, 2, &o1, &m_Diag) ||
      !m_T1.NewOrderLine(m_W, m_District, o1, 1, kStockItem, m_W, kOrderedA, &a[0], &m_Diag))
    return Error("T1 New-Order, line 1");
  bool waited = false;
  // T2 orders in the next district, 9 for this test, so that the two do not meet on a district's
  // order number before they reach the shared stock row.
  const int16_t otherDistrict = static_cast<int16_t>(m_District + 1);
  if (!StartT2(
          [&](Diag* diag) {
            int32_t order = 0;
            return m_T2.Begin(kNewOrder, diag) &&
                   m_T2.NewOrderHeader(m_W, otherDistrict, m_Customer, 1, &order, diag) &&
                   m_T2.NewOrderLine(m_W, otherDistrict, order, 1, kStockItem, m_W, kOrderedB, &b,
                                     diag) &&
                   m_T2.NewOrderStock(m_W, otherDistrict, order, 1, &b, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 New-Order");
  std::string t2 = waited ? std::string() : JoinT2();
  // The second line is for another item and leaves the measured quantity alone. The read-back
  // follows the last line and precedes the commit, so T1 shows the quantity as its own transaction
  // sees it.
  if (!m_T1.NewOrderLine(m_W, m_District, o1, 2, kOtherItem, m_W, 1, &a[1], &m_Diag) ||
      !m_T1.NewOrderStock(m_W, m_District, o1, 2, a, &m_Diag) || !m_T1.Commit(&m_Diag))
    return Error("T1 New-Order, line 2");
  if (waited) t2 = JoinT2();
  if (!ReadValue(quantity, &q3)) return Error("the stock after");
  const bool passed = t2.empty() && SerialStockQuantities(static_cast<int>(q0), kOrderedA,
                                                          a[0].m_StockQuantity, kOrderedB,
                                                          b.m_StockQuantity, static_cast<int>(q3));
  return Verdict(passed,
                 AcidFormat("S_QUANTITY %lld before; T1 ordered %d and showed %d; T2 %s, ordered "
                            "%d and %s; %lld stored",
                            static_cast<long long>(q0), kOrderedA, a[0].m_StockQuantity,
                            waited ? "waited" : "did not wait", kOrderedB,
                            t2.empty() ? AcidFormat("showed %d", b.m_StockQuantity).c_str()
                                       : ("failed: " + t2).c_str(),
                            static_cast<long long>(q3)));
}

// T1 pays first and keeps its transaction open while T2 pays for the same customer. As T2 has to
// wait, only the order T1 then T2 is accepted.
AcidOutcome IsolationRun::PaymentAgainstPayment() {
  m_Outcome.m_Required = "T2 waits for T1; the balance then holds both payments";
  int64_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  if (!Balance(m_Customer, &b0)) return Error("the balance before");
  if (!m_T1.Begin(kPayment, &m_Diag) ||
      !m_T1.Payment(m_W, m_District, m_Customer, kPaymentCents, &b1, &m_Diag))
    return Error("T1 Payment");
  bool waited = false;
  if (!StartT2(
          [&](Diag* diag) {
            return m_T2.Begin(kPayment, diag) &&
                   m_T2.Payment(m_W, m_District, m_Customer, kSecondPaymentCents, &b2, diag) &&
                   m_T2.Commit(diag);
          },
          &waited))
    return Error("T2 Payment");
  if (!m_T1.Commit(&m_Diag)) return Error("T1's commit");
  const std::string t2 = JoinT2();
  if (!Balance(m_Customer, &b3)) return Error("the balance after");
  // From -1000 cents the two payments must give -2801. Losing the first would leave -1567, losing
  // the second -2234.
  const int64_t expected = b0 - kPaymentCents - kSecondPaymentCents;
  const bool passed = waited && t2.empty() && b3 == expected && b2 == expected;
  return Verdict(passed, AcidFormat("balance %lld cents before; T1 paid %lld; T2 %s, paid %lld and "
                                "%s; %lld stored (%lld required)",
                                static_cast<long long>(b0), static_cast<long long>(kPaymentCents),
                                waited ? "waited" : "did not wait",
                                static_cast<long long>(kSecondPaymentCents),
                                t2.empty() ? AcidFormat("showed %lld", static_cast<long long>(b2)).c_str()
                                           : ("failed: " + t2).c_str(),
                                static_cast<long long>(b3), static_cast<long long>(expected)));
}

}  // namespace

// What is left stays as it is from 10 upwards and is otherwise raised by 91: 15 less 5 gives 10,
// while 14 less 5 gives 9 and so becomes 100.
int StockAfter(int quantity, int ordered) {
  return quantity - ordered >= 10 ? quantity - ordered : quantity - ordered + 91;
}

// From 20 with orders of 5 and 7, A first shows 15 and B then 99, which is stored; B first shows
// 13 and A then 99. A lost update, with 15 and 13 shown and 13 stored, fits neither. The stored
// quantity must be the one shown by whoever came second.
bool SerialStockQuantities(int start, int orderedA, int shownA, int orderedB, int shownB,
                           int stored) {
  const int aFirst = StockAfter(start, orderedA);
  const int bFirst = StockAfter(start, orderedB);
  const bool aThenB = shownA == aFirst && shownB == StockAfter(aFirst, orderedB) && stored == shownB;
  const bool bThenA = shownB == bFirst && shownA == StockAfter(bFirst, orderedA) && stored == shownA;
  return aThenB || bThenA;
}

// Each call builds its own run with three new attachments, so no transaction carries over from one
// test to the next. Failing to attach is reported as an outcome too, and the duration is set for
// every result.
AcidOutcome RunIsolationTest(int number, const AcidTarget& target) {
  const uint32_t start = ElapsedMs();
  IsolationRun run(number, target);
  AcidOutcome outcome;
  if (!run.Open()) {
    outcome = run.Error("attaching");
  } else {
    switch (number) {
      case 1: outcome = run.NewOrderAgainstOrderStatus(true); break;
      case 2: outcome = run.NewOrderAgainstOrderStatus(false); break;
      case 3: outcome = run.NewOrderAgainstNewOrder(true); break;
      case 4: outcome = run.NewOrderAgainstNewOrder(false); break;
      case 5: outcome = run.DeliveryAgainstPayment(true); break;
      case 6: outcome = run.DeliveryAgainstPayment(false); break;
      case 7: outcome = run.ItemPrices(); break;
      case 8: outcome = run.OrderStatusPhantom(); break;
      case 9: outcome = run.DeliveryPhantom(); break;
      case 10: outcome = run.StockRow(); break;
      // Takes test 11, the last one. Other numbers must not get this far, as the constructor has
      // already used the number as an index.
      default: outcome = run.PaymentAgainstPayment(); break;
    }
  }
  outcome.m_DurationMs = ElapsedMs() - start;
  return outcome;
}
