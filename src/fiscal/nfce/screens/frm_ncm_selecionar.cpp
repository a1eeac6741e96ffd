/*
 * Shows a searchable overlay list of NCM codes and leaves the picked one in NcmEscolhido before
 * calling OnClose. Typing restarts a short timer, which empties the list and loads the first page
 * for the new text; further pages come in when the last card is painted, that is, when the user
 * scrolls down to it. The frame keeps raw pointers to the selected card and to the last one, and
 * these have to be nulled before the rows are cleared. Closing is delayed a little, so the event
 * that asked for it finishes before the cards go.
 */
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/classe_empresa.h"
#include "core/formatacao.h"
#include "fiscal/nfce/busca_ncm.h"
#include "fiscal/nfce/screens/estilo_nfce.h"
#include "shell/screens/icons.h"

namespace kv::nfce {

namespace {
// Row fills for the selected card and for the one under the mouse; other cards are white.
constexpr const char* kSelecionado = "#F0F2F4";
constexpr const char* kSobre = "#F0F2F5";
}  // namespace

// The fixed height of 50 is repeated in the row's size hint and in the scroll bar sum of
// CarregarListaNcm; change the three together. The code's width of 70 matches the column heading.
TFrmCardNcm::TFrmCardNcm(const QString& ncm, const QString& descricao, QWidget* parent) : QFrame(parent), Ncm(ncm) {
  setObjectName(QStringLiteral("cardNcm"));
  setFixedHeight(50);
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 0, 4, 0);
  TxtNcm = new QLabel(ncm, this);
  TxtNcm->setObjectName(QStringLiteral("txtNcm"));
  TxtNcm->setFixedWidth(70);
  auto* sep = new QFrame(this);
  sep->setObjectName(QStringLiteral("separadorNcm"));
  sep->setFixedWidth(1);
  TxtDescricao = new QLabel(descricao, this);
  TxtDescricao->setObjectName(QStringLiteral("txtDescricaoNcm"));
  TxtDescricao->setWordWrap(true);
  TxtDescricao->setToolTip(descricao);
  h->addWidget(TxtNcm);
  h->addWidget(sep);
  h->addWidget(TxtDescricao, 1);
  Pintar("white");
}

// The style names the card by id, so the fill and the bottom border do not spread to its labels.
void TFrmCardNcm::Pintar(const char* cor) {
  setStyleSheet(QStringLiteral("#cardNcm { background: %1; border-bottom: 1px solid #E5E7EB; }").arg(QLatin1String(cor)));
}

void TFrmCardNcm::Selecionar(bool s) {
  selecionado_ = s;
  Pintar(s ? kSelecionado : "white");
}

// The first paint means the card has come into view, and that triggers the next page. The hook is
// taken out before it is scheduled, so repaints do not load again. It runs from the event loop
// because adding rows inside a paint event is not safe, and it is dropped if the card is destroyed
// first.
void TFrmCardNcm::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintar) {
    auto f = std::move(AoPintar);
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

// The base class handles the event first; the hook then merely records the choice and starts a
// timer, so the card still exists when this returns.
void TFrmCardNcm::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (AoClicar) AoClicar();
}

// Hovering leaves the selected card alone, or passing the mouse over it would wipe out its mark.
void TFrmCardNcm::enterEvent(QEnterEvent*) {
  if (!selecionado_) Pintar(kSobre);
}

void TFrmCardNcm::leaveEvent(QEvent*) {
  if (!selecionado_) Pintar("white");
}

