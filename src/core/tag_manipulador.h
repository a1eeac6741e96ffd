// Handlers that log their failures under a tag of their own: the one way a screen's connections,
// timers and worker steps name what failed in the exception log, instead of a try/catch written
// again in every handler.
//
// Invariants:
// - A failure inside a wrapped handler never leaves it: it is logged (tag, unit) and swallowed;
//   the handler's caller, a signal or a timer, goes on.
// - `ExecutarComTag` returns false exactly when the handler raised, so a caller can still react
//   (close an overlay, show a toast) after the log is written.
// - The tag and unit are copied into the wrapper; they need not outlive the call that made it.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "core/dm.h"

namespace kv::core {

template <class F>
bool ExecutarComTag(const std::string& tag, const std::string& unidade, F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, tag, unidade);
  } catch (...) {
    DM().RegistrarExcecao(std::string("Exceção desconhecida."), tag, unidade);
  }
  return false;
}

// Wraps `f` for a connection: connect(btn, &QPushButton::clicked, this, ComTag("btnSalvarTap", kUnidade,
// [this] { ... })). The signal's arguments, when there are any, reach `f` when it takes them.
template <class F>
auto ComTag(std::string tag, std::string unidade, F f) {
  return [tag = std::move(tag), unidade = std::move(unidade), f = std::move(f)](auto&&... args) mutable {
    ExecutarComTag(tag, unidade, [&] {
      if constexpr (std::is_invocable_v<F&, decltype(args)...>)
        f(std::forward<decltype(args)>(args)...);
      else
        f();
    });
  };
}

}  // namespace kv::core
