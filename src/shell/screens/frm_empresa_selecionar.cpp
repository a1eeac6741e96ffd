/*
 * Shows a dimmed overlay with a card for each company linked to the signed-in user and reports the
 * outcome through OnClose. TrocarEmpresa starts it: it stores the given company, covers the parent
 * and has ListarEmpresas query the links, build the cards and size the scroll box. A card tap
 * replaces EmpresaIdpk before closing, while the close icon and the backdrop leave it as given.
 * These paths meet in Fechar, where FFechando lets the first one through; Encerrar then hides the
 * overlay and calls the handler. The flag is not set back, so an instance serves one choice.
 */
#include "shell/screens/frm_empresa_selecionar.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "shell/screens/card_pai.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::shell {

TFrmCardEmpresa::TFrmCardEmpresa(QWidget* parent) : TfrmCardPai(parent) {
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("TFrmCardEmpresa { border: none; background: transparent; }"));
  auto* fora = new QVBoxLayout(this);
  // The client area 10 in from the top, left and right; the card 5 below the one above.
  fora->setContentsMargins(10, 15, 10, 0);
  FCorpo = new QFrame(this);
  FCorpo->setObjectName(QStringLiteral("rcCorpoCardEmpresa"));
  // The logo's 48 and the margins of 8 above and below make 64, which fits in 66; a wrapped name
  // can still make the card higher.
  FCorpo->setMinimumHeight(66);
  fora->addWidget(FCorpo);
  auto* h = new QHBoxLayout(FCorpo);
  h->setContentsMargins(12, 8, 12, 8);
  ImgEmpresa = new QLabel(FCorpo);
  ImgEmpresa->setObjectName(QStringLiteral("ImgEmpresa"));
  ImgEmpresa->setFixedSize(48, 48);
  ImgEmpresa->setAlignment(Qt::AlignCenter);
  h->addWidget(ImgEmpresa);
  auto* textos = new QVBoxLayout();
  TxtNomeEmpresa = new QLabel(FCorpo);
  TxtNomeEmpresa->setObjectName(QStringLiteral("TxtNomeEmpresa"));
  TxtNomeEmpresa->setWordWrap(true);
  TxtNomeEmpresa->setStyleSheet(QStringLiteral("font-weight: bold;"));
  textos->addWidget(TxtNomeEmpresa);
  TxtDocumentoEmpresa = new QLabel(FCorpo);
  TxtDocumentoEmpresa->setObjectName(QStringLiteral("TxtDocumentoEmpresa"));
  TxtDocumentoEmpresa->setStyleSheet(QStringLiteral("color: #808080;"));
  textos->addWidget(TxtDocumentoEmpresa);
  h->addLayout(textos, 1);
  FCorpo->setAttribute(Qt::WA_Hover, true);
  // The hover colours follow the body, not the whole card, so the transparent margins between
  // cards do not light up.
  FCorpo->installEventFilter(this);
  Pintar("rgba(230, 230, 230, 250)", "#FFFFFF");
}

void TFrmCardEmpresa::Pintar(const char* borda, const char* fundo) {
  // The id selector keeps the border on the body, and the QLabel rule gives the labels none. A new
  // sheet replaces the old one whole, so both rules are written on each call.
  FCorpo->setStyleSheet(QStringLiteral("#rcCorpoCardEmpresa { border: 1px solid %1; border-radius: 10px; background: %2; }"
                                       " QLabel { border: none; background: transparent; }")
                            .arg(QLatin1String(borda), QLatin1String(fundo)));
}

bool TFrmCardEmpresa::eventFilter(QObject* o, QEvent* e) {
  if (o == FCorpo) {
    if (e->type() == QEvent::Enter) Pintar("#00ACFA", "rgba(240, 244, 250, 250)");
    if (e->type() == QEvent::Leave) Pintar("#E5E7EB", "#FFFFFF");
  }
  // The hover events are observed, not consumed: the base class decides whether they go on.
  return TfrmCardPai::eventFilter(o, e);
}

