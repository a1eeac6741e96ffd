/*
 * Takes the payments of a sale: it shows what is due, lets the operator settle it with one or more
 * payment forms and hands the paid sale to the finishing step. On entry SetParams loads totals,
 * tiles and existing lines; choosing a tile goes through SelecionarForma, AdicionarFormaPgtoVenda
 * and GravarFormaPgtoVenda, which store a line, give it a card and start what its form asks for
 * (drawer, manual data, integrated charge, instalment plan). After a change of lines or totals,
 * AtualizarFaltaTroco must run, because it decides between the grid and the finish buttons.
 * Overlays report back through callbacks, and the screen's actions stay off from their opening
 * until that callback. Discount, freight, insurance and other expenses stay pending until applied,
 * and a pending value is applied before a tile is paid or the sale is finished.
 */
#include "sale/screens/frm_venda_pagamento.h"

#include "sale/screens/frm_cobranca_dados_manual.h"
#include "sale/screens/registro_venda.h"

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/formas_pagamento.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "core/transferencias.h"
#include "core/valor_monetario.h"
#include "sale/arredondamento.h"
#include "core/valor_monetario.h"
#include "sale/numero_br.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/cobrancas_integradas.h"
#include "sale/screens/frm_conta_padrao_configurar.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_vale_credito_selecionar.h"
#include "sale/screens/frm_venda_parcelas_gerar.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

// Unit name that goes with a routine name into the log calls and the tagged executions of this
// screen, so that a logged failure can be traced to its routine.
constexpr const char* kUnidadeFrmVendaPagamento = "frame.venda.pagamento";
// The payment-form grid: four tiles a row; where the payment area is narrowed (the side menu open at
// 1024 pixels) the grid takes fewer columns, never a sideways scroll.
constexpr int kColunasFormas = 4;
// Four tiles need 4 * 140 + 3 * 4 = 572 pixels. The payment area's 600 less its two margins of 8
// leaves 584, so 12 pixels remain for the scroll bar; a wider tile or gap would cost the fourth
// column.
constexpr int kLarguraForma = 140;
constexpr int kEspacoFormas = 4;
// The totals box and the payment area side by side.
constexpr int kLarguraTotais = 760;
constexpr int kMinimoTotais = 330;  // the totals' captions, fields and amounts still whole
// Upper limit of the payment area. AjustarLargurasCorpo shrinks the totals box first and goes
// below this width when the box is already at its minimum.
constexpr int kLarguraPagamento = 600;
constexpr int kMargemPagamento = 8;
constexpr int kEspacoCorpo = 14;
constexpr int kIconeForma = 28;  // the tile's icon, the first row above its name

// Shown both as the hint of a tile or charge button that no integration serves and, through the
// grid's event filter, as the notice when such a tile is tapped.
const QString kSemCobrancaIntegrada = QStringLiteral(
    "As cobranças integradas (TEF, maquininha POS e PIX com QR Code) ainda não fazem parte desta versão do Korvessa "
    "Local.");
const QString kSemNfce = QStringLiteral("A emissão da NFC-e ainda não faz parte desta versão do Korvessa Local.");

using kv::shell::MudarEstilo;
using kv::shell::Repolir;

// Delay between entering the screen and preparing the finish, long enough for the event loop to
// draw the screen before that work holds it.
constexpr int kPrepararFinalizadaMs = 40;
// The payment line's icon column; the icon itself sits 10 to the left of it.
constexpr int kLarguraIconeLinha = 36;
constexpr int kDeslocamentoIconeLinha = -10;
// After a line is added, the next line's card is made this long after (the new card drawn first).
constexpr int kReservaCardMs = 30;


// Builds the right-aligned amount field shared by the discount, the extra values and "Pagar". The
// object name is a parameter because the style sheet selects by it: "Pagar" passes its own to get
// the larger look.
QLineEdit* CampoValor(QWidget* parent, const char* objeto = "edtValorPagamento") {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(objeto));
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setMinimumHeight(44);
  FiltrarMoeda(e);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cards
// ---------------------------------------------------------------------------------------------

TFrmCardFormaPagamento::TFrmCardFormaPagamento(const TFormaPagamento& forma, QWidget* parent)
    : QFrame(parent), Forma(forma) {
  // The style sheet set below selects the tile by this object name, so that the colour stays on
  // the tile and does not spread to the labels inside it.
  setObjectName(QStringLiteral("cardFormaPagamento"));
  setFixedHeight(95);
  setFixedWidth(kLarguraForma);
  setCursor(Qt::PointingHandCursor);
  const QString cor = QString::fromStdString(kv::core::PegaCorFormaPgto(forma.Classificacao));
  // A tile that cannot be used here is grey, so that it does not look like one that can.
  setStyleSheet(QStringLiteral("#cardFormaPagamento { background: %1; } #cardFormaPagamento:disabled { background: #E5E7EB; }")
                    .arg(cor));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(10, 8, 10, 6);
  l->setSpacing(2);
  auto* topo = new QHBoxLayout;
  auto* icone = new QLabel(this);
  icone->setPixmap(kv::shell::IconePixmap(IconeFormaPgto(forma.Classificacao), kIconeForma, kv::shell::kCorTexto));
  topo->addWidget(icone);
  topo->addStretch();
  // The icon follows the rule's text: a form with a warning can still be tapped, and
  // AdicionarFormaPgtoVenda then reacts to the warning instead of adding a line.
  if (!forma.Regra.Aviso.isEmpty()) {
    auto* aviso = new QLabel(this);
    aviso->setObjectName(QStringLiteral("ImgAviso"));
    aviso->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-aviso"), 24, QColor(0xFA, 0xAD, 0x14)));
    // Why the tile cannot be used as it stands: the rule's own text.
    aviso->setToolTip(forma.Regra.Aviso);
    topo->addWidget(aviso);
  }
  l->addLayout(topo);
  // The name at 15 pt, broken between words (resizeEvent); the hint holds it whole.
  const bool comSaldo = forma.Classificacao == 88 && forma.SaldoVale > 0;
  // The label starts with the whole name; resizeEvent replaces it with the broken or shortened
  // form once the tile's real width is known. The ignored horizontal policy keeps a long name from
  // asking for more room than the tile has.
  txtNome = new QLabel(forma.Descricao, this);
  txtNome->setObjectName(QStringLiteral("TxtFormaPagamento"));
  txtNome->setWordWrap(false);  // broken between words on resize, at its own size
  txtNome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  txtNome->setToolTip(forma.Descricao);
  l->addWidget(txtNome);
  // The balance label exists on each tile but is shown just for classification 88 with a balance
  // above zero. resizeEvent finds it by its object name and takes its height from the name's room
  // when it is not hidden.
  auto* descricao = Rotulo(QString(), "TxtDescricao", this);
  if (comSaldo) descricao->setText(QStringLiteral("Disponível: ") + Moeda(forma.SaldoVale));
  descricao->setVisible(comSaldo);
  l->addWidget(descricao);
  l->addStretch();
  FormaPgtoSelecionada(false);
}

// Changes the mark and asks for a repaint when the state really changes, so that clearing the mark
// on all tiles, as IrParaGrade does, repaints no tile that had none.
void TFrmCardFormaPagamento::FormaPgtoSelecionada(bool selecionada) {
  if (FSelecionada == selecionada) return;
  FSelecionada = selecionada;
  update();
}

void TFrmCardFormaPagamento::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (!FSelecionada) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(Qt::NoBrush);
  // A 3-pixel pen is drawn centred on its path, so the path lies 1.5 pixels inside the edge: the
  // whole stroke then falls within the tile and is not clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

// Works out how many lines of the name fit. With no border, 95 less margins 8 and 6 leaves 81; the
// 28-pixel icon row and the spacing of 2 leave 51, and the rounding pixel 50. With a line spacing
// of 24 that is two lines, or one when the balance label takes its share.
void TFrmCardFormaPagamento::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // The name at its 15 pt, broken between words over the lines the icon row leaves; a name longer than
  // those ends in "…" and the tile's hint shows it whole.
  // Measured inside the tile's border, as the label is laid out.
  const QRect area = contentsRect().marginsRemoved(layout()->contentsMargins());
  int livre = area.height() - layout()->itemAt(0)->sizeHint().height() - layout()->spacing();
  if (auto* d = findChild<QLabel*>(QStringLiteral("TxtDescricao")); d && !d->isHidden())
    livre -= d->sizeHint().height() + layout()->spacing();
  // A pixel kept for the rounding between the measure and the label's own drawing.
  livre -= 1;
  if (area.width() <= 0 || livre <= 0) return;
  const QFontMetrics fm(txtNome->font());
  // At least one line is shown even if the free height is smaller than a line, so that the tile is
  // never left without a name by the division giving 0.
  const int linhas = std::max(1, livre / fm.lineSpacing());
  const QString mostrado = kv::shell::QuebrarElidindo(Forma.Descricao, fm, area.width(), linhas);
  // Set when different only: a new text makes the label ask for a layout again, which would repeat
  // work on each resize for nothing.
  if (txtNome->text() != mostrado) txtNome->setText(mostrado);
}

// The tile does not act by itself: the grid's owner assigns AoClicar, and a tile without it
// ignores the tap.
void TFrmCardFormaPagamento::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (isEnabled() && AoClicar) AoClicar();
}

TFrmCardFormaPgtoVenda::TFrmCardFormaPgtoVenda(const TLinhaPagamento& linha, QWidget* parent)
    : TFrmCardFormaPgtoVenda(parent) {
  Preencher(linha);
}

// Builds the card without a payment line, all parts in place and no texts, so that one can be kept
// in reserve and filled later by Preencher. The other constructor is this one followed by
// Preencher.
TFrmCardFormaPgtoVenda::TFrmCardFormaPgtoVenda(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("cardFormaPgtoVenda"));
  setFixedHeight(64);
  // Icon, header, body (value and charge button) and the remove icon side by side, the card as wide as
  // AjustarCard's sums. A narrower place (the sale view) may let the card shrink: the header gives way
  // first, its name ending in "…".
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 6, 0, 6);
  l->setSpacing(0);
  // The icon is placed by hand at x = -10 (see event()); its column in the row is a spacer. Its picture
  // keeps to the right of it, so the card's edge does not cut it.
  imgFormaPgto = new QLabel(this);
  imgFormaPgto->setObjectName(QStringLiteral("imgFormaPgto"));
  imgFormaPgto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  imgFormaPgto->setFixedWidth(kLarguraIconeLinha);
  // The spacer holds the icon's place in the row because the icon itself is outside the layout.
  // AplicarLarguras narrows it to 0 when the icon is hidden, so both must be changed together.
  FColunaIcone = new QSpacerItem(kLarguraIconeLinha, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  l->addItem(FColunaIcone);
  lyCabecalho = new QWidget(this);
  auto* cab = new QVBoxLayout(lyCabecalho);
  cab->setContentsMargins(0, 0, 0, 0);
  cab->setSpacing(0);
  txtFormaPgto = new kv::shell::TRotuloElidido(lyCabecalho);
  txtFormaPgto->setObjectName(QStringLiteral("txtFormaPgto"));
  // Under a name shorter than it, the count ends in "…" and its hint shows it whole.
  txtQtdeParcelas = new kv::shell::TRotuloReticencias(QString(), lyCabecalho);
  txtQtdeParcelas->setObjectName(QStringLiteral("txtQtdeParcelas"));
  cab->addWidget(txtFormaPgto);
  cab->addWidget(txtQtdeParcelas);
  // The header is the one part that stretches, and AplicarLarguras caps it at the width of the
  // full name: spare room does not widen it, while a lack of room is taken from it first.
  lyCabecalho->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  l->addWidget(lyCabecalho);
  txtValor = Rotulo(QString(), "txtValorLinha", this);
  txtValor->setAlignment(Qt::AlignCenter);
  l->addWidget(txtValor);
  btnCobrar = new QPushButton(QStringLiteral("COBRAR"), this);
  btnCobrar->setObjectName(QStringLiteral("btnCobrar"));
  // Reached by Tab and pressed with Space: a declined charge is taken again or removed by keys alone.
  btnCobrar->setFocusPolicy(Qt::TabFocus);
  l->addWidget(btnCobrar);
  btnVerCobranca = new QPushButton(QStringLiteral("VER COBRANÇA"), this);
  btnVerCobranca->setObjectName(QStringLiteral("btnVerCobranca"));
  btnVerCobranca->setFocusPolicy(Qt::TabFocus);
  btnVerCobranca->hide();
  l->addWidget(btnVerCobranca);
  svgRemover = new QToolButton(this);
  svgRemover->setObjectName(QStringLiteral("svgRemover"));
  svgRemover->setIcon(kv::shell::Icone(QStringLiteral("venda-excluir"), QColor(0xDC, 0x26, 0x26)));
  svgRemover->setIconSize(QSize(22, 22));
  svgRemover->setToolTip(QStringLiteral("Remover a forma de pagamento"));
  svgRemover->setCursor(Qt::PointingHandCursor);
  svgRemover->setFocusPolicy(Qt::TabFocus);
  // The filter keeps Enter away from the icon; see eventFilter.
  svgRemover->installEventFilter(this);
  // The body's own room after the value and the charge button, and the room at the card's end.
  FSobraCorpo = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  l->addItem(FSobraCorpo);
  l->addWidget(svgRemover);
  FFimCard = new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  l->addItem(FFimCard);
}

// Gives the card its own copy of the line. Later results (charge ids, received mark, instalments)
// are written into that copy by the screen, which then calls AjustarCard to show them. Filling
// again replaces the copy whole.
void TFrmCardFormaPgtoVenda::Preencher(const TLinhaPagamento& linha) {
  Linha = linha;
  imgFormaPgto->setPixmap(kv::shell::IconePixmap(IconeFormaPgto(linha.Classificacao), 26, kv::shell::kCorDestaque));
  auto* nome = static_cast<kv::shell::TRotuloElidido*>(txtFormaPgto);
  nome->SetTextoCompleto(linha.Descricao);
  txtValorInicial = Moeda(linha.Valor);
  AjustarCard();
}

// Redraws everything that depends on the line's data: amount, instalment count, charge button,
// remove icon and widths. It must be called after any change of Linha, since nothing watches that
// field.
void TFrmCardFormaPgtoVenda::AjustarCard() {
  txtValor->setText(Moeda(Linha.Valor));
  // A line without instalments holds 0 and hides the count; 1 reads "1 Parcela" and 3 reads "3
  // Parcelas".
  if (Linha.Parcelas >= 1) {
    txtQtdeParcelas->setText(QString::number(Linha.Parcelas) +
                             (Linha.Parcelas == 1 ? QStringLiteral(" Parcela") : QStringLiteral(" Parcelas")));
    txtQtdeParcelas->setToolTip(txtQtdeParcelas->text());
    txtQtdeParcelas->show();
  } else {
    txtQtdeParcelas->hide();
  }
  // A charge to take, or one taken (integrated, or typed in by hand for a line without integration).
  if (Linha.TemCobranca() || Linha.Recebido) {
    btnCobrar->show();
    btnCobrar->setText(Linha.Recebido ? QStringLiteral("RECEBIDO") : QStringLiteral("COBRAR"));
    MudarEstilo(btnCobrar, "recebido", Linha.Recebido);
    // The button is left disabled here because the card does not know which integrations exist.
    // For a charge still to be taken, the screen must call PermitirCobrar after this method, or
    // "COBRAR" stays grey.
    btnCobrar->setEnabled(false);
    btnCobrar->setToolTip(Linha.Recebido ? QString() : kSemCobrancaIntegrada);
  } else {
    btnCobrar->hide();
  }
  // A received line cannot be removed from the card: the icon goes away as soon as the money is
  // marked as taken.
  svgRemover->setVisible(!Linha.Recebido);
  AplicarLarguras();
  // Grown or shrunk, the card is placed again by the strip's layout.
  updateGeometry();
}

int TFrmCardFormaPgtoVenda::LarguraTexto(const QLabel* rotulo, const QString& texto) {
  return rotulo->fontMetrics().horizontalAdvance(texto);
}

// Measured on the whole name and not on the text on display. Using the shortened text would make
// the card ask for less room, which would shorten the name further.
int TFrmCardFormaPgtoVenda::LarguraCabecalho() const {
  // The payment name + 15.
  return LarguraTexto(txtFormaPgto, static_cast<kv::shell::TRotuloElidido*>(txtFormaPgto)->TextoCompleto()) + 15;
}

int TFrmCardFormaPgtoVenda::LarguraValor() const { return LarguraTexto(txtValor, txtValor->text()) + 10; }

// The card of a sale without payments is recognised by this exact text in its name label. Whoever
// fills such a card must use the same words, as the width sums below treat it as a header alone.
bool TFrmCardFormaPgtoVenda::SemFormaPgto() const {
  return static_cast<kv::shell::TRotuloElidido*>(txtFormaPgto)->TextoCompleto() == QLatin1String("Sem forma de pagamento");
}

// Returns -1 when neither charge button is present, which callers test with ">= 0". Hidden is
// asked of the buttons themselves, so the answer is the same before the card is on screen.
int TFrmCardFormaPgtoVenda::LarguraBotaoCorpo() const {
  // Both charge buttons are one width (the widest caption's), so "the charge button's width" fits either.
  if (btnCobrar->isHidden() && btnVerCobranca->isHidden()) return -1;
  return std::max(btnCobrar->sizeHint().width(), btnVerCobranca->sizeHint().width());
}

