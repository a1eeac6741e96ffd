#include "backoffice/screens/frm_contas_receber.h"

#include "shell/screens/icons.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QUrl>
#include <QScrollArea>
#include <algorithm>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFontMetrics>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "backoffice/screens/celulas_tag.h"
#include "cash/screens/widgets_caixa.h"
#include "core/tag_manipulador.h"
#include "core/formato_br.h"
#include "sale/classe_caixa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {


// Column widths shared by the header and the rows, measured on labels as the screen's style draws
// them: a column holds its caption's word (in the header's weight) and its widest value. The
// customer and the description share what is left, so that a row fits the list at 1024 px with
// the side menu open.
constexpr int kSel = 30, kLink = 32;
// The worker's wait between reading a page and making its cards.

int LarguraTexto(QWidget* w, const QString& texto, bool cabecalho = false) {
  QLabel prova(w);
  if (cabecalho) prova.setStyleSheet(QStringLiteral("font-weight: 600;"));
  prova.ensurePolished();
  return prova.fontMetrics().horizontalAdvance(texto);
}

// The status tag: its longest word whole, in its own 9-point bold.
QFont FonteTag(const QWidget* w) {
  QFont f = w->font();
  f.setPointSize(9);
  f.setBold(true);
  return f;
}
// Measured on a tag as the screen's style draws it.
// Fault mended (text cut): 69 px cuts "CANCELADA" in 9-point bold, so the tag is as wide as that word.
int LarguraTag(QWidget* w) {
  QLabel prova(w);
  prova.setFont(FonteTag(w));
  prova.setStyleSheet(QStringLiteral("border-radius: 4px;"));
  prova.ensurePolished();
  return prova.fontMetrics().horizontalAdvance(QStringLiteral("CANCELADA")) + 14;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filter panel
// ---------------------------------------------------------------------------------------------

TFrmFiltroContaReceber::TFrmFiltroContaReceber(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroContaReceber")), FHoje(std::move(hoje)) {
  cbbStatus = new QComboBox(this);
  cbbStatus->addItems(StatusFiltroContaReceber());
  AdicionarCampo(QStringLiteral("Status"), cbbStatus);
  cbbConta = new QComboBox(this);
  cbbConta->addItem(QStringLiteral("Todos"));
  try {
    for (const auto& [idpk, descricao] : ContasFinanceirasEmpresa(ctx, ctx.Sessao.EmpresaAbertaIdpk))
      cbbConta->addItem(descricao, idpk);
  } catch (const std::exception& e) {
    ctx.Registrar(e, "TFrmFiltroContaReceber", "frame.filtro.conta.receber");
  }
  AdicionarCampo(QStringLiteral("Conta"), cbbConta);
  // Cancelled: the account combo as it stood, "Todos" as well as none (a gone account's, or after
  // "Limpar"); the values keep no account for either.
  RestaurarIndiceAoCancelar(cbbConta);
  // A switch, then its date row (from, "Até:", to), enabled only while the switch is on.
  const auto linha = [&](const QString& rotulo, QCheckBox*& sw, QDateEdit*& de, QDateEdit*& ate, const char* nome) {
    auto* w = new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    sw = new QCheckBox(rotulo, w);
    sw->setMinimumHeight(44);
    auto* ly = new QWidget(w);
    ly->setObjectName(QString::fromLatin1(nome));
    auto* hl = new QHBoxLayout(ly);
    hl->setContentsMargins(0, 0, 0, 0);
    de = new QDateEdit(ly);
    ate = new QDateEdit(ly);
    for (auto* d : {de, ate}) {
      d->setCalendarPopup(true);
      d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
      d->setMinimumHeight(44);
    }
    ly->setEnabled(false);
    h->addWidget(sw);
    hl->addWidget(de, 1);
    hl->addWidget(new QLabel(QStringLiteral("Até:"), ly));
    hl->addWidget(ate, 1);
    h->addWidget(ly, 1);
    connect(sw, &QCheckBox::toggled, ly, &QWidget::setEnabled);
    AdicionarLinha(w);
  };
  linha(QStringLiteral("Emissão:"), SwFiltraDataEmissao, DeDataEmissao, AteDataEmissao, "LyDataEmissao");
  linha(QStringLiteral("Vencimento:"), SwFiltraVencimento, DeDataVencimento, AteDataVencimento, "LyDataVencimento");
  linha(QStringLiteral("Recebimento:"), SwFiltraRecebimento, DeDataRecebimento, AteDataRecebimento, "LyDataRecebimento");
  Painel()->resize(Painel()->width(), 420);
  Carregar();
}

JsonValores TFrmFiltroContaReceber::LerControles() const {
  TFiltroContaReceberValores f;
  f.Status = std::max(0, cbbStatus->currentIndex());
  if (cbbConta->currentIndex() > 0) {
    f.ContaIdpk = cbbConta->currentData().toString();
    f.ContaNome = cbbConta->currentText();
  }
  f.FiltraEmissao = SwFiltraDataEmissao->isChecked();
  f.FiltraVencimento = SwFiltraVencimento->isChecked();
  f.FiltraRecebimento = SwFiltraRecebimento->isChecked();
  f.DeEmissao = DeDataEmissao->date();
  f.AteEmissao = AteDataEmissao->date();
  f.DeVencimento = DeDataVencimento->date();
  f.AteVencimento = AteDataVencimento->date();
  f.DeRecebimento = DeDataRecebimento->date();
  f.AteRecebimento = AteDataRecebimento->date();
  return f.ComoJson();
}

void TFrmFiltroContaReceber::Mostrar(const JsonValores& v) {
  const auto f = TFiltroContaReceberValores::DeJson(v, FHoje());
  cbbStatus->setCurrentIndex(f.Status);
  cbbConta->setCurrentIndex(f.ContaIdpk.isEmpty() ? -1 : cbbConta->findData(f.ContaIdpk));
  SwFiltraDataEmissao->setChecked(f.FiltraEmissao);
  SwFiltraVencimento->setChecked(f.FiltraVencimento);
  SwFiltraRecebimento->setChecked(f.FiltraRecebimento);
  DeDataEmissao->setDate(f.DeEmissao);
  AteDataEmissao->setDate(f.AteEmissao);
  DeDataVencimento->setDate(f.DeVencimento);
  AteDataVencimento->setDate(f.AteVencimento);
  DeDataRecebimento->setDate(f.DeRecebimento);
  AteDataRecebimento->setDate(f.AteRecebimento);
}

JsonValores TFrmFiltroContaReceber::Padrao() const { return TFiltroContaReceberValores::DeJson(JsonValores::object(), FHoje()).ComoJson(); }

// "Limpar" clears the status, the account and the periods; the date switches keep their state.
JsonValores TFrmFiltroContaReceber::Limpos() const {
  JsonValores v = Padrao();
  v["emissao"] = SwFiltraDataEmissao->isChecked();
  v["vencimento"] = SwFiltraVencimento->isChecked();
  v["recebimento"] = SwFiltraRecebimento->isChecked();
  return v;
}

// Closed as cancelled with nothing remembered (after "Limpar"): "Aberta", no account, each period the
// last month; the switches as they are. The list keeps the cleared filter until the next "Aplicar".
void TFrmFiltroContaReceber::MostrarSemLembranca() {
  cbbStatus->setCurrentIndex(1);
  cbbConta->setCurrentIndex(-1);
  for (QDateEdit* de : {DeDataEmissao, DeDataVencimento, DeDataRecebimento}) de->setDate(FHoje().addMonths(-1));
  for (QDateEdit* ate : {AteDataEmissao, AteDataVencimento, AteDataRecebimento}) ate->setDate(FHoje());
}

void TFrmFiltroContaReceber::Open(const QByteArray& paramsJson) {
  Tipo = TipoDosParametros(paramsJson, Tipo);
  TFrmFiltroValores::Open(paramsJson);
}

// A cancel puts back the status, the account and the six dates; the date switches stay as the operator
// left them.
void TFrmFiltroContaReceber::Close() {
  const bool emissao = SwFiltraDataEmissao->isChecked(), vencimento = SwFiltraVencimento->isChecked(),
             recebimento = SwFiltraRecebimento->isChecked();
  TFrmFiltroValores::Close();
  if (!FiltroCancelado) return;
  SwFiltraDataEmissao->setChecked(emissao);
  SwFiltraVencimento->setChecked(vencimento);
  SwFiltraRecebimento->setChecked(recebimento);
}

void TFrmFiltroContaReceber::LoadFilterFilePath() {
  TFrmFiltroValores::LoadFilterFilePath();
  const TFiltroContaReceberValores salvo = TFiltroContaReceberValores::DeJson(CarregarValoresFiltro(filtroFilePath), FHoje());
  if (salvo.ContaIdpk.isEmpty() || cbbConta->currentIndex() >= 0) return;
  // A saved account that is gone stays in force, with its chip, until the next "Aplicar".
  TFiltroContaReceberValores f = Filtro();
  f.ContaIdpk = salvo.ContaIdpk;
  f.ContaNome = salvo.ContaNome;
  DefinirValores(f.ComoJson());
}

// Only the status and the account are kept across runs; the dates start from today.
std::string TFrmFiltroContaReceber::WhereSalvo(const JsonValores& v) const {
  return TextoWhereContaReceber(TFiltroContaReceberValores::DeJson(v, FHoje()), FHoje());
}

JsonValores TFrmFiltroContaReceber::Salvaveis(const JsonValores& v) const {
  JsonValores r = JsonValores::object();
  if (v.contains("cbbStatus")) r["cbbStatus"] = v["cbbStatus"];
  if (v.contains("cbbConta")) r["cbbConta"] = v["cbbConta"];
  // The status and account conditions as text, each on its own; kept for reading, never run.
  const TFiltroContaReceberValores f = TFiltroContaReceberValores::DeJson(v, FHoje());
  r["sql_status"] = TextoSqlStatus(f, FHoje());
  r["sql_conta"] = TextoSqlConta(f);
  return r;
}

TFiltroContaReceberValores TFrmFiltroContaReceber::Filtro() const {
  return TFiltroContaReceberValores::DeJson(Valores(), FHoje());
}

// ---------------------------------------------------------------------------------------------
// List
// ---------------------------------------------------------------------------------------------

TFrmContasReceber::TFrmContasReceber(TAmbienteContasReceber amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Contas a receber"), QStringLiteral("Buscar pelo nome do cliente e descrição..."),
                     QStringLiteral("nenhuma conta foi encontrada"), "frame.conta.receber", "Listando contas a receber..."},
                    parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmContasReceber"));
  // The boxes are counted before the overlay shows; a page that cannot be read keeps the cards shown
  // and is only logged.
  FConfig.TotaisAntesDoCarregando = true;
  FConfig.AvisoFalhaPagina = false;
  // The header block 78 px high with its 25 px chip row, 48 without it.
  FConfig.CabecalhoFixo = true;
  // The "Status" title 23 from the right while the list overflows its box, 4 while it does not.
  FConfig.MargemCabecalhoComBarra = 23;
  FConfig.MargemCabecalhoSemBarra = 4;
  if (!amb_.Hoje) amb_.Hoje = [this] { return ctx_.Agora().date(); };
  // Marks and the receipt beside the search.
  txtContasSelecionadas = new QLabel(this);
  txtContasSelecionadas->hide();
  svgDesmarcarContasSelecionadas = cash::BotaoIcone(QStringLiteral("bo-excluir"), QColor("#F5222E"),
                                                    QStringLiteral("Desmarcar todos contas selecionadas"), 44, this);
  btnVerContasSelecionadas = cash::Botao(QStringLiteral("Ver apenas as contas selecionadas"), "btnSecundario", this);
  btnVerContasSelecionadas->setFixedWidth(265);
  // The longer caption fills its 265 px: the buttons' usual side padding would cut it.
  btnVerContasSelecionadas->setProperty("compacto", true);
  btnReceber = cash::Botao(QStringLiteral("Receber conta(s)"), "btnPrimario", this);
  // The row sits under the list and shows only with marks: above it, its first showing moved every
  // card under the finger, and the next tap marked another receivable.
  linhaMarcas = new QWidget(this);
  linhaMarcas->setObjectName(QStringLiteral("lyContasSelecionadas"));
  linhaMarcas->setFixedHeight(52);
  linhaMarcas->hide();
  auto* marcas = new QHBoxLayout(linhaMarcas);
  marcas->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : std::initializer_list<QWidget*>{txtContasSelecionadas, svgDesmarcarContasSelecionadas,
                                                     btnVerContasSelecionadas, btnReceber})
    marcas->addWidget(w);
  marcas->addStretch();
  ColunaLista()->addWidget(linhaMarcas);
  btnVerContasSelecionadas->hide();
  btnReceber->hide();
  connect(btnReceber, &QPushButton::clicked, this, [this] { btnReceberTap(); });
  connect(btnVerContasSelecionadas, &QPushButton::clicked, this, [this] {
    if (!kv::shell::ComponentClick(btnVerContasSelecionadas, 100)) return;
    DefinirVerContasSelecionadas(!FVerContasSelecionadas);
    tmBuscar->start();
  });
  connect(svgDesmarcarContasSelecionadas, &QPushButton::clicked, this, [this] {
    if (!kv::shell::ComponentClick(svgDesmarcarContasSelecionadas, 100)) return;
    try {
      LimparContasReceberSelecionadas(ctx_);
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "ExecInTransaction", "UDataModule");
    }
    // Left on, the selected-only mode would list no row, with its button hidden (no mark is left).
    DefinirVerContasSelecionadas(false);
    IniciarListagem(true, true, false, false);
  });

  // The five totals boxes.
  auto* totais = new QHBoxLayout();
  const char* cores[5] = {"#F5222E", "#A8071A", "#FF9E00", "#52C41A", "#1D39C4"};
  const char* palavras[5] = {"vencidas", "vencem_hoje", "abertas", "recebidas", "todas"};
  const char* nomes[5] = {"rcTotalizadorVencida", "rcTotalizadorVenceHoje", "rcTotalizadorAberta", "rcTotalizadorQuitada",
                          "rcTotalizadorTotal"};
  // Shown until the first totals run replaces them.
  const char* legendas[5] = {"Vencidos", "Vencem hoje", "A vencer", "Recebidas", "Total do período"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(nomes[i]));
    b->setFixedSize(140, 65);
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E5E7EB; border-top: 4px solid %1; "
                                    "border-radius: 6px; text-align: left; padding: 6px; "
                                    // 48 inside its borders and padding: 65 in all (the program's buttons stop at 44).
                                    "min-height: 48px; max-height: 48px; }"
                                    "QPushButton[ativo=\"true\"] { background: #F0F2F4; }")
                         .arg(cores[i]));
    // The caption on top, the amount under it in 18 points in the box's colour.
    auto* col = new QVBoxLayout(b);
    col->setContentsMargins(8, 6, 6, 4);
    col->setSpacing(0);
    auto* legenda = new QLabel(b);
    legenda->setObjectName(QStringLiteral("txtLegenda"));
    legenda->setStyleSheet(QStringLiteral("background: transparent; color: #374151; font-weight: 600;"));
    auto* valor = new QLabel(b);
    valor->setObjectName(QStringLiteral("txtValor"));
    valor->setStyleSheet(QStringLiteral("background: transparent; color: %1; font-size: 18pt; font-weight: 600;").arg(cores[i]));
    for (QLabel* l : {legenda, valor}) {
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      col->addWidget(l);
    }
    col->addStretch();
    const QString palavra = QString::fromLatin1(palavras[i]);
    connect(b, &QPushButton::clicked, this, [this, b, palavra] {
      if (kv::shell::ComponentClick(b, 100)) FiltrarSituacao(palavra);
    });
    legenda->setText(QString::fromUtf8(legendas[i]));
    FTotalizadores[i] = b;
    totais->addWidget(b);
  }
  totais->addStretch();
  AcimaLista()->addLayout(totais);
  // Column titles, over the rows' columns (their right margin follows the list's scroll bar).
  FColunas = {std::max(LarguraTexto(this, QStringLiteral("Vencimento"), true), LarguraTexto(this, QStringLiteral("00/00/0000"))) + 4,
              std::max(LarguraTexto(this, QStringLiteral("Parcela"), true), LarguraTexto(this, QStringLiteral("00/00"))) + 2,
              std::max(LarguraTexto(this, QStringLiteral("Atualizado"), true), LarguraTexto(this, QStringLiteral("R$ 99.999,99"))) + 2,
              LarguraTag(this), LarguraTexto(this, QStringLiteral("Cliente"), true) + 2,
              LarguraTexto(this, QStringLiteral("Descrição"), true) + 2};
  auto* cab = new QWidget(this);
  cab->setObjectName(QStringLiteral("cabecalhoColunas"));
  cab->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  auto* h = new QHBoxLayout(cab);
  h->setContentsMargins(8, 4, 8, 4);
  FLayoutCabecalho = h;
  svgDesmarcarContasSelecionadas->setFixedWidth(kSel);
  marcas->removeWidget(svgDesmarcarContasSelecionadas);
  h->addWidget(svgDesmarcarContasSelecionadas);
  const auto titulo = [&](const char* coluna, const QString& texto, int largura, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
    QLabel* l = Celula(texto, cab, largura, a);
    kv::shell::MarcarColuna(l, coluna, true);
    return l;
  };
  // A shared column: never narrower than its caption.
  const auto tituloDividido = [&](const char* coluna, const QString& texto, int minimo) {
    QLabel* l = CelulaElidida(texto, cab);
    l->setMinimumWidth(minimo);
    kv::shell::MarcarColuna(l, coluna, true);
    return l;
  };
  const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
  h->addWidget(titulo("vencimento", QStringLiteral("Vencimento"), FColunas.Vencimento));
  h->addWidget(tituloDividido("cliente", QStringLiteral("Cliente"), FColunas.Cliente), 3);
  h->addWidget(tituloDividido("descricao", QStringLiteral("Descrição"), FColunas.Descricao), 2);
  h->addWidget(titulo("parcela", QStringLiteral("Parcela"), FColunas.Parcela));
  h->addWidget(titulo("link", QStringLiteral("Link"), kLink, Qt::AlignCenter));
  h->addWidget(titulo("original", QStringLiteral("Original"), FColunas.Valor, direita));
  h->addWidget(titulo("recebido", QStringLiteral("Recebido"), FColunas.Valor, direita));
  h->addWidget(titulo("atualizado", QStringLiteral("Atualizado"), FColunas.Valor, direita));
  h->addWidget(titulo("status", QStringLiteral("Status"), FColunas.Tag, Qt::AlignCenter));
  AcimaLista()->addWidget(cab);
  DefinirCabecalho(cab);
  Rolagem()->viewport()->installEventFilter(this);
  cab->installEventFilter(this);
  AjustarEspacos();
  // Enter in the search lists every receivable again, not only the marked ones.
  connect(CampoBusca(), &QLineEdit::returnPressed, this, [this] { DefinirVerContasSelecionadas(false); });
}

