// Helpers of widget tests: waiting on the event loop for a condition, and the settings a test sets.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/classe_parametros.h"

namespace kv::test {

// Runs the event loop until `cond` holds; false when `ms` passed first.
template <class F>
bool Aguardar(F cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Replaces the settings with these name/value pairs.
inline void DefinirParametros(const std::vector<std::pair<std::string, std::string>>& valores) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const auto& [k, v] : valores) a.push_back({{"name", k}, {"value", v}});
  kv::core::Parametros().LoadParams(a.dump());
}

}  // namespace kv::test
