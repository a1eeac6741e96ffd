/*
 * Shows the sales figures of the open company and its printable sales reports on two tabs, both
 * narrowed by one filter panel with a seller and a period. Entering the screen creates the panel
 * and starts a worker that sums the figures; a version counter drops results that a newer run or
 * leaving the screen has overtaken. The reports are built on the first visit to their tab and kept
 * in Documentos_, which the preview, the selection overlay and the printing loop share. Applying a
 * filter or leaving the screen discards them. A null FFiltro means the screen is not entered, and
 * the reading and building steps stop on it.
 */
#include "backoffice/screens/frm_gerencial.h"

#include "core/resource_thread.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QDateTime>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "printing/screens/frm_pdf.h"
#include "printing/screens/selecao_documentos.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmGerencial = "frame.gerencial";
constexpr double kEscalaDocumento = 1.5;

// A tab button: only its bottom side stroked, blue on the selected tab; its text black, or blue on the
// selected tab and under the pointer.
const QString kAbaAtiva = QStringLiteral("QPushButton{border:none;border-bottom:3px solid #00ACFA;}");
// The white line takes the same 3 px as the blue one, so a tab's content does not move when the
// selection changes.
const QString kAbaInativa = QStringLiteral("QPushButton{border:none;border-bottom:3px solid #FFFFFF;}");
const QString kTextoAba = QStringLiteral("font-weight:bold;background:transparent;color:%1;");
const QString kCorAbaDestaque = QStringLiteral("#00ACFA");
const QString kCorAbaTexto = QStringLiteral("#000000");

// Amounts travel as whole cents and become a fraction just for display: 123456 is formatted as
// 1234.56.
QString Moeda(long long centavos) {
  return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", static_cast<double>(centavos) / 100.0));
}

}  // namespace

// The controls come first and the sellers are loaded before Carregar, because Mostrar can find a
// saved seller only in a combo that is already filled.
TFrmFiltroGerencial::TFrmFiltroGerencial(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroGerencial")), ctx_(ctx), FHoje(std::move(hoje)) {
  cbbVendedor = new QComboBox(this);
  AdicionarCampo(QStringLiteral("Vendedor"), cbbVendedor);
  RestaurarIndiceAoCancelar(cbbVendedor);  // none after "Limpar" stays none on a cancel
  AdicionarLinha(CriarPeriodo(this, QStringLiteral("Período da venda:"), QStringLiteral("Até:"), &DeData, &AteData));
  CarregarVendedores();
  Carregar();
}

void TFrmFiltroGerencial::AssembleSQL() {
  // The condition comes from the combo alone: with no seller selected there is none, so a saved seller
  // who is gone stops filtering here (and "Salvar" no longer writes him back).
  FVendedorAusenteIdpk.clear();
  FVendedorAusenteNome.clear();
  // Must follow the clearing above: from here on LerControles gives no seller for an index of -1,
  // where it would otherwise still return the remembered one.
  TFrmFiltroValores::AssembleSQL();
}

void TFrmFiltroGerencial::Open(const QByteArray& paramsJson) {
  Tipo = TipoDosParametros(paramsJson, Tipo);
  TFrmFiltroValores::Open(paramsJson);
}

void TFrmFiltroGerencial::CarregarVendedores() { CarregarComboVendedores(cbbVendedor, ctx_, "frame.filtro.gerencial"); }

// Reads the combo in three cases: an index above 0 is a listed seller, 0 means all sellers and
// leaves the id empty, and -1 falls back to the remembered seller that Mostrar could not find in
// the list. The inverse of Mostrar.
JsonValores TFrmFiltroGerencial::LerControles() const {
  TFiltroGerencialValores f;
  if (cbbVendedor->currentIndex() > 0) {
    f.VendedorIdpk = cbbVendedor->currentData().toString();
    f.VendedorNome = cbbVendedor->currentText();
  } else if (cbbVendedor->currentIndex() < 0 && !FVendedorAusenteIdpk.isEmpty()) {
    f.VendedorIdpk = FVendedorAusenteIdpk;
    f.VendedorNome = FVendedorAusenteNome;
  }
  f.De = DeData->date();
  f.Ate = AteData->date();
  return f.ParaJson();
}

void TFrmFiltroGerencial::Mostrar(const JsonValores& v) {
  const TFiltroGerencialValores f = TFiltroGerencialValores::DeJson(v, FHoje());
  // "Limpar" leaves the seller combo with no selection (all sellers count, as with "Todos").
  const bool semSelecao = v.is_object() && v.value("semSelecao", false);
  // With no saved id the combo goes to 0; an id listed at position 3 gives 3; an id no longer
  // listed makes findData return -1, the same index that "Limpar" uses.
  const int indice = semSelecao ? -1 : f.VendedorIdpk.isEmpty() ? 0 : cbbVendedor->findData(f.VendedorIdpk);
  // A saved seller who is no longer listed keeps filtering while the combo shows no selection.
  FVendedorAusenteIdpk = indice < 0 ? f.VendedorIdpk : QString();
  // The two meanings of -1 part here: a missing seller leaves his id and name behind, while the
  // values from Limpos carry no seller, so nothing is remembered and nothing filters.
  FVendedorAusenteNome = indice < 0 ? f.VendedorNome : QString();
  cbbVendedor->setCurrentIndex(indice);
  DeData->setDate(f.De);
  AteData->setDate(f.Ate);
}

// Today is both ends of the period and no seller is set, so the default covers one day of all
// sellers.
JsonValores TFrmFiltroGerencial::Padrao() const {
  TFiltroGerencialValores f;
  f.De = f.Ate = FHoje();
  return f.ParaJson();
}

