/*
 * Builds the welcome, sign-in and re-login screens and connects their buttons and keys to the
 * sign-in rules and the router. The welcome screen opens the sign-in by route name; both password
 * screens copy their input, show the wait overlay and hand the copies to Anonymous. Success leads
 * to the first synchronisation after a sign-in, or to loading the company's data after a re-login;
 * failure closes the overlay and shows a notice. TFrmBackGround::Instance() is the link shared by
 * these steps, fetched again at each use and checked for null. RegisterInicioScreens ties the
 * screens to their routes.
 */
#include "shell/screens/frm_login.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "core/arquivos.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "shell/login.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_splash.h"
#include "shell/screens/icons.h"
#include "shell/screens/login_widgets.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/worker.h"
#include "sync/api_config.h"
#include "sync/sincronizacao_global.h"

namespace kv::shell {

namespace {

// Without a main window the message is dropped silently.
void Toast(const QString& msg, const QString& tipo, int segundos = 5) {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirMensagemAviso(msg, tipo, QStringLiteral("TopCentro"), segundos);
}


// A centred column of fixed width in `area` (the screen's card, or the screen's ground), laid by `conteudo`.
QVBoxLayout* Coluna(QVBoxLayout* conteudo, QWidget* area, int largura) {
  // This layout has no owner until it is added to `conteudo` below. `area` should be the widget
  // that `conteudo` lays out, since the column is created as its child.
  auto* outer = new QHBoxLayout();
  outer->addStretch(1);
  auto* col = new QWidget(area);
  col->setFixedWidth(largura);
  auto* v = new QVBoxLayout(col);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(14);
  outer->addWidget(col);
  outer->addStretch(1);
  // Equal stretches above and below centre the column vertically, as the pair in `outer` does
  // horizontally.
  conteudo->addStretch(1);
  conteudo->addLayout(outer);
  conteudo->addStretch(1);
  // Callers fill the column's inner layout, not the layout they passed in.
  return v;
}

}  // namespace

QString GetFrontUrl() {
  const QByteArray env = qgetenv("KORVESSA_WEB_URL");
  // Taken as it stands and ahead of any other source. Callers append paths such as
  // "/#/auth/register", so the value should not end in a slash.
  if (!env.isEmpty()) return QString::fromUtf8(env);
  // A program pointed at another server (the demo's sandbox, a test) finds the back office there too:
  // never the maker's real host with the operator's sign-in in the link.
  const std::string outroServidor = kv::sync::GetApiEndpoints().overrideUrl;
  if (!outroServidor.empty()) return QString::fromStdString(outroServidor) + QStringLiteral("/web");
  // The engine is asked for its environment only if it has been created; before that the address
  // is the production one.
  const bool sandbox = kv::sync::SincronizacaoCriada() && kv::sync::Sincronizacao().Ambiente() == "S";
  return sandbox ? QStringLiteral("https://app-sandbox.korvessa.com.br") : QStringLiteral("https://app.korvessa.com.br");
}

// ---------------------------------------------------------------------------------------------------

TFrmInicial::TFrmInicial(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmInicial"));
  auto* v = Coluna(Conteudo(), rcFundoMargem, 520);
  v->addWidget(CriarCabecalhoMarca(rcFundoMargem, QString(), 120), 0, Qt::AlignHCenter);
  auto* txtBemVindo = new QLabel(
      QStringLiteral("Seja bem vindo ao Korvessa! Aproveite tudo e faça “Ótimas Vendas“ :)"), rcFundoMargem);
  txtBemVindo->setObjectName(QStringLiteral("txtBemVindo"));
  txtBemVindo->setAlignment(Qt::AlignCenter);
  txtBemVindo->setWordWrap(true);
  v->addWidget(txtBemVindo);
  v->addSpacing(12);
  btnIniciar = new QPushButton(QStringLiteral("Iniciar"), rcFundoMargem);
  btnIniciar->setObjectName(QStringLiteral("btnBranco"));
  btnIniciar->setMinimumHeight(52);
  btnIniciar->setCursor(Qt::PointingHandCursor);
  v->addWidget(btnIniciar);
  connect(btnIniciar, &QPushButton::clicked, this, [this] { btnIniciarClick(); });
}

void TFrmInicial::FrameEnter() { btnIniciar->setFocus(Qt::OtherFocusReason); }

// Does nothing while there is no main window or no router.
void TFrmInicial::btnIniciarTap() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route()) w->Route()->Open("ROUTE/SIGNIN");
}

// ---------------------------------------------------------------------------------------------------

