/*
 * Lets the operator pick one credit voucher and the amount of it to use in a payment, on an
 * overlay whose two panels take turns. SelecionarValeCredito stores what is still due and opens
 * the list panel, which a worker fills page by page with cards. A click or Enter on a card
 * re-reads that voucher into FAberto and swaps to the amount panel, where confirming validates the
 * text and closes. FVersaoListagem and FListando tie each page to the listing that asked for it,
 * so LimparLista has to run before a new search is read. The caller reads the result through the
 * getters once AoFechar runs.
 */
#include "sale/screens/frm_vale_credito_selecionar.h"

#include <QFont>
#include <algorithm>
#include <memory>
#include <QFontMetrics>

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "sale/arredondamento.h"
#include "core/formatacao.h"
#include "core/validacao.h"
#include "core/valor_monetario.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/util_telas.h"
#include "shell/worker.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmValeCreditoSelecionar = "frame.vale.credito.selecionar";
// Cards asked for in one read. A page shorter than this marks the end of the list: 45 vouchers
// come as 20, 20 and 5, while 40 need a third, empty page before paging stops.
constexpr int kPagina = 20;


// Keeps the panel's texts short: up to 73 characters pass unchanged, and an 80-character text
// becomes its first 73, trimmed again so that no space is left before the "...". The result has at
// most 76 characters.
QString Curto(const QString& t) {
  const QString s = t.trimmed();
  return s.size() <= 73 ? s : s.left(73).trimmed() + QStringLiteral("...");
}

// The code column holds a whole code (14 digits) in the card's bold 11-point text.
int LarguraCodigoVale(const QWidget* w) {
  // The cards and the "Código" caption both take their width from this function, so the caption
  // stays over its column whatever the font measures.
  QFont f = w->font();
  f.setPointSizeF(11);
  f.setBold(true);
  return QFontMetrics(f).horizontalAdvance(QStringLiteral("00000000000000")) + 8;
}

}  // namespace

TFrmCardValeCredito::TFrmCardValeCredito(const TValeCredito& vale, QWidget* parent) : QFrame(parent), Vale(vale) {
  setObjectName(QStringLiteral("cardValeCredito"));
  // AjustarCabecalho multiplies the number of cards by this same 60 to tell whether the list
  // scrolls, so the two values have to change together.
  setFixedHeight(60);
  setCursor(Qt::PointingHandCursor);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(8, 4, 4, 4);
  auto* codigo = Rotulo(vale.Codigo, "textoDestaque", this);
  codigo->setFixedWidth(LarguraCodigoVale(this));
  // A long name or description gives way, ending in "…" with the whole text as its hint, instead
  // of widening the card past the list.
  const auto elidido = [this](const QString& texto, const char* objeto) {
    auto* l = new kv::shell::TRotuloElidido(this);
    l->setObjectName(QString::fromLatin1(objeto));
    l->SetTextoCompleto(texto);
    return l;
  };
  auto* cliente = elidido(vale.Cliente, "textoDestaque");
  auto* descricao = elidido(vale.Descricao, "textoSecundario");
  auto* total = Rotulo(MoedaRS(vale.Valor), "textoDestaque", this);
  // The two amount columns are 100 wide here and in the header captions. Being fixed, they leave
  // the rest of the row to be split evenly between customer and description, which both have
  // stretch 2.
  total->setFixedWidth(100);
  total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* usado = Rotulo(MoedaRS(vale.Utilizado), "textoSecundario", this);
  usado->setFixedWidth(100);
  usado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->addWidget(codigo);
  l->addWidget(cliente, 2);
  l->addWidget(descricao, 2);
  l->addWidget(total);
  l->addWidget(usado);
  // In this picker the card shows no status: neither the tag nor the pending or error marks.
  Selecionar(false);
}

// Qt does not re-evaluate a style sheet when a dynamic property changes, so the card is unpolished
// and polished again. Without that pair the property would change and the old look would stay.
void TFrmCardValeCredito::Selecionar(bool s) {
  setProperty("selecionado", s);
  style()->unpolish(this);
  style()->polish(this);
}

void TFrmCardValeCredito::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  // AoClicar is filled in after construction by AdicionarCards. Calling an empty std::function
  // throws, hence the test.
  if (AoClicar) AoClicar();
}

