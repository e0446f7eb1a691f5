// Deck: a terminal's shuffled block of 23 cards, the transaction mix of the
// TPC-C standard (clause 5.2.3) as 10 New-Order, 10 Payment and one each of
// Order-Status, Delivery and Stock-Level.
//
// Owned by its Terminal and used on the terminal's thread only; the shuffle
// draws from that thread's random state.
#ifndef TPCC_DRIVER_DECK_H_
#define TPCC_DRIVER_DECK_H_

#include <cstdint>

#include "driver/stats/TransactionType.h"

constexpr int kDeckSize = 23;

class Deck {
 public:
  // Empty: the first Draw fills it.
  Deck();

  // The next card; a used-up deck is refilled first.
  TransactionType Draw();

  // Deals the cards in fill order (Stock-Level, Delivery, Order-Status, ten
  // Payment, ten New-Order), gives each the key RandomNumber(1, 10000), in
  // that order, and sorts them by key; cards with equal keys keep their fill
  // order.
  void Refill();

 private:
  struct Card {
    int32_t m_Key;
    TransactionType m_Type;
  };

  Card m_Cards[kDeckSize];
  int32_t m_Next;
};

#endif  // TPCC_DRIVER_DECK_H_
