/*
 * Builds the box and its rows once per list, and keeps the ticks in the documents themselves.
 * Preencher sets every UseDocumento and makes one row per document; a tap then goes to
 * AoTocarLinha when it is set, otherwise to Alternar, which flips the flag and redraws the mark.
 * The row index ties docs_, the layout positions and the callbacks together. Posicionar sizes the
 * box from the number of rows, so fill the list before calling Exibir.
 */
#include "printing/screens/selecao_documentos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/tag_manipulador.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::printing {

namespace {

// A row of the list: a check mark and the document's title; a tap toggles it.
class TLinhaSelecao : public QFrame {
 public:
  TLinhaSelecao(QWidget* parent, const QString& titulo, std::function<void()> toque)
      : QFrame(parent), toque_(std::move(toque)) {
    // The name ties the row to the "#layTemplate" rule in the selection's style sheet, which draws
    // the line under it.
    setObjectName(QStringLiteral("layTemplate"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 4, 12, 4);
    // The marked check and the empty box: one of them shows.
    checkTrue = new QLabel(this);
    checkTrue->setObjectName(QStringLiteral("checkTrue"));
    checkTrue->setProperty("Tag", 1);
    checkTrue->setFixedSize(24, 24);
    checkTrue->setPixmap(kv::shell::IconePixmap(QStringLiteral("impressao-marcado"), 24, kv::shell::kCorDestaque));
    checkFalse = new QLabel(this);
    checkFalse->setObjectName(QStringLiteral("checkFalse"));
    checkFalse->setProperty("Tag", 0);
    checkFalse->setFixedSize(24, 24);
    checkFalse->setPixmap(kv::shell::IconePixmap(QStringLiteral("impressao-desmarcado"), 24, QColor(0x9C, 0xA3, 0xAF)));
    auto* txDocument = new QLabel(titulo, this);
    txDocument->setObjectName(QStringLiteral("txDocument"));
    h->addWidget(checkTrue);
    h->addWidget(checkFalse);
    h->addWidget(txDocument, 1);
    // Starts in step with Preencher, which has just set UseDocumento; it also hides the empty box,
    // which would otherwise show beside the check.
    Marcar(true);
  }
  // Changes only the row's look, never the document, so a caller has to set UseDocumento as well,
  // as Alternar does.
  void Marcar(bool marcado) {
    setProperty("marcado", marcado);
    checkTrue->setVisible(marcado);
    checkFalse->setVisible(!marcado);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Only a left button released inside the row counts, so sliding off it before letting go
    // cancels the tap.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()) || !toque_) return;
    // A second tap within 100 ms is the same tap.
    if (!kv::shell::ComponentClick(this, 100)) return;
    kv::core::ExecutarComTag("layTemplateClick", "TFrmPDF", toque_);
  }

 private:
  QLabel *checkTrue, *checkFalse;
  std::function<void()> toque_;
};

QPushButton* BotaoSelecao(QWidget* pai, const QString& texto, const char* nome) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(QString::fromLatin1(nome));
  b->setMinimumHeight(44);
  return b;
}

}  // namespace