// Puts on the parts the same widths that sizeHint adds up; the two must be changed together or the
// card would be cut or leave a gap. It runs again on each layout request, so it touches a width
// only when it differs: setting it unconditionally would raise another request and never settle.
void TFrmCardFormaPgtoVenda::AplicarLarguras() {
  // The fonts come from the style sheet, which Qt applies on polishing. Measured before that, the
  // texts would get the widths of the default font.
  for (QWidget* w : std::initializer_list<QWidget*>{txtFormaPgto, txtQtdeParcelas, txtValor, btnCobrar, btnVerCobranca})
    w->ensurePolished();
  const int larguraBotao = std::max(btnCobrar->sizeHint().width(), btnVerCobranca->sizeHint().width());
  for (QPushButton* b : {btnCobrar, btnVerCobranca})
    if (b->minimumWidth() != larguraBotao || b->maximumWidth() != larguraBotao) b->setFixedWidth(larguraBotao);
  const int coluna = imgFormaPgto->isHidden() ? 0 : kLarguraIconeLinha;
  if (FColunaIcone->sizeHint().width() != coluna) {
    FColunaIcone->changeSize(coluna, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
  }
  // The header takes what the card leaves it, never more than its sum: at the card's own width that
  // is the whole sum.
  if (lyCabecalho->maximumWidth() != LarguraCabecalho()) lyCabecalho->setMaximumWidth(LarguraCabecalho());
  if (txtValor->minimumWidth() != LarguraValor() || txtValor->maximumWidth() != LarguraValor())
    txtValor->setFixedWidth(LarguraValor());
  const bool sem = SemFormaPgto();
  const int botao = LarguraBotaoCorpo();
  // Body: value + 10, then the button + 10 or 8 more.
  const int sobra = sem ? 0 : botao >= 0 ? 10 : 8;
  // Room at the card's end: 10 after the remove icon, 20 when that icon is hidden, 0 for the card
  // without payments. sizeHint uses the same 20 and 10.
  const int fim = sem ? 0 : svgRemover->isHidden() ? 20 : 10;
  // changeSize on a spacer does not tell the layout, hence the invalidate that follows; without it
  // the old positions would stay.
  if (FSobraCorpo->sizeHint().width() != sobra || FFimCard->sizeHint().width() != fim) {
    FSobraCorpo->changeSize(sobra, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    FFimCard->changeSize(fim, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout()->invalidate();
  }
}

bool TFrmCardFormaPgtoVenda::event(QEvent* e) {
  // A text or a part shown or hidden after the card was filled (the back office's views do so).
  if (e->type() == QEvent::LayoutRequest) AplicarLarguras();
  // The label is 36 wide and starts at -10, and its 26-pixel picture is aligned right: the picture
  // takes 10 to 36 inside the label, which is 0 to 26 on the card. The height follows the card's
  // so that the picture stays centred.
  if (e->type() == QEvent::Resize && imgFormaPgto) imgFormaPgto->setGeometry(kDeslocamentoIconeLinha, 0, kLarguraIconeLinha, height());
  return QFrame::event(e);
}

bool TFrmCardFormaPgtoVenda::eventFilter(QObject* o, QEvent* e) {
  // Enter is the key that finishes the sale: on the remove icon it would delete a paid line unasked, so
  // the icon takes Space (or a tap) only.
  if (o == svgRemover && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // Accepting the key matters as well as returning true: it keeps Qt from offering the same
      // Enter to the parent widgets.
      e->accept();
      return true;
    }
  }
  return QFrame::eventFilter(o, e);
}

// Adds up the width the card needs. A name of 100 gives a header of 115; a value text of 50 gives
// 60, and a button of 90 brings the body to 160. With the icon column of 36 and a remove icon of
// 26 plus 10, the card asks for 347 pixels plus its border.
QSize TFrmCardFormaPgtoVenda::sizeHint() const {
  const int altura = QFrame::sizeHint().height();
  // The sums are the card's inside; its own border (the style's) comes on top.
  const int borda = width() - contentsRect().width();
  const int cabecalho = LarguraCabecalho();
  // A sale without payments: the card is its header alone.
  if (SemFormaPgto()) return {cabecalho + borda, altura};
  const int w = LarguraValor();
  const int botao = LarguraBotaoCorpo();
  const int corpo = botao >= 0 ? w + botao + 10 : w + 8;
  const int icone = imgFormaPgto->isHidden() ? 0 : kLarguraIconeLinha;
  const int fim = svgRemover->isHidden() ? 20 : svgRemover->sizeHint().width() + 10;
  return {icone + cabecalho + corpo + fim + borda, altura};
}

// ---------------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------------

TFrmVendaPagamento::TFrmVendaPagamento(TAmbienteVendaPagamento ambiente, QWidget* parent)
    : kv::shell::TFrmPai(parent),
      amb_(std::move(ambiente)),
      ctx_(*amb_.Contexto),
      venda_(*amb_.Venda),
      pagamento_(*amb_.Contexto, *amb_.Venda) {
  // The environment's Contexto and Venda are dereferenced by the initialisers above, so both must
  // be set and must outlive the screen.
  setObjectName(QStringLiteral("FrmVendaPagamento"));
  pagamento_.ExcluirNfce = EmissaoNfcePagamento().ExcluirDadosNfce;
  // The widgets come first: the shortcuts and the keypads refer to them, and the refreshes that
  // run later use both widgets and actions without testing for null.
  CriarTela();
  CriarAtalhos();
  InstalarTeclados();
}

// Warms the screen up while it is hidden. Once it is visible the call does nothing, since
// rebuilding the tiles would drop the operator's current choice.
void TFrmVendaPagamento::PrepararAntesDeExibir() {
  if (isVisible()) return;
  // What the first entry does once, and the statements every entry runs, done now: the first
  // "Cobrar (F3)" of a run then costs what the next ones do.
  LegendasComAtalhos();
  pagamento_.PrepararComandosEntrada();
  // The tiles are built now for their cost; an entry with "informar_forma_pgto" builds them again
  // with the data of the moment.
  ExibirFormasDePagamento();
  // The box of what is left to pay takes, ahead, the look an entry with an amount due gives it: its
  // style sheet resolved again for it and its two texts (and laid out and drawn with it) on the first
  // entry otherwise. Whichever entry shows the box sets its look first.
  if (MudarEstilo(rcFaltaSobra, "estado", QStringLiteral("falta"))) {
    Repolir(txtFaltaSobra);
    Repolir(txtValorFaltaSobra);
  }
  DesenharValoresAntes();
}

void TFrmVendaPagamento::DesenharValoresAntes() {
  // The header takes the texts and the enabled look the entry gives it (a disabled box's icon is a
  // grey copy made on its first drawing), before the screen is drawn off screen.
  AtualizarCabecalho();
  // The sale's figures, every digit and sign of them, written once off screen in the fonts of the
  // boxes that show them: they hold "0,00" until an entry, and the screen's first drawing would
  // otherwise make the glyphs of each figure it had not drawn yet. The boxes keep their texts.
  const QString figura = QStringLiteral("R$ -1.234.567.890,00 % (F10)");
  // Glyphs are cached for the scale they are drawn at, so the off-screen sheet takes the screen's
  // own ratio: at 1.5 a sheet of 200 by 40 is made 300 by 60 and then drawn in logical units.
  const qreal dpr = devicePixelRatioF();
  for (QWidget* w : std::initializer_list<QWidget*>{txtValorTotal, txtValorTotalProdutos, txtValorFaltaSobra,
                                                    lyTipoDesconto, edtValorFormaPgto}) {
    const QFontMetrics fm(w->font());
    QPixmap folha(QSize(fm.horizontalAdvance(figura) + 4, fm.height() + 4) * dpr);
    folha.setDevicePixelRatio(dpr);
    folha.fill(Qt::white);
    QPainter p(&folha);
    p.setFont(w->font());
    p.setPen(w->palette().color(QPalette::WindowText));
    p.drawText(QPointF(2, 2 + fm.ascent()), figura);
  }
}

// Runs once, from whichever comes first, the preparation or the first entry. Each caption is built
// from the widget's present text, so a second run would start from a caption that already carries
// its key.
void TFrmVendaPagamento::LegendasComAtalhos() {
  if (!FPrimeiraVez) return;
  FPrimeiraVez = false;
  btnEmitirNfce->setText(ComAtalho(btnEmitirNfce->text(), amb_.Atalhos.AtalhoEmitirNfce));
  btnFinalizarVenda->setText(ComAtalho(btnFinalizarVenda->text(), amb_.Atalhos.AtalhoFinalizarVenda));
  btnVoltar->setText(ComAtalho(btnVoltar->text(), amb_.AtalhosGerais.AtalhoVoltar));
  lblDescAcresc->setText(ComAtalho(lblDescAcresc->text(), amb_.Atalhos.AtalhoFocarDesconto));
}

// Attaches the on-screen keypad to each amount field, with a title and what to do when it is done.
// An emptied field gets a zero back, so that the readers of these fields do not meet a blank left
// by the keypad.
void TFrmVendaPagamento::InstalarTeclados() {
  using kv::shell::TTecTypeFormat;
  const auto vazio = [](QLineEdit* e, const QString& padrao) {
    if (e->text().trimmed().isEmpty()) e->setText(padrao);
  };
  kv::shell::InstalarTecladoNaTela(edtValorFormaPgto, TTecTypeFormat::ttFloat, QStringLiteral("PAGAR"), [this, vazio] {
    vazio(edtValorFormaPgto, QStringLiteral("0,00"));
    FocarValorFormaPgto();
  });
  // This title is a function and not a fixed text because the unit can change between two
  // openings: it reads "(%)" or "(R$)" from FPercentual at the time.
  kv::shell::InstalarTecladoNaTela(
      edtDescAcresc, TTecTypeFormat::ttFloat,
      std::function<QString()>([this] {
        return QStringLiteral("Valor Desconto ") + (FPercentual ? QStringLiteral("(%)") : QStringLiteral("(R$)"));
      }),
      [this, vazio] {
        vazio(edtDescAcresc, QStringLiteral("0"));
        // Marked here by hand because QLineEdit reports textEdited for typing alone, not for a
        // text put in by setText. Without it the value from the keypad might never show the apply
        // button.
        DescontoPendente = true;
        AtualizarBotaoAplicar();
      });
  const std::pair<QLineEdit*, QString> outros[] = {{edtValorFrete, QStringLiteral("Frete (R$)")},
                                                   {edtValorSeguro, QStringLiteral("Seguro (R$)")},
                                                   {edtValorOutrasDespesas, QStringLiteral("Outras despesas (R$)")}};
  // The field is captured under a new name because a structured binding cannot portably be
  // captured as it is. One handler shape then serves the three fields.
  for (const auto& [campo, titulo] : outros)
    kv::shell::InstalarTecladoNaTela(campo, TTecTypeFormat::ttFloat, titulo, [this, vazio, campo = campo] {
      vazio(campo, QStringLiteral("0,00"));
      OutrosValoresPendentes = true;
      AtualizarBotaoAplicar();
    });
}

TFrmVendaPagamento::~TFrmVendaPagamento() = default;

TFrmVendaParcelasGerar* TFrmVendaPagamento::Parcelas() const { return FParcelasGerar; }
TFrmValeCreditoSelecionar* TFrmVendaPagamento::SelecaoVale() const { return FSelecionarValeCredito; }
TFrmContaPadraoConfigurar* TFrmVendaPagamento::ContaPadrao() const { return FConfiguraContaPadrao; }

// Builds the screen from top to bottom: header, body (totals at the left, payment area at the
// right), the strip of lines and the footer. The order of the additions to Conteudo() is the order
// on screen. Texts and states set here are just starting values; SetParams and AtualizarFaltaTroco
// replace them.
void TFrmVendaPagamento::CriarTela() {
  Conteudo()->setContentsMargins(16, 12, 16, 12);
  Conteudo()->setSpacing(10);

  // Header: customer, seller, back.
  auto* cab = new QHBoxLayout;
  // A box of icon, caption, shortcut text and arrow; the labels let the taps through to the button.
  const auto caixa = [this](const QString& icone, QLabel*& img, QLabel*& txt, QLabel*& atalho, QLabel*& seta) {
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("rcBoxVenda"));
    b->setProperty("caixaComPartes", true);
    // Header buttons stay out of the Tab chain and do not take the focus on a tap, so the keyboard
    // stays in the amount field being used.
    b->setFocusPolicy(Qt::NoFocus);
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    img = new QLabel(b);
    img->setPixmap(kv::shell::IconePixmap(icone, 20, kv::shell::kCorTexto));
    img->setAlignment(Qt::AlignCenter);
    img->setFixedWidth(32);
    txt = new QLabel(b);
    atalho = new QLabel(b);
    seta = new QLabel(b);
    seta->setPixmap(kv::shell::IconePixmap(QStringLiteral("seta-baixo"), 16, kv::shell::kCorTexto));
    seta->setAlignment(Qt::AlignCenter);
    seta->setFixedWidth(24);
    for (QLabel* r : {img, txt, atalho, seta}) {
      r->setAttribute(Qt::WA_TransparentForMouseEvents);
      l->addWidget(r);
    }
    return b;
  };
  rcCliente = caixa(QStringLiteral("venda-cliente"), imgCliente, txtCliente, txtAtalhoCliente, imgSetaCliente);
  rcVendedor = caixa(QStringLiteral("venda-vendedor"), imgVendedor, txtVendedor, txtAtalhoVendedor, imgSetaVendedor);
  btnVoltar = new QPushButton(QStringLiteral("Voltar"), this);
  btnVoltar->setObjectName(QStringLiteral("btnVoltar"));
  btnVoltar->setIcon(kv::shell::Icone(QStringLiteral("voltar")));
  btnVoltar->setFocusPolicy(Qt::NoFocus);
  auto* titulo = Rotulo(QStringLiteral("Pagamento"), "tituloTela", this);
  cab->addWidget(titulo);
  cab->addSpacing(12);
  cab->addWidget(rcCliente);
  // The red box that removes the sale's customer, inside the customer button before its arrow, shown
  // while there is one. Raised from 20 to the 44 px touch target.
  rcApagarClienteVenda = new QToolButton(rcCliente);
  rcApagarClienteVenda->setObjectName(QStringLiteral("iconeCardVenda"));
  rcApagarClienteVenda->setIcon(kv::shell::Icone(QStringLiteral("venda-apagar"), QColor(0xDC, 0x26, 0x26)));
  rcApagarClienteVenda->setFixedSize(44, 44);
  rcApagarClienteVenda->setFocusPolicy(Qt::NoFocus);
  rcApagarClienteVenda->setToolTip(QStringLiteral("Remover o cliente da venda"));
  rcApagarClienteVenda->hide();
  // Index 3 is the arrow's place: icon 0, caption 1, shortcut 2, arrow 3. Inserting there pushes
  // the arrow to 4 and puts the remove box just before it.
  static_cast<QHBoxLayout*>(rcCliente->layout())->insertWidget(3, rcApagarClienteVenda);
  cab->addWidget(rcVendedor);
  cab->addStretch();
  cab->addWidget(btnVoltar);
  Conteudo()->addLayout(cab);
  connect(rcCliente, &QPushButton::clicked, this, [this] { rcClienteClick(); });
  connect(rcApagarClienteVenda, &QToolButton::clicked, this, [this] { rcApagarClienteVendaClick(); });
  connect(rcVendedor, &QPushButton::clicked, this, [this] { rcVendedorClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarClick(); });

  lyCorpo = new QWidget(this);
  auto* corpo = new QHBoxLayout(lyCorpo);
  corpo->setContentsMargins(0, 0, 0, 0);
  corpo->setSpacing(kEspacoCorpo);
  // The widths below are set by AjustarLargurasCorpo: the body itself asks no more than their minimums.
  lyCorpo->setMinimumWidth(kMinimoTotais + kEspacoCorpo + kLarguraForma + 2 * kMargemPagamento);

  // Totaliser: the totals box centred in what the payment area leaves.
  auto* lyTotalizador = new QWidget(lyCorpo);
  lyTotalizador->setObjectName(QStringLiteral("lyTotalizador"));
  lyTotalizador->setMinimumWidth(kMinimoTotais);
  auto* tz = new QHBoxLayout(lyTotalizador);
  tz->setContentsMargins(0, 0, 0, 0);
  tz->addStretch();
  rcCorpoTotais = new QFrame(lyTotalizador);
  rcCorpoTotais->setObjectName(QStringLiteral("rcCorpoTotais"));
  // A starting width; AjustarLargurasCorpo sets the real one on each resize of the body.
  rcCorpoTotais->setFixedWidth(kLarguraTotais);
  tz->addWidget(rcCorpoTotais);
  tz->addStretch();
  auto* tl = new QVBoxLayout(rcCorpoTotais);
  tl->setContentsMargins(16, 14, 16, 14);
  tl->setSpacing(8);
  tl->addWidget(Rotulo(QStringLiteral("Fechamento da venda"), "tituloGrupo", rcCorpoTotais));
  auto* linhaProdutos = new QHBoxLayout;
  linhaProdutos->addWidget(Rotulo(QStringLiteral("Total produtos (R$)"), "textoSecundario", rcCorpoTotais));
  txtValorTotalProdutos = Rotulo(QStringLiteral("0,00"), "txtValorTotalProdutos", rcCorpoTotais);
  linhaProdutos->addStretch();
  linhaProdutos->addWidget(txtValorTotalProdutos);
  tl->addLayout(linhaProdutos);

  lyOutrosValores = new QWidget(rcCorpoTotais);
  auto* ol = new QGridLayout(lyOutrosValores);
  ol->setContentsMargins(0, 0, 0, 0);
  ol->setHorizontalSpacing(8);
  ol->setVerticalSpacing(2);
  // The three extra values share one pending flag and one apply step, so they are checked and
  // stored together by btnAplicarTotalizadorClick.
  edtValorFrete = CampoValor(lyOutrosValores);
  edtValorSeguro = CampoValor(lyOutrosValores);
  edtValorOutrasDespesas = CampoValor(lyOutrosValores);
  ol->addWidget(Rotulo(QStringLiteral("Frete (R$)"), "rotuloCampoVenda", lyOutrosValores), 0, 0);
  ol->addWidget(Rotulo(QStringLiteral("Seguro (R$)"), "rotuloCampoVenda", lyOutrosValores), 0, 1);
  ol->addWidget(Rotulo(QStringLiteral("Outras (R$)"), "rotuloCampoVenda", lyOutrosValores), 0, 2);
  ol->addWidget(edtValorFrete, 1, 0);
  ol->addWidget(edtValorSeguro, 1, 1);
  ol->addWidget(edtValorOutrasDespesas, 1, 2);
  tl->addWidget(lyOutrosValores);

  rcDesconto = new QFrame(rcCorpoTotais);
  rcDesconto->setObjectName(QStringLiteral("rcDesconto"));
  auto* dl = new QVBoxLayout(rcDesconto);
  dl->setContentsMargins(10, 8, 10, 8);
  dl->setSpacing(4);
  lblDescAcresc = Rotulo(QStringLiteral("Desconto"), "rotuloCampoVenda", rcDesconto);
  dl->addWidget(lblDescAcresc);
  auto* dlinha = new QHBoxLayout;
  edtDescAcresc = CampoValor(rcDesconto);
  lyTipoDesconto = new QPushButton(rcDesconto);
  lyTipoDesconto->setObjectName(QStringLiteral("btnTipoDesconto"));
  lyTipoDesconto->setFocusPolicy(Qt::NoFocus);
  lyTipoDesconto->setMinimumWidth(96);
  btnAplicarTotalizador = new QToolButton(rcDesconto);
  btnAplicarTotalizador->setObjectName(QStringLiteral("btnAplicarTotalizador"));
  btnAplicarTotalizador->setIcon(kv::shell::Icone(QStringLiteral("venda-aplicar"), Qt::white));
  btnAplicarTotalizador->setIconSize(QSize(24, 24));
  btnAplicarTotalizador->setMinimumSize(44, 44);
  btnAplicarTotalizador->setToolTip(QStringLiteral("Aplicar desconto, frete, seguro e outras despesas."));
  btnAplicarTotalizador->setFocusPolicy(Qt::NoFocus);
  // Hidden until a value is pending; AtualizarBotaoAplicar is the one that shows it, and
  // DescontoEnter reads its visibility to choose what Enter does.
  btnAplicarTotalizador->hide();
  dlinha->addWidget(edtDescAcresc, 1);
  dlinha->addWidget(lyTipoDesconto);
  dlinha->addWidget(btnAplicarTotalizador);
  dl->addLayout(dlinha);
  tl->addWidget(rcDesconto);
  tl->addStretch();
  auto* totalCaixa = new QFrame(rcCorpoTotais);
  totalCaixa->setObjectName(QStringLiteral("rcValorTotalPagamento"));
  auto* tcl = new QVBoxLayout(totalCaixa);
  tcl->addWidget(Rotulo(QStringLiteral("Valor total (R$)"), "rotuloTotalPagamento", totalCaixa));
  txtValorTotal = Rotulo(QStringLiteral("0,00"), "txtValorTotalPagamento", totalCaixa);
  txtValorTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  tcl->addWidget(txtValorTotal);
  tl->addWidget(totalCaixa);
  corpo->addWidget(lyTotalizador, 1);

  connect(lyTipoDesconto, &QPushButton::clicked, this, [this] { MudarTipoDesconto(); });
  connect(btnAplicarTotalizador, &QToolButton::clicked, this, [this] {
    // A double tap applies once.
    if (kv::shell::ComponentClick(btnAplicarTotalizador, 100)) btnAplicarTotalizadorClick();
  });
  // textEdited and not textChanged: ExibirDescontoEmVigor writes the stored discount into the
  // field, and that must not count as a new discount waiting to be applied.
  connect(edtDescAcresc, &QLineEdit::textEdited, this, [this] {
    DescontoPendente = true;
    AtualizarBotaoAplicar();
  });
  for (QLineEdit* e : {edtValorFrete, edtValorSeguro, edtValorOutrasDespesas})
    connect(e, &QLineEdit::textEdited, this, [this] {
      // While the program itself is filling the three fields, a change in them is not an edit of
      // the operator's.
      if (AtualizandoOutrosValores) return;
      OutrosValoresPendentes = true;
      AtualizarBotaoAplicar();
    });
  // Enter walks freight, insurance, other expenses and discount in that order. In the discount it
  // applies what is pending, or goes on to "Pagar" when nothing is.
  connect(edtDescAcresc, &QLineEdit::returnPressed, this, [this] { DescontoEnter(); });
  connect(edtValorFrete, &QLineEdit::returnPressed, this, [this] { FocarValorSeguro(); });
  connect(edtValorSeguro, &QLineEdit::returnPressed, this, [this] { FocarValorOutras(); });
  connect(edtValorOutrasDespesas, &QLineEdit::returnPressed, this, [this] { FocarValorDesconto(); });
  // A click in a value field selects its whole text once the click is over.
  for (QLineEdit* e : {edtDescAcresc, edtValorFrete, edtValorSeguro, edtValorOutrasDespesas}) e->installEventFilter(this);

  // Payment area.
  lyFormaPgto = new QFrame(lyCorpo);
  lyFormaPgto->setObjectName(QStringLiteral("lyFormaPgto"));
  lyFormaPgto->setFixedWidth(kLarguraPagamento);
  auto* pl = new QVBoxLayout(lyFormaPgto);
  // Four tiles and the grid's scroll bar fit inside the 600 pixels.
  pl->setContentsMargins(kMargemPagamento, 14, kMargemPagamento, 14);
  pl->setSpacing(10);
  txtTituloPagamento = Rotulo(QStringLiteral("Indique a forma de pagamento"), "tituloGrupo", lyFormaPgto);
  pl->addWidget(txtTituloPagamento);
  rcPagamento = new QFrame(lyFormaPgto);
  auto* rl = new QHBoxLayout(rcPagamento);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->setSpacing(12);
  rcValorFormaPgto = new QWidget(rcPagamento);
  auto* vl = new QVBoxLayout(rcValorFormaPgto);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(2);
  vl->addWidget(Rotulo(QStringLiteral("Pagar"), "rotuloCampoVenda", rcValorFormaPgto));
  edtValorFormaPgto = CampoValor(rcValorFormaPgto, "edtValorGrande");
  edtValorFormaPgto->setMinimumHeight(52);
  vl->addWidget(edtValorFormaPgto);
  rl->addWidget(rcValorFormaPgto, 1);
  rcFaltaSobra = new QFrame(rcPagamento);
  rcFaltaSobra->setObjectName(QStringLiteral("rcFaltaSobra"));
  auto* fl = new QVBoxLayout(rcFaltaSobra);
  fl->setContentsMargins(12, 4, 12, 4);
  fl->setSpacing(0);
  txtFaltaSobra = Rotulo(QStringLiteral("Falta:"), "txtFaltaSobra", rcFaltaSobra);
  txtValorFaltaSobra = Rotulo(QStringLiteral("0,00"), "txtValorFaltaSobra", rcFaltaSobra);
  fl->addWidget(txtFaltaSobra);
  fl->addWidget(txtValorFaltaSobra);
  rl->addWidget(rcFaltaSobra, 1);
  pl->addWidget(rcPagamento);

  lbFormasPgto = new QScrollArea(lyFormaPgto);
  lbFormasPgto->setObjectName(QStringLiteral("lbFormasPgto"));
  lbFormasPgto->setWidgetResizable(true);
  lbFormasPgto->setFrameShape(QFrame::NoFrame);
  // The scroll area takes the keyboard for the whole grid; the tiles themselves are never focused.
  // The arrows, Enter and Esc are handled in eventFilter, and the chosen tile is kept in
  // FCardFormaPgtoSelecionada.
  lbFormasPgto->setFocusPolicy(Qt::StrongFocus);
  auto* grade = new QWidget(lbFormasPgto);
  grade->setObjectName(QStringLiteral("gradeFormasPgto"));
  FGrade = new QGridLayout(grade);
  FGrade->setContentsMargins(0, 0, 0, 0);
  FGrade->setSpacing(kEspacoFormas);
  FGrade->setAlignment(Qt::AlignTop);
  lbFormasPgto->setWidget(grade);
  // A disabled tile gets no clicks; they reach the grid, which tells why the tile is off.
  grade->installEventFilter(this);
  lbFormasPgto->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbFormasPgto->viewport()->setAutoFillBackground(false);
  // Two filters for two kinds of event: keys and focus arrive at the scroll area itself, while the
  // resize that decides the number of columns arrives at its viewport.
  lbFormasPgto->installEventFilter(this);
  lbFormasPgto->viewport()->installEventFilter(this);
  pl->addWidget(lbFormasPgto, 1);

  // This panel takes the grid's place once nothing is left to pay; ExibirAvisoPagamento shows one
  // and hides the other, so both have the same stretch.
  lyAvisoFormasPgto = new QFrame(lyFormaPgto);
  lyAvisoFormasPgto->setObjectName(QStringLiteral("lyAvisoFormasPgto"));
  auto* al = new QVBoxLayout(lyAvisoFormasPgto);
  al->setAlignment(Qt::AlignCenter);
  svgAviso = new QLabel(lyAvisoFormasPgto);
  svgAviso->setAlignment(Qt::AlignCenter);
  txtAvisoFormaPgto = Rotulo(QString(), "txtAvisoFormaPgto", lyAvisoFormasPgto);
  txtAvisoFormaPgto->setAlignment(Qt::AlignCenter);
  al->addWidget(svgAviso);
  al->addWidget(txtAvisoFormaPgto);
  lyAvisoFormasPgto->hide();
  pl->addWidget(lyAvisoFormasPgto, 1);
  corpo->addWidget(lyFormaPgto);
  Conteudo()->addWidget(lyCorpo, 1);
  // The body's resize drives the widths of its two halves, which no layout rule here works out.
  lyCorpo->installEventFilter(this);

  // Enter or Tab in "Pagar" moves to the grid, on its first tile that may be chosen.
  connect(edtValorFormaPgto, &QLineEdit::returnPressed, this,
          core::ComTag("edtValorFormaPgtoKeyDown", kUnidadeFrmVendaPagamento, [this] { IrParaGrade(); }));
  edtValorFormaPgto->installEventFilter(this);
  // Any new text ends the protection against paying a replaced amount, since the operator has then
  // entered or seen another value.
  connect(edtValorFormaPgto, &QLineEdit::textChanged, this, [this] { FPagarSubstituido.invalidate(); });
  // Fires on Enter and on losing the focus, so a bad amount is already replaced by the time a
  // tapped tile is handled. FPagarSubstituido tells SelecionarForma that this happened.
  connect(edtValorFormaPgto, &QLineEdit::editingFinished, this, [this] {
    // A text that is not an amount (blank included) gives way to what is still due, "0,00" when
    // nothing is. What was typed and refused (a third decimal from the keypad) is said, not dropped unseen.
    // A third decimal is refused rather than rounded: a payment line must hold what the cashier typed, and
    // 4,375 rounded to 4,38 would charge the customer an amount no one entered.
    const core::TValorDigitado lido = core::LerValorMonetario(edtValorFormaPgto->text().toStdString());
    if (!lido.Valido) {
      const bool recusado = !edtValorFormaPgto->text().trimmed().isEmpty();
      if (recusado) Aviso(QString::fromStdString(lido.Mensagem), "aviso", 4);
      edtValorFormaPgto->setText(Moeda(std::max(0.0, pagamento_.Falta())));
      // Must come after setText: the change of text invalidates this timer through the textChanged
      // handler, so starting it first would lose the mark.
      if (recusado) FPagarSubstituido.start();
    }
  });

  // Lines strip.
  auto* lyFormasPgtoSelecionadas = new QFrame(this);
  lyFormasPgtoSelecionadas->setObjectName(QStringLiteral("lyFormasPgtoSelecionadas"));
  auto* sl = new QVBoxLayout(lyFormasPgtoSelecionadas);
  sl->setContentsMargins(12, 8, 12, 8);
  sl->setSpacing(4);
  sl->addWidget(Rotulo(QStringLiteral("Formas de pagamento selecionadas"), "rotuloCampoVenda", lyFormasPgtoSelecionadas));
  hsScrollFormaPagamento = new QScrollArea(lyFormasPgtoSelecionadas);
  hsScrollFormaPagamento->setObjectName(QStringLiteral("hsScrollFormaPagamento"));
  hsScrollFormaPagamento->setWidgetResizable(true);
  hsScrollFormaPagamento->setFrameShape(QFrame::NoFrame);
  hsScrollFormaPagamento->setFixedHeight(82);
  hsScrollFormaPagamento->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not a stop of its own in the Tab chain (it shows no focus): Tab reaches the lines' own buttons.
  hsScrollFormaPagamento->setFocusPolicy(Qt::NoFocus);
  // The strip keeps its newest line, the one just added or grown, in view: its range changes only
  // once the line is laid out, after the scroll asked for when it was added.
  connect(hsScrollFormaPagamento->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { RolarFim(); });
  auto* faixa = new QWidget(hsScrollFormaPagamento);
  faixa->setObjectName(QStringLiteral("faixaFormasPgto"));
  FLinhas = new QHBoxLayout(faixa);
  FLinhas->setContentsMargins(0, 0, 0, 0);
  FLinhas->setSpacing(8);
  txtNenhumaLinha = Rotulo(QStringLiteral("Nenhuma forma de pagamento informada."), "textoSecundario", faixa);
  FLinhas->addWidget(txtNenhumaLinha);
  // The stretch stays the last item and holds the cards at the left; AdicionarCard inserts before
  // it.
  FLinhas->addStretch();
  hsScrollFormaPagamento->setWidget(faixa);
  hsScrollFormaPagamento->viewport()->setAutoFillBackground(false);
  sl->addWidget(hsScrollFormaPagamento);
  Conteudo()->addWidget(lyFormasPgtoSelecionadas);

  // Footer.
  lyRodape = new QWidget(this);
  auto* rod = new QHBoxLayout(lyRodape);
  rod->setContentsMargins(0, 0, 0, 0);
  rod->addStretch();
  btnEmitirNfce = new QPushButton(QStringLiteral("Finalizar e Emitir NFC-e"), lyRodape);
  btnEmitirNfce->setObjectName(QStringLiteral("btnVerde"));
  btnEmitirNfce->setFixedWidth(250);
  // Both finish buttons are Tab stops: once the sale is paid the keyboard waits on one, and Enter finishes.
  btnEmitirNfce->setFocusPolicy(Qt::TabFocus);
  btnFinalizarVenda = new QPushButton(QStringLiteral("Finalizar Venda"), lyRodape);
  btnFinalizarVenda->setObjectName(QStringLiteral("btnPrincipal"));
  btnFinalizarVenda->setFixedWidth(250);
  btnFinalizarVenda->setFocusPolicy(Qt::TabFocus);
  for (QPushButton* b : {btnEmitirNfce, btnFinalizarVenda}) b->setProperty("focoVisivel", true);
  // The certificate/CSC warning: shown while the NFC-e cannot be signed; a tap opens the configuration.
  imgAviso = new QToolButton(lyRodape);
  imgAviso->setObjectName(QStringLiteral("imgAvisoCertificado"));
  imgAviso->setIcon(kv::shell::Icone(QStringLiteral("aviso"), QColor(0xFA, 0xAD, 0x14)));
  imgAviso->setIconSize(QSize(28, 28));
  imgAviso->setFixedSize(44, 44);
  imgAviso->setFocusPolicy(Qt::NoFocus);
  imgAviso->setAutoRaise(true);
  imgAviso->setToolTip(QStringLiteral("Certificado digital não ativo no PDV"));
  imgAviso->hide();
  rod->addWidget(imgAviso);
  rod->addWidget(btnEmitirNfce);
  // Both shown, the pair sits centred with their centres 270 apart (20 between the two buttons); one
  // alone is centred (SetParams).
  FEspacoRodape = new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  rod->addSpacerItem(FEspacoRodape);
  rod->addWidget(btnFinalizarVenda);
  rod->addStretch();
  // The footer appears only when the sale is paid and no charge is waiting, as decided by
  // ExibirAvisoPagamento.
  lyRodape->hide();
  Conteudo()->addWidget(lyRodape);
  connect(btnFinalizarVenda, &QPushButton::clicked, this, [this] { btnFinalizarVendaClick(); });
  connect(btnEmitirNfce, &QPushButton::clicked, this, [this] { btnEmitirNfceClick(); });
  // The warning leads into the same routine as the button, because that routine opens the
  // configuration when the certificate or the code is missing.
  connect(imgAviso, &QToolButton::clicked, this, [this] { btnEmitirNfceClick(); });
}

// Creates the screen's keys. Two separate switches turn a key off: its data set to 1 means that
// the state of the sale does not allow it, while setEnabled is used for the time an overlay is
// open. Kept apart, turning the keys on again after an overlay does not allow a finish that the
// sale's state forbids.
void TFrmVendaPagamento::CriarAtalhos() {
  const auto novo = [this](const QKeySequence& tecla, std::function<void()> f) {
    auto* a = new QAction(this);
    a->setShortcut(tecla);
    // The keys work while the focus is on the screen or a child of it, so they do not fire for
    // another screen.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setData(0);
    connect(a, &QAction::triggered, this, [this, a, f = std::move(f)] {
      if (a->data().toInt() != 1 && !OverlayAberto()) f();
    });
    addAction(a);
    FAtalhos << a;
    return a;
  };
  ActInformarCliente = novo(Qt::Key_F8, [this] { rcClienteClick(); });
  ActVoltar = novo(Qt::Key_Escape, [this] { btnVoltarClick(); });
  ActInformarVendedor = novo(Qt::Key_F1, [this] { rcVendedorClick(); });
  ActFinalizarVenda = novo(Qt::Key_F12, [this] { btnFinalizarVendaClick(); });
  ActEmitirNfce = novo(Qt::Key_F3, [this] { btnEmitirNfceClick(); });
  ActDesconto = novo(Qt::Key_F9, [this] {
    if (!kv::shell::ExisteMensagemPerguntaAberta()) FocarValorDesconto();
  });
  ActMudarTipoDesconto = novo(Qt::Key_F10, [this] { MudarTipoDesconto(); });
}

// There is no count of nested calls: one HabilitarAcoes turns everything on again. Each path that
// disables the actions must reach it once, failures included, or the keys stay dead.
void TFrmVendaPagamento::DesabilitarAcoes() {
  for (QAction* a : FAtalhos) a->setEnabled(false);
}

void TFrmVendaPagamento::HabilitarAcoes() {
  for (QAction* a : FAtalhos) a->setEnabled(true);
}

// The gate for keys, taps and focus moves. The plan, voucher, manual-data and account overlays
// count while visible, the TEF screen from creation until its callback, and charges and questions
// by their flags. An instalment plan hidden behind the customer screen therefore does not count as
// open.
bool TFrmVendaPagamento::OverlayAberto() const {
  return (FParcelasGerar && FParcelasGerar->isVisible()) || (FSelecionarValeCredito && FSelecionarValeCredito->isVisible()) ||
         (FCobrancaDadosManual && FCobrancaDadosManual->isVisible()) || FCobrancaTef || FCobrancaAberta ||
         (FConfiguraContaPadrao && FConfiguraContaPadrao->isVisible()) || FPerguntaAberta || SenhaSupervisorAberta();
}

void TFrmVendaPagamento::Aviso(const QString& texto, const char* tipo, int segundos) { ctx_.Aviso(texto, tipo, segundos); }

// A route with no registered screen disables the button that would open it, and the hint says so,
// instead of leading to a navigation that fails.
bool TFrmVendaPagamento::RotaDisponivel(const char* rota) const { return kv::shell::RegisteredScreens().count(rota) > 0; }

// Takes a fresh picture of the configured accounts and switches, since the configuration can
// change while the screen exists. Without a configuration source the accounts stay empty and the
// switches keep their defaults.
TContasPagamento TFrmVendaPagamento::ContasAtuais() const {
  TContasPagamento c;
  if (!amb_.Configuracoes) return c;
  const kv::core::TConfiguracoes cfg = amb_.Configuracoes();
  c.ContaCaixa = QString::fromStdString(cfg.ContaCaixaIpdk);
  c.ContaZiridov = QString::fromStdString(cfg.ContaZiridovIdpk);
  c.ContaPos = QString::fromStdString(cfg.ContaPosIdpk);
  c.BancoPos = QString::fromStdString(cfg.BancoPosIdpk);
  c.TefAtivo = cfg.TefAtivo;
  c.PosAtivo = cfg.PosAtivo;
  c.UsaTef = ctx_.GetValueByProperty(QStringLiteral("usa_tef")) == QLatin1String("S");
  return c;
}

// ---------------------------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------------------------

void TFrmVendaPagamento::SetParams(const kv::shell::Json& params) {
  // Runs on each arrival, and "acao" tells where from: "informar_forma_pgto" starts the payment
  // from the stored sale, "cliente_crediario" returns a customer to the open instalment plan, and
  // "cliente_final_venda" lists the tiles again for the new customer. Any other value refreshes
  // the header and permissions alone.
  try {
    LegendasComAtalhos();
    // Kept from the first entry; later arrivals do not move it.
    if (!DataHoraAberto.isValid()) DataHoraAberto = QDateTime::currentDateTime();
    if (amb_.AoEntrar) amb_.AoEntrar();
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
    const kv::core::TPermissoesUsuario perm = amb_.Permissoes ? amb_.Permissoes() : kv::core::TPermissoesUsuario{};
    btnFinalizarVenda->setVisible(perm.VendasPedidos != kv::core::tpBloqueado);
    btnEmitirNfce->setVisible(perm.Nfce != kv::core::tpBloqueado);
    // isVisibleTo asks whether the button would show if the footer did. isVisible would be false
    // for both while the footer is hidden, and the gap would be lost.
    FEspacoRodape->changeSize(btnFinalizarVenda->isVisibleTo(lyRodape) && btnEmitirNfce->isVisibleTo(lyRodape) ? 20 : 0,
                              0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    lyRodape->layout()->invalidate();
    // Without the NFC-e module in the build the button stays, disabled, with its reason.
    const auto& nfce = EmissaoNfcePagamento();
    // Three things are needed: the availability test, the emission function and a positive answer
    // from the test. Either function missing counts as not available.
    const bool comNfce = nfce.Disponivel && nfce.EmitirNfce && nfce.Disponivel();
    btnEmitirNfce->setEnabled(comNfce);
    btnEmitirNfce->setToolTip(comNfce ? QString() : kSemNfce);
    AtualizarAvisoCertificado();
    pagamento_.Permissoes.Cartao = perm.Cartao != kv::core::tpBloqueado;
    pagamento_.Permissoes.Pix = perm.Pix != kv::core::tpBloqueado;
    pagamento_.Permissoes.ValeCredito = perm.ValeCredito != kv::core::tpBloqueado;
    // Set before the tiles are listed, because the accounts decide which rules and warnings the
    // forms get.
    pagamento_.Contas = ContasAtuais();

    // Reads a parameter as text; a missing key, another type or parameters that are not an object
    // give an empty string, so no arrival fails over its parameters.
    const auto texto = [&](const char* k) {
      return params.is_object() && params.contains(k) && params[k].is_string()
                 ? QString::fromStdString(params[k].get<std::string>())
                 : QString();
    };
    FModo = texto("modo");
    FAcao = texto("acao");
    if (FAcao == QLatin1String("informar_forma_pgto")) {
      // Cleared so that no figure of the previous sale is seen if the load below fails;
      // AtualizarTotais then fills them from the current sale.
      venda_.ValorTotalVenda = venda_.ValorTotalPago = venda_.ValorTotalDescontoReais = 0;
      pagamento_.AlterouDesconto = false;
      DescontoPendente = OutrosValoresPendentes = false;
      // The pointer is dropped together with the pending flags: the tile it refers to is deleted
      // when the grid is rebuilt further down.
      FCardFormaPgtoSelecionada = nullptr;
      AtualizarTotais();
      venda_.AtualizaProdutosFreteSeguroOutrasDespesas();
      AtualizandoOutrosValores = true;
      edtValorFrete->setText(Moeda(venda_.ValorTotalFrete));
      edtValorSeguro->setText(Moeda(venda_.ValorTotalSeguro));
      edtValorOutrasDespesas->setText(Moeda(venda_.ValorTotalOutrasDespesas));
      AtualizandoOutrosValores = false;
      AtualizarBotaoAplicar();
      ExibirFormasDePagamento();
      // Last of the group: it loads the stored lines and then recalculates what is missing, so the
      // state shown belongs to the lines on the strip.
      PreencherFormasPagamentoVenda();
    }
    AtualizarCabecalho();
    // The prices changed under an open instalment plan: the plan is dropped, not kept on old values.
    // The plan is hidden while the customer screen it opened is up, and open all the same.
    if (venda_.AtualizarTelaVenda) {
      if (FParcelasGerar) FParcelasGerar->btnCancelarClick();
    } else if (FAcao == QLatin1String("cliente_crediario")) {
      if (FParcelasGerar) FParcelasGerar->BuscarClienteVenda();
    } else if (FAcao == QLatin1String("cliente_final_venda")) {
      ExibirFormasDePagamento();
    }
  } catch (const EVendaNaoEncontrada&) {
    // The way out waits for the event loop, so that navigation is not asked for from inside the
    // arrival that is still running.
    QTimer::singleShot(0, this, [this] { VendaSumiu(); });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "SetParams", kUnidadeFrmVendaPagamento);
  }
  // Repeated outside the try: an exception between setting and clearing the flag would otherwise
  // leave edits of the three fields ignored.
  AtualizandoOutrosValores = false;
}

// Second half of the arrival, after SetParams. If the customer's price table changed the prices,
// payments cannot go on over the old values, so the operator is told and taken back to the sale
// before any key is enabled.
void TFrmVendaPagamento::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ControleBarra(false);
  if (venda_.AtualizarTelaVenda) {
    Aviso(QStringLiteral("Tabela de preço atualizada!\r\n\r\nOs produtos podem ter alterado o preço!"), "aviso", 5);
    btnVoltarClick();
    return;
  }
  // The keys are turned on here even if an earlier visit left them off.
  HabilitarAcoes();
  FocarValorDesconto();
  // The finished-sale screen is built, and the finish's statements compiled, once this screen has been
  // drawn, while the operator reads the amount due: the first sale of the day then finishes as
  // quickly as the rest.
  QTimer::singleShot(kPrepararFinalizadaMs, this, [this] {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (j && j->Route()) j->Route()->Prepare("ROUTE/VENDAFINALIZADA");
    pagamento_.PrepararComandosFinalizacao();
    PrepararCardReserva();
  });
}

