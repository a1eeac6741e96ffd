/*
 * Shows a modal list of the open company's accounts and hands back the id of the one picked, or an
 * empty string. The static Selecionar runs the whole exchange: it builds the dialog, calls
 * SelecionaConta to load and size it, blocks in exec and then reads the id. SelecionaConta has to
 * come before exec because it drops the previous choice, fills the combo and sets the final height
 * that showEvent centres. The id is stored only by a confirm that finds an account, so the other
 * ways out leave it empty.
 */
#include "payment/screens/frm_seleciona_conta.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kv::payment {

namespace {
constexpr const char* kUnidadeFrmSelecionaConta = "form.seleciona.conta";

// The list ignores the mouse wheel, so that scrolling the window never changes the account.
class TListaSemRoda : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  // An ignored event goes on to the parent widget, so the wheel still works for whatever lies
  // around the list.
  void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};
}  // namespace

TFrmSelecionaConta::TFrmSelecionaConta(sale::ContextoVenda& ctx, QWidget* owner)
    : QDialog(owner, Qt::Dialog), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmSelecionaConta"));
  setWindowTitle(QStringLiteral("FrmSelecionaConta"));
  setModal(true);
  setStyleSheet(QStringLiteral("QDialog#FrmSelecionaConta{background:#FFFFFF;}"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(24, 16, 24, 20);
  l->setSpacing(10);
  TxtTitulo = new QLabel(QStringLiteral("Selecione uma conta"), this);
  TxtTitulo->setObjectName(QStringLiteral("TxtTitulo"));
  TxtTitulo->setStyleSheet(QStringLiteral("font-size:18pt;font-weight:bold;color:#1F2937;"));
  l->addWidget(TxtTitulo);
  auto* linha = new QFrame(this);
  linha->setFixedHeight(1);
  linha->setStyleSheet(QStringLiteral("background:#E5E7EB;"));
  l->addWidget(linha);

  RcCorpoAviso = new QFrame(this);
  RcCorpoAviso->setObjectName(QStringLiteral("RcCorpoAviso"));
  RcCorpoAviso->setStyleSheet(
      QStringLiteral("QFrame#RcCorpoAviso{background:#FFFBEB;border:1px solid #DAA520;border-radius:8px;}"));
  auto* la = new QHBoxLayout(RcCorpoAviso);
  // The box is the text's height plus 5: the text sits 2 below its top and 3 above its bottom.
  la->setContentsMargins(10, 2, 10, 3);
  la->setSpacing(8);
  auto* icone = new QLabel(RcCorpoAviso);
  icone->setPixmap(QIcon(QStringLiteral(":/icons/venda-aviso.svg")).pixmap(22, 22));  // one line of the 13 pt text
  icone->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
  // Top alignment keeps the icon beside the first line when the warning wraps to several.
  la->addWidget(icone, 0, Qt::AlignTop);
  TxtMsgAviso = new QLabel(RcCorpoAviso);
  TxtMsgAviso->setObjectName(QStringLiteral("TxtMsgAviso"));
  TxtMsgAviso->setWordWrap(true);
  TxtMsgAviso->setStyleSheet(QStringLiteral("font-size:13pt;color:#1F2937;border:none;background:transparent;"));
  la->addWidget(TxtMsgAviso, 1);
  l->addWidget(RcCorpoAviso);

  CbContas = new TListaSemRoda(this);
  CbContas->setObjectName(QStringLiteral("CbContas"));
  CbContas->setFixedSize(393, 46);
  CbContas->setMaxVisibleItems(10);
  CbContas->setStyleSheet(QStringLiteral("QComboBox{font-size:13pt;border:1px solid #D1D5DB;border-radius:8px;"
                                         "padding:0 10px;background:#FFFFFF;}"));
  l->addWidget(CbContas, 0, Qt::AlignHCenter);
  l->addStretch(1);

  auto* botoes = new QHBoxLayout;
  botoes->setSpacing(10);
  BtnVoltar = new QPushButton(QStringLiteral("Cancelar"), this);
  BtnVoltar->setObjectName(QStringLiteral("btnCinza"));
  BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
  BtnConfirmar->setObjectName(QStringLiteral("btnPrimario"));
  for (auto* b : {BtnVoltar, BtnConfirmar}) {
    // Push buttons in a QDialog are auto-default, so Enter would click one of them; switched off,
    // neither button answers to Enter that way.
    b->setAutoDefault(false);
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    botoes->addWidget(b, 1);
  }
  l->addLayout(botoes);
  connect(BtnConfirmar, &QPushButton::clicked, this, [this] { BtnConfirmarClick(); });
  connect(BtnVoltar, &QPushButton::clicked, this, [this] { BtnVoltarClick(); });
  resize(458, 256);
}

// WhereContas is joined into the statement after "and", so it has to be a complete condition. With
// FiltroContasBanco the clause reads "(fco_empresa_idpk = :empresa) and (fco_tipo = 'B') order by
// fco_descricao"; an empty filter would leave "and order by", which does not parse and ends in the
// catch below.
void TFrmSelecionaConta::SelecionaConta(const QString& MensagemAviso, const QString& WhereContas, bool OpcaoVoltar) {
  FContaIdpkSelecionada.clear();
  TxtMsgAviso->setText(MensagemAviso);
  RcCorpoAviso->setVisible(!MensagemAviso.isEmpty());
  // This hides the button only. Escape still rejects the dialog, so a caller that passes false
  // must be ready for an empty id too.
  BtnVoltar->setVisible(OpcaoVoltar);
  CbContas->clear();
  try {
    const std::string sql = "select fco_idpk, fco_descricao from financeiro_conta where (fco_empresa_idpk = :empresa) and " +
                            WhereContas.toStdString() + " order by fco_descricao";
    auto q = ctx_.Ler(sql.c_str(), {{"empresa", sale::IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    for (q->First(); !q->Eof(); q->Next())
      CbContas->addItem(sale::Texto(*q, "fco_descricao"), sale::Texto(*q, "fco_idpk"));
  } catch (const std::exception& e) {
    // Mends: raised to the caller, a failed account query after an approved TEF card payment would leave
    // the payment unrecorded; the picker opens empty instead and the charge goes on.
    ctx_.Aviso(QStringLiteral("Não foi possível carregar as contas financeiras!"), "erro", 5);
    ctx_.Registrar(e, "SelecionaConta", kUnidadeFrmSelecionaConta);
  }
  // The first account is preselected. With none loaded the index is -1, which BtnConfirmarClick
  // answers with its message.
  CbContas->setCurrentIndex(CbContas->count() ? 0 : -1);
  if (!MensagemAviso.isEmpty()) {
    // The warning box is as tall as the wrapped text needs at its width, plus 5.
    const QMargins ml = layout()->contentsMargins(), ma = RcCorpoAviso->layout()->contentsMargins();
    // The window is not laid out yet, so the label has no width to ask for and it is worked out
    // from the fixed 458: less 48 for the outer margins, 20 for the box margins and 8 of spacing
    // leaves 382, from which the icon and both frame edges also come off.
    const int larguraTexto = 458 - ml.left() - ml.right() - 2 * RcCorpoAviso->frameWidth() - ma.left() - ma.right() -
                             RcCorpoAviso->layout()->itemAt(0)->sizeHint().width() - RcCorpoAviso->layout()->spacing();
    RcCorpoAviso->setFixedHeight(TxtMsgAviso->heightForWidth(larguraTexto) + 5 + 2 * RcCorpoAviso->frameWidth());
  }
  // 458 × 256, or as tall as the content needs when the warning takes more.
  layout()->invalidate();
  // The invalidate above drops the cached size hint; without it the height could be that of the
  // box before its new fixed height.
  resize(458, qMax(256, sizeHint().height()));
}

void TFrmSelecionaConta::BtnConfirmarClick() {
  // No current row and a row with an empty id end the same way: the message is shown and the
  // dialog stays open.
  const QString id = CbContas->currentIndex() >= 0 ? CbContas->currentData().toString() : QString();
  if (!id.isEmpty()) {
    FContaIdpkSelecionada = id;
    accept();
    return;
  }
  ctx_.Aviso(QStringLiteral("Nenhuma conta financeira selecionada!"), "erro", 5);
  CbContas->setFocus();
}

void TFrmSelecionaConta::BtnVoltarClick() {
  FContaIdpkSelecionada.clear();
  reject();
}

void TFrmSelecionaConta::showEvent(QShowEvent* e) {
  if (QWidget* p = parentWidget()) {
    const QRect r = p->window()->geometry();
    // This relies on the size set by SelecionaConta. With the parent's centre at (960, 540) and a
    // 458 × 256 dialog the corner goes to (731, 412).
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  QDialog::showEvent(e);
  raise();
  activateWindow();
}

QString TFrmSelecionaConta::Selecionar(sale::ContextoVenda& ctx, QWidget* owner, const QString& MensagemAviso,
                                       const QString& WhereContas, bool OpcaoVoltar) {
  // The dialog lives on the stack and exec blocks until it closes, so the id is read before it is
  // destroyed. It creates widgets and must therefore run on the main thread.
  TFrmSelecionaConta f(ctx, owner);
  f.SelecionaConta(MensagemAviso, WhereContas, OpcaoVoltar);
  f.exec();
  return f.ContaIdpkSelecionada();
}

}  // namespace kv::payment
