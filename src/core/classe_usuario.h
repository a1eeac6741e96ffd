// The open user: of the users signed in on this device (table usuario_logado), the one the program
// works for (aberto = 1), with the user's data in memory, and every change of those rows that
// opening, leaving, re-authenticating, switching company and removing a user need.
//
// Invariants:
// - At most one usuario_logado row has aberto = 1: opening a user always closes the open one first.
// - DadosUsuario() is a copy taken under the object's lock, so workers read it safely while the main
//   thread changes it.
// - Writes run in the data module's write transaction; each operation logs its own failure (tag =
//   operation name, unit "classe.usuario"), except ExisteUsuarioLogado and PreencherDadosUsuarioAberto,
//   which let failures through.
#pragma once

#include <mutex>
#include <string>

namespace kv::core {

struct TDadosUsuario {
  std::string Idpk, SistemaIdpk, Nome, Email, Senha, ImagemPerfil, TabelaPrecoIdpk, EmpresaAbertaIdpk;
};

class TUsuario {
 public:
  TDadosUsuario DadosUsuario() const;

  bool ExisteUsuarioLogado();
  void PreencherDadosUsuarioAberto();
  void PreencherDadosUsuario(const std::string& usuarioIdpk);
  void AbrirUsuario(const std::string& usuarioIdpk);
  void SairDoUsuario();
  void LimparUsuario();
  void AtualizarDadosUsuarioReautenticacao(const std::string& senha, const std::string& token,
                                           const std::string& usuarioIdpk);
  void BuscarTabelaPrecoUsuarioEmpresa();
  void TrocarEmpresaAbertaUsuario(const std::string& empresaIdpk);
  void RemoverUsuarioLogado(const std::string& usuarioIdpk = {});
  void RemoverConfiguracaoEmpresa(const std::string& usuarioIdpk);

 private:
  void Preencher(const std::string& whereSql, const std::string& usuarioIdpk, bool keepWhenMissing);
  void DefinirDados(const TDadosUsuario& d);

  mutable std::mutex mu_;
  TDadosUsuario dados_;
};

// The process-wide open user.
TUsuario& Usuario();

}  // namespace kv::core
