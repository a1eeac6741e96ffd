/*
 * Shows the documents of a print job in a dimmed panel when there is no printer, so that each can
 * be saved as a PDF. RegistrarPreviaSemImpressora installs the hook that receives the document
 * list and opens the panel over the main window's overlay layer, closing one already open. Exibir
 * picks the current document, and its index is what the save, arrow buttons and arrow keys work
 * from. While open, the panel filters the whole application's key events and handles those of its
 * own window. Closing removes that filter and hides the panel at once, but deletion waits for the
 * event loop.
 */
#include "printing/screens/previa_impressao.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/avisos.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "printing/impressao_pdf.h"
#include "printing/screens/frm_pdf.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/programa.h"

namespace kv::printing {

namespace {

constexpr double kEscala = 1.2;

// The QPointer turns null by itself once the panel is deleted, so no code has to clear it on
// closing.
QPointer<TFrmPreviaImpressao>& Aberta() {
  static QPointer<TFrmPreviaImpressao> p;
  return p;
}

void Avisar(const QString& texto, const char* tipo) { kv::core::ExibirToast(texto.toStdString(), tipo, "TopCentro", 5); }

}  // namespace

TFrmPreviaImpressao::TFrmPreviaImpressao(QWidget* camada, TListaDocumentos documentos)
    : QWidget(camada), documentos_(std::move(documentos)) {
  setObjectName(QStringLiteral("frmPreviaImpressao"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(QStringLiteral(
      "#frmPreviaImpressao { background: rgba(0, 0, 0, 160); }"
      "#rcCaixaPrevia { background: #FFFFFF; border-radius: 10px; }"
      "#txtTituloPrevia { font-size: 18px; font-weight: bold; color: #1F2937; }"
      "#txtMensagemPrevia { font-size: 14px; color: #374151; }"
      "#txtDocumentoPrevia { font-size: 14px; font-weight: bold; color: #1F2937; }"
      "#rolagemPrevia { background: #F0F2F4; border: none; }"));

  caixa_ = new QWidget(this);
  caixa_->setObjectName(QStringLiteral("rcCaixaPrevia"));
  caixa_->setAttribute(Qt::WA_StyledBackground, true);
  auto* v = new QVBoxLayout(caixa_);
  v->setContentsMargins(20, 16, 20, 16);
  v->setSpacing(10);
  txtTitulo = new QLabel(QStringLiteral("Nenhuma impressora foi encontrada"), caixa_);
  txtTitulo->setObjectName(QStringLiteral("txtTituloPrevia"));
  v->addWidget(txtTitulo);
  auto* msg = new QLabel(QStringLiteral("Salve o documento em PDF para imprimir ou enviar depois."), caixa_);
  msg->setObjectName(QStringLiteral("txtMensagemPrevia"));
  msg->setWordWrap(true);
  v->addWidget(msg);

  auto* nav = new QHBoxLayout;
  btnAnterior = new QPushButton(kv::shell::Icone(QStringLiteral("impressao-anterior")), QString(), caixa_);
  btnAnterior->setToolTip(QStringLiteral("Documento anterior"));
  btnProximo = new QPushButton(kv::shell::Icone(QStringLiteral("impressao-proximo")), QString(), caixa_);
  btnProximo->setToolTip(QStringLiteral("Próximo documento"));
  txtDocumento = new QLabel(caixa_);
  txtDocumento->setObjectName(QStringLiteral("txtDocumentoPrevia"));
  txtDocumento->setAlignment(Qt::AlignCenter);
  // These buttons never take focus, which leaves it on the two footer buttons that the Enter and
  // Tab handling looks at.
  for (QPushButton* b : {btnAnterior, btnProximo}) {
    b->setFixedSize(44, 44);
    b->setFocusPolicy(Qt::NoFocus);
  }
  nav->addWidget(btnAnterior);
  nav->addWidget(txtDocumento, 1);
  nav->addWidget(btnProximo);
  v->addLayout(nav);

  rolagem_ = new QScrollArea(caixa_);
  rolagem_->setObjectName(QStringLiteral("rolagemPrevia"));
  rolagem_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  rolagem_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagem_->setFocusPolicy(Qt::NoFocus);
  v->addWidget(rolagem_, 1);

  auto* rodape = new QHBoxLayout;
  rodape->setSpacing(12);
  btnVoltar = new QPushButton(QStringLiteral("Voltar (Esc)"), caixa_);
  btnVoltar->setObjectName(QStringLiteral("btnCinza"));
  btnSalvar = new QPushButton(kv::shell::Icone(QStringLiteral("impressao-pdf"), Qt::white), QStringLiteral("Salvar em PDF"), caixa_);
  btnSalvar->setObjectName(QStringLiteral("btnPrimario"));
  for (QPushButton* b : {btnVoltar, btnSalvar}) {
    b->setMinimumHeight(44);
    b->setMinimumWidth(160);
    b->setCursor(Qt::PointingHandCursor);
  }
  rodape->addStretch(1);
  rodape->addWidget(btnVoltar);
  rodape->addWidget(btnSalvar);
  v->addLayout(rodape);

  connect(btnSalvar, &QPushButton::clicked, this, [this] { BtnSalvarClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { BtnVoltarClick(); });
  connect(btnAnterior, &QPushButton::clicked, this, [this] { Exibir(indice_ - 1); });
  connect(btnProximo, &QPushButton::clicked, this, [this] { Exibir(indice_ + 1); });
  // The default file chooser can be replaced from outside; an empty result counts as a cancelled
  // save.
  EscolherArquivo = [this](const QString& nome) { return kv::shell::EscolherArquivoPdf(this, nome); };

  if (camada) setGeometry(camada->rect());
  // Installed last, it sees the keys before the main window's own filter.
  qApp->installEventFilter(this);
  Exibir(0);
  show();
  raise();
  btnSalvar->setFocus();
}

// Makes a document current and rebuilds its page. An index outside the list, or an entry without a
// layout, leaves the present page and index alone, so callers can pass indice_ - 1 or indice_ + 1
// unchecked at either end.
void TFrmPreviaImpressao::Exibir(int indice) {
  if (indice < 0 || indice >= static_cast<int>(documentos_.size())) return;
  const auto& d = documentos_[static_cast<size_t>(indice)];
  if (!d || !d->Frame) return;
  // Set only after the checks above, so saving can use the current document's Frame without
  // testing it again.
  indice_ = indice;
  if (pagina_) pagina_->deleteLater();
  pagina_ = new TPaginaWidget(nullptr, d->Frame, kEscala);
  // The scroll area takes ownership of the page widget, which is why it is created without a
  // parent.
  rolagem_->setWidget(pagina_);
  txtDocumento->setText(QString::fromStdString(d->Text));
  const bool varios = documentos_.size() > 1;
  btnAnterior->setVisible(varios);
  btnProximo->setVisible(varios);
  btnAnterior->setEnabled(indice_ > 0);
  btnProximo->setEnabled(indice_ + 1 < static_cast<int>(documentos_.size()));
  // The new page may have another width, so the box is measured again; null means there is no real
  // resize event to hand to the base class.
  resizeEvent(nullptr);
}

void TFrmPreviaImpressao::BtnSalvarClick() {
  if (indice_ < 0) return;
  const auto& d = documentos_[static_cast<size_t>(indice_)];
  const QString arquivo =
      EscolherArquivo ? EscolherArquivo(kv::shell::NomeArquivoPdf(QString::fromStdString(d->Text), QString(), QDate::currentDate()))
                      : QString();
  if (arquivo.isEmpty()) return;
  try {
    // Writes the same page layout that the preview draws. An exception skips the success steps
    // below, leaving the panel open for another try.
    TImpressaoPDF::ControlToPDF(&d->Frame->Pagina, arquivo.toStdString());
    ultimo_ = arquivo;
    Avisar(QStringLiteral("PDF salvo em ") + arquivo, "aplicado");
    // A lone document leaves nothing more to do, so the panel closes; with several it stays open
    // for the others to be saved.
    if (documentos_.size() == 1) BtnVoltarClick();
  } catch (const std::exception& e) {
    Avisar(QStringLiteral("Não foi possível salvar o PDF\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro");
    kv::core::DM().RegistrarExcecao(e, "btnSalvarClick", "TFrmPreviaImpressao");
  }
}

void TFrmPreviaImpressao::BtnVoltarClick() {
  // The filter goes first, because the object lives on until the event loop deletes it. Deletion
  // is deferred since this runs inside the panel's own key filter or a click from one of its child
  // buttons.
  qApp->removeEventFilter(this);
  hide();
  deleteLater();
}

// Actions run on key release, and only if the matching press was seen here. Returning true keeps
// the key from the focused widget and from later filters; returning false lets it through.
bool TFrmPreviaImpressao::eventFilter(QObject* o, QEvent* e) {
  const auto t = e->type();
  if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
  auto* w = qobject_cast<QWidget*>(o);
  // Keys of another window, such as a file dialog, pass untouched.
  if (!w || !isVisible() || w->window() != window()) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // Accepting a ShortcutOverride tells Qt that the key is taken, so it does not fire a shortcut of
  // the window behind.
  e->accept();
  // Auto-repeat is left out here and on release, so holding a key down acts once, when it is let
  // go.
  if (t == QEvent::KeyPress && !k->isAutoRepeat()) pressionadas_.insert(k->key());
  // A release whose press went elsewhere does nothing: Enter pressed in the save dialog closed it and
  // its release, landing here on "Salvar em PDF", saved again through a second dialog.
  if (t == QEvent::KeyRelease && !k->isAutoRepeat() && pressionadas_.remove(k->key())) {
    switch (k->key()) {
      case Qt::Key_Escape:
        BtnVoltarClick();
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (btnVoltar->hasFocus())
          BtnVoltarClick();
        else
          BtnSalvarClick();
        break;
      case Qt::Key_Left:
        Exibir(indice_ - 1);
        break;
      case Qt::Key_Right:
        Exibir(indice_ + 1);
        break;
      case Qt::Key_Tab:
      // With two focusable buttons, both directions come to the same swap.
      case Qt::Key_Backtab:
        (btnSalvar->hasFocus() ? btnVoltar : btnSalvar)->setFocus();
        break;
      default:
        break;
    }
  }
  return true;
}

void TFrmPreviaImpressao::resizeEvent(QResizeEvent* e) {
  if (e) QWidget::resizeEvent(e);
  const int larguraPagina = pagina_ ? pagina_->width() : 340;
  // The box leaves 20 px free on each side and is at least 460 wide if the window allows. In a
  // 1024 x 768 panel, a 340 px page gives max(460, 410) = 460, placed at x = 282 with height 728;
  // a 500 px page gives 570.
  const int w = std::min(width() - 40, std::max(460, larguraPagina + 70));
  const int h = std::max(200, height() - 40);
  caixa_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// Tests isHidden because a closed panel still exists until its deferred deletion, and must already
// count as closed.
TFrmPreviaImpressao* PreviaImpressaoAberta() { return Aberta() && !Aberta()->isHidden() ? Aberta().data() : nullptr; }

void RegistrarPreviaSemImpressora() {
  PreviaSemImpressora() = [](TListaDocumentos docs) {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || docs.empty()) return;
    // The old panel must release its key filter before the new one installs its own; the pointer
    // is then simply overwritten, as the old panel deletes itself.
    if (Aberta()) Aberta()->BtnVoltarClick();
    Aberta() = new TFrmPreviaImpressao(j->CamadaSobreposicao(), std::move(docs));
  };
}

}  // namespace kv::printing
