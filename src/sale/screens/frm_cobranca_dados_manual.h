// The overlay on which the operator types the data of a card or PIX payment taken outside the
// program ("Informar dados da cobrança manualmente"): the card panel (description, instalments,
// NSU, network, brand, acquirer CNPJ) or the PIX panel (description, end-to-end id, acquirer CNPJ),
// checked in order, saved as the charge's movement with the payment line marked paid, and sent up
// at once when the server answers.
//
// It follows the charge overlays' contract (TFrmCobrancaPai): the charge fields, `OnClose` with the
// overlay as sender, Esc (cancel) and Enter (confirm) silenced while their tag is 1.
//
// Invariants:
// - `OnClose` runs once per opening, after a confirmed save or a cancel; `CobrancaPaga` tells which.
//   The overlay neither hides nor frees itself before it.
// - A refused check or a failed save keeps the overlay open with what was typed; nothing is written
//   by a refused check, and a failed save leaves nothing written.
// - Choosing a network puts its acquirer's CNPJ in the CNPJ field.
#pragma once

#include <QString>
#include <functional>

#include "core/classe_empresa.h"
#include "payment/cobranca_manual.h"
#include "sale/screens/frm_cobranca_pai.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv::sale {

class TFrmCobrancaDadosManual : public TFrmCobrancaPai {
  Q_OBJECT
 public:
  TFrmCobrancaDadosManual(ContextoVenda& ctx, const kv::core::TAtalhosGerais& gerais, QWidget* anchor);

  void InformarDadosCobrancaManual(const QString& AFinanceiroContaIdpk, const QString& AOrigem,
                                   const QString& AOrigemIdpk, const QString& AFormaPgtoIdpk,
                                   const QString& AVendaFormaPgtoIdpk, const QString& AIdCobrancaPosMaquininha,
                                   const QString& ADescricao, int AFormaPgtoClassificacao, int AParcelas,
                                   double AValorCobranca);
  void btnConfirmarClick();
  void btnCancelarClick();

  // Sends a recorded movement up ("cartao" or "pix"); the server's id, or "" when it was not taken.
  std::function<QString(const QString& idpk, const QString& tipo)> EnviarCobranca;
  std::function<bool()> ServidorOnline;

  QString IdCobrancaPosMaquininha() const { return FIdCobrancaPosMaquininha; }

  // Fields, as the operator sees them.
  QWidget *vsScrollDadosCartao, *vsScrollDadosPix;
  QLineEdit *edtDescricao, *edtParcelas, *edtNsu, *edtCnpjCredenciadora;
  QComboBox *cbRede, *cbBandeira;
  QLineEdit *edtDescricaoPix, *edtCodTransacaoPix, *edtCnpjCredenciadoraPix;
  QLabel* lblDescricaoPix;
  QPushButton *btnConfirmar, *btnCancelar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void listarRedes();
  payment::TDadosCobrancaManual Dados() const;
  QWidget* Campo(payment::TCampoCobrancaManual c) const;
  // The typed data checked field by field: false at the first field refused, with its toast and the
  // focus on it.
  bool ValidarDados(const payment::TDadosCobrancaManual& d);
  void Fechar();

  ContextoVenda& ctx_;
  QString FIdCobrancaPosMaquininha;
  QString FBancoPosIdpk;
  bool FFechando = false;
};

}  // namespace kv::sale