// Builds both panels once; later steps only show one and hide the other. The sale's remaining
// amount is not known yet and arrives with SelecionarValeCredito.
TFrmValeCreditoSelecionar::TFrmValeCreditoSelecionar(ContextoVenda& ctx, const TVenda& venda,
                                                     const kv::core::TAtalhosGerais& gerais, QWidget* anchor)
    : TSobreposicaoVenda(anchor, 760), ctx_(ctx), selecao_(ctx, venda) {
  setObjectName(QStringLiteral("FrmValeCreditoSelecionar"));
  // The list.
  rcLista = new QWidget(Cartao());
  auto* ll = new QVBoxLayout(rcLista);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* cab = new QHBoxLayout;
  cab->addWidget(Rotulo(QStringLiteral("Vale-crédito"), "tituloSobreposicao", rcLista));
  cab->addStretch();
  btnCancelar = BotaoVenda(ComAtalho(QStringLiteral("Voltar"), gerais.AtalhoVoltar), QStringLiteral("btnCancelar"), rcLista);
  cab->addWidget(btnCancelar);
  ll->addLayout(cab);
  edtBuscar = new QLineEdit(rcLista);
  edtBuscar->setObjectName(QStringLiteral("edtValorGrande"));
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  edtBuscar->setMinimumHeight(44);
  auto* busca = new QHBoxLayout;
  busca->addWidget(edtBuscar, 1);
  // Clearing empties the edit and focuses it; the list changes only on the next search.
  rcApagar = BotaoApagarBusca(rcLista, edtBuscar, nullptr);
  busca->addWidget(rcApagar);
  ll->addLayout(busca);
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  // Starting a running timer begins its wait again, so several Enter presses within 200 ms of each
  // other end in one search.
  tmBuscar->setInterval(200);
  auto* cols = new QHBoxLayout;
  FCabecalho = cols;
  cols->setContentsMargins(8, 0, 4, 0);
  auto* c1 = Rotulo(QStringLiteral("Código"), "rotuloCampoVenda", rcLista);
  c1->setFixedWidth(LarguraCodigoVale(rcLista));
  auto* c4 = Rotulo(QStringLiteral("Créd. Total"), "rotuloCampoVenda", rcLista);
  c4->setFixedWidth(100);
  c4->setAlignment(Qt::AlignRight);
  auto* c5 = Rotulo(QStringLiteral("Créd. Utilizado"), "rotuloCampoVenda", rcLista);
  c5->setFixedWidth(100);
  c5->setAlignment(Qt::AlignRight);
  cols->addWidget(c1);
  // The captions give way as the rows' cells do, so that each stays over its column.
  for (const QString& t : {QStringLiteral("Cliente"), QStringLiteral("Descrição")}) {
    auto* c = Rotulo(t, "rotuloCampoVenda", rcLista);
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cols->addWidget(c, 2);
  }
  cols->addWidget(c4);
  cols->addWidget(c5);
  ll->addLayout(cols);
  lbValeCredito = new QScrollArea(rcLista);
  lbValeCredito->setObjectName(QStringLiteral("lbValeCredito"));
  lbValeCredito->setWidgetResizable(true);
  lbValeCredito->setFixedHeight(320);
  // The list must be able to hold the focus: the arrows and Enter reach the event filter through
  // it, and AoCancelar asks whether it has the focus.
  lbValeCredito->setFocusPolicy(Qt::StrongFocus);
  lbValeCredito->installEventFilter(this);
  auto* conteudo = new QWidget(lbValeCredito);
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(0);
  rcNenhumRegistro = Rotulo(QStringLiteral("Ops,\nnenhuma cliente foi encontrada."), "textoSecundario", conteudo);
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  FLista->addWidget(rcNenhumRegistro);
  // The stretch stays the last item of the layout, after the empty-list message and the cards.
  // AdicionarCards relies on this when it inserts at count() - 1.
  FLista->addStretch();
  conteudo->setObjectName(QStringLiteral("conteudoListaPagamento"));
  lbValeCredito->setWidget(conteudo);
  lbValeCredito->viewport()->setAutoFillBackground(false);
  ll->addWidget(lbValeCredito);
  Corpo()->addWidget(rcLista);

  // The chosen voucher.
  rcFundoValeSelecionado = new QWidget(Cartao());
  auto* vl = new QGridLayout(rcFundoValeSelecionado);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setVerticalSpacing(6);
  vl->addWidget(Rotulo(QStringLiteral("Vale-crédito selecionado"), "tituloSobreposicao", rcFundoValeSelecionado), 0, 0, 1, 2);
  txtClienteVale = Rotulo(QString(), "textoDestaque", rcFundoValeSelecionado);
  txtValorTotalVale = Rotulo(QString(), "textoDestaque", rcFundoValeSelecionado);
  txtDescricaoVale = Rotulo(QString(), "textoSecundario", rcFundoValeSelecionado);
  txtDescricaoVale->setWordWrap(true);
  txtValorValeDisponivel = Rotulo(QString(), "textoDestaque", rcFundoValeSelecionado);
  txtValorFaltaSobra = Rotulo(QString(), "textoDestaque", rcFundoValeSelecionado);
  edtValorValeSelecionado = new QLineEdit(QStringLiteral("0,00"), rcFundoValeSelecionado);
  edtValorValeSelecionado->setObjectName(QStringLiteral("edtValorGrande"));
  edtValorValeSelecionado->setMinimumHeight(48);
  edtValorValeSelecionado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FiltrarMoeda(edtValorValeSelecionado);
  edtValorValeSelecionado->installEventFilter(this);  // Tab confirms, as Enter does
  int linha = 1;
  // Both widgets of a pair land on the same row because linha advances only with the second one.
  // Starting at 1 under the title, the six pairs use rows 1 to 6 and leave linha at 7 for the
  // buttons.
  const auto par = [&](const QString& rotulo, QWidget* valor) {
    vl->addWidget(Rotulo(rotulo, "rotuloCampoVenda", rcFundoValeSelecionado), linha, 0);
    vl->addWidget(valor, linha++, 1);
  };
  par(QStringLiteral("Cliente:"), txtClienteVale);
  par(QStringLiteral("Valor (R$):"), txtValorTotalVale);
  par(QStringLiteral("Descrição:"), txtDescricaoVale);
  par(QStringLiteral("Valor disponível (R$):"), txtValorValeDisponivel);
  par(QStringLiteral("Valor que falta receber da venda (R$)"), txtValorFaltaSobra);
  par(QStringLiteral("Valor utilizar do vale-crédito"), edtValorValeSelecionado);
  auto* botoes = new QHBoxLayout;
  btnCancelarValeSelecionado = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar),
                                          QStringLiteral("btnCancelar"), rcFundoValeSelecionado);
  btnConfirmarValeSelecionado = BotaoVenda(ComAtalho(QStringLiteral("Confirmar"), gerais.AtalhoConfirmar),
                                           QStringLiteral("btnPrimario"), rcFundoValeSelecionado);
  botoes->addWidget(btnCancelarValeSelecionado);
  botoes->addWidget(btnConfirmarValeSelecionado);
  vl->addLayout(botoes, linha, 0, 1, 2);
  // Hidden from the start, since PainelValeAberto takes the panel's own visibility as the answer
  // to which step the overlay is in.
  rcFundoValeSelecionado->hide();
  Corpo()->addWidget(rcFundoValeSelecionado);

  // Each button acts once on a double tap.
  connect(btnCancelar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCancelar, 100)) btnCancelarClick();
  });
  connect(btnCancelarValeSelecionado, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCancelarValeSelecionado, 100)) btnCancelarValeSelecionadoClick();
  });
  connect(btnConfirmarValeSelecionado, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnConfirmarValeSelecionado, 100)) btnConfirmarValeSelecionadoClick();
  });
  connect(edtValorValeSelecionado, &QLineEdit::returnPressed, this, [this] { btnConfirmarValeSelecionadoClick(); });
  connect(edtValorValeSelecionado, &QLineEdit::editingFinished, this, [this] {
    // The field also finishes editing when it loses the focus as its panel is hidden. By then
    // btnCancelarValeSelecionadoClick has reset FAberto, and there is no balance left to propose
    // from.
    if (!FAberto) return;
    // A decimal number (digits, at most one comma, a digit last) is shown in the money format; any
    // other text gives way to the smaller of the balance and what is still due.
    const std::string texto = edtValorValeSelecionado->text().trimmed().toStdString();
    // Starts from the fallback and replaces it only when the text can be read. With a balance of
    // 50,00 and 30,00 due, "abc" turns into "30,00", while "12,5" is kept and shown as "12,50".
    double valor = TValeCreditoSelecao::ValorProposto(FAberto->Disponivel, FFalta);
    if (kv::core::ValidarNumeroDecimal(texto)) {
      valor = kv::core::ConverterMoedaParaFloat(texto);
    } else if (texto.find('.') != std::string::npos) {
      // The field's own money text ("1.200,00", a proposal edited) keeps its amount: else a click on
      // "Confirmar" would take the proposal instead of the amount typed.
      const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(texto);
      if (lido.Valido) valor = lido.Valor;
    }
    edtValorValeSelecionado->setText(Moeda(valor));
  });
  // Selects and focuses the cards already on screen at once. When the timer fires they are
  // replaced, and AdicionarCards selects the first card of the new list.
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] {
    tmBuscar->start();
    SelecionarIndice(0);
    lbValeCredito->setFocus();
  });
  connect(tmBuscar, &QTimer::timeout, this, [this] {
    // Clearing comes first: it zeroes the card count used as the read's offset and releases
    // FListando, which would otherwise make ListarVales return at once while an older page is
    // being read.
    LimparLista();
    ListarVales();
  });
  connect(lbValeCredito->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    // An emptied or short list has value 0 and maximum 0, which also counts as being at the end.
    // The v > 0 test keeps that case from asking for a page.
    if (v > 0 && v == lbValeCredito->verticalScrollBar()->maximum() && !FFim) ListarVales();
  });
  // "Voltar" goes back one step at a time: from the amount panel to the list, from the list to the
  // search box, and from there out of the overlay.
  AoCancelar = [this] {
    if (PainelValeAberto())
      btnCancelarValeSelecionadoClick();
    else if (lbValeCredito->hasFocus())
      edtBuscar->setFocus();
    else
      btnCancelarClick();
  };
}