void TFrmVendaPagamento::AtualizarCabecalho() {
  // Names of up to 17 characters are shown whole; from 18 on, the first 17 and "..." are kept. The
  // full name remains in the button's hint.
  const auto curto = [](const QString& t) { return t.size() < 18 ? t : t.left(17) + QStringLiteral("..."); };
  const QString cliente = venda_.ClienteNomeDoc.trimmed();
  txtCliente->setText(cliente.isEmpty() ? QStringLiteral("Informar cliente") : curto(cliente));
  txtAtalhoCliente->setText(ComAtalho(QString(), QString::fromStdString(amb_.Atalhos.AtalhoInformarCliente).trimmed().toStdString()));
  const QString vendedor = venda_.VendedorNome.trimmed();
  txtVendedor->setText(vendedor.isEmpty() ? QStringLiteral("Informar vendedor") : curto(vendedor));
  txtAtalhoVendedor->setText(ComAtalho(QString(), QString::fromStdString(amb_.Atalhos.AtalhoInformarVendedor).trimmed().toStdString()));
  const bool clientes = RotaDisponivel("ROUTE/CLIENTEBUSCA");
  rcApagarClienteVenda->setVisible(!cliente.isEmpty());
  // Called after the texts and the remove box are settled, because the widths are measured from
  // them.
  AjustarLarguraCaixas();
  rcCliente->setEnabled(clientes);
  rcCliente->setToolTip(clientes ? cliente
                                 : QStringLiteral("A busca de clientes ainda não faz parte desta versão do Korvessa Local."));
  const bool vendedores = RotaDisponivel("ROUTE/VENDEDORSELECIONAR");
  rcVendedor->setEnabled(vendedores);
  rcVendedor->setToolTip(vendedores ? vendedor
                                    : QStringLiteral("A escolha de vendedor ainda não faz parte desta versão do Korvessa Local."));
}

