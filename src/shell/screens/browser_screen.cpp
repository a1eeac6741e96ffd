#include "shell/screens/browser_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>
#include <QTimer>
#include <QVariantAnimation>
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
  crRefresh = new QToolButton(this);
  crRefresh->setObjectName(QStringLiteral("btnCircular"));
  crRefresh->setAccessibleName(QStringLiteral("crRefresh"));
  FIconeRefresh = Icone(QStringLiteral("sincronizar"));
  crRefresh->setIcon(FIconeRefresh);
  crRefresh->setFixedSize(44, 44);
  crRefresh->setProperty("tag", 0);
  barra->addWidget(crPerfilFechar);
  barra->addStretch();
  barra->addWidget(crRefresh);
  Conteudo()->addLayout(barra);
  auto* texto = new QLabel(QStringLiteral("Abrindo a página no navegador..."), this);
  texto->setObjectName(QStringLiteral("subtituloTela"));
  texto->setAlignment(Qt::AlignCenter);
  Conteudo()->addWidget(texto);
  browser = new QTextBrowser(this);
  browser->setObjectName(QStringLiteral("browser"));
  browser->setOpenLinks(false);
  browser->setFrameShape(QFrame::NoFrame);
  Conteudo()->addWidget(browser, 1);
  // The refresh icon turns 0 to 360 degrees in 0.4 s, over and over, after a 0.1 s delay.
  faRefresh = new QVariantAnimation(this);
  faRefresh->setStartValue(0.0);
  faRefresh->setEndValue(360.0);
  faRefresh->setDuration(400);
  faRefresh->setLoopCount(-1);
  connect(faRefresh, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    QPixmap base = FIconeRefresh.pixmap(24, 24);
    QPixmap girado(base.size());
    girado.fill(Qt::transparent);
    QPainter p(&girado);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(girado.width() / 2.0, girado.height() / 2.0);
    p.rotate(v.toDouble());
    p.translate(-girado.width() / 2.0, -girado.height() / 2.0);
    p.drawPixmap(0, 0, base);
    p.end();
    crRefresh->setIcon(QIcon(girado));
  });
  FAtrasoRotacao = new QTimer(this);
  FAtrasoRotacao->setSingleShot(true);
  FAtrasoRotacao->setInterval(100);
  connect(FAtrasoRotacao, &QTimer::timeout, faRefresh, [this] { faRefresh->start(); });
  connect(crPerfilFechar, &QToolButton::clicked, this, [this] { crPerfilFecharClick(); });
  connect(crRefresh, &QToolButton::clicked, this, [this] { crRefreshClick(); });
}

bool TFrmBrowser::Recarregando() const { return crRefresh->property("tag").toInt() == 1; }

void TFrmBrowser::crRefreshClick() {
  if (Recarregando()) return;
  crRefresh->setProperty("tag", 1);
  FAtrasoRotacao->start();
  // The view reloads at once; its end is reported from the event loop, as a page load's would be.
  if (!browser->source().isEmpty()) browser->reload();
  QPointer<TFrmBrowser> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->browserDidFinishLoad();
  });
}

void TFrmBrowser::PararRotacao() {
  FAtrasoRotacao->stop();
  faRefresh->stop();
  crRefresh->setIcon(FIconeRefresh);
  crRefresh->setProperty("tag", 0);
}

void TFrmBrowser::browserDidFinishLoad() { PararRotacao(); }
void TFrmBrowser::browserDidFailLoadWithError() { PararRotacao(); }

void TFrmBrowser::SetParams(const Json& params) {
  TFrmPai::SetParams(params);
  if (!params.is_object()) return;
  Modo = QString::fromStdString(params.value("modo", std::string()));
  FUrl = QString::fromStdString(params.value("url", std::string()));
  FObj = params;
}

void TFrmBrowser::FrameEnter() {
  browser->show();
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
  PararRotacao();
  browser->hide();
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
    if (browser->isBackwardAvailable()) {
      browser->backward();
    } else if (auto* w = TFrmBackGround::Instance())
      w->ExibirMensagemAviso(QStringLiteral("Clique no X da parte superior para voltar ao Korvessa"),
                             QStringLiteral("aviso"), QStringLiteral("TopCentro"), 5);
  }
  if (!KeyboardVisible) key = 0;
}

void TFrmBrowser::KeyboardShown(bool visible, const QRect& bounds) {
  TFrmPai::KeyboardShown(visible, bounds);
  crPerfilFechar->hide();
  crRefresh->hide();
  browser->setContentsMargins(0, 0, 0, bounds.height());
}

void TFrmBrowser::KeyboardHidden(bool visible, const QRect& bounds) {
  TFrmPai::KeyboardHidden(visible, bounds);
  crPerfilFechar->show();
  crRefresh->show();
  browser->setContentsMargins(0, 50, 0, 0);
}

}  // namespace kv::shell
