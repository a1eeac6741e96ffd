#include "sale/screens/frm_venda_pdv.h"

#include <QAction>
#include <QCoreApplication>
#include <algorithm>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/classe_empresa.h"
#include "core/formato_br.h"
#include "core/formatacao.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "core/imagens.h"
#include "core/mensagens_erro.h"
#include "sale/item_venda_acoes.h"
#include "sale/limites_venda.h"
#include "sale/numero_br.h"
#include "sale/screens/card_produto_adicionado_venda.h"
#include "sale/screens/frm_mensagem_valor.h"
#include "sale/screens/frm_pacote_barra_selecionar.h"
#include "sale/screens/frm_produto_selecionar.h"
#include "sale/screens/frm_tabela_preco_busca.h"
#include "sale/screens/frm_venda_cliente_inserir.h"
#include "sale/screens/frm_venda_divisao.h"
#include "sale/screens/frm_grade_produtos.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_produto_adicional.h"
#include "sale/screens/frm_venda_produto_inserir_editar.h"
#include "sale/screens/sobreposicao_venda.h"
#include "sale/senha_supervisor.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/layout_lista.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/screen_registry.h"
#include "shell/screens/util_telas.h"
#include "shell/shell_services.h"

namespace kv::sale {

namespace {

// Destroys widgets that left the screen, a batch per pass of the event loop.
void DestruirAosPoucos(std::shared_ptr<std::vector<QPointer<QWidget>>> restantes) {
  constexpr size_t kLote = 20;
  for (size_t i = 0; i < kLote && !restantes->empty(); ++i) {
    delete restantes->back().data();
    restantes->pop_back();
  }
  if (!restantes->empty()) QTimer::singleShot(0, [restantes] { DestruirAosPoucos(restantes); });
}

// The first batch waits until the emptied counter has been shown and focused: destroying a card costs
// more than hiding it, and the operator looks at the empty counter before scanning again.
constexpr int kAtrasoDestruicaoMs = 250;
// After a finish, when the finished-sale screen has been drawn.
constexpr int kEsvaziarAposFinalizarMs = 30;

constexpr const char* kUnidadeFrmVendaPdv = "frame.venda.pdv";

QString Fmt(const char* p, double v) { return QString::fromStdString(kv::core::FormatFloat(p, v)); }

QString Parenteses(const std::string& tecla) {
  return QString::fromStdString(kv::core::FormatarEntreParenteses(tecla));
}

using kv::shell::MudarEstilo;

// An icon by name and colour, drawn again only when one of them changes.
void MudarIcone(QAbstractButton* b, const QString& nome, const QColor& cor) {
  const QString chave = nome + QLatin1Char(' ') + cor.name();
  if (b->property("icone").toString() == chave) return;
  b->setProperty("icone", chave);
  b->setIcon(kv::shell::Icone(nome, cor));
}

QToolButton* CaixaStatus(const QString& icone, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("rcStatusVenda"));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setIcon(kv::shell::Icone(icone));
  b->setIconSize(QSize(20, 20));
  b->setMinimumHeight(36);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QPushButton* BotaoBarra(const QString& texto, const QString& icone, QWidget* parent) {
  auto* b = new QPushButton(kv::shell::Icone(icone), texto, parent);
  b->setObjectName(QStringLiteral("btnBarraVenda"));
  b->setIconSize(QSize(20, 20));
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The counter's white ground. Opaque, it covers its whole rectangle: what changes inside the counter
// is repainted from here down, not through the screen's card, its shadow and the window beneath.
class TFundoOpaco : public QWidget {
 public:
  explicit TFundoOpaco(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    // The palette's ground first (all there is without a style sheet), then the styled background.
    p.fillRect(e->rect(), palette().window());
    QStyleOption o;
    o.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &o, &p, this);
  }
};

QString Cortar17(const QString& t) { return t.size() > 17 ? t.left(17) + QStringLiteral("...") : t; }

}  // namespace

int TFrmVendaPdv::EsperaPrepararPagamentoMs = 800;

TFrmVendaPdv::TFrmVendaPdv(TAmbienteVendaPdv ambiente, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(ambiente)), ctx_(*amb_.Contexto), venda_(*amb_.Venda), caixa_(*amb_.Caixa) {
  setObjectName(QStringLiteral("FrmVendaPdv"));
  CriarTela();
  CriarAtalhos();
  LimparDadosVenda();
  FPrepararPagamento = new QTimer(this);
  FPrepararPagamento->setSingleShot(true);
  FPrepararPagamento->setInterval(EsperaPrepararPagamentoMs);
  connect(FPrepararPagamento, &QTimer::timeout, this, [this] { PrepararPagamento(); });
  // A finished sale's cards leave while the finished-sale screen is up, once it has been drawn:
  // taking hundreds of cards off costs more than anything else on the way back to the counter.
  QPointer<TFrmVendaPdv> self(this);
  venda_.AoFinalizar = [self] {
    if (!self) return;
    QTimer::singleShot(kEsvaziarAposFinalizarMs, self.data(), [self] {
      if (!self->isVisible()) self->EsvaziarLista();
    });
  };
}

TFrmVendaPdv::~TFrmVendaPdv() = default;

// ---------------------------------------------------------------------------------------------
// Building the screen
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::CriarTela() {
  // The counter uses the whole window: no margin around its card.
  layout()->setContentsMargins(0, 0, 0, 0);
  Conteudo()->setContentsMargins(0, 0, 0, 0);
  Conteudo()->setSpacing(0);
  auto* raiz = new TFundoOpaco(Cartao());
  raiz->setObjectName(QStringLiteral("raizVendaPdv"));
  Conteudo()->addWidget(raiz);
  auto* v = new QVBoxLayout(raiz);
  v->setContentsMargins(10, 8, 10, 6);
  v->setSpacing(6);

  // Description line.
  rcDescricaoVenda = new QFrame(raiz);
  rcDescricaoVenda->setObjectName(QStringLiteral("rcDescricaoVenda"));
  // 40 high; a product with a photo makes it 72 high (AtualizaDescricaoVenda).
  rcDescricaoVenda->setFixedHeight(40);
  auto* hd = new QHBoxLayout(rcDescricaoVenda);
  hd->setContentsMargins(16, 2, 6, 2);
  imgProduto = new QLabel(rcDescricaoVenda);
  imgProduto->setFixedSize(64, 64);
  imgProduto->hide();
  hd->addWidget(imgProduto);
  txtDescricaoVenda = new QLabel(QStringLiteral("PDV DISPONÍVEL"), rcDescricaoVenda);
  txtDescricaoVenda->setObjectName(QStringLiteral("txtDescricaoVenda"));
  txtDescricaoVenda->setAlignment(Qt::AlignCenter);
  // A long product line is cut with "…" rather than widening the screen.
  txtDescricaoVenda->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  txtDescricaoVenda->installEventFilter(this);
  hd->addWidget(txtDescricaoVenda, 1);
  rcAbrirFecharMenu = new QToolButton(rcDescricaoVenda);
  rcAbrirFecharMenu->setObjectName(QStringLiteral("rcAbrirFecharMenu"));
  rcAbrirFecharMenu->setIcon(kv::shell::Icone(QStringLiteral("venda-menu"), Qt::white));
  rcAbrirFecharMenu->setIconSize(QSize(22, 22));
  rcAbrirFecharMenu->setFixedSize(40, 36);
  rcAbrirFecharMenu->setToolTip(QStringLiteral("Abrir/fechar menu"));
  // A Tab stop: with the side menu hidden after a sale, the keyboard alone brings it back (Enter or Space).
  rcAbrirFecharMenu->setFocusPolicy(Qt::TabFocus);
  hd->addWidget(rcAbrirFecharMenu);
  connect(rcAbrirFecharMenu, &QToolButton::clicked, this, [this] { rcAbrirFecharMenuClick(); });
  rcAbrirFecharMenu->installEventFilter(this);
  v->addWidget(rcDescricaoVenda);

  // Search bar.
  auto* busca = new QFrame(raiz);
  busca->setObjectName(QStringLiteral("lyCampoBusca"));
  auto* hb = new QHBoxLayout(busca);
  hb->setContentsMargins(12, 2, 4, 2);
  auto* lupa = new QLabel(busca);
  lupa->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-buscar"), 22, QColor(0x6B, 0x72, 0x80)));
  hb->addWidget(lupa);
  edtBuscar = new QLineEdit(busca);
  edtBuscar->setObjectName(QStringLiteral("edtBuscar"));
  edtBuscar->setPlaceholderText(
      QStringLiteral("Passe o leitor ou busque o produto pelo nome ou código (\"2*código\" insere 2 itens)"));
  edtBuscar->setMinimumHeight(48);
  // At 1024 pixels the prompt is wider than the field: it breaks over two lines rather than being cut.
  kv::shell::DicaInteira(edtBuscar);
  // The menu's toggle comes after the field in the Tab order: a closing overlay hands the keyboard to the
  // next stop, and that must stay the search field (typed amounts and scans would go to the toggle).
  QWidget::setTabOrder(edtBuscar, rcAbrirFecharMenu);
  // Its box lies inside the bar's flat middle and is filled with the bar's ground, so it is opaque:
  // each blink of the cursor repaints the field alone, not the bar and the counter's ground beneath.
  edtBuscar->setAttribute(Qt::WA_OpaquePaintEvent);
  hb->addWidget(edtBuscar, 1);
  rcApagar = new QToolButton(busca);
  rcApagar->setObjectName(QStringLiteral("rcApagar"));
  rcApagar->setIcon(kv::shell::Icone(QStringLiteral("venda-apagar"), QColor(0xDC, 0x26, 0x26)));
  rcApagar->setFixedSize(40, 40);
  rcApagar->setFocusPolicy(Qt::NoFocus);
  rcApagar->hide();
  hb->addWidget(rcApagar);
  btnBuscar = new QPushButton(kv::shell::Icone(QStringLiteral("venda-buscar"), Qt::white), QStringLiteral("Buscar"), busca);
  btnBuscar->setObjectName(QStringLiteral("btnPrimario"));
  btnBuscar->setFocusPolicy(Qt::NoFocus);
  hb->addWidget(btnBuscar);
  v->addWidget(busca);
  // Enter and Return (a scanner's CR) are taken here, so the key that starts a lookup never reaches
  // a notice the lookup opens.
  edtBuscar->installEventFilter(this);
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { rcApagar->setVisible(!t.isEmpty()); });
  connect(rcApagar, &QToolButton::clicked, this, [this] {
    edtBuscar->setText(QString());
    edtBuscar->setFocus();
  });
  connect(btnBuscar, &QPushButton::clicked, this, [this] {
    if (!kv::shell::ComponentClick(btnBuscar, 100)) return;
    btnBuscar->setEnabled(false);
    if (!edtBuscar->text().isEmpty()) BuscarProdutos(edtBuscar->text());
    btnBuscar->setEnabled(true);
    FocarCampoBusca();
  });

  // Body: product tiles (when the program has them) and the item list.
  auto* corpo = new QHBoxLayout;
  corpo->setSpacing(12);
  if (amb_.UsarGradeProdutos) {
    lyProdutosCategoria = CriarGradeProdutos(raiz);
    if (lyProdutosCategoria) corpo->addWidget(lyProdutosCategoria);
  }
  auto* itens = new QFrame(raiz);
  itens->setObjectName(QStringLiteral("lyItensVenda"));
  auto* vi = new QVBoxLayout(itens);
  vi->setContentsMargins(0, 0, 0, 0);
  vi->setSpacing(0);
  auto* cab = new QWidget(itens);
  cab->setObjectName(QStringLiteral("cabItensVenda"));
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(12, 2, 8, 2);
  hc->setSpacing(6);
  auto* titulo = new QLabel(QStringLiteral("Itens da venda"), cab);
  titulo->setObjectName(QStringLiteral("tituloGrupo"));
  hc->addWidget(titulo);
  hc->addStretch(1);
  auto* colQ = new QLabel(QStringLiteral("Quantidade"), cab);
  colQ->setFixedWidth(TFrmCardProdutoAdicionadoVenda::kLarguraQuantidade);
  colQ->setAlignment(Qt::AlignCenter);
  auto* colU = new QLabel(QStringLiteral("Unitário (R$)"), cab);
  colU->setFixedWidth(TFrmCardProdutoAdicionadoVenda::kLarguraUnitario);
  colU->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* colT = new QLabel(QStringLiteral("Total (R$)"), cab);
  colT->setFixedWidth(TFrmCardProdutoAdicionadoVenda::kLarguraTotal);
  colT->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {colQ, colU, colT}) {
    l->setObjectName(QStringLiteral("textoSecundario"));
    hc->addWidget(l);
  }
  auto* atualizar = new QToolButton(cab);
  atualizar->setObjectName(QStringLiteral("iconeCardVenda"));
  atualizar->setIcon(kv::shell::Icone(QStringLiteral("venda-atualizar"), kv::shell::kCorDestaque));
  atualizar->setToolTip(QStringLiteral("Atualizar lista visual dos itens da venda"));
  atualizar->setFixedSize(TFrmCardProdutoAdicionadoVenda::kLarguraIcones, 32);
  atualizar->setFocusPolicy(Qt::NoFocus);
  connect(atualizar, &QToolButton::clicked, this, [this] {
    PreencherProdutosVenda();
    FocarCampoBusca();
  });
  hc->addWidget(atualizar);
  vi->addWidget(cab);
  CriarDadosPedido(itens, vi);

  rcAvisoPagamentoAntecipado = new QLabel(itens);
  rcAvisoPagamentoAntecipado->setObjectName(QStringLiteral("rcAvisoPagamentoAntecipado"));
  rcAvisoPagamentoAntecipado->setWordWrap(true);
  rcAvisoPagamentoAntecipado->hide();
  vi->addWidget(rcAvisoPagamentoAntecipado);

  lbItensVenda = new QScrollArea(itens);
  lbItensVenda->setObjectName(QStringLiteral("lbItensVenda"));
  lbItensVenda->setWidgetResizable(true);
  lbItensVenda->setFrameShape(QFrame::NoFrame);
  lbItensVenda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FListaConteudo = new QWidget;
  FListaConteudo->setObjectName(QStringLiteral("conteudoItensVenda"));
  // Opaque, so that scrolling to a new card moves the cards already drawn instead of drawing them
  // again, and a taller list draws only its new part.
  FListaConteudo->setAutoFillBackground(true);
  FListaConteudo->setAttribute(Qt::WA_StaticContents);
  FListaLayout = new kv::shell::TLayoutLista(FListaConteudo);
  FListaLayout->setContentsMargins(0, 0, 0, 0);
  rcNenhumProduto = new QWidget(FListaConteudo);
  auto* vn = new QVBoxLayout(rcNenhumProduto);
  auto* carrinho = new QLabel(rcNenhumProduto);
  carrinho->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-carrinho"), 72, QColor(0xBB, 0xE0, 0xFF)));
  carrinho->setAlignment(Qt::AlignCenter);
  auto* dica = new QLabel(QStringLiteral("Para iniciar a venda, insira um produto."), rcNenhumProduto);
  dica->setObjectName(QStringLiteral("subtituloTela"));
  dica->setAlignment(Qt::AlignCenter);
  vn->addStretch();
  vn->addWidget(carrinho);
  vn->addWidget(dica);
  vn->addStretch();
  FListaLayout->addWidget(rcNenhumProduto);
  lbItensVenda->setWidget(FListaConteudo);
  // A finger drags the list; a wheel notch moves one item.
  kv::shell::RolagemPorToque(lbItensVenda, [this] {
    const auto cards = Cards();
    return cards.empty() ? 52 : cards.front()->height();
  });
  // A new card grows the list: it stays scrolled to its end, where the new line is.
  // It keeps to the end while it is there, also when the new card's name wraps a moment later.
  connect(lbItensVenda->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    QScrollBar* sb = lbItensVenda->verticalScrollBar();
    if (FRolarFim || sb->value() >= FMaximoRolagem) sb->setValue(max);
    FRolarFim = false;
    FMaximoRolagem = max;
  });
  vi->addWidget(lbItensVenda, 1);

  auto* pagamento = new QFrame(itens);
  pagamento->setObjectName(QStringLiteral("lyPagamento"));
  auto* hp = new QHBoxLayout(pagamento);
  hp->setContentsMargins(12, 6, 8, 6);
  txtTotalQtdeProdutos = new QLabel(pagamento);
  txtTotalQtdeProdutos->setObjectName(QStringLiteral("textoSecundario"));
  hp->addWidget(txtTotalQtdeProdutos, 1);
  btnPagamento = new QPushButton(pagamento);
  btnPagamento->setObjectName(QStringLiteral("btnPagamento"));
  btnPagamento->setProperty("modo", QStringLiteral("BtnVerde"));
  btnPagamento->setMinimumSize(300, 52);
  btnPagamento->setFocusPolicy(Qt::NoFocus);
  btnPagamento->setCursor(Qt::PointingHandCursor);
  auto* hpag = new QHBoxLayout(btnPagamento);
  hpag->setContentsMargins(16, 0, 16, 0);
  hpag->setSpacing(16);
  lbBtnPagamento = new QLabel(QStringLiteral("Cobrar"), btnPagamento);
  lbBtnPagamento->setObjectName(QStringLiteral("lbBtnPagamento"));
  txtValorTotal = new QLabel(QStringLiteral("R$ 0,00"), btnPagamento);
  txtValorTotal->setObjectName(QStringLiteral("txtValorTotalVenda"));
  for (QLabel* l : {lbBtnPagamento, txtValorTotal}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  hpag->addWidget(lbBtnPagamento);
  hpag->addStretch();
  hpag->addWidget(txtValorTotal);
  hp->addWidget(btnPagamento);
  connect(btnPagamento, &QPushButton::clicked, this, [this] { btnPagamentoClick(); });
  vi->addWidget(pagamento);
  corpo->addWidget(itens, 1);
  v->addLayout(corpo, 1);

  CriarStatus(raiz, v);

  // Cancel-item panel.
  rcFundoCancelarItem = new TSobreposicaoVenda(this, 420);
  auto* tc = new QLabel(QStringLiteral("Informe o número do item que deseja excluir"), rcFundoCancelarItem->Cartao());
  tc->setObjectName(QStringLiteral("tituloSobreposicao"));
  tc->setWordWrap(true);
  rcFundoCancelarItem->Corpo()->addWidget(tc);
  edtCancelarItem = new QLineEdit(rcFundoCancelarItem->Cartao());
  edtCancelarItem->setObjectName(QStringLiteral("edtValorGrande"));
  edtCancelarItem->setMinimumHeight(52);
  edtCancelarItem->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCancelarItem));
  rcFundoCancelarItem->Corpo()->addWidget(edtCancelarItem);
  auto* hcb = new QHBoxLayout;
  auto* btnConf = BotaoVenda(QStringLiteral("Confirmar (Enter)"), QStringLiteral("btnPrimario"), rcFundoCancelarItem->Cartao());
  auto* btnVolt = BotaoVenda(QStringLiteral("Cancelar (Esc)"), QStringLiteral("btnCancelar"), rcFundoCancelarItem->Cartao());
  hcb->addWidget(btnConf);
  hcb->addWidget(btnVolt);
  rcFundoCancelarItem->Corpo()->addLayout(hcb);
  connect(btnConf, &QPushButton::clicked, this, [this, btnConf] {
    if (kv::shell::ComponentClick(btnConf, 100)) btnConfirmarCancelarItemClick();
  });
  connect(btnVolt, &QPushButton::clicked, this, [this, btnVolt] {
    if (kv::shell::ComponentClick(btnVolt, 100)) btnVoltarCancelarItemClick();
  });
  connect(edtCancelarItem, &QLineEdit::returnPressed, this, [this] { btnConfirmarCancelarItemClick(); });
  rcFundoCancelarItem->AoCancelar = [this] { btnVoltarCancelarItemClick(); };
}

