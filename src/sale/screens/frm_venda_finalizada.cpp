/*
 * Shows a sale once it is closed, or an earlier one opened for viewing: its total, payments and
 * document preview, with printing and the way out. SetParams finishes the sale and fills the
 * texts; FrameEnter then acts on the flags left behind (FFinalizada, FVendaSumiu, FVisualizacao),
 * so it has to run second. A finished sale goes through an optional upload, then GerarImpressao
 * and MontarDocumentos, and leaves by btnImprimirClick or btnProximaVendaClick. FGeracao makes
 * delayed document work give up once the screen has been left, and FSaindo lets the exit run once
 * per SetParams.
 */
#include "sale/screens/frm_venda_finalizada.h"

#include <algorithm>

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "sale/pagamento_venda.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/util_telas.h"
#include "sync/sincronizacao_global.h"

namespace kv::sale {

namespace {

// Goes with the logged errors and the tagged handlers, beside the name of the step, so that a log
// entry can be traced to this screen.
constexpr const char* kUnidadeFrmVendaFinalizada = "frame.venda.finalizada";
// Below this width the preview goes under the sale's data.
constexpr int kLarguraLadoALado = 950;
// After leaving, when the next screen has been drawn.
constexpr int kSoltarDocumentosMs = 250;

// The constructor prepares this statement and the two summary ones from the same constants that
// are read later, so a change here reaches both the preparation and the read.
constexpr const char* kSqlValorVenda =
    "select ven_valor_total, ven_cliente_email, ven_cliente_fone from venda where ven_idpk = :id";
// Counts active top-level lines: a line with a parent item is left out. A sale with two products,
// one of them carrying three child lines, counts 2 and not 5.
constexpr const char* kSqlResumoItens =
    "select count(*) as n, sum(vei_quantidade) as qtde from venda_itens where vei_venda_idpk = :id and situacao = 'A' "
    "and vei_item_pai_idpk is null";
// Newest payment first, by id. Both the received amount and the line's value are read because
// MontarResumo shows the first and falls back on the second when it is zero.
constexpr const char* kSqlResumoPagamentos =
    "select vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor_recebido, vfp_forma_pagamento_valor, "
    "vfp_forma_pagamento_troco, vfp_forma_pagamento_parcelas from venda_forma_pagamento where vfp_venda_idpk = :id "
    "and situacao = 'A' order by vfp_idpk desc";

// An existence test: the caller looks just at whether a row came back. The conditions on venda sit
// in the where clause, so a payment line without its sale drops out despite the outer join. The
// classification list is repeated in the NFC-e statement below, and the two have to change
// together.
constexpr const char* kSqlLinhaCrediarioVenda =
    "select first 1 vfp_idpk from venda_forma_pagamento left outer join venda on ven_idpk = vfp_venda_idpk "
    "where (situacao = 'A') and (ven_idpk = :id) and (upper(ven_status) <> 'CANCELADA') "
    "and (vfp_classificacao in (5, 15, 66))";
// The same test on the note's own payment lines, used when the documents are built from the NFC-e.
// It filters by neither line state nor sale status.
constexpr const char* kSqlLinhaCrediarioNfce =
    "select first 1 nfp_idpk from nfce_forma_pagamento where (nfp_nfce_idpk = :id) "
    "and (nfp_classificacao in (5, 15, 66))";

// The screen keeps ids as text; the statements here bind them in the form IdInteiro makes of them.
db::Value Id(const QString& id) { return IdInteiro(id); }

// A tick row: a tap anywhere on the row toggles it, as a finger expects on a counter.
class TMarcaLinha : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // By default QCheckBox takes a click just on its indicator and text. In a row stretched by the
  // layout, the empty space at the right would then do nothing.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The 44 × 44 size goes with the 22 px corner radius of #btnSetaDocumento in the preview's style,
// which makes the button a circle; change both together. Without a focus policy, a tap leaves the
// keyboard focus where it was.
QPushButton* BotaoSeta(const QString& icone, const QString& dica, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QStringLiteral("btnSetaDocumento"));
  b->setIcon(kv::shell::Icone(icone));
  b->setIconSize(QSize(22, 22));
  b->setToolTip(dica);
  b->setFixedSize(44, 44);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

// Builds the whole widget tree once; texts that depend on the sale are filled later. ctx_ and
// venda_ are bound through amb_, not through the parameter, which has been moved from by then, so
// Contexto and Venda must both be set in the ambiente passed in.
TFrmVendaFinalizada::TFrmVendaFinalizada(TAmbienteVendaFinalizada ambiente, QWidget* parent)
    : kv::shell::TFrmPai(parent), amb_(std::move(ambiente)), ctx_(*amb_.Contexto), venda_(*amb_.Venda) {
  setObjectName(QStringLiteral("FrmVendaFinalizada"));
  setFocusPolicy(Qt::StrongFocus);
  Conteudo()->setContentsMargins(16, 16, 16, 16);
  // The NFC-e banner: an incorrect or rejected NFC-e is corrected and issued later from the NFC-e list.
  auto* aviso = new QFrame(this);
  aviso->setObjectName(QStringLiteral("rcAvisoNfcePendente"));
  aviso->setStyleSheet(QStringLiteral("#rcAvisoNfcePendente{background:#FFFBE6;border:1px solid #FFE58F;"
                                      "border-radius:8px;}"));
  auto* al = new QHBoxLayout(aviso);
  al->setContentsMargins(14, 8, 14, 8);
  al->setSpacing(10);
  auto* iconeAviso = new QLabel(aviso);
  iconeAviso->setPixmap(kv::shell::IconePixmap(QStringLiteral("aviso"), 28, QColor(0xFA, 0xAD, 0x14)));
  al->addWidget(iconeAviso);
  auto* textosAviso = new QVBoxLayout;
  textosAviso->setSpacing(2);
  auto* atencao = new QLabel(QStringLiteral("Atenção"), aviso);
  atencao->setStyleSheet(QStringLiteral("font-weight:bold;color:#874D00;"));
  auto* textoAviso = new QLabel(
      QStringLiteral("NFC-e pendente! Corrigir as informações e emitir posteriormente no menu de cupons fiscais."), aviso);
  textoAviso->setWordWrap(true);
  textoAviso->setStyleSheet(QStringLiteral("color:#874D00;"));
  textosAviso->addWidget(atencao);
  textosAviso->addWidget(textoAviso);
  al->addLayout(textosAviso, 1);
  aviso->hide();
  rcAvisoNfcePendente = aviso;
  Conteudo()->addWidget(aviso);
  auto* rolagem = new QScrollArea(this);
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagem->setFocusPolicy(Qt::NoFocus);
  auto* fundo = new QWidget;
  fundo->setObjectName(QStringLiteral("lyFundoFinalizada"));
  fundo->setStyleSheet(QStringLiteral("#lyFundoFinalizada{background:transparent;}"));
  // The direction here is just a start: AjustarDisposicao sets it again from the width on each
  // resize and on entry.
  FDisposicao = new QBoxLayout(QBoxLayout::LeftToRight, fundo);
  FDisposicao->setContentsMargins(0, 0, 0, 0);
  FDisposicao->setSpacing(24);
  rolagem->setWidget(fundo);
  // Neither the viewport nor fundo paints a background, so the card behind them shows through.
  rolagem->viewport()->setAutoFillBackground(false);
  Conteudo()->addWidget(rolagem, 1);

  // The sale's data.
  auto* painel = new QFrame(fundo);
  painel->setObjectName(QStringLiteral("rcVendaFinalizada"));
  lyDadosVenda = painel;
  auto* pl = new QVBoxLayout(painel);
  pl->setContentsMargins(28, 24, 28, 24);
  pl->setSpacing(10);
  auto* icone = new QLabel(painel);
  icone->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-sucesso"), 72, QColor(0x52, 0xC4, 0x1A)));
  icone->setAlignment(Qt::AlignCenter);
  pl->addWidget(icone);
  // SetParams replaces this text according to the closing mode: sale, bonus or order.
  lblFinalizada = Rotulo(QStringLiteral("Venda finalizada!"), "tituloTela", painel);
  lblFinalizada->setAlignment(Qt::AlignCenter);
  pl->addWidget(lblFinalizada);
  txtValorVenda = Rotulo(QString(), "txtValorVendaFinalizada", painel);
  txtValorVenda->setAlignment(Qt::AlignCenter);
  pl->addWidget(txtValorVenda);
  txtResumo = Rotulo(QString(), "textoSecundario", painel);
  txtResumo->setAlignment(Qt::AlignCenter);
  pl->addWidget(txtResumo);
  // The customer's phone and e-mail rows: filled from the sale, never shown.
  for (auto [linha, campo] : {std::pair<QWidget**, QLineEdit**>{&lyCelular, &edtCelular}, {&lyEmail, &edtEmail}}) {
    *linha = new QWidget(painel);
    auto* h = new QHBoxLayout(*linha);
    h->setContentsMargins(0, 0, 0, 0);
    *campo = new QLineEdit(*linha);
    h->addWidget(*campo);
    (*linha)->hide();
    pl->addWidget(*linha);
  }
  // The loop above assigns the four members through their addresses, so the names and the
  // connection can come only after it.
  lyCelular->setObjectName(QStringLiteral("lyCelular"));
  lyEmail->setObjectName(QStringLiteral("lyEmail"));
  connect(edtCelular, &QLineEdit::editingFinished, this, [this] { edtCelularExit(); });
  auto* pagamentos = new QFrame(painel);
  pagamentos->setObjectName(QStringLiteral("rcPagamentosFinalizada"));
  // This layout lives as long as the screen; MontarResumo empties and refills it. Its parent frame
  // is what gets hidden when there are no lines.
  FPagamentos = new QVBoxLayout(pagamentos);
  FPagamentos->setContentsMargins(14, 10, 14, 10);
  FPagamentos->setSpacing(4);
  pl->addWidget(pagamentos);
  // What a store-credit sale prints besides the receipt.
  lyOpcoesCrediario = new QWidget(painel);
  lyOpcoesCrediario->setObjectName(QStringLiteral("lyOpcoesCrediario"));
  auto* oc = new QVBoxLayout(lyOpcoesCrediario);
  oc->setContentsMargins(0, 4, 0, 0);
  oc->setSpacing(2);
  ckImprimeComprovCred = new TMarcaLinha(QStringLiteral("Imprimir Comprovante do Crediário"), lyOpcoesCrediario);
  ckImprimeCarne = new TMarcaLinha(QStringLiteral("Imprimir Carnê"), lyOpcoesCrediario);
  for (QCheckBox* c : {ckImprimeComprovCred, ckImprimeCarne}) {
    c->setObjectName(QStringLiteral("marcaFinalizada"));
    c->setStyleSheet(QStringLiteral("QCheckBox{font-size:11pt;font-weight:bold;spacing:10px;}"
                                    "QCheckBox::indicator{width:22px;height:22px;}"));
    c->setMinimumHeight(44);
    c->setFocusPolicy(Qt::NoFocus);
    c->setCursor(Qt::PointingHandCursor);
    oc->addWidget(c);
  }
  // Stays hidden until MontarDocumentos finds a payment line with one of the store-credit
  // classifications.
  lyOpcoesCrediario->hide();
  pl->addWidget(lyOpcoesCrediario);
  auto* botoes = new QHBoxLayout;
  btnImprimir = new QPushButton(QStringLiteral("Imprimir"), painel);
  // The object name differs from the member's name: a findChild for "btnImprimir" does not find
  // this button.
  btnImprimir->setObjectName(QStringLiteral("btnCancelar"));
  btnImprimir->setIcon(kv::shell::Icone(QStringLiteral("venda-imprimir")));
  // Availability is read once here for the button. F1 does not pass through the button, so
  // btnImprimirClick tests it again.
  btnImprimir->setEnabled(amb_.Impressao.Disponivel());
  if (!amb_.Impressao.Disponivel())
    btnImprimir->setToolTip(QStringLiteral("A impressão ainda não faz parte desta versão do Korvessa Local."));
  btnImprimir->setFocusPolicy(Qt::NoFocus);
  btnProximaVenda = new QPushButton(QStringLiteral("Próxima Venda"), painel);
  btnProximaVenda->setObjectName(QStringLiteral("btnPrimario"));
  btnProximaVenda->setFocusPolicy(Qt::NoFocus);
  botoes->addWidget(btnImprimir, 1);
  botoes->addWidget(btnProximaVenda, 1);
  pl->addSpacing(8);
  pl->addLayout(botoes);

  // The documents' preview.
  rcImpressao = new QFrame(fundo);
  rcImpressao->setObjectName(QStringLiteral("rcImpressaoFinalizada"));
  // Its width, stacked or side by side, is set below once the scroll area exists.
  rcImpressao->setStyleSheet(QStringLiteral(
      "#rcImpressaoFinalizada{background:#F8FAFC;border:1px solid #E5E7EB;border-radius:14px;}"
      "#lyFrameImpressao{background:transparent;}"
      "#btnMenuDocumento{background:#FFFFFF;border:1px solid #D1D5DB;border-radius:8px;font-weight:bold;min-height:40px;}"
      "#btnMenuDocumento:disabled{background:#00ACFA;color:#FFFFFF;border-color:#00ACFA;}"
      "#btnSetaDocumento{background:#FFFFFF;border:1px solid #D1D5DB;border-radius:22px;}"
      "#btnSetaDocumento:disabled{background:transparent;border-color:#E5E7EB;}"
      "#tituloDocumentoFinalizada{font-weight:bold;}"));
  auto* il = new QVBoxLayout(rcImpressao);
  il->setContentsMargins(10, 10, 10, 10);
  il->setSpacing(8);
  // The row with the arrows and the document's title. ExibirDocumentos shows it when there are at
  // least two documents.
  lyDocList = new QWidget(rcImpressao);
  auto* dl = new QHBoxLayout(lyDocList);
  dl->setContentsMargins(0, 0, 0, 0);
  imgFatAnt = BotaoSeta(QStringLiteral("venda-anterior"), QStringLiteral("Documento anterior"), lyDocList);
  imgFatProx = BotaoSeta(QStringLiteral("venda-proximo"), QStringLiteral("Próximo documento"), lyDocList);
  txtFaturaNome = Rotulo(QString(), "tituloDocumentoFinalizada", lyDocList);
  txtFaturaNome->setAlignment(Qt::AlignCenter);
  txtFaturaNome->setWordWrap(true);
  dl->addWidget(imgFatAnt);
  dl->addWidget(txtFaturaNome, 1);
  dl->addWidget(imgFatProx);
  il->addWidget(lyDocList);
  lyMenu = new QWidget(rcImpressao);
  auto* ml = new QHBoxLayout(lyMenu);
  ml->setContentsMargins(0, 0, 0, 0);
  // The caption is provisional: MontarDocumentos puts the receipt's kind here. Of these two
  // buttons the disabled one marks the group on display, which is why the style gives the disabled
  // state the strong blue fill.
  btnVendaNfce = new QPushButton(QStringLiteral("VENDA/NFC-e"), lyMenu);
  btnDocumentos = new QPushButton(QStringLiteral("DOCUMENTO(S)"), lyMenu);
  for (QPushButton* b : {btnVendaNfce, btnDocumentos}) {
    b->setObjectName(QStringLiteral("btnMenuDocumento"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    ml->addWidget(b, 1);
  }
  il->addWidget(lyMenu);
  rolagemImpressao = new QScrollArea(rcImpressao);
  rolagemImpressao->setObjectName(QStringLiteral("rolagemImpressaoFinalizada"));
  rolagemImpressao->setWidgetResizable(true);
  rolagemImpressao->setFrameShape(QFrame::NoFrame);
  rolagemImpressao->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagemImpressao->setFocusPolicy(Qt::NoFocus);
  // Holds the message label and, below it, the document pages. MontarDocumentos hands this widget
  // to the print service and adds the returned pages to its layout, hidden until one is chosen.
  lyFrameImpressao = new QWidget;
  lyFrameImpressao->setObjectName(QStringLiteral("lyFrameImpressao"));
  FFrameLayout = new QVBoxLayout(lyFrameImpressao);
  FFrameLayout->setContentsMargins(0, 0, 0, 0);
  FFrameLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  txtSemImpressao = Rotulo(QString(), "textoSecundario", lyFrameImpressao);
  txtSemImpressao->setAlignment(Qt::AlignCenter);
  txtSemImpressao->setWordWrap(true);
  FFrameLayout->addWidget(txtSemImpressao);
  rolagemImpressao->setWidget(lyFrameImpressao);
  // The page is drawn 300 wide: a box 300 wide would cut the page's right edge under the margins, the
  // border and the scroll bar of a long receipt, so the box is wider by those.
  rcImpressao->setFixedWidth(300 + 20 + 2 + std::max(rolagemImpressao->verticalScrollBar()->sizeHint().width(),
                                                     style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
  rolagemImpressao->viewport()->setAutoFillBackground(false);
  il->addWidget(rolagemImpressao, 1);
  // Both rows depend on how many documents there are and of which kinds, so they stay hidden until
  // ExibirDocumentos has counted them.
  lyDocList->hide();
  lyMenu->hide();

  // The preview in a column of its own, which holds the room above and below it.
  FColunaImpressao = new QWidget(fundo);
  // Fixed across, so that spare width goes to the stretches and not to the preview's column.
  FColunaImpressao->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* coluna = new QVBoxLayout(FColunaImpressao);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->addWidget(rcImpressao);

  // The order matters: AjustarDisposicao sets the stretches by position, 0, 2 and 4, with the data
  // at 1 and the preview at 3. An item inserted here shifts those positions and spoils both
  // arrangements.
  FDisposicao->addStretch(1);
  FDisposicao->addWidget(painel, 0);
  FDisposicao->addStretch(1);
  FDisposicao->addWidget(FColunaImpressao, 0);
  FDisposicao->addStretch(1);

  connect(btnProximaVenda, &QPushButton::clicked, this, [this] { btnProximaVendaClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirClick(); });
  connect(imgFatAnt, &QPushButton::clicked, this,
          kv::core::ComTag("imgFatAntClick", kUnidadeFrmVendaFinalizada, [this] { imgFatAntClick(); }));
  connect(imgFatProx, &QPushButton::clicked, this,
          kv::core::ComTag("imgFatProxClick", kUnidadeFrmVendaFinalizada, [this] { imgFatProxClick(); }));
  // A second tap on a check row within 100 ms counts for nothing.
  for (QCheckBox* c : {ckImprimeComprovCred, ckImprimeCarne})
    connect(c, &QCheckBox::clicked, this, kv::core::ComTag("lyImprimirComprovCredClick", kUnidadeFrmVendaFinalizada,
                                                          [c] { kv::shell::ComponentClick(c, 100); }));
  connect(btnVendaNfce, &QPushButton::clicked, this, [this] { btnVendaNfceClick(); });
  connect(btnDocumentos, &QPushButton::clicked, this, [this] { btnDocumentosClick(); });

  ActImprimir = new QAction(this);
  ActImprimir->setShortcut(Qt::Key_F1);
  // The shortcut works while the focus is on this screen or one of its children. That is why
  // FrameEnter takes the focus.
  ActImprimir->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ActImprimir, &QAction::triggered, this, [this] { btnImprimirClick(); });
  addAction(ActImprimir);
  ActProximaVenda = new QAction(this);
  // Qt treats the main Return key and the keypad's Enter as two keys, so both are registered.
  ActProximaVenda->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  ActProximaVenda->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ActProximaVenda, &QAction::triggered, this, [this] { btnProximaVendaClick(); });
  addAction(ActProximaVenda);
  // The screen is usually made ahead of the finish: what it reads then is compiled now.
  ctx_.PrepararLeitura(kSqlValorVenda);
  ctx_.PrepararLeitura(kSqlResumoItens);
  ctx_.PrepararLeitura(kSqlResumoPagamentos);
}

TFrmVendaFinalizada::~TFrmVendaFinalizada() = default;

QString TFrmVendaFinalizada::Titulo() const { return lblFinalizada->text(); }
QString TFrmVendaFinalizada::TextoTotal() const { return txtValorVenda->text(); }
QString TFrmVendaFinalizada::TituloDocumento() const { return txtFaturaNome->text(); }

// Reads back what is on the screen, through the object name MontarResumo gives the labels, without
// going to the database.
QStringList TFrmVendaFinalizada::LinhasPagamento() const {
  QStringList r;
  for (auto* l : findChildren<QLabel*>(QStringLiteral("linhaPagamentoFinalizada"))) r << l->text();
  return r;
}

void TFrmVendaFinalizada::resizeEvent(QResizeEvent* e) {
  kv::shell::TFrmPai::resizeEvent(e);
  AjustarDisposicao();
}

// Switches between the two arrangements at 950 px: a width of 949 is stacked, 950 is side by side.
// Each branch sets the same group of properties, because whatever one leaves out would stay as the
// other mode had set it. It can be called again at the same width without harm, as resizeEvent and
// FrameEnter do.
void TFrmVendaFinalizada::AjustarDisposicao() {
  const bool empilhado = width() < kLarguraLadoALado;
  FDisposicao->setDirection(empilhado ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  auto* coluna = static_cast<QBoxLayout*>(FColunaImpressao->layout());
  // Stacked: the data 550 high, the preview 500 high and centred under it, 10 apart. Side by side: the
  // data 500 × 600 centred, the preview at the right, 50 from the top, the bottom and the right edge.
  lyDadosVenda->setMinimumSize(0, 0);
  // Lifts the fixed size of the previous mode. Coming from side by side, the maximum width of 500
  // would otherwise remain in the stacked arrangement.
  lyDadosVenda->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A fixed height would cut the last payment lines and the buttons of a sale paid in more ways than it holds.
  const int altura = std::max(empilhado ? 550 : 600, lyDadosVenda->sizeHint().height());
  // With content 480 high, altura is 550 stacked and 600 side by side; with content 700 high it is
  // 700 in both.
  if (empilhado) {
    lyDadosVenda->setFixedHeight(altura);
    // On a window narrower than 500 the minimum follows the window. The horizontal scroll bar is
    // off, so a wider panel would have its side cut with no way to reach it.
    lyDadosVenda->setMinimumWidth(std::min(500, width()));
    rcImpressao->setFixedHeight(500);
    coluna->setContentsMargins(0, 0, 0, 0);
    FDisposicao->setContentsMargins(0, 10, 0, 0);
    FDisposicao->setSpacing(10);
    // The outer stretches share the spare height and the middle one gets none, which keeps the two
    // blocks together in the middle.
    FDisposicao->setStretch(0, 1);
    FDisposicao->setStretch(2, 0);
    FDisposicao->setStretch(4, 1);
    FDisposicao->setAlignment(lyDadosVenda, Qt::AlignTop | Qt::AlignHCenter);
    FDisposicao->setAlignment(FColunaImpressao, Qt::AlignTop | Qt::AlignHCenter);
  } else {
    lyDadosVenda->setFixedSize(500, altura);
    // Undoes the fixed height of 500 left by the stacked mode, so the preview can grow with the
    // window.
    rcImpressao->setMinimumHeight(0);
    rcImpressao->setMaximumHeight(QWIDGETSIZE_MAX);
    coluna->setContentsMargins(0, 50, 0, 50);
    FDisposicao->setContentsMargins(0, 0, 50, 0);
    FDisposicao->setSpacing(0);
    // Equal stretches on both sides of the data centre it in the room left of the preview; none
    // after the preview keeps it against the right margin.
    FDisposicao->setStretch(0, 1);
    FDisposicao->setStretch(2, 1);
    FDisposicao->setStretch(4, 0);
    FDisposicao->setAlignment(lyDadosVenda, Qt::AlignVCenter);
    // No alignment means the column fills the full height. With one it would shrink to its hint,
    // and the 50 px margins would no longer set the preview's distance from top and bottom.
    FDisposicao->setAlignment(FColunaImpressao, Qt::Alignment());
  }
}

// Runs before FrameEnter and leaves it the outcome in flags. The flags are reset first, since the
// same screen object can serve one sale after another. Errors are logged and not passed on, and
// the flags keep what they had: if FinalizarVenda raises, FFinalizada and FVendaSumiu are both
// false and FrameEnter goes back to the payment; if a later read raises, the sale still counts as
// finished.
void TFrmVendaFinalizada::SetParams(const kv::shell::Json& params) {
  FFinalizada = false;
  FVendaSumiu = false;
  FSaindo = false;
  FVisualizacao = false;
  FVendaVisualizada.clear();
  FVoltar = kv::shell::Json();
  try {
    if (!params.is_object()) return;
    if (params.value("acao", "") == "visualizar_venda") {
      // A sale finished earlier, opened from another screen: shown, nothing done to it.
      FVisualizacao = true;
      FVendaVisualizada = QString::fromStdString(params.value("ven_idpk", ""));
      if (params.contains("voltar") && params["voltar"].is_object()) FVoltar = params["voltar"];
      auto q = ctx_.Ler("select ven_valor_total, ven_status, ven_tipo from venda where ven_idpk = :id",
                        {{"id", Id(FVendaVisualizada)}});
      // A sale that is missing or in another status, a cancelled one for instance, counts as not
      // finished; FrameEnter then says it was not found and goes back.
      FFinalizada = !q->IsEmpty() && Texto(*q, "ven_status") == QLatin1String("Finalizada");
      lblFinalizada->setText(QStringLiteral("Venda finalizada!"));
      txtValorVenda->setText(q->IsEmpty() ? QString() : MoedaRS(q->FieldByName("ven_valor_total").AsFloat()));
      if (FFinalizada) MontarResumo(FVendaVisualizada);
      return;
    }
    switch (venda_.ModoFechamento) {
      case TModoFechamento::mfBonificacao:
        lblFinalizada->setText(QStringLiteral("Bonificação efetuada!"));
        break;
      case TModoFechamento::mfPedido:
        lblFinalizada->setText(QStringLiteral("Pedido efetuado!"));
        break;
      default:
        lblFinalizada->setText(QStringLiteral("Venda finalizada!"));
    }
    // With no sale there is nothing to finish; FrameEnter decides what to do from the flags left
    // false.
    if (venda_.VendaIdpk.isEmpty()) return;
    // This is where the sale is closed. A further SetParams without "visualizar_venda" asks the
    // domain to finish again, so opening a closed sale just to look at it has to use that action.
    FFinalizada = venda_.FinalizarVenda();
    if (!FFinalizada) {
      // Tells a deleted sale from a refused one: the first leads back to the counter, the second
      // to the payment, where the operator can correct it.
      FVendaSumiu = ctx_.Ler("select 1 as x from venda where ven_idpk = :id", {{"id", Id(venda_.VendaIdpk)}})->IsEmpty();
      return;
    }
    switch (venda_.ModoFechamento) {
      case TModoFechamento::mfBonificacao:
        ctx_.Aviso(QStringLiteral("Bonificação efetuada!"), "aplicado", 3);
        break;
      case TModoFechamento::mfPedido:
        ctx_.Aviso(QStringLiteral("Pedido efetuado!"), "sucesso", 3);
        break;
      default:
        ctx_.Aviso(QStringLiteral("Venda efetuada!"), "aplicado", 3);
    }
    // Read back from the row after the finish, so the total shown is the stored one.
    auto q = ctx_.Ler(kSqlValorVenda, {{"id", Id(venda_.VendaIdpk)}});
    txtValorVenda->setText(q->IsEmpty() ? QString() : MoedaRS(q->FieldByName("ven_valor_total").AsFloat()));
    edtCelular->setText(q->IsEmpty() ? QString() : Texto(*q, "ven_cliente_fone"));
    edtEmail->setText(q->IsEmpty() ? QString() : Texto(*q, "ven_cliente_email"));
    MontarResumo(venda_.VendaIdpk);
    // Reached after a successful finish only: a refused sale returns above and leaves the menu as
    // it was.
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "setParams", kUnidadeFrmVendaFinalizada);
  }
}

// Rewrites the number with the phone mask when editing ends. setText does not emit
// editingFinished, so the handler does not set itself off again.
void TFrmVendaFinalizada::edtCelularExit() {
  edtCelular->setText(QString::fromStdString(kv::core::AplicarMascaraTelefone(edtCelular->text().toStdString())));
}

// Rebuilds the item count, the customer and the payment lines from the database. It serves both
// modes and can run again for another sale, as it first removes the lines of the previous one.
void TFrmVendaFinalizada::MontarResumo(const QString& vendaIdpk) {
  // takeAt removes the item from the layout but frees nothing, so both the label and its item are
  // deleted here. Deleting at once also keeps old labels out of LinhasPagamento.
  while (QLayoutItem* item = FPagamentos->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A count without grouping returns one row even for a sale with no items, so the field can be
  // read without testing for an empty result.
  auto itens = ctx_.Ler(kSqlResumoItens, {{"id", Id(vendaIdpk)}});
  const int n = itens->FieldByName("n").AsInteger();
  QString cliente;
  // When viewing, venda_ may hold a different sale from the one on display, so the name comes from
  // the displayed sale's row.
  if (FVisualizacao) {
    auto c = ctx_.Ler("select ven_cliente_nome from venda where ven_idpk = :id", {{"id", Id(vendaIdpk)}});
    if (!c->IsEmpty()) cliente = Texto(*c, "ven_cliente_nome");
  } else {
    cliente = venda_.ClienteNomeDoc;
  }
  // Gives "1 item" or "3 itens", followed by a dot and the customer when there is a name.
  txtResumo->setText(QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" itens")) +
                     (cliente.isEmpty() ? QString() : QStringLiteral(" · ") + cliente));
  auto q = ctx_.Ler(kSqlResumoPagamentos, {{"id", Id(vendaIdpk)}});
  double troco = 0;
  for (q->First(); !q->Eof(); q->Next()) {
    // What the customer handed over is shown when it is not zero, otherwise the line's value. For
    // 100.00 received on 87.50, the line shows 100.00 and the 12.50 appears in the change line.
    const double recebido = q->FieldByName("vfp_forma_pagamento_valor_recebido").AsFloat();
    const int parcelas = q->FieldByName("vfp_forma_pagamento_parcelas").AsInteger();
    QString texto = Texto(*q, "vfp_forma_pagamento_descricao") + QStringLiteral("  ") +
                    MoedaRS(recebido != 0 ? recebido : q->FieldByName("vfp_forma_pagamento_valor").AsFloat());
    // Instalments are named from two up: 3 adds " em 3x", while 0 and 1 add nothing.
    if (parcelas > 1) texto += QStringLiteral(" em %1x").arg(parcelas);
    troco += q->FieldByName("vfp_forma_pagamento_troco").AsFloat();
    auto* l = Rotulo(texto, "linhaPagamentoFinalizada", FPagamentos->parentWidget());
    l->setObjectName(QStringLiteral("linhaPagamentoFinalizada"));
    FPagamentos->addWidget(l);
  }
  // The change of the payment lines is added up and shown as one last line, left out when the sum
  // is zero.
  if (troco > 0) {
    auto* l = Rotulo(QStringLiteral("Troco: ") + MoedaRS(troco), "linhaPagamentoFinalizada", FPagamentos->parentWidget());
    FPagamentos->addWidget(l);
  }
  // A saved order has no payment lines: no empty box for them.
  FPagamentos->parentWidget()->setVisible(FPagamentos->count() > 0);
}

// Acts on what SetParams decided, and the order of the tests matters: viewing, nothing to show,
// sale deleted, finish refused, then the normal path. The first four return early, so the drawer,
// the upload and automatic printing are reached just by a sale finished now.
void TFrmVendaFinalizada::FrameEnter() {
  // The white card fills the whole screen here.
  if (layout()) layout()->setContentsMargins(0, 0, 0, 0);
  AjustarDisposicao();
  // The print caption does not change between entries, so it is set once. The other button's
  // caption depends on the mode and is set on each entry.
  if (FPrimeiraVez) {
    FPrimeiraVez = false;
    btnImprimir->setText(ComAtalho(QStringLiteral("Imprimir"), amb_.Atalhos.AtalhoImprimir));
  }
  btnProximaVenda->setText(FVisualizacao ? QStringLiteral("Voltar")
                                         : ComAtalho(QStringLiteral("Próxima Venda"), amb_.Atalhos.AtalhoProximaVenda));
  // Done ahead of the branches, so that none of them shows the pages of an earlier sale.
  LimparDocumentos();
  if (FVisualizacao) {
    if (!FFinalizada) {
      ctx_.Aviso(QStringLiteral("Venda não encontrada!"), "aviso", 4);
      // Posted instead of called, so that leaving begins after this entry has returned.
      QTimer::singleShot(0, this, [this] { btnProximaVendaClick(); });
      return;
    }
    // Leaving and printing switch both keys off, and the same screen object may be entered again,
    // so the paths that stay here switch them back on.
    ActImprimir->setEnabled(true);
    ActProximaVenda->setEnabled(true);
    setFocus();
    QTimer::singleShot(0, this, [this] { setFocus(); });
    GerarImpressao();
    return;
  }
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ControleBarra(false);
  rcAvisoNfcePendente->hide();
  if (SemDocumento()) {
    // Nothing to show: F1 and Enter still lead back to the counter.
    ActImprimir->setEnabled(true);
    ActProximaVenda->setEnabled(true);
    setFocus();
    ctx_.Aviso(QStringLiteral("Nenhum documento informado."), "aviso", 4);
    return;
  }
  if (FVendaSumiu) {
    // Another device deleted the sale meanwhile: nothing was written; the counter starts afresh.
    ctx_.Aviso(TextoVendaNaoEncontrada(), "aviso", 5);
    QTimer::singleShot(0, this, [] {
      if (auto* j = kv::shell::TFrmBackGround::Instance())
        j->Route()->Back("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
    });
    return;
  }
  if (!FFinalizada) {
    // The domain refused (its toast says why): back to the payment, nothing shown as finished.
    QTimer::singleShot(0, this, [] {
      if (auto* j = kv::shell::TFrmBackGround::Instance())
        j->Route()->Back("ROUTE/VENDAPAGAMENTO",
                         kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "informar_forma_pgto"}}));
    });
    return;
  }
  ActImprimir->setEnabled(true);
  ActProximaVenda->setEnabled(true);
  // The keys of the screen act on it: Enter leaves for the next sale. Taken now, so that the screen is
  // drawn once with it; and again once the switch has settled, should anything have taken it meanwhile.
  setFocus();
  QTimer::singleShot(0, this, [this] { setFocus(); });
  // The drawer opens when the setting is "S" and a callback was supplied. A drawer that fails is
  // logged and does not hold back the documents.
  try {
    if (ctx_.GetValueByProperty(QStringLiteral("abrir_gaveta_venda_finalizada")) == QLatin1String("S") && amb_.AbrirGaveta)
      amb_.AbrirGaveta();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmVendaFinalizada);
  }
  // Has to come before the upload and the documents: it stores the idempotency key by which
  // EnviarVenda finds the note again, and the flag by which MontarDocumentos chooses the receipt.
  VerificarNfcePendente();
  // The documents wait for the upload because it may change the ids of the sale and of the NFC-e.
  // No offline callback is given, so without a connection the documents are built all the same.
  if (EnviarAntesDosDocumentos()) {
    QPointer<TFrmVendaFinalizada> self(this);
    EnviarVenda([self] {
      if (self) self->GerarImpressao();
    });
    return;
  }
  GerarImpressao();
}

