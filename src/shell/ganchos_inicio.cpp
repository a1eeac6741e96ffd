#include "shell/ganchos_inicio.h"

#include "core/formato_br.h"

namespace kv::shell {

TGanchosInicio& GanchosInicio() {
  static TGanchosInicio g;
  return g;
}

int IntervaloSincronizacaoAutomaticaMs(const std::string& minutos) {
  int n = 0;
  if (!kv::core::TryStrToInt(minutos, n)) n = 2;
  return n * 60000;
}

}  // namespace kv::shell
