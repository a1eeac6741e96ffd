#include "sale/screens/cobrancas_integradas.h"

namespace kv::sale {

TCobrancasIntegradas& CobrancasIntegradas() {
  static TCobrancasIntegradas c;
  return c;
}

const TAbrirCobranca* CobrancaDaForma(int classificacao, const TContasPagamento& contas) {
  const TCobrancasIntegradas& c = CobrancasIntegradas();
  if (classificacao == 17) return c.Pix ? &c.Pix : nullptr;
  const bool maquininha = classificacao == 3 || classificacao == 4 || classificacao == 10 || classificacao == 7;
  if (!maquininha) return nullptr;
  if (contas.TefAtivo) return c.Tef ? &c.Tef : nullptr;
  if (contas.PosAtivo && c.Pos) return &c.Pos;
  return nullptr;
}

}  // namespace kv::sale
