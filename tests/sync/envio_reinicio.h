// The next start of the program after a kill test's child died, and its upload: the data module opens
// the database file the child left (the same file, under a data folder of its own, which is where
// the program looks for it), the sandbox shop's operator is signed in on the device with company 1
// open, and the process's synchronisation service sends what waits, as the send-all of a start does.
// What the service still finds waiting afterwards and the sandbox's rows tell what went up.
//
// The kill test keeps its own connections to the file; the data module's and the engine's are
// closed when the object goes, and the data module is left without a database.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "core/resource_thread.h"
#include "support/test_env.h"
#include "sync/classe_sincronizacao.h"
#include "sync/login_cache.h"
#include "sync/sandbox_programa.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_pai.h"
#include "sync/sincronizacao_ui.h"

namespace kv::test {

class ReinicioComEnvio {
 public:
  using Json = nlohmann::ordered_json;

  // Opens `base` as the program's database and signs the operator in; a failure fails the test
  // (check with ASSERT_NO_FATAL_FAILURE around the construction's scope, or Pronto()).
  ReinicioComEnvio(const std::string& base, SandboxProcess& sandbox) : sandbox_(sandbox) {
    namespace fs = std::filesystem;
    const fs::path pasta = NewTempDir("reinicio");
    fs::create_directories(pasta / "database");
    // A second name of the same file: what the upload changes is what the kill test reads.
    if (::link(base.c_str(), (pasta / "database" / "BASE.FDB").c_str()) != 0) {
      ADD_FAILURE() << "link " << base;
      return;
    }
    auto& dm = core::DM();
    dm.SetDataFolder(pasta.string());
    dm.CreateDB();
    Exec("delete from usuario_logado");
    Exec("update or insert into usuario (usu_idpk, usu_nome, usu_email) values (101, 'Otávio Operador', "
         "'operador@mercadoexemplo.com.br') "
         "matching (usu_idpk)");
    Exec("update or insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (201, 101, 1) "
         "matching (use_idpk)");
    Exec("insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, sistema_idpk, aberto) "
         "values (101, 'Otávio Operador', 'operador@mercadoexemplo.com.br', 'operador123', 1, 1, 1)");
    core::Usuario().PreencherDadosUsuarioAberto();

    ApontarApiParaSandbox(sandbox_);
    {
      // no token of an earlier sandbox
      std::error_code ec;
      fs::remove_all(fs::path(sync::CaminhoLoginCache("operador@mercadoexemplo.com.br", "P")).parent_path(), ec);
    }
    sync::SetRegistroExcecao([this](const std::string& m, const std::string& tag, const std::string&) {
      logados.push_back(tag + ": " + m);
    });
    sync::LiberarSincronizacaoService();
    sync::LiberarSincronizacao();
    sync::CriarSincronizacao("P");
    // The program's re-login: the signed-in user as the data module holds it.
    sync::TUsuarioReautenticacao u;
    u.Credenciais = [](std::string& email, std::string& senha, std::string& idpk) {
      const auto d = core::Usuario().DadosUsuario();
      email = d.Email;
      senha = d.Senha;
      idpk = d.Idpk;
    };
    u.AtualizarDadosUsuarioReautenticacao = [](const std::string& senha, const std::string& token,
                                               const std::string& idpk) {
      core::Usuario().AtualizarDadosUsuarioReautenticacao(senha, token, idpk);
    };
    sync::Sincronizacao().SetUsuarioReautenticacao(std::move(u));
    sync::SincronizacaoUI() = {};
    dm.StatusSincronizacao = core::stsParado;
    dm.StatusSincronizacaoAutomatica = core::stsParado;
    pronto_ = true;
  }

  ~ReinicioComEnvio() {
    core::TMyThread::Aguardar(10000);
    sync::LiberarSincronizacaoService();
    sync::LiberarSincronizacao();
    sync::SetRegistroExcecao(nullptr);
    core::DM().DataModuleDestroy();
  }

  ReinicioComEnvio(const ReinicioComEnvio&) = delete;
  ReinicioComEnvio& operator=(const ReinicioComEnvio&) = delete;

  bool Pronto() const { return pronto_; }

  // One send-all of company 1, as a start finds it pending; answers the families still waiting.
  std::vector<std::string> EnviarTudo() {
    auto& s = sync::SincronizacaoService();
    s.VerificarPendenciasEnvio();
    s.EnviarTudo("1", "");
    std::vector<std::string> restantes;
    for (const auto& p : s.PendenciasEnvio()) restantes.push_back(p.table);
    return restantes;
  }

  // The sandbox's rows of `tabela` whose `coluna` holds `valor` (compared as text).
  std::vector<Json> NoServidor(const std::string& tabela, const std::string& coluna, const std::string& valor) {
    std::vector<Json> linhas;
    for (const Json& r : sandbox_.Rows(tabela)) {
      const Json v = r.value(coluna, Json());
      if ((v.is_string() ? v.get<std::string>() : v.dump()) == valor) linhas.push_back(r);
    }
    return linhas;
  }

  // Requests the sandbox answered and then dropped (a "drop" fault) so far.
  int RespostasPerdidas() {
    int n = 0;
    for (const Json& e : sandbox_.Log()) n += e.value("fault", "") == "drop";
    return n;
  }

  // The synchronisers' exception log since the start.
  std::vector<std::string> logados;

 private:
  static void Exec(const std::string& sql) {
    db::Query q(core::DM().conexaoEscrita);
    q.ExecSQL(sql);
  }

  SandboxProcess& sandbox_;
  bool pronto_ = false;
};

}  // namespace kv::test
