// The blind closing: the operator counts the drawer without seeing what the register computed; on
// confirm every row shows the computed value and the difference ("Sobra", "Falta", "Correto"), the
// register closes with the counted final balance, and the whole comparison is kept as a JSON
// document in caixa.cai_fechamento_cego, which the blind printouts and the register upload read.
//
// Invariants:
// - A difference is Arredondar2(informed - computed): positive is "Sobra", negative "Falta", zero
//   "Correto"; a payment form compares its amounts rounded to the cent.
// - The document's members and their order are fixed: saldo_inicial, sangria, suprimento,
//   saldo_atual, formas_pagamento (an array, empty when the company has no listed form); an item
//   holds nome and idpk_forma_pgto only for payment forms, then valor_informado, valor_calculado
//   and valor_diferenca as JSON numbers with a decimal point and no superfluous digits.
// - The register changes state once, at the first confirm. A later confirm (after "Editar") only
//   replaces the document of the closed register and marks that register for upload again.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "cash/totais_caixa.h"
#include "sale/classe_caixa.h"

namespace kv::cash {

struct TLinhaCego {
  QString Nome;             // payment form description (forms only)
  QString FormaPagamentoIdpk;  // payment form id (forms only)
  double Informado = 0;
  double Calculado = 0;
  double Diferenca() const;
};

enum class TResultadoComparacao { Sobra, Falta, Correto };
struct TComparacaoCego {
  TResultadoComparacao Resultado;
  QString Texto;  // "Sobra: 20,00", "Falta: 20,00", "Correto"
  QString Cor;    // "#FF00ACFA", "#FFFF4D4F", "#FF22C55E"
};
TComparacaoCego CompararCego(double informado, double calculado);

// The computed side of the four fixed rows.
struct TCalculadoCego {
  double SaldoInicial = 0;
  double Suprimentos = 0;
  double Sangrias = 0;  // positive
  double SaldoFinal = 0;
};
TCalculadoCego CalculadoCego(const TTotaisCaixa& t);

struct TDocumentoCego {
  TLinhaCego SaldoInicial, Sangria, Suprimento, SaldoAtual;
  std::vector<TLinhaCego> FormasPagamento;
};
// The compact JSON text stored in cai_fechamento_cego.
std::string JsonFechamentoCego(const TDocumentoCego& doc);
// A JSON number as the document writes it: "100", "35.5", "-20".
std::string NumeroJson(double valor);

// The steps of the blind closing over the domain.
class TFechamentoCego {
 public:
  TFechamentoCego(sale::ContextoVenda& ctx, sale::TCaixa& caixa) : ctx_(ctx), caixa_(caixa) {}

  // Header and computed values of the register; the payment forms with their totals.
  void Carregar(const QString& caixaIdpk);
  const QString& CaixaIdpk() const { return caixaIdpk_; }
  QString NumeroCaixa() const { return numero_; }  // "000015", or "-3" while local
  QString DataCaixa() const { return data_; }      // "DD/MM/YYYY"
  const TCalculadoCego& Calculado() const { return calculado_; }
  const std::vector<TFormaPagamentoCaixa>& Formas() const { return formas_; }

  // Confirm: the first one closes the register with the counted final balance (a "Fechamento de
  // caixa" line of 0 first); every one stores the document. Only a register still open is closed;
  // a register already closed keeps its final balance (the domain's two "no open register" warnings
  // are shown), gets the new document and is marked for upload again. A document that fails half-way
  // is told, and the part built is what is stored. False when nothing was closed or stored: the one
  // message that says why was shown and the cause logged.
  bool Confirmar(const TDocumentoCego& doc);
  bool JaFechou() const { return fechou_; }
  // Called by the confirm after each part of the document is written (saldo_inicial … formas_pagamento);
  // for tests that make the document fail half-way.
  std::function<void(const char* parte)> EtapaDocumento;

 private:
  sale::ContextoVenda& ctx_;
  sale::TCaixa& caixa_;
  QString caixaIdpk_, numero_, data_;
  TCalculadoCego calculado_;
  std::vector<TFormaPagamentoCaixa> formas_;
  bool fechou_ = false;
};

// "000015" for a register numbered by the server, the negative local number as it stands.
QString NumeroCaixaTexto(qint64 numero);

}  // namespace kv::cash