// Same values as Padrao; the extra flag makes Mostrar choose index -1 instead of 0.
JsonValores TFrmFiltroGerencial::Limpos() const {
  JsonValores j = Padrao();
  j["semSelecao"] = true;
  return j;
}

// Builds the condition from the seller alone; the period is not part of it. The id passes through
// an integer, so "7" gives "(ven_vendedor_idpk = 7)" and the saved text itself is not put into the
// SQL. An empty id gives an empty condition.
std::string TFrmFiltroGerencial::WhereSalvo(const JsonValores& v) const {
  const TFiltroGerencialValores f = TFiltroGerencialValores::DeJson(v, FHoje());
  return f.VendedorIdpk.isEmpty() ? std::string() : "(ven_vendedor_idpk = " + std::to_string(InteiroOuZero(f.VendedorIdpk)) + ")";
}

// Works on a copy and takes the period out of it, so the seller is kept between uses but the dates
// of an old search are not.
JsonValores TFrmFiltroGerencial::Salvaveis(const JsonValores& v) const {
  JsonValores r = v;
  r.erase("deData");
  r.erase("ateData");
  return r;
}

// ctx_ is bound through amb_ because the parameter has already been moved from, so amb_ has to be
// declared before ctx_. The context pointer must not be null and must outlive the screen, which
// keeps a reference to it.
TFrmGerencial::TFrmGerencial(TAmbienteGerencial amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), ctx_(*amb_.Contexto) {
  setObjectName(QStringLiteral("FrmGerencial"));
  // The reports go one after the other, with no pause between them.
  OpcoesImpressao.pausaMs = 0;
  setStyleSheet(cash::EstiloCaixa());
  auto* raiz = Conteudo();
  auto* cab = new QHBoxLayout;
  // Each tab button holds its text; the pointer over it turns the text blue.
  const auto aba = [this](const QString& texto, const char* nome, QLabel*& rotulo) {
    auto* b = cash::Botao(QString(), "btnBrancoCaixa", Cartao());
    // The button's own text is empty, since a label inside it carries the words; this name is what
    // assistive tools and style rules are left with.
    b->setAccessibleName(QString::fromLatin1(nome));
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(18, 0, 18, 0);
    rotulo = new QLabel(texto, b);
    rotulo->setAlignment(Qt::AlignCenter);
    // Without this the label would take the mouse itself, and clicks would not land on the button
    // underneath.
    rotulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    rotulo->setStyleSheet(kTextoAba.arg(kCorAbaTexto));
    h->addWidget(rotulo);
    // The button does not measure the label, so its width is set by hand: the text plus the two 18
    // px side margins, for example 120 + 36 = 156.
    b->setMinimumSize(rotulo->sizeHint().width() + 36, 44);
    // Sends the pointer's enter and leave events to eventFilter below, which recolours the label.
    b->installEventFilter(this);
    return b;
  };
  rcBtnEstatistica = aba(QStringLiteral("Estatísticas"), "rcBtnEstatistica", txtBtnEstatistica);
  rcBtnRelVendas = aba(QStringLiteral("Relatório de vendas"), "rcBtnRelVendas", txtBtnRelVendas);
  txtBtnEstatistica->setObjectName(QStringLiteral("txtBtnEstatistica"));
  txtBtnRelVendas->setObjectName(QStringLiteral("txtBtnRelVendas"));
  cab->addWidget(rcBtnEstatistica);
  cab->addWidget(rcBtnRelVendas);
  cab->addStretch(1);
  btnFiltro = new QPushButton(kv::shell::Icone(QStringLiteral("bo-filtro")), QStringLiteral("Filtros"), Cartao());
  btnFiltro->setObjectName(QStringLiteral("btnBrancoCaixa"));
  btnFiltro->setMinimumHeight(44);
  cab->addWidget(btnFiltro);
  raiz->addLayout(cab);
  // The order of adding fixes the page numbers that tcPrincipalChange and AbaAtiva work with: 0 is
  // the statistics, 1 the reports.
  tcPrincipal = new QStackedWidget(Cartao());
  tcPrincipal->setObjectName(QStringLiteral("tcPrincipal"));
  raiz->addWidget(tcPrincipal, 1);

  // Statistics.
  auto* estatistica = new QWidget(tcPrincipal);
  estatistica->setObjectName(QStringLiteral("tiEstatistica"));
  auto* ve = new QVBoxLayout(estatistica);
  ve->setContentsMargins(0, 0, 0, 0);
  auto* titulo = new QHBoxLayout;
  titulo->addWidget(cash::Rotulo(QStringLiteral("Estatísticas do dia"), "tituloCaixa", estatistica));
  txtDataEstatistica = cash::Rotulo(QString(), "subtituloCaixa", estatistica);
  titulo->addWidget(txtDataEstatistica, 1);
  ve->addLayout(titulo);
  auto* grade = new QGridLayout;
  // Adds one titled box to the grid and returns its value label, which stays empty until
  // MostrarEstatisticas writes to it.
  const auto bloco = [&](int coluna, const char* rotulo, const char* cor) {
    auto* f = new QFrame(estatistica);
    f->setObjectName(QStringLiteral("blocoGerencial"));
    // The rule names the frame's id so that the border stays off the two labels inside; a bare
    // declaration would be inherited by them.
    f->setStyleSheet(QStringLiteral("#blocoGerencial{background:#FFFFFF;border:1px solid #E5E7EB;border-radius:8px;}"));
    auto* v = new QVBoxLayout(f);
    v->addWidget(new QLabel(QString::fromUtf8(rotulo), f));
    auto* valor = new QLabel(f);
    valor->setStyleSheet(QStringLiteral("font-size:16pt;font-weight:bold;color:%1;").arg(QLatin1String(cor)));
    v->addWidget(valor);
    grade->addWidget(f, 0, coluna);
    return valor;
  };
  txtValorVendaBruta = bloco(0, "Venda Bruta", "#111827");
  txtValorCancelamentos = bloco(1, "Cancelamentos", "#DC2626");
  txtQtdeVendas = bloco(2, "Vendas", "#111827");
  txtQtdeVendasCanc = bloco(3, "Canceladas", "#DC2626");
  txtValorTicketMedio = bloco(4, "Ticket Médio", "#111827");
  ve->addLayout(grade);
  auto* rolagem = new QScrollArea(estatistica);
  rolagem->setObjectName(QStringLiteral("vertScrollFormasPgto"));
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  auto* lista = new QWidget(rolagem);
  lista->setObjectName(QStringLiteral("listaFormasGerencial"));
  lista->setStyleSheet(QStringLiteral("#listaFormasGerencial{background:#FFFFFF;}"));
  FFormas = new QVBoxLayout(lista);
  FFormas->setSpacing(5);
  // This stretch must remain the last item: cards are inserted just before it and LimparCards
  // stops when it is the one item left.
  FFormas->addStretch(1);
  rolagem->setWidget(lista);
  ve->addWidget(rolagem, 1);
  tcPrincipal->addWidget(estatistica);

  // Sales reports: the two report buttons, the document navigation, the page and "Imprimir".
  auto* tiRelatorioVendas = new QWidget(tcPrincipal);
  tiRelatorioVendas->setObjectName(QStringLiteral("tiRelatorioVendas"));
  auto* vti = new QVBoxLayout(tiRelatorioVendas);
  vti->setContentsMargins(0, 0, 0, 0);
  auto* relatorio = rcRelatorioVendas = new QWidget(tiRelatorioVendas);
  relatorio->setObjectName(QStringLiteral("rcRelatorioVendas"));
  vti->addWidget(relatorio);
  auto* vr = new QVBoxLayout(relatorio);
  vr->setContentsMargins(0, 0, 0, 0);
  auto* botoes = new QHBoxLayout;
  btnResumido = cash::Botao(QStringLiteral("RESUMIDO"), "btnSecundario", relatorio);
  btnCompleto = cash::Botao(QStringLiteral("COMPLETO"), "btnSecundario", relatorio);
  for (auto* b : {btnResumido, btnCompleto}) {
    b->setMinimumHeight(44);
    b->setMinimumWidth(150);
    botoes->addWidget(b);
  }
  botoes->addStretch(1);
  lyDocList = new QWidget(relatorio);
  auto* nav = new QHBoxLayout(lyDocList);
  nav->setContentsMargins(0, 0, 0, 0);
  auto* imgFatAnt = new QPushButton(kv::shell::Icone(QStringLiteral("bo-anterior")), QString(), lyDocList);
  auto* imgFatProx = new QPushButton(kv::shell::Icone(QStringLiteral("bo-proxima")), QString(), lyDocList);
  imgFatAnt->setObjectName(QStringLiteral("btnBrancoCaixa"));
  imgFatProx->setObjectName(QStringLiteral("btnBrancoCaixa"));
  imgFatAnt->setFixedSize(44, 44);
  imgFatProx->setFixedSize(44, 44);
  // The document's title sits between the arrows and shows with them.
  txtDocumentoNome = cash::Rotulo(QString(), "tituloCaixa", lyDocList);
  txtDocumentoNome->setAlignment(Qt::AlignCenter);
  nav->addWidget(imgFatAnt);
  nav->addWidget(txtDocumentoNome);
  nav->addWidget(imgFatProx);
  lyDocList->hide();
  botoes->addWidget(lyDocList);
  vr->addLayout(botoes);
  txtCarregando = cash::Rotulo(QStringLiteral("Carregando documento..."), "subtituloCaixa", relatorio);
  txtCarregando->setAlignment(Qt::AlignCenter);
  vr->addWidget(txtCarregando);
  vertScroll = new QScrollArea(relatorio);
  vertScroll->setObjectName(QStringLiteral("vertScroll"));
  vertScroll->setFrameShape(QFrame::NoFrame);
  vertScroll->setWidgetResizable(true);
  vertScroll->setStyleSheet(QStringLiteral("#vertScroll, #mesaDocumento { background: #F3F4F6; }"));
  auto* mesa = new QWidget(vertScroll);
  mesa->setObjectName(QStringLiteral("mesaDocumento"));
  auto* vm = new QVBoxLayout(mesa);
  lyFrame = new QWidget(mesa);
  lyFrameLayout = new QVBoxLayout(lyFrame);
  lyFrameLayout->setContentsMargins(0, 0, 0, 0);
  // The page keeps its own size, centred and at the top; the stretch below takes the spare height
  // when the page is shorter than the view.
  vm->addWidget(lyFrame, 0, Qt::AlignHCenter | Qt::AlignTop);
  vm->addStretch(1);
  vertScroll->setWidget(mesa);
  vr->addWidget(vertScroll, 1);
  rcShare = new QWidget(relatorio);
  auto* rod = new QHBoxLayout(rcShare);
  rod->setContentsMargins(0, 4, 0, 0);
  btnImprimir = cash::Botao(QStringLiteral("Imprimir"), "btnPrimario", rcShare);
  btnImprimir->setIcon(kv::shell::Icone(QStringLiteral("bo-imprimir"), Qt::white));
  btnImprimir->setMinimumSize(180, 44);
  rod->addStretch(1);
  rod->addWidget(btnImprimir);
  vr->addWidget(rcShare);
  // Besides greying out the button, this enabled state is a condition that btnImprimirTap tests,
  // so it has to follow the documents: off while there are none ready or a print is running, on
  // again afterwards.
  rcShare->setEnabled(false);
  tcPrincipal->addWidget(tiRelatorioVendas);

  lySelecao = new printing::TSelecaoDocumentos(this);
  lySelecao->AoVoltar = [this] { btnVoltarImpressaoClick(); };
  lySelecao->AoConfirmar = [this] { btnConfirmarImpressaoClick(); };

  // The tabs, the two reports and "Imprimir" are reached by Tab (a tap leaves the keyboard where it
  // was); Enter or Space presses them.
  for (QPushButton* b : {rcBtnEstatistica, rcBtnRelVendas, btnResumido, btnCompleto, btnImprimir})
    b->setFocusPolicy(Qt::TabFocus);
  // Gives both tabs their first colours. It needs the buttons, labels and stack created above, and
  // with page 0 it returns before any report is built.
  tcPrincipalChange(0);
  connect(rcBtnEstatistica, &QPushButton::clicked, this, [this] { rcBtnEstatisticaTap(); });
  connect(rcBtnRelVendas, &QPushButton::clicked, this, [this] { rcBtnRelVendasTap(); });
  connect(btnResumido, &QPushButton::clicked, this, [this] { btnResumidoClick(); });
  connect(btnCompleto, &QPushButton::clicked, this, [this] { btnCompletoClick(); });
  connect(imgFatAnt, &QPushButton::clicked, this, [this] { imgFatAntClick(); });
  connect(imgFatProx, &QPushButton::clicked, this, [this] { imgFatProxClick(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] { btnImprimirTap(); });
  connect(btnFiltro, &QPushButton::clicked, this, [this] {
    // The panel exists between FrameEnter and FrameExit; outside that span the button does
    // nothing.
    if (!FFiltro) return;
    FFiltro->eventApply = [this] {
      // The reports of the old filter are gone: the next visit of their tab builds them anew.
      if (ExibirCarregandoLista) ExibirCarregandoLista(QStringLiteral("Carregando relatórios de vendas para impressão..."), Cartao());
      // Has to come before the next visit to the reports tab, because tcPrincipalChange builds
      // only when Documentos_ is empty and would otherwise show the reports of the old filter.
      DescartarDocumentos();
      SelecionarAba(rcBtnEstatistica);
      // The overlay closes through a copy: the screen may be gone when the figures come back.
      ListarEstatisticas([fechar = FecharCarregandoLista] {
        if (fechar) fechar();
      });
    };
    FFiltro->Open();
  });
  // Shows the wait overlay through the main window, and skips it when there is no such window or
  // this screen is hidden, so that a hidden screen does not cover the one in use.
  ExibirCarregando = [this](const QString& texto) {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || !isVisible()) return;
    j->ExibirAguardando(texto);
  };
  // Captures nothing of the screen, so a copy can still run after the screen is destroyed. It does
  // not test visibility either: an overlay opened earlier must close even if the screen was left
  // meanwhile.
  FecharCarregando = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharAguardando();
  };
  ExibirCarregandoLista = [this](const QString& texto, QWidget* sobre) {
    auto* j = kv::shell::TFrmBackGround::Instance();
    if (!j || !isVisible()) return;
    j->ExibirCarregandoLista(texto, sobre);
  };
  FecharCarregandoLista = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
  };
}

