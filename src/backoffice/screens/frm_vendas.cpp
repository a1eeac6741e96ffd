#include <QScrollBar>
#include "backoffice/screens/frm_vendas.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "fiscal/nfce/screens/frm_certificado_csc_configurar.h"
#include "fiscal/nfce/screens/frm_nfce_emissao.h"
#include "fiscal/nfce/screens/frm_venda_nfce_cancelar.h"
#include "fiscal/nfce/screens/frm_venda_opcoes.h"
#include "sale/arredondamento.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmVendas = "frame.vendas";

QString Moeda(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", sale::Arredondar2(v))); }

// The tags are 75 by 25 in 84-pixel columns, the date 115 and the number 65 wide; a text wider than
// its box is drawn smaller until it fits.
constexpr int kLarguraTag = 75;
constexpr int kColunaTag = 84;
constexpr int kLarguraData = 115;
constexpr int kLarguraNumero = 65;

// The 1-pixel line between two columns.
QFrame* LinhaColuna(QWidget* pai) {
  auto* l = new QFrame(pai);
  l->setObjectName(QStringLiteral("linhaColuna"));
  l->setFixedWidth(1);
  l->setStyleSheet(QStringLiteral("background:#E5E7EB;border:none;"));
  return l;
}

void Tag(QLabel* l, const QString& texto, const char* cor, const char* fundo, const char* borda) {
  l->setAlignment(Qt::AlignCenter);
  l->setFixedSize(kLarguraTag, 25);
  // Inside its 1-pixel border, with a pixel to spare on each side.
  TextoQueCabe(l, texto, kLarguraTag - 4,
               QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:6px;font-weight:bold;font-size:8pt;")
                   .arg(QLatin1String(cor), QLatin1String(fundo), QLatin1String(borda)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter panel
// ---------------------------------------------------------------------------------------------

TFrmFiltroVenda::TFrmFiltroVenda(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroVenda")), ctx_(ctx), FHoje(std::move(hoje)) {
  AdicionarLinha(CriarPeriodo(this, QStringLiteral("Data de geração:"), QStringLiteral("Até:"), &deData, &ateData));
  cbbStatus = new QComboBox(this);
  cbbStatus->addItems({QStringLiteral("Todas"), QStringLiteral("Finalizada"), QStringLiteral("Cancelada"), QStringLiteral("Prevista")});
  AdicionarCampo(QStringLiteral("Status"), cbbStatus);
  cbbTipo = new QComboBox(this);
  cbbTipo->addItems({QStringLiteral("Todas"), QStringLiteral("Venda"), QStringLiteral("Bonificação")});
  AdicionarCampo(QStringLiteral("Tipo"), cbbTipo);
  cbbVendedor = new QComboBox(this);
  AdicionarCampo(QStringLiteral("Vendedor"), cbbVendedor);
  // Cancelled: the seller combo as it stood, "Todos" as well as none (a gone seller's); the values keep
  // no seller for either.
  RestaurarIndiceAoCancelar(cbbVendedor);
  cbbSincronizacao = new QComboBox(this);
  cbbSincronizacao->addItems({QStringLiteral("Todas"), QStringLiteral("Sincronizada"), QStringLiteral("Pendente"), QStringLiteral("Com Erro")});
  AdicionarCampo(QStringLiteral("Sincronização"), cbbSincronizacao);
  // Cancelled: none selected (after "Limpar") comes back as none, not as "Todas".
  RestaurarIndiceAoCancelar(cbbSincronizacao);
  cbbNfceGerada = new QComboBox(this);
  cbbNfceGerada->addItems({QStringLiteral("Todas"), QStringLiteral("Sim"), QStringLiteral("Não")});
  AdicionarCampo(QStringLiteral("NFC-e gerada"), cbbNfceGerada);
  CarregarVendedores();
  Carregar();
}

void TFrmFiltroVenda::CarregarVendedores() { CarregarComboVendedores(cbbVendedor, ctx_, "frame.filtro.venda"); }

JsonValores TFrmFiltroVenda::LerControles() const {
  TFiltroVendaValores f;
  f.Status = std::max(0, cbbStatus->currentIndex());
  f.Tipo = std::max(0, cbbTipo->currentIndex());
  f.Sincronizacao = std::max(0, cbbSincronizacao->currentIndex());
  f.NfceGerada = std::max(0, cbbNfceGerada->currentIndex());
  if (cbbVendedor->currentIndex() > 0) {
    f.VendedorIdpk = cbbVendedor->currentData().toString();
    f.VendedorNome = cbbVendedor->currentText();
  }
  f.De = deData->date();
  f.Ate = ateData->date();
  return f.ParaJson();
}

void TFrmFiltroVenda::Mostrar(const JsonValores& v) {
  const TFiltroVendaValores f = TFiltroVendaValores::DeJson(v, FHoje());
  cbbStatus->setCurrentIndex(f.Status);
  cbbTipo->setCurrentIndex(f.Tipo);
  cbbSincronizacao->setCurrentIndex(f.Sincronizacao);
  cbbNfceGerada->setCurrentIndex(f.NfceGerada);
  // No seller: none selected (the combo's start); a seller who is no longer a user of the company
  // selects none either.
  cbbVendedor->setCurrentIndex(f.VendedorIdpk.isEmpty() ? -1 : cbbVendedor->findData(f.VendedorIdpk));
  deData->setDate(f.De);
  ateData->setDate(f.Ate);
}

void TFrmFiltroVenda::LoadFilterFilePath() {
  TFrmFiltroValores::LoadFilterFilePath();
  const TFiltroVendaValores salvo = TFiltroVendaValores::DeJson(CarregarValoresFiltro(filtroFilePath), FHoje());
  if (salvo.VendedorIdpk.isEmpty() || cbbVendedor->currentIndex() >= 0) return;
  // A saved seller who is gone stays in force, with its chip, until the next "Aplicar".
  TFiltroVendaValores f = Filtro();
  f.VendedorIdpk = salvo.VendedorIdpk;
  f.VendedorNome = salvo.VendedorNome;
  DefinirValores(f.ParaJson());
}

JsonValores TFrmFiltroVenda::Padrao() const { return TFiltroVendaValores::Padrao(FHoje()).ParaJson(); }

// Closed as cancelled with nothing remembered (after "Limpar"): "Finalizada", "Venda", no seller, no
// synchronisation entry, NFC-e "Todas" and the last month; the list keeps the cleared filter until
// the next "Aplicar", which takes these.
void TFrmFiltroVenda::MostrarSemLembranca() {
  cbbStatus->setCurrentIndex(1);
  cbbTipo->setCurrentIndex(1);
  cbbVendedor->setCurrentIndex(-1);
  cbbSincronizacao->setCurrentIndex(-1);
  cbbNfceGerada->setCurrentIndex(0);
  deData->setDate(FHoje().addMonths(-1));
  ateData->setDate(FHoje());
}

std::string TFrmFiltroVenda::WhereSalvo(const JsonValores& v) const {
  return TextoWhereFiltroVenda(TFiltroVendaValores::DeJson(v, FHoje()));
}

JsonValores TFrmFiltroVenda::Salvaveis(const JsonValores& v) const {
  JsonValores r = v;
  r.erase("deData");
  r.erase("ateData");
  return r;
}

void TFrmFiltroVenda::DefinirStatus(int status) {
  cbbStatus->setCurrentIndex(status);
  AssembleSQL();
}

// ---------------------------------------------------------------------------------------------
// Card
// ---------------------------------------------------------------------------------------------

TFrmCardVenda::TFrmCardVenda(const TDadosVenda& d, QWidget* parent)
    : QFrame(parent),
      Dados(d),
      VendaIdpk(d.VendaIdpk),
      NumeroVenda(d.NumeroVenda),
      Status(d.Status),
      NumeroNfce(d.TemNfce ? d.NumeroNfce : QString()),
      NfceIdpk(d.TemNfce ? d.NfceIdpk : QString()),
      LinkNfce(d.TemNfce ? d.LinkNfce : QString()),
      NfceErro(d.TemErro) {
  setObjectName(QStringLiteral("cardVenda"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(50);
  setAttribute(Qt::WA_Hover, true);
  auto* h = new QHBoxLayout(this);
  // Ends where the column titles end without a scroll bar beside the list.
  h->setContentsMargins(6, 0, 4, 0);
  h->setSpacing(0);
  // A column of the card: the widget, then the line that closes it.
  const auto coluna = [&](QWidget* w, int estica = 0, Qt::Alignment al = {}) {
    h->addWidget(w, estica, al);
    h->addWidget(LinhaColuna(this));
  };
  auto* num = new QWidget(this);
  num->setFixedWidth(kLarguraNumero);
  auto* vn = new QVBoxLayout(num);
  vn->setContentsMargins(0, 1, 2, 1);
  vn->setSpacing(0);
  // The pending icon above the number, the synchronisation error's red icon below it.
  ImgPendente = cash::RotuloIcone(QStringLiteral("bo-pendente"), QColor(0xF5, 0x9E, 0x0B),
                                  QStringLiteral("Venda/Nfce pendente de envio ao KorvessaWeb"), num);
  TxtNumero = new QLabel(num);
  TextoQueCabe(TxtNumero, QString::fromStdString(core::FormatarNumeroVenda(d.NumeroVenda.toStdString())), kLarguraNumero - 2,
               QStringLiteral("font-weight:bold;"));
  LyErroSincronizacao = new QWidget(num);
  auto* le = new QHBoxLayout(LyErroSincronizacao);
  le->setContentsMargins(0, 0, 0, 0);
  SvgErroSincronizacao = cash::RotuloIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D), d.ErroSincronizacao, LyErroSincronizacao);
  le->addWidget(SvgErroSincronizacao, 0, Qt::AlignLeft);
  vn->addWidget(ImgPendente, 0, Qt::AlignLeft);
  vn->addWidget(TxtNumero);
  vn->addWidget(LyErroSincronizacao);
  ImgPendente->setVisible(d.Pendente);
  LyErroSincronizacao->setVisible(!d.ErroSincronizacao.isEmpty());
  ImgPendente->installEventFilter(this);
  SvgErroSincronizacao->installEventFilter(this);
  coluna(num);
  kv::shell::MarcarColuna(num, "numero");
  // The customer's column takes what the others leave; a name longer than that ends in "…".
  auto* cliente = new shell::TRotuloElidido(this);
  cliente->SetTextoCompleto(d.ClienteNome.isEmpty() ? QStringLiteral("Cliente não informado") : d.ClienteNome);
  TxtNomeCliente = cliente;
  TxtNomeCliente->setContentsMargins(6, 0, 6, 0);
  if (d.ClienteNome.isEmpty()) TxtNomeCliente->setStyleSheet(QStringLiteral("color:#808080;"));
  TxtNomeCliente->setMinimumWidth(60);
  coluna(TxtNomeCliente, 1);
  TxtData = RotuloColuna(QString(), kLarguraData, this, Qt::AlignCenter);
  TextoQueCabe(TxtData, d.DataVenda, kLarguraData - 2, QString());
  kv::shell::MarcarColuna(TxtData, "data");
  coluna(TxtData);
  TxtValor = RotuloColuna(Moeda(d.ValorTotal), 105, this, Qt::AlignRight | Qt::AlignVCenter);
  TxtValor->setContentsMargins(0, 0, 6, 0);
  TxtValor->setStyleSheet(QStringLiteral("font-weight:bold;"));
  kv::shell::MarcarColuna(TxtValor, "valor");
  coluna(TxtValor);
  const auto celulaTag = [&](QLabel*& rotulo, const char* nome) {
    auto* cel = new QWidget(this);
    cel->setFixedWidth(kColunaTag);
    auto* hl = new QHBoxLayout(cel);
    hl->setContentsMargins(0, 0, 0, 0);
    rotulo = new QLabel(cel);
    hl->addWidget(rotulo, 0, Qt::AlignCenter);
    kv::shell::MarcarColuna(cel, nome);
    coluna(cel);
  };
  celulaTag(TxtTipo, "tipo");
  RcTagTipo = TxtTipo;
  RcTagTipo->setObjectName(QStringLiteral("RcTagTipo"));
  if (d.Tipo == QLatin1String("venda"))
    Tag(TxtTipo, QStringLiteral("VENDA"), "#FFFFFF", "#52C41A", "#52C41A");
  else if (d.Tipo == QStringLiteral("bonificação"))
    Tag(TxtTipo, QStringLiteral("BONIFICAÇÃO"), "#FFFFFF", "#FA8C16", "#FA8C16");
  else
    Tag(TxtTipo, QStringLiteral("VENDA"), "#FFFFFF", "#FA8C16", "#FA8C16");
  celulaTag(TxtStatus, "status");
  RcTagStatus = TxtStatus;
  RcTagStatus->setObjectName(QStringLiteral("RcTagStatus"));
  const QString st = d.Status.toUpper();
  if (st == QLatin1String("CANCELADA") || st == QLatin1String("CANCELADO"))
    Tag(TxtStatus, QStringLiteral("CANCELADA"), "#D4380D", "#FFF2E8", "#FFBB96");
  else if (st == QLatin1String("PREVISTA"))
    Tag(TxtStatus, QStringLiteral("PREVISTA"), "#FFFFFF", "#808080", "#808080");
  else
    Tag(TxtStatus, QStringLiteral("FINALIZADA"), "#389E0D", "#F6FFED", "#B7EB8F");
  RcEmitida = new QPushButton(this);
  // A 25 by 26 circle; the button's own box is larger so that a finger finds it. The circle is a child
  // drawn in the box's middle: sizes in the button's style sheet overrode its fixed size, and the badge
  // grew past its column, cut by the card's right edge.
  RcEmitida->setFixedSize(44, 44);
  RcEmitida->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
  const char* cor = d.TemErro ? "#FFA500" : "#57D78F";
  auto* circulo = new QLabel(QStringLiteral("C"), RcEmitida);
  circulo->setObjectName(QStringLiteral("circuloNfce"));
  circulo->setAlignment(Qt::AlignCenter);
  circulo->setGeometry(10, 9, 25, 26);
  circulo->setAttribute(Qt::WA_TransparentForMouseEvents);
  circulo->setStyleSheet(QStringLiteral("background:%1;color:#FFFFFF;border-radius:12px;font-weight:bold;")
                             .arg(QLatin1String(cor)));
  RcEmitida->setToolTip(d.TemErro ? QStringLiteral("NFCe com erro") : QStringLiteral("Gerada NFCe (") + d.NumeroNfce + QStringLiteral(")"));
  RcEmitida->installEventFilter(this);
  auto* badge = new QWidget(this);
  badge->setFixedWidth(48);
  auto* hb = new QHBoxLayout(badge);
  hb->setContentsMargins(0, 0, 0, 0);
  hb->addWidget(RcEmitida, 0, Qt::AlignCenter);
  RcEmitida->setVisible(d.TemNfce);
  h->addWidget(badge);
  kv::shell::MarcarColuna(badge, "nfce");
  Pintar();
}

void TFrmCardVenda::Selecionar(bool s) {
  FSelecionado = s;
  Pintar();
}

void TFrmCardVenda::Pintar() {
  // Tapped (until the pointer leaves it) or under the pointer: #F0F2F4; white otherwise.
  const bool destaque = FSelecionado || FSobCursor;
  setStyleSheet(QStringLiteral("#cardVenda{background:%1;border-bottom:1px solid #E5E7EB;}")
                    .arg(destaque ? QStringLiteral("#F0F2F4") : QStringLiteral("#FFFFFF")));
}

bool TFrmCardVenda::event(QEvent* e) {
  if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
    // The card's hover ends only when the pointer leaves the card (not when it moves onto the badge or
    // an icon): the body stays highlighted over them.
    FSobCursor = e->type() == QEvent::HoverEnter;
    // Leaving, the body turns white, the tapped card's too.
    if (!FSobCursor) FSelecionado = false;
    Pintar();
  }
  return QFrame::event(e);
}

bool TFrmCardVenda::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Enter && !FSobCursor) {
    FSobCursor = true;
    Pintar();
  }
  return QFrame::eventFilter(o, e);
}

void TFrmCardVenda::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && AoClicar) AoClicar();
}

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