void TFrmValeCreditoSelecionar::SelecionarValeCredito(double faltaReceber) {
  // The amount due is kept for the whole opening. The proposal and the check on confirm both use
  // this value rounded to two decimals, the same one shown to the operator.
  FFalta = Arredondar2(faltaReceber);
  txtValorFaltaSobra->setText(Moeda(FFalta));
  rcLista->show();
  rcFundoValeSelecionado->hide();
  Mostrar();
  Buscar(QString());
  QTimer::singleShot(50, this, [this] {
    edtBuscar->setFocus();
    edtBuscar->selectAll();
  });
}

void TFrmValeCreditoSelecionar::Buscar(const QString& texto) {
  // The text is set first because ListarVales reads its filter from the field. This path does not
  // wait for the 200 ms timer.
  edtBuscar->setText(texto);
  LimparLista();
  ListarVales();
}

void TFrmValeCreditoSelecionar::LimparLista() {
  // A search still waiting on the timer would clear and read again the list that is about to be
  // filled.
  tmBuscar->stop();
  for (auto* c : FCards) {
    FLista->removeWidget(c);
    // The cards are destroyed at once, not through deleteLater, so this must not be called from
    // inside a card's own click handler.
    delete c;
  }
  FCards.clear();
  FIndice = -1;
  FFim = false;
  // A page still being read belongs to the list just emptied.
  ++FVersaoListagem;
  // Lets a new read start while the old one is still running. The old one finds a different
  // version number on arrival and leaves this flag alone.
  FListando = false;
}

