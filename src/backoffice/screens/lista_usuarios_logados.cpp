/*
 * Shows users as a scrolling column of fixed-height cards, read from the database a page at a
 * time. ListarUsuarios appends one page and puts an event filter on the new last card; when that
 * card is first painted, the filter asks for the next page, until a page comes back empty.
 * Recarregar drops the cards and starts again from the first page. The empty notice and the scroll
 * area take turns, depending on whether there are cards. Taps and deletions are only passed on
 * through AoTocar and AoExcluir; the list removes no user itself.
 */
#include "backoffice/screens/lista_usuarios_logados.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "backoffice/controle_usuario.h"
#include "core/classe_usuario.h"
#include "core/dm.h"
#include "core/imagens.h"
#include "shell/screens/icons.h"

namespace kv::backoffice {

namespace {
// Used both as the card's fixed height and to work out whether the cards overflow the list, so the
// two cannot drift apart.
constexpr int kAlturaCartao = 50;
}

TFrmCardUsuario::TFrmCardUsuario(QWidget* parent, bool excluir) : TfrmCardPai(parent) {
  // Styled by this property: the list names each card after its class and position.
  setProperty("estilo", QStringLiteral("cardUsuario"));
  setFixedHeight(kAlturaCartao);
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(10, 4, 8, 4);
  h->setSpacing(12);
  imgUsuario = new QLabel(this);
  imgUsuario->setObjectName(QStringLiteral("imgUsuario"));
  imgUsuario->setFixedSize(40, 40);
  imgUsuario->setAlignment(Qt::AlignCenter);
  imgUsuario->setPixmap(kv::shell::IconePixmap(QStringLiteral("usuario"), 28, kv::shell::kCorDestaque));
  h->addWidget(imgUsuario);
  TxtNome = new QLabel(this);
  TxtNome->setObjectName(QStringLiteral("textoDestaque"));
  TxtNome->setWordWrap(true);
  h->addWidget(TxtNome, 1);
  TxtEmail = new kv::shell::TRotuloElidido(this);
  TxtEmail->setObjectName(QStringLiteral("textoSecundario"));
  // Two columns of equal width, whatever the texts.
  for (QLabel* l : {TxtNome, static_cast<QLabel*>(TxtEmail)}) {
    // Ignored discards the width the text asks for, so the equal stretch of 1 splits the free
    // space in halves.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  h->addWidget(TxtEmail, 1);
  LyExcluir = new QWidget(this);
  LyExcluir->setObjectName(QStringLiteral("LyExcluir"));
  auto* le = new QHBoxLayout(LyExcluir);
  le->setContentsMargins(0, 0, 0, 0);
  le->setSpacing(0);
  Line1 = new QFrame(LyExcluir);
  Line1->setObjectName(QStringLiteral("Line1"));
  Line1->setFrameShape(QFrame::VLine);
  Line1->setFrameShadow(QFrame::Plain);
  Line1->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
  le->addWidget(Line1);
  RcExcluir = new QToolButton(LyExcluir);
  RcExcluir->setObjectName(QStringLiteral("RcExcluir"));
  RcExcluir->setFixedSize(44, 44);
  RcExcluir->setToolTip(QStringLiteral("Excluir usuário"));
  RcExcluir->setCursor(Qt::PointingHandCursor);
  SvgExcluir = new QLabel(RcExcluir);
  SvgExcluir->setObjectName(QStringLiteral("SvgExcluir"));
  SvgExcluir->setPixmap(kv::shell::IconePixmap(QStringLiteral("bo-excluir"), 22, Qt::white));
  SvgExcluir->setAlignment(Qt::AlignCenter);
  // The icon lies on top of the button; without this it would take the clicks meant for RcExcluir.
  SvgExcluir->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* li = new QHBoxLayout(RcExcluir);
  li->setContentsMargins(0, 0, 0, 0);
  li->addWidget(SvgExcluir);
  le->addWidget(RcExcluir);
  // Where the list offers the delete button, its place is kept on the cards without one, so the
  // columns stay aligned.
  if (excluir) {
    QSizePolicy sp = RcExcluir->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    RcExcluir->setSizePolicy(sp);
  }
  RcExcluir->setVisible(excluir);
  // Without deletion (the device-user control) the area and its separator are hidden.
  LyExcluir->setVisible(excluir);
  Line1->setVisible(excluir);
  h->addWidget(LyExcluir);
}

TListaUsuariosLogados::TListaUsuariosLogados(QWidget* parent, bool excluir) : QWidget(parent), FExcluir(excluir) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* cabecalho = new QWidget(this);
  cabecalho->setObjectName(QStringLiteral("cabecalhoLista"));
  cabecalho->setAttribute(Qt::WA_StyledBackground, true);
  auto* ch = new QHBoxLayout(cabecalho);
  FCabecalho = ch;
  // 62 puts "Nome" above the cards' names: the card's left margin 10, the picture 40 and the
  // spacing 12. The right margin depends on FExcluir, which the initializer list has already set.
  ch->setContentsMargins(62, 8, MargemEmail(false), 8);
  ch->setSpacing(12);
  auto* nome = new QLabel(QStringLiteral("Nome"), cabecalho);
  auto* email = new QLabel(QStringLiteral("Email"), cabecalho);
  for (auto* l : {nome, email}) {
    l->setObjectName(QStringLiteral("cabecalhoColuna"));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  ch->addWidget(nome, 1);
  ch->addWidget(email, 1);
  v->addWidget(cabecalho);

  FScroll = new QScrollArea(this);
  FScroll->setObjectName(QStringLiteral("lbUsuarios"));
  FScroll->setWidgetResizable(true);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* conteudo = new QWidget(FScroll);
  conteudo->setObjectName(QStringLiteral("lbUsuariosConteudo"));
  FItens = new QVBoxLayout(conteudo);
  FItens->setContentsMargins(0, 0, 0, 0);
  FItens->setSpacing(0);
  // The stretch stays last and pushes a short list to the top; new cards go in before it.
  FItens->addStretch(1);
  FScroll->setWidget(conteudo);
  v->addWidget(FScroll, 1);

  rcNenhumRegistro = new QWidget(this);
  auto* nv = new QVBoxLayout(rcNenhumRegistro);
  nv->setContentsMargins(0, 24, 0, 24);
  auto* ops = new QLabel(QStringLiteral("Ops,"), rcNenhumRegistro);
  ops->setObjectName(QStringLiteral("tituloGrupo"));
  auto* texto = new QLabel(QStringLiteral("nenhum usuário foi encontrada."), rcNenhumRegistro);
  texto->setObjectName(QStringLiteral("textoSecundario"));
  for (auto* l : {ops, texto}) {
    l->setAlignment(Qt::AlignCenter);
    nv->addWidget(l);
  }
  nv->addStretch(1);
  v->addWidget(rcNenhumRegistro, 1);
  FScroll->hide();
}

// isHidden() reads the notice's own state, so the answer holds even while the whole list is not on
// screen.
bool TListaUsuariosLogados::AvisoVazioVisivel() const { return !rcNenhumRegistro->isHidden(); }

void TListaUsuariosLogados::Limpar() {
  if (FUltimoCardUsuario) FUltimoCardUsuario->removeEventFilter(this);
  FUltimoCardUsuario = nullptr;
  for (auto& c : FCartoes)
    if (c) c->deleteLater();
  FCartoes.clear();
  // Without this reset, ListarUsuarios would return at once after a list that had been read to its
  // end.
  FFimPaginas = false;
  rcNenhumRegistro->show();
  FScroll->hide();
}

void TListaUsuariosLogados::Recarregar() {
  Limpar();
  ListarUsuarios();
}

void TListaUsuariosLogados::ListarUsuarios() {
  if (FFimPaginas) return;
  std::vector<TUsuarioLogadoLinha> linhas;
  try {
    // The search text is read again for every page. After it changes, the caller must use
    // Recarregar, or the next page of the new search would be appended to cards of the old one.
    linhas = ConsultarUsuariosLogados(Quantidade(), TextoBusca ? TextoBusca().toStdString() : std::string());
  } catch (const std::exception& e) {
    kv::core::DM().RegistrarExcecao(e, "ListarUsuarios", "frame.usuario.logado");
  }
  // Only an empty page ends the paging, so a short last page is followed by one more query. A
  // failed read also arrives here empty: it is logged, and no further page is asked for until
  // Limpar.
  if (linhas.empty()) FFimPaginas = true;
  const std::string atual = kv::core::Usuario().DadosUsuario().Idpk;
  for (const auto& l : linhas) {
    auto* card = new TFrmCardUsuario(FItens->parentWidget(), FExcluir);
    // Numbering runs on across pages: the first card is TFrmCardUsuario0, and a page added after
    // 20 cards starts at 20.
    card->setObjectName(QStringLiteral("TFrmCardUsuario%1").arg(FCartoes.size()));
    // The user signed in now cannot remove themselves.
    card->RcExcluir->setVisible(FExcluir && l.Idpk != atual);
    card->UsuarioIdpk = QString::fromStdString(l.Idpk);
    card->Email = QString::fromStdString(l.Email);
    card->TxtNome->setText(QString::fromStdString(l.Nome));
    card->TxtEmail->SetTextoCompleto(card->Email);
    if (!l.ImagemPerfil.empty()) {
      // The picture is tappable and tagged with the user; its tap goes on to the card, so a card with a
      // picture is tapped the same as one without.
      card->imgUsuario->setProperty("Tag", card->UsuarioIdpk);
      card->imgUsuario->setCursor(Qt::PointingHandCursor);
      QPointer<QLabel> foto(card->imgUsuario);
      // The file may arrive after Limpar has deleted the card, hence the guarded pointer to the
      // label. The default icon stays until a readable picture comes; an unreadable file answers
      // false.
      kv::core::LoadProductPicturures(l.ImagemPerfil, [foto](const std::string& arquivo) {
        const QPixmap p(QString::fromStdString(arquivo));
        if (p.isNull()) return false;
        if (foto) foto->setPixmap(p.scaled(foto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return true;
      });
    }
    QPointer<TFrmCardUsuario> alvo(card);
    card->SetDefaultClick([this, alvo] {
      if (alvo && AoTocar) AoTocar(alvo);
    });
    connect(card->RcExcluir, &QToolButton::clicked, this, [this, alvo] {
      // A card without a user id never reports a deletion, though its tap is still passed on.
      if (alvo && !alvo->UsuarioIdpk.isEmpty() && AoExcluir) AoExcluir(alvo);
    });
    // With three cards and the stretch, count() is 4 and the new card goes in at index 3, right
    // before the stretch.
    FItens->insertWidget(FItens->count() - 1, card);
    FCartoes.emplace_back(card);
  }
  if (!linhas.empty()) {
    // The filter moves from the old last card to the new one, so a page asked for before the old
    // card was painted leaves no second trigger behind.
    if (FUltimoCardUsuario) FUltimoCardUsuario->removeEventFilter(this);
    FUltimoCardUsuario = FCartoes.back();
    FUltimoCardUsuario->installEventFilter(this);
  }
  // Judged by all the cards, not by this page: the empty page that ends a filled list must not
  // bring up the notice.
  const bool vazio = FCartoes.empty();
  rcNenhumRegistro->setVisible(vazio);
  FScroll->setVisible(!vazio);
  AtualizarMargemEmail();
}

void TListaUsuariosLogados::AtualizarMargemEmail() {
  // The header "Email" makes room for the scroll bar when the cards overflow the list.
  const int alturaLista = height() - FCabecalho->parentWidget()->height();
  const QMargins m = FCabecalho->contentsMargins();
  // The overflow is calculated from the card count, without waiting for the layout. In a list 600
  // high, 12 cards take exactly 600 and keep the narrow margin; 13 take 650 and get the wide one.
  FCabecalho->setContentsMargins(m.left(), m.top(), MargemEmail(Quantidade() * kAlturaCartao > alturaLista), m.bottom());
}

void TListaUsuariosLogados::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new height can make the same cards fit or overflow.
  AtualizarMargemEmail();
}

int TListaUsuariosLogados::MargemEmail(bool rolando) const {
  // Above the cards' delete area where the list offers it; 20 more while the cards overflow the list.
  if (FExcluir) return rolando ? 69 : 49;
  return rolando ? 24 : 4;
}

bool TListaUsuariosLogados::eventFilter(QObject* o, QEvent* e) {
  // The last card's first painting asks for the next page, once.
  if (e->type() == QEvent::Paint && o == FUltimoCardUsuario) {
    FUltimoCardUsuario->removeEventFilter(this);
    // Cleared before the load is queued, so further paints of this card ask for nothing. While the
    // cards do not fill the view the last one is painted straight away, and pages follow one
    // another until they do or an empty one comes.
    FUltimoCardUsuario = nullptr;
    QPointer<TListaUsuariosLogados> self(this);
    // Queued for the event loop, because adding cards and changing the layout must not happen
    // inside a paint event.
    QTimer::singleShot(0, this, [self] {
      if (self) self->ListarUsuarios();
    });
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace kv::backoffice
