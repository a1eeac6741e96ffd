// The cash functions overlay: one panel over the whole window in which the operator opens a
// register, posts or edits a withdrawal or top-up, closes the register (ordinary closing panel
// with its three tabs, or the blind closing) and sees and prints the register's printouts. One
// instance for the program's run, shown in one mode at a time; its rules live in TFuncoesCaixa
// and TFechamentoCego.
//
// Invariants:
// - While the overlay is shown the automatic synchronisation runs no cycle; every way out
//   (confirm, cancel, Esc, an exception) goes through FecharFrameFuncoesCaixa, which releases it
//   and calls the close callback once.
// - Value fields take only digits and one comma.
// - The printing section never shows an empty page: without the printing layouts it shows the
//   register's figures and says why printing is not offered, and its buttons stay disabled.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "cash/fechamento_cego.h"
#include "cash/funcoes_caixa.h"
#include "cash/screens/impressao_caixa.h"
#include "cash/screens/widgets_caixa.h"

class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

namespace kv::cash {

class TFrmCardFormaPgtoCaixaCego;

class TFrmCaixaFuncoes : public QWidget {
  Q_OBJECT
 public:
  TFrmCaixaFuncoes(QWidget* camada, sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos);
  ~TFrmCaixaFuncoes() override;

  // Prepares the overlay for a mode and shows it.
  void FuncoesCaixa(const QString& ACaixaIdpk, sale::TFuncaoCaixa AFuncao, const QString& AIdpkLancamento);
  void FecharFrameFuncoesCaixa();
  std::function<void()> FOnClose;
  bool FAtualizarExibicao() const { return funcoes_.AtualizarExibicao; }
  TFuncoesCaixa& Funcoes() { return funcoes_; }
  TFechamentoCego& Cego() { return cego_; }

  // Handlers.
  void btnConfirmarTap();
  void btnCancelarTap();
  void btnConfirmarFechamentoTap();
  void btnEditarFechamentoCegoTap();
  void SelecionarTipoLancamento(sale::TTipoLancamentoCaixa tipo);
  void SelecionarAbaFechamento(int aba);
  void ExibirDocumentos(int indice);
  void ImprimirWindows();
  void btnSalvarPdfClick();

  // Controls (named as the form's).
  QLabel* txtTitulo;
  QPushButton* btnEditarFechamentoCego;
  QPushButton* btnCancelar;
  QPushButton* btnConfirmar;
  QPushButton* btnImprimir;
  QPushButton* btnSalvarPdf;
  QWidget* lyBotoesImpressao;
  QFrame* rcFundoMargem;
  QFrame* rcFundoFechamento;
  QWidget* lyAbrirCaixa;
  QWidget* lyFechamentoCego;
  QWidget* lyLancamento;
  QWidget* rcImpressaoCaixa;
  // opening
  QDateTimeEdit* dtAbertura;
  TEdtMoeda* edtSaldoInicial;
  QPushButton* svgAlterarSaldoInicial;
  QLabel* txtSaldoAnteriorDesc;
  // entry
  QPushButton* lyCkSangria;
  QPushButton* lyCkSuprimento;
  QPushButton* lyCkAbertura;
  QLabel* txtCaixaLancamento;
  TEdtMoeda* edtValorLancamento;
  QLineEdit* edtObservacao;
  // closing panel
  QLabel* txtFecNumeroCaixa;
  QLabel* txtFecDataCaixa;
  QLabel* txtFecOperadorCaixa;
  QLabel* txtTotalizadorSaldoInicialCaixaValor;
  QLabel* txtTotalizadorEntradaCaixaValor;
  QLabel* txtTotalizadorSaidaCaixaValor;
  QLabel* txtTotalizadorSaldoEsperadoValor;
  QPushButton* rcFecMenuComposicaoSaldo;
  QPushButton* rcFecMenuSemImpactoSaldo;
  QPushButton* rcFecMenuBonificacao;
  QStackedWidget* tcFecDetalhes;
  QGridLayout* gridComposicao;
  QVBoxLayout* vsFormasPgtoSemImpactoSaldo;
  QWidget* lyFormasPgtoSemImpacto;       // holds vsFormasPgtoSemImpactoSaldo
  QWidget* rcFecDetalhamentoFinanceiro;  // the detail block: title, tabs and the tab shown
  QLabel* txtFecTotalBonificacoes;
  QLabel* txtFecTotalEstornosBonificacoes;
  QLabel* txtFecTotalBonificacoesLiquidas;
  QLabel* txtFecSaldoEsperado;
  QLabel* txtFecRetiradaFechamento;
  QLabel* txtFecSaldoAposFechamento;
  TEdtMoeda* edtFecRetirada;
  QPushButton* btnConfirmarFechamento;
  QPushButton* btnCancelarFechamento;
  // blind closing
  QLabel* txtNumeroCaixa;
  QLabel* txtDataCaixaFechamento;
  QLabel* rcMensagemFechamentoCego;
  QWidget* lyCamposValoresCego;
  TEdtMoeda* edtSaldoInicialCego;
  TEdtMoeda* edtSuprimentoCego;
  TEdtMoeda* edtSangriaCego;
  TEdtMoeda* edtSaldoFinalCego;
  QLabel* txtSaldoInicialCego;
  QLabel* txtSuprimentoCego;
  QLabel* txtSangriaCego;
  QLabel* txtSaldoAtualCego;
  QLabel* txtDiferencaSaldoInicialCego;
  QLabel* txtDiferencaSuprimentoCego;
  QLabel* txtDiferencaSangriaCego;
  QLabel* txtDiferencaSaldoAtualCego;
  QScrollArea* rcFormasPgtoCego;
  std::vector<TFrmCardFormaPgtoCaixaCego*> CardsFormaPgto;
  // printing
  QWidget* lyMenu;
  QPushButton* btnCompleto;
  QPushButton* btnResumido;
  QScrollArea* vertScrollImpressao;
  QWidget* lyFrame;
  QLabel* txtCarregando;

