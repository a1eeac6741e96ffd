/*
 * Shows one sale on screen: its title and value, sync error box, NFC-e data, general data, items,
 * payments and totals. SetParams takes the sale's id, LimparVisualizacao empties the view, and
 * CarregarVenda reads the sale into FDados and copies it to the widgets, then calls ListarProdutos
 * and ListarPagamentos. Items come a page at a time, the last card of a page asking for the next
 * one. FGeracao, raised at each emptying, makes requests from cards of an earlier load do nothing.
 * The NFC-e update runs in the background and ends by emptying and loading the view again, so
 * emptying must come before loading, as the lists only append.
 */
#include "backoffice/screens/frm_venda_visualizar.h"

#include "sale/screens/sobreposicao_venda.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "backoffice/pedidos_abertos.h"
#include "backoffice/screens/frm_pedidos_abertos.h"
#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/imagens.h"
#include "core/resource_thread.h"
#include "sale/pagamento_venda.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

// Passed to Registrar with each exception logged in these methods, next to the name of the step
// that failed.
constexpr const char* kUnidadeFrmVendaVisualizar = "frame.venda.visualizar";
// Items read at a time by ListarProdutos. A sale of 32 items is read as 15, 15 and 2, and one more
// read that brings nothing ends the paging.
constexpr int kPaginaItens = 15;
// The item list's greatest height: past it, the items scroll inside the list.
constexpr int kAlturaListaItens = 330;

// Makes a boxed section, adds it to destino and returns its frame. The frame's layout is a
// QVBoxLayout, and the constructor's static_casts depend on that. An empty titulo adds no caption
// label.
QFrame* Secao(const QString& titulo, QWidget* pai, QVBoxLayout* destino) {
  auto* f = new QFrame(pai);
  f->setObjectName(QStringLiteral("secaoVisualizar"));
  // The rule names the object, so the border and background stay off the widgets inside the frame.
  f->setStyleSheet(QStringLiteral("#secaoVisualizar{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:8px;}"));
  auto* v = new QVBoxLayout(f);
  v->setContentsMargins(10, 6, 10, 8);
  if (!titulo.isEmpty()) {
    auto* t = cash::Rotulo(titulo, "subtituloCaixa", f);
    t->setStyleSheet(QStringLiteral("font-weight:bold;"));
    v->addWidget(t);
  }
  destino->addWidget(f);
  return f;
}

}  // namespace

// Builds a caption over a value label and hands the label out through valor, which must not be
// null: this is how the edt... members get their labels for CarregarVenda to fill. Both sit in one
// widget, so each field counts as a single item in destino, which matters for the setStretch
// indexes.
QLabel* TFrmVendaVisualizar::Campo(const QString& rotulo, QWidget* pai, QLayout* destino, QLabel** valor) {
  auto* w = new QWidget(pai);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(1);
  auto* r = new QLabel(rotulo, w);
  r->setStyleSheet(QStringLiteral("color:#6B7280;font-size:9pt;"));
  *valor = new QLabel(w);
  (*valor)->setTextInteractionFlags(Qt::TextSelectableByMouse);
  (*valor)->setMinimumHeight(22);
  (*valor)->setStyleSheet(QStringLiteral("background:#F9FAFB;border:1px solid #E5E7EB;border-radius:4px;padding:2px 6px;"));
  v->addWidget(r);
  v->addWidget(*valor);
  destino->addWidget(w);
  return *valor;
}

