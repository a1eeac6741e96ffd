// The sales of the open company as the sales list shows them: the filter panel's values and the
// conditions built from them, a page of sales with each sale's own NFC-e, and the totals per status.
//
// Invariants:
// - One row per sale: a sale is joined only with its own NFC-e (issued for it, nof_origem 1), the
//   authorised one first when there are several, so no sale is listed or counted twice.
// - The totals use the same conditions as the list (less the status), over the same rows: the
//   "Total" box is the sum of the status boxes. Under no filter but the period and the kind of sale
//   (the list's opening) they are the figures kept per day with every sale written, equal to the sums
//   over the sales, and the period's sales are not read.
// - Pages come waiting-for-upload first, then sent, each newest first, then the sales of no known
//   upload state (none the program writes); a page reads about the rows it shows, whatever the years.
// - Every value is bound; the sale number is compared as the text column it is, the names without
//   regard to case or accents with the typed wildcards taken literally.
// - The filter is its control values; a seller id that is not a number filters nothing.
#pragma once

#include <QDate>
#include <QString>
#include <string>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

// The sales filter panel's control values.
struct TFiltroVendaValores {
  int Status = 0;         // 0 "Todas", 1 "Finalizada", 2 "Cancelada", 3 "Prevista"
  int Tipo = 0;           // 0 "Todas", 1 "Venda", 2 "Bonificação"
  QString VendedorIdpk;   // empty: "Todos"
  QString VendedorNome;
  int Sincronizacao = 0;  // 0 "Todas", 1 "Sincronizada", 2 "Pendente", 3 "Com Erro"
  int NfceGerada = 0;     // 0 "Todas", 1 "Sim", 2 "Não"
  QDate De, Ate;

  static TFiltroVendaValores Padrao(const QDate& hoje);
  // Reads the panel's values (indexes out of range read as 0; missing dates as the last month).
  static TFiltroVendaValores DeJson(const JsonValores& j, const QDate& hoje);
  JsonValores ParaJson() const;  // with the dates (as ISO text)
};

// The conditions of the list (`comStatus`) or of the totals (without the status), the dates included.
TCondicaoSql CondicaoFiltroVenda(const TFiltroVendaValores& f, bool comStatus);
// The list's conditions as the saved filter file records them ("where"), without the dates: type,
// seller, synchronisation and NFC-e, then the status, each in brackets. Kept for reading, never run.
std::string TextoWhereFiltroVenda(const TFiltroVendaValores& f);

struct TConsultaVendas {
  QString EmpresaIdpk;
  QString UsuarioIdpk;
  bool SomenteDoVendedor = false;  // the user's own sales and those without a seller
  TFiltroVendaValores Filtro;
  QString Busca;
  int Pular = 0;
  int Quantidade = 30;
  // When set, receives the plan of each statement run (the plan tests and the benchmark read it).
  std::vector<std::string>* Planos = nullptr;
};

// One listed sale.
struct TDadosVenda {
  QString VendaIdpk, NumeroVenda, Status, NumeroNfce, NfceIdpk, LinkNfce;
  double ValorTotal = 0;
  QString DataVenda;  // "dd/MM/yyyy HH:mm"
  QString ClienteNome, Tipo, ErroSincronizacao;
  bool TemNfce = false, TemErro = false, Pendente = false;
  // sincronizacao 1 or above: listed before the sent sales (0).
  bool AntesDosEnviados = false;
};

std::vector<TDadosVenda> BuscarVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c);
// The open company's users for the seller boxes of the lists' filter panels: (id, name), by name.
std::vector<std::pair<QString, QString>> VendedoresEmpresa(sale::ContextoVenda& ctx, const QString& empresa);

struct TTotalizadorVenda {
  QString Status;  // "Total", "Prevista", "Cancelada", "Finalizada"
  int Quantidade = 0;
  double Valor = 0;
};
// The four totals in that order: from the figures kept per day when only the period and the kind
// narrow the list, else from one grouped query over the period's sales.
std::vector<TTotalizadorVenda> BuscarTotalizadoresVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c);

// The sale id of a sale number in the company (the cash entry's link), empty when none.
QString VendaPorNumero(sale::ContextoVenda& ctx, const QString& empresa, const QString& numero);

}  // namespace kv::backoffice