// Decides the banner and which receipt may be printed. Status 2 shows the banner and gives the
// sale's receipt; status 3 gives the NFC-e without a banner; status 4 gives the sale's receipt
// without a banner.
void TFrmVendaFinalizada::VerificarNfcePendente() {
  rcAvisoNfcePendente->hide();
  FNfceSemAutorizacao = false;
  if (venda_.NfceIdpk.isEmpty()) return;
  try {
    auto q = ctx_.Ler("select nof_idempotente, nof_status from nfce where nof_idpk = :id", {{"id", Id(venda_.NfceIdpk)}});
    if (q->IsEmpty()) {
      // The note is no longer in the database: dropping its id makes MontarDocumentos build the
      // sale's own receipt.
      venda_.NfceIdpk.clear();
      return;
    }
    venda_.NfceIdEmpotente = Texto(*q, "nof_idempotente");
    const int status = q->FieldByName("nof_status").AsInteger();
    rcAvisoNfcePendente->setVisible(status == 2 || status == 5);
    // A DANFE of a note not authorised (empty protocol, emission time as authorisation time) would hand
    // the customer a fiscal receipt the authority never authorised: the sale's receipt goes instead.
    FNfceSemAutorizacao = status != 3;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmVendaFinalizada);
  }
}

// True when the upload is to run before the documents. Sair tests the opposite, so with automatic
// sending on, the sale is sent either here or on leaving, not at both points.
bool TFrmVendaFinalizada::EnviarAntesDosDocumentos() const {
  return amb_.EnviarVenda && ctx_.GetValueByProperty(QStringLiteral("sincronizar_venda_automatica")) == QLatin1String("S") &&
         ctx_.GetValueByProperty(QStringLiteral("quando_sincronizar_venda_automatica")) == QLatin1String("1");
}

