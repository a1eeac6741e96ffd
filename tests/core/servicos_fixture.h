// A fresh local database (full schema) per test under the process's scratch folder, opened by the
// process-wide data module, with an application object so that workers can hand steps to the main
// thread. The process-wide company, user and settings start empty.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "core/classe_banner.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/db/catalogue.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "support/test_env.h"

namespace kv::test {

inline QCoreApplication& TestApp() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

class ServicosDb : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    core::DM().SetDataFolder(NewTempDir("dados"));
    core::DM().CreateDB();
    CreateMissingTables();
  }

  // The tables these tests use, when the database does not have them yet (keys only; no foreign keys
  // or indexes).
  void CreateMissingTables() {
    static const char* const kTables[] = {
        "erro", "empresa", "cidade", "config", "usuario", "usuario_logado", "usuario_empresa", "usuario_tipo_permissao",
        "sistema_integrado_parametro", "sequencia_fiscal", "nfce", "empresa_impressao", "personalizacao",
        "financeiro_banco_pos", "financeiro_conta_banco", "financeiro_conta"};
    for (const char* name : kTables) {
      const db::TableDef* def = db::FindTable(name);
      if (!def || db::TableExists(core::DM().conexaoEscrita, name)) continue;
      const db::TableDef& t = *def;
      std::string ddl = "create table " + t.name + " (";
      for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const auto& c = t.columns[i];
        ddl += (i ? ", " : "") + c.name + " " + c.type;
        if (!c.defaultSql.empty()) ddl += " default " + c.defaultSql;
        if (c.notNull) ddl += " not null";
      }
      if (!t.primaryKey.empty()) {
        ddl += ", primary key (";
        for (std::size_t i = 0; i < t.primaryKey.size(); ++i) ddl += (i ? ", " : "") + t.primaryKey[i];
        ddl += ")";
      }
      Exec(ddl + ")");
    }
  }
  void TearDown() override { core::TMyThread::Aguardar(10000); }

  void Exec(const std::string& sql) {
    auto q = core::CriarQuery(&core::DM().conexaoEscrita, nullptr, "");
    q->ExecSQL(sql);
  }
  std::string Scalar(const std::string& sql) {
    auto q = core::CriarQuery(&core::DM().conexaoLeitura, nullptr, "");
    q->Open(sql);
    return q->Eof() ? std::string("<none>") : q->Fields(0).AsString();
  }
  int Count(const std::string& table) { return std::stoi(Scalar("select count(*) from " + table)); }
};

}  // namespace kv::test
