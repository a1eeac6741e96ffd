/*
 * Shows one cash register: its header and status, four totals, a searchable list of entries, a
 * side panel with the details of an entry, and the commands to open, close, reopen, edit and
 * reverse. AtualizarDadosCaixa is the centre: it loads the header, stores the register's key in
 * FCaixaIdpk, then refreshes the totals and starts the list. The list is read a page at a time on
 * a worker, and the first paint of the last card asks for the next page. FVersaoListagem numbers
 * each listing, so that a late answer from an earlier one is dropped. Tapping a card fills
 * Detalhe, which the edit, reversal and origin commands then read.
 */
#include "cash/screens/frm_caixa.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "cash/screens/widgets_caixa.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "shell/screens/icons.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/senha_supervisor.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/util_telas.h"
#include "shell/worker.h"
#include "sync/sincronizacao_global.h"

namespace kv::cash {

using sale::TFuncaoCaixa;

namespace {
constexpr const char* kUnidadeFrmCaixa = "frame.caixa";
QString Valor(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", v)); }

// Null while there is no background window, so callers test the result before using a route.
shell::TRouteControl* Rotas() {
  auto* j = shell::TFrmBackGround::Instance();
  return j ? j->Route() : nullptr;
}

// A dimmed layer over a screen that closes when its backdrop is tapped.
class TFundoEscuro : public QWidget {
 public:
  explicit TFundoEscuro(QWidget* parent) : QWidget(parent) {}
  std::function<void()> AoTocarFundo;
  // Stays null until CriarDetalhes sets it, which is why both the mouse and resize handlers test
  // it. No layout holds the panel; its place comes from resizeEvent alone.
  QWidget* Painel = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // An alpha of 0x80 is 128 of 255, about half, so the screen stays visible underneath.
    kv::shell::PreencherTranslucido(p, rect(), QColor(0, 0, 0, 0x80));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A plain frame ignores mouse events, so a tap on an empty part of the panel travels up to
    // this widget. Without the test it would count as a tap on the backdrop and close the panel.
    if (Painel && Painel->geometry().contains(e->pos())) return;
    if (AoTocarFundo) AoTocarFundo();
  }
  void resizeEvent(QResizeEvent*) override {
    // The panel is docked to the right edge at full height: on a backdrop 1024 wide it starts at x
    // = 643.
    if (Painel) Painel->setGeometry(width() - 381, 0, 381, height());
  }
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry card
// ---------------------------------------------------------------------------------------------

namespace {
// These two widths are used both by the cards and by the gap in the headings; sharing them keeps
// the columns aligned.
constexpr int kLarguraPendente = 24;
constexpr int kLarguraErro = 32;
// The three value columns: wide enough for "-999.999,99"; the description takes the rest.
constexpr int kLarguraValor = 96;
}  // namespace

// Builds one row of the list. Only the entry's key is kept from d; everything else is turned into
// label text here, so a changed entry needs a new card.
TFrmCardLancamentoCaixa::TFrmCardLancamentoCaixa(const TDadosLancamentos& d, QWidget* parent)
    : QFrame(parent), FLancamentoIdpk(d.Idpk) {
  setObjectName(QStringLiteral("cardLancamento"));
  // AdicionarCards multiplies the number of cards by this same 50 to tell whether the list
  // scrolls, so the two must change together.
  setFixedHeight(50);
  setCursor(Qt::PointingHandCursor);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(12, 0, 4, 0);
  TxtData = Rotulo(d.DataHoraInsercao.toString(QStringLiteral("dd/MM/yyyy")), "valorCaixa", this);
  TxtHora = Rotulo(d.DataHoraInsercao.toString(QStringLiteral("HH:mm:ss")), "subtituloCaixa", this);
  // The description takes two lines of the row before it is shortened: on one line the narrow
  // counter screen cut "Venda 2 - Cartão de Crédito - ..." after a few words. Longer than two lines,
  // it ends in "…" and the whole of it is the hint.
  TxtDescricao = new kv::shell::TRotuloElidido(this, 2);
  TxtDescricao->setObjectName(QStringLiteral("valorCaixa"));
  TxtDescricao->SetTextoCompleto(DescricaoCardLancamento(d));
  // The value is shown once in the neutral column and again in the column ColunaLancamento picks.
  // An outgoing 50 reads 50,00 under Valor, 0,00 under Entrada and 50,00 under Saída; when neither
  // side is picked, both keep 0,00.
  const TColunasLancamento c = ColunaLancamento(d);
  TxtValor = Rotulo(Valor(c.Valor), "valorCaixa", this);
  TxtValorEntrada = Rotulo(QStringLiteral("0,00"), "valorCaixa", this);
  TxtValorSaida = Rotulo(QStringLiteral("0,00"), "valorCaixa", this);
  Colorir(TxtValorEntrada, QStringLiteral("#FF52C41A"), true);
  Colorir(TxtValorSaida, QStringLiteral("#FFF5222D"), true);
  if (c.Coluna == TColunaLancamento::Entrada) TxtValorEntrada->setText(Valor(c.Valor));
  if (c.Coluna == TColunaLancamento::Saida) TxtValorSaida->setText(Valor(c.Valor));
  LyPendente = RotuloIcone(QStringLiteral("aviso"), QColor(0xF5, 0x9E, 0x0B),
                           QStringLiteral("Lançamento pendente de envio ao KorvessaWeb"), this);
  LyPendente->setVisible(d.Pendente);
  SvgErroSincronizacao =
      BotaoIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D),
                 QStringLiteral("Clique para remover o erro e tentar sincronizar novamente!\r\n") + d.ErroSincronizacao, 32, this);
  SvgErroSincronizacao->setVisible(!d.ErroSincronizacao.isEmpty());
  TxtData->setFixedWidth(100);
  TxtHora->setFixedWidth(80);
  for (QLabel* l : {TxtValor, TxtValorEntrada, TxtValorSaida}) {
    l->setFixedWidth(kLarguraValor);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The markers keep their place when hidden, so that every row's columns line up with the headings.
  LyPendente->setFixedWidth(kLarguraPendente);
  SvgErroSincronizacao->setFixedWidth(kLarguraErro);
  for (QWidget* w : {static_cast<QWidget*>(LyPendente), static_cast<QWidget*>(SvgErroSincronizacao)}) {
    QSizePolicy sp = w->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    w->setSizePolicy(sp);
  }
  TxtDescricao->setMinimumWidth(0);
  // With the Ignored policy the length of the text does not count towards the row's width. The
  // description takes what the fixed columns leave instead of pushing them out of line.
  TxtDescricao->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  h->addWidget(TxtData);
  h->addWidget(TxtHora);
  h->addWidget(TxtDescricao, 1);
  h->addWidget(LyPendente);
  h->addWidget(SvgErroSincronizacao);
  h->addWidget(TxtValor);
  h->addWidget(TxtValorEntrada);
  h->addWidget(TxtValorSaida);
}

// Acts on release, and only if the pointer is still over the card, so dragging away cancels the
// tap. The error button handles its own mouse events, so pressing it does not open the details as
// well.
void TFrmCardLancamentoCaixa::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && AoClicar) AoClicar();
}

