/*
 * Shows the operator's registers as a paged list of cards and leads from one of them to its
 * entries or its printouts. ListarCaixas is the one place that adds cards: it takes the number of
 * cards in the layout as the offset of the next page and arms the last new card, whose first
 * painting asks for the page after it. A new search, a refresh and an entry therefore empty the
 * list first, so that the count restarts at zero. Leaving disarms that card and stops the search
 * timer. The route back to the register screen carries the register to show.
 */
#include "cash/screens/frm_caixa_busca.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/classe_empresa.h"
#include "shell/screens/icons.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::cash {

namespace {
constexpr const char* kUnidadeFrmCaixaBusca = "frame.caixa.busca";

// The number search takes digits and the comma only (nothing above the Latin-1 range).
class TEdtNumeroCaixa : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Filters just single printable characters typed without Ctrl. Arrows have no text and Backspace
  // or Enter give a control character, so they reach the line edit and editing and returnPressed
  // keep working. A refused key is accepted, which keeps it from travelling on to the parent
  // widgets.
  void keyPressEvent(QKeyEvent* e) override {
    const QString t = e->text();
    if (t.size() == 1 && !(e->modifiers() & Qt::ControlModifier) && t[0].isPrint() &&
        !((t[0] >= u'0' && t[0] <= u'9') || t[0] == u',')) {
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

// Column widths (0: takes the rest); the pending and error marks sit in the observation column.
constexpr int kLarguras[] = {64, 0, 128, 128, 108, 204};
// Both the fixed height of a card and the figure MargemAcoes multiplies to tell whether the list
// overflows; the two must stay equal.
constexpr int kAlturaCard = 50;
// In a list narrower than this (a 1024-pixel window with the side menu open) the two dates go on two
// lines in narrower columns, so that the observation keeps room to be read.
constexpr int kLarguraDataEstreita = 92;
// Compared with the viewport's width. At 900 the fixed columns, five gaps of 6 and margins of 16
// take 678 and leave 222 for the observation; at 899 the narrow dates free 72 and it gets 293.
constexpr int kLarguraListaEstreita = 900;
}  // namespace

// The order and widths of the columns, the left margin of 12 and the spacing of 6 repeat those of
// the headings built in TFrmCaixaBusca; a change in one place alone puts the columns out of line.
TFrmCardCaixa::TFrmCardCaixa(const TCardCaixa& c, QWidget* parent) : QFrame(parent), FCaixaIdpk(c.Idpk) {
  setObjectName(QStringLiteral("cardCaixa"));
  setFixedHeight(kAlturaCard);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 0, 4, 0);
  h->setSpacing(6);
  txtNumero = Rotulo(c.Numero, "valorCaixa", this);
  // Two lines in the row's 50: a longer observation (the checker's name) ends in "…" and its whole text
  // is the hint.
  txtObservacao = new shell::TRotuloElidido(this, 2);
  txtObservacao->setObjectName(QStringLiteral("subtituloCaixa"));
  txtObservacao->SetTextoCompleto(c.Observacao);
  txtDataAbertura = Rotulo(c.Abertura, "valorCaixa", this);
  txtDataFechamento = Rotulo(c.Fechamento, "valorCaixa", this);
  for (QLabel* l : {txtDataAbertura, txtDataFechamento}) l->setWordWrap(true);
  txtStatus = Rotulo(QString(), "tagStatus", this);
  PintarTag(txtStatus, c.Status);
  imgPendente = RotuloIcone(QStringLiteral("aviso"), QColor(0xF5, 0x9E, 0x0B),
                            QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb"), this);
  // A hidden mark takes no room in its layout, so the observation text starts further left on a
  // row without marks.
  imgPendente->setVisible(c.Pendente);
  svgErroSincronizacao = BotaoIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D), c.Erro, 32, this);
  svgErroSincronizacao->setVisible(!c.Erro.isEmpty());
  btnVisualizarCaixa = Botao(QStringLiteral("Visualizar"), "btnConfirmarCaixa", this);
  btnImprimir = Botao(QStringLiteral("Imprimir"), "btnBrancoCaixa", this);
  // The two widths make 198 of the 204 of the actions column and leave 6 for the gap between the
  // buttons.
  btnVisualizarCaixa->setFixedWidth(104);
  btnImprimir->setFixedWidth(94);
  for (auto* b : {btnVisualizarCaixa, btnImprimir}) b->setStyleSheet(QStringLiteral("padding: 0 8px;"));
  for (auto* b : {btnVisualizarCaixa, btnImprimir}) b->setToolTip(QStringLiteral("Clique para visualizar os lançamentos do caixa"));
  btnImprimir->setVisible(c.Imprimir);
  txtNumero->setFixedWidth(kLarguras[0]);
  txtDataAbertura->setFixedWidth(kLarguras[2]);
  txtDataFechamento->setFixedWidth(kLarguras[3]);
  auto* tag = new QWidget(this);
  tag->setFixedWidth(kLarguras[4]);
  auto* ht = new QHBoxLayout(tag);
  ht->setContentsMargins(0, 0, 0, 0);
  ht->addWidget(txtStatus, 0, Qt::AlignVCenter);
  ht->addStretch(1);
  auto* observacao = new QWidget(this);
  auto* ho = new QHBoxLayout(observacao);
  ho->setContentsMargins(0, 4, 0, 4);
  ho->setSpacing(4);
  ho->addWidget(imgPendente);
  ho->addWidget(svgErroSincronizacao);
  ho->addWidget(txtObservacao, 1);
  auto* acoes = new QWidget(this);
  acoes->setFixedWidth(kLarguras[5]);
  auto* ha = new QHBoxLayout(acoes);
  ha->setContentsMargins(0, 0, 0, 0);
  ha->addStretch(1);
  ha->addWidget(btnVisualizarCaixa);
  ha->addWidget(btnImprimir);
  h->addWidget(txtNumero);
  h->addWidget(observacao, 1);
  h->addWidget(txtDataAbertura);
  h->addWidget(txtDataFechamento);
  h->addWidget(tag);
  h->addWidget(acoes);
}