void TFrmGerencial::SetParams(const kv::shell::Json&) {
  using kv::shell::TFrmBackGround;
  if (auto* j = TFrmBackGround::Instance())
    j->AtualizaMenuClicado(&TFrmBackGround::svgGerencial, &TFrmBackGround::svgGerencialClicado, &TFrmBackGround::txtGerencial);
  // Each opening (the menu entry tapped again included) starts on the statistics, nothing laid over them.
  SelecionarAba(rcBtnEstatistica);
  lySelecao->hide();
  lyDocList->hide();
}

void TFrmGerencial::FrameEnter() {
  // Removes the cards of the previous reading at once, so they are not seen as current while the
  // new sums run.
  LimparCards();
  // A refresh without FrameExit finds the panel still there and keeps the operator's filter; after
  // FrameExit a new one is created.
  if (!FFiltro) {
    FFiltro = new TFrmFiltroGerencial(this, ctx_, [this] { return ctx_.Agora().date(); });
    // When the user is limited to his own sales the seller combo is locked. This is decided once,
    // as the panel is created, while Consulta asks again for each query.
    const bool parcial = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
    FFiltro->cbbVendedor->setEnabled(!parcial);
  }
  if (ExibirCarregando) ExibirCarregando(QStringLiteral("Carregando gerencial..."));
  // A refresh over the reports brings the statistics back; the reports (of the same filter) stay.
  SelecionarAba(rcBtnEstatistica);
  // The overlay closes through a copy: the screen may be gone when the figures come back.
  ListarEstatisticas([fechar = FecharCarregando] {
    if (fechar) fechar();
  });
}