// The new generation number stops work still waiting on a timer: a run started as 4 finds 5 after
// the exit, closes the wait card and builds nothing.
void TFrmVendaFinalizada::FrameExit() {
  ++FGeracao;
  try {
    LimparDocumentos();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameExit", kUnidadeFrmVendaFinalizada);
  }
}

void TFrmVendaFinalizada::LimparDocumentos() {
  // The pages leave the screen now and are freed once the next screen has been drawn: a long
  // receipt's drawing takes a while to free, and the operator is waiting for the counter.
  if (!FDocumentos.empty()) {
    // The lists are shared so that the timer's callable can be copied while the documents are held
    // in one place. The pages are held by QPointer because the screen may delete them first as
    // their parent; the pointer is then null, and deleting null does nothing.
    auto paginas = std::make_shared<std::vector<QPointer<QWidget>>>();
    auto documentos = std::make_shared<std::vector<std::shared_ptr<void>>>();
    kv::core::ExecutarComTag("DesvincularDocumentos", kUnidadeFrmVendaFinalizada, [&] {
      for (auto& d : FDocumentos) {
        if (d.Pagina) {
          d.Pagina->hide();
          paginas->push_back(d.Pagina);
        }
        documentos->push_back(std::move(d.Documento));
      }
    });
    // The screen is the timer's context: if it is destroyed first the callback does not run, and
    // the documents are let go together with the callable that held them.
    QTimer::singleShot(kSoltarDocumentosMs, this, kv::core::ComTag("LimparDocumentos", kUnidadeFrmVendaFinalizada,
                                                                   [paginas, documentos] {
                                                                     for (auto& p : *paginas) delete p.data();
                                                                     documentos->clear();
                                                                   }));
  }
  // The list is emptied at once, not after the delay: its documents have been moved out, and no
  // button may find them any more.
  FDocumentos.clear();
  FDocIndex = -1;
  lyDocList->hide();
  lyMenu->hide();
  lyOpcoesCrediario->hide();
  txtFaturaNome->clear();
  txtSemImpressao->setText(amb_.Impressao.Disponivel()
                               ? QString()
                               : QStringLiteral("A impressão ainda não faz parte desta versão do Korvessa Local."));
  txtSemImpressao->setVisible(!amb_.Impressao.Disponivel());
}

