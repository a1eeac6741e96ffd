// SQL text helpers shared by list and picker searches.
//
// Invariant: AplicarCollateSemAcento wraps an expression so that comparisons ignore accents and
// letter case; an empty expression stays empty.
#pragma once

#include <string>

namespace kv::core {

inline std::string AplicarCollateSemAcento(const std::string& expression) {
  if (expression.empty()) return {};
  // Appended in place: the chain of temporaries makes GCC 12 warn falsely (-Warray-bounds) when inlined.
  std::string s;
  s.reserve(expression.size() + 22);
  s.append("(").append(expression).append(" collate unicode_ci_ai)");
  return s;
}

}  // namespace kv::core