void TFrmGerencial::FrameExit() {
  ++FVersaoEstatisticas;  // a run still reading is dropped
  DescartarDocumentos();
  lySelecao->hide();
  // Runs after the documents are gone, which is harmless for page 0: only page 1 starts a build.
  tcPrincipalChange(0);
  if (FFiltro) {
    // Deletion waits for the event loop, as the panel may still be handling an event. Clearing the
    // pointer now is what tells a pending MontarDocumento that the screen was left.
    FFiltro->deleteLater();
    FFiltro = nullptr;
  }
  TFrmPai::FocarControle(nullptr);
}

// Takes a copy of the session, the seller limit and the filter on the main thread, so the worker
// has no need to read a control. With no panel the filter keeps its default values.
TConsultaGerencial TFrmGerencial::Consulta() const {
  TConsultaGerencial c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.UsuarioIdpk = ctx_.Sessao.UsuarioIdpk;
  c.SomenteDoVendedor = amb_.SomenteDoVendedor && amb_.SomenteDoVendedor();
  if (FFiltro) c.Filtro = FFiltro->Filtro();
  return c;
}

// Reads the figures on a worker and shows them in two steps, figures then cards. The callback is
// also called when there is no filter panel or when the screen has been destroyed, because callers
// use it to close their wait overlay.
void TFrmGerencial::ListarEstatisticas(std::function<void()> concluido) {
  if (!FFiltro) {
    if (concluido) concluido();
    return;
  }
  const TConsultaGerencial c = Consulta();
  txtDataEstatistica->setText(c.Filtro.De.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" até ") +
                              c.Filtro.Ate.toString(QStringLiteral("dd/MM/yyyy")));
  btnFiltro->setText(QStringLiteral("Filtrando"));
  // Marks this run as the latest. If run 1 is still reading when a new filter starts run 2, run 1
  // comes back to find 1 != 2 and its result is ignored.
  const int versao = ++FVersaoEstatisticas;
  // Counts the runs in flight, overtaken ones included; each is taken off again in the delayed
  // step below if the screen still exists.
  ++FCalculando;
  // The worker gets the context's address and not the screen, so it can finish after the screen is
  // destroyed; the context has to outlive it.
  sale::ContextoVenda* ctx = &ctx_;
  auto lido = std::make_shared<TEstatisticasGerencial>();
  auto erro = std::make_shared<std::exception_ptr>();
  QPointer<TFrmGerencial> self(this);
  // The sums run on a worker (the day summaries they keep take the write transaction there, which
  // the database's gate shares with the main thread); the figures and cards come back here.
  kv::core::TMyThread::Anonymous(
      [ctx, c, lido, erro] {
        // An exception must not leave the worker, so it is stored and reported on the main thread,
        // where the toast belongs.
        try {
          *lido = CalcularEstatisticas(*ctx, c);
        } catch (...) {
          *erro = std::current_exception();
        }
      },
      [self, versao, lido, erro, concluido] {
        // The pointer turns null when the screen is destroyed; the overlay still has to close.
        if (!self) {
          if (concluido) concluido();
          return;
        }
        const bool atual = versao == self->FVersaoEstatisticas;
        if (atual) {
          // After a failure the figures are reset to an empty result, so that sums left half
          // filled are not displayed as real ones.
          if (*erro) {
            *lido = TEstatisticasGerencial();
            // Throwing the stored exception again is the way to reach its message for the log.
            try {
              std::rethrow_exception(*erro);
            } catch (const std::exception& ex) {
              self->ctx_.Aviso(QStringLiteral("Não foi possível calcular as estatísticas."), "erro", 5);
              self->ctx_.Registrar(ex, "ListarEstatisticas", kUnidadeFrmGerencial);
            }
          }
          self->MostrarEstatisticas(*lido);
        }
        // The figures first; the cards 50 ms later, then the wait overlay closes.
        QTimer::singleShot(50, qApp, [self, versao, lido, concluido] {
          if (self) {
            --self->FCalculando;
            // Compared a second time because another run may have started during the 50 ms; its
            // cards must not be mixed with these.
            if (versao == self->FVersaoEstatisticas) self->MontarCards(*lido);
          }
          if (concluido) concluido();
        });
      });
}