TFrmEmpresaSelecionar::TFrmEmpresaSelecionar(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("frmEmpresaSelecionar"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#frmEmpresaSelecionar { background: rgba(0, 0, 0, 160); }"));
  // The cast holds because the base constructor installs a QVBoxLayout. Taking the card out of the
  // layout leaves it a child widget, so it has to be hidden as well.
  auto* fora = static_cast<QVBoxLayout*>(layout());
  fora->removeWidget(Cartao());
  Cartao()->hide();
  fora->setContentsMargins(0, 0, 0, 0);
  FPainel = new QWidget(this);
  FPainel->setObjectName(QStringLiteral("rctFundoFiltro"));
  FPainel->setAttribute(Qt::WA_StyledBackground, true);
  FPainel->setFixedWidth(600);
  auto* v = new QVBoxLayout(FPainel);
  v->setContentsMargins(20, 16, 20, 20);
  auto* topo = new QHBoxLayout();
  auto* titulo = new QLabel(QStringLiteral("Selecione a Empresa"), FPainel);
  titulo->setObjectName(QStringLiteral("tituloFiltro"));
  auto* svgFechar = new QToolButton(FPainel);
  svgFechar->setObjectName(QStringLiteral("svgFecharAviso"));
  svgFechar->setIcon(Icone(QStringLiteral("fechar")));
  svgFechar->setIconSize(QSize(24, 24));
  svgFechar->setMinimumSize(44, 44);
  topo->addWidget(titulo, 1);
  topo->addWidget(svgFechar);
  v->addLayout(topo);
  auto* vertScroll = FScroll = new QScrollArea(FPainel);
  RolagemPorToque(vertScroll, [] { return 60; });
  vertScroll->setWidgetResizable(true);
  vertScroll->setFrameShape(QFrame::NoFrame);
  vertScroll->setStyleSheet(QStringLiteral("QScrollArea, #conteudoEmpresas { background: #FFFFFF; }"));
  auto* conteudo = new QWidget(vertScroll);
  conteudo->setObjectName(QStringLiteral("conteudoEmpresas"));
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  // The cards bring their own margins: each client area 15 below the one above.
  FLista->setSpacing(0);
  // This stretch must stay the last item: it takes the spare height and keeps a short list at the
  // top.
  FLista->addStretch(1);
  vertScroll->setWidget(conteudo);
  v->addWidget(vertScroll, 1);
  fora->addStretch(1);
  fora->addWidget(FPainel, 0, Qt::AlignHCenter);
  fora->addStretch(1);
  connect(svgFechar, &QToolButton::clicked, this, [this, svgFechar] {
    if (ComponentClick(svgFechar, 100)) svgFecharTap();
  });
  hide();
}

void TFrmEmpresaSelecionar::TrocarEmpresa(const QString& empresaIdpk) {
  // Stored before anything is tapped, so that closing without a choice reports the company given
  // here.
  EmpresaIdpk = empresaIdpk;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus();
  ListarEmpresas();
}

// Adds to the cards already in the list instead of replacing them, so a second call on the same
// instance would show the companies twice.
void TFrmEmpresaSelecionar::ListarEmpresas() {
  long long usuario = 0;
  kv::core::TryStrToInt64(kv::core::Usuario().DadosUsuario().Idpk, usuario);
  kv::db::Query q(kv::core::DM().conexaoLeitura);
  // The outer join keeps a link whose company row is missing; its company columns then come back
  // null.
  q.SetSQL(
      "select emp_idpk, emp_nome_razaosocial, emp_cnpj_cpf, emp_logotipo_foto from usuario_empresa "
      "left outer join empresa on emp_idpk = use_empresa_idpk where use_usuario_idpk = :usuario");
  q.ParamByName("usuario").SetValue(kv::db::Value(usuario));
  q.Open();
  while (!q.Eof()) {
    const QString id = QString::fromStdString(q.FieldByName("emp_idpk").AsString());
    auto* card = new TFrmCardEmpresa(FLista->parentWidget());
    card->setObjectName(QStringLiteral("TFrmCardEmpresa") + id);
    // The mark by which the height loop below recognises a card among the layout's items.
    card->setProperty("cartaoEmpresa", true);
    card->Identify = id;
    card->EmpresaIpdk = id;
    card->TxtNomeEmpresa->setText(QString::fromStdString(q.FieldByName("emp_nome_razaosocial").AsString()).toUpper());
    const std::string doc = q.FieldByName("emp_cnpj_cpf").AsString();
    const std::string limpo = kv::core::LimparCpfCnpj(doc);
    // After cleaning, a CPF has 11 characters and a CNPJ 14; with another length, or none, the
    // line is hidden.
    card->TxtDocumentoEmpresa->setVisible(limpo.size() == 11 || limpo.size() == 14);
    // isVisible() would be false while the card itself has not been shown; isVisibleTo asks
    // whether the label will appear once the card does.
    if (card->TxtDocumentoEmpresa->isVisibleTo(card))
      card->TxtDocumentoEmpresa->setText(QString::fromStdString(kv::core::FormatarCpfCnpj(doc)));
    // The company's logo from the picture cache (downloaded when missing); the main window's default
    // company image otherwise.
    card->ImgEmpresa->setPixmap(imgEmpresaDefault(32));
    // A path made up of spaces and tabs counts as no logo.
    if (const std::string url = q.FieldByName("emp_logotipo_foto").AsString();
        url.find_first_not_of(" \t") != std::string::npos) {
      // The picture may arrive after the card is destroyed; the guarded pointer is then null and
      // the label is left alone.
      QPointer<QLabel> alvo(card->ImgEmpresa);
      kv::core::LoadEmpresaPicture(url, [alvo](const std::string& arquivo) {
        const QPixmap p(QString::fromStdString(arquivo));
        // An unreadable file returns false and leaves the default image in place.
        if (p.isNull()) return false;
        // Fits the logo into the 48 x 48 label without distortion: a 96 x 48 picture becomes 48 x
        // 24.
        if (alvo) alvo->setPixmap(p.scaled(alvo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return true;
      });
    }
    card->SetDefaultClick([this, card] { SelecionarEmpresaTap(card); });
    // Goes in just before the closing stretch, so the cards keep the order of the rows.
    FLista->insertWidget(FLista->count() - 1, card);
    ++FCartoes;
    q.Next();
  }
  // The box shows every card up to five whole, each as high as its name needs at the box's width (a
  // name on two lines makes its card higher); more scroll.
  const QMargins m = FPainel->layout()->contentsMargins();
  // The width a card really gets: 600 less the panel's margins of 20 and 20 is 560. Wrapped names
  // must be measured at this width.
  const int largura = FPainel->width() - m.left() - m.right();
  int altura = 0, mostrados = 0;
  // The stretch has no widget and is skipped. Spacing counts from the second card on. A card is at
  // least 15 + 66 = 81 high, so five of the lowest need 405; with no cards the sum stays 0.
  for (int i = 0; i < FLista->count() && mostrados < 5; ++i) {
    QWidget* w = FLista->itemAt(i)->widget();
    if (!w || !w->property("cartaoEmpresa").toBool()) continue;
    altura += (mostrados++ ? FLista->spacing() : 0) + (w->hasHeightForWidth() ? w->heightForWidth(largura) : w->sizeHint().height());
  }
  FScroll->setMinimumHeight(altura);
}

void TFrmEmpresaSelecionar::SelecionarEmpresaTap(TFrmCardEmpresa* card) {
  if (card && ComponentClick(card, 100)) SelecionarEmpresa(card->EmpresaIpdk);
}

void TFrmEmpresaSelecionar::svgFecharTap() { Fechar(); }

// An empty id is not a choice: the chooser stays open with the company it had.
void TFrmEmpresaSelecionar::SelecionarEmpresa(const QString& empresaIdpk) {
  // A tap on another card while the choice is closing would replace the company already reported as
  // chosen, and the program would open a different company from the one the first tap picked.
  if (empresaIdpk.isEmpty() || FFechando) return;
  EmpresaIdpk = empresaIdpk;
  Fechar();
}

void TFrmEmpresaSelecionar::Fechar() {
  if (FFechando) return;
  // Set before the timer starts, so further taps during the 50 ms cannot start a second close.
  FFechando = true;
  QPointer<TFrmEmpresaSelecionar> self(this);
  QTimer::singleShot(50, this, [self] {
    if (self) self->Encerrar();
  });
}

void TFrmEmpresaSelecionar::Encerrar() {
  hide();
  // Called last, with the overlay already hidden: no member is used after the handler returns.
  if (OnClose) OnClose(this);
}

// A click that a widget inside the panel ignores also travels up to here, hence the test against
// the panel's rectangle. The panel is a direct child, so both positions are in the overlay's
// coordinates.
void TFrmEmpresaSelecionar::mouseReleaseEvent(QMouseEvent* e) {
  // A tap on the backdrop (outside the panel) closes without a choice.
  if (e->button() == Qt::LeftButton && !FPainel->geometry().contains(e->position().toPoint())) svgFecharTap();
}

}  // namespace kv::shell