void TFrmContasReceber::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  if (params.contains("contareceber_descricao") && params["contareceber_descricao"].is_string()) {
    const QString d = QString::fromStdString(params["contareceber_descricao"].get<std::string>());
    if (!d.isEmpty()) CampoBusca()->setText(d);
  }
  if (params.contains("contas_recebidas") && params["contas_recebidas"].is_boolean() &&
      params["contas_recebidas"].get<bool>()) {
    ctx_.Aviso(QStringLiteral("Recebimento foi realizado!"), "sucesso", 5);
    if (amb_.EnviarRecebimentos) amb_.EnviarRecebimentos();
  }
}

void TFrmContasReceber::PrimeiraAberturaFrame() { FLimparMarcas = true; }

void TFrmContasReceber::AoEntrar() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Contas a Receber"));
  DefinirVerContasSelecionadas(false);
}

void TFrmContasReceber::AoAplicarFiltro() { DefinirVerContasSelecionadas(false); }

// The chip row from the panel's filters in force.
void TFrmContasReceber::AtualizarFiltrosAplicados() { AtualizarChips(); }

// The red cross also leaves the selected-only mode and searches again, so that the rows of the old
// search do not stay.
void TFrmContasReceber::AoApagarBusca() {
  DefinirVerContasSelecionadas(false);
  tmBuscar->start();
}

