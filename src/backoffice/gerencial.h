// The management statistics of a period: gross sales and their count, cancellations and their count,
// the average ticket and the totals per payment form of the finished and of the cancelled sales.
//
// Invariants:
// - Only sales (ven_tipo 'venda') of the open company in the period count; a user with a partial
//   management right sees his own sales and those without a seller.
// - Money is summed as exact decimals and kept in whole cents; a "Sem forma de pagamento" line shows
//   only when the sales exceed their payment lines by a cent or more.
// - A seller id that is not a number filters nothing; the filter's dates are never saved.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "backoffice/lista_base.h"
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

}  // namespace kv::backoffice