TSelecaoDocumentos::TSelecaoDocumentos(QWidget* tela) : QWidget(tela) {
  setObjectName(QStringLiteral("lySelecao"));
  caixa_ = new QFrame(this);
  caixa_->setObjectName(QStringLiteral("caixaSelecao"));
  caixa_->setStyleSheet(QStringLiteral("#caixaSelecao { background: white; border-radius: 14px; }"
                                       "#layTemplate { border-bottom: 1px solid #E5E7EB; }"));
  auto* v = new QVBoxLayout(caixa_);
  v->setContentsMargins(24, 20, 24, 20);
  auto* t = new QLabel(QStringLiteral("SELECIONE OS ITENS DESEJADOS"), caixa_);
  t->setObjectName(QStringLiteral("tituloGrupo"));
  t->setAlignment(Qt::AlignCenter);
  v->addWidget(t);
  auto* vs = new QScrollArea(caixa_);
  vs->setObjectName(QStringLiteral("vsSelecao"));
  vs->setFrameShape(QFrame::NoFrame);
  vs->setWidgetResizable(true);
  vs->setStyleSheet(QStringLiteral("#vsSelecao, #listaSelecao { background: white; }"));
  auto* lista = new QWidget(vs);
  lista->setObjectName(QStringLiteral("listaSelecao"));
  lista_ = new QVBoxLayout(lista);
  lista_->setContentsMargins(0, 0, 0, 0);
  lista_->setSpacing(0);
  // The stretch stays the last item: it holds the rows at the top, and Preencher and Posicionar
  // count on the layout having one item more than there are rows.
  lista_->addStretch();
  vs->setWidget(lista);
  v->addWidget(vs, 1);
  auto* h = new QHBoxLayout;
  auto* voltar = BotaoSelecao(caixa_, QStringLiteral("Voltar"), "btnVoltar");
  auto* confirmar = confirmar_ = BotaoSelecao(caixa_, QStringLiteral("Confirmar"), "btnPrimario");
  h->addWidget(voltar, 1);
  h->addWidget(confirmar, 1);
  v->addLayout(h);
  // The callbacks are looked up at the click, so they may be set after construction; while one is
  // empty, its button does nothing.
  connect(voltar, &QPushButton::clicked, this, [this] {
    if (AoVoltar) AoVoltar();
  });
  connect(confirmar, &QPushButton::clicked, this, [this] {
    if (AoConfirmar) AoConfirmar();
  });
  // Stays hidden until Exibir; otherwise it would appear together with its parent.
  hide();
}

void TSelecaoDocumentos::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kv::shell::PreencherTranslucido(p, rect(), QColor(0, 0, 0, 160));
}

void TSelecaoDocumentos::Preencher(const TListaDocumentos& docs) {
  docs_ = docs;
  // Stops at one item to spare the stretch. takeAt hands over the layout item, which is deleted
  // here, but not its widget.
  while (lista_->count() > 1) {
    auto* item = lista_->takeAt(0);
    // A row's own tap can lead back here through AoTocarLinha, so the row must outlive its
    // handler: it is hidden now and destroyed later by the event loop.
    if (QWidget* w = item->widget()) w->hide(), w->deleteLater();
    delete item;
  }
  for (size_t i = 0; i < docs_.size(); ++i) {
    docs_[i]->UseDocumento = true;
    auto* linha = new TLinhaSelecao(lista_->parentWidget(), QString::fromStdString(docs_[i]->Text),
                                    [this, i] {
                                      // A handler here replaces the toggle, so it must call
                                      // Alternar itself if the mark is to change.
                                      if (AoTocarLinha)
                                        AoTocarLinha(static_cast<int>(i));
                                      else
                                        Alternar(static_cast<int>(i));
                                    });
    linha->setProperty("indice", static_cast<int>(i));
    // Inserting at i keeps the row before the stretch and makes its layout position equal its
    // document index, which Alternar relies on.
    lista_->insertWidget(static_cast<int>(i), linha);
  }
}

// An index outside the list is ignored. The document changes first and the row is drawn from its
// new value, so the two cannot drift apart.
void TSelecaoDocumentos::Alternar(int indice) {
  if (indice < 0 || indice >= static_cast<int>(docs_.size())) return;
  auto& d = docs_[static_cast<size_t>(indice)];
  d->UseDocumento = !d->UseDocumento;
  if (auto* item = lista_->itemAt(indice))
    if (auto* linha = dynamic_cast<TLinhaSelecao*>(item->widget())) linha->Marcar(d->UseDocumento);
}

bool TSelecaoDocumentos::AlgumMarcado() const {
  return std::any_of(docs_.begin(), docs_.end(), [](const auto& d) { return d->UseDocumento; });
}

void TSelecaoDocumentos::Posicionar() {
  QWidget* tela = parentWidget();
  if (!tela) return;
  // Comes first because the box is measured against the new width() and height().
  setGeometry(tela->rect());
  const int linhas = std::max(1, lista_->count() - 1);
  // Three rows ask for 170 + 50 * 3 = 320 px of height; from seven rows on the 520 cap holds and
  // the list scrolls. On a 1024 x 768 screen, three rows put a 520 x 320 box at (252, 224).
  const int w = std::min(520, width() - 40), h = std::min(std::min(520, 170 + 50 * linhas), height() - 40);
  caixa_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void TSelecaoDocumentos::Exibir() {
  Posicionar();
  raise();
  show();
}

}  // namespace kv::printing