// The panel slides over this screen: a panel owned by anything but a screen never opens.
TFrmFiltroValores* TFrmContasReceber::CriarFiltro() { return new TFrmFiltroContaReceber(this, ctx_, [this] { return amb_.Hoje(); }); }

bool TFrmContasReceber::FiltroAtivo() const { return !ChipsFiltro().isEmpty(); }

void TFrmContasReceber::AbrirLinkCompartilhamento(const QString& url) {
  if (url.isEmpty()) return;
  if (amb_.AbrirLink)
    amb_.AbrirLink(url);
  else
    QDesktopServices::openUrl(QUrl(url));
}

QStringList TFrmContasReceber::ChipsFiltro() const {
  if (!FFiltro) return {};
  return ChipsFiltroContaReceber(static_cast<TFrmFiltroContaReceber*>(FFiltro.data())->Filtro());
}

TConsultaContasReceber TFrmContasReceber::Consulta() const {
  TConsultaContasReceber c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.Busca = CampoBusca()->text();
  c.SoSelecionadas = FVerContasSelecionadas;
  if (FFiltro) c.Filtro = static_cast<TFrmFiltroContaReceber*>(FFiltro.data())->Filtro();
  c.Situacao = FFiltroSituacao;
  c.Hoje = amb_.Hoje();
  return c;
}

