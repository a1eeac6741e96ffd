/*
 * Builds the controls and the look that the cash screens share. TEdtMoeda filters typed keys,
 * reformats its text on leaving and hands taps to the main window's keypad, whose result goes
 * through the same money reader before it is kept. The free functions make labels, buttons and
 * card lists and give them object names, which the rules of EstiloCaixa select on. PintarTag and
 * Colorir set a style on the single label instead, with colours converted by CorCss.
 */
#include "cash/screens/widgets_caixa.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/caixa_tela.h"
#include "cash/funcoes_caixa.h"
#include "core/valor_monetario.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/teclado.h"

namespace kv::cash {

TEdtMoeda::TEdtMoeda(QWidget* parent, const QString& titulo) : QLineEdit(parent), Titulo(titulo) {
  setObjectName(QStringLiteral("edtMoedaCaixa"));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setText(QStringLiteral("0,00"));
  setMinimumHeight(44);
}

// Reads the amount from the text at each call, so there is no stored value to keep in step. With
// PermitirNegativo the signed reader is used, and text it refuses counts as 0.
double TEdtMoeda::Valor() const {
  if (PermitirNegativo) {
    const core::TValorDigitado lido = core::LerValorMonetario(text().trimmed().toStdString(), true);
    return lido.Valido ? lido.Valor : 0;
  }
  return LerMoeda(text());
}

// Sets the text directly, without the key filter, which is how a negative amount can enter a field
// where the minus key is refused.
void TEdtMoeda::DefinirValor(double v) { setText(FormatarMoeda(v)); }

// Enter goes to AoEnter and stops here. Any other key is either an editing key, passed on as it
// is, or a character that must leave a valid amount behind. Refused keys are accepted as events so
// that they do not travel on to the parent widget.
void TEdtMoeda::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (k == Qt::Key_Return || k == Qt::Key_Enter) {
    if (AoEnter) AoEnter();
    e->accept();
    return;
  }
  const QString t = e->text();
  // Keys without text, such as Shift alone or the function keys, and Ctrl combinations count as
  // editing, so navigation and shortcuts keep working.
  const bool edicao = k == Qt::Key_Backspace || k == Qt::Key_Delete || k == Qt::Key_Left || k == Qt::Key_Right ||
                      k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                      k == Qt::Key_Escape || t.isEmpty() || (e->modifiers() & Qt::ControlModifier);
  if (!edicao) {
    // isDigit() is also true for digits of other scripts, so the test against 127 narrows the
    // input to ASCII 0-9 and the comma.
    if (t.size() != 1 || !(t[0].isDigit() || t[0] == u',') || t[0].unicode() > 127) {
      e->accept();
      return;
    }
    // What the field would hold after the key; the thousands points it shows itself are ignored.
    QString depois = text();
    // The key is tried on a copy. With "1.234,5" and the cursor at the end, typing 6 gives
    // "1.234,56", checked as "1234,56"; with the whole text selected the same key gives just "6".
    // Ignoring the selection would refuse keys in a field that already has two decimals.
    if (hasSelectedText())
      depois.replace(selectionStart(), selectedText().size(), t);
    else
      depois.insert(cursorPosition(), t);
    depois.remove(u'.');
    if (!TextoMoedaValido(depois)) {
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TEdtMoeda::focusOutEvent(QFocusEvent* e) {
  // Reformats before the base class handles the loss of focus, so whatever reacts to the end of
  // editing finds the final text.
  setText(FormatarMoeda(Valor()));
  QLineEdit::focusOutEvent(e);
}

void TEdtMoeda::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  // QLineEdit places the cursor on a press and drops the selection, so the selection is made 10 ms
  // later, after the press has been handled. Passing this as the context cancels the call if the
  // field is destroyed in the meantime.
  QTimer::singleShot(10, this, [this] {
    setFocus();
    selectAll();
  });
}

void TEdtMoeda::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  // The keypad opens on the release, after the base class has finished the click, and just for
  // events that PedidoDeTeclado accepts.
  if (shell::TTeclado::PedidoDeTeclado(e)) AbrirTeclado();
}

void TEdtMoeda::AbrirTeclado() {
  auto* janela = shell::TFrmBackGround::Instance();
  // A field that is disabled, read-only or hidden must not be changed through the keypad, and
  // without a main window there is no keypad to open.
  if (!janela || !isEnabled() || isReadOnly() || !isVisible()) return;
  // The callback runs when the keypad is done, by which time the field or the window may be gone.
  // QPointer becomes null in that case, where a plain pointer would dangle.
  QPointer<TEdtMoeda> self(this);
  QPointer<shell::TFrmBackGround> tela(janela);
  // Taken before the keypad can write into the field; this is the text put back if the amount is
  // refused.
  const QString antes = text();
  janela->KeyboardOpen(this, shell::TTecTypeFormat::ttFloat, Titulo, nullptr, [self, tela, antes] {
    if (!self) return;
    // The keypad keeps every key typed; an amount the money reader refuses (a third decimal, past the
    // largest amount) is said and the field keeps what it held, instead of becoming 0,00 unseen.
    const core::TValorDigitado lido = core::LerValorMonetario(self->text().trimmed().toStdString(), self->PermitirNegativo);
    if (!lido.Valido) {
      if (tela) tela->ExibirMensagemAviso(QString::fromStdString(lido.Mensagem), QStringLiteral("aviso"),
                                          QStringLiteral("TopCentro"), 4);
      self->setText(antes);
    }
    // Both outcomes end here: an accepted amount is formatted, and after a refusal the restored
    // text is, so the field is left formatted, focused and fully selected either way.
    self->setText(FormatarMoeda(self->Valor()));
    self->setFocus();
    self->selectAll();
  });
}

QLabel* Rotulo(const QString& texto, const char* objeto, QWidget* parent) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QString::fromLatin1(objeto));
  return l;
}

