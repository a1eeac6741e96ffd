// A vertical list for a scroll area whose items come and go one at a time (the sale's item cards):
// each item takes the full width and the height it asks for at that width, one under the other.
//
// What a box layout does not give: an appended item costs one placement. Every item keeps the
// rectangle it was last given and is moved only when its place or height changed, so adding a card
// at the end places that card alone, and a card that grows moves only the cards under it. The
// heights are read through the items' own caches (a widget's item forgets its height only when that
// widget's geometry changes), so a pass over the unchanged items is a few lookups each.
//
// Invariants:
// - The list reports no height-for-width: its minimum and preferred height is the sum of its
//   items' heights at its current width (a scroll area resizing its content then asks for one
//   height, not one per trial width as it does for a height-for-width content).
// - A hidden item takes no room; an item that expands vertically takes the room left below the
//   others (an empty list's notice fills the view).
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <vector>

namespace kv::shell {

class TLayoutLista : public QLayout {
 public:
  explicit TLayoutLista(QWidget* parent = nullptr);
  ~TLayoutLista() override;

  void addItem(QLayoutItem* item) override;
  // Puts `w` before the item at `indice` (at the end for a negative or past-the-end index).
  void insertWidget(int indice, QWidget* w);
  QLayoutItem* itemAt(int indice) const override;
  QLayoutItem* takeAt(int indice) override;
  int count() const override { return static_cast<int>(FItens.size()); }

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  Qt::Orientations expandingDirections() const override { return Qt::Vertical; }
  void setGeometry(const QRect& r) override;
  void invalidate() override;

  // How many times an item was moved or resized since the list was made (tests read it to prove
  // that an append places one item).
  int ItensColocados() const { return FColocados; }

 private:
  int AlturaItem(QLayoutItem* item, int largura) const;
  // The items' heights summed at `largura`.
  int AlturaTotal(int largura) const;
  int LarguraConteudo() const;

  QList<QLayoutItem*> FItens;
  std::vector<QRect> FRetangulos;  // what each item was last given (empty: not placed yet)
  mutable int FLarguraSoma = -1;    // the width FSoma was summed at
  mutable int FSoma = 0;
  int FColocados = 0;
};

}  // namespace kv::shell