namespace {
TConfigLista ConfigVendas() {
  TConfigLista c{QStringLiteral("Vendas"), QStringLiteral("Nome/apelido do cliente ou o número da venda"),
                 QStringLiteral("nenhuma venda foi encontrada."), kUnidadeFrmVendas, "Listando vendas..."};
  // What waits for upload is asked on the listing's worker, before the totals and the page.
  c.PendenciasNaListagem = true;
  return c;
}
}  // namespace

TFrmVendas::TFrmVendas(TAmbienteVendas amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto, ConfigVendas(), parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("FrmVendas"));
  // The boxes keep their widths; where the screen is narrower than the four, the bar scrolls sideways.
  QScrollArea* horz = RolagemHorizontal(Cartao(), QStringLiteral("horzTotalizadores"));
  lyTotalizadores = horz;
  auto* barra = new QWidget(horz);
  barra->setObjectName(QStringLiteral("lyTotalizadores"));
  auto* ht = new QHBoxLayout(barra);
  ht->setContentsMargins(0, 0, 0, 0);
  ht->setSpacing(8);
  const char* nomes[4] = {"Total", "Prevista", "Cancelada", "Finalizada"};
  const char* legendas[4] = {"Total", "Prevista", "Cancelado", "Finalizada"};  // until the first totals come
  const char* cores[4] = {"#000000", "#666666", "#F5222E", "#52C41A"};
  const char* status[4] = {"todas", "prevista", "cancelada", "finalizada"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(legendas[i]), barra);
    b->setObjectName(QStringLiteral("rcTotalizador") + QString::fromUtf8(nomes[i]));
    b->setProperty("cor", QString::fromLatin1(cores[i]));
    b->setMinimumHeight(54);
    b->setCursor(Qt::PointingHandCursor);
    const QString s = QString::fromLatin1(status[i]);
    connect(b, &QPushButton::clicked, this, [this, b, s] {
      if (kv::shell::ComponentClick(b, 100)) FiltrarPorStatus(s);
    });
    FBoxes[i] = b;
    ht->addWidget(b, 1);
  }
  horz->setWidget(barra);
  AcimaLista()->addWidget(lyTotalizadores);
  auto* cab = new QWidget(Cartao());
  cab->setStyleSheet(QStringLiteral("background:#F0F2F4;font-weight:bold;"));
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(6, 4, 4, 4);
  hc->setSpacing(0);
  const auto coluna = [&](const QString& texto, int largura, const char* nome, Qt::Alignment al, int estica = 0, bool linha = true) {
    QLabel* l = RotuloColuna(texto, largura, cab, al);
    // The texts sit where the cards' texts sit.
    const QByteArray n(nome);
    l->setContentsMargins(n == "cliente" ? 6 : 0, 0, n == "cliente" || n == "valor" ? 6 : 0, 0);
    if (largura > 0) TextoQueCabe(l, texto, largura - (n == "valor" ? 8 : 2), QString());
    kv::shell::MarcarColuna(l, nome, true);
    hc->addWidget(l, estica);
    if (linha) hc->addWidget(LinhaColuna(cab));
  };
  const Qt::Alignment esq = Qt::AlignLeft | Qt::AlignVCenter;
  coluna(QStringLiteral("Número"), kLarguraNumero, "numero", esq);
  coluna(QStringLiteral("Cliente"), 0, "cliente", esq, 1);
  coluna(QStringLiteral("Data"), kLarguraData, "data", Qt::AlignCenter);
  coluna(QStringLiteral("Valor"), 105, "valor", Qt::AlignRight | Qt::AlignVCenter);
  coluna(QStringLiteral("Tipo"), kColunaTag, "tipo", Qt::AlignCenter);
  coluna(QStringLiteral("Status"), kColunaTag, "status", Qt::AlignCenter);
  coluna(QStringLiteral("NFC-e"), 48, "nfce", Qt::AlignCenter, 0, false);
  AcimaLista()->addWidget(cab);
  FCabecalhoVendas = cab;
  // The header's room for the scroll bar follows the list as it grows and as the window changes.
  connect(Rolagem()->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (!Cards().empty()) AjustarMargemNfce();
  });
  Rolagem()->setObjectName(QStringLiteral("vsMovimentacao"));
  // The empty notice ("Ops," and its line) reads grey.
  for (QLabel* l : Cartao()->findChildren<QLabel*>())
    if (l->objectName() == QLatin1String("vazioLista") ||
        (l->objectName() == QLatin1String("tituloCaixa") && l->text() == QLatin1String("Ops,")))
      l->setStyleSheet(QStringLiteral("color:#A0A0A0;"));
  DestacarTotalizador(QStringLiteral("todas"));
  auto* voltar = new QAction(this);
  voltar->setObjectName(QStringLiteral("ActVoltar"));
  voltar->setShortcut(Qt::Key_Escape);
  voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(voltar, &QAction::triggered, this, [this] { btnVoltarTap(); });
  addAction(voltar);
}

