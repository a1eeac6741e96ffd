/*
 * Keeps the open user's data in memory in step with the usuario_logado row it came from. Reads go
 * over the read connection and changes over the write transaction; opening, leaving and switching
 * company write the row first and touch the copy in memory afterwards, under one mutex. Preencher
 * is the common loader behind both PreencherDados methods, and it ends by looking up the price
 * table for the user and company just loaded. A failure caught by Logged ends that operation only,
 * so a method built from others goes on after one of them has failed.
 */
#include "core/classe_usuario.h"

#include <stdexcept>

#include "core/dm.h"
#include "core/formato_br.h"

namespace kv::core {

namespace {

const char* const kUnidadeClasseUsuario = "classe.usuario";

// An id made of digits is bound as a 64-bit integer and anything else as text, so "12" goes to the
// database as the number 12 and "A12" as a string.
db::Value Id(const std::string& id) {
  long long n = 0;
  if (TryStrToInt64(id, n)) return db::Value(n);
  return db::Value(id);
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Stops the failure here: the caller gets no sign of it, and whatever f had left to do is skipped.
// Exceptions not derived from std::exception still pass through.
template <typename F>
void Logged(const char* tag, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, tag, kUnidadeClasseUsuario);
  }
}

void Write(const std::function<void()>& f) { DM().ExecInTransaction(DM().transacaoEscrita, f, false); }

}  // namespace

// mu_ is not recursive, so code holding it must not call DadosUsuario or DefinirDados; the methods
// below take their copy first and lock again only for the assignment.
TDadosUsuario TUsuario::DadosUsuario() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dados_;
}

void TUsuario::DefinirDados(const TDadosUsuario& d) {
  std::lock_guard<std::mutex> lock(mu_);
  dados_ = d;
}

bool TUsuario::ExisteUsuarioLogado() {
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "select usuario_idpk from usuario_logado");
  return !q->IsEmpty();
}

// whereSql is pasted into the statement, so callers pass fixed text and hand the id over as the
// :usuario parameter. With no matching row, keepWhenMissing leaves the data in memory alone;
// without it the fields read here become empty.
void TUsuario::Preencher(const std::string& whereSql, const std::string& usuarioIdpk, bool keepWhenMissing) {
  auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
  // The outer join keeps a signed-in user whose usuario row is absent; only the joined table's
  // columns are then missing.
  q->SetSQL(
      "select usuario_idpk, nome, email, senha, usu_imagem_perfil, empresa_aberta_idpk, sistema_idpk "
      "from usuario_logado left outer join usuario on usu_idpk = usuario_idpk where " + whereSql);
  if (!usuarioIdpk.empty()) q->ParamByName("usuario").SetValue(Id(usuarioIdpk));
  q->Open();
  if (q->Eof() && keepWhenMissing) return;
  // Starts from the present data because the query does not bring TabelaPrecoIdpk; the lookup at
  // the end deals with that field.
  TDadosUsuario d = DadosUsuario();
  const bool row = !q->Eof();
  auto text = [&](const char* f) { return row ? q->FieldByName(f).AsString() : std::string(); };
  d.Idpk = text("usuario_idpk");
  d.Nome = text("nome");
  d.Email = text("email");
  d.Senha = text("senha");
  d.ImagemPerfil = text("usu_imagem_perfil");
  d.EmpresaAbertaIdpk = text("empresa_aberta_idpk");
  d.SistemaIdpk = text("sistema_idpk");
  DefinirDados(d);
  // Has to follow DefinirDados, because it takes the user and company ids from the data in memory.
  BuscarTabelaPrecoUsuarioEmpresa();
}

void TUsuario::PreencherDadosUsuarioAberto() { Preencher("aberto = 1", {}, true); }

void TUsuario::PreencherDadosUsuario(const std::string& usuarioIdpk) {
  Logged("PreencherDadosUsuario", [&] { Preencher("usuario_idpk = :usuario", usuarioIdpk, false); });
}