// ---------------------------------------------------------------------------------------------
// Totals and indicator
// ---------------------------------------------------------------------------------------------

void TFrmVendaPagamento::AtualizarTotais() {
  // A vanished sale is passed on, since the callers leave the screen for it. Any other failure is
  // shown and logged, and the labels below are still written from what venda_ holds.
  try {
    pagamento_.AtualizarTotais();
  } catch (const EVendaNaoEncontrada&) {
    throw;
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível atualizar os totais da venda\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "AtualizarTotais", kUnidadeFrmVendaPagamento);
  }
  txtValorTotal->setText(Moeda(venda_.ValorTotalVenda));
  // Replaces the text of the discount field with the discount in force and clears its pending
  // mark, so a discount typed but not yet applied does not survive this refresh.
  ExibirDescontoEmVigor();
  txtValorTotalProdutos->setText(Moeda(venda_.ValorTotalProdutos));
  lyTipoDesconto->setText(ComAtalho(FPercentual ? QStringLiteral("%") : QStringLiteral("R$"), amb_.Atalhos.AtalhoMudarTipoDesconto));
  AtualizarFaltaTroco();
}

// The switch between paying and finishing. A sale of 100,00 with 60,00 paid shows "Falta: 40,00"
// and offers 40,00 in "Pagar"; with 120,00 paid it shows "Troco: 20,00" and hides the field; with
// exactly 100,00 the whole box goes. Call it after each change to the lines or the total.
void TFrmVendaPagamento::AtualizarFaltaTroco() {
  // The starting value for the states in which nothing is due; the missing amount replaces it in
  // the "Falta" case.
  edtValorFormaPgto->setText(QStringLiteral("0,00"));
  const TFaltaTroco f = pagamento_.FaltaTroco();
  QString estado;
  switch (f.Situacao) {
    case TSituacaoPagamento::Troco:
      rcFaltaSobra->show();
      txtFaltaSobra->setText(QStringLiteral("Troco:"));
      txtValorFaltaSobra->setText(Moeda(f.Valor));
      estado = QStringLiteral("troco");
      rcPagamento->show();
      rcValorFormaPgto->hide();
      rcDesconto->setEnabled(false);
      // Blocks the key as well as the box: the discount cannot change once the sale is covered, or
      // the paid amount would no longer match the total.
      ActMudarTipoDesconto->setData(1);
      ExibirAvisoPagamento(true);
      break;
    case TSituacaoPagamento::Falta:
      rcFaltaSobra->show();
      txtFaltaSobra->setText(QStringLiteral("Falta:"));
      txtValorFaltaSobra->setText(Moeda(f.Valor));
      estado = QStringLiteral("falta");
      rcPagamento->show();
      rcValorFormaPgto->show();
      rcDesconto->setEnabled(true);
      ActMudarTipoDesconto->setData(0);
      edtValorFormaPgto->setText(Moeda(f.Valor));
      ExibirAvisoPagamento(false);
      break;
    case TSituacaoPagamento::Pago:
      rcDesconto->setEnabled(false);
      ActMudarTipoDesconto->setData(1);
      rcFaltaSobra->hide();
      rcPagamento->hide();
      ExibirAvisoPagamento(true);
      break;
  }
  // The two texts take their colour from the box's state.
  if (!estado.isEmpty() && MudarEstilo(rcFaltaSobra, "estado", estado)) {
    Repolir(txtFaltaSobra);
    Repolir(txtValorFaltaSobra);
  }
  // The hint is one of the strip's items, so it must disappear as soon as there is a card.
  txtNenhumaLinha->setVisible(CardsLinhas().empty());
}

// Shows either the grid or the closing panel. While something is due, the two finish keys are
// blocked along with the hidden footer, because a shortcut works without its button being on
// screen.
void TFrmVendaPagamento::ExibirAvisoPagamento(bool pago) {
  lyOutrosValores->setEnabled(!pago);
  if (!pago) {
    lyAvisoFormasPgto->hide();
    lyRodape->hide();
    ActFinalizarVenda->setData(1);
    ActEmitirNfce->setData(1);
    lbFormasPgto->show();
    txtTituloPagamento->show();
    FocarValorFormaPgto();
    return;
  }
  lbFormasPgto->hide();
  txtTituloPagamento->hide();
  lyAvisoFormasPgto->show();
  bool pendente = false;
  try {
    pendente = !venda_.VendaIdpk.isEmpty() && TVenda::ExisteCobrancaPendenteVenda(ctx_, venda_.VendaIdpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExibirAvisoPagamento", kUnidadeFrmVendaPagamento);
    // When the check fails, the sale is treated as having a charge to take. The footer stays
    // hidden, so an unknown state does not offer the finish.
    pendente = true;
  }
  if (pendente) {
    svgAviso->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-aviso"), 72, QColor(0xFA, 0xAD, 0x14)));
    txtAvisoFormaPgto->setText(QStringLiteral("Quase lá!\r\nClique no botão \"COBRAR\"\r\nou exclua a cobrança para prosseguir."));
    lyRodape->hide();
  } else {
    svgAviso->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-sucesso"), 72, QColor(0x52, 0xC4, 0x1A)));
    txtAvisoFormaPgto->setText(QStringLiteral("Feito!\r\nTudo certo com a cobrança.\r\nAgora só finalizar!"));
    lyRodape->show();
    // A key follows its button: one hidden by permission, or disabled for lack of the NFC-e
    // module, leaves its shortcut blocked even on a paid sale.
    ActFinalizarVenda->setData(btnFinalizarVenda->isVisibleTo(lyRodape) ? 0 : 1);
    ActEmitirNfce->setData(btnEmitirNfce->isVisibleTo(lyRodape) && kv::shell::HabilitadoNaTela(btnEmitirNfce) ? 0 : 1);
  }
  // The "Pagar" field just hidden would hand the keyboard to the next Tab stop, a line's remove icon,
  // and the next Enter would delete that paid line: the keyboard goes to the finish instead.
  FocarFinalizacao();
}

void TFrmVendaPagamento::AtualizarBotaoAplicar() {
  // One button serves both groups, so it stays while either of them is pending.
  btnAplicarTotalizador->setVisible(DescontoPendente || OutrosValoresPendentes);
}

// Sizes each header button to its contents. With an icon of 32, a caption of 110, a shortcut of
// 30, the remove box of 44 and an arrow of 24, the customer button gets 240 plus 10 of slack. The
// labels are polished first so that the measure uses their styled fonts.
void TFrmVendaPagamento::AjustarLarguraCaixas() {
  const auto largura = [](const QLabel* r) { return r->fontMetrics().horizontalAdvance(r->text()); };
  for (QLabel* r : {txtCliente, txtAtalhoCliente, txtVendedor, txtAtalhoVendedor}) r->ensurePolished();
  // isHidden reports the box's own state, so the sum is right even while the screen itself is not
  // on display.
  const int apagar = rcApagarClienteVenda->isHidden() ? 0 : rcApagarClienteVenda->width();
  rcCliente->setFixedWidth(imgCliente->width() + largura(txtCliente) + largura(txtAtalhoCliente) + apagar +
                           imgSetaCliente->width() + 10);
  rcVendedor->setFixedWidth(imgVendedor->width() + largura(txtVendedor) + largura(txtAtalhoVendedor) +
                            imgSetaVendedor->width() + 5);
}

QString TFrmVendaPagamento::TextoCliente() const { return txtCliente->text() + txtAtalhoCliente->text(); }
QString TFrmVendaPagamento::TextoVendedor() const { return txtVendedor->text() + txtAtalhoVendedor->text(); }

// isVisibleTo makes the answer independent of the screen being on display, so the state can also
// be read beforehand.
QString TFrmVendaPagamento::TextoFaltaSobra() const { return rcFaltaSobra->isVisibleTo(this) ? txtFaltaSobra->text() : QString(); }
QString TFrmVendaPagamento::TextoValorFaltaSobra() const { return txtValorFaltaSobra->text(); }
QString TFrmVendaPagamento::TextoTotal() const { return txtValorTotal->text(); }
QString TFrmVendaPagamento::TextoTotalProdutos() const { return txtValorTotalProdutos->text(); }
QString TFrmVendaPagamento::TextoAviso() const {
  return lyAvisoFormasPgto->isVisibleTo(this) ? txtAvisoFormaPgto->text() : QString();
}

// ---------------------------------------------------------------------------------------------
// Payment forms and lines
// ---------------------------------------------------------------------------------------------

std::vector<TFrmCardFormaPagamento*> TFrmVendaPagamento::CardsFormas() const {
  // The grid is the one list of tiles, read in the order of its items. The result is a copy, so
  // callers may remove or delete tiles while walking it.
  std::vector<TFrmCardFormaPagamento*> r;
  for (int i = 0; i < FGrade->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardFormaPagamento*>(FGrade->itemAt(i)->widget())) r.push_back(c);
  return r;
}

TFrmCardFormaPagamento* TFrmVendaPagamento::CardForma(int classificacao) const {
  for (auto* c : CardsFormas())
    if (c->Forma.Classificacao == classificacao) return c;
  return nullptr;
}

std::vector<TFrmCardFormaPgtoVenda*> TFrmVendaPagamento::CardsLinhas() const {
  // Reads the cards from left to right out of the strip; the hint label and the stretch are
  // skipped by the cast.
  std::vector<TFrmCardFormaPgtoVenda*> r;
  for (int i = 0; i < FLinhas->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardFormaPgtoVenda*>(FLinhas->itemAt(i)->widget())) r.push_back(c);
  return r;
}

// Rebuilds the tiles from the current accounts and sale. Pointers to tiles do not survive this
// call, so code that may lead here must not keep one.
void TFrmVendaPagamento::ExibirFormasDePagamento() {
  // Cleared before the tiles are deleted, or the arrow keys would later reach a tile that no
  // longer exists.
  FCardFormaPgtoSelecionada = nullptr;
  for (auto* c : CardsFormas()) {
    FGrade->removeWidget(c);
    delete c;
  }
  try {
    pagamento_.Contas = ContasAtuais();
    int i = 0;
    for (const TFormaPagamento& f : pagamento_.ListarFormasPagamento()) {
      auto* card = new TFrmCardFormaPagamento(f, FGrade->parentWidget());
      if (f.Regra.AoAdicionar == TAcaoForma::CobrancaIntegrada && !CobrancaTefDisponivel(f.Classificacao) &&
          !CobrancaDaForma(f.Classificacao, pagamento_.Contas)) {
        // Neither the TEF terminal nor a registered overlay (PIX on screen, card machine) takes it.
        card->setEnabled(false);
        card->setToolTip(kSemCobrancaIntegrada);
      }
      // The tile is captured by its own callback, which lives and ends with it, so the pointer
      // cannot outlast the tile.
      card->AoClicar = [this, card] { SelecionarForma(card); };
      FGrade->addWidget(card, i / FColunas, i % FColunas);
      ++i;
    }
    // Forced, because the tiles are new even if the number of columns is the same: the stretches
    // and positions are set again.
    DisporFormas(true);
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível exibir as formas de pagamento corretamente!\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
          "erro", 5);
    ctx_.Registrar(e, "ExibirFormasDePagamento", kUnidadeFrmVendaPagamento);
  }
}

