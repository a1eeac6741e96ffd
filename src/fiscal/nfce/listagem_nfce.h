// The NFC-e list of the open company, without its screen: the filter (issue-date range, status,
// seller, synchronisation state) and its saved file, one page of rows, and the totals per status.
//
// Invariants:
// - The filter is kept as choices (list indexes, the seller's id, the dates), never as SQL text; its
//   conditions are built from those choices each time, every value bound. A saved file that holds
//   anything else (SQL, out-of-range indexes, a seller id that is not a number) changes nothing beyond
//   the choices it validly names.
// - A user whose NFC-e right is partial sees only his own NFC-e and those without a user, in the page
//   and in the totals alike.
// - The totals follow the date range, the seller and the synchronisation state, but not the status:
//   each box counts its own status. Total counts every status. Under no filter but the period (the
//   list's opening) they are the figures kept per issue day with every NFC-e written, equal to the
//   sums over the NFC-e, and the period's NFC-e are not read.
// - Pages come newest first (waiting-to-send first, then sent, then those of no known upload state,
//   none the program writes), a stable order, so paging never repeats a row; a page reads about the
//   rows it shows, whatever the years.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/resource_json.h"
#include "sale/contexto_venda.h"

namespace kv::nfce {

constexpr int kPaginaNfce = 30;

// Names of the status codes 1..6 in the filter and the totals ("Aguardando", ...), index 0 "Todas".
const QStringList& NomesStatusNfce();
// Text of the card's tag for a status ("EMITIDA"); other codes "FINALIZADA".
QString TagStatusNfce(int status);

struct TVendedorFiltro {
  QString Idpk, Nome;
};

// A condition with its bound values, ready to be appended after a "where" clause.
struct TCondicaoNfce {
  std::string Sql;  // " and (...)" pieces, or empty
  std::vector<std::pair<std::string, db::Value>> Params;
  void E(const std::string& sql) { Sql += " and " + sql; }
};

struct TFiltroNfce {
  int Status = 0;         // 0 all, 1..6 the status code
  int Sincronizacao = 0;  // 0 all, 1 "Sincronizada", 2 "Pendente", 3 "Com Erro"
  QString VendedorIdpk, VendedorNome;  // empty: every seller
  QDate De, Ate;

  static const QStringList& NomesSincronizacao();
  // The month up to `hoje`: De one month before, Ate today.
  void PeriodoPadrao(const QDate& hoje);
  // Any condition in force, the dates included (set as soon as the panel exists).
  bool Filtrando() const {
    return De.isValid() || Ate.isValid() || Status != 0 || Sincronizacao != 0 || !VendedorIdpk.isEmpty();
  }

  // The conditions of the page (with the status) or of the totals (without it).
  TCondicaoNfce Condicao(bool comStatus) const;

  // The saved file's object: "where" and "order_by" are written for reading only (never read back),
  // "cbbStatus", "cbbSincronizacao" and "cbbVendedor" ({"usu_idpk", "usu_nome"} or null).
  core::Json ParaJson() const;
  // The choices a saved object names, checked against `vendedores`; the dates are not saved and stay.
  void LerJson(const core::Json& j, const std::vector<TVendedorFiltro>& vendedores);
};

// The logged user as the list needs him.
struct TSessaoListagemNfce {
  QString EmpresaIdpk, UsuarioIdpk;
  bool SomenteProprias = false;  // the NFC-e right is partial
};

// One row of the list.
struct TDadosNfce {
  QString NfceIdpk, VendaIdpk, LinkNfce;
  bool NfceRecebimento = false;
  QDate Data;
  QString Hora, NumeroNfce, SerieNfce;
  double Valor = 0;
  QString Destinatario;
  bool Pendente = false;
  bool Adiante = false;  // a state of 1 or above: listed before the sent ones
  QString ErroSincronizacao;
  int Status = 0;

  QString TextoNumero() const;  // 7 characters: "0000123"; a longer number cut to its first 7
  QString TextoSerie() const;   // 3 characters: "001"
  bool SemDestinatario() const { return Destinatario == QStringLiteral("Consumidor não informado"); }
};

struct TTotalizadorNfce {
  int Quantidade = 0;
  double Valor = 0;
};
// Index 0 Total, 1..6 the status codes.
using TTotalizadoresNfce = std::array<TTotalizadorNfce, 7>;

// A list's opening: its page, and its boxes when they were asked for.
struct TAberturaNfce {
  std::vector<TDadosNfce> Pagina;
  TTotalizadoresNfce Totais{};
};

class TListagemNfce {
 public:
  TListagemNfce(sale::ContextoVenda& ctx, TSessaoListagemNfce sessao) : ctx_(ctx), sessao_(std::move(sessao)) {}

  // The sellers of the open company, by name.
  std::vector<TVendedorFiltro> Vendedores();
  // One page: `busca` (trimmed) a whole number other than 0 finds that number; other text, as typed, the
  // recipient's company or trade name (pattern "%" + text + "%", without case or accents).
  std::vector<TDadosNfce> BuscarPaginaNfce(const TFiltroNfce& filtro, int pular, int quantidade, const QString& busca);
  // Every box: from the figures kept per issue day when only the period narrows the list, else in one
  // grouped query over the period's NFC-e.
  TTotalizadoresNfce ListarTotalizadores(const TFiltroNfce& filtro);
  // The page and, with `totais`, the boxes, read in one transaction.
  TAberturaNfce AbrirNfce(const TFiltroNfce& filtro, int pular, int quantidade, const QString& busca, bool totais);

  // When set, receives the plan of each statement run.
  std::vector<std::string>* Planos = nullptr;

 private:
  TCondicaoNfce Base(const TFiltroNfce& filtro, bool comStatus) const;
  TTotalizadoresNfce TotaisDosDias(const TFiltroNfce& filtro);
  sale::ContextoVenda& ctx_;
  TSessaoListagemNfce sessao_;
};

}  // namespace kv::nfce
