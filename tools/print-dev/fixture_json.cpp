/*
 * Fills a database from a JSON object and builds the context the print layouts read.
 * CarregarFixture turns table rows into parameterised inserts inside one transaction, passing each
 * value through Valor to choose its database type. ContextoDaFixture takes the reserved member
 * "_contexto", which the loading skips, and lays its values over the context it is given.
 * LerFixture comes first and sees to it that both receive a JSON object.
 */
#include "fixture_json.h"

#include <QRegularExpression>
#include <QTime>
#include <fstream>
#include <stdexcept>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/db/transaction.h"

namespace kv::printdev {

using Json = nlohmann::ordered_json;

namespace {

// Booleans become the texts "S" and "N". Whole numbers are tested before other numbers, so 5 is
// bound as an integer and 5.5 as a double.
kv::db::Value Valor(const Json& v) {
  if (v.is_null()) return kv::db::Value();
  if (v.is_boolean()) return kv::db::Value(v.get<bool>() ? "S" : "N");
  if (v.is_number_integer()) return kv::db::Value(static_cast<long long>(v.get<long long>()));
  if (v.is_number()) return kv::db::Value(v.get<double>());
  if (v.is_string()) {
    // A time of day goes as a time; other texts (dates among them) as they stand.
    const QString t = QString::fromStdString(v.get<std::string>());
    if (QRegularExpression(QStringLiteral("^\\d{2}:\\d{2}(:\\d{2})?$")).match(t).hasMatch())
      return kv::db::Value(QTime::fromString(t, t.size() == 5 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss")));
    return kv::db::Value(v.get<std::string>());
  }
  // An array or object is stored as its JSON text.
  return kv::db::Value(v.dump());
}

// Table and column names are joined into the SQL text, where a parameter cannot stand, so letters,
// digits and underscores alone pass.
bool NomeValido(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

std::string Texto(const Json& o, const char* k) {
  auto it = o.find(k);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json LerFixture(const std::string& arquivo) {
  std::ifstream f(arquivo);
  if (!f) throw std::runtime_error("Arquivo de dados não encontrado: " + arquivo);
  // With exceptions off, bad JSON comes back as a discarded value and shares the message of a
  // non-object.
  Json j = Json::parse(f, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error("O arquivo de dados não é um objeto JSON: " + arquivo);
  return j;
}

void CarregarFixture(kv::db::Connection& conexao, const Json& fixture) {
  kv::db::Transaction t(conexao);
  t.StartTransaction();
  try {
    for (const auto& [tabela, linhas] : fixture.items()) {
      if (tabela.empty() || tabela[0] == '_') continue;
      if (!NomeValido(tabela) || !linhas.is_array()) throw std::runtime_error("Tabela inválida: " + tabela);
      for (const auto& linha : linhas) {
        if (!linha.is_object() || linha.empty()) continue;
        std::string cols, params;
        int i = 0;
        for (const auto& [col, v] : linha.items()) {
          if (!NomeValido(col)) throw std::runtime_error("Coluna inválida: " + col);
          cols += (i ? ", " : "") + col;
          params += (i ? ", :p" : ":p") + std::to_string(i);
          ++i;
        }
        kv::db::Query q(conexao, &t);
        // A row {"a": 1, "b": 2} of table t gives: insert into t (a, b) values (:p0, :p1).
        q.SetSQL("insert into " + tabela + " (" + cols + ") values (" + params + ")");
        i = 0;
        // The second pass walks the columns in the same order, so each number meets its own
        // column.
        for (const auto& [col, v] : linha.items()) q.ParamByName("p" + std::to_string(i++)).SetValue(Valor(v));
        q.ExecSQL();
      }
    }
    t.Commit();
  } catch (...) {
    // One bad row undoes the whole load, and the caller still gets the error.
    t.Rollback();
    throw;
  }
}

kv::printing::TContextoImpressao ContextoDaFixture(const Json& fixture, kv::printing::TContextoImpressao c) {
  auto it = fixture.find("_contexto");
  if (it == fixture.end() || !it->is_object()) return c;
  const Json& x = *it;
  // Members left out keep the value of the context passed in.
  if (x.contains("empresa") && x["empresa"].is_object()) c.EmpresaImpressao = x["empresa"];
  if (x.contains("dados_empresa") && x["dados_empresa"].is_object()) {
    const Json& d = x["dados_empresa"];
    // Once dados_empresa is present, all the fields listed here are replaced, and those it lacks
    // become empty.
    auto& e = c.DadosEmpresa;
    e.RazaoSocial = Texto(d, "RazaoSocial");
    e.Endereco = Texto(d, "Endereco");
    e.Numero = Texto(d, "Numero");
    e.Complemento = Texto(d, "Complemento");
    e.Bairro = Texto(d, "Bairro");
    e.Cidade = Texto(d, "Cidade");
    e.Uf = Texto(d, "Uf");
    e.Telefone = Texto(d, "Telefone");
    e.Email = Texto(d, "Email");
    e.Cnpj = Texto(d, "Cnpj");
    e.Ie = Texto(d, "Ie");
    e.LogotipoFoto = Texto(d, "LogotipoFoto");
  }
  if (x.contains("operador")) c.Operador = Texto(x, "operador");
  if (x.contains("agora"))
    c.Agora = QDateTime::fromString(QString::fromStdString(Texto(x, "agora")), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  if (x.contains("imprimir_logo")) c.ImprimirLogo = Texto(x, "imprimir_logo") == "S";
  if (x.contains("empresa_idpk")) c.EmpresaIdpk = Texto(x, "empresa_idpk");
  if (x.contains("usuario_idpk")) c.UsuarioIdpk = Texto(x, "usuario_idpk");
  if (x.contains("gerencial")) c.GerencialParcial = Texto(x, "gerencial") == "parcial";
  return c;
}

}  // namespace kv::printdev
