// A push button whose caption wraps onto a second line where the width it gets is too narrow for it;
// it asks for the height of two lines and takes whatever width its row gives.
#pragma once

#include <QFontMetrics>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStringList>

namespace kv::payment {

class TBotaoQuebraLinha : public QPushButton {
 public:
  TBotaoQuebraLinha(const QString& texto, const QString& objeto, QWidget* parent) : QPushButton(texto, parent) {
    setObjectName(objeto);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QSize s = QPushButton::sizeHint();
    return {s.width(), s.height() + fontMetrics().lineSpacing()};
  }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton o;
    initStyleOption(&o);
    o.text = Quebrar(text(), fontMetrics(), width() - 2 * kMargem);
    p.drawControl(QStyle::CE_PushButton, o);
  }

 private:
  static constexpr int kMargem = 10;

  // Greedy wrap at the spaces: each line takes as many words as fit.
  static QString Quebrar(const QString& texto, const QFontMetrics& fm, int largura) {
    if (fm.horizontalAdvance(texto) <= largura) return texto;
    QStringList linhas;
    QString linha;
    for (const QString& palavra : texto.split(u' ', Qt::SkipEmptyParts)) {
      const QString tentativa = linha.isEmpty() ? palavra : linha + u' ' + palavra;
      if (!linha.isEmpty() && fm.horizontalAdvance(tentativa) > largura) {
        linhas << linha;
        linha = palavra;
      } else {
        linha = tentativa;
      }
    }
    if (!linha.isEmpty()) linhas << linha;
    return linhas.join(u'\n');
  }
};

}  // namespace kv::payment