// Builds the fixed widgets once; later calls fill, show or hide them and create just the item and
// payment cards. ctx_ is taken from amb_, as the parameter amb has already been moved from, so
// amb_ must be initialised before ctx_. Contexto must not be null.
TFrmVendaVisualizar::TFrmVendaVisualizar(TAmbienteVendaVisualizar amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), ctx_(*amb_.Contexto) {
  setObjectName(QStringLiteral("FrmVendaVisualizar"));
  setStyleSheet(cash::EstiloCaixa());
  // Kept as a callable member so that btnAtualizarNfceTap can copy it for its worker. Without a
  // main window it does nothing.
  ExibirAguardando = [](const QString& texto) {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirAguardando(texto);
  };
  auto* raiz = Conteudo();
  auto* cab = new QHBoxLayout;
  txtTituloVenda = new QLabel(Cartao());
  txtTituloVenda->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:bold;"));
  txtValor = new QLabel(Cartao());
  txtValor->setStyleSheet(QStringLiteral("font-size:20pt;font-weight:bold;"));
  cab->addWidget(txtTituloVenda, 1);
  cab->addWidget(txtValor);
  raiz->addLayout(cab);
  ln = new QFrame(Cartao());
  ln->setFixedHeight(5);
  raiz->addWidget(ln);

  // Only the body scrolls: the title and coloured line above it and the buttons below it belong to
  // raiz and stay in place.
  auto* rolagem = new QScrollArea(Cartao());
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* corpo = new QWidget(rolagem);
  corpo->setObjectName(QStringLiteral("corpoVisualizar"));
  corpo->setStyleSheet(QStringLiteral("#corpoVisualizar{background:#FFFFFF;}"));
  auto* v = new QVBoxLayout(corpo);
  v->setContentsMargins(0, 4, 4, 4);
  v->setSpacing(8);
  rolagem->setWidget(corpo);
  raiz->addWidget(rolagem, 1);

  // Errors.
  rcErroSincronizacao = new QFrame(corpo);
  rcErroSincronizacao->setObjectName(QStringLiteral("rcErroSincronizacao"));
  rcErroSincronizacao->setStyleSheet(QStringLiteral("#rcErroSincronizacao{background:#FFF1F0;border:1px solid #FFA39E;border-radius:8px;}"));
  auto* he = new QHBoxLayout(rcErroSincronizacao);
  he->addWidget(cash::RotuloIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D), QString(), rcErroSincronizacao));
  txtMsgErroSincronizacao = new QLabel(rcErroSincronizacao);
  txtMsgErroSincronizacao->setWordWrap(true);
  // The message above its buttons: at 1024 px with the side menu open the row has no room for both.
  auto* vErro = new QVBoxLayout;
  vErro->addWidget(txtMsgErroSincronizacao);
  auto* botoesErro = new QHBoxLayout;
  btnLimparErro = cash::Botao(QStringLiteral("Limpar erro"), "btnBrancoCaixa", rcErroSincronizacao);
  btnAtualizarNfce = cash::Botao(QStringLiteral("Atualizar dados da NFC-e"), "btnBrancoCaixa", rcErroSincronizacao);
  botoesErro->addStretch(1);
  botoesErro->addWidget(btnLimparErro);
  botoesErro->addWidget(btnAtualizarNfce);
  vErro->addLayout(botoesErro);
  he->addLayout(vErro, 1);
  v->addWidget(rcErroSincronizacao);

  // NFC-e.
  rcDadosNfce = Secao(QStringLiteral("Dados da NFC-e"), corpo, v);
  auto* gn = new QHBoxLayout;
  Campo(QStringLiteral("Chave de acesso"), rcDadosNfce, gn, &edtChaveAcessoNfce);
  // Item 0 is the access key's field. It is the one with a stretch in this row, so it takes the
  // spare width.
  gn->setStretch(0, 3);
  btnCopiarChave = cash::BotaoIcone(QStringLiteral("bo-copiar"), QColor(0x00, 0xAC, 0xFA), QStringLiteral("Copiar chave de acesso"), 40, rcDadosNfce);
  gn->addWidget(btnCopiarChave, 0, Qt::AlignBottom);
  Campo(QStringLiteral("Emissão"), rcDadosNfce, gn, &edtEmissaoNfce);
  Campo(QStringLiteral("Número/Série"), rcDadosNfce, gn, &edtNumeroSerieNfce);
  auto* st = new QWidget(rcDadosNfce);
  auto* vs = new QVBoxLayout(st);
  vs->setContentsMargins(0, 0, 0, 0);
  vs->addWidget(new QLabel(QStringLiteral("Status"), st));
  txtStatus = new QLabel(st);
  txtStatus->setAlignment(Qt::AlignCenter);
  vs->addWidget(txtStatus);
  gn->addWidget(st);
  // The rejection's button under the row, where it never widens it.
  btnMostrarErroRejeicao = cash::Botao(QStringLiteral("Ver rejeição"), "btnBrancoCaixa", rcDadosNfce);
  btnMostrarErroRejeicao->setObjectName(QStringLiteral("btnMostrarErroRejeicao"));
  // The cast is needed because QLayout itself has no addLayout; Secao gives each section a
  // QVBoxLayout.
  static_cast<QVBoxLayout*>(rcDadosNfce->layout())->addLayout(gn);
  static_cast<QVBoxLayout*>(rcDadosNfce->layout())->addWidget(btnMostrarErroRejeicao, 0, Qt::AlignRight);

  // General data.
  auto* geral = Secao(QStringLiteral("Dados gerais"), corpo, v);
  geral->setObjectName(QStringLiteral("rcDadosGerais"));
  auto* g1 = new QHBoxLayout;
  Campo(QStringLiteral("Data da venda"), geral, g1, &edtDataVenda);
  Campo(QStringLiteral("Data da geração"), geral, g1, &edtDataGeracao);
  Campo(QStringLiteral("Cliente"), geral, g1, &edtCliente);
  // Item 2 is the customer's field, which gets the row's spare width. Another field added before
  // it would shift this index.
  g1->setStretch(2, 2);
  txtTagCliente = new QLabel(geral);
  g1->addWidget(txtTagCliente, 0, Qt::AlignBottom);
  auto* g2 = new QHBoxLayout;
  Campo(QStringLiteral("Documento"), geral, g2, &edtDocumentoCliente);
  Campo(QStringLiteral("Tabela de Preços"), geral, g2, &edtTabelaPreco);
  Campo(QStringLiteral("Vendedor"), geral, g2, &edtVendedor);
  static_cast<QVBoxLayout*>(geral->layout())->addLayout(g1);
  static_cast<QVBoxLayout*>(geral->layout())->addLayout(g2);

  // Items.
  auto* itens = Secao(QString(), corpo, v);  // the column header heads the items, with no caption
  FAreaItens = itens;
  // The section's resize events reach eventFilter, which chooses the columns and sets the list's
  // height again.
  itens->installEventFilter(this);
  auto* vi = static_cast<QVBoxLayout*>(itens->layout());
  auto* hdr = new QHBoxLayout;
  FCabecalhoItens = hdr;
  // The view's item cards keep their action icons hidden: their columns end at the card's own
  // right margin. The title "Total" keeps 24 px on its right while the items scroll (room for the
  // list's scroll bar), 4 px otherwise.
  hdr->setContentsMargins(8, 0, 4, 0);
  hdr->setSpacing(13);
  txtCabecalhoFoto = cash::Rotulo(QStringLiteral("Foto"), "cabecalhoCaixa", itens);
  txtCabecalhoFoto->setFixedWidth(40);  // over the cards' photos
  hdr->addWidget(txtCabecalhoFoto);
  hdr->addWidget(cash::Rotulo(QStringLiteral("Produto"), "cabecalhoCaixa", itens), 1);
  // larguras, colunas and the titles in the loop run in parallel: index 2 is 78 px, "desconto" and
  // "Desconto". A column added, removed or moved must change in all three, and in the i == 2 test
  // that keeps the label AjustarColunasItens hides.
  const int larguras[] = {55, 70, 78, 96};
  const char* const colunas[] = {"quantidade", "valor", "desconto", "total"};
  int i = 0;
  for (const char* c : {"Qtde.", "Valor", "Desconto", "Total"}) {
    auto* l = cash::Rotulo(QString::fromUtf8(c), "cabecalhoCaixa", itens);
    l->setFixedWidth(larguras[i]);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    kv::shell::MarcarColuna(l, colunas[i], true);
    if (i == 2) txtCabecalhoDesconto = l;
    ++i;
    hdr->addWidget(l);
  }
  vi->addLayout(hdr);
  lbProdutosVenda = new QScrollArea(itens);
  lbProdutosVenda->setObjectName(QStringLiteral("lbProdutosVenda"));
  lbProdutosVenda->setFrameShape(QFrame::NoFrame);
  lbProdutosVenda->setWidgetResizable(true);
  lbProdutosVenda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // No height until there are cards; AjustarListaItens sets it from their real height.
  lbProdutosVenda->setFixedHeight(0);
  auto* lista = new QWidget(lbProdutosVenda);
  lista->setObjectName(QStringLiteral("conteudoProdutosVenda"));
  FItens = new QVBoxLayout(lista);
  FItens->setContentsMargins(0, 0, 0, 0);
  FItens->setSpacing(0);
  FItens->setAlignment(Qt::AlignTop);
  lbProdutosVenda->setWidget(lista);
  kv::shell::RolagemPorToque(lbProdutosVenda, [] { return 50; });
  vi->addWidget(lbProdutosVenda);
  rcNenhumProduto = new QLabel(QStringLiteral("Ops,\nnenhum produto foi encontrada."), itens);
  rcNenhumProduto->setStyleSheet(QStringLiteral("color:#A0A0A0;"));
  vi->addWidget(rcNenhumProduto);

  // Payments.
  auto* pg = Secao(QStringLiteral("Formas de pagamento"), corpo, v);
  // The lines keep their widths; more than the section holds scroll sideways.
  horzScrollFormasPgto = RolagemHorizontal(pg, QStringLiteral("horzScrollFormasPgto"));
  auto* faixa = new QWidget(horzScrollFormasPgto);
  faixa->setObjectName(QStringLiteral("faixaFormasPgto"));
  FPagamentos = new QHBoxLayout(faixa);
  FPagamentos->setContentsMargins(0, 0, 0, 0);
  // This stretch must stay the last item of the strip. It pushes the cards to the left,
  // ListarPagamentos inserts before it, and LimparVisualizacao stops when it is the one item left.
  FPagamentos->addStretch(1);
  horzScrollFormasPgto->setWidget(faixa);
  static_cast<QVBoxLayout*>(pg->layout())->addWidget(horzScrollFormasPgto);

  // Totals.
  auto* tot = Secao(QStringLiteral("Totalizadores"), corpo, v);
  auto* t1 = new QHBoxLayout;
  Campo(QStringLiteral("Quantidade:"), tot, t1, &edtQuantidadeItens);
  Campo(QStringLiteral("Total Produtos:"), tot, t1, &edtTotalProdutos);
  Campo(QStringLiteral("Desconto:"), tot, t1, &edtDesconto);
  Campo(QStringLiteral("Total:"), tot, t1, &txtTotalVenda);
  auto* t2 = new QHBoxLayout;
  Campo(QStringLiteral("Frete:"), tot, t2, &edtFrete);
  Campo(QStringLiteral("Seguro:"), tot, t2, &edtSeguro);
  Campo(QStringLiteral("Outras Despesas:"), tot, t2, &edtOutrasDespesas);
  t2->addStretch(1);
  static_cast<QVBoxLayout*>(tot->layout())->addLayout(t1);
  static_cast<QVBoxLayout*>(tot->layout())->addLayout(t2);
  v->addStretch(1);

  auto* rod = new QHBoxLayout;
  btnVoltar = cash::Botao(QStringLiteral("Voltar"), "btnBrancoCaixa", Cartao());
  btnImprimir = cash::Botao(QStringLiteral("Imprimir"), "btnConfirmarCaixa", Cartao());
  rod->addWidget(btnVoltar);
  rod->addStretch(1);
  rod->addWidget(btnImprimir);
  raiz->addLayout(rod);

  // The rejection overlay.
  rcFundoErro = new QFrame(this);
  rcFundoErro->setObjectName(QStringLiteral("rcFundoErro"));
  rcFundoErro->setStyleSheet(QStringLiteral("#rcFundoErro{background:rgba(0,0,0,160);}"));
  auto* ve = new QVBoxLayout(rcFundoErro);
  auto* caixa = new QFrame(rcFundoErro);
  caixa->setObjectName(QStringLiteral("caixaErro"));
  caixa->setStyleSheet(QStringLiteral("#caixaErro{background:#FFFFFF;border-radius:10px;}"));
  caixa->setMaximumWidth(560);
  auto* vc = new QVBoxLayout(caixa);
  vc->addWidget(cash::Rotulo(QStringLiteral("Motivo de recusa NFC-e"), "tituloCaixa", caixa));
  txtMensagemErro = new QLabel(caixa);
  txtMensagemErro->setWordWrap(true);
  vc->addWidget(txtMensagemErro);
  auto* ok = cash::Botao(QStringLiteral("OK"), "btnConfirmarCaixa", caixa);
  vc->addWidget(ok);
  ve->addWidget(caixa, 0, Qt::AlignCenter);
  rcFundoErro->hide();

  for (QPushButton* b : {btnLimparErro, btnAtualizarNfce, btnMostrarErroRejeicao, btnVoltar, btnImprimir, ok}) b->setMinimumHeight(44);
  connect(btnVoltar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json::object()); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirVendaClick(); });
  connect(btnLimparErro, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnLimparErro, 100)) btnLimparErroTap();
  });
  connect(btnAtualizarNfce, &QPushButton::clicked, this, [this] { btnAtualizarNfceTap(); });
  connect(btnCopiarChave, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCopiarChave, 100)) btnCopiarChaveTap();
  });
  // The rejection overlay covers the side menu too: the menu hides while it shows.
  connect(btnMostrarErroRejeicao, &QPushButton::clicked, this, [this] { btnMostrarErroRejeicaoTap(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOkErroTap(); });
  // Both shortcuts go through the buttons' click, so a disabled button ignores its key too. The
  // context limits them to when the focus is in this view or a widget inside it, leaving Escape
  // and F1 free elsewhere.
  auto* voltar = new QAction(this);
  voltar->setShortcut(Qt::Key_Escape);
  voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(voltar, &QAction::triggered, btnVoltar, &QPushButton::click);
  addAction(voltar);
  auto* imprimir = new QAction(this);
  imprimir->setShortcut(Qt::Key_F1);
  imprimir->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(imprimir, &QAction::triggered, btnImprimir, &QPushButton::click);
  addAction(imprimir);
  // Sets the starting state with the same code that empties the view later. It touches the labels,
  // both lists and the overlay, so it has to come after they are all created.
  LimparVisualizacao();
}

