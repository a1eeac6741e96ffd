/*
 * Shows an overlay dialog in which the operator picks a product's add-ons, its quantity and a
 * comment, and then saves them to the sale as one item. AbrirAdicionais loads the product, builds
 * one card per group and per add-on, and seeds the controller with what is already stored. Taps
 * change both a card and the controller: group counts are read from the cards, money from the
 * controller. After each accepted change the total, the group counter and the confirm button are
 * refreshed. Confirming validates and saves; confirming or cancelling then closes through a short
 * timer that ends in OnClose.
 */
#include "sale/screens/frm_venda_produto_adicional.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/tag_manipulador.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "sale/screens/sobreposicao_venda.h"
#include "sale/venda_item_adicionais.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {
// Class name handed to ComTag and ExecutarComTag together with a handler or method name, and to
// Registrar when saving the add-ons fails.
constexpr const char* kUnidade = "TFrmVendaProdutoAdicional";
}

namespace {

// kMaximoGrupo is shown when the form's own count check stops a tap, kLimitesGrupo when the
// controller does not accept the change, and kObrigatorios when confirming with a required group
// still unfilled.
const QString kMaximoGrupo = QStringLiteral("Quantidade máxima atingida para este grupo de adicionais.");
const QString kLimitesGrupo = QStringLiteral("Não foi possível alterar a quantidade. Verifique os limites do grupo.");
const QString kObrigatorios = QStringLiteral("Você precisa selecionar todos os adicionais obrigatórios.");

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", v)); }

QString Parenteses(const std::string& atalho) {
  return QString::fromStdString(core::FormatarEntreParenteses(atalho));
}

// The object name is more than a label for debugging: the style sheet selectors set on painel_
// match on it, so renaming one here means renaming it there too.
QLabel* Rotulo(const QString& texto, const char* nome, QWidget* parent) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QString::fromLatin1(nome));
  l->setWordWrap(true);
  return l;
}

// The fixed 44 px side goes with the 22 px border-radius in the panel's style sheet: half the side
// gives a circle. Change both together.
QToolButton* BotaoRedondo(const QString& texto, const char* nome, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(nome));
  b->setText(texto);
  b->setFixedSize(44, 44);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Loads a product picture into a label, off the main thread when it must be downloaded.