// Shows the wait card, builds the documents shortly afterwards so that the card can be drawn, and
// then prints if so configured. Without a print service it does nothing, and LimparDocumentos has
// already put the explanation in the preview.
void TFrmVendaFinalizada::GerarImpressao() {
  if (!amb_.Impressao.Disponivel()) return;
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (j) j->ExibirAguardando(QStringLiteral("Carregando documentos para impressão..."));
  // Each run keeps its own number. A later run or an exit raises the counter, and the timers below
  // compare the two before touching the screen.
  const int geracao = ++FGeracao;
  QPointer<TFrmVendaFinalizada> self(this);
  // The wait card stays until the documents are built (a 200-line receipt takes a while).
  QTimer::singleShot(50, this, [self, geracao] {
    // Captures nothing of the screen, so the wait card can be closed even after the screen is
    // gone.
    const auto fechar = [] {
      if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->FecharAguardando();
    };
    if (!self || self->FGeracao != geracao) return fechar();
    self->MontarDocumentos();
    fechar();
    // Automatic printing is for a sale finished now, not for one being viewed, and needs at least
    // one document.
    if (!self->FVisualizacao && !self->FDocumentos.empty() &&
        self->ctx_.GetValueByProperty(QStringLiteral("imprimir_venda_aut")) == QLatin1String("S")) {
      if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->ExibirAguardando(QStringLiteral("Imprimindo..."));
      // A short pause with the overlay up before the printer gets the first document.
      QTimer::singleShot(500, self, [self, geracao, fechar] {
        if (!self || self->FGeracao != geracao) return fechar();
        // The result is ignored: unlike btnImprimirClick, automatic printing does not leave the
        // screen when it ends.
        self->Imprimir([fechar](bool) { fechar(); });
      });
    }
  });
}