// Replaces all cards by the stored lines. If the load fails midway the error is logged and the
// cards already made stay; the state below is calculated in either case.
void TFrmVendaPagamento::PreencherFormasPagamentoVenda() {
  for (auto* c : CardsLinhas()) {
    FLinhas->removeWidget(c);
    delete c;
  }
  try {
    for (const TLinhaPagamento& l : pagamento_.CarregarLinhas()) AdicionarCard(l);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PreencherFormasPagamentoVenda", kUnidadeFrmVendaPagamento);
  }
  AtualizarFaltaTroco();
  RolarFim();
}

// Shows a stored line, reusing the reserve card when there is one. The signals are connected here
// and not when the card is made, so the reserve has none and each card gets them once.
void TFrmVendaPagamento::AdicionarCard(const TLinhaPagamento& linha) {
  TFrmCardFormaPgtoVenda* card = FCardReserva;
  // Given up before use, so that the preparation timed below makes a new one and never hands out
  // the same card twice.
  FCardReserva = nullptr;
  if (card) {
    card->Preencher(linha);
  } else {
    card = new TFrmCardFormaPgtoVenda(linha, FLinhas->parentWidget());
  }
  connect(card->svgRemover, &QToolButton::clicked, this, [this, card] { ExcluirFormaPagamento(card); });
  connect(card->btnCobrar, &QPushButton::clicked, this, [this, card] {
    // A line charged again goes where a new one would: with TEF and a card machine a card line asks
    // "TEF" or "POS" again, with the card machine active a PIX QR line "TELA" or "POS".
    GerarCobrancaAntecipada(card, card->Linha.Valor, true);
  });
  // Needed after the fill, which leaves the charge button disabled.
  PermitirCobrar(card);
  // count() - 1 is the position of the final stretch, so the new card goes after the other cards
  // and before it.
  FLinhas->insertWidget(FLinhas->count() - 1, card);
  card->show();
  // The next line's card is made once this one has been drawn.
  QTimer::singleShot(kReservaCardMs, this, [this] { PrepararCardReserva(); });
}

void TFrmVendaPagamento::PrepararCardReserva() {
  // Making a card and resolving the style sheet for its parts is about half of what adding a line
  // costs on screen; done ahead, the line's card only takes its texts.
  if (FCardReserva || !isVisible()) return;
  // The reserve is a hidden child of the strip but not an item of its layout; CardsLinhas
  // therefore does not count it as a payment.
  FCardReserva = new TFrmCardFormaPgtoVenda(FLinhas->parentWidget());
  FCardReserva->hide();
  FCardReserva->ensurePolished();
}

// Scrolls to the newest line so that the view starts on a whole card. Five cards of 200 with gaps
// of 8 take 1032; in a view of 500 the natural end is 532, which would cut a card. The first card
// at or beyond it starts at 624, so the strip is widened to 1124 and the scroll ends at 624.
void TFrmVendaPagamento::RolarFim() {
  QTimer::singleShot(0, this, [this] {
    // Scrolled to its end, the strip would cut the line at its left edge ("1,00" read as ",00"): the
    // strip gets room after its last line so that its end starts on a whole line.
    QWidget* faixa = hsScrollFormaPagamento->widget();
    const int visivel = hsScrollFormaPagamento->viewport()->width();
    // Taken from the layout's hint and not from the strip's width, which may already include the
    // extra room of an earlier call.
    const int fimNatural = FLinhas->sizeHint().width() - visivel;
    int inicio = 0;
    if (fimNatural > 0)
      for (auto* c : CardsLinhas())
        if (!c->isHidden() && c->x() >= fimNatural) {
          inicio = c->x();
          break;
        }
    const int minimo = inicio > fimNatural ? inicio + visivel : 0;
    // Compared first, because a new width changes the scroll range and the range signal calls this
    // routine again; once the value is stable the calls stop.
    if (faixa->minimumWidth() != minimo) faixa->setMinimumWidth(minimo);
    hsScrollFormaPagamento->horizontalScrollBar()->setValue(hsScrollFormaPagamento->horizontalScrollBar()->maximum());
  });
}

// Counts the columns that fit; the last tile needs no gap after it, hence the gap added to the
// width. 572 pixels give 576 / 144 = 4 columns and 500 give 504 / 144 = 3. The result stays
// between 1 and 4, and without "sempre" nothing moves unless it changes.
void TFrmVendaPagamento::DisporFormas(bool sempre) {
  const int largura = lbFormasPgto->viewport()->width();
  const int colunas =
      std::clamp((largura + kEspacoFormas) / (kLarguraForma + kEspacoFormas), 1, kColunasFormas);
  if (colunas == FColunas && !sempre) return;
  FColunas = colunas;
  // The list is taken before the removal, since it is read from the grid that is being emptied.
  const auto cards = CardsFormas();
  for (auto* c : cards) FGrade->removeWidget(c);
  // All four columns are set, not just those in use: a column left over from a wider layout would
  // otherwise keep its stretch and take room.
  for (int c = 0; c < kColunasFormas; ++c) FGrade->setColumnStretch(c, c < FColunas ? 1 : 0);
  for (size_t i = 0; i < cards.size(); ++i)
    FGrade->addWidget(cards[i], static_cast<int>(i) / FColunas, static_cast<int>(i) % FColunas);
}

int TFrmVendaPagamento::ColunasFormas() const { return FColunas; }

// Shares the body's width. A body of 992 leaves 978: the payment area keeps its 600 and the totals
// box gets 378. A body of 744 leaves 730: the box stops at 330 and the area shrinks to 400, whose
// 384 inside the margins hold two columns.
void TFrmVendaPagamento::AjustarLargurasCorpo() {
  const int livre = lyCorpo->width() - kEspacoCorpo;
  // A 1024 or 1366 window gives up the 760 totals box (the payment area's 600 and four columns kept); only
  // the side menu open at 1024 narrows the payment area too: a totals box below 330 would cut its amounts.
  const int pagamento = std::clamp(livre - kMinimoTotais, kLarguraForma + 2 * kMargemPagamento, kLarguraPagamento);
  const int totais = std::clamp(livre - pagamento, kMinimoTotais, kLarguraTotais);
  // Applied only on a change, so that a resize which alters nothing does not start another layout
  // pass.
  if (lyFormaPgto->minimumWidth() != pagamento) lyFormaPgto->setFixedWidth(pagamento);
  if (rcCorpoTotais->minimumWidth() != totais) rcCorpoTotais->setFixedWidth(totais);
}

// Moves the keyboard to the grid and marks the first enabled tile. With no enabled tile there is
// no new choice, and the arrows and Enter have nothing to act on.
void TFrmVendaPagamento::IrParaGrade() {
  lbFormasPgto->setFocus();
  const auto cards = CardsFormas();
  for (auto* c : cards) c->FormaPgtoSelecionada(false);
  for (auto* c : cards)
    if (c->isEnabled()) {
      FCardFormaPgtoSelecionada = c;
      c->FormaPgtoSelecionada(true);
      break;
    }
}

bool TFrmVendaPagamento::eventFilter(QObject* o, QEvent* e) {
  if (o == edtValorFormaPgto && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
    core::ExecutarComTag("edtValorFormaPgtoKeyDown", kUnidadeFrmVendaPagamento, [this] { IrParaGrade(); });
    // The event stops here; otherwise Tab would also move the focus on and take it away from the
    // grid.
    return true;
  }
  if (o == edtDescAcresc && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
    // Tab in the discount behaves as Enter does: it applies what is pending or goes on to "Pagar".
    DescontoEnter();
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // The click handlers: "Pagar" and the discount take the keyboard 10 ms later (the discount through
    // its 50 ms focus helper), the other values through their focus helpers at once; each selects its
    // text. With the on-screen keypad already open the tap only leaves the field.
    auto* janela = kv::shell::TFrmBackGround::Instance();
    const bool tecladoAberto = janela && janela->Teclado() && janela->Teclado()->Aberto();
    if (!tecladoAberto) {
      if (o == edtValorFormaPgto) FocarCampo(edtValorFormaPgto, 10);
      if (o == edtDescAcresc) QTimer::singleShot(10, this, [this] { FocarValorDesconto(); });
      if (o == edtValorFrete) FocarValorFrete();
      if (o == edtValorSeguro) FocarValorSeguro();
      if (o == edtValorOutrasDespesas) FocarValorOutras();
    }
  }
  // Called without force, so a resize that keeps the number of columns leaves the tiles where they
  // are.
  if (o == lbFormasPgto->viewport() && e->type() == QEvent::Resize) DisporFormas(false);
  if (o == lyCorpo && e->type() == QEvent::Resize) AjustarLargurasCorpo();
  if (o == FGrade->parentWidget() && e->type() == QEvent::MouseButtonRelease && !OverlayAberto()) {
    // childAt may return a label inside the tile, so the search climbs to the tile. It ends with
    // null when the click fell between tiles, and then nothing is said.
    QWidget* alvo = FGrade->parentWidget()->childAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    while (alvo && !qobject_cast<TFrmCardFormaPagamento*>(alvo)) alvo = alvo->parentWidget();
    if (alvo && !alvo->isEnabled() && !alvo->toolTip().isEmpty()) Aviso(alvo->toolTip(), "aviso", 4);
    return false;
  }
  // The grid shows the operator's choice on the chosen tile alone. Its scroll area would repaint itself
  // whole on taking and on losing the focus (for a focus frame the program's style does not draw):
  // with every tile and the panels under them, twice for each payment line added by keyboard.
  if (o == lbFormasPgto && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) return true;
  // Esc in the grid goes back to "Pagar": it is the grid's key there, not the screen's "Voltar".
  if (o == lbFormasPgto && e->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    // Accepting the override tells Qt that the focused widget wants this key: Esc then arrives as
    // an ordinary key press, handled below, and does not fire the shortcut for leaving the screen.
    e->accept();
    return true;
  }
  if (o == lbFormasPgto && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
    core::ExecutarComTag("lbFormasPgtoKeyDown", kUnidadeFrmVendaPagamento, [this] { FocarValorFormaPgto(); });
    return true;
  }
  if (o == lbFormasPgto && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const auto todos = CardsFormas();
    // The arrows move within this list, which skips disabled tiles, while rows and columns are
    // worked out from the grid positions it holds.
    std::vector<int> cards;  // positions in the grid of the tiles that may be chosen
    for (size_t i = 0; i < todos.size(); ++i)
      if (todos[i]->isEnabled()) cards.push_back(static_cast<int>(i));
    if (cards.empty()) return false;
    // With no chosen tile in the list the movement starts from the first enabled one.
    int atual = 0;
    for (size_t i = 0; i < cards.size(); ++i)
      if (todos[cards[i]] == FCardFormaPgtoSelecionada) atual = static_cast<int>(i);
    // Up and down go to the row above or below, to the enabled tile nearest the same column.
    const auto linhaVizinha = [&](int passo) {
      // Example with four columns and six enabled tiles: from position 3 (row 0, column 3) Down
      // looks at row 1, where position 4 is 3 columns away and position 5 is 2, wait for the
      // nearest, so it goes to 5.
      const int linha = cards[atual] / FColunas + passo, coluna = cards[atual] % FColunas;
      // If the neighbouring row has no enabled tile, the present tile is the answer and the choice
      // stays.
      int melhor = atual, distancia = INT_MAX;
      for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i] / FColunas == linha && std::abs(cards[i] % FColunas - coluna) < distancia) {
          distancia = std::abs(cards[i] % FColunas - coluna);
          melhor = static_cast<int>(i);
        }
      return melhor;
    };
    int novo = atual;
    switch (k->key()) {
      case Qt::Key_Left: novo = atual - 1; break;
      case Qt::Key_Right: novo = atual + 1; break;
      case Qt::Key_Up: novo = linhaVizinha(-1); break;
      case Qt::Key_Down: novo = linhaVizinha(1); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        core::ExecutarComTag("lbFormasPgtoKeyDown", kUnidadeFrmVendaPagamento, [this] {
          if (FCardFormaPgtoSelecionada) SelecionarForma(FCardFormaPgtoSelecionada);
        });
        return true;
      default: return false;
    }
    core::ExecutarComTag("lbFormasPgtoKeyUp", kUnidadeFrmVendaPagamento, [&] {
      // Clamped at both ends: Left on the first tile and Right on the last stay where they are
      // instead of wrapping round.
      novo = std::clamp(novo, 0, static_cast<int>(cards.size()) - 1);
      if (FCardFormaPgtoSelecionada) FCardFormaPgtoSelecionada->FormaPgtoSelecionada(false);
      FCardFormaPgtoSelecionada = todos[cards[novo]];
      FCardFormaPgtoSelecionada->FormaPgtoSelecionada(true);
      lbFormasPgto->ensureWidgetVisible(FCardFormaPgtoSelecionada);
    });
    return true;
  }
  return kv::shell::TFrmPai::eventFilter(o, e);
}

// Entry point of a choice, whether by tap or by Enter in the grid. Disabled tiles and choices made
// under an open overlay are dropped here, so the routines after it need not test for them.
void TFrmVendaPagamento::SelecionarForma(TFrmCardFormaPagamento* card) {
  if (!card || !card->isEnabled() || OverlayAberto()) return;
  // A tap on a tile takes the focus from "Pagar": when that replaced a refused amount (4,375) with
  // what is due, this same tap would pay an amount the operator never saw. It stops here instead; the
  // warning is on screen and the next choice pays the amount shown.
  if (FPagarSubstituido.isValid() && FPagarSubstituido.elapsed() < 1000) {
    // The mark is used up by this one tap, so an immediate second choice goes through.
    FPagarSubstituido.invalidate();
    FocarValorFormaPgto();
    return;
  }
  if (FCardFormaPgtoSelecionada && FCardFormaPgtoSelecionada != card) FCardFormaPgtoSelecionada->FormaPgtoSelecionada(false);
  FCardFormaPgtoSelecionada = card;
  AdicionarFormaPgtoVenda();
}

