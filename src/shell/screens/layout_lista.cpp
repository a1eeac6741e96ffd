/*
 * Stacks items in one column, each as wide as the content area and as tall as it asks for at that
 * width. The sum of the heights is kept for one width, so size queries and placement share it
 * until invalidate drops it. Placement also remembers each item's last rectangle, by index, and
 * touches only the items whose rectangle changed.
 */
#include "shell/screens/layout_lista.h"

#include <QWidget>
#include <algorithm>

namespace kv::shell {

TLayoutLista::TLayoutLista(QWidget* parent) : QLayout(parent) {}

TLayoutLista::~TLayoutLista() {
  while (!FItens.isEmpty()) delete FItens.takeLast();
}

void TLayoutLista::addItem(QLayoutItem* item) {
  FItens.append(item);
  invalidate();
}

void TLayoutLista::insertWidget(int indice, QWidget* w) {
  // Comes before the index check: it takes w out of a layout that already holds it, and if that is
  // this one the list gets shorter.
  addChildWidget(w);
  if (indice < 0 || indice > FItens.size()) indice = static_cast<int>(FItens.size());
  FItens.insert(indice, new QWidgetItemV2(w));
  // The items from here down have new places; what is above keeps its own.
  if (static_cast<size_t>(indice) < FRetangulos.size()) FRetangulos.insert(FRetangulos.begin() + indice, QRect());
  invalidate();
}

QLayoutItem* TLayoutLista::itemAt(int indice) const {
  return indice >= 0 && indice < FItens.size() ? FItens.at(indice) : nullptr;
}

// Ownership of the item passes to the caller. Its rectangle goes too, or the later ones would be
// compared with the wrong items.
QLayoutItem* TLayoutLista::takeAt(int indice) {
  if (indice < 0 || indice >= FItens.size()) return nullptr;
  if (static_cast<size_t>(indice) < FRetangulos.size()) FRetangulos.erase(FRetangulos.begin() + indice);
  QLayoutItem* item = FItens.takeAt(indice);
  invalidate();
  return item;
}

void TLayoutLista::invalidate() {
  // LarguraConteudo never gives less than 0, so -1 forces a new sum.
  FLarguraSoma = -1;
  QLayout::invalidate();
}

int TLayoutLista::AlturaItem(QLayoutItem* item, int largura) const {
  if (item->isEmpty()) return 0;
  const int h = item->hasHeightForWidth() ? item->heightForWidth(largura) : item->sizeHint().height();
  // The upper bound is raised to the minimum because std::clamp needs ordered bounds: minimum 40,
  // maximum 30 and a hint of 25 give 40.
  return std::clamp(h, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()));
}

int TLayoutLista::LarguraConteudo() const {
  const QWidget* w = parentWidget();
  if (!w) return 0;
  const QMargins m = contentsMargins();
  return std::max(0, w->contentsRect().width() - m.left() - m.right());
}

int TLayoutLista::AlturaTotal(int largura) const {
  if (largura != FLarguraSoma) {
    FSoma = 0;
    for (QLayoutItem* item : FItens) FSoma += AlturaItem(item, largura);
    FLarguraSoma = largura;
  }
  return FSoma;
}

QSize TLayoutLista::minimumSize() const {
  const QMargins m = contentsMargins();
  int largura = 0;
  for (QLayoutItem* item : FItens)
    if (!item->isEmpty()) largura = std::max(largura, item->minimumSize().width());
  return QSize(largura + m.left() + m.right(), AlturaTotal(LarguraConteudo()) + m.top() + m.bottom());
}

QSize TLayoutLista::sizeHint() const { return minimumSize(); }

void TLayoutLista::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  const QRect area = contentsRect();
  const int largura = area.width();
  const int n = static_cast<int>(FItens.size());
  std::vector<int> alturas(n);
  int soma = 0;
  for (int i = 0; i < n; ++i) {
    alturas[i] = AlturaItem(FItens.at(i), largura);
    soma += alturas[i];
  }
  FLarguraSoma = largura;
  FSoma = soma;
  // The room left below goes to the first item that expands (asked only when there is room: a full
  // list of cards would ask each card's layout).
  if (area.height() > soma) {
    for (int i = 0; i < n; ++i) {
      QLayoutItem* item = FItens.at(i);
      if (!item->isEmpty() && (item->expandingDirections() & Qt::Vertical)) {
        // With 500 px of room and heights 100, 120 and 80, an expanding second item gets 120 + 200
        // = 320. FSoma stays 300, the height asked for.
        alturas[i] += area.height() - soma;
        break;
      }
    }
  }
  FRetangulos.resize(n);
  int y = area.y();
  for (int i = 0; i < n; ++i) {
    const QRect g(area.x(), y, largura, alturas[i]);
    if (g != FRetangulos[i]) {
      FItens.at(i)->setGeometry(g);
      FRetangulos[i] = g;
      ++FColocados;
    }
    y += alturas[i];
  }
}

}  // namespace kv::shell