void TFrmContasReceber::IniciarListagem(bool ALimpar, bool AAtualizarTotalizadores, bool AVerificarPendencias,
                                        bool AVerificarSelecionadas) {
  if (AVerificarPendencias && VerificarPendencias) VerificarPendencias();
  FAtualizarTotalizadores = AAtualizarTotalizadores;
  FVerificarSelecionadas = AVerificarSelecionadas;
  IniciarListagem(ALimpar);
  FAtualizarTotalizadores = FVerificarSelecionadas = true;
}

void TFrmContasReceber::UltimoItemPainting() { UltimoCardContaReceberPainting(); }

void TFrmContasReceber::UltimoCardContaReceberPainting() { TFrmListaBase::UltimoItemPainting(); }

void TFrmContasReceber::AntesDeListar() {
  if (!FAtualizarTotalizadores && !FVerificarSelecionadas) return;
  AtualizarTotalizadores();
}

// The boxes and the marks in one statement, here on the main thread; the page is read on a worker.
void TFrmContasReceber::AtualizarTotalizadores() {
  auto abertura = AbrirContasReceber(ctx_, Consulta(), 0, FLimparMarcas);
  FLimparMarcas = false;
  const TTotaisContasReceber& t = abertura.Totais;
  const TTotalizadorConta* v[5] = {&t.Vencidos, &t.VencemHoje, &t.AVencer, &t.Recebidos, &t.Total};
  const char* nomes[5] = {"Vencidos", "Vencem hoje", "A vencer", "Recebidos", "Total"};
  for (int i = 0; i < 5; ++i) {
    FTotalizadores[i]->findChild<QLabel*>(QStringLiteral("txtLegenda"))
        ->setText(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(nomes[i])).arg(v[i]->Qtde));
    auto* valor = FTotalizadores[i]->findChild<QLabel*>(QStringLiteral("txtValor"));
    valor->setText(Moeda(v[i]->Valor));
    // 18 points hold up to about R$ 9.999,99 in the 140 px box.
    kv::shell::AjustarTamanhoAoTexto(valor, 18, 9, FTotalizadores[i]->width() - 28);
  }
  DestacarTotalizador(FFiltroSituacao.isEmpty() ? QStringLiteral("todas") : FFiltroSituacao);
  MostrarContasSelecionadas(abertura.Selecionadas);
}

