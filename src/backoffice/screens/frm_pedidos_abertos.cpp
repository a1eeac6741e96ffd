#include "backoffice/screens/frm_pedidos_abertos.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formas_pagamento.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/resource_thread.h"
#include "sale/arredondamento.h"
#include "sale/screens/campos_pagamento.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/screens/frm_venda_pagamento.h"
#include "sale/screens/servicos_pedido.h"
#include "sale/screens/telas_cadastro.h"
#include "sale/senha_supervisor.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/util_telas.h"
#include "sync/sincronizacao_global.h"

namespace kv::backoffice {

namespace {

// Widths of the item columns (quantity, unit price, discount, total): with the side menu open at
// 1024 px the item rows still fit beside the orders, their buttons in sight.
constexpr int kLargurasColunasItem[] = {55, 70, 78, 96};

constexpr const char* kUnidadeFrmPedidosAbertos = "frame.pedidos.abertos";
constexpr int kPagina = 20;
constexpr int kPaginaItens = 15;

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", sale::Arredondar2(v))); }

QLabel* Texto(const QString& t, QWidget* pai, const QString& estilo = {}) {
  auto* l = new QLabel(t, pai);
  if (!estilo.isEmpty()) l->setStyleSheet(estilo);
  return l;
}

QLabel* Marca(const QString& icone, const QColor& cor, const QString& dica, QWidget* pai) {
  auto* l = new QLabel(pai);
  l->setPixmap(kv::shell::IconePixmap(icone, 18, cor, pai->devicePixelRatioF()));
  l->setToolTip(dica);
  l->setFixedSize(20, 20);
  return l;
}

void Etiqueta(QLabel* l, const QString& texto, const char* cor, const char* fundo, const char* borda) {
  l->setText(texto);
  l->setStyleSheet(QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:6px;padding:1px 6px;"
                                  "font-weight:bold;font-size:8pt;")
                       .arg(QLatin1String(cor), QLatin1String(fundo), QLatin1String(borda)));
}

bool Cancelado(const QString& status) {
  const QString s = status.toUpper();
  return s == QLatin1String("CANCELADA") || s == QLatin1String("RECUSADO") || s == QLatin1String("CANCELADO");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter panel
// ---------------------------------------------------------------------------------------------

TFrmFiltroPedido::TFrmFiltroPedido(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje)
    : TFrmFiltroPai(owner, QStringLiteral("TFrmFiltroPedido")), ctx_(ctx), FHoje(std::move(hoje)) {
  const auto campo = [this](const QString& rotulo, QWidget* w) {
    w->setMinimumHeight(44);
    Campos()->insertWidget(Campos()->count() - 1, sale::CampoRotulado(this, rotulo, w));
  };
  auto* datas = new QWidget(this);
  auto* hd = new QHBoxLayout(datas);
  hd->setContentsMargins(0, 0, 0, 0);
  DeData = new QDateEdit(datas);
  AteData = new QDateEdit(datas);
  for (QDateEdit* d : {DeData, AteData}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumHeight(44);
  }
  hd->addWidget(sale::CampoRotulado(datas, QStringLiteral("Data de geração:"), DeData));
  hd->addWidget(sale::CampoRotulado(datas, QStringLiteral("Até:"), AteData));
  Campos()->insertWidget(Campos()->count() - 1, datas);
  cbbStatus = new QComboBox(this);
  cbbStatus->addItems({QStringLiteral("Todas"), QStringLiteral("Pendente"), QStringLiteral("Cancelada")});
  campo(QStringLiteral("Status"), cbbStatus);
  cbbVendedor = new QComboBox(this);
  campo(QStringLiteral("Vendedor"), cbbVendedor);
  CbbSincronizacao = new QComboBox(this);
  CbbSincronizacao->addItems({QStringLiteral("Todas"), QStringLiteral("Sincronizada"), QStringLiteral("Pendente"),
                              QStringLiteral("Com Erro")});
  campo(QStringLiteral("Sincronização"), CbbSincronizacao);
  CarregarVendedores();
  LoadFilterFilePath();
}

TFrmFiltroPedido::~TFrmFiltroPedido() = default;

void TFrmFiltroPedido::CarregarVendedores() {
  cbbVendedor->clear();
  cbbVendedor->addItem(QStringLiteral("Todos"));
  try {
    auto q = ctx_.Ler(
        "select usu_idpk, usu_nome from usuario left outer join usuario_empresa on use_usuario_idpk = usu_idpk "
        "where (use_empresa_idpk = :empresa) order by usu_nome",
        {{"empresa", sale::IdOuNulo(ctx_.Sessao.EmpresaAbertaIdpk)}});
    for (q->First(); !q->Eof(); q->Next())
      cbbVendedor->addItem(sale::Texto(*q, "usu_nome"), sale::Texto(*q, "usu_idpk").trimmed());
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarVendedores", kUnidadeFrmPedidosAbertos);
  }
}

TFiltroPedidoValores TFrmFiltroPedido::LerControles() const {
  TFiltroPedidoValores v;
  v.Status = std::max(0, cbbStatus->currentIndex());
  v.Sincronizacao = std::max(0, CbbSincronizacao->currentIndex());
  if (cbbVendedor->currentIndex() > 0) {
    v.VendedorIdpk = cbbVendedor->currentData().toString();
    v.VendedorNome = cbbVendedor->currentText();
  }
  v.De = DeData->date();
  v.Ate = AteData->date();
  return v;
}

void TFrmFiltroPedido::Mostrar(const TFiltroPedidoValores& v) {
  cbbStatus->setCurrentIndex(v.Status);
  CbbSincronizacao->setCurrentIndex(v.Sincronizacao);
  // A saved seller who is no longer a user of the company selects nobody.
  cbbVendedor->setCurrentIndex(v.VendedorIdpk.isEmpty() ? 0 : std::max(-1, cbbVendedor->findData(v.VendedorIdpk)));
  DeData->setDate(v.De);
  AteData->setDate(v.Ate);
}

void TFrmFiltroPedido::AssembleSQL() {
  FTemLembrados = false;
  FValores = LerControles();
  // The text is only what the list shows of the filter; the statement is built again, with bound
  // values, from the control values.
  SQLWhere = QString::fromStdString(CondicaoFiltroPedido(FValores).sql);
  SQLWhereData = QString::fromStdString(CondicaoDataPedido(FValores).sql);
}

void TFrmFiltroPedido::LoadFilterFilePath() {
  FValores = CarregarFiltroPedido(filtroFilePath, FHoje());
  Mostrar(FValores);
  if (cbbVendedor->currentIndex() < 0) {
    // Kept as saved: the list still filters by that seller.
  }
  SQLWhere = QString::fromStdString(CondicaoFiltroPedido(FValores).sql);
  SQLWhereData = QString::fromStdString(CondicaoDataPedido(FValores).sql);
}

void TFrmFiltroPedido::Open(const QByteArray& paramsJson) {
  FiltroCancelado = false;
  Tipo = TipoDosParametros(paramsJson, Tipo);
  FLembrados = LerControles();
  FAteLembrada = AteData->date();
  FLembrados.VendedorIdpk = cbbVendedor->currentIndex() > 0 ? cbbVendedor->currentData().toString() : QString();
  FVendedorLembrado = cbbVendedor->currentIndex();
  FSincronizacaoLembrada = CbbSincronizacao->currentIndex();
  FTemLembrados = true;
  // All five fields in sight when the window has room (the panel's usual height shows four).
  if (QWidget* dono = parentWidget()) {
    QFrame* painel = Painel();
    const int cabe = std::max(painel->height(), dono->height() - 100);
    painel->resize(painel->width(), std::clamp(painel->sizeHint().height(), painel->height(), cabe));
  }
  TFrmFiltroPai::Open(paramsJson);
}

void TFrmFiltroPedido::Close() {
  TFrmFiltroPai::Close();
  if (!FiltroCancelado) return;
  if (FTemLembrados) {
    Mostrar(FLembrados);
    // The seller combo as it stood, none (a gone seller's) as well as "Todos".
    cbbVendedor->setCurrentIndex(FVendedorLembrado);
    CbbSincronizacao->setCurrentIndex(FSincronizacaoLembrada);
  } else {
    cbbStatus->setCurrentIndex(1);
    cbbVendedor->setCurrentIndex(-1);
    CbbSincronizacao->setCurrentIndex(-1);
    DeData->setDate(FHoje().addMonths(-1));
    // Applying forgets the other remembered values, not the end date's.
    AteData->setDate(FAteLembrada.isValid() ? FAteLembrada : FHoje());
  }
}

void TFrmFiltroPedido::btnLimparFiltroTap() {
  TFrmFiltroPai::btnLimparFiltroTap();
  FiltroCancelado = true;
  Mostrar(FiltroPedidoPadrao(FHoje()));
  btnAplicarTap();
}

void TFrmFiltroPedido::RecomecarVisita() {
  TFrmFiltroPai::Recomecar();
  FTemLembrados = false;
  FLembrados = {};
  FAteLembrada = QDate();
  CarregarVendedores();
  LoadFilterFilePath();
}

void TFrmFiltroPedido::btnSalvarFiltroTap() {
  btnAplicarTap();
  SalvarFiltroPedido(filtroFilePath, FValores);
  TFrmFiltroPai::btnSalvarFiltroTap();
}

// ---------------------------------------------------------------------------------------------
// Cards
// ---------------------------------------------------------------------------------------------

TFrmCardPedido::TFrmCardPedido(const TDadosPedidos& d, QWidget* parent)
    : QFrame(parent),
      Dados(d),
      FVendaIdpk(d.PedidoIdpk),
      FVendaNumero(d.Numero),
      FStatus(d.Status),
      FValorTotalFrete(d.TotalFrete),
      FValorTotalSeguro(d.TotalSeguro),
      FValorTotalOutrasDespesas(d.TotalOutrasDespesas),
      FSeparacao(d.Separacao) {
  setObjectName(QStringLiteral("rcCorpoCard"));  // the rounded body
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* aviso = new QWidget(this);
  rcAvisoPedido = aviso;
  aviso->setObjectName(QStringLiteral("rcAvisoPedido"));
  aviso->setFixedWidth(26);
  auto* va = new QVBoxLayout(aviso);
  va->setContentsMargins(3, 6, 3, 6);
  va->setSpacing(4);
  imgSituacao = Marca(QStringLiteral("bo-pendente"), QColor(0xF5, 0x9E, 0x0B), QStringLiteral("Venda pendente de envio para o servidor."), aviso);
  svgErroSincronizacao = Marca(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D),
                               QStringLiteral("Erro na sincronização: ") + d.ErroSincronizacao, aviso);
  svgVendaParcial = Marca(QStringLiteral("bo-parcial"), QColor(0x7C, 0x3A, 0xED), QStringLiteral("Venda parcial"), aviso);
  imgSituacao->setObjectName(QStringLiteral("imgSituacao"));
  svgErroSincronizacao->setObjectName(QStringLiteral("svgErroSincronizacao"));
  svgVendaParcial->setObjectName(QStringLiteral("svgVendaParcial"));
  // Each icon is its own row of the strip: the row shows and hides with it.
  lySituacao = imgSituacao;
  lyErroSincronizacao = svgErroSincronizacao;
  imgSituacao->setVisible(d.Pendente);
  svgErroSincronizacao->setVisible(!d.ErroSincronizacao.isEmpty());
  svgVendaParcial->setVisible(d.Parcial);
  va->addWidget(imgSituacao);
  va->addWidget(svgErroSincronizacao);
  va->addWidget(svgVendaParcial);
  va->addStretch(1);
  h->addWidget(aviso);
  auto* corpo = new QWidget(this);
  rcCorpoPedido = corpo;
  corpo->setObjectName(QStringLiteral("rcCorpoPedido"));
  auto* v = new QVBoxLayout(corpo);
  v->setContentsMargins(0, 0, 8, 6);
  v->setSpacing(2);
  rcTitulo = new QFrame(corpo);
  auto* ht = new QHBoxLayout(rcTitulo);
  ht->setContentsMargins(8, 3, 8, 3);
  const QString numero = QString::fromStdString(core::FormatarNumeroVenda(d.Numero.toStdString()));
  txtTipo = Texto(Cancelado(d.Status) ? QStringLiteral("Pedido ") + d.Status + QStringLiteral(" #") + numero
                                      : QStringLiteral("Pedido ") + numero,
                  rcTitulo, QStringLiteral("color:#FFFFFF;font-weight:bold;"));
  ht->addWidget(txtTipo, 1);
  rcTitulo->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(CorTitulo()));
  v->addWidget(rcTitulo);
  QString cliente = d.ClienteNome;
  if (!d.ClienteResponsavel.isEmpty()) cliente = cliente.isEmpty() ? d.ClienteResponsavel : cliente + QStringLiteral("\n") + d.ClienteResponsavel;
  // Grey while no customer is named, also when the person in charge stands in for one.
  txtCliente = Texto(cliente.isEmpty() ? QStringLiteral("Cliente não informado") : cliente, corpo,
                     d.ClienteNome.isEmpty() ? QStringLiteral("color:#808080;") : QString());
  txtCliente->setWordWrap(true);
  v->addWidget(txtCliente);
  txtValor = Texto(Moeda(d.ValorTotal), corpo, QStringLiteral("font-weight:bold;font-size:12pt;"));
  v->addWidget(txtValor);
  lyDadosCatalogo = new QWidget(corpo);
  auto* hc = new QHBoxLayout(lyDadosCatalogo);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->setSpacing(6);
  txtFormaRecebimento = new QLabel(lyDadosCatalogo);
  txtFormaRecebimento->setObjectName(QStringLiteral("txtFormaRecebimento"));
  txtPagarEntrega = new QLabel(lyDadosCatalogo);
  txtPagarEntrega->setObjectName(QStringLiteral("txtPagarEntrega"));
  // Each badge draws its own box around its text.
  rcFormaRecebimento = txtFormaRecebimento;
  rcPagarEntrega = txtPagarEntrega;
  svgCatalogoDigital = Marca(QStringLiteral("bo-catalogo"), QColor(0x00, 0x52, 0xCC), QStringLiteral("Pedido feito pelo catálogo digital."),
                             lyDadosCatalogo);
  hc->addWidget(txtFormaRecebimento);
  hc->addWidget(txtPagarEntrega);
  hc->addStretch(1);
  hc->addWidget(svgCatalogoDigital);
  const bool catalogo = d.SistemaIntegradoIdpk == kSistemaCatalogoDigital;
  if (catalogo) {
    if (d.CatalogoFormaRecebimento == 1)
      Etiqueta(txtFormaRecebimento, QStringLiteral("RETIRAR"), "#6A1B9A", "#F3E5F5", "#CE93D8");
    else
      Etiqueta(txtFormaRecebimento, QStringLiteral("ENTREGAR"), "#0052CC", "#E6F0FF", "#B3D4FF");
    if (d.CatalogoPagarEntrega == QLatin1String("S"))
      Etiqueta(txtPagarEntrega, QStringLiteral("PAGAR ENTREGA"), "#FF9800", "#FFF8E1", "#FFE0B2");
    else if (d.CobrancaRecebida)
      Etiqueta(txtPagarEntrega, QStringLiteral("PAGO"), "#2E7D32", "#E8F5E9", "#A5D6A7");
    else
      Etiqueta(txtPagarEntrega, QStringLiteral("NÃO PAGO"), "#C62828", "#FFEBEE", "#EF9A9A");
  }
  lyDadosCatalogo->setVisible(catalogo);
  v->addWidget(lyDadosCatalogo);
  QStringList outros;
  const auto outro = [&](const char* rotulo, double valor) {
    if (valor > 0) outros << QString::fromUtf8(rotulo) + Moeda(valor);
  };
  outro("Desconto: ", d.TotalDesconto);
  outro("Frete: ", d.TotalFrete);
  outro("Seguro: ", d.TotalSeguro);
  outro("Outras despesas: ", d.TotalOutrasDespesas);
  txtOutrosValores = Texto(outros.join(QStringLiteral("\n")), corpo, QStringLiteral("color:#6B7280;font-size:9pt;"));
  txtOutrosValores->setVisible(!outros.isEmpty());
  v->addWidget(txtOutrosValores);
  lySeparacao = new QWidget(corpo);
  auto* hs = new QHBoxLayout(lySeparacao);
  hs->setContentsMargins(0, 0, 0, 0);
  txtSeparacao = new QLabel(lySeparacao);
  txtSeparacao->setObjectName(QStringLiteral("txtSeparacao"));
  rcSeparacao = txtSeparacao;
  Etiqueta(txtSeparacao, QStringLiteral("PEDIDO EM SEPARAÇÃO"), "#92400E", "#FFFBEB", "#FCD34D");
  hs->addWidget(txtSeparacao);
  svgInformacaoSeparacao = Marca(QStringLiteral("informacao"), QColor(0x92, 0x40, 0x0E),
                                 QStringLiteral("Pedido esta em processo de separação, não é possível editar."), lySeparacao);
  svgInformacaoSeparacao->setObjectName(QStringLiteral("svgInformacaoSeparacao"));
  hs->addWidget(svgInformacaoSeparacao);
  hs->addStretch(1);
  svgSeparacao = Marca(QStringLiteral("bo-separacao"), QColor(0x92, 0x40, 0x0E), QStringLiteral("Pedido em separação."), lySeparacao);
  svgSeparacao->setObjectName(QStringLiteral("svgSeparacao"));
  hs->addWidget(svgSeparacao);
  lySeparacao->setVisible(d.Separacao);
  v->addWidget(lySeparacao);
  h->addWidget(corpo, 1);
  Selecionar(false);
}

