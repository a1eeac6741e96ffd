// The receipt screen ("ROUTE/RECEBERCONTA", "Recebendo conta(s)"): the receivables marked in the
// list as cards, their totals, the payment inputs and "Receber", which posts the receipt through
// `TRecebimentoContas` and hands its summary to the finished receipt. The rules are the service's.
//
// Invariants:
// - Each visit starts from the database's marks; leaving with "Cancelar" keeps them.
// - A refusal or a failure shows its toast and leaves the screen (and the marks) as they were.
// - A payment method that charges through an overlay is offered only when the program has that
//   overlay; otherwise it is left off and the reason shows as the method box's hint.
#pragma once

#include <functional>
#include <memory>

#include "backoffice/recebimento_contas.h"
#include "shell/screens/frm_pai.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv::backoffice {

struct TAmbienteRecebimento {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TCaixa* Caixa = nullptr;
  std::function<bool()> CartaoBloqueado, PixBloqueado;
  std::function<QString()> ContaZiridov, ContaPos;
  std::function<bool()> TefAtivo, PosAtivo;
  // Starts an integrated charge (PIX, card machine or TEF) of `valor` for the receipt; calls back
  // with the paid charge or nothing. Not set: such methods are not offered.
  std::function<void(const TDadosRecebimento&, double valor, std::function<void(bool pago, double valor)>)> Cobrar;
};

class TFrmContaReceberRecebimento : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmContaReceberRecebimento(TAmbienteRecebimento amb, QWidget* parent = nullptr);

  void FrameEnter() override;
  void FrameExit() override;

  void btnReceberTap();
  void BtnVoltarTap();
  void ContaReceberExcluirTap(const QString& idpk);
  void DefinirJurosMulta(const QString& idpk, const QString& texto);

  TRecebimentoContas& Servico() { return *FServico; }
  QComboBox* FormaPagamento() const { return cbFormaPagamento; }
  QComboBox* Conta() const { return cbConta; }
  QLineEdit* Valor() const { return edtValor; }
  QLineEdit* Descricao() const { return edtDescricao; }
  QLabel* Resta() const { return txtResta; }
  QLabel* Cabecalho() const { return txtCabecalho; }
  QPushButton* BotaoCobrar() const { return btnCobrar; }
  // The texts of the totals boxes: selected, original, fine and interest, paid, updated.
  QStringList Totais() const;
  // The card rows shown.
  int QuantidadeCards() const;

 private:
  void LimparCampos();
  void ListarContasSelecionadas();
  void CarregarFormasPagamento();
  void CarregarContas();
  void AtualizarTotalizadores();
  void AtualizarFormaPagamentoSelecionada();
  void AtualizarResta();
  TDadosRecebimento Dados() const;

  TAmbienteRecebimento amb_;
  std::unique_ptr<TRecebimentoContas> FServico;
  std::vector<TFormaRecebimento> FFormas;
  bool FCobrancaPaga = false;
  double FValorCobrado = 0;

  QLabel* txtCabecalho;
  QScrollArea* vsContas;
  QVBoxLayout* FListaContas;
  QLabel* FTotais[5];
  QDateEdit* dtQuitacao;
  QComboBox* cbFormaPagamento;
  QComboBox* cbConta;
  QLineEdit* edtDescricao;
  QLineEdit* edtValor;
  QLabel* txtResta;
  QLabel* txtObservacao;
  QWidget* lyValor;
  QPushButton* btnCobrar;
  QPushButton* btnReceber;
  QPushButton* btnCancelar;
};

}  // namespace kv::backoffice
