/*
 * Lists the sellers in pages inside a table and writes the chosen one into the current sale.
 * Entering the screen runs `Buscar`, which empties the table and calls `ListarPagina`; scrolling
 * to the end, or a page too short to scroll, appends further pages. The table's row count is also
 * the query offset, so rows must come from `ListarPagina` alone. A tap or Enter leads to
 * `Escolher`, and `FAcao`, set by `SetParams`, decides which screen receives the result.
 */
#include "sale/screens/frm_vendedor_selecionar.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/classe_empresa.h"
#include "core/imagens.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "sale/classe_venda.h"
#include "sale/screens/telas_cadastro.h"
#include "sale/vendedores.h"
#include "shell/screens/icons.h"

namespace kv::sale {

namespace {
// Serves as the query limit, the test for a full page and the divisor in the scroll check, so all
// three must keep using the same value.
constexpr int kPagina = 15;
// The name cell keeps the seller's id under `Qt::UserRole` and this flag one role above; a cell
// where it was never set reads as false.
constexpr int kPapelTemFoto = Qt::UserRole + 1;
const char* kUnidadeFrmVendedorSelecionar = "uFrmVendedorSelecionar";

// The seller's picture as the card shows it: 40 px, rounded.
QIcon Redondo(const QPixmap& origem) {
  // A new pixmap has undefined contents, so it is made transparent first; otherwise the corners
  // outside the circle would show garbage.
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath c;
  c.addEllipse(0, 0, 40, 40);
  p.setClipPath(c);
  // The scaling fills the square and lets the longer side overflow: a 120x60 picture becomes
  // 80x40, and drawing from the origin keeps its left 40 pixels.
  p.drawPixmap(0, 0, origem.scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
  return QIcon(pm);
}
}  // namespace

TFrmVendedorSelecionar::TFrmVendedorSelecionar(ContextoVenda& ctx, TVenda& venda, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), venda_(venda) {
  setObjectName(QStringLiteral("FrmVendedorSelecionar"));
  btnCancelar = new QPushButton(ComAtalho(QStringLiteral("Voltar"), core::Empresa().AtalhosGerais().AtalhoVoltar), Cartao());
  btnCancelar->setObjectName(QStringLiteral("btnVoltar"));
  txtTituloVendedor = CabecalhoTela(Conteudo(), Cartao(), QStringLiteral("Selecione o vendedor para a venda..."), {btnCancelar});
  auto* rcDadosVendedor = new QFrame(Cartao());
  rcDadosVendedor->setObjectName(QStringLiteral("rcDadosVendedor"));
  rcDadosVendedor->setStyleSheet(QStringLiteral("#rcDadosVendedor{background:rgba(240,244,250,250);border-radius:6px;}"));
  auto* hv = new QHBoxLayout(rcDadosVendedor);
  hv->setContentsMargins(12, 8, 12, 8);
  auto* rotulo = new QLabel(QStringLiteral("Vendedor:"), rcDadosVendedor);
  rotulo->setStyleSheet(QStringLiteral("font-weight:bold;"));
  txtNomeVendedor = new QLabel(rcDadosVendedor);
  txtNomeVendedor->setObjectName(QStringLiteral("textoDestaque"));
  hv->addWidget(rotulo);
  hv->addWidget(txtNomeVendedor, 1);
  Conteudo()->addWidget(rcDadosVendedor);

  auto* busca = new QHBoxLayout;
  edtBuscar = CampoTexto(Cartao(), "edtBuscarCadastro");
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome..."));
  auto* btnBuscar = new QPushButton(QStringLiteral("Buscar"), Cartao());
  btnBuscar->setObjectName(QStringLiteral("btnPrimario"));
  busca->addWidget(edtBuscar, 1);
  // Clearing only empties the box: the list changes on Enter or the search button.
  busca->addWidget(BotaoApagarBusca(Cartao(), edtBuscar, {}));
  busca->addWidget(btnBuscar);
  Conteudo()->addLayout(busca);

  auto* dica = new QLabel(
      QStringLiteral("Clique uma vez no vendedor ou selecione pelas setas do teclado e pressione a tecla \"Enter\" para adicionar"),
      Cartao());
  dica->setObjectName(QStringLiteral("textoSecundario"));
  Conteudo()->addWidget(dica);
  lbVendedores = ListaCartoes(Cartao(), {QStringLiteral("Nome"), QStringLiteral("Email")}, 0);
  lbVendedores->setIconSize(QSize(40, 40));
  lbVendedores->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  lbVendedores->horizontalHeader()->resizeSection(1, 250);
  Conteudo()->addWidget(lbVendedores, 1);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhum vendedor foi encontrada."), Cartao());
  rcNenhumRegistro->setObjectName(QStringLiteral("subtituloTela"));
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  Conteudo()->addWidget(rcNenhumRegistro);

  // Single shot, so each start gives at most one search, 200 ms later.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { Buscar(); });
  // Restarting the timer folds repeated requests within 200 ms into one search. The focus goes to
  // the list at once; `Buscar` later selects the first new row, or returns the focus to the box if
  // nothing was found.
  auto reiniciar = [this] {
    tmBuscar->stop();
    tmBuscar->start();
    if (lbVendedores->rowCount() > 0) lbVendedores->selectRow(0);
    lbVendedores->setFocus();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, reiniciar);
  connect(btnBuscar, &QPushButton::clicked, this, reiniciar);
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Voltar(); });
  // Esc goes back wherever the focus is on the screen.
  auto* actVoltar = new QAction(this);
  actVoltar->setShortcut(QKeySequence(Qt::Key_Escape));
  actVoltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actVoltar, &QAction::triggered, this, [this] { Voltar(); });
  addAction(actVoltar);
  connect(lbVendedores, &QTableWidget::cellClicked, this, [this](int r, int) {
    // A tap chooses after a 30 ms pause on a worker, back on the main thread.
    QPointer<TFrmVendedorSelecionar> vivo(this);
    // A plain row number could point to another seller after the pause. The persistent index
    // follows its row and turns invalid when the list is emptied, in which case the tap chooses
    // nothing; the `QPointer` covers the screen being destroyed meanwhile.
    const QPersistentModelIndex linha(lbVendedores->model()->index(r, 0));
    core::TMyThread::Anonymous([] { QThread::msleep(30); },
                               [vivo, linha] {
                                 if (vivo && linha.isValid()) vivo->Escolher(linha.row());
                               });
  });
  connect(lbVendedores->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    // A total that is not a multiple of the page size means the last page came short: 30 rows ask
    // for more, 37 do not. The check for zero is needed because 0 % 15 is also 0, and emptying the
    // list can move the scroll bar.
    if (v == lbVendedores->verticalScrollBar()->maximum() && lbVendedores->rowCount() % kPagina == 0 &&
        lbVendedores->rowCount() > 0)
      ListarPagina();
  });
  // Both are watched because keys reach the table itself while mouse events reach its viewport.
  lbVendedores->installEventFilter(this);
  lbVendedores->viewport()->installEventFilter(this);
  edtBuscar->installEventFilter(this);
}

