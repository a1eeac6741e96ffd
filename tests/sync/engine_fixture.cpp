/*
 * Gives the synchroniser tests a Firebird database, a sandbox server process and an engine joined
 * to both. The suite hook starts the server and, once per process, copies a ready template into
 * the application directory; the per-test hooks reset the server and build a new engine. Local
 * rows are not cleared between tests, so each test empties the tables it uses. The row helpers go
 * through the data module's write connection and need the suite hook to have run.
 */
#include "sync/engine_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/name_map.h"
#include "core/db/update_db.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "support/test_env.h"
#include "sync/api_config.h"
#include "sync/login_cache.h"

namespace fs = std::filesystem;

namespace kv::test {

SandboxProcess* EngineTest::sandbox = nullptr;

namespace {

// Tables the schema creation did not make (while it is not complete), from the schema description:
// columns and primary keys, which is all these tests need.
void CriarTabelasFaltantes(db::Connection& c) {
  for (const auto& t : db::SchemaTables()) {
    db::Query existe(c);
    existe.SetSQL("select count(*) from rdb$relations where rdb$relation_name = :n");
    existe.ParamByName("n").SetValue(db::names::Physical(t.name));
    existe.Open();
    // A table already in the catalogue stays as it is, even where its columns differ from the
    // description.
    if (existe.Fields(0).AsLargeInt() > 0) continue;
    std::string ddl = "create table " + t.name + " (";
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const auto& col = t.columns[i];
      ddl += (i ? ", " : "") + col.name + " " + col.type;
      // Firebird wants the default before the not null in a column definition.
      if (!col.defaultSql.empty()) ddl += " default " + col.defaultSql;
      if (col.notNull) ddl += " not null";
    }
    if (!t.primaryKey.empty()) {
      ddl += ", primary key (";
      for (size_t i = 0; i < t.primaryKey.size(); ++i) ddl += (i ? ", " : "") + t.primaryKey[i];
      ddl += ")";
    }
    db::Query q(c);
    q.ExecSQL(ddl + ")");
  }
}

// A database with the whole schema, made once per build and schema (creating it takes a while) under
// a file lock, so parallel test processes make it once and copy it.
std::string ModeloBanco() {
  // The hash of this text names the template, so a change to a column's name, type, default or
  // not-null mark, to a trigger's definition or to an index's name leads to a new file.
  std::string assinatura;
  for (const auto& t : db::SchemaTables()) {
    assinatura += t.name;
    for (const auto& c : t.columns) assinatura += c.name + c.type + (c.notNull ? "!" : "") + c.defaultSql;
  }
  for (const auto& i : db::SchemaIndexes()) assinatura += i.name;
  for (const auto& tr : db::SchemaTriggers()) assinatura += tr.definition;
  fs::path dir = fs::path(BinaryPath("test-templates"));
  fs::create_directories(dir);
  fs::path modelo = dir / ("BASE-" + std::to_string(std::hash<std::string>{}(assinatura)) + ".FDB");
  int fd = ::open((dir / "lock").c_str(), O_CREAT | O_RDWR, 0600);
  ::flock(fd, LOCK_EX);
  // Checked with the lock held: a process that waited for it finds the finished template and skips
  // the creation.
  if (!fs::exists(modelo)) {
    fs::path pasta = fs::path(NewTempDir("modelo"));
    {
      db::Connection c("modelo");
      c.Params().database = (pasta / "BASE.FDB").string();
      c.Params().createIfMissing = true;
      c.Connect();
      db::UpdateDB(c);
      CriarTabelasFaltantes(c);
    }
    // The rename within one directory puts the template in place whole, so an interrupted copy
    // leaves a .tmp that the next run overwrites, not a partial template that passes the check
    // above.
    fs::copy_file(pasta / "BASE.FDB", modelo.string() + ".tmp", fs::copy_options::overwrite_existing);
    fs::rename(modelo.string() + ".tmp", modelo);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return modelo.string();
}

}  // namespace

void EngineTest::SetUpTestSuite() {
  sandbox = new SandboxProcess();
  // This hook runs for each suite in the process. The server is new each time, but the database is
  // copied once, because the data module keeps using it.
  static bool criado = false;
  if (!criado) {
    fs::path destino = fs::path(core::PegarDiretorioAplicacao()) / "database" / "BASE.FDB";
    fs::create_directories(destino.parent_path());
    fs::copy_file(ModeloBanco(), destino, fs::copy_options::overwrite_existing);
    fs::permissions(destino, fs::perms::owner_read | fs::perms::owner_write);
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
  // The company and its users only: each test brings the rows it downloads.
  sandbox->Request("POST", "/_control/reset", R"({"amostra":"minima"})");
  sync::SetTempoLimiteSincronizacao(5000);
  sync::SetRegistroExcecao([this](const std::string& m, const std::string& tag, const std::string&) {
    logados.emplace_back(tag, m);
  });
  kv::test::ApagarLoginsCache();
  engine = std::make_unique<sync::TSincronizacao>("P");
  sync::TUsuarioReautenticacao u;
  // The password is read at each call, so a test that changes senhaUsuario changes what the next
  // re-login sends.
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
  // The engine goes first, while the log callback can still record. The callback holds a pointer
  // to this fixture, so it must be gone before the object is.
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
  // The loop follows the table's columns, so a key in valores that is no column is ignored without
  // an error. A JSON null or boolean leaves v as built by default, and a column neither given nor
  // required is left out of the statement.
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

void EngineTest::EntrarNaEmpresa(const std::vector<std::string>& tabelas, std::initializer_list<int> empresas) {
  ASSERT_TRUE(Login());
  engine->SetEmpresaIdpk("1");
  Limpar(tabelas);
  for (int e : empresas)
    if (Count("select count(*) from empresa where emp_idpk = " + std::to_string(e)) == 0) Inserir("empresa", {{"emp_idpk", e}});
}

void EngineTest::Nfce(long long id, const std::string& venda, int numero, double total, Json extra) {
  Json v = {{"nof_idpk", id}, {"nof_empresa_idpk", 1}, {"nof_origem", 1}, {"nof_origem_id", venda}, {"nof_serie", 1},
            {"nof_numero", numero}, {"nof_status", 3}, {"nof_total_nota", total}, {"sincronizacao", 1},
            {"recebimento", "N"}, {"nof_idempotente", "NF" + std::to_string(numero)}};
  for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
  Inserir("nfce", v);
  // The child keys come from the note's: note -20 gets item -201 and payment -202, so notes with
  // different ids do not collide.
  Inserir("nfce_item", {{"nfi_idpk", id * 10 - 1}, {"nfi_nfce_idpk", id}, {"nfi_item", 1}, {"nfi_quantidade", 1.0}});
  Inserir("nfce_forma_pagamento", {{"nfp_idpk", id * 10 - 2}, {"nfp_nfce_idpk", id}, {"nfp_classificacao", 1},
                                   {"nfp_forma_pagamento_valor", total}, {"nfp_forma_pagamento_valor_recebido", total}});
}

void ApagarLoginsCache() {
  std::error_code ec;
  // Removing the folder takes the files of both environments. The old "logins" folder goes too,
  // since a login left there would be moved back and used.
  fs::remove_all(fs::path(sync::CaminhoLoginCache(kOperador, "P")).parent_path(), ec);
  fs::remove_all(fs::path(core::PegarDiretorioAplicacao()) / "logins", ec);
}

}  // namespace kv::test