// Params that are empty or not an object leave the sale on show untouched. Any other object starts
// a new load, and one without VendaIdpk loads with an empty id.
void TFrmVendaVisualizar::SetParams(const kv::shell::Json& params) {
  if (!params.is_object() || params.empty()) return;
  FVendaIdpk.clear();
  if (params.contains("VendaIdpk")) {
    // The id may come as text or as a whole number: "123" and 123 both give "123". Another type
    // leaves it empty.
    const auto& v = params["VendaIdpk"];
    if (v.is_string()) FVendaIdpk = QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) FVendaIdpk = QString::number(v.get<long long>());
  }
  LimparVisualizacao();
  CarregarVenda();
}

void TFrmVendaVisualizar::FrameEnter() {
  // Done on the first entry only: ComAtalho works on the button's current text, so a second pass
  // would be applied to a caption that already has its shortcut.
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    btnVoltar->setText(sale::ComAtalho(btnVoltar->text(), amb_.AtalhoVoltar.toStdString()));
    btnImprimir->setText(sale::ComAtalho(btnImprimir->text(), amb_.AtalhoImprimir.toStdString()));
  }
}

void TFrmVendaVisualizar::FrameExit() {
  TFrmPai::FocarControle(nullptr);
  // Left with the rejection on show: the side menu it hid comes back.
  if (rcFundoErro->isVisible()) {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
    rcFundoErro->hide();
  }
  // Comes after the overlay test above, because it hides the overlay as well: run first, it would
  // make that test false and the side menu would stay hidden.
  LimparVisualizacao();
}