// "vencidas", "vencem_hoje", "abertas" and "recebidas" mark their boxes; any other word marks the total.
void TFrmContasReceber::DestacarTotalizador(const QString& situacao) {
  const char* palavras[4] = {"vencidas", "vencem_hoje", "abertas", "recebidas"};
  int marcado = 4;
  for (int i = 0; i < 4; ++i)
    if (situacao == QString::fromLatin1(palavras[i])) marcado = i;
  for (int i = 0; i < 5; ++i) {
    FTotalizadores[i]->setProperty("ativo", i == marcado);
    FTotalizadores[i]->style()->unpolish(FTotalizadores[i]);
    FTotalizadores[i]->style()->polish(FTotalizadores[i]);
  }
}

QStringList TFrmContasReceber::TextosTotalizadores() const {
  QStringList r;
  for (auto* b : FTotalizadores) {
    const QString valor = b->findChild<QLabel*>(QStringLiteral("txtValor"))->text();
    const QString legenda = b->findChild<QLabel*>(QStringLiteral("txtLegenda"))->text();
    r << (valor.isEmpty() ? legenda : legenda + QLatin1Char('\n') + valor);
  }
  return r;
}

void TFrmContasReceber::FiltrarSituacao(const QString& situacao) {
  FFiltroSituacao = situacao == QStringLiteral("todas") ? QString() : situacao;
  DestacarTotalizador(situacao);
  DefinirVerContasSelecionadas(false);
  AtualizarFiltrosAplicados();
  IniciarListagem(true, true, false, false);
}

