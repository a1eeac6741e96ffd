#include "sale/limites_venda.h"

#include "core/formato_br.h"

namespace kv::sale {

QString TextoLimiteQuantidade() { return QString::fromStdString(core::FormatFloat("#,##0.######", kQuantidadeMaximaItem)); }

QString TextoLimiteValor(double limite) { return QString::fromStdString(core::FormatarMoedaBR(limite)); }

QString RecusaLimitesItem(double quantidade, double unitario, double totalItem, double totalOutros) {
  // Written so that NaN fails every comparison and is refused.
  if (!(quantidade >= 0) || !(unitario >= 0) || !(totalItem >= 0))
    return QStringLiteral("Quantidade e valores do produto não podem ser negativos.");
  if (!(quantidade <= kQuantidadeMaximaItem))
    return QStringLiteral("Quantidade acima do limite permitido (%1).").arg(TextoLimiteQuantidade());
  if (!(unitario <= kValorUnitarioMaximo))
    return QStringLiteral("Valor unitário acima do limite permitido (R$ %1).")
        .arg(QString::fromStdString(core::FormatFloat("#,##0.######", kValorUnitarioMaximo)));
  if (!(totalItem <= kValorTotalMaximo))
    return QStringLiteral("Total do produto acima do limite permitido (R$ %1).")
        .arg(QString::fromStdString(core::FormatFloat("#,##0.####", kValorTotalMaximo)));
  // The sale's products total is kept in a column of nine whole digits: past it every update of the
  // totals failed and the stored total stayed behind the lines.
  if (!(quantidade * unitario <= kValorTotalVendaMaximo) || !(totalItem + totalOutros <= kValorTotalVendaMaximo))
    return QStringLiteral("Total da venda acima do limite permitido (%1).").arg(TextoLimiteValor(kValorTotalVendaMaximo));
  return {};
}

}  // namespace kv::sale