void TFrmVendas::btnVoltarTap() { sale::AbrirRotaTela("ROUTE/VENDAPDV", kv::shell::Json::object()); }

// The options popup lives on the main window: a screen closed without it (the route control) frees it
// here, or it stayed open over the next screen, acting on a sale of a list that is gone.
TFrmVendas::~TFrmVendas() {
  if (FOpcoesVenda) FOpcoesVenda->deleteLater();
}

void TFrmVendas::SetParams(const kv::shell::Json& params) {
  FNumeroInicial.clear();
  if (!params.is_object() || !params.contains("venda_numero")) return;
  // Only the number is taken ("acao" and any period a caller adds are not this list's): the sale is
  // listed when it lies in the panel's period.
  const auto& n = params["venda_numero"];
  if (n.is_string()) FNumeroInicial = QString::fromStdString(n.get<std::string>());
  if (n.is_number_integer()) FNumeroInicial = QString::number(n.get<long long>());
}

void TFrmVendas::AoEntrar() {
  FVerificarPendencias = true;  // the entry's listing asks what waits for upload
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Vendas"));
  lyTotalizadores->setVisible(!(amb_.OcultarTotalizadores && amb_.OcultarTotalizadores()));
  if (!FNumeroInicial.isEmpty()) {
    CampoBusca()->setText(FNumeroInicial);
    FNumeroInicial.clear();
  }
}

