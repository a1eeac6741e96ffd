// The value prompt: one question and one field over the dimmed window ("Informe o peso do produto
// manualmente!"), answered with Enter / "Confirmar" or Esc / "Cancelar". The text goes to the caller
// as typed; the caller converts and checks it.
//
// Invariants:
// - One prompt serves the whole run; every showing replaces its message, callbacks and text.
// - With "numbers only" the field takes only the digits and the comma.
// - The confirm callback runs before the prompt closes; a callback that shows the prompt again
//   keeps it shown.
// - Before the main window exists the plain message box is shown and no callback runs.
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
  // Showing counter: a callback that shows the prompt again is seen by the close that follows.
  unsigned Geracao = 0;
};

void ShowMessageValor(const QString& mensagem, bool apenasNumeros, std::function<void(const QString&)> confirmar,
                      std::function<void()> cancelar, const QString& textoInicial, QWidget* anchor = nullptr);
bool MensagemValorAberta();
TFrmMensagemValor* MensagemValor();

}  // namespace kv::sale