void CarregarFoto(QLabel* alvo, const QString& url, int lado) {
  // An add-on or product without a picture requests nothing.
  if (url.trimmed().isEmpty()) return;
  // The callback can run after the label is gone, since LimparCards deletes cards while a picture
  // may still be on its way. The QPointer turns null in that case and the picture is dropped.
  QPointer<QLabel> l(alvo);
  core::LoadProductPicturures(url.toStdString(), [l, lado](const std::string& arquivo) {
    QPixmap p(QString::fromStdString(arquivo));
    // False tells the loader that the file could not be read as an image. A good image gives true
    // even when the label no longer exists.
    if (p.isNull()) return false;
    // The longer side is fitted to lado and the proportions are kept: a 300x150 picture with lado
    // 150 becomes 150x75.
    if (l) l->setPixmap(p.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TFrmCardGrupoAdicional::TFrmCardGrupoAdicional(const TGrupoAdicionalTela& grupo, QWidget* parent)
    : QFrame(parent), PraIdpk(grupo.Info.PraIdpk) {
  // The panel's style sheet uses this name to tell a group card's TxtNome (bold, 15px) from the
  // TxtNome of an add-on card (14px).
  setObjectName(QStringLiteral("TFrmCardGrupoAdicional"));
  auto* linha = new QHBoxLayout(this);
  linha->setContentsMargins(18, 10, 18, 10);
  auto* textos = new QVBoxLayout;
  TxtNome = Rotulo(grupo.Info.PraNome, "TxtNome", this);
  TxtDescricao = Rotulo(grupo.Detalhes, "TxtDescricao", this);
  // A hidden label takes no room in the layout, so a group without details gets a shorter card.
  TxtDescricao->setVisible(!grupo.Detalhes.isEmpty());
  textos->addWidget(TxtNome);
  textos->addWidget(TxtDescricao);
  linha->addLayout(textos, 1);
  // Starts empty because the count depends on the add-on cards, which are created later.
  // AtualizarTextoQuantidadeGrupo fills it once they exist.
  TxtQtdeAdicional = Rotulo(QString(), "TxtQtdeAdicional", this);
  TxtQtdeAdicional->setWordWrap(false);
  LyObrigatorio = Rotulo(QStringLiteral("OBRIGATÓRIO"), "LyObrigatorio", this);
  LyObrigatorio->setWordWrap(false);
  LyObrigatorio->setVisible(grupo.ObrigatorioTexto == QStringLiteral("S"));
  auto* direita = new QVBoxLayout;
  direita->addWidget(TxtQtdeAdicional, 0, Qt::AlignRight);
  direita->addWidget(LyObrigatorio, 0, Qt::AlignRight);
  linha->addLayout(direita);
}

TFrmCardAdicional::TFrmCardAdicional(const TAdicionalTela& a, TSeletorAdicional seletor, QWidget* parent)
    : QFrame(parent),
      PaiIdpk(a.PaiIdpk),
      PaiProdutoAdicionalIdpk(a.GrupoIdpk),
      ItaIdpk(a.ItaIdpk),
      PaiValorUnitario(a.ValorCatalogo),
      JaAdicionadoVenda(a.Armazenado()),
      Seletor(seletor) {
  setObjectName(QStringLiteral("TFrmCardAdicional"));
  auto* linha = new QHBoxLayout(this);
  linha->setContentsMargins(18, 5, 18, 5);
  ImgAdicional = new QLabel(this);
  ImgAdicional->setObjectName(QStringLiteral("ImgAdicional"));
  ImgAdicional->setFixedSize(40, 40);
  // Without a picture the label is hidden, so the texts move to the left edge instead of leaving a
  // 40 px gap.
  ImgAdicional->setVisible(!a.Imagem.isEmpty());
  CarregarFoto(ImgAdicional, a.Imagem, 40);
  linha->addWidget(ImgAdicional);
  auto* textos = new QVBoxLayout;
  TxtNome = Rotulo(a.Nome, "TxtNome", this);
  TxtObservacao = Rotulo(a.Detalhes, "TxtObservacao", this);
  TxtObservacao->setVisible(!a.Detalhes.isEmpty());
  // This price is only for display. The value the tap handlers pass to the controller is
  // PaiValorUnitario, taken from ValorCatalogo.
  const double preco = a.ValorExibido();
  TxtValor = Rotulo(TextoPrecoAdicional(preco), "TxtValor", this);
  TxtValor->setProperty("gratis", preco <= 0);
  // Zero and negative prices are shown in green, positive ones in black.
  TxtValor->setStyleSheet(preco <= 0 ? QStringLiteral("color: #22C55E;") : QStringLiteral("color: #000000;"));
  textos->addWidget(TxtNome);
  textos->addWidget(TxtObservacao);
  textos->addWidget(TxtValor);
  linha->addLayout(textos, 1);

  // All five selection controls are created whatever the selector is, and the switch below shows
  // only those that apply. ListarAdicionais can therefore connect every button without testing for
  // null.
  ImgSub = BotaoRedondo(QStringLiteral("−"), "ImgSub", this);
  TxtQtdeAdicional = Rotulo(QStringLiteral("0"), "TxtQtdeAdicional", this);
  TxtQtdeAdicional->setWordWrap(false);
  TxtQtdeAdicional->setAlignment(Qt::AlignCenter);
  TxtQtdeAdicional->setMinimumWidth(28);
  ImgAdd = BotaoRedondo(QStringLiteral("+"), "ImgAdd", this);
  RcSelecaoMultipla = BotaoRedondo(QString(), "RcSelecaoMultipla", this);
  RcSelecaoMultipla->setCheckable(true);
  RrSelecaoUnica = BotaoRedondo(QString(), "RrSelecaoUnica", this);
  RrSelecaoUnica->setCheckable(true);
  for (QWidget* w : {static_cast<QWidget*>(ImgSub), static_cast<QWidget*>(TxtQtdeAdicional),
                     static_cast<QWidget*>(ImgAdd), static_cast<QWidget*>(RcSelecaoMultipla),
                     static_cast<QWidget*>(RrSelecaoUnica)}) {
    // An explicit hide keeps the control hidden when the card itself is shown; without it Qt would
    // show all five along with their parent.
    w->hide();
    linha->addWidget(w);
  }
  switch (seletor) {
    case TSeletorAdicional::Quantidade:
      ImgSub->show();
      TxtQtdeAdicional->show();
      ImgAdd->show();
      // An add-on already stored on the sale item opens with its saved quantity, any other with 0.
      // The two mark selectors below follow the same rule with checked and unchecked.
      MostrarQuantidade(a.Armazenado() ? a.ItaQuantidade : 0);
      break;
    case TSeletorAdicional::Multipla:
      RcSelecaoMultipla->show();
      Marcar(a.Armazenado());
      break;
    case TSeletorAdicional::Unica:
      RrSelecaoUnica->show();
      Marcar(a.Armazenado());
      break;
    // With no selector the card only informs: its controls stay hidden, Marcado returns false and
    // it adds nothing to the group count.
    case TSeletorAdicional::Nenhum:
      break;
  }
}

// The label text is the only place where the card keeps its quantity, so whatever
// MostrarQuantidade writes must be readable by this parser. Text that cannot be read counts as 0.
double TFrmCardAdicional::Quantidade() const {
  return core::StrToFloatDefBR(TxtQtdeAdicional->text().toStdString(), 0);
}

void TFrmCardAdicional::MostrarQuantidade(double q) { TxtQtdeAdicional->setText(TextoQuantidade(q)); }

// Only the control that matches Seletor is consulted. Quantity cards return false here, and
// ObterQuantidadeTotalGrupo counts them through Quantidade instead.
bool TFrmCardAdicional::Marcado() const {
  if (Seletor == TSeletorAdicional::Multipla) return RcSelecaoMultipla->isChecked();
  if (Seletor == TSeletorAdicional::Unica) return RrSelecaoUnica->isChecked();
  return false;
}

// Sets the checked state, which the style sheet colours, together with the symbol drawn as the
// button's text. setChecked does not emit clicked, so calling this from a tap handler cannot start
// another tap.
void TFrmCardAdicional::Marcar(bool marcado) {
  QToolButton* b = Seletor == TSeletorAdicional::Multipla ? RcSelecaoMultipla : RrSelecaoUnica;
  b->setChecked(marcado);
  b->setText(marcado ? (Seletor == TSeletorAdicional::Multipla ? QStringLiteral("✓") : QStringLiteral("●"))
                     : QString());
}

// ---------------------------------------------------------------------------------------------

TFrmVendaProdutoAdicional::TFrmVendaProdutoAdicional(QWidget* anchor, ContextoVenda& ctx, TVenda& venda,
                                                     const kv::core::TAtalhosAlteraProdutoVenda& atalhos,
                                                     const kv::core::TAtalhosGerais& gerais)
    // Over the whole window, in its overlay layer, as the sale's other dialogs.
    : QWidget(TSobreposicaoVenda::Camada(anchor)),
      ctx_(ctx),
      venda_(venda),
      anchor_(TSobreposicaoVenda::Camada(anchor)),
      atalhos_(atalhos),
      gerais_(gerais) {
  setObjectName(QStringLiteral("TFrmVendaProdutoAdicional"));
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes the
  // dimmed backdrop visible.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#TFrmVendaProdutoAdicional { background: rgba(0, 0, 0, 110); }"));
  // The dialog covers the whole overlay layer. The event filter lets it follow later size changes,
  // because a child widget is not resized with its parent unless a layout does it.
  if (anchor_) {
    setGeometry(anchor_->rect());
    anchor_->installEventFilter(this);
  }

  painel_ = new QWidget(this);
  painel_->setObjectName(QStringLiteral("painelAdicional"));
  painel_->setAttribute(Qt::WA_StyledBackground, true);
  // Set on the panel so that it reaches the cards, which are created later as descendants of it.
  // The selectors depend on the object names given in the constructors and in Rotulo and
  // BotaoRedondo.
  painel_->setStyleSheet(QStringLiteral(
      "#painelAdicional { background: white; border-radius: 10px; }"
      "QFrame#TFrmCardGrupoAdicional { background: #F3F4F6; border-radius: 6px; }"
      "QFrame#TFrmCardGrupoAdicional QLabel#TxtNome { font-size: 15px; font-weight: bold; }"
      "QLabel#LyObrigatorio { background: #6B7280; color: white; border-radius: 4px; padding: 2px 6px; "
      "font-size: 11px; }"
      "QFrame#TFrmCardAdicional { border-bottom: 1px solid #E5E7EB; }"
      "QFrame#TFrmCardAdicional QLabel#TxtNome { font-size: 14px; }"
      "QToolButton#ImgSub, QToolButton#ImgAdd { border: 1px solid #00ACFA; border-radius: 22px; color: #00ACFA; "
      "font-size: 20px; background: white; }"
      "QToolButton#RcSelecaoMultipla { border: 2px solid #9CA3AF; border-radius: 4px; background: white; "
      "color: white; font-size: 18px; }"
      "QToolButton#RcSelecaoMultipla:checked { background: #00ACFA; border-color: #00ACFA; }"
      "QToolButton#RrSelecaoUnica { border: 2px solid #9CA3AF; border-radius: 22px; background: white; "
      "color: #00ACFA; font-size: 18px; }"
      "QToolButton#RrSelecaoUnica:checked { border-color: #00ACFA; }"
      "QPushButton#btnAdicionar { background: #00ACFA; color: white; border-radius: 8px; min-height: 52px; }"
      "QPushButton#btnAdicionar:disabled { background: #9CA3AF; }"
      "QPushButton#btnAdicionar QLabel { color: white; font-size: 15px; font-weight: bold; background: transparent; }"
      "QPushButton#btnCancelar { border: none; color: #EF4444; font-size: 14px; min-height: 44px; }"));
  auto* col = new QVBoxLayout(painel_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* cabecalho = new QWidget(painel_);
  auto* cab = new QHBoxLayout(cabecalho);
  cab->setContentsMargins(18, 8, 8, 8);
  txtTitulo = Rotulo(QString(), "txtTitulo", cabecalho);
  txtTitulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), cabecalho);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnCancelar->setCursor(Qt::PointingHandCursor);
  cab->addWidget(txtTitulo, 1);
  cab->addWidget(btnCancelar);
  col->addWidget(cabecalho);

  vertScroll = new QScrollArea(painel_);
  vertScroll->setObjectName(QStringLiteral("vertScroll"));
  // Lets the content take the width of the viewport, so long names wrap instead of needing the
  // horizontal bar that is turned off below.
  vertScroll->setWidgetResizable(true);
  vertScroll->setFrameShape(QFrame::NoFrame);
  vertScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kv::shell::RolagemPorToque(vertScroll, [] { return 56; });
  auto* conteudo = new QWidget;
  conteudo->setObjectName(QStringLiteral("conteudoAdicional"));
  conteudo->setStyleSheet(QStringLiteral("#conteudoAdicional { background: white; }"));
  lista_ = new QVBoxLayout(conteudo);
  lista_->setContentsMargins(10, 4, 10, 10);
  lista_->setSpacing(4);

  auto* produto = new QWidget(conteudo);
  auto* pl = new QVBoxLayout(produto);
  pl->setContentsMargins(8, 8, 8, 8);
  imgProduto = new QLabel(produto);
  imgProduto->setObjectName(QStringLiteral("imgProduto"));
  imgProduto->setFixedSize(150, 150);
  imgProduto->setAlignment(Qt::AlignCenter);
  imgProduto->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 8px;"));
  pl->addWidget(imgProduto, 0, Qt::AlignHCenter);
  txtNomeProduto = Rotulo(QString(), "txtNomeProduto", produto);
  txtNomeProduto->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
  txtCodigoProduto = Rotulo(QString(), "txtCodigoProduto", produto);
  txtUnidadeProduto = Rotulo(QString(), "txtUnidadeProduto", produto);
  txtPrecoProduto = Rotulo(QString(), "txtPrecoProduto", produto);
  txtPrecoProduto->setStyleSheet(QStringLiteral("font-size: 16px; color: #00ACFA; font-weight: bold;"));
  txtDescricaoProduto = Rotulo(QString(), "txtDescricaoProduto", produto);
  txtDescricaoProduto->setStyleSheet(QStringLiteral("color: #6B7280;"));
  for (QLabel* l : {txtNomeProduto, txtCodigoProduto, txtUnidadeProduto, txtPrecoProduto, txtDescricaoProduto})
    pl->addWidget(l);
  lista_->addWidget(produto);

  // Besides holding the comment box, this block marks the place in the list: ListarAdicionais
  // inserts the cards just before it, so it must be in lista_ before any listing.
  blocoComentario_ = new QWidget(conteudo);
  auto* cl = new QVBoxLayout(blocoComentario_);
  cl->setContentsMargins(8, 12, 8, 0);
  auto* pergunta = Rotulo(QStringLiteral("Algum comentário?"), "txtComentario", blocoComentario_);
  pergunta->setStyleSheet(QStringLiteral("font-weight: bold;"));
  mmComentario = new QPlainTextEdit(blocoComentario_);
  mmComentario->setObjectName(QStringLiteral("mmComentario"));
  mmComentario->setPlaceholderText(QStringLiteral("(Ex: tirar a cebola, maionese à parte etc,)"));
  mmComentario->setFixedHeight(80);
  // Keeps the comment at 200 characters, for typed, pasted and loaded text alike: 230 characters
  // are cut to the first 200.
  connect(mmComentario, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = mmComentario->toPlainText();
    if (t.size() > 200) {
      // setPlainText emits textChanged again; blocking the signal keeps this handler from being
      // entered from within itself.
      QSignalBlocker b(mmComentario);
      mmComentario->setPlainText(t.left(200));
      // setPlainText puts the cursor back at the start, so it is moved to the end for the operator
      // to go on from there.
      mmComentario->moveCursor(QTextCursor::End);
    }
  });
  cl->addWidget(pergunta);
  cl->addWidget(mmComentario);
  lista_->addWidget(blocoComentario_);
  // The stretch takes up spare height, which keeps a short list at the top of the scroll area.
  lista_->addStretch(1);
  vertScroll->setWidget(conteudo);
  col->addWidget(vertScroll, 1);

  auto* rodape = new QWidget(painel_);
  auto* rl = new QHBoxLayout(rodape);
  rl->setContentsMargins(18, 10, 18, 14);
  auto* sub = new QVBoxLayout;
  imgSub = BotaoRedondo(QStringLiteral("−"), "imgSub", rodape);
  txtAtalhoDiminuirQtde = Rotulo(QString(), "txtAtalhoDiminuirQtde", rodape);
  txtAtalhoDiminuirQtde->setAlignment(Qt::AlignCenter);
  sub->addWidget(imgSub, 0, Qt::AlignHCenter);
  sub->addWidget(txtAtalhoDiminuirQtde);
  txtQtdeProduto = Rotulo(QStringLiteral("1"), "txtQtdeProduto", rodape);
  txtQtdeProduto->setWordWrap(false);
  txtQtdeProduto->setAlignment(Qt::AlignCenter);
  txtQtdeProduto->setMinimumWidth(40);
  txtQtdeProduto->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
  auto* add = new QVBoxLayout;
  imgAdd = BotaoRedondo(QStringLiteral("+"), "imgAdd", rodape);
  txtAtalhoAumentarQtde = Rotulo(QString(), "txtAtalhoAumentarQtde", rodape);
  txtAtalhoAumentarQtde->setAlignment(Qt::AlignCenter);
  add->addWidget(imgAdd, 0, Qt::AlignHCenter);
  add->addWidget(txtAtalhoAumentarQtde);
  rl->addLayout(sub);
  rl->addWidget(txtQtdeProduto);
  rl->addLayout(add);
  rl->addSpacing(12);
  btnAdicionar = new QPushButton(rodape);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setCursor(Qt::PointingHandCursor);
  // The button carries two labels instead of its own text, so the caption can sit on the left and
  // the total on the right. Plain labels do not handle mouse presses, which therefore still reach
  // the button.
  auto* bl = new QHBoxLayout(btnAdicionar);
  bl->setContentsMargins(16, 0, 16, 0);
  TxtBtnAdicionar = Rotulo(QString(), "TxtBtnAdicionar", btnAdicionar);
  TxtBtnAdicionar->setWordWrap(false);
  TxtValorTotal = Rotulo(QString(), "TxtValorTotal", btnAdicionar);
  TxtValorTotal->setWordWrap(false);
  bl->addWidget(TxtBtnAdicionar, 1);
  bl->addWidget(TxtValorTotal);
  rl->addWidget(btnAdicionar, 1);
  col->addWidget(rodape);

  connect(btnAdicionar, &QPushButton::clicked, this, core::ComTag("btnAdicionarTap", kUnidade, [this] { btnAdicionarClick(); }));
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(imgAdd, &QToolButton::clicked, this, core::ComTag("ImgAddTap", kUnidade, [this] { imgAddClick(); }));
  connect(imgSub, &QToolButton::clicked, this, core::ComTag("ImgSubTap", kUnidade, [this] { imgSubClick(); }));
  // Stays hidden until AbrirAdicionais has loaded its data and calls show.
  hide();
}

TFrmVendaProdutoAdicional::~TFrmVendaProdutoAdicional() {
  // The anchor can be null, as in the constructor, so the filter is removed only where one was
  // installed.
  if (anchor_) anchor_->removeEventFilter(this);
}

void TFrmVendaProdutoAdicional::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The panel is at most 535 px wide, keeps 10 px free on each side in a narrow window, and starts
  // 30 px from the top. At 1000x700 it is 535x640 with x = 232; at 400 px of width it is 380 wide
  // with x = 10.
  const int largura = std::min(535, width() - 20);
  painel_->setGeometry((width() - largura) / 2, 30, largura, std::max(200, height() - 60));
}

bool TFrmVendaProdutoAdicional::eventFilter(QObject* o, QEvent* e) {
  // Only the resize is observed. The event is not consumed here, so the anchor still handles it as
  // usual.
  if (o == anchor_ && e->type() == QEvent::Resize) setGeometry(anchor_->rect());
  return QWidget::eventFilter(o, e);
}

void TFrmVendaProdutoAdicional::Avisar(const QString& texto) { ctx_.Aviso(texto, "aviso", 5); }

// AAcao only chooses the captions, "insercao" against any other value. What is preloaded depends
// on AVendaItemIdpk, not on the action. Exceptions are logged through ctx_ and do not reach the
// caller.
void TFrmVendaProdutoAdicional::AbrirAdicionais(const QString& AProdutoIdpk, const QString& AVendaItemIdpk,
                                                const QString& AAcao) {
  try {
    Fechando = false;
    CanceladoProcesso = false;
    ProdutoIdpk = AProdutoIdpk;
    VendaItemIdpk = AVendaItemIdpk;
    Acao = AAcao;
    // Reset first so that a product that cannot be loaded leaves a price of 0 and not the one from
    // an earlier opening.
    ValorProduto = 0;
    const bool insercao = Acao == QStringLiteral("insercao");
    txtTitulo->setText(insercao ? QStringLiteral("Inserção de adicionais") : QStringLiteral("Edição de adicionais"));
    TxtBtnAdicionar->setText((insercao ? QStringLiteral("Adicionar") : QStringLiteral("Salvar")) +
                             Parenteses(atalhos_.AtalhoConfirmar));
    btnCancelar->setText(QStringLiteral("Cancelar") + Parenteses(gerais_.AtalhoVoltar));
    // Here the key hint stands alone under the round button, so outer spaces are trimmed. In the
    // captions above it is appended to a word and used as it comes.
    txtAtalhoAumentarQtde->setText(Parenteses(atalhos_.AtalhoAumentarQuantidade).trimmed());
    txtAtalhoDiminuirQtde->setText(Parenteses(atalhos_.AtalhoDiminuirQuantidade).trimmed());
    struct Acao1 {
      const std::string& tecla;
      std::function<void()> f;
    };
    for (const Acao1& a : {Acao1{atalhos_.AtalhoConfirmar, [this] { btnAdicionarClick(); }},
                           Acao1{gerais_.AtalhoVoltar, [this] { btnCancelarClick(); }},
                           Acao1{atalhos_.AtalhoAumentarQuantidade, [this] { imgAddClick(); }},
                           Acao1{atalhos_.AtalhoDiminuirQuantidade, [this] { imgSubClick(); }}}) {
      // An action with no configured key gets no shortcut and is reached only through its button.
      if (a.tecla.empty()) continue;
      auto* s = new QShortcut(QKeySequence(QString::fromStdString(a.tecla)), this);
      // The shortcut works only while the focus is on this dialog or inside it, so the same keys
      // stay free for the screen behind. That is why the opening ends with setFocus.
      s->setContext(Qt::WidgetWithChildrenShortcut);
      connect(s, &QShortcut::activated, this, a.f);
    }
    // The order matters: ListarAdicionais writes into this controller and into FGruposAdicionais,
    // and the two updates after it read both, along with the ValorProduto set by
    // CarregarDadosProduto.
    FAdicionalController = std::make_unique<TVendaAdicionalController>();
    FGruposAdicionais.clear();
    CarregarDadosProduto();
    ListarAdicionais();
    AtualizarEstadoBotaoAdicionar();
    AtualizarTotalProduto();
    // Matches the anchor's present size once more just before the dialog becomes visible.
    if (anchor_) setGeometry(anchor_->rect());
    show();
    raise();
    setFocus();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AbrirAdicionais", "TFrmVendaProdutoAdicional");
  }
}

void TFrmVendaProdutoAdicional::CarregarDadosProduto() {
  try {
    auto p = CarregarProdutoAdicional(ctx_, ProdutoIdpk);
    if (!p) return;
    txtNomeProduto->setText(p->Descricao);
    txtCodigoProduto->setText(QStringLiteral("Código: ") + p->CodigoInterno);
    txtUnidadeProduto->setText(QStringLiteral("Unidade: ") + p->Sigla);
    // Default for a new item. It is set before the total below, which reads the quantity back from
    // this label.
    txtQtdeProduto->setText(QStringLiteral("1"));
    ValorProduto = p->PrecoVenda;
    // A product without a positive price shows no price at all instead of 0,00.
    txtPrecoProduto->setText(ValorProduto > 0
                                 ? QString::fromStdString(core::FormatFloat("###,###,###,##0.00", ValorProduto))
                                 : QString());
    TxtValorTotal->setText(Moeda(ValorProduto * QuantidadeItem()));
    txtDescricaoProduto->setText(p->Composicao);
    imgProduto->clear();
    CarregarFoto(imgProduto, p->FotoPath, 150);
    // For an item already in the sale, the saved quantity and comment replace the defaults. The
    // total written above does not include them yet; AtualizarTotalProduto, called later by
    // AbrirAdicionais, brings it up to date.
    if (auto item = CarregarItemAdicional(ctx_, venda_.VendaIdpk, VendaItemIdpk)) {
      txtQtdeProduto->setText(TextoQuantidade(item->Quantidade));
      mmComentario->setPlainText(item->Detalhes);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarDadosProduto", "TFrmVendaProdutoAdicional");
  }
}

// Deleting a card also removes it from the layout and deletes its buttons. Their connections end
// with them, so no lambda keeps running with a dead card pointer. The vectors are cleared at once
// because they hold plain pointers.
void TFrmVendaProdutoAdicional::LimparCards() {
  for (auto* c : cards_) delete c;
  for (auto* g : grupos_) delete g;
  cards_.clear();
  grupos_.clear();
}

void TFrmVendaProdutoAdicional::ListarAdicionais() {
  try {
    LimparCards();
    QWidget* conteudo = vertScroll->widget();
    // Holds back repainting until all the cards are in, which avoids a flicker for each insertion.
    conteudo->setUpdatesEnabled(false);
    // Cards go in front of the comment block. With the product at index 0 and the comment at 1,
    // the first group lands at 1, its add-ons at 2 and 3, and the next group at 4, while the
    // comment moves down.
    int pos = lista_->indexOf(blocoComentario_);
    for (const TGrupoAdicionalTela& g : ListarGruposAdicionais(ctx_, ProdutoIdpk, VendaItemIdpk)) {
      auto* card = new TFrmCardGrupoAdicional(g, conteudo);
      lista_->insertWidget(pos++, card);
      grupos_.push_back(card);
      // The group's rules are kept twice: the form's list is used for its own checks, and the
      // controller gets a copy for the limits it applies.
      FGruposAdicionais.push_back(g.Info);
      FAdicionalController->GruposAdicionais().push_back(g.Info);
      for (const TAdicionalTela& a : g.Adicionais) {
        auto* c = new TFrmCardAdicional(a, SeletorDe(g.Info.PraTipoSelecao, a.AceitaMultiplos), conteudo);
        lista_->insertWidget(pos++, c);
        cards_.push_back(c);
        // Stored add-ons enter the controller with the price and quantity saved on the sale item,
        // not the catalogue price, so the total on opening reflects what was sold.
        if (a.Armazenado()) {
          TAdicionalSelecionado s;
          s.PaiIdpk = a.PaiIdpk;
          s.PaiGrupoAdicionalIdpk = g.Info.PraIdpk;
          s.ItaIdpk = a.ItaIdpk;
          s.ValorUnitario = a.ItaValorUnitario;
          s.Quantidade = a.ItaQuantidade;
          FAdicionalController->AdicionarAdicional(s);
        }
        connect(c->ImgAdd, &QToolButton::clicked, this,
                core::ComTag("AdicionalAdicaoTap", kUnidade, [this, c] { AdicionalAdicaoTap(c); }));
        connect(c->ImgSub, &QToolButton::clicked, this,
                core::ComTag("AdicionalSubtracaoTap", kUnidade, [this, c] { AdicionalSubtracaoTap(c); }));
        connect(c->RcSelecaoMultipla, &QToolButton::clicked, this,
                core::ComTag("AdicionalSelecaoMultiplaTap", kUnidade, [this, c] {
                  // A checkable button has already flipped its state when clicked arrives.
                  // Flipping it back lets the handler see the state from before the tap, on which
                  // Marcado and its decision rely. The single-choice button below needs the same.
                  c->RcSelecaoMultipla->setChecked(!c->RcSelecaoMultipla->isChecked());  // the handler decides
                  AdicionalSelecaoMultiplaTap(c);
                }));
        connect(c->RrSelecaoUnica, &QToolButton::clicked, this,
                core::ComTag("AdicionalSelecaoUnicaTap", kUnidade, [this, c] {
                  c->RrSelecaoUnica->setChecked(!c->RrSelecaoUnica->isChecked());
                  AdicionalSelecaoUnicaTap(c);
                }));
      }
    }
    conteudo->setUpdatesEnabled(true);
    // Runs after the loop because each counter sums over cards_, which must be complete.
    for (const auto& g : FGruposAdicionais) AtualizarTextoQuantidadeGrupo(g.PraIdpk);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarAdicionais", "TFrmVendaProdutoAdicional");
  }
}

// Returns the first card with this id, or null when there is none.
TFrmCardAdicional* TFrmVendaProdutoAdicional::CardDe(const QString& APaiIdpk) const {
  for (auto* c : cards_)
    if (c->PaiIdpk == APaiIdpk) return c;
  return nullptr;
}

// Looks in the form's own list first and asks the controller only when the group is not there. The
// return inside the lambda leaves only the lambda; the result travels through r.
TGrupoAdicionalInfo TFrmVendaProdutoAdicional::ObterGrupoInfo(const QString& AGrupoIdpk) const {
  TGrupoAdicionalInfo r{};
  core::ExecutarComTag("ObterGrupoInfo", kUnidade, [&] {
    for (const auto& g : FGruposAdicionais)
      if (g.PraIdpk == AGrupoIdpk) {
        r = g;
        return;
      }
    if (FAdicionalController) r = FAdicionalController->ObterGrupoInfo(AGrupoIdpk);
  });
  return r;
}

double TFrmVendaProdutoAdicional::QuantidadeItem() const {
  return core::StrToFloatDefBR(txtQtdeProduto->text().toStdString(), 0);
}

// Quantity cards add their number and a marked card adds 1. Quantities 2 and 1 plus one marked
// card give 3 + 1 = 4. The count comes from what the cards show, so a card must be updated before
// its group is counted.
double TFrmVendaProdutoAdicional::ObterQuantidadeTotalGrupo(const QString& AGrupoIdpk) const {
  double total = 0;
  core::ExecutarComTag("ObterQuantidadeTotalGrupo", kUnidade, [&] {
    for (auto* c : cards_) {
      if (c->PaiProdutoAdicionalIdpk != AGrupoIdpk) continue;
      if (c->Seletor == TSeletorAdicional::Quantidade) total += c->Quantidade();
      else if (c->Marcado()) total += 1;
    }
  });
  return total;
}

// Limits apply only to groups whose PraTipoSelecao is 1; other groups pass at once. Both ends are
// included: with minimum 1 and maximum 3, the counts 1 and 3 pass while 0 and 4 fail.
bool TFrmVendaProdutoAdicional::ValidarQuantidadeGrupo(const QString& AGrupoIdpk, int AMinimo, int AMaximo) const {
  bool valido = false;
  core::ExecutarComTag("ValidarQuantidadeGrupo", kUnidade, [&] {
    if (ObterGrupoInfo(AGrupoIdpk).PraTipoSelecao != 1) {
      valido = true;
      return;
    }
    const double q = ObterQuantidadeTotalGrupo(AGrupoIdpk);
    valido = q >= AMinimo && q <= AMaximo;
  });
  return valido;
}

void TFrmVendaProdutoAdicional::AtualizarTextoQuantidadeGrupo(const QString& AGrupoIdpk) {
  core::ExecutarComTag("AtualizarTextoQuantidadeGrupo", kUnidade, [&] {
    const TGrupoAdicionalInfo g = ObterGrupoInfo(AGrupoIdpk);
    for (auto* card : grupos_)
      if (card->PraIdpk == AGrupoIdpk)
        card->TxtQtdeAdicional->setText(QStringLiteral("%1 de %2")
                                            .arg(static_cast<int>(std::floor(ObterQuantidadeTotalGrupo(AGrupoIdpk))))
                                            .arg(g.PraQuantidadeMaxima));
  });
}

// Besides refreshing the button's label, this sets ValorTotal, the figure btnAdicionarClick saves.
// It must run after any change to the quantity or to the selection.
void TFrmVendaProdutoAdicional::AtualizarTotalProduto() {
  core::ExecutarComTag("AtualizarTotalProduto", kUnidade, [this] {
    const double adicionais = FAdicionalController ? FAdicionalController->CalcularTotal() : 0;
    ValorTotal = ValorTotalItemAdicionais(ValorProduto, adicionais, QuantidadeItem());
    TxtValorTotal->setText(Moeda(ValorTotal));
  });
}

// The button is enabled only when the required groups are filled, each group of type 1 is within
// its limits, and the unit price plus add-ons is not negative. A price of 5 with add-ons of -6
// gives -1 and disables it; exactly 0 is accepted.
void TFrmVendaProdutoAdicional::AtualizarEstadoBotaoAdicionar() {
  core::ExecutarComTag("AtualizarEstadoBotaoAdicionar", kUnidade, [this] {
    if (!FAdicionalController) return;
    bool ok = FAdicionalController->ValidarGruposObrigatorios(FGruposAdicionais);
    for (const auto& g : FGruposAdicionais)
      if (g.PraTipoSelecao == 1 && !ValidarQuantidadeGrupo(g.PraIdpk, g.PraQuantidadeMinima, g.PraQuantidadeMaxima))
        ok = false;
    if (ValorProduto + FAdicionalController->CalcularTotal() < 0) ok = false;
    btnAdicionar->setEnabled(ok);
  });
}

void TFrmVendaProdutoAdicional::AdicionalAdicaoTap(TFrmCardAdicional* c) {
  if (!c || c->PaiIdpk.isEmpty() || c->Seletor != TSeletorAdicional::Quantidade) return;
  const QString grupo = c->PaiProdutoAdicionalIdpk;
  const double atual = c->Quantidade();
  const double nova = std::max(0.0, atual + 1);
  const TGrupoAdicionalInfo g = ObterGrupoInfo(grupo);
  // Works out the group's count as it would be after the tap by swapping this card's old share for
  // the new one. With a total of 3, this card going from 1 to 2 and a maximum of 3, it is 3 - 1 +
  // 2 = 4, so the tap is refused before anything changes.
  if (g.PraTipoSelecao == 1 && ObterQuantidadeTotalGrupo(grupo) - atual + nova > g.PraQuantidadeMaxima) {
    Avisar(kMaximoGrupo);
    return;
  }
  // The card shows the new number before the controller is asked, because the group counter is
  // computed from the cards. If the controller refuses, the number goes back.
  c->MostrarQuantidade(nova);
  if (FAdicionalController->AlterarQuantidade(c->PaiIdpk, grupo, c->PaiValorUnitario, nova)) {
    AtualizarTotalProduto();
    AtualizarTextoQuantidadeGrupo(grupo);
  } else {
    c->MostrarQuantidade(nova - 1);
    Avisar(kLimitesGrupo);
  }
  AtualizarEstadoBotaoAdicionar();
}

void TFrmVendaProdutoAdicional::AdicionalSubtracaoTap(TFrmCardAdicional* c) {
  if (!c || c->PaiIdpk.isEmpty() || c->Seletor != TSeletorAdicional::Quantidade) return;
  const QString grupo = c->PaiProdutoAdicionalIdpk;
  // A quantity never goes below zero: from 0 the result is max(0, -1) = 0. The group's minimum is
  // not checked in this method; a refusal can come from the controller, and the button state is
  // recomputed at the end.
  const double nova = std::max(0.0, c->Quantidade() - 1);
  c->MostrarQuantidade(nova);
  if (FAdicionalController->AlterarQuantidade(c->PaiIdpk, grupo, c->PaiValorUnitario, nova)) {
    AtualizarTotalProduto();
    AtualizarTextoQuantidadeGrupo(grupo);
  } else {
    c->MostrarQuantidade(nova + 1);
    Avisar(kLimitesGrupo);
  }
  AtualizarEstadoBotaoAdicionar();
}

void TFrmVendaProdutoAdicional::AdicionalSelecaoMultiplaTap(TFrmCardAdicional* c) {
  if (!c || c->PaiIdpk.isEmpty() || c->Seletor != TSeletorAdicional::Multipla) return;
  const QString grupo = c->PaiProdutoAdicionalIdpk;
  const bool marcar = !c->Marcado();
  const TGrupoAdicionalInfo g = ObterGrupoInfo(grupo);
  // The limit matters only when adding a mark: with a maximum of 2 and 2 already counted, 2 + 1 =
  // 3 is refused. Removing a mark goes straight to the controller.
  if (marcar && g.PraTipoSelecao == 1 && ObterQuantidadeTotalGrupo(grupo) + 1 > g.PraQuantidadeMaxima) {
    Avisar(kMaximoGrupo);
    return;
  }
  FAdicionalController->AlternarMultiplo(c->PaiIdpk, grupo, c->PaiValorUnitario, marcar);
  // The mark follows the controller, which may keep an add-on the group cannot lose.
  bool escolhido = false;
  for (const auto& s : FAdicionalController->GetSelecionados())
    if (s.PaiIdpk == c->PaiIdpk && s.PaiGrupoAdicionalIdpk == grupo) escolhido = true;
  c->Marcar(escolhido);
  // A result different from the one asked for means the controller did not apply the change, so
  // the operator is told why the mark did not move.
  if (escolhido != marcar) Avisar(kLimitesGrupo);
  AtualizarTotalProduto();
  AtualizarEstadoBotaoAdicionar();
  AtualizarTextoQuantidadeGrupo(grupo);
}

void TFrmVendaProdutoAdicional::AdicionalSelecaoUnicaTap(TFrmCardAdicional* c) {
  if (!c || c->PaiIdpk.isEmpty() || c->Seletor != TSeletorAdicional::Unica) return;
  const QString grupo = c->PaiProdutoAdicionalIdpk;
  // Tapping the marked option again clears it, so a group can go back to having no choice.
  if (c->Marcado()) {
    c->Marcar(false);
    FAdicionalController->RemoverSelecionadoUnico(c->PaiIdpk, grupo);
  } else {
    // Marks are cleared only within the same group and only on single-choice cards, then the
    // tapped one is set. This leaves one single-choice mark per group.
    for (auto* outro : cards_)
      if (outro->PaiProdutoAdicionalIdpk == grupo && outro->Seletor == TSeletorAdicional::Unica) outro->Marcar(false);
    c->Marcar(true);
    FAdicionalController->SelecionarUnico(c->PaiIdpk, grupo, c->PaiValorUnitario);
  }
  AtualizarTotalProduto();
  AtualizarEstadoBotaoAdicionar();
  AtualizarTextoQuantidadeGrupo(grupo);
}

void TFrmVendaProdutoAdicional::imgAddClick() {
  // An unreadable quantity counts as 0, so the first tap gives 1. The item's quantity does not
  // change the group counts, so only the total and the button are refreshed.
  double q = QuantidadeItem() + 1;
  if (q <= 0) q = 1;
  txtQtdeProduto->setText(TextoQuantidade(q));
  AtualizarTotalProduto();
  AtualizarEstadoBotaoAdicionar();
}

void TFrmVendaProdutoAdicional::imgSubClick() {
  double q = QuantidadeItem() - 1;
  // The item cannot drop below a valid quantity here: from 1 the result 0 becomes 1, and from 0.5
  // the result -0.5 also becomes 1, while 2.5 goes to 1.5.
  if (q <= 0) q = 1;
  txtQtdeProduto->setText(TextoQuantidade(q));
  AtualizarTotalProduto();
  AtualizarEstadoBotaoAdicionar();
}

void TFrmVendaProdutoAdicional::btnAdicionarClick() {
  // Ignores a confirmation that arrives while the dialog is already closing, or when there is no
  // controller, as after FecharFrameAdicional. The confirm shortcut calls this method directly,
  // without going through the button, so the group rules are checked again below.
  if (Fechando || !FAdicionalController) return;
  btnAdicionar->setEnabled(false);
  if (!FAdicionalController->ValidarGruposObrigatorios(FGruposAdicionais)) {
    Avisar(kObrigatorios);
    return;
  }
  for (const auto& g : FGruposAdicionais) {
    if (g.PraTipoSelecao != 1) continue;
    if (!ValidarQuantidadeGrupo(g.PraIdpk, g.PraQuantidadeMinima, g.PraQuantidadeMaxima)) {
      Avisar(QStringLiteral("O grupo de adicionais \\'%1\\' não atende aos requisitos de quantidade (mín: %2, máx: %3).")
                 .arg(g.PraNome)
                 .arg(g.PraQuantidadeMinima)
                 .arg(g.PraQuantidadeMaxima));
      return;
    }
  }
  // Recomputes ValorTotal so that the saved total matches the quantity and selection copied into
  // the item below.
  AtualizarTotalProduto();
  TItemComAdicionais item;
  item.ProdutoIdpk = ProdutoIdpk;
  item.VendaItemIdpk = VendaItemIdpk;
  item.Quantidade = QuantidadeItem();
  item.ValorTotal = ValorTotal;
  item.Detalhes = mmComentario->toPlainText();
  item.Selecionados = FAdicionalController->GetSelecionados();
  const TResultadoItemAdicionais r = GravarItemComAdicionais(venda_, ctx_, item);
  // Only a failure while writing the add-ons is logged here. After any failure the method returns
  // before Fechar, so the dialog stays open with its selections and VendaItemIdpk keeps its value.
  if (r.Falha == TFalhaItemAdicionais::GravacaoAdicionais)
    ctx_.Registrar(std::runtime_error(r.Erro.toStdString()), "btnAdicionarTap", kUnidade);
  if (!r.Ok()) return;
  // Takes the id returned by the save before closing starts, so it is already in place when
  // OnClose runs.
  VendaItemIdpk = r.VendaItemIdpk;
  Fechando = true;
  Fechar();
}

void TFrmVendaProdutoAdicional::btnCancelarClick() {
  if (Fechando) return;
  // Tells a cancelled closing from a confirmed one, since both end in the same OnClose. Nothing is
  // written to the sale on this path.
  CanceladoProcesso = true;
  Fechando = true;
  Fechar();
}

// The closing waits 50 ms in the event loop, so the click or shortcut handler that asked for it
// has returned before cards are deleted and OnClose runs. If the dialog is destroyed meanwhile,
// the timer does nothing. Fechando is set before this call, which keeps a second tap from starting
// another closing.
void TFrmVendaProdutoAdicional::Fechar() {
  QPointer<TFrmVendaProdutoAdicional> self(this);
  QTimer::singleShot(50, this, [self] {
    if (self) self->FecharFrameAdicional();
  });
}

void TFrmVendaProdutoAdicional::FecharFrameAdicional() {
  try {
    LimparCards();
    FAdicionalController.reset();
    FGruposAdicionais.clear();
    hide();
    // Runs last, when the cards, the controller and the groups have been released and the dialog
    // is hidden, so the callback finds the closing finished.
    if (OnClose) OnClose();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFrameAdicional", "TFrmVendaProdutoAdicional");
  }
}

}  // namespace kv::sale
