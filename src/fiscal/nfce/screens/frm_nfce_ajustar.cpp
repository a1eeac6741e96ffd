/*
 * Lays an editor over its owner in which the operator corrects the items and the recipient of an
 * NFC-e and then asks for it to be issued again. AjustarNfce() is the entry: it fills the choice
 * lists, then the recipient, then the item cards, and the first card loads itself into the editor.
 * Items are saved on the main thread; the recipient and the IBPT update run on a worker, which
 * reports back to the main thread. The screen issues nothing itself: it leaves its answer in
 * EmitirNfce, and FecharAjuste() hides it and calls OnClose. The flags emitindo_ and fechado_
 * guard the two ways out.
 */
#include "fiscal/nfce/screens/frm_nfce_ajustar.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "fiscal/nfce/screens/estilo_nfce.h"
#include "fiscal/nfce/screens/frm_ncm_selecionar.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/frm_pai.h"
#include "shell/screens/icons.h"
#include "shell/screens/teclado.h"
#include "shell/worker.h"
#include "shell/screens/util_telas.h"

namespace kv::nfce {

namespace {

constexpr const char* kUnidadeFrmNfceAjustar = "frame.nfce.ajustar";
const QString kCrLf = QStringLiteral("\r\n");

QLabel* Texto(const QString& t, const char* objeto, QWidget* pai) {
  auto* l = new QLabel(t, pai);
  l->setObjectName(QLatin1String(objeto));
  return l;
}

// The object name is what a style sheet selects on, so several buttons may share one name and with
// it one look.
QPushButton* Botao(const QString& t, const char* objeto, QWidget* pai) {
  auto* b = new QPushButton(t, pai);
  b->setObjectName(QLatin1String(objeto));
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A `maximo` of 0 sets no limit of its own. The length limit also cuts text set by code, while the
// digits validator only holds back typing: setText() can still put other characters in the field.
QLineEdit* Edit(QWidget* pai, const char* nome, int maximo = 0, bool digitos = false) {
  auto* e = new QLineEdit(pai);
  e->setObjectName(QLatin1String(nome));
  e->setMinimumHeight(40);
  if (maximo > 0) e->setMaxLength(maximo);
  if (digitos) {
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    e->setInputMethodHints(Qt::ImhDigitsOnly);  // the numeric on-screen keyboard
  }
  return e;
}

// A field row of the item editor: caption and field in a fixed height of 72, the field under its caption.
QWidget* LinhaCampo(QWidget* linha) {
  linha->setFixedHeight(72);
  // The stretch takes what is left of the 72 pixels, so rows side by side keep their captions and
  // fields at the same height even when their contents differ. It needs a box layout; with another
  // kind only the fixed height applies.
  if (auto* v = qobject_cast<QBoxLayout*>(linha->layout())) v->addStretch(1);
  return linha;
}

QComboBox* Lista(QWidget* pai, const char* nome) {
  auto* c = new QComboBox(pai);
  c->setObjectName(QLatin1String(nome));
  c->setMinimumHeight(40);
  return c;
}

// A yellow box of information lines.
QFrame* CaixaInformacao(QWidget* pai, const QStringList& linhas) {
  auto* f = new QFrame(pai);
  f->setObjectName(QStringLiteral("caixaInformacao"));
  auto* v = new QVBoxLayout(f);
  v->setContentsMargins(12, 8, 12, 8);
  v->setSpacing(2);
  for (const QString& l : linhas) {
    auto* t = new QLabel(l, f);
    t->setWordWrap(true);
    v->addWidget(t);
  }
  return f;
}

void Preencher(QComboBox* c, const std::vector<TOpcaoFiscal>& opcoes) {
  c->clear();
  for (const auto& o : opcoes) c->addItem(o.Texto, o.Codigo);
  // A combo box selects its first entry by itself when it is filled. Going back to -1 keeps
  // "nothing chosen" apart from "the first entry chosen", which Escolhido() relies on.
  c->setCurrentIndex(-1);
}

// The entry whose code equals `codigo` exactly; none for an empty code or no match.
void Escolher(QComboBox* c, const QString& codigo) {
  int indice = -1;
  if (!codigo.isEmpty())
    for (int i = 0; i < c->count(); ++i)
      if (c->itemData(i).toString() == codigo) {
        indice = i;
        break;
      }
  c->setCurrentIndex(indice);
}

// Returns no value when nothing is chosen, which differs from an entry whose code is an empty
// text.
std::optional<QString> Escolhido(const QComboBox* c) {
  if (c->currentIndex() < 0) return std::nullopt;
  return c->currentData().toString();
}

QString ComAtalho(const QString& texto, const QString& atalho) {
  return texto + QString::fromStdString(core::FormatarEntreParenteses(atalho.toStdString()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

TFrmCardProdutoRejeitado::TFrmCardProdutoRejeitado(const TItemRejeitado& item, QWidget* parent)
    : QFrame(parent), Item(item) {
  setObjectName(QStringLiteral("cardProdutoRejeitado"));
  setFixedWidth(231);
  setCursor(Qt::PointingHandCursor);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 6, 8, 8);
  v->setSpacing(4);
  auto* icones = new QHBoxLayout;
  SvgRejeitado = new QLabel(this);
  SvgRejeitado->setPixmap(shell::IconePixmap(QStringLiteral("erro"), 18, QColor(0xF5, 0x22, 0x2D)));
  SvgRejeitado->setToolTip(QStringLiteral("Produto com rejeição"));
  SvgCorreto = new QLabel(this);
  SvgCorreto->setPixmap(shell::IconePixmap(QStringLiteral("sucesso"), 18, QColor(0x23, 0x86, 0x36)));
  icones->addWidget(SvgRejeitado);
  icones->addWidget(SvgCorreto);
  icones->addStretch(1);
  v->addLayout(icones);
  TxtTitulo = Texto(item.Titulo(), "tituloCard", this);
  TxtTitulo->setWordWrap(true);
  v->addWidget(TxtTitulo);
  auto* dados = new QGridLayout;
  dados->addWidget(Texto(QStringLiteral("Quantidade"), "legendaCard", this), 0, 0);
  dados->addWidget(Texto(QStringLiteral("Valor Total"), "legendaCard", this), 0, 1, Qt::AlignRight);
  TxtQuantidade = Texto(item.TextoQuantidade(), "valorCard", this);
  TxtTotal = Texto(item.TextoTotal(), "valorCard", this);
  dados->addWidget(TxtQuantidade, 1, 0);
  dados->addWidget(TxtTotal, 1, 1, Qt::AlignRight);
  v->addLayout(dados);
  // Both icons exist from the start and Marcar() shows one of them, so a later correction only
  // swaps them without rebuilding the card.
  Marcar(item.Rejeitado());
}

// The two icons exclude each other: the one not in use is hidden and also brought to height 0, the
// other gets its full 18 pixels.
void TFrmCardProdutoRejeitado::Marcar(bool rejeitado) {
  SvgRejeitado->setFixedHeight(rejeitado ? 18 : 0);
  SvgCorreto->setFixedHeight(rejeitado ? 0 : 18);
  SvgRejeitado->setVisible(rejeitado);
  SvgCorreto->setVisible(!rejeitado);
}

// Changes only the card's own mark. Item keeps the data it was built with, including the rejection
// text, so it does not show what was saved since.
void TFrmCardProdutoRejeitado::MarcarCorrigido() {
  corrigido_ = true;
  Marcar(false);
}

void TFrmCardProdutoRejeitado::Selecionar(bool s) {
  setProperty("selecionado", s);
  // Changing a dynamic property does not restyle a widget by itself. Taking the style off and
  // putting it on again makes the style sheet's property selectors be evaluated anew; the hover
  // handlers below need the same step.
  style()->unpolish(this);
  style()->polish(this);
}

void TFrmCardProdutoRejeitado::mouseReleaseEvent(QMouseEvent* e) {
  // The base class handles the event first, because AoClicar runs code outside the card: it loads
  // this item into the editor.
  QFrame::mouseReleaseEvent(e);
  if (AoClicar) AoClicar();
}

void TFrmCardProdutoRejeitado::enterEvent(QEnterEvent*) {
  setProperty("sobre", true);
  style()->unpolish(this);
  style()->polish(this);
}

void TFrmCardProdutoRejeitado::leaveEvent(QEvent*) {
  setProperty("sobre", false);
  style()->unpolish(this);
  style()->polish(this);
}

// ---------------------------------------------------------------------------------------------------

TFrmNfceAjustar::TFrmNfceAjustar(TAmbienteAjusteNfce ambiente, QWidget* parent)
    : QFrame(parent), amb_(std::move(ambiente)), ctx_(*amb_.Contexto) {
  setObjectName(QStringLiteral("frmNfceAjustar"));
  setAttribute(Qt::WA_StyledBackground, true);
  setFocusPolicy(Qt::StrongFocus);
  setStyleSheet(EstiloNfce());
  // The screen is built hidden. AjustarNfce() gives it its size and content and shows it.
  hide();
  auto* fora = new QVBoxLayout(this);
  fora->setContentsMargins(10, 10, 10, 10);
  auto* cartao = new QFrame(this);
  cartao->setObjectName(QStringLiteral("cartaoAjuste"));
  fora->addWidget(cartao);
  auto* v = new QVBoxLayout(cartao);
  v->setContentsMargins(16, 10, 16, 10);
  v->setSpacing(8);

  auto* cabecalho = new QWidget(cartao);
  cabecalho->setFixedHeight(50);
  auto* cab = new QHBoxLayout(cabecalho);
  cab->setContentsMargins(0, 0, 0, 0);
  cab->addWidget(Texto(QStringLiteral("Ajuste de dados para emissão da NFC-e"), "tituloAjuste", cartao), 1);
  btnVerRejeicao = Botao(QStringLiteral("Ver rejeição"), "btnVermelho", cartao);
  btnEmitirNfce = Botao(QStringLiteral("Emitir NFC-e"), "btnConfirmarAzul", cartao);
  btnVoltar = Botao(QStringLiteral("Voltar"), "btnCinza", cartao);
  btnVoltar->setToolTip(QStringLiteral("Ao voltar sem preencher as solicitações não sera possível emitir NFC-e"));
  cab->addWidget(btnVerRejeicao);
  cab->addWidget(btnEmitirNfce);
  cab->addWidget(btnVoltar);
  v->addWidget(cabecalho);

  auto* abas = new QHBoxLayout;
  abas->setSpacing(0);
  RcBtnProduto = Botao(QStringLiteral("Produtos"), "abaAjuste", cartao);
  rcBtnCliente = Botao(QStringLiteral("Cliente"), "abaAjuste", cartao);
  for (auto* b : {RcBtnProduto, rcBtnCliente}) {
    b->setCheckable(true);
    abas->addWidget(b);
  }
  abas->addStretch(1);
  v->addLayout(abas);
  tcPrincipal = new QStackedWidget(cartao);
  // The order of these two calls fixes the page numbers that SelecionarAba() uses: 0 for the
  // products, 1 for the recipient. The stack takes ownership of the pages, which are created
  // without a parent.
  tcPrincipal->addWidget(CriarAbaProdutos());
  tcPrincipal->addWidget(CriarAbaCliente());
  v->addWidget(tcPrincipal, 1);
  // The overlay is a child of the screen but in none of its layouts, so that it can cover the
  // card. Its size is therefore set by hand, in resizeEvent() and again when it is shown.
  rcFundoErro = CriarSobreposicaoErro();

  connect(btnVoltar, &QPushButton::clicked, this, [this] { btnVoltarTap(); });
  connect(btnEmitirNfce, &QPushButton::clicked, this, [this] { btnEmitirNfceTap(); });
  connect(btnVerRejeicao, &QPushButton::clicked, this, [this] { btnVerRejeicaoTap(); });
  connect(RcBtnProduto, &QPushButton::clicked, this, [this] { SelecionarAba(0); });
  connect(rcBtnCliente, &QPushButton::clicked, this, [this] { SelecionarAba(1); });

  // Makes a shortcut that works while the focus is on the screen or on a widget inside it. The
  // actions are kept in acoes_ so that HabilitarAcoes() can switch them off together. They call
  // the tap methods directly, past the button, which is why those methods check the button
  // themselves through Guardar().
  const auto acao = [this](Qt::Key tecla, std::function<void()> f) {
    auto* a = new QAction(this);
    a->setShortcut(QKeySequence(tecla));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [f] { f(); });
    addAction(a);
    acoes_ << a;
  };
  // The keys are fixed here, while the key names shown on the buttons come from amb_ in
  // AjustarNfce(). A change of key has to be made in both places.
  acao(Qt::Key_Escape, [this] { btnVoltarTap(); });
  acao(Qt::Key_F3, [this] { btnEmitirNfceTap(); });
  acao(Qt::Key_F12, [this] { btnVerRejeicaoTap(); });
  acao(Qt::Key_F1, [this] { BtnSalvarItemTap(); });
}

TFrmNfceAjustar::~TFrmNfceAjustar() = default;

QList<QAction*> TFrmNfceAjustar::Acoes() const { return acoes_; }

QWidget* TFrmNfceAjustar::CriarAbaProdutos() {
  auto* aba = new QWidget;
  auto* v = new QVBoxLayout(aba);
  v->setContentsMargins(0, 4, 0, 0);
  v->addWidget(CaixaInformacao(
      aba, {QStringLiteral("Para ver a rejeição da NFC-e, clique no botão \"ver rejeição\" ou clique no item rejeitado."),
            QStringLiteral("Para ajustar, altere os dados rejeitados do item, salve o item e clique no botão \"Emitir "
                           "NFC-e\" para tentar emitir a NFC-e novamente."),
            QStringLiteral("Essas alterações não são permanentes, aconselhasse ajustar no cadastro do produto.")}));
  auto* h = new QHBoxLayout;
  auto* lista = new QScrollArea(aba);
  lista->setObjectName(QStringLiteral("lbItensNfce"));
  lista->setWidgetResizable(true);
  lista->setFrameShape(QFrame::NoFrame);
  // 5 + 231 + 5 + 24 gives 265. The 231 is the fixed width of TFrmCardProdutoRejeitado, so a
  // change there must be followed here; the horizontal scroll bar is off and would not reveal a
  // cut card.
  lista->setFixedWidth(5 + 231 + 5 + 24);  // the cards' margins and the scroll bar
  lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* conteudo = new QWidget(lista);
  conteudo->setObjectName(QStringLiteral("conteudoBranco"));
  listaItens_ = new QVBoxLayout(conteudo);
  listaItens_->setContentsMargins(5, 5, 5, 0);
  listaItens_->setSpacing(8);
  // This stretch stays the last entry of the layout and keeps the cards at the top.
  // CarregarItensRejeitados() counts on it when it inserts cards before the last position.
  listaItens_->addStretch(1);
  lista->setWidget(conteudo);
  h->addWidget(lista);
  h->addWidget(CriarEditorItem(aba), 1);
  v->addLayout(h, 1);
  return aba;
}

// Builds the right side of the products tab: a scrolling two-column grid of fields, with the save
// bar outside the scroll area so that it stays in view. Row 0 is for the rejection box, rows 1 to
// 5 hold the fields, and row 6 takes the spare height.
QWidget* TFrmNfceAjustar::CriarEditorItem(QWidget* pai) {
  auto* editor = new QWidget(pai);
  auto* ve = new QVBoxLayout(editor);
  ve->setContentsMargins(0, 0, 0, 0);
  ve->setSpacing(0);
  rolagemEditor_ = new QScrollArea(editor);
  rolagemEditor_->setWidgetResizable(true);
  rolagemEditor_->setFrameShape(QFrame::NoFrame);
  auto* campos = new QWidget(rolagemEditor_);
  campos->setObjectName(QStringLiteral("conteudoBranco"));
  auto* g = new QGridLayout(campos);
  g->setContentsMargins(20, 4, 20, 8);
  g->setHorizontalSpacing(12);
  g->setVerticalSpacing(6);

  rcRejeicaoItem = new QFrame(campos);
  rcRejeicaoItem->setObjectName(QStringLiteral("caixaRejeicao"));
  auto* hr = new QHBoxLayout(rcRejeicaoItem);
  auto* icone = new QLabel(rcRejeicaoItem);
  icone->setPixmap(shell::IconePixmap(QStringLiteral("erro"), 20, QColor(0xF5, 0x22, 0x2D)));
  icone->setAlignment(Qt::AlignTop);
  txtMsgRejeicaoItem = new QLabel(rcRejeicaoItem);
  txtMsgRejeicaoItem->setWordWrap(true);
  txtMsgRejeicaoItem->setTextInteractionFlags(Qt::TextSelectableByMouse);
  hr->addWidget(icone);
  hr->addWidget(txtMsgRejeicaoItem, 1);
  // Hidden until an item with a rejection text is loaded. While hidden it takes no room, so the
  // fields move up for items without one.
  rcRejeicaoItem->hide();
  g->addWidget(rcRejeicaoItem, 0, 0, 1, 2);

  // The fields are created first and placed afterwards; the layouts they are added to give them
  // their final parent. Only the product code has no length limit here: the barcode stops at 14
  // digits, the NCM at 8 and the CEST at 7.
  edtCodigoInterno = Edit(campos, "edtCodigoInterno", 0, true);
  edtCodBarras = Edit(campos, "edtCodBarras", 14, true);
  cbbUnidade = Lista(campos, "cbbUnidade");
  cbbOrigem = Lista(campos, "cbbOrigem");
  edtNcm = Edit(campos, "edtNcm", 8, true);
  edtCest = Edit(campos, "edtCest", 7, true);
  cbbCsosnCst = Lista(campos, "cbbCsosnCst");
  cbbCfop = Lista(campos, "cbbCfop");
  g->addWidget(LinhaCampo(sale::CampoRotulado(campos, QStringLiteral("Código do produto"), edtCodigoInterno)), 1, 0);
  g->addWidget(LinhaCampo(sale::CampoRotulado(campos, QStringLiteral("Código de barras (GTIN)"), edtCodBarras)), 1, 1);
  g->addWidget(LinhaCampo(sale::CampoRotulado(campos, QStringLiteral("Unidade"), cbbUnidade, true)), 2, 0);
  g->addWidget(LinhaCampo(sale::CampoRotulado(campos, QStringLiteral("Origem"), cbbOrigem)), 2, 1);

  auto* ncm = new QWidget(campos);
  auto* vn = new QVBoxLayout(ncm);
  vn->setContentsMargins(0, 0, 0, 0);
  vn->setSpacing(2);
  // Caption, field, search button and status share the fixed-height row. The hint is added below
  // it, outside that row, so it can wrap onto more lines without being cut at 72 pixels.
  auto* linhaNcm = new QWidget(ncm);
  auto* vln = new QVBoxLayout(linhaNcm);
  vln->setContentsMargins(0, 0, 0, 0);
  vln->setSpacing(2);
  auto* hn = new QHBoxLayout;
  btnBuscarNcm = Botao(QStringLiteral("Buscar NCM"), "btnSecundario", linhaNcm);
  TxtStatusNcm = Texto(QStringLiteral("INVÁLIDO"), "TxtStatusNcm", linhaNcm);
  hn->addWidget(edtNcm, 1);
  hn->addWidget(btnBuscarNcm);
  hn->addWidget(TxtStatusNcm);
  auto* rotuloNcm = new QHBoxLayout;
  auto* rn = Texto(QStringLiteral("NCM"), "rotuloCampo", linhaNcm);
  rn->setToolTip(QStringLiteral("Nomeclatura Comum do Mercosul - Código que identifica o produto nos países do Mercosul e "
                                "para Receita."));
  rotuloNcm->addWidget(rn);
  rotuloNcm->addWidget(Texto(QStringLiteral("*"), "obrigatorio", linhaNcm));
  rotuloNcm->addStretch(1);
  vln->addLayout(rotuloNcm);
  vln->addLayout(hn);
  vn->addWidget(LinhaCampo(linhaNcm));
  auto* dicaNcm = Texto(QStringLiteral("NCM 8 digitos. Exemplo: \"00000000 - Mercadoria ou operação não classificada na "
                                       "tabela NCM\""),
                        "dicaCinza", ncm);
  dicaNcm->setWordWrap(true);
  vn->addWidget(dicaNcm);
  g->addWidget(ncm, 3, 0, 1, 2);

  auto* cest = new QWidget(campos);
  auto* vc = new QVBoxLayout(cest);
  vc->setContentsMargins(0, 0, 0, 0);
  vc->setSpacing(2);
  auto* linhaCest = new QWidget(cest);
  auto* vlc = new QVBoxLayout(linhaCest);
  vlc->setContentsMargins(0, 0, 0, 0);
  vlc->setSpacing(2);
  auto* rc = Texto(QStringLiteral("CEST"), "rotuloCampo", linhaCest);
  rc->setToolTip(QStringLiteral("Código Especificador da Substituição Tributária - Deve ser informado para produtos com "
                                "incidência de ICMS Substituição Tributária"));
  vlc->addWidget(rc);
  vlc->addWidget(edtCest);
  vc->addWidget(LinhaCampo(linhaCest));
  auto* nota = new QHBoxLayout;
  nota->addWidget(Texto(QStringLiteral("Obrigatório para emissão de NFC-e em alguns produtos"), "dicaCinza", cest));
  nota->addWidget(Texto(QStringLiteral("legislação"), "legislacao", cest));
  nota->addStretch(1);
  vc->addLayout(nota);
  g->addWidget(cest, 4, 0);

  auto* situacao = new QWidget(campos);
  auto* vs = new QVBoxLayout(situacao);
  vs->setContentsMargins(0, 0, 0, 0);
  vs->setSpacing(2);
  // The caption starts as CSOSN; AjustarNfce() sets it again to CST or CSOSN according to
  // RegimeNormal. The tooltip is not changed with it.
  TxtCsosnCst = Texto(QStringLiteral("CSOSN"), "rotuloCampo", situacao);
  TxtCsosnCst->setToolTip(QStringLiteral("Código de Situação da Operação do Simples Nacional (Informar apenas para "
                                         "empresas do Simples Nacional)"));
  vs->addWidget(TxtCsosnCst);
  vs->addWidget(cbbCsosnCst);
  g->addWidget(LinhaCampo(situacao), 4, 1, Qt::AlignTop);
  g->addWidget(LinhaCampo(sale::CampoRotulado(campos, QStringLiteral("CFOP do Produto"), cbbCfop, true)), 5, 0, 1, 2);
  g->setRowStretch(6, 1);
  g->setColumnStretch(0, 1);
  g->setColumnStretch(1, 1);
  rolagemEditor_->setWidget(campos);
  ve->addWidget(rolagemEditor_, 1);

  auto* barra = new QFrame(editor);
  barra->setObjectName(QStringLiteral("barraSalvar"));
  auto* hb = new QHBoxLayout(barra);
  hb->setContentsMargins(20, 6, 20, 6);
  hb->addStretch(1);
  BtnSalvarItem = Botao(QStringLiteral("Salvar Item"), "btnSalvar", barra);
  hb->addWidget(BtnSalvarItem);
  ve->addWidget(barra);

  connect(BtnSalvarItem, &QPushButton::clicked, this, [this] { BtnSalvarItemTap(); });
  connect(btnBuscarNcm, &QPushButton::clicked, this, [this] { btnBuscarNcmTap(); });
  // Runs on each change of the text, typed or set by code, so the status follows the field also
  // when FecharSelecaoNcm() fills it.
  connect(edtNcm, &QLineEdit::textChanged, this, [this] { ExibirStatusNcm(); });
  // The list type is written out because it mixes line edits and combo boxes, from which no common
  // type is deduced. A field missing from this list would lose its place in the Enter chain of
  // eventFilter().
  for (QWidget* w : std::initializer_list<QWidget*>{edtCodigoInterno, edtCodBarras, cbbUnidade, cbbOrigem, edtNcm, edtCest,
                                                    cbbCsosnCst, cbbCfop})
    w->installEventFilter(this);
  return editor;
}

// Builds the recipient tab on a grid of four equal columns: the street takes three and its number
// one, while the name and the document take the whole width. Row 8 takes the spare height, and the
// save bar sits below the scroll area.
QWidget* TFrmNfceAjustar::CriarAbaCliente() {
  auto* aba = new QWidget;
  auto* v = new QVBoxLayout(aba);
  v->setContentsMargins(0, 4, 0, 0);
  v->addWidget(CaixaInformacao(
      aba, {QStringLiteral("Para ver a rejeição da NFC-e, clique no botão \"ver rejeição\"."),
            QStringLiteral("Não é possível trocar de cliente, apenas alterar os dados do cliente ja informado.")}));
  auto* rolagem = new QScrollArea(aba);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* campos = new QWidget(rolagem);
  campos->setObjectName(QStringLiteral("conteudoBranco"));
  auto* g = new QGridLayout(campos);
  g->setContentsMargins(20, 4, 20, 8);
  g->setHorizontalSpacing(12);
  rcTagClienteSemCad = Texto(QStringLiteral("SEM CADASTRO"), "tagCliente", campos);
  PintarTagNfce(rcTagClienteSemCad, QStringLiteral("#FA8C16"));
  rcTagClienteCad = Texto(QStringLiteral("CADASTRADO"), "tagCliente", campos);
  PintarTagNfce(rcTagClienteCad, QStringLiteral("#389E0D"));
  // Until CarregarDadosCliente() has run, the recipient counts as not registered. From then on
  // exactly one of the two tags is shown.
  rcTagClienteCad->hide();
  auto* tags = new QHBoxLayout;
  tags->addWidget(rcTagClienteSemCad);
  tags->addWidget(rcTagClienteCad);
  tags->addStretch(1);
  g->addLayout(tags, 0, 0, 1, 4);
  edtNome = Edit(campos, "edtNome", 100);
  // 18 characters hold a CNPJ with its punctuation: 14 digits, two dots, a slash and a hyphen. No
  // digits validator is set, so the punctuation can be typed too.
  edtDocumento = Edit(campos, "edtDocumento", 18);
  btnBuscarCNPJ = Botao(QStringLiteral("Buscar CNPJ"), "btnSecundario", campos);
  btnBuscarCNPJ->hide();
  edtLogradouro = Edit(campos, "edtLogradouro", 60);
  edtNumero = Edit(campos, "edtNumero", 10);
  edtComplemento = Edit(campos, "edtComplemento", 60);
  // Only digits are typed (the key filter below); a postal code filled by the lookup keeps its "-".
  edtCep = Edit(campos, "edtCep", 10);
  btnBuscarCep = Botao(QStringLiteral("Buscar CEP"), "btnSecundario", campos);
  edtCidade = Edit(campos, "edtCidade", 100);
  edtUf = Edit(campos, "edtUf", 2);
  edtBairro = Edit(campos, "edtBairro", 30);
  edtEmail = Edit(campos, "edtEmail", 200);
  edtFone = Edit(campos, "edtFone", 14, true);

  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Nome / Razão Social"), edtNome), 1, 0, 1, 4);
  auto* doc = new QWidget(campos);
  auto* vd = new QVBoxLayout(doc);
  vd->setContentsMargins(0, 0, 0, 0);
  vd->setSpacing(2);
  auto* rd = new QHBoxLayout;
  rd->addWidget(Texto(QStringLiteral("Documento (CPF/CNPJ)"), "rotuloCampo", doc));
  rd->addWidget(Texto(QStringLiteral("(Obrigatório para emissão fiscal)"), "obrigatorio", doc));
  rd->addStretch(1);
  vd->addLayout(rd);
  auto* hd = new QHBoxLayout;
  hd->addWidget(edtDocumento, 1);
  hd->addWidget(btnBuscarCNPJ);
  vd->addLayout(hd);
  g->addWidget(doc, 2, 0, 1, 4);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Endereço"), edtLogradouro), 3, 0, 1, 3);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Número"), edtNumero), 3, 3);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Complemento"), edtComplemento), 4, 0, 1, 2);
  auto* cep = new QWidget(campos);
  auto* hc = new QHBoxLayout(cep);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->addWidget(edtCep, 1);
  hc->addWidget(btnBuscarCep);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("CEP"), cep), 4, 2, 1, 2);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Cidade"), edtCidade), 5, 0, 1, 3);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("UF"), edtUf), 5, 3);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Bairro"), edtBairro), 6, 0, 1, 2);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("E-mail"), edtEmail), 6, 2, 1, 2);
  g->addWidget(sale::CampoRotulado(campos, QStringLiteral("Celular"), edtFone), 7, 0, 1, 2);
  for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
  g->setRowStretch(8, 1);
  rolagem->setWidget(campos);
  v->addWidget(rolagem, 1);
  auto* barra = new QFrame(aba);
  barra->setObjectName(QStringLiteral("barraSalvar"));
  auto* hb = new QHBoxLayout(barra);
  hb->setContentsMargins(20, 6, 20, 6);
  hb->addStretch(1);
  btnSalvarCliente = Botao(QStringLiteral("Salvar cliente"), "btnSalvar", barra);
  hb->addWidget(btnSalvarCliente);
  v->addWidget(barra);

  connect(btnSalvarCliente, &QPushButton::clicked, this, [this] { btnSalvarClienteTap(); });
  connect(btnBuscarCep, &QPushButton::clicked, this, [this] { btnBuscarCepTap(); });
  connect(btnBuscarCNPJ, &QPushButton::clicked, this, [this] { btnBuscarCNPJTap(); });
  // The search button follows the document as it changes. eventFilter() reads this visibility to
  // decide whether Enter in the field also starts the lookup, so the rule for offering it is kept
  // in one place.
  connect(edtDocumento, &QLineEdit::textChanged, this,
          [this](const QString& t) { btnBuscarCNPJ->setVisible(TDestinatarioNfceDados::OferecerBuscaCnpj(t)); });
  for (QWidget* w : std::initializer_list<QWidget*>{edtNome, edtDocumento, edtLogradouro, edtComplemento, edtNumero, edtCep,
                                                    edtCidade, edtUf, edtBairro, edtEmail, edtFone})
    w->installEventFilter(this);
  return aba;
}

