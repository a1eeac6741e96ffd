// What every paged back-office list shares, apart from its screen: statement fragments with their
// bound values, the page clause, the search helpers, the saved filter as control values, the chip
// texts and the listing version that drops stale pages.
//
// Invariants:
// - A condition carries its values as bound parameters; the statement text only ever holds the
//   program's own fragments (column names, operators, parameter names).
// - A saved filter holds the control values (indexes, ids and names) and, as a record, the conditions'
//   text ("where", "order_by"); the conditions are built again from the values every time, never read
//   from the file. A file that is missing, not JSON or not an object reads as no values.
// - A search pattern matches the typed text literally: "%", "_" and "\" typed are escaped.
// - A number beyond what a column holds is no number: the search finds nothing by it rather
//   than failing in the engine.
// - A page is taken for the listing that asked for it only while that listing is the newest one and
//   the screen is active.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db/query.h"
#include "core/db/texto_busca.h"
#include "core/db/value.h"

namespace kv::backoffice {

// A statement fragment with its bound values.
struct TCondicaoSql {
  std::string sql;
  std::vector<std::pair<std::string, db::Value>> parametros;

  bool Vazia() const { return sql.empty(); }
  // Adds `parte` to this one joined by `separador` (nothing when `parte` is empty).
  TCondicaoSql& Juntar(const TCondicaoSql& parte, const char* separador = " and ");
  // Adds one condition with its values, joined by " and ".
  TCondicaoSql& E(const std::string& condicao, std::vector<std::pair<std::string, db::Value>> valores = {});
  // " and (" + sql + ")" when not empty, else "".
  std::string ComoE() const;
};

// The text of `c` with each named value written in as an SQL literal (text quoted, its apostrophes
// doubled; dates 'yyyy-mm-dd'): what a saved filter file records as its "where" text.
std::string TextoCondicao(const TCondicaoSql& c);

// Binds every value of `c` on `q` (whose text must name them).
void VincularCondicao(db::Query& q, const TCondicaoSql& c);

// "SELECT FIRST n SKIP m" and a line break; negative numbers count as 0.
std::string SqlPagina(int pular, int quantidade);

// The search text as a positive whole number (blanks around it dropped, leading zeros too), when it is
// only digits and fits `maximo`; otherwise none. "0", "abc", "1,5" and 50 digits are no number.
std::optional<long long> NumeroBusca(const QString& texto, long long maximo = 2147483647LL);
// The same text as the digits a text column holds ("007" → "7"); empty when it is no number.
QString NumeroBuscaTexto(const QString& texto);

// A text id or number as a bound value: its whole number, 0 (which names no row) when it is none.
long long InteiroOuZero(const QString& texto);

// The LIKE pattern of a search text: accents dropped, lower case, wrapped in "%"; a typed "%" or "_"
// is a wildcard, a typed "\" is escaped (the statement says escape '\').
QString PadraoLike(const QString& texto);
// "(lower(<col> collate ...) like :p escape '\' or ...)" over `colunas`, matching `texto` anywhere
// without regard to case or accents; `parametro` names the bound pattern. Empty for an empty text.
// `largura`: the widest of the columns; a longer text is cut to it (it could be found in none of them).
TCondicaoSql CondicaoBuscaTexto(const std::vector<std::string>& colunas, const QString& texto, const std::string& parametro,
                                int largura);

// A saved filter: the controls' values as one JSON object.
using JsonValores = nlohmann::ordered_json;

// Writes the values to `arquivo` (folder made when missing; every character outside printable ASCII
// as a \u escape). False when it could not be written.
bool SalvarValoresFiltro(const QString& arquivo, const JsonValores& valores);
// The saved values, or an empty object when the file is missing, is not JSON or holds no object.
JsonValores CarregarValoresFiltro(const QString& arquivo);
// The saved object, or nothing when the file is missing, unreadable, not JSON or holds no object: a file
// that is just "{}" is a saved filter (every number in it reads as 0), not an absent one.
std::optional<JsonValores> LerArquivoFiltro(const QString& arquivo);
// A combo index stored under `chave`: `padrao` when missing, not a whole number or outside 0..maximo.
int LerIndice(const JsonValores& j, const char* chave, int maximo, int padrao = 0);
// A text stored under `chave` (or under j[chave][sub]); numbers read as their digits; else empty.
QString LerTexto(const JsonValores& j, const char* chave, const char* sub = nullptr);

// Stores a chosen seller as {"usu_idpk" (a number when it is one), "usu_nome"} under "cbbVendedor";
// nothing for no seller.
void GravarVendedor(JsonValores& j, const QString& id, const QString& nome);

// A chip's text for a name: 16 characters or more are cut to the first 15 and "...".
QString TextoChipNome(const QString& nome);

// The listing version of a paged list: every new listing and every exit raises it, and a page is
// taken only for the current version while the list is active. It counts the rows shown (the SKIP
// of the next page) and knows when the last page came.
class TPaginacao {
 public:
  explicit TPaginacao(int tamanho = 30) : FTamanho(tamanho) {}
  // A new listing: returns its version; `limpar` starts again from the first row.
  int Iniciar(bool limpar);
  void Entrar() { FAtivo = true; }
  void Sair() { FAtivo = false; ++FVersao; }
  bool Atual(int versao) const { return FAtivo && versao == FVersao; }
  // A page of `linhas` rows arrived for `versao`: counted when current. True when it was taken.
  bool Recebida(int versao, int linhas);
  int Mostrados() const { return FMostrados; }
  int Tamanho() const { return FTamanho; }
  bool Ativo() const { return FAtivo; }
  int Versao() const { return FVersao; }
  // The last page came empty (or failed): no further page is asked for. A short page still hooks the
  // next one on its last row.
  bool Fim() const { return FFim; }

 private:
  int FTamanho;
  int FVersao = 0;
  int FMostrados = 0;
  bool FAtivo = false;
  bool FFim = false;
};

}  // namespace kv::backoffice