void TFrmContasReceber::DefinirVerContasSelecionadas(bool ver) {
  FVerContasSelecionadas = ver;
  btnVerContasSelecionadas->setText(ver ? QStringLiteral("Ver todas as contas")
                                        : QStringLiteral("Ver apenas as contas selecionadas"));
  btnVerContasSelecionadas->setFixedWidth(ver ? 175 : 265);
}

int TFrmContasReceber::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

// The page query and its rows on a worker (with the conditions taken here, on the main thread); 50 ms
// after, the cards are made back on the main thread. A failed read raises there, where the list logs
// it and keeps the cards already shown.
std::function<TFrmListaBase::TFilling()> TFrmContasReceber::LeituraEmSegundoPlano(int pular, int quantidade) {
  FCardContaReceberSelecionado = nullptr;
  const TConsultaContasReceber c = Consulta();
  sale::ContextoVenda* ctx = &ctx_;
  return LeituraComPausa<TFrmContasReceber, TDadosContasReceber>(
      this, [ctx, c, pular, quantidade] { return ListarContasReceber(*ctx, c, pular, quantidade); },
      [](TFrmContasReceber& lista, const std::vector<TDadosContasReceber>& listaDadosContasReceber, std::exception_ptr erro) {
        if (erro) std::rethrow_exception(erro);
        for (const auto& d : listaDadosContasReceber) lista.AdicionarItem(lista.CriarCard(d));
        return static_cast<int>(listaDadosContasReceber.size());
      });
}

void TFrmContasReceber::PintarCard(QWidget* card, bool marcado, const QString& fundo) {
  card->setProperty("marcado", marcado);
  const QString corpo = !fundo.isEmpty() ? fundo : marcado ? QStringLiteral("#E6FBFF") : QStringLiteral("white");
  card->setProperty("fundo", corpo);
  card->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid #E5E7EB; }").arg(card->objectName(), corpo));
  // The box keeps its 24 by 25 px (22 by 23 inside its border) against the program's 44 px buttons.
  if (auto* b = card->findChild<QPushButton*>(QStringLiteral("rcContaSelecionada")))
    b->setStyleSheet(QStringLiteral("QPushButton { min-height: 23px; max-height: 23px; min-width: 22px; max-width: 22px; "
                                    "padding: 0; border-radius: 5px; background: %1; border: 1px solid %2; }")
                         .arg(marcado ? QStringLiteral("#00ACFA") : QStringLiteral("white"),
                              marcado ? QStringLiteral("#00ACFA") : QStringLiteral("#9CA3AF")));
  if (auto* b = card->findChild<QPushButton*>(QStringLiteral("rcContaSelecionada"))) {
    // The marked box carries a white tick: its colour alone was not read as marked.
    b->setIcon(marcado ? kv::shell::Icone(QStringLiteral("venda-aplicar"), QColor(Qt::white)) : QIcon());
    b->setIconSize(QSize(16, 16));
  }
}

TFrmCardContaReceber::TFrmCardContaReceber(const TDadosContasReceber& d, int numero, QWidget* parent)
    : QFrame(parent), MovimentoIdpk(d.Idpk), Status(d.Tag), LinkCompartilhamento(d.LinkCompartilhamento) {
  setObjectName(QStringLiteral("TFrmCardContaReceber") + QString::number(numero));
  setProperty("MovimentoIdpk", MovimentoIdpk);
  setProperty("Status", Status);
  setProperty("LinkCompartilhamento", LinkCompartilhamento);
}