// Builds the pages, places them hidden in the preview, presets the store-credit ticks, names the
// receipt button and shows the first usable page. Build failures are reported and logged, and the
// method goes on, so the preview ends up with either a page or its empty message.
void TFrmVendaFinalizada::MontarDocumentos() {
  LimparDocumentos();
  const QString venda = FVisualizacao ? FVendaVisualizada : venda_.VendaIdpk;
  // An empty note id means "use the sale's receipt". That is the case when viewing, when the note
  // is not authorised and when there is no note; the store-credit query below follows the same
  // choice.
  const QString nfce = FVisualizacao || FNfceSemAutorizacao ? QString() : venda_.NfceIdpk;
  // The catch for incomplete documents has to stay ahead of the general one, which does not
  // recover the partial list and would leave the preview empty. It takes the exception by
  // non-constant reference so that the list can be moved out.
  try {
    FDocumentos = amb_.Impressao.MontarDocumentos(venda, nfce, lyFrameImpressao);
  } catch (EDocumentosIncompletos& e) {
    // A receipt copy that failed leaves out only itself (and the payment documents after it).
    FDocumentos = std::move(e.Documentos);
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "MontarDocumentos", kUnidadeFrmVendaFinalizada);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "MontarDocumentos", kUnidadeFrmVendaFinalizada);
  }
  for (auto& d : FDocumentos) {
    if (d.Pagina) {
      // Without hiding, the pages would stand one below another in the preview; ExibirDocumentos
      // shows one at a time.
      d.Pagina->hide();
      FFrameLayout->addWidget(d.Pagina, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
  }
  // The store-credit tick rows follow the payment lines (store credit, boleto, PIX charge plan).
  bool crediario = false;
  try {
    auto q = nfce.isEmpty() ? ctx_.Ler(kSqlLinhaCrediarioVenda, {{"id", Id(venda)}})
                            : ctx_.Ler(kSqlLinhaCrediarioNfce, {{"id", Id(nfce)}});
    crediario = !q->IsEmpty();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "MontarDocumentos", kUnidadeFrmVendaFinalizada);
  }
  // The ticks start from the settings each time the documents are built, so a tick changed by the
  // operator does not carry over to the next store-credit sale.
  if (crediario) {
    ckImprimeComprovCred->setChecked(ctx_.GetValueByProperty(QStringLiteral("imprimir_comprovante_crediario_aut")) ==
                                     QLatin1String("S"));
    ckImprimeCarne->setChecked(ctx_.GetValueByProperty(QStringLiteral("imprimir_carne_aut")) == QLatin1String("S"));
  }
  lyOpcoesCrediario->setVisible(crediario);
  // An NFC-e names the button first, then the closing mode. When viewing, venda_ may be another
  // sale, so its mode is not consulted and the caption stays "VENDA".
  QString recibo = QStringLiteral("VENDA");
  if (!nfce.isEmpty())
    recibo = QStringLiteral("NFC-e");
  else if (!FVisualizacao && venda_.ModoFechamento == TModoFechamento::mfBonificacao)
    recibo = QStringLiteral("BONIFICAÇÃO");
  else if (!FVisualizacao && venda_.ModoFechamento == TModoFechamento::mfPedido)
    recibo = QStringLiteral("PEDIDO");
  btnVendaNfce->setText(recibo);
  ExibirDocumentos(-1);
}