TFrmFiltroValores* TFrmVendas::CriarFiltro() { return new TFrmFiltroVenda(this, ctx_, [this] { return ctx_.Agora().date(); }); }

void TFrmVendas::AoAplicarFiltro() {
  if (Filtro()) DestacarTotalizador(Filtro()->cbbStatus->itemText(Filtro()->Filtro().Status).toLower());
}

std::vector<TChipFiltro> TFrmVendas::ChipsRemoviveis() const {
  std::vector<TChipFiltro> r;
  if (!Filtro()) return r;
  // Plain white boxes as wide as their text plus 10 px: they show the filter, the panel changes it.
  const auto chip = [&r](const char* nome, const QString& texto) {
    TChipFiltro c;
    c.Texto = texto;
    c.Nome = QString::fromLatin1(nome);
    c.Justo = true;
    r.push_back(c);
  };
  const TFiltroVendaValores f = Filtro()->Filtro();
  // The period always applies: its chip stays.
  chip("txtFiltroData",
       QStringLiteral("Data de geração: ") + f.De.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
           f.Ate.toString(QStringLiteral("dd/MM/yyyy")));
  if (f.Status > 0) chip("txtFiltroStatus", QStringLiteral("Status: ") + Filtro()->cbbStatus->itemText(f.Status));
  if (f.Tipo > 0) chip("txtFiltroTipo", QStringLiteral("Tipo: ") + Filtro()->cbbTipo->itemText(f.Tipo));
  // By the seller in force, not the combo's index: a gone saved seller still filters, and without a chip the list would hide it.
  if (!f.VendedorIdpk.isEmpty()) chip("txtFiltroVendedor", QStringLiteral("Vendedor: ") + TextoChipNome(f.VendedorNome));
  if (f.Sincronizacao > 0)
    chip("txtFiltroSincronizacao", QStringLiteral("Sincronização: ") + Filtro()->cbbSincronizacao->itemText(f.Sincronizacao));
  // The NFC-e combo has no chip: the button's "Filtrando" tells it applies.
  return r;
}