  struct TDocumento {
    QString Titulo;
    QPointer<QWidget> Pagina;
    std::function<void()> Imprimir;
    std::function<bool(const QString&)> SalvarPdf;
  };
  const std::vector<TDocumento>& Documentos() const { return documentos; }
  int DocIndex() const { return docIndex; }
  QString MotivoSemImpressao() const { return FMotivoSemImpressao; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  // Tab and Shift+Tab walk the fields of the mode shown, in order, and stay inside the overlay.
  bool focusNextPrevChild(bool next) override;

 private:
  void CriarPainelGeral();
  QWidget* CriarAbertura();
  QWidget* CriarLancamento();
  QWidget* CriarFechamentoCego();
  QWidget* CriarImpressao();
  void CriarPainelFechamento();
  void EsconderSecoes();
  void AjustarAltura();
  void PrepararAberturaCaixa();
  void ConsultarCaixaServidor();
  void CarregarDadosLancamento();
  void ConfirmarLancamento();
  void PostarLancamento(sale::TTipoLancamentoCaixa tipo);
  void CarregarDadosFechamentoCaixa();
  void edtFecRetiradaChangeTracking();
  void DadosFechamentoCaixaCego();
  void ConferirFechamentoCego(bool exibir);
  void EditarFechamentoCegoCaixa();
  void ConfirmarFechamentoCego();
  void ExibirImpressao(bool menu, const QString& titulo);
  // Shows the wait overlay `espera` while `montar` builds the printouts; a failure is shown and logged.
  void IniciarMontagem(const QString& espera, const std::function<void()>& montar);
  void MontarDocumento(bool cego);
  void MontarDocumentoLancamento(const QString& lancamentoIdpk);
  void LimparDocumentos();
  void ExibirSemLayout(const QString& texto, const std::vector<std::pair<QString, QString>>& linhas);
  void FecharDepois(int ms);
  void Focar(QWidget* w);
  TDocumentoCego DocumentoCego() const;
  // The blind closing's result is read by keys: the arrows, PageUp/PageDown and Home/End scroll the
  // payment forms' list, then the panel, while the result is shown.
  void AtivarRolagemResultadoCego(bool ativar);
  void RolarResultadoCego(int tecla);
  std::vector<QShortcut*> atalhosRolagemCego_;

  sale::ContextoVenda& ctx_;
  TFuncoesCaixa funcoes_;
  TFechamentoCego cego_;
  std::vector<TDocumento> documentos;
  int docIndex = -1;
  QString FMotivoSemImpressao;
  QScrollArea* vsScrollFundo = nullptr;
  QVBoxLayout* corpo_ = nullptr;
  QWidget* cabecalho_ = nullptr;
  QWidget* rodape_ = nullptr;
  QScrollArea* scrollFechamento_ = nullptr;
  bool fechando_ = false;
  bool aberto_ = false;
};

// One payment form of the blind closing: its description, the counted value and, after the
// check, the computed total and the difference.
class TFrmCardFormaPgtoCaixaCego : public QFrame {
  Q_OBJECT
 public:
  TFrmCardFormaPgtoCaixaCego(const TFormaPagamentoCaixa& forma, bool par, QWidget* parent);
  QString FIdpkFormaPgto;
  QString Descricao;
  double FTotalFormaPgto = 0;
  TEdtMoeda* EdtFormaPgtoCaixaCego;
  QLabel* TxtFormaPgtoCaixaCego;
  QWidget* LyValoresCalcFormaPgtoCego;
  QLabel* TxtValorFormaPgtoCego;
  QLabel* TxtDiferencaCego;
  void ExibirDadosCalculados();
  void EsconderDadosCalculados();
};

}  // namespace kv::cash