// `pos` is in viewport coordinates, as both `indexAt` and `visualRect` expect. With 40 px icons
// the picture zone covers offsets below 48 from the cell's left edge: 47 is on the picture, 48 is
// on the name.
bool TFrmVendedorSelecionar::NaFotoDoVendedor(const QPoint& pos) const {
  const QModelIndex i = lbVendedores->indexAt(pos);
  if (!i.isValid() || i.column() != 0 || !i.data(kPapelTemFoto).toBool()) return false;
  // The picture sits at the cell's left, as wide as the list's icons (plus the cell's margin).
  return pos.x() - lbVendedores->visualRect(i).left() < lbVendedores->iconSize().width() + 8;
}

void TFrmVendedorSelecionar::SetParams(const kv::shell::Json& params) {
  // Parameters that are not an object leave the previous mode and action in force, whereas an
  // object lacking a key resets that value to empty.
  if (!params.is_object()) return;
  FModo = QString::fromStdString(params.value("modo", std::string()));
  FAcao = QString::fromStdString(params.value("acao", std::string()));
  txtNomeVendedor->setText(venda_.VendedorNome);
  txtTituloVendedor->setText(QStringLiteral("Vendedor selecionado"));
}

// A successful choice leaves `escolhendo_` set, so it must be cleared here or a screen entered
// again would ignore further choices.
void TFrmVendedorSelecionar::FrameEnter() {
  escolhendo_ = false;
  Buscar();
  if (lbVendedores->rowCount() > 0) lbVendedores->setFocus();
  else edtBuscar->setFocus();
}