TConsultaVendas TFrmVendas::Consulta() const {
  TConsultaVendas c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.UsuarioIdpk = ctx_.Sessao.UsuarioIdpk;
  c.SomenteDoVendedor = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
  // The totals read the filter in force from the first listing on, as the list does: left on the
  // conditions from before the saved filter was loaded, the boxes counted other sales than the list
  // showed until the first "Aplicar".
  c.Filtro = Filtro() ? Filtro()->Filtro() : TFiltroVendaValores::Padrao(ctx_.Agora().date());
  c.Busca = CampoBusca()->text();
  return c;
}

void TFrmVendas::MostrarTotais(const std::vector<TTotalizadorVenda>& totais) {
  const char* nomes[4] = {"Total", "Prevista", "Cancelada", "Finalizada"};
  for (int i = 0; i < 4 && i < static_cast<int>(totais.size()); ++i)
    FBoxes[i]->setText(QString::fromUtf8(nomes[i]) + QStringLiteral(" (") + QString::number(std::max(0, totais[i].Quantidade)) +
                       QStringLiteral(")\n") + Moeda(totais[i].Valor));
}

int TFrmVendas::PreencherPagina(const std::vector<TDadosVenda>& listaVendas) {
  for (const TDadosVenda& d : listaVendas) {
    auto* card = new TFrmCardVenda(d, nullptr);
    card->AoClicar = [this, card] {
      if (kv::shell::ComponentClick(card, 100)) VendaTap(card);
    };
    connect(card->RcEmitida, &QPushButton::clicked, this, [this, card] {
      // The owning card is guarded, as a tap on its body is: a second tap on the badge within the
      // guard opens the NFC-e list once.
      if (kv::shell::ComponentClick(card, 100)) NfceTap(card);
    });
    AdicionarItem(card);
  }
  if (!listaVendas.empty()) AjustarMargemNfce();
  return static_cast<int>(listaVendas.size());
}

