// The payment of the current sale: which payment forms are offered and how (the rules by
// classification code), the payment lines (add, drop, reload), what is still due or the change,
// the sale's totals with its sale-level discount, freight, insurance and other expenses, and the
// checks made before the sale may be finished. The payment screen is a thin view over it.
//
// Invariants:
// - A payment line is its venda_forma_pagamento row and its share of TVenda::ValorTotalPago; every
//   add and drop changes both or, when the write fails, neither.
// - Money is compared and stored rounded to the cent (ABNT); a paid sum that differs from the total
//   only by floating residue counts as paid.
// - Only cash (1) and cheque (2) take more than is still due; the excess is their change and the
//   line's applied amount is what was due. Lines are computed in whole cents: the applied amounts of
//   a paid sale sum exactly to its total, and each line's received amount is its applied amount plus
//   its change. No line exceeds R$ 999.999.999,99.
// - Dropping a line made on this device deletes it with its instalments and its card or PIX
//   movement; a line the server knows is only marked 'C' with its instalments.
// - Nothing is written for a sale that no longer exists (deleted by another device): the caller
//   gets EVendaNaoEncontrada.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"

namespace kv::sale {

// What adding a line of a payment form opens or does next.
enum class TAcaoForma {
  Nenhuma,            // the line is complete
  AbrirGaveta,        // cash with "abrir_gaveta_pagamento_dinheiro" = "S": the drawer opens
  CobrancaIntegrada,  // the integrated charge starts (card terminal, card machine or PIX QR)
  DadosManuais,       // card or PIX without integration: the transaction data may be typed
  Crediario,          // the instalment plan opens
  ValeCredito,        // the voucher picker opens instead of taking the typed amount
};

// What picking a payment form whose tile shows a warning does.
enum class TAcaoAviso { Nenhuma, AvisoContaBancaria, EscolherContaCaixa, EscolherPos };

// The user's rights that hide payment forms (true: allowed).
struct TPermissoesPagamento {
  bool Cartao = true;
  bool Pix = true;
  bool ValeCredito = true;
};

// The device's and company's default accounts.
struct TContasPagamento {
  QString ContaCaixa;    // the device's default cash account
  QString ContaZiridov;  // the company's PIX account
  QString ContaPos;      // the account of the default card machine
  QString BancoPos;      // the default card machine
  bool TefAtivo = false;
  bool PosAtivo = false;
  bool UsaTef = false;  // the setting "usa_tef" is "S": integrated card lines are charged through TEF
};

// The rule of one payment form, by its classification code.
struct TRegraForma {
  bool Oferecida = false;
  QString Conta;        // the account its lines post to
  bool AceitaTroco = false;
  TAcaoForma AoAdicionar = TAcaoForma::Nenhuma;
  QString Aviso;        // the tile's warning; empty when there is none
  TAcaoAviso AoEscolherComAviso = TAcaoAviso::Nenhuma;
};

TRegraForma RegraFormaPagamento(int classificacao, bool integrada, const QString& contaDaForma,
                                const TPermissoesPagamento& permissoes, const TContasPagamento& contas,
                                const std::function<QString(const QString&)>& parametro);

// One tile of the payment-form grid.
struct TFormaPagamento {
  QString Idpk;
  QString Descricao;
  int Classificacao = 0;
  bool Integrada = false;
  TRegraForma Regra;
  double SaldoVale = 0;    // voucher tile: the customer's balance
};

// One payment line of the sale.
struct TLinhaPagamento {
  QString VendaFormaPgtoIdpk;
  QString FormaPgtoIdpk;
  QString Descricao;
  int Classificacao = 0;
  QString ContaIdpk;
  bool Integrada = false;
  double Valor = 0;  // the amount received, as the card shows it
  int Parcelas = 0;
  QString CartaoIdpk, PixIdpk, ValeCreditoIdpk;
  bool Recebido = false;  // an integrated charge already paid
  // The line has a "COBRAR"/"RECEBIDO" button.
  bool TemCobranca() const;
};

enum class TSituacaoPagamento { Falta, Troco, Pago };
struct TFaltaTroco {
  TSituacaoPagamento Situacao = TSituacaoPagamento::Falta;
  double Valor = 0;  // what is missing, or the change
};
TFaltaTroco CalcularFaltaTroco(double total, double pago);

struct TResultadoLinha {
  bool Gravada = false;
  TLinhaPagamento Linha;
  double Aplicado = 0;  // the amount applied to the sale
  double Troco = 0;
  TAcaoForma Acao = TAcaoForma::Nenhuma;
};

class EVendaNaoEncontrada : public std::runtime_error {
 public:
  EVendaNaoEncontrada() : std::runtime_error("Venda não encontrada! Ela pode ter sido excluída em outro dispositivo.") {}
};

// The text shown when the sale under the payment screen no longer exists.
QString TextoVendaNaoEncontrada();

class TPagamentoVenda {
 public:
  TPagamentoVenda(ContextoVenda& contexto, TVenda& venda) : ctx_(contexto), venda_(venda) {}

