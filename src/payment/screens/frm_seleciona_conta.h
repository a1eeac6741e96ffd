// The modal picker of a financial account of the open company, used when a charge has no account
// to post to: the caller's warning, the accounts under the caller's filter in description order, a
// confirm and, when the caller allows it, a cancel.
//
// Invariants:
// - `ContaIdpkSelecionada` is the chosen account's fco_idpk, or empty when the picker was cancelled
//   or closed; confirming without an account keeps the picker open with a toast.
// - The company id reaches SQL bound; the filter is the caller's own condition text (program text,
//   never operator or server input).
#pragma once

#include <QDialog>
#include <QString>

#include "sale/contexto_venda.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

namespace kv::payment {

class TFrmSelecionaConta : public QDialog {
  Q_OBJECT
 public:
  TFrmSelecionaConta(sale::ContextoVenda& ctx, QWidget* owner);

  void SelecionaConta(const QString& MensagemAviso, const QString& WhereContas, bool OpcaoVoltar);
  QString ContaIdpkSelecionada() const { return FContaIdpkSelecionada; }

  // Creates the picker over `owner`, shows it and answers the chosen account (empty for none).
  static QString Selecionar(sale::ContextoVenda& ctx, QWidget* owner, const QString& MensagemAviso,
                            const QString& WhereContas, bool OpcaoVoltar);

  // The filter of the charge screens: bank accounts.
  static QString FiltroContasBanco() { return QStringLiteral("(fco_tipo = 'B')"); }

  QLabel *TxtTitulo, *TxtMsgAviso;
  QFrame* RcCorpoAviso;
  QComboBox* CbContas;
  QPushButton *BtnConfirmar, *BtnVoltar;

  void BtnConfirmarClick();
  void BtnVoltarClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
  QString FContaIdpkSelecionada;
};

}  // namespace kv::payment