void TFrmVendaPdv::CriarStatus(QWidget* parent, QVBoxLayout* layout) {
  auto* barra = new QFrame(parent);
  barra->setObjectName(QStringLiteral("barraComandosVenda"));
  // The status boxes and the name boxes share one line while the names fit it whole; on a narrow
  // screen the names take lines of their own.
  FLinhasStatus = new QBoxLayout(QBoxLayout::LeftToRight, barra);
  FLinhasStatus->setContentsMargins(8, 6, 8, 6);
  FLinhasStatus->setSpacing(8);
  auto* h = new QHBoxLayout;
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  // The name boxes fill their lines in order; a box that does not fit goes on to the next line.
  auto* hn = new QVBoxLayout;
  hn->setContentsMargins(0, 0, 0, 0);
  hn->setSpacing(6);
  for (QHBoxLayout*& linha : FLinhasNomes) {
    linha = new QHBoxLayout;
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(kEspacoNomes);
    linha->addStretch(1);
    hn->addLayout(linha);
  }
  FLinhasStatus->addLayout(h, 1);
  FLinhasStatus->addLayout(hn);

  rcModo = CaixaStatus(QStringLiteral("venda-modo"), barra);
  rcModo->setToolTip(QStringLiteral("Clique para trocar o modo de finalização"));
  connect(rcModo, &QToolButton::clicked, this, [this] { rcModoTap(); });
  rcCaixa = CaixaStatus(QStringLiteral("venda-caixa"), barra);
  connect(rcCaixa, &QToolButton::clicked, this, [this] { rcCaixaTap(); });
  imgCaixaPendente = new QLabel(barra);
  imgCaixaPendente->setObjectName(QStringLiteral("imgCaixaPendente"));
  imgCaixaPendente->setPixmap(kv::shell::IconePixmap(QStringLiteral("aviso"), 20, QColor(0xFA, 0x8C, 0x16)));
  imgCaixaPendente->setToolTip(QStringLiteral("Caixa pendente de envio ao KorvessaWeb"));
  imgCaixaPendente->hide();
  rcStatusPos = CaixaStatus(QStringLiteral("venda-pos"), barra);
  rcStatusPos->setText(QStringLiteral("POS"));
  rcStatusTef = CaixaStatus(QStringLiteral("venda-tef"), barra);
  rcStatusTef->setText(QStringLiteral("TEF"));
  rcStatusBalanca = CaixaStatus(QStringLiteral("venda-balanca"), barra);
  rcStatusBalanca->setText(QStringLiteral("Balança"));
  for (auto* b : {rcModo, rcCaixa}) h->addWidget(b);
  h->addWidget(imgCaixaPendente);
  for (auto* b : {rcStatusPos, rcStatusTef, rcStatusBalanca}) h->addWidget(b);
  h->addStretch(1);

  rcCliente = BotaoBarra(QStringLiteral("Informar cliente"), QStringLiteral("venda-cliente"), barra);
  rcCliente->setObjectName(QStringLiteral("rcBoxVenda"));
  rcApagarClienteVenda = new QToolButton(barra);
  rcApagarClienteVenda->setObjectName(QStringLiteral("iconeCardVenda"));
  rcApagarClienteVenda->setIcon(kv::shell::Icone(QStringLiteral("venda-apagar"), QColor(0xDC, 0x26, 0x26)));
  // A touch target of 44 px each way rather than a cross 20 px wide: a finger must hit it without
  // opening the box beside it.
  rcApagarClienteVenda->setFixedSize(44, 44);
  rcApagarClienteVenda->setFocusPolicy(Qt::NoFocus);
  rcApagarClienteVenda->hide();
  rcVendedor = BotaoBarra(QStringLiteral("Informar vendedor"), QStringLiteral("venda-vendedor"), barra);
  rcVendedor->setObjectName(QStringLiteral("rcBoxVenda"));
  rcTabelaPreco = BotaoBarra(QStringLiteral("Tabela de preço"), QStringLiteral("venda-tabela"), barra);
  rcTabelaPreco->setObjectName(QStringLiteral("rcBoxVenda"));
  rcApagarTabelaPrecoVenda = new QToolButton(barra);
  rcApagarTabelaPrecoVenda->setObjectName(QStringLiteral("iconeCardVenda"));
  rcApagarTabelaPrecoVenda->setIcon(kv::shell::Icone(QStringLiteral("venda-apagar"), QColor(0xDC, 0x26, 0x26)));
  rcApagarTabelaPrecoVenda->setFixedSize(44, 44);  // a touch target, as the customer's
  rcApagarTabelaPrecoVenda->setFocusPolicy(Qt::NoFocus);
  rcApagarTabelaPrecoVenda->hide();
  connect(rcApagarClienteVenda, &QToolButton::clicked, this,
          kv::core::ComTag("RcApagarClienteVendaTap", kUnidadeFrmVendaPdv, [this] { rcApagarClienteVendaClick(); }));
  connect(rcCliente, &QPushButton::clicked, this, [this] { rcClienteClick(); });
  connect(rcVendedor, &QPushButton::clicked, this,
          kv::core::ComTag("RcVendedorTap", kUnidadeFrmVendaPdv, [this] { rcVendedorClick(); }));
  connect(rcApagarTabelaPrecoVenda, &QToolButton::clicked, this,
          kv::core::ComTag("RcApagarTabelaPrecoVendaTap", kUnidadeFrmVendaPdv, [this] { rcApagarTabelaPrecoVendaClick(); }));
  connect(rcTabelaPreco, &QPushButton::clicked, this, [this] { rcTabelaPrecoClick(); });
  FGruposNomes = {{{rcCliente, rcApagarClienteVenda}, {rcVendedor}, {rcTabelaPreco, rcApagarTabelaPrecoVenda}}};
  FLinhaDoGrupo = {-1, -1, -1};
  DistribuirNomes({0, 0, 0});
  FLinhaStatus = h;
  // The status bar and the command bar share one row when the screen is wide enough for both.
  FRodape = new QBoxLayout(QBoxLayout::TopToBottom);
  FRodape->setSpacing(6);
  layout->addLayout(FRodape);
  FBarraStatus = barra;
  FRodape->addWidget(barra);

  auto* botoes = new QFrame(parent);
  botoes->setObjectName(QStringLiteral("barraBotoesVenda"));
  auto* hb = new QHBoxLayout(botoes);
  hb->setContentsMargins(8, 0, 8, 0);
  hb->setSpacing(8);
  btnBuscarPedido = BotaoBarra(QStringLiteral("Pedidos"), QStringLiteral("venda-pedidos"), botoes);
  btnNovaVenda = BotaoBarra(QStringLiteral("Salvar como pedido"), QStringLiteral("venda-salvar"), botoes);
  btnCancelarVenda = BotaoBarra(QStringLiteral("Excluir"), QStringLiteral("venda-excluir"), botoes);
  btnCancelarVenda->setToolTip(QStringLiteral("Cancelar venda/pedido"));
  btnDividirVenda = BotaoBarra(QStringLiteral("Dividir venda"), QStringLiteral("venda-dividir"), botoes);
  rcFuncoes = BotaoBarra(QStringLiteral("Funções"), QStringLiteral("venda-funcoes"), botoes);
  rcFuncoes->setToolTip(QStringLiteral("Funções (F1)"));
  hb->addWidget(btnBuscarPedido);
  hb->addWidget(btnNovaVenda);
  hb->addWidget(btnCancelarVenda);
  hb->addWidget(btnDividirVenda);
  hb->addStretch(1);
  hb->addWidget(rcFuncoes);
  FBarraBotoes = botoes;
  FRodape->addWidget(botoes);
  barra->installEventFilter(this);
  botoes->installEventFilter(this);
  connect(btnCancelarVenda, &QPushButton::clicked, this, [this] { btnCancelarVendaClick(); });
  connect(btnBuscarPedido, &QPushButton::clicked, this, [this] { btnBuscarPedidoClick(); });
  connect(btnNovaVenda, &QPushButton::clicked, this, [this] { btnNovaVendaClick(); });
  connect(btnDividirVenda, &QPushButton::clicked, this, [this] { btnDividirVendaClick(); });
  btnDividirVenda->hide();
}