void TFrmVendas::AjustarMargemNfce() {
  // 23 px (room for the scroll bar) when the cards are taller than the list, else 4.
  const int cards = static_cast<int>(Cards().size());
  QMargins m = FCabecalhoVendas->layout()->contentsMargins();
  m.setRight(cards * 50 > Rolagem()->height() ? 23 : 4);
  FCabecalhoVendas->layout()->setContentsMargins(m);
  // The cards end where the header's columns end: this platform's scroll bar is narrower than the
  // room kept for it, and the rest of that room is left at the cards' right.
  if (QWidget* conteudo = Rolagem()->widget(); conteudo && conteudo->layout()) {
    const QScrollBar* barra = Rolagem()->verticalScrollBar();
    const int ocupado = barra && barra->maximum() > 0 ? barra->sizeHint().width() : 0;
    QMargins c = conteudo->layout()->contentsMargins();
    c.setRight(std::max(0, m.right() - 4 - ocupado));
    conteudo->layout()->setContentsMargins(c);
  }
}

int TFrmVendas::MargemNfce() const { return FCabecalhoVendas->layout()->contentsMargins().right(); }

int TFrmVendas::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

std::function<TFrmListaBase::TFilling()> TFrmVendas::LeituraEmSegundoPlano(int pular, int quantidade) {
  FCardVendaSelecionado = nullptr;
  TConsultaVendas c = Consulta();
  c.Pular = pular;
  c.Quantidade = quantidade;
  // Every listing, a further page too, counts the totals again (while the bar is shown).
  const bool totais = FAtualizarTotalizadores && lyTotalizadores->isVisibleTo(Cartao());
  const int AVersaoListagem = Paginacao().Versao();
  sale::ContextoVenda* ctx = &ctx_;
  QPointer<TFrmVendas> self(this);
  const std::function<void(int)> pausa = PausaListagem;
  const std::function<void()> verificar = FVerificarPendencias ? VerificarPendencias : std::function<void()>();
  FVerificarPendencias = false;
  return [self, ctx, c, totais, pausa, verificar, AVersaoListagem]() -> TFilling {
    struct TLido {
      std::vector<TTotalizadorVenda> Totais;
      std::vector<TDadosVenda> listaVendas;
      std::exception_ptr ErroTotais, Erro;
    };
    auto lido = std::make_shared<TLido>();
    if (verificar) {
      try {
        verificar();
      } catch (const std::exception& e) {
        ctx->Registrar(e, "VerificarPendenciasEnvio", kUnidadeFrmVendas);
      }
    }
    if (totais) {
      try {
        lido->Totais = ListarTotalizadores(*ctx, c, AVersaoListagem);
      } catch (...) {
        lido->ErroTotais = std::current_exception();
      }
    }
    try {
      lido->listaVendas = ListarVendas(*ctx, c, AVersaoListagem);
    } catch (...) {
      lido->Erro = std::current_exception();
    }
    if (pausa) pausa(kPausaListagemMs);
    return [self, lido, AVersaoListagem]() -> int {
      // A page of an older listing makes no cards.
      if (!self || !self->Paginacao().Atual(AVersaoListagem)) return 0;
      if (!self->FalhaTotais(lido->ErroTotais) && !lido->Totais.empty()) {
        self->MostrarTotais(lido->Totais);
      }
      if (lido->Erro) std::rethrow_exception(lido->Erro);
      return self->PreencherPagina(lido->listaVendas);
    };
  };
}