QWidget* TFrmContasReceber::CriarCard(const TDadosContasReceber& d) {
  // Named by the number of cards already in the box: a relisting starts again from 0.
  auto* card = new TFrmCardContaReceber(d, static_cast<int>(Itens().size()));
  card->setProperty("tag", d.Tag);
  card->setMinimumHeight(50);
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(8, 2, 8, 2);
  h->setSpacing(FEspaco);
  // Each text column: its column mark and the name the card knows it by.
  const auto coluna = [](QLabel* l, const char* nome, const char* objeto) {
    kv::shell::MarcarColuna(l, nome);
    l->setObjectName(QString::fromLatin1(objeto));
    return l;
  };
  const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
  auto* caixaSel = new QWidget(card);
  caixaSel->setObjectName(QStringLiteral("lyContaSelecionar"));
  caixaSel->setFixedWidth(kSel);
  auto* sel = new QPushButton(caixaSel);
  sel->setObjectName(QStringLiteral("rcContaSelecionada"));
  sel->setFixedSize(24, 25);
  sel->setCursor(Qt::PointingHandCursor);
  auto* hs = new QVBoxLayout(caixaSel);
  hs->setContentsMargins(0, 0, 0, 0);
  hs->addWidget(sel, 0, Qt::AlignCenter);
  const QString id = d.Idpk;
  connect(sel, &QPushButton::clicked, this, [this, id] { SelecionarContaTap(id); });
  h->addWidget(caixaSel);
  h->addWidget(coluna(Celula(d.DataVencimento.toString(QStringLiteral("dd/MM/yyyy")), card, FColunas.Vencimento), "vencimento", "txtDataVencimento"));
  auto* cliente = CelulaElidida(d.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : d.Cliente, card, 2);
  if (d.Cliente.isEmpty()) cliente->setStyleSheet(QStringLiteral("color: #808080;"));
  cliente->setMinimumWidth(FColunas.Cliente);
  h->addWidget(coluna(cliente, "cliente", "txtNomeCliente"), 3);
  auto* descricao = CelulaElidida(d.Descricao, card, 2);
  descricao->setMinimumWidth(FColunas.Descricao);
  h->addWidget(coluna(descricao, "descricao", "txtDescricao"), 2);
  auto* parcela = CelulaElidida(d.Parcela, card);
  parcela->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // its width counts in the row
  parcela->setFixedWidth(FColunas.Parcela);
  h->addWidget(coluna(parcela, "parcela", "txtParcela"));
  // The share link is only read here: its icon opens it, disabled when the row has none.
  auto* link = cash::BotaoIcone(QStringLiteral("bo-link"), QColor("#1677FF"), QStringLiteral("Abrir link de compartilhamento"),
                                28, card);
  link->setObjectName(QStringLiteral("svgLinkCompartilhamento"));
  link->setFixedWidth(kLink);
  link->setEnabled(!d.LinkCompartilhamento.trimmed().isEmpty());
  const QString url = d.LinkCompartilhamento.trimmed();
  connect(link, &QPushButton::clicked, this, [this, url] { AbrirLinkCompartilhamento(url); });
  h->addWidget(link);
  h->addWidget(coluna(Celula(Moeda(d.ValorOriginal), card, FColunas.Valor, direita), "original", "txtValorOriginal"));
  h->addWidget(coluna(Celula(Moeda(d.ValorQuitado), card, FColunas.Valor, direita), "recebido", "txtValorRecebido"));
  h->addWidget(coluna(Celula(Moeda(d.ValorAtualizado), card, FColunas.Valor, direita), "atualizado", "txtValorAtualizado"));
  // The status tag's rectangle (rcTagStatus) and its text (TxtStatus) are one label here: a Qt label
  // paints its own rounded background, so there is no separate rectangle to hold the text.
  auto* tag = Celula(d.Tag, card, FColunas.Tag, Qt::AlignCenter);
  tag->setObjectName(QStringLiteral("TxtStatus"));
  tag->setProperty("etiqueta", true);
  tag->setFont(FonteTag(this));
  tag->setFixedHeight(25);
  tag->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px;").arg(CorTagContaReceber(d.Tag)));
  // The screen's style may give the tag a larger font than asked: its longest word is measured in
  // the font it is drawn with.
  tag->ensurePolished();
  tag->setFixedWidth(std::max(FColunas.Tag, tag->fontMetrics().horizontalAdvance(d.Tag) + 14));
  h->addWidget(coluna(tag, "status", "TxtStatus"));
  PintarCard(card, d.Selecionado);
  // A tap on the body opens the detail.
  card->installEventFilter(this);
  card->setCursor(Qt::PointingHandCursor);
  return card;
}

// The gaps between columns: what the row leaves over its columns' least widths, half of it spread
// over the nine gaps, from 2 px (1024 px with the side menu open) to 10 px.
void TFrmContasReceber::AjustarEspacos() {
  const int minimas = kSel + FColunas.Vencimento + FColunas.Cliente + FColunas.Descricao + FColunas.Parcela + kLink +
                      3 * FColunas.Valor + FColunas.Tag + 16;
  // Measured on the header, which keeps the list's width while an empty list hides its rows.
  const int espaco = std::clamp((FLayoutCabecalho->parentWidget()->width() - minimas) / 18, 2, 10);
  if (espaco == FEspaco && FLayoutCabecalho->spacing() == espaco) return;
  FEspaco = espaco;
  FLayoutCabecalho->setSpacing(espaco);
  for (QWidget* w : Itens())
    if (w->layout()) w->layout()->setSpacing(espaco);
}

