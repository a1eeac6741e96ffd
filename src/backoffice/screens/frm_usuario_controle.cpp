/*
 * Signs a user in on the device with an e-mail and a password, where the e-mail can be typed or
 * taken from a card in the list of signed-in users. SetParams sets the mode and FrameEnter fills
 * the list according to it, so the mode has to be in place before the screen is entered. A card
 * tap only fills in the e-mail; the sign-in itself goes through btnAcessarTap, which does the slow
 * work on a worker and brings the outcome back in a shared result object.
 */
#include "backoffice/screens/frm_usuario_controle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "backoffice/controle_usuario.h"
#include "backoffice/screens/lista_usuarios_logados.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "shell/login.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_login.h"
#include "shell/screens/icons.h"
#include "shell/screens/login_widgets.h"
#include "shell/shell_services.h"
#include "shell/worker.h"

namespace kv::backoffice {

using kv::shell::TFrmBackGround;

namespace {

const char* const kUnidadeFrmUsuarioControle = "frame.usuario.controle";

// Without a main window the message is dropped, so callers need no check of their own.
void Toast(const QString& msg, const QString& tipo) {
  if (auto* w = TFrmBackGround::Instance()) w->ExibirMensagemAviso(msg, tipo, QStringLiteral("TopCentro"), 5);
}


// The path is appended to the front-end address, so "/#/auth/register" has to bring its own
// leading slash. Nothing happens while there is no main window or no router.
void AbrirNavegador(const QString& caminho, const char* modo) {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/BROWSER", kv::shell::TRouteParams::New()
                                          ->AddPair("url", (kv::shell::GetFrontUrl() + caminho).toStdString())
                                          ->AddPair("modo", modo),
                     kv::shell::TREffectType::etNone);
}

}  // namespace

