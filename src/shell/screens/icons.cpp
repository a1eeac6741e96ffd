#include "shell/screens/icons.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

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

QIcon Icone(const QString& nome, const QColor& cor) {
  // Every card of a sale carries the same few icons: each one is drawn from its SVG once (on the
  // thread that owns the pixmaps) and shared afterwards.
  const bool principal = NaThreadPrincipal();
  static QHash<QString, QIcon> desenhados;
  const QString chave = nome + QLatin1Char('|') + cor.name(QColor::HexArgb);
  if (principal)
    if (auto it = desenhados.constFind(chave); it != desenhados.constEnd()) return *it;
  QIcon icon;
  icon.addPixmap(IconePixmap(nome, 22, cor));
  icon.addPixmap(IconePixmap(nome, 44, cor));
  icon.addPixmap(IconePixmap(nome, 22, QColor(0x9C, 0xA3, 0xAF)), QIcon::Disabled);
  if (principal) desenhados.insert(chave, icon);
  return icon;
}

}  // namespace kv::shell
