// The receipt screen ("ROUTE/RECEBERCONTA", "Recebendo conta(s)"): the receivables marked in the
// list as cards, their totals, the payment inputs and "Receber", which posts the receipt through
// `TRecebimentoContas` and hands its summary to the finished receipt. The rules are the service's.
//
// Invariants:
// - Each visit starts from the database's marks; leaving with "Cancelar" keeps them.
// - A refusal or a failure shows its toast and leaves the screen (and the marks) as they were.
// - A payment method that charges through an overlay is offered only when the program has that
//   overlay; otherwise it is left off and the reason shows as the method box's hint.
// - "COBRAR" charges the amount in the field (never above the total) once: a paid charge locks the
//   inputs, and "Finalizar" posts exactly the charged amount to the account the overlay charged to.
// - A receipt NFC-e is issued only after the receipt was posted; "Finalizar" pressed again after an
//   NFC-e that was not made posts nothing new and starts the NFC-e again.
#pragma once

#include <functional>
#include <QFrame>
#include <memory>
#include <optional>

#include "backoffice/recebimento_contas.h"
#include "sale/screens/cobrancas_integradas.h"
#include "shell/screens/frm_pai.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kv::backoffice {

// The paid integrated charge the receipt posts (and its NFC-e reports).
struct TCobrancaIntegrada {
  QString TipoIntegracao;  // "ziridov" (PIX on screen), "pos" or "tef"
  QString TipoCobranca;    // "pix" or "cartao"
  QString CobrancaIdpk;    // the card or PIX movement the overlay recorded
  QString FormaPgtoIdpk, ContaIdpk;
  double ValorRecebido = 0;
};

struct TAmbienteRecebimento {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TCaixa* Caixa = nullptr;
  std::function<bool()> CartaoBloqueado, PixBloqueado;
  std::function<QString()> ContaZiridov, ContaPos, BancoPos;
  std::function<bool()> TefAtivo, PosAtivo;
  // Whether the internet answers (a charge needs it); unset counts as online.
  std::function<bool()> TemInternet;
  // The open company's state code ("RS" asks for the receipt NFC-e).
  std::function<QString()> Uf;
  // A yes/no question over the window (the program's message overlay when unset).
  std::function<void(const QString& texto, std::function<void(bool sim)>)> Perguntar;
  // Issues the receipt NFC-e of a paid charge in the emission overlay; calls back with the NFC-e id
  // (empty when none was made). Unset: the receipt NFC-e is not offered.
  std::function<void(QWidget* sobre, const TCobrancaIntegrada&, std::function<void(const QString& nfceIdpk)>)>
      EmitirNfceRecebimento;
};

// One selected receivable's card; its id and status label are also the widget's properties
// "MovimentoIdpk" and "Status".
class TFrmCardContaReceberSelecionada : public QFrame {
 public:
  TFrmCardContaReceberSelecionada(sale::TContaReceber* conta, const QString& status, int numero);
  sale::TContaReceber* Conta;
  QString MovimentoIdpk, Status;
};

class TFrmContaReceberRecebimento : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmContaReceberRecebimento(TAmbienteRecebimento amb, QWidget* parent = nullptr);

  void FrameEnter() override;
  void FrameExit() override;

  void btnReceberTap();
  void BtnVoltarTap();
  // "COBRAR": the checks, then the overlay the method and the machines call for.
  void GerarCobrancaIntegrada();
  void btnCobrarTap() { GerarCobrancaIntegrada(); }
  // The receipt NFC-e's overlay closed: with an NFC-e made, the finished receipt follows.
  void FecharFrameEmissaoNfce(const QString& nfceIdpk);
  void PreencherCobrancaIntegrada(const QString& tipoIntegracao, const QString& tipoCobranca,
                                  const QString& cobrancaIdpk, const QString& formaPgtoIdpk, const QString& contaIdpk,
                                  double valorRecebido);
  bool TemCobrancaIntegrada() const { return FCobrancaIntegrada.has_value(); }
  const std::optional<TCobrancaIntegrada>& CobrancaIntegrada() const { return FCobrancaIntegrada; }
  bool EmitirNfceRecebimento = false;
  void ContaReceberExcluirTap(const QString& idpk);
  void DefinirJurosMulta(const QString& idpk, const QString& texto);
  // The card's edit icon: asks for the fine and interest in reais (then `DefinirJurosMulta`).
  void ContaReceberEditarJurosMultaTap(const QString& idpk);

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
  // The card area (column titles and cards), its column titles and the empty-list marker.
  QWidget* AreaContas() const { return rcContas; }
  QWidget* TitulosColunas() const { return rcTitulos; }
  QLabel* NenhumaConta() const { return rcNenhumaConta; }
  QPushButton* BotaoReceber() const { return btnReceber; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void LimparCampos();
  void ListarContasSelecionadas();
  void CarregarFormasPagamento();
  void CarregarContas();
  void AtualizarTotalizadores();
  void AtualizarFormaPagamentoSelecionada();
  void AtualizarContaSelecionada();
  void PosicionarContaSelecionada();
  static kv::shell::Json GerarJsonContasRecebidas(const QStringList& recebidas);
  void AtualizarResta();
  // The card area's height and the titles' room for the scroll bar, from the number of cards.
  void AjustarAlturaLista();
  TDadosRecebimento Dados() const;
  void AtualizarTelaCobranca(bool paga);
  // The close handlers of the three charge overlays; each hands its outcome to FecharCobranca.
  void FecharFrameCobrancaPix(const sale::TResultadoCobranca& r);
  void FecharFrameCobrancaPos(const sale::TResultadoCobranca& r);
  void FecharFrameCobrancaTef(const sale::TResultadoCobranca& r);
  void FecharCobranca(const QString& tipoIntegracao, const sale::TResultadoCobranca& r);
  void IniciarEmissaoNfceRecebimento();
  void AbrirFinalizada();
  // The device a method charges on (none when the program lacks its overlay).
  sale::TDispositivoCobranca Dispositivo(const TFormaRecebimento& f) const;

  TAmbienteRecebimento amb_;
  std::unique_ptr<TRecebimentoContas> FServico;
  std::vector<TFormaRecebimento> FFormas;
  bool FCobrancaPaga = false;
  double FValorCobrado = 0;
  bool FCobrancaAberta = false;
  QString FFinanceiroContaIdpkSelecionada;
  QString FContaCobrada;  // the account the overlay charged to, when it chose one
  std::optional<TCobrancaIntegrada> FCobrancaIntegrada;
  // The summary of a posted receipt whose NFC-e is still to be made.
  std::optional<kv::shell::Json> FRecebido;

  QLabel* txtCabecalho;
  QWidget* rcContas;
  QWidget* rcTitulos;
  QLabel* rcNenhumaConta;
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