// Prepares two rows, the normal and the cancelled one, of which AjustaCard leaves one visible. The
// starting height of 60 is two rows of 25 plus the 5 px margins above and below.
TFrmCardEstatisticaFormaPgto::TFrmCardEstatisticaFormaPgto(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("rctBackground"));
  setStyleSheet(QStringLiteral("#rctBackground{background:#FFFFFF;border:1px solid #E6E6E6;border-radius:6px;}"
                               "#rctBackground QLabel{font-size:21px;}"));
  setFixedSize(420, 60);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(5, 5, 5, 5);
  v->setSpacing(0);
  // The three pointers are passed by reference, so one helper creates the widgets and stores them
  // in the card's fields for either row.
  const auto linha = [&](QWidget*& ly, QLabel*& nome, QLabel*& valor, const QString& texto, const char* estiloValor) {
    ly = new QWidget(this);
    ly->setFixedHeight(25);
    auto* h = new QHBoxLayout(ly);
    h->setContentsMargins(0, 0, 0, 0);
    nome = new QLabel(texto, ly);
    valor = new QLabel(ly);
    valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valor->setStyleSheet(QString::fromLatin1(estiloValor));
    // In the card's 420 a long form name gives way: the value is always read whole.
    nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(nome, 1);
    h->addWidget(valor);
    v->addWidget(ly);
  };
  linha(LyFormaPgto, TxtFormaPgto, TxtValorFormaPgto, QString(), "font-weight:bold;");
  linha(LyFormaPgtoCanc, TxtFormaPgtoCanc, TxtValorFormaPgtoCanc, QStringLiteral("Cancelada:"),
        "color:#DC2626;font-weight:bold;");
}