// Builds the panel hidden; AbrirBuscaNcm loads and shows it.
TFrmNcmSelecionar::TFrmNcmSelecionar(sale::ContextoVenda& ctx, QWidget* parent) : QFrame(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("frmNcmSelecionar"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(EstiloNfce());
  hide();
  painel_ = new QFrame(this);
  painel_->setObjectName(QStringLiteral("painelSobreposicao"));
  painel_->setFixedSize(505, 464);
  auto* v = new QVBoxLayout(painel_);
  v->setContentsMargins(16, 8, 16, 12);
  v->setSpacing(6);
  auto* cabecalho = new QWidget(painel_);
  cabecalho->setFixedHeight(50);
  auto* cab = new QHBoxLayout(cabecalho);
  cab->setContentsMargins(0, 0, 0, 0);
  auto* titulo = new QLabel(QStringLiteral("Selecione o NCM do produto..."), painel_);
  titulo->setObjectName(QStringLiteral("tituloSobreposicao"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), painel_);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar->setFixedSize(125, 35);
  cab->addWidget(titulo, 1);
  cab->addWidget(btnCancelar);
  v->addWidget(cabecalho);
  auto* linhaBusca = new QWidget(painel_);
  linhaBusca->setFixedHeight(50);
  auto* busca = new QHBoxLayout(linhaBusca);
  busca->setContentsMargins(0, 0, 0, 0);
  edtBuscar = new QLineEdit(painel_);
  edtBuscar->setObjectName(QStringLiteral("edtBuscarNcm"));
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome..."));
  edtBuscar->setMinimumHeight(40);
  rcApagar = new QPushButton(painel_);
  rcApagar->setObjectName(QStringLiteral("btnApagarBusca"));
  rcApagar->setIcon(shell::Icone(QStringLiteral("fechar"), Qt::white));
  rcApagar->setFixedSize(30, 30);
  rcApagar->hide();
  btnBuscar = new QPushButton(painel_);
  btnBuscar->setObjectName(QStringLiteral("btnBuscarAzul"));
  btnBuscar->setIcon(shell::Icone(QStringLiteral("venda-buscar"), Qt::white));
  btnBuscar->setFixedSize(36, 36);
  busca->addWidget(edtBuscar, 1);
  busca->addWidget(rcApagar);
  busca->addWidget(btnBuscar);
  v->addWidget(linhaBusca);
  auto* dica = new QLabel(QStringLiteral("Clique uma vez no NCM ou selecione pelas setas do teclado e pressione a tecla "
                                         "\"Enter\" para confirmar"),
                          painel_);
  dica->setObjectName(QStringLiteral("dicaCinza"));
  dica->setWordWrap(true);
  v->addWidget(dica);
  auto* colunas = new QFrame(painel_);
  colunas->setObjectName(QStringLiteral("cabecalhoLista"));
  colunas->setFixedHeight(38);
  auto* hc = new QHBoxLayout(colunas);
  hc->setContentsMargins(8, 0, 4, 0);
  auto* colNcm = new QLabel(QStringLiteral("NCM"), colunas);
  colNcm->setFixedWidth(70);
  colNcm->setObjectName(QStringLiteral("rotuloColuna"));
  txtDescricao = new QLabel(QStringLiteral("Descrição"), colunas);
  txtDescricao->setObjectName(QStringLiteral("rotuloColuna"));
  hc->addWidget(colNcm);
  hc->addSpacing(9);
  hc->addWidget(txtDescricao, 1);
  v->addWidget(colunas);
  lbNcm = new QListWidget(painel_);
  lbNcm->setObjectName(QStringLiteral("lbNcm"));
  lbNcm->setFrameShape(QFrame::NoFrame);
  lbNcm->setFocusPolicy(Qt::StrongFocus);
  lbNcm->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  lbNcm->setSelectionMode(QAbstractItemView::SingleSelection);
  v->addWidget(lbNcm, 1);
  // The notice for an empty result is a child of the list and lies over it outside any layout, so
  // resizeEvent and eventFilter have to size it.
  rcNenhumRegistro = new QWidget(lbNcm);
  auto* vv = new QVBoxLayout(rcNenhumRegistro);
  auto* icone = new QLabel(rcNenhumRegistro);
  icone->setPixmap(shell::IconePixmap(QStringLiteral("venda-buscar"), 48, QColor(0x9C, 0xA3, 0xAF)));
  icone->setAlignment(Qt::AlignCenter);
  auto* ops = new QLabel(QStringLiteral("Ops,\nnenhum NCM foi encontrada."), rcNenhumRegistro);
  ops->setObjectName(QStringLiteral("vazioNfce"));
  ops->setAlignment(Qt::AlignCenter);
  vv->addStretch(1);
  vv->addWidget(icone);
  vv->addWidget(ops);
  vv->addStretch(1);

  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  // Single shot and restarted by each change: letters typed less than 200 ms apart cause one
  // search, 200 ms after the last of them.
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { tmBuscarTimer(); });
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) {
    rcApagar->setVisible(!t.isEmpty());
    // The rows shown belong to the old text: no further page of them, the new text starts afresh.
    if (FUltimoCardNcm) FUltimoCardNcm->AoPintar = nullptr;
    FUltimoCardNcm = nullptr;
    tmBuscar->stop();
    tmBuscar->start();
  });
  connect(rcApagar, &QPushButton::clicked, this, [this] {
    edtBuscar->clear();
    edtBuscar->setFocus();
  });
  // Moves to the rows already there and has the search run again. When the timer fires, the list
  // is rebuilt and its first card selected.
  connect(btnBuscar, &QPushButton::clicked, this, [this] {
    tmBuscar->stop();
    tmBuscar->start();
    if (lbNcm->count() > 0) lbNcm->setCurrentRow(0);
    lbNcm->setFocus();
  });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarTap(); });
  // Keeps the card's mark in step with the arrow keys. A negative row means there is no current
  // one, as after a clear; the selected pointer is then reset by whoever cleared the list.
  connect(lbNcm, &QListWidget::currentRowChanged, this, [this](int linha) {
    if (linha < 0) return;
    if (auto* c = qobject_cast<TFrmCardNcm*>(lbNcm->itemWidget(lbNcm->item(linha)))) SelecionarCard(c);
  });
  edtBuscar->installEventFilter(this);
  lbNcm->installEventFilter(this);
}

