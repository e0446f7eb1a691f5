#include "driver/terminal/Deck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Random.h"

namespace {

TEST(DeckTest, EveryBlockOf23HoldsTheMix) {
  SeedRandom(20240611);
  Deck deck;
  int total[kTransactionTypes] = {};
  for (int block = 0; block < 10; block++) {
    int counts[kTransactionTypes] = {};
    for (int i = 0; i < kDeckSize; i++) counts[deck.Draw()]++;
    for (int t = 0; t < kTransactionTypes; t++) {
      EXPECT_EQ(g_TransactionInfo[t].m_Cards, counts[t]) << "block " << block << " type " << t;
      total[t] += counts[t];
    }
  }
  const int expected[kTransactionTypes] = {100, 100, 10, 10, 10};
  for (int t = 0; t < kTransactionTypes; t++) EXPECT_EQ(expected[t], total[t]);
}

TEST(DeckTest, SeedOneDealsAFixedOrder) {
  // Keys 1 + RandomLong() % 10000 from the state 1 in fill order, sorted;
  // the second deck goes on from where the first left the state.
  // N New-Order, P Payment, O Order-Status, D Delivery, S Stock-Level.
  const std::string kExpected = "OPPNNNNNNPNPPDSPPNPNPNP" "PNONNNPNPPPPNNSPPNPNPND";
  SeedRandom(1);
  Deck deck;
  std::string drawn;
  for (size_t i = 0; i < kExpected.size(); i++) drawn += "NPODS"[deck.Draw()];
  EXPECT_EQ(kExpected, drawn);
}

TEST(DeckTest, EqualKeysKeepTheFillOrder) {
  // A state of 0 makes every draw the same value, so all 23 keys are equal.
  SeedRandom(0);
  Deck deck;
  std::vector<TransactionType> drawn;
  for (int i = 0; i < kDeckSize; i++) drawn.push_back(deck.Draw());
  std::vector<TransactionType> expected = {kStockLevel, kDelivery, kOrderStatus};
  expected.insert(expected.end(), 10, kPayment);
  expected.insert(expected.end(), 10, kNewOrder);
  EXPECT_EQ(expected, drawn);
}

}  // namespace