void TFrmVendedorSelecionar::AtualizarTela() {
  TFrmPai::AtualizarTela();
  FrameEnter();
}

void TFrmVendedorSelecionar::FrameExit() {
  // A search still waiting would otherwise refill the list after the screen was left. Emptying the
  // rows also invalidates the indexes held by pending taps and picture loads.
  tmBuscar->stop();
  lbVendedores->setRowCount(0);
  // Leaving takes the focus away, which also puts the on-screen keyboard away.
  if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
}

void TFrmVendedorSelecionar::Buscar() {
  tmBuscar->stop();
  // The rows must go before the listing, since their count is the offset: with 15 old rows left,
  // the new search would start at its sixteenth seller.
  lbVendedores->setRowCount(0);
  ListarPagina();
  if (lbVendedores->rowCount() > 0) {
    lbVendedores->selectRow(0);
    lbVendedores->setFocus();
  } else {
    // The failed text is left selected so that typing replaces it.
    edtBuscar->selectAll();
    edtBuscar->setFocus();
  }
}

// Appends one page after the rows already shown. A failed query is logged and leaves `paginaCheia`
// false, so it does not trigger an automatic retry.
void TFrmVendedorSelecionar::ListarPagina() {
  bool paginaCheia = false;
  try {
    const auto linhas = ListarVendedores(ctx_, edtBuscar->text(), lbVendedores->rowCount(), kPagina);
    paginaCheia = static_cast<int>(linhas.size()) == kPagina;
    for (const auto& v : linhas) {
      const int r = lbVendedores->rowCount();
      lbVendedores->insertRow(r);
      auto* nome = new QTableWidgetItem(v.Nome);
      nome->setData(Qt::UserRole, v.Idpk);
      nome->setIcon(Redondo(kv::shell::IconePixmap(QStringLiteral("venda-vendedor"), 40, QColor(0xC0, 0xC4, 0xCC))));
      lbVendedores->setItem(r, 0, nome);
      lbVendedores->setItem(r, 1, new QTableWidgetItem(v.Email));
      if (!v.Imagem.trimmed().isEmpty()) {
        // A profile picture answers a tap itself: a tap on it does not choose the seller.
        nome->setData(kPapelTemFoto, true);
        // The picture may arrive after the list was emptied or destroyed, so both are checked
        // before the icon is replaced. Until then the generic icon stays, as it does when the file
        // cannot be read as an image.
        QPointer<QTableWidget> lista(lbVendedores);
        const QPersistentModelIndex celula(lbVendedores->model()->index(r, 0));
        core::LoadProductPicturures(v.Imagem.toStdString(), [lista, celula](const std::string& arquivo) {
          QPixmap pm(QString::fromStdString(arquivo));
          if (pm.isNull()) return false;
          if (lista && celula.isValid()) lista->item(celula.row(), 0)->setIcon(Redondo(pm));
          return true;
        });
      }
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarVendedores", kUnidadeFrmVendedorSelecionar);
  }
  rcNenhumRegistro->setVisible(lbVendedores->rowCount() == 0);
  // A full page whose rows all show without scrolling (a tall window) brings the next one at once:
  // waiting for the scroll bar to reach its end, the sellers past the first page would never appear.
  if (paginaCheia && lbVendedores->verticalHeader()->length() <= lbVendedores->viewport()->height()) {
    QPointer<TFrmVendedorSelecionar> vivo(this);
    // Going through the event loop avoids nested calls and lets the window update between pages.
    // With 50 px rows in a 900 px viewport, 15 rows take 750 px and fetch again; 30 take 1500 px
    // and stop.
    QTimer::singleShot(0, this, [vivo] {
      if (vivo) vivo->ListarPagina();
    });
  }
}

void TFrmVendedorSelecionar::Escolher(int linha) {
  // The range check also covers the -1 that `currentRow` gives when no row is current.
  if (escolhendo_ || linha < 0 || linha >= lbVendedores->rowCount()) return;
  const QString id = lbVendedores->item(linha, 0)->data(Qt::UserRole).toString();
  const QString nome = lbVendedores->item(linha, 0)->text();
  if (id.isEmpty()) return;
  escolhendo_ = true;  // a second tap or Enter before the route changes chooses nothing more
  try {
    AtualizarVendedorVenda(ctx_, venda_, id, nome);
  } catch (const std::exception& e) {
    // The latch is released so the operator can try again; the screen stays open with the list
    // intact.
    escolhendo_ = false;
    ctx_.Registrar(e, "AtualizarVendedorVenda", kUnidadeFrmVendedorSelecionar);
    ctx_.Aviso(QStringLiteral("Não foi possível alterar o vendedor da venda.\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    return;
  }
  // The opener gets its own mode back along with the action. Any action other than the payment
  // one, including an empty one, returns to the counter.
  if (FAcao == QLatin1String("vendedor_alteracao_final_venda")) {
    VoltarRota("ROUTE/VENDAPAGAMENTO", {{"modo", FModo.toStdString()}, {"acao", "vendedor_alteracao_final_venda"}});
  } else {
    FAcao = QStringLiteral("vendedor_alteracao");
    VoltarRota("ROUTE/VENDAPDV", {{"modo", FModo.toStdString()}, {"acao", "vendedor_alteracao"}});
  }
}

void TFrmVendedorSelecionar::FrameKeyUp(int& key, int) {
  if (key != Qt::Key_Back || KeyboardVisible) return;
  // `key` is a reference, so clearing it keeps the caller from acting on the back key as well.
  key = 0;
  Voltar();
}

// Empty parameters distinguish this return from a choice: the opener receives no action.
void TFrmVendedorSelecionar::Voltar() {
  VoltarRota(FAcao == QLatin1String("vendedor_alteracao_final_venda") ? "ROUTE/VENDAPAGAMENTO" : "ROUTE/VENDAPDV",
             kv::shell::Json());
}

bool TFrmVendedorSelecionar::eventFilter(QObject* o, QEvent* e) {
  // Swallowing the press keeps the table from selecting the row or emitting `cellClicked`, so
  // `Escolher` is not reached from the picture.
  if (o == lbVendedores->viewport() &&
      (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
       e->type() == QEvent::MouseButtonDblClick) &&
      NaFotoDoVendedor(static_cast<QMouseEvent*>(e)->position().toPoint()))
    return true;
  if (e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Escape) {
      Voltar();  // Esc goes back from the list and from the search box alike
      return true;
    }
    if (o == lbVendedores && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
      Escolher(lbVendedores->currentRow());
      return true;
    }
    // Down moves from the search box into the results; with an empty list the key keeps its normal
    // handling.
    if (o == edtBuscar && k == Qt::Key_Down && lbVendedores->rowCount() > 0) {
      lbVendedores->setFocus();
      lbVendedores->selectRow(0);
      return true;
    }
  }
  return TFrmPai::eventFilter(o, e);
}

}  // namespace kv::sale