// Leaves the view as btnVoltar does, rather than reading the sale again.
void TFrmVendaVisualizar::AtualizarTela() { sale::VoltarRota("", kv::shell::Json::object()); }

// Empties the view for a new load or on leaving it. FVendaIdpk is not touched, so CarregarVenda
// can follow at once for the same sale.
void TFrmVendaVisualizar::LimparVisualizacao() {
  // Callbacks held by cards of the previous load compare their own number with this one and then
  // do nothing, even if they run before those cards are deleted.
  ++FGeracao;
  FUltimoCardProduto = nullptr;
  for (QLabel* l : {edtCliente, edtDocumentoCliente, edtTabelaPreco, edtVendedor, edtDataVenda, edtDataGeracao}) l->clear();
  while (FItens->count() > 0) {
    QLayoutItem* it = FItens->takeAt(0);
    // deleteLater waits for the event loop, so the card is hidden now to leave the screen at once.
    // takeAt gives up the layout item, which is deleted here separately from its widget.
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  // Stops at one item, the stretch at the end of the strip.
  while (FPagamentos->count() > 1) {
    QLayoutItem* it = FPagamentos->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  // The next load numbers its cards from 1 and reads its items from offset 0.
  OrdemProduto = 0;
  FPaginaItens = 0;
  lbProdutosVenda->setFixedHeight(0);
  rcFundoErro->hide();
  rcErroSincronizacao->hide();
  rcDadosNfce->hide();
  FDados = {};
}

// Reads the sale into FDados and copies it to the widgets. Call LimparVisualizacao first: the two
// lists called at the end append to what is there, and the items go on from FPaginaItens. If the
// read throws, FDados is not assigned, the operator gets a notice and the lists are not read.
void TFrmVendaVisualizar::CarregarVenda() {
  btnAtualizarNfce->hide();
  btnLimparErro->show();
  try {
    FDados = CarregarVisualizacaoVenda(ctx_, FVendaIdpk);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível carregar a venda."), "erro", 5);
    ctx_.Registrar(e, "CarregarVenda", kUnidadeFrmVendaVisualizar);
    return;
  }
  // A sale that is not found is told in the title and by the empty-list text, with no notice and
  // no log entry.
  if (!FDados.Existe) {
    txtTituloVenda->setText(QStringLiteral("Venda não encontrada"));
    txtValor->clear();
    rcNenhumProduto->show();
    return;
  }
  const TVisualizacaoVenda& d = FDados;
  txtTituloVenda->setText(d.Titulo);
  txtValor->setText(d.Valor);
  ln->setStyleSheet(QStringLiteral("background:%1;").arg(d.CorLinha));
  txtMsgErroSincronizacao->setText(d.ErroTexto);
  rcErroSincronizacao->setVisible(!d.ErroTexto.isEmpty());
  btnAtualizarNfce->setVisible(d.MostrarAtualizarNfce);
  btnLimparErro->setVisible(d.MostrarLimparErro);
  edtCliente->setText(d.Cliente);
  edtDocumentoCliente->setText(d.Documento);
  if (d.ClienteCadastrado) {
    txtTagCliente->setText(QStringLiteral("CADASTRADO"));
    txtTagCliente->setStyleSheet(QStringLiteral("color:#389E0D;background:#F6FFED;border:1px solid #B7EB8F;border-radius:6px;padding:2px 8px;font-weight:bold;font-size:8pt;"));
  } else {
    txtTagCliente->setText(QStringLiteral("SEM CADASTRO"));
    txtTagCliente->setStyleSheet(QStringLiteral("color:#D4380D;background:#FFF2E8;border:1px solid #FFBB96;border-radius:6px;padding:2px 8px;font-weight:bold;font-size:8pt;"));
  }
  edtVendedor->setText(d.Vendedor);
  edtTabelaPreco->setText(d.TabelaPreco);
  edtDataGeracao->setText(d.DataGeracao);
  edtDataVenda->setText(d.DataVenda);
  edtFrete->setText(d.Frete);
  edtSeguro->setText(d.Seguro);
  edtOutrasDespesas->setText(d.OutrasDespesas);
  edtTotalProdutos->setText(d.TotalProdutos);
  txtTotalVenda->setText(d.Total);
  edtDesconto->setText(d.Desconto);
  edtQuantidadeItens->setText(d.QuantidadeItens);
  rcDadosNfce->setVisible(d.TemNfce);
  // Hidden first, since it shows only for a sale that has an NFC-e and a non-empty BotaoRejeicao.
  // The Nfce fields are read only when TemNfce is true.
  btnMostrarErroRejeicao->hide();
  if (d.TemNfce) {
    edtChaveAcessoNfce->setText(d.Nfce.Chave);
    edtNumeroSerieNfce->setText(d.Nfce.NumeroSerie);
    edtEmissaoNfce->setText(d.Nfce.Emissao);
    txtStatus->setText(d.Nfce.TagTexto);
    txtStatus->setStyleSheet(QStringLiteral("color:#FFFFFF;background:%1;border-radius:6px;padding:3px 10px;font-weight:bold;").arg(d.Nfce.TagCor));
    txtMensagemErro->setText(QStringLiteral("Motivo(s)\r\n") + d.Nfce.Erro);
    btnMostrarErroRejeicao->setText(d.Nfce.BotaoRejeicao);
    btnMostrarErroRejeicao->setVisible(!d.Nfce.BotaoRejeicao.isEmpty());
  }
  ListarProdutos();
  ListarPagamentos();
}

// Appends the next page of items to the list. FPaginaItens counts items read so far, not pages:
// with 32 items the reads start at 0, 15, 30 and 32, and the last one brings nothing.
void TFrmVendaVisualizar::ListarProdutos() {
  if (!FDados.Existe) return;
  // Kept by value for the last card's callback, to tell whether the view has been emptied since
  // this page was read.
  const int geracao = FGeracao;
  std::vector<TItemPedido> itens;
  try {
    itens = BuscarProdutosPedido(ctx_, FDados.VendaIdpk, FPaginaItens, kPaginaItens, true);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível listar os produtos da venda."), "erro", 5);
    ctx_.Registrar(e, "ListarProdutos", kUnidadeFrmVendaVisualizar);
  }
  // After a failed read itens is empty, so the offset stays, no card is added and no callback is
  // set. Paging stops there and the cards already listed remain.
  FPaginaItens += static_cast<int>(itens.size());
  TFrmCardProdutoVisualizacao* ultimo = nullptr;
  for (TItemPedido i : itens) {
    // With no add-ons, the details go on the name's line: "Suco" with "sem gelo" becomes "Suco sem
    // gelo". Details of blanks alone are ignored. The loop works on a copy of the item because of
    // this change.
    if (!i.TemAdicional && !i.Detalhes.trimmed().isEmpty()) i.Nome += QStringLiteral(" ") + i.Detalhes;
    // The number goes on across pages: after a full first page, the second starts at 16.
    auto* card = NovoCardProdutoVisualizacao(i, ++OrdemProduto, FItens->parentWidget());
    card->FVendaItemIdpk.clear();  // the sale view fills FVendaProdutodpk only
    card->lyExcluir->hide();
    card->ColunasPelaLista = true;
    card->txtQuantidade->setText(FormatarQuantidadeItem(i.Quantidade));
    // The pattern keeps two decimals at least and six at most, so a unit price of 1.2345 is not
    // cut to two.
    card->txtValor->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00####", i.ValorUnitario)));
    // Only a percent discount is written here, with the % sign after it. Other kinds keep the text
    // the card was made with.
    if (i.TipoDesconto == QLatin1String("%"))
      card->txtDesconto->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", i.Desconto)) + QStringLiteral("%"));
    FItens->addWidget(card);
    ultimo = card;
  }
  if (ultimo) FUltimoCardProduto = ultimo;
  // The last card asks for the next page through AoPintar, which may run many times. The first
  // test drops calls from an earlier load. The second lets a card ask once only, since
  // FUltimoCardProduto is cleared before the read; if the read brings nothing it stays null and
  // the paging ends. Cards that ended earlier pages keep their callback but fail the second test.
  if (ultimo)
    ultimo->AoPintar = [this, geracao, ultimo] {
      if (geracao != FGeracao || FUltimoCardProduto != ultimo) return;
      FUltimoCardProduto = nullptr;
      ListarProdutos();
    };
  // Tests the total over all pages, so the empty read that ends the paging does not bring the
  // message up.
  rcNenhumProduto->setVisible(FPaginaItens == 0);
  // Columns before height: the columns on show can change the width left for wrapped text, and so
  // the height of a card.
  AjustarColunasItens();
  AjustarListaItens();
}

// Makes the list as tall as its cards, up to kAlturaListaItens. Cards adding up to 180 px give a
// list of 180 and a header margin of 4; cards adding up to 400 give 330 and a margin of 24. The
// list's height is set first because the margin test reads it back.
void TFrmVendaVisualizar::AjustarListaItens() {
  const auto cards = CardsProdutos();
  // Wrapped text makes a card's height depend on its width, so the height is asked for the
  // viewport's width. While that width is still 0, the plain size hint serves instead.
  const int largura = lbProdutosVenda->viewport()->width();
  const int conteudo = cards.empty() ? 0
                       : FItens->hasHeightForWidth() && largura > 0 ? FItens->totalHeightForWidth(largura)
                                                                     : FItens->totalSizeHint().height();
  lbProdutosVenda->setFixedHeight(std::min(conteudo, kAlturaListaItens));
  // 24 px (room for the scroll bar) when the items are taller than the list, else 4. The items' own
  // height decides: a long name makes its card taller than the others.
  QMargins m = FCabecalhoItens->contentsMargins();
  m.setRight(conteudo > lbProdutosVenda->height() ? 24 : 4);
  FCabecalhoItens->setContentsMargins(m);
}

// These two read the label's own hidden flag, which does not change when the whole view is hidden
// behind another screen; isVisible would turn false there.
bool TFrmVendaVisualizar::DescontoVisivel() const { return txtCabecalhoDesconto && !txtCabecalhoDesconto->isHidden(); }
bool TFrmVendaVisualizar::FotoVisivel() const { return txtCabecalhoFoto && !txtCabecalhoFoto->isHidden(); }

void TFrmVendaVisualizar::AjustarColunasItens() {
  if (!FAreaItens || !txtCabecalhoDesconto || !txtCabecalhoFoto) return;
  // Decided on the item area's width, for the header and the cards alike.
  const int w = FAreaItens->width();
  // At 500 px both columns go, and at 700 both show. At 600 the photo goes while the discount
  // stays as it was: shown when the area shrank from 700, hidden when it grew from 500.
  if (w <= 550) {
    txtCabecalhoDesconto->hide();
    txtCabecalhoFoto->hide();
  } else if (w < 660) {
    txtCabecalhoFoto->hide();  // "Desconto" keeps what it had
  } else {
    txtCabecalhoDesconto->show();
    txtCabecalhoFoto->show();
  }
  // The cards copy the header's state rather than the width, so cards added by a later page match
  // those already listed.
  for (auto* c : CardsProdutos()) c->MostrarColunas(!txtCabecalhoFoto->isHidden(), !txtCabecalhoDesconto->isHidden());
}

// Setting the list's height can resize the section and bring this event again; a second pass at
// the same width sets the same values, so it settles. The event still goes on to the base class.
bool TFrmVendaVisualizar::eventFilter(QObject* o, QEvent* e) {
  if (o == FAreaItens && e->type() == QEvent::Resize) {
    AjustarColunasItens();
    AjustarListaItens();  // a card's add-on text wraps anew at the new width
  }
  return TFrmPai::eventFilter(o, e);
}

// Reads all the payments at once, unlike the items, and appends one card for each. Every payment
// is copied to the line type that the sale screen's card takes, so the same card serves here with
// its charge and remove controls hidden. A failed read leaves the strip without cards.
void TFrmVendaVisualizar::ListarPagamentos() {
  std::vector<TPagamentoVisualizacao> pagamentos;
  try {
    pagamentos = PagamentosVenda(ctx_, FDados.VendaIdpk);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível listar as formas de pagamento."), "erro", 5);
    ctx_.Registrar(e, "ListarFormasPagamento", kUnidadeFrmVendaVisualizar);
  }
  QWidget* faixa = FPagamentos->parentWidget();
  for (const TPagamentoVisualizacao& p : pagamentos) {
    sale::TLinhaPagamento l;
    l.VendaFormaPgtoIdpk = p.Idpk;
    l.Descricao = p.Descricao;
    l.Classificacao = p.Classificacao;
    l.Valor = p.Valor;
    l.Parcelas = p.Parcelas;
    l.CartaoIdpk = p.CartaoIdpk;
    l.PixIdpk = p.PixIdpk;
    auto* card = new sale::TFrmCardFormaPgtoVenda(faixa);
    card->Preencher(l);
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    card->btnCobrar->hide();
    card->svgRemover->hide();
    // The charge button shows only for a payment with a card or Pix id. When no VerCobranca was
    // supplied it still shows, but disabled and with a tooltip that says why.
    const bool temCobranca = !card->FCartaoIdpk().isEmpty() || !card->FPixIdpk().isEmpty();
    card->btnVerCobranca->setVisible(temCobranca);
    card->btnVerCobranca->setEnabled(static_cast<bool>(amb_.VerCobranca));
    card->btnVerCobranca->setToolTip(amb_.VerCobranca ? QString()
                                                      : QStringLiteral("A visualização de cobranças ainda não está disponível."));
    // A card id wins over a Pix id. With neither, the pair would be "pix" and an empty id, but the
    // button is hidden then. Both are captured by value because p lasts only for this turn of the
    // loop.
    const QString tipo = !p.CartaoIdpk.isEmpty() ? QStringLiteral("cartao") : QStringLiteral("pix");
    const QString id = !p.CartaoIdpk.isEmpty() ? p.CartaoIdpk : p.PixIdpk;
    connect(card->btnVerCobranca, &QPushButton::clicked, this, [this, tipo, id] {
      try {
        // One charge view at a time, on the main window's overlay layer: one left open is freed first.
        if (QWidget* camada = sale::TSobreposicaoVenda::Camada(this))
          for (QWidget* w : camada->findChildren<QWidget*>(QStringLiteral("FrmCobrancaVisualizar"), Qt::FindDirectChildrenOnly)) {
            w->hide();
            w->deleteLater();
          }
        if (amb_.VerCobranca) amb_.VerCobranca(tipo, id);
      } catch (const std::exception& e) {
        ctx_.Registrar(e, "VerCobrancaTap", kUnidadeFrmVendaVisualizar);
      }
    });
    // A layout leaves hidden widgets out of its size hint, so the card must be shown before the
    // strip is measured below.
    card->show();
    // Goes in just before the stretch, which keeps the order read: with two cards there are three
    // items, and the third card enters at index 2.
    FPagamentos->insertWidget(FPagamentos->count() - 1, card);
  }
  // As tall as the lines, with room for the sideways bar under them.
  horzScrollFormasPgto->setFixedHeight(faixa->sizeHint().height() + horzScrollFormasPgto->horizontalScrollBar()->sizeHint().height());
}

void TFrmVendaVisualizar::btnLimparErroTap() {
  try {
    // The NFC-e's id goes along only when the sale has one; otherwise an empty string is passed.
    // The box is hidden only if this call does not throw.
    LimparErroVenda(ctx_, FDados.VendaIdpk, FDados.TemNfce ? FDados.Nfce.Idpk : QString());
    rcErroSincronizacao->hide();
  } catch (const std::exception& e) {
    // Logged here as the program's last-resort handler would, rather than unwound through the button's
    // event code; the writes were undone and the error box stays.
    ctx_.Registrar(e, "ExecInTransaction", kUnidadeFrmVendaVisualizar);
  }
}

void TFrmVendaVisualizar::btnMostrarErroRejeicaoTap() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  // Taken again at each opening, so the overlay covers the view at its present size; raise then
  // puts it above the other children.
  rcFundoErro->setGeometry(rect());
  rcFundoErro->show();
  rcFundoErro->raise();
}

// The side menu has to come back on each way out of the overlay: here, and in FrameExit when the
// view is left with it open. LimparVisualizacao hides the overlay but leaves the menu alone.
void TFrmVendaVisualizar::btnOkErroTap() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  rcFundoErro->hide();
}

