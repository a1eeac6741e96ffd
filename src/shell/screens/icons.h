// The program's icon set: monochrome SVG drawings built into the program (":/icons/<name>.svg"),
// recoloured when loaded so that one drawing serves the normal, highlighted and inverted states.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;

namespace kv::shell {

// Accent and surface colours shared by the screens (the stylesheet uses the same values).
inline const QColor kCorDestaque{0x00, 0xAC, 0xFA};
inline const QColor kCorBarra{0xBB, 0xE0, 0xFF};
inline const QColor kCorTexto{0x1F, 0x29, 0x37};

QByteArray IconeSvg(const QString& nome, const QColor& cor = kCorTexto);
QPixmap IconePixmap(const QString& nome, int tamanho, const QColor& cor = kCorTexto, qreal dpr = 1.0);
// The main window's default company image (a company without a logo).
QPixmap imgEmpresaDefault(int tamanho);
QIcon Icone(const QString& nome, const QColor& cor = kCorTexto);
// An icon drawn from SVG text (an icon fetched by the SVG loader); empty text gives an empty icon.
QIcon IconeDeSvg(const QByteArray& svg, int tamanho = 44);
// Loads the icon file `arquivo` into a button through the SVG loader (the cached copy, else the
// image store, else the program's own copy); the button shows no icon until it comes.
void CarregarIconeSvg(QAbstractButton* botao, const QString& arquivo);

}  // namespace kv::shell
