/*
 * Draws a dimmed layer with a fixed-width card in its middle and keeps Tab and the cancel key
 * inside it while it has the focus. Callers fill the card through Corpo and then call Mostrar.
 * Cancelling, by key or by a click on the backdrop, merely calls AoCancelar; hiding is left to
 * that callback, for instance through FecharDepois.
 */
#include "sale/screens/sobreposicao_venda.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

TSobreposicaoVenda::TSobreposicaoVenda(QWidget* anchor, int largura) : QWidget(Camada(anchor)) {
  setObjectName(QStringLiteral("sobreposicaoVenda"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* fora = new QVBoxLayout(this);
  fora->setAlignment(Qt::AlignCenter);
  rcCorpo = new QFrame(this);
  rcCorpo->setObjectName(QStringLiteral("rcCorpoVenda"));
  rcCorpo->setFixedWidth(largura);
  fora->addWidget(rcCorpo, 0, Qt::AlignCenter);
  FCorpo = new QVBoxLayout(rcCorpo);
  FCorpo->setContentsMargins(24, 20, 24, 20);
  FCorpo->setSpacing(12);
  hide();
}

QWidget* TSobreposicaoVenda::Camada(QWidget* anchor) {
  if (auto* janela = kv::shell::TFrmBackGround::Instance())
    if (QWidget* camada = janela->CamadaSobreposicao()) return camada;
  return anchor ? anchor->window() : nullptr;
}

void TSobreposicaoVenda::Mostrar() {
  // The parent's size is read at each call, so an overlay shown again fits a layer that was
  // resized meanwhile.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
}

void TSobreposicaoVenda::Esconder() { hide(); }

void TSobreposicaoVenda::FecharDepois(std::function<void()> aoFechar) {
  if (FFechandoSobreposicao) return;
  FFechandoSobreposicao = true;
  // Bound to this overlay: if it is destroyed within the 50 ms, neither the hiding nor `aoFechar`
  // runs.
  QTimer::singleShot(50, this, [this, aoFechar = std::move(aoFechar)] {
    hide();
    if (aoFechar) aoFechar();
  });
}

void TSobreposicaoVenda::paintEvent(QPaintEvent*) {
  if (SemFundo) return;
  QPainter p(this);
  kv::shell::PreencherTranslucido(p, rect(), QColor(0, 0, 0, 0xA0));
}

void TSobreposicaoVenda::mousePressEvent(QMouseEvent* e) {
  if (FecharNoFundo && !rcCorpo->geometry().contains(e->pos()) && AoCancelar) AoCancelar();
}

bool TSobreposicaoVenda::event(QEvent* e) {
  // Qt asks with ShortcutOverride before it tries the shortcuts. Accepting it there, without
  // cancelling yet, makes the key come back as a KeyPress, so a shortcut on the same key in the
  // screen below does not take it and AoCancelar runs once.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (AoCancelar && !TeclaCancelar.isEmpty() && QKeySequence(k->keyCombination()) == TeclaCancelar) {
      if (e->type() == QEvent::KeyPress) AoCancelar();
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

bool TSobreposicaoVenda::focusNextPrevChild(bool next) {
  // Tab and Shift+Tab go round the card's own controls: the screen under the backdrop takes no keys.
  QList<QWidget*> campos;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !campos.contains(w))
      campos.push_back(w);
  if (campos.isEmpty()) return QWidget::focusNextPrevChild(next);
  const int n = static_cast<int>(campos.size());
  const int atual = static_cast<int>(campos.indexOf(QApplication::focusWidget()));
  // With three controls, Tab on the last gives (2 + 1) % 3 = 0 and Shift+Tab on the first gives (0
  // + 2) % 3 = 2. When the focus is outside the card, Tab enters at the first and Shift+Tab at the
  // last.
  const int i = atual < 0 ? (next ? 0 : n - 1) : (atual + (next ? 1 : n - 1)) % n;
  campos[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

QPushButton* BotaoVenda(const QString& texto, const QString& objeto, QWidget* parent) {
  auto* b = new QPushButton(texto, parent);
  b->setObjectName(objeto);
  b->setCursor(Qt::PointingHandCursor);
  // In the Tab order (a tap leaves the keyboard where it was): Enter or Space presses it.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace kv::sale
