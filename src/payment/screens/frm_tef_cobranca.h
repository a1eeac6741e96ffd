// The TEF charge overlay: one integrated card payment (credit, debit, food voucher, PIX through the
// card terminal) of a sale's payment line or of a receivable. It asks how a credit is split, sends one
// request to the TEF component on a worker, shows the progress, records the approved charge (card or
// PIX movement, the line marked) and uploads it when the server answers.
//
// Invariants:
// - The charge is journalled before the request leaves, and the journal entry closes only once its
//   movement is committed or the transaction was not approved.
// - The overlay is never paid without its movement: a recording failure rolls back and offers
//   "Tentar novamente"; given up, the charge stays unpaid here and is recorded at the next TEF start.
// - PIX through the terminal asks its account before the request; a card without one is asked for it
//   once approved, unless the acquirer menu gave one.
// - `OnClose` runs once, on the main thread; instalments are whole numbers from 1 to 255.
#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <string>

#include "payment/modulo_tef.h"
#include "payment/screens/frm_cobranca_pai.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv::payment {

class TFrmTefCobranca : public TFrmCobrancaPai {
  Q_OBJECT
 public:
  TFrmTefCobranca(sale::ContextoVenda& ctx, QWidget* anchor, TDmTef& dm = DmTef());
  ~TFrmTefCobranca() override;

  void GerarCobrancaTef(const QString& AOrigemIdpk, const QString& AOrigem, const QString& AFormaPgtoIdpk,
                        const QString& AVendaFormaPgtoIdpk, const QString& AFinanceiroContaIdpk, double AValorCobranca,
                        int AFormaPgtoClassificacao);
  void ConfirmarParcelamento();
  void CancelarCobranca();

  bool EmpresaPagaJuros() const { return FEmpresaPagaJuros; }
  bool ClientePagaJuros() const { return FClientePagaJuros; }
  // The running charge's overlay.
  static TFrmTefCobranca* Aberta();
  // Where a customer message lands: the running charge's overlay when the active route is the sale's
  // payment screen ("ROUTE/VENDAPAGAMENTO") and the overlay is that screen's; otherwise none (a
  // receivable's charge shows none).
  static TFrmTefCobranca* DaTelaPagamento(const std::string& rotaAtiva, const QWidget* telaAtiva);

  // The operator's questions, replaceable by a test: cash or instalments, who pays interest (1, 2 or
  // other), and the account picker (empty: none chosen).
  std::function<int(const QString& texto, const QString& a, const QString& b)> Perguntar;
  std::function<QString(const QString& mensagem, bool voltar)> SelecionarConta;
  // The recording failure's question: true to try again.
  std::function<bool(const QString& mensagem)> TentarNovamente;

  QLabel *txtTitulo, *txtValor, *txtMensagemCliente, *txtValorParcelas, *txtNota;
  QWidget *lyParcelas, *lyDadosCobranca, *lyBotoes;
  QLineEdit* edtQtdeParcelas;
  QPushButton *btnConfirmarParcelas, *btnCancelarCobranca;

 private:
  void ExibirMensagem(const QString& m);
  // Empties the operator message.
  void LimparMensagemTef();
  void IniciarTransacao();
  void Transacionar();
  void Fechar();

  sale::ContextoVenda& ctx_;
  TDmTef& dm_;
  QPointer<QWidget> FAncora;  // the screen it was opened over
  bool FEmpresaPagaJuros = false, FClientePagaJuros = false;
};

}  // namespace kv::payment
