/*
 * Maps the kind of a cash line to its text, its sign and its numeric type, and builds the
 * descriptions of sales, bonuses and reversals. The functions share no state and read no database,
 * so the order of calls is free. ParteCliente's result already starts with its separator, so it
 * can be appended as it is.
 */
#include "sale/lancamento_caixa.h"

namespace kv::sale {

QString TextoLancamentoManual(TTipoLancamentoCaixa tipo) {
  switch (tipo) {
    case TTipoLancamentoCaixa::tcSangria: return QStringLiteral("Sangria");
    case TTipoLancamentoCaixa::tcSuprimento: return QStringLiteral("Suprimento");
    case TTipoLancamentoCaixa::tcAbertura: return QStringLiteral("Abertura de caixa");
    case TTipoLancamentoCaixa::tcFechamento: return QStringLiteral("Fechamento de caixa");
    case TTipoLancamentoCaixa::tcReabertura: return QStringLiteral("Reabertura de caixa");
    default: return {};
  }
}

double ValorLancamentoManual(TTipoLancamentoCaixa tipo, double valor) {
  // Expects a positive amount: 50 for tcFechamento gives -50, and a negative input would come out
  // positive.
  return (tipo == TTipoLancamentoCaixa::tcSangria || tipo == TTipoLancamentoCaixa::tcFechamento) ? -valor : valor;
}

double ValorEdicaoLancamento(TTipoLancamentoCaixa tipo, double valor) {
  // Differs from ValorLancamentoManual for the closing line: tcFechamento with 50 stays 50 here.
  return tipo == TTipoLancamentoCaixa::tcSangria ? -valor : valor;
}

QString ParteCliente(const QString& nome, const QString& documento) {
  if (!nome.isEmpty()) return QStringLiteral(" - ") + nome;
  if (!documento.isEmpty()) return QStringLiteral(" - ") + documento;
  return {};
}

// Classification 2 gives 4, or 6 when cancelled; classification 3 gives 5, or 7.
int TipoLinhaVenda(int classificacao, bool estorno) {
  const bool dinheiro = EhDinheiroOuCheque(classificacao);
  if (estorno) return dinheiro ? 6 : 7;
  return dinheiro ? 4 : 5;
}

int TipoLinhaEstorno(int tipoOriginal) {
  return (tipoOriginal == 4 || tipoOriginal == 10 || tipoOriginal == 12) ? 6 : 7;
}

// Not shortened here: among the text builders only TextoEstornoLancamento applies CortarDescricao
// itself.
QString TextoVenda(const QString& formaPagamento, const QString& cliente, bool estorno) {
  return (estorno ? QStringLiteral("Estorno da venda - ") : QStringLiteral("Venda - ")) + formaPagamento + cliente;
}

QString TextoBonificacao(const QString& cliente, bool estorno) {
  return (estorno ? QStringLiteral("Estorno da Bonificação - Sem forma pgto.")
                  : QStringLiteral("Bonificação - Sem forma pgto.")) +
         cliente;
}

QString TextoEstornoLancamento(const QString& textoOriginal) {
  return CortarDescricao(QStringLiteral("Estorno do lancamento - ") + textoOriginal);
}

QString CortarDescricao(const QString& texto) { return texto.left(kMaxDescricaoLancamento); }

QString AtualizaDescricaoLancamento(const QString& ADescricao, const QString& ADescricaoInserir) {
  const int pos = ADescricao.indexOf(QStringLiteral(" - "));
  if (pos < 0) return ADescricao;
  // mid(pos) keeps the separator: "Venda - Pix" with "X" becomes "Venda X - Pix".
  return ADescricao.left(pos) + QStringLiteral(" ") + ADescricaoInserir + ADescricao.mid(pos);
}

}  // namespace kv::sale
