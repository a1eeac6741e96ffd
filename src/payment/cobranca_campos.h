// The charge fields every charge overlay keeps (TEF, card machine, PIX screen, manual entry), so that
// the payment screen and the receivables receipt treat the overlays alike: what is charged (a sale's
// payment line or a receivable), the amount, and, once the overlay is done, whether it was paid and
// by which card or PIX movement.
//
// Invariants:
// - `CobrancaPaga` starts false and `CobrancaPagaIdpk` empty for every charge; the id, once set,
//   names the movement that records the payment (negative until the server gave its own id).
// - A receivable's charge carries an empty payment-line id; no payment line is touched for it.
// - `ParceladoVezes` is 1 when the charge is not in instalments.
#pragma once

#include <QString>

namespace kv::payment {

inline const QString kOrigemVenda = QStringLiteral("venda");
inline const QString kOrigemContaReceber = QStringLiteral("conta_receber");
inline const QString kTipoCartao = QStringLiteral("cartao");
inline const QString kTipoPix = QStringLiteral("pix");

struct TCamposCobranca {
  QString Origem;              // "venda" or "conta_receber"
  QString OrigemIdpk;          // the sale or the receivable
  QString FormaPgtoIdpk;       // forma_pagamento
  QString VendaFormaPgtoIdpk;  // venda_forma_pagamento.vfp_idpk; empty for a receivable
  double ValorCobranca = 0;    // reais
  QString DescricaoCobranca;
  bool CobrancaPaga = false;
  QString CobrancaPagaIdpk;    // the card or PIX movement that records the charge
  // TEF, card machine and manual entry only.
  int FormaPgtoClassificacao = 0;  // 3 credit, 4 debit, 7 PIX by terminal, 10 food voucher, 17 PIX service
  QString FinanceiroContaIdpk;     // financeiro_conta.fco_idpk receiving the money; may be filled later
  bool Parcelado = false;
  int ParceladoVezes = 1;
  QString TipoCobranca;            // "cartao" or "pix"

  // Resets the result for a new charge.
  void ZerarResultado() {
    CobrancaPaga = false;
    CobrancaPagaIdpk.clear();
  }
};

// The movements' origin code: 1 for a sale's payment line, 5 for a receivable, 0 for anything else.
inline int CodigoOrigem(const QString& origem) {
  if (origem == kOrigemVenda) return 1;
  if (origem == kOrigemContaReceber) return 5;
  return 0;
}

// The card kind of fmc_tipo for a classification: 2 credit (3), 1 debit (4), 3 food voucher (10), 0 else.
inline int TipoCartaoClassificacao(int classificacao) {
  switch (classificacao) {
    case 3: return 2;
    case 4: return 1;
    case 10: return 3;
    default: return 0;
  }
}

}  // namespace kv::payment