// Turns the chosen tile into a payment. The order matters: pending discount and extra values
// first, since they change what is due; then the form's warning, which ends the attempt; then the
// voucher, which has its own picker; and last the typed amount.
void TFrmVendaPagamento::AdicionarFormaPgtoVenda() {
  try {
    // A false answer also covers the supervisor's password still being asked for. The payment is
    // then not added, and the operator chooses the tile again afterwards.
    if ((DescontoPendente || OutrosValoresPendentes) && !btnAplicarTotalizadorClick()) return;
    if (!FCardFormaPgtoSelecionada) return;
    TFrmCardFormaPagamento* grade = FCardFormaPgtoSelecionada;
    grade->FormaPgtoSelecionada(false);
    // A copy and not a reference: the configuration opened below ends by rebuilding the grid,
    // which deletes the tile.
    const TFormaPagamento forma = grade->Forma;
    // A form with a warning is not added in this attempt, even when the operator configures the
    // missing account; the rebuilt tile can be chosen after that.
    if (!forma.Regra.Aviso.isEmpty()) {
      switch (forma.Regra.AoEscolherComAviso) {
        case TAcaoAviso::AvisoContaBancaria:
          Aviso(QStringLiteral("É necessário informar uma conta bancária para movimentação da forma de pagamento!"), "aviso", 5);
          break;
        case TAcaoAviso::EscolherPos: ConfigurarContaPadrao(QStringLiteral("pos")); break;
        case TAcaoAviso::EscolherContaCaixa: ConfigurarContaPadrao(QStringLiteral("caixa")); break;
        case TAcaoAviso::Nenhuma: break;
      }
      return;
    }
    // The voucher does not take its amount from "Pagar": the picker receives what is missing, and
    // the line is added when it closes.
    if (forma.Classificacao == 88) {
      core::ExecutarComTag("AdicionarFormaPgtoValeCreditoVenda", kUnidadeFrmVendaPagamento, [&] {
        if (pagamento_.Pago()) {
          Aviso(QStringLiteral("O valor a pagar ja foi pago"), "aviso", 3);
          return;
        }
        SelecionarValeCredito(forma);
      });
      return;
    }
    // The field's text through the program's one money reader: what it cannot read is said, not
    // guessed ("10,,5" is not taken as 10,50). An empty field is an amount of 0.
    const QString pagar = edtValorFormaPgto->text().trimmed();
    const kv::core::TValorDigitado lido =
        pagar.isEmpty() ? kv::core::TValorDigitado{true, 0, 0, {}} : kv::core::LerValorMonetario(pagar.toStdString());
    if (!lido.Valido) {
      Aviso(QString::fromStdString(lido.Mensagem), "aviso", 4);
      FocarValorFormaPgto();
      return;
    }
    GravarFormaPgtoVenda(forma, lido.Valor);
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível adicionar a forma de pagamento na venda\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "AdicionarFormaPgto", kUnidadeFrmVendaPagamento);
  }
}

