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
  if (contas.UsaTef && c.Tef) return &c.Tef;
  // Without TEF a card line goes to the card machine, signed in or not: its own screen says when the
  // machine cannot take it, and a tile without account opens the machine chooser first.
  return c.Pos ? &c.Pos : nullptr;
}

TDispositivoCobranca DispositivoCobranca(int classificacao, const TContasPagamento& contas, bool tefDisponivel) {
  const TCobrancasIntegradas& c = CobrancasIntegradas();
  if (classificacao == 17) {
    if (!c.Pix) return contas.PosAtivo && c.Pos ? TDispositivoCobranca::Pos : TDispositivoCobranca::Nenhum;
    return contas.PosAtivo && c.Pos ? TDispositivoCobranca::PerguntarTelaPos : TDispositivoCobranca::Pix;
  }
  const bool maquininha = classificacao == 3 || classificacao == 4 || classificacao == 10 || classificacao == 7;
  if (!maquininha) return TDispositivoCobranca::Nenhum;
  // With TEF in use, a card machine set up (its default machine chosen) makes it a question.
  if (tefDisponivel)
    return c.Pos && !contas.BancoPos.trimmed().isEmpty() ? TDispositivoCobranca::PerguntarTefPos
                                                          : TDispositivoCobranca::Tef;
  return c.Pos ? TDispositivoCobranca::Pos : TDispositivoCobranca::Nenhum;
}

}  // namespace kv::sale
