/*
 * Deals transaction types from a shuffled block and reshuffles once it is used up, so each full
 * block holds the exact mix.
 */
#include "driver/terminal/Deck.h"

#include <initializer_list>

#include "common/Random.h"

Deck::Deck() : m_Cards(), m_Next(kDeckSize) {}

TransactionType Deck::Draw() {
  if (m_Next >= kDeckSize) Refill();
  return m_Cards[m_Next++].m_Type;
}

void Deck::Refill() {
  int card = 0;
  // The table's card counts must total kDeckSize, or the fill overruns m_Cards or leaves old
  // cards.
  for (TransactionType type : {kStockLevel, kDelivery, kOrderStatus, kPayment, kNewOrder})
    for (int i = 0; i < g_TransactionInfo[type].m_Cards; i++) m_Cards[card++].m_Type = type;
  for (Card& c : m_Cards) c.m_Key = RandomNumber(1, 10000);
  // Insertion sort: stable, and it needs no buffer, unlike std::stable_sort.
  for (int i = 1; i < kDeckSize; i++) {
    const Card moving = m_Cards[i];
    int j = i;
    for (; j > 0 && m_Cards[j - 1].m_Key > moving.m_Key; j--) m_Cards[j] = m_Cards[j - 1];
    m_Cards[j] = moving;
  }
  m_Next = 0;
}
