// The cancel overlay of a finished sale: with an NFC-e it asks for the justification (four ready
// ones offered), sends the cancellation and reverses the cash; without one it cancels the sale at
// once. Every state after the confirmation leaves only "Voltar" and the close icon. By keys: Enter
// in the justification sends, Tab reaches the suggestions and both buttons, Esc is "Voltar".
//
// Invariants: the confirmation runs once (the button is hidden by the first state change); a
// refusal of the authority shows its code and reason and changes nothing.
#pragma once

#include <functional>

#include "fiscal/nfce/cancelamento_venda.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv::shell {
class TSpinner;
}

namespace kv::nfce {

class TFrmVendaNfceCancelar : public kv::sale::TSobreposicaoVenda {
  Q_OBJECT
 public:
  explicit TFrmVendaNfceCancelar(QWidget* anchor = nullptr);

  std::function<void(TFrmVendaNfceCancelar*)> OnClose;
  QString NfceIdpk, VendaIdpk;
  bool Bonificacao = false;

  // The cash reversal of a sale (installed by the program's composition).
  static TEstornoCaixa& EstornoCaixa();
  // Whether the register is controlled (`controlar_caixa` "S").
  static std::function<bool()>& CaixaControlado();

  void btnConfirmarCancelamentoClick();
  void svgFecharCancelamentoClick();
  void ControlePainelCancelamento(bool exibirPainel, bool exibirIndicador, int mensagem, const QString& mensagemErro,
                                  int ocorrencia);

  QLineEdit* Justificativa() const { return edtJustificativaCancelamento; }
  QString TextoDescricao() const;
  QString TextoErro() const;
  QPushButton* BotaoConfirmar() const { return btnConfirmarCancelamento; }
  QPushButton* BotaoVoltar() const { return btnVoltar; }
  QWidget* Sugestoes() const { return lySugestoes; }
  QToolButton* BotaoApagar() const { return rcApagarJustificativa; }
  bool Ocupado() const { return FOcupado; }

 protected:
  // Shown, the keyboard goes to the justification (or, past the first step, to "Voltar").
  void showEvent(QShowEvent* e) override;

 private:
  void AtualizarBorda();
  void AtualizarApagar();
  void FocarPasso();

  bool FOcupado = false;
  QToolButton* svgFecharCancelamento;
  QLabel* svgEstado;
  QLabel* txtDescricao;
  QLabel* txtMensagemErro;
  QWidget* lyTextoJustificativa;
  QLineEdit* edtJustificativaCancelamento;
  QToolButton* rcApagarJustificativa;
  QWidget* lySugestoes;
  kv::shell::TSpinner* lyIndicador;
  QPushButton* btnConfirmarCancelamento;
  QPushButton* btnVoltar;
};

}  // namespace kv::nfce
