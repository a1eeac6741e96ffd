#include "core/db/texto_busca.h"

#include <algorithm>

namespace kv::db {

QString TextoBusca(const QString& texto, int largura) { return texto.left(std::max(0, largura)); }

QString TextoIgual(const QString& texto, int largura) { return texto.left(std::max(0, largura) + 1); }

std::string ParametroBusca(const std::string& nome, int largura) {
  // The widest text a UTF-8 value can be declared with (32765 bytes, four a character).
  constexpr int kMaximo = 8191;
  const int tamanho = std::clamp(2 * std::max(0, largura) + 2, 1, kMaximo);
  return "cast(:" + nome + " as varchar(" + std::to_string(tamanho) + "))";
}

}  // namespace kv::db