// Call it after the value text is set, since the row to keep is chosen by which value is not
// empty; the normal one wins if both are filled. The card shrinks to 25 + 10 = 35. With both empty
// nothing changes.
void TFrmCardEstatisticaFormaPgto::AjustaCard() {
  if (!TxtValorFormaPgto->text().isEmpty()) {
    LyFormaPgto->show();
    LyFormaPgtoCanc->hide();
    setFixedHeight(LyFormaPgto->height() + 10);
  } else if (!TxtValorFormaPgtoCanc->text().isEmpty()) {
    LyFormaPgto->hide();
    LyFormaPgtoCanc->show();
    setFixedHeight(LyFormaPgtoCanc->height() + 10);
  }
}

void TFrmGerencial::MostrarEstatisticas(const TEstatisticasGerencial& e) {
  txtValorVendaBruta->setText(Moeda(e.VendidoCentavos));
  txtValorCancelamentos->setText(Moeda(e.CanceladoCentavos));
  txtQtdeVendas->setText(QString::number(e.QtdeVendas));
  txtQtdeVendasCanc->setText(QString::number(e.QtdeCanceladas));
  txtValorTicketMedio->setText(Moeda(e.TicketMedioCentavos));
}

void TFrmGerencial::LimparCards() {
  // Stops at one item, the stretch at the end, which later insertions count on.
  while (FFormas->count() > 1) {
    QLayoutItem* it = FFormas->takeAt(0);
    // Taking an item from the layout does not remove its widget, so it is hidden at once and
    // deleted later; otherwise it would stay painted at its old place until the event loop ran.
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
}

// Rebuilds the whole list: one card for each payment form, then, if there are cancelled forms, a
// red title and their cards. Clearing first keeps a repeated run from doubling the cards.
void TFrmGerencial::MontarCards(const TEstatisticasGerencial& e) {
  LimparCards();
  QWidget* lista = FFormas->parentWidget();
  const auto card = [&](const TFormaGerencial& f, bool cancelada) {
    auto* c = new TFrmCardEstatisticaFormaPgto(lista);
    // A cancelled card reads its form's name alone, under the red "Canceladas" title.
    (cancelada ? c->TxtFormaPgtoCanc : c->TxtFormaPgto)->setText(f.Descricao);
    (cancelada ? c->TxtValorFormaPgtoCanc : c->TxtValorFormaPgto)->setText(Moeda(f.Centavos));
    // Needs the texts set just above, because it picks the visible row from them.
    c->AjustaCard();
    (cancelada ? c->TxtFormaPgtoCanc : c->TxtFormaPgto)->setProperty("forma", f.Descricao);
    // Keeps the form name and the amount, joined by "|", as the text that CardsFormas returns for
    // this card.
    c->setProperty("linha", f.Descricao + QStringLiteral("|") + Moeda(f.Centavos));
    // The last position belongs to the stretch: with two cards there are three items, so the new
    // card goes in at index 2 and pushes the stretch to 3.
    FFormas->insertWidget(FFormas->count() - 1, c, 0, Qt::AlignLeft);
  };
  for (const auto& f : e.Formas) card(f, false);
  if (!e.FormasCanceladas.empty()) {
    auto* t = new QLabel(QStringLiteral("Canceladas"), lista);
    t->setObjectName(QStringLiteral("txtTituloCanceladas"));
    t->setStyleSheet(QStringLiteral("color:#DC2626;font-weight:bold;font-size:12pt;"));
    t->setProperty("linha", QStringLiteral("Canceladas"));
    FFormas->insertWidget(FFormas->count() - 1, t);
    for (const auto& f : e.FormasCanceladas) card(f, true);
  }
}

QStringList TFrmGerencial::Valores() const {
  return {txtValorVendaBruta->text(), txtValorCancelamentos->text(), txtQtdeVendas->text(),
          txtQtdeVendasCanc->text(), txtValorTicketMedio->text(), txtDataEstatistica->text()};
}

// Lists the cards from top to bottom, the "Canceladas" title included; the stretch has no widget
// and is passed over.
QStringList TFrmGerencial::CardsFormas() const {
  QStringList r;
  for (int i = 0; i < FFormas->count(); ++i)
    if (QWidget* w = FFormas->itemAt(i)->widget()) r << w->property("linha").toString();
  return r;
}

// ---------------------------------------------------------------------------------------------
// Sales reports
// ---------------------------------------------------------------------------------------------

int TFrmGerencial::AbaAtiva() const { return tcPrincipal->currentIndex(); }

bool TFrmGerencial::eventFilter(QObject* o, QEvent* e) {
  if ((o == rcBtnEstatistica || o == rcBtnRelVendas) && (e->type() == QEvent::Enter || e->type() == QEvent::Leave)) {
    // True when the button under the pointer belongs to the page shown. For the statistics button
    // on page 0 both sides are false, and so equal; on page 1 they differ.
    const bool selecionada = (o == rcBtnRelVendas) == (AbaAtiva() == 1);
    QLabel* texto = o == rcBtnEstatistica ? txtBtnEstatistica : txtBtnRelVendas;
    // Leaving the selected tab keeps it blue; leaving the other one turns it black again.
    texto->setStyleSheet(kTextoAba.arg(e->type() == QEvent::Enter || selecionada ? kCorAbaDestaque : kCorAbaTexto));
  }
  return TFrmPai::eventFilter(o, e);
}

void TFrmGerencial::SelecionarAba(QPushButton* aba) { tcPrincipalChange(aba == rcBtnRelVendas ? 1 : 0); }

// Every tab change goes through here, so page, underline and text colour stay in step. On page 1
// it also starts the building of the reports if there are none yet.
void TFrmGerencial::tcPrincipalChange(int aba) {
  tcPrincipal->setCurrentIndex(aba);
  rcBtnEstatistica->setStyleSheet(aba == 0 ? kAbaAtiva : kAbaInativa);
  rcBtnRelVendas->setStyleSheet(aba == 1 ? kAbaAtiva : kAbaInativa);
  txtBtnEstatistica->setStyleSheet(kTextoAba.arg(aba == 0 ? kCorAbaDestaque : kCorAbaTexto));
  txtBtnRelVendas->setStyleSheet(kTextoAba.arg(aba == 1 ? kCorAbaDestaque : kCorAbaTexto));
  // Existing documents are reused, and montando_ keeps a second visit during the wait from
  // scheduling another build.
  if (aba != 1 || !Documentos_.empty() || montando_) return;
  try {
    montando_ = true;
    if (ExibirCarregandoLista) ExibirCarregandoLista(QStringLiteral("Carregando relatórios de vendas para impressão..."), rcRelatorioVendas);
    txtCarregando->show();
    rcShare->setEnabled(false);
    QPointer<TFrmGerencial> eu(this);
    // The build runs on the main thread and blocks it, so it is put off for a moment to let the
    // overlay and the loading text be painted first.
    QTimer::singleShot(EsperaMontagemMs, this, [eu] {
      if (eu) eu->MontarDocumento();
    });
  } catch (const std::exception& e) {
    // Without this reset the test above would refuse every later attempt.
    montando_ = false;
    ctx_.Aviso(QString::fromStdString(core::MensagemOperador(e)), "erro", 8);
    ctx_.Registrar(e, "TcPrincipalChange/MotagemDocumentos", kUnidadeFrmGerencial);
  }
}

void TFrmGerencial::MontarDocumento() {
  // Cleared before anything can return early, so the tab can start another build later.
  montando_ = false;
  // Comes before the panel test, so leaving the screen during the wait does not leave the overlay
  // up.
  if (FecharCarregandoLista) FecharCarregandoLista();
  if (!FFiltro) return;  // left the screen meanwhile
  DescartarDocumentos();
  const TConsultaGerencial c = Consulta();
  printing::TContextoImpressao base = amb_.ContextoImpressao ? amb_.ContextoImpressao() : printing::ContextoImpressaoAtual();
  // Whichever base was taken, the reports read the data and the time of this screen's context; the
  // operator is replaced only when the session has a name, and otherwise stays as the base gave
  // it.
  base.Leitura = ctx_.Leitura;
  base.Agora = ctx_.Agora();
  if (!ctx_.Sessao.UsuarioNome.isEmpty()) base.Operador = ctx_.Sessao.UsuarioNome.toStdString();
  Documentos_ = MontarRelatoriosGerencial(ContextoRelatorios(base, c), c, [this](const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "MontarDocumento", kUnidadeFrmGerencial);
  });
  ExibirDocumentos();
  txtCarregando->hide();
  rcShare->setEnabled(true);
}

