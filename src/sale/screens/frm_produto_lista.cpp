/*
 * Shows the products a search found and hands the chosen one to OnClose. Abrir copies the hits and
 * fills the list, and each change of the filter text rebuilds it through Filtrar. Enter, a row's
 * activation and the button go through Escolher, which finds the product by the index stored in
 * the list item. Escolher and Cancelar set fechado_ and Abrir does not clear it, so an instance
 * answers a single time.
 */
#include "sale/screens/frm_produto_lista.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/formato_br.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

TFrmProdutoLista::TFrmProdutoLista(QWidget* anchor, ContextoVenda& ctx) : TSobreposicaoVenda(anchor, 640), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmProdutoLista"));
  txtTitulo = new QLabel(QStringLiteral("Selecione o produto"), Cartao());
  txtTitulo->setObjectName(QStringLiteral("tituloSobreposicao"));
  Corpo()->addWidget(txtTitulo);
  edtFiltro = new QLineEdit(Cartao());
  edtFiltro->setObjectName(QStringLiteral("edtBuscar"));
  edtFiltro->setPlaceholderText(QStringLiteral("Filtrar pelo nome"));
  edtFiltro->setMinimumHeight(44);
  Corpo()->addWidget(edtFiltro);
  lista = new QListWidget(Cartao());
  lista->setObjectName(QStringLiteral("listaProdutosVenda"));
  lista->setMinimumHeight(320);
  // The row height is measured at each call; an empty list gives 0, since it has no first item to
  // measure.
  kv::shell::RolagemPorToque(lista, [this] { return lista->count() ? lista->visualItemRect(lista->item(0)).height() : 0; });
  Corpo()->addWidget(lista);
  auto* h = new QHBoxLayout;
  auto* ok = BotaoVenda(QStringLiteral("Selecionar (Enter)"), QStringLiteral("btnPrimario"), Cartao());
  auto* cancelar = BotaoVenda(QStringLiteral("Cancelar (Esc)"), QStringLiteral("btnCancelar"), Cartao());
  h->addWidget(ok);
  h->addWidget(cancelar);
  Corpo()->addLayout(h);
  connect(edtFiltro, &QLineEdit::textChanged, this, [this] { Filtrar(); });
  connect(edtFiltro, &QLineEdit::returnPressed, this, [this] { Escolher(lista->currentRow()); });
  connect(lista, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) { Escolher(lista->row(i)); });
  connect(ok, &QPushButton::clicked, this, [this] { Escolher(lista->currentRow()); });
  connect(cancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  AoCancelar = [this] { Cancelar(); };
  edtFiltro->installEventFilter(this);
}

void TFrmProdutoLista::Abrir(const QString& busca, const std::vector<ProdutoEncontrado>& linhas) {
  linhas_ = linhas;
  txtTitulo->setText(QStringLiteral("Produtos encontrados para \"%1\"").arg(busca));
  // Called directly because textChanged does not fire when the filter text stays the same.
  Filtrar();
  Mostrar();
  edtFiltro->setFocus();
}

bool TFrmProdutoLista::eventFilter(QObject* o, QEvent* e) {
  if (o == edtFiltro && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    // The arrows move the list's row while focus stays in the filter field. The count check also
    // keeps the clamp below valid, as its upper bound would be -1 for an empty list.
    if ((k == Qt::Key_Down || k == Qt::Key_Up) && lista->count() > 0) {
      // With 5 rows, Down on row 4 stays at 4 and Up on row 0 stays at 0.
      const int r = std::clamp(lista->currentRow() + (k == Qt::Key_Down ? 1 : -1), 0, lista->count() - 1);
      lista->setCurrentRow(r);
      return true;
    }
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void TFrmProdutoLista::Filtrar() {
  lista->clear();
  const QString f = edtFiltro->text().trimmed();
  for (size_t i = 0; i < linhas_.size(); ++i) {
    const auto& l = linhas_[i];
    if (!f.isEmpty() && !l.Nome.contains(f, Qt::CaseInsensitive)) continue;
    auto* item = new QListWidgetItem(l.Nome + (l.UsaBalanca ? QStringLiteral("  (kg)") : QString()));
    // Filtering shifts the row numbers, so each item keeps its place in linhas_: if only hits 1
    // and 4 match, rows 0 and 1 carry 1 and 4.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setSizeHint(QSize(0, 48));
    lista->addItem(item);
  }
  if (lista->count() > 0) lista->setCurrentRow(0);
}

void TFrmProdutoLista::Escolher(int linha) {
  if (fechado_ || linha < 0 || linha >= lista->count()) return;
  fechado_ = true;
  // OnClose receives a pointer to this local copy, valid only during the call; a callback that
  // needs the product later must copy it.
  const ProdutoEncontrado p = linhas_[static_cast<size_t>(lista->item(linha)->data(Qt::UserRole).toInt())];
  hide();
  if (OnClose) OnClose(&p);
}

void TFrmProdutoLista::Cancelar() {
  if (fechado_) return;
  fechado_ = true;
  hide();
  if (OnClose) OnClose(nullptr);
}

}  // namespace kv::sale
