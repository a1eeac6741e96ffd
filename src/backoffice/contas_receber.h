// The open company's receivables as the receivables list shows them: the page query with its search,
// filter and situation, the five totals, the status tag of a row, and the marks that hand rows to the
// receipt.
//
// Invariants:
// - Every value reaches SQL as a bound parameter; the filter is kept as control values and its
//   conditions are built again from them ("Vencida" and "Vencendo" take today when built).
// - A row's updated value comes from the one calculator (`TContaReceber`): the principal settled
//   from fmo_quitada_valor_bruto, the fine and interest already paid from what the net holds beyond
//   it, fine and interest on the balance. "Recebido" is the net: all that was paid.
// - Renegotiated and deleted rows never appear. A 'Cancelada' row shows "CANCELADA" and cannot be
//   marked; neither can a received one.
// - The marks shown and counted are the open company's (the receipt takes only its own); clearing them
//   clears every company's. They are found through their index, and opening the list writes nothing
//   unless marks were left behind.
// - The opening's page, boxes and marks are exactly what the page, totals and marks functions return
//   for the same query.
// - The totals of the whole list equal the grouped sums over the receivables: the trigger keeps them
//   in the transaction that writes each receivable.
#pragma once

#include <initializer_list>
#include <memory>

#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

// The filter panel's control values.
struct TFiltroContaReceberValores {
  int Status = 0;  // index in StatusFiltroContaReceber()
  QString ContaIdpk, ContaNome;
  bool FiltraEmissao = false, FiltraVencimento = false, FiltraRecebimento = false;
  QDate DeEmissao, AteEmissao, DeVencimento, AteVencimento, DeRecebimento, AteRecebimento;

  JsonValores ComoJson() const;
  static TFiltroContaReceberValores DeJson(const JsonValores& j, const QDate& hoje);
};
// "Todas", "Aberta", "Vencida", "Vencendo", "Prevista", "Quitada", "Cancelada", "Perdida".
const QStringList& StatusFiltroContaReceber();

// The status and account conditions; the date conditions.
// Each condition of the panel alone (empty when its choice is not made): status, account and the
// three date ranges; `MontarSqlFiltro` joins the ones given with " and ", in their order.
TCondicaoSql SqlStatus(const TFiltroContaReceberValores& f, const QDate& hoje);
TCondicaoSql SqlConta(const TFiltroContaReceberValores& f);
TCondicaoSql SqlDataEmissao(const TFiltroContaReceberValores& f);
TCondicaoSql SqlDataVencimento(const TFiltroContaReceberValores& f);
TCondicaoSql SqlDataRecebimento(const TFiltroContaReceberValores& f);
TCondicaoSql MontarSqlFiltro(std::initializer_list<TCondicaoSql> partes);
TCondicaoSql CondicaoFiltroContaReceber(const TFiltroContaReceberValores& f, const QDate& hoje);
TCondicaoSql CondicaoDatasContaReceber(const TFiltroContaReceberValores& f);
// The status and account conditions as the saved filter file keeps them ("sql_status", "sql_conta",
// and both joined for "where"): each bracketed, "Vencendo" against CURRENT_DATE. Kept for reading only.
std::string TextoSqlStatus(const TFiltroContaReceberValores& f, const QDate& hoje);
std::string TextoSqlConta(const TFiltroContaReceberValores& f);
std::string TextoWhereContaReceber(const TFiltroContaReceberValores& f, const QDate& hoje);
// The totals box tapped: "vencidas", "vencem_hoje", "abertas", "recebidas"; anything else none.
TCondicaoSql CondicaoSituacaoContaReceber(const QString& situacao, const QDate& hoje);
// The chips of the filter in force.
QStringList ChipsFiltroContaReceber(const TFiltroContaReceberValores& f);

struct TConsultaContasReceber {
  QString EmpresaIdpk;
  QString Busca;
  bool SoSelecionadas = false;
  TFiltroContaReceberValores Filtro;
  QString Situacao;
  QDate Hoje;
  std::vector<std::string>* Planos = nullptr;  // when set, receives each statement's plan
};

