// The supervisor-password prompt: a card over the dimmed window with the action's description in a
// coloured band, the title, a masked password field, "Confirmar (Enter)" and "Cancelar (Esc)".
//
// Invariants:
// - One prompt at a time: a request while one is shown reuses it with the new description and
//   answer, and the earlier answer is never given.
// - A right password answers true once, Esc or "Cancelar" answers false once; after an answer the
//   prompt is discarded (released once its own handlers have returned), so every request starts
//   with an empty field.
// - A wrong password says "Senha incorreta!", keeps the prompt open and selects the text.
#pragma once

#include <functional>

#include "sale/contexto_venda.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::sale {

class TFrmSenhaSupervisor : public TSobreposicaoVenda {
  Q_OBJECT
 public:
  TFrmSenhaSupervisor(QWidget* anchor, ContextoVenda& ctx);

  std::function<void(bool)> OnSenhaValida;
  bool FSenhaMestre = false;

  QLabel* txtDescricao;
  QLabel* txtTitulo;
  QLineEdit* edtSenha;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;

  void btnConfirmarClick();
  void btnCancelarClick();

 private:
  ContextoVenda& ctx_;
};

// Shows the prompt and returns at once; `AOnResult` gets the answer later, on the main thread.
void SolicitarSenhaSupervisor(ContextoVenda& ctx, std::function<void(bool)> AOnResult, const QString& descricao,
                              QWidget* anchor = nullptr, bool mestre = false);
// The prompt being shown, or none.
TFrmSenhaSupervisor* SenhaSupervisorAberta();

// Runs `acao` at once, or after a right password when the action's switch asks for one.
// `depois` runs after the answer in every case (also without a prompt).
void ExecutarComSupervisor(ContextoVenda& ctx, const QString& chave, const QString& titulo, QWidget* anchor,
                           std::function<void()> acao, std::function<void()> depois = nullptr);

}  // namespace kv::sale
