/*
 * Asks a question in a modal dialog and returns the number of the chosen answer. Perguntar runs
 * the whole cycle: it dims the window where needed, fills the dialog through PreencherOpcoes, runs
 * it and reads OpcaoEscolhida. Button clicks and shortcuts meet in Escolher, which stores the
 * number and ends the dialog. The constructor leaves captions and shortcuts empty, so
 * PreencherOpcoes has to run before the dialog is shown.
 */
#include "payment/screens/frm_opcoes.h"
#include "core/transferencias.h"
#include "sale/screens/sobreposicao_venda.h"
#include "shell/screens/util_telas.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <memory>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace kv::payment {

namespace {
constexpr int kLarguraBotao = 140;
constexpr int kAlturaBotao = 50;

// An answer button whose caption wraps onto a second line ("EMPRESA PAGA JUROS (F1)" in 140).
class TBotaoQuebra : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  // The style draws the button with its caption removed, and the caption is then painted over it
  // with word wrap. Without clearing o.text it would appear twice.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton o;
    initStyleOption(&o);
    o.text.clear();
    p.drawControl(QStyle::CE_PushButton, o);
    // The colour is taken from the palette, which is why the constructor sets ButtonText to white
    // besides the style sheet's own colour.
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
  }
};
// The dimmed backdrop over the window while a question is asked.
class TFundoEscuro : public QWidget {
 public:
  // Covers the layer as it is at this moment and takes the mouse clicks meant for what lies below.
  // The explicit show() is needed because a child added to a parent already on screen stays
  // hidden.
  explicit TFundoEscuro(QWidget* camada) : QWidget(camada) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setGeometry(camada->rect());
    show();
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // 0xA0 is 160 of 255, so the black covers about 63 percent.
    kv::shell::PreencherTranslucido(p, rect(), QColor(0, 0, 0, 0xA0));
  }
};
}  // namespace

TFrmOpcoes::TFrmOpcoes(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("FrmOpcoes"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setModal(true);
  setStyleSheet(QStringLiteral("QDialog#FrmOpcoes{background:#FFFFFF;}"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(20, 0, 20, 20);
  l->setSpacing(10);
  // The question takes the top 93 of the window; the answers are stacked under it.
  TxtMensagem = new QLabel(this);
  TxtMensagem->setObjectName(QStringLiteral("TxtMensagem"));
  TxtMensagem->setWordWrap(true);
  TxtMensagem->setAlignment(Qt::AlignCenter);
  TxtMensagem->setFixedHeight(93);
  TxtMensagem->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:bold;color:#1F2937;"));
  l->addWidget(TxtMensagem);
  const auto botao = [this, l](const char* nome) {
    auto* b = new TBotaoQuebra(this);
    b->setObjectName(QString::fromLatin1(nome));
    b->setFixedSize(kLarguraBotao, kAlturaBotao);
    // In a QDialog push buttons are auto-default, and Enter would press one of them. With this off
    // and no focus allowed, the keyboard answers only through the shortcuts.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#00ACFA;color:#FFFFFF;border:none;border-radius:8px;"
                                    "font-weight:bold;font-size:12pt;}QPushButton:hover{background:#0095D9;}"));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Qt::white);
    b->setPalette(pal);
    l->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };
  // This stretch and the equal one after the buttons keep the stack centred in the space under the
  // question.
  l->addStretch(1);
  BtnUm = botao("BtnUm");
  BtnDois = botao("BtnDois");
  BtnTres = botao("BtnTres");
  l->addStretch(1);
  // Each action is added to the dialog itself, since a shortcut works only through a widget that
  // holds its action. It does not depend on the button, so hiding a button leaves its shortcut
  // active.
  const auto acao = [this](const char* nome, int opcao) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(nome));
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, opcao] { Escolher(opcao); });
    addAction(a);
    return a;
  };
  ActUm = acao("ActUm", 1);
  ActDois = acao("ActDois", 2);
  ActTres = acao("ActTres", 3);
  connect(BtnUm, &QPushButton::clicked, this, [this] { Escolher(1); });
  connect(BtnDois, &QPushButton::clicked, this, [this] { Escolher(2); });
  connect(BtnTres, &QPushButton::clicked, this, [this] { Escolher(3); });
  setFixedSize(389, 330);
}

