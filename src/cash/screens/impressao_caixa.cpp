#include "cash/screens/impressao_caixa.h"

namespace kv::cash {

QString TituloLayoutCaixa(TLayoutCaixa layout) {
  switch (layout) {
    case TLayoutCaixa::Resumido: return QStringLiteral("Caixa resumido");
    case TLayoutCaixa::Completo: return QStringLiteral("Caixa completo");
    case TLayoutCaixa::CegoResumido: return QStringLiteral("Caixa cego resumido");
    case TLayoutCaixa::CegoCompleto: return QStringLiteral("Caixa cego completo");
    case TLayoutCaixa::ComprovanteLancamento: return QStringLiteral("Comprovante de lancamento");
  }
  return {};
}

TServicosImpressaoCaixa& ServicosImpressaoCaixa() {
  static TServicosImpressaoCaixa s;
  return s;
}

}  // namespace kv::cash