// Shows one document and brings the arrows, title and group buttons into line with it. An index of
// zero or more asks for that document; a negative one asks for the first that has a page.
void TFrmVendaFinalizada::ExibirDocumentos(int indice) {
  const int n = static_cast<int>(FDocumentos.size());
  // An index past the end, or the one already on display, changes nothing. A negative index goes
  // on even with an empty list, because the empty message still has to be shown.
  if (indice >= 0 && (indice >= n || indice == FDocIndex)) return;
  try {
    int escolhido = -1;
    if (indice >= 0) {
      escolhido = indice;
    } else {
      kv::core::ExecutarComTag("ExibirDocumentos/1", kUnidadeFrmVendaFinalizada, [&] {
        // Stops at the first document with a page. Those without one that come before it are
        // logged; with pages missing from 0 and 1, both are logged and 2 is chosen.
        for (int i = 0; i < n && escolhido < 0; ++i) {
          if (FDocumentos[i].Pagina) {
            escolhido = i;
            continue;
          }
          const QString titulo = FDocumentos[i].Titulo.isEmpty() ? QStringLiteral("doc=nil") : FDocumentos[i].Titulo;
          ctx_.Registrar(std::runtime_error(QStringLiteral("Documento inválido ou frame não instanciado (%1)")
                                                .arg(titulo)
                                                .toStdString()),
                         "ExibirDocumentos/Frame", kUnidadeFrmVendaFinalizada);
        }
      });
    }
    for (auto& d : FDocumentos)
      if (d.Pagina) d.Pagina->hide();
    txtSemImpressao->hide();
    // A document asked for by index but lacking a page also ends in the empty message.
    if (escolhido >= 0 && FDocumentos[escolhido].Pagina) {
      FDocumentos[escolhido].Pagina->show();
      txtFaturaNome->setText(FDocumentos[escolhido].Titulo);
      FDocIndex = escolhido;
      const bool pagamento = DocumentoDePagamento(FDocumentos[escolhido].Tipo);
      btnDocumentos->setEnabled(!pagamento);
      btnVendaNfce->setEnabled(pagamento);
      // The scroll area is shared by the pages, so without this a new page would open at the
      // previous one's position.
      rolagemImpressao->verticalScrollBar()->setValue(0);
    } else {
      txtFaturaNome->setText(QStringLiteral("Nenhum documento para exibir"));
      txtSemImpressao->setText(QStringLiteral("Nenhum documento para exibir"));
      txtSemImpressao->show();
    }
    bool recibo = false, pagamento = false;
    // Each document sets one of the two flags. Two receipts alone give the arrows but no group
    // menu; a receipt and a payment document give both.
    for (const auto& d : FDocumentos) (DocumentoDePagamento(d.Tipo) ? pagamento : recibo) = true;
    lyDocList->setVisible(n > 1);
    // With three documents, the first allows just the next arrow, the second both and the third
    // just the previous one. An index of -1 disables both.
    imgFatAnt->setEnabled(FDocIndex > 0);
    imgFatProx->setEnabled(FDocIndex >= 0 && FDocIndex < n - 1);
    lyMenu->setVisible(recibo && pagamento);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível exibir a impressão\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "ExibirDocumentos", kUnidadeFrmVendaFinalizada);
  }
}

