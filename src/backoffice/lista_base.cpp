/*
 * Builds the SQL search conditions of a list, reads and saves its filter values as JSON, and
 * counts the rows a paged list has received. A condition carries its text together with its named
 * values, so parts can be joined first and bound at the end by VincularCondicao, after the joined
 * text was set on the query. The JSON readers fall back to a default or an empty text when a key
 * is missing or has another type. Paging hands out a version per start, which tells late answers
 * from current ones.
 */
#include "backoffice/lista_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/formatacao.h"
#include "core/resource_sql.h"
#include "core/db/sql_text.h"

namespace kv::backoffice {

// An empty part adds neither text nor separator, so optional filters can be joined unchecked. No
// parentheses are added here: a part containing "or" must bring its own, or the "and" beside it
// binds tighter.
TCondicaoSql& TCondicaoSql::Juntar(const TCondicaoSql& parte, const char* separador) {
  if (parte.sql.empty()) return *this;
  sql += (sql.empty() ? "" : separador) + parte.sql;
  parametros.insert(parametros.end(), parte.parametros.begin(), parte.parametros.end());
  return *this;
}

TCondicaoSql& TCondicaoSql::E(const std::string& condicao, std::vector<std::pair<std::string, db::Value>> valores) {
  TCondicaoSql c{condicao, std::move(valores)};
  return Juntar(c);
}

std::string TCondicaoSql::ComoE() const { return sql.empty() ? std::string() : " and (" + sql + ")"; }

// Writes the values into the text: "ven_data >= :de" becomes "ven_data >= '2024-03-01'". A name
// without a value stays as typed.
std::string TextoCondicao(const TCondicaoSql& c) {
  const auto literal = [](const db::Value& v) -> std::string {
    switch (v.GetKind()) {
      case db::Value::Kind::Null: return "null";
      case db::Value::Kind::Integer:
      case db::Value::Kind::Float: return v.AsString();
      case db::Value::Kind::Date: return "'" + v.AsDate().toString(Qt::ISODate).toStdString() + "'";
      default: {
        std::string t = v.AsString(), r = "'";
        for (char ch : t) r += ch == '\'' ? std::string("''") : std::string(1, ch);
        return r + "'";
      }
    }
  };
  std::string r;
  const std::string& sql = c.sql;
  for (size_t i = 0; i < sql.size();) {
    // A stretch that is not code is copied whole, so a colon inside it is never taken for a
    // parameter.
    if (const size_t n = db::detail::SkipNonCode(sql, i)) {
      r.append(sql, i, n);
      i += n;
      continue;
    }
    if (sql[i] == ':' && i + 1 < sql.size() && db::detail::IsIdentStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < sql.size() && db::detail::IsIdentChar(sql[j])) ++j;
      const std::string nome = sql.substr(i + 1, j - i - 1);
      const auto it = std::find_if(c.parametros.begin(), c.parametros.end(), [&](const auto& p) { return p.first == nome; });
      r += it != c.parametros.end() ? literal(it->second) : sql.substr(i, j - i);
      i = j;
      continue;
    }
    r += sql[i++];
  }
  return r;
}

void VincularCondicao(db::Query& q, const TCondicaoSql& c) {
  for (const auto& [nome, valor] : c.parametros) q.ParamByName(nome).SetValue(valor);
}

// The skip comes first in the arguments but last in the text: (40, 20) gives FIRST 20 SKIP 40.
// Negative values count as 0.
std::string SqlPagina(int pular, int quantidade) {
  return "SELECT FIRST " + std::to_string(std::max(0, quantidade)) + " SKIP " + std::to_string(std::max(0, pular)) + "\r ";
}

std::optional<long long> NumeroBusca(const QString& texto, long long maximo) {
  const QString t = texto.trimmed();
  // The largest long long has 19 digits; a 19-digit text can still overflow, which `ok` catches
  // below. Zero and signs are refused, while "007" gives 7.
  if (t.isEmpty() || t.size() > 19) return std::nullopt;
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const long long n = t.toLongLong(&ok);
  if (!ok || n <= 0 || n > maximo) return std::nullopt;
  return n;
}

QString NumeroBuscaTexto(const QString& texto) {
  const auto n = NumeroBusca(texto, 9223372036854775807LL);
  return n ? QString::number(*n) : QString();
}

