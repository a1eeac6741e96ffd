// Small pieces the back-office list screens share: a cell of a card row and the money texts.
#pragma once

#include <QLabel>
#include <QString>

#include "core/formato_br.h"

namespace kv::backoffice {

// "R$ 1.234,56" and "1.234,56".
inline QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", v)); }
inline QString Numero(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", v)); }

// A text cell of a card row, of a fixed width when `largura` > 0.
inline QLabel* Celula(const QString& texto, QWidget* pai, int largura = 0,
                      Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(texto, pai);
  l->setAlignment(a);
  if (largura > 0) l->setFixedWidth(largura);
  return l;
}

}  // namespace kv::backoffice