// One listed row.
struct TDadosContasReceber {
  QString Idpk, Cliente, Status, LinkCompartilhamento, Parcela, Descricao, Tag;
  QDate DataVencimento;
  double ValorOriginal = 0, ValorQuitado = 0, ValorAtualizado = 0;
  bool Selecionado = false;
};

// The tag a row shows: "VENCIDA", "QUITADA", "PREVISTA", "PERDIDA", "CANCELADA", "VENCENDO" or "ABERTA".
QString TagStatusContaReceber(const QString& status, const QDate& vencimento, const QDate& hoje);
// The tag's colour ("#RRGGBB").
QString CorTagContaReceber(const QString& tag);
// True for the tags a receipt may take ("ABERTA", "VENCIDA", "VENCENDO", "PERDIDA").
bool ContaPermiteRecebimento(const QString& tag);

// The page query, opened on the read connection: `quantos` rows after the first `pular`.
std::unique_ptr<db::Query> ConsultarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c, int pular,
                                                  int quantos);
// The page's rows read from ConsultarContasReceber, each with its updated value and tag.
std::vector<TDadosContasReceber> ListarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c,
                                                     int pular, int quantos = 30);

struct TTotalizadorConta {
  double Valor = 0;
  int Qtde = 0;
};
struct TTotaisContasReceber {
  TTotalizadorConta Vencidos, VencemHoje, AVencer, Recebidos, Total;
};
// The five boxes under the list's conditions but not its situation: of the whole list from the figures
// kept per due day (the receivables are not read), under a search, marks, filter or dates in one
// grouped statement.
TTotaisContasReceber TotalizarContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c);

// The list's opening as the screen shows it: the first page, the five boxes and the marked rows (id
// and tag), read in one statement. With `limparMarcas` (the first opening in a run) marks an earlier
// run left behind, in any company, are cleared first; with none left, nothing is written. With `quantos` 0 no page is
// read (the boxes and the marks only).
struct TAberturaContasReceber {
  std::vector<TDadosContasReceber> Linhas;
  TTotaisContasReceber Totais;
  std::vector<std::pair<QString, QString>> Selecionadas;
};
TAberturaContasReceber AbrirContasReceber(sale::ContextoVenda& ctx, const TConsultaContasReceber& c, int quantos = 30,
                                          bool limparMarcas = false);

// A row that cannot be marked: its text is the operator's toast.
struct TRecusaMarcaConta : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Marks or unmarks a row of the open company. Raises TRecusaMarcaConta when the row cannot be marked,
// anything else when the update fails (rolled back).
void MarcarContaReceber(sale::ContextoVenda& ctx, const QString& idpk, bool marcar);
// The company's financial accounts for the filter panel's box: (id, description), by description.
std::vector<std::pair<QString, QString>> ContasFinanceirasEmpresa(sale::ContextoVenda& ctx, const QString& empresa);
// Clears every company's marks; writes nothing when none is marked.
void LimparContasReceberSelecionadas(sale::ContextoVenda& ctx);
// The open company's marked rows: id and tag.
std::vector<std::pair<QString, QString>> ContasReceberSelecionadas(sale::ContextoVenda& ctx, const QDate& hoje);

// A receivable's detail: its row as the list shows it, fine and interest today, its payment entries
// and what they settled (payments less reversals).
struct TLancamentoConta {
  QString Idpk, Tipo, Descricao, Forma, Usuario;
  QDate Data;
  double Valor = 0;
  bool Excluido = false;  // shown, counted for nothing
  bool Pendente = false;  // waiting to be sent
  QString ErroSincronizacao;
};
struct TDetalheContaReceber {
  TDadosContasReceber Dados;
  QString Emissao, Conta, Categoria, Origem, OrigemId;
  // The origin's kind ("VENDA" for a sale, "NFCE" for an NFC-e, empty for any other) and its number
  // on this device (empty when it is not here: it opens only on the web).
  QString OrigemTipo, OrigemNumero;
  double Multa = 0, Juros = 0, JurosMulta = 0;
  std::vector<TLancamentoConta> Lancamentos;
  double TotalLancamentos = 0;
};
// Raises when the receivable is not the open company's.
TDetalheContaReceber DetalharContaReceber(sale::ContextoVenda& ctx, const QString& idpk, const QDate& hoje);

}  // namespace kv::backoffice