// Centres the fixed panel: in a frame of 1024 by 768 it goes to x = (1024 - 505) / 2 = 259 and y =
// (768 - 464) / 2 = 152.
void TFrmNcmSelecionar::resizeEvent(QResizeEvent*) {
  painel_->move((width() - painel_->width()) / 2, (height() - painel_->height()) / 2);
  rcNenhumRegistro->setGeometry(lbNcm->rect());
}

// Gives the two widgets different keys. In the search field Esc cancels and Enter goes to the
// first row; in the list Esc returns to the search field and Enter confirms the selected card.
// Returning true keeps the key from the widget itself; other events pass through.
bool TFrmNcmSelecionar::eventFilter(QObject* o, QEvent* e) {
  // The layout may resize the list after the frame's own resizeEvent, so the notice follows the
  // list's resize too.
  if (e->type() == QEvent::Resize && o == lbNcm) rcNenhumRegistro->setGeometry(lbNcm->rect());
  if (e->type() != QEvent::KeyPress) return QFrame::eventFilter(o, e);
  const int tecla = static_cast<QKeyEvent*>(e)->key();
  if (o == edtBuscar) {
    if (tecla == Qt::Key_Escape) {
      btnCancelarTap();
      return true;
    }
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      if (lbNcm->count() > 0) lbNcm->setCurrentRow(0);
      lbNcm->setFocus();
      return true;
    }
  } else if (o == lbNcm) {
    if (tecla == Qt::Key_Escape) {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
      return true;
    }
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      if (FCardNcmSelecionado && !FCardNcmSelecionado->Ncm.isEmpty()) {
        NcmEscolhido = FCardNcmSelecionado->Ncm;
        FecharDepois(100);
      }
      return true;
    }
  }
  return QFrame::eventFilter(o, e);
}

// Covers the parent and loads the list at once. With a code given, the first hit takes the focus
// and Enter confirms it; without one, the cursor goes to the search field.
void TFrmNcmSelecionar::AbrirBuscaNcm(const QString& ncm) {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
  const QString voltar = QString::fromStdString(core::FormatarEntreParenteses(core::Empresa().AtalhosGerais().AtalhoVoltar));
  // The bracket shows that the shortcut is already in the caption, so it is not appended twice.
  if (!btnCancelar->text().contains(QLatin1Char('('))) btnCancelar->setText(btnCancelar->text() + voltar);
  FCardNcmSelecionado = nullptr;
  FUltimoCardNcm = nullptr;
  rcNenhumRegistro->show();
  // A changed text restarts the search timer as typing does: the list is loaded again 200 ms later.
  edtBuscar->setText(ncm.trimmed().isEmpty() ? QString() : ncm.trimmed());
  // Set by hand because setText with an unchanged text sends no signal, and the clear button would
  // keep its old state.
  rcApagar->setVisible(!edtBuscar->text().isEmpty());
  LimparLista();
  CarregarListaNcm();
  if (ncm.trimmed().isEmpty()) {
    edtBuscar->setFocus();
  } else if (lbNcm->count() > 0) {
    lbNcm->setCurrentRow(0);
    lbNcm->setFocus();
  }
}

// Cards in row order, read from the list each time so there is no second collection to keep up to
// date.
QList<TFrmCardNcm*> TFrmNcmSelecionar::Cards() const {
  QList<TFrmCardNcm*> r;
  for (int i = 0; i < lbNcm->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardNcm*>(lbNcm->itemWidget(lbNcm->item(i)))) r << c;
  return r;
}

void TFrmNcmSelecionar::LimparLista() {
  // The cards go with their rows; hidden at once, since the list frees them only later.
  for (auto* c : Cards()) c->hide();
  lbNcm->clear();
}

// Keeps a single card marked. The previous card is repainted here, so FCardNcmSelecionado must be
// null or point to a live card; null as the argument just removes the mark.
void TFrmNcmSelecionar::SelecionarCard(TFrmCardNcm* card) {
  if (card == FCardNcmSelecionado) return;
  if (FCardNcmSelecionado) FCardNcmSelecionado->Selecionar(false);
  FCardNcmSelecionado = card;
  if (card) card->Selecionar(true);
}