QString TFrmOpcoes::TextoAtalho(const QKeySequence& atalho) {
  if (atalho.isEmpty()) return QString();
  const int tecla = atalho[0].key();
  // Both Enter keys get one name; Qt's own text for Key_Return would be "Return".
  if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) return QStringLiteral("Enter");
  if (tecla == Qt::Key_Escape) return QStringLiteral("Esc");
  return atalho.toString(QKeySequence::NativeText);
}

void TFrmOpcoes::PreencherOpcoes(const QString& Opcao1, const QString& Opcao2, const QString& Opcao3,
                                 const QString& Texto, const QKeySequence& Atalho1, const QKeySequence& Atalho2,
                                 const QKeySequence& Atalho3) {
  const auto legenda = [](const QString& o, const QKeySequence& a) {
    return o + QStringLiteral(" (") + TextoAtalho(a) + QStringLiteral(")");
  };
  BtnUm->setText(legenda(Opcao1, Atalho1));
  BtnDois->setText(legenda(Opcao2, Atalho2));
  BtnTres->setText(legenda(Opcao3, Atalho3));
  ActUm->setShortcut(Atalho1);
  ActDois->setShortcut(Atalho2);
  ActTres->setShortcut(Atalho3);
  TxtMensagem->setText(Texto);
  const bool tres = !Opcao3.isEmpty();
  BtnTres->setVisible(tres);
  // Without the third answer the window loses 60 in height: the button's 50 and one spacing of 10.
  setFixedSize(389, tres ? 330 : 270);
}

// Clearing the answer on each show keeps a reused dialog from returning the previous one.
void TFrmOpcoes::showEvent(QShowEvent* e) {
  OpcaoEscolhida = 0;
  if (QWidget* p = parentWidget()) {
    const QRect r = p->window()->geometry();
    // Centres on the owner's top-level window: for one of 1024 x 768 at 0,0 the centre is 511,383,
    // and a 389 x 330 dialog goes to 317,218. The move precedes the base call because
    // QDialog::showEvent places a dialog that has not been moved yet.
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(e);
}

void TFrmOpcoes::keyPressEvent(QKeyEvent* e) {
  // A shortcut is taken before this; a bare Esc must not close the question as if answered "neither".
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TFrmOpcoes::Escolher(int opcao) {
  OpcaoEscolhida = opcao;
  accept();
}

int TFrmOpcoes::Perguntar(QWidget* owner, const QString& Texto, const QString& Opcao1, const QString& Opcao2,
                          const QString& Opcao3, const QKeySequence& Atalho1, const QKeySequence& Atalho2,
                          const QKeySequence& Atalho3) {
  // Once the program's close has begun (a stop signal) no question is put: it would hold the close.
  if (kv::core::TransferenciasEncerradas()) return 0;
  // The screen under the question is dimmed, as under the charge overlays; asked from one of them, its
  // own backdrop does it already.
  std::unique_ptr<TFundoEscuro> fundo;
  bool sobreposicao = false;
  // The search starts at the owner itself and climbs its parents; a null owner simply counts as
  // not being inside an overlay.
  for (QWidget* w = owner; w && !sobreposicao; w = w->parentWidget())
    sobreposicao = qobject_cast<kv::sale::TSobreposicaoVenda*>(w) != nullptr;
  // The backdrop is left out when Camada gives no layer to cover.
  if (!sobreposicao)
    if (QWidget* camada = kv::sale::TSobreposicaoVenda::Camada(owner)) fundo = std::make_unique<TFundoEscuro>(camada);
  // Declared after the backdrop and therefore destroyed before it, so the window stays dimmed
  // until the dialog is gone.
  TFrmOpcoes f(owner);
  f.PreencherOpcoes(Opcao1, Opcao2, Opcao3, Texto, Atalho1, Atalho2, Atalho3);
  f.exec();
  // The answer is read from the field, as the code returned by exec() tells only accepted from
  // rejected and not which answer was given.
  return f.OpcaoEscolhida;
}

}  // namespace kv::payment