// Returns the preview to its state before the first build: no page, no title, loading text shown,
// printing disabled. An index of -1 means that no document is displayed.
void TFrmGerencial::DescartarDocumentos() {
  if (pagina_) {
    // The page goes before the documents are cleared, since it was built from the frame of one of
    // them.
    lyFrameLayout->removeWidget(pagina_);
    pagina_->hide();
    pagina_->deleteLater();
    pagina_ = nullptr;
  }
  Documentos_.clear();
  DocIndex_ = -1;
  txtDocumentoNome->clear();
  txtCarregando->show();
  rcShare->setEnabled(false);
  lyDocList->hide();
}

// Shows the document at the given index. A negative index means the first one, an index past the
// end is ignored, and asking for the document already shown does nothing.
void TFrmGerencial::ExibirDocumentos(int indice) {
  try {
    // The test for 0 or more matters: after a discard DocIndex_ is -1, and a request with -1 would
    // otherwise count as already shown.
    if (indice >= 0 && indice == DocIndex_) return;
    if (Documentos_.empty()) return;
    if (indice < 0) indice = 0;
    if (indice >= static_cast<int>(Documentos_.size())) return;
    const auto& d = Documentos_[static_cast<size_t>(indice)];
    if (pagina_) {
      lyFrameLayout->removeWidget(pagina_);
      pagina_->hide();
      pagina_->deleteLater();
    }
    pagina_ = new printing::TPaginaWidget(lyFrame, d->Frame, kEscalaDocumento);
    lyFrameLayout->addWidget(pagina_);
    // The holder takes the page's exact size, so the scroll area moves over the page instead of
    // stretching it.
    lyFrame->setFixedSize(pagina_->size());
    txtDocumentoNome->setText(QString::fromStdString(d->Text));
    DocIndex_ = indice;
    // The arrows and the title appear from three documents on; with two they stay hidden.
    lyDocList->setVisible(Documentos_.size() > 2);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível exibir a impressão\r\n") + QString::fromStdString(core::MensagemOperador(e)),
               "erro", 5);
    ctx_.Registrar(e, "ExibirDocumentos", kUnidadeFrmGerencial);
  }
}

void TFrmGerencial::btnCompletoClick() {
  // The second document sits at index 1; when just one was built the button does nothing.
  if (Documentos_.size() > 1) ExibirDocumentos(1);
}

void TFrmGerencial::imgFatAntClick() {
  // Stops at the first document. Without the test, index -1 would reach ExibirDocumentos, which
  // takes it as the first and would draw the same page again.
  if (DocIndex_ - 1 >= 0) ExibirDocumentos(DocIndex_ - 1);
}

