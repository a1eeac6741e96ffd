// Status tags and header cells of the returns and voucher lists, made to fit their text: a tag is
// never narrower than its word in its own font, a header cell wraps rather than cuts, and a long
// name ends in "…" with the whole text as its hint.
//
// Invariants: a tag carries the property "tag" (the screen-fit check reads it) and its width holds
// its text with its padding at any window size.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <algorithm>

#include "shell/screens/util_telas.h"

namespace kv::backoffice {

// A coloured tag of `largura` (widened to its text when needed), white bold text on `fundo`; a
// `borda` draws a light tag with `texto` coloured instead.
inline QLabel* TagLista(const QString& texto, const QString& fundo, QWidget* pai, int largura,
                        const QString& corTexto = QStringLiteral("white"), const QString& borda = QString()) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QStringLiteral("tagLista"));
  l->setProperty("tag", true);
  QFont f = l->font();
  f.setPointSize(8);
  f.setBold(true);
  l->setFont(f);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedHeight(24);
  l->setFixedWidth(std::max(largura, QFontMetrics(f).horizontalAdvance(texto) + 14));
  // The font in the tag's own sheet: the program's sheet must not make the text wider than measured.
  l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 0 4px; font-size: 8pt; "
                                  "font-weight: bold; %3")
                       .arg(fundo, corTexto, borda.isEmpty() ? QString() : QStringLiteral("border: 1px solid %1;").arg(borda)));
  return l;
}

// A header cell: wraps onto two lines rather than cutting its words.
inline QLabel* CabecalhoColuna(const QString& texto, QWidget* pai, int largura = 0,
                               Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(texto, pai);
  l->setWordWrap(true);
  l->setAlignment(a);
  if (largura > 0) l->setFixedWidth(largura);
  return l;
}

// A text cell that ends in "…" when it does not fit, with the whole text as its hint.
// `linhas` 2 lets a narrow column (1024 px with the side menu open) break between words first.
inline QLabel* CelulaElidida(const QString& texto, QWidget* pai, int linhas = 1) {
  auto* l = new kv::shell::TRotuloElidido(pai, linhas);
  l->SetTextoCompleto(texto);
  l->setToolTip(texto);
  l->setMinimumWidth(40);
  // The row takes the height of the lines the text needs at the column's width.
  l->SetAlturaPelaLargura(linhas > 1);
  return l;
}

}  // namespace kv::backoffice