// Builds the overlay with the full rejection text, hidden. CarregarItensRejeitados() fills the
// text, btnVerRejeicaoTap() shows it and its OK button hides it. The text scrolls inside a panel
// of at most 760 by 560 and can be selected with the mouse for copying.
QWidget* TFrmNfceAjustar::CriarSobreposicaoErro() {
  auto* fundo = new QFrame(this);
  fundo->setObjectName(QStringLiteral("fundoRejeicao"));
  fundo->setAttribute(Qt::WA_StyledBackground, true);
  auto* centro = new QGridLayout(fundo);
  auto* painel = new QFrame(fundo);
  painel->setObjectName(QStringLiteral("painelSobreposicao"));
  painel->setMinimumSize(560, 360);
  painel->setMaximumSize(760, 560);
  auto* v = new QVBoxLayout(painel);
  v->setContentsMargins(20, 16, 20, 16);
  auto* cab = new QHBoxLayout;
  auto* icone = new QLabel(painel);
  icone->setPixmap(shell::IconePixmap(QStringLiteral("erro"), 26, QColor(0xF5, 0x22, 0x2D)));
  cab->addWidget(icone);
  cab->addWidget(Texto(QStringLiteral("Motivo de recusa NFC-e"), "tituloSobreposicao", painel), 1);
  v->addLayout(cab);
  auto* rolagem = new QScrollArea(painel);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  TxtMensagemErro = Texto(QString(), "textoRejeicao", rolagem);
  TxtMensagemErro->setWordWrap(true);
  TxtMensagemErro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  TxtMensagemErro->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rolagem->setWidget(TxtMensagemErro);
  v->addWidget(rolagem, 1);
  auto* rod = new QHBoxLayout;
  rod->addStretch(1);
  BtnOkErro = Botao(QStringLiteral("OK"), "btnConfirmarAzul", painel);
  BtnOkErro->setMinimumWidth(140);
  rod->addWidget(BtnOkErro);
  v->addLayout(rod);
  centro->addWidget(painel, 0, 0, Qt::AlignCenter);
  connect(BtnOkErro, &QPushButton::clicked, this, [this, fundo] {
    fundo->hide();
    // Focus returns to the screen itself, because its shortcuts work only while the focus is on it
    // or on one of its children.
    setFocus();
  });
  fundo->hide();
  return fundo;
}