// The version travels with the rows: the main thread drops what an older listing read.
std::vector<TTotalizadorVenda> TFrmVendas::ListarTotalizadores(sale::ContextoVenda& ctx, const TConsultaVendas& c, int) {
  return BuscarTotalizadoresVendas(ctx, c);
}

std::vector<TDadosVenda> TFrmVendas::ListarVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c, int) {
  return BuscarVendas(ctx, c);
}

void TFrmVendas::DestacarTotalizador(const QString& status) {
  FDestacado = status == QLatin1String("cancelada") || status == QLatin1String("prevista") || status == QLatin1String("finalizada")
                   ? status
                   : QStringLiteral("todas");
  const char* chaves[4] = {"todas", "prevista", "cancelada", "finalizada"};
  for (int i = 0; i < 4; ++i) {
    const bool ativo = FDestacado == QLatin1String(chaves[i]);
    FBoxes[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #E5E7EB;border-top:4px solid %2;"
                                            "border-radius:6px;color:%2;font-weight:bold;text-align:left;padding:4px 10px;}")
                                 .arg(ativo ? QStringLiteral("#F0F2F4") : QStringLiteral("#FFFFFF"), FBoxes[i]->property("cor").toString()));
  }
}

void TFrmVendas::FiltrarPorStatus(const QString& status) {
  if (!Filtro()) return;
  const int indice = status == QLatin1String("cancelada") ? 2 : status == QLatin1String("prevista") ? 3 : status == QLatin1String("finalizada") ? 1 : 0;
  Filtro()->DefinirStatus(indice);
  DestacarTotalizador(status);
  AtualizarChips();
  IniciarListagem(true, true, false);
}

