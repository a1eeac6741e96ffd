/*
 * Asks one question with one text field and passes the typed text to a callback. ShowMessageValor
 * stores the callbacks in file-level variables, creates the prompt on the first showing and
 * refills the same widget later. The buttons, Enter in the field and the hooks inherited from the
 * overlay end in btnConfirmarClick or btnCancelarClick, which run the stored callback and then
 * hide the prompt.
 */
#include "sale/screens/frm_mensagem_valor.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"

namespace kv::sale {

namespace {
// A QPointer turns null when the widget is destroyed, for example together with its parent, so the
// next showing builds a new prompt instead of touching a dead one.
QPointer<TFrmMensagemValor> gPrompt;
// Both callbacks stay stored after the prompt closes, with all they captured, until the next
// showing replaces them; the visibility checks in the click methods keep them from running again
// meanwhile.
std::function<void(const QString&)> gConfirmar;
std::function<void()> gCancelar;
}  // namespace

TFrmMensagemValor::TFrmMensagemValor(QWidget* anchor) : TSobreposicaoVenda(anchor, 430) {
  setObjectName(QStringLiteral("FrmMensagemValor"));
  // The white panel with a soft shadow; its header, 50 high with a line below, holds the information icon.
  auto* sombra = new QGraphicsDropShadowEffect(Cartao());
  sombra->setBlurRadius(30);
  sombra->setOffset(0, 6);
  sombra->setColor(QColor(0, 0, 0, 90));
  Cartao()->setGraphicsEffect(sombra);
  Corpo()->setContentsMargins(24, 0, 24, 20);
  auto* rcCabecalho = new QFrame(Cartao());
  rcCabecalho->setObjectName(QStringLiteral("rcCabecalhoValor"));
  rcCabecalho->setFixedHeight(50);
  auto* cab = new QHBoxLayout(rcCabecalho);
  cab->setContentsMargins(0, 0, 0, 0);
  auto* icone = new QLabel(rcCabecalho);
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("informacao"), 32, kv::shell::kCorDestaque));
  cab->addWidget(icone, 0, Qt::AlignLeft | Qt::AlignVCenter);
  cab->addStretch();
  Corpo()->addWidget(rcCabecalho);
  txtMensagem = new QLabel(Cartao());
  txtMensagem->setObjectName(QStringLiteral("tituloSobreposicao"));
  txtMensagem->setWordWrap(true);
  Corpo()->addWidget(txtMensagem);
  edtValor = new QLineEdit(Cartao());
  edtValor->setObjectName(QStringLiteral("edtValorGrande"));
  edtValor->setMinimumHeight(52);
  Corpo()->addWidget(edtValor);
  btnConfirmar = BotaoVenda(QStringLiteral("Confirmar (Enter)"), QStringLiteral("btnPrimario"), Cartao());
  btnCancelar = BotaoVenda(QStringLiteral("Cancelar (Esc)"), QStringLiteral("btnCancelar"), Cartao());
  auto* rodape = new QHBoxLayout;
  rodape->addWidget(btnConfirmar);
  rodape->addWidget(btnCancelar);
  Corpo()->addLayout(rodape);
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(edtValor, &QLineEdit::returnPressed, this, [this] { btnConfirmarClick(); });
  AoConfirmar = [this] { btnConfirmarClick(); };
  AoCancelar = [this] { btnCancelarClick(); };
  edtValor->installEventFilter(this);
}

bool TFrmMensagemValor::eventFilter(QObject* o, QEvent* e) {
  // Numbers only: a typed character other than a digit or the comma is dropped; what the field
  // already holds (an amount with its thousands point) stays editable.
  if (o == edtValor && ApenasNumeros && e->type() == QEvent::KeyPress) {
    const auto* ke = static_cast<QKeyEvent*>(e);
    const QString t = ke->text();
    // Keys without printable text (arrows, Backspace, Enter) and Ctrl combinations pass on to the
    // field. Of the rest, "7" and "," get through, while ".", "-" and letters are swallowed.
    if (!t.isEmpty() && t.at(0).unicode() >= 0x20 && !(ke->modifiers() & Qt::ControlModifier)) {
      const QChar c = t.at(0);
      if (!(c.unicode() >= '0' && c.unicode() <= '9') && c != QLatin1Char(',')) return true;
    }
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

void TFrmMensagemValor::btnConfirmarClick() {
  // Enter in the field and AoConfirmar both lead here; once one call has hidden the prompt, a
  // second one stops at this check.
  if (!isVisible()) return;
  if (gConfirmar) {
    // The copy keeps the running function alive: a callback may call ShowMessageValor, which
    // assigns a new function to gConfirmar while this one is still executing.
    auto f = gConfirmar;
    f(edtValor->text());
  }
  Close();
}

void TFrmMensagemValor::btnCancelarClick() {
  if (!isVisible()) return;
  if (gCancelar) {
    auto f = gCancelar;
    f();
  }
  Close();
}

void TFrmMensagemValor::Close() { hide(); }

TFrmMensagemValor* MensagemValor() { return gPrompt.data(); }

bool MensagemValorAberta() { return gPrompt && gPrompt->parentWidget() && gPrompt->isVisible(); }

void ShowMessageValor(const QString& mensagem, bool apenasNumeros, std::function<void(const QString&)> confirmar,
                      std::function<void()> cancelar, const QString& textoInicial, QWidget* anchor) {
  // Before the main window has its route controller the plain message box answers, and no callback runs.
  auto* janela = kv::shell::TFrmBackGround::Instance();
  if (!janela || !janela->Route()) {
    QMessageBox::information(nullptr, QStringLiteral("Korvessa Local"), mensagem);
    return;
  }
  gConfirmar = std::move(confirmar);
  gCancelar = std::move(cancelar);
  // The anchor counts only when the widget is created; later showings reuse that widget and ignore
  // the anchor they are given.
  if (!gPrompt) gPrompt = new TFrmMensagemValor(anchor);
  TFrmMensagemValor* p = gPrompt;
  p->txtMensagem->setText(mensagem);
  p->ApenasNumeros = apenasNumeros;
  p->edtValor->setText(textoInicial);
  // A prompt shown with no cancel action has no "Cancelar" button (Esc still closes it, changing nothing).
  p->btnCancelar->setVisible(static_cast<bool>(gCancelar));
  p->Mostrar();
  p->edtValor->setFocus();
  // With the initial text selected, the first typed digit replaces it.
  p->edtValor->selectAll();
}

}  // namespace kv::sale