void TFrmGerencial::imgFatProxClick() {
  if (DocIndex_ + 1 < static_cast<int>(Documentos_.size())) ExibirDocumentos(DocIndex_ + 1);
}

bool TFrmGerencial::Guarda(QWidget* controle) {
  // Against double taps: a second tap within 100 ms does nothing.
  return kv::shell::ComponentClick(controle, 100);
}

void TFrmGerencial::btnImprimirTap() {
  // Refused while a print runs (the share area is disabled for its length): a second tap during a long
  // print otherwise queued every ticked document again, printing each of them twice.
  if (!Guarda(btnImprimir) || imprimindo_ || !rcShare->isEnabled() || Documentos_.empty()) return;
  // Set before the call because ExibirSelecaoDocumentos reads it to decide whether a single
  // document may go straight to the printer.
  Tipo = QStringLiteral("Impressão");
  ExibirSelecaoDocumentos();
}

void TFrmGerencial::ExibirSelecaoDocumentos() {
  if (lySelecao->isVisible()) return;
  // One document leaves nothing to choose, so the overlay is skipped and the document is marked
  // here, as the operator would have ticked it there.
  if (Documentos_.size() == 1) {
    if (Tipo != QStringLiteral("Impressão")) return;
    Documentos_[0]->UseDocumento = true;
    imprimirWindows();
    return;
  }
  lySelecao->Preencher(Documentos_);
  lySelecao->Exibir();
}

void TFrmGerencial::layTemplateClick(int indice) { lySelecao->Alternar(indice); }

void TFrmGerencial::btnConfirmarImpressaoClick() {
  if (!Guarda(lySelecao->BotaoConfirmar()) || imprimindo_) return;
  // Tested before the overlay is hidden, so it stays open for the operator to tick something.
  if (!lySelecao->AlgumMarcado()) {
    ctx_.Aviso(QStringLiteral("Desculpe, nenhum documento foi selecionado."), "aviso", 6);
    return;
  }
  lySelecao->hide();
  if (auto* w = kv::shell::TFrmBackGround::Instance()) w->ExibirAguardando(QStringLiteral("Imprimindo..."));
  // The share area stays disabled until the print ends, so no second "Imprimir" starts the same
  // documents printing twice.
  imprimindo_ = true;
  rcShare->setEnabled(false);
  QPointer<TFrmGerencial> eu(this);
  // The pause lets the "Imprimindo..." overlay appear before printing begins.
  QTimer::singleShot(EsperaConfirmarMs, this, [eu] {
    if (eu) eu->imprimirWindows();
  });
}

void TFrmGerencial::btnVoltarImpressaoClick() { lySelecao->hide(); }

// Reached from the confirmed selection and directly for a single document, so it sets the running
// flag and disables the share area itself instead of counting on the caller.
void TFrmGerencial::imprimirWindows() {
  // Can happen when the screen is left during the wait after confirming, as FrameExit discards the
  // documents. The flag and the overlay set by the confirmation are undone here.
  if (Documentos_.empty()) {
    imprimindo_ = false;
    if (auto* w = kv::shell::TFrmBackGround::Instance()) w->FecharAguardando();
    return;
  }
  imprimindo_ = true;
  rcShare->setEnabled(false);  // until the print ends: a second print would print every document twice
  QPointer<TFrmGerencial> eu(this);
  // A copy, so the hook added below belongs to this print and the screen's own options stay as
  // they were.
  printing::TOpcoesImpressao op = OpcoesImpressao;
  // Each document is shown while it is prepared; the loop reports success or the failure itself.
  op.aoImprimir = [eu](const std::shared_ptr<printing::TDocumento>& d) {
    if (!eu) return;
    // The document is found by identity, not by position. If the list was discarded meanwhile
    // nothing matches and the preview is left alone.
    for (size_t i = 0; i < eu->Documentos_.size(); ++i)
      if (eu->Documentos_[i] == d) eu->ExibirDocumentos(static_cast<int>(i));
  };
  printing::ImprimirDocumentos(Documentos_, [eu](const printing::TResultadoImpressao&) {
    // Closed before the screen is tested, since the overlay belongs to the main window and has to
    // go even if this screen no longer exists.
    if (auto* w = kv::shell::TFrmBackGround::Instance()) w->FecharAguardando();
    if (!eu) return;
    eu->imprimindo_ = false;
    // Leaving the screen during the print empties the list, and then the area stays disabled until
    // reports are built again.
    eu->rcShare->setEnabled(!eu->Documentos_.empty());
  }, op);
}

void TFrmGerencial::FrameKeyUp(int& key, int) {
  // Escape is used up, by setting the key to 0, just when it hides the selection; otherwise the
  // caller gets it back unchanged.
  if (key == Qt::Key_Escape && lySelecao->isVisible()) {
    key = 0;
    btnVoltarImpressaoClick();
    return;
  }
  // The hardware back key, with the on-screen keyboard hidden, is consumed: it hides the selection
  // and closes an open filter panel (the panel takes it first when no field has the focus).
  if (key != Qt::Key_Back || KeyboardVisible) return;
  key = 0;
  if (lySelecao->isVisible()) btnVoltarImpressaoClick();
  // Closes the panel only if the one open over this screen is its own.
  if (FFiltro && kv::shell::TFrmFiltroPai::AbertoSobre(this) == FFiltro) FFiltro->Close();
}

void TFrmGerencial::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  // The overlay lies on top of the screen and is placed by hand, so it has to follow a new size
  // while it is shown.
  if (lySelecao->isVisible()) lySelecao->Posicionar();
}

}  // namespace kv::backoffice
