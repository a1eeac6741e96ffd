/*
 * Offers the download of the label-printing program in an overlay and installs that offer as a
 * shell callback. RegisterPrintingScreens has to run first; the callback then builds the frame,
 * sets FOnClose and opens it. The download button hands the address to AbrirEndereco and leaves
 * the frame open, while the other button and a click on the veil both end in FOnClose, which is
 * left to take the frame away.
 */
#include "printing/screens/frm_korvessa_impressao_baixar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/resource_atualizacao.h"
#include "shell/screens/icons.h"
#include "shell/shell_services.h"

namespace kv::printing {

TFrmKorvessaImpressaoBaixar::TFrmKorvessaImpressaoBaixar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmKorvessaImpressaoBaixar"));
  // A QWidget subclass paints its style sheet background only with this attribute; without it the
  // veil would be invisible.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral(
      "#frmKorvessaImpressaoBaixar { background: rgba(0, 0, 0, 160); }"
      "#rcCaixaImpressao { background: #FFFFFF; border-radius: 10px; }"
      "#rcTituloImpressao { background: #FFFFFF; border-top-left-radius: 10px; border-top-right-radius: 10px;"
      " border-bottom: 1px solid #E5E7EB; }"
      "#txtTitulo { font-size: 18pt; font-weight: bold; color: #1F2937; }"
      "#skLabelMensagem { font-size: 16pt; color: #374151; padding: 15px 25px; }"
      "QPushButton { min-height: 35px; max-height: 35px; min-width: 130px; max-width: 130px; padding: 0; }"));

  FCaixa = new QWidget(this);
  FCaixa->setObjectName(QStringLiteral("rcCaixaImpressao"));
  FCaixa->setAttribute(Qt::WA_StyledBackground, true);
  FCaixa->setFixedSize(559, 374);
  auto* v = new QVBoxLayout(FCaixa);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* titulo = new QWidget(FCaixa);
  titulo->setObjectName(QStringLiteral("rcTituloImpressao"));
  titulo->setAttribute(Qt::WA_StyledBackground, true);
  titulo->setFixedHeight(50);
  auto* ht = new QHBoxLayout(titulo);
  ht->setContentsMargins(16, 0, 16, 0);
  auto* icone = new QLabel(titulo);
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("menu-etiquetas"), 26));
  txtTitulo = new QLabel(QStringLiteral("Korvessa Impressão"), titulo);
  txtTitulo->setObjectName(QStringLiteral("txtTitulo"));
  ht->addWidget(icone);
  ht->addWidget(txtTitulo, 1);
  v->addWidget(titulo);

  skLabelMensagem = new QLabel(FCaixa);
  skLabelMensagem->setObjectName(QStringLiteral("skLabelMensagem"));
  skLabelMensagem->setWordWrap(true);
  skLabelMensagem->setTextFormat(Qt::RichText);
  skLabelMensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  skLabelMensagem->setText(QStringLiteral(
      "Para utilizar a impressão de etiquetas, é necessário baixar o aplicativo de impressão."
      "<br><br>Com ele, você poderá:"
      "<span style=\"font-weight:600\"><br>* Escolher o tipo de impressão A4 ou bobina"
      "<br>* Selecionar o modelo da etiqueta<br>* Inserir os produtos desejados para impressão</span>"
      "<br><br>Esse programa é leve, seguro e essencial para o funcionamento correto da impressão."
      "<span style=\"font-weight:600\"><br>Deseja baixar agora?</span>"));
  v->addWidget(skLabelMensagem, 1);

  auto* barra = new QWidget(FCaixa);
  barra->setFixedHeight(48);
  auto* hb = new QHBoxLayout(barra);
  hb->setContentsMargins(0, 0, 0, 10);
  hb->setSpacing(12);
  btnBaixar = new QPushButton(QStringLiteral("Baixar"), barra);
  btnBaixar->setObjectName(QStringLiteral("btnPrimario"));
  btnBaixar->setCursor(Qt::PointingHandCursor);
  btnVoltar = new QPushButton(QStringLiteral("Voltar"), barra);
  btnVoltar->setObjectName(QStringLiteral("btnCinza"));
  btnVoltar->setCursor(Qt::PointingHandCursor);
  hb->addStretch(1);
  hb->addWidget(btnBaixar);
  hb->addWidget(btnVoltar);
  hb->addStretch(1);
  v->addWidget(barra);

  connect(btnBaixar, &QPushButton::clicked, this, [this] { BtnBaixarClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [this] { BtnVoltarClick(); });
  // The shell's handler is looked up at the click, not here, so one installed after this frame was
  // built is still used. Replacing AbrirEndereco bypasses both ways of opening.
  AbrirEndereco = [](const QString& url) {
    if (kv::shell::ShellServices().AbrirUrl) kv::shell::ShellServices().AbrirUrl(url);
    else QDesktopServices::openUrl(QUrl(url));
  };
  // Hidden explicitly, so that showing the parent does not show the offer before AbrirFrame.
  hide();
}

QString TFrmKorvessaImpressaoBaixar::EnderecoInstalador() {
  return QString::fromStdString(kv::core::Atualizacao().RepositorioUrl) +
         QStringLiteral("/instaladores/InstaladorKorvessaImpressao.exe");
}

void TFrmKorvessaImpressaoBaixar::AbrirFrame() {
  // The parent's own rectangle starts at 0,0, as child coordinates need. The new size reaches
  // resizeEvent, which centres the box, and raise puts the veil over siblings made later.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
}

void TFrmKorvessaImpressaoBaixar::BtnBaixarClick() {
  // The browser or the system downloads the installer; whatever it answers, the offer stays.
  if (AbrirEndereco) AbrirEndereco(EnderecoInstalador());
}

void TFrmKorvessaImpressaoBaixar::BtnVoltarClick() {
  if (FOnClose) FOnClose(this);
}

void TFrmKorvessaImpressaoBaixar::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  // A release over the plain parts of the box can also be passed up to this widget, so the box's
  // area is tested. The call comes last because the callback may dispose of the frame.
  if (!FCaixa->geometry().contains(e->position().toPoint())) BtnVoltarClick();
}

void TFrmKorvessaImpressaoBaixar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // In a frame of 1000 by 700 the box of 559 by 374 goes to 220, 163. In a smaller frame the
  // offsets turn negative and the box is cut evenly on both sides.
  FCaixa->move((width() - FCaixa->width()) / 2, (height() - FCaixa->height()) / 2);
}

void RegisterPrintingScreens() {
  kv::shell::ShellServices().OferecerKorvessaImpressao = [](QWidget* camada, std::function<void(QWidget*)> aoFechar) {
    auto* oferta = new TFrmKorvessaImpressaoBaixar(camada);
    // Set before AbrirFrame, so that the offer can be closed from the moment it shows. The
    // callback is run from a local, which stays valid even if it destroys the frame and this
    // lambda with it.
    oferta->FOnClose = [aoFechar = std::move(aoFechar)](TFrmKorvessaImpressaoBaixar* f) mutable {
      auto fechar = std::move(aoFechar);  // once: a second tap before the release does nothing
      aoFechar = nullptr;
      if (fechar) fechar(f);
    };
    oferta->AbrirFrame();
    return static_cast<QWidget*>(oferta);
  };
}

}  // namespace kv::printing