QString TFrmCardPedido::CorTitulo() const { return Cancelado(Dados.Status) ? QStringLiteral("#FF0000") : QStringLiteral("#00ACFA"); }

void TFrmCardPedido::Selecionar(bool selecionado, const QString& corDesmarcado) {
  setStyleSheet(QStringLiteral("#rcCorpoCard{background:#FFFFFF;border:2px solid %1;border-radius:8px;}")
                    .arg(selecionado ? CorTitulo() : corDesmarcado));
}

void TFrmCardPedido::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && AoClicar) AoClicar();
}

void TFrmCardPedido::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintar) {
    auto f = std::move(AoPintar);
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

TFrmCardProdutoVisualizacao* NovoCardProdutoVisualizacao(const TItemPedido& item, int ordem, QWidget* parent) {
  auto* card = new TFrmCardProdutoVisualizacao(parent);
  card->FVendaIdpk = item.VendaIdpk;
  card->FVendaItemIdpk = item.VendaItemIdpk;
  card->FVendaProdutodpk = item.VendaItemIdpk;
  card->FProdutoIdpk = item.ProdutoIdpk;
  card->FTipoProduto = item.TipoProduto;
  card->FTemAdicional = item.TemAdicional;
  card->FOrdemProduto = ordem;
  card->Preencher(item.Nome, item.Adicionais.trimmed(), QString::fromStdString(core::FormatFloat("0.######", item.Quantidade)),
                  QString::fromStdString(core::FormatFloat("###,###,###,##0.00", item.ValorUnitario)),
                  item.TipoDesconto == QLatin1String("%")
                      ? QString::fromStdString(core::FormatFloat("###,###,###,##0.00", item.Desconto)) + QStringLiteral(" %")
                      : Moeda(item.Desconto),
                  Moeda(item.ValorTotal));
  card->CarregarFoto(item.FotoPath, item.ProdutoIdpk);
  // A cancelled item of total 0 cannot come back (restore icon disabled), whatever the card's other states.
  if (item.Cancelado)
    card->AtualizarParaProdutoExcluido(item.ValorTotal > 0);
  else
    card->AtualizarRetornoProduto();
  return card;
}

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

namespace {
TConfigLista ConfigPedidos() {
  TConfigLista c;
  c.Titulo = QStringLiteral("Pedidos em aberto");
  c.DicaBusca = QStringLiteral("Procurar vendas pelo número do pedido ou nome do cliente...");
  c.Vazio = QStringLiteral("nenhum pedido foi encontrado");
  c.Unidade = kUnidadeFrmPedidosAbertos;
  c.TextoCarregando = "Listando pedidos...";
  c.Pagina = kPagina;
  // The orders' own panel (not a panel by values): its button is wired here.
  c.Filtro = false;
  c.PendenciasNoPrincipal = true;
  return c;
}
}  // namespace

TFrmPedidosAbertos::TFrmPedidosAbertos(TAmbientePedidos ambiente, QWidget* parent)
    : TFrmListaBase(*ambiente.Contexto, ConfigPedidos(), parent), amb_(std::move(ambiente)) {
  setObjectName(QStringLiteral("FrmPedidosAbertos"));
  // Header (the base's title, search and filter button), then back; chips and the last server check
  // above the list.
  BotaoFiltro()->show();
  // The magnifier does nothing here: Enter in the field searches.
  disconnect(BotaoBuscar(), &QPushButton::clicked, this, nullptr);
  btnVoltar = new QPushButton(kv::shell::Icone(QStringLiteral("bo-voltar")), QStringLiteral("Voltar"), Cartao());
  btnVoltar->setObjectName(QStringLiteral("btnBrancoCaixa"));
  btnVoltar->setMinimumHeight(44);
  BarraTopo()->addWidget(btnVoltar);
  auto* chips = new QHBoxLayout;
  lyChips = chips;
  const auto chip = [this]() {
    auto* l = new QLabel(Cartao());
    l->setStyleSheet(QStringLiteral("background:#E0F2FE;color:#0369A1;border-radius:10px;padding:3px 1px;font-size:9pt;"));
    return l;
  };
  txtFiltroData = chip();
  txtFiltroStatus = chip();
  txtFiltroVendedor = chip();
  txtFiltroSincronizacao = chip();
  txtFiltroData->setObjectName(QStringLiteral("txtFiltroData"));
  txtFiltroStatus->setObjectName(QStringLiteral("txtFiltroStatus"));
  txtFiltroVendedor->setObjectName(QStringLiteral("txtFiltroVendedor"));
  txtFiltroSincronizacao->setObjectName(QStringLiteral("txtFiltroSincronizacao"));
  for (QLabel* l : {txtFiltroData, txtFiltroStatus, txtFiltroVendedor, txtFiltroSincronizacao}) chips->addWidget(l);
  chips->addStretch(1);
  skLoadingSincronizando = new kv::shell::TSpinner(Cartao(), 18);
  skLoadingSincronizando->setObjectName(QStringLiteral("skLoadingSincronizando"));
  skLoadingSincronizando->hide();
  chips->addWidget(skLoadingSincronizando);
  txtUltimaSincronizacao = cash::Rotulo(QString(), "subtituloCaixa", Cartao());
  chips->addWidget(txtUltimaSincronizacao);
  chips->addWidget(cash::Rotulo(QStringLiteral("Intervalo de 10 segundos por consulta"), "subtituloCaixa", Cartao()));
  AcimaLista()->addLayout(chips);

  // Body: the orders (the base's list) on the left, the selected order on the right.
  Rolagem()->setObjectName(QStringLiteral("vsPedidos"));
  ColunaLista()->setObjectName(QStringLiteral("lyPedidos"));
  // Each card 2 px in from the list's sides and 5 px below what is above it.
  if (auto* l = qobject_cast<QVBoxLayout*>(Rolagem()->widget()->layout())) {
    l->setSpacing(5);
    l->setContentsMargins(2, 5, 2, 0);
  }
  for (int i = 0; i < ColunaLista()->count(); ++i)
    if (QWidget* w = ColunaLista()->itemAt(i)->widget()) {
      w->setMinimumWidth(330);
      w->setMaximumWidth(460);
    }
  Corpo()->setStretchFactor(ColunaLista(), 2);
  auto* direita = new QVBoxLayout;
  rcErroSincronizacao = new QLabel(Cartao());
  rcErroSincronizacao->setObjectName(QStringLiteral("rcErroSincronizacao"));
  rcErroSincronizacao->setWordWrap(true);
  // 40 px high, or the text's height + 5 when the text is taller.
  rcErroSincronizacao->setStyleSheet(
      QStringLiteral("background:#DC2626;color:#FFFFFF;border-radius:6px;padding:2px 8px 3px 8px;font-weight:bold;"));
  rcErroSincronizacao->setMinimumHeight(40);
  rcErroSincronizacao->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  rcErroSincronizacao->hide();
  direita->addWidget(rcErroSincronizacao);
  auto* colunas = new QHBoxLayout;
  // Over the item card's columns: each one after a rule, the delete icon's column at the right end.
  colunas->setContentsMargins(8, 0, 4, 0);
  colunas->setSpacing(13);
  colunas->addWidget(cash::Rotulo(QStringLiteral("Produto"), "cabecalhoCaixa", Cartao()), 1);
  const auto& larguras = kLargurasColunasItem;
  int i = 0;
  const char* const colunasItem[] = {"quantidade", "valor", "desconto", "total"};
  for (const char* c : {"Qtde", "Unitário", "Desconto", "Total"}) {
    auto* l = cash::Rotulo(QString::fromUtf8(c), "cabecalhoCaixa", Cartao());
    kv::shell::MarcarColuna(l, colunasItem[i], true);
    l->setFixedWidth(larguras[i++]);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (i == 3) txtCabecalhoDesconto = l;
    colunas->addWidget(l);
  }
  // The delete icon's column (no caption), at the right end.
  txtExcluir = new QLabel(Cartao());
  txtExcluir->setObjectName(QStringLiteral("txtExcluir"));
  txtExcluir->setFixedWidth(50 - colunas->spacing());
  colunas->addWidget(txtExcluir);
  direita->addLayout(colunas);
  const auto itens = cash::CriarListaCartoes(Cartao(), direita, "conteudoProdutosPedido", QStringLiteral("nenhum produto foi encontrada."));
  vsProdutosPedido = itens.rolagem;
  FCabecalhoItens = colunas;
  FProdutosLayout = itens.layout;
  // The header's room for the scroll bar follows the list as it grows and as the window changes.
  connect(vsProdutosPedido->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { AjustarMargemExcluir(); });
  rcNenhumProduto = itens.aviso;
  kv::shell::RolagemPorToque(vsProdutosPedido, [] { return 50; });
  FFormasPgto = new QWidget(Cartao());
  hsFormasPgto = new QHBoxLayout(FFormasPgto);
  hsFormasPgto->setContentsMargins(5, 5, 0, 5);
  hsFormasPgto->setSpacing(5);
  hsFormasPgto->addStretch(1);
  direita->addWidget(FFormasPgto);
  btnFazerVenda = new QPushButton(kv::shell::Icone(QStringLiteral("bo-carregar"), QColor(Qt::white)),
                                  QStringLiteral("Carregar na Venda - PDV"), Cartao());
  btnFazerVenda->setObjectName(QStringLiteral("btnConfirmarCaixa"));
  btnFazerVenda->setMinimumHeight(52);
  direita->addWidget(btnFazerVenda);
  Corpo()->addLayout(direita, 3);

  timerBuscaPedidos = new QTimer(this);
  timerBuscaPedidos->setSingleShot(true);
  timerBuscaPedidos->setInterval(10000);
  connect(timerBuscaPedidos, &QTimer::timeout, this, [this] { BuscarAlteracoesPedidos(); });
  connect(BotaoFiltro(), &QPushButton::clicked, this, [this] { btnFiltroClick(); });
  connect(btnVoltar, &QPushButton::clicked, this, [] { sale::VoltarRota("", kv::shell::Json::object()); });
  // Only the button waits for a running server check; F3 takes the order at once.
  connect(btnFazerVenda, &QPushButton::clicked, this, [this] {
    if (!btnFazerVenda->property("ignorarToques").toBool()) FazerVenda();
  });
  auto* voltar = new QAction(this);
  voltar->setObjectName(QStringLiteral("ActVoltar"));
  voltar->setShortcut(Qt::Key_Escape);
  voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(voltar, &QAction::triggered, this, [this] {
    if (btnVoltar->isVisible()) btnVoltar->click();
  });
  addAction(voltar);
  auto* carregar = new QAction(this);
  ActCarregarPedido = carregar;
  carregar->setObjectName(QStringLiteral("ActCarregarPedido"));
  carregar->setShortcut(Qt::Key_F3);
  carregar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(carregar, &QAction::triggered, this, [this] { FazerVenda(); });
  addAction(carregar);
}

TFrmPedidosAbertos::~TFrmPedidosAbertos() { FFrameAtivo = false; }

void TFrmPedidosAbertos::DefinirIntervalo(int ms) { timerBuscaPedidos->setInterval(ms); }

void TFrmPedidosAbertos::SetParams(const kv::shell::Json& params) {
  FAcao.clear();
  if (params.is_object() && params.contains("acao") && params["acao"].is_string())
    FAcao = QString::fromStdString(params["acao"].get<std::string>());
}

void TFrmPedidosAbertos::AtualizarTela() { FrameEnter(); }

// The base's entry (AoEntrar, which ends under "Listando pedidos...", then the probe of what waits for
// upload, on this thread); then the first server check, whose end lists the orders.
void TFrmPedidosAbertos::FrameEnter() {
  TFrmListaBase::FrameEnter();
  BuscarAlteracoesPedidos();
}

void TFrmPedidosAbertos::AoEntrar() {
  ctrList = std::make_unique<TListControl>();
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    btnVoltar->setText(sale::ComAtalho(btnVoltar->text(), amb_.AtalhosGerais.AtalhoVoltar));
    btnFazerVenda->setText(sale::ComAtalho(btnFazerVenda->text(), amb_.AtalhosVenda.AtalhoCarregarPedido));
  }
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Pedidos"));
  FFrameAtivo = true;
  ultimaSincronizacao = sale::ServicosPedido().DataSincronizacao ? sale::ServicosPedido().DataSincronizacao() : QDateTime();
  FCardPedidoSelecionado = nullptr;
  rcErroSincronizacao->hide();
  // Empty local orders are dropped, except the sale open at the counter.
  sale::TVenda::ExcluirVendasVazias(ctx_, amb_.Venda ? amb_.Venda->VendaIdpk : QString());
  // The panel is built once and started afresh on each visit: a panel built and thrown away on
  // every visit leaves the style engine's cached rules of its inner widgets behind, a little more
  // memory held for each time the list is opened.
  if (!FFiltroPedido) FFiltroPedido = new TFrmFiltroPedido(this, ctx_, [this] { return ctx_.Agora().date(); });
  else FFiltroPedido->RecomecarVisita();
  AtualizarFiltrosAplicados();
  CampoBusca()->clear();
  CampoBusca()->setFocus();
  btnVoltar->setVisible(FAcao == QLatin1String("buscar_pedido_venda"));
  btnFazerVenda->setEnabled(true);
  primeiraListagem = true;
  FFinalizarSincronizacao = false;
  MostrarSincronizando(false);
  // A refresh enters again without leaving: what the last visit listed goes first.
  ClearVertScrollBoxPedidos(Rolagem(), -1);
  LimparDetalhes();
  if (ExibirCarregando) ExibirCarregando(QString::fromUtf8(Config().TextoCarregando));
}

