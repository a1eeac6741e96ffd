#include "shell/screens/browser_screen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QPointer>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <unistd.h>

#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/shell_services.h"
#include "shell/worker.h"

namespace kv::shell {

namespace {
// The web engine's sandbox refuses to start as root (counter machines often run the program so):
// there it runs without it. Read when the engine starts its first page, so set before any view.
void PermitirMotorWebComoRoot() {
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
}  // namespace

TFrmBrowser::TFrmBrowser(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmBrowser"));
  AssignKeyboardEvents();  // the keypad shown moves the bar and the view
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
  PermitirMotorWebComoRoot();
  browser = new QWebEngineView(this);
  browser->setObjectName(QStringLiteral("browser"));
  Conteudo()->addWidget(browser, 1);
  // The end of every load of the view, reload or link, frees the refresh button.
  connect(browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
    if (ok)
      browserDidFinishLoad();
    else
      browserDidFailLoadWithError();
  });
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
  if (!browser->url().isEmpty()) {
    browser->reload();
  } else if (!FUrl.trimmed().isEmpty()) {
    browser->load(QUrl::fromUserInput(FUrl));
  } else {
    // Nothing to load means no load's end would ever come: the button would turn for good.
    PararRotacao();
  }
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
  // Mends: offline both delayed closes run, and a second Back would leave the screen the operator came back to.
  if (!w || !w->Route() || w->Route()->ActiveFrame() == nullptr || w->Route()->ActiveFrame()->getReference() != this)
    return;
  w->Route()->Back("", TRouteParams::New(FObj));
}

void TFrmBrowser::FrameKeyUp(int& key, int) {
  if (key == Qt::Key_Back && KeyboardVisible) return;
  if (key == Qt::Key_Back) {
    if (browser->history()->canGoBack()) {
      browser->back();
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

void TFrmBrowser::PrepararMotorWeb() {
  // The web engine shares the window's drawing contexts; it asks for it before the application object.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  PermitirMotorWebComoRoot();
}

}  // namespace kv::shell
