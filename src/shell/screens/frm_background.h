// The program's only window. Around the screens shown by the route controller it carries the side menu,
// the top bar (company, synchronisation, user, support and window buttons), the new-version banner, the
// overlay layer (wait, question, keypad) and the toast, and it runs the close questions and the shutdown.
//
// Invariants:
// - Routes are registered once, on the first activation, and only for screens known to this build.
// - Toasts and wait overlays may be asked from any thread; they run on the main thread. Navigation asked
//   through AbrirRota from a worker runs on the main thread too.
// - F5 and Ctrl+G act only while the top bar is on (ControleBarra(true)) and no overlay takes the keys.
// - Closing always goes through the close questions; the shutdown frees everything in its fixed order and
//   the window closes whatever failed on the way.
#pragma once

#include <QDateTime>
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "shell/fechamento.h"
#include "shell/route_control.h"
#include "shell/side_menu.h"
#include "shell/teclado_model.h"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QFrame;
class QScrollArea;

namespace kv::shell {

class TFrmMensagemAviso;
class TFrmAguardando;
class TFrmMensagemPergunta;
class TTeclado;
class TScreenHost;
class TOverlayLayer;
class TSpinner;

// A screen's component name, as the exception log records it: its class name without the leading T
// ("FrmVendaPdv").
std::string NomeComponenteTela(const IRouteFrame& tela);

class TFrmBackGround : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmBackGround(QWidget* parent = nullptr);
  ~TFrmBackGround() override;

  static TFrmBackGround* Instance();

  // Routes and navigation.
  void LoadRoutes();
  TRouteControl* Route() const { return FRoute.get(); }
  // Opens a route from any thread (the opening runs on the main thread).
  void AbrirRota(const std::string& route, IRouteParams params = nullptr);

  // Toast and overlays (any thread).
  void ExibirMensagemAviso(const QString& msg, const QString& tipo, const QString& posicao = QStringLiteral("TopCentro"),
                           int duracao = 5);
  void ExibirAguardando(const QString& msg, QWidget* parent = nullptr, bool listagem = false, bool exibirLoading = true);
  void FecharAguardando();
  void ExibirCarregandoLista(const QString& msg, QWidget* parent = nullptr, bool listagem = true);
  void FecharCarregandoLista();
  TFrmMensagemAviso* MensagemAviso() const { return FMensagemAviso; }
  TFrmAguardando* Aguardando() const { return FAguardando; }
  // How long a manual synchronisation runs before its wait card offers "Cancelar".
  int EsperaCancelarSincronizacaoMs = 4000;
  TFrmAguardando* CarregandoLista() const { return FCarregandoLista; }
  TFrmMensagemPergunta* MensagemPergunta();
  bool MensagemPerguntaExiste() const { return FMensagemPergunta != nullptr; }
  QWidget* CamadaSobreposicao() const;
  // True while an overlay that takes keys (any shown on the overlay layer but the wait cards) is
  // over the screens: a screen underneath must not take the keyboard back from it.
  bool SobreposicaoAberta() const;
  bool TelaBloqueada() const;
  // Where the keyboard goes once an overlay closed or a screen came in: the top overlay still shown,
  // else the screen shown, keeps the control of its own that holds the keyboard; failing that its first
  // field (IRouteFrame::PrimeiroCampo for a screen), else the overlay or screen itself takes it, so its
  // shortcuts (F12, F3, Esc...) work without a tap. Nothing moves while the keypad is open.
  // AgendarFocoTela runs it once after the handlers running now (which may open the next overlay).
  void AgendarFocoTela();
  void FocarTelaAtiva();
  // The first enabled, shown, editable field inside `area`, in the keyboard's Tab order; null when none.
  static QWidget* PrimeiroCampoDe(QWidget* area);

  // Side menu and top bar.
  TSideMenu& Menu() { return FMenu; }
  // Puts a side-menu entry directly above (or below) another one; unknown entries change nothing.
  void PosicionarEntradaMenu(const std::string& entrada, const std::string& referencia, bool acima);
  // The side-menu entries from top to bottom, as laid out.
  std::vector<std::string> OrdemEntradasMenu() const;
  void AtualizaMenuClicado(const QString& texto);
  // Highlights the entry made of these icon, highlighted icon and text (members below, named by
  // pointer so the menu is built first when it was not yet).
  using TParteMenu = QLabel* TFrmBackGround::*;
  void AtualizaMenuClicado(TParteMenu svgMenu, TParteMenu svgMenuClicado, TParteMenu text);
  void ControleBarra(bool exibir);
  bool BarraAtiva() const { return FBarraAtiva; }
  void MenuVisivel(bool visivel);
  bool MenuVisivelAgora() const;
  bool MenuExpandido() const { return FMenuExpandido; }
  // The operator hid the side menu on the sale screen (or opened it from the menu): every entry into
  // the sale screen shows or hides the menu by it, whatever the screens shown meanwhile did to it.
  bool TelaVendaMaximizada() const { return FTelaVendaMaximizada; }
  void DefinirTelaVendaMaximizada(bool maximizada) { FTelaVendaMaximizada = maximizada; }
  void AlternarMenu();
  void ExibirEmpresa(const QString& nome, const QString& documento, int quantidadeEmpresas);
  void ExibirUsuario(const QString& nome, const QString& email);
  // Uploads waiting, or a last synchronisation that failed (which wins: never "all in order" then).
  void ExibirPendencias(bool pendente, bool falhou = false);
  void ExibirErrosEnvio(bool visivel);
  void ExibirSandbox(bool sandbox);
  void ExibirSincronizacaoAutomatica(bool ativa);
  void ExibirNovaVersao(const QString& versao);
  // The last synchronisation mark; `exibirRotulo` false leaves "Última sinc: " empty (a company's first mark).
  void SetDataHoraUltimaSincronizacao(const QDateTime& mark, bool exibirRotulo = true);
  QDateTime DataHoraUltimaSincronizacao() const { return FDataHoraUltimaSincronizacao; }

