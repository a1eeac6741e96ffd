#include "shell/screens/icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace kv::shell {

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
  QSvgRenderer r(IconeSvg(nome, cor));
  QPixmap pm(QSize(tamanho, tamanho) * dpr);
  pm.fill(Qt::transparent);
  if (r.isValid()) {
    QPainter p(&pm);
    r.render(&p);
  }
  pm.setDevicePixelRatio(dpr);
  return pm;
}

QIcon Icone(const QString& nome, const QColor& cor) {
  QIcon icon;
  icon.addPixmap(IconePixmap(nome, 22, cor));
  icon.addPixmap(IconePixmap(nome, 44, cor));
  icon.addPixmap(IconePixmap(nome, 22, QColor(0x9C, 0xA3, 0xAF)), QIcon::Disabled);
  return icon;
}

}  // namespace kv::shell