QLabel* RotuloIcone(const QString& icone, const QColor& cor, const QString& dica, QWidget* parent) {
  auto* l = new QLabel(parent);
  // The pixmap is rendered for the screen's pixel ratio to stay sharp. The ratio comes from the
  // parent, or is 1.0 when there is none.
  l->setPixmap(shell::IconePixmap(icone, 22, cor, parent ? parent->devicePixelRatioF() : 1.0));
  l->setToolTip(dica);
  l->setFixedSize(26, 26);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

QPushButton* BotaoIcone(const QString& icone, const QColor& cor, const QString& dica, int tamanho, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QStringLiteral("btnIconeCaixa"));
  b->setIcon(shell::Icone(icone, cor));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(dica);
  b->setFixedSize(tamanho, tamanho);
  b->setCursor(Qt::PointingHandCursor);
  // Without focus, pressing the button does not take the keyboard from the field being edited, so
  // that field's focusOutEvent does not run.
  b->setFocusPolicy(Qt::NoFocus);
  // Half the side as radius makes the hover background a circle: a size of 44 gives a radius of
  // 22.
  b->setStyleSheet(QStringLiteral("QPushButton{min-height:%1px;padding:0;border:none;border-radius:%2px;background:transparent;}"
                                  "QPushButton:hover{background:#F3F4F6;}")
                       .arg(tamanho)
                       .arg(tamanho / 2));
  return b;
}

namespace {

// A button that has the keyboard shows a frame on its outer edge, inside its border box and outside
// its padding: the frame never covers the text, and the button keeps its size whatever its state.
class TBotaoCaixa : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter sp(this);
    QStyleOptionButton o;
    initStyleOption(&o);
    // The style's own focus rectangle hugs the text and crossed its last letter: the frame below is
    // the one focus mark.
    o.state &= ~QStyle::State_HasFocus;
    sp.drawControl(QStyle::CE_PushButton, o);
    // A widget accepts one active painter at a time, so the style painter has to end before the
    // one for the frame begins.
    sp.end();
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x03, 0x69, 0xA1), 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide is centred on its path and reaches 1 pixel to each side. Moving the rectangle
    // in by 1 keeps the whole stroke inside the widget, where it is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
};

}  // namespace