// The page is read on a worker and turned into cards on the main thread; a page of a listing that a
// newer one replaced, or that arrives after the overlay is gone, is dropped.
void TFrmValeCreditoSelecionar::ListarVales() {
  // Scroll signals can repeat while a page is on its way; a second read would start from the same
  // offset and add the same vouchers twice.
  if (FListando) return;
  FListando = true;
  const int versao = FVersaoListagem;
  // Shared by both steps: the worker writes the page and the flag, and the main thread reads them
  // afterwards, even if the overlay was destroyed in between.
  auto pagina = std::make_shared<std::vector<TValeCredito>>();
  auto ok = std::make_shared<bool>(false);
  ContextoVenda* ctx = &ctx_;
  QPointer<TFrmValeCreditoSelecionar> self(this);
  // The worker gets copies of the selection object, the offset and the search text, so it does not
  // touch the widgets. The offset is the number of cards shown: with 40 on screen it skips 40 and
  // asks for the next 20.
  kv::shell::Anonymous(
      [selecao = selecao_, ctx, pular = static_cast<int>(FCards.size()), busca = edtBuscar->text(), pagina, ok]() mutable {
        try {
          *pagina = selecao.Listar(pular, kPagina, busca);
          *ok = true;
        } catch (const std::exception& e) {
          ctx->Registrar(e, "ListarVales", kUnidadeFrmValeCreditoSelecionar);
        }
      },
      [self, versao, pagina, ok] {
        // Tested before FListando is cleared, because once the version has moved on that flag
        // belongs to the newer listing.
        if (!self || versao != self->FVersaoListagem) return;
        self->FListando = false;
        // A failed read also ends the paging, so scrolling does not repeat it. A new search clears
        // FFim and tries again.
        if (!*ok || static_cast<int>(pagina->size()) < kPagina) self->FFim = true;
        self->AdicionarCards(*pagina);
      });
}