// Stores the line first and shows it afterwards, so a refused line leaves no card. The follow-up
// action comes last, when card and totals are already up to date, because it may open an overlay
// on top of them.
void TFrmVendaPagamento::GravarFormaPgtoVenda(const TFormaPagamento& forma, double valor) {
  try {
    const TResultadoLinha r = pagamento_.AdicionarLinha(forma, valor);
    if (!r.Gravada) {
      // A refusal while something is still due returns the keyboard to the amount so that it can
      // be corrected; on a paid sale that field is hidden.
      if (!pagamento_.Pago()) FocarValorFormaPgto();
      return;
    }
    AdicionarCard(r.Linha);
    AtualizarFaltaTroco();
    RolarFim();
    // AdicionarCard has just placed this line before the stretch, so the last card is the one
    // added here.
    auto* card = CardsLinhas().back();
    switch (r.Acao) {
      case TAcaoForma::AbrirGaveta:
        if (amb_.AbrirGaveta) amb_.AbrirGaveta();
        break;
      // The applied amount is passed on and not the typed one, as the two can differ in what the
      // payment step returns.
      case TAcaoForma::DadosManuais: PerguntarDadosManuais(card, r.Aplicado); break;
      case TAcaoForma::CobrancaIntegrada: GerarCobrancaAntecipada(card, r.Aplicado, true); break;
      case TAcaoForma::Crediario: GerarCrediario(card); break;
      default: break;
    }
    // An action that opened an overlay keeps the keyboard; the overlay's own closing brings it
    // back.
    if (!OverlayAberto()) FocarValorFormaPgto();
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    Aviso(QStringLiteral("Não foi possível adicionar a forma de pagamento na venda\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "AdicionarFormaPgto", kUnidadeFrmVendaPagamento);
  }
}

// True when a device is assigned to the line's classification or a registered overlay serves it.
// Both GerarCobrancaAntecipada and PermitirCobrar ask here, so the button is enabled under the
// same condition under which the charge is accepted.
bool TFrmVendaPagamento::LinhaIntegrada(const TFrmCardFormaPgtoVenda* card) const {
  const int c = card->Linha.Classificacao;
  return DispositivoCobranca(c, pagamento_.Contas, CobrancaTefDisponivel(c)) != TDispositivoCobranca::Nenhum ||
         CobrancaDaForma(c, pagamento_.Contas) != nullptr;
}

// Starts the charge of a line, both when it is added and when "COBRAR" is pressed. Received lines,
// and calls made while another charge or connection test is under way, are ignored, so that two
// quick presses cannot open two charges. With "nova" the device is chosen again.
void TFrmVendaPagamento::GerarCobrancaAntecipada(TFrmCardFormaPgtoVenda* card, double aplicado, bool nova) {
  if (!card || card->Linha.Recebido || FCobrancaAberta || FCobrancaTef || FVerificandoInternet) return;
  AtualizarFaltaTroco();
  // The connection test takes time and the card can be removed meanwhile; the guarded pointer
  // turns null then and the charge is not started.
  QPointer<TFrmCardFormaPgtoVenda> alvo(card);
  const auto cobrar = [this, alvo, aplicado, nova] {
    kv::core::ExecutarComTag("GerarCobrancaAntecipada", kUnidadeFrmVendaPagamento, [&] {
      if (!alvo || alvo->Linha.Recebido) return;
      if (!LinhaIntegrada(alvo)) {
        Aviso(QStringLiteral("Forma de pagamento cadastrada sem integração!"), "aviso", 5);
        return;
      }
      if (nova)
        CobrarIntegrada(alvo, aplicado);
      else
        Cobrar(alvo);
    });
  };
  if (!amb_.TemInternet) {
    cobrar();
    return;
  }
  // The test waits for the network: on a worker, the screen's keys held meanwhile.
  FVerificandoInternet = true;
  DesabilitarAcoes();
  // Shared between the worker, which writes the answer, and the function that follows, which reads
  // it. Each holds a share, so it remains valid even if the screen is destroyed during the test.
  auto internet = std::make_shared<bool>(false);
  QPointer<TFrmVendaPagamento> self(this);
  kv::core::TMyThread::Anonymous([teste = amb_.TemInternet, internet] { *internet = teste(); },
                                 [self, internet, cobrar] {
                                   if (!self) return;
                                   // The flag and the actions are restored before the answer is
                                   // looked at, so that both outcomes leave the screen usable; the
                                   // charge then disables what it needs.
                                   self->FVerificandoInternet = false;
                                   self->HabilitarAcoes();
                                   if (!*internet) {
                                     self->Aviso(QStringLiteral("Não é possível gerar cobrança POS/PIX sem conexão com a "
                                                                "internet!"),
                                                 "aviso", 5);
                                     self->FocarValorFormaPgto();
                                     return;
                                   }
                                   cobrar();
                                 });
}

// Completes AjustarCard for a line with a charge still to take: the button is enabled if some
// integration serves it, and otherwise tells why it is not.
void TFrmVendaPagamento::PermitirCobrar(TFrmCardFormaPgtoVenda* card) {
  if (!card || card->Linha.Recebido || !card->Linha.TemCobranca()) return;
  const bool pode = LinhaIntegrada(card);
  card->btnCobrar->setEnabled(pode);
  card->btnCobrar->setToolTip(pode ? QString() : kSemCobrancaIntegrada);
}

// Asks a two-way question and returns 1 or 2 for the options; 0 means that no question could be
// put or that the screen was destroyed while it was open. Callers must also check their card,
// which may have gone in the meantime.
int TFrmVendaPagamento::Escolher(const char* texto, const char* opcao1, const char* opcao2) {
  const TEscolherOpcao& escolher = CobrancasIntegradas().Escolher;
  if (!escolher) return 0;
  DesabilitarAcoes();
  FPerguntaAberta = true;
  QPointer<TFrmVendaPagamento> self(this);
  const int r = escolher(this, QString::fromUtf8(texto), QString::fromUtf8(opcao1), QString::fromUtf8(opcao2));
  // Nothing of the object may be touched after this point if it is gone, which is why the flag is
  // cleared after the test.
  if (!self) return 0;
  FPerguntaAberta = false;
  HabilitarAcoes();
  return r;
}

void TFrmVendaPagamento::CobrarIntegrada(TFrmCardFormaPgtoVenda* card, double aplicado) {
  QPointer<TFrmCardFormaPgtoVenda> alvo(card);
  const int classificacao = card->Linha.Classificacao;
  // The device follows from the classification, the configured accounts and the presence of the
  // TEF terminal. A case with two possible devices asks the operator; one without a device falls
  // back on whatever overlay is registered for the form.
  switch (DispositivoCobranca(classificacao, pagamento_.Contas, CobrancaTefDisponivel(classificacao))) {
    case TDispositivoCobranca::Tef: CobrarTef(card, aplicado); return;
    case TDispositivoCobranca::Pos: Cobrar(card, &CobrancasIntegradas().Pos); return;
    case TDispositivoCobranca::Pix: Cobrar(card, &CobrancasIntegradas().Pix); return;
    case TDispositivoCobranca::PerguntarTefPos: {
      // "TEF" takes the terminal; any other outcome, also closing the dialog, the card machine.
      const int r = Escolher(kPerguntaTefPos, "TEF", "POS");
      // A question closed by the program's close (a stop signal) takes no device.
      if (!alvo || kv::core::TransferenciasEncerradas()) return;
      if (r == 1 && CobrancaTefDisponivel(classificacao))
        CobrarTef(alvo, aplicado);
      else
        Cobrar(alvo, &CobrancasIntegradas().Pos);
      return;
    }
    case TDispositivoCobranca::PerguntarTelaPos: {
      // "POS" takes the card machine; any other outcome, also closing the dialog, the screen.
      const int r = Escolher(kPerguntaTelaPos, "TELA", "POS");
      if (!alvo || kv::core::TransferenciasEncerradas()) return;
      Cobrar(alvo, r == 2 ? &CobrancasIntegradas().Pos : &CobrancasIntegradas().Pix);
      return;
    }
    case TDispositivoCobranca::Nenhum: Cobrar(card); return;
  }
}

// Opens a registered charge overlay for the line. Without a given service, or with an empty one,
// it looks up the one for the classification, and with none at all it returns without opening
// anything.
void TFrmVendaPagamento::Cobrar(TFrmCardFormaPgtoVenda* card, const TAbrirCobranca* abrir) {
  if (!card || card->Linha.Recebido || FCobrancaAberta) return;
  if (!abrir || !*abrir) abrir = CobrancaDaForma(card->Linha.Classificacao, pagamento_.Contas);
  if (!abrir) return;
  const TLinhaPagamento& l = card->Linha;
  TPedidoCobranca p;
  p.OrigemIdpk = venda_.VendaIdpk;
  p.FormaPgtoIdpk = l.FormaPgtoIdpk;
  p.VendaFormaPgtoIdpk = l.VendaFormaPgtoIdpk;
  p.ContaIdpk = l.ContaIdpk;
  p.PixIdpk = l.PixIdpk;
  p.Valor = l.Valor;
  p.Classificacao = l.Classificacao;
  // Set before the overlay opens and cleared in its callback. Meanwhile OverlayAberto is true,
  // which holds back keys, tile choices and further charges.
  FCobrancaAberta = true;
  QPointer<TFrmCardFormaPgtoVenda> alvo(card);
  const TCobrancasIntegradas& servicos = CobrancasIntegradas();
  const char* tag = abrir == &servicos.Pix ? "FecharFrameCobrancaPix"
                    : abrir == &servicos.Tef ? "FecharFrameCobrancaTef"
                                             : "FecharFrameCobrancaPos";
  (*abrir)(this, p, [this, alvo, tag](const TResultadoCobranca& r) {
    FCobrancaAberta = false;
    if (alvo) {
      kv::core::ExecutarComTag(tag, kUnidadeFrmVendaPagamento, [&] {
        // A paid charge stores its id as PIX or as card according to the result's type, not the
        // button pressed, and marks the line as received. An unpaid one leaves the line waiting
        // with "COBRAR".
        if (r.Paga) {
          (r.Tipo == QLatin1String("pix") ? alvo->Linha.PixIdpk : alvo->Linha.CartaoIdpk) = r.Idpk;
          alvo->Linha.Recebido = true;
        } else if (!r.PixIdpk.isEmpty()) {
          alvo->Linha.PixIdpk = r.PixIdpk;  // a later charge of the line looks at it first
        }
        alvo->AjustarCard();
        PermitirCobrar(alvo);
      });
      AtualizarFaltaTroco();
    }
    FocarValorFormaPgto();
  });
}

// The answer 1 opens the form for the transaction's data, and the actions stay off until that form
// closes. The answer 2 records the receipt at once; if recording fails, the line is removed again
// so that no card stands for a payment that was not stored.
void TFrmVendaPagamento::PerguntarDadosManuais(TFrmCardFormaPgtoVenda* card, double aplicado) {
  // A card or PIX line without integration: the operator either types the transaction's data
  // (taken on a terminal outside the program) or records the line as received as it is; closing
  // the question otherwise does nothing.
  QPointer<TFrmCardFormaPgtoVenda> alvo(card);
  QPointer<TFrmVendaPagamento> self(this);
  const TPerguntarSimNao& perguntar = CobrancasIntegradas().PerguntarSimNao;
  if (!perguntar) return;
  DesabilitarAcoes();
  FPerguntaAberta = true;
  perguntar(this, QStringLiteral("Deseja informar os dados da transação manualmente?"), [this, self, alvo, aplicado](int r) {
    if (!self) return;
    FPerguntaAberta = false;
    if (r == 1 && alvo) {
      InformarDadosManuais(alvo, aplicado);
      return;
    }
    HabilitarAcoes();
    if (r != 2 || !alvo) return;
    try {
      pagamento_.ReceberSemIntegracao(alvo->Linha, aplicado);
    } catch (const std::exception& e) {
      Aviso(QStringLiteral("Não foi possível adicionar a forma de pagamento na venda\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
            "erro", 5);
      ctx_.Registrar(e, "AdicionarFormaPgtoVenda/BD", kUnidadeFrmVendaPagamento);
      ExcluirFormaPagamento(alvo);
      return;
    }
    FocarValorFormaPgto();
  });
}

void TFrmVendaPagamento::InformarDadosManuais(TFrmCardFormaPgtoVenda* card, double aplicado) {
  if (FCobrancaDadosManual) FCobrancaDadosManual->deleteLater();
  // This pointer is shared with the instalment plan and tells the closing routine which line the
  // overlay was for. It must be cleared on closing, before another overlay uses it.
  FCardFormaPgtoAdicionadaVenda = card;
  FCobrancaDadosManual = new TFrmCobrancaDadosManual(ctx_, amb_.AtalhosGerais, this);
  FCobrancaDadosManual->EnviarCobranca = amb_.EnviarCobranca;
  FCobrancaDadosManual->ServidorOnline = amb_.ServidorOnline;
  FCobrancaDadosManual->OnClose = [this](TFrmCobrancaPai*) { FecharFCobrancaDadosManual(); };
  const TLinhaPagamento& l = card->Linha;
  FCobrancaDadosManual->InformarDadosCobrancaManual(l.ContaIdpk, QStringLiteral("venda"), venda_.VendaIdpk,
                                                    l.FormaPgtoIdpk, l.VendaFormaPgtoIdpk, QString(), QString(),
                                                    l.Classificacao, 1, aplicado);
}

// Ends the manual entry. A paid result goes into the line as PIX or card; abandoned data removes
// the line. Clean-up comes after the try, so that a failure inside still releases the overlay and
// gives the keys back.
void TFrmVendaPagamento::FecharFCobrancaDadosManual() {
  try {
    if (FCobrancaDadosManual && FCardFormaPgtoAdicionadaVenda) {
      TFrmCardFormaPgtoVenda* card = FCardFormaPgtoAdicionadaVenda;
      if (FCobrancaDadosManual->CobrancaPaga()) {
        (FCobrancaDadosManual->TipoCobranca() == QLatin1String("pix") ? card->Linha.PixIdpk : card->Linha.CartaoIdpk) =
            FCobrancaDadosManual->CobrancaPagaIdpk();
        card->Linha.Recebido = true;
        card->AjustarCard();
      } else {
        // Data abandoned: the line does not stay on the sale.
        ExcluirFormaPagamento(card);
      }
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFCobrancaDadosManual", kUnidadeFrmVendaPagamento);
  }
  FCardFormaPgtoAdicionadaVenda = nullptr;
  HabilitarAcoes();
  // deleteLater because this runs inside the overlay's own OnClose call: deleting it at once would
  // destroy the object whose code is still running.
  if (FCobrancaDadosManual) FCobrancaDadosManual->deleteLater();
  FCobrancaDadosManual = nullptr;
  AtualizarFaltaTroco();
  FocarValorFormaPgto();
}

// Holds the one function that opens the terminal's screen, shared by the whole program. It is
// empty until some module assigns it, and CobrancaTefDisponivel reads that as no terminal.
TAbrirCobrancaTef& CobrancaTefPagamento() {
  static TAbrirCobrancaTef f;
  return f;
}

// All three are needed: a classification from this list, the "usa_tef" setting and a registered
// terminal function. CobrarTef calls that function without testing it, so this answer must be true
// beforehand.
bool TFrmVendaPagamento::CobrancaTefDisponivel(int classificacao) const {
  const bool cartao = classificacao == 3 || classificacao == 4 || classificacao == 10 || classificacao == 7;
  return cartao && pagamento_.Contas.UsaTef && static_cast<bool>(CobrancaTefPagamento());
}

// Charges the line on the terminal. The returned widget is kept in FCobrancaTef, whose being
// non-null marks the charge as open; the callback releases it before anything else, so that the
// focus and key gates open again.
void TFrmVendaPagamento::CobrarTef(TFrmCardFormaPgtoVenda* card, double aplicado) {
  QPointer<TFrmCardFormaPgtoVenda> alvo(card);
  DesabilitarAcoes();
  FCobrancaTef = CobrancaTefPagamento()(
      this, card->Linha, venda_.VendaIdpk, aplicado,
      [this, alvo](bool paga, const QString& idpk, const QString& tipo, const QString& conta) {
        if (FCobrancaTef) FCobrancaTef->deleteLater();
        FCobrancaTef = nullptr;
        if (alvo) {
          // Not charged: the line stays with its "COBRAR", as any other integrated line does.
          kv::core::ExecutarComTag("FecharFrameCobrancaTef", kUnidadeFrmVendaPagamento, [&] {
            if (paga) {
              (tipo == QLatin1String("pix") ? alvo->Linha.PixIdpk : alvo->Linha.CartaoIdpk) = idpk;
              // The terminal may report another account than the one planned for the line; an
              // empty answer keeps the planned one.
              if (!conta.isEmpty()) alvo->Linha.ContaIdpk = conta;
              alvo->Linha.Recebido = true;
            }
            alvo->AjustarCard();
            PermitirCobrar(alvo);
          });
        }
        HabilitarAcoes();
        AtualizarFaltaTroco();
        FocarValorFormaPgto();
      });
  if (!FCobrancaTef) {
    // The terminal's screen could not open: the line waits with its "COBRAR".
    HabilitarAcoes();
    FocarValorFormaPgto();
  }
}

// Removes the stored line first and the card only if that succeeded, so a refused removal leaves
// the card on the strip and the total unchanged.
void TFrmVendaPagamento::ExcluirFormaPagamento(TFrmCardFormaPgtoVenda* card) {
  if (!card) return;
  try {
    if (!pagamento_.ExcluirLinha(card->Linha)) return;
    FLinhas->removeWidget(card);
    // Deferred because this is usually called from the click of the card's own remove icon. The
    // card is hidden and detached at once, so that it is gone from the screen before it is really
    // destroyed.
    card->deleteLater();
    card->hide();
    card->setParent(nullptr);
    AtualizarFaltaTroco();
    FocarValorFormaPgto();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExcluirFormaPagamento", kUnidadeFrmVendaPagamento);
  }
}

QWidget* TFrmVendaPagamento::PrimeiroCampo() {
  if (edtValorFormaPgto->isVisible() && edtValorFormaPgto->isEnabled()) return edtValorFormaPgto;
  return AlvoFinalizacao();
}

// The short wait lets the layout and the closing overlay settle before the focus moves. The
// conditions are tested when the time is up, so a call made just before an overlay opens does not
// steal its keyboard.
void TFrmVendaPagamento::FocarValorFormaPgto() {
  QTimer::singleShot(50, this, [this] {
    if (OverlayAberto()) return;
    if (edtValorFormaPgto->isVisible()) {
      edtValorFormaPgto->setFocus();
      edtValorFormaPgto->selectAll();
    } else {
      FocarFinalizacao();
    }
  });
}

// Prefers the plain finish and then the NFC-e one, each if visible, enabled and not blocked
// through its key's data. With neither, the screen itself takes the keyboard, which keeps Enter
// away from the buttons of the lines.
QWidget* TFrmVendaPagamento::AlvoFinalizacao() {
  if (lyRodape->isVisibleTo(this)) {
    if (btnFinalizarVenda->isVisibleTo(lyRodape) && btnFinalizarVenda->isEnabled() && ActFinalizarVenda->data().toInt() != 1)
      return btnFinalizarVenda;
    if (btnEmitirNfce->isVisibleTo(lyRodape) && btnEmitirNfce->isEnabled() && ActEmitirNfce->data().toInt() != 1)
      return btnEmitirNfce;
  }
  return this;
}

void TFrmVendaPagamento::FocarFinalizacao() {
  // The payment is checked again here because callers use this as a fallback when "Pagar" is not
  // visible, which does not by itself mean that the sale is covered.
  if (!isVisible() || OverlayAberto() || !pagamento_.Pago()) return;
  QWidget* alvo = AlvoFinalizacao();
  if (QApplication::focusWidget() != alvo) alvo->setFocus(Qt::OtherFocusReason);
}

void TFrmVendaPagamento::FocarValorDesconto() { FocarCampo(edtDescAcresc, 50); }
void TFrmVendaPagamento::FocarValorFrete() { FocarCampo(edtValorFrete, 50); }
void TFrmVendaPagamento::FocarValorSeguro() { FocarCampo(edtValorSeguro, 50); }
void TFrmVendaPagamento::FocarValorOutras() { FocarCampo(edtValorOutrasDespesas, 50); }

// Delayed focus with the whole text selected, so that typing replaces the value. Field and
// overlays are tested when the time is up; a field disabled or hidden by then is left alone.
void TFrmVendaPagamento::FocarCampo(QLineEdit* campo, int ms) {
  QPointer<QLineEdit> alvo(campo);
  QTimer::singleShot(ms, this, [this, alvo] {
    if (!alvo || OverlayAberto()) return;
    if (alvo->isEnabled() && alvo->isVisible()) {
      alvo->setFocus();
      alvo->selectAll();
    }
  });
}

void TFrmVendaPagamento::DescontoEnter() {
  if (btnAplicarTotalizador->isVisible())
    btnAplicarTotalizadorClick();
  else
    FocarValorFormaPgto();
}

// ---------------------------------------------------------------------------------------------
// Totaliser
// ---------------------------------------------------------------------------------------------

bool TFrmVendaPagamento::btnAplicarTotalizadorClick() {
  // Applies the pending discount and then the pending extra values. True means that nothing is
  // left pending, and the callers pay or finish on that alone; a refused value, a missing sale and
  // a password still being asked for all give false.
  try {
    if (DescontoPendente) {
      // An empty answer means accepted. A refusal keeps the typed text and its pending mark, so
      // the operator can correct it in place.
      const QString recusa = pagamento_.ValidarDesconto(edtDescAcresc->text(), FPercentual);
      if (!recusa.isEmpty()) {
        if (recusa == QLatin1String("Valor inválido!"))
          ctx_.Notificador->ExibirMensagemAviso(recusa, QStringLiteral("erro"), QStringLiteral("TopEsquerda"), 3);
        else
          Aviso(recusa, "aviso", 3);
        FocarValorDesconto();
        return false;
      }
      const double valor = LerNumeroBr(edtDescAcresc->text()).value_or(0);
      // The password is asked for when one is configured, the setting demands it for discounts and
      // the value is not zero; taking a discount away needs none.
      if (!ctx_.GetValueByProperty(QStringLiteral("senha_supervisor")).isEmpty() &&
          ctx_.GetValueByProperty(QStringLiteral("desconto_venda")) == QLatin1String("S") && valor != 0) {
        DesabilitarAcoes();
        SolicitarSenhaSupervisor(
            ctx_,
            [this](bool certo) {
              HabilitarAcoes();
              if (certo)
                AplicarDescontoConfirmado();
              else
                FocarValorDesconto();  // the discount typed stays pending
            },
            QStringLiteral("APLICAR DESCONTO NA VENDA"), this);
        // The password screen answers later, through its callback, so for the caller nothing has
        // been applied yet.
        return false;
      }
      AplicarDescontoConfirmado();
      // A successful application clears this mark through AtualizarTotais and
      // ExibirDescontoEmVigor; still set, it means that the discount was not applied.
      if (DescontoPendente) return false;
    }
    if (OutrosValoresPendentes) {
      int campo = -1;
      if (!pagamento_.AplicarOutrosValores(edtValorFrete->text(), edtValorSeguro->text(), edtValorOutrasDespesas->text(),
                                           &campo)) {
        QLineEdit* campos[3] = {edtValorFrete, edtValorSeguro, edtValorOutrasDespesas};
        // The index returned points to the refused field, in the order freight, insurance, other
        // expenses; -1 means that no single field is to blame.
        if (campo >= 0) campos[campo]->setFocus();
        return false;
      }
      OutrosValoresPendentes = false;
      AtualizandoOutrosValores = true;
      // The fields are filled again from the sale, so that they show the values as stored and
      // formatted and not as typed.
      edtValorFrete->setText(Moeda(venda_.ValorTotalFrete));
      edtValorSeguro->setText(Moeda(venda_.ValorTotalSeguro));
      edtValorOutrasDespesas->setText(Moeda(venda_.ValorTotalOutrasDespesas));
      AtualizandoOutrosValores = false;
      AtualizarTotais();
    }
    AtualizarBotaoAplicar();
    FocarValorFormaPgto();
    return true;
  } catch (const EVendaNaoEncontrada&) {
    AtualizandoOutrosValores = false;
    VendaSumiu();
  }
  return false;
}

// Stores the discount once it needs no further consent, called directly or from the password's
// callback. Extra values still pending are then applied by a call back into
// btnAplicarTotalizadorClick, which skips the discount because its mark is already clear.
void TFrmVendaPagamento::AplicarDescontoConfirmado() {
  try {
    if (!pagamento_.AplicarDesconto(edtDescAcresc->text(), FPercentual)) return;
    AtualizarTotais();
    if (OutrosValoresPendentes) btnAplicarTotalizadorClick();
    else FocarValorFormaPgto();
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  }
}

// Shows the stored discount in the unit selected at the moment: 10,00 off a sale of 200,00 reads
// 10,00 in "R$" and 5,00 in "%", as far as DescontoPercentual reports it.
void TFrmVendaPagamento::ExibirDescontoEmVigor() {
  if (venda_.ValorTotalDescontoReais == 0)
    edtDescAcresc->setText(QStringLiteral("0,00"));
  else
    edtDescAcresc->setText(Moeda(FPercentual ? pagamento_.DescontoPercentual() : venda_.ValorTotalDescontoReais));
  DescontoPendente = false;
  AtualizarBotaoAplicar();
}

// Changes the unit and keeps the typed number: 10 meaning R$ 10,00 becomes 10 percent. As the same
// digits now mean another discount, it is marked as pending and takes effect when applied.
void TFrmVendaPagamento::MudarTipoDesconto() {
  if (!rcDesconto->isEnabled()) return;
  FPercentual = !FPercentual;
  lyTipoDesconto->setText(ComAtalho(FPercentual ? QStringLiteral("%") : QStringLiteral("R$"), amb_.Atalhos.AtalhoMudarTipoDesconto));
  DescontoPendente = true;
  AtualizarBotaoAplicar();
  FocarValorDesconto();
}

// ---------------------------------------------------------------------------------------------
// Ways out
// ---------------------------------------------------------------------------------------------

void TFrmVendaPagamento::btnFinalizarVendaClick() {
  // A second press within the 100 ms window is ignored, so that a double tap does not open the
  // finishing screen twice.
  if (!kv::shell::ComponentClick(btnFinalizarVenda, 100)) return;
  try {
    if ((DescontoPendente || OutrosValoresPendentes) && !btnAplicarTotalizadorClick()) return;
    // The last check before leaving; a false answer keeps the operator here. The sale is not
    // closed in this method: the screen opened next does that.
    if (!pagamento_.PrepararFinalizacao()) return;
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || !j->Route()) return;
    j->Route()->Open("ROUTE/VENDAFINALIZADA",
                     kv::shell::TRouteParams::New(kv::shell::Json{
                         {"modo", FModo.toStdString()}, {"acao", "finalizar_venda"}, {"tipo", "venda"}}));
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "btnFinalizarVendaTap", kUnidadeFrmVendaPagamento);
  }
}

// Issues the NFC-e and opens the finished-sale screen if one was issued. The checks run in order:
// module present, pending values applied, customer data for a sale with freight, certificate and
// code, charges taken, total covered. Each one ends the attempt with its notice.
void TFrmVendaPagamento::btnEmitirNfceClick() {
  if (!kv::shell::ComponentClick(btnEmitirNfce, 100)) return;
  const auto& nfce = EmissaoNfcePagamento();
  if (!kv::shell::HabilitadoNaTela(btnEmitirNfce) || !nfce.EmitirNfce) {
    Aviso(kSemNfce, "aviso", 4);
    return;
  }
  // The emission is still running or the configuration is still open; a second start would work on
  // the same sale at the same time.
  if (FEmitindoNfce) return;
  try {
    if ((DescontoPendente || OutrosValoresPendentes) && !btnAplicarTotalizadorClick()) return;
    if (venda_.VendaIdpk.trimmed().isEmpty()) {
      Aviso(QStringLiteral("Venda sem idpk, contate o suporte!"), "erro", 4);
      return;
    }
    try {
      auto q = ctx_.Ler("select ven_total_frete, ven_cliente_nome, ven_cliente_documento, ven_cliente_cep, "
                        "ven_cliente_logradouro, ven_cliente_bairro, ven_cliente_cidade, ven_cliente_uf from venda "
                        "where ven_idpk = :id",
                        {{"id", IdOuNulo(venda_.VendaIdpk)}});
      if (q->IsEmpty()) {
        Aviso(QStringLiteral("Venda não encontrada, contate o suporte!"), "erro", 4);
        return;
      }
      if (q->FieldByName("ven_total_frete").AsFloat() > 0) {
        // With freight the seven customer fields must all hold something besides blanks; the first
        // empty one ends the attempt.
        for (const char* c : {"ven_cliente_nome", "ven_cliente_documento", "ven_cliente_cep", "ven_cliente_logradouro",
                              "ven_cliente_bairro", "ven_cliente_cidade", "ven_cliente_uf"})
          if (Texto(*q, c).trimmed().isEmpty()) {
            Aviso(QStringLiteral("Para emitir a NFC-e com frete, é necessário informar um cliente com documento e "
                                 "endereço preenchidos."),
                  "aviso", 5);
            return;
          }
      }
    } catch (const std::exception& e) {
      // If the customer data cannot be read the emission stops, without a notice, since the
      // condition could not be verified.
      ctx_.Registrar(e, "btnEmitirNfceClick/ValidarClienteFrete", kUnidadeFrmVendaPagamento);
      return;
    }
    // Both amounts are rounded to cents before they are compared below. As doubles, 0.1 + 0.2
    // gives 0.30000000000000004, which would count as more than a payment of 0.3 and refuse a sale
    // that is fully paid.
    venda_.ValorTotalVenda = Arredondar2(venda_.ValorTotalVenda);
    venda_.ValorTotalPago = Arredondar2(venda_.ValorTotalPago);
    kv::core::TConfiguracoes cfg;
    bool parar = false;
    // A failure of the fiscal set-up step is logged and the checks below still run.
    const bool configurado = core::ExecutarComTag("btnEmitirNfceTap/CertificadoDigital", kUnidadeFrmVendaPagamento, [&] {
      cfg = amb_.Configuracoes ? amb_.Configuracoes() : kv::core::TConfiguracoes{};
      if (cfg.CertificadoDigitalPreenchido && cfg.CertificadoCscPreenchido) return;
      parar = true;
      const kv::core::TPermissoesUsuario perm = amb_.Permissoes ? amb_.Permissoes() : kv::core::TPermissoesUsuario{};
      if (perm.Configuracao == kv::core::tpBloqueado) {
        Aviso(QStringLiteral("Você não tem permissão para configurar o certificado digital e código CSC pelo PDV!\r\n\r\n"
                             "Solicite a um administrador configurar no Korvessa Web."),
              "aviso", 5);
        return;
      }
      if (!nfce.ConfigurarCertificadoCsc) return;
      DesabilitarAcoes();
      // The same flag covers the configuration and the emission itself, so neither can be started
      // while the other is open.
      FEmitindoNfce = true;
      QPointer<TFrmVendaPagamento> self(this);
      nfce.ConfigurarCertificadoCsc([self] {
        if (!self) return;
        // Released before the configuration is read again, so that the operator has the screen
        // back whatever was entered there.
        self->FEmitindoNfce = false;
        self->HabilitarAcoes();
        if (EmissaoNfcePagamento().PreencherDadosNfce) EmissaoNfcePagamento().PreencherDadosNfce();
        const kv::core::TConfiguracoes c = self->amb_.Configuracoes ? self->amb_.Configuracoes() : kv::core::TConfiguracoes{};
        // Configured, the warning goes; the emission waits for the operator's next tap.
        if (c.CertificadoDigitalPreenchido && c.CertificadoDigitalAtivo && c.CertificadoCscPreenchido) self->imgAviso->hide();
      });
    });
    if (!configurado) {
      // The step failed halfway: the actions it took from the operator come back and the checks go on.
      parar = false;
      // The callback that would normally give the keys back may never come after a failure
      // halfway, so they are restored here.
      if (FEmitindoNfce) {
        FEmitindoNfce = false;
        HabilitarAcoes();
      }
    }
    if (parar) return;
    if (!cfg.CertificadoDigitalAtivo) {
      Aviso(QStringLiteral("Não é possivel emitir a NFC-e sem o certificado digital ativo!"), "aviso", 3);
      return;
    }
    // A failure of this check is logged and the routine goes on: the paid-in-full check below still
    // stands between an unpaid sale and its NFC-e.
    bool pendente = false;
    core::ExecutarComTag("btnEmitirNfceTap/VerificaExistePagamentoAntecipadoNaoPago", kUnidadeFrmVendaPagamento,
                         [&] { pendente = TVenda::ExisteCobrancaPendenteVenda(ctx_, venda_.VendaIdpk); });
    if (pendente) {
      Aviso(QStringLiteral("Não é possivel finalizar a venda sem ter recebido o pagamento!"), "aviso", 3);
      return;
    }
    // A total of zero is refused as well as one not covered; a payment above the total passes, as
    // change is allowed.
    if (!(venda_.ValorTotalVenda > 0 && venda_.ValorTotalVenda <= venda_.ValorTotalPago)) {
      Aviso(QStringLiteral("Não é possivel finalizar a venda sem ter todo o valor pago"), "aviso", 3);
      return;
    }
    try {
      venda_.VerificarInserirCobrancasNaoIntegradas();
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "btnEmitirNfceClick\\VerificarInserirCobrancasNaoIntegradas", kUnidadeFrmVendaPagamento);
    }
    AtualizarTotais();
    // Rows an earlier, failed or abandoned, issue left for this sale are used again.
    auto n = ctx_.Ler("select nof_idpk from nfce where nof_origem = 1 and (nof_origem_id = :id or origem_idempotente = :chave) "
                      "order by nof_idpk",
                      {{"id", db::Value(venda_.VendaIdpk)}, {"chave", db::Value(venda_.IdEmpotente)}});
    // With several rows left the lowest id is taken, by the order of the query; an empty id asks
    // for a new one.
    const QString nfceIdpk = n->IsEmpty() ? QString() : Texto(*n, "nof_idpk");
    DesabilitarAcoes();
    FEmitindoNfce = true;
    QPointer<TFrmVendaPagamento> self(this);
    nfce.EmitirNfce(venda_.VendaIdpk, nfceIdpk, [self](const QString& emitida) {
      if (!self) return;
      self->FEmitindoNfce = false;
      // Stored even when empty, so that a failed emission does not leave the id of an earlier note
      // on the sale.
      self->venda_.NfceIdpk = emitida;
      const kv::core::TConfiguracoes c = self->amb_.Configuracoes ? self->amb_.Configuracoes() : kv::core::TConfiguracoes{};
      if (!c.CertificadoCscPreenchido) {
        self->imgAviso->setToolTip(QStringLiteral("Código CSC não informado, ou informado incorretamente.\r\n"
                                                  "Clique para informar, ou acesse o KorvessaWeb para informar, "
                                                  "após sincronize o Korvessa."));
        self->imgAviso->show();
      }
      self->HabilitarAcoes();
      // An empty id means that no note came out: the operator stays here with the keys on and can
      // try again or finish without it.
      if (emitida.isEmpty()) return;
      auto* j = kv::shell::TFrmBackGround::Instance();
      if (!j || !j->Route()) return;
      // The finished-sale screen closes the sale by its closing mode: it takes no parameters.
      j->Route()->Open("ROUTE/VENDAFINALIZADA", kv::shell::TRouteParams::New(kv::shell::Json::object()));
    });
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    // The emission may have thrown after taking the keys and before its callback could run, so
    // both are restored here.
    FEmitindoNfce = false;
    HabilitarAcoes();
    ctx_.Registrar(e, "btnEmitirNfceTap", kUnidadeFrmVendaPagamento);
  }
}

// Returns to the sale with its lines kept. The three marks on the shared sale object are read
// again first, because the lines may have changed here and the guards on the customer depend on
// them; a failed read is logged and the operator stays.
void TFrmVendaPagamento::btnVoltarClick() {
  if (!kv::shell::ComponentClick(btnVoltar, 100)) return;
  try {
    if (!venda_.VendaIdpk.isEmpty()) {
      venda_.ExistePagamentoAntecipado = TVenda::ExisteCobrancaRecebidaVenda(ctx_, venda_.VendaIdpk);
      venda_.ExisteCrediario = TVenda::ExisteParcelasVenda(ctx_, venda_.VendaIdpk);
      venda_.ExisteValeCredito = TVenda::ExisteValeCreditoVenda(ctx_, venda_.VendaIdpk);
    }
    FAcao = QStringLiteral("voltando_forma_pgto");
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || !j->Route()) return;
    j->Route()->Back("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{
                                           {"modo", FModo.toStdString()},
                                           {"acao", "voltando_forma_pgto"},
                                           {"alterou_desconto", pagamento_.AlterouDesconto}}));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "btnVoltarTap", kUnidadeFrmVendaPagamento);
  }
}