QPushButton* Botao(const QString& texto, const char* objeto, QWidget* parent) {
  auto* b = new TBotaoCaixa(texto, parent);
  b->setObjectName(QString::fromLatin1(objeto));
  // The look goes by this property too: screens rename their buttons after making them.
  b->setProperty("estilo", QString::fromLatin1(objeto));
  b->setCursor(Qt::PointingHandCursor);
  // Reached by Tab, pressed by Space or Enter; a tap leaves the keyboard where it was.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// Text that is not 9 characters long, such as "#RRGGBB" or a colour name, is returned unchanged.
// "#80FF0000" becomes "rgba(255,0,0,0.50)": the alpha byte 0x80 is 128, and 128 / 255 with two
// decimals is 0.50.
QString CorCss(const QString& argb) {
  // #AARRGGBB as CSS rgba().
  if (argb.size() != 9) return argb;
  bool ok = false;
  const uint v = argb.mid(1).toUInt(&ok, 16);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg((v >> 16) & 0xFF)
      .arg((v >> 8) & 0xFF)
      .arg(v & 0xFF)
      .arg(((v >> 24) & 0xFF) / 255.0, 0, 'f', 2);
}

void PintarTag(QLabel* tag, int status) {
  const TEstiloStatusCaixa e = EstiloStatusCaixa(status);
  tag->setText(e.Texto);
  tag->setAlignment(Qt::AlignCenter);
  tag->setFixedHeight(28);
  tag->setStyleSheet(QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:6px;"
                                    "padding:2px 10px;font-weight:bold;font-size:9.5pt;")
                         .arg(CorCss(e.Cor), CorCss(e.Fundo), CorCss(e.Borda)));
}

// Replaces the label's whole own style sheet, so recolouring a bold label without negrito also
// removes the bold.
void Colorir(QLabel* l, const QString& argb, bool negrito) {
  l->setStyleSheet(QStringLiteral("color:%1;%2").arg(CorCss(argb), negrito ? QStringLiteral("font-weight:bold;") : QString()));
}

// Built once and shared by reference. The rules match object names, so renaming a widget changes
// or removes its look. The destaque rule matches a dynamic property, and Qt needs the widget
// repolished when that property changes after styling.
const QString& EstiloCaixa() {
  static const QString s = QStringLiteral(R"(
#rcFundoMargemCaixa, #rcFundoFechamento { background: #FFFFFF; border-radius: 12px; }
#tituloCaixa { font-size: 16pt; font-weight: bold; }
#subtituloCaixa { font-size: 10pt; color: #6B7280; }
#secaoCaixa { font-size: 12pt; font-weight: bold; color: #0369A1; }
#rotuloCaixa { font-size: 9.5pt; font-weight: bold; color: #6B7280; }
#valorCaixa { font-size: 11pt; font-weight: bold; }
#edtMoedaCaixa, #edtTextoCaixa, #edtBuscaCaixa {
  font-size: 13pt; border: 1px solid #D1D5DB; border-radius: 8px; padding: 0 10px; min-height: 44px; background: #FFFFFF;
}
#edtMoedaCaixa:focus, #edtTextoCaixa:focus, #edtBuscaCaixa:focus { border: 2px solid #00ACFA; }
#edtMoedaCaixa:disabled { background: #F3F4F6; color: #6B7280; }
#edtMoedaCaixa[destaque="true"] { color: #22C55E; font-weight: bold; font-size: 15pt; }
#btnConfirmarCaixa { background: #00ACFA; color: #FFFFFF; border: none; font-weight: bold; padding: 0 24px; }
#btnConfirmarCaixa:hover { background: #0095D9; }
#btnConfirmarCaixa:disabled, #btnVerdeCaixa:disabled, #btnVermelhoCaixa:disabled { background: #D1D5DB; color: #FFFFFF; }
#btnVerdeCaixa { background: #22C55E; color: #FFFFFF; border: none; font-weight: bold; padding: 0 18px; }
#btnVerdeCaixa:hover { background: #16A34A; }
#btnVermelhoCaixa { background: #EF4444; color: #FFFFFF; border: none; font-weight: bold; padding: 0 18px; }
#btnVermelhoCaixa:hover { background: #DC2626; }
#btnBrancoCaixa { background: #FFFFFF; color: #374151; border: 1px solid #D1D5DB; font-weight: bold; padding: 0 18px; }
#btnBrancoCaixa:hover { border-color: #00ACFA; color: #00ACFA; }
#btnBrancoCaixa:disabled { color: #9CA3AF; border-color: #E5E7EB; }
#btnOpcaoCaixa { background: #FFFFFF; color: #374151; border: 2px solid #E5E7EB; border-radius: 10px; font-weight: bold; }
#btnOpcaoCaixa:checked { border-color: #00ACFA; color: #00ACFA; background: #F0F9FF; }
#btnOpcaoCaixa:disabled { color: #9CA3AF; }
#btnOpcaoCaixa:focus { text-decoration: underline; }
#btnAbaCaixa { background: #FFFFFF; color: #000000; border: 2px solid #FFFFFF; border-radius: 8px; font-weight: bold; }
#btnAbaCaixa:hover { color: #00ACFA; }
#btnAbaCaixa:checked { color: #00ACFA; border-color: #00ACFA; }
#btnBrancoCaixa:focus { border-color: #00ACFA; color: #00ACFA; }
#btnAbaCaixa:focus { background: #E0F2FE; }
#cartaoTotal { background: #F8FAFC; border: 1px solid #E5E7EB; border-radius: 10px; }
#cartaoTotal QLabel { background: transparent; }
#tituloTotal { font-size: 10pt; font-weight: bold; color: #374151; }
#notaTotal { font-size: 8.5pt; color: #6B7280; }
#valorTotal { font-size: 15pt; font-weight: bold; }
#grupoCaixa { background: #F8FAFC; border: 1px solid #E5E7EB; border-radius: 10px; }
#grupoCaixa QLabel { background: transparent; }
#avisoCego { background: #FEF3C7; color: #92400E; border-radius: 8px; padding: 2px 10px; font-size: 10pt; font-weight: bold; }
#avisoImpressao { background: #FFFBEB; border: 1px solid #FDE68A; border-radius: 10px; }
#avisoImpressao QLabel { background: transparent; color: #92400E; }
#bannerSinc { background: #FEF2F2; border: 1px solid #FCA5A5; border-radius: 8px; color: #B91C1C; padding: 6px 10px; font-weight: bold; }
#cabecalhoLista { background: #F8FAFC; border-bottom: 1px solid #E5E7EB; }
#cabecalhoLista QLabel { font-size: 9.5pt; font-weight: bold; color: #6B7280; background: transparent; }
#cardLancamento, #cardCaixa { background: #FFFFFF; border: none; border-bottom: 1px solid #E5E7EB; }
#cardLancamento:hover, #cardCaixa:hover { background: #F0F2F4; }
#cardLancamento QLabel, #cardCaixa QLabel { background: transparent; }
#listaCaixa { background: #FFFFFF; border: 1px solid #E5E7EB; border-radius: 10px; }
#vazioLista { font-size: 14pt; color: #9CA3AF; }
#painelDetalhes { background: #FFFFFF; }
#lyCaixaInfo { background: #F8FAFC; border: 1px solid #E5E7EB; border-radius: 10px; }
#lyCaixaInfo QLabel { background: transparent; }
)");
  return s;
}

