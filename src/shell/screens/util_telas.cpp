#include "shell/screens/util_telas.h"

#include <QAction>
#include <QFontMetricsF>
#include <QLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace kv::shell {

double MedirAlturaTexto(const QString& texto, const QFont& fonte, double larguraMaxima) {
  if (texto.isEmpty() || larguraMaxima <= 0) return 0;
  const QFontMetricsF fm(fonte);
  return fm.boundingRect(QRectF(0, 0, larguraMaxima, 50000), Qt::TextWordWrap, texto).height();
}

double MedirLarguraTexto(const QString& texto, const QFont& fonte) {
  if (texto.isEmpty()) return 0;
  return QFontMetricsF(fonte).horizontalAdvance(texto);
}

TColunasListBox CalcularColunasListBox(double larguraLista, double larguraItem, double espaco) {
  if (larguraLista <= 0) return {};
  int colunas = larguraItem + espaco > 0 ? static_cast<int>(std::floor((larguraLista - espaco) / (larguraItem + espaco))) : 1;
  colunas = std::max(colunas, 1);
  return {colunas, larguraLista / colunas - espaco};
}

TColunasListBox AjustarColunasListBox(QListWidget* lista, double larguraItem, double espaco) {
  if (!lista) return {};
  const int largura = lista->viewport()->width();
  TColunasListBox c = CalcularColunasListBox(largura, larguraItem, espaco);
  if (c.colunas == 0) return c;
  const int altura = lista->gridSize().height() > 0 ? lista->gridSize().height() : static_cast<int>(larguraItem);
  // The list wraps a row as soon as its cells reach the last pixel, so whole cells must leave it free.
  const int celula = std::min(static_cast<int>(std::floor(c.larguraItem + espaco)), (largura - 1) / c.colunas);
  lista->setGridSize(QSize(celula, altura));
  lista->doItemsLayout();
  return c;
}

void RolarListBoxParaUltimoItem(QListWidget* lista) {
  if (!lista || lista->count() == 0) return;
  lista->scrollToItem(lista->item(lista->count() - 1));
}

namespace {
QWidget* Conteudo(QScrollArea* box) { return box ? box->widget() : nullptr; }
}  // namespace

void LiberarFramesHorzScrollBox(QScrollArea* box, int indice) {
  QWidget* conteudo = Conteudo(box);
  if (!conteudo) return;
  conteudo->setUpdatesEnabled(false);
  const QList<QWidget*> filhos = conteudo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (indice < 0) {
    for (auto it = filhos.rbegin(); it != filhos.rend(); ++it) delete *it;
  } else if (indice < filhos.size()) {
    delete filhos[indice];
  }
  conteudo->setUpdatesEnabled(true);
}

bool ExisteControleVisivelHorzScrollBox(QScrollArea* box) {
  QWidget* conteudo = Conteudo(box);
  if (!conteudo) return false;
  for (QWidget* w : conteudo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden()) return true;
  return false;
}

void DesabilitarAcoes(const QList<QAction*>* acoes) {
  if (!acoes) return;
  for (QAction* a : *acoes)
    if (a) a->setEnabled(false);
}

void HabilitarAcoes(const QList<QAction*>* acoes) {
  if (!acoes) return;
  for (QAction* a : *acoes)
    if (a) a->setEnabled(true);
}

}  // namespace kv::shell