// The rejection overlay and the NCM picker are not in a layout, so they have to follow the
// screen's size here.
void TFrmNfceAjustar::resizeEvent(QResizeEvent*) {
  rcFundoErro->setGeometry(rect());
  if (FNcmSelecionar) FNcmSelecionar->setGeometry(rect());
}

// Each tap method of this screen asks here before it acts. A shortcut or the Enter chain calls
// those methods without going through the button, so a disabled button would not stop them by
// itself; the test of isEnabled() does.
bool TFrmNfceAjustar::Guardar(QPushButton* b) {
  // Against double taps: a button serves again 100 ms after a tap.
  if (!b->isEnabled()) return false;
  return kv::shell::ComponentClick(b, 100);
}

// Opens the screen for one NFC-e. It serves a single use: FecharAjuste() sets fechado_, nothing
// here clears it, and after that the issue and back buttons do nothing. The loading runs on the
// calling thread, so the method returns with the fields already filled.
void TFrmNfceAjustar::AjustarNfce(const QString& nfceIdpk) {
  if (parentWidget()) {
    // The screen fills its owner, also when the window is resized.
    setGeometry(parentWidget()->rect());
    // The size above is right only for this moment. The filter lets eventFilter() see the owner's
    // later resize events and fit the screen again.
    parentWidget()->installEventFilter(this);
  }
  show();
  raise();
  // The captions are built from the plain text each time and not from what the button shows, so
  // the shortcut is not appended twice.
  btnVoltar->setText(ComAtalho(QStringLiteral("Voltar"), amb_.AtalhoVoltar));
  btnEmitirNfce->setText(ComAtalho(QStringLiteral("Emitir NFC-e"), amb_.AtalhoEmitirNfce));
  BtnSalvarItem->setText(ComAtalho(QStringLiteral("Salvar Item"), amb_.AtalhoSalvarItem));
  btnVerRejeicao->setText(ComAtalho(QStringLiteral("Ver rejeição"), amb_.AtalhoVerRejeicao));
  // Must be set before the loads below, which read the NFC-e through this member. The worker calls
  // later copy it.
  NfceIdpk = nfceIdpk;
  SelecionarAba(0);
  // RegimeNormal chooses between CST and CSOSN in four places: this caption, the list in
  // CarregarListas(), the code loaded by CarregarItemSelecionado() and the save. They have to
  // agree, or the stored code would be looked up in the wrong list.
  TxtCsosnCst->setText(amb_.RegimeNormal ? QStringLiteral("CST") : QStringLiteral("CSOSN"));
  sale::ExibirAguardandoTela(QStringLiteral("Carregando itens rejeitados..."));
  // Comes before the items, because loading the first card chooses entries by code in these lists;
  // with empty lists nothing would be chosen.
  CarregarListas();
  rcFundoErro->hide();
  try {
    // The recipient is loaded first and shares the try block with the items, so a failure here
    // also leaves the item list unloaded.
    CarregarDadosCliente();
    CarregarItensRejeitados();
  } catch (const std::exception& e) {
    // A database error ends the loading there: the screen keeps what was loaded.
    ctx_.Registrar(e, "AjustarNfce", kUnidadeFrmNfceAjustar);
  }
  QPointer<TFrmNfceAjustar> self(this);
  QTimer::singleShot(500, this, [] { sale::FecharAguardandoTela(); });
  setFocus();
}

