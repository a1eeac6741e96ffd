// The instalment plan of one payment line (store credit 5, boleto 15, PIX charge plan 66): the
// instalments generated for an amount, the redistribution after one of them is edited, and the
// plan's save.
//
// Invariants:
// - Generated instalments add up to the amount to the cent: each is amount ÷ n rounded, and the
//   rounding remainder goes to the last one; instalment k falls due 30·k days after the base date.
// - Editing instalment k keeps instalments 1..k and spreads the balance over the later ones, each
//   at least 0,01, the last taking the remainder; an edit that leaves less is refused.
// - A plan is saved whole or not at all: the line's count and condition and every instalment row
//   commit together; nothing is written for a refused plan (no registered customer, a blocked
//   customer, a count below 1 or above the form's maximum, rows that do not add up).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

struct TParcela {
  int Parcela = 1;
  QDate Vencimento;
  int Dias = 0;
  double Valor = 0;
};

std::vector<TParcela> GerarParcelas(double valor, int quantidade, const QDate& base);
// Sets instalment `k` (1-based) to `valor` and spreads the balance of `total` over the later ones;
// false (nothing changed) when the balance cannot give each later one 0,01.
bool RedistribuirParcelas(std::vector<TParcela>& parcelas, int k, double valor, double total);
double SomaParcelas(const std::vector<TParcela>& parcelas);

class TCrediario {
 public:
  TCrediario(ContextoVenda& contexto, TVenda& venda) : ctx_(contexto), venda_(venda) {}

  // The sale's customer as the plan shows it; empty id when the sale has no registered customer.
  struct Cliente {
    QString Idpk, Nome, Documento;
    bool Bloqueado = false;
  };
  Cliente ClienteVenda();
  // The amount to split as the plan shows it and its refusal repeats it: "R$100,00".
  static QString TextoValorCobranca(double valor);
  // Boleto and PIX charge plans need the customer's document and address: false when the sale is
  // not found (nothing to say) or something is missing, `falta` then holding the missing items, one
  // per line.
  bool ValidarDadosClienteCobranca(QString& falta);

  // Saves the plan of line `vfpIdpk`; refusals and failures are toasts. True when saved.
  bool Salvar(const QString& vfpIdpk, int classificacao, double valorCobranca, const std::vector<TParcela>& parcelas,
              const QString& condicao);

 private:
  ContextoVenda& ctx_;
  TVenda& venda_;
};

}  // namespace kv::sale