long long InteiroOuZero(const QString& texto) {
  bool ok = false;
  const long long v = texto.trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

QString PadraoLike(const QString& texto) {
  QString p = QString::fromStdString(core::RemoverAcentos(texto.toStdString())).toLower();
  // The statements say escape '\': a typed "\" stays a backslash; "%" and "_" are wildcards as typed.
  p.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return QStringLiteral("%") + p + QStringLiteral("%");
}

// All columns share one parameter, bound once with the same width its placeholder was given. An
// empty text gives an empty condition, which Juntar drops.
TCondicaoSql CondicaoBuscaTexto(const std::vector<std::string>& colunas, const QString& texto, const std::string& parametro,
                                int largura) {
  TCondicaoSql r;
  if (texto.isEmpty() || colunas.empty()) return r;
  std::string sql;
  for (const std::string& c : colunas) {
    if (!sql.empty()) sql += " or ";
    sql += "(lower(" + core::AplicarCollateSemAcento(c) + ") like " + db::ParametroBusca(parametro, largura) + " escape '\\')";
  }
  // The outer parentheses keep the "or" chain whole when other conditions are joined with "and".
  r.sql = "(" + sql + ")";
  r.parametros.emplace_back(parametro, db::Value(PadraoLike(db::TextoBusca(texto, largura))));
  return r;
}

bool SalvarValoresFiltro(const QString& arquivo, const JsonValores& valores) {
  QDir().mkpath(QFileInfo(arquivo).absolutePath());
  const QString temporario = arquivo + QStringLiteral(".tmp");
  QFile out(temporario);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const std::string texto = (valores.is_object() ? valores : JsonValores::object()).dump(-1, ' ', true);
  const bool escrito = out.write(texto.data(), static_cast<qint64>(texto.size())) == static_cast<qint64>(texto.size());
  out.close();
  if (!escrito) {
    QFile::remove(temporario);
    return false;
  }
  // The old file goes only once the new one is whole.
  QFile::remove(arquivo);
  // QFile::rename does not overwrite, so the target must be gone by now.
  return QFile::rename(temporario, arquivo);
}

std::optional<JsonValores> LerArquivoFiltro(const QString& arquivo) {
  QFile in(arquivo);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  // Without exceptions, malformed text comes back as a discarded value and ends as nullopt.
  JsonValores j = JsonValores::parse(in.readAll().toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

JsonValores CarregarValoresFiltro(const QString& arquivo) {
  return LerArquivoFiltro(arquivo).value_or(JsonValores::object());
}

int LerIndice(const JsonValores& j, const char* chave, int maximo, int padrao) {
  if (!j.is_object() || !j.contains(chave) || !j[chave].is_number_integer()) return padrao;
  // The range is checked before narrowing, so a huge number gives the default instead of a wrapped
  // index.
  const long long v = j[chave].get<long long>();
  return v >= 0 && v <= maximo ? static_cast<int>(v) : padrao;
}

QString LerTexto(const JsonValores& j, const char* chave, const char* sub) {
  if (!j.is_object() || !j.contains(chave)) return {};
  const JsonValores* v = &j[chave];
  if (sub) {
    if (!v->is_object() || !v->contains(sub)) return {};
    v = &(*v)[sub];
  }
  if (v->is_string()) return QString::fromStdString(v->get<std::string>());
  // Ids that GravarVendedor stored as numbers come back as text here.
  if (v->is_number_integer()) return QString::number(v->get<long long>());
  return {};
}

void GravarVendedor(JsonValores& j, const QString& id, const QString& nome) {
  // An empty id leaves `j` untouched, including a seller already in it.
  if (id.isEmpty()) return;
  bool ok = false;
  const long long n = id.toLongLong(&ok);
  j["cbbVendedor"] = {{"usu_idpk", ok ? JsonValores(n) : JsonValores(id.toStdString())}, {"usu_nome", nome.toStdString()}};
}

QString TextoChipNome(const QString& nome) { return nome.size() >= 16 ? nome.left(15) + QStringLiteral("...") : nome; }

int TPaginacao::Iniciar(bool limpar) {
  // Pages requested under an earlier version are now stale, even when the rows shown are kept.
  ++FVersao;
  if (limpar) {
    FMostrados = 0;
    FFim = false;
  }
  return FVersao;
}

bool TPaginacao::Recebida(int versao, int linhas) {
  if (!Atual(versao)) return false;
  FMostrados += std::max(0, linhas);
  // Only an empty page marks the end; a short one does not. With 45 rows in pages of 20, the reads
  // bring 20, 20, 5 and then 0.
  FFim = linhas <= 0;
  return true;
}

}  // namespace kv::backoffice
