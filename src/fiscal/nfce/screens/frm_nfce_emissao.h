// The NFC-e emission panel: an overlay over the main window that issues one NFC-e (of a sale or of a
// receivable receipt) on a worker and shows how it goes: waiting, success, or the error text with
// the recovery actions ("Tentar emitir novamente", "Emitir com próximo número", "Ajustar NFC-e",
// "Finalizar e corrigir depois", "Voltar").
//
// Invariants:
// - One operation at a time: while a worker runs or the correction screen is open, the footer is
//   hidden or disabled and the panel's keys are switched off.
// - Every operation ends in the success state (then the owner is told, 50 ms later) or in an error
//   state with its text and at least one button; none leaves the panel waiting.
// - The owner is told through OnClose exactly once; it then reads NfceIdpk and frees the panel.
// - The waiting states take no key and show no button: a wait ends with the worker's answer, and the
//   configured time-out bounds every exchange with the authority.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "fiscal/nfce/emissao_nfce.h"
#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;

namespace kv::shell {
class TSpinner;
}

namespace kv::nfce {

class TFrmNfceEmissao : public kv::sale::TSobreposicaoVenda {
  Q_OBJECT
 public:
  explicit TFrmNfceEmissao(QWidget* anchor = nullptr);
  ~TFrmNfceEmissao() override;

  std::function<void(TFrmNfceEmissao*)> OnClose;

  void EfetuarNfce(const QString& vendaIdpk, const QString& nfceIdpk, bool emitirExistente);
  void EfetuarNfceRecebimento(const QString& nfceIdpk, const QString& tipoIntegracao, const QString& tipoCobranca,
                              const QString& cobrancaIdpk, const QString& formaPgtoIdpk, const QString& contaIdpk,
                              double valorRecebido, bool emitirExistente);

  // Puts the panel into one state (message numbers and occurrences as the emission uses them:
  // 2 success, 3 error, any other waiting).
  void ControlePainelEmissao(bool exibirPainel, int mensagem, const QString& mensagemErro, int ocorrencia);

  void btnEmitirNovamenteClick();
  void btnEmitirProxNumeroClick();
  void btnAjustarNfceClick();
  void btnFinalizarVendaClick();
  void btnVoltarClick();

  QString NfceIdpk() const { return QString::fromStdString(emissao_ ? emissao_->NfceIdpk() : FNfceIdpk); }
  bool Emitida() const { return FEmitida; }
  bool Ocupado() const { return FOcupado; }

  // Read by tests and screenshots.
  QString TextoEstado() const;
  QString TextoErro() const;
  bool HomologacaoVisivel() const;
  QPushButton* BotaoEmitirNovamente() const { return btnEmitirNovamente; }
  QPushButton* BotaoEmitirProxNumero() const { return btnEmitirProxNumero; }
  QPushButton* BotaoAjustarNfce() const { return btnAjustarNfce; }
  QPushButton* BotaoFinalizarVenda() const { return btnFinalizarVenda; }
  QPushButton* BotaoVoltar() const { return btnVoltar; }

 private:
  void Iniciar(bool recebimento);
  void Rodar(std::function<TResultadoEmissao(TEmissaoNfce&)> passo, int mensagemEspera);
  void Ocupar(bool ocupado);
  void Concluir(const TResultadoEmissao& r);
  void NotificarDono();
  void AjustarLarguraRodape();
  void AjustarAlturaCartao(int ocorrencia, bool erro);
  static constexpr int kLarguraCartao = 671;
  void Tecla(int tecla, QPushButton* botao, void (TFrmNfceEmissao::*acao)());
  bool Guardar(QPushButton* b);

  std::shared_ptr<TEmissaoNfce> emissao_;
  std::string FNfceIdpk;
  std::string FEmpresaIdpk;
  bool FOcupado = false;
  bool FEmitida = false;
  bool FNotificado = false;
  TResultadoEmissao FUltimo;
  std::vector<QShortcut*> atalhos_;

  QFrame* rcHomologacao;
  QLabel* svgIcone;
  QLabel* txtMensagemEmissao;
  kv::shell::TSpinner* skAiLoading;
  QScrollArea* lyErro;
  QLabel* txtMensagemErro;
  QWidget* lyRodape;
  QPushButton* btnEmitirNovamente;
  QPushButton* btnEmitirProxNumero;
  QPushButton* btnAjustarNfce;
  QPushButton* btnFinalizarVenda;
  QPushButton* btnVoltar;
};

}  // namespace kv::nfce
