// The management statistics of a period: gross sales and their count, cancellations and their count,
// the average ticket and the totals per payment form of the finished and of the cancelled sales.
//
// Invariants:
// - Only sales (ven_tipo 'venda') of the open company in the period count; a user with a partial
//   management right sees his own sales and those without a seller.
// - Money is summed as exact decimals and kept in whole cents; a "Sem forma de pagamento" line shows
//   only when the sales exceed their payment lines by a cent or more.
// - A seller id that is not a number filters nothing; the filter's dates are never saved.
// - The two reports ("Gerencial resumido", "Gerencial completo") read the very period, seller and
//   right of the statistics, so both tabs of the screen agree.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "backoffice/lista_base.h"
#include "printing/impressao_pdf.h"
#include "printing/layouts_gerencial.h"
#include "sale/contexto_venda.h"

namespace kv::backoffice {

struct TFiltroGerencialValores {
  QString VendedorIdpk, VendedorNome;  // empty: "Todos"
  QDate De, Ate;
  static TFiltroGerencialValores DeJson(const JsonValores& j, const QDate& hoje);
  JsonValores ParaJson() const;
};

struct TConsultaGerencial {
  QString EmpresaIdpk, UsuarioIdpk;
  bool SomenteDoVendedor = false;
  TFiltroGerencialValores Filtro;
  // When set, receives the plan of each statement run (the plan test and the benchmark read it).
  std::vector<std::string>* Planos = nullptr;
};

struct TFormaGerencial {
  QString Descricao;
  long long Centavos = 0;
};

struct TEstatisticasGerencial {
  int QtdeVendas = 0, QtdeCanceladas = 0;
  long long VendidoCentavos = 0, CanceladoCentavos = 0;
  long long TicketMedioCentavos = 0;
  std::vector<TFormaGerencial> Formas, FormasCanceladas;  // with the "Sem forma de pagamento" line when due
};

TEstatisticasGerencial CalcularEstatisticas(sale::ContextoVenda& ctx, const TConsultaGerencial& c);

// The reports' filter and layout context for a query: the company, user and partial right of `c`.
printing::TFiltroGerencial FiltroRelatorios(const TConsultaGerencial& c);
printing::TContextoImpressao ContextoRelatorios(printing::TContextoImpressao base, const TConsultaGerencial& c);
// Builds the summary and then the full report. A layout that fails is left out after `falha` was
// called with its error; the documents built before it stay.
printing::TListaDocumentos MontarRelatoriosGerencial(const printing::TContextoImpressao& ctx, const TConsultaGerencial& c,
                                                     const std::function<void(const std::exception&)>& falha);

}  // namespace kv::backoffice
