// The overlay on which the operator types the data of a card or PIX payment taken outside the
// program ("Informar dados da cobrança manualmente"): the card panel (description, instalments,
// NSU, network, brand, acquirer CNPJ) or the PIX panel (description, end-to-end id, acquirer CNPJ),
// checked in order, saved as the charge's movement with the payment line marked paid, and sent up
// at once when the server answers.
//
// Invariants:
// - `AoFechar` runs once per opening, after a confirmed save or a cancel; `CobrancaPaga` tells which.
// - A refused check or a failed save keeps the overlay open with what was typed; nothing is written
//   by a refused check, and a failed save leaves nothing written.
// - Choosing a network puts its acquirer's CNPJ in the CNPJ field.
#pragma once

#include <QString>
#include <functional>

#include "core/classe_empresa.h"
#include "payment/cobranca_manual.h"
#include "sale/screens/sobreposicao_venda.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv::sale {

class TFrmCobrancaDadosManual : public TSobreposicaoVenda {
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
  std::function<void()> AoFechar;

  bool CobrancaPaga() const { return FCobrancaPaga; }
  QString CobrancaPagaIdpk() const { return FCobrancaPagaIdpk; }
  QString TipoCobranca() const { return FTipoCobranca; }

  // Fields, as the operator sees them.
  QWidget *vsScrollDadosCartao, *vsScrollDadosPix;
  QLineEdit *edtDescricao, *edtParcelas, *edtNsu, *edtCnpjCredenciadora;
  QComboBox *cbRede, *cbBandeira;
  QLineEdit *edtDescricaoPix, *edtCodTransacaoPix, *edtCnpjCredenciadoraPix;
  QPushButton *btnConfirmar, *btnCancelar;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void listarRedes();
  payment::TDadosCobrancaManual Dados() const;
  QWidget* Campo(payment::TCampoCobrancaManual c) const;
  void Fechar();

  ContextoVenda& ctx_;
  payment::TCobrancaManual FCobranca;
  bool FCobrancaPaga = false;
  QString FCobrancaPagaIdpk;
  QString FTipoCobranca;
  bool FFechando = false;
};

}  // namespace kv::sale