TFrmLogin::TFrmLogin(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmLogin"));
  // The form lies on the screen's own ground: the inner white box stays hidden.
  rcFundoMargem->hide();
  // The form is a child of the screen itself: inside the hidden box it would be hidden along with
  // it.
  auto* lyLogin = new QWidget(this);
  // This is the outer layout the base constructor installed; the hidden box is still in it but
  // takes no space.
  layout()->addWidget(lyLogin);
  auto* conteudo = new QVBoxLayout(lyLogin);
  conteudo->setContentsMargins(0, 0, 0, 0);
  auto* v = Coluna(conteudo, lyLogin, 440);
  auto* cab = CriarCabecalhoMarca(lyLogin, QStringLiteral("Por favor, informe suas credenciais!"), 88);
  v->addWidget(cab);
  edtEmail = new QLineEdit(lyLogin);
  edtEmail->setObjectName(QStringLiteral("edtEmail"));
  edtEmail->setPlaceholderText(QStringLiteral("Email"));
  edtEmail->setToolTip(QStringLiteral("Email"));
  v->addWidget(edtEmail);
  edtSenha = new TCampoSenha(lyLogin);
  v->addWidget(edtSenha);
  btnAcessar = new QPushButton(QStringLiteral("Acessar"), lyLogin);
  btnAcessar->setObjectName(QStringLiteral("btnConfirmarAzul"));
  btnAcessar->setMinimumHeight(52);
  btnAcessar->setCursor(Qt::PointingHandCursor);
  v->addWidget(btnAcessar);
  txtEsqueceuSenha = CriarLinkLogin(QStringLiteral("Esqueceu sua senha?"), lyLogin, [this] { txtEsqueceuSenhaClick(); });
  txtEsqueceuSenha->setObjectName(QStringLiteral("txtEsqueceuSenha"));
  v->addWidget(txtEsqueceuSenha);
  txtNovaConta = CriarLinkLogin(QStringLiteral("Criar uma nova conta"), lyLogin, [this] { txtNovaContaClick(); });
  txtNovaConta->setObjectName(QStringLiteral("txtNovaConta"));
  v->addWidget(txtNovaConta);
  // The social sign-in buttons are not offered: they stay hidden and do nothing.
  rcGoogle = new QPushButton(QStringLiteral("Google"), lyLogin);
  rcGoogle->setObjectName(QStringLiteral("rcGoogle"));
  rcFacebook = new QPushButton(QStringLiteral("Facebook"), lyLogin);
  rcFacebook->setObjectName(QStringLiteral("rcFacebook"));
  // The explicit hide() keeps them out of sight when the form is shown, and as hidden widgets they
  // take no room in the column.
  for (QPushButton* social : {rcGoogle, rcFacebook}) {
    social->hide();
    v->addWidget(social);
  }
  connect(btnAcessar, &QPushButton::clicked, this, [this] { btnAcessarClick(); });
  // The filter sees a key before the field does, which lets Enter be handled here and withheld
  // from the field.
  edtEmail->installEventFilter(this);
  edtSenha->installEventFilter(this);
}

// The handlers take the key by reference and set it to 0 once they have used it; returning true
// then keeps the event from the field. Enter in the e-mail becomes 0 and stops here, while a
// letter stays unchanged and goes on to the base class.
bool TFrmLogin::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (o == edtEmail || o == edtSenha)) {
    int key = static_cast<QKeyEvent*>(e)->key();
    if (o == edtEmail) edtEmailKeyDown(key);
    else edtSenhaKeyDown(key);
    if (key == 0) return true;
  }
  return TFrmPai::eventFilter(o, e);
}

void TFrmLogin::edtEmailKeyDown(int& key) {
  // Key_Return is the main Enter key, Key_Enter the one on the numeric keypad.
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  key = 0;
  edtSenha->setFocus();
}

void TFrmLogin::edtSenhaKeyDown(int& key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  key = 0;
  btnAcessarTap();
}

void TFrmLogin::FrameEnter() { FocarControle(edtEmail); }

