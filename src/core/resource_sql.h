// SQL text helpers shared by list and picker searches.
//
// Invariant: AplicarCollateSemAcento wraps an expression so that comparisons ignore accents and
// letter case; an empty expression stays empty.
#pragma once

#include <string>

namespace kv::core {

inline std::string AplicarCollateSemAcento(const std::string& expression) {
  if (expression.empty()) return {};
  return "(" + expression + " collate unicode_ci_ai)";
}

}  // namespace kv::core