// The pointers returned are not owned by the struct; the widgets belong to their Qt parents and
// die with them.
TListaCartoesCaixa CriarListaCartoes(QWidget* pai, QVBoxLayout* destino, const char* nomeConteudo, const QString& vazio) {
  TListaCartoesCaixa l;
  l.rolagem = new QScrollArea(pai);
  l.rolagem->setWidgetResizable(true);
  l.rolagem->setFrameShape(QFrame::NoFrame);
  auto* conteudo = new QWidget;
  conteudo->setObjectName(QString::fromLatin1(nomeConteudo));
  // The rule names the content widget so that the white background does not pass down to the cards
  // inside it.
  conteudo->setStyleSheet(QStringLiteral("#%1{background:#FFFFFF;}").arg(QString::fromLatin1(nomeConteudo)));
  l.layout = new QVBoxLayout(conteudo);
  l.layout->setContentsMargins(0, 0, 0, 0);
  l.layout->setSpacing(0);
  // The stretch takes the spare height and keeps the cards at the top, so new cards have to be
  // inserted before it, not appended.
  l.layout->addStretch(1);
  // The scroll area takes ownership of the content here, which is why it was created without a
  // parent.
  l.rolagem->setWidget(conteudo);
  destino->addWidget(l.rolagem, 1);
  l.aviso = new QWidget(pai);
  auto* vz = new QVBoxLayout(l.aviso);
  vz->setAlignment(Qt::AlignCenter);
  auto* ops = Rotulo(QStringLiteral("Ops,"), "tituloCaixa", l.aviso);
  auto* nada = Rotulo(vazio, "vazioLista", l.aviso);
  ops->setAlignment(Qt::AlignCenter);
  nada->setAlignment(Qt::AlignCenter);
  vz->addWidget(ops);
  vz->addWidget(nada);
  // List and notice sit in the same layout with the same stretch, so a screen shows one and hides
  // the other to swap them in place.
  l.aviso->hide();
  destino->addWidget(l.aviso, 1);
  return l;
}

}  // namespace kv::cash