// Appends one page, using the row count as the offset: an empty list reads from record 0, and
// after a first full page the next read starts at kPaginaNcm. The list must therefore hold nothing
// but loaded records, since an extra row would make one be skipped.
void TFrmNcmSelecionar::CarregarListaNcm() {
  // Holds back painting while rows are added, so the new cards do not flicker in one by one.
  lbNcm->setUpdatesEnabled(false);
  const auto pagina = BuscarPaginaNcm(ctx_, lbNcm->count(), kPaginaNcm, edtBuscar->text());
  TFrmCardNcm* ultimo = nullptr;
  for (const auto& n : pagina) {
    auto* item = new QListWidgetItem(lbNcm);
    item->setSizeHint(QSize(0, 50));
    auto* card = new TFrmCardNcm(n.Ncm, n.Descricao, lbNcm);
    card->AoClicar = [this, card] { AdicionarNcmTap(card); };
    lbNcm->setItemWidget(item, card);
    // The first card of a fresh list becomes the selected one; later pages leave the user's
    // selection as it is.
    if (!FCardNcmSelecionado) SelecionarCard(card);
    ultimo = card;
  }
  if (ultimo) {
    // Only the newest last card carries the loading hook. An empty page sets none, which ends the
    // chain at the end of the results.
    if (FUltimoCardNcm) FUltimoCardNcm->AoPintar = nullptr;
    FUltimoCardNcm = ultimo;
    ultimo->AoPintar = [this] {
      FUltimoCardNcm = nullptr;
      // A running timer means the text has changed and the list is about to be rebuilt, so no page
      // is added to the old rows.
      if (!tmBuscar->isActive()) CarregarListaNcm();
    };
  }
  // The heading makes room for the scroll bar once the rows exceed the list: at a height of 250,
  // five rows (250) keep the margin at 4 and six (300) make it 24.
  const bool rolagem = lbNcm->count() * 50 > lbNcm->height();
  txtDescricao->setContentsMargins(0, 0, rolagem ? 24 : 4, 0);
  rcNenhumRegistro->setVisible(lbNcm->count() == 0);
  if (FCardNcmSelecionado)
    for (int i = 0; i < lbNcm->count(); ++i)
      if (lbNcm->itemWidget(lbNcm->item(i)) == FCardNcmSelecionado) {
        // The card already carries its mark, so the list's current row is brought in line without
        // sending currentRowChanged.
        const QSignalBlocker b(lbNcm);
        lbNcm->setCurrentRow(i);
      }
  lbNcm->setUpdatesEnabled(true);
}

// Starts the search afresh. The hook and both pointers are dropped before the rows are cleared,
// since the cards they refer to go with them; with no card selected, the load then marks the first
// new one.
void TFrmNcmSelecionar::tmBuscarTimer() {
  tmBuscar->stop();
  if (FUltimoCardNcm) FUltimoCardNcm->AoPintar = nullptr;
  FUltimoCardNcm = nullptr;
  FCardNcmSelecionado = nullptr;
  LimparLista();
  try {
    CarregarListaNcm();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "tmBuscarTimer", "frame.ncm.selecionar");
  }
}

// A click chooses and closes in one go, with no Enter needed. The 50 ms let the card's mouse event
// end before its row is removed.
void TFrmNcmSelecionar::AdicionarNcmTap(TFrmCardNcm* card) {
  if (!card || card->Ncm.isEmpty()) return;
  NcmEscolhido = card->Ncm;
  FecharDepois(50);
}

// The button's enabled state doubles as a latch, so a second tap, or Esc after it, is ignored.
// NcmEscolhido is not touched.
void TFrmNcmSelecionar::btnCancelarTap() {
  if (!btnCancelar->isEnabled()) return;
  btnCancelar->setEnabled(false);
  FecharDepois(50);
}

// The first request fixes the moment of closing: after Enter asks for 100 ms, a later call for 50
// neither shortens the wait nor calls OnClose twice. The timer is tied to the frame and dies with
// it.
void TFrmNcmSelecionar::FecharDepois(int ms) {
  if (fechando_) return;
  fechando_ = true;
  QTimer::singleShot(ms, this, [this] { FecharBuscaNcm(); });
}

// Stops the timer and cuts the hook first, so no load can start on a closed list. OnClose comes
// last and nothing touches the frame after it, as the owner may use the call to dispose of it.
void TFrmNcmSelecionar::FecharBuscaNcm() {
  if (FUltimoCardNcm) FUltimoCardNcm->AoPintar = nullptr;
  FUltimoCardNcm = nullptr;
  FCardNcmSelecionado = nullptr;
  tmBuscar->stop();
  LimparLista();
  hide();
  if (OnClose) OnClose(this);
}

}  // namespace kv::nfce
