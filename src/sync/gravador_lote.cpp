#include "sync/gravador_lote.h"

#include <QString>

#include <algorithm>
#include <optional>

#include "core/dataset_json.h"
#include "core/db/catalogue.h"
#include "core/db/db_error.h"
#include "core/formato_br.h"
#include "core/resource_json.h"

namespace kv::sync {

namespace {

std::string Minusculas(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a literal default as the catalogue writes it ("DEFAULT 0", "DEFAULT 'S'"); nothing
// for expressions such as CURRENT_TIMESTAMP.
std::optional<db::Value> ValorPadrao(std::string fonte) {
  auto b = fonte.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  fonte = fonte.substr(b);
  if (Minusculas(fonte.substr(0, 7)) == "default") fonte = fonte.substr(7);
  b = fonte.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  fonte = fonte.substr(b, fonte.find_last_not_of(" \t\r\n") - b + 1);
  if (fonte.size() >= 2 && fonte.front() == '\'' && fonte.back() == '\'') return db::Value(fonte.substr(1, fonte.size() - 2));
  long long n = 0;
  if (core::TryStrToInt64(fonte, n)) return db::Value(n);
  try {
    size_t usado = 0;
    double d = std::stod(fonte, &usado);
    if (usado == fonte.size()) return db::Value(d);
  } catch (...) {
  }
  return std::nullopt;
}

// A figure column (a price, a quantity, a flag): numeric with a literal default or NOT NULL. No value
// sent for one is no figure, where no value for an optional reference (nullable, no default) means "none".
bool NumericoObrigatorio(const db::CatalogueColumn& c) {
  // Firebird's SMALLINT, INTEGER, FLOAT, BIGINT/DECIMAL, DOUBLE and INT128.
  static const int kNumericos[] = {7, 8, 10, 16, 27, 26};
  if (std::find(std::begin(kNumericos), std::end(kNumericos), c.type) == std::end(kNumericos)) return false;
  return c.notNull || ValorPadrao(c.defaultSource).has_value();
}

bool Branco(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::unordered_set<std::string> ColunasNumericasObrigatorias(db::Connection& conexao, const std::string& tabela) {
  std::unordered_set<std::string> r;
  for (const auto& c : db::TableColumns(conexao, QString::fromStdString(tabela).toUpper().toStdString()))
    if (NumericoObrigatorio(c)) r.insert(Minusculas(c.name));
  return r;
}

std::string NumeroAusente(const nlohmann::ordered_json& registro, const std::unordered_set<std::string>& colunas,
                          bool vazioEhNulo) {
  if (!registro.is_object()) return {};
  for (auto it = registro.begin(); it != registro.end(); ++it) {
    const auto& v = it.value();
    const bool ausente = v.is_null() || (!vazioEhNulo && v.is_string() && Branco(v.get_ref<const std::string&>()));
    if (ausente && colunas.count(Minusculas(it.key())))
      return it.key() + " = " + (v.is_null() ? std::string("null") : v.get<std::string>());
  }
  return {};
}

TGravadorLote::TGravadorLote(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                             const std::string& chave)
    : FQuery(conexao, transacao), FTabela(tabela) {
  core::MontarUpdateOrInsert(&FQuery, tabela, chave);
  FNumerosObrigatorios = ColunasNumericasObrigatorias(conexao, tabela);
  for (const auto& c : db::TableColumns(conexao, QString::fromStdString(tabela).toUpper().toStdString())) {
    if (!c.notNull || c.defaultSource.empty()) continue;
    auto v = ValorPadrao(c.defaultSource);
    if (!v) continue;
    auto& params = FQuery.Params();
    for (size_t i = 0; i < params.size(); ++i)
      if (Minusculas(params[i].Name()) == Minusculas(c.name)) FPadroes.push_back({Minusculas(c.name), i, *v});
  }
}

void TGravadorLote::Reservar(int linhas) {
  if (linhas > FQuery.ArraySize()) FQuery.SetArraySize(linhas);
}

void TGravadorLote::Adicionar(const nlohmann::ordered_json& registro, bool textoVazio) {
  // A figure sent as null or "" went in as null (read as 0,00) or as the column's default 0, with no
  // word of it: it is refused with its record like any other value that is no number.
  std::string recusado = NumeroAusente(registro, FNumerosObrigatorios);
  if (!recusado.empty()) throw db::DbError("Valor numérico inválido em " + FTabela + ": " + recusado);
  core::PreencherParametrosComJson(&FQuery, &registro, FLinhas, &FMapa, &recusado);
  // A number the server sent in a form that cannot be stored as it is refuses its record, as a
  // database refusal does, rather than going in as 0.
  if (!recusado.empty()) throw db::DbError("Valor numérico inválido em " + FTabela + ": " + recusado);
  if (textoVazio && registro.is_object())
    for (auto it = registro.begin(); it != registro.end(); ++it) {
      if (!it.value().is_string() || !it.value().get_ref<const std::string&>().empty()) continue;
      for (auto& p : FQuery.Params())
        if ((p.DataType == db::FieldKind::String || p.DataType == db::FieldKind::Unknown) &&
            Minusculas(p.Name()) == Minusculas(it.key()))
          p.SetValue(FLinhas, db::Value(std::string()));
    }
  for (const auto& padrao : FPadroes) {
    if (registro.contains(padrao.coluna) && !registro[padrao.coluna].is_null()) continue;
    FQuery.Params()[padrao.indice].SetValue(FLinhas, padrao.valor);
  }
  ++FLinhas;
}

void TGravadorLote::Executar() {
  if (FLinhas == 0) return;
  const int n = FLinhas;
  FLinhas = 0;
  // Not one call for the whole page: the embedded Firebird 3 has no batch interface, and an EXECUTE BLOCK
  // holding a page of 2000 rows passes its 64 KB limits for statement text and parameters. The rows run
  // one by one on the statement prepared once, inside the page's one transaction.
  FQuery.Execute(n);
}

TChavesGuardadas::TChavesGuardadas(db::Connection& conexao, db::Transaction* transacao, const std::string& tabela,
                                   const std::string& chave)
    : FQuery(conexao, transacao), FFaixa(conexao, transacao) {
  std::string sql = "select " + chave + " from " + tabela + " where " + chave + " in (";
  for (int i = 0; i < kPorLeitura; ++i) sql += (i ? ", :k" : ":k") + std::to_string(i);
  FQuery.SetSQL(sql + ")");
  FFaixa.SetSQL("select " + chave + " from " + tabela + " where " + chave + " between :de and :ate");
}

std::unordered_set<std::string> TChavesGuardadas::Ler(const std::vector<db::Value>& chaves) {
  std::unordered_set<std::string> guardadas;
  if (chaves.empty()) return guardadas;
  bool inteiras = true;
  int64_t menor = 0, maior = 0;
  for (size_t i = 0; i < chaves.size() && inteiras; ++i) {
    inteiras = chaves[i].GetKind() == db::Value::Kind::Integer;
    const int64_t k = chaves[i].AsInt64();
    menor = i ? std::min(menor, k) : k;
    maior = i ? std::max(maior, k) : k;
  }
  if (inteiras && static_cast<double>(maior) - static_cast<double>(menor) < 4.0 * static_cast<double>(chaves.size())) {
    FFaixa.ParamByName("de").SetValue(db::Value(static_cast<long long>(menor)));
    FFaixa.ParamByName("ate").SetValue(db::Value(static_cast<long long>(maior)));
    FFaixa.Open();
    for (int linha = 0; linha < FFaixa.RecordCount(); ++linha) guardadas.insert(FFaixa.Row(linha)[0].AsString());
    FFaixa.Close();
    return guardadas;
  }
  auto& params = FQuery.Params();
  for (size_t inicio = 0; inicio < chaves.size(); inicio += kPorLeitura) {
    for (size_t i = 0; i < static_cast<size_t>(kPorLeitura); ++i)
      params[i].SetValue(chaves[std::min(inicio + i, chaves.size() - 1)]);
    FQuery.Open();
    for (int linha = 0; linha < FQuery.RecordCount(); ++linha) guardadas.insert(FQuery.Row(linha)[0].AsString());
    FQuery.Close();
  }
  return guardadas;
}

bool ChaveNaoZero(const nlohmann::ordered_json& registro, const std::string& chave) {
  return registro.is_object() && core::PegarJsonInt64(registro, chave) != 0;
}

bool ChaveNumericaNaoZero(const nlohmann::ordered_json& registro, const std::string& chave, const std::string& tabela) {
  if (ChaveNaoZero(registro, chave)) return true;
  if (!registro.is_object()) return false;
  const auto v = registro.find(chave);
  if (v == registro.end() || v->is_null() || v->is_number() || v->is_boolean()) return false;
  long long zero = 0;
  if (v->is_string() && core::TryStrToInt64(v->get_ref<const std::string&>(), zero)) return false;
  // A key that is no number would drop the record unseen: it is refused, logged and the run left incomplete.
  throw db::DbError("Chave não numérica em " + tabela + ": " + chave + " = " +
                    (v->is_string() ? v->get<std::string>() : v->dump()));
}

bool ChaveNaoVazia(const nlohmann::ordered_json& registro, const std::string& chave) {
  if (!registro.is_object()) return false;
  std::string texto;
  return core::TentarPegarJsonTexto(registro, chave, texto) && !texto.empty();
}

}  // namespace kv::sync
