// The settings screen ("ROUTE/CONFIGURACAO"): every device setting of the open company on seven tabs,
// stored by "Salvar Alterações" (F1) through the settings service (backoffice/configuracao.h), plus
// the immediate actions of the tabs: cash accounts, card machines, acquirers and TEF (Financeiro),
// the scale test and the load files (Balança), certificate, service status and NCM (Fiscal), the
// dated receive (Sincronização), the banner, the backup and the reset (Geral).
//
// Invariants:
// - Only the save and the tabs' immediate actions write; switching tabs or toggling options changes
//   nothing stored, and every entry reloads the controls from what is stored.
// - An option row shows exactly one of its two icons (ckTrue.../ckFalse...); on means "S".
// - Long actions run on workers behind the wait overlay; their toasts and the controls they change
//   go through the main thread.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "backoffice/configuracao.h"
#include "backoffice/configuracao_financeiro.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kv::backoffice {

// An option row: a caption and two icons, one visible; a click swaps them.
class TLinhaOpcao : public QFrame {
  Q_OBJECT
 public:
  TLinhaOpcao(const QString& texto, const QString& nome, QWidget* parent);
  bool Ligada() const;
  void Ligar(bool ligada);
  void Alternar();
  std::function<void(bool)> AoMudar;
  // The screen's click handler (guard and swap); without one a click does both itself.
  std::function<void()> AoClicar;
  QLabel* ckTrue;
  QLabel* ckFalse;
  QLabel* txtTexto;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// A collapsible section: header (title, counter, expand/collapse icons) and body.
class TSecaoConfiguracao : public QFrame {
  Q_OBJECT
 public:
  TSecaoConfiguracao(const QString& titulo, int alturaExpandida, int alturaRecolhida, QWidget* parent);
  void Expandir(bool expandir);
  bool Expandida() const { return FExpandida; }
  void Alternar() { Expandir(!FExpandida); }
  QVBoxLayout* Corpo() const { return FCorpoLayout; }
  QHBoxLayout* Cabecalho() const { return FCabecalho; }
  // The screen's handler of the expand/collapse icon; without one the icon swaps the state itself.
  std::function<void()> AoClicar;
  QLabel* txtContador;
  QPushButton* btnExpandir;
  QWidget* corpo;
  QScrollArea* rolagem;  // holds the body within the section's height
  int AlturaExpandida, AlturaRecolhida;