void TFrmNfceAjustar::CarregarListas() {
  TItemRejeitadoDados dados(ctx_);
  // Fills one list inside its own try block: a list that fails is reported and stays empty, and
  // the next ones are still loaded. The old entries are cleared before the read, so a failure does
  // not leave entries from an earlier load.
  const auto carregar = [this](QComboBox* c, const char* mensagem, const char* tag, auto&& f) {
    c->clear();
    try {
      Preencher(c, f());
    } catch (const std::exception& e) {
      ctx_.Aviso(QString::fromUtf8(mensagem) + kCrLf + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
      ctx_.Registrar(e, tag, kUnidadeFrmNfceAjustar);
    }
  };
  carregar(cbbOrigem, "Não foi possível carregar as origens", "ListarOrigem", [&] { return dados.ListarOrigem(); });
  carregar(cbbUnidade, "Não foi possível carregar as unidades", "ListarUnidade", [&] { return dados.ListarUnidade(); });
  carregar(cbbCsosnCst, "Não foi possível carregar as CSOSN/CST", "ListarCsosnCst",
           [&] { return TItemRejeitadoDados::ListarCsosnCst(amb_.RegimeNormal); });
  carregar(cbbCfop, "Não foi possível carregar os CFOPs", "ListarCfop", [&] { return TItemRejeitadoDados::ListarCfop(); });
}

// The layout is the only record of the cards. Its closing stretch has no widget, so the cast gives
// null for it and it is left out.
QList<TFrmCardProdutoRejeitado*> TFrmNfceAjustar::Cards() const {
  QList<TFrmCardProdutoRejeitado*> r;
  for (int i = 0; i < listaItens_->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardProdutoRejeitado*>(listaItens_->itemAt(i)->widget())) r << c;
  return r;
}

void TFrmNfceAjustar::CarregarItensRejeitados() {
  // Cards() returns a list of its own, so taking cards out of the layout does not disturb this
  // loop. The closing stretch is not in that list and stays in place.
  for (auto* c : Cards()) {
    listaItens_->removeWidget(c);
    delete c;
  }
  FCardProdutoRejeitadoSelecionado = nullptr;
  TAjusteNfce ajuste(ctx_);
  // The same text is used twice: whole, for the rejection overlay, and split by item, for the
  // marks and messages on the cards.
  const QString erro = ajuste.LerErro(NfceIdpk);
  TxtMensagemErro->setText(QStringLiteral("Motivo(s)") + kCrLf + erro);
  // Only the parsing of the text is caught here: the list is still built, with no item marked. A
  // database error reading the items goes up and ends the loading.
  std::map<int, QStringList> rejeicoes;
  try {
    rejeicoes = TAjusteNfce::RejeicoesPorItem(erro);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível extrair as rejeições com mensagem") + kCrLf + QString::fromStdString(kv::core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "ExtractRejeicoesComMensagem", kUnidadeFrmNfceAjustar);
  }
  const std::vector<TItemRejeitado> itens = ajuste.CarregarItensRejeitados(NfceIdpk, rejeicoes);
  QWidget* conteudo = listaItens_->parentWidget();
  for (const auto& it : itens) {
    auto* card = new TFrmCardProdutoRejeitado(it, conteudo);
    // The lambda keeps a bare pointer to the card, which is sound because the function object
    // belongs to that card and goes away with it.
    card->AoClicar = [this, card] { CardProdutoRejeitadoClick(card); };
    // Inserts before the closing stretch. With two cards already there the layout counts 3
    // entries, so the new card goes to index 2 and the stretch moves to 3; the cards keep the
    // order of `itens`.
    listaItens_->insertWidget(listaItens_->count() - 1, card);
    // The first card becomes the selected one as soon as it exists, which also loads its fields.
    // With no items there is no selection, and the save then does nothing.
    if (!FCardProdutoRejeitadoSelecionado) CardProdutoRejeitadoClick(card);
  }
}

// Moves the selection and loads the new item. What was typed for the previous item and not saved
// is overwritten without a question.
void TFrmNfceAjustar::CardProdutoRejeitadoClick(TFrmCardProdutoRejeitado* card) {
  if (FCardProdutoRejeitadoSelecionado) FCardProdutoRejeitadoSelecionado->Selecionar(false);
  FCardProdutoRejeitadoSelecionado = card;
  CarregarItemSelecionado();
}

// Fills the editor from the database and not from the card, so returning to a saved item shows its
// stored values. Only the rejection message comes from the card, since it was taken out of the
// error text when the list was built.
void TFrmNfceAjustar::CarregarItemSelecionado() {
  auto* card = FCardProdutoRejeitadoSelecionado.data();
  if (!card) return;
  card->Selecionar(true);
  try {
    TItemRejeitadoDados dados(ctx_);
    const auto g = dados.CarregarItem(card->Item.NfceProdutoIdpk);
    if (g) {
      edtCodigoInterno->setText(g->CodigoInterno);
      edtCodBarras->setText(g->CodBarras);
      Escolher(cbbUnidade, g->UnidadeSigla);
      Escolher(cbbOrigem, g->OrigemCodigo);
      // The item carries both codes; the one taken is the one whose list was loaded for this tax
      // regime.
      Escolher(cbbCsosnCst, amb_.RegimeNormal ? g->Cst : g->Csosn);
      edtNcm->setText(g->Ncm);
      // Called directly because setText() with the text already in the field sends no change
      // signal. If two items in a row have the same NCM, or the first one has none, the status
      // would otherwise not be worked out for the new item.
      ExibirStatusNcm();
      edtCest->setText(g->Cest);
      Escolher(cbbCfop, g->Cfop);
      txtMsgRejeicaoItem->setText(card->Item.MensagemRejeicao);
      rcRejeicaoItem->setVisible(!card->Item.MensagemRejeicao.isEmpty());
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarItemSelecionado", kUnidadeFrmNfceAjustar);
  }
  // The previous item may have been left scrolled down. Starting at the top brings the rejection
  // box, in the first row, into view.
  rolagemEditor_->verticalScrollBar()->setValue(0);
}

// Looks the code up in the database again on each call. A failed lookup is logged and counts as
// not registered, so the tag shows "INVÁLIDO" and no message interrupts the typing.
void TFrmNfceAjustar::ExibirStatusNcm() {
  bool valido = false;
  try {
    valido = TItemRejeitadoDados(ctx_).NcmCadastrado(edtNcm->text());
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "VerificarNcmCadastrado", kUnidadeFrmNfceAjustar);
  }
  TxtStatusNcm->setText(valido ? QStringLiteral("VÁLIDO") : QStringLiteral("INVÁLIDO"));
  PintarTagNfce(TxtStatusNcm, valido ? QStringLiteral("#52C41A") : QStringLiteral("#F5222D"));
}

// Gathers the fields as they stand, without checking them. A list without a choice travels as "no
// value", so that SalvarItem() can tell it from a code.
TItemFiscal TFrmNfceAjustar::ItemDaTela() const {
  TItemFiscal i;
  i.CodigoInterno = edtCodigoInterno->text();
  i.CodBarras = edtCodBarras->text();
  i.Unidade = Escolhido(cbbUnidade);
  i.Origem = Escolhido(cbbOrigem);
  i.Ncm = edtNcm->text();
  i.Cest = edtCest->text();
  i.SituacaoTributaria = Escolhido(cbbCsosnCst);
  i.Cfop = Escolhido(cbbCfop);
  return i;
}

void TFrmNfceAjustar::BtnSalvarItemTap() {
  if (!Guardar(BtnSalvarItem)) return;
  auto* card = FCardProdutoRejeitadoSelecionado.data();
  if (!card) return;
  try {
    // Problems with the data come back as a text to show, and an empty text means the item was
    // saved; database failures come as exceptions. On either failure the card keeps its mark and
    // the rejection box stays as it was.
    const QString erros = TItemRejeitadoDados(ctx_).SalvarItem(card->Item.NfceProdutoIdpk, ItemDaTela(), amb_.RegimeNormal);
    if (!erros.isEmpty()) {
      ctx_.Aviso(erros, "erro", 5);
      return;
    }
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível salvar o item!") + kCrLf + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "BtnSalvarItemTap", kUnidadeFrmNfceAjustar);
    throw;  // to the program's handler of the event loop, which logs it and goes on
  }
  // Reached only after a successful save. The change is on the screen alone: the item list is not
  // read again.
  card->MarcarCorrigido();
  rcRejeicaoItem->hide();
  ctx_.Aviso(QStringLiteral("Item atualizado"), "sucesso", 3);
}

void TFrmNfceAjustar::btnBuscarNcmTap() {
  if (!Guardar(btnBuscarNcm)) return;
  if (FNcmSelecionar) FNcmSelecionar->deleteLater();
  FNcmSelecionar = new TFrmNcmSelecionar(ctx_, this);
  FNcmSelecionar->OnClose = [this](TFrmNcmSelecionar* p) { FecharSelecaoNcm(p); };
  // The picker is a child of this screen, so the screen's shortcuts would also fire while it is
  // open: Esc would close the whole adjustment and F1 would save the item behind it.
  // FecharSelecaoNcm() switches them on again.
  HabilitarAcoes(false);
  FNcmSelecionar->AbrirBuscaNcm(edtNcm->text());
}

void TFrmNfceAjustar::FecharSelecaoNcm(TFrmNcmSelecionar* picker) {
  // An empty choice means the picker was closed without choosing, and the field keeps its value. A
  // new code updates the status tag through the field's change signal.
  if (!picker->NcmEscolhido.isEmpty()) edtNcm->setText(picker->NcmEscolhido.trimmed());
  HabilitarAcoes(true);
  // The picker makes this call itself through OnClose, so it may still be running. It is deleted
  // once control is back in the event loop.
  picker->deleteLater();
  FNcmSelecionar = nullptr;
  edtNcm->setFocus();
}

void TFrmNfceAjustar::HabilitarAcoes(bool sim) {
  for (auto* a : acoes_) a->setEnabled(sim);
}

void TFrmNfceAjustar::SelecionarAba(int aba) {
  // Both buttons are set each time because a click toggles a checkable button: tapping the tab
  // that is already open would otherwise leave it unchecked while its page is still shown.
  RcBtnProduto->setChecked(aba == 0);
  rcBtnCliente->setChecked(aba == 1);
  tcPrincipal->setCurrentIndex(aba);
}

void TFrmNfceAjustar::btnVerRejeicaoTap() {
  if (!Guardar(btnVerRejeicao)) return;
  rcFundoErro->setGeometry(rect());
  rcFundoErro->show();
  rcFundoErro->raise();
  // The focus moves onto the overlay's button, so that keys typed now do not change the field
  // behind it.
  BtnOkErro->setFocus();
}

void TFrmNfceAjustar::btnEmitirNfceTap() {
  // The 100 ms of Guardar() end long before the worker does, so emitindo_ is what stops a second
  // request. It also blocks btnVoltarTap(), which could otherwise close the screen with the
  // opposite answer during the update.
  if (fechado_ || emitindo_ || !Guardar(btnEmitirNfce)) return;
  emitindo_ = true;
  sale::ExibirAguardandoTela(QStringLiteral("Atualizando dados da NFC-e..."));
  // The recomputation and the pause run on a worker, so the overlay is painted and the screen
  // stays alive; the overlay closes and the screen hands back on the main thread.
  sale::ContextoVenda* ctx = &ctx_;
  // The worker gets copies and the context pointer, never the screen, which may be destroyed while
  // it runs. `falha` is shared between the two steps: the worker writes it, and the second step
  // reads it once the worker is done.
  const QString nfce = NfceIdpk, uf = amb_.UfEmpresa;
  auto falha = std::make_shared<QString>();
  QPointer<TFrmNfceAjustar> self(this);
  shell::Anonymous(
      [ctx, nfce, uf, falha] {
        try {
          TAjusteNfce(*ctx).AtualizarDadosIbpt(nfce, uf);
        } catch (const std::exception& e) {
          // The NFC-e is still handed back, with the values written before the failure.
          *falha = QString::fromStdString(kv::core::MensagemOperador(e));
          ctx->Registrar(e, "AtualizarDadosIbpt", kUnidadeFrmNfceAjustar);
        }
        // With this pause the overlay stays up for at least half a second, even when the update is
        // immediate.
        QThread::msleep(500);
      },
      [self, ctx, falha] {
        if (!falha->isEmpty())
          ctx->Aviso(QStringLiteral("Não foi possível atualizar o IBPT dos produtos.") + kCrLf + *falha, "erro", 5);
        sale::FecharAguardandoTela();
        // The message and the closing of the overlay come before this test because they do not
        // need the screen. If they came after it, a screen destroyed meanwhile would leave the
        // overlay up.
        if (!self) return;
        // Set after a failed update as well: the failure is only reported. The value has to be in
        // place before FecharAjuste() runs, since OnClose hands over the screen with it.
        self->EmitirNfce = true;
        QTimer::singleShot(50, self, [self] {
          if (self) self->FecharAjuste();
        });
      });
}

void TFrmNfceAjustar::btnVoltarTap() {
  if (fechado_ || emitindo_ || !Guardar(btnVoltar)) return;
  // Leaves without saving: what was typed and not saved is dropped, while items and recipient data
  // saved earlier stay saved. The close follows after 50 ms, before the button would serve again
  // at 100 ms.
  EmitirNfce = false;
  QTimer::singleShot(50, this, [this] { FecharAjuste(); });
}

void TFrmNfceAjustar::FecharAjuste() {
  if (fechado_) return;
  // Set before anything else, so that a second delayed call, or a call made from within OnClose,
  // ends at the test above and OnClose runs once.
  fechado_ = true;
  for (auto* c : {cbbUnidade, cbbOrigem, cbbCsosnCst, cbbCfop}) c->clear();
  hide();
  // Last on purpose: the receiver may dispose of the screen, so no member should be used after
  // this call.
  if (OnClose) OnClose(this);
}

// --- recipient -------------------------------------------------------------------------------------

void TFrmNfceAjustar::CarregarDadosCliente() {
  const TDestinatarioNfce d = TDestinatarioNfceDados(ctx_).Carregar(NfceIdpk);
  // The ids of the customer and of the city have no field on the screen. They are kept in members,
  // and DestinatarioDaTela() puts them back into the record to be saved.
  ClienteIdpk = d.ClienteIdpk;
  edtNome->setText(d.Nome);
  edtDocumento->setText(d.Documento);
  edtLogradouro->setText(d.Logradouro);
  edtNumero->setText(d.Numero);
  edtComplemento->setText(d.Complemento);
  edtCep->setText(d.Cep);
  edtCidade->setText(d.Cidade);
  edtUf->setText(d.Uf);
  edtBairro->setText(d.Bairro);
  edtFone->setText(d.Fone);
  edtEmail->setText(d.Email);
  CidadeIdpk = d.CidadeIdpk;
  rcTagClienteCad->setVisible(d.Cadastrado());
  rcTagClienteSemCad->setVisible(!d.Cadastrado());
}

// The reverse of CarregarDadosCliente(): a field added to one has to be added to the other, or
// saving would write it back empty.
TDestinatarioNfce TFrmNfceAjustar::DestinatarioDaTela() const {
  TDestinatarioNfce d;
  d.ClienteIdpk = ClienteIdpk;
  d.Nome = edtNome->text();
  d.Documento = edtDocumento->text();
  d.Logradouro = edtLogradouro->text();
  d.Numero = edtNumero->text();
  d.Complemento = edtComplemento->text();
  d.Cep = edtCep->text();
  d.Cidade = edtCidade->text();
  d.Uf = edtUf->text();
  d.Bairro = edtBairro->text();
  d.Fone = edtFone->text();
  d.Email = edtEmail->text();
  d.CidadeIdpk = CidadeIdpk;
  return d;
}

void TFrmNfceAjustar::btnSalvarClienteTap() {
  if (!Guardar(btnSalvarCliente)) return;
  // The focus leaves the field, which closes the on-screen keyboard.
  if (QWidget* f = focusWidget()) f->clearFocus();
  setFocus();
  // The fields are copied on the main thread before the worker starts, so it does not touch a
  // widget and later typing does not reach this save.
  const TDestinatarioNfce d = DestinatarioDaTela();
  // One failure is reported at a time, and the focus goes to its field. Nothing is written in that
  // case and the waiting overlay is not shown.
  if (const auto falha = TDestinatarioNfceDados::Validar(d)) {
    ctx_.Aviso(falha->Mensagem, "aviso", 3);
    switch (falha->Campo) {
      case TCampoDestinatario::Documento: edtDocumento->setFocus(); break;
      case TCampoDestinatario::Nome: edtNome->setFocus(); break;
      case TCampoDestinatario::Fone: edtFone->setFocus(); break;
    }
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Atualizando dados do cliente..."));
  // The save waits 300 ms, so the keyboard closing is not held up, and runs on a worker.
  sale::ContextoVenda* ctx = &ctx_;
  const QString nfce = NfceIdpk;
  auto falha = std::make_shared<QString>();
  shell::Anonymous(
      [ctx, nfce, d, falha] {
        QThread::msleep(300);
        try {
          TDestinatarioNfceDados(*ctx).Salvar(nfce, d);
        } catch (const std::exception& e) {
          *falha = QString::fromStdString(kv::core::MensagemOperador(e));
          ctx->Registrar(e, "AtualizarDadosClienteNfce", kUnidadeFrmNfceAjustar);
        }
      },
      [ctx, falha] {
        if (!falha->isEmpty())
          ctx->Aviso(QStringLiteral("Não foi possivel atualizar os dados do cliente!") + kCrLf + kCrLf + *falha, "erro", 5);
        sale::FecharAguardandoTela();
      });
}

void TFrmNfceAjustar::btnBuscarCepTap() {
  if (!Guardar(btnBuscarCep)) return;
  // The city's id goes along with the visible fields, so that it can change together with the
  // city's name. The street number is not handed over and is left for the operator.
  sale::TCamposEndereco campos{edtCep, edtLogradouro, edtComplemento, edtBairro, edtCidade, edtUf, &CidadeIdpk};
  QPointer<QLineEdit> cidade(edtCidade);
  sale::ConsultarCepTela(
      this, ctx_, campos, QStringLiteral("Desculpe, o CEP informado não é válido."),
      [cidade] {
        if (cidade) cidade->setFocus();
      },
      {.AvisarSemResposta = true, .PararSemEndereco = true});
}

void TFrmNfceAjustar::btnBuscarCNPJTap() {
  if (!Guardar(btnBuscarCNPJ)) return;
  QPointer<TFrmNfceAjustar> self(this);
  sale::ConsultarCnpjTela(
      this, ctx_, edtDocumento,
      [self](const sale::TEmpresaConsultada& e) {
        // The answer arrives later, and the screen may have been destroyed by then. The pointer
        // turns null in that case and the answer is dropped.
        if (!self) return;
        const auto s = [](const std::string& v) { return QString::fromStdString(v); };
        // Every field of the answer overwrites its field; the complement is not touched.
        self->edtNome->setText(s(e.RazaoSocial));
        self->edtLogradouro->setText(s(e.Logradouro));
        self->edtNumero->setText(s(e.Numero));
        self->edtCep->setText(s(e.Cep));
        self->edtBairro->setText(s(e.Bairro));
        self->edtEmail->setText(s(e.Email));
        // Digits only: a mobile as the registry writes it, "(11) 98765-4321", is 15 long and the 14-wide field would cut its last digit.
        self->edtFone->setText(s(core::ExtrairDigitos(e.Telefone)));
        // The id is taken from the same answer as the name and the state below, so the three
        // describe the same city when the recipient is saved.
        self->CidadeIdpk = s(e.Cidade.Idpk);
        self->edtCidade->setText(s(e.Cidade.Cidade));
        self->edtUf->setText(s(e.Cidade.Uf));
      },
      [self] {
        if (self) self->edtLogradouro->setFocus();
      },
      {.SegundaSemResposta = true, .PararNoLimite = true});
}

// --- keys ------------------------------------------------------------------------------------------

void TFrmNfceAjustar::AbrirTeclado(QLineEdit* campo, const QString& titulo) {
  auto* janela = shell::TFrmBackGround::Instance();
  if (!janela) return;
  // A tap while the keypad is up closes it; otherwise it opens for the field.
  if (janela->Teclado() && janela->Teclado()->isVisible()) {
    shell::TFrmPai::FocarControle(nullptr);
    return;
  }
  QPointer<QLineEdit> alvo(campo);
  // The function given here empties a field that holds only blanks or a single "0"; "10" or "00"
  // stay as they are. The field is held by a guarded pointer because it may be gone when the
  // function runs.
  janela->KeyboardOpen(campo, shell::TTecTypeFormat::ttFloat, titulo, nullptr, [alvo] {
    if (alvo && (alvo->text().trimmed().isEmpty() || alvo->text().trimmed() == QStringLiteral("0"))) alvo->clear();
  });
}

// Serves three purposes: it follows the owner's size, opens the keypad on the recipient's number
// fields and turns Enter into a step to the next field. Returning true swallows a key; resizes and
// mouse releases are only observed and still reach their widget.
bool TFrmNfceAjustar::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Resize && o == parentWidget()) setGeometry(parentWidget()->rect());
  if (e->type() == QEvent::MouseButtonRelease && shell::TTeclado::PedidoDeTeclado(static_cast<QMouseEvent*>(e))) {
    if (o == edtCep) AbrirTeclado(edtCep, QStringLiteral("CEP"));
    else if (o == edtDocumento) AbrirTeclado(edtDocumento, QStringLiteral("CPF/CNPJ"));
    else if (o == edtFone) AbrirTeclado(edtFone, QStringLiteral("Celular"));
  }
  if (e->type() != QEvent::KeyPress) return QFrame::eventFilter(o, e);
  const int tecla = static_cast<QKeyEvent*>(e)->key();
  if (o == edtCep) {
    // The postal code takes the digits, backspace and Enter (and the keys that move or select).
    const QString t = static_cast<QKeyEvent*>(e)->text();
    // Keys without text, such as the arrows, and those with a control character, such as Backspace
    // or Ctrl+C, are let through. So "5" is typed, while "a" and "-" are swallowed. This holds
    // back keys only, not text set by code.
    if (!t.isEmpty() && t.at(0).isPrint() && !(t.at(0) >= QLatin1Char('0') && t.at(0) <= QLatin1Char('9'))) return true;
  }
  if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter) return QFrame::eventFilter(o, e);
  const auto ir = [](QWidget* w) {
    w->setFocus();
    return true;
  };
  // The item editor's chain.
  if (o == edtCodigoInterno || o == edtCodBarras) return ir(cbbUnidade);
  if (o == cbbUnidade) return ir(cbbOrigem);
  if (o == cbbOrigem) return ir(edtNcm);
  if (o == edtNcm) return ir(edtCest);
  if (o == edtCest) return ir(cbbCsosnCst);
  if (o == cbbCsosnCst) return ir(cbbCfop);
  if (o == cbbCfop) return ir(BtnSalvarItem);
  // The recipient's chain.
  if (o == edtNome) return ir(edtDocumento);
  if (o == edtDocumento) {
    // The focus moves on before the lookup starts, so Enter steps forward even when no lookup is
    // offered, and the lookup's own later change of focus is not undone here.
    edtLogradouro->setFocus();
    if (btnBuscarCNPJ->isVisible()) btnBuscarCNPJTap();
    return true;
  }
  // The street and the complement both lead to the number, and the number leads to the district,
  // so the postal code and the city are not reached by Enter from there. Entering at the postal
  // code runs through city and state and joins at the district.
  if (o == edtLogradouro || o == edtComplemento) return ir(edtNumero);
  if (o == edtNumero) return ir(edtBairro);
  if (o == edtCep) {
    edtCidade->setFocus();
    // An empty postal code starts no lookup; Enter then only moves to the city.
    if (!edtCep->text().isEmpty()) btnBuscarCepTap();
    return true;
  }
  if (o == edtCidade) return ir(edtUf);
  if (o == edtUf) return ir(edtBairro);
  if (o == edtBairro) return ir(edtEmail);
  if (o == edtEmail) return ir(edtFone);
  if (o == edtFone) return ir(btnSalvarCliente);
  return QFrame::eventFilter(o, e);
}

}  // namespace kv::nfce