// The common way out when the stored sale no longer exists. It goes back with "venda_finalizada",
// not with the action of an ordinary return, because there is no sale left to go on editing.
void TFrmVendaPagamento::VendaSumiu() {
  Aviso(TextoVendaNaoEncontrada(), "aviso", 5);
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  j->Route()->Back("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
}

void TFrmVendaPagamento::rcClienteClick() {
  if (!kv::shell::ComponentClick(rcCliente, 100)) return;
  core::ExecutarComTag("rcClienteTap", kUnidadeFrmVendaPagamento, [this] { AbrirClienteVenda(); });
}

// Refuses a change of customer that could upset what is already paid: a voucher on the sale blocks
// it outright, and a price table blocks it together with an advance payment or an instalment plan,
// since new prices would no longer match those amounts.
void TFrmVendaPagamento::AbrirClienteVenda() {
  if (!kv::shell::HabilitadoNaTela(rcCliente)) return;
  if (venda_.ExisteValeCredito) {
    Aviso(QStringLiteral("Não é possível inserir/alterar o cliente da venda, existe vale-crédito gerado na venda!\r\n\r\n"
                         "Remova o vale-crédito primeiro."),
          "aviso", 5);
    return;
  }
  // Read again at this point because lines may have been added or removed since the mark was last
  // set.
  venda_.ExisteCrediario = TVenda::ExisteParcelasVenda(ctx_, venda_.VendaIdpk);
  if (!venda_.TabelaPrecoIdpk.isEmpty() && (venda_.ExistePagamentoAntecipado || venda_.ExisteCrediario)) {
    Aviso(venda_.ExistePagamentoAntecipado
              ? QStringLiteral("Existem pagamento antecipado e tabela de preço informada!\r\n\r\nNão é possível informar ou "
                               "alterar cliente!")
              : QStringLiteral("Existem crediário e tabela de preço informada!\r\n\r\nNão é possível informar ou alterar "
                               "cliente!"),
          "aviso", 5);
    return;
  }
  if (auto* j = kv::shell::TFrmBackGround::Instance())
    j->Route()->Open("ROUTE/CLIENTEBUSCA", kv::shell::TRouteParams::New(kv::shell::Json{
                                               {"modo", "edicao"}, {"acao", "cliente_final_venda"}, {"quem_chamou", "venda_pagamento"}}));
}

// The hint and the icon come from the same answer: an empty text means that nothing is wrong and
// hides the icon. It also stays hidden when the NFC-e button cannot be used, as the warning
// concerns that button alone.
void TFrmVendaPagamento::AtualizarAvisoCertificado() {
  const kv::core::TConfiguracoes c = amb_.Configuracoes ? amb_.Configuracoes() : kv::core::TConfiguracoes{};
  const QString dica = AvisoCertificadoCsc(c.CertificadoDigitalPreenchido, c.CertificadoDigitalAtivo, c.CertificadoCscPreenchido);
  imgAviso->setToolTip(dica);
  imgAviso->setVisible(!dica.isEmpty() && btnEmitirNfce->isVisibleTo(lyRodape) && kv::shell::HabilitadoNaTela(btnEmitirNfce));
}

void TFrmVendaPagamento::rcApagarClienteVendaClick() {
  // The flag drops a second tap for the next 100 ms, also when the first one ended in a refusal,
  // so the same notice is not shown twice.
  if (!rcApagarClienteVenda->isVisible() || FRemovendoCliente) return;
  FRemovendoCliente = true;
  QTimer::singleShot(100, this, [this] { FRemovendoCliente = false; });
  try {
    if (venda_.ExisteValeCredito) {
      Aviso(QStringLiteral("Não é possível remover o cliente da venda, existe vale-crédito informado na venda!"), "aviso", 5);
      return;
    }
    venda_.ExisteCrediario = TVenda::ExisteParcelasVenda(ctx_, venda_.VendaIdpk);
    // An advance payment blocks the removal in any case; a plan does so here when the price table
    // came from the customer, and in the check that follows for all other plans.
    if (venda_.ExistePagamentoAntecipado ||
        (venda_.ExisteCrediario && !venda_.TabelaPrecoIdpk.isEmpty() && venda_.TabelaPrecoCliente)) {
      Aviso(QStringLiteral("Não é possível excluir o cliente! \r\n\r\nEle possuí uma tabela de preço vinculada a venda, e a "
                           "venda tem recebimento antecipado, não será possível atualizar os valores!"),
            "aviso", 8);
      return;
    }
    if (venda_.ExisteCrediario) {
      Aviso(QStringLiteral("Não é possível remover o cliente da venda, existe crediário gerado na venda!\r\nÉ permitido "
                           "apenas alterar o cliente!"),
            "aviso", 5);
      return;
    }
    // Cleared beforehand, so that a true value after the removal can come only from this removal
    // and not from an earlier change of prices.
    venda_.AtualizarTelaVenda = false;
    venda_.RemoverClienteVenda();
    // The tiles are listed again for a sale without a customer before the prices are looked at.
    ExibirFormasDePagamento();
    if (venda_.AtualizarTelaVenda) {
      Aviso(QStringLiteral("Tabela de preço atualizada!\r\n\r\nOs produtos podem ter alterado o preço!"), "aviso", 5);
      // With new prices the amounts on this screen are no longer good, so the operator goes back
      // to the sale as FrameEnter also does.
      btnVoltarClick();
      return;
    }
    AtualizarCabecalho();
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    // Logged only: the customer stays on the header, so the operator sees that nothing changed.
    ctx_.Registrar(e, "rcApagarClienteVendaTap", kUnidadeFrmVendaPagamento);
  }
}

// The present seller goes along in the parameters, so that the selection screen knows the sale and
// its current choice.
void TFrmVendaPagamento::rcVendedorClick() {
  if (!rcVendedor->isEnabled() || !kv::shell::ComponentClick(rcVendedor, 100)) return;
  if (auto* j = kv::shell::TFrmBackGround::Instance())
    j->Route()->Open("ROUTE/VENDEDORSELECIONAR",
                     kv::shell::TRouteParams::New(kv::shell::Json{{"modo", "edicao"},
                                                                  {"acao", "vendedor_alteracao_final_venda"},
                                                                  {"ven_idpk", venda_.VendaIdpk.toStdString()},
                                                                  {"ven_vendedor_idpk", venda_.VendedorIdpk.toStdString()},
                                                                  {"ven_vendedor_nome", venda_.VendedorNome.toStdString()}}));
}

// ---------------------------------------------------------------------------------------------
// Overlays
// ---------------------------------------------------------------------------------------------

void TFrmVendaPagamento::GerarCrediario(TFrmCardFormaPgtoVenda* card) {
  if (!card) return;
  // A plan screen that failed to open would leave the actions off with nothing on top, so a false
  // answer from the tagged execution gives them back and forgets the line.
  if (!kv::core::ExecutarComTag("GerarCrediario", kUnidadeFrmVendaPagamento, [&] { AbrirCrediario(card); })) {
    FCardFormaPgtoAdicionadaVenda = nullptr;
    HabilitarAcoes();
  }
}

void TFrmVendaPagamento::AbrirCrediario(TFrmCardFormaPgtoVenda* card) {
  DesabilitarAcoes();
  if (FParcelasGerar) FParcelasGerar->deleteLater();
  // Kept for both ends of the plan: cancelling removes this line from the sale, and closing
  // updates or removes its card.
  FCardFormaPgtoAdicionadaVenda = card;
  FParcelasGerar = new TFrmVendaParcelasGerar(ctx_, venda_, amb_.AtalhosGerais, amb_.Atalhos, this);
  FParcelasGerar->AoFechar = [this] { FecharFrameGerarCrediario(); };
  // The plan calls this before it closes on a cancel. True lets it close; the line is removed from
  // the sale here, while its card waits for FecharFrameGerarCrediario.
  FParcelasGerar->CancelarLinha = [this]() -> bool {
    // Cancelling the plan drops its line; a failed drop keeps the plan open.
    if (!FCardFormaPgtoAdicionadaVenda) return true;
    return pagamento_.ExcluirLinha(FCardFormaPgtoAdicionadaVenda->Linha);
  };
  FParcelasGerar->ClienteDisponivel = RotaDisponivel("ROUTE/CLIENTEBUSCA");
  // Called last, when the callbacks and the customer availability are in place, because from here
  // on the plan may use them.
  FParcelasGerar->GerarParcelas(card->Linha.VendaFormaPgtoIdpk, card->Linha.Classificacao, card->Linha.Valor);
}

// Ends the plan: with instalments made, the card shows their number; otherwise the card is taken
// off without another removal of the stored line. The clean-up below runs in both cases and after
// a failure.
void TFrmVendaPagamento::FecharFrameGerarCrediario() {
  try {
    if (FParcelasGerar && FCardFormaPgtoAdicionadaVenda) {
      TFrmCardFormaPgtoVenda* card = FCardFormaPgtoAdicionadaVenda;
      if (FParcelasGerar->ParcelasGeradas) {
        card->Linha.Parcelas = FParcelasGerar->QtdeParcelas;
        card->AjustarCard();
      } else {
        // The plan's cancel dropped the line already.
        FLinhas->removeWidget(card);
        card->hide();
        card->deleteLater();
      }
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFrameGerarCrediario", kUnidadeFrmVendaPagamento);
  }
  FCardFormaPgtoAdicionadaVenda = nullptr;
  HabilitarAcoes();
  if (FParcelasGerar) FParcelasGerar->deleteLater();
  FParcelasGerar = nullptr;
  AtualizarFaltaTroco();
  // The customer can be set from within the plan, so the tiles are listed again and not just the
  // totals.
  ExibirFormasDePagamento();
  FocarValorFormaPgto();
}

// Opens the voucher picker with the missing amount as its limit to work from. The keys go off
// first and come back in FecharFSelecaoValeCredito, or below if the opening fails.
void TFrmVendaPagamento::SelecionarValeCredito(const TFormaPagamento& forma) {
  DesabilitarAcoes();
  const bool ok = core::ExecutarComTag("SelecionarValeCredito", kUnidadeFrmVendaPagamento, [&] {
    if (FSelecionarValeCredito) FSelecionarValeCredito->deleteLater();
    FSelecionarValeCredito = nullptr;
    const kv::core::TPermissoesUsuario perm = amb_.Permissoes ? amb_.Permissoes() : kv::core::TPermissoesUsuario{};
    FSelecionarValeCredito = new TFrmValeCreditoSelecionar(ctx_, venda_, amb_.AtalhosGerais, this);
    // A partial permission restricts the picker to the user's own vouchers; a blocked one is
    // handled earlier, through the permissions given to the payment step.
    FSelecionarValeCredito->SomenteDoUsuario(perm.ValeCredito == kv::core::tpParcial);
    FSelecionarValeCredito->Forma = forma;
    FSelecionarValeCredito->AoFechar = [this] { FecharFSelecaoValeCredito(); };
    FSelecionarValeCredito->SelecionarValeCredito(pagamento_.Falta());
  });
  if (ok) return;
  // A picker that failed to open would leave every key of the screen off with nothing on it.
  if (FSelecionarValeCredito) FSelecionarValeCredito->deleteLater();
  FSelecionarValeCredito = nullptr;
  HabilitarAcoes();
}

// Adds the chosen voucher as a line. Closing without a choice, or a line that was not stored, adds
// no card; the overlay is released, the keys return and the missing amount is recalculated in each
// case.
void TFrmVendaPagamento::FecharFSelecaoValeCredito() {
  try {
    if (FSelecionarValeCredito && FSelecionarValeCredito->ValeEscolhido()) {
      const TResultadoLinha r = pagamento_.AdicionarVale(FSelecionarValeCredito->Forma, FSelecionarValeCredito->ValeIdpk(),
                                                         FSelecionarValeCredito->ValorEscolhido());
      if (r.Gravada) {
        AdicionarCard(r.Linha);
        RolarFim();
      }
    }
  } catch (const EVendaNaoEncontrada&) {
    VendaSumiu();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFrameSelecaoValeCredito", kUnidadeFrmVendaPagamento);
  }
  HabilitarAcoes();
  if (FSelecionarValeCredito) FSelecionarValeCredito->deleteLater();
  FSelecionarValeCredito = nullptr;
  AtualizarFaltaTroco();
  FocarValorFormaPgto();
}

// Lets the operator choose the missing default account, "pos" or "caixa", without leaving the
// payment. The hooks are assigned before SelecionarContaPadrao opens the choice, since the overlay
// works through them.
void TFrmVendaPagamento::ConfigurarContaPadrao(const QString& tipo) {
  DesabilitarAcoes();
  if (FConfiguraContaPadrao) FConfiguraContaPadrao->deleteLater();
  FConfiguraContaPadrao = new TFrmContaPadraoConfigurar(ctx_, amb_.AtalhosGerais, this);
  FConfiguraContaPadrao->PreencherMaquininha = amb_.PreencherMaquininha;
  FConfiguraContaPadrao->AutenticarMaquininha = amb_.AutenticarMaquininha;
  FConfiguraContaPadrao->LimparMaquininha = amb_.LimparMaquininha;
  FConfiguraContaPadrao->RecarregarConfiguracoes = amb_.RecarregarConfiguracoes;
  FConfiguraContaPadrao->AoFechar = [this] { FecharFrameContaPadrao(); };
  FConfiguraContaPadrao->SelecionarContaPadrao(tipo);
}

void TFrmVendaPagamento::FecharFrameContaPadrao() {
  HabilitarAcoes();
  if (FConfiguraContaPadrao) FConfiguraContaPadrao->deleteLater();
  FConfiguraContaPadrao = nullptr;
  // The configuration is reloaded before the tiles are listed, because ContasAtuais reads it: in
  // the other order the tile would keep its warning although the account had just been chosen.
  if (amb_.RecarregarConfiguracoes) amb_.RecarregarConfiguracoes();
  ExibirFormasDePagamento();
  FocarValorFormaPgto();
}

}  // namespace kv::sale
