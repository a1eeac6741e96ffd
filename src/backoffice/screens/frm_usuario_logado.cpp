/*
 * Lists the users signed in on this device, narrows them by a search text, and removes one after
 * confirmation. Typing does not query directly: it restarts a short timer whose timeout reloads
 * the list, and the list reads the search text through a callback. A removal may first need the
 * supervisor password, then asks the operator, and ends in the same reload as a search. Adding a
 * user is left to the sign-in screen, opened in its add mode.
 */
#include "backoffice/screens/frm_usuario_logado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "backoffice/screens/lista_usuarios_logados.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/formatacao.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/shell_services.h"

namespace kv::backoffice {

using kv::shell::TFrmBackGround;

TFrmUsuarioLogado::TFrmUsuarioLogado(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmUsuarioLogado"));
  auto* cabecalho = new QHBoxLayout();
  cabecalho->setContentsMargins(16, 12, 16, 4);
  cabecalho->setSpacing(12);
  btnVoltar = new QPushButton(QStringLiteral("Voltar"), rcFundoMargem);
  btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
  btnVoltar->setIcon(kv::shell::Icone(QStringLiteral("voltar")));
  auto* titulo = new QLabel(QStringLiteral("Usuários logados"), rcFundoMargem);
  titulo->setObjectName(QStringLiteral("tituloTela"));
  btnFiltro = new QPushButton(QStringLiteral("Adicionar usuário"), rcFundoMargem);
  btnFiltro->setObjectName(QStringLiteral("btnConfirmarAzul"));
  btnFiltro->setIcon(kv::shell::Icone(QStringLiteral("bo-adicionar-usuario"), Qt::white));
  for (auto* b : {btnVoltar, btnFiltro}) {
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
  }
  cabecalho->addWidget(btnVoltar);
  cabecalho->addWidget(titulo, 1);
  cabecalho->addWidget(btnFiltro);
  Conteudo()->addLayout(cabecalho);

  auto* busca = new QHBoxLayout();
  busca->setContentsMargins(16, 4, 16, 8);
  edtBuscar = new QLineEdit(rcFundoMargem);
  edtBuscar->setObjectName(QStringLiteral("edtBuscar"));
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  edtBuscar->setMinimumHeight(44);
  edtBuscar->addAction(kv::shell::Icone(QStringLiteral("bo-buscar")), QLineEdit::LeadingPosition);
  rcApagar = new QToolButton(edtBuscar);
  rcApagar->setObjectName(QStringLiteral("rcApagar"));
  rcApagar->setIcon(kv::shell::Icone(QStringLiteral("apagar")));
  rcApagar->setCursor(Qt::PointingHandCursor);
  rcApagar->setFixedSize(36, 36);
  rcApagar->hide();
  {
    auto* h = new QHBoxLayout(edtBuscar);
    h->setContentsMargins(0, 0, 4, 0);
    h->addStretch(1);
    h->addWidget(rcApagar);
    // The right text margin is the button's 36 plus the layout's 4, so long text never runs under
    // the clear button.
    edtBuscar->setTextMargins(0, 0, 40, 0);
  }
  busca->addWidget(edtBuscar);
  Conteudo()->addLayout(busca);

  auto* lista = new QVBoxLayout();
  lista->setContentsMargins(16, 0, 16, 12);
  lbUsuarios = new TListaUsuariosLogados(rcFundoMargem, true);
  lista->addWidget(lbUsuarios);
  Conteudo()->addLayout(lista, 1);

  tmBuscar = new QTimer(this);
  // Each change restarts the 200 ms, so keys at 0, 100 and 150 ms cause one reload at about 350 ms
  // instead of three.
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { RecarregarUsuarios(); });
  lbUsuarios->TextoBusca = [this] { return edtBuscar->text(); };
  lbUsuarios->AoExcluir = [this](TFrmCardUsuario* c) { UsuarioExcluirTap(c->UsuarioIdpk); };
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { edtBuscarChangeTracking(t); });
  // Enter also goes through the timer: it restarts a pending wait rather than adding a second
  // reload.
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] { tmBuscar->start(); });
  connect(rcApagar, &QToolButton::clicked, this, [this] { rcApagarClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
  connect(btnFiltro, &QPushButton::clicked, this, [this] { btnFiltroClick(); });
}

void TFrmUsuarioLogado::edtBuscarChangeTracking(const QString& texto) {
  rcApagar->setVisible(!texto.isEmpty());
  tmBuscar->start();
}

void TFrmUsuarioLogado::rcApagarClick() {
  // The list follows the typed text, so emptying it lists everyone again after the pause: kept
  // narrowed, the list would hide users under an empty search field.
  edtBuscar->clear();
  FocarControle(edtBuscar);
}

void TFrmUsuarioLogado::FrameEnter() {
  // The screen can be entered many times, and without this flag the shortcut would be appended to
  // the button's text on every entry. The flag is set even when no shortcut exists, so the
  // settings are read once per screen object.
  if (!FAtalhoAplicado) {
    FAtalhoAplicado = true;
    const std::string atalho = kv::core::Empresa().AtalhosGerais().AtalhoVoltar;
    if (!atalho.empty())
      btnVoltar->setText(btnVoltar->text() + QString::fromStdString(kv::core::FormatarEntreParenteses(atalho)));
  }
  // The search field is not cleared on entry, so text left from an earlier visit still applies.
  lbUsuarios->Recarregar();
  FocarControle(edtBuscar);
}

// The timer is stopped before the list is cleared; a pending timeout would otherwise fill it again
// after the screen was left.
void TFrmUsuarioLogado::FrameExit() {
  tmBuscar->stop();
  lbUsuarios->Limpar();
  FocarControle(nullptr);
}

void TFrmUsuarioLogado::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_Escape || key == 27 || key == 137) {
    // The key is passed by reference, and zeroing it lets the caller see that it was used.
    key = 0;
    btnVoltarTap();
  }
}