void TUsuario::AbrirUsuario(const std::string& usuarioIdpk) {
  Logged("AbrirUsuario", [&] {
    SairDoUsuario();
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      q->SetSQL("update usuario_logado set aberto = 1 where usuario_idpk = :usuario");
      q->ParamByName("usuario").SetValue(Id(usuarioIdpk));
      q->ExecSQL();
    });
    // Runs after Write has returned because it reads over the read connection, not inside the
    // write transaction.
    PreencherDadosUsuario(usuarioIdpk);
  });
}

void TUsuario::SairDoUsuario() {
  Logged("SairDoUsuario", [&] {
    // With nothing loaded yet, the row with aberto = 1 tells whom to close; when there is none
    // either, nothing is written.
    if (DadosUsuario().Idpk.empty()) PreencherDadosUsuarioAberto();
    const std::string id = DadosUsuario().Idpk;
    if (id.empty()) return;
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      q->SetSQL("update usuario_logado set aberto = 0 where usuario_idpk = :usuario");
      q->ParamByName("usuario").SetValue(Id(id));
      q->ExecSQL();
    });
    // Reached only if the write did not throw, so a failed update leaves the user in memory.
    LimparUsuario();
  });
}

void TUsuario::LimparUsuario() { DefinirDados(TDadosUsuario{}); }

void TUsuario::AtualizarDadosUsuarioReautenticacao(const std::string& senha, const std::string& token,
                                                   const std::string& usuarioIdpk) {
  if (Trimmed(usuarioIdpk).empty()) return;
  Logged("AtualizarDadosUsuarioReautenticacao", [&] {
    // Either value alone counts as a successful sign-in: an empty senha with a token still sets
    // autenticado = 1. Both empty clears the stored credentials and sets autenticado = 0.
    const bool keep = !senha.empty() || !token.empty();
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      if (keep) {
        q->SetSQL(
            "update usuario_logado set senha = :senha, token_auth = :token, autenticado = 1 "
            "where usuario_idpk = :usuario");
        q->ParamByName("senha").SetValue(senha);
        q->ParamByName("token").SetValue(token);
      } else {
        q->SetSQL(
            "update usuario_logado set senha = null, token_auth = null, autenticado = 0 "
            "where usuario_idpk = :usuario");
      }
      q->ParamByName("usuario").SetValue(Id(Trimmed(usuarioIdpk)));
      q->ExecSQL();
    });
  });
  // Fault mended: a failed write left the password in memory as it was, empty when the re-login screen
  // came for a missing password, so the company load after a password the server had just accepted
  // sent the operator straight back to that screen. The password in memory follows the server's
  // answer for this run whether or not it could be stored.
  std::lock_guard<std::mutex> lock(mu_);
  dados_.Senha = !senha.empty() || !token.empty() ? senha : std::string();
}

void TUsuario::BuscarTabelaPrecoUsuarioEmpresa() {
  Logged("BuscarTabelaPrecoUsuarioEmpresa", [&] {
    const TDadosUsuario d = DadosUsuario();
    // Without a user or a company there is no price table, so the old one is dropped without a
    // query. A load that found no row ends here.
    if (d.Idpk.empty() || d.EmpresaAbertaIdpk.empty()) {
      std::lock_guard<std::mutex> lock(mu_);
      dados_.TabelaPrecoIdpk.clear();
      return;
    }
    auto q = CriarQuery(&DM().conexaoLeitura, nullptr, "");
    q->SetSQL(
        "select use_tabela_preco_idpk from usuario_empresa where (use_usuario_idpk = :usuario) "
        "and (use_empresa_idpk = :empresa)");
    q->ParamByName("usuario").SetValue(Id(d.Idpk));
    q->ParamByName("empresa").SetValue(Id(d.EmpresaAbertaIdpk));
    q->Open();
    if (q->Eof()) return;
    const std::string tabela = q->FieldByName("use_tabela_preco_idpk").AsString();
    std::lock_guard<std::mutex> lock(mu_);
    dados_.TabelaPrecoIdpk = tabela;
  });
}

