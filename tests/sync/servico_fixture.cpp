/*
 * Puts the process-wide synchronisation service into a known state around each test and gives the
 * tests small helpers over the device database and the sandbox. Setup rebuilds the engine, points
 * the hooks at the fixture's vectors, then seeds one company and its operator. From then on the
 * service reports through those hooks, and tests read the vectors under the same mutex. Teardown
 * undoes this, hooks first.
 */
#include "sync/servico_fixture.h"

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "sync/api_config.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::test {

void ServicoTest::SetUp() {
  EngineTest::SetUp();
  engine.reset();
  sync::LiberarSincronizacaoService();
  sync::LiberarSincronizacao();
  sync::CriarSincronizacao("P");
  auto& ui = sync::SincronizacaoUI();
  // Hooks not assigned below, such as NaThreadPrincipal, stay empty until a test sets them.
  ui = {};
  ui.Aguardando = [this](const std::string& t) { std::lock_guard l(mu); aguardando.push_back(t); };
  ui.Toast = [this](const std::string& t, const std::string&, const std::string&, int) {
    std::lock_guard l(mu);
    toastsServico.push_back(t);
  };
  ui.AbrirRota = [this](const std::string& r, const nlohmann::ordered_json&) { std::lock_guard l(mu); rotas.push_back(r); };
  // Only the text is kept. The callback is dropped, so the action behind a question never runs.
  ui.Perguntar = [this](const std::string& t, std::function<void()>) { std::lock_guard l(mu); perguntas.push_back(t); };
  // Both flags are pushed under one lock, so equal indexes in the two vectors belong to the same
  // call.
  ui.StatusPendencias = [this](bool p, bool f) {
    std::lock_guard l(mu);
    statusPendencias.push_back(p);
    statusFalhas.push_back(f);
  };
  ui.ErrosEnvio = [this](bool e) { std::lock_guard l(mu); errosEnvio.push_back(e); };
  ui.UltimaSincronizacao = [this](const QDateTime& m, bool r) { std::lock_guard l(mu); marcas.emplace_back(m, r); };
  ui.IndicadorAutomatico = [this](bool a) { std::lock_guard l(mu); indicador.push_back(a); };
  // The returned string is copied while the lock is still held, so a test may change vendaAberta
  // between checks.
  ui.VendaAbertaIdpk = [this] { std::lock_guard l(mu); return vendaAberta; };
  sync::SincronizacaoService().OnPasso = [this](const std::string& p) { std::lock_guard l(mu); passos.push_back(p); };

  // Referring tables are emptied before the ones they point to, and the inserts below go the other
  // way: empresa 1 needs cidade 3550308 first.
  Limpar({"usuario_logado", "usuario_empresa", "usuario", "config", "empresa_impressao", "empresa", "cidade", "erro"});
  Inserir("cidade", {{"cid_idpk", 3550308}, {"cid_uf", "SP"}, {"cid_cidade", "São Paulo"}});
  Inserir("empresa", {{"emp_idpk", 1}, {"emp_cidade_idpk", 3550308}, {"emp_nome_razaosocial", "Mercado Exemplo"}});
  Inserir("usuario", {{"usu_idpk", 101}, {"usu_email", kOperador}});
  Inserir("usuario_empresa", {{"use_idpk", 201}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 1}});
  Inserir("config", {{"codigo", 1}, {"empresa_idpk", 1}});
  Assinar();
  core::DM().StatusSincronizacao = core::stsParado;
  core::DM().StatusSincronizacaoAutomatica = core::stsParado;
  core::DM().PermitirSincronizacaoAutomatica = true;
}

// The hooks capture this, so they go before the fixture's members do; a later call would write
// into destroyed vectors.
void ServicoTest::TearDown() {
  sync::SincronizacaoUI() = {};
  sync::LiberarSincronizacaoService();
  sync::LiberarSincronizacao();
  EngineTest::TearDown();
}

// The password is stored unchecked, so a wrong one shows only at the next login.
void ServicoTest::Assinar(const std::string& senha) {
  Exec("delete from usuario_logado");
  Inserir("usuario_logado", {{"usuario_idpk", 101},
                             {"nome", "Otávio Operador"},
                             {"email", kOperador},
                             {"senha", senha},
                             {"empresa_aberta_idpk", 1},
                             {"sistema_idpk", 1},
                             {"aberto", 1}});
  // Reloads the open user from the new row; changing the table alone would leave the old data in
  // memory.
  core::Usuario().PreencherDadosUsuarioAberto();
}

QDateTime ServicoTest::Marca(int empresa) {
  db::Query q(core::DM().conexaoEscrita);
  q.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :e");
  q.ParamByName("e").SetValue(empresa);
  q.Open();
  if (q.Eof() || q.Fields(0).IsNull()) return {};
  return q.Fields(0).AsDateTime();
}

// Updates only: a company without a config row stays without a mark. Setup creates that row for
// company 1 alone.
void ServicoTest::DefinirMarca(int empresa, const QDateTime& marca) {
  db::Query q(core::DM().conexaoEscrita);
  q.SetSQL("update config set data_ultima_sincronizacao = :m where empresa_idpk = :e");
  q.ParamByName("m").SetValue(marca);
  q.ParamByName("e").SetValue(empresa);
  q.ExecSQL();
}

QDateTime ServicoTest::RelogioServidor() {
  auto [status, corpo] = sandbox->Request("GET", "/api/v1/Interno/ServidorDados");
  QDateTime d;
  // The status is ignored, but a body that is not JSON throws here.
  core::TryStrToDateTimeBR(nlohmann::ordered_json::parse(corpo).value("data_hora", ""), d);
  return d;
}

}  // namespace kv::test