void TFrmValeCreditoSelecionar::AdicionarCards(const std::vector<TValeCredito>& pagina) {
  for (const auto& v : pagina) {
    auto* card = new TFrmCardValeCredito(v, FLista->parentWidget());
    // The position is looked up by pointer at the time of the click, and a card no longer in
    // FCards is ignored.
    card->AoClicar = [this, card] {
      const auto it = std::find(FCards.begin(), FCards.end(), card);
      if (it == FCards.end()) return;
      SelecionarIndice(static_cast<int>(it - FCards.begin()));
      AbrirCardSelecionado();
    };
    FLista->insertWidget(FLista->count() - 1, card);
    FCards.push_back(card);
  }
  rcNenhumRegistro->setVisible(FCards.empty());
  // Only a listing without a selection gets its first card selected. Later pages leave the
  // operator's position where it is.
  if (FIndice < 0 && !FCards.empty()) SelecionarIndice(0);
  AjustarCabecalho();
}

void TFrmValeCreditoSelecionar::AjustarCabecalho() {
  // The list is 320 high, so five cards (300) fit and the sixth (360) brings the scroll bar. The
  // captions then get a right margin of 24 instead of 4.
  const bool rola = static_cast<int>(FCards.size()) * 60 > lbValeCredito->height();
  const QMargins m = FCabecalho->contentsMargins();
  FCabecalho->setContentsMargins(m.left(), m.top(), rola ? 24 : 4, m.bottom());
}

void TFrmValeCreditoSelecionar::SelecionarIndice(int i) {
  if (FCards.empty()) {
    FIndice = i < 0 ? -1 : 0;
    return;
  }
  // The selection stops at both ends: with 20 cards and the last one selected, Down asks for 20
  // and gets 19 again.
  i = std::clamp(i, 0, static_cast<int>(FCards.size()) - 1);
  if (FIndice >= 0 && FIndice < static_cast<int>(FCards.size())) FCards[FIndice]->Selecionar(false);
  FIndice = i;
  FCards[i]->Selecionar(true);
  lbValeCredito->ensureWidgetVisible(FCards[i], 0, 0);
}

// Common end of the mouse and keyboard paths. Index -1 or one past the cards is ignored, and
// ComponentClick keeps a repeated press on the same card from opening it twice.
void TFrmValeCreditoSelecionar::AbrirCardSelecionado() {
  if (FIndice < 0 || FIndice >= static_cast<int>(FCards.size())) return;
  auto* card = FCards[FIndice];
  if (card->Vale.Idpk.isEmpty() || !kv::shell::ComponentClick(card, 100)) return;
  AbrirValeSelecionado(card);
}

