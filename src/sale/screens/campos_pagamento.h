// Small pieces the payment screen and its overlays share: money entry fields that take only
// digits and one comma (letters and a second comma are dropped as they are typed), digit-only
// fields, the money formats shown, and the icon of a payment form by its classification.
#pragma once

#include <QString>

#include "sale/screens/telas_cadastro.h"  // ComAtalho

class QLabel;
class QLineEdit;
class QWidget;

namespace kv::sale {

// Digits, one comma, and the editing keys; everything else typed is dropped.
void FiltrarMoeda(QLineEdit* campo);
// Digits and the editing keys only.
void FiltrarDigitos(QLineEdit* campo);
// "1.234,56".
QString Moeda(double valor);
// "R$ 1.234,56".
QString MoedaRS(double valor);
// The icon name (":/icons/venda-<name>.svg") of a payment form.
QString IconeFormaPgto(int classificacao);
// A label with its style name.
QLabel* Rotulo(const QString& texto, const char* objeto, QWidget* parent);

}  // namespace kv::sale