void TFrmVendas::IniciarListagem(bool ALimpar, bool AAtualizarTotalizadores, bool AVerificarPendencias) {
  FVerificarPendencias = AVerificarPendencias;
  FAtualizarTotalizadores = AAtualizarTotalizadores;
  IniciarListagem(ALimpar);
  FAtualizarTotalizadores = true;
  FVerificarPendencias = false;
}

void TFrmVendas::VendaTap(TFrmCardVenda* card) {
  if (FCardVendaSelecionado) FCardVendaSelecionado->Selecionar(false);
  FCardVendaSelecionado = card;
  if (!card || card->VendaIdpk.isEmpty()) return;
  card->Selecionar(true);
  if (!amb_.AbrirOpcoes) return;
  if (FOpcoesVenda) FOpcoesVenda->deleteLater();
  FOpcoesVenda = nullptr;
  QPointer<TFrmVendas> self(this);
  QPointer<TFrmCardVenda> c(card);
  try {
    FOpcoesVenda = amb_.AbrirOpcoes(this, card->Dados, [self, c](bool atualizar) {
      if (self) self->OpcoesVendaClose(c, atualizar);
    });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "VendaTap", kUnidadeFrmVendas);
  }
}

// The options closed: the card they were opened for white again; a change they made lists again
// after the search timer's interval.
void TFrmVendas::OpcoesVendaClose(TFrmCardVenda* card, bool AtualizarLista) {
  FOpcoesVenda = nullptr;
  if (card) card->Selecionar(false);
  if (AtualizarLista) tmBuscar->start();
}

void TFrmVendas::NfceTap(TFrmCardVenda* card) {
  if (FCardVendaSelecionado) FCardVendaSelecionado->Selecionar(false);
  FCardVendaSelecionado = card;
  if (!card || card->NfceIdpk.isEmpty()) return;
  if (amb_.NfceBloqueada && amb_.NfceBloqueada()) {
    ctx_.Aviso(QStringLiteral("Seu usuário não tem permissão para visualizar NFC-e!"), "aviso", 5);
    return;
  }
  card->Selecionar(true);
  sale::AbrirRotaTela("ROUTE/CUPOMFISCALLISTAGEM",
                      kv::shell::Json{{"acao", "visualizar_nfce"}, {"nfce_numero", card->NumeroNfce.toStdString()}});
}

std::vector<TFrmCardVenda*> TFrmVendas::Cards() const { return ItensDe<TFrmCardVenda>(); }

QStringList TFrmVendas::Totais() const {
  QStringList r;
  for (QPushButton* b : FBoxes) r << b->text().replace(QLatin1Char('\n'), QLatin1Char('|'));
  return r;
}

kv::nfce::TFrmVendaOpcoes* AbrirOpcoesVenda(QWidget* ancora, const TDadosVenda& d, std::function<void(bool)> fechado,
                                             std::function<bool()> nfceBloqueada) {
  auto* opcoes = new kv::nfce::TFrmVendaOpcoes(ancora);
  opcoes->NfceBloqueada = std::move(nfceBloqueada);
  opcoes->OnClose = [fechado](kv::nfce::TFrmVendaOpcoes* o) {
    const bool atualizar = o->AtualizarLista();
    o->deleteLater();
    if (fechado) fechado(atualizar);
  };
  opcoes->AbrirOpcoes(d.VendaIdpk, d.NfceIdpk, d.LinkNfce, d.NumeroVenda, d.Status, !d.Pendente, false, d.TemErro,
                      d.Tipo == QStringLiteral("bonificação"), false);
  return opcoes;
}

}  // namespace kv::backoffice