void TFrmVendaVisualizar::btnImprimirVendaClick() {
  if (!FDados.Existe) return;
  // The view stays as it is behind the print centre: back from it, nothing is emptied or loaded again.
  FrameState = kv::shell::TFrEventsState::fsDisabledEventsWithAutoReturn;
  // Prints the NFC-e when the sale has one with an id, and otherwise the sale itself. FrameState
  // is set above, before the route opens, so that it already holds when this view is left.
  if (FDados.TemNfce && !FDados.Nfce.Idpk.isEmpty())
    sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "nfce"}, {"idpk", FDados.Nfce.Idpk.toStdString()}});
  else
    sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "venda"}, {"idpk", FDados.VendaIdpk.toStdString()}});
}

// Copies the text of the field as shown. The button sits in the NFC-e section, which is hidden for
// a sale without one.
void TFrmVendaVisualizar::btnCopiarChaveTap() {
  ctx_.Aviso(QStringLiteral("Chave de acesso copiada!"), "sucesso", 3);
  if (auto* c = QGuiApplication::clipboard()) c->setText(edtChaveAcessoNfce->text());
}

// Looks the NFC-e up on the server in a worker, then loads the view again. FAtualizando ignores
// further taps until the closing lambda clears it. The view may be destroyed meanwhile, so the
// worker gets copies and pointers rather than this, and only the closing lambda goes back to the
// view, through self.
void TFrmVendaVisualizar::btnAtualizarNfceTap() {
  if (FAtualizando || !FDados.TemNfce) return;
  FAtualizando = true;
  if (ExibirAguardando) ExibirAguardando(QStringLiteral("Consultando a NFC-e no KorvessaWeb... Aguarde!"));
  const auto aguardando = ExibirAguardando;
  struct Resultado {
    bool atualizaVisualizacao = false;
    QString falha;
  };
  // Shared by the two lambdas: the worker fills it in, and the closing lambda reads it after the
  // worker has ended.
  auto r = std::make_shared<Resultado>();
  const QString nfceIdpk = FDados.Nfce.Idpk;
  const QString venda = FDados.VendaIdpk;
  auto existe = amb_.ExisteNfceServidor;
  auto internet = amb_.TemInternet;
  sale::ContextoVenda* ctx = &ctx_;
  // Turns null when the view is destroyed, which the closing lambda tests before using it.
  QPointer<TFrmVendaVisualizar> self(this);
  core::TMyThread::Anonymous(
      [r, nfceIdpk, venda, existe, internet, ctx, aguardando] {
        // Whether the NFC-e was read again under the id the server gave: it names the failure's log entry.
        bool encontrada = false;
        try {
          // An unset TemInternet counts as being online. Each early return from here on leaves r
          // as it started, so the closing lambda neither reloads nor shows a notice.
          if (internet && !internet()) return;
          if (!existe) return;
          const auto nfce = LerNfceVisualizacao(*ctx, nfceIdpk);
          if (!nfce) return;
          const QString id = existe(nfce->Idpk, nfce->Serie, nfce->Numero, nfce->TotalNota);
          if (id.isEmpty()) return;
          // Set before the updates, so that if one of them throws, the view is still loaded again
          // and shows the rows as they now stand, along with the failure notice.
          r->atualizaVisualizacao = true;
          // The server's copy was found: what follows updates this device's rows.
          if (aguardando)
            core::RunOnMainThread([aguardando] { aguardando(QStringLiteral("Atualizando dados da NFC-e... Aguarde!")); }, false);
          encontrada = LerNfceVisualizacao(*ctx, id).has_value();
          MarcarVendaNfceConfirmada(*ctx, venda);
        } catch (const std::exception& e) {
          r->falha = QString::fromUtf8(e.what());
          ctx->Registrar(e, encontrada ? "BtnAtualizarNfceTap2" : "BtnAtualizarNfceTap1", kUnidadeFrmVendaVisualizar);
        }
      },
      [self, r] {
        // Closed before the test of self: the waiting message belongs to the main window and must
        // go even when this view no longer exists.
        if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
        if (!self) return;
        self->FAtualizando = false;
        // Said to the operator as well as logged: with the log alone a failed update ended as a
        // successful one does, and the unchanged NFC-e passed for updated.
        if (!r->falha.isEmpty()) self->ctx_.Aviso(QStringLiteral("Não foi possível atualizar os dados da NFC-e."), "erro", 5);
        if (r->atualizaVisualizacao) {
          // Uses the id the view holds now, not the one captured at the tap: if another sale was
          // opened in the meantime, that one is loaded again. Emptying first keeps the items and
          // payments from being listed twice.
          const QString id = self->FVendaIdpk;
          self->LimparVisualizacao();
          self->FVendaIdpk = id;
          self->CarregarVenda();
        }
      });
}