void TFrmCardCaixa::Estreitar(bool estreita) {
  for (QLabel* l : {txtDataAbertura, txtDataFechamento})
    l->setFixedWidth(estreita ? kLarguraDataEstreita : kLarguras[2]);
}

// Runs AoPintar once, at the first painting, which is the sign that the card was scrolled into
// view. The callback is taken out before it is scheduled, so a repaint cannot start it again, and
// it runs from the event loop because adding cards in the middle of a painting would change the
// layout being painted.
void TFrmCardCaixa::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintar) {
    auto f = std::move(AoPintar);
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

TFrmCaixaBusca::TFrmCaixaBusca(sale::ContextoVenda& ctx, sale::TCaixa& caixa, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), caixa_(caixa) {
  setObjectName(QStringLiteral("frmCaixaBusca"));
  QWidget* c = Cartao();
  c->setStyleSheet(EstiloCaixa());
  auto* topo = new QHBoxLayout;
  topo->addWidget(Rotulo(QStringLiteral("Lista dos caixas"), "tituloCaixa", c), 1);
  btnVoltar = Botao(QStringLiteral("Voltar"), "btnBrancoCaixa", c);
  topo->addWidget(btnVoltar);
  Conteudo()->addLayout(topo);
  Conteudo()->addWidget(Rotulo(QStringLiteral("Clique em visualizar para ver os lançamentos do caixa."), "subtituloCaixa", c));
  auto* busca = new QHBoxLayout;
  edtBuscar = new TEdtNumeroCaixa(c);
  edtBuscar->setObjectName(QStringLiteral("edtBuscaCaixa"));
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo número do caixa"));
  rcApagar = BotaoIcone(QStringLiteral("apagar"), QColor(0xEF, 0x44, 0x44), QStringLiteral("Limpar"), 44, c);
  rcApagar->hide();
  btnBuscar = Botao(QString(), "btnConfirmarCaixa", c);
  btnBuscar->setIcon(shell::Icone(QStringLiteral("venda-buscar"), Qt::white));
  btnBuscar->setIconSize(QSize(22, 22));
  btnBuscar->setToolTip(QStringLiteral("Buscar"));
  busca->addWidget(edtBuscar, 1);
  busca->addWidget(rcApagar);
  busca->addWidget(btnBuscar);
  Conteudo()->addLayout(busca);

  auto* lista = new QFrame(c);
  lista->setObjectName(QStringLiteral("listaCaixa"));
  auto* lv = new QVBoxLayout(lista);
  lv->setContentsMargins(1, 1, 1, 1);
  lv->setSpacing(0);
  auto* cab = new QFrame(lista);
  cab->setObjectName(QStringLiteral("cabecalhoLista"));
  cab->setFixedHeight(36);
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(12, 0, 12, 0);
  hc->setSpacing(6);
  cabecalho_ = hc;
  // Indexes kLarguras in step with the headings; width 0 marks the stretching column. Headings 2
  // and 3 are the dates, kept in rotulosData_ for eventFilter to narrow together with the cards.
  int i = 0;
  for (const char* t : {"Número", "Observação", "Abertura", "Fechamento", "Status", "Ações"}) {
    auto* l = Rotulo(QString::fromUtf8(t), "rotuloCaixa", cab);
    if (kLarguras[i]) {
      l->setFixedWidth(kLarguras[i]);
      hc->addWidget(l);
    } else {
      hc->addWidget(l, 1);
    }
    if (i == 2 || i == 3) rotulosData_ << l;
    ++i;
  }
  lv->addWidget(cab);
  const auto cartoes = CriarListaCartoes(lista, lv, "conteudoCaixas", QStringLiteral("nenhuma caixa foi encontrada."));
  lbCaixas = cartoes.rolagem;
  // The rows fit the list's width: nothing hides behind a sideways scroll.
  lbCaixas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // "Ações" moves 24 from the right while the list scrolls, 4 otherwise: the cards' 4 and the bar's 20.
  lbCaixas->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 20px; }"));
  lbCaixas->viewport()->installEventFilter(this);
  listaLayout_ = cartoes.layout;
  lyVazio = cartoes.aviso;
  Conteudo()->addWidget(lista, 1);

  // Enter, the search button and the clear button all restart this one timer, so several of them
  // within 200 ms end in a single listing.
  TmBuscar = new QTimer(this);
  TmBuscar->setSingleShot(true);
  TmBuscar->setInterval(200);
  connect(TmBuscar, &QTimer::timeout, this, [this] {
    FUltimoCardCaixa = nullptr;
    LimparLista();
    ListarCaixas();
  });
  const auto reiniciar = [this] {
    TmBuscar->stop();
    TmBuscar->start();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, reiniciar);
  connect(btnBuscar, &QPushButton::clicked, this, [this, reiniciar] {
    kv::shell::ComponentClick(btnBuscar, 100);
    reiniciar();
  });
  connect(rcApagar, &QPushButton::clicked, this, [this, reiniciar] {
    // The search button is held for a moment too: the clear and a search do not run twice.
    kv::shell::ComponentClick(btnBuscar, 100);
    // The timer reads the field when it fires, 200 ms later, by which time the clear below has
    // emptied it.
    reiniciar();
    edtBuscar->clear();
    edtBuscar->setFocus();
  });
  // Typing shows or hides the clear button but starts no search.
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { rcApagar->setVisible(!t.isEmpty()); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
}

// Changes the columns just when the width crosses the limit, not on every resize. The result stays
// in estreita_, which ListarCaixas applies to cards added later. The event goes on to the base
// class in either case.
bool TFrmCaixaBusca::eventFilter(QObject* o, QEvent* e) {
  if (o == lbCaixas->viewport() && e->type() == QEvent::Resize) {
    const bool estreita = lbCaixas->viewport()->width() < kLarguraListaEstreita;
    if (estreita != estreita_) {
      estreita_ = estreita;
      for (QLabel* l : rotulosData_) l->setFixedWidth(estreita ? kLarguraDataEstreita : kLarguras[2]);
      for (auto* c : Cards()) c->Estreitar(estreita);
    }
  }
  return TFrmPai::eventFilter(o, e);
}

void TFrmCaixaBusca::SetParams(const shell::Json& params) {
  // Cleared first, so a visit without the parameter, or with one that is not a string, does not go
  // back to the register of an earlier visit.
  ultimoCaixaSelecionado.clear();
  if (params.is_object() && params.contains("ultimo_caixa_selecionado") && params["ultimo_caixa_selecionado"].is_string())
    ultimoCaixaSelecionado = QString::fromStdString(params["ultimo_caixa_selecionado"].get<std::string>());
}

void TFrmCaixaBusca::FrameEnter() {
  // Once per screen: a second pass would add the key to the caption again and register a second
  // action for it. If the settings cannot be read the button simply keeps its plain caption.
  if (primeiraEntrada_) {
    primeiraEntrada_ = false;
    try {
      const QString atalho = QString::fromStdString(core::Empresa().AtalhosGerais().AtalhoVoltar).trimmed();
      if (!atalho.isEmpty()) {
        btnVoltar->setText(btnVoltar->text() + QStringLiteral(" (") + atalho + QStringLiteral(")"));
        // The key the button names does what the button does (inside this screen only: an overlay
        // over it keeps its own Esc).
        auto* voltar = new QAction(this);
        voltar->setShortcut(QKeySequence(atalho));
        voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(voltar, &QAction::triggered, this, [this] { btnVoltarTap(); });
        addAction(voltar);
      }
    } catch (...) {
    }
  }
  // The search text is not cleared here, so a text left in the field still filters the list on the
  // next entry.
  FUltimoCardCaixa = nullptr;
  LimparLista();
  ListarCaixas();
  lbCaixas->setFocus();
}

void TFrmCaixaBusca::AtualizarTela() {
  // A refresh rebuilds the list from its first page.
  FUltimoCardCaixa = nullptr;
  LimparLista();
  ListarCaixas();
}

void TFrmCaixaBusca::FrameExit() {
  // Disarmed before the list is emptied, since a late painting of that card would list a page into
  // a screen already left.
  if (FUltimoCardCaixa) FUltimoCardCaixa->AoPintar = nullptr;
  FUltimoCardCaixa = nullptr;
  TmBuscar->stop();
  LimparLista();
  FocarControle(nullptr);
}

// Returns the cards in the order shown. The layout also holds items that are not cards; the cast
// gives null for them and they are skipped, so the size can serve as the page offset.
QList<TFrmCardCaixa*> TFrmCaixaBusca::Cards() const {
  QList<TFrmCardCaixa*> r;
  for (int i = 0; i < listaLayout_->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardCaixa*>(listaLayout_->itemAt(i)->widget())) r << c;
  return r;
}

void TFrmCaixaBusca::LimparLista() {
  for (auto* c : Cards()) {
    // Removed from the layout at once although the deletion waits for the event loop: Cards() must
    // already count zero when ListarCaixas runs next.
    listaLayout_->removeWidget(c);
    c->deleteLater();
  }
}

// Appends one page after the cards present: with 15 shown it asks from offset 15. Each page that
// brought cards arms its last one for the next call, and an empty page arms nothing, which ends
// the paging. A failure is logged and leaves the cards that were there.
void TFrmCaixaBusca::ListarCaixas() {
  QWidget* conteudo = lbCaixas->widget();
  conteudo->setUpdatesEnabled(false);
  try {
    const auto pagina = BuscarCaixas(ctx_, Cards().size(), kPaginaCaixas, edtBuscar->text());
    TFrmCardCaixa* ultimo = nullptr;
    for (const auto& c : pagina) {
      auto* card = new TFrmCardCaixa(c, conteudo);
      card->Estreitar(estreita_);
      const QString id = c.Idpk;
      // A double tap acts once (it would build the printouts twice).
      connect(card->btnVisualizarCaixa, &QPushButton::clicked, this, [this, id, card] {
        if (shell::ComponentClick(card, 100)) VisualizarTap(id);
      });
      connect(card->btnImprimir, &QPushButton::clicked, this, [this, id, card] {
        if (shell::ComponentClick(card, 100)) ImprimirTap(id);
      });
      // Inserted before the layout's last item, which thus stays at the end.
      listaLayout_->insertWidget(listaLayout_->count() - 1, card);
      ultimo = card;
    }
    if (ultimo) {
      FUltimoCardCaixa = ultimo;
      ultimo->AoPintar = [this] {
        FUltimoCardCaixa = nullptr;
        ListarCaixas();
      };
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarCaixas", kUnidadeFrmCaixaBusca);
  }
  // Outside the try, so that a failed query cannot leave the list without painting.
  conteudo->setUpdatesEnabled(true);
  const bool vazio = Cards().isEmpty();
  lyVazio->setVisible(vazio);
  lbCaixas->setVisible(!vazio);
  const QMargins m = cabecalho_->contentsMargins();
  cabecalho_->setContentsMargins(m.left(), m.top(), MargemAcoes(), m.bottom());
}

// Works from the card count, not from the scroll bar, whose state may lag behind cards just
// inserted. With a viewport 600 high, 12 cards make exactly 600 and give 4; a 13th makes 650 and
// gives 24.
int TFrmCaixaBusca::MargemAcoes() const {
  const bool rola = Cards().size() * kAlturaCard > lbCaixas->viewport()->height();
  return rola ? 24 : 4;
}

void TFrmCaixaBusca::VisualizarTap(const QString& caixaIdpk) {
  if (caixaIdpk.isEmpty()) return;
  // Goes back 20 ms after the click, outside the card's own click handler; the call is dropped if
  // the screen is destroyed meanwhile.
  QTimer::singleShot(20, this, [caixaIdpk] {
    if (auto* j = shell::TFrmBackGround::Instance())
      if (j->Route())
        j->Route()->Back("ROUTE/CAIXA", shell::TRouteParams::New(
                                            shell::Json{{"acao", "visualizar_caixa"}, {"cai_idpk", caixaIdpk.toStdString()}}));
  });
}

void TFrmCaixaBusca::ImprimirTap(const QString& caixaIdpk) {
  if (caixaIdpk.isEmpty()) return;
  caixa_.AbrirFuncoesCaixa(caixaIdpk, sale::TFuncaoCaixa::fcImpressao, [] {}, {});
}

// Unlike VisualizarTap, goes back even when no register was remembered; the identifier is then
// sent empty.
void TFrmCaixaBusca::btnVoltarTap() {
  if (auto* j = shell::TFrmBackGround::Instance())
    if (j->Route())
      j->Route()->Back("ROUTE/CAIXA",
                       shell::TRouteParams::New(shell::Json{{"acao", "visualizar_caixa"},
                                                            {"cai_idpk", ultimoCaixaSelecionado.toStdString()}}));
}

}  // namespace kv::cash
