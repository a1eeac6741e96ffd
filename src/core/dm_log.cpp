// Minimal exception log: writes one line per entry to the standard error stream. The full log
// (rows of table erro, uploaded later) replaces this file.
#include <cstdio>

#include "core/dm.h"

namespace kv::core {

void TDM::RegistrarExcecao(const std::exception& e, const std::string& funcao, const std::string& frame,
                           const std::string& objetoErroJson) {
  RegistrarExcecao(std::string(e.what()), funcao, frame, objetoErroJson);
}

void TDM::RegistrarExcecao(const std::string& mensagem, const std::string& funcao, const std::string& frame,
                           const std::string& objetoErroJson) {
  std::fprintf(stderr, "[erro] %s/%s: %s\n", frame.c_str(), funcao.c_str(), mensagem.c_str());
}

void TDM::RegistrarErroSincronizacao(const std::string& erro, const std::string& funcao) {
  std::fprintf(stderr, "[erro sincronizacao] %s: %s\n", funcao.c_str(), erro.c_str());
}

}  // namespace kv::core