QString TFrmVendaVisualizar::TituloTexto() const { return txtTituloVenda->text(); }
QString TFrmVendaVisualizar::ErroTexto() const { return txtMsgErroSincronizacao->text(); }
// isVisibleTo asks whether the box would show if the card around it did, so the answer also holds
// while the view is off screen.
bool TFrmVendaVisualizar::ErroVisivel() const { return rcErroSincronizacao->isVisibleTo(Cartao()); }
bool TFrmVendaVisualizar::NfceVisivel() const { return rcDadosNfce->isVisibleTo(Cartao()); }
QString TFrmVendaVisualizar::StatusNfce() const { return txtStatus->text(); }

// Gives the item cards in list order. The pointers are good only until LimparVisualizacao takes
// the cards out and schedules their deletion, so they should not be kept.
std::vector<TFrmCardProdutoVisualizacao*> TFrmVendaVisualizar::CardsProdutos() const {
  std::vector<TFrmCardProdutoVisualizacao*> r;
  for (int i = 0; i < FItens->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardProdutoVisualizacao*>(FItens->itemAt(i)->widget())) r.push_back(c);
  return r;
}

std::vector<QWidget*> TFrmVendaVisualizar::CardsPagamento() const {
  std::vector<QWidget*> r;
  // The stretch at the end has no widget, so it is passed over and only the cards are returned.
  for (int i = 0; i < FPagamentos->count(); ++i)
    if (QWidget* w = FPagamentos->itemAt(i)->widget()) r.push_back(w);
  return r;
}

}  // namespace kv::backoffice
