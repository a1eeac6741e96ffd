// The value prompt: one question and one field over the dimmed window ("Informe o peso do produto
// manualmente!"), answered with Enter / "Confirmar" or Esc / "Cancelar". The text goes to the caller
// as typed; the caller converts and checks it.
//
// Invariants:
// - One prompt serves the whole run; every showing replaces its message, callbacks and text.
// - With "numbers only" the field takes only typed digits and commas; the initial text is kept as
//   given and stays editable.
// - The confirm callback runs before the prompt closes; a callback that shows the prompt again sees
//   it closed right after it returns.
// - Before the main window has its route controller the plain message box is shown and no callback runs.
#pragma once

#include <functional>

#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::sale {

class TFrmMensagemValor : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  explicit TFrmMensagemValor(QWidget* anchor);

  QLabel* txtMensagem;
  QLineEdit* edtValor;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;

  void btnConfirmarClick();
  void btnCancelarClick();
  void Close();
  bool ApenasNumeros = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
};

void ShowMessageValor(const QString& mensagem, bool apenasNumeros, std::function<void(const QString&)> confirmar,
                      std::function<void()> cancelar, const QString& textoInicial, QWidget* anchor = nullptr);
bool MensagemValorAberta();
TFrmMensagemValor* MensagemValor();

}  // namespace kv::sale
