// The money of one cash register, read from its cash lines: the opening balance, what entered and
// what left the drawer, the expected balance, the lines without effect on the drawer per payment
// form, the bonuses, and each payment form's total for the blind closing.
//
// Invariants:
// - Every figure comes from one function over the register's lines (fcl_caixa_idpk), so the
//   register screen, the closing panel and the blind closing always read the same sums, each a
//   sum of the committed lines of one kind.
// - A line's sign is the domain's: what enters is stored positive, what leaves negative; the sums
//   of outflows are kept as stored and shown negated, as positive exits.
// - A kind enters the drawer balance in exactly one of the entry or exit sums, and
//   SaldoEsperado() == Arredondar2(SaldoInicial + Entradas() - Saidas()).
// - A reversal (fcl_tipo 6) of a sale (origin 1) or a receivable (origin 5) is an exit everywhere;
//   one of any other origin but a return's (11) is an exit of the register screen and the blind
//   closing only (SaidasComOutrosEstornos, SaldoComOutrosEstornos), not of the closing panel and its
//   printouts. A reversal without an origin counts in none of them.
#pragma once

#include <QString>
#include <vector>

#include "sale/contexto_venda.h"

namespace kv::cash {

// Signed sums of a register's lines, as stored.
struct TTotaisCaixa {
  double SaldoInicial = 0;        // the first "Abertura de caixa" line
  double SomaAberturas = 0;       // every "Abertura de caixa" line: the register screen's opening tile
  double Vendas = 0;              // fcl_tipo 4: sales paid in cash or cheque
  double Recebimentos = 0;        // fcl_tipo 10: receivables received in cash or cheque
  double EstornosVenda = 0;       // fcl_tipo 6 of a sale (origin 1)
  double EstornosRecebimento = 0; // fcl_tipo 6 of a receivable (origin 5)
  double EstornosDevolucao = 0;   // fcl_tipo 6 of a return (origin 11): money back into the drawer
  double Devolucoes = 0;          // fcl_tipo 12: cash refunds of returns
  double Sangrias = 0;            // "Sangria"
  double Fechamentos = 0;         // "Fechamento de caixa"
  double Suprimentos = 0;         // "Suprimento"
  double Bonificacoes = 0;        // fcl_tipo 8 (CarregarBonificacoesCaixa)
  double EstornosBonificacao = 0; // fcl_tipo 9 (CarregarBonificacoesCaixa)
  double EstornosOutros = 0;      // fcl_tipo 6 of any other origin than 1, 5 and 11

  // Positive amounts, as the screens show them.
  double Entradas() const;  // sales + receipts + return reversals + top-ups
  double Saidas() const;    // sale and receipt reversals + refunds + withdrawals + closings
  double SaidaEstornos() const { return -(EstornosVenda + EstornosRecebimento); }
  double SaldoEsperado() const;
  // The register screen's "Saida" and "Saldo atual", and the blind closing's computed final balance.
  double SaidasComOutrosEstornos() const { return Saidas() - EstornosOutros; }
  double SaldoComOutrosEstornos() const;  // from the first opening line (the blind closing)
  double SaldoAtualTela() const;          // from every opening line (the register screen)
  double VendasRecebimentos() const { return Vendas + Recebimentos; }
  double BonificacoesLiquidas() const { return Bonificacoes + EstornosBonificacao; }
};

TTotaisCaixa CalcularTotaisCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk);
// The closing panel's bonus tab: fills Bonificacoes and EstornosBonificacao of `t`.
void CarregarBonificacoesCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk, TTotaisCaixa& t);

// One row of the "Sem impacto no saldo" tab: card and other non-cash lines per payment form.
struct TMovimentoSemImpacto {
  QString FormaPagamentoIdpk;
  QString FormaPagamento;  // "Sem forma pgto." when the line has none
  double Vendas = 0;
  double Recebimentos = 0;
  double Estornos = 0;  // positive
  double Liquido = 0;
};
std::vector<TMovimentoSemImpacto> MovimentosSemImpacto(sale::ContextoVenda& ctx, const QString& caixaIdpk);

// A payment form of the blind closing and its computed total in the register: what the drawer holds
// of it (its sales and receipts, less their reversals, less the cash handed back on returns). A voucher
// issued by a return is handed to the customer, so it counts only once it is taken in payment.
struct TFormaPagamentoCaixa {
  QString Idpk;
  QString Descricao;
  double Total = 0;
};
// Active forms of the open company, except classifications 6, 15 and 77, by description, each with
// what it moved in the register (0 for all when those totals cannot be read).
std::vector<TFormaPagamentoCaixa> FormasPagamentoCaixa(sale::ContextoVenda& ctx, const QString& caixaIdpk);

}  // namespace kv::cash
