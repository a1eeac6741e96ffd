#include "shell/screens/mensagem_aviso.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

namespace {
const char* NomeIcone(TToastIcone i) {
  switch (i) {
    case TToastIcone::Sucesso: return "sucesso";
    case TToastIcone::Erro: return "erro";
    case TToastIcone::Informacao: return "informacao";
    case TToastIcone::Aviso: break;
  }
  return "aviso";
}
QColor CorIcone(TToastIcone i) {
  switch (i) {
    case TToastIcone::Sucesso: return QColor(0x16, 0xA3, 0x4A);
    case TToastIcone::Erro: return QColor(0xDC, 0x26, 0x26);
    case TToastIcone::Informacao: return kCorDestaque;
    case TToastIcone::Aviso: break;
  }
  return QColor(0xD9, 0x77, 0x06);
}
// The toast's soft shadow, a little lower than it: faint rings under it, drawn by a widget of its own
// just beneath the toast. (A drop-shadow effect on the toast rendered and blurred the toast again at
// every repaint of what lay under it: the whole screen, when the screen under a toast changes.)
class TSombraToast : public QWidget {
 public:
  static constexpr int kMargem = 16;
  TSombraToast(QWidget* parent, QWidget* toast) : QWidget(parent), toast_(toast) {
    setObjectName(QStringLiteral("sombraMensagemAviso"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PintarSombraCartao(p, QRectF(toast_->geometry().translated(-pos())).translated(0, 3), kSombraAviso);
  }

 private:
  QWidget* toast_;
};

}  // namespace

TFrmMensagemAviso::TFrmMensagemAviso(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("frmMensagemAviso"));
  if (window) FSombra = new TSombraToast(window, this);
  resize(kToastLargura, kToastAltura);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 10, 10, 12);
  v->setSpacing(4);
  auto* h = new QHBoxLayout;
  FIconeLabel = new QLabel(this);
  FIconeLabel->setFixedSize(28, 28);
  txtTituloAviso = new QLabel(this);
  txtTituloAviso->setObjectName(QStringLiteral("txtTituloAviso"));
  svgFecharAviso = new QToolButton(this);
  svgFecharAviso->setObjectName(QStringLiteral("svgFecharAviso"));
  svgFecharAviso->setIcon(Icone(QStringLiteral("fechar")));
  svgFecharAviso->setIconSize(QSize(20, 20));
  svgFecharAviso->setFixedSize(44, 44);
  svgFecharAviso->setCursor(Qt::PointingHandCursor);
  h->addWidget(FIconeLabel);
  h->addWidget(txtTituloAviso, 1);
  h->addWidget(svgFecharAviso, 0, Qt::AlignTop);
  v->addLayout(h);
  txtMensagemAviso = new QLabel(this);
  txtMensagemAviso->setObjectName(QStringLiteral("txtMensagemAviso"));
  txtMensagemAviso->setWordWrap(true);
  txtMensagemAviso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  v->addWidget(txtMensagemAviso, 1);

  timer.setSingleShot(true);
  timer.setInterval(5000);
  connect(&timer, &QTimer::timeout, this, [this] { hide(); });
  connect(svgFecharAviso, &QToolButton::clicked, this, [this] { Fechar(); });
  hide();
}

TFrmMensagemAviso::~TFrmMensagemAviso() { delete FSombra.data(); }

bool TFrmMensagemAviso::event(QEvent* e) {
  const bool r = QFrame::event(e);
  switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
      AcompanharSombra();
      break;
    default:
      break;
  }
  return r;
}

void TFrmMensagemAviso::AcompanharSombra() {
  if (!FSombra) return;
  if (FSombra->parentWidget() != parentWidget()) FSombra->setParent(parentWidget());
  const int m = TSombraToast::kMargem;
  // Around the toast, within the window.
  QRect area = geometry().adjusted(-m, -m, m, m);
  if (parentWidget()) area = area.intersected(parentWidget()->rect());
  FSombra->setGeometry(area);
  FSombra->setVisible(isVisible());
  if (isVisible()) FSombra->stackUnder(this);
}

QString TFrmMensagemAviso::Titulo() const { return txtTituloAviso->text(); }
QString TFrmMensagemAviso::Mensagem() const { return FMensagem; }

void TFrmMensagemAviso::Fechar() {
  timer.stop();
  hide();
}

void TFrmMensagemAviso::Preparar() {
  if (isVisible()) return;
  const QString titulo = txtTituloAviso->text();
  const QString texto = txtMensagemAviso->text();
  txtTituloAviso->setText(ToastPorTipo(QStringLiteral("aplicado")).titulo);
  txtMensagemAviso->setText(QStringLiteral("Venda efetuada! R$ 0123456789,00"));
  ensurePolished();
  if (layout()) {
    layout()->totalHeightForWidth(kToastLargura);
    layout()->activate();
  }
  DesenharFora(this);
  // Drawn, it was laid out as if shown: its shadow, which follows it, goes away again.
  AcompanharSombra();
  for (TToastIcone i : {TToastIcone::Sucesso, TToastIcone::Erro, TToastIcone::Aviso, TToastIcone::Informacao})
    IconePixmap(QString::fromLatin1(NomeIcone(i)), 28, CorIcone(i), devicePixelRatioF());
  txtTituloAviso->setText(titulo);
  txtMensagemAviso->setText(texto);
}

void TFrmMensagemAviso::ExibirMensagemAviso(const QString& msg, const QString& tipo, const QString& posicao,
                                            int duracao) {
  QWidget* w = parentWidget();
  const QSize janela = w ? w->size() : QSize(1024, 768);
  timer.stop();
  resize(kToastLargura, kToastAltura);
  // Always centred across the window first; a position outside the four keeps only its height.
  move((janela.width() - width()) / 2, y());
  if (auto pos = PosicaoToast(posicao, janela, size())) move(*pos);

  FMensagem = msg;
  // Measured with the font and the width the text is really drawn in, so a long text makes the
  // toast grow instead of losing its last lines (never beyond the window).
  ensurePolished();
  for (QWidget* f : findChildren<QWidget*>()) f->ensurePolished();
  // A word wider than the toast (a certificate's serial number) breaks where the line is full
  // instead of losing its end at the toast's edge.
  const QMargins m = layout()->contentsMargins();
  txtMensagemAviso->setText(
      QuebrarPalavrasLongas(msg, txtMensagemAviso->fontMetrics(), kToastLargura - m.left() - m.right() - 2 * txtMensagemAviso->margin()));
  int altura = std::max(kToastAltura, layout()->totalHeightForWidth(kToastLargura));
  if (w) altura = std::min(altura, janela.height() - 20);
  if (altura != height()) resize(kToastLargura, altura);
  if (posicao == QLatin1String("Centro")) move((janela.width() - width()) / 2, (janela.height() - height()) / 2);

  const TToastTipo t = ToastPorTipo(tipo);
  FIcone = t.icone;
  txtTituloAviso->setText(t.titulo);
  FIconeLabel->setPixmap(IconePixmap(QString::fromLatin1(NomeIcone(t.icone)), 28, CorIcone(t.icone), devicePixelRatioF()));
  show();
  raise();
  if (duracao != 0) {
    timer.setInterval(duracao * 1000);
    timer.start();
  }
}

}  // namespace kv::shell