 private:
  bool FExpandida = true;
  QVBoxLayout* FCorpoLayout;
  QHBoxLayout* FCabecalho;
};

// The platform's dialogs and shell, replaceable by the tests.
struct TDialogosConfiguracao {
  std::function<QString(QWidget*)> EscolherBanner;  // a PNG file, "" when cancelled
  std::function<QString(QWidget*)> EscolherPasta;   // a folder, "" when cancelled
  std::function<bool(const QString&)> AbrirPasta;
};
TDialogosConfiguracao& DialogosConfiguracao();

class TFrmConfiguracao : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmConfiguracao(QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;

  void LerConfiguracoes();
  // The controls as the save stores them.
  TConfiguracaoTela ValoresTela() const;
  void btnSalvarAlteracoesTap();
  // The button and F1 (`ActSalvar`).
  void btnSalvarAlteracoesClick();
  void SelecionarAba(int indice);
  int AbaAtual() const;
  void tcConfiguracoesChange();
  // The tab bar and the print-data sub-tabs.
  void rcImpressaoTap() { SelecionarAba(0); }
  void rcFiscalTap() { SelecionarAba(1); }
  void rcFinanceiroTap() { SelecionarAba(2); }
  void rcFormasPgtoTap() { SelecionarAba(3); }
  void rcBalancaTap() { SelecionarAba(4); }
  void rcSincronizacaoTap() { SelecionarAba(5); }
  void rcGeralTap() { SelecionarAba(6); }
  void SelecionarAbaDadosEmpresa(int indice);
  void rcDadosTap() { SelecionarAbaDadosEmpresa(0); }
  void rcEnderecoTap() { SelecionarAbaDadosEmpresa(1); }
  void rcContatoTap() { SelecionarAbaDadosEmpresa(2); }
  // Option rows: a plain one, the secondary printer's, the print data's; the bar-code models.
  void lyImprimirLogoClick(TLinhaOpcao* linha);
  void lyImprimirImpressoraSecClick();
  void lyUsarDadosEmpresaImpressaoClick();
  void LyCodBarras1Click();
  void LyCodBarras2Click();
  // Print types: a tap on the type already chosen changes nothing.
  void rbTipoTextoClick() { EscolherTipoImpressao(false, true); }
  void rbTipoPdfClick() { EscolherTipoImpressao(false, false); }
  void rbTipoTextoSecClick() { EscolherTipoImpressao(true, true); }
  void rbTipoPdfSecClick() { EscolherTipoImpressao(true, false); }
  void btnPreencherDadosEmitenteCadastroTap() { PreencherDadosEmitenteCadastro(); }
  // Select the whole text of the edit 10 ms after a click.
  void edtTimeoutSefazClick();
  void edtIntervaloSincAutoClick();

  // Financeiro
  void ListarContasCaixa();
  void ListarMaquininhasPos();
  void ListarAdquirentes();
  void ListarContasFinanceirasTef();
  void AtivarContaCaixaTap(const std::string& idpk, bool ligar);
  // Switching a machine off; false when nothing was stored (the switch goes back on).
  bool AtivarPosTap(const std::string& idpk, bool ligar);
  void btnAdicionarContaAdquirenteTap();
  void btnAdicionarContaAdquirenteClick() { btnAdicionarContaAdquirenteTap(); }
  // The sections' expand/collapse icons.
  void SvgExpandeContaCaixaClick();
  void svgExpandePosClick();
  void svgExpandeTefClick();
  void svgReduzBalCktClick();
  void svgReduzBalRetClick();
  void ExcluirAdquirenteClick(const std::string& nome);
  void btnTestarTefClick();
  void btnAdministrativoClick();
  void btnExcluirConfigTefClick();
  void swUsaTefSwitch();
  // Balança
  void btnAtivarBalCheckoutTap();
  void AtivarBalancaTeste();
  void btnDesativarBalCheckoutTap();
  void btnLerPesoTap();
  void btnGerarArquivoBalRetaguardaTap();
  void btnAbrirCaminhoArqBalTap();
  void rcBuscarCaminhoBalRetTap();
  // Fiscal, Sincronização, Geral
  void btnInformacoesCertificadoTap();
  void btnCertificadoTokenTap();
  void CarregarFiscal();
  void btnRemoverCertificadoTokenTap();
  void btnStatusServicoTap();
  void btnAtualizarNcmTap();
  void btnSincronizarTap();
  void btnImportarBannerTap();
  void btnExcluirBannerTap();
  void btnEfetuarBackupTap();
  void btnResetarPdvTap();
  void ResetarPdv(bool noTrabalhador);
  void PreencherDadosEmitenteCadastro();
  void AtualizarEstadoBanner(bool presente);

  bool BalancaTesteAtivada = false;

  // Controls (named as on the screen; tests reach them).
  std::map<std::string, TLinhaOpcao*> Opcoes;         // parameter key -> option row
  std::map<std::string, QRadioButton*> RadiosZero;    // pair key -> the radio meaning "0"
  std::map<std::string, QRadioButton*> RadiosUm;      // pair key -> the other radio
  std::map<std::string, QLineEdit*> Edits;            // parameter key -> edit
  std::map<std::string, QLineEdit*> EditsEmpresa;     // empresa_impressao column -> edit
  QComboBox *cbImpressora, *cbModeloImpressora, *cbImpressoraSec, *cbModeloImpressoraSec;
  QComboBox *cbModeloBalancaCkt, *cbPortaSerialBalCheckout, *cbBaudRateBalCheckout, *cbDataBitsBalCheckout,
      *cbParityBalCheckout, *cbStopBitsBalCheckout, *cbHandshakingBalCheckout, *cbModeloBalancaRetaguarda;
  QComboBox *cbAdquirentes, *cbContaFinanceiraTef;
  TLinhaOpcao *lyUsarDadosEmpresaImpressao, *lyExibirPrecoZerado, *LyCodBarras1, *LyCodBarras2, *swUsaTef;
  QWidget *lyDadosEmpresa, *lyImpressoraSecConfig, *lyModeloImpressora, *lyModeloImpressoraSec, *lyEspacamento,
      *lyEspacamentoSec, *lyCorpoTef;
  QFrame* grpImpressoraSec;
  QRadioButton *rbSetorGeral, *rbSetorCategoria;
  QPushButton *btnCertificadoToken = nullptr, *btnRemoverCertificadoToken = nullptr;
  QPushButton *btnSalvarAlteracoes, *btnInformacoesCertificado, *btnStatusServico, *btnAtualizarNcm, *btnSincronizar,
      *btnImportarBanner, *btnExcluirBanner, *btnEfetuarBackup, *btnResetarPdv, *btnAtivarBalCheckout,
      *btnDesativarBalCheckout, *btnLerPeso, *btnGerarArquivoBalRetaguarda, *btnAbrirCaminhoArqBal,
      *rcBuscarCaminhoBalRet, *btnTestarTef, *btnAdministrativo, *btnExcluirConfigTef, *btnAdicionarContaAdquirente,
      *btnPreencherDadosEmitente;
  QLineEdit *edtPeso, *edtCnpjInstalacaoTef;
  QPlainTextEdit* mmMensagemBalCkt;
  QLabel *txtAmbiente, *txtSerie, *txtNumero, *txtValidadeCertificado, *rcAvisoCertificado, *txtEstadoBanner;
  TSecaoConfiguracao *secContaCaixa, *secPos, *secTef, *secBalCkt, *secBalRet;
  QWidget *hsContaCaixa, *hsPos, *hsAdquirentes;
  QStackedWidget* tcConfiguracoes;
  QStackedWidget* tcDadosEmpresa;
  QAction* ActSalvar;

 private:
  QWidget* NovaAba(const QString& titulo, QVBoxLayout*& conteudo);
  void MontarImpressao();
  void MontarFiscal();
  void MontarFinanceiro();
  void MontarFormasPagamento();
  void MontarBalanca();
  void MontarSincronizacao();
  void MontarGeral();
  void PreencherImpressoras(QComboBox* combo, bool texto);
  void AtualizarTipoImpressao(bool secundaria, bool recarregar);
  void EscolherTipoImpressao(bool secundaria, bool texto);
  void AtualizarImpressoraSec();
  void AtualizarParametrosBalanca();
  void Aviso(const TAvisoConfiguracao& a);

  std::vector<QPushButton*> FAbas;
  std::vector<QPushButton*> FAbasEmpresa;
  QString FAcao;
  bool FPrimeiraEntrada = true;
  bool FTipoTexto[2] = {true, true};  // the print type shown, main and secondary
};

}  // namespace kv::backoffice
