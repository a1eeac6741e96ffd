// How the synchronisation service calls an entity synchroniser's download or upload: through the
// operation's own name, when the synchroniser class has it. A synchroniser whose operation is not
// built yet has nothing to exchange, so its step is an empty one; the moment the class gains the
// operation, the service calls it, without any change here.
//
// Invariants:
// - An operation that answers a bool reports whether it reached its end; false makes the step fail
//   (the run then keeps its synchronisation mark). Operations with no answer, or with another
//   answer (an id), count as done when they return.
// - Exceptions are not caught here: they leave the run.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace kv::sync {

// The outcome of one call.
struct TChamada {
  bool existe = false;  // the synchroniser has the operation
  bool ok = true;       // it reached its end (always true when it does not exist)
};

namespace detalhe {

template <class S, class F>
TChamada Invocar(S& s, F& f) {
  using R = std::invoke_result_t<F&, S&>;
  if constexpr (std::is_void_v<R>) {
    f(s);
    return {true, true};
  } else if constexpr (std::is_same_v<std::decay_t<R>, bool>) {
    return {true, static_cast<bool>(f(s))};
  } else {
    (void)f(s);
    return {true, true};
  }
}

}  // namespace detalhe

// Calls the first of the candidate forms that the synchroniser accepts.
template <class S>
TChamada ChamarSincronizador(S&) {
  return {};
}
template <class S, class F, class... Resto>
TChamada ChamarSincronizador(S& s, F f, Resto... resto) {
  if constexpr (std::is_invocable_v<F&, S&>)
    return detalhe::Invocar(s, f);
  else
    return ChamarSincronizador(s, resto...);
}

// Calls a candidate form that answers a string (an id) and gives it back; empty when the
// synchroniser has no such operation.
template <class S>
std::string ChamarSincronizadorTexto(S&) {
  return {};
}
template <class S, class F, class... Resto>
std::string ChamarSincronizadorTexto(S& s, F f, Resto... resto) {
  if constexpr (std::is_invocable_v<F&, S&>) {
    using R = std::invoke_result_t<F&, S&>;
    if constexpr (std::is_convertible_v<R, std::string>)
      return std::string(f(s));
    else {
      f(s);
      return {};
    }
  } else {
    return ChamarSincronizadorTexto(s, resto...);
  }
}

}  // namespace kv::sync

// One candidate form: the operation `metodo` called with the given arguments. Usable only where the
// arguments are in scope.
#define KV_OPERACAO(metodo, ...) \
  [&](auto& s_) -> decltype(s_.metodo(__VA_ARGS__)) { return s_.metodo(__VA_ARGS__); }
