#include "shell/screens/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QIconEngine>
#include <algorithm>
#include <QThread>

#include <QAbstractButton>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

#include "shell/svg_controller.h"

namespace kv::shell {

namespace {
// Pictures are kept only on the thread that owns the pixmaps (a worker draws its own).
bool NaThreadPrincipal() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}  // namespace

QByteArray IconeSvg(const QString& nome, const QColor& cor) {
  QFile f(QStringLiteral(":/icons/") + nome + QStringLiteral(".svg"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = f.readAll();
  const QByteArray c = cor.name(QColor::HexRgb).toLatin1();
  svg.replace("currentColor", c);
  svg.replace("#232629", c);
  return svg;
}

QPixmap imgEmpresaDefault(int tamanho) { return IconePixmap(QStringLiteral("empresa"), tamanho, kCorDestaque); }

QPixmap IconePixmap(const QString& nome, int tamanho, const QColor& cor, qreal dpr) {
  // Cards and tiles ask for the same few pictures over and over: each is drawn from its SVG once on
  // the thread that owns the pixmaps and shared afterwards (a pixmap copy shares its pixels).
  const bool principal = NaThreadPrincipal();
  static QHash<QString, QPixmap> desenhados;
  const QString chave = nome + QLatin1Char('|') + QString::number(tamanho) + QLatin1Char('|') +
                        cor.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(dpr);
  if (principal)
    if (auto it = desenhados.constFind(chave); it != desenhados.constEnd()) return *it;
  QSvgRenderer r(IconeSvg(nome, cor));
  QPixmap pm(QSize(tamanho, tamanho) * dpr);
  pm.fill(Qt::transparent);
  if (r.isValid()) {
    QPainter p(&pm);
    r.render(&p);
  }
  pm.setDevicePixelRatio(dpr);
  if (principal) desenhados.insert(chave, pm);
  return pm;
}

namespace {

// An icon drawn from its SVG when first shown, at the size it is shown (greyed when disabled): a
// window builds its buttons and menus long before most of them are seen, some never are.
class TMotorIcone final : public QIconEngine {
 public:
  TMotorIcone(QString nome, QColor cor) : nome_(std::move(nome)), cor_(std::move(cor)) {}
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int lado = std::min(size.width(), size.height());
    return {lado, lado};
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    const int lado = std::min(size.width(), size.height());
    if (lado <= 0) return {};
    return IconePixmap(nome_, lado, mode == QIcon::Disabled ? QColor(0x9C, 0xA3, 0xAF) : cor_);
  }
  void paint(QPainter* p, const QRect& r, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const int lado = std::min(r.width(), r.height());
    if (lado <= 0) return;
    const QPixmap pm = IconePixmap(nome_, lado, mode == QIcon::Disabled ? QColor(0x9C, 0xA3, 0xAF) : cor_, dpr);
    Q_UNUSED(state);
    p->drawPixmap(QRect(r.x() + (r.width() - lado) / 2, r.y() + (r.height() - lado) / 2, lado, lado), pm);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(22, 22), QSize(44, 44)}; }
  QString key() const override { return QStringLiteral("kv-icone"); }
  QIconEngine* clone() const override { return new TMotorIcone(nome_, cor_); }

 private:
  QString nome_;
  QColor cor_;
};

}  // namespace

QIcon Icone(const QString& nome, const QColor& cor) {
  // Every card of a sale carries the same few icons: each one is made once (on the thread that owns
  // the pixmaps) and shared afterwards; its pictures are drawn when first painted.
  const bool principal = NaThreadPrincipal();
  static QHash<QString, QIcon> desenhados;
  const QString chave = nome + QLatin1Char('|') + cor.name(QColor::HexArgb);
  if (principal)
    if (auto it = desenhados.constFind(chave); it != desenhados.constEnd()) return *it;
  QIcon icon(new TMotorIcone(nome, cor));
  if (principal) desenhados.insert(chave, icon);
  return icon;
}

QIcon IconeDeSvg(const QByteArray& svg, int tamanho) {
  if (svg.isEmpty()) return QIcon();
  QSvgRenderer r(svg);
  if (!r.isValid()) return QIcon();
  QPixmap pm(tamanho, tamanho);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  r.render(&p);
  p.end();
  return QIcon(pm);
}

void CarregarIconeSvg(QAbstractButton* botao, const QString& arquivo) {
  QPointer<QAbstractButton> alvo(botao);
  SVGController::LoadSVGImage(
      botao,
      [alvo](const QByteArray& svg) {
        if (alvo) alvo->setIcon(IconeDeSvg(svg));
      },
      arquivo);
}

}  // namespace kv::shell