void TFrmVendaPdv::CriarAtalhos() {
  const auto novo = [this](const QString& nome, const QKeySequence& tecla, std::function<void()> f) {
    auto* a = new QAction(nome, this);
    a->setShortcut(tecla);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The caption already names the key: the menu does not draw it a second time.
    a->setShortcutVisibleInContextMenu(false);
    a->setData(0);
    connect(a, &QAction::triggered, this, [a, f = std::move(f)] {
      if (a->data().toInt() != 1) f();
    });
    addAction(a);
    FAtalhos << a;
    return a;
  };
  actFuncoes = novo(QStringLiteral("Funções"), Qt::Key_F1, [this] {
    // Popped up at the button's left edge, one button's height above its top; a menu that has no room
    // below that point opens upwards from it, above the button.
    QPoint p = rcFuncoes->mapToGlobal(QPoint(0, -rcFuncoes->height()));
    const int altura = popOpcoes->sizeHint().height();
    const QScreen* tela = rcFuncoes->screen();
    if (tela && p.y() + altura > tela->availableGeometry().bottom()) p.ry() -= altura;
    popOpcoes->popup(p);
  });
  actInformarVendedor = novo(QStringLiteral("Informar vendedor (F2)"), Qt::Key_F2, [this] { rcVendedor->click(); });
  actPagamento = novo(QStringLiteral("Cobrar venda (F3)"), Qt::Key_F3, [this] { btnPagamentoClick(); });
  actCancelarVenda = novo(QStringLiteral("Cancelar venda (F4)"), Qt::Key_F4, [this] { btnCancelarVendaClick(); });
  actBuscarPedido = novo(QStringLiteral("Buscar pedidos (F6)"), Qt::Key_F6, [this] { btnBuscarPedido->click(); });
  actCancelarItem = novo(QStringLiteral("Cancelar item da venda (F7)"), Qt::Key_F7, [this] { actCancelarItemExecute(); });
  actInformarCliente = novo(QStringLiteral("Informar cliente (F8)"), Qt::Key_F8, [this] { rcCliente->click(); });
  actConsultarPreco = novo(QStringLiteral("Consultar preços (F9)"), Qt::Key_F9, [this] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
    AbrirRota("ROUTE/CONSULTAPRECO", kv::shell::Json{{"acao", "consulta_preco"}});
  });
  actLerPeso = novo(QStringLiteral("Ler peso da balança (F10)"), Qt::Key_F10, [this] { ExibirPesoBalanca(); });
  actTabelaPreco = novo(QStringLiteral("Tabela de preço (F11)"), Qt::Key_F11, [this] {
    if (actTabelaPreco->data().toInt() != 1) rcTabelaPrecoClick();
  });
  actNovaVenda = novo(QStringLiteral("Salvar como pedido (F12)"), Qt::Key_F12, [this] { btnNovaVenda->click(); });
  actAbrirCaixa = novo(QStringLiteral("Abrir caixa (Ctrl + Q)"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { actAbrirCaixaExecute(); });
  actFecharCaixa = novo(QStringLiteral("Fechar caixa (Ctrl + W)"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { actFecharCaixaExecute(); });
  actLancarSangriaSuprimento = novo(QStringLiteral("Lançar sangria/suprimento (Ctrl + E)"), QKeySequence(Qt::CTRL | Qt::Key_E),
                                    [this] { actLancarSangriaSuprimentoExecute(); });
  actInformarClienteRapido = novo(QStringLiteral("Informar cliente resumido (Ctrl+Z)"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                                  [this] { InformarClienteRapido(); });

  popOpcoes = new QMenu(this);
  popOpcoes->setObjectName(QStringLiteral("popOpcoes"));
  popOpcoes->addAction(actInformarVendedor);
  popOpcoes->addAction(actPagamento);
  // The menu's "Cancelar venda" and "Salvar como pedido" call their handlers directly, whatever the
  // Tag of the shortcut: the handlers say why they cannot run.
  miCancelarVenda = popOpcoes->addAction(QStringLiteral("Cancelar venda (F4)"));
  miCancelarVenda->setObjectName(QStringLiteral("miCancelarVenda"));
  connect(miCancelarVenda, &QAction::triggered, this, [this] { btnCancelarVendaClick(); });
  popOpcoes->addAction(actBuscarPedido);
  popOpcoes->addAction(actCancelarItem);
  popOpcoes->addAction(actInformarCliente);
  popOpcoes->addAction(actInformarClienteRapido);
  popOpcoes->addAction(actConsultarPreco);
  popOpcoes->addAction(actLerPeso);
  miSalvarPedido = popOpcoes->addAction(QStringLiteral("Salvar como pedido (F12)"));
  miSalvarPedido->setObjectName(QStringLiteral("miSalvarPedido"));
  connect(miSalvarPedido, &QAction::triggered, this, [this] { btnNovaVendaClick(); });
  QMenu* caixaMenu = popOpcoes->addMenu(QStringLiteral("Funções de Caixa"));
  caixaMenu->addAction(actAbrirCaixa);
  caixaMenu->addAction(actFecharCaixa);
  caixaMenu->addAction(actLancarSangriaSuprimento);
  miReiniciarTef = popOpcoes->addAction(QStringLiteral("Reiniciar o TEF"));
  miReiniciarTef->setObjectName(QStringLiteral("miReiniciarTef"));
  connect(miReiniciarTef, &QAction::triggered, this, [this] { miReiniciarTefClick(); });
  auto* gaveta = popOpcoes->addAction(QStringLiteral("Abrir gaveta (Ctrl+G)"));
  FActGaveta = gaveta;
  connect(gaveta, &QAction::triggered, this, [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AbrirGaveta();
  });
  connect(rcFuncoes, &QPushButton::clicked, this, [this] { actFuncoes->trigger(); });
  // A command that cannot run now is drawn disabled, with the reason as its hint.
  popOpcoes->setToolTipsVisible(true);
  caixaMenu->setToolTipsVisible(true);
  connect(popOpcoes, &QMenu::aboutToShow, this, [this, caixaMenu] {
    // An order or a partial sale on the screen is not cancelled from the menu.
    const bool pedidoNaTela = !venda_.VendaIdpk.isEmpty() && (venda_.EditandoPedido || venda_.VendaParcial);
    miCancelarVenda->setEnabled(!pedidoNaTela);
    miSalvarPedido->setEnabled(RotaDisponivel("ROUTE/VENDAFINALIZADA"));
    for (QMenu* m : {popOpcoes, caixaMenu})
      for (QAction* a : m->actions()) {
        if (a->menu()) continue;
        if (a == miCancelarVenda) {
          a->setToolTip(a->isEnabled() ? QString() : QStringLiteral("Um pedido em edição não pode ser excluído"));
          continue;
        }
        if (a == miSalvarPedido) continue;
        const QString motivo = MotivoIndisponivel(a);
        a->setToolTip(motivo);
        if (!motivo.isEmpty() && a->isEnabled()) {
          a->setEnabled(false);
          a->setProperty("desabilitadaNoMenu", true);
        }
      }
  });
  connect(popOpcoes, &QMenu::aboutToHide, this, [this, caixaMenu] {
    for (QMenu* m : {popOpcoes, caixaMenu})
      for (QAction* a : m->actions())
        if (a->property("desabilitadaNoMenu").toBool()) {
          a->setProperty("desabilitadaNoMenu", false);
          a->setEnabled(true);
        }
  });
}

QString TFrmVendaPdv::MotivoIndisponivel(QAction* a) const {
  if (a->data().toInt() == 1) {
    if (a == actCancelarVenda && venda_.EditandoPedido) return QStringLiteral("Um pedido em edição não pode ser excluído");
    return a == actCancelarVenda ? QStringLiteral("Nenhuma venda em andamento") : QStringLiteral("Nenhum item na venda");
  }
  if (!a->isEnabled()) return QStringLiteral("Função não disponível nesta versão");
  // The scale and drawer items always run: their handlers say when there is no scale or printer.
  return {};
}

// ---------------------------------------------------------------------------------------------
// Route hooks and state
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::SetParams(const kv::shell::Json& params) {
  try {
    if (!params.is_object() || params.empty()) return;
    const auto texto = [&](const char* k) {
      return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
    };
    FModo = texto("modo");
    FAcao = texto("acao");
    if (FAcao == QLatin1String("pedido")) {
      try {
        venda_.CarregaPedidoNaVenda(texto("ven_idpk"));
      } catch (const std::exception& e) {
        ctx_.Registrar(e, "setParams\\CarregaPedidoNaVenda", kUnidadeFrmVendaPdv);
      }
    } else if (FAcao == QLatin1String("voltando_forma_pgto")) {
      if (params.contains("alterou_desconto") && params["alterou_desconto"].is_boolean() &&
          params["alterou_desconto"].get<bool>())
        venda_.AtualizarTelaVenda = true;
    } else if (FModo == QLatin1String("insercao") && venda_.VendaIdpk.isEmpty()) {
      IniciarVendaSeNecessario();
    } else if (FAcao == QLatin1String("venda_finalizada") && !isVisible()) {
      // The finished sale's cards leave before the counter is shown again: hidden, they go without
      // the hide events and repaint bookkeeping each shown card costs, and showing the counter no
      // longer walks them. FrameEnter clears the rest of the sale.
      EsvaziarLista();
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "setParams", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::PrimeiraAberturaFrame() {
  FDataHoraAberto = QDateTime::currentDateTime();
  FEmpresaIdpkAberta = ctx_.Sessao.EmpresaAbertaIdpk;
  FEmpresaGrade = FEmpresaIdpkAberta;
  try {
    lbBtnPagamento->setText(QStringLiteral("Cobrar") + Atalho(amb_.Atalhos.AtalhoPagamento));
    btnBuscarPedido->setText(QStringLiteral("Pedidos") + Atalho(amb_.Atalhos.AtalhoBuscarPedido));
    btnCancelarVenda->setText(QStringLiteral("Excluir") + Atalho(amb_.Atalhos.AtalhoCancelarVenda));
    if (venda_.TabelaPrecoIdpk.isEmpty() && !ctx_.Sessao.TabelaPrecoIdpk.isEmpty()) {
      venda_.TabelaPrecoIdpk = ctx_.Sessao.TabelaPrecoIdpk;
      venda_.TabelaPrecoVendedor = true;
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PrimeiraAberturaFrame", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::AtualizarTela() { FrameEnter(); }

QWidget* TFrmVendaPdv::PrimeiroCampo() {
  if (edtBuscar->isVisible() && edtBuscar->isEnabled()) return edtBuscar;
  return this;
}

void TFrmVendaPdv::PrepararAntesDeExibir() {
  // Made ahead (behind the splash at start-up): a card like the first item's is laid out and drawn
  // once off screen and thrown away, so that the first item rung up is drawn as fast as the next ones
  // (the card's styles and the glyphs of its texts and figures are made now). It is never in the
  // list's layout, so it is none of Cards().
  if (QLayout* l = layout()) l->activate();
  ItemVendaCard exemplo;
  exemplo.NomeProduto = QStringLiteral("PRODUTO ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  exemplo.CodBarra = QStringLiteral("7890123456789");
  exemplo.CodigoInterno = QStringLiteral("1234567890");
  exemplo.Unidade = QStringLiteral("UN");
  exemplo.Quantidade = 1;
  exemplo.ValorUnitario = 12345.67;
  exemplo.ValorTotal = 89012.34;
  exemplo.OrdemItem = 1;
  auto* card = new TFrmCardProdutoAdicionadoVenda(FListaConteudo);
  card->Preencher(exemplo);
  card->resize(std::max(FListaConteudo->width(), card->sizeHint().width()), card->sizeHint().height());
  if (QLayout* l = card->layout()) l->activate();
  kv::shell::DesenharFora(card);
  delete card;
}

void TFrmVendaPdv::RetomarVendaPendente() {
  if (!venda_.VendaIdpk.isEmpty() || OverlayAberto() || !isVisible()) return;
  FrameEnter();
}

void TFrmVendaPdv::FrameEnter() {
  // The main window first, on its own: the payment and finished-sale screens hide the side menu,
  // and a failure further on (logged) left the counter without it, its tiles spread over the
  // menu's place; back here the menu follows the operator's choice alone.
  kv::core::ExecutarComTag("FrameEnter", kUnidadeFrmVendaPdv, [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) {
      j->AtualizaMenuClicado(&kv::shell::TFrmBackGround::svgVenda, &kv::shell::TFrmBackGround::svgVendaClicado,
                             &kv::shell::TFrmBackGround::txtVenda);
      j->ControleBarra(true);
      j->MenuVisivel(!j->TelaVendaMaximizada());
    }
  });
  try {
    if (amb_.AoEntrar) amb_.AoEntrar();
    // A paid sale the start put back opens here as an order loaded from the list does.
    if (amb_.TomarVendaRetomada && venda_.VendaIdpk.isEmpty() && FAcao != QLatin1String("pedido")) {
      const QString retomada = amb_.TomarVendaRetomada();
      if (!retomada.isEmpty()) {
        venda_.CarregaPedidoNaVenda(retomada);
        if (!venda_.VendaIdpk.isEmpty()) FAcao = QStringLiteral("pedido");
      }
    }
    if (auto* j = kv::shell::TFrmBackGround::Instance()) {
      const QDateTime marca = j->DataHoraUltimaSincronizacao();
      if ((marca.isValid() && marca > FDataHoraAberto) || ctx_.Sessao.EmpresaAbertaIdpk != FEmpresaIdpkAberta)
        RecarregarGrade();
    }
    AtualizaStatus();
    AtualizarComandosDisponiveis();
    edtBuscar->setEnabled(true);
    FocarCampoBusca();
    AtualizaExibicaoVendedorVenda(venda_.VendedorNome);
    AtualizaExibicaoClienteVenda(venda_.ClienteNomeDoc);
    const bool limpa = FAcao == QLatin1String("venda_finalizada");
    if (limpa) {
      venda_.TransformandoPedidoParaVenda = false;
      LimparDadosVenda();
    }
    if (FAcao == QLatin1String("pedido") || FAcao == QLatin1String("voltando_forma_pgto")) {
      TrocarModo(TModoFechamento::mfVenda);
      AtualizaExibicaoTabelaPrecoVenda();
      if (FAcao == QLatin1String("pedido")) PreencherProdutosVenda();
      if (venda_.ExistePagamentoAntecipado || venda_.ExisteCrediario) {
        rcAvisoPagamentoAntecipado->setText(
            QStringLiteral("Você não pode alterar a venda pois ja possui forma de pagamento com recebimento antecipado."));
        rcAvisoPagamentoAntecipado->show();
      } else if (venda_.ExisteValeCredito) {
        rcAvisoPagamentoAntecipado->setText(
            QStringLiteral("Você não pode alterar a venda pois já possui forma de pagamento vale-crédito."));
        rcAvisoPagamentoAntecipado->show();
      } else {
        rcAvisoPagamentoAntecipado->hide();
      }
    }
    // An order brings its price table: the tiles are listed again for it (the load time stays).
    if (FAcao == QLatin1String("pedido") && FGrade) {
      FGrade->LimparTiles();
      FGrade->ListarCardProdutos();
    }
    if (!venda_.VendaIdpk.isEmpty()) {
      AjustarBotoesVenda();
      auto q = ctx_.Ler("select ven_status from venda where ven_idpk = :id",
                        {{"id", db::Value(static_cast<long long>(venda_.VendaIdpk.toLongLong()))}});
      if (q->IsEmpty() || QString::fromStdString(q->FieldByName("ven_status").AsString()) == QLatin1String("Finalizada"))
        LimparDadosVenda();
    } else if (!limpa) {
      LimparDadosVenda();  // once is enough after a finished sale
    }
    if (venda_.AtualizarTelaVenda) AtualizaTelaTabelaPrecoVenda();
    // An order being edited: its header, and the partial-sale header, from the rows as they are now.
    // A partial sale made here by the split keeps its header as the split's closing left it, with
    // "Desfazer" (the way back from "Cobrar" does not take the undo away).
    if (!venda_.VendaIdpk.isEmpty() && venda_.EditandoPedido) {
      PreencherDadosPedido();
      AtualizaExibicaoVendaOrigem(false);
    }
    if (FGrade) FGrade->CarregarBanner(amb_.UrlBanner ? amb_.UrlBanner() : QString());
    // The footer measured again with the commands and boxes this entry showed and hid, before the
    // screen is first drawn: left to the layout's own request, which comes after the drawing, the
    // screen would be drawn with the old footer first, then again.
    AjustarLayout();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmVendaPdv);
  }
  FPrepararPagamento->start();
}

void TFrmVendaPdv::PrepararPagamento() {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route() || !RotaDisponivel("ROUTE/VENDAPAGAMENTO")) return;
  // Not while the operator is busy here: a scan never waits for the building.
  if (!isVisible() || OverlayAberto() || FBuscando || !FTeclasPendentes.isEmpty()) {
    if (isVisible()) FPrepararPagamento->start();
    return;
  }
  // Made, its forms listed and drawn off screen, once (nothing when it is made already).
  j->Route()->Prepare("ROUTE/VENDAPAGAMENTO");
}

QString TFrmVendaPdv::Atalho(const std::string& tecla) const { return Parenteses(tecla); }

bool TFrmVendaPdv::RotaDisponivel(const char* rota) const {
  return kv::shell::RegisteredScreens().count(rota) > 0;
}

void TFrmVendaPdv::AbrirRota(const char* rota, const kv::shell::Json& params) {
  if (!RotaDisponivel(rota)) return;
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  j->Route()->Open(rota, kv::shell::TRouteParams::New(params));
}

void TFrmVendaPdv::AtualizarComandosDisponiveis() {
  // Commands whose screens are not part of this build stay disabled.
  const bool pagamento = RotaDisponivel("ROUTE/VENDAPAGAMENTO");
  btnPagamento->setEnabled(pagamento);
  actPagamento->setEnabled(pagamento);
  const bool pedidos = RotaDisponivel("ROUTE/PEDIDOS");
  btnBuscarPedido->setEnabled(pedidos);
  actBuscarPedido->setEnabled(pedidos);
  const bool finalizar = RotaDisponivel("ROUTE/VENDAFINALIZADA");
  btnNovaVenda->setEnabled(finalizar);
  actNovaVenda->setEnabled(finalizar);
  actConsultarPreco->setEnabled(RotaDisponivel("ROUTE/CONSULTAPRECO"));
  rcCliente->setEnabled(RotaDisponivel("ROUTE/CLIENTEBUSCA"));
  actInformarCliente->setEnabled(rcCliente->isEnabled());
  actInformarClienteRapido->setEnabled(rcCliente->isEnabled());
  rcVendedor->setEnabled(RotaDisponivel("ROUTE/VENDEDORSELECIONAR"));
  actInformarVendedor->setEnabled(rcVendedor->isEnabled());
  const bool caixa = static_cast<bool>(caixa_.AbridorFuncoes);
  actAbrirCaixa->setEnabled(caixa);
  actFecharCaixa->setEnabled(caixa);
  actLancarSangriaSuprimento->setEnabled(caixa);
}

void TFrmVendaPdv::DesabilitarAcoes() {
  for (QAction* a : FAtalhos) a->setProperty("habilitadaAntes", a->isEnabled()), a->setEnabled(false);
}

void TFrmVendaPdv::HabilitarAcoes() {
  for (QAction* a : FAtalhos) a->setEnabled(true);
  AtualizarComandosDisponiveis();
}

bool TFrmVendaPdv::OverlayAberto() const {
  return FVendaDivisao || FVendaProdutoInserirEditar || FProdutoBusca || FPacoteBarraSelecionar || FVendaClienteInserir || FTabelaPrecoBusca || FVendaProdutoAdicional || MensagemValorAberta() ||
         SenhaSupervisorAberta() || (rcFundoCancelarItem && rcFundoCancelarItem->isVisible()) ||
         kv::shell::ExisteMensagemPerguntaAberta();
}

void TFrmVendaPdv::Aviso(const QString& texto, const char* tipo, int segundos) { ctx_.Aviso(texto, tipo, segundos); }

bool TFrmVendaPdv::VendaBloqueada() const {
  return venda_.ExistePagamentoAntecipado || venda_.ExisteCrediario || venda_.ExisteValeCredito;
}

void TFrmVendaPdv::FocarCampoBusca() {
  // At once, so that the scanner's next key already lands in the field; and once more after the
  // events waiting now (an overlay that is closing), but then without selecting: a key typed
  // meanwhile must not be overwritten by the next one. Not while an overlay of another part of the
  // program holds the keyboard over the counter (the register's functions, opened while a
  // synchronisation that ends by refreshing this screen was still running).
  const auto livre = [this] {
    const auto* j = kv::shell::TFrmBackGround::Instance();
    return !OverlayAberto() && edtBuscar->isEnabled() && !(j && j->SobreposicaoAberta());
  };
  if (livre()) {
    edtBuscar->setFocus();
    edtBuscar->selectAll();
    ProcessarTeclasPendentes();
  }
  const QString texto = edtBuscar->text();
  QTimer::singleShot(10, this, [this, livre, texto] {
    // Not when another screen has come meanwhile: the keys are that screen's.
    if (!isVisible() || !livre() || edtBuscar->hasFocus()) return;
    edtBuscar->setFocus();
    if (edtBuscar->text() == texto) edtBuscar->selectAll();
    ProcessarTeclasPendentes();
  });
}

void TFrmVendaPdv::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  AjustarLayout();
}

void TFrmVendaPdv::AjustarLayout() {
  // The card's width at the screen's present size: on a resize the card itself is laid out after
  // this, and measuring it would lay the screen out for its old size (then again, drawn twice).
  const QMargins margens = layout()->contentsMargins();
  const int largura = width() - margens.left() - margens.right() - 20;
  if (largura <= 0) return;
  // The tiles take whole columns of about two fifths of the width, as long as the item list keeps
  // room for its numbers and a readable name; at least one column. The list gets the rest.
  if (lyProdutosCategoria) {
    using Card = TFrmCardProdutoAdicionadoVenda;
    constexpr int kCelula = 158, kFolga = 8 + 12;
    constexpr int kListaMinima = 20 + 220 + 6 + Card::kLarguraQuantidade + 6 + Card::kLarguraUnitario + 6 +
                                 Card::kLarguraTotal + 6 + Card::kLarguraIcones + 12;
    const int sobra = largura - 12 - kListaMinima;
    const int colunas = std::min((largura * 2 / 5 - kFolga) / kCelula, (sobra - kFolga) / kCelula);
    // Not even one column beside the list (a narrow screen with the side menu open): the tiles
    // step aside until there is room again.
    lyProdutosCategoria->setVisible(colunas >= 1);
    if (colunas >= 1) lyProdutosCategoria->setFixedWidth(colunas * kCelula + kFolga);
  }
  // The customer, seller and price-table boxes show their names whole (a name is cut at its 17th
  // character only). They share the status boxes' line while all fit it; else they take lines of their
  // own, as many as they need.
  std::array<int, 3> larguraGrupo{};
  int larguraNomes = 0;
  for (std::size_t g = 0; g < FGruposNomes.size(); ++g) {
    int n = 0;
    for (QWidget* w : FGruposNomes[g])
      if (!w->isHidden()) {
        larguraGrupo[g] += std::clamp(w->sizeHint().width(), w->minimumWidth(), w->maximumWidth()) +
                           (n++ ? kEspacoNomes : 0);
      }
    if (larguraGrupo[g] > 0) larguraNomes += larguraGrupo[g] + (larguraNomes > 0 ? kEspacoNomes : 0);
  }
  const QMargins m = FLinhasStatus->contentsMargins();
  const int margensStatus = m.left() + m.right();
  const int larguraStatus = margensStatus + FLinhaStatus->sizeHint().width() + FLinhasStatus->spacing() + larguraNomes;
  const int umaLinha = larguraStatus + FBarraBotoes->sizeHint().width() + FRodape->spacing();
  const auto direcao = umaLinha <= largura ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (FRodape->direction() != direcao) FRodape->setDirection(direcao);
  const bool duasLinhas = larguraStatus > largura;
  const auto direcaoStatus = duasLinhas ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (FLinhasStatus->direction() != direcaoStatus) FLinhasStatus->setDirection(direcaoStatus);
  const int livre = largura - margensStatus;
  std::array<int, 3> linhas{};
  int linha = 0, ocupado = 0;
  for (std::size_t g = 0; g < FGruposNomes.size(); ++g) {
    if (larguraGrupo[g] > 0) {
      const int comEste = ocupado + (ocupado > 0 ? kEspacoNomes : 0) + larguraGrupo[g];
      if (ocupado > 0 && comEste > livre && linha + 1 < static_cast<int>(FLinhasNomes.size())) {
        ++linha;
        ocupado = larguraGrupo[g];
      } else {
        ocupado = comEste;
      }
    }
    linhas[g] = linha;
  }
  DistribuirNomes(linhas);
}

void TFrmVendaPdv::DistribuirNomes(const std::array<int, 3>& linhas) {
  if (linhas == FLinhaDoGrupo) return;
  FLinhaDoGrupo = linhas;
  for (const auto& grupo : FGruposNomes)
    for (QWidget* w : grupo)
      for (QHBoxLayout* l : FLinhasNomes) l->removeWidget(w);
  // In order, each before its line's closing stretch.
  for (std::size_t g = 0; g < FGruposNomes.size(); ++g) {
    QHBoxLayout* l = FLinhasNomes[linhas[g]];
    for (QWidget* w : FGruposNomes[g]) l->insertWidget(l->count() - 1, w);
  }
}

void TFrmVendaPdv::DefinirCaixaNome(QPushButton* b, const QString& nome, const QString& atalho, const QString& dica) {
  const QString texto = atalho.isEmpty() ? nome : nome + QLatin1Char(' ') + atalho;
  if (b->text() == texto && b->toolTip() == dica) return;
  b->setText(texto);
  b->setToolTip(dica);
  AjustarLayout();
}

bool TFrmVendaPdv::eventFilter(QObject* o, QEvent* e) {
  if (o == txtDescricaoVenda && (e->type() == QEvent::Resize || e->type() == QEvent::Polish)) AjustarDescricao();
  // A command or a status box that appears or changes its text may move the footer to two rows.
  if ((o == FBarraStatus || o == FBarraBotoes) && e->type() == QEvent::LayoutRequest && !FAjusteAgendado) {
    FAjusteAgendado = true;
    QTimer::singleShot(0, this, [this] {
      FAjusteAgendado = false;
      AjustarLayout();
    });
  }
  if (o == edtBuscar && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // A click in the search field selects its whole text, as the focus does.
    QTimer::singleShot(0, this, [this] { FocarCampoBusca(); });
  }
  if (o == edtBuscar && e->type() == QEvent::ShortcutOverride) {
    // The counter's commands win over the field's own editing keys (Ctrl+E is "end of line" and
    // Ctrl+Z "undo" to a line edit): left to the field, the command would never run.
    const QKeySequence tecla(static_cast<QKeyEvent*>(e)->keyCombination());
    for (QAction* a : FAtalhos)
      if (a->isEnabled() && a->shortcut() == tecla) {
        e->ignore();
        return true;
      }
  }
  if (o == rcAbrirFecharMenu && e->type() == QEvent::KeyPress) {
    // A code typed or scanned while the keyboard is on the menu's toggle belongs to the search field:
    // the toggle takes its own keys (Enter, Space) and hands every character on, from the first one.
    auto* ke = static_cast<QKeyEvent*>(e);
    const QString t = ke->text();
    if (!t.isEmpty() && t.at(0).isPrint() && !t.at(0).isSpace() && edtBuscar->isEnabled() && !OverlayAberto()) {
      edtBuscar->setFocus();
      edtBuscar->selectAll();
      QKeyEvent copia(ke->type(), ke->key(), ke->modifiers(), t, ke->isAutoRepeat(), ke->count());
      QCoreApplication::sendEvent(edtBuscar, &copia);
      return true;
    }
  }
  if (o == edtBuscar && e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    if (FPrepararPagamento->isActive()) FPrepararPagamento->start();  // the operator is typing
    // Keys that arrive while a lookup runs (an insertion may let events through) wait their turn.
    if (!FRepetindoTecla && (FBuscando || !FTeclasPendentes.isEmpty())) {
      FTeclasPendentes.push_back({ke->key(), ke->modifiers(), ke->text()});
      if (!FBuscando) ProcessarTeclasPendentes();
      return true;
    }
    const int k = ke->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      e->accept();
      edtBuscarEnter();
      return true;
    }
  }
  return TFrmPai::eventFilter(o, e);
}

bool TFrmVendaPdv::PedeClienteInicioVenda() {
  return ctx_.GetValueByProperty(QStringLiteral("solicitar_cliente_inicio_venda")) == QLatin1String("S") &&
         !venda_.JaPediuConsumidor && !venda_.ClienteInformado;
}

bool TFrmVendaPdv::PedirClienteInicioVenda() {
  if (!PedeClienteInicioVenda()) return false;
  if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return true;  // no sale: nothing more
  // The prompt's close marks the sale as asked; a prompt that could not open lets the lookup go on.
  return AbrirClienteRapido();
}

void TFrmVendaPdv::edtBuscarEnter() {
  if (OverlayAberto() || FBuscando) return;
  // The shop asks for the consumer before the first item: the prompt comes first, the typed code waits.
  if (PedirClienteInicioVenda()) return;
  // The field keeps the focus while the lookup runs: disabling it would hand the focus to the next
  // widget, and the scanner's next code would go there.
  FBuscando = true;
  const QString texto = edtBuscar->text();
  try {
    if (!texto.isEmpty()) BuscarProdutos(texto);
  } catch (...) {
    FBuscando = false;
    throw;
  }
  FBuscando = false;
  FocarCampoBusca();
}

void TFrmVendaPdv::ProcessarTeclasPendentes() {
  while (!FTeclasPendentes.isEmpty() && !FBuscando && !OverlayAberto() && edtBuscar->hasFocus()) {
    const TTeclaPendente t = FTeclasPendentes.takeFirst();
    if (t.Tecla == Qt::Key_Return || t.Tecla == Qt::Key_Enter) {
      edtBuscarEnter();
    } else {
      QKeyEvent ev(QEvent::KeyPress, t.Tecla, t.Modificadores, t.Texto);
      const bool antes = FRepetindoTecla;
      FRepetindoTecla = true;
      QCoreApplication::sendEvent(edtBuscar, &ev);
      FRepetindoTecla = antes;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Status bar, description line, clearing
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::miReiniciarTefClick() {
  if (ctx_.GetValueByProperty(QStringLiteral("usa_tef")) != QLatin1String("S") || !amb_.InicializarTef) return;
  QPointer<TFrmVendaPdv> eu(this);
  auto iniciar = amb_.InicializarTef;
  kv::core::TMyThread::Anonymous([iniciar] { iniciar(); }, [eu] {
    if (!eu) return;
    eu->AtualizaStatus();
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
  });
}

void TFrmVendaPdv::AtualizaStatus() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QLatin1String("N")) {
    rcCaixa->hide();
  } else {
    rcCaixa->show();
    if (caixa_.Status != TStatusCaixa::scAberto) {
      rcCaixa->setText(QStringLiteral("Caixa fechado"));
      MudarEstilo(rcCaixa, "estado", QStringLiteral("fechado"));
      rcCaixa->setToolTip(QStringLiteral("CAIXA FECHADO"));
      MudarIcone(rcCaixa, QStringLiteral("venda-caixa"), QColor(0xFF, 0x4D, 0x4F));
    } else {
      // A register made on the device (negative number) shows its number as it is.
      rcCaixa->setText(QStringLiteral("Caixa: ") + (caixa_.Numero < 0 ? QString::number(caixa_.Numero)
                                                                      : QString::fromStdString(kv::core::FormatarNumeroCaixa(
                                                                            caixa_.Numero))));
      MudarEstilo(rcCaixa, "estado", QStringLiteral("aberto"));
      rcCaixa->setToolTip(QStringLiteral("CAIXA ABERTO"));
      MudarIcone(rcCaixa, QStringLiteral("venda-caixa"), QColor(0x52, 0xC4, 0x1A));
    }
  }
  imgCaixaPendente->setVisible(rcCaixa->isVisibleTo(this) && caixa_.Status == TStatusCaixa::scAberto &&
                               caixa_.PendenteSincronizacao);
  const kv::core::TConfiguracoes cfg = amb_.Configuracoes ? amb_.Configuracoes() : kv::core::TConfiguracoes{};
  rcStatusPos->setVisible(!cfg.BancoPosIdpk.empty());
  rcStatusPos->setToolTip(cfg.PosAtivo ? QStringLiteral("POS Ativo") : QStringLiteral("POS Inativo"));
  MudarEstilo(rcStatusPos, "ativo", cfg.PosAtivo);
  const QString usaTef = ctx_.GetValueByProperty(QStringLiteral("usa_tef"));
  rcStatusTef->setVisible(usaTef != QLatin1String("N"));
  rcStatusTef->setToolTip(cfg.TefAtivo ? QStringLiteral("TEF Ativo") : QStringLiteral("TEF Inativo"));
  MudarEstilo(rcStatusTef, "ativo", cfg.TefAtivo);
  const int modelo = ctx_.GetValueByProperty(QStringLiteral("modelo_balanca_ckt")).trimmed().toInt();
  const bool balancaAtiva = amb_.BalancaAtivada && amb_.BalancaAtivada();
  rcStatusBalanca->setVisible(modelo != 0);
  rcStatusBalanca->setToolTip(balancaAtiva ? QStringLiteral("Balança Ativa (F10)") : QStringLiteral("Balança Inativa"));
  MudarEstilo(rcStatusBalanca, "ativo", balancaAtiva);
}

void TFrmVendaPdv::AtualizaDescricaoVenda(const QString& descricao, const QString& foto, double qtde, double unitario,
                                          double total, bool balanca) {
  imgProduto->clear();
  imgProduto->hide();
  rcDescricaoVenda->setFixedHeight(foto.isEmpty() ? 40 : 72);
  FDescricao = TextoDescricaoVenda(descricao, qtde, unitario, total);
  txtDescricaoVenda->setToolTip(FDescricao);
  AjustarDescricao();
  QString estado = QStringLiteral("normal");
  if (descricao == QStringLiteral("PRODUTO NÃO ENCONTRADO")) {
    estado = QStringLiteral("erro");
    kv::shell::MyShowMessage(QStringLiteral("Produto não encontrado!"), [this] { FocarCampoBusca(); }, QStringLiteral("Ok"),
                             QStringLiteral("erro"));
  } else if (balanca) {
    estado = QStringLiteral("balanca");
  }
  MudarEstilo(rcDescricaoVenda, "estado", estado);
  if (!foto.isEmpty()) {
    // From the product picture cache (downloaded first when it is not there yet).
    QPointer<QLabel> img(imgProduto);
    kv::core::LoadProductPicturures(foto.toStdString(), [img](const std::string& arquivo) {
      QPixmap pm(QString::fromStdString(arquivo));
      if (pm.isNull()) return false;
      if (img) {
        img->setPixmap(pm.scaled(img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        img->show();
      }
      return true;
    });
  }
}

void TFrmVendaPdv::EsvaziarLista() {
  if (Cards().empty()) return;
  // The cards leave the list and the screen at once; they (a large sale has hundreds) are destroyed
  // a batch at a time between the events that follow, once the counter is back, so that the next
  // sale's first scan waits for one batch at most, not for all of them.
  auto restantes = std::make_shared<std::vector<QPointer<QWidget>>>();
  FListaConteudo->setUpdatesEnabled(false);
  for (auto* c : Cards()) {
    FListaLayout->removeWidget(c);
    c->hide();
    restantes->push_back(c);
  }
  FListaConteudo->setUpdatesEnabled(true);
  QTimer::singleShot(kAtrasoDestruicaoMs, [restantes] { DestruirAosPoucos(restantes); });
}

void TFrmVendaPdv::LimparDadosVenda() {
  try {
    AtualizaDescricaoVenda(QStringLiteral("PDV DISPONÍVEL"), {}, 0, 0, 0, false);
    FModo.clear();
    FAcao.clear();
    venda_.LimparDadosVenda();
    venda_.TransformandoPedidoParaVenda = false;
    AtualizaExibicaoClienteVenda({});
    AtualizaExibicaoVendedorVenda(venda_.VendedorNome);
    AtualizaTelaTabelaPrecoVenda();
    TrocarModo(TModoFechamento::mfVenda);
    edtBuscar->setText(QString());
    rcAvisoPagamentoAntecipado->hide();
    EsvaziarLista();
    rcNenhumProduto->show();
    btnNovaVenda->hide();
    btnDividirVenda->hide();
    btnCancelarVenda->hide();
    rcDadosPedido->hide();
    rcDadosVendaParcial->hide();
    actNovaVenda->setData(1);
    actCancelarVenda->setData(1);
    actCancelarItem->setData(1);
    txtValorTotal->setText(Fmt("R$ ###,###,###,##0.00", 0));
    txtTotalQtdeProdutos->setText(QStringLiteral("Quantidade de produtos: ") + Fmt("###,###,###,##0.##", 0));
    FocarCampoBusca();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "LimparDadosVenda", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::AjustarBotoesVenda() {
  rcNenhumProduto->setVisible(Cards().empty());
  if (venda_.EditandoPedido) {
    btnCancelarVenda->hide();
    actCancelarVenda->setData(1);
    btnNovaVenda->setText(QStringLiteral("Salvar pedido") + Atalho(amb_.Atalhos.AtalhoNovaVenda));
  } else {
    if (!venda_.VendaParcial) {
      btnCancelarVenda->show();
      actCancelarVenda->setData(0);
      btnDividirVenda->hide();
    } else {
      // A partial sale is not cancelled: it is undone.
      btnCancelarVenda->hide();
      actCancelarVenda->setData(1);
      btnDividirVenda->hide();
    }
    btnNovaVenda->setText(QStringLiteral("Salvar como pedido") + Atalho(amb_.Atalhos.AtalhoNovaVenda));
  }
}

bool TFrmVendaPdv::IniciarVendaSeNecessario() {
  venda_.IniciarNovaVenda();
  if (venda_.VendaIdpk.isEmpty()) return false;
  AjustarBotoesVenda();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Code entry, lookup and insertion
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::BuscarProdutos(const QString& texto) {
  kv::core::ExecutarComTag("BuscarProdutos", kUnidadeFrmVendaPdv, [&] { BuscarProdutosTexto(texto); });
}

void TFrmVendaPdv::BuscarProdutosTexto(const QString& texto) {
  const bool precoZero = amb_.Configuracoes ? amb_.Configuracoes().ExibirProdutosPrecoZero : false;
  const LeituraPdv l = LerCodigoPdv(ctx_, texto, FPesoLido, precoZero);
  switch (l.Acao) {
    case TAcaoLeitura::NaoEncontrado:
      AtualizaDescricaoVenda(QStringLiteral("PRODUTO NÃO ENCONTRADO"), {}, 0, 0, 0, false);
      return;
    case TAcaoLeitura::Falha:
      return;  // logged by the lookup: a failed search is no "not found"
    case TAcaoLeitura::AbrirLista:
      AbrirListaProdutos(l);
      return;
    case TAcaoLeitura::Inserir:
      if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
      InsereProdutoVenda(l.Codigo.Quantidade, l.Codigo.ValorTotal, l.Produto.ProdutoIdpk, l.Produto.PacoteIdpk);
      return;
    case TAcaoLeitura::PedirPeso:
      if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
      if (ExibirPesoBalanca() && FPesoLido > 0) {
        InsereProdutoVenda(FPesoLido, l.Codigo.ValorTotal, l.Produto.ProdutoIdpk, l.Produto.PacoteIdpk);
        return;
      }
      // The scale's word ("BALANÇA NÃO ATIVADA!" or its answer) stays on the line over the prompt.
      PedirPesoManual(l.Produto.ProdutoIdpk, l.Produto.PacoteIdpk, l.Codigo.ValorTotal);
      return;
  }
}

void TFrmVendaPdv::PedirPesoManual(const QString& produto, const QString& pacote, double valorTotal,
                                   bool focarSeInvalido, bool aceitaVirgulaInicial) {
  ShowMessageValor(
      QStringLiteral("Informe o peso do produto manualmente!"), true,
      [this, produto, pacote, valorTotal, focarSeInvalido, aceitaVirgulaInicial](const QString& texto) {
        // Digits with at most one decimal comma, ending with a digit; from a tile the comma cannot
        // come first either.
        static const QRegularExpression valido(QStringLiteral("^[0-9]*,?[0-9]*[0-9]$"));
        static const QRegularExpression validoTile(QStringLiteral("^[0-9]+(,[0-9]+)?$"));
        const bool ok = (aceitaVirgulaInicial ? valido : validoTile).match(texto).hasMatch();
        const auto q = ok ? LerNumeroBr(texto) : std::nullopt;
        if (!q) {
          if (focarSeInvalido) FocarCampoBusca();
          return;
        }
        QTimer::singleShot(0, this, [this, q = *q, produto, pacote, valorTotal] {
          InsereProdutoVenda(q, valorTotal, produto, pacote);
        });
      },
      [this] { FocarCampoBusca(); }, QString(), this);
}

void TFrmVendaPdv::AbrirListaProdutos(const LeituraPdv& leitura) {
  DesabilitarAcoes();
  if (FProdutoBusca) FProdutoBusca->deleteLater();
  TConfigSeletorProduto config;
  config.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  config.PacoteBarra = ctx_.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed();
  if (config.PacoteBarra.isEmpty()) config.PacoteBarra = QStringLiteral("0");
  config.PalavrasChave =
      ctx_.GetValueByProperty(QStringLiteral("utilizar_busca_produtos_palavras_chave")) == QLatin1String("S");
  config.ExibirPrecoZero = amb_.Configuracoes ? amb_.Configuracoes().ExibirProdutosPrecoZero : false;
  FProdutoBusca = new TFrmProdutoSelecionar(this, ctx_, venda_, config);
  FProdutoBusca->OnClose = [this] {
    // The picker's close settles before the choice is taken; the keys typed meanwhile wait their turn.
    QThread::msleep(300);
    TFrmProdutoSelecionar* seletor = FProdutoBusca;
    FProdutoBusca = nullptr;
    if (!seletor) return;
    bool escolhido = false, usaBalanca = false, semVenda = false;
    QString produto, pacote;
    double qtde = 0, total = 0;
    // Taking the choice and freeing the picker.
    kv::core::ExecutarComTag("FecharFProdutoBusca1", kUnidadeFrmVendaPdv, [&] {
      seletor->deleteLater();
      HabilitarAcoes();
      if (seletor->FProdutoIdpk.isEmpty() || seletor->FAcao != QLatin1String("produto_insercao")) return;
      if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) {
        semVenda = true;
        return;
      }
      escolhido = true;
      produto = seletor->FProdutoIdpk;
      pacote = seletor->FProdutoPacoteBarraIdpk;
      qtde = seletor->FQtdeProduto;
      total = seletor->FValorTotal;
      usaBalanca = seletor->FUsaBalanca;
    });
    if (semVenda) return;  // the failed start has answered for itself
    if (!escolhido) {
      FocarCampoBusca();
      return;
    }
    kv::core::ExecutarComTag("FecharFProdutoBusca2", kUnidadeFrmVendaPdv, [&] {
      if (FPesoLido > 0 && pacote.isEmpty() && total <= 0)
        InsereProdutoVenda(FPesoLido, 0, produto, {});
      else if (!usaBalanca || !pacote.isEmpty() || total > 0)
        InsereProdutoVenda(qtde, total, produto, pacote);
      else
        InserirPesado(produto, true);
    });
  };
  const bool aberto = kv::core::ExecutarComTag("BuscarProdutos/SelecionarProduto", kUnidadeFrmVendaPdv, [&] {
    FProdutoBusca->SelecionarProduto(QStringLiteral("produto_insercao"), leitura.Codigo.Termo,
                                     leitura.Codigo.Quantidade, leitura.Codigo.ValorTotal);
  });
  if (!aberto && FProdutoBusca) {
    FProdutoBusca->deleteLater();
    FProdutoBusca = nullptr;
    HabilitarAcoes();
  }
}

void TFrmVendaPdv::InserirPesado(const QString& produto, bool focarSeInvalido, bool aceitaVirgulaInicial) {
  if (ExibirPesoBalanca()) {
    if (FPesoLido > 0) {
      InsereProdutoVenda(FPesoLido, 0, produto, {});
      return;
    }
    // The scale answered without a weight: said so, then the weight is typed in.
    Aviso(QStringLiteral("Não foi possível ler o peso do produto!"), "aviso", 3);
  }
  PedirPesoManual(produto, {}, 0, focarSeInvalido, aceitaVirgulaInicial);
}

void TFrmVendaPdv::InsereProdutoVenda(double qtde, double valorTotal, const QString& produtoIdpk,
                                      const QString& pacoteIdpk) {
  struct Limpeza {
    TFrmVendaPdv* t;
    ~Limpeza() { t->AposInsercao(); }
  };
  if (VendaBloqueada()) {
    Aviso(QStringLiteral("Não é possivel inserir produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    return;  // the typed code stays in the field
  }
  Limpeza limpeza{this};
  try {
    // Products with add-ons are sold through the add-on screen when the program has it.
    if (amb_.UsarAdicionais) {
      auto a = ctx_.Ler("select first 1 pai_idpk from produto_adicional_item where pai_empresa_idpk = :empresa "
                        "and pai_produto_idpk = :produto",
                        {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}, {"produto", IdOuNulo(produtoIdpk)}});
      if (!a->IsEmpty()) {
        FPesoLido = 0;
        AbrirAdicionais(produtoIdpk, {}, QStringLiteral("insercao"), [this](const QString& item) {
          if (!item.isEmpty())
            AdicionarAtualizarCardProdutoVenda(item, nullptr);
          else
            AtualizaDescricaoVenda(QStringLiteral("PDV DISPONÍVEL"), {}, 0, 0, 0, false);
          FocarCampoBusca();
        });
        return;
      }
    }
    // Packages grouped under their product: the operator chooses the unit.
    if (pacoteIdpk.isEmpty() &&
        ctx_.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed() == QLatin1String("1")) {
      auto p = ctx_.Ler("select first 1 pcb_idpk from produto_pacote_barra where pcb_produto_idpk = :produto",
                        {{"produto", IdOuNulo(produtoIdpk)}});
      if (!p->IsEmpty()) {
        AbrirPacotesBarra(produtoIdpk, qtde, valorTotal);
        return;
      }
    }
    const TResultadoInsercao r = venda_.InserirProduto(qtde, valorTotal, produtoIdpk, pacoteIdpk, true);
    switch (r.Recusa) {
      case TRecusaInsercao::Nenhuma:
        actNovaVenda->setData(0);
        actCancelarItem->setData(0);
        // The insertion stored the sale's totals with the line.
        AdicionarAtualizarCardProdutoVenda(r.VendaItemIdpk, nullptr, true);
        break;
      case TRecusaInsercao::SemPreco:
        if (r.PermiteMudarPreco) AbrirDialogoInsercao(produtoIdpk, pacoteIdpk, qtde, valorTotal);
        break;
      case TRecusaInsercao::FalhaGravacao:
        // Said, not silent: a scanned product missing from the sale without a word would be left
        // out of what the customer pays.
        ctx_.Registrar(std::runtime_error(r.Erro.toStdString()), "InsereProdutoVenda1", kUnidadeFrmVendaPdv);
        Aviso(QStringLiteral("Não foi possível inserir o produto na venda!"), "erro", 8);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    // Said, not only logged: the scanner beeped, and a product left out of the sale without a word goes unpaid.
    ctx_.Registrar(e, "InsereProdutoVenda", kUnidadeFrmVendaPdv);
    Aviso(QStringLiteral("Não foi possível inserir o produto na venda!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 8);
  }
}

void TFrmVendaPdv::RolarFim() {
  FRolarFim = true;
  QScrollBar* sb = lbItensVenda->verticalScrollBar();
  sb->setValue(sb->maximum());
  QTimer::singleShot(0, sb, [sb] { sb->setValue(sb->maximum()); });
}

void TFrmVendaPdv::AposInsercao() {
  RolarFim();
  FPesoLido = 0;
  edtBuscar->setEnabled(true);
  // setText, not clear(): clearing is an edit the field would keep in its undo history, with every
  // character a scanner typed, for the rest of the day.
  edtBuscar->setText(QString());
  FocarCampoBusca();
}

// ---------------------------------------------------------------------------------------------
// Item list and cards
// ---------------------------------------------------------------------------------------------

std::vector<TFrmCardProdutoAdicionadoVenda*> TFrmVendaPdv::Cards() const {
  std::vector<TFrmCardProdutoAdicionadoVenda*> r;
  for (int i = 0; i < FListaLayout->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardProdutoAdicionadoVenda*>(FListaLayout->itemAt(i)->widget())) r.push_back(c);
  return r;
}

void TFrmVendaPdv::VincularCard(TFrmCardProdutoAdicionadoVenda* card) {
  QPointer<TFrmCardProdutoAdicionadoVenda> c(card);
  const auto tag = [](const char* nome, std::function<void()> f) {
    return kv::core::ComTag(nome, kUnidadeFrmVendaPdv, std::move(f));
  };
  // The card's buttons ignore a second tap within 100 ms (the double-tap guard on each control).
  const auto toque = [](QObject* controle) { return kv::shell::ComponentClick(controle, 100); };
  card->OnMais = [this, c, toque] { if (c && toque(c->rctAdd)) ProdutoQtde(c, 1); };
  card->OnMenos = [this, c, toque] { if (c && toque(c->rctSub)) ProdutoQtde(c, -1); };
  card->OnEditarQtde = tag("ProdutoEdtQtdeClick", [this, c] { if (c) ProdutoEdtQtdeClick(c); });
  card->OnSalvarQtde = tag("ProdutoBtnSalvarQtdeClick", [this, c, toque] { if (c && toque(c->btnSalvarQtde)) ProdutoQtde(c, 0); });
  card->OnDescartarQtde = tag("ProdutoBtnDescartarQtdeClick",
                              [this, c, toque] { if (c && toque(c->btnDescartarQtde)) ProdutoBtnDescartarQtdeClick(c); });
  card->OnAlterar = tag("ProdutoAlterarTap", [this, c, toque] { if (c && toque(c.data())) ProdutoAlterarTap(c); });
  card->OnExcluir = tag("ProdutoExcluirTap", [this, c, toque] { if (c && toque(c->svgExcluiProduto)) ProdutoExcluirTap(c); });
  card->OnRetornar = tag("ProdutoRetornarTap", [this, c, toque] { if (c && toque(c->svgRetornarProduto)) ProdutoRetornarTap(c); });
  card->OnTeclaQtde = kv::core::ComTag("ProdutoEdtQtdeKeyDown", kUnidadeFrmVendaPdv, [this, c](int tecla) {
    if (!c) return;
    if (tecla == Qt::Key_Escape) {
      ProdutoBtnDescartarQtdeClick(c);
      FocarCampoBusca();
    } else {
      ProdutoQtde(c, 0);
    }
  });
}

void TFrmVendaPdv::AtualizarTotais(bool gravar) {
  if (gravar) venda_.AtualizaTotalVenda();
  venda_.AtualizaTotalQuantidadeProdutosVenda();
  txtValorTotal->setText(Fmt("R$ ###,###,###,##0.00", venda_.ValorTotalVenda));
  txtTotalQtdeProdutos->setText(QStringLiteral("Quantidade de produtos: ") +
                                Fmt("###,###,###,##0.##", venda_.TotalQuantidadeProdutos));
  AjustarBotaoPagamento();
}

void TFrmVendaPdv::AjustarBotaoPagamento() {
  // The caption and the whole total always fit ("Bonificar (F3)" with a large total).
  for (QLabel* l : {lbBtnPagamento, txtValorTotal}) l->ensurePolished();
  btnPagamento->setMinimumWidth(std::max(300, btnPagamento->layout()->minimumSize().width()));
}

void TFrmVendaPdv::PreencherProdutosVenda() {
  if (venda_.VendaIdpk.isEmpty()) return;
  FListaConteudo->setUpdatesEnabled(false);
  try {
    for (auto* c : Cards()) delete c;
    venda_.OrdemProduto = 0;
    const auto itens = CarregarItensVenda(*ctx_.Leitura, ctx_.Sessao.EmpresaAbertaIdpk, venda_.VendaIdpk);
    for (const auto& item : itens) {
      auto* card = new TFrmCardProdutoAdicionadoVenda(FListaConteudo);
      card->Preencher(item);
      VincularCard(card);
      FListaLayout->addWidget(card);
      if (!item.Excluido) venda_.OrdemProduto = item.OrdemItem;
    }
    rcNenhumProduto->setVisible(itens.empty());
    if (!itens.empty()) {
      btnNovaVenda->show();
      actNovaVenda->setData(0);
      actCancelarItem->setData(0);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PreencherProdutosVenda", kUnidadeFrmVendaPdv);
  }
  AtualizarTotais();
  FListaConteudo->setUpdatesEnabled(true);
  RolarFim();
}

void TFrmVendaPdv::AdicionarAtualizarCardProdutoVenda(const QString& itemIdpk, TFrmCardProdutoAdicionadoVenda* card,
                                                      bool totaisGravados) {
  try {
    const auto item = CarregarItemVenda(*ctx_.Leitura, ctx_.Sessao.EmpresaAbertaIdpk, venda_.VendaIdpk, itemIdpk);
    if (item) {
      if (!card) {
        auto dados = *item;
        if (!dados.Excluido) dados.OrdemItem = ++venda_.OrdemProduto;
        card = new TFrmCardProdutoAdicionadoVenda(FListaConteudo);
        card->Preencher(dados);
        VincularCard(card);
        FListaLayout->addWidget(card);
        AtualizaDescricaoVenda(item->CodBarra + QLatin1Char(' ') + item->NomeProduto, item->FotoPath, item->Quantidade,
                               item->ValorUnitario, item->ValorTotal, false);
      } else {
        card->Preencher(*item);
        QPointer<TFrmCardProdutoAdicionadoVenda> c(card);
        QTimer::singleShot(0, this, [this, c] {
          if (c) lbItensVenda->ensureWidgetVisible(c, 0, 0);
        });
      }
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AdicionarAtualizarCardProdutoVenda", kUnidadeFrmVendaPdv);
  }
  rcNenhumProduto->setVisible(Cards().empty());
  AtualizarTotais(!totaisGravados);
  // The first item of the sale: "Salvar como pedido" appears with it, not with the sale's start.
  if (btnNovaVenda->isHidden() && !Cards().empty()) {
    btnNovaVenda->show();
    AjustarBotoesVenda();
  }
}

void TFrmVendaPdv::AtualizaOrdenacaoItens() {
  kv::core::ExecutarComTag("AtualizaOrdenacaoItens", kUnidadeFrmVendaPdv, [this] {
    venda_.OrdemProduto = 0;
    for (auto* c : Cards()) {
      if (c->Dados.Excluido) continue;
      c->Dados.OrdemItem = ++venda_.OrdemProduto;
      c->MontaNomeProduto();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Item actions
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::ProdutoEdtQtdeClick(TFrmCardProdutoAdicionadoVenda* card) {
  if (VendaBloqueada()) {
    Aviso(QStringLiteral("Não é possivel alterar produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    card->edtQtde->setEnabled(false);
    return;
  }
  card->ExibirBotoesQtde(true);
  card->edtQtde->setFocus();
  card->edtQtde->selectAll();
}

void TFrmVendaPdv::ProdutoBtnDescartarQtdeClick(TFrmCardProdutoAdicionadoVenda* card) {
  card->ExibirBotoesQtde(false);
  card->ExibirQuantidade(card->Dados.Quantidade);
  FocarCampoBusca();
}

void TFrmVendaPdv::ProdutoQtde(TFrmCardProdutoAdicionadoVenda* card, int origem) {
  try {
    const auto q = QuantidadePedida(card->edtQtde->text(), origem > 0   ? TOrigemQuantidade::Mais
                                                           : origem < 0 ? TOrigemQuantidade::Menos
                                                                        : TOrigemQuantidade::Digitada);
    if (!q) {
      Aviso(QStringLiteral("Quantidade informada é inválida!"), "aviso", 3);
      card->ExibirQuantidade(card->Dados.Quantidade);
      card->edtQtde->setFocus();
      return;
    }
    ItemVendaCard dados = card->Dados;
    const TResultadoAlteracao r = AlterarQuantidadeItem(ctx_, venda_, dados, *q);
    // A saved typed quantity closes its row whatever the answer; + and - close it only once written.
    if (r == TResultadoAlteracao::Alterado || origem == 0) card->ExibirBotoesQtde(false);
    if (r == TResultadoAlteracao::Alterado) {
      card->Preencher(dados);
      AtualizarTotais(false);
    } else {
      card->ExibirQuantidade(card->Dados.Quantidade);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ProdutoQtdeFrameTap", kUnidadeFrmVendaPdv);
  }
  FocarCampoBusca();
}

void TFrmVendaPdv::ProdutoAlterarTap(TFrmCardProdutoAdicionadoVenda* card) {
  if (VendaBloqueada()) {
    Aviso(QStringLiteral("Não é possivel alterar produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    return;
  }
  if (card->Dados.VendaItemIdpk.isEmpty() || OverlayAberto()) return;
  if (card->AlterandoQtde()) ProdutoBtnDescartarQtdeClick(card);
  FCardProdutoVendaSelecionado = card;
  // Any add-on row of the item, active or removed, makes it an item of the add-on screen.
  bool temAdicional = card->Dados.TemAdicional;
  if (!temAdicional && amb_.UsarAdicionais) {
    try {
      temAdicional = !ctx_.Ler("select first 1 ita_idpk from item_adicional where ita_empresa_idpk = :empresa and "
                               "ita_venda_idpk = :venda and ita_venda_itens_idpk = :item",
                               {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)},
                                {"venda", IdOuNulo(venda_.VendaIdpk)},
                                {"item", IdOuNulo(card->Dados.VendaItemIdpk)}})
                          ->IsEmpty();
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "ProdutoAlterarTap", kUnidadeFrmVendaPdv);
    }
  }
  if (temAdicional && amb_.UsarAdicionais) {
    AbrirAdicionais(card->Dados.ProdutoIdpk, card->Dados.VendaItemIdpk, QStringLiteral("edicao"),
                    [this](const QString& item) {
                      if (!item.isEmpty())
                        AdicionarAtualizarCardProdutoVenda(item, FCardProdutoVendaSelecionado);
                      else
                        AtualizaDescricaoVenda(QStringLiteral("PDV DISPONÍVEL"), {}, 0, 0, 0, false);
                      FCardProdutoVendaSelecionado = nullptr;
                      FocarCampoBusca();
                    });
    return;
  }
  AbrirDialogoEdicao(card);
}

void TFrmVendaPdv::ProdutoExcluirTap(TFrmCardProdutoAdicionadoVenda* card) {
  if (VendaBloqueada()) {
    Aviso(QStringLiteral("Não é possivel excluir produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    return;
  }
  if (card->Dados.VendaItemIdpk.isEmpty()) return;
  QPointer<TFrmCardProdutoAdicionadoVenda> c(card);
  DesabilitarAcoes();
  ExecutarComSupervisor(
      ctx_, QStringLiteral("excluir_item_venda"), QStringLiteral("EXCLUIR ITEM DA VENDA"), this,
      [this, c] { if (c) ExcluirItem(c); },
      [this] {
        HabilitarAcoes();
        FocarCampoBusca();
      });
}

void TFrmVendaPdv::ProdutoRetornarTap(TFrmCardProdutoAdicionadoVenda* card) {
  if (VendaBloqueada()) {
    Aviso(QStringLiteral("Não é possivel retornar produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    return;
  }
  if (card->Dados.VendaItemIdpk.isEmpty()) return;
  QPointer<TFrmCardProdutoAdicionadoVenda> c(card);
  DesabilitarAcoes();
  ExecutarComSupervisor(
      ctx_, QStringLiteral("excluir_item_venda"), QStringLiteral("RETORNAR ITEM DA VENDA"), this,
      [this, c] { if (c) RetornarItem(c); },
      [this] {
        HabilitarAcoes();
        FocarCampoBusca();
      });
}

void TFrmVendaPdv::ExcluirItem(TFrmCardProdutoAdicionadoVenda* card, bool verificarBloqueio) {
  if (!MudarSituacaoItem(ctx_, venda_, card->Dados, true, verificarBloqueio)) return;
  AtualizaDescricaoVenda(QStringLiteral("ITEM EXCLUIDO: ") + card->Dados.NomeProduto, {}, 0, 0, 0, false);
  card->AtualizarParaProdutoExcluido();
  AtualizaOrdenacaoItens();
  AtualizarTotais(false);
}

void TFrmVendaPdv::RetornarItem(TFrmCardProdutoAdicionadoVenda* card) {
  if (!MudarSituacaoItem(ctx_, venda_, card->Dados, false)) return;
  AtualizaDescricaoVenda(card->Dados.NomeProduto, {}, 0, 0, 0, false);
  card->AtualizarRetornoProduto();
  AtualizaOrdenacaoItens();
  AtualizarTotais(false);
}

void TFrmVendaPdv::AbrirDialogoInsercao(const QString& produto, const QString& pacote, double qtde, double total) {
  DesabilitarAcoes();
  const bool aberto = kv::core::ExecutarComTag("AbrirInsercaoProduto", kUnidadeFrmVendaPdv, [&] {
    FVendaProdutoInserirEditar =
        new TFrmVendaProdutoInserirEditar(this, ctx_, venda_, amb_.AtalhosItem, amb_.AtalhosGerais);
    FVendaProdutoInserirEditar->OnClose =
        kv::core::ComTag("FecharFVendaProdutoInserirEditar", kUnidadeFrmVendaPdv, [this] { FecharDialogoItem(); });
    FVendaProdutoInserirEditar->AbrirInsercaoProduto(produto, pacote, qtde, total);
  });
  if (!aberto) LiberarDialogoItem();
}

void TFrmVendaPdv::LiberarDialogoItem() {
  if (FVendaProdutoInserirEditar) FVendaProdutoInserirEditar->deleteLater();
  FVendaProdutoInserirEditar = nullptr;
  HabilitarAcoes();
}

void TFrmVendaPdv::AbrirPacotesBarra(const QString& produto, double qtde, double total) {
  DesabilitarAcoes();
  if (FPacoteBarraSelecionar) FPacoteBarraSelecionar->deleteLater();
  auto* p = new TFrmPacoteBarraSelecionar(this, ctx_, venda_);
  FPacoteBarraSelecionar = p;
  p->OnClose = kv::core::ComTag("FecharFPacoteBarraSelecionar", kUnidadeFrmVendaPdv, [this, p] {
    const QString item = p->CanceladoProcesso ? QString() : p->FVendaItemIdpk;
    if (FPacoteBarraSelecionar == p) FPacoteBarraSelecionar = nullptr;
    p->deleteLater();
    HabilitarAcoes();
    if (!item.isEmpty()) {
      actNovaVenda->setData(0);
      actCancelarItem->setData(0);
      AdicionarAtualizarCardProdutoVenda(item, nullptr, true);
      RolarFim();
    }
    FocarCampoBusca();
  });
  if (!kv::core::ExecutarComTag("AbrirPacoteBarraSelecionar", kUnidadeFrmVendaPdv,
                                [&] { p->SelecionarPacoteBarra(produto, qtde, total); })) {
    if (FPacoteBarraSelecionar == p) FPacoteBarraSelecionar = nullptr;
    p->deleteLater();
    HabilitarAcoes();
  }
}

void TFrmVendaPdv::AbrirDialogoEdicao(TFrmCardProdutoAdicionadoVenda* card) {
  DesabilitarAcoes();
  const bool aberto = kv::core::ExecutarComTag("ProdutoAlterarTap/FrmVendaProdutoInserirEditar", kUnidadeFrmVendaPdv, [&] {
    FVendaProdutoInserirEditar =
        new TFrmVendaProdutoInserirEditar(this, ctx_, venda_, amb_.AtalhosItem, amb_.AtalhosGerais);
    FVendaProdutoInserirEditar->OnClose =
        kv::core::ComTag("FecharFVendaProdutoInserirEditar", kUnidadeFrmVendaPdv, [this] { FecharDialogoItem(); });
    FVendaProdutoInserirEditar->AbrirEdicaoProduto(card->Dados.ProdutoIdpk, card->Dados.VendaItemIdpk, 0,
                                                   card->Dados.DescontoProduto);
  });
  if (!aberto) LiberarDialogoItem();
}

void TFrmVendaPdv::AbrirAdicionais(const QString& produto, const QString& item, const QString& acao,
                                   std::function<void(const QString& item)> fechou) {
  DesabilitarAcoes();
  if (FVendaProdutoAdicional) FVendaProdutoAdicional->deleteLater();
  auto* d = new TFrmVendaProdutoAdicional(this, ctx_, venda_, amb_.AtalhosItem, amb_.AtalhosGerais);
  FVendaProdutoAdicional = d;
  d->OnClose = kv::core::ComTag("FecharFVendaProdutoAdicional", kUnidadeFrmVendaPdv, [this, d, fechou = std::move(fechou)] {
    d->Fechando = true;
    const QString escrito = d->CanceladoProcesso ? QString() : d->VendaItemIdpk;
    if (FVendaProdutoAdicional == d) FVendaProdutoAdicional = nullptr;
    d->deleteLater();
    HabilitarAcoes();
    if (fechou) fechou(escrito);
  });
  try {
    d->AbrirAdicionais(produto, item, acao);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AbrirAdicionais", kUnidadeFrmVendaPdv);
    FVendaProdutoAdicional = nullptr;
    d->deleteLater();
    HabilitarAcoes();
  }
}

void TFrmVendaPdv::RecarregarGrade() {
  FDataHoraAberto = QDateTime::currentDateTime();
  FEmpresaGrade = ctx_.Sessao.EmpresaAbertaIdpk;
  if (!FGrade) return;
  try {
    FGrade->LimparTiles();
    FGrade->ListarCardProdutos();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RecarregarGrade", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::CarregarBanner() {
  if (!FGrade) return;
  // The tiles on screen still belong to the company loaded before: a tap on one would put another
  // company's product into this company's sale. They are listed again first then.
  if (ctx_.Sessao.EmpresaAbertaIdpk != FEmpresaGrade) RecarregarGrade();
  try {
    FGrade->CarregarBanner(amb_.UrlBanner ? amb_.UrlBanner() : QString());
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarBanner", kUnidadeFrmVendaPdv);
  }
}

QWidget* TFrmVendaPdv::CriarGradeProdutos(QWidget* parent) {
  auto consulta = [this] {
    TConsultaTiles c;
    c.TabelaPrecoIdpk = venda_.TabelaPrecoIdpk;
    c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
    c.SincronizarPacotes = ctx_.GetValueByProperty(QStringLiteral("sincronizar_produto_pacote_barra")).trimmed();
    c.ExibirPrecoZero = amb_.Configuracoes ? amb_.Configuracoes().ExibirProdutosPrecoZero : false;
    return c;
  };
  // The banner view's flag lives in the open company, so the view survives the screen and the program.
  FGrade = new TFrmGradeProdutos(
      ctx_, consulta, [this](const TTileProduto& t) { ProdutoCardAdicionarVendaTap(t); },
      [this] { return amb_.Configuracoes && amb_.Configuracoes().BannerVendaAberto; },
      [this](bool aberto) {
        if (amb_.DefinirBannerVendaAberto) amb_.DefinirBannerVendaAberto(aberto);
      },
      parent);
  FGrade->ExibirCategorias();
  FGrade->CarregarBanner(amb_.UrlBanner ? amb_.UrlBanner() : QString());
  // The tiles are listed once the sale is set up (LimparDadosVenda), with its price table.
  return FGrade;
}

void TFrmVendaPdv::ProdutoCardAdicionarVendaTap(const TTileProduto& t) {
  try {
    if (t.ProdutoIdpk.isEmpty() || OverlayAberto()) return;
    // A new sale of a shop that asks for the consumer first: the tap opens the prompt and adds
    // nothing, also when the prompt could not open (the next tap adds the product).
    if (venda_.VendaIdpk.isEmpty() && PedeClienteInicioVenda()) {
      PedirClienteInicioVenda();
      return;
    }
    if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
    if (FPesoLido > 0 && t.ProdutoPacoteBarraIdpk.isEmpty()) {
      InsereProdutoVenda(FPesoLido, 0, t.ProdutoIdpk, {});
    } else if (!t.UsaBalanca || !t.ProdutoPacoteBarraIdpk.isEmpty()) {
      InsereProdutoVenda(t.QtdeProduto, 0, t.ProdutoIdpk, t.ProdutoPacoteBarraIdpk);
    } else {
      InserirPesado(t.ProdutoIdpk, false, false);
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ProdutoCardAdicionarVendaTap", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::FecharDialogoItem() {
  TFrmVendaProdutoInserirEditar* d = FVendaProdutoInserirEditar;
  if (!d) return;
  FVendaProdutoInserirEditar = nullptr;
  const QString item = d->canceladoProcesso ? QString() : d->VendaItemIdpk();
  d->hide();
  d->deleteLater();
  HabilitarAcoes();
  if (!item.isEmpty()) {
    actNovaVenda->setData(0);
    actCancelarItem->setData(0);
    AdicionarAtualizarCardProdutoVenda(item, FCardProdutoVendaSelecionado, true);
  } else {
    AtualizaDescricaoVenda(QStringLiteral("PDV DISPONÍVEL"), {}, 0, 0, 0, false);
  }
  FCardProdutoVendaSelecionado = nullptr;
  FocarCampoBusca();
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::btnPagamentoClick() {
  if (!kv::shell::ComponentClick(btnPagamento, 100)) return;
  try {
    if (venda_.VendaIdpk.isEmpty()) {
      Aviso(QStringLiteral("Não é possivel prosseguir sem produtos na venda"), "aviso", 3);
      return;
    }
    venda_.AtualizarTelaVenda = false;
    if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QLatin1String("S") && !caixa_.ExisteCaixaAberto()) {
      Aviso(QStringLiteral("Nenhum caixa aberto, é necessário abrir um caixa para fazer vendas!"), "aviso", 5);
      caixa_.AbrirFuncoesCaixa({}, TFuncaoCaixa::fcAbertura, [this] { AtualizaStatus(); }, {});
      return;
    }
    if (venda_.ModoFechamento == TModoFechamento::mfBonificacao) {
      if (TVenda::ExisteCobrancaRecebidaVenda(ctx_, venda_.VendaIdpk)) {
        Aviso(QStringLiteral("Não é possível finalizar bonificação se ja foi inserida forma de pagamento com recebimento antecipado!"),
              "aviso", 5);
        return;
      }
      if (ctx_.GetValueByProperty(QStringLiteral("obrigatorio_informar_cliente_bonificacao")) == QLatin1String("S") &&
          !venda_.ClienteInformado) {
        Aviso(QStringLiteral("Obrigatório informar um cliente para bonificação!"), "aviso", 5);
        return;
      }
      AbrirRota("ROUTE/VENDAFINALIZADA",
                kv::shell::Json{{"modo", FModo.toStdString()}, {"acao", "finalizar_venda"}, {"tipo", "venda"}});
      return;
    }
    if (!venda_.ExisteItensVenda(venda_.VendaIdpk)) {
      Aviso(QStringLiteral("Não é possivel prosseguir sem produtos na venda"), "aviso", 3);
      return;
    }
    AbrirRota("ROUTE/VENDAPAGAMENTO", kv::shell::Json{{"modo", FModo.toStdString()}, {"acao", "informar_forma_pgto"}});
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnPagamentoTap", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::btnCancelarVendaClick() {
  if (!kv::shell::ComponentClick(btnCancelarVenda, 100)) return;
  try {
    if (venda_.EditandoPedido && !venda_.VendaIdpk.isEmpty()) {
      AtualizaDescricaoVenda(QStringLiteral("CANCELANDO PEDIDO"), {}, 0, 0, 0, false);
      DesabilitarAcoes();
      Cancelar(QStringLiteral("pedido"));
    } else if (venda_.VendaIdpk.isEmpty()) {
      Aviso(QStringLiteral("Nenhuma venda em aberto para cancelar!"), "aviso", 3);
    } else if (venda_.ExistePagamentoAntecipado) {
      Aviso(QStringLiteral("Não é possivel cancelar a venda pois possui recebimento(s) antecipado(s)!"), "aviso", 3);
    } else {
      AtualizaDescricaoVenda(QStringLiteral("CANCELANDO VENDA"), {}, 0, 0, 0, false);
      DesabilitarAcoes();
      Cancelar(QStringLiteral("venda"));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnCancelarVendaTap", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::Cancelar(const QString& tipo) {
  kv::core::ExecutarComTag("Cancelar", kUnidadeFrmVendaPdv, [&] { CancelarVendaOuPedido(tipo); });
}

void TFrmVendaPdv::CancelarVendaOuPedido(const QString& tipo) {
  const bool pedido = tipo == QLatin1String("pedido");
  const auto executar = kv::core::ComTag("Cancelar", kUnidadeFrmVendaPdv, [this, pedido] {
    if (pedido)
      venda_.CancelarTransformacaoPedidoEmVenda();
    else
      venda_.CancelarVendaEmAndamento();
    LimparDadosVenda();
  });
  if (ExigeSenhaSupervisor(ctx_, QStringLiteral("cancelar_venda_em_andamento"))) {
    ExecutarComSupervisor(
        ctx_, QStringLiteral("cancelar_venda_em_andamento"),
        QStringLiteral("CANCELAMENTO ") + (pedido ? QStringLiteral("DO PEDIDO") : QStringLiteral("DA VENDA")), this, executar,
        [this] {
          HabilitarAcoes();
          FocarCampoBusca();
        });
    return;
  }
  kv::shell::MyShowMessage(
      pedido ? QStringLiteral("Tem certeza de que deseja cancelar a transformação deste pedido em venda?")
             : QStringLiteral("Deseja cancelar a venda em andamento?"),
      executar, nullptr,
      [this] {
        HabilitarAcoes();
        AtualizaDescricaoVenda(QStringLiteral("PDV DISPONÍVEL"), {}, 0, 0, 0, false);
        FocarCampoBusca();
      },
      QStringLiteral("Sim"), QStringLiteral("Não"));
}

void TFrmVendaPdv::TrocarModo(TModoFechamento modo) {
  try {
    if (modo == TModoFechamento::mfVenda) {
      venda_.ModoFechamento = TModoFechamento::mfVenda;
      rcModo->setText(QStringLiteral("Modo: Venda"));
      MudarEstilo(rcModo, "modo", QStringLiteral("venda"));
      MudarIcone(rcModo, QStringLiteral("venda-modo"), QColor(0x52, 0xC4, 0x1A));
      MudarEstilo(btnPagamento, "modo", QStringLiteral("BtnVerde"));
      lbBtnPagamento->setText(QStringLiteral("Cobrar") + Atalho(amb_.Atalhos.AtalhoPagamento));
    } else if (modo == TModoFechamento::mfBonificacao) {
      venda_.ModoFechamento = TModoFechamento::mfBonificacao;
      rcModo->setText(QStringLiteral("Modo: Bonificação"));
      MudarEstilo(rcModo, "modo", QStringLiteral("bonificacao"));
      MudarIcone(rcModo, QStringLiteral("venda-modo"), QColor(0xFA, 0x8C, 0x16));
      MudarEstilo(btnPagamento, "modo", QStringLiteral("BtnLaranja"));
      lbBtnPagamento->setText(QStringLiteral("Bonificar") + Atalho(amb_.Atalhos.AtalhoPagamento));
    }
    AjustarBotaoPagamento();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "TrocarModo", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::rcModoTap() {
  try {
    if (venda_.ModoFechamento != TModoFechamento::mfVenda) {
      TrocarModo(TModoFechamento::mfVenda);
      return;
    }
    if (venda_.ExistePagamentoAntecipado) {
      Aviso(QStringLiteral("Não é possivel trocar o modo da venda pois possui recebimento(s) antecipado(s)!"), "aviso", 4);
      return;
    }
    DesabilitarAcoes();
    ExecutarComSupervisor(
        ctx_, QStringLiteral("trocar_modo_venda"), QStringLiteral("TROCA O MODO DA VENDA"), this,
        [this] {
          venda_.ExcluirFormasPagamentoVenda();
          TrocarModo(TModoFechamento::mfBonificacao);
        },
        [this] {
          HabilitarAcoes();
          FocarCampoBusca();
        });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RcModoTap", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::actAbrirCaixaExecute() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) != QLatin1String("S")) {
    Aviso(QStringLiteral("PDV sem controle de caixa ativo!"), "aviso", 4);
  } else if (caixa_.ExisteCaixaAberto()) {
    Aviso(QStringLiteral("Já existe um caixa aberto!"), "info", 4);
  } else {
    caixa_.AbrirFuncoesCaixa({}, TFuncaoCaixa::fcAbertura, [this] { AtualizaStatus(); }, {});
  }
}

void TFrmVendaPdv::actFecharCaixaExecute() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) != QLatin1String("S")) {
    Aviso(QStringLiteral("PDV sem controle de caixa ativo!"), "aviso", 4);
  } else if (!caixa_.ExisteCaixaAberto()) {
    Aviso(QStringLiteral("Nenhum caixa aberto!"), "info", 4);
  } else {
    const bool cego = ctx_.GetValueByProperty(QStringLiteral("fechamento_cego_caixa")) == QLatin1String("S");
    caixa_.AbrirFuncoesCaixa(caixa_.Idpk, cego ? TFuncaoCaixa::fcFechamentoCego : TFuncaoCaixa::fcFechamento,
                             [this] { AtualizaStatus(); }, {});
  }
}

void TFrmVendaPdv::actLancarSangriaSuprimentoExecute() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) != QLatin1String("S")) {
    Aviso(QStringLiteral("PDV sem controle de caixa ativo!"), "aviso", 4);
  } else if (!caixa_.ExisteCaixaAberto()) {
    Aviso(QStringLiteral("Nenhum caixa aberto!"), "info", 4);
  } else {
    caixa_.AbrirFuncoesCaixa(caixa_.Idpk, TFuncaoCaixa::fcLancamento, [this] { AtualizaStatus(); }, {});
  }
}

bool TFrmVendaPdv::ExibirPesoBalanca() {
  // The weighing opens a closed scale again first; one that cannot be opened is said so.
  double peso = 0;
  QString resposta;
  const bool ativa = amb_.LerPesoBalanca && amb_.LerPesoBalanca(peso, resposta);
  AtualizaStatus();
  if (!ativa) {
    FPesoLido = 0;
    AtualizaDescricaoVenda(QStringLiteral("BALANÇA NÃO ATIVADA!"), {}, 0, 0, 0, false);
    return false;
  }
  FPesoLido = peso;
  if (peso <= 0)
    AtualizaDescricaoVenda(QStringLiteral("BALANÇA: ") + resposta, {}, 0, 0, 0, true);
  else
    AtualizaDescricaoVenda(QStringLiteral("BALANÇA PESO: ") + Fmt("##0.000", peso) + QStringLiteral(" KG"), {}, 0, 0, 0,
                           true);
  return true;
}

void TFrmVendaPdv::actCancelarItemExecute() {
  if (actCancelarItem->data().toInt() == 1) return;
  // The panel cancels by number also once money was taken: it asks for no lock of its own.
  DesabilitarAcoes();
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  edtCancelarItem->clear();
  rcFundoCancelarItem->Mostrar();
  edtCancelarItem->setFocus();
}

void TFrmVendaPdv::btnConfirmarCancelarItemClick() {
  try {
    const int ordem = edtCancelarItem->text().trimmed().toInt();
    if (ordem == 0) {
      Aviso(QStringLiteral("Informe o item que deseja excluir!"), "aviso", 5);
      return;
    }
    rcFundoCancelarItem->Esconder();
    MostrarMenuSeNaoMaximizada();
    ExecutarComSupervisor(
        ctx_, QStringLiteral("excluir_item_venda"), QStringLiteral("EXCLUIR ITEM DA VENDA"), this,
        [this, ordem] { RemoverItemVenda(ordem); },
        [this] {
          HabilitarAcoes();
          FocarCampoBusca();
        });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnConfirmarCancelarItemClick", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::MostrarMenuSeNaoMaximizada() {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (j && !j->TelaVendaMaximizada()) j->MenuVisivel(true);
}

void TFrmVendaPdv::btnVoltarCancelarItemClick() {
  rcFundoCancelarItem->Esconder();
  MostrarMenuSeNaoMaximizada();
  HabilitarAcoes();
  FocarCampoBusca();
}

void TFrmVendaPdv::RemoverItemVenda(int ordem) {
  kv::core::ExecutarComTag("RemoverItemVenda", kUnidadeFrmVendaPdv, [&] {
    const auto cards = Cards();
    // A cancelled card keeps its old number: matched, its line already cancelled was cancelled again
    // and said again as the item just excluded.
    for (auto it = cards.rbegin(); it != cards.rend(); ++it)
      if (!(*it)->Dados.Excluido && (*it)->Dados.OrdemItem == ordem) {
        ExcluirItem(*it, false);
        return;
      }
  });
}

void TFrmVendaPdv::rcCaixaTap() {
  if (!RotaDisponivel("ROUTE/CAIXA")) return;
  const auto abrir = [this] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
    AbrirRota("ROUTE/CAIXA", kv::shell::Json{{"acao", "visualizar_caixa_venda"}});
  };
  if (ctx_.GetValueByProperty(QStringLiteral("fechamento_cego_caixa")) == QLatin1String("S"))
    ExecutarComSupervisor(ctx_, QStringLiteral("abrir_menu_caixa_fechamento_cego"), QStringLiteral("ABRIR MENU DO CAIXA"),
                          this, abrir);
  else
    abrir();
}

void TFrmVendaPdv::rcAbrirFecharMenuClick() {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j) return;
  const bool ocultar = j->MenuVisivelAgora();
  j->DefinirTelaVendaMaximizada(ocultar);
  j->MenuVisivel(!ocultar);
  // The keyboard goes back to the search field: left on the toggle (reached by Tab), the next scanned
  // code was swallowed by it without a sign.
  if (!edtBuscar->hasFocus()) FocarCampoBusca();
}

// ---------------------------------------------------------------------------------------------
// Customer, seller and price table
// ---------------------------------------------------------------------------------------------

void TFrmVendaPdv::AtualizaExibicaoClienteVenda(const QString& texto) {
  rcApagarClienteVenda->setVisible(!texto.isEmpty());
  DefinirCaixaNome(rcCliente, texto.isEmpty() ? QStringLiteral("Informar cliente") : Cortar17(texto),
                   Atalho(amb_.Atalhos.AtalhoInformarCliente).trimmed(), texto);
}

void TFrmVendaPdv::AtualizaExibicaoVendedorVenda(const QString& texto) {
  DefinirCaixaNome(rcVendedor, texto.isEmpty() ? QStringLiteral("Informar vendedor") : Cortar17(texto),
                   Atalho(amb_.Atalhos.AtalhoInformarVendedor).trimmed(), texto);
}

void TFrmVendaPdv::AtualizaExibicaoTabelaPrecoVenda() {
  try {
    QString descricao, dica;
    FTabelaPrecoTravada = false;
    bool removivel = false;
    const auto descricaoTabela = [this](const QString& id) {
      auto q = ctx_.Ler("select tap_descricao from tabela_preco where tap_idpk = :id", {{"id", IdOuNulo(id)}});
      return q->IsEmpty() ? QString() : QString::fromStdString(q->FieldByName("tap_descricao").AsString());
    };
    const QString travaFim = QStringLiteral("\r\nNão é possível trocar ou remover.");
    if (!venda_.TabelaPrecoIdpk.isEmpty()) {
      descricao = descricaoTabela(venda_.TabelaPrecoIdpk);
      QString motivo;
      if (venda_.TabelaPrecoVendedor) motivo = QStringLiteral(" - Tabela de preço vinculada ao vendedor!");
      else if (venda_.TabelaPrecoCliente) motivo = QStringLiteral(" - Tabela de preço vinculada ao cliente!");
      else if (venda_.ExistePagamentoAntecipado) motivo = QStringLiteral(" - Existe pagamento antecipado!");
      else if (venda_.ExisteCrediario) motivo = QStringLiteral(" - Existe crediário gerado!");
      else if (venda_.ExisteValeCredito) motivo = QStringLiteral(" - Existe vale-crédito informado!");
      FTabelaPrecoTravada = !motivo.isEmpty();
      dica = FTabelaPrecoTravada ? descricao + motivo + travaFim : descricao;
      removivel = !FTabelaPrecoTravada;
      rcTabelaPreco->show();
      actTabelaPreco->setData(0);
    } else if (!ctx_.Sessao.TabelaPrecoIdpk.isEmpty()) {
      descricao = descricaoTabela(ctx_.Sessao.TabelaPrecoIdpk);
      dica = descricao + QStringLiteral(" - Tabela de preço vinculada ao vendedor!") + travaFim;
      FTabelaPrecoTravada = true;
      rcTabelaPreco->show();
      actTabelaPreco->setData(0);
    } else {
      auto q = ctx_.Ler("select first 1 tap_descricao from tabela_preco where tap_empresa_idpk = :empresa",
                        {{"empresa", IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
      if (!q->IsEmpty()) {
        rcTabelaPreco->show();
        actTabelaPreco->setData(0);
        descricao = QStringLiteral("Tabela de preço");
        dica = QStringLiteral("Informar tabela de preço");
      } else {
        rcTabelaPreco->hide();
        actTabelaPreco->setData(1);
      }
    }
    DefinirCaixaNome(rcTabelaPreco, Cortar17(descricao), Atalho(amb_.Atalhos.AtalhoTabelaPreco).trimmed(), dica);
    MudarEstilo(rcTabelaPreco, "travada", FTabelaPrecoTravada);
    rcApagarTabelaPrecoVenda->setVisible(removivel && rcTabelaPreco->isVisibleTo(this));
    // The box stays live while a table is set: a tap opens the picker, or says why the table is locked.
    rcTabelaPreco->setEnabled(true);
    actTabelaPreco->setEnabled(true);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizaExibicaoTabelaPrecoVenda", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::AtualizaTelaTabelaPrecoVenda() {
  try {
    AtualizaExibicaoTabelaPrecoVenda();
    PreencherProdutosVenda();
    // Tile prices follow the price table: the tiles are listed again from the start.
    if (FGrade) {
      FGrade->LimparTiles();
      FGrade->ListarCardProdutos();
    }
    venda_.AtualizarTelaVenda = false;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizaTelaTabelaPrecoVenda", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::rcClienteClick() {
  if (!kv::shell::ComponentClick(rcCliente, 100)) return;
  try {
    if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
    const bool tabela = !venda_.TabelaPrecoIdpk.isEmpty();
    if (venda_.ExisteValeCredito) {
      Aviso(QStringLiteral("Não é possível inserir/alterar o cliente da venda, existe vale-crédito informado na "
                           "venda!\r\n\r\nRemova o vale-crédito primeiro."),
            "aviso", 5);
    } else if (tabela && venda_.ExistePagamentoAntecipado) {
      Aviso(QStringLiteral("Existem pagamento antecipado e tabela de preço informada!\r\n\r\nNão é possível informar ou "
                           "alterar cliente!"),
            "aviso", 5);
    } else if (tabela && venda_.ExisteCrediario) {
      Aviso(QStringLiteral("Existem crediário e tabela de preço informada!\r\n\r\nNão é possível informar ou alterar "
                           "cliente!"),
            "aviso", 5);
    } else {
      if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
      AbrirRota("ROUTE/CLIENTEBUSCA",
                kv::shell::Json{{"modo", FModo.toStdString()}, {"acao", "cliente_venda"}, {"quem_chamou", "venda"}});
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RcClienteTap", kUnidadeFrmVendaPdv);
  }
}

TFrmVendaClienteInserir* TFrmVendaPdv::ClienteRapido() const { return FVendaClienteInserir; }

void TFrmVendaPdv::InformarClienteRapido() {
  if (FVendaClienteInserir) return;
  if (venda_.ClienteInformado) {
    rcClienteClick();
    return;
  }
  if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
  AbrirClienteRapido();
}

bool TFrmVendaPdv::AbrirClienteRapido() {
  DesabilitarAcoes();
  try {
    FVendaClienteInserir = new TFrmVendaClienteInserir(this, ctx_, venda_, kv::core::Empresa().PermissoesUsuario().Clientes);
    FVendaClienteInserir->OnClose = kv::core::ComTag("FecharFVendaClienteInserir", kUnidadeFrmVendaPdv, [this] {
      venda_.JaPediuConsumidor = true;  // the start-of-sale question is not asked again for this sale
      if (FVendaClienteInserir) FVendaClienteInserir->deleteLater();
      FVendaClienteInserir = nullptr;
      HabilitarAcoes();
      AtualizaExibicaoClienteVenda(venda_.ClienteInformado ? venda_.ClienteNomeDoc : QString());
      FocarCampoBusca();
    });
    FVendaClienteInserir->InformarClienteVenda();
    return true;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "btnBuscarKeyDown/VendaClienteInserir", kUnidadeFrmVendaPdv);
    delete FVendaClienteInserir;
    FVendaClienteInserir = nullptr;
    HabilitarAcoes();
    return false;
  }
}

void TFrmVendaPdv::rcVendedorClick() {
  if (!kv::shell::ComponentClick(rcVendedor, 100)) return;
  DesabilitarAcoes();
  ExecutarComSupervisor(
      ctx_, QStringLiteral("trocar_vendedor_venda"), QStringLiteral("TROCA DE VENDEDOR DA VENDA"), this,
      [this] {
        if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
        if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
        AbrirRota("ROUTE/VENDEDORSELECIONAR",
                  kv::shell::Json{{"modo", FModo.toStdString()},
                                  {"acao", "vendedor_alteracao"},
                                  {"ven_idpk", venda_.VendaIdpk.toStdString()},
                                  {"ven_vendedor_idpk", venda_.VendedorIdpk.toStdString()},
                                  {"ven_vendedor_nome", venda_.VendedorNome.toStdString()}});
      },
      [this] { HabilitarAcoes(); });
}

void TFrmVendaPdv::rcApagarClienteVendaClick() {
  if (!kv::shell::ComponentClick(rcApagarClienteVenda, 100)) return;
  if (venda_.ExisteValeCredito) {
    Aviso(QStringLiteral("Não é possível excluir o cliente! \r\n\r\nVale-crédito informado."), "aviso", 8);
  } else if (venda_.ExistePagamentoAntecipado || (venda_.ExisteCrediario && venda_.TabelaPrecoCliente)) {
    Aviso(QStringLiteral("Não é possível excluir o cliente! \r\n\r\nEle possuí uma tabela de preço vinculada a venda, e a "
                         "venda tem recebimento antecipado, não será possível atualizar os valores!"),
          "aviso", 8);
  } else if (venda_.ExisteCrediario) {
    Aviso(QStringLiteral("Não é possível remover o cliente da venda, existe crediário gerado na venda!\r\nÉ permitido "
                         "apenas alterar o cliente!"),
          "aviso", 5);
  } else {
    venda_.RemoverClienteVenda();
    AtualizaExibicaoClienteVenda({});
    if (venda_.AtualizarTelaVenda) AtualizaTelaTabelaPrecoVenda();
  }
  FocarCampoBusca();
}

TFrmTabelaPrecoBusca* TFrmVendaPdv::TabelaPrecoBusca() const { return FTabelaPrecoBusca; }

void TFrmVendaPdv::rcTabelaPrecoClick() {
  if (FTabelaPrecoBusca || !kv::shell::ComponentClick(rcTabelaPreco, 100)) return;
  try {
    if (venda_.ExisteValeCredito) {
      Aviso(QStringLiteral("Não é possível inserir/alterar a tabela de preço da venda, existe vale-crédito informado na "
                           "venda!\r\n\r\nRemova o vale-crédito primeiro."),
            "aviso", 5);
    } else if (venda_.ExistePagamentoAntecipado) {
      Aviso(QStringLiteral("Existem pagamento antecipado e tabela de preço informada!\r\n\r\nNão é possível informar ou "
                           "alterar cliente!"),
            "aviso", 5);
    } else if (venda_.ExisteCrediario) {
      Aviso(QStringLiteral("Existem crediário e tabela de preço informada!\r\n\r\nNão é possível informar ou alterar "
                           "cliente!"),
            "aviso", 5);
    } else if (FTabelaPrecoTravada) {
      if (venda_.TabelaPrecoVendedor)
        Aviso(QStringLiteral("Não é possível alterar tabela de preço se está vinculada ao usuário!"), "aviso", 5);
      else if (venda_.TabelaPrecoCliente)
        Aviso(QStringLiteral("Não é possível alterar tabela de preço se esta vinculada ao cliente!"), "aviso", 5);
    } else {
      DesabilitarAcoes();
      ExecutarComSupervisor(
          ctx_, QStringLiteral("informar_alterar_remover_tabela_preco_venda"),
          QStringLiteral("INFORMAR/TROCAR TABELA DE PREÇO"), this,
          [this] {
            if (venda_.VendaIdpk.isEmpty() && !IniciarVendaSeNecessario()) return;
            FTabelaPrecoBusca = new TFrmTabelaPrecoBusca(this, ctx_);
            FTabelaPrecoBusca->OnClose = [this] {
              QThread::msleep(300);  // the picker's close settles first, as the product picker's does
              // Not after a cancel: reapplying the sale's own table would put its prices back over the
              // prices typed on the lines (lost prices). A table chosen, the same one too, reprices.
              const QString tabela = FTabelaPrecoBusca && !FTabelaPrecoBusca->Cancelado
                                         ? FTabelaPrecoBusca->FTabelaPrecoIdpk
                                         : QString();
              if (FTabelaPrecoBusca) FTabelaPrecoBusca->deleteLater();
              FTabelaPrecoBusca = nullptr;
              try {
                if (!tabela.isEmpty()) {
                  venda_.PreencherTabelaPrecoVenda(tabela, false, false);
                  AtualizaTelaTabelaPrecoVenda();
                }
              } catch (const std::exception& e) {
                ctx_.Registrar(e, "FecharFTabelaPrecoBusca", kUnidadeFrmVendaPdv);
              }
              HabilitarAcoes();
              FocarCampoBusca();
            };
            FTabelaPrecoBusca->SelecionarTabelaPreco(venda_.TabelaPrecoIdpk);
          },
          [this] {
            if (!FTabelaPrecoBusca) HabilitarAcoes();
          });
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RcTabelaPrecoTap", kUnidadeFrmVendaPdv);
  }
}

void TFrmVendaPdv::rcApagarTabelaPrecoVendaClick() {
  if (!kv::shell::ComponentClick(rcApagarTabelaPrecoVenda, 100)) return;
  DesabilitarAcoes();
  ExecutarComSupervisor(
      ctx_, QStringLiteral("informar_alterar_remover_tabela_preco_venda"), QStringLiteral("REMOVER TABELA DE PREÇO"), this,
      [this] {
        venda_.PreencherTabelaPrecoVenda({}, false, false);
        AtualizaTelaTabelaPrecoVenda();
      },
      [this] {
        HabilitarAcoes();
        FocarCampoBusca();
      });
}

// ---------------------------------------------------------------------------------------------
// Read by tests and screenshots
// ---------------------------------------------------------------------------------------------

QString TFrmVendaPdv::TextoDescricao() const { return FDescricao; }

void TFrmVendaPdv::AjustarDescricao() {
  const int largura = txtDescricaoVenda->width();
  txtDescricaoVenda->setText(largura > 0 ? txtDescricaoVenda->fontMetrics().elidedText(FDescricao, Qt::ElideRight, largura)
                                         : FDescricao);
}
QString TFrmVendaPdv::TextoTotal() const { return txtValorTotal->text(); }
QString TFrmVendaPdv::TextoQuantidadeProdutos() const { return txtTotalQtdeProdutos->text(); }
QString TFrmVendaPdv::TextoCaixa() const { return rcCaixa->isVisibleTo(this) ? rcCaixa->text() : QString(); }
QString TFrmVendaPdv::TextoModo() const { return rcModo->text(); }
QWidget* TFrmVendaPdv::PainelCancelarItem() const { return rcFundoCancelarItem; }
TFrmVendaProdutoInserirEditar* TFrmVendaPdv::DialogoItem() const { return FVendaProdutoInserirEditar; }
TFrmVendaProdutoAdicional* TFrmVendaPdv::DialogoAdicionais() const { return FVendaProdutoAdicional; }
TFrmGradeProdutos* TFrmVendaPdv::GradeProdutos() const { return FGrade; }
TFrmProdutoSelecionar* TFrmVendaPdv::ListaProdutos() const { return FProdutoBusca; }
TFrmPacoteBarraSelecionar* TFrmVendaPdv::PacotesBarra() const { return FPacoteBarraSelecionar; }
QWidget* TFrmVendaPdv::BoxCaixa() const { return rcCaixa; }
QWidget* TFrmVendaPdv::BoxTabelaPreco() const { return rcTabelaPreco; }
QString TFrmVendaPdv::TextoCliente() const { return rcCliente->text(); }
QString TFrmVendaPdv::TextoTabelaPreco() const { return rcTabelaPreco->text(); }

}  // namespace kv::sale