  // Commands.
  void btnSincronizarClick();
  void AbrirGaveta();
  // The keypad over the window; `casasDecimais` (2: an amount of money; a quantity passes 3) sizes the
  // comma key's label. Every key typed is kept: the screen checks the value where it reads it.
  void KeyboardOpen(QWidget* component, TTecTypeFormat format, const QString& description,
                    std::function<void()> before = nullptr, std::function<void()> after = nullptr,
                    int casasDecimais = 2);
  TTeclado* Teclado() const { return FKeyboard; }
  void DesconectarUsuario();
  void AbrirKorvessaWeb(const QString& redirect);
  // Starts the companion label program from its install folder, or offers its download.
  void AbrirKorvessaImpressao();
  // The label program's install folder (the "InstallLocation" of its settings key), or empty.
  static QString PegarCaminhoInstalacaoEtiquetas();
  QWidget* BaixarKorvessaImpressao() const { return FBaixarKorvessaImpressao; }
  void BringForward();

  // Start-up path: the company load (any thread; its window steps run on the main thread), the hand-off
  // after a first start or a program update, the company box, the user photo and the update prompt.
  void CarregaDadosEmpresa();
  void PrimeiraSincronizacaoOuAtualizacao(const std::string& tipo);
  void AtualizarExibicaoEmpresa();
  void CarregarFotoUsuario();
  void EfetuarAtualizacaoKorvessa();
  // A tap on the company box: the company chooser when the user has two companies or more.
  void TrocarEmpresa();
  QWidget* EmpresaSelecionar() const { return FEmpresaSelecionar; }
  // The cash-functions panel, once the cash unit has made it on this window's overlay layer.
  QWidget* FuncoesCaixa() const { return FFuncoesCaixa; }
  void DefinirFuncoesCaixa(QWidget* painel) { FFuncoesCaixa = painel; }
  QString EmpresaExibidaIdpk() const { return FEmpresaExibidaIdpk; }
  int QuantidadeEmpresas() const { return FQuantidadeEmpresas; }
  bool FotoUsuarioCarregada() const { return FFotoUsuario; }

  // Close questions and shutdown. Subsystems put the release of their objects into the sequence's slots.
  void FecharAplicacao();
  void DestruirComponentesEFechar();
  TShutdownSequence& Shutdown() { return FShutdown; }
  bool Fechando() const { return FFechando; }

  QAction* ActSincronizar() const { return FActSincronizar; }
  QAction* ActAbrirGaveta() const { return actAbrirGaveta; }
  QString TextoUltimaSincronizacao() const;
  QString TextoPendencias() const;
  QString TextoVersao() const;
  bool AplicacaoMaximizada() const { return FAplicacaoMaximizada; }
  void AlternarTelaCheia();
  void AlternarTamanhoJanela();

  static constexpr int kMenuLargura = 160;
  static constexpr int kMenuRecolhido = 50;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  // The window's creation (the constructor), activation (each showing) and close request (each
  // close): the close goes ahead only once the shutdown allowed it; otherwise the shutdown starts.
  void FormCreate();
  void FormActivate();
  void FormCloseQuery(bool& CanClose);
  // Enter that nothing under the focus took presses the button holding the keyboard, as Space does:
  // on the key's release, so that what the button opens never sees that key (every screen and
  // overlay of the window; check boxes and radio buttons keep Space alone).
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriarBarra();
  void CriarMenu();
  // The side menu's entries and footer, made once: after the splash has come in, or before anything
  // that touches them.
  void GarantirMenu();
  void AtualizarMenu();
  void AplicarTextoPendencias(bool comErros);
  void Guardar(QWidget* w, int ms = 100);
  void AbrirRotaMenu(const std::string& route, bool emptyParams);
  void CarregaDadosEmpresaTrabalho();
  // Behind the splash while its pause runs: the menu styled, laid out and drawn once off screen (its
  // icons made at the size they are drawn at) and `rota` (when given) made ahead, hidden, so that the
  // pause's end only shows them.
  void PrepararSessao(const char* rota);
  // The session's bar and menu shown (the sandbox's mark with them).
  void ExibirSessao();
  // False when the file is not a picture that shows.
  bool ExibirFotoUsuario(const QString& arquivo);

