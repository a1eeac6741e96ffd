/*
 * Slides a filter card up over its owner screen and back down, and turns the buttons, a tap
 * outside the card and the back key into apply, cancel or close. The constructor builds the panel
 * hidden; Open fits it to the owner and Deslizar animates the card in. Applying rebuilds the SQL
 * conditions, cancelling only sets FiltroCancelado, and both then call their callback and Close.
 * FFechando marks the slide out, during which the panel is still visible but no longer counts as
 * open.
 */
#include "shell/screens/filtro_pai.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QPushButton>
#include <QScrollArea>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data_folder.h"
#include <QEvent>

#include "shell/screens/frm_pai.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

QString TFrmFiltroPai::PastaDados() {
  return QString::fromStdString(kv::core::DataFolder()) + QLatin1Char('/');
}

TFrmFiltroPai::TFrmFiltroPai(QWidget* owner, const QString& className) : QWidget(owner) {
  // Two panels of one class on screen at once keep names of their own: class, a random number, the
  // time and another random number.
  auto* aleatorio = QRandomGenerator::global();
  // bounded(n) stops at n - 1, so numbers 42 and 3 drawn at 14:05:09 give className_42_140509_3.
  const QString nome = className + QStringLiteral("_%1_%2_%3")
                                       .arg(aleatorio->bounded(9999))
                                       .arg(QTime::currentTime().toString(QStringLiteral("hhmmss")))
                                       .arg(aleatorio->bounded(9));
  setObjectName(nome);
  // The black backdrop at half opacity; its taps reach the panel (mouseReleaseEvent), which cancels.
  rctFundoPreto = new QWidget(this);
  rctFundoPreto->setObjectName(QStringLiteral("rctFundoPreto"));
  rctFundoPreto->setAttribute(Qt::WA_StyledBackground, true);
  rctFundoPreto->setAttribute(Qt::WA_TransparentForMouseEvents);
  rctFundoPreto->setStyleSheet(QStringLiteral("#rctFundoPreto { background: rgba(0,0,0,128); }"));
  hide();
  // Qt sends a resize only to the widget resized, so the panel watches its owner to learn of one.
  if (owner) owner->installEventFilter(this);
  // Built from className, not from the unique object name, so that every panel of one class finds
  // the same saved file.
  filtroFilePath = PastaDados() + className + QStringLiteral(".json");

  // The card sits in no layout: its place comes from Open, resizeEvent and Deslizar alone.
  rctFundo = new QFrame(this);
  rctFundo->setObjectName(QStringLiteral("rctFundoFiltro"));
  rctFundo->resize(500, 350);
  auto* v = new QVBoxLayout(rctFundo);
  auto* cab = new QHBoxLayout;
  cab->setObjectName(QStringLiteral("LyCabecalho"));
  auto* titulo = new QLabel(QStringLiteral("Filtro Avançado"), rctFundo);
  titulo->setObjectName(QStringLiteral("tituloFiltro"));
  btnLimparFiltro = new QPushButton(QStringLiteral("Limpar"), rctFundo);
  btnLimparFiltro->setObjectName(QStringLiteral("btnExcluir"));
  btnSalvarFiltro = new QPushButton(QStringLiteral("Salvar"), rctFundo);
  btnSalvarFiltro->setObjectName(QStringLiteral("btnSalvar"));
  cab->addWidget(titulo, 1);
  cab->addWidget(btnLimparFiltro);
  cab->addWidget(btnSalvarFiltro);
  v->addLayout(cab);
  auto* list = new QScrollArea(rctFundo);
  RolagemPorToque(list, [] { return 60; });
  list->setWidgetResizable(true);
  list->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(list);
  FCampos = new QVBoxLayout(inner);
  // The stretch takes the spare height: fields inserted before it stay packed at the top.
  FCampos->addStretch();
  list->setWidget(inner);
  v->addWidget(list, 1);
  auto* rod = new QHBoxLayout;
  auto* btnCancelar = new QPushButton(QStringLiteral("Cancelar"), rctFundo);
  btnCancelar->setObjectName(QStringLiteral("btnCinza"));
  auto* btnAplicar = new QPushButton(QStringLiteral("Aplicar"), rctFundo);
  btnAplicar->setObjectName(QStringLiteral("btnConfirmarAzul"));
  rod->addWidget(btnCancelar);
  rod->addWidget(btnAplicar);
  v->addLayout(rod);

  connect(btnAplicar, &QPushButton::clicked, this, [this] { btnAplicarTap(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarTap(); });
  connect(btnLimparFiltro, &QPushButton::clicked, this, [this] { btnLimparFiltroTap(); });
  connect(btnSalvarFiltro, &QPushButton::clicked, this, [this] { btnSalvarFiltroTap(); });
  btnLimparFiltro->setEnabled(QFile::exists(filtroFilePath));
  // The conditions start as the panel's own (this class's, while a subclass is still being built);
  // subclasses fill their fields and read their saved file afterwards.
  AssembleSQL();
}

// A null parent also gives false, so Open and Close can use parentWidget() freely once this has
// passed.
bool TFrmFiltroPai::OwnerIsScreen() const { return qobject_cast<TFrmPai*>(parentWidget()) != nullptr; }
bool TFrmFiltroPai::LimparHabilitado() const { return btnLimparFiltro->isEnabled(); }

void TFrmFiltroPai::Recomecar() {
  if (deslize_) deslize_->stop();
  hide();
  FFechando = false;
  FiltroCancelado = false;
  btnLimparFiltro->setEnabled(QFile::exists(filtroFilePath));
}

void TFrmFiltroPai::resizeEvent(QResizeEvent*) {
  rctFundoPreto->setGeometry(rect());
  rctFundoPreto->lower();
  // With a panel 1024 wide and a card of 500, x is 262; the height is left to the slide.
  const int x = (width() - rctFundo->width()) / 2;
  rctFundo->move(x, rctFundo->y());
  // Still sliding: it ends centred on the new width, not where the old one had it.
  if (deslize_) deslize_->setEndValue(QPoint(x, deslize_->endValue().toPoint().y()));
}

bool TFrmFiltroPai::eventFilter(QObject* o, QEvent* e) {
  // A hidden panel can skip this because Open takes the owner's size again.
  if (o == parentWidget() && e->type() == QEvent::Resize && isVisible()) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(o, e);
}

void TFrmFiltroPai::Open(const QByteArray&) {
  if (!OwnerIsScreen()) return;
  FFechando = false;
  TFrmPai::FocarControle(nullptr);
  setGeometry(parentWidget()->rect());
  show();
  raise();
  // Starts just under the bottom edge; height() is right only after the setGeometry above.
  rctFundo->move((width() - rctFundo->width()) / 2, height());
  Deslizar(50);
}

void TFrmFiltroPai::Deslizar(int y) {
  // Two running animations would both write the card's position. With no start value set, the new
  // one begins where the card stands, so a slide can be turned back midway.
  if (deslize_) deslize_->stop();
  deslize_ = new QPropertyAnimation(rctFundo, "pos", this);
  deslize_->setDuration(350);
  deslize_->setEasingCurve(QEasingCurve::InOutBack);
  deslize_->setEndValue(QPoint(rctFundo->x(), y));
  deslize_->start(QAbstractAnimation::DeleteWhenStopped);
}

void TFrmFiltroPai::Close() {
  if (!OwnerIsScreen()) return;
  FFechando = true;
  Deslizar(parentWidget()->height() + 10);
  // Waits as long as the slide lasts, so the card is seen leaving; the timer dies with the panel.
  QTimer::singleShot(350, this, [this] {
    hide();
    FFechando = false;
  });
}

void TFrmFiltroPai::btnAplicarTap() {
  // Before eventApply, so that its handler reads the conditions just chosen.
  AssembleSQL();
  if (eventApply) eventApply();
  Close();
}

void TFrmFiltroPai::btnCancelarTap() {
  FiltroCancelado = true;
  if (eventCancel) eventCancel();
  Close();
}

void TFrmFiltroPai::btnLimparFiltroTap() {
  // Only the saved file goes; the fields and the SQL conditions in memory stay as they are.
  if (QFile::exists(filtroFilePath)) QFile::remove(filtroFilePath);
  btnLimparFiltro->setEnabled(false);
}

void TFrmFiltroPai::btnSalvarFiltroTap() { btnLimparFiltro->setEnabled(QFile::exists(filtroFilePath)); }

void TFrmFiltroPai::mouseReleaseEvent(QMouseEvent* e) {
  // A tap or click on the dark area around the card cancels the panel.
  if (e->button() == Qt::LeftButton && !rctFundo->geometry().contains(e->position().toPoint())) {
    btnCancelarTap();
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void TFrmFiltroPai::FrameKeyUp(int& key, int) {
  if (key != Qt::Key_Escape && key != Qt::Key_Back) return;
  if (!isVisible() || (window() && window()->focusWidget())) return;
  // Read before key is cleared. Escape cancels even when VoltarFechaSemCancelar is set.
  const bool fechar = key == Qt::Key_Back && VoltarFechaSemCancelar;
  key = 0;
  if (fechar)
    Close();
  else
    btnCancelarTap();
}

TFrmFiltroPai* TFrmFiltroPai::AbertoSobre(QWidget* tela) {
  if (!tela) return nullptr;
  // Direct children only, so a panel belonging to a nested widget is not taken for this screen's.
  // One sliding out is passed over, and the key goes on to the screen.
  for (auto* f : tela->findChildren<TFrmFiltroPai*>(Qt::FindDirectChildrenOnly))
    if (f->isVisible() && !f->FFechando) return f;
  return nullptr;
}

}  // namespace kv::shell