// A direct call, as after a removal, also cancels a pending timeout that would only repeat the
// reload. When nobody is found the text is selected, so the next key typed replaces it.
void TFrmUsuarioLogado::RecarregarUsuarios() {
  tmBuscar->stop();
  lbUsuarios->Recarregar();
  if (lbUsuarios->Quantidade() == 0) {
    edtBuscar->selectAll();
    FocarControle(edtBuscar);
  }
}

// The supervisor is asked only if a supervisor password is set and "excluir_usuario_logado" is
// "S"; with "S" but no password, the plain question is enough. A card without an id is ignored.
void TFrmUsuarioLogado::UsuarioExcluirTap(const QString& usuarioIdpk) {
  if (usuarioIdpk.isEmpty()) return;
  const auto& p = kv::core::Parametros();
  const bool supervisor = !p.GetValueByProperty("senha_supervisor").empty() &&
                          p.GetValueByProperty("excluir_usuario_logado") == "S";
  QPointer<TFrmUsuarioLogado> self(this);
  // Both routes end in this question, so a supervisor's approval does not replace the
  // confirmation. The answer may come after the screen is gone, which the guarded pointer covers.
  auto perguntar = [self, usuarioIdpk] {
    kv::shell::MyShowMessage(
        QStringLiteral("Deseja realmente excluir o usuário?"),
        [self, usuarioIdpk] {
          if (self) self->Excluir(usuarioIdpk);
        },
        [] {});
  };
  if (!supervisor) {
    perguntar();
    return;
  }
  // Without the prompt in this build nobody removes a login the settings protect.
  if (const auto& s = kv::shell::ShellServices(); s.SolicitarSenhaSupervisor)
    s.SolicitarSenhaSupervisor(QStringLiteral("EXCLUIR USUÁRIO LOGADO"), perguntar);
}

// The login is removed before the reload, so the list read afterwards no longer includes it.
void TFrmUsuarioLogado::Excluir(const QString& usuarioIdpk) {
  kv::core::Usuario().RemoverUsuarioLogado(usuarioIdpk.toStdString());
  RecarregarUsuarios();
}

void TFrmUsuarioLogado::btnVoltarTap() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route()) w->Route()->Back();
}

// Opens the sign-in screen in its add mode, where the list is hidden and "Voltar" leads back here.
void TFrmUsuarioLogado::btnFiltroClick() {
  if (auto* w = TFrmBackGround::Instance(); w && w->Route())
    w->Route()->Open("ROUTE/CONTROLEUSUARIO", kv::shell::TRouteParams::New()->AddPair("acao", "adicionar_usuario"));
}

}  // namespace kv::backoffice