void TFrmVendaFinalizada::imgFatAntClick() {
  if (FDocIndex - 1 >= 0) ExibirDocumentos(FDocIndex - 1);
}

void TFrmVendaFinalizada::imgFatProxClick() {
  // The size is made signed before the subtraction: with an empty list this compares 0 with -1 and
  // stops, where an unsigned size would wrap to a huge number.
  if (FDocIndex + 1 <= static_cast<int>(FDocumentos.size()) - 1) ExibirDocumentos(FDocIndex + 1);
}

// Goes to the first document of the receipt group; btnDocumentosClick does the same for the
// payment group. If the group is empty nothing changes.
void TFrmVendaFinalizada::btnVendaNfceClick() {
  for (int i = 0; i < static_cast<int>(FDocumentos.size()); ++i)
    if (!DocumentoDePagamento(FDocumentos[i].Tipo)) return ExibirDocumentos(i);
}

void TFrmVendaFinalizada::btnDocumentosClick() {
  for (int i = 0; i < static_cast<int>(FDocumentos.size()); ++i)
    if (DocumentoDePagamento(FDocumentos[i].Tipo)) return ExibirDocumentos(i);
}

// Sends the documents in the order and number OrdemImpressaoFinalizada chooses from the ticks and
// settings. The outcome goes to fim: false when there is no print service or no document, true
// when the options leave nothing to print, otherwise whatever the print service reports.
void TFrmVendaFinalizada::Imprimir(std::function<void(bool)> fim) {
  if (!amb_.Impressao.Disponivel() || FDocumentos.empty()) {
    fim(false);
    return;
  }
  // The indices that come back are used as positions in FDocumentos, so tipos must keep its order
  // and length.
  std::vector<TTipoDocumentoFinalizada> tipos;
  for (const auto& d : FDocumentos) tipos.push_back(d.Tipo);
  TOpcoesImpressaoFinalizada o;
  o.ImprimirComprovanteCrediario = ckImprimeComprovCred->isChecked();
  o.ImprimirCarne = ckImprimeCarne->isChecked();
  o.SegundaViaVenda = ctx_.GetValueByProperty(QStringLiteral("imprimir_segunda_via_venda")) == QLatin1String("S");
  o.SegundaViaVendaCrediario =
      ctx_.GetValueByProperty(QStringLiteral("imprimir_segunda_via_venda_crediario")) == QLatin1String("S");
  // Shared copies: the documents stay alive for the printer even if the screen is left and
  // LimparDocumentos lets its own go.
  std::vector<std::shared_ptr<void>> documentos;
  for (int i : OrdemImpressaoFinalizada(tipos, o)) documentos.push_back(FDocumentos[i].Documento);
  // Nothing selected counts as success, so btnImprimirClick moves on to the next sale instead of
  // holding the operator here.
  if (documentos.empty()) {
    fim(true);
    return;
  }
  amb_.Impressao.ImprimirDocumentos(std::move(documentos), std::move(fim));
}