  TPermissoesPagamento Permissoes;
  TContasPagamento Contas;
  // An applied change of the discount or of the other values on this visit.
  bool AlterouDesconto = false;

  // The grid: active payment forms of the open company (boleto excluded) offered to this user,
  // the voucher tile first when the sale's customer has a balance, else last.
  std::vector<TFormaPagamento> ListarFormasPagamento();

  // The sale's active lines, newest first, for a fresh visit; ValorTotalPago is rebuilt from them.
  // Lines that no longer fit the total (items changed since) are dropped first, unless the sale
  // has a paid charge, an instalment plan or a voucher.
  std::vector<TLinhaPagamento> CarregarLinhas();

  // A line of `forma` for the typed amount; refusals are toasts and write nothing.
  // Raises EVendaNaoEncontrada when the sale is gone.
  TResultadoLinha AdicionarLinha(const TFormaPagamento& forma, double valor);
  // A voucher line for `valor` of voucher `valeIdpk`.
  TResultadoLinha AdicionarVale(const TFormaPagamento& forma, const QString& valeIdpk, double valor);
  // Drops a line; false when the write failed (the line stays).
  bool ExcluirLinha(const TLinhaPagamento& linha);
  // Records a card or PIX line taken without integration as received; returns the movement id.
  QString ReceberSemIntegracao(TLinhaPagamento& linha, double aplicado);

  TFaltaTroco FaltaTroco() const { return CalcularFaltaTroco(venda_.ValorTotalVenda, venda_.ValorTotalPago); }
  double Falta() const;
  bool Pago() const;

  // Recomputes the sale's totals from its items and stores them (volumes, weights, discount).
  // False when the write failed (shown and logged); the object's totals then stay as they were.
  bool AtualizarTotais();
  // Products total, discount and total as last stored.
  double DescontoPercentual() const;

  // The sale discount typed in R$ or %: empty text when it may be applied, else the refusal.
  QString ValidarDesconto(const QString& texto, bool percentual) const;
  // Applies the sale discount over the items (the last item read takes the rounding remainder)
  // and stores the totals. False when it failed (shown and logged; nothing changed).
  bool AplicarDesconto(const QString& texto, bool percentual);
  // Freight, insurance and other expenses. `campoInvalido` gets 0, 1 or 2 for the field refused.
  bool AplicarOutrosValores(const QString& frete, const QString& seguro, const QString& outras,
                            int* campoInvalido = nullptr);

  // Deletes an NFC-e never sent, with all its rows, and steps the NFC-e numbering back (the fiscal
  // module's deletion; set by the screen). Raises when it fails.
  std::function<void(const QString& nfceIdpk)> ExcluirNfce;

  // The checks of "Finalizar Venda" before the finished-sale screen opens: no unpaid integrated
  // charge, everything paid, no NFC-e of the sale that may have reached the tax authority; unsent
  // NFC-e of the sale are deleted through ExcluirNfce; non-integrated charges are recorded. False
  // when refused (toast shown).
  bool PrepararFinalizacao();
  // Has the statements of "Finalizar Venda" compiled ahead, while the payment is taken.
  void PrepararComandosFinalizacao();
  // Has the statements the screen runs on entering (the check that the sale has items, the totals
  // read and written, the costs shared among the items, the payment lines read) compiled ahead,
  // before the first entry of a run.
  void PrepararComandosEntrada();

 private:
  void ExigirVenda();
  void ExcluirLinhaBanco(const QString& id, bool local, const QString& cartao, const QString& pix);
  TResultadoLinha GravarLinha(const TFormaPagamento& forma, double recebido, double aplicado, double troco,
                              const QString& valeIdpk);

  ContextoVenda& ctx_;
  TVenda& venda_;
};

// The hint of the warning beside "Finalizar e Emitir NFC-e": empty when the certificate is filled in and
// active and the CSC is filled in; otherwise what is missing, then "Clique para configurar!".
QString AvisoCertificadoCsc(bool certificadoPreenchido, bool certificadoAtivo, bool cscPreenchido);

}  // namespace kv::sale
