// Small pieces the back-office list screens share: a cell of a card row and the money texts.
#pragma once

#include <QLabel>
#include <QString>

#include "backoffice/screens/frm_lista_base.h"
#include "core/formato_br.h"

namespace kv::backoffice {

// "R$ 1.234,56" and "1.234,56".
inline QString Moeda(double v) { return QString::fromStdString(core::FormatarMoedaBR(v)); }
inline QString Numero(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", v)); }

// A text cell of a card row, of a fixed width when `largura` > 0.
inline QLabel* Celula(const QString& texto, QWidget* pai, int largura = 0,
                      Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
  return RotuloColuna(texto, largura, pai, a);
}

}  // namespace kv::backoffice