// Prints and, when that succeeds for a sale just finished, leaves for the next one. The button and
// F1 both arrive here, so the conditions are tested here and not left to the button's state.
void TFrmVendaFinalizada::btnImprimirClick() {
  // With no sale and no NFC-e there is nothing to print: the run ends at once and the screen is left.
  if (!FVisualizacao && SemDocumento()) return btnProximaVendaClick();
  if (!btnImprimir->isEnabled() || !amb_.Impressao.Disponivel() || FSaindo || !FFinalizada) return;
  if (!kv::shell::ComponentClick(btnImprimir, 50)) return;
  // Keeps F1 from starting a second print and Enter from leaving during this one. The end step
  // switches them back on if the screen stays open.
  ActImprimir->setEnabled(false);
  ActProximaVenda->setEnabled(false);
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirAguardando(QStringLiteral("Imprimindo..."));
  QPointer<TFrmVendaFinalizada> self(this);
  // The wait card belongs to the main window, so it is closed before asking whether this screen
  // still exists.
  const auto fim = [self](bool impresso) {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
    if (!self) return;
    if (!impresso || self->FVisualizacao) {
      // A failed print (its toast says why) keeps the operator here to try again; so does a view.
      self->ActImprimir->setEnabled(true);
      self->ActProximaVenda->setEnabled(true);
      return;
    }
    self->btnProximaVendaClick();
  };
  // The overlay is drawn before the printer takes the main thread.
  kv::core::TMyThread::Anonymous([] { QThread::msleep(300); },
                                 [self, fim] {
                                   // The screen went away during the pause: fim is not going to be
                                   // called, so the card is closed here.
                                   if (!self) {
                                     if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
                                     return;
                                   }
                                   self->Imprimir(fim);
                                 });
}

// The exit shared by the button, Enter, a successful print and some of FrameEnter's early ends.
// FSaindo is set before leaving starts, so a second Enter during the upload does not send the sale
// twice.
void TFrmVendaFinalizada::btnProximaVendaClick() {
  if (FSaindo) return;
  if (FVisualizacao) {
    FSaindo = true;
    ActImprimir->setEnabled(false);
    ActProximaVenda->setEnabled(false);
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || !j->Route()) return;
    // The caller may name the route to return to, with its parameters, under "voltar". Without a
    // route name the exit is a plain step back.
    const std::string rota = FVoltar.is_object() ? FVoltar.value("rota", "") : std::string();
    if (rota.empty())
      j->Route()->Back();
    else
      j->Route()->Back(rota, kv::shell::TRouteParams::New(FVoltar.value("params", kv::shell::Json::object())));
    return;
  }
  // A sale that was not finished does not leave this way; FrameEnter has already posted its own
  // return for that case.
  if (!FFinalizada && !SemDocumento()) return;
  FSaindo = true;
  ActImprimir->setEnabled(false);
  ActProximaVenda->setEnabled(false);
  Sair();
}

// Sends the sale if that is still due, then returns to the counter. With nothing to send the
// return is immediate.
void TFrmVendaFinalizada::Sair() {
  // Sent already before the documents were built, when so configured.
  const bool enviar = ctx_.GetValueByProperty(QStringLiteral("sincronizar_venda_automatica")) == QLatin1String("S") &&
                      amb_.EnviarVenda && !EnviarAntesDosDocumentos();
  if (!enviar) {
    VoltarParaVenda();
    return;
  }
  QPointer<TFrmVendaFinalizada> self(this);
  // Offline after printing: straight back to the next sale, without the origin-order question.
  EnviarVenda([this] { VoltarParaVenda(); },
              [self] {
                kv::core::TMyThread::Anonymous([] { QThread::msleep(50); },
                                               [self] {
                                                 if (self) self->VoltarParaVenda(false);
                                               });
              });
}

// Uploads the sale on a worker thread and then carries on. depois runs after a successful upload
// and also after a failed one, so a failure does not hold the operator. With no connection
// semConexao runs instead, or depois if no semConexao was given.
void TFrmVendaFinalizada::EnviarVenda(std::function<void()> depois, std::function<void()> semConexao) {
  // A test that raises counts as online: the upload itself says what went wrong.
  bool online = true;
  // Without a ServidorOnline callback the connection counts as available and the upload is tried.
  kv::core::ExecutarComTag("SincronizarVenda1", kUnidadeFrmVendaFinalizada,
                           [&] { online = !amb_.ServidorOnline || amb_.ServidorOnline(); });
  if (!online) {
    ctx_.Aviso(QString::fromStdString(kv::sync::TextoServidorIndisponivel(
                   "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar automaticamente a venda!")),
               "aviso", 6);
    if (semConexao)
      semConexao();
    else
      depois();
    return;
  }
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (j) j->ExibirAguardando(QStringLiteral("Enviando venda... Aguarde!"));
  // The worker gets its own copy of the id. venda_ is changed just in the completion step below,
  // not while the upload runs.
  const QString venda = venda_.VendaIdpk;
  // Carries the id from the worker to the completion step. It stays empty if the upload raises,
  // and the sale then keeps the id it had.
  auto resultado = std::make_shared<QString>();
  kv::core::TMyThread::Anonymous(
      [this, venda, resultado] {
        try {
          *resultado = amb_.EnviarVenda(venda);
        } catch (const std::exception& e) {
          ctx_.Registrar(e, "SincronizarVenda2", kUnidadeFrmVendaFinalizada);
        }
      },
      [this, resultado, depois] {
        if (auto* janela = kv::shell::TFrmBackGround::Instance()) janela->FecharAguardando();
        // The upload may return a different id for the sale. A sale sent as 12 that comes back as
        // 3051 is read, printed and shown as 3051 from here on.
        if (!resultado->isEmpty()) venda_.VendaIdpk = *resultado;
        // The upload may have given the NFC-e the server's id: found again by its idempotency key.
        if (!venda_.NfceIdEmpotente.isEmpty()) {
          try {
            auto q = ctx_.Ler("select first 1 nof_idpk from nfce where nof_idempotente = :chave order by nof_idpk desc",
                              {{"chave", db::Value(venda_.NfceIdEmpotente)}});
            // When several notes share the key, the newest is taken. With none, the id is cleared,
            // and the documents built afterwards use the sale's receipt.
            if (q->IsEmpty())
              venda_.NfceIdpk.clear();
            else
              venda_.NfceIdpk = Texto(*q, "nof_idpk");
          } catch (const std::exception& e) {
            ctx_.Registrar(e, "SincronizarVenda3", kUnidadeFrmVendaFinalizada);
          }
        }
        // Comes last, because what follows, building the documents or leaving, relies on the ids
        // updated above.
        depois();
      });
}

// Returns to the counter. After a partial sale with a known origin it first asks whether to go on
// with that origin, unless the caller passes false, as the offline exit does.
void TFrmVendaFinalizada::VoltarParaVenda(bool perguntarOrigem) {
  auto* j = kv::shell::TFrmBackGround::Instance();
  if (!j || !j->Route()) return;
  if (perguntarOrigem && venda_.VendaParcial && !venda_.OrigemIdpk.isEmpty()) {
    // Copied now because the answer comes later, when venda_ may no longer hold this sale.
    const QString origem = venda_.OrigemIdpk;
    kv::shell::MyShowMessage(
        QStringLiteral("Deseja continuar a venda de origem?"),
        [origem] {
          if (auto* janela = kv::shell::TFrmBackGround::Instance())
            janela->Route()->Open("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{
                                                        {"acao", "pedido"}, {"ven_idpk", origem.toStdString()}}));
        },
        [] {
          if (auto* janela = kv::shell::TFrmBackGround::Instance())
            janela->Route()->Back("ROUTE/VENDAPDV",
                                  kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
        });
    return;
  }
  // The ordinary return sends the same action as answering no to the question: the counter is told
  // that the sale is finished.
  j->Route()->Back("ROUTE/VENDAPDV", kv::shell::TRouteParams::New(kv::shell::Json{{"acao", "venda_finalizada"}}));
}

}  // namespace kv::sale
