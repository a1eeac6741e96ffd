/*
 * Restricts typing in payment fields and supplies their labels, money texts and icon names.
 * FiltrarMoeda and FiltrarDigitos each install a FiltroTeclas that sees a key before the field
 * does and swallows it by returning true.
 */
#include "sale/screens/campos_pagamento.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QObject>

#include "core/formatacao.h"
#include "core/formato_br.h"

namespace kv::sale {

namespace {

class FiltroTeclas : public QObject {
 public:
  FiltroTeclas(QObject* dono, bool virgula) : QObject(dono), virgula_(virgula) {}

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    // Keys without text, such as the arrows, and Ctrl or Alt shortcuts go through; the empty test
    // must also come before t.at(0).
    if (t.isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const QChar c = t.at(0);
    if (c.isDigit() || c == QLatin1Char('\b') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
        c == QLatin1Char('\t') || c.unicode() == 27)
      return false;
    if (virgula_ && c == QLatin1Char(',')) {
      // A selected comma is about to be replaced, so it doesn't count: with ",50" selected in
      // "12,50" a new comma is accepted, with nothing selected it is dropped.
      auto* campo = qobject_cast<QLineEdit*>(o);
      const bool temVirgula = campo && campo->text().contains(QLatin1Char(',')) &&
                              !campo->selectedText().contains(QLatin1Char(','));
      return temVirgula;
    }
    // In a digit-only field the comma ends here too.
    return true;
  }

 private:
  bool virgula_;
};

}  // namespace

// The field is the filter's parent, so the filter is deleted with it.
void FiltrarMoeda(QLineEdit* campo) { campo->installEventFilter(new FiltroTeclas(campo, true)); }
void FiltrarDigitos(QLineEdit* campo) { campo->installEventFilter(new FiltroTeclas(campo, false)); }

QLabel* Rotulo(const QString& texto, const char* objeto, QWidget* parent) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QString::fromLatin1(objeto));
  return l;
}

QString Moeda(double valor) { return QString::fromStdString(kv::core::FormatFloat("###,###,###,##0.00", valor)); }
QString MoedaRS(double valor) { return QString::fromStdString(kv::core::FormatarMoedaBR(valor)); }

QString IconeFormaPgto(int c) {
  switch (c) {
    case 1: return QStringLiteral("venda-reais");
    case 2: return QStringLiteral("venda-cheque");
    case 3: case 4: case 10: return QStringLiteral("venda-cartao");
    case 7: case 17: case 66: return QStringLiteral("venda-pix");
    case 5: return QStringLiteral("venda-parcelas");
    case 15: return QStringLiteral("venda-banco");
    case 16: case 18: return QStringLiteral("venda-transferencia");
    case 88: return QStringLiteral("venda-vale");
    // A classification without its own case still gets an icon name.
    default: return QStringLiteral("venda-valor");
  }
}

}  // namespace kv::sale