bool TFrmValeCreditoSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (o == lbValeCredito) {
    if (e->type() == QEvent::KeyRelease) {
      switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
          SelecionarIndice(FIndice - 1);
          return true;
        case Qt::Key_Down:
        case Qt::Key_Right:
          SelecionarIndice(FIndice + 1);
          return true;
        default:
          break;
      }
    } else if (e->type() == QEvent::KeyPress) {
      // Enter acts on the press, unlike the arrows. Pressing Enter in the search box moves the
      // focus here, so the release of that key arrives at the list; acting on it would open a
      // voucher unasked.
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        AbrirCardSelecionado();
        return true;
      }
    }
  }
  if (o == edtValorValeSelecionado && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // A tap selects the amount's whole text once it is over.
    QTimer::singleShot(10, this, [this] {
      // The press itself still goes to the field, which places the cursor. Selecting 10 ms later
      // keeps that from undoing the selection.
      edtValorValeSelecionado->setFocus();
      edtValorValeSelecionado->selectAll();
    });
    return false;
  }
  if (o == edtValorValeSelecionado && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
    // Caught as a key press, before Qt uses Tab to move the focus on.
    btnConfirmarValeSelecionadoClick();
    return true;
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void TFrmValeCreditoSelecionar::AbrirValeSelecionado(TFrmCardValeCredito* card) {
  if (!card) return;
  try {
    // The voucher is read again by its id instead of trusting the card, whose figures date from
    // when the page was listed. An error and a voucher that is gone both leave FAberto empty and
    // the list on screen.
    FAberto = selecao_.Abrir(card->Vale.Idpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AbrirValeSelecionado", kUnidadeFrmValeCreditoSelecionar);
    FAberto.reset();
  }
  if (!FAberto) {
    ctx_.Aviso(QStringLiteral("Vale-crédito não encontrado!"), "aviso", 3);
    return;
  }
  rcLista->hide();
  rcFundoValeSelecionado->show();
  txtClienteVale->setText(Curto(FAberto->Cliente));
  txtDescricaoVale->setText(Curto(FAberto->Descricao));
  txtValorTotalVale->setText(Moeda(FAberto->Valor));
  txtValorValeDisponivel->setText(Moeda(FAberto->Disponivel));
  // Proposes the smaller of balance and amount due: 80,00 available against 30,00 due gives
  // "30,00", and 20,00 available gives "20,00".
  edtValorValeSelecionado->setText(Moeda(TValeCreditoSelecao::ValorProposto(FAberto->Disponivel, FFalta)));
  QTimer::singleShot(50, this, [this] {
    edtValorValeSelecionado->setFocus();
    edtValorValeSelecionado->selectAll();
  });
}

// Asks about the panel relative to the overlay, so the answer is right even while the overlay
// itself is not on screen; isVisible would then be false.
bool TFrmValeCreditoSelecionar::PainelValeAberto() const { return rcFundoValeSelecionado->isVisibleTo(this); }
QString TFrmValeCreditoSelecionar::TextoDisponivel() const { return txtValorValeDisponivel->text(); }

// Parsed from the field at each call, with 0 for text that cannot be read as money.
double TFrmValeCreditoSelecionar::ValorEscolhido() const {
  const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(edtValorValeSelecionado->text().toStdString());
  return lido.Valido ? lido.Valor : 0;
}

void TFrmValeCreditoSelecionar::btnConfirmarValeSelecionadoClick() {
  // Enter, Tab and the button all lead here. Fechando stops a second confirm while the overlay is
  // already closing.
  if (!FAberto || Fechando()) return;
  const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(edtValorValeSelecionado->text().toStdString());
  const QString recusa = lido.Valido ? TValeCreditoSelecao::ValidarValor(lido.Valor, FAberto->Disponivel, FFalta)
                                     : QString::fromStdString(lido.Mensagem);
  if (!recusa.isEmpty()) {
    ctx_.Aviso(recusa, "aviso", 3);
    edtValorValeSelecionado->setFocus();
    return;
  }
  // Set before closing, because the callback reads it. FAberto is kept, since ValeIdpk takes the
  // chosen id from it.
  FEscolhido = true;
  Fechar();
}

void TFrmValeCreditoSelecionar::btnCancelarValeSelecionadoClick() {
  // Reset before the panel is hidden, so that the focus leaving the amount field does not rewrite
  // its text.
  FAberto.reset();
  rcFundoValeSelecionado->hide();
  rcLista->show();
  edtBuscar->setFocus();
}

void TFrmValeCreditoSelecionar::btnCancelarClick() {
  // Leaves ValeIdpk empty and ValeEscolhido false for the caller's callback.
  FAberto.reset();
  FEscolhido = false;
  Fechar();
}

void TFrmValeCreditoSelecionar::Fechar() {
  // AoFechar carries no arguments: the caller learns the outcome from ValeEscolhido, ValeIdpk and
  // ValorEscolhido, so their state has to be final before this call.
  FecharDepois([this] {
    if (AoFechar) AoFechar();
  });
}

}  // namespace kv::sale
