// What a cash line says and how it is signed: the manual kinds, the line kinds (fcl_tipo) of sales,
// bonuses, returns and receivables and of their cancellations and reversals, and the texts that the
// cash screens and printouts select lines by.
//
// Invariants:
// - Positive amounts enter the register, negative ones leave it; a cancellation or reversal carries
//   the opposite sign of what it undoes.
// - "Abertura de caixa", "Fechamento de caixa", "Sangria" and "Suprimento" are keys as well as
//   labels; every stored text is at most 200 characters.
#pragma once

#include <QString>

namespace kv::sale {

enum class TTipoLancamentoCaixa { tcSangria, tcSuprimento, tcSaldo, tcAbertura, tcFechamento, tcReabertura, tcVenda };

constexpr int kMaxDescricaoLancamento = 200;

// fcl_descricao of a manual line; empty for tcSaldo and tcVenda.
QString TextoLancamentoManual(TTipoLancamentoCaixa tipo);
// Signed fcl_valor of a manual line: withdrawals and the closing line leave the register.
double ValorLancamentoManual(TTipoLancamentoCaixa tipo, double valor);
// Signed fcl_valor of an edited line: only a withdrawal is negative.
double ValorEdicaoLancamento(TTipoLancamentoCaixa tipo, double valor);

// " - " + name, else " - " + document, else nothing.
QString ParteCliente(const QString& nome, const QString& documento);

// Classification 1 (cash) or 2 (cheque).
inline bool EhDinheiroOuCheque(int classificacao) { return classificacao == 1 || classificacao == 2; }

// fcl_tipo of a sale's payment line: 4/5, cancelled 6/7.
int TipoLinhaVenda(int classificacao, bool estorno);
// fcl_tipo of a reversal made by hand: 6 for a reversed line of kind 4, 10 or 12, else 7.
int TipoLinhaEstorno(int tipoOriginal);

QString TextoVenda(const QString& formaPagamento, const QString& cliente, bool estorno);
QString TextoBonificacao(const QString& cliente, bool estorno);
QString TextoEstornoLancamento(const QString& textoOriginal);

// The first 200 characters.
QString CortarDescricao(const QString& texto);

// The text with " " + inserir put right before its first " - "; unchanged without one.
QString AtualizaDescricaoLancamento(const QString& ADescricao, const QString& ADescricaoInserir);

}  // namespace kv::sale