// The event filters go in only after the widgets exist, because eventFilter dereferences txtTitulo
// and compares against both fields.
TFrmUsuarioControle::TFrmUsuarioControle(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmUsuarioControle"));
  auto* corpo = new QHBoxLayout();
  corpo->setContentsMargins(24, 16, 24, 16);
  corpo->setSpacing(32);

  // The signed-in users, left.
  lyUsuariosLogado = new QWidget(rcFundoMargem);
  lyUsuariosLogado->setObjectName(QStringLiteral("lyUsuariosLogado"));
  {
    auto* v = new QVBoxLayout(lyUsuariosLogado);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* titulo = new QLabel(QStringLiteral("Usuários logados"), lyUsuariosLogado);
    titulo->setObjectName(QStringLiteral("tituloGrupo"));
    v->addWidget(titulo);
    lbUsuarios = new TListaUsuariosLogados(lyUsuariosLogado, false);
    v->addWidget(lbUsuarios, 1);
  }
  corpo->addWidget(lyUsuariosLogado, 5);

  // The credentials, right (or alone, centred, when adding an account).
  auto* formulario = new QWidget(rcFundoMargem);
  // With the list hidden the form has the whole row; the maximum width stops it from stretching,
  // and the layout then centres it in the space left.
  formulario->setMaximumWidth(440);
  formulario->setMinimumWidth(340);
  auto* v = new QVBoxLayout(formulario);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(14);
  // This stretch and the equal one at the end centre the form vertically, so the title's height on
  // the screen changes with the window. That is why the list has to be realigned.
  v->addStretch(1);
  v->addWidget(kv::shell::CriarCabecalhoMarca(formulario, QString(), 88));
  txtTitulo = new QLabel(formulario);
  txtTitulo->setObjectName(QStringLiteral("txtTexto"));
  txtTitulo->setAlignment(Qt::AlignCenter);
  txtTitulo->setWordWrap(true);
  v->addWidget(txtTitulo);
  edtEmail = new QLineEdit(formulario);
  edtEmail->setObjectName(QStringLiteral("edtEmail"));
  edtEmail->setPlaceholderText(QStringLiteral("Email"));
  v->addWidget(edtEmail);
  edtSenha = new kv::shell::TCampoSenha(formulario);
  v->addWidget(edtSenha);
  auto* botoes = new QHBoxLayout();
  botoes->setSpacing(12);
  btnVoltar = new QPushButton(QStringLiteral("Voltar"), formulario);
  btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
  btnAcessar = new QPushButton(QStringLiteral("Acessar"), formulario);
  btnAcessar->setObjectName(QStringLiteral("btnConfirmarAzul"));
  for (auto* b : {btnVoltar, btnAcessar}) {
    b->setMinimumHeight(52);
    b->setCursor(Qt::PointingHandCursor);
  }
  botoes->addWidget(btnVoltar, 1);
  botoes->addWidget(btnAcessar, 2);
  v->addLayout(botoes);
  v->addWidget(kv::shell::CriarLinkLogin(QStringLiteral("Esqueceu sua senha?"), formulario, [this] { txtEsqueceuSenhaClick(); }));
  v->addWidget(kv::shell::CriarLinkLogin(QStringLiteral("Criar uma nova conta"), formulario, [this] { txtNovaContaClick(); }));
  v->addStretch(1);
  corpo->addWidget(formulario, 4);
  Conteudo()->addLayout(corpo, 1);

  connect(btnAcessar, &QPushButton::clicked, this, [this] { btnAcessarTap(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
  edtEmail->installEventFilter(this);
  edtSenha->installEventFilter(this);
  // The list area's top follows the title's, which moves with the centred form.
  for (QWidget* w : {static_cast<QWidget*>(txtTitulo), formulario, lyUsuariosLogado}) w->installEventFilter(this);
  lbUsuarios->AoTocar = [this](TFrmCardUsuario* c) { UsuarioTap(c->Email); };
  btnVoltar->hide();
}

// Empty parameters leave the current mode and its layout as they were. An action other than the
// two known ones is stored but changes nothing on screen, and FrameEnter then lists nobody.
void TFrmUsuarioControle::SetParams(const kv::shell::Json& params) {
  if (!params.is_object() || params.empty()) return;
  FAcao = QString::fromStdString(params.value("acao", std::string()));
  if (FAcao == QLatin1String("trocar_usuario")) {
    // The open user is closed as soon as this mode is requested, before any new credentials are
    // given.
    kv::core::Usuario().SairDoUsuario();
    txtTitulo->setText(QStringLiteral("Selecione um usuário logado e informe a senha ou adicione uma nova conta!"));
    btnVoltar->hide();
    lyUsuariosLogado->show();
    // Showing the area may bring it back with a margin from an older layout. If the title is not
    // visible yet this call does nothing, and the Show event aligns it later.
    AlinharListaAoTitulo();
    // Asked again while shown: the list is read again (otherwise entering the screen lists it).
    if (isVisible()) lbUsuarios->Recarregar();
  } else if (FAcao == QLatin1String("adicionar_usuario")) {
    txtTitulo->setText(QStringLiteral("Para adicionar um novo usuário, informe as credenciais!"));
    btnVoltar->show();
    lyUsuariosLogado->hide();
    lbUsuarios->Limpar();
  }
}

// Both fields start empty on each entry, so nothing typed for an earlier user remains. The list is
// emptied first and refilled only in the switch mode.
void TFrmUsuarioControle::FrameEnter() {
  edtEmail->clear();
  edtSenha->clear();
  if (auto* w = TFrmBackGround::Instance()) {
    w->MenuVisivel(false);
    w->ControleBarra(false);
  }
  lbUsuarios->Limpar();
  if (FAcao == QLatin1String("trocar_usuario")) lbUsuarios->ListarUsuarios();
  FocarControle(edtEmail);
}

// Only the top bar is turned back on here; for the way back, btnVoltarTap restores the side menu.
void TFrmUsuarioControle::FrameExit() {
  lbUsuarios->Limpar();
  if (auto* w = TFrmBackGround::Instance()) w->ControleBarra(true);
  FocarControle(nullptr);
}

// The title and the list have different parents, so both tops are compared in global coordinates.
// With the title at 300 and the list area at 100 the top margin becomes 300 - 100 + 5 = 205.
void TFrmUsuarioControle::AlinharListaAoTitulo() {
  if (lyUsuariosLogado->isHidden() || !txtTitulo->isVisible()) return;
  auto* v = lyUsuariosLogado->layout();
  const QMargins m = v->contentsMargins();
  const int topo = txtTitulo->mapToGlobal(QPoint(0, 0)).y() - lyUsuariosLogado->mapToGlobal(QPoint(0, 0)).y() + 5;
  // A negative result is ignored, as when the title sits at 90 and the area at 100 (-5). Skipping
  // an equal value matters because a new margin causes another layout pass, whose events lead back
  // here.
  if (topo >= 0 && topo != m.top()) v->setContentsMargins(m.left(), topo, m.right(), m.bottom());
}

// Move, resize and show events are only observed and still reach their widget. A key press is
// swallowed only when the field's handler reports it as handled.
bool TFrmUsuarioControle::eventFilter(QObject* o, QEvent* e) {
  if ((e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) &&
      (o == txtTitulo || o == lyUsuariosLogado || o == txtTitulo->parentWidget()))
    AlinharListaAoTitulo();
  if (e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (o == edtEmail && edtEmailKeyDown(k)) return true;
    if (o == edtSenha && edtSenhaKeyDown(k)) return true;
  }
  return TFrmPai::eventFilter(o, e);
}

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
// accepted.
bool TFrmUsuarioControle::edtEmailKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  edtSenha->setFocus();
  return true;
}

bool TFrmUsuarioControle::edtSenhaKeyDown(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  btnAcessarTap();
  return true;
}

// The focus is dropped first and set on the password after a 30 ms wait, spent on a worker so the
// interface does not freeze. The screen may be destroyed meanwhile, hence the guarded pointer.
void TFrmUsuarioControle::UsuarioTap(const QString& email) {
  FocarControle(nullptr);
  QPointer<TFrmUsuarioControle> self(this);
  kv::shell::Anonymous([] { QThread::msleep(30); },
                       [self, email] {
                         if (!self) return;
                         self->edtEmail->setText(email);
                         FocarControle(self->edtSenha);
                       });
}

// The texts are copied here because the worker must not touch widgets. Neither callback captures
// the screen, so it may go away during the sign-in. Trimming serves only the emptiness check: a
// password of blanks is refused, while other values are passed on as typed.
void TFrmUsuarioControle::btnAcessarTap() {
  const std::string email = edtEmail->text().toStdString();
  const std::string senha = edtSenha->text().toStdString();
  if (edtEmail->text().trimmed().isEmpty() || edtSenha->text().trimmed().isEmpty()) {
    Toast(kv::shell::MensagemCamposVazios(), QStringLiteral("erro"));
    return;
  }
  auto* janela = TFrmBackGround::Instance();
  if (janela) janela->ExibirAguardando(QStringLiteral("Efetuando login..."));
  auto r = std::make_shared<TAcessoDispositivo>();
  kv::shell::Anonymous(
      [email, senha, r] {
        try {
          // When no online check is registered, the sign-in is told that the server is offline.
          const auto& s = kv::shell::ShellServices();
          *r = AcessarDispositivo(email, senha, s.ServidorOnline && s.ServidorOnline());
        } catch (const std::exception& e) {
          // An exception becomes a refused result carrying the operator's message, so the closing
          // callback reports it like any other refusal. The return skips the hand-over.
          kv::core::DM().RegistrarExcecao(e, "btnAcessarTap", kUnidadeFrmUsuarioControle);
          r->tipo = TAcessoDispositivo::Recusado;
          r->mensagem = QString::fromStdString(kv::core::MensagemOperador(e));
          r->tipoMensagem = QStringLiteral("erro");
          return;
        }
        auto* w = TFrmBackGround::Instance();
        if (!r->Ok() || !w) return;
        // The hand-over runs here, on the worker, as the main window's steps expect.
        try {
          // This has its own try block, so a failure while loading is logged and not mistaken for
          // refused credentials.
          if (r->tipo == TAcessoDispositivo::PrimeiraSincronizacao)
            w->PrimeiraSincronizacaoOuAtualizacao("primeira_sinc");
          else
            w->CarregaDadosEmpresa();
        } catch (const std::exception& e) {
          kv::core::DM().RegistrarExcecao(e, "CarregaDadosEmpresa", kUnidadeFrmUsuarioControle);
        }
      },
      [r] {
        // The waiting panel is closed on success and on refusal alike, before a message appears.
        if (auto* w = TFrmBackGround::Instance()) w->FecharAguardando();
        if (!r->Ok()) Toast(r->mensagem, r->tipoMensagem);
      });
}

// FrameEnter hid the side menu and FrameExit does not bring it back, so it is restored before
// leaving.
void TFrmUsuarioControle::btnVoltarTap() {
  auto* w = TFrmBackGround::Instance();
  if (!w || !w->Route()) return;
  w->MenuVisivel(true);
  w->Route()->Back();
}

void TFrmUsuarioControle::txtEsqueceuSenhaClick() {
  AbrirNavegador(QStringLiteral("/#/auth/forgot-password"), "esqueceu_senha");
}

void TFrmUsuarioControle::txtNovaContaClick() { AbrirNavegador(QStringLiteral("/#/auth/register"), "nova_conta"); }

}  // namespace kv::backoffice
