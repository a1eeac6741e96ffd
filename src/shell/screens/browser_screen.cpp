#include "shell/screens/browser_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/shell_services.h"
#include "shell/worker.h"

namespace kv::shell {

TFrmBrowser::TFrmBrowser(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmBrowser"));
  auto* barra = new QHBoxLayout;
  crPerfilFechar = new QToolButton(this);
  crPerfilFechar->setObjectName(QStringLiteral("btnCircular"));
  crPerfilFechar->setIcon(Icone(QStringLiteral("fechar")));
  crPerfilFechar->setFixedSize(44, 44);
  barra->addWidget(crPerfilFechar);
  barra->addStretch();
  Conteudo()->addLayout(barra);
  auto* texto = new QLabel(QStringLiteral("Abrindo a página no navegador..."), this);
  texto->setObjectName(QStringLiteral("subtituloTela"));
  texto->setAlignment(Qt::AlignCenter);
  Conteudo()->addWidget(texto, 1);
  connect(crPerfilFechar, &QToolButton::clicked, this, [this] { crPerfilFecharClick(); });
}

void TFrmBrowser::SetParams(const Json& params) {
  TFrmPai::SetParams(params);
  if (!params.is_object()) return;
  Modo = QString::fromStdString(params.value("modo", std::string()));
  FUrl = QString::fromStdString(params.value("url", std::string()));
  FObj = params;
}

void TFrmBrowser::FrameEnter() {
  auto* w = TFrmBackGround::Instance();
  if (w) w->MenuVisivel(false);
  crPerfilFechar->show();
  QPointer<TFrmBrowser> self(this);
  const bool online = ShellServices().HaveConnection && ShellServices().HaveConnection();
  if (!online) {
    Anonymous([] { QThread::msleep(500); },
              [self] {
                if (!self) return;
                if (auto* j = TFrmBackGround::Instance())
                  j->ExibirMensagemAviso(QStringLiteral("Dispositivo sem conexão de internet"), QStringLiteral("aviso"),
                                         QStringLiteral("TopCentro"), 6);
                self->crPerfilFecharClick();
              });
  }
  crPerfilFechar->hide();
  if (!FUrl.trimmed().isEmpty()) {
    if (ShellServices().AbrirUrl)
      ShellServices().AbrirUrl(FUrl);
    else
      QDesktopServices::openUrl(QUrl(FUrl));
  }
  Anonymous([] { QThread::msleep(1000); },
            [self] {
              if (self && self->isVisible()) self->crPerfilFecharClick();
            });
}

void TFrmBrowser::FrameExit() {
  if (Modo != QLatin1String("esqueceu_senha") && Modo != QLatin1String("nova_conta"))
    if (auto* w = TFrmBackGround::Instance()) w->MenuVisivel(true);
}

void TFrmBrowser::crPerfilFecharClick() {
  auto* w = TFrmBackGround::Instance();
  if (!w || !w->Route() || w->Route()->ActiveFrame() == nullptr || w->Route()->ActiveFrame()->getReference() != this)
    return;
  w->Route()->Back("", TRouteParams::New(FObj));
}

void TFrmBrowser::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_Back && KeyboardVisible) return;
  if (key == Qt::Key_Back) {
    if (auto* w = TFrmBackGround::Instance())
      w->ExibirMensagemAviso(QStringLiteral("Clique no X da parte superior para voltar ao Korvessa"),
                             QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
  }
  if (!KeyboardVisible) key = 0;
}

void TFrmBrowser::KeyboardShown(bool visible, const QRect& bounds) {
  TFrmPai::KeyboardShown(visible, bounds);
  crPerfilFechar->hide();
}

void TFrmBrowser::KeyboardHidden(bool visible, const QRect& bounds) {
  TFrmPai::KeyboardHidden(visible, bounds);
  crPerfilFechar->show();
}

}  // namespace kv::shell