// Tells the list that this card has come into view. AoPintar runs once and not inside the paint
// itself, because it starts a listing that changes the layout; the zero timer leaves it to the
// event loop. With the card as the timer's context, the call is dropped if the card is destroyed
// first.
void TFrmCardLancamentoCaixa::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (AoPintar) {
    auto f = std::move(AoPintar);
    // A moved-from std::function is not guaranteed to be empty, so it is cleared explicitly;
    // otherwise the test above could pass again on the next paint.
    AoPintar = nullptr;
    QTimer::singleShot(0, this, f);
  }
}

// ---------------------------------------------------------------------------------------------
// Screen
// ---------------------------------------------------------------------------------------------

TFrmCaixa::TFrmCaixa(sale::ContextoVenda& ctx, sale::TCaixa& caixa, TServicosCaixa servicos, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), caixa_(caixa), servicos_(std::move(servicos)) {
  setObjectName(QStringLiteral("frmCaixa"));
  Cartao()->setStyleSheet(EstiloCaixa());
  // Both calls belong in the constructor: resizeEvent uses rcErroSincronizacao, made by the first,
  // and rcFundoDetalhes, made by the second, without testing for null.
  CriarTela();
  CriarDetalhes();
}

// Lays out the screen from top to bottom, then connects the signals. The header labels start empty
// and the totals at 0,00; AtualizarDadosCaixa supplies the real contents.
void TFrmCaixa::CriarTela() {
  QWidget* c = Cartao();
  auto* topo = new QHBoxLayout;
  auto* titulo = Rotulo(QStringLiteral("Caixa"), "tituloCaixa", c);
  topo->addWidget(titulo);
  auto* info = new QFrame(c);
  info->setObjectName(QStringLiteral("lyCaixaInfo"));
  auto* hi = new QHBoxLayout(info);
  hi->setContentsMargins(12, 4, 12, 4);
  auto* vi = new QVBoxLayout;
  txtNumero = Rotulo(QString(), "valorCaixa", info);
  txtData = Rotulo(QString(), "subtituloCaixa", info);
  vi->addWidget(txtNumero);
  vi->addWidget(txtData);
  hi->addLayout(vi);
  tagStatus = Rotulo(QString(), "tagStatus", info);
  hi->addWidget(tagStatus);
  svgErroSincronizacao = BotaoIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D),
                                    QStringLiteral("Clique para ver o erro na sincronização..."), 36, info);
  imgPendente = RotuloIcone(QStringLiteral("aviso"), QColor(0xF5, 0x9E, 0x0B),
                            QStringLiteral("Lançamento pendente de envio ao KorvessaWeb"), info);
  hi->addWidget(svgErroSincronizacao);
  hi->addWidget(imgPendente);
  topo->addSpacing(16);
  topo->addWidget(info);
  topo->addStretch(1);
  btnVerCaixas = Botao(QStringLiteral("Ver caixas"), "btnBrancoCaixa", c);
  topo->addWidget(btnVerCaixas);
  Conteudo()->addLayout(topo);

  auto* totais = new QHBoxLayout;
  // Adds a titled box to the totals row and returns the label of its value, which
  // AtualizarTotalizadores fills later. The four boxes share the width equally.
  const auto tile = [&](const QString& t, const QString& cor) {
    auto* f = new QFrame(c);
    f->setObjectName(QStringLiteral("cartaoTotal"));
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(14, 8, 14, 8);
    v->addWidget(Rotulo(t, "tituloTotal", f));
    auto* l = Rotulo(QStringLiteral("0,00"), "valorTotal", f);
    l->setStyleSheet(QStringLiteral("color:%1;").arg(cor));
    v->addWidget(l);
    totais->addWidget(f, 1);
    return l;
  };
  txtSaldoInicial = tile(QStringLiteral("Saldo inicial"), QStringLiteral("#1F2937"));
  txtEntrada = tile(QStringLiteral("Entrada"), QStringLiteral("#16A34A"));
  txtSaida = tile(QStringLiteral("Saida"), QStringLiteral("#DC2626"));
  txtSaldoAtual = tile(QStringLiteral("Saldo atual"), QStringLiteral("#0369A1"));
  Conteudo()->addLayout(totais);

  auto* barra = new QHBoxLayout;
  edtBuscar = new QLineEdit(c);
  edtBuscar->setObjectName(QStringLiteral("edtBuscaCaixa"));
  edtBuscar->setPlaceholderText(QStringLiteral("Digite para buscar pela descrição"));
  btnApagar = BotaoIcone(QStringLiteral("apagar"), QColor(0xEF, 0x44, 0x44), QStringLiteral("Limpar"), 44, c);
  // Matches the empty search field; from here on textChanged shows or hides it.
  btnApagar->hide();
  btnBuscar = Botao(QString(), "btnConfirmarCaixa", c);
  btnBuscar->setIcon(shell::Icone(QStringLiteral("venda-buscar"), Qt::white));
  btnBuscar->setIconSize(QSize(22, 22));
  btnBuscar->setToolTip(QStringLiteral("Buscar"));
  barra->addWidget(edtBuscar, 1);
  barra->addWidget(btnApagar);
  barra->addWidget(btnBuscar);
  btnReabrirCaixa = Botao(QStringLiteral("Reabrir caixa"), "btnBrancoCaixa", c);
  btnFecharCaixa = Botao(QStringLiteral("Fechar caixa"), "btnVermelhoCaixa", c);
  btnAbrirCaixa = Botao(QStringLiteral("Abrir novo caixa"), "btnVerdeCaixa", c);
  btnAdicionarLancamento = Botao(QStringLiteral("Adicionar Lançamento"), "btnConfirmarCaixa", c);
  for (auto* b : {btnReabrirCaixa, btnFecharCaixa, btnAbrirCaixa, btnAdicionarLancamento}) barra->addWidget(b);
  Conteudo()->addLayout(barra);

  rcAvisoSincronizacao = Rotulo(
      QStringLiteral("Lançamentos do caixa não serão sincronizados se tiver algum erro de sincronização do caixa!"),
      "bannerSinc", c);
  rcAvisoSincronizacao->hide();
  Conteudo()->addWidget(rcAvisoSincronizacao);

  auto* lista = new QFrame(c);
  lista->setObjectName(QStringLiteral("listaCaixa"));
  auto* lv = new QVBoxLayout(lista);
  lv->setContentsMargins(1, 1, 1, 1);
  lv->setSpacing(0);
  auto* cab = new QFrame(lista);
  cab->setObjectName(QStringLiteral("cabecalhoLista"));
  cab->setFixedHeight(36);
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(12, 0, 12, 0);
  // A width of 0 marks the column that stretches. A width equal to kLarguraValor also right-aligns
  // the heading, as the cards do with their amounts, so a new text column should not use that same
  // width.
  const auto col = [&](const char* t, int largura) {
    auto* l = Rotulo(QString::fromUtf8(t), "rotuloCaixa", cab);
    if (largura) {
      l->setFixedWidth(largura);
      if (largura == kLarguraValor) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      hc->addWidget(l);
    } else {
      hc->addWidget(l, 1);
    }
  };
  col("Data", 100);
  col("Hora", 80);
  col("Descrição", 0);
  // Stands for the two marker columns, which have no heading. With a spacing of 6 it is 24 + 6 +
  // 32 + 6 = 68; the remaining gap of the card's row is the one the layout itself puts between
  // Descrição and Valor.
  hc->addSpacing(kLarguraPendente + hc->spacing() + kLarguraErro + hc->spacing());
  col("Valor", kLarguraValor);
  col("Entrada", kLarguraValor);
  col("Saída", kLarguraValor);
  lv->addWidget(cab);
  const auto cartoes = CriarListaCartoes(lista, lv, "conteudoLancamentos", QStringLiteral("nenhum lançamento foi encontrada."));
  vsLancamentos = cartoes.rolagem;
  // The headings leave room for the scroll bar when the list scrolls (see AdicionarCards): 24 against
  // the cards' 4, the 20 of the bar.
  vsLancamentos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vsLancamentos->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 20px; }"));
  hc->setContentsMargins(12, 0, 4, 0);
  // Kept because AdicionarCards changes the right margin of the headings according to the number
  // of cards.
  cabecalho_ = hc;
  listaLayout_ = cartoes.layout;
  lyVazio = cartoes.aviso;
  Conteudo()->addWidget(lista, 1);

  // Synchronisation error overlay.
  rcErroSincronizacao = new QFrame(this);
  rcErroSincronizacao->setObjectName(QStringLiteral("rcFundoMargemCaixa"));
  rcErroSincronizacao->setStyleSheet(EstiloCaixa() + QStringLiteral("#rcFundoMargemCaixa{border:1px solid #FCA5A5;}"));
  auto* ve = new QVBoxLayout(rcErroSincronizacao);
  auto* he = new QHBoxLayout;
  he->addWidget(Rotulo(QStringLiteral("Erro na sincronização"), "tituloCaixa", rcErroSincronizacao), 1);
  btnFecharErro = BotaoIcone(QStringLiteral("fechar"), QColor(0x37, 0x41, 0x51), QStringLiteral("Fechar"), 44,
                             rcErroSincronizacao);
  he->addWidget(btnFecharErro);
  ve->addLayout(he);
  txtErroSincronizacao = Rotulo(QString(), "subtituloCaixa", rcErroSincronizacao);
  txtErroSincronizacao->setWordWrap(true);
  ve->addWidget(txtErroSincronizacao, 1);
  btnLimparErro = Botao(QStringLiteral("Limpar erro"), "btnVermelhoCaixa", rcErroSincronizacao);
  ve->addWidget(btnLimparErro, 0, Qt::AlignRight);
  rcErroSincronizacao->hide();

  // Gathers requests for a new listing: each one restarts the 200 ms, so pressing Enter at 0 and
  // again at 150 ms gives a single listing at 350 ms. The reversal of an entry uses the same timer
  // to refresh the screen.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] {
    AtualizarTotalizadores();
    IniciarListagem(true);
  });
  const auto reiniciar = [this] {
    tmBuscar->stop();
    tmBuscar->start();
  };
  connect(edtBuscar, &QLineEdit::returnPressed, this, reiniciar);
  connect(btnBuscar, &QPushButton::clicked, this, [this, reiniciar] {
    if (kv::shell::ComponentClick(btnBuscar, 100)) reiniciar();
  });
  // Typing alone does not search; it only switches the clear button. The search waits for Enter,
  // the search button or the clear button.
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { btnApagar->setVisible(!t.isEmpty()); });
  connect(btnApagar, &QPushButton::clicked, this, [this, reiniciar] {
    edtBuscar->clear();
    reiniciar();
  });
  connect(btnAbrirCaixa, &QPushButton::clicked, this, [this] { btnAbrirCaixaTap(); });
  connect(btnFecharCaixa, &QPushButton::clicked, this, [this] { btnFecharCaixaTap(); });
  connect(btnAdicionarLancamento, &QPushButton::clicked, this, [this] { btnAdicionarLancamentoTap(); });
  connect(btnVerCaixas, &QPushButton::clicked, this, [this] { btnVerCaixasTap(); });
  connect(btnReabrirCaixa, &QPushButton::clicked, this, [this] { btnReabrirCaixaClick(); });
  connect(btnLimparErro, &QPushButton::clicked, this, [this] { btnLimparErroTap(); });
  connect(svgErroSincronizacao, &QPushButton::clicked, this, [this] {
    rcErroSincronizacao->show();
    // The overlay lies outside the layouts, and rcFundoDetalhes is created after it, so it has to
    // be brought to the front when shown.
    rcErroSincronizacao->raise();
    if (auto* j = shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  });
  connect(btnFecharErro, &QPushButton::clicked, this, [this] {
    rcErroSincronizacao->hide();
    if (auto* j = shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  });
}

// Builds the details panel once. It is hidden rather than destroyed, and ExibirDetalhesLancamento
// refills the same labels for each entry tapped.
void TFrmCaixa::CriarDetalhes() {
  auto* fundo = new TFundoEscuro(this);
  rcFundoDetalhes = fundo;
  auto* painel = new QFrame(fundo);
  painel->setObjectName(QStringLiteral("painelDetalhes"));
  painel->setStyleSheet(EstiloCaixa());
  // Needed before the backdrop is first resized, since that is when the panel gets its position
  // and size.
  fundo->Painel = painel;
  fundo->AoTocarFundo = [this] { rcFundoDetalhes->hide(); };
  auto* v = new QVBoxLayout(painel);
  v->setContentsMargins(18, 16, 18, 16);
  v->setSpacing(8);
  auto* h = new QHBoxLayout;
  h->addWidget(Rotulo(QStringLiteral("Informações do Lançamento"), "secaoCaixa", painel), 1);
  auto* fechar = BotaoIcone(QStringLiteral("fechar"), QColor(0x37, 0x41, 0x51), QStringLiteral("Fechar"), 44, painel);
  h->addWidget(fechar);
  v->addLayout(h);
  auto* bloco = new QFrame(painel);
  bloco->setObjectName(QStringLiteral("grupoCaixa"));
  auto* bv = new QVBoxLayout(bloco);
  txtDescricaoLanc = Rotulo(QString(), "valorCaixa", bloco);
  txtDescricaoLanc->setWordWrap(true);
  bv->addWidget(txtDescricaoLanc);
  auto* g = new QGridLayout;
  // Adds a caption and its value on row r of the grid and returns the value's label, to be filled
  // when an entry is shown.
  const auto linha = [&](int r, const QString& t) {
    g->addWidget(Rotulo(t, "rotuloCaixa", bloco), r, 0);
    auto* l = Rotulo(QString(), "valorCaixa", bloco);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(l, r, 1);
    return l;
  };
  txtDataLanc = linha(0, QStringLiteral("Data de inserção:"));
  txtValorLanc = linha(1, QStringLiteral("Valor:"));
  txtUsuarioLanc = linha(2, QStringLiteral("Usuário:"));
  bv->addLayout(g);
  btnEditarLanc = Botao(QStringLiteral("Editar lançamento"), "btnConfirmarCaixa", bloco);
  btnEstornarLanc = Botao(QStringLiteral("Estornar lançamento"), "btnVermelhoCaixa", bloco);
  bv->addWidget(btnEditarLanc);
  bv->addWidget(btnEstornarLanc);
  v->addWidget(bloco);
  lyOrigemLanc = new QFrame(painel);
  lyOrigemLanc->setObjectName(QStringLiteral("grupoCaixa"));
  auto* ov = new QVBoxLayout(lyOrigemLanc);
  ov->setContentsMargins(10, 5, 10, 5);
  ov->setSpacing(4);
  // The sentence and its tag sit in a widget of their own so that they can be hidden together
  // while the warning below stays visible.
  lyLinhaOrigemLanc = new QWidget(lyOrigemLanc);
  auto* oh = new QHBoxLayout(lyLinhaOrigemLanc);
  oh->setContentsMargins(0, 0, 0, 0);
  oh->addWidget(Rotulo(QStringLiteral("Este lançamento teve origem na "), "subtituloCaixa", lyLinhaOrigemLanc));
  tagOrigemLanc = Rotulo(QString(), "tagOrigem", lyLinhaOrigemLanc);
  oh->addWidget(tagOrigemLanc);
  oh->addStretch(1);
  ov->addWidget(lyLinhaOrigemLanc);
  btnAbrirOrigemLanc = Botao(QStringLiteral("Abrir Origem"), "btnBrancoCaixa", lyOrigemLanc);
  ov->addWidget(btnAbrirOrigemLanc);
  txtAvisoOrigemLanc = Rotulo(QStringLiteral("A origem não foi encontrada no PDV, portanto não é possivel abrir a origem, "
                                             "apenas pelo Korvessa Web!"),
                              "subtituloCaixa", lyOrigemLanc);
  txtAvisoOrigemLanc->setWordWrap(true);
  txtAvisoOrigemLanc->setStyleSheet(QStringLiteral("color:#B45309;"));
  ov->addWidget(txtAvisoOrigemLanc);
  v->addWidget(lyOrigemLanc);
  v->addStretch(1);
  connect(fechar, &QPushButton::clicked, this, [this] { rcFundoDetalhes->hide(); });
  connect(btnEditarLanc, &QPushButton::clicked, this, [this] { btnEditarLancTap(); });
  connect(btnEstornarLanc, &QPushButton::clicked, this, [this] { btnEstornarLancTap(); });
  connect(btnAbrirOrigemLanc, &QPushButton::clicked, this, [this] { btnAbrirOrigemLancTap(); });
  rcFundoDetalhes->hide();
}

// Places the two overlays that no layout manages. The error box is at most 520 wide and leaves 20
// on each side: a screen 1024 wide gives 520 at x = 252, one 400 wide gives 360 at x = 20.
void TFrmCaixa::resizeEvent(QResizeEvent* e) {
  TFrmPai::resizeEvent(e);
  rcFundoDetalhes->setGeometry(rect());
  const int w = std::min(520, width() - 40);
  rcErroSincronizacao->setGeometry((width() - w) / 2, 80, w, 260);
}

// ---------------------------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------------------------

void TFrmCaixa::SetParams(const shell::Json& params) {
  // Cleared first so that the action of an earlier visit does not survive when the new parameters
  // bring none. Parameters that are absent or not strings are skipped. The register key counts
  // only together with "visualizar_caixa"; in other cases an empty key is passed on, and the
  // register shown is the one CarregarCabecalhoCaixa returns.
  FAcao.clear();
  if (auto* j = shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("lyBtnControleCaixa"));
  if (params.is_object() && params.contains("acao") && params["acao"].is_string())
    FAcao = QString::fromStdString(params["acao"].get<std::string>());
  QString id;
  if (params.is_object() && params.contains("cai_idpk") && params["cai_idpk"].is_string())
    id = QString::fromStdString(params["cai_idpk"].get<std::string>());
  FFrameAtivo = true;
  AtualizarDadosCaixa(FAcao == QLatin1String("visualizar_caixa") ? id : QString());
}

// Reloads what is on screen, keeping the chosen register when one is being viewed. The conditional
// yields a copy of FCaixaIdpk, and that matters: AtualizarDadosCaixa takes a reference and clears
// FCaixaIdpk before using it, so passing the field directly would lose the key.
void TFrmCaixa::AtualizarTela() {
  AtualizarDadosCaixa(FAcao == QLatin1String("visualizar_caixa") ? FCaixaIdpk : QString());
}

// Does not load the register; SetParams does that. It only closes leftover details and, when the
// service is supplied, starts the check of pending sends on a worker, where an exception is logged
// and goes no further.
void TFrmCaixa::FrameEnter() {
  FFrameAtivo = true;
  rcFundoDetalhes->hide();
  if (const auto verificar = servicos_.VerificarPendenciasEnvio) {
    // The task receives a copy of the function and a pointer to the context instead of this, so it
    // may outlast the screen. The context itself must outlive the task.
    sale::ContextoVenda* ctx = &ctx_;
    shell::Anonymous([verificar, ctx] {
      try {
        verificar();
      } catch (const std::exception& e) {
        ctx->Registrar(e, "VerificarPendenciasEnvio", kUnidadeFrmCaixa);
      }
    });
  }
}

void TFrmCaixa::FrameExit() {
  FFrameAtivo = false;
  // Makes any page still being read out of date. Its completion will then return before closing
  // the loading notice or resetting FListando, which is why both are done here.
  ++FVersaoListagem;
  FListando = false;
  EsquecerUltimoCard();
  rcFundoDetalhes->hide();
  if (auto* j = shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
  FocarControle(nullptr);
  LimparLista();
}

// Loads the register with the given key, or with an empty key the one CarregarCabecalhoCaixa
// settles on. The key and the error and pending marks of the previous register are dropped before
// reading, so that they do not show beside the new one.
void TFrmCaixa::AtualizarDadosCaixa(const QString& ACaixaIdpk) {
  FFrameAtivo = true;
  FCaixaIdpk.clear();
  EsquecerUltimoCard();
  svgErroSincronizacao->hide();
  rcErroSincronizacao->hide();
  imgPendente->hide();
  try {
    // The key is taken from the answer and not from the argument, because the argument may be
    // empty. If this throws, FCaixaIdpk stays empty.
    const TCabecalhoCaixa h =
        CarregarCabecalhoCaixa(ctx_, caixa_, ACaixaIdpk, FAcao == QLatin1String("visualizar_caixa"));
    FCaixaIdpk = h.CaixaIdpk;
    txtNumero->setText(h.LinhaNumero);
    txtData->setText(h.LinhaData);
    txtData->setVisible(h.DataVisivel);
    PintarTag(tagStatus, h.StatusTag);
    btnAbrirCaixa->setVisible(h.AbrirNovo);
    btnReabrirCaixa->setVisible(h.Reabrir);
    btnFecharCaixa->setVisible(h.Fechar);
    btnAdicionarLancamento->setVisible(h.AdicionarLancamento);
    imgPendente->setVisible(h.Pendente);
    if (!h.Erro.isEmpty()) {
      svgErroSincronizacao->show();
      txtErroSincronizacao->setText(QStringLiteral("Clique para remover o erro e tentar sincronizar novamente!\r\n") + h.Erro);
      // This banner needs two conditions: a synchronisation error and AvisoSemNumero. The error
      // button and its text need only the first.
      rcAvisoSincronizacao->setVisible(h.AvisoSemNumero);
    } else {
      rcAvisoSincronizacao->hide();
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizarDadosCaixa", kUnidadeFrmCaixa);
  }
  // Outside the try block, so the totals and the list are refreshed even when the header could not
  // be read. Both use FCaixaIdpk and must come after it is set.
  AtualizarTotalizadores();
  IniciarListagem(true);
}

// The totals cover the register as a whole: the search text is not passed, so filtering the list
// does not change them. On a failure the labels keep their previous values.
void TFrmCaixa::AtualizarTotalizadores() {
  try {
    const TTotaisCaixa t = CalcularTotaisCaixa(ctx_, FCaixaIdpk);
    txtSaldoInicial->setText(Valor(t.SomaAberturas));
    txtEntrada->setText(Valor(t.Entradas()));
    txtSaida->setText(Valor(t.SaidasComOutrosEstornos()));
    txtSaldoAtual->setText(Valor(t.SaldoAtualTela()));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "AtualizarTotalizadores", kUnidadeFrmCaixa);
  }
}

// ---------------------------------------------------------------------------------------------
// Entries list
// ---------------------------------------------------------------------------------------------

QList<TFrmCardLancamentoCaixa*> TFrmCaixa::Cards() const {
  QList<TFrmCardLancamentoCaixa*> r;
  // The layout also holds items that are not cards, and the cast skips them. Cards removed by
  // LimparLista stop counting at once, even before they are destroyed, and IniciarListagem relies
  // on that for its offset.
  for (int i = 0; i < listaLayout_->count(); ++i)
    if (auto* c = qobject_cast<TFrmCardLancamentoCaixa*>(listaLayout_->itemAt(i)->widget())) r << c;
  return r;
}

// Disarms the request for the next page. It has to come before the cards are removed or a new
// listing starts; otherwise a paint of the old last card could start one more listing.
void TFrmCaixa::EsquecerUltimoCard() {
  if (FUltimoCardLancamento) FUltimoCardLancamento->AoPintar = nullptr;
  FUltimoCardLancamento = nullptr;
}

// Cards leave the layout immediately but are destroyed later by the event loop, so a card whose
// signal is still being handled is not deleted under it. The empty notice is hidden too, since
// nothing is known until the next answer arrives.
void TFrmCaixa::LimparLista() {
  for (auto* c : Cards()) {
    listaLayout_->removeWidget(c);
    c->deleteLater();
  }
  lyVazio->hide();
}

// Reads one page of entries in the background. With ALimpar the list starts over; without it the
// page is appended, and the number of cards present is the offset, so 30 cards on screen mean
// reading from position 30. It does nothing while the screen is inactive.
void TFrmCaixa::IniciarListagem(bool ALimpar) {
  if (!FFrameAtivo) return;
  // Each listing takes a new number, which makes the answers of earlier ones stale.
  const int versao = ++FVersaoListagem;
  // A search still waiting on the timer would only repeat the listing that starts now.
  tmBuscar->stop();
  EsquecerUltimoCard();
  if (ALimpar) LimparLista();
  const int primeiro = Cards().size();
  // The search text and the key are copied here, on the interface thread; the worker must not read
  // widgets or fields that may change meanwhile.
  const QString busca = edtBuscar->text();
  const QString caixaIdpk = FCaixaIdpk;
  auto* janela = shell::TFrmBackGround::Instance();
  if (janela) janela->ExibirCarregandoLista(QStringLiteral("Listando lançamentos..."), vsLancamentos);
  FListando = true;
  // The screen may be destroyed while the worker runs, and the QPointer then becomes null. The
  // page and the success flag are shared by both functions and live until the last of them is
  // released.
  QPointer<TFrmCaixa> self(this);
  sale::ContextoVenda* ctx = &ctx_;
  auto pagina = std::make_shared<std::vector<TDadosLancamentos>>();
  auto ok = std::make_shared<bool>(false);
  shell::Anonymous(
      [ctx, caixaIdpk, primeiro, busca, pagina, ok] {
        try {
          *pagina = BuscarLancamentos(*ctx, caixaIdpk, primeiro, kPaginaLancamentos, busca);
          *ok = true;
        } catch (const std::exception& e) {
          ctx->Registrar(e, "ListarLancamentos", kUnidadeFrmCaixa);
        }
      },
      [self, versao, pagina, ok] {
        // A stale answer must touch nothing: if this is listing 4 and the current one is 5, the
        // loading notice and FListando already belong to listing 5.
        if (!self || !self->FFrameAtivo || versao != self->FVersaoListagem) return;
        if (auto* j = shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
        self->FListando = false;
        // After a failed read no card is added and those already on screen stay. The empty notice
        // depends on the cards present, not on the size of this page, so an empty last page does
        // not bring it up over a filled list.
        if (*ok) self->AdicionarCards(*pagina);
        self->lyVazio->setVisible(self->Cards().isEmpty());
        self->vsLancamentos->setVisible(!self->Cards().isEmpty());
      });
}

// Appends a page of cards and arms the last one to fetch the next. An empty page arms none, and
// that is what ends the paging. Updates are suspended meanwhile so that the list is not redrawn
// for each card.
void TFrmCaixa::AdicionarCards(const std::vector<TDadosLancamentos>& pagina) {
  QWidget* conteudo = vsLancamentos->widget();
  conteudo->setUpdatesEnabled(false);
  TFrmCardLancamentoCaixa* ultimo = nullptr;
  for (const auto& d : pagina) {
    auto* card = new TFrmCardLancamentoCaixa(d, conteudo);
    // Copied because the click comes long after the page that d refers to is gone.
    const QString id = d.Idpk;
    card->AoClicar = [this, id] { ExibirDetalhesLancamento(id); };
    // Capturing the card is sound because the button is its child: when the card is destroyed, the
    // button and this connection go with it.
    connect(card->SvgErroSincronizacao, &QPushButton::clicked, this, [this, card] {
      try {
        if (card->FLancamentoIdpk.isEmpty()) return;
        LimparErroLancamento(ctx_, card->FLancamentoIdpk);
        card->SvgErroSincronizacao->hide();
      } catch (const std::exception& e) {
        ctx_.Registrar(e, "SvgErroSincTap", kUnidadeFrmCaixa);
      }
    });
    // Inserts before the last item of the layout, which therefore stays below the cards and keeps
    // them in page order.
    listaLayout_->insertWidget(listaLayout_->count() - 1, card);
    ultimo = card;
  }
  conteudo->setUpdatesEnabled(true);
  if (ultimo) {
    // "Saída" keeps clear of the scroll bar once the cards outgrow the list.
    const int cards = static_cast<int>(vsLancamentos->widget()->findChildren<TFrmCardLancamentoCaixa*>(
                                           QString(), Qt::FindDirectChildrenOnly).size());
    const QMargins m = cabecalho_->contentsMargins();
    // In a list 400 high, 8 cards take exactly 400 and the margin stays 4; a ninth makes 450 and
    // the margin becomes 24.
    cabecalho_->setContentsMargins(m.left(), m.top(), cards * 50 > vsLancamentos->height() ? 24 : 4, m.bottom());
    FUltimoCardLancamento = ultimo;
    // Qt paints the card only when it becomes visible, so scrolling to the end requests more. If a
    // page does not fill the list, its last card is painted straight away and pages follow one
    // another until the list overflows or an empty page arrives. The pointer is cleared first
    // because the callback has already been used up.
    ultimo->AoPintar = [this] {
      FUltimoCardLancamento = nullptr;
      IniciarListagem(false);
    };
  }
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void TFrmCaixa::AtualizarAposFuncoesCaixa() {
  // Reloads only when FuncoesAtualizaram is set, so without a change the list keeps its cards and
  // scroll position. A failure here is shown to the operator instead of being logged.
  try {
    if (caixa_.FuncoesAtualizaram) AtualizarDadosCaixa(QString());
  } catch (const std::exception& e) {
    ctx_.Aviso(QString::fromStdString(kv::core::MensagemOperador(e)), "aviso", 5);
  }
}

// Opens a new register, directly if no server query is supplied, otherwise after asking the server
// on a worker. Only a register found there replaces the opening; the other answers lead to it.
void TFrmCaixa::btnAbrirCaixaTap() {
  const auto abrir = [this] {
    caixa_.AbrirFuncoesCaixa({}, TFuncaoCaixa::fcAbertura, [this] { AtualizarAposFuncoesCaixa(); }, {});
  };
  // Copied so that the worker can call it without going through this.
  const auto consultar = servicos_.ConsultarCaixaAbertoServidor;
  if (!consultar) {
    abrir();
    return;
  }
  // The server is asked first: a register the operator left open on it is loaded here and no
  // opening overlay is shown.
  auto* janela = shell::TFrmBackGround::Instance();
  if (janela) janela->ExibirAguardando(QStringLiteral("Consultando se existe caixa aberto para o operador..."));
  auto resultado = std::make_shared<TConsultaCaixaServidor>(TConsultaCaixaServidor::Nenhum);
  QPointer<TFrmCaixa> self(this);
  shell::Anonymous(
      [consultar, resultado] {
        // The registers waiting on the device are not sent from here; a check that failed counts as
        // no register found, and the opening goes on without a word.
        try {
          *resultado = consultar(false);
        } catch (...) {
          *resultado = TConsultaCaixaServidor::Nenhum;
        }
      },
      [self, resultado, abrir] {
        // Closed before the screen is tested, so that the waiting notice goes away even if the
        // screen no longer exists.
        if (auto* j = shell::TFrmBackGround::Instance()) j->FecharAguardando();
        if (!self) return;
        // Being offline only warns the operator: there is no return here, and the opening still
        // follows below.
        if (*resultado == TConsultaCaixaServidor::Offline)
          self->ctx_.Aviso(QStringLiteral("Não foi possivel consultar se já existe algum caixa aberto para o operador ") +
                               self->ctx_.Sessao.UsuarioNome + QStringLiteral("\r\n") +
                               QString::fromStdString(kv::sync::TextoServidorIndisponivel("Dispositivo sem conexão de internet.")),
                           "aviso", 4);
        if (*resultado == TConsultaCaixaServidor::Encontrado) {
          self->ctx_.Aviso(QStringLiteral("Encontrado um caixa aberto para o operador!"), "sucesso", 4);
          // The open register is loaded into caixa_ before the screen is refreshed from it. The
          // return below then keeps the opening overlay from appearing.
          self->caixa_.PreencheCaixaAberto();
          self->AtualizarDadosCaixa(QString());
          if (self->servicos_.SincronizarAgora) self->servicos_.SincronizarAgora();
          return;
        }
        abrir();
      });
}

// Closes the register held by caixa_, which need not be the one on screen in FCaixaIdpk.
void TFrmCaixa::btnFecharCaixaTap() {
  caixa_.ExisteCaixaAberto();
  // Only the exact value "S" selects the blind closing; anything else, including an empty value,
  // gives the ordinary one.
  const bool cego = ctx_.GetValueByProperty(QStringLiteral("fechamento_cego_caixa")) == QLatin1String("S");
  caixa_.AbrirFuncoesCaixa(caixa_.Idpk, cego ? TFuncaoCaixa::fcFechamentoCego : TFuncaoCaixa::fcFechamento,
                           [this] { AtualizarAposFuncoesCaixa(); }, {});
}

void TFrmCaixa::btnAdicionarLancamentoTap() {
  caixa_.ExisteCaixaAberto();
  caixa_.AbrirFuncoesCaixa(caixa_.Idpk, TFuncaoCaixa::fcLancamento, [this] { AtualizarAposFuncoesCaixa(); }, {});
}

// Passes the key of the register on screen along to the search screen. When that route is not
// registered, the tap has no effect.
void TFrmCaixa::btnVerCaixasTap() {
  if (!kv::shell::ComponentClick(btnVerCaixas, 100)) return;
  if (auto* r = Rotas())
    if (r->IsRegistered("ROUTE/CAIXABUSCA"))
      r->Open("ROUTE/CAIXABUSCA",
              shell::TRouteParams::New(shell::Json{{"ultimo_caixa_selecionado", FCaixaIdpk.toStdString()}}));
}

// Refuses while another register is open. Otherwise it reopens the one on screen, after a
// supervisor's password if the rule for "reabrir_caixa" asks for it.
void TFrmCaixa::btnReabrirCaixaClick() {
  if (caixa_.ExisteCaixaAberto()) {
    ctx_.Aviso(QStringLiteral("É necessário fechar o caixa aberto antes de reabrir um caixa!"), "aviso", 5);
    return;
  }
  // Taken before the password is requested, so that the register reopened is the one that was on
  // screen at the tap even if FCaixaIdpk changes meanwhile.
  const QString id = FCaixaIdpk;
  const auto reabrir = [this, id] {
    caixa_.ReabrirCaixa(id);
    // Leaves the viewing mode before reloading; AtualizarDadosCaixa reads FAcao, and so would each
    // later AtualizarTela.
    FAcao.clear();
    AtualizarDadosCaixa(QString());
  };
  if (sale::ExigeSenhaSupervisor(ctx_, QStringLiteral("reabrir_caixa"))) {
    sale::SolicitarSenhaSupervisor(
        ctx_,
        [reabrir](bool ok) {
          if (ok) reabrir();
        },
        QStringLiteral("REABRIR O CAIXA SELECIONADO"), this);
    return;
  }
  reabrir();
}

// The overlay and the banner are hidden only once the error has been cleared. If clearing throws,
// they stay and the failure is logged.
void TFrmCaixa::btnLimparErroTap() {
  try {
    LimparErroCaixa(ctx_, FCaixaIdpk);
    rcErroSincronizacao->hide();
    rcAvisoSincronizacao->hide();
    if (auto* j = shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnLimparErroTap", kUnidadeFrmCaixa);
  }
}

// ---------------------------------------------------------------------------------------------
// Entry details
// ---------------------------------------------------------------------------------------------

void TFrmCaixa::ExibirDetalhesLancamento(const QString& lancamentoIdpk) {
  if (lancamentoIdpk.isEmpty()) return;
  try {
    // Kept in a field because the edit, reversal and origin commands work on it after this method
    // ends. It must be filled before DestinoOrigem is called below, which reads it too.
    Detalhe = CarregarDetalheLancamento(ctx_, lancamentoIdpk);
    txtDescricaoLanc->setText(Detalhe.Descricao);
    txtDataLanc->setText(Detalhe.DataInsercao);
    txtValorLanc->setText(Detalhe.Valor);
    txtUsuarioLanc->setText(Detalhe.Usuario);
    btnEditarLanc->setEnabled(Detalhe.PodeEditar);
    btnEstornarLanc->setEnabled(Detalhe.PodeEstornar);
    lyOrigemLanc->setVisible(Detalhe.ExibirOrigem);
    lyLinhaOrigemLanc->setVisible(Detalhe.ExibirLinhaOrigem);
    tagOrigemLanc->setText(Detalhe.OrigemTag);
    tagOrigemLanc->setStyleSheet(QStringLiteral("color:#FFFFFF;background:%1;border-radius:6px;padding:2px 8px;"
                                                "font-weight:bold;")
                                     .arg(CorCss(Detalhe.OrigemCor)));
    // An origin that can be opened may still lead to a screen that is not registered. The button
    // is then disabled, and the hint explains why only in that case.
    const bool rotaExiste = !DestinoOrigem().first.empty();
    btnAbrirOrigemLanc->setEnabled(Detalhe.AbrirOrigemHabilitado && rotaExiste);
    btnAbrirOrigemLanc->setToolTip(Detalhe.AbrirOrigemHabilitado && !rotaExiste
                                       ? QStringLiteral("A tela desta origem ainda não faz parte desta versão do programa.")
                                       : QString());
    btnAbrirOrigemLanc->setVisible(Detalhe.ExibirLinhaOrigem);
    txtAvisoOrigemLanc->setVisible(Detalhe.ExibirAvisoOrigem);
    // The origin block's height by what it shows; never below what its parts need (the buttons are a
    // finger's height here), so that nothing of it is cut.
    const bool linha = Detalhe.ExibirLinhaOrigem, aviso = Detalhe.ExibirAvisoOrigem;
    // The line and the warning together give 150, the warning alone 75, the line alone 85. These
    // are minimums: if the parts need 110 where 85 was chosen, 110 is used. With neither, the
    // height is left alone.
    const int altura = linha && aviso ? 150 : aviso ? 75 : linha ? 85 : 0;
    if (altura > 0) {
      // Releases the height fixed for the entry shown before, so that the new one starts without
      // the old limits.
      lyOrigemLanc->setMinimumHeight(0);
      lyOrigemLanc->setMaximumHeight(QWIDGETSIZE_MAX);
      lyOrigemLanc->setFixedHeight(std::max(altura, lyOrigemLanc->minimumSizeHint().height()));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ExibirDetalhesLancamento", kUnidadeFrmCaixa);
  }
  rcFundoDetalhes->setGeometry(rect());
  rcFundoDetalhes->show();
  rcFundoDetalhes->raise();
}

// Edits the entry shown. The checks run in order: the key, the refusal rules, then the
// supervisor's password if it is required.
void TFrmCaixa::btnEditarLancTap() {
  if (!kv::shell::ComponentClick(btnEditarLanc, 100, [this] { return Detalhe.PodeEditar; })) return;
  // Copied so that the callbacks act on this entry even if Detalhe is refilled while the password
  // is awaited.
  const QString id = Detalhe.Idpk.trimmed();
  if (id.isEmpty()) return;
  // Asks again at the moment of the tap, since Detalhe was read when the panel opened. A returned
  // text is the reason for refusing; no value means the edit may go on. The last argument is false
  // here and true for a reversal.
  if (const auto recusa = RecusaAlteracaoLancamento(ctx_, id, false)) {
    ctx_.Aviso(*recusa, "aviso", 7);
    return;
  }
  const auto editar = [this, id] {
    caixa_.ExisteCaixaAberto();
    caixa_.AbrirFuncoesCaixa(caixa_.Idpk, TFuncaoCaixa::fcEdicaoLancamento, [this] { AtualizarAposFuncoesCaixa(); }, id);
  };
  if (sale::ExigeSenhaSupervisor(ctx_, QStringLiteral("editar_lancamento_caixa"))) {
    sale::SolicitarSenhaSupervisor(
        ctx_,
        [editar](bool ok) {
          if (ok) editar();
        },
        QStringLiteral("EDITAR LANÇAMENTO"), this);
    return;
  }
  editar();
}

// Reverses the entry shown. The refusal rules come first, so that the operator is not asked to
// confirm something that would be denied; then come the confirmation and, if required, the
// supervisor's password.
void TFrmCaixa::btnEstornarLancTap() {
  if (!kv::shell::ComponentClick(btnEstornarLanc, 100, [this] { return Detalhe.PodeEstornar; })) return;
  const QString id = Detalhe.Idpk.trimmed();
  if (id.isEmpty()) return;
  if (const auto recusa = RecusaAlteracaoLancamento(ctx_, id, true)) {
    ctx_.Aviso(*recusa, "aviso", 7);
    return;
  }
  // On success the panel closes and the search timer is restarted, which refreshes both the totals
  // and the list 200 ms later with the current search text. On failure the panel stays open.
  const auto estornar = [this, id] {
    if (caixa_.LancarMovimentoEstorno(id)) {
      rcFundoDetalhes->hide();
      tmBuscar->stop();
      tmBuscar->start();
    } else {
      ctx_.Aviso(QStringLiteral("Não foi possível lançar o estorno!"), "aviso", 5);
    }
  };
  // The password rule is looked up inside the callback, after the confirmation. The empty callback
  // at the end means the other answer changes nothing.
  shell::MyShowMessage(QStringLiteral("Deseja realmente estornar o lançamento de caixa?"), [this, estornar] {
    if (sale::ExigeSenhaSupervisor(ctx_, QStringLiteral("estornar_lancamento_caixa"))) {
      sale::SolicitarSenhaSupervisor(
          ctx_,
          [estornar](bool ok) {
            if (ok) estornar();
          },
          QStringLiteral("ESTORNAR LANÇAMENTO"), this);
      return;
    }
    estornar();
  }, [] {});
}

// Decides where the origin button leads. The entry's own route is preferred if registered, then
// the finished-sale screen, which also receives the route and parameters that bring the operator
// back to this same register through SetParams. ExibirDetalhesLancamento uses the result to enable
// the button and btnAbrirOrigemLancTap to open the screen, so both follow the same rule.
std::pair<std::string, shell::Json> TFrmCaixa::DestinoOrigem() const {
  auto* r = Rotas();
  if (!r || !Detalhe.AbrirOrigemHabilitado) return {};
  if (!Detalhe.RotaOrigem.empty() && r->IsRegistered(Detalhe.RotaOrigem)) {
    // The name of the second parameter comes from Detalhe as well, because each target screen may
    // expect its key under a different name.
    shell::Json params{{"acao", Detalhe.AcaoOrigem}, {Detalhe.ParametroOrigem, Detalhe.ChaveOrigem.toStdString()}};
    // The NFC-e list shows only its filter's days (today by default): with the number alone, the
    // NFC-e of an earlier register would open an empty list. The register's days go with it.
    if (Detalhe.PeriodoDe.isValid()) {
      params["data_inicial"] = Detalhe.PeriodoDe.toString(Qt::ISODate).toStdString();
      params["data_final"] = Detalhe.PeriodoAte.toString(Qt::ISODate).toStdString();
    }
    return {Detalhe.RotaOrigem, params};
  }
  // A finished sale without the sales list: the finished-sale screen shows it, and comes back here.
  if (!Detalhe.VendaFinalizadaIdpk.isEmpty() && r->IsRegistered("ROUTE/VENDAFINALIZADA"))
    return {"ROUTE/VENDAFINALIZADA",
            shell::Json{{"acao", "visualizar_venda"},
                        {"ven_idpk", Detalhe.VendaFinalizadaIdpk.toStdString()},
                        {"voltar", {{"rota", "ROUTE/CAIXA"},
                                    {"params", {{"acao", "visualizar_caixa"}, {"cai_idpk", FCaixaIdpk.toStdString()}}}}}}};
  // An empty route name means there is nowhere to go, and it is what both callers test.
  return {};
}

// The destination is worked out again at the tap, from the routes registered at that moment, and
// not remembered from when the panel opened.
void TFrmCaixa::btnAbrirOrigemLancTap() {
  auto* r = Rotas();
  const auto destino = DestinoOrigem();
  if (!r || destino.first.empty()) return;
  r->Open(destino.first, shell::TRouteParams::New(destino.second));
}

}  // namespace kv::cash
