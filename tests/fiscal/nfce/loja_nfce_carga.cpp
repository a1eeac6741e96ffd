/*
 * Fills the local database from a JSON shop and then makes one user, one device and company 1
 * current. CarregarLoja walks a fixed table list and hands the tables present in the JSON to
 * CarregarTabela, which builds its inserts from the schema's column list. AbrirLoja loads the
 * company from the stored rows, so it runs after CarregarLoja. Both need the process-wide data
 * module to be open.
 */
#include "loja_nfce_carga.h"

#include <QDate>
#include <QDateTime>
#include <vector>

#include "core/arquivos.h"
#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/dispositivo_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "fiscal/nfce/dm_fiscal.h"

namespace kv::nfce::test {

using Json = nlohmann::ordered_json;

namespace {

// The order is the insert order, with pais before cidade before empresa and regra_fiscal before
// its tax tables. A table of the JSON that is not named here is not loaded.
const char* const kTabelas[] = {
    "pais", "cidade", "empresa", "produto_unidade", "produto", "regra_fiscal", "regra_fiscal_icms", "regra_fiscal_pis",
    "regra_fiscal_cofins", "regra_fiscal_informacoes", "regra_fiscal_is", "regra_fiscal_ibscbs", "ibpt_atualizacao",
    "ibpt", "fiscal_tabela_preco", "fiscal_tabela_preco_produto", "forma_pagamento", "financeiro_conta",
    "financeiro_banco_pos", "pessoa", "cliente", "endereco", "email", "telefone", "sequencia_fiscal",
    "sistema_integrado_parametro", "usuario", "usuario_empresa"};

kv::db::Value Valor(const kv::db::ColumnDef& c, const Json& v) {
  if (v.is_null()) return {};
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return static_cast<long long>(v.get<long long>());
  if (v.is_number()) return v.get<double>();
  // Arrays and objects are stored as their JSON text.
  if (!v.is_string()) return v.dump();
  const std::string s = v.get<std::string>();
  if (c.type == "DATE" && !s.empty()) return QDate::fromString(QString::fromStdString(s.substr(0, 10)), "dd/MM/yyyy");
  if (c.type == "TIMESTAMP" && !s.empty()) {
    QDateTime d = QDateTime::fromString(QString::fromStdString(s), "dd/MM/yyyy HH:mm:ss");
    // A timestamp without a time, such as "12/12/2026", fails the first parse and becomes midnight
    // of that day.
    if (!d.isValid()) d = QDateTime(QDate::fromString(QString::fromStdString(s.substr(0, 10)), "dd/MM/yyyy"), QTime(0, 0));
    return d;
  }
  return s;
}

void CarregarTabela(const std::string& tabela, const Json& linhas) {
  const kv::db::TableDef* def = kv::db::FindTable(tabela);
  if (!def) return;
  auto& dm = kv::core::DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    for (const Json& linha : linhas) {
      std::string cols, vals;
      std::vector<std::pair<std::string, kv::db::Value>> params;
      for (const auto& c : def->columns) {
        // A column absent from the row stays out of the insert, so the database applies its
        // default, while a JSON null is bound as an empty value.
        if (!linha.contains(c.name)) continue;
        cols += (cols.empty() ? "" : ", ") + c.name;
        vals += (vals.empty() ? ":" : ", :") + c.name;
        params.emplace_back(c.name, Valor(c, linha[c.name]));
      }
      kv::db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
      q.SetSQL("insert into " + tabela + " (" + cols + ") values (" + vals + ")");
      for (auto& [n, v] : params) q.ParamByName(n).SetValue(v);
      q.ExecSQL();
    }
  });
}

}  // namespace

void CarregarLoja(const Json& loja) {
  for (const char* t : kTabelas)
    if (loja.contains(t)) CarregarTabela(t, loja[t]);
}

void AbrirLoja(const std::string& pasta) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.ExecSQL(
      "insert into usuario_logado (usuario_idpk, nome, email, senha, empresa_aberta_idpk, aberto) values (101, "
      "'Operadora Ana', 'operador@mercadoexemplo.com.br', 'x', 1, 1)");
  const std::string login = pasta + "/login.json";
  kv::core::SalvarArquivoTexto(login, R"({"usuario_empresa":[{"use_empresa_idpk":1,"dispositivo":{"dis_idpk":1}}]})");
  kv::core::DefinirArquivoLoginCache(login);
  kv::core::Usuario().PreencherDadosUsuarioAberto();
  // The hook is set before the company load below, so that the load can configure the fiscal
  // module through it.
  kv::core::Empresa().AlterarGanchos([](kv::core::TEmpresaGanchos& g) {
    g.PreencherDadosNfce = [](const std::string& id) { kv::nfce::DmFiscal().PreencherDadosNfce(id); };
  });
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  kv::core::TMyThread::Aguardar(10000);
}

}  // namespace kv::nfce::test
