// Helpers of the load-file tests: expected lines assembled from fields noted with their positions,
// files compared byte for byte with a hex view of the first difference, and the hand-built load.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scales/krv_carga_bal.h"
#include "scales/krv_carga_bal_json.h"
#include "support/test_env.h"

namespace kv::scales::teste {

// An expected line from (position, text) pairs as the layout tables give them; each field must start
// where its table says and the line must have the table's length.
inline std::string L(std::initializer_list<std::pair<int, std::string>> campos, size_t tamanho) {
  std::string linha;
  for (const auto& [posicao, texto] : campos) {
    EXPECT_EQ(static_cast<size_t>(posicao), linha.size() + 1) << "campo \"" << texto << "\" fora de posição";
    linha += texto;
  }
  EXPECT_EQ(linha.size(), tamanho) << linha;
  return linha;
}

inline std::string B(size_t n) { return std::string(n, ' '); }
// Text padded with blanks (the expected values are written in Windows-1252 bytes already).
inline std::string P(const std::string& texto, size_t w) {
  EXPECT_LE(texto.size(), w);
  return texto + std::string(w - texto.size(), ' ');
}
inline std::string Z(size_t n) { return std::string(n, '0'); }

inline std::string Arquivo(const std::vector<std::string>& linhas) {
  std::string s;
  for (const std::string& l : linhas) s += l + "\r\n";
  return s;
}

inline std::string Ler(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline bool Existe(const std::string& caminho) { return std::ifstream(caminho).good(); }

inline std::string Hex(const std::string& s, size_t de, size_t n) {
  std::string out;
  char buf[8];
  for (size_t i = de; i < s.size() && i < de + n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x ", static_cast<unsigned char>(s[i]));
    out += buf;
  }
  return out;
}

// Byte-for-byte comparison; on a difference, the offset, line and column and both sides in hex.
inline ::testing::AssertionResult MesmosBytes(const std::string& esperado, const std::string& obtido) {
  if (esperado == obtido) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < esperado.size() && i < obtido.size() && esperado[i] == obtido[i]) ++i;
  size_t linha = 1, inicio = 0;
  for (size_t k = 0; k < i; ++k)
    if (esperado[k] == '\n') ++linha, inicio = k + 1;
  const size_t de = i >= 16 ? i - 16 : 0;
  return ::testing::AssertionFailure() << "difere no byte " << i << " (linha " << linha << ", coluna " << i - inicio + 1
                                       << "); tamanhos " << esperado.size() << " e " << obtido.size()
                                       << "\n esperado: " << Hex(esperado, de, 48)
                                       << "\n obtido:   " << Hex(obtido, de, 48);
}

// The hand-built load of tests/scales/fixtures/carga_completa.json.
inline void CargaCompleta(TKrvCargaBal& carga) {
  std::ifstream f(kv::test::SourcePath("tests/scales/fixtures/carga_completa.json"));
  CarregarCargaBalJson(nlohmann::ordered_json::parse(f), carga);
}

}  // namespace kv::scales::teste