// Checks the fields, then signs in behind the wait overlay in two functions: the first calls
// Acessar, the second closes the overlay and shows the outcome. Neither captures the screen, so
// the work does not depend on the screen still existing.
void TFrmLogin::btnAcessarTap() {
  const std::string email = edtEmail->text().toStdString();
  const std::string senha = edtSenha->text().toStdString();
  // Trimming serves this test alone: a field of spaces counts as empty, but e-mail and password
  // are passed on exactly as typed.
  if (edtEmail->text().trimmed().isEmpty() || edtSenha->text().trimmed().isEmpty()) {
    Toast(MensagemCamposVazios(), QStringLiteral("erro"));
    return;
  }
  auto* janela = TFrmBackGround::Instance();
  if (janela) janela->ExibirAguardando(QStringLiteral("Efetuando login..."));
  // Shared by both functions: the first fills it and the second reads it, after this method has
  // returned.
  auto r = std::make_shared<TResultadoLogin>();
  Anonymous(
      [email, senha, r] {
        // An exception is turned into an error result here, so the second function still has a
        // message to show and can close the overlay.
        try {
          *r = Acessar(email, senha);
        } catch (const std::exception& e) {
          kv::core::DM().RegistrarExcecao(e, "btnAcessarTap", "frame.login");
          r->mensagem = MensagemErroAcesso();
          r->tipoMensagem = QStringLiteral("erro");
        }
      },
      [r] {
        // Fetched again instead of captured, because the window may have gone while the sign-in
        // ran.
        auto* w = TFrmBackGround::Instance();
        if (w) w->FecharAguardando();
        // The overlay is closed first, so the notice is not shown behind it, and the fields keep
        // their text for another try.
        if (!r->Ok()) {
          Toast(r->mensagem, r->tipoMensagem);
          return;
        }
        // Reached only by an accepted result; the main window takes over from here with the first
        // synchronisation.
        if (w) w->PrimeiraSincronizacaoOuAtualizacao("primeira_sinc");
      });
}

void TFrmLogin::btnVoltarClick() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route()) w->Route()->Back();
}

// Opens the page in the program's own browser screen; "modo" tells that screen which of the two
// account pages it was opened for.
void TFrmLogin::txtEsqueceuSenhaClick() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/BROWSER", TRouteParams::New()
                                          ->AddPair("url", (GetFrontUrl() + QStringLiteral("/#/auth/forgot-password")).toStdString())
                                          ->AddPair("modo", "esqueceu_senha"));
}

void TFrmLogin::txtNovaContaClick() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/BROWSER", TRouteParams::New()
                                          ->AddPair("url", (GetFrontUrl() + QStringLiteral("/#/auth/register")).toStdString())
                                          ->AddPair("modo", "nova_conta"));
}

// ---------------------------------------------------------------------------------------------------

TFrmReautenticar::TFrmReautenticar(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmReautenticar"));
  auto* v = Coluna(Conteudo(), rcFundoMargem, 480);
  auto* titulo = new QLabel(QStringLiteral("Reautenticar usuário"), rcFundoMargem);
  titulo->setObjectName(QStringLiteral("tituloTela"));
  titulo->setAlignment(Qt::AlignCenter);
  v->addWidget(titulo);
  rctUsuario = new QLabel(rcFundoMargem);
  rctUsuario->setObjectName(QStringLiteral("rctUsuario"));
  rctUsuario->setFixedSize(96, 96);
  rctUsuario->setAlignment(Qt::AlignCenter);
  // The placeholder icon, covered by the user's picture when there is one.
  svgUser = new QLabel(rctUsuario);
  svgUser->setObjectName(QStringLiteral("svgUser"));
  svgUser->setGeometry(0, 0, 96, 96);
  svgUser->setAlignment(Qt::AlignCenter);
  svgUser->setPixmap(IconePixmap(QStringLiteral("usuario"), 56));
  v->addWidget(rctUsuario, 0, Qt::AlignHCenter);
  txtTexto = new QLabel(rcFundoMargem);
  txtTexto->setObjectName(QStringLiteral("txtTexto"));
  txtTexto->setWordWrap(true);
  txtTexto->setAlignment(Qt::AlignCenter);
  v->addWidget(txtTexto);
  auto* aviso = new QLabel(
      QStringLiteral("Para continuar usando o Korvessa Local é necessário reautenticar! Informe a senha e clique em autenticar."),
      rcFundoMargem);
  aviso->setObjectName(QStringLiteral("notaAtencao"));
  aviso->setWordWrap(true);
  aviso->setMargin(12);
  v->addWidget(aviso);
  edtEmail = new QLineEdit(rcFundoMargem);
  edtEmail->setObjectName(QStringLiteral("edtEmail"));
  edtEmail->setPlaceholderText(QStringLiteral("Email"));
  // The re-login is for the user already open, so the e-mail is shown but cannot be edited.
  edtEmail->setEnabled(false);
  v->addWidget(edtEmail);
  edtSenha = new TCampoSenha(rcFundoMargem);
  v->addWidget(edtSenha);
  btnAcessar = new QPushButton(QStringLiteral("Autenticar"), rcFundoMargem);
  btnAcessar->setObjectName(QStringLiteral("btnConfirmarAzul"));
  btnAcessar->setMinimumHeight(52);
  // Starts disabled to match the empty password; edtSenhaChangeTracking enables it.
  btnAcessar->setEnabled(false);
  v->addWidget(btnAcessar);
  auto* linha = new QHBoxLayout();
  linha->setSpacing(12);
  btnTrocarUsuario = new QPushButton(QStringLiteral("Trocar usuário"), rcFundoMargem);
  btnTrocarUsuario->setObjectName(QStringLiteral("btnPrincipalSemIcone"));
  btnLogout = new QPushButton(QStringLiteral("Desconectar conta"), rcFundoMargem);
  btnLogout->setObjectName(QStringLiteral("btnVermelho"));
  linha->addWidget(btnTrocarUsuario, 1);
  linha->addWidget(btnLogout, 1);
  v->addLayout(linha);
  for (auto* b : {btnAcessar, btnTrocarUsuario, btnLogout}) b->setCursor(Qt::PointingHandCursor);
  connect(btnAcessar, &QPushButton::clicked, this, [this] { btnAcessarClick(); });
  connect(btnLogout, &QPushButton::clicked, this, [this] { btnLogoutClick(); });
  connect(btnTrocarUsuario, &QPushButton::clicked, this, [this] { btnTrocarUsuarioClick(); });
  connect(edtSenha, &QLineEdit::textChanged, this, [this] { edtSenhaChangeTracking(); });
  edtSenha->installEventFilter(this);
}