bool TFrmContasReceber::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Resize && (o == Rolagem()->viewport() || o == FLayoutCabecalho->parentWidget())) AjustarEspacos();
  const bool ehCard = dynamic_cast<TFrmCardContaReceber*>(o) != nullptr;
  // The body under the mouse, and back to its mark's colour when the mouse leaves.
  if (ehCard && (e->type() == QEvent::Enter || e->type() == QEvent::Leave)) {
    auto* card = static_cast<QWidget*>(o);
    const bool marcado = card->property("marcado").toBool();
    if (e->type() == QEvent::Enter)
      PintarCard(card, marcado, marcado ? QStringLiteral("#A3EEFF") : QStringLiteral("#F0F2F4"));
    else
      PintarCard(card, marcado);
  }
  if (e->type() == QEvent::MouseButtonRelease && ehCard) {
    auto* card = static_cast<QWidget*>(o);
    if (FCardContaReceberSelecionado && FCardContaReceberSelecionado != card) PintarCard(FCardContaReceberSelecionado, FCardContaReceberSelecionado->property("marcado").toBool(), QStringLiteral("white"));
    FCardContaReceberSelecionado = card;
    PintarCard(card, card->property("marcado").toBool(), QStringLiteral("#F0F2F4"));
    const QString id = card->property("MovimentoIdpk").toString();
    if (!id.isEmpty() && amb_.AbrirDetalhes && kv::shell::ComponentClick(card, 100))
      core::ExecutarComTag("ContaReceberTap/FContaReceberDetalhes", "frame.conta.receber", [&] { amb_.AbrirDetalhes(id); });
    return true;
  }
  return TFrmListaBase::eventFilter(o, e);
}

QStringList TFrmContasReceber::IdsListados() const {
  QStringList r;
  for (QWidget* w : Itens()) r << w->property("MovimentoIdpk").toString();
  return r;
}

void TFrmContasReceber::SelecionarContaTap(const QString& idpk) {
  QWidget* card = nullptr;
  for (QWidget* w : Itens())
    if (w->property("MovimentoIdpk").toString() == idpk) card = w;
  if (!card || !kv::shell::ComponentClick(card, 100)) return;
  const bool marcar = !card->property("marcado").toBool();
  try {
    if (marcar)
      AdicionarContaSelecionada(idpk);
    else
      RemoverContaSelecinada(idpk);
  } catch (const TRecusaMarcaConta& e) {
    ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 3);
    return;
  } catch (const std::exception& e) {
    // Rolled back; the card stays as it was and the cause goes to the log.
    ctx_.Registrar(e, "ExecInTransaction", "UDataModule");
    return;
  }
  PintarCard(card, marcar);
  AtualizarContasSelecionadas();
}

void TFrmContasReceber::AdicionarContaSelecionada(const QString& idpk) { MarcarContaReceber(ctx_, idpk, true); }

void TFrmContasReceber::RemoverContaSelecinada(const QString& idpk) { MarcarContaReceber(ctx_, idpk, false); }

std::vector<std::pair<QString, QString>> TFrmContasReceber::CarregarContasSelecionadas() {
  // The marks as the database holds them (id and tag): nothing of them lives only in memory.
  try {
    return ContasReceberSelecionadas(ctx_, amb_.Hoje());
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizarContasSelecionadas", FConfig.Unidade);
  }
  return {};
}

bool TFrmContasReceber::TodasSelecionadasRecebiveis(const std::vector<std::pair<QString, QString>>& sel) {
  for (const auto& s : sel)
    if (!ContaPermiteRecebimento(s.second)) return false;
  return true;
}

void TFrmContasReceber::AtualizarContasSelecionadas() { MostrarContasSelecionadas(CarregarContasSelecionadas()); }

void TFrmContasReceber::MostrarContasSelecionadas(const std::vector<std::pair<QString, QString>>& sel) {
  linhaMarcas->setVisible(!sel.empty());
  if (sel.empty()) {
    txtContasSelecionadas->hide();
    btnReceber->hide();
    btnVerContasSelecionadas->hide();
    return;
  }
  txtContasSelecionadas->setText(QStringLiteral("Contas a receber selecionadas (%1)").arg(sel.size()));
  txtContasSelecionadas->show();
  const bool todas = TodasSelecionadasRecebiveis(sel);
  btnReceber->setVisible(todas);
  btnVerContasSelecionadas->setVisible(todas);
}

void TFrmContasReceber::btnReceberTap() {
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S") &&
      (!amb_.Caixa || !amb_.Caixa->ExisteCaixaAberto())) {
    ctx_.Aviso(QStringLiteral("Nenhum caixa aberto, é necessário abrir um caixa para fazer recebimento de conta!"), "aviso", 5);
    if (amb_.Caixa) amb_.Caixa->AbrirFuncoesCaixa(QString(), sale::TFuncaoCaixa::fcAbertura, nullptr, QString());
    return;
  }
  const auto abrir = [this] {
    if (amb_.AbrirRota)
      amb_.AbrirRota("ROUTE/RECEBERCONTA", kv::shell::Json::object());
    else
      sale::AbrirRotaTela("ROUTE/RECEBERCONTA", kv::shell::Json::object());
  };
  if (!ctx_.GetValueByProperty(QStringLiteral("senha_supervisor")).isEmpty() &&
      ctx_.GetValueByProperty(QStringLiteral("receber_conta")) == QStringLiteral("S") && amb_.SenhaSupervisor) {
    amb_.SenhaSupervisor([abrir](bool ok) {
      if (ok) abrir();
    });
    return;
  }
  abrir();
}

}  // namespace kv::backoffice