void TUsuario::TrocarEmpresaAbertaUsuario(const std::string& empresaIdpk) {
  Logged("TrocarEmpresaAbertaUsuario", [&] {
    const std::string id = DadosUsuario().Idpk;
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      q->SetSQL("update usuario_logado set empresa_aberta_idpk = :empresa where usuario_idpk = :usuario");
      q->ParamByName("empresa").SetValue(Id(empresaIdpk));
      q->ParamByName("usuario").SetValue(Id(id));
      q->ExecSQL();
    });
    {
      // The inner block releases mu_ before the lookup below, which locks it again itself. The new
      // company must be in memory by then, as the lookup uses it to pick the price table.
      std::lock_guard<std::mutex> lock(mu_);
      dados_.EmpresaAbertaIdpk = empresaIdpk;
    }
    BuscarTabelaPrecoUsuarioEmpresa();
  });
}

void TUsuario::RemoverUsuarioLogado(const std::string& usuarioIdpk) {
  Logged("RemoverUsuarioLogado", [&] {
    std::string id = usuarioIdpk;
    // An empty argument means the open user, taken from memory or else from the row with aberto =
    // 1.
    if (id.empty()) {
      if (DadosUsuario().Idpk.empty()) PreencherDadosUsuarioAberto();
      id = DadosUsuario().Idpk;
    }
    if (id.empty()) return;
    // Uses its own transaction and logs its own failure, so the delete below is still tried when
    // the user had no company or the cleanup failed.
    RemoverConfiguracaoEmpresa(id);
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      q->SetSQL("delete from usuario_logado where usuario_idpk = :usuario");
      q->ParamByName("usuario").SetValue(Id(id));
      q->ExecSQL();
    });
  });
}

// Deletes the config rows of the companies that no other user is linked to in usuario_empresa.
// With user 5 linked to companies 1 and 2 and user 7 to company 1, a call for user 5 gets counts
// of 1 and 0, so only company 2 loses its rows. usuario_empresa itself is not changed.
void TUsuario::RemoverConfiguracaoEmpresa(const std::string& usuarioIdpk) {
  Logged("RemoverConfiguracoesEmpresa", [&] {
    Write([&] {
      auto q = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
      q->SetSQL("SELECT use_empresa_idpk FROM usuario_empresa WHERE use_usuario_idpk = :usuario");
      q->ParamByName("usuario").SetValue(Id(usuarioIdpk));
      q->Open();
      if (q->Eof()) throw std::runtime_error("Usuário não encontrado ou não vinculado a nenhuma empresa.");
      std::vector<std::string> empresas;
      // The ids are copied out first so that no delete runs while this result is still being
      // walked.
      for (q->First(); !q->Eof(); q->Next()) empresas.push_back(q->FieldByName("use_empresa_idpk").AsString());
      for (const auto& empresa : empresas) {
        auto c = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
        c->SetSQL(
            "select count(*) AS OutrosUsuarios from usuario_empresa left outer join usuario_logado "
            "on usuario_idpk = use_usuario_idpk where (use_empresa_idpk = :empresa) and (use_usuario_idpk <> :usuario)");
        c->ParamByName("empresa").SetValue(Id(empresa));
        c->ParamByName("usuario").SetValue(Id(usuarioIdpk));
        c->Open();
        if (c->FieldByName("OutrosUsuarios").AsInteger() == 0) {
          auto d = CriarQuery(&DM().conexaoEscrita, &DM().transacaoEscrita, "");
          d->SetSQL("delete from config where empresa_idpk = :empresa");
          d->ParamByName("empresa").SetValue(Id(empresa));
          d->ExecSQL();
        }
      }
    });
  });
}

// Built on the first call; the language makes that initialisation happen once even when threads
// race for it.
TUsuario& Usuario() {
  static TUsuario instance;
  return instance;
}

}  // namespace kv::core