  bool FAplicacaoMaximizada = false;
  bool FTelaVendaMaximizada = false;
  bool FFecharPdv = false;
  bool FFechando = false;
  bool FBarraAtiva = false;
  bool FMenuExpandido = true;
  bool FRotasCarregadas = false;
  bool FFocoAgendado = false;
  // The button that an Enter went down on; its release presses it and reaches no screen.
  QPointer<QAbstractButton> FBotaoEnter;
  // The widget that held the keyboard when the last Enter went down (a field's Enter that moved the
  // keyboard on to a button does not press that button).
  QPointer<QObject> FAlvoEnter;
  QDateTime FDataHoraUltimaSincronizacao;
  QString FEmpresaExibidaIdpk;
  bool FFotoUsuario = false;
  bool FSincronizacaoAutomaticaIniciada = false;
  QPointer<QWidget> FEmpresaSelecionar;
  QPointer<QWidget> FBaixarKorvessaImpressao;
  // Not owning: the panel is a child of the overlay layer, and the cash unit releases it.
  QPointer<QWidget> FFuncoesCaixa;

  TSideMenu FMenu;
  TShutdownSequence FShutdown;
  std::unique_ptr<TRouteControl> FRoute;

  TScreenHost* lyFundoFrames = nullptr;
  TOverlayLayer* lyFundoFrameAux = nullptr;
  QWidget* lyBloquearTela = nullptr;
  // Hidden panel holding a sample of each shared button style and an edit (the styles themselves
  // come from the style sheet).
  QWidget* rcApoio = nullptr;
  TFrmMensagemAviso* FMensagemAviso = nullptr;
  TFrmAguardando* FAguardando = nullptr;
  TFrmAguardando* FCarregandoLista = nullptr;
  TFrmMensagemPergunta* FMensagemPergunta = nullptr;
  TTeclado* FKeyboard = nullptr;

  QWidget* rcBarra = nullptr;
  QWidget* multiView = nullptr;
  QWidget* FMenuCabecalho = nullptr;
  QLabel* FMenuTitulo = nullptr;
  QWidget* FMenuEntradas = nullptr;
  std::vector<std::pair<std::string, QPushButton*>> FBotoesMenu;

 public:
  // The parts of the entries that screens highlight by their icons and text.
  QLabel* svgVenda = nullptr;
  QLabel* svgVendaClicado = nullptr;
  QLabel* txtVenda = nullptr;
  QLabel* svgProdutos = nullptr;
  QLabel* svgProdutosClicado = nullptr;
  QLabel* txtProdutos = nullptr;
  QLabel* svgGerencial = nullptr;
  QLabel* svgGerencialClicado = nullptr;
  QLabel* txtGerencial = nullptr;

 private:
  QLabel* lblSandbox = nullptr;
  QToolButton* btnAbrirFecharMenu = nullptr;
  QLabel* lblVersao = nullptr;
  QPushButton* btnNovidades = nullptr;
  QToolButton* btnBuscarAtualizacao = nullptr;
  QFrame* rcAvisoVersao = nullptr;
  QLabel* txtVersaoNova = nullptr;
  QFrame* rcEmpresa = nullptr;
  QLabel* lblEmpresaNome = nullptr;
  QLabel* lblEmpresaDocumento = nullptr;
  QLabel* imgEmpresaSeta = nullptr;
  QLabel* imgEmpresaLogo = nullptr;
  bool FErrosEnvio = false;  // the last check found rows the server refused
  QLabel* lblErros = nullptr;  // the errors button's words, in two lines
  int FQuantidadeEmpresas = 0;
  QWidget* lyInfoSincronizacao = nullptr;
  QPushButton* btnSincronizar = nullptr;
  QLabel* txtStatusSinc = nullptr;
  QString FTextoPendencias;
  QLabel* txtUltimaSinc = nullptr;
  QPushButton* btnErrosSinc = nullptr;
  TSpinner* lyLoadingSincronizacao = nullptr;
  QToolButton* btnSuporte = nullptr;
  QToolButton* btnTelaCheia = nullptr;
  QToolButton* btnMinimizar = nullptr;
  QToolButton* btnTamanho = nullptr;
  QToolButton* btnFechar = nullptr;
  QToolButton* rrUsuario = nullptr;
  QFrame* rcOpcoesUsuario = nullptr;
  QLabel* lblUsuarioNome = nullptr;
  QLabel* lblUsuarioEmail = nullptr;
  QObject* actPrincipal = nullptr;
  QAction* FActSincronizar = nullptr;
  QAction* actAbrirGaveta = nullptr;
};

}  // namespace kv::shell
