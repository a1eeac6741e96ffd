#include "sync/engine_fixture.h"

#include <filesystem>

#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "sync/api_config.h"

namespace fs = std::filesystem;

namespace kv::test {

SandboxProcess* EngineTest::sandbox = nullptr;

void EngineTest::SetUpTestSuite() {
  sandbox = new SandboxProcess();
  static bool criado = false;
  if (!criado) {
    fs::create_directories(core::PegarDiretorioAplicacao());
    core::DM().CreateDB();
    criado = true;
  }
}

void EngineTest::TearDownTestSuite() {
  delete sandbox;
  sandbox = nullptr;
}

void EngineTest::SetUp() {
  sync::SetApiOverrideUrl(sandbox->BaseUrl());
  sandbox->Request("POST", "/_control/reset");
  sync::SetTempoLimiteSincronizacao(5000);
  sync::SetRegistroExcecao([this](const std::string& m, const std::string& tag, const std::string&) {
    logados.emplace_back(tag, m);
  });
  std::error_code ec;
  fs::remove_all(fs::path(core::PegarDiretorioAplicacao()) / "logins", ec);
  engine = std::make_unique<sync::TSincronizacao>("P");
  sync::TUsuarioReautenticacao u;
  u.Credenciais = [this](std::string& email, std::string& senha, std::string& idpk) {
    email = kOperador;
    senha = senhaUsuario;
    idpk = "101";
  };
  u.AtualizarDadosUsuarioReautenticacao = [this](const std::string& senha, const std::string&, const std::string&) {
    senhaUsuario = senha;
    ++limpezasUsuario;
  };
  u.MostrarErro = [this](const std::string& t) { toasts.push_back(t); };
  engine->SetUsuarioReautenticacao(u);
}

void EngineTest::TearDown() {
  engine.reset();
  sync::SetRegistroExcecao(nullptr);
}

std::optional<EngineTest::Json> EngineTest::Login(const std::string& senha) {
  Json p = {{"email", kOperador}, {"senha", senha}};
  return engine->Autenticar(&p, false);
}

void EngineTest::Exec(const std::string& sql) {
  db::Query q(core::DM().conexaoEscrita);
  q.ExecSQL(sql);
}

long long EngineTest::Count(const std::string& sql) {
  db::Query q(core::DM().conexaoEscrita);
  q.Open(sql);
  return q.Fields(0).AsLargeInt();
}

void EngineTest::Inserir(const std::string& tabela, const Json& valores) {
  const db::TableDef* t = db::FindTable(tabela);
  ASSERT_NE(t, nullptr) << tabela;
  std::string cols, params;
  std::vector<std::pair<std::string, db::Value>> binds;
  for (const auto& c : t->columns) {
    db::Value v;
    if (valores.contains(c.name)) {
      const Json& j = valores[c.name];
      if (j.is_number_integer()) v = db::Value(j.get<long long>());
      else if (j.is_number()) v = db::Value(j.get<double>());
      else if (j.is_string()) v = db::Value(j.get<std::string>());
    } else if (c.notNull && c.defaultSql.empty()) {
      const std::string& ty = c.type;
      if (ty.rfind("VARCHAR", 0) == 0 || ty.rfind("CHAR", 0) == 0 || ty.rfind("BLOB", 0) == 0) v = db::Value("x");
      else if (ty == "DATE") v = db::Value(QDate::currentDate());
      else if (ty.rfind("TIMESTAMP", 0) == 0) v = db::Value(QDateTime::currentDateTime());
      else v = db::Value(0);
    } else {
      continue;
    }
    cols += (cols.empty() ? "" : ", ") + c.name;
    params += (params.empty() ? ":" : ", :") + c.name;
    binds.emplace_back(c.name, v);
  }
  db::Query q(core::DM().conexaoEscrita);
  q.SetSQL("insert into " + t->name + " (" + cols + ") values (" + params + ")");
  for (auto& [n, v] : binds) q.ParamByName(n).SetValue(v);
  q.ExecSQL();
}

void EngineTest::Limpar(const std::vector<std::string>& tabelas) {
  for (const auto& t : tabelas) Exec("delete from " + t);
}

}  // namespace kv::test