void TFrmPedidosAbertos::FrameExit() {
  FFrameAtivo = false;
  if (FecharCarregando) FecharCarregando();
  ++FVersaoListagemProdutos;
  timerBuscaPedidos->stop();
  FFinalizarSincronizacao = false;
  MostrarSincronizando(false);
  FCardPedidoSelecionado = nullptr;
  if (FFiltroPedido) FFiltroPedido->Recomecar();
  TFrmListaBase::FrameExit();
  ctrList.reset();
  LimparDetalhes();
}

void TFrmPedidosAbertos::LimparDetalhes() {
  while (FProdutosLayout->count() > 1) {
    QLayoutItem* it = FProdutosLayout->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  while (hsFormasPgto->count() > 1) {
    QLayoutItem* it = hsFormasPgto->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  FUltimoProdutoPedido = nullptr;
  FOrdemProduto = 0;
}

// A listing from the first row shows the first order's details; a further page adds cards only.
void TFrmPedidosAbertos::IniciarListagemPedidos(bool ALimpar, bool /*AExibirDetalhes*/, bool AFinalizarSincronizacao) {
  if (!FFrameAtivo || !FFiltroPedido) return;
  if (AFinalizarSincronizacao) FFinalizarSincronizacao = true;
  IniciarListagem(ALimpar);
}

void TFrmPedidosAbertos::AoConcluirListagem() {
  if (!FFrameAtivo || !FFinalizarSincronizacao) return;
  // Also when a newer listing overtook the check's own (a search typed meanwhile): ended only by that
  // one, the spinner turned for ever and the 10 s checks stopped.
  FFinalizarSincronizacao = false;
  MostrarSincronizando(false);
  timerBuscaPedidos->start();
}

void TFrmPedidosAbertos::MostrarSincronizando(bool on) {
  skLoadingSincronizando->setVisible(on);
  skLoadingSincronizando->setRunning(on);
}

bool TFrmPedidosAbertos::Sincronizando() const { return skLoadingSincronizando->running() && !skLoadingSincronizando->isHidden(); }

bool TFrmPedidosAbertos::TimerAtivo() const { return timerBuscaPedidos->isActive(); }

void TFrmPedidosAbertos::AntesDeListar() {
  ++FVersaoListagemProdutos;
  FCardPedidoSelecionado = nullptr;
  if (ctrList) {
    ctrList->Clear();
    ctrList->ContentHeigth = 0;
    ctrList->QtdeRegList = 0;
  }
  LimparDetalhes();
}

void TFrmPedidosAbertos::UltimoItemPainting() { UltimoPedidoPainting(); }

// The last order card's first paint: the next page of the listing that made it.
void TFrmPedidosAbertos::UltimoPedidoPainting() { TFrmListaBase::UltimoItemPainting(); }

void TFrmPedidosAbertos::ClearVertScrollBoxPedidos(QScrollArea* VSBox, int Index) {
  if (VSBox != Rolagem()) return;
  const std::vector<QWidget*> itens = Itens();
  if (Index < 0 || Index >= static_cast<int>(itens.size())) {
    LimparItens();
    return;
  }
  itens[Index]->hide();
  itens[Index]->deleteLater();
}

namespace {

// A date header's text in 15 points bold; where the column is too narrow for it ("Quarta, 16 de
// dezembro de 2026" beside the order at 1024 px) it ends in "…".
class TCabecalhoDataPedido : public kv::shell::TRotuloReticencias {
 public:
  using kv::shell::TRotuloReticencias::TRotuloReticencias;
};

}  // namespace

// A date header: the day in words, over the orders of that day.
QLabel* TFrmPedidosAbertos::CriarTextoData(const QDate& data) {
  // A day's name too long for the column ends in "…": as a plain label it widened the list, which then
  // scrolled sideways and cut the order cards at its edge.
  const QString dia = QString::fromStdString(core::FormatarDataPorExtenso(data));
  auto* texto = new TCabecalhoDataPedido(dia, Rolagem()->widget());
  texto->setToolTip(dia);
  texto->setObjectName(QStringLiteral("cabecalhoDataPedido"));
  QFont fonte = texto->font();
  fonte.setPointSize(15);
  fonte.setBold(true);
  texto->setFont(fonte);
  texto->setStyleSheet(QStringLiteral("color:#000000;"));
  texto->setFixedHeight(40);
  texto->setContentsMargins(10 - 2, 5, 18 - 2, 4);  // 10 and 18 from the list's edges, past its 2 px sides
  texto->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  AdicionarItem(texto);
  return texto;
}

// The page is read on a worker (the orders list reads it off the main thread); the cards are made back here.
std::function<TFrmListaBase::TFilling()> TFrmPedidosAbertos::LeituraEmSegundoPlano(int firstReg, int quantidade) {
  return ListarPedidos(firstReg, quantidade);
}

std::function<TFrmListaBase::TFilling()> TFrmPedidosAbertos::ListarPedidos(int firstReg, int quantidade) {
  if (!FFrameAtivo || !FFiltroPedido) return [] { return TFilling([] { return 0; }); };
  TConsultaPedidos c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.UsuarioIdpk = ctx_.Sessao.UsuarioIdpk;
  c.SomenteDoVendedor = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
  c.Filtro = FFiltroPedido->Valores();
  const QString campoLivre = CampoBusca()->text();
  c.Busca = campoLivre;
  c.Primeiro = firstReg;
  c.Quantidade = quantidade;
  sale::ContextoVenda* ctx = &ctx_;
  return LeituraComPausa<TFrmPedidosAbertos, TDadosPedidos>(
      this, [ctx, c] { return BuscarPedido(*ctx, c); },
      [firstReg](TFrmPedidosAbertos& lista, const std::vector<TDadosPedidos>& pagina, std::exception_ptr erro) {
        // A page that cannot be read adds no cards and says nothing to the operator; the cause is logged.
        if (erro) {
          try {
            std::rethrow_exception(erro);
          } catch (const std::exception& e) {
            lista.ctx_.Registrar(e, "ListarPedidos", kUnidadeFrmPedidosAbertos);
          }
        }
        return lista.PreencherPagina(pagina, firstReg);
      });
}

int TFrmPedidosAbertos::ListarPagina(int pular, int quantidade) {
  return LeituraEmSegundoPlano(pular, quantidade)()();
}

int TFrmPedidosAbertos::PreencherPagina(const std::vector<TDadosPedidos>& pagina, int pular) {
  if (!FFrameAtivo || !ctrList) return 0;
  BotaoFiltro()->setText(QStringLiteral("Filtrando"));
  QFont f = BotaoFiltro()->font();
  f.setUnderline(true);
  BotaoFiltro()->setFont(f);
  AdicionarPagina(pagina);
  if (pular == 0) ExibirDetalhesPedido();
  return static_cast<int>(pagina.size());
}

void TFrmPedidosAbertos::AdicionarPagina(const std::vector<TDadosPedidos>& pagina) {
  QWidget* conteudo = Rolagem()->widget();
  const int espaco = Rolagem()->widget()->layout() ? Rolagem()->widget()->layout()->spacing() : 0;
  ctrList->QtdeRegList += static_cast<int>(pagina.size());
  for (const TDadosPedidos& d : pagina) {
    if (d.Data != ctrList->DataList) {
      ctrList->Clear();
      ctrList->DataList = d.Data;
      ctrList->ContentHeigth += CriarTextoData(d.Data)->height() + espaco;
    }
    auto* card = new TFrmCardPedido(d, conteudo);
    card->AoClicar = [this, card] {
      if (kv::shell::ComponentClick(card, 100)) CardPedidoClick(card);
    };
    AdicionarItem(card);
    ctrList->ContentHeigth += card->sizeHint().height() + espaco;
    if (!FCardPedidoSelecionado) FCardPedidoSelecionado = card;
  }
}

void TFrmPedidosAbertos::BuscarAlteracoesPedidos() {
  if (!FFrameAtivo || FChecando) return;
  timerBuscaPedidos->stop();
  FChecando = true;
  ++FChecagens;
  MostrarSincronizando(true);
  btnFazerVenda->setProperty("ignorarToques", true);
  auto resultado = std::make_shared<std::pair<bool, bool>>(false, false);  // {online, arrived}
  const QDateTime marca = ultimaSincronizacao;
  const QDateTime agora = QDateTime::currentDateTime();
  QPointer<TFrmPedidosAbertos> self(this);
  core::TMyThread::Anonymous(
      [resultado, marca] {
        auto& s = sale::ServicosPedido();
        resultado->first = s.ServidorOnline && s.ServidorOnline();
        if (resultado->first && s.BuscarAlteracoesPedidos) resultado->second = s.BuscarAlteracoesPedidos(marca);
      },
      [self, resultado, agora] {
        if (!self) return;
        self->FChecando = false;
        if (!self->FFrameAtivo) return;
        self->btnFazerVenda->setProperty("ignorarToques", false);
        if (resultado->first) {
          self->ultimaSincronizacao = agora;
        } else {
          // Mends: a server answer that could not be read was told as "sem conexão de internet", a wrong cause.
          self->ctx_.Aviso(QStringLiteral("Não foi possível buscar novos pedidos!\r\n") +
                               QString::fromStdString(kv::sync::TextoServidorIndisponivel("Dispositivo sem conexão de internet.")),
                           "aviso", 4);
        }
        if (self->ultimaSincronizacao.isValid())
          self->txtUltimaSincronizacao->setText(QStringLiteral("Última sincronização: ") +
                                                QString::fromStdString(core::FormatarDataHoraHoje(self->ultimaSincronizacao)));
        if (resultado->second || self->primeiraListagem) {
          // The spinner stops and the timer starts again when this listing ends.
          self->primeiraListagem = false;
          self->IniciarListagemPedidos(true, true, true);
          return;
        }
        if (self->FecharCarregando) self->FecharCarregando();
        self->MostrarSincronizando(false);
        self->timerBuscaPedidos->start();
      });
}

QString TFrmPedidosAbertos::TextoUltimaSincronizacao() const { return txtUltimaSincronizacao->text(); }

void TFrmPedidosAbertos::AtualizarFiltrosAplicados() {
  if (!FFiltroPedido) return;
  const TFiltroPedidoValores& v = FFiltroPedido->Valores();
  txtFiltroData->setText(QStringLiteral("Data de geração: ") + v.De.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
                         v.Ate.toString(QStringLiteral("dd/MM/yyyy")));
  txtFiltroStatus->setVisible(v.Status > 0);
  txtFiltroStatus->setText(QStringLiteral("Status: ") + FFiltroPedido->cbbStatus->itemText(v.Status));
  QString vendedor = v.VendedorNome;
  if (vendedor.size() >= 16) vendedor = vendedor.left(15) + QStringLiteral("...");
  // Shown while a seller filters, also one the combo no longer lists (a saved seller who is gone):
  // hidden with the combo's index, that filter narrowed the list unseen.
  txtFiltroVendedor->setVisible(!v.VendedorIdpk.isEmpty());
  txtFiltroVendedor->setText(QStringLiteral("Vendedor: ") + vendedor);
  txtFiltroSincronizacao->setVisible(v.Sincronizacao > 0);
  txtFiltroSincronizacao->setText(QStringLiteral("Sincronização: ") + FFiltroPedido->CbbSincronizacao->itemText(v.Sincronizacao));
  // Each chip as wide as its text in its font + 3.
  for (QLabel* l : {txtFiltroData, txtFiltroStatus, txtFiltroVendedor, txtFiltroSincronizacao}) {
    l->ensurePolished();
    l->setFixedWidth(static_cast<int>(std::ceil(kv::shell::MedirLarguraTexto(l->text(), l->font()) + 3)));
  }
}

QStringList TFrmPedidosAbertos::Chips() const {
  QStringList r;
  for (QLabel* l : {txtFiltroData, txtFiltroStatus, txtFiltroVendedor, txtFiltroSincronizacao})
    if (l->isVisibleTo(Cartao())) r << l->text();
  return r;
}

void TFrmPedidosAbertos::btnFiltroClick() {
  if (!FFiltroPedido) return;
  FFiltroPedido->eventApply = [this] {
    AtualizarFiltrosAplicados();
    IniciarListagemPedidos(true, true, false);
  };
  FFiltroPedido->Open();
}

void TFrmPedidosAbertos::CardPedidoClick(TFrmCardPedido* card) {
  if (FCardPedidoSelecionado) FCardPedidoSelecionado->Selecionar(false, QStringLiteral("#FFFFFF"));
  FCardPedidoSelecionado = card;
  ExibirDetalhesPedido();
}

void TFrmPedidosAbertos::ExibirDetalhesPedido() {
  if (!FCardPedidoSelecionado) {
    LimparDetalhes();
    rcNenhumProduto->setVisible(true);
    vsProdutosPedido->hide();
    return;
  }
  FCardPedidoSelecionado->Selecionar(true);
  ++FVersaoListagemProdutos;
  LimparDetalhes();
  // The banner follows the card's error icon: a total stored since has cleared the order's error.
  rcErroSincronizacao->setVisible(!FCardPedidoSelecionado->svgErroSincronizacao->isHidden());
  rcErroSincronizacao->setText(FCardPedidoSelecionado->svgErroSincronizacao->toolTip());
  btnFazerVenda->setEnabled(!(FCardPedidoSelecionado->FStatus == QLatin1String("Cancelado") || FCardPedidoSelecionado->FSeparacao));
  ListarProdutosPedido(FVersaoListagemProdutos);
  ListarFormasPagamento();
}

void TFrmPedidosAbertos::ListarProdutosPedido(int geracao) {
  if (!FFrameAtivo || geracao != FVersaoListagemProdutos || !FCardPedidoSelecionado) return;
  const QString pedido = FCardPedidoSelecionado->Dados.PedidoIdpk;
  std::vector<TItemPedido> itens;
  try {
    itens = BuscarProdutosPedido(ctx_, pedido, static_cast<int>(CardsProdutos().size()), kPaginaItens);
  } catch (const std::exception& e) {
    // Said, not shown as "nenhum produto": an order whose items could not be read is not an empty one.
    ctx_.Aviso(QStringLiteral("Não foi possível listar os produtos do pedido!"), "erro", 5);
    ctx_.Registrar(e, "ListarProdutosPedido", kUnidadeFrmPedidosAbertos);
    if (CardsProdutos().empty()) rcNenhumProduto->setVisible(false);
    return;
  }
  QWidget* conteudo = vsProdutosPedido->widget();
  conteudo->setUpdatesEnabled(false);
  const bool travado = FCardPedidoSelecionado->FSeparacao || FCardPedidoSelecionado->FStatus == QLatin1String("Cancelado");
  TFrmCardProdutoVisualizacao* ultimo = nullptr;
  for (const TItemPedido& i : itens) {
    auto* card = NovoCardProdutoVisualizacao(i, ++FOrdemProduto, conteudo);
    card->svgExcluiProduto->setEnabled(!travado);
    if (travado) card->svgRetornarProduto->setEnabled(false);
    card->OnExcluir = [this, card] {
      if (kv::shell::ComponentClick(card->svgExcluiProduto, 100)) ProdutoPedidoExcluirTap(card);
    };
    card->OnRetornar = [this, card] {
      if (kv::shell::ComponentClick(card->svgRetornarProduto, 100)) ProdutoPedidoRetornarTap(card);
    };
    if (CardsProdutos().empty())
      card->AoRedimensionar = [this, card] { txtCabecalhoDesconto->setVisible(!card->txtDesconto->isHidden()); };
    FProdutosLayout->insertWidget(FProdutosLayout->count() - 1, card);
    ultimo = card;
  }
  FUltimoProdutoPedido = ultimo;
  if (ultimo)
    ultimo->AoPintar = [this, ultimo] {
      if (FUltimoProdutoPedido == ultimo) UltimoProdutoPedidoPainting();
    };
  conteudo->setUpdatesEnabled(true);
  const bool vazio = CardsProdutos().empty();
  rcNenhumProduto->setVisible(vazio);
  vsProdutosPedido->setVisible(!vazio);
  AjustarMargemExcluir();
}

void TFrmPedidosAbertos::AjustarMargemExcluir() {
  // 24 px (room for the scroll bar) when the cards are taller than the list, else 4.
  const auto cards = CardsProdutos();
  const QScrollBar* barra = vsProdutosPedido->verticalScrollBar();
  const bool rolando = barra && barra->maximum() > 0;
  // Also while the list scrolls: a card with a long name or add-ons is taller than the last one.
  const bool maior = !cards.empty() && (static_cast<int>(cards.size()) * cards.back()->height() > vsProdutosPedido->height() || rolando);
  QMargins m = FCabecalhoItens->contentsMargins();
  m.setRight(maior ? 24 : 4);
  FCabecalhoItens->setContentsMargins(m);
  // The cards end where the header's columns end: what the scroll bar does not take of that room is
  // left at the cards' right.
  QMargins c = FProdutosLayout->contentsMargins();
  c.setRight(std::max(0, m.right() - (rolando ? barra->sizeHint().width() : 0)));
  FProdutosLayout->setContentsMargins(c);
}

// The last item card's first paint asks for the next page of the order shown now (the card unhooks
// itself before this runs).
void TFrmPedidosAbertos::UltimoProdutoPedidoPainting() {
  FUltimoProdutoPedido = nullptr;
  ListarProdutosPedido(FVersaoListagemProdutos);
}

void TFrmPedidosAbertos::ListarFormasPagamento() {
  if (!FCardPedidoSelecionado) return;
  std::vector<TFormaPgtoPedido> formas;
  try {
    formas = ListarFormasPagamentoPedido(ctx_, FCardPedidoSelecionado->Dados.PedidoIdpk);
  } catch (const std::exception& e) {
    // Payment lines not read count as present: read as none, the order's items could be changed under its payment.
    FPedidoComFormaPgto = true;
    ctx_.Aviso(QStringLiteral("Não foi possível listar as formas de pagamento do pedido!"), "erro", 5);
    ctx_.Registrar(e, "ListarFormasPagamento", kUnidadeFrmPedidosAbertos);
    return;
  }
  FPedidoComFormaPgto = !formas.empty();
  if (formas.empty()) {
    // One payment card whose name fills it, every other part hidden.
    auto* card = new sale::TFrmCardFormaPgtoVenda(FFormasPgto);
    static_cast<kv::shell::TRotuloElidido*>(card->txtFormaPgto)->SetTextoCompleto(QStringLiteral("Sem forma de pagamento"));
    // At least as wide as the whole text: beside the strip's stretch it was cut to "Sem forma de…".
    card->txtFormaPgto->ensurePolished();
    card->txtFormaPgto->setMinimumWidth(card->txtFormaPgto->fontMetrics().horizontalAdvance(QStringLiteral("Sem forma de pagamento")) + 2);
    card->txtFormaPgto->setMaximumWidth(QWIDGETSIZE_MAX);
    card->txtFormaPgto->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    for (QWidget* w : std::initializer_list<QWidget*>{card->imgFormaPgto, card->txtQtdeParcelas, card->txtValor,
                                                     card->btnCobrar, card->btnVerCobranca, card->svgRemover})
      w->hide();
    card->setFixedHeight(44);
    card->setStyleSheet(QStringLiteral("#cardFormaPgtoVenda { background:#F0F4FA; border-radius:8px; }"
                                       "QLabel { color:#6B7280; background:transparent; }"));
    card->show();
    hsFormasPgto->insertWidget(0, card);
    return;
  }
  // Each line on the sale's payment card, without its charge and remove buttons, on the method's colour.
  for (const TFormaPgtoPedido& f : formas) {
    sale::TLinhaPagamento linha;
    linha.Descricao = f.Descricao;
    linha.Classificacao = f.Classificacao;
    linha.Valor = f.Valor;
    linha.Parcelas = f.Parcelas;
    auto* card = new sale::TFrmCardFormaPgtoVenda(FFormasPgto);
    card->Preencher(linha);  // lays the card out (AjustarCard)
    card->btnVerCobranca->hide();
    card->btnCobrar->hide();
    card->svgRemover->hide();
    card->txtValor->setText(Moeda(f.Valor));  // with the currency sign, as the order's other values
    card->imgFormaPgto->setProperty("icone", sale::IconeFormaPgto(f.Classificacao));
    card->imgFormaPgto->setPixmap(
        kv::shell::IconePixmap(sale::IconeFormaPgto(f.Classificacao), 24, QColor(Qt::white), devicePixelRatioF()));
    QString cor = QString::fromStdString(core::PegaCorFormaPgto(f.Classificacao));
    if (cor.size() == 9 && cor.startsWith(QLatin1Char('#'))) cor = QLatin1Char('#') + cor.mid(3);
    card->setStyleSheet(QStringLiteral("#cardFormaPgtoVenda { background:%1; border-radius:8px; }"
                                       "QLabel { color:#FFFFFF; font-weight:bold; background:transparent; }")
                            .arg(cor.isEmpty() ? QStringLiteral("#00ACFA") : cor));
    card->setContentsMargins(0, 0, 0, 0);
    card->show();
    hsFormasPgto->insertWidget(hsFormasPgto->count() - 1, card);
  }
}

std::vector<TFrmCardPedido*> TFrmPedidosAbertos::CardsPedidos() const { return ItensDe<TFrmCardPedido>(); }

QStringList TFrmPedidosAbertos::CabecalhosData() const {
  QStringList r;
  for (QLabel* l : ItensDe<QLabel>()) r << l->text();
  return r;
}

std::vector<TFrmCardProdutoVisualizacao*> TFrmPedidosAbertos::CardsProdutos() const {
  std::vector<TFrmCardProdutoVisualizacao*> r;
  for (int i = 0; i < FProdutosLayout->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardProdutoVisualizacao*>(FProdutosLayout->itemAt(i)->widget())) r.push_back(c);
  return r;
}

QStringList TFrmPedidosAbertos::FormasPagamento() const {
  QStringList r;
  for (int i = 0; i < hsFormasPgto->count(); ++i) {
    QWidget* w = hsFormasPgto->itemAt(i)->widget();
    if (auto* l = qobject_cast<QLabel*>(w)) {
      r << l->text();
    } else if (auto* c = qobject_cast<sale::TFrmCardFormaPgtoVenda*>(w); c && !c->txtValor->isVisibleTo(c)) {
      r << static_cast<kv::shell::TRotuloElidido*>(c->txtFormaPgto)->TextoCompleto();  // no payment line
    } else if (c) {
      QString t = c->Linha.Descricao + QStringLiteral("\n") + c->txtValor->text();
      if (c->txtQtdeParcelas->isVisibleTo(c)) t += QStringLiteral("  ") + c->txtQtdeParcelas->text();
      r << t;
    }
  }
  return r;
}

bool TFrmPedidosAbertos::ItemPodeMudar(TFrmCardProdutoVisualizacao* card) {
  if (!card || card->FVendaItemIdpk.isEmpty() || !FCardPedidoSelecionado) return false;
  if (amb_.Venda && amb_.Venda->VendaIdpk.trimmed() == FCardPedidoSelecionado->Dados.PedidoIdpk) {
    ctx_.Aviso(QStringLiteral("Esse pedido está carregado na venda, exclua o item pela venda!"), "aviso", 5);
    return false;
  }
  if (FPedidoComFormaPgto) {
    ctx_.Aviso(QStringLiteral("Pedido com forma de pagamento informada.\r\nNão é possivel excluir o produto"), "aviso", 5);
    return false;
  }
  return true;
}

void TFrmPedidosAbertos::MudarSituacaoItem(TFrmCardProdutoVisualizacao* card, bool ativo) {
  if (!card || !FCardPedidoSelecionado) return;
  QPointer<TFrmCardProdutoVisualizacao> c(card);
  QPointer<TFrmCardPedido> pedido(FCardPedidoSelecionado);
  try {
    const double total = AlterarSituacaoItemPedido(ctx_, pedido->Dados.PedidoIdpk, c->FVendaItemIdpk, ativo);
    if (!c || !pedido) return;
    if (ativo)
      c->AtualizarRetornoProduto();
    else
      c->AtualizarParaProdutoExcluido(true);
    pedido->Dados.ValorTotal = total;
    pedido->Dados.ErroSincronizacao.clear();
    pedido->Dados.Pendente = true;
    pedido->txtValor->setText(Moeda(total));
    pedido->imgSituacao->show();
    pedido->svgErroSincronizacao->hide();
    rcErroSincronizacao->hide();
  } catch (const ETotalPedido& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível atualizar o total da venda!\r\n") + QString::fromUtf8(e.what()), "erro", 3);
    ctx_.Registrar(e, "AtualizarTotalPedido", kUnidadeFrmPedidosAbertos);
  } catch (const std::exception& e) {
    // A failed restore is said: logged alone, the item stayed cancelled while the screen went on as if
    // it were back.
    ctx_.Aviso((ativo ? QStringLiteral("Não foi possivel retornar o produto do pedido!\r\n")
                      : QStringLiteral("Não foi possível excluir o produto do pedido!\r\n")) +
                   QString::fromUtf8(e.what()),
               "erro", 3);
    ctx_.Registrar(e, ativo ? "ProdutoPedidoRetornarTap" : "ProdutoPedidoExcluirTap", kUnidadeFrmPedidosAbertos);
  }
}

void TFrmPedidosAbertos::ExcluirItem(TFrmCardProdutoVisualizacao* card) { MudarSituacaoItem(card, false); }

void TFrmPedidosAbertos::RetornarItem(TFrmCardProdutoVisualizacao* card) { MudarSituacaoItem(card, true); }

void TFrmPedidosAbertos::AlterarItem(TFrmCardProdutoVisualizacao* card, bool ativo) {
  QPointer<TFrmCardProdutoVisualizacao> c(card);
  QPointer<TFrmPedidosAbertos> eu(this);
  const auto executar = [eu, c, ativo] {
    if (!eu || !c) return;
    if (ativo)
      eu->RetornarItem(c);
    else
      eu->ExcluirItem(c);
  };
  if (sale::ExigeSenhaSupervisor(ctx_, QStringLiteral("excluir_item_pedido"), QStringLiteral("N"))) {
    DesabilitarAcoes();
    sale::ExecutarComSupervisor(ctx_, QStringLiteral("excluir_item_pedido"),
                                ativo ? QStringLiteral("RETORNAR ITEM DO PEDIDO") : QStringLiteral("EXCLUIR ITEM DO PEDIDO"), this,
                                executar, [eu] {
                                  if (eu) eu->HabilitarAcoes();
                                });
  } else {
    executar();
  }
}

void TFrmPedidosAbertos::DesabilitarAcoes() {
  const QList<QAction*> acoes = actions();
  kv::shell::DesabilitarAcoes(&acoes);
}

void TFrmPedidosAbertos::HabilitarAcoes() {
  const QList<QAction*> acoes = actions();
  kv::shell::HabilitarAcoes(&acoes);
}

void TFrmPedidosAbertos::ProdutoPedidoExcluirTap(TFrmCardProdutoVisualizacao* card) {
  if (!ItemPodeMudar(card)) return;
  int ativos = 0;
  for (auto* c : CardsProdutos()) ativos += !c->ProdutoExcluido();
  if (ativos <= 1) {
    ctx_.Aviso(QStringLiteral("Não é possível excluir todos produtos do pedido!"), "aviso", 5);
    return;
  }
  AlterarItem(card, false);
}

void TFrmPedidosAbertos::ProdutoPedidoRetornarTap(TFrmCardProdutoVisualizacao* card) {
  if (!ItemPodeMudar(card)) return;
  AlterarItem(card, true);
}

void TFrmPedidosAbertos::AbrirVendaComPedido(const QString& pedido) {
  kv::shell::Json p{{"acao", "pedido"}, {"ven_idpk", pedido.toStdString()}};
  if (pedido.isEmpty()) p = kv::shell::Json::object();
  sale::AbrirRotaTela("ROUTE/VENDAPDV", p);
}

bool TFrmPedidosAbertos::ValidarPedidoSelecionado() {
  if (!FCardPedidoSelecionado || FCardPedidoSelecionado->Dados.PedidoIdpk.isEmpty()) {
    ctx_.Aviso(QStringLiteral("Nenhum pedido selecionado!"), "aviso", 3);
    return false;
  }
  // F3 reaches here with the button disabled: a cancelled order is said so.
  if (Cancelado(FCardPedidoSelecionado->Dados.Status)) {
    ctx_.Aviso(QStringLiteral("O pedido esta cancelado, não é possível fazer a venda!"), "aviso", 3);
    return false;
  }
  return true;
}

void TFrmPedidosAbertos::FazerVenda() {
  if (!ValidarPedidoSelecionado()) return;
  // An order being picked is refused, F3 included: taken into the sale it could be changed and sold
  // while the picking run still works on it (and it went silently, the key seeming dead).
  if (FCardPedidoSelecionado->Dados.Separacao) {
    ctx_.Aviso(QStringLiteral("Pedido esta em processo de separação, não é possível editar."), "aviso", 3);
    return;
  }
  if (!btnFazerVenda->isEnabled()) return;
  const QString pedido = FCardPedidoSelecionado->Dados.PedidoIdpk;
  const QString aberta = amb_.Venda ? amb_.Venda->VendaIdpk.trimmed() : QString();
  if (aberta == pedido) {
    ctx_.Aviso(QStringLiteral("O pedido selecionado ja esta aberto na tela de venda!"), "aviso", 3);
    AbrirVendaComPedido({});
    return;
  }
  if (!aberta.isEmpty()) {
    // The sale in progress is stored as an order already: loading the chosen one leaves it listed here.
    kv::shell::MyShowMessage(
        QStringLiteral("Existe uma venda em andamento!\r\n\r\nDeseja salvá-la como pedido e importar pedido selecionado?"),
        [this, pedido] { AbrirVendaComPedido(pedido); }, nullptr, nullptr, QStringLiteral("Sim"), QStringLiteral("Não"));
    return;
  }
  AbrirVendaComPedido(pedido);
}

}  // namespace kv::backoffice
