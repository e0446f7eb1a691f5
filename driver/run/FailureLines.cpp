/*
 * Sorts failures by type and SQL code into one list: Admit lets lines through up to the cap and
 * counts the rest, and TakeHeldBack turns those counts into one line and clears them.
 */
#include "driver/run/FailureLines.h"

bool FailureLines::Admit(TransactionType type, int64_t sqlCode) {
  if (m_Cap < 0) return true;
  Kind* kind = nullptr;
  for (Kind& k : m_Kinds)
    if (k.m_Type == type && k.m_SqlCode == sqlCode) kind = &k;
  // Entries are never removed, so once 64 pairs exist a new one goes to the shared entry, the 65th
  // and last.
  if (kind == nullptr && m_Kinds.size() < kMaxKinds) {
    m_Kinds.push_back(Kind{type, sqlCode, 0, 0});
    kind = &m_Kinds.back();
  }
  if (kind == nullptr) {
    // Beyond the kinds told apart: one kind of their own, never printed.
    for (Kind& k : m_Kinds)
      if (k.m_Type == -1) kind = &k;
    if (kind == nullptr) {
      m_Kinds.push_back(Kind{-1, 0, 0, 0});
      kind = &m_Kinds.back();
    }
    kind->m_Held++;
    return false;
  }
  if (kind->m_Printed < static_cast<uint64_t>(m_Cap)) {
    kind->m_Printed++;
    return true;
  }
  kind->m_Held++;
  return false;
}

std::string FailureLines::TakeHeldBack() {
  uint64_t total = 0;
  std::string parts;
  for (Kind& kind : m_Kinds) {
    if (kind.m_Held == 0) continue;
    total += kind.m_Held;
    if (!parts.empty()) parts += "; ";
    if (kind.m_Type < 0)
      parts += "other kinds";
    else
      parts += std::string(g_TransactionInfo[kind.m_Type].m_Name) + ", SQL code " +
               std::to_string(kind.m_SqlCode);
    parts += ": " + std::to_string(kind.m_Held);
    // m_Printed is kept, so the cap does not renew: with a cap of 2, five equal failures print two
    // and report 3, and a sixth is held again.
    kind.m_Held = 0;
  }
  if (total == 0) return std::string();
  return "Failure lines held back: " + std::to_string(total) + " (" + parts + ")";
}