// Also runs when SetParams clears a filled field, which disables the button again. The text is not
// trimmed, so a password of spaces enables it.
void TFrmReautenticar::edtSenhaChangeTracking() { btnAcessar->setEnabled(!edtSenha->text().isEmpty()); }

void TFrmReautenticar::edtSenhaKeyDown(int& key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  key = 0;
  btnAcessarClick();  // whatever the button's state
}

// Follows the sign-in screen's convention: a key set to 0 by the handler was used and does not
// reach the field.
bool TFrmReautenticar::eventFilter(QObject* o, QEvent* e) {
  if (o == edtSenha && e->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(e)->key();
    edtSenhaKeyDown(key);
    if (key == 0) return true;
  }
  return TFrmPai::eventFilter(o, e);
}

// Ignores the parameters and fills the screen from the open user's data. Password and picture are
// reset first, so nothing from an earlier call remains.
void TFrmReautenticar::SetParams(const Json&) {
  if (auto* w = TFrmBackGround::Instance()) w->MenuVisivel(false);
  const auto u = kv::core::Usuario().DadosUsuario();
  txtTexto->setText(QStringLiteral("Olá ") + QString::fromStdString(u.Nome) +
                    QStringLiteral(", seu aplicativo foi desconectado. ") +
                    QStringLiteral("Informe sua senha de acesso para continuar..."));
  edtEmail->setText(QString::fromStdString(u.Email));
  edtSenha->clear();
  rctUsuario->clear();
  // Back to the icon first; it is hidden again below only once a picture has really been loaded.
  svgUser->show();
  const QString pasta = QString::fromStdString(kv::core::PegarDiretorioAplicacao()) + QStringLiteral("imagens/usuario/");
  // Creates the folder if it is missing. The picture is looked up on disk only; nothing is
  // downloaded here.
  QDir().mkpath(pasta);
  const QString nome = QString::fromStdString(kv::core::ExtrairNomeArquivoUrl(u.ImagemPerfil));
  // The name is tested because without one the path would be the folder itself, which exists.
  if (!nome.isEmpty() && QFile::exists(pasta + nome)) {
    QPixmap foto(pasta + nome);
    // A file that exists but cannot be read as an image leaves the icon showing.
    if (!foto.isNull()) {
      // Stretched to fill the square whatever its shape: a 200 x 100 picture becomes 96 x 96.
      rctUsuario->setPixmap(foto.scaled(rctUsuario->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      svgUser->hide();
    }
  }
}

void TFrmReautenticar::FrameEnter() {
  // FrameExit undoes this with true; the two calls must stay paired, or the other screens would
  // keep this one's setting.
  if (auto* w = TFrmBackGround::Instance()) w->ControleBarra(false);
  // Without an e-mail there is no user to authenticate, so the focus is left where it is.
  if (!edtEmail->text().trimmed().isEmpty()) FocarControle(edtSenha);
}

void TFrmReautenticar::FrameExit() {
  if (auto* w = TFrmBackGround::Instance()) w->ControleBarra(true);
}

void TFrmReautenticar::FrameKeyUp(int& key, int) {
  // The back key is consumed so that it does not leave the re-login. While the on-screen keyboard
  // is up the key is passed on unchanged.
  if (key == Qt::Key_Back && !KeyboardVisible) key = 0;  // the hardware back key
}

// Unlike the sign-in screen, this one does not check for blanks: Enter in an empty field gets here
// too, and Reautenticar receives the empty password. The input and the user's name are copied
// before the work starts, and a single function does both the check and what follows it.
void TFrmReautenticar::btnAcessarClick() {
  auto* janela = TFrmBackGround::Instance();
  if (janela) janela->ExibirAguardando(QStringLiteral("Reautenticando..."));
  const std::string email = edtEmail->text().toStdString();
  const std::string senha = edtSenha->text().toStdString();
  const QString nome = QString::fromStdString(kv::core::Usuario().DadosUsuario().Nome);
  Anonymous([email, senha, nome] {
    TResultadoLogin r;
    try {
      r = Reautenticar(email, senha, nome);
    } catch (const std::exception& e) {
      // The exception is recorded and becomes a result with an error message, handled below like a
      // refused password.
      kv::core::DM().RegistrarExcecao(e, "btnAcessarClick", "frame.reautenticar");
      r.mensagem = MensagemErroAcesso();
      r.tipoMensagem = QStringLiteral("erro");
    }
    auto* w = TFrmBackGround::Instance();
    // Refused or failed: the overlay closes, the reason is shown and the company's data is not
    // loaded.
    if (!r.Ok()) {
      if (w) w->FecharAguardando();
      Toast(r.mensagem, r.tipoMensagem);
      return;
    }
    if (!w) return;
    // Accepted online, the wait closes before the company load; offline, the load's receive closes it.
    if (r.tipo == TResultadoLogin::Aceito) w->FecharAguardando();
    // The user is already accepted at this point, so a failed load is recorded without undoing the
    // re-login.
    try {
      w->CarregaDadosEmpresa();
    } catch (const std::exception& e) {
      kv::core::DM().RegistrarExcecao(e, "CarregaDadosEmpresa", "frame.reautenticar");
    }
    // Also reached after a failed load, which could otherwise leave the overlay up. For a result
    // of type Aceito this is a second call.
    w->FecharAguardando();
  });
}

// Leaves this screen only after a confirmation; the second function is empty, so declining changes
// nothing.
void TFrmReautenticar::btnTrocarUsuarioClick() {
  MyShowMessage(
      QStringLiteral("Deseja realmente trocar de usuário?"),
      [] {
        if (auto* w = TFrmBackGround::Instance(); w && w->Route())
          w->Route()->Open("ROUTE/CONTROLEUSUARIO", TRouteParams::New()->AddPair("acao", "trocar_usuario"));
      },
      [] {});
}

// Asks first, because going on deletes the local database. Declining does nothing.
void TFrmReautenticar::btnLogoutClick() {
  MyShowMessage(
      QStringLiteral("Deseja realmente efetuar o logof de seu aplicativo?\r\n\r\nCaso efetuar o logof, todos os seus dados serão apagados!"),
      [] {
        // The 50 ms pause runs in the first function, and the deletion waits in the second until
        // it is over.
        Anonymous([] { QThread::msleep(50); },
                  [] {
                    // The exception is caught here so that the restart below happens whether or
                    // not the deletion succeeded.
                    try {
                      kv::core::DM().DeleteDB();
                    } catch (const std::exception& e) {
                      kv::core::DM().RegistrarExcecao(e, "btnLogoutClick", "frame.reautenticar");
                    }
                    kv::core::RestartApplication();
                  });
      },
      [] {}, nullptr, QStringLiteral("Fazer logof"), QStringLiteral("Voltar"));
}

// Each factory builds a new screen with the host as its parent. The names must match those given
// to Open: the welcome button, for one, asks for "ROUTE/SIGNIN".
void RegisterInicioScreens() {
  RegisterScreen("ROUTE/SPLASH", [](QWidget* host) { return new TFrmSplash(host); });
  RegisterScreen("ROUTE/HOME", [](QWidget* host) { return new TFrmInicial(host); });
  RegisterScreen("ROUTE/SIGNIN", [](QWidget* host) { return new TFrmLogin(host); });
  RegisterScreen("ROUTE/AUTENTICAR", [](QWidget* host) { return new TFrmReautenticar(host); });
}

}  // namespace kv::shell
