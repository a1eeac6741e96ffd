/*
 * Lists the returns of sold goods and drives the form that records, edits or shows one. The list
 * builds a row widget for every return read, and a tapped row opens a panel whose buttons cancel,
 * print, edit or view it. The form holds two stacked pages, a sale search and the return itself;
 * SetParams stores the mode in FAcao and FrameEnter then chooses what to load, so the parameters
 * must arrive before the entry. Database and server reads run on workers, and their answers come
 * back to the main thread, where a QPointer and a version counter drop those that arrive too late.
 * Item data and the widgets of the item rows are parallel vectors matched by row index, and totals
 * and saving both read the quantities out of those widgets.
 */
#include "backoffice/screens/frm_devolucao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "backoffice/screens/celulas.h"
#include "backoffice/screens/celulas_tag.h"
#include "backoffice/screens/guarda_toque.h"
#include "backoffice/screens/painel_opcoes.h"
#include "backoffice/screens/selecao_clique.h"
#include "cash/screens/widgets_caixa.h"
#include "shell/screens/icons.h"
#include "sync/sincronizacao_global.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/formatacao.h"
#include "core/valor_monetario.h"
#include "sale/classe_caixa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

namespace {

// Tag under which both screens log their failures through Registrar, and which the list also hands
// to its base class.
constexpr const char* kUnidadeFrmDevolucao = "frame.devolucao";
// Kept as a constant because two places need the same text: the constructor sets it on the column
// title, and MostrarItens puts it back after a saved return has removed it.
const QString kHintQtdeJaDevolvida =
    QStringLiteral("Quantidades devolvidas em outras \r\ndevoluções realizadas anteriormente.");

// The returns list's columns: with the side menu open at 1024 pixels the customer keeps its share.
constexpr int kEspacoColunas = 6, kLarguraData = 80, kLarguraVenda = 112, kLarguraTipo = 78, kLarguraTotal = 92,
              kLarguraTag = 100, kLarguraIcones = 24;

// Shows up to four decimals and drops the unused ones, so 3 reads "3" and 1000.5 reads "1.000,5".
// Decimal reads this form back, which the totals depend on, since they take the quantities from
// the fields' texts.
QString Qtde(double v) { return QString::fromStdString(core::FormatFloat("###,###,###,##0.####", v)); }

// A quantity as typed or shown ("1.000,5"); 0 when it is not one.
double Decimal(const QString& t) {
  // The thousands dots go before the comma becomes the decimal point: "1.000,5" turns into
  // "1000,5" and then "1000.5". In the other order the new decimal point would be removed too, and
  // the result would be 10005.
  QString s = t.trimmed();
  s.remove('.');
  s.replace(',', '.');
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : 0;
}

// "Desconto" and "Acréscimos" as typed or shown ("1.000,00", "1,239"); 0 when unreadable.
double Ler(const QString& t) {
  // Negative and non-finite results also end as 0, so neither the discount nor the addition handed
  // to the totals can be below zero.
  const double v = core::ConverterMoedaParaFloat(t.trimmed().toStdString());
  // Above the largest amount a money column holds the save would fail with the engine's overflow
  // error: such a text reads as unreadable.
  if (!std::isfinite(v) || v < 0 || v > core::DeCentavos(core::kValorMaximoCentavos)) return 0;
  // What is returned lies between 0 and the largest amount, both included; callers cannot tell a
  // typed zero from a text that was refused.
  return v;
}

// The sale list's delegate: paints as every card list and tells the screen each row it paints, so that
// the last card's first painting asks for the next page (a tall window that shows the whole page asks
// at once, without any scrolling).
class TDelegadoVendasDevolucao : public sale::TDelegadoListaCartoes {
 public:
  using sale::TDelegadoListaCartoes::TDelegadoListaCartoes;
  // Receives the row number after the row has been drawn. It runs inside the table's paint event,
  // so a handler must not insert or remove rows there; it should post that work to the event loop.
  // It may be left empty.
  std::function<void(int linha)> OnPainting;
  // The base class draws first, then the row is reported. Qt may paint the same row many times,
  // for instance on hover or scrolling, so the receiver has to decide which painting counts.
  void paint(QPainter* p, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override {
    sale::TDelegadoListaCartoes::paint(p, opcao, indice);
    if (OnPainting) OnPainting(indice.row());
  }
};

// Field for a quantity or an amount, right-aligned like the figures around it. The validator holds
// typing and pasting to the digits 0 to 9 and the comma, so neither a minus sign nor a thousands
// dot can be entered.
QLineEdit* CampoValor(QWidget* pai, const char* nome) {
  auto* e = sale::CampoTexto(pai, nome, 20);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), e));
  e->setAlignment(Qt::AlignRight);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Returns list
// ---------------------------------------------------------------------------------------------

TFrmDevolucao::TFrmDevolucao(TAmbienteDevolucao amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Devoluções e trocas de mercadorias"),
                     QStringLiteral("Busque pelo nome ou documento do cliente ou número da venda..."),
                     QStringLiteral("nenhuma devolução foi encontrada."), kUnidadeFrmDevolucao, "Listando devoluções...", 30, true, false},
                    parent),
      amb_(std::move(amb)),
      FServico(*amb_.Contexto, amb_.Caixa) {
  // The base class above reads amb.Contexto before amb is moved into amb_; after the move just
  // amb_ may be used. FServico is built from amb_, so amb_ must stay declared before it in the
  // class, since members are initialised in declaration order.
  setObjectName(QStringLiteral("TFrmDevolucao"));
  Rolagem()->setObjectName(QStringLiteral("vsDevolucao"));
  auto* nova = cash::Botao(QStringLiteral("Nova devolução"), "btnPrimario", this);
  nova->setObjectName(QStringLiteral("btnNovaDevolucao"));
  nova->setFocusPolicy(Qt::StrongFocus);  // reached with Tab and pressed with Space: a return without the pointer
  BarraTopo()->addWidget(nova);
  // ComponentClick takes one tap per 100 ms, so a double click on the button does not ask for the
  // form twice.
  connect(nova, &QPushButton::clicked, this, [this, nova] {
    if (kv::shell::ComponentClick(nova, 100)) btnNovaDevolucaoTap();
  });
  // The title row repeats the margins, spacing and widths that TFrmCardDevolucao uses, with the
  // stretch on the customer in both. A width changed in one place alone would leave the titles
  // beside their columns.
  auto* cab = new QWidget(this);
  auto* h = new QHBoxLayout(cab);
  h->setContentsMargins(8, 4, 8, 4);
  h->setSpacing(kEspacoColunas);
  h->addWidget(CabecalhoColuna(QStringLiteral("Data"), cab, kLarguraData));
  h->addWidget(CabecalhoColuna(QStringLiteral("Cliente"), cab), 1);
  h->addWidget(CabecalhoColuna(QStringLiteral("Venda/NFC-e devolvida"), cab, kLarguraVenda));
  h->addWidget(CabecalhoColuna(QStringLiteral("Tipo devolução"), cab, kLarguraTipo, Qt::AlignCenter));
  h->addWidget(CabecalhoColuna(QStringLiteral("Total"), cab, kLarguraTotal, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(CabecalhoColuna(QStringLiteral("NF-e Devolução"), cab, kLarguraTag, Qt::AlignCenter));
  h->addWidget(CabecalhoColuna(QStringLiteral("Status"), cab, kLarguraTag, Qt::AlignCenter));
  // The icons column has no title, but its 24 pixels are still kept free here; without them the
  // titles to its left would stand further right than their cells.
  h->addSpacing(kLarguraIcones);
  cab->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  AcimaLista()->addWidget(cab);
  // The "Status" title 24 from the right while the list overflows its box, 4 while it does not.
  FConfig.MargemCabecalhoComBarra = 24;
  FConfig.MargemCabecalhoSemBarra = 4;
  DefinirCabecalho(cab);

  // The panel is built once and reused for every row. ExibirOpcoes just shows or hides it, so
  // whoever opens it has to set its title to the tapped row first.
  const TPainelOpcoes opcoes = MontarPainelOpcoes(this, [this] { rcOpcoesTap(); }, [this] { svgFechaOpcoesTap(); });
  rcOpcoes = opcoes.Fundo;
  txtNumeroVendaDevolvida = opcoes.Titulo;
  auto* painel = opcoes.Cartao;
  auto* vp = opcoes.Acoes;
  // Pairs each button's caption with the method it runs. A new action needs one line here and a
  // method without parameters.
  const std::pair<const char*, void (TFrmDevolucao::*)()> botoes[] = {{"Cancelar", &TFrmDevolucao::btnCancelarTap},
                                                                     {"Imprimir", &TFrmDevolucao::btnImprimirTap},
                                                                     {"Editar", &TFrmDevolucao::btnEditarTap},
                                                                     {"Visualizar", &TFrmDevolucao::btnVisualizarTap}};
  for (const auto& [texto, acao] : botoes) {
    auto* b = cash::Botao(QString::fromUtf8(texto), "btnSecundario", painel);
    // The object name comes from the caption, "Cancelar" giving "btnCancelar", so changing a
    // caption also changes the name by which the widget is found.
    b->setObjectName(QStringLiteral("btn") + QString::fromUtf8(texto));
    vp->addWidget(b);
    // The init capture copies the structured binding into a variable of its own, because a lambda
    // cannot capture a structured binding directly before C++20.
    connect(b, &QPushButton::clicked, this, [this, b, acao = acao] {
      if (kv::shell::ComponentClick(b, 100)) (this->*acao)();
    });
  }
}

void TFrmDevolucao::resizeEvent(QResizeEvent* e) {
  TFrmListaBase::resizeEvent(e);
  // The panel covers the whole screen by geometry and not through a layout, so it has to be
  // stretched again at every resize, also while hidden.
  rcOpcoes->setGeometry(rect());
}

void TFrmDevolucao::SetParams(const kv::shell::Json& params) {
  // Cleared first, so that parameters which are no object, or whose "acao" is missing or not a
  // text, leave no action at all instead of the one from the visit before.
  FAcao.clear();
  if (params.is_object() && params.contains("acao") && params["acao"].is_string())
    FAcao = QString::fromStdString(params["acao"].get<std::string>());
}

void TFrmDevolucao::AoEntrar() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Devolução"));
  // An entry starts without the options and without a selected or last row: those pointers belong
  // to the listing before, whose row widgets may be gone when the new rows arrive.
  rcOpcoes->hide();
  FUltimoCardDevolucao = nullptr;
  FCardDevolucaoSelecionada = nullptr;
  // Back from a finished return: the manual synchronisation uploads it and, when it receives changes,
  // refreshes the screen, which lists the returns; until then the list stays empty.
  FSincronizarNaEntrada = FAcao == QStringLiteral("devolucao_finalizada");
  // The usual entry ends here and the base class does the listing. The steps below are just for
  // the return from a finished one.
  if (!FSincronizarNaEntrada) return;
  // The action counts once. Recarregar enters the screen again without new parameters, and a value
  // left here would start another synchronisation instead of a listing.
  FAcao.clear();
  // Posted to the event loop, so the synchronisation starts once the entry under way has ended.
  // With this as the context object, the call is dropped if the screen is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (amb_.Sincronizar) amb_.Sincronizar();
  });
}

// Three calls in a row: the first takes the search text and prepares the reader, the second runs
// the query in the calling thread, and the third builds the cards and gives their count. The
// direct listing thus shares its code with the one on a worker.
int TFrmDevolucao::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

// The worker side of a listing: one page of the company's returns from `firstReg` on.
std::vector<TDadosDevolucao> TFrmDevolucao::ListarDevolucoes(sale::ContextoVenda& ctx, int firstReg, const QString& campoLivre,
                                                             int quantidade, const QString& usuario) {
  return ConsultarDevolucoes(ctx, campoLivre, firstReg, quantidade, usuario);
}

// The page is read on a worker (the search taken here); its cards are made back on the main thread.
std::function<TFrmListaBase::TFilling()> TFrmDevolucao::LeituraEmSegundoPlano(int pular, int quantidade) {
  // The rule is asked again at every page. When it is absent or answers no, the id stays empty;
  // otherwise the user of the session is passed on to the query.
  const QString usuario = amb_.SomenteDoUsuario && amb_.SomenteDoUsuario() ? ctx_.Sessao.UsuarioIdpk : QString();
  const QString busca = CampoBusca()->text();
  // The reader carries copies of the search text, the user and the paging numbers, and reaches the
  // context by pointer. It touches no widget, which a worker may not do, and the context has to
  // outlive the read.
  sale::ContextoVenda* ctx = &ctx_;
  return LeituraComPausa<TFrmDevolucao, TDadosDevolucao>(
      this, [ctx, busca, pular, quantidade, usuario] { return ListarDevolucoes(*ctx, pular, busca, quantidade, usuario); },
      [](TFrmDevolucao& lista, const std::vector<TDadosDevolucao>& linhas, std::exception_ptr erro) {
        // A failure on the worker arrives here as an exception pointer and is thrown again on the
        // filling side, so it reaches the code that runs the filling instead of passing for an
        // empty page.
        if (erro) std::rethrow_exception(erro);
        return lista.MontarDevolucoes(linhas);
      });
}

// One row of the returns list. It keeps the return's id and its cancelled flag, which the list
// reads when the row is tapped, and exposes its labels and the error button so that the list can
// read or hide them. The cells follow the order and widths of the title row built by
// TFrmDevolucao.
TFrmCardDevolucao::TFrmCardDevolucao(const TDadosDevolucao& d, QWidget* parent)
    : QFrame(parent), FDevolucaoIdpk(d.Idpk), FExcluido(d.Excluido) {
  setObjectName(QStringLiteral("cardDevolucao"));
  setMinimumHeight(50);
  // Makes Qt repaint the frame when the pointer enters and leaves it, which the ":hover" rule
  // below depends on.
  setAttribute(Qt::WA_Hover);
  // A selected row takes the same grey as one under the pointer. The rule tests the dynamic
  // property "selecionado", so the row must be restyled when that property changes, as
  // MarcarSelecionada does through MudarEstilo.
  setStyleSheet(QStringLiteral("#cardDevolucao { background: white; border-bottom: 1px solid #E5E7EB; } "
                               "#cardDevolucao:hover, #cardDevolucao[selecionado=\"true\"] { background: #F0F2F4; }"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 2, 8, 2);
  h->setSpacing(kEspacoColunas);
  TxtDataDevolucao = Celula(d.Data.toString(QStringLiteral("dd/MM/yyyy")), this, kLarguraData);
  TxtDataDevolucao->setObjectName(QStringLiteral("TxtDataDevolucao"));
  h->addWidget(TxtDataDevolucao);
  // A return without a customer gets a fixed text in grey instead of an empty cell, so the missing
  // name does not look like one.
  TxtCliente = CelulaElidida(d.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : d.Cliente, this);
  TxtCliente->setObjectName(QStringLiteral("TxtCliente"));
  if (d.Cliente.isEmpty()) TxtCliente->setStyleSheet(QStringLiteral("color: #808080;"));
  h->addWidget(TxtCliente, 1);
  // This text is used twice: CardDevolucaoTap and Selecionar copy it from the label into the title
  // of the options panel.
  TxtNumeroVendaDevolvida = Celula(d.Venda, this, kLarguraVenda);
  TxtNumeroVendaDevolvida->setObjectName(QStringLiteral("TxtNumeroVendaDevolvida"));
  h->addWidget(TxtNumeroVendaDevolvida);
  TxtTipoDevolucao = TagLista(d.TipoTexto(), QStringLiteral("#F0F2F4"), this, kLarguraTipo - 8, QStringLiteral("#374151"));
  TxtTipoDevolucao->setObjectName(QStringLiteral("TxtTipoDevolucao"));
  h->addWidget(TxtTipoDevolucao);
  // The tag is asked for 8 pixels narrower than its column, and this spacer gives the difference
  // back: with a tag of 70 in a column of 78 it is 8. A tag as wide as the column or wider gets 0,
  // so the spacing cannot be negative.
  h->addSpacing(kLarguraTipo - TxtTipoDevolucao->width() > 0 ? kLarguraTipo - TxtTipoDevolucao->width() : 0);
  TxtTotal = Celula(Moeda(d.Valor), this, kLarguraTotal, Qt::AlignRight | Qt::AlignVCenter);
  TxtTotal->setObjectName(QStringLiteral("TxtTotal"));
  h->addWidget(TxtTotal);
  // The box keeps the column's full width even when there is no fiscal note and no tag inside it;
  // otherwise the status and the icons of that row would slide to the left.
  auto* nota = new QWidget(this);
  nota->setFixedWidth(kLarguraTag);
  auto* hn = new QHBoxLayout(nota);
  hn->setContentsMargins(0, 0, 0, 0);
  if (d.TemNotaFiscal) {
    const auto t = TagStatusNota(d.StatusNota);
    TxtStatusNfe = TagLista(t.Texto, t.Cor, nota, kLarguraTag - 4);
    TxtStatusNfe->setObjectName(QStringLiteral("RcTagStatusNfe"));  // the tag and its text are one label
    hn->addWidget(TxtStatusNfe, 0, Qt::AlignCenter);
  }
  h->addWidget(nota);
  // The cancelled flag alone decides between the two tags; a return waiting for upload still reads
  // as finished and is told apart by the icon at the end of the row.
  TxtStatusDevolucao = d.Excluido ? TagLista(QStringLiteral("CANCELADA"), QStringLiteral("#FFF2E8"), this, kLarguraTag - 4,
                                             QStringLiteral("#D4380D"), QStringLiteral("#FFBB96"))
                                  : TagLista(QStringLiteral("FINALIZADA"), QStringLiteral("#F6FFED"), this, kLarguraTag - 4,
                                             QStringLiteral("#389E0D"), QStringLiteral("#B7EB8F"));
  TxtStatusDevolucao->setObjectName(QStringLiteral("RcTagStatusDevolucao"));
  auto* ls = new QWidget(this);
  ls->setFixedWidth(kLarguraTag);
  auto* hs = new QHBoxLayout(ls);
  hs->setContentsMargins(0, 0, 0, 0);
  hs->addWidget(TxtStatusDevolucao, 0, Qt::AlignCenter);
  h->addWidget(ls);
  // Two marks share this narrow column, one above the other: the one for a pending upload and the
  // one for a synchronisation error. Both are made for every row and hidden when they do not
  // apply.
  auto* icones = new QWidget(this);
  icones->setFixedWidth(kLarguraIcones);
  auto* hi = new QVBoxLayout(icones);
  hi->setContentsMargins(0, 0, 0, 0);
  hi->setSpacing(0);
  auto* pendente = cash::RotuloIcone(QStringLiteral("bo-pendente"), QColor(0xFA, 0xAD, 0x14),
                                     QStringLiteral("Devolução pendente de envio ao KorvessaWeb"), icones);
  pendente->setObjectName(QStringLiteral("ImgPendente"));
  pendente->setVisible(d.Pendente);
  hi->addWidget(pendente, 0, Qt::AlignCenter);
  auto* lyErro = new QWidget(icones);
  lyErro->setObjectName(QStringLiteral("LyErroSincronizacao"));
  auto* he = new QHBoxLayout(lyErro);
  he->setContentsMargins(0, 0, 0, 0);
  // The hint joins the stored error with the instruction to click. It is built even when there is
  // no error, which does not show, as the button is then hidden.
  auto* erro = cash::BotaoIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D),
                                d.Erro + QStringLiteral("\r\nClique para remover o erro e tentar sincronizar novamente!"), 22, lyErro);
  erro->setObjectName(QStringLiteral("SvgErroSincronizacao"));
  erro->setVisible(!d.Erro.isEmpty());
  SvgErroSincronizacao = erro;
  he->addWidget(erro, 0, Qt::AlignCenter);
  // The box is hidden together with its button, so a row without an error keeps no height for it
  // and the pending mark stays centred.
  lyErro->setVisible(!d.Erro.isEmpty());
  hi->addWidget(lyErro, 0, Qt::AlignCenter);
  h->addWidget(icones);
  setCursor(Qt::PointingHandCursor);
}

// Turns one page of rows into cards and appends them to the list, on the main thread. The count
// goes back through the filling to the caller of the listing.
int TFrmDevolucao::MontarDevolucoes(const std::vector<TDadosDevolucao>& linhas) {
  for (const auto& d : linhas) {
    auto* card = new TFrmCardDevolucao(d);
    const QString id = d.Idpk;
    // The click carries the return's id and not the card's address, so DevolucaoSvgErroTap looks
    // the card up when it needs it and never follows a pointer to a row that has been replaced.
    connect(static_cast<QPushButton*>(card->SvgErroSincronizacao), &QPushButton::clicked, this, [this, id] { DevolucaoSvgErroTap(id); });
    // A QFrame has no click signal, so the row's taps are taken from its mouse events in
    // eventFilter.
    card->installEventFilter(this);
    AdicionarItem(card);
    FUltimoCardDevolucao = card;
  }
  return static_cast<int>(linhas.size());
}

bool TFrmDevolucao::eventFilter(QObject* o, QEvent* e) {
  // The tap counts on the release, with any mouse button. A release over a plain label travels up
  // to the card and arrives here, while a left click on the error button is taken by that button
  // and does not open the options.
  if (e->type() == QEvent::MouseButtonRelease)
    if (auto* card = qobject_cast<TFrmCardDevolucao*>(o)) {
      CardDevolucaoTap(card);
      return true;
    }
  return TFrmListaBase::eventFilter(o, e);
}

// The card tapped becomes the selected one; a cancelled return only says so, any other opens its options.
void TFrmDevolucao::CardDevolucaoTap(TFrmCardDevolucao* card) {
  // Marking comes before the checks, so the row turns grey even if the tap is then refused for
  // following another within 100 ms or because the return was cancelled.
  MarcarSelecionada(card);
  if (card->FDevolucaoIdpk.isEmpty() || !kv::shell::ComponentClick(card, 100)) return;
  if (card->FExcluido) {
    ctx_.Aviso(QStringLiteral("Devolução foi cancelada!"), "aviso", 5);
    return;
  }
  txtNumeroVendaDevolvida->setText(QStringLiteral("Devolução da venda/NFC-e: ") + card->TxtNumeroVendaDevolvida->text());
  ExibirOpcoes(true, false);
}

// Keeps at most one row marked: the former one loses the mark, then the new one gets it. Null just
// clears the selection, and a card without an id is remembered but not coloured. The row is
// repainted when MudarEstilo reports true.
void TFrmDevolucao::MarcarSelecionada(TFrmCardDevolucao* card) {
  if (FCardDevolucaoSelecionada && kv::shell::MudarEstilo(FCardDevolucaoSelecionada, "selecionado", false))
    FCardDevolucaoSelecionada->update();
  FCardDevolucaoSelecionada = card;
  if (card && !card->FDevolucaoIdpk.isEmpty() && kv::shell::MudarEstilo(card, "selecionado", true)) card->update();
}

TFrmCardDevolucao* TFrmDevolucao::Card(const QString& idpk) const {
  // Searches the rows loaded so far, so a return on a page not yet read gives null, as does an
  // unknown id. Callers have to check.
  for (QWidget* w : Itens())
    if (auto* c = qobject_cast<TFrmCardDevolucao*>(w); c && c->FDevolucaoIdpk == idpk) return c;
  return nullptr;
}

void TFrmDevolucao::DevolucaoSvgErroTap(const QString& idpk) {
  // An id that is not listed gives a null card here, which clears the selection without stopping
  // the work below.
  MarcarSelecionada(Card(idpk));
  if (idpk.isEmpty()) return;
  try {
    // The database goes first and the icon is hidden just after it succeeded, so the row cannot
    // show as cleared while the error is still stored.
    LimparErroDevolucao(ctx_, idpk);
  } catch (const std::exception&) {
    return;  // rolled back and logged by the transaction; the icon stays
  }
  if (TFrmCardDevolucao* card = Card(idpk)) card->SvgErroSincronizacao->hide();
}

QStringList TFrmDevolucao::IdsListados() const {
  QStringList r;
  for (QWidget* w : Itens())
    if (auto* c = qobject_cast<TFrmCardDevolucao*>(w)) r << c->FDevolucaoIdpk;
  return r;
}

// Selects a row from code and opens its options, without the click guard and the cancelled notice
// of CardDevolucaoTap. An id that is not among the loaded rows clears the selection and opens
// nothing.
void TFrmDevolucao::Selecionar(const QString& idpk) {
  TFrmCardDevolucao* card = Card(idpk);
  MarcarSelecionada(card);
  if (!card) return;
  txtNumeroVendaDevolvida->setText(QStringLiteral("Devolução da venda/NFC-e: ") + card->TxtNumeroVendaDevolvida->text());
  ExibirOpcoes(true, false);
}

// Three outcomes from two switches: exibir true shows the panel whatever the second one says;
// false with atualizar enters the screen again, and AoEntrar hides the panel; false and false
// hides it and removes the row's mark.
void TFrmDevolucao::ExibirOpcoes(bool exibir, bool atualizar) {
  if (exibir) {
    // The panel hides the side menu itself while it shows.
    rcOpcoes->setGeometry(rect());
    rcOpcoes->show();
    // Brought to the front so that it covers the list and the top bar, its siblings in the window.
    rcOpcoes->raise();
  } else if (atualizar) {
    Recarregar();
  } else {
    rcOpcoes->hide();
    MarcarSelecionada(nullptr);
  }
}

void TFrmDevolucao::btnNovaDevolucaoTap() {
  // Where the property "controlar_caixa" is "S", a return needs an open cash drawer. A missing
  // cash object counts as no open drawer: the notice still shows, but the opening of the drawer
  // cannot be offered.
  if (ctx_.GetValueByProperty(QStringLiteral("controlar_caixa")) == QStringLiteral("S") &&
      (!amb_.Caixa || !amb_.Caixa->ExisteCaixaAberto())) {
    ctx_.Aviso(QStringLiteral("Nenhum caixa aberto, é necessário abrir um caixa para fazer uma devolução de venda!"), "aviso", 5);
    if (amb_.Caixa) amb_.Caixa->AbrirFuncoesCaixa(QString(), sale::TFuncaoCaixa::fcAbertura, nullptr, QString());
    return;
  }
  // The action "insercao" makes the form start from an empty sale search; without it FrameEnter
  // would leave the form as it was.
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO", kv::shell::Json{{"acao", "insercao"}});
}

// The options stay open through the checks: a refusal leaves them as they were, and only the reload
// that follows a cancel closes them.
void TFrmDevolucao::btnCancelarTap() {
  // Cancelling goes in two steps: the service first says whether the return may be cancelled and
  // where, then it is either deleted here or handed to the server on a worker. Without a selected
  // return nothing happens.
  const QString id = DevolucaoSelecionada();
  if (id.isEmpty()) return;
  TServicoDevolucao::TCancelamento tipo;
  try {
    // An EDevolucao is a refusal whose text is written for the operator and is shown as it stands;
    // any other exception is a failure and goes to Falha with a general message. The refusal has
    // to be caught first to keep the two apart.
    tipo = FServico.VerificarCancelamento(id);
  } catch (const EDevolucao& e) {
    ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 7);
    return;
  } catch (const std::exception& e) {
    Falha(e, "btnCancelarTap", QStringLiteral("Não foi possível cancelar a devolução!"));
    return;
  }
  // The local case needs no connection and no worker. On a refusal or a failure it leaves early
  // with the options still open, and just a success reaches the reload below.
  if (tipo == TServicoDevolucao::TCancelamento::Local) {
    try {
      FServico.CancelarLocal(id);
    } catch (const EDevolucao& e) {
      ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", 7);
      return;
    } catch (const std::exception& e) {
      // Caught here: an exception let out of a click's slot would end the program, since Qt does not
      // carry exceptions through its event loop. The delete was rolled back, so nothing changed.
      Falha(e, "CancelarDevolucao", QStringLiteral("Não foi possível cancelar a devolução! Nada foi alterado."));
      return;
    }
    ctx_.Aviso(QStringLiteral("Devolução cancelada com sucesso!"), "sucesso", 5);
    ExibirOpcoes(false, true);
    return;
  }
  // Without a way to call the server the tap ends here, before the waiting overlay is opened, as
  // nothing would close it.
  if (!amb_.CancelarNoServidor) return;
  sale::ExibirAguardandoTela(QStringLiteral("Cancelando devolução..."));
  // The shared values carry the result from the worker to the closing step. The worker writes them
  // before that step reads them, so they need no lock, and shared ownership keeps them alive
  // whatever becomes of the screen.
  auto online = std::make_shared<bool>(false);
  auto removida = std::make_shared<bool>(false);
  auto cancelar = amb_.CancelarNoServidor;
  // The reversal's failure: what the operator reads and what goes to the log.
  auto erroEstorno = std::make_shared<std::pair<std::string, std::string>>();
  // The worker gets the context and the cash object by pointer and a copy of the server call, none
  // of them through this, because the screen can be destroyed while the server is still answering.
  sale::ContextoVenda* ctxp = amb_.Contexto;
  sale::TCaixa* caixap = amb_.Caixa;
  QPointer<TFrmDevolucao> eu(this);
  core::TMyThread::Anonymous([id, online, removida, cancelar, erroEstorno, ctxp, caixap] {
                               *online = cancelar(id, *removida);
                               // The cash is reversed just when the server both answered and
                               // removed the return. With either missing, the drawer must keep its
                               // figure, as the return still stands.
                               if (!*online || !*removida) return;
                               // The reversal follows the server's answer on this worker.
                               try {
                                 TServicoDevolucao(*ctxp, caixap).EstornarAposCancelamentoServidor(id);
                               } catch (const std::exception& e) {
                                 *erroEstorno = {core::MensagemOperador(e), e.what()};
                                 // An empty second text means success to the step below, so an
                                 // exception without any message is stored as "-" and still counts
                                 // as a failure.
                                 if (erroEstorno->second.empty()) erroEstorno->second = "-";
                               }
                             },
                             [eu, id, online, removida, erroEstorno] {
                               // The waiting overlay is closed before the check for the screen: it
                               // lies over the whole program and has to go even if this screen no
                               // longer exists.
                               sale::FecharAguardandoTela();
                               if (!eu) return;
                               auto& ctx = eu->ctx_;
                               if (!*online) {
                                 ctx.Aviso(QString::fromStdString(kv::sync::TextoServidorIndisponivel(
                                               "Dispositivo sem conexão de internet.\r\n\r\nÉ necessário "
                                               "internet para cancelar uma devolução!")),
                                           "aviso", 6);
                               } else if (*removida && erroEstorno->second.empty()) {
                                 ctx.Aviso(QStringLiteral("Devolução cancelada com sucesso!"), "sucesso", 5);
                               } else if (*removida) {
                                 // The success here would report a failed reversal as done and leave the drawer's figure wrong.
                                 ctx.Aviso(QStringLiteral("A devolução foi cancelada no servidor, mas não foi possível "
                                                          "estornar o valor no caixa!\r\n\r\n") +
                                               QString::fromStdString(erroEstorno->first),
                                           "erro", 8);
                                 // The log gets the exception's own text, while the operator read
                                 // the message made for him from the first half of the pair.
                                 ctx.Registrar(std::runtime_error(erroEstorno->second), "EstornarDevolucao",
                                               kUnidadeFrmDevolucao);
                               }
                               // Without a connection nothing was cancelled, so the list is simply
                               // entered again, without the second overlay and the token check.
                               if (!*online) {
                                 eu->ExibirOpcoes(false, true);
                                 return;
                               }
                               // A cancel that ran without a server token asks for the login again.
                               sale::ExibirAguardandoTela(QStringLiteral("Sincronização concluida!\r\nAguarde."));
                               // The closing message stays for half a second, then the overlay
                               // goes and the next step is chosen: the login route when the server
                               // token is missing, the reloaded list otherwise.
                               QTimer::singleShot(500, eu, [eu] {
                                 sale::FecharAguardandoTela();
                                 if (!eu) return;
                                 if (eu->amb_.SemTokenServidor && eu->amb_.SemTokenServidor())
                                   sale::AbrirRotaTela("ROUTE/AUTENTICAR", kv::shell::Json::object());
                                 else
                                   eu->ExibirOpcoes(false, true);
                               });
                             });
}

// After a cancel the list reloads as on entry, asking again what waits for upload: the cancelled
// return may have been the pending one, and the badge would keep counting it.
void TFrmDevolucao::Recarregar() { FrameEnter(); }

void TFrmDevolucao::btnImprimirTap() {
  // The id is taken before the options close, because closing them clears the selected row.
  // Swapping these two lines would leave nothing to print.
  const QString id = DevolucaoSelecionada();
  ExibirOpcoes(false, false);
  if (id.isEmpty()) return;
  // The list stays as it is behind the print centre: back from it, nothing is listed again.
  FrameState = kv::shell::TFrEventsState::fsDisabledEventsWithAutoReturn;
  sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "devolucao"}, {"idpk", id.toStdString()}});
}

void TFrmDevolucao::btnEditarTap() {
  // Taken before the panel closes, as in btnImprimirTap. The form opened with "edicao" lets just
  // the observation be changed.
  const QString id = DevolucaoSelecionada();
  ExibirOpcoes(false, false);
  if (id.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO",
                      kv::shell::Json{{"acao", "edicao"}, {"devolucao_idpk", id.toStdString()}});
}

void TFrmDevolucao::btnVisualizarTap() {
  // Same order as the two actions above. With "visualizacao" the form disables its sections and
  // hides the footer, so there is nothing to save.
  const QString id = DevolucaoSelecionada();
  ExibirOpcoes(false, false);
  if (id.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOCADASTRO",
                      kv::shell::Json{{"acao", "visualizacao"}, {"devolucao_idpk", id.toStdString()}});
}

// ---------------------------------------------------------------------------------------------
// Return wizard
// ---------------------------------------------------------------------------------------------

namespace {

// Read-only and not disabled, so the operator can still select and copy the text; the grey
// background tells it apart from the fields that can be typed in.
QLineEdit* CampoLeituraDevolucao(QWidget* pai, const char* nome) {
  auto* e = sale::CampoTexto(pai, nome);
  e->setReadOnly(true);
  e->setStyleSheet(QStringLiteral("background: #F3F4F6;"));
  return e;
}

QLabel* TituloSecaoDevolucao(const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  l->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
  return l;
}

QLabel* SubtituloDevolucao(const QString& texto, QWidget* pai) {
  auto* l = new QLabel(texto, pai);
  // The explanatory lines are long, and wrapping keeps them from setting the least width of the
  // whole form.
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 9pt;"));
  return l;
}

// A caption with an information mark whose hint explains the field.
QWidget* CampoComDicaDevolucao(QWidget* pai, const QString& rotulo, QWidget* campo, const QString& dica) {
  // Relies on CampoRotulado giving a vertical layout with the caption label first. If that shape
  // changes, the test below fails quietly and the field keeps its hint but loses the icon.
  auto* w = sale::CampoRotulado(pai, rotulo, campo);
  w->setToolTip(dica);
  campo->setToolTip(dica);
  // The mark is the shipped information icon beside the caption (the fonts have no such glyph).
  if (auto* v = qobject_cast<QVBoxLayout*>(w->layout()); v && v->count() > 0 && qobject_cast<QLabel*>(v->itemAt(0)->widget())) {
    auto* texto = static_cast<QLabel*>(v->itemAt(0)->widget());
    // Created without a parent, since insertLayout below hands it to the caption's layout, which
    // then owns it.
    auto* linha = new QHBoxLayout();
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(4);
    // Takes the label out of the layout without deleting it, so that it can go into the new row
    // beside the icon. The row is then put at position 0, above the field, where the caption
    // stood.
    v->removeWidget(texto);
    linha->addWidget(texto);
    auto* info = new QLabel(w);
    info->setObjectName(QStringLiteral("svgInfo"));
    info->setFixedSize(18, 18);
    info->setToolTip(dica);
    // Rendered for the screen's pixel ratio, so the 16-pixel icon stays sharp on scaled displays.
    info->setPixmap(kv::shell::IconePixmap(QStringLiteral("informacao"), 16, QColor(0x00, 0xAC, 0xFA), w->devicePixelRatioF()));
    linha->addWidget(info);
    linha->addStretch();
    v->insertLayout(0, linha);
  }
  return w;
}

}  // namespace

// Builds the form's two pages once, without reading the database: page 0 searches and picks the
// sale, page 1 holds the return. FrameEnter and the loading methods fill them at every visit, so
// they must also undo what an earlier visit left disabled, hidden or typed. FServico is built from
// amb_ and needs it declared before.
TFrmDevolucaoCadastro::TFrmDevolucaoCadastro(TAmbienteDevolucao amb, QWidget* parent)
    : TFrmPai(parent), amb_(std::move(amb)), FServico(*amb_.Contexto, amb_.Caixa) {
  setObjectName(QStringLiteral("TFrmDevolucaoCadastro"));
  // The loading overlay is reached through two replaceable functions. These defaults do nothing
  // when no main window exists, and their callers also accept them empty.
  ExibirCarregando = [](const QString& texto, QWidget* sobre) {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->ExibirCarregandoLista(texto, sobre);
  };
  FecharCarregando = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
  };
  tcPrincipal = new QStackedWidget(this);
  Conteudo()->addWidget(tcPrincipal, 1);

  // Page 1: the sale.
  auto* p1 = new QWidget(tcPrincipal);
  auto* v1 = new QVBoxLayout(p1);
  v1->setContentsMargins(0, 0, 0, 0);
  auto* voltar = cash::Botao(QStringLiteral("Voltar"), "btnSecundario", p1);
  voltar->setObjectName(QStringLiteral("btnVoltar"));
  sale::CabecalhoTela(v1, p1, QStringLiteral("Selecione a venda ou NFCe para devolução"), {voltar});
  auto* hb = new QHBoxLayout();
  edtBuscar = sale::CampoTexto(p1, "edtBuscar", 100);
  // A click in the search field selects its whole text: the next search replaces the last one.
  new TSelecaoAoClicar(edtBuscar, 50, [this] { edtBuscarClick(); });
  edtBuscar->setPlaceholderText(
      QStringLiteral("Nome/apelido do cliente ou número da venda/cupom ou chave da NFC-e ou nome do produto..."));
  kv::shell::DicaInteira(edtBuscar);  // whole, over two lines, where the field is narrower than it
  rcApagar = cash::BotaoIcone(QStringLiteral("apagar"), QColor(0xDC, 0x26, 0x26), QStringLiteral("Limpar busca"), 40, p1);
  rcApagar->setObjectName(QStringLiteral("rcApagar"));
  rcApagar->hide();
  auto* consultar = cash::Botao(QStringLiteral("Consultar"), "btnPrimario", p1);
  consultar->setObjectName(QStringLiteral("btnBuscar"));
  hb->addWidget(sale::CampoRotulado(p1, QStringLiteral("Consulta composta"), edtBuscar), 1);
  hb->addWidget(rcApagar, 0, Qt::AlignBottom);
  hb->addWidget(consultar, 0, Qt::AlignBottom);
  v1->addLayout(hb);
  v1->addWidget(SubtituloDevolucao(QStringLiteral("Clique uma vez na venda/nfce para iniciar a devolução."), p1));
  // The column order is the one ListarVendas fills by number: 0 customer, 1 date, 2 sale number, 3
  // value.
  tbVendas = sale::ListaCartoes(p1, {QStringLiteral("Cliente"), QStringLiteral("Data"), QStringLiteral("Número"),
                                     QStringLiteral("Valor")},
                                0);
  tbVendas->setObjectName(QStringLiteral("lbVendasDevolucao"));
  tbVendas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row the arrows stand on reads apart from the one under the mouse while the arrows move it (Enter
  // or Space picks it); a tapped row, and any row chosen by the mouse, takes the lists' grey.
  tbVendas->setStyleSheet(QStringLiteral("QTableWidget#lbVendasDevolucao[navegacaoTeclado=\"true\"]::item:selected, "
                                         "QTableWidget#lbVendasDevolucao[navegacaoTeclado=\"true\"]::item:selected:hover "
                                         "{ background: #D6E4FF; color: #1F2937; }"));
  tbVendas->setProperty("navegacaoTeclado", false);
  // Two filters, because a table's mouse presses arrive at its viewport and its key presses at the
  // table itself. eventFilter needs the first to end the arrows' highlight and the second to move
  // and pick.
  tbVendas->viewport()->installEventFilter(this);
  tbVendas->installEventFilter(this);
  v1->addWidget(tbVendas, 1);
  auto* vazio = new QLabel(QStringLiteral("Ops,\nnenhuma venda/nfce foi encontrado."), p1);
  vazio->setObjectName(QStringLiteral("rcNenhumRegistro"));
  vazio->setAlignment(Qt::AlignCenter);
  vazio->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 14pt;"));
  vazio->hide();
  rcNenhumRegistro = vazio;
  // Table and notice take the same stretch, and ListarVendas shows one of them at a time, so
  // either fills the page.
  v1->addWidget(vazio, 1);
  p1->setObjectName(QStringLiteral("tiSelecaoVendaDevolucao"));
  tcPrincipal->addWidget(p1);
  connect(voltar, &QPushButton::clicked, this, &TFrmDevolucaoCadastro::btnVoltarTap);
  // Enter and "Consultar" restart the search timer; its tick lists.
  tmBuscar = new QTimer(this);
  tmBuscar->setObjectName(QStringLiteral("TmBuscar"));
  tmBuscar->setSingleShot(true);
  // Starting a running timer begins its 200 ms again, so Enter followed at once by a click on
  // "Consultar" gives one search and not two.
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, &TFrmDevolucaoCadastro::TmBuscarTimer);
  connect(consultar, &QPushButton::clicked, this, [this, consultar] {
    if (kv::shell::ComponentClick(consultar, 100)) btnBuscarTap();
  });
  edtBuscar->installEventFilter(this);
  // Follows changes made by code as well as typing, so emptying the field from FrameEnter also
  // hides the clear button.
  connect(edtBuscar, &QLineEdit::textChanged, this, &TFrmDevolucaoCadastro::edtBuscarChangeTracking);
  connect(rcApagar, &QPushButton::clicked, this, &TFrmDevolucaoCadastro::rcApagarClick);
  connect(tbVendas, &QTableWidget::cellClicked, this, [this](int r, int) { EscolherVenda(r); });
  auto* delegado = new TDelegadoVendasDevolucao(tbVendas);
  // Compares the painted row with the last one loaded: with a first page of 20 sales, just row 19
  // asks for the next page.
  delegado->OnPainting = [this](int linha) {
    // The hook goes with its first painting; the page is asked for outside the paint.
    if (!FUltimoCardVendaDevolucao || FUltimoCardVendaDevolucao->Linha != linha) return;
    FUltimoCardVendaDevolucao = nullptr;
    QTimer::singleShot(0, this, [this] { ListarVendas(false); });
  };
  tbVendas->setItemDelegate(delegado);

  // Page 2: the form.
  auto* rolagem = new QScrollArea(tcPrincipal);
  rolagem->setObjectName(QStringLiteral("tiCadastroDevolucao"));
  // The form takes the width of the window and scrolls vertically alone, so its columns shrink
  // instead of leaving the screen.
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FFormulario = new QWidget(rolagem);
  FFormulario->setObjectName(QStringLiteral("vertScroll"));
  auto* v2 = new QVBoxLayout(FFormulario);
  btnVoltarEscolhaVenda = cash::Botao(QStringLiteral("Escolher outra venda"), "btnSecundario", FFormulario);
  btnVoltarEscolhaVenda->setObjectName(QStringLiteral("btnVoltarEscolhaVenda"));
  txtTitulo = sale::CabecalhoTela(v2, FFormulario, QStringLiteral("Devolução de venda"), {btnVoltarEscolhaVenda});
  txtDescricaoVenda = new QLabel(FFormulario);
  v2->addWidget(txtDescricaoVenda);
  rcAviso = new QLabel(QStringLiteral("Só é permitido editar a observação da devolução!"), FFormulario);
  rcAviso->setStyleSheet(QStringLiteral("background: #FFFBE6; border: 1px solid #FFE58F; padding: 6px;"));
  rcAviso->hide();
  v2->addWidget(rcAviso);

  // Return, sale and customer.
  auto* g = new QGridLayout();
  dtDataDevolucao = new QDateEdit(FFormulario);
  dtDataDevolucao->setCalendarPopup(true);
  dtDataDevolucao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtDataDevolucao->setMinimumHeight(44);
  dtDataDevolucao->setDate(amb_.Contexto->Agora().date());
  edtDataVendaNfce = CampoLeituraDevolucao(FFormulario, "edtDataVendaNfce");
  edtUsuario = CampoLeituraDevolucao(FFormulario, "edtUsuario");
  g->addWidget(CampoComDicaDevolucao(FFormulario, QStringLiteral("Data da devolução"), dtDataDevolucao,
                            QStringLiteral("A data da devolução será considerada \r\npara movimentar o financeiro e o \r\n"
                                           "estoque desta devolução.")),
               0, 0);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Data da venda"), edtDataVendaNfce), 0, 1);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Usuário"), edtUsuario), 0, 2);
  edtCliente = CampoLeituraDevolucao(FFormulario, "edtCliente");
  edtDocumentoCliente = CampoLeituraDevolucao(FFormulario, "edtDocumentoCliente");
  // Both tags sit in the customer's row, and MostrarCliente shows exactly one of them.
  RcTagClienteCad = TagLista(QStringLiteral("CADASTRADO"), QStringLiteral("#52C41A"), FFormulario, 96);
  RcTagClienteCad->setObjectName(QStringLiteral("RcTagClienteCad"));
  RcTagClienteSemCad = TagLista(QStringLiteral("SEM CADASTRO"), QStringLiteral("#8C8C8C"), FFormulario, 96);
  RcTagClienteSemCad->setObjectName(QStringLiteral("RcTagClienteSemCad"));
  auto* linhaCliente = new QWidget(FFormulario);
  auto* hcli = new QHBoxLayout(linhaCliente);
  hcli->setContentsMargins(0, 0, 0, 0);
  hcli->addWidget(edtCliente, 1);
  hcli->addWidget(RcTagClienteCad);
  hcli->addWidget(RcTagClienteSemCad);
  btnBuscarCliente = cash::Botao(QStringLiteral("Buscar"), "btnSecundario", FFormulario);
  btnBuscarCliente->setObjectName(QStringLiteral("btnBuscarCliente"));
  btnCadastrarCliente = cash::Botao(QStringLiteral("Cadastrar"), "btnSecundario", FFormulario);
  btnCadastrarCliente->setObjectName(QStringLiteral("btnCadastrarCliente"));
  auto* lyInserirCliente = new QWidget(FFormulario);
  auto* hic = new QHBoxLayout(lyInserirCliente);
  hic->setContentsMargins(0, 0, 0, 0);
  hic->addWidget(btnBuscarCliente);
  hic->addWidget(btnCadastrarCliente);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Cliente"), linhaCliente), 1, 0, 1, 2);
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Documento"), edtDocumentoCliente), 1, 2);
  g->addWidget(lyInserirCliente, 2, 0, 1, 3, Qt::AlignLeft);
  edtObservacoes = sale::CampoTexto(FFormulario, "edtObservacoes", 4000);
  edtObservacoes->setPlaceholderText(QStringLiteral("Observação da devolução..."));
  g->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Observações"), edtObservacoes), 3, 0, 1, 3);
  for (int c = 0; c < 3; ++c) g->setColumnStretch(c, 1);
  v2->addLayout(g);

  // Items.
  auto* hi = new QHBoxLayout();
  hi->addWidget(TituloSecaoDevolucao(QStringLiteral("Itens da devolução"), FFormulario), 1);
  auto* parcial = new QWidget(FFormulario);
  parcial->setObjectName(QStringLiteral("rcDevolucaoParcial"));
  auto* vp = new QVBoxLayout(parcial);
  vp->setContentsMargins(0, 0, 0, 0);
  vp->setSpacing(0);
  // The switch and its explanation form one block. CarregarVendaDevolucao turns it on and locks it
  // when the sale already has returns.
  swDevolucaoParcial = new QCheckBox(QStringLiteral("Devolução parcial"), parcial);
  swDevolucaoParcial->setMinimumHeight(32);
  vp->addWidget(swDevolucaoParcial);
  vp->addWidget(SubtituloDevolucao(QStringLiteral("Devolução de apenas uma parte dos produtos vendidos"), parcial));
  hi->addWidget(parcial);
  v2->addLayout(hi);
  // Wrapper of a section. BloquearSecoes disables the wrapper, and Qt then disables everything
  // inside it, so new fields of a section must be made its children to be locked with it. The
  // other wrappers with this name start work the same way.
  lyBloquearFundoItensDevolucao = new QWidget(FFormulario);
  lyBloquearFundoItensDevolucao->setObjectName(QStringLiteral("lyBloquearFundoItensDevolucao"));
  auto* vbi = new QVBoxLayout(lyBloquearFundoItensDevolucao);
  vbi->setContentsMargins(0, 0, 0, 0);
  rcCorpoListaItens = new QFrame(lyBloquearFundoItensDevolucao);
  rcCorpoListaItens->setObjectName(QStringLiteral("rcCorpoListaItens"));
  auto* vci = new QVBoxLayout(rcCorpoListaItens);
  vci->setContentsMargins(0, 0, 0, 0);
  vbi->addWidget(rcCorpoListaItens);
  // The later code addresses these columns by number: 1 holds the quantity fields and is hidden
  // for a saved return, 5 is the quantity returned before, whose title changes with the mode.
  tbItens = sale::ListaCartoes(rcCorpoListaItens, {QStringLiteral("Produto"), QStringLiteral("À Devolver"), QStringLiteral("Vendida"),
                                            QStringLiteral("Preço un."), QStringLiteral("Total"), QStringLiteral("Já Devolvida")},
                               0);
  tbItens->setObjectName(QStringLiteral("lbItensDevolucao"));
  tbItens->setMinimumHeight(220);
  tbItens->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab and Shift+Tab go from one quantity to the next and on out of the list, not from cell to cell.
  tbItens->setTabKeyNavigation(false);
  // The fields are widgets laid over the cells, so this column gets a fixed 110 pixels and does
  // not follow its contents.
  tbItens->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  tbItens->setColumnWidth(1, 110);
  txtQtdeDevolucao = tbItens->horizontalHeaderItem(1);
  txtQtdeDevolvidaAntes = tbItens->horizontalHeaderItem(5);
  // The title and its information icon are the same header item under two names; setting the icon
  // or the hint on one changes the other.
  svgAvisoQtdeJaDevolvida = txtQtdeDevolvidaAntes;
  svgAvisoQtdeJaDevolvida->setToolTip(kHintQtdeJaDevolvida);
  vci->addWidget(tbItens);
  v2->addWidget(lyBloquearFundoItensDevolucao);

  // The sale's details, read-only.
  v2->addWidget(TituloSecaoDevolucao(QStringLiteral("Detalhes da venda"), FFormulario));
  lyBloquearFundoDetalhesVenda = new QWidget(FFormulario);
  lyBloquearFundoDetalhesVenda->setObjectName(QStringLiteral("lyBloquearFundoDetalhesVenda"));
  auto* gv = new QGridLayout(lyBloquearFundoDetalhesVenda);
  gv->setContentsMargins(0, 0, 0, 0);
  edtFreteVenda = CampoLeituraDevolucao(FFormulario, "edtFreteVenda");
  edtDespesasVenda = CampoLeituraDevolucao(FFormulario, "edtDespesasVenda");
  edtDescontoVenda = CampoLeituraDevolucao(FFormulario, "edtDescontoVenda");
  edtImpostosVenda = CampoLeituraDevolucao(FFormulario, "edtImpostosVenda");
  edtTotalVenda = CampoLeituraDevolucao(FFormulario, "edtTotalVenda");
  int col = 0;
  // The five fields share one row, and col counts from 0 to 4 as they are placed, each with the
  // same stretch.
  for (const auto& [rotulo, campo] : std::initializer_list<std::pair<const char*, QLineEdit*>>{
           {"Frete", edtFreteVenda}, {"Despesas", edtDespesasVenda}, {"Desconto", edtDescontoVenda},
           {"Impostos", edtImpostosVenda}, {"Total da venda", edtTotalVenda}}) {
    campo->setAlignment(Qt::AlignRight);
    gv->addWidget(sale::CampoRotulado(FFormulario, QString::fromUtf8(rotulo), campo), 0, col);
    gv->setColumnStretch(col++, 1);
  }
  v2->addWidget(lyBloquearFundoDetalhesVenda);

  // The return's details.
  v2->addWidget(TituloSecaoDevolucao(QStringLiteral("Detalhes da devolução"), FFormulario));
  lyBloquearFundoDetalhesDevolucao = new QWidget(FFormulario);
  lyBloquearFundoDetalhesDevolucao->setObjectName(QStringLiteral("lyBloquearFundoDetalhesDevolucao"));
  auto* gt = new QGridLayout(lyBloquearFundoDetalhesDevolucao);
  gt->setContentsMargins(0, 0, 0, 0);
  edtQtdeItensDevolucao = CampoLeituraDevolucao(FFormulario, "edtQtdeItensDevolucao");
  edtTotalQtdeDevolucao = CampoLeituraDevolucao(FFormulario, "edtTotalQtdeDevolucao");
  for (auto* e : {edtQtdeItensDevolucao, edtTotalQtdeDevolucao}) e->setAlignment(Qt::AlignRight);
  // A label and not a field: the figure is the result of Totais or, for a saved return, the stored
  // amount, and nobody types it.
  txtTotalProdutos = new QLabel(FFormulario);
  txtTotalProdutos->setObjectName(QStringLiteral("edtTotalProdutosDevolucao"));
  txtTotalProdutos->setMinimumHeight(44);
  edtDesconto = CampoValor(FFormulario, "edtDescontoDevolucao");
  // The caption is the state itself. Totais and Dados compare it with "%", and no other variable
  // says whether the discount is an amount or a percentage, so a changed caption would change the
  // calculation.
  txtTipoDesconto = cash::Botao(QStringLiteral("R$"), "btnSecundario", FFormulario);
  txtTipoDesconto->setObjectName(QStringLiteral("txtTipoDesconto"));
  txtTipoDesconto->setFixedWidth(56);
  auto* linhaDesconto = new QWidget(FFormulario);
  auto* hd = new QHBoxLayout(linhaDesconto);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->addWidget(edtDesconto, 1);
  hd->addWidget(txtTipoDesconto);
  edtAcrescimo = CampoValor(FFormulario, "edtAcrescimoDevolucao");
  txtTotalDevolver = new QLabel(FFormulario);
  txtTotalDevolver->setObjectName(QStringLiteral("edtTotalDevolver"));
  txtTotalDevolver->setMinimumHeight(44);
  txtTotalDevolver->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15pt; color: #1D39C4;"));
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Nº de itens"), edtQtdeItensDevolucao), 0, 0);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Soma das quantidades"), edtTotalQtdeDevolucao), 0, 1);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Total produtos"), txtTotalProdutos), 0, 2);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Desconto"), linhaDesconto), 1, 0);
  gt->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Acréscimos"), edtAcrescimo), 1, 1);
  gt->addWidget(CampoComDicaDevolucao(FFormulario, QStringLiteral("Total a devolver"), txtTotalDevolver,
                             QStringLiteral("Este total não considera os impostos \r\ncaso seja gerada uma NFe de \r\ndevolução.")),
                1, 2);
  for (int c = 0; c < 3; ++c) gt->setColumnStretch(c, 1);
  v2->addWidget(lyBloquearFundoDetalhesDevolucao);

  // Refund type.
  v2->addWidget(TituloSecaoDevolucao(QStringLiteral("Tipo financeiro de devolução"), FFormulario));
  v2->addWidget(SubtituloDevolucao(QStringLiteral("(A forma de pagamento escolhida definirá o destino do valor total devolvido.)"),
                          FFormulario));
  lyBloquearFundoFormaPgto = new QWidget(FFormulario);
  lyBloquearFundoFormaPgto->setObjectName(QStringLiteral("lyBloquearFundoFormaPgto"));
  auto* gf = new QGridLayout(lyBloquearFundoFormaPgto);
  gf->setContentsMargins(0, 0, 0, 0);
  cbFormaPagamento = new QComboBox(FFormulario);
  cbFormaPagamento->setObjectName(QStringLiteral("cbFormaPagamento"));
  cbContaFinanceira = new QComboBox(FFormulario);
  cbContaFinanceira->setObjectName(QStringLiteral("cbContaFinanceira"));
  cbCategoriaFinanceira = new QComboBox(FFormulario);
  cbCategoriaFinanceira->setObjectName(QStringLiteral("cbCategoriaFinanceira"));
  // The lists are sized by a least number of characters and not by their longest entry; otherwise
  // one long description from the database would widen the whole form.
  for (auto* c : {cbFormaPagamento, cbContaFinanceira, cbCategoriaFinanceira}) {
    c->setMinimumHeight(44);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
  }
  txtAvisoTipo = new QLabel(FFormulario);
  txtAvisoTipo->setObjectName(QStringLiteral("txtAvisoFormaPgtoSelecionada"));
  txtAvisoTipo->setWordWrap(true);
  txtAvisoTipo->setStyleSheet(QStringLiteral("background: #FFFBE6; border: 1px solid #FFE58F; padding: 6px;"));
  // The caption and its list are kept as one widget, so that hiding the account or the category
  // hides the title with it.
  lyContaFinanceira = sale::CampoRotulado(FFormulario, QStringLiteral("Conta financeira"), cbContaFinanceira);
  lyCategoriaFinanceira = sale::CampoRotulado(FFormulario, QStringLiteral("Categoria"), cbCategoriaFinanceira);
  gf->addWidget(sale::CampoRotulado(FFormulario, QStringLiteral("Tipo financeiro"), cbFormaPagamento, true), 0, 0);
  gf->addWidget(lyContaFinanceira, 0, 1);
  gf->addWidget(lyCategoriaFinanceira, 0, 2);
  gf->addWidget(txtAvisoTipo, 1, 0, 1, 3);
  for (int c = 0; c < 3; ++c) gf->setColumnStretch(c, 1);
  v2->addWidget(lyBloquearFundoFormaPgto);

  // Fiscal document: a section whose height follows the "Ação" row, shown with the switch on.
  rcFundoDocumentoFiscal = new QFrame(FFormulario);
  rcFundoDocumentoFiscal->setObjectName(QStringLiteral("rcFundoDocumentoFiscal"));
  auto* vd = new QVBoxLayout(rcFundoDocumentoFiscal);
  vd->setContentsMargins(0, 0, 0, 0);
  vd->addWidget(TituloSecaoDevolucao(QStringLiteral("Documento fiscal"), rcFundoDocumentoFiscal));
  lyBloquearFundoDocumentoFiscal = new QWidget(rcFundoDocumentoFiscal);
  lyBloquearFundoDocumentoFiscal->setObjectName(QStringLiteral("lyBloquearFundoDocumentoFiscal"));
  auto* vbd = new QVBoxLayout(lyBloquearFundoDocumentoFiscal);
  vbd->setContentsMargins(0, 0, 0, 0);
  swGerarNfeDevolucao = new QCheckBox(QStringLiteral("Gerar NFe de devolução"), lyBloquearFundoDocumentoFiscal);
  swGerarNfeDevolucao->setObjectName(QStringLiteral("swGerarNfeDevolucao"));
  swGerarNfeDevolucao->setMinimumHeight(32);
  vbd->addWidget(swGerarNfeDevolucao);
  vbd->addWidget(SubtituloDevolucao(QStringLiteral("Gerar uma NFe de devolução referenciando a venda."), lyBloquearFundoDocumentoFiscal));
  // Holds the action list and the notice about fiscal rules, and is shown and hidden as a whole by
  // MostrarAcaoNfe.
  lyAcao = new QWidget(lyBloquearFundoDocumentoFiscal);
  lyAcao->setObjectName(QStringLiteral("lyAcao"));
  auto* va = new QVBoxLayout(lyAcao);
  va->setContentsMargins(0, 0, 0, 0);
  cbAcaoNfe = new QComboBox(lyAcao);
  cbAcaoNfe->setObjectName(QStringLiteral("cbAcaoNfeDevolucao"));
  // The order matters to Dados, which sends 1 for the first entry and 2 for the second.
  cbAcaoNfe->addItems(
      {QStringLiteral("Gerar e emitir a nota fiscal automáticamente"), QStringLiteral("Apenas gerar a nota fiscal")});
  cbAcaoNfe->setMinimumHeight(44);
  cbAcaoNfe->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbAcaoNfe->setMinimumContentsLength(12);
  va->addWidget(sale::CampoRotulado(lyAcao, QStringLiteral("Ação"), cbAcaoNfe, true));
  auto* avisoNfe = new QLabel(QStringLiteral("Para a geração correta da nota de devolução, <span style=\"font-weight:600\">você precisa "
                                             "ter configurado uma regra fiscal para este tipo de nota dentro dos grupos de regras "
                                             "fiscais.</span>"),
                              lyAcao);
  avisoNfe->setWordWrap(true);
  avisoNfe->setStyleSheet(QStringLiteral("background: #E6F4FF; border: 1px solid #91CAFF; padding: 6px;"));
  va->addWidget(avisoNfe);
  vbd->addWidget(lyAcao);
  vd->addWidget(lyBloquearFundoDocumentoFiscal);
  vd->addStretch(1);
  // The wrapped notice needs more lines when the section narrows, so eventFilter watches its width
  // and sets the height anew.
  rcFundoDocumentoFiscal->installEventFilter(this);
  v2->addWidget(rcFundoDocumentoFiscal);

  lyRodape = new QWidget(FFormulario);
  auto* rodape = new QHBoxLayout(lyRodape);
  rodape->setContentsMargins(0, 8, 0, 0);
  rodape->addStretch();
  auto* cancelar = cash::Botao(QStringLiteral("Cancelar"), "btnSecundario", lyRodape);
  cancelar->setObjectName(QStringLiteral("btnCancelar"));
  btnSalvar = cash::Botao(QStringLiteral("Salvar"), "btnPrimario", lyRodape);
  btnSalvar->setObjectName(QStringLiteral("btnSalvarDevolucao"));
  // Both are reached with Tab and pressed with Space or Enter, their focus framed: a return by keys alone.
  // Enter presses them on its release (the main window does it): pressed on the key's press, "Salvar"
  // left the key's release to the finished return, which closed on it before its voucher was seen.
  for (QPushButton* b : {cancelar, btnSalvar}) b->setFocusPolicy(Qt::StrongFocus);
  rodape->addWidget(cancelar);
  rodape->addWidget(btnSalvar);
  v2->addWidget(lyRodape);
  rolagem->setWidget(FFormulario);
  // Added second, so it is page 1 of the stack; FrameEnter fetches the scroll area by that index
  // to bring it back to the top.
  tcPrincipal->addWidget(rolagem);

  connect(cancelar, &QPushButton::clicked, this, &TFrmDevolucaoCadastro::btnCancelarTap);
  connect(btnVoltarEscolhaVenda, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnVoltarEscolhaVenda, 100)) btnVoltarEscolhaVendaClick();
  });
  // Connected to clicked, which setChecked does not emit: loading a sale can set the switch
  // without rewriting quantities of items that have not been read yet.
  connect(swDevolucaoParcial, &QCheckBox::clicked, this, &TFrmDevolucaoCadastro::swDevolucaoParcialSwitch);
  connect(txtTipoDesconto, &QPushButton::clicked, this, &TFrmDevolucaoCadastro::rcTipoDescontoClick);
  // These filters let eventFilter refuse keys that are neither digits nor commas before the fields
  // see them.
  edtDesconto->installEventFilter(this);
  edtAcrescimo->installEventFilter(this);
  new TSelecaoAoClicar(edtDesconto, 10, [this] { edtDescontoDevolucaoClick(); });
  new TSelecaoAoClicar(edtAcrescimo, 10, [this] { edtAcrescimoDevolucaoClick(); });
  // textEdited comes from the operator's typing alone, so writing the tidied text back on leaving
  // does not start this handler again. The total follows while typing, and editingFinished then
  // cleans the text.
  connect(edtDesconto, &QLineEdit::textEdited, this, &TFrmDevolucaoCadastro::edtDescontoDevolucaoChangeTracking);
  connect(edtDesconto, &QLineEdit::editingFinished, this, &TFrmDevolucaoCadastro::edtDescontoDevolucaoExit);
  connect(edtAcrescimo, &QLineEdit::textEdited, this, &TFrmDevolucaoCadastro::edtAcrescimoDevolucaoChangeTracking);
  connect(edtAcrescimo, &QLineEdit::editingFinished, this, &TFrmDevolucaoCadastro::edtAcrescimoDevolucaoExit);
  // The index signals also fire when code fills or changes a list. The loading methods therefore
  // block them where needed, and the handlers ignore them for a saved return.
  connect(cbFormaPagamento, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TFrmDevolucaoCadastro::cbFormaPagamentoChange);
  connect(cbContaFinanceira, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TFrmDevolucaoCadastro::cbContaFinanceiraChange);
  connect(cbCategoriaFinanceira, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TFrmDevolucaoCadastro::cbCategoriaFinanceiraChange);
  // Here toggled is used, which also reacts to setChecked, so the action row follows the switch
  // when a sale with an NFC-e turns it on.
  connect(swGerarNfeDevolucao, &QCheckBox::toggled, this, &TFrmDevolucaoCadastro::swGerarNfeDevolucaoSwitch);
  connect(btnBuscarCliente, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnBuscarCliente, 100)) btnBuscarClienteTap();
  });
  connect(btnCadastrarCliente, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCadastrarCliente, 100)) btnCadastrarClienteTap();
  });
  connect(btnSalvar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnSalvar, 50)) btnSalvarDevolucaoTap();
  });
  // The switch starts off, and the section needs its first height before any signal has been
  // emitted.
  MostrarAcaoNfe(false);
}

// Paints the row's four cells, since a table row has no background of its own. The cells belong to
// the table; a pointer not yet set is skipped.
void TFrmCardVendaDevolucao::Pintar(bool selecionado) const {
  const QBrush fundo(selecionado ? QColor(0xF0, 0xF2, 0xF4) : QColor(Qt::white));
  for (QTableWidgetItem* i : {TxtNomeCliente, TxtData, TxtIdentificador, TxtValor})
    if (i) i->setBackground(fundo);
}

// A field that loses the focus while the screen goes (its window closing) would recompute totals
// from item rows the screen no longer holds: a crash on leaving the program with a quantity typed.
TFrmDevolucaoCadastro::~TFrmDevolucaoCadastro() {
  // Removes the field's connections to this screen, including the lambdas that name it as their
  // context object. Cards of a saved return have no quantity field.
  for (const auto& card : FCardsItem)
    if (card.EdtQtdeDevolver) card.EdtQtdeDevolver->disconnect(this);
  edtDesconto->disconnect(this);
  edtAcrescimo->disconnect(this);
}

// "Voltar" of the sale list and the form's "Cancelar": back to the screen before.
void TFrmDevolucaoCadastro::btnVoltarTap() { sale::VoltarRota("", kv::shell::Json()); }
void TFrmDevolucaoCadastro::btnCancelarTap() { sale::VoltarRota("", kv::shell::Json()); }

void TFrmDevolucaoCadastro::swDevolucaoParcialSwitch() { AplicarDevolucaoParcial(swDevolucaoParcial->isChecked()); }

// Changes the unit and keeps the number: 10 read as R$ 10,00 becomes 10% with one click, and the
// total is worked out again at once.
void TFrmDevolucaoCadastro::rcTipoDescontoClick() {
  txtTipoDesconto->setText(txtTipoDesconto->text() == QStringLiteral("R$") ? QStringLiteral("%") : QStringLiteral("R$"));
  CalcularTotalDevolver();
}

void TFrmDevolucaoCadastro::edtDescontoDevolucaoExit() {
  // The text is read and written back, so the field shows the amount the total really uses: a text
  // that cannot be read visibly becomes zero when the field is left.
  edtDesconto->setText(Numero(Ler(edtDesconto->text())));
  CalcularTotalDevolver();
}

// The selection is made 10 ms later because the click itself still has to place the cursor, which
// would undo a selection made at once.
void TFrmDevolucaoCadastro::edtDescontoDevolucaoClick() { SelecionarTudoApos(edtDesconto, 10); }

void TFrmDevolucaoCadastro::edtAcrescimoDevolucaoClick() { SelecionarTudoApos(edtAcrescimo, 10); }

void TFrmCardItemDevolucao::EdtQtdeDevolverClick() const { SelecionarTudoApos(EdtQtdeDevolver, 10); }

// True means the key is swallowed. A digit or a comma passes, while "a" and "." are refused; the
// quantity, discount and addition fields share this rule through the methods below.
bool TeclaRecusadaCampoValorDevolucao(const QKeyEvent* tecla) {
  switch (tecla->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return false;
    // Tab and Delete carry a text ("\t", "\x7f"): refused with the other typed keys, the operator could not
    // leave the field with Tab nor delete forwards.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return false;
    default:
      break;
  }
  // Keys that type nothing (arrows, Home, shortcuts with Ctrl) move or edit and pass.
  const QString t = tecla->text();
  // Ctrl+V passes here, and the pasted text is then held to the field's validator.
  if (t.isEmpty() || (tecla->modifiers() & Qt::ControlModifier)) return false;
  // QChar::isDigit also accepts the digits of other scripts, so the test on the code keeps to 0 to
  // 9, the ones the validator and the number reading understand.
  for (const QChar c : t)
    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(',')) return true;
  return false;
}

bool TFrmCardItemDevolucao::EdtQtdeDevolverKeyDown(const QKeyEvent* tecla) const {
  return TeclaRecusadaCampoValorDevolucao(tecla);
}
bool TFrmDevolucaoCadastro::edtDescontoDevolucaoKeyDown(const QKeyEvent* tecla) const {
  return TeclaRecusadaCampoValorDevolucao(tecla);
}
bool TFrmDevolucaoCadastro::edtAcrescimoDevolucaoKeyDown(const QKeyEvent* tecla) const {
  return TeclaRecusadaCampoValorDevolucao(tecla);
}

void TFrmDevolucaoCadastro::edtAcrescimoDevolucaoExit() {
  // Same treatment as the discount: the field ends up showing the amount that was read, zero if
  // none could be.
  edtAcrescimo->setText(Numero(Ler(edtAcrescimo->text())));
  CalcularTotalDevolver();
}

namespace {
// A saved return's lists are only shown: a change there is none of the operator's.
bool ListasEditaveis(const QString& acao) { return acao != QStringLiteral("edicao") && acao != QStringLiteral("visualizacao"); }
}  // namespace

// A list change is taken once per touch.
void TFrmDevolucaoCadastro::cbFormaPagamentoChange() {
  // CarregarDevolucao stores the saved ids before it refills the lists, and refilling changes
  // their indexes. Without this guard those changes would overwrite the saved choices.
  if (!ListasEditaveis(FAcao)) return;
  DesligarPorUmInstante(cbFormaPagamento, 100);
  SelecionarTipoFinanceiro();
}

void TFrmDevolucaoCadastro::cbContaFinanceiraChange() {
  if (!ListasEditaveis(FAcao)) return;
  DesligarPorUmInstante(cbContaFinanceira, 100);
  // This list has no "Selecionar" entry, so index 0 is already an account; -1 means none is chosen
  // and gives an empty id.
  FFinanceiroContaIdpkSelecionada = cbContaFinanceira->currentIndex() >= 0 ? cbContaFinanceira->currentData().toString() : QString();
}

void TFrmDevolucaoCadastro::cbCategoriaFinanceiraChange() {
  if (!ListasEditaveis(FAcao)) return;
  DesligarPorUmInstante(cbCategoriaFinanceira, 100);
  // Index 0 is "Selecionar" here, so it counts as no category, and real ones start at 1. This
  // differs from the account list on purpose of its contents.
  FFinanceiroCategoriaIdpkSelecionada =
      cbCategoriaFinanceira->currentIndex() > 0 ? cbCategoriaFinanceira->currentData().toString() : QString();
}

void TFrmDevolucaoCadastro::swGerarNfeDevolucaoSwitch() { MostrarAcaoNfe(swGerarNfeDevolucao->isChecked()); }

void TFrmDevolucaoCadastro::btnBuscarClienteTap() {
  if (!amb_.SelecionarCliente) return;
  // A picker left from before goes first (the pointer is cleared if it was already freed).
  if (FClienteSelecionar) delete FClienteSelecionar.data();
  FClienteSelecionar = nullptr;
  QPointer<TFrmDevolucaoCadastro> eu(this);
  // The answer can come after the form is gone, so it goes through the QPointer. The picker is
  // forgotten first, and an empty id then leaves the customer as he was.
  FClienteSelecionar = amb_.SelecionarCliente([eu](const QString& id, const QString& nome, const QString& documento) {
    if (!eu) return;
    eu->FClienteSelecionar = nullptr;
    if (id.isEmpty()) return;
    eu->MostrarCliente(id, nome, documento);
  });
}

void TFrmDevolucaoCadastro::SetParams(const kv::shell::Json& params) {
  // The action and the return's id are replaced at every call. Parameters that are no object leave
  // both empty, and FrameEnter then changes nothing on the pages.
  FAcao.clear();
  FDevolucaoIdpk.clear();
  if (!params.is_object()) return;
  const auto texto = [&](const char* k) {
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  FAcao = texto("acao");
  // The id is read just for the modes that open a saved return, so a stray one cannot attach a new
  // return to it.
  if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao")) FDevolucaoIdpk = texto("devolucao_idpk");
  // The customer just registered comes by id alone; CarregarClienteCadastrado reads the name and
  // document from the database.
  if (FAcao == QStringLiteral("cliente_cadastrado")) FClienteVendaIdpkSelecionada = texto("cliente_idpk");
}

// Chooses the work by FAcao: a saved return is loaded, a new customer is filled into the form as
// it stands, and "insercao" starts over with the sale search. The side menu is hidden in every
// case, and FrameExit brings it back.
void TFrmDevolucaoCadastro::FrameEnter() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  if (auto* r = qobject_cast<QScrollArea*>(tcPrincipal->widget(1))) r->verticalScrollBar()->setValue(0);
  if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao")) {
    CarregarDevolucao();
    return;
  }
  if (FAcao == QStringLiteral("cliente_cadastrado")) {
    CarregarClienteCadastrado();
    return;
  }
  if (FAcao != QStringLiteral("insercao")) return;  // back from the registration cancelled: the form as it was
  // A new return forgets the sale, customer and refund choices of the one before, then goes to
  // page 0 and lists from the first row. The fields of page 1 are reset later, when a sale is
  // loaded.
  FUltimoCardVendaDevolucao = nullptr;
  FCardVendaDevolucaoSelecionado = nullptr;
  FFinanceiroContaIdpkSelecionada.clear();
  FFormaPagamentoIdpkSelecionada.clear();
  FVendaIdpkSelecionada.clear();
  FNfceIdpkSelecionada.clear();
  FClienteVendaIdpkSelecionada.clear();
  edtBuscar->clear();
  rcNenhumRegistro->hide();
  tcPrincipal->setCurrentIndex(0);
  ListarVendas(true);
}

void TFrmDevolucaoCadastro::FrameExit() {
  if (FAcao == QStringLiteral("cadastrar_cliente")) return;  // the form waits for the registration
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
  // Raising the counters makes reads still under way outdated: their answers find another number
  // and leave the emptied lists alone.
  ++FVersaoVendas;
  FListandoVendas = false;
  ++FVersaoItens;
  FListandoItens = false;
  // ListarItens stops the table's painting until its answer arrives. That answer has just been
  // made void, so painting must be allowed again here.
  tbItens->setUpdatesEnabled(true);
  for (QComboBox* c : {cbFormaPagamento, cbContaFinanceira, cbCategoriaFinanceira}) c->clear();
  // The cards go before the rows that own their fields. A quantity field that loses the focus
  // while it is removed then finds no card, and ValidarQtde returns without reading a dead widget.
  FCardsItem.clear();
  tbItens->setRowCount(0);
  // The two plain pointers refer to cards owned by FCardsVenda, so they are cleared before the
  // vector destroys those cards.
  FUltimoCardVendaDevolucao = nullptr;
  FCardVendaDevolucaoSelecionado = nullptr;
  FCardsVenda.clear();
  tbVendas->setRowCount(0);
}

// Enter and "Consultar" restart the timer; its tick lists from the first page.
bool TFrmDevolucaoCadastro::edtBuscarKeyDown(const QKeyEvent* tecla) {
  if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) tmBuscar->start();
  // The key is not swallowed, so the field still handles Enter itself after the timer has been
  // started.
  return false;
}

void TFrmDevolucaoCadastro::edtBuscarChangeTracking() { rcApagar->setVisible(!edtBuscar->text().isEmpty()); }

void TFrmDevolucaoCadastro::TmBuscarTimer() {
  tmBuscar->stop();
  ListarVendas(true);
}

// Reads one page of up to 20 sales on a worker. With limpar the list is emptied and a read under
// way is superseded; without it the page is appended, and the call is ignored while another read
// runs.
void TFrmDevolucaoCadastro::ListarVendas(bool limpar) {
  FCardVendaDevolucaoSelecionado = nullptr;
  if (limpar) {
    FUltimoCardVendaDevolucao = nullptr;
    FCardsVenda.clear();
    tbVendas->setRowCount(0);
  } else if (FListandoVendas) {
    return;
  }
  // The number taken here identifies this read. Should a newer listing or the exit raise the
  // counter meanwhile, the answer no longer matches and is thrown away.
  const int versao = ++FVersaoVendas;
  FListandoVendas = true;
  rcNenhumRegistro->hide();
  // The search text is locked while the page is read, so it cannot drift from the sales about to
  // be shown; the matching answer unlocks it.
  edtBuscar->setReadOnly(true);
  if (ExibirCarregando) ExibirCarregando(QStringLiteral("Listando vendas/nfce..."), tbVendas);
  // Copied out of the form, because the overlay has to be closed even when the form is gone by the
  // time the worker ends.
  const auto fechar = FecharCarregando;
  auto pagina = std::make_shared<std::vector<TVendaDevolucao>>();
  auto erro = std::make_shared<QString>();
  sale::ContextoVenda* ctx = amb_.Contexto;
  const QString busca = edtBuscar->text();
  // The rows already shown are the offset: none on a new search, 20 after the first full page, 40
  // after the second.
  const int pular = static_cast<int>(FCardsVenda.size());
  QPointer<TFrmDevolucaoCadastro> eu(this);
  core::TMyThread::Anonymous(
      [ctx, busca, pular, pagina, erro] {
        try {
          *pagina = ListarVendasDevolucao(*ctx, busca, pular, 20);
        } catch (const std::exception& e) {
          *erro = QString::fromStdString(e.what());
        }
      },
      [eu, versao, pagina, erro, fechar] {
        if (fechar) fechar();
        // An outdated answer touches nothing, not even FListandoVendas or the locked field, since
        // those now belong to the newer read.
        if (!eu || versao != eu->FVersaoVendas) return;
        eu->FListandoVendas = false;
        eu->edtBuscar->setReadOnly(false);
        if (!erro->isEmpty()) {
          // Said on screen: swallowed, the empty list would pass a failed read off as "no sale found".
          eu->amb_.Contexto->Aviso(QStringLiteral("Não foi possível listar as vendas."), "erro", 5);
          eu->amb_.Contexto->Registrar(std::runtime_error(erro->toStdString()), "ListarVendas", kUnidadeFrmDevolucao);
          return;
        }
        auto* t = eu->tbVendas;
        // Painting waits until the whole page is in, so the table is drawn once and not after
        // every row.
        t->setUpdatesEnabled(false);
        for (const auto& v : *pagina) {
          auto card = std::make_unique<TFrmCardVendaDevolucao>();
          card->FVendaIdpk = v.VendaIdpk;
          card->FNfceIdpk = v.NfceIdpk;
          // Taken before the insertion, so it is the new row's number and also the card's position
          // in FCardsVenda. EscolherVenda relies on the two being equal.
          card->Linha = t->rowCount();
          t->insertRow(card->Linha);
          card->TxtNomeCliente = new QTableWidgetItem(v.Cliente.isEmpty() ? QStringLiteral("Cliente não informado") : v.Cliente);
          if (v.Cliente.isEmpty()) card->TxtNomeCliente->setForeground(QColor("#808080"));
          card->TxtData = new QTableWidgetItem(v.Data.toString(QStringLiteral("dd/MM/yyyy")));
          card->TxtIdentificador = new QTableWidgetItem(v.Identificador);
          card->TxtValor = new QTableWidgetItem(Moeda(v.ValorTotal));
          t->setItem(card->Linha, 0, card->TxtNomeCliente);
          t->setItem(card->Linha, 1, card->TxtData);
          t->setItem(card->Linha, 2, card->TxtIdentificador);
          t->setItem(card->Linha, 3, card->TxtValor);
          // The vector holds unique pointers, so a card keeps its address when the vector grows;
          // the plain pointers to the last and the selected card stay valid. After the move the
          // local card is empty.
          eu->FCardsVenda.push_back(std::move(card));
        }
        // A page without rows hooks nothing, which ends the paging.
        if (!pagina->empty()) eu->FUltimoCardVendaDevolucao = eu->FCardsVenda.back().get();
        t->setUpdatesEnabled(true);
        // Judged by all the sales shown and not by this page: an empty last page just ends the
        // paging and does not bring up the notice.
        const bool vazio = eu->FCardsVenda.empty();
        eu->rcNenhumRegistro->setVisible(vazio);
        t->setVisible(!vazio);
      });
}

void TFrmDevolucaoCadastro::EscolherVenda(int linha) {
  // Also covers Enter on a list without a current row, where the table gives -1.
  if (linha < 0 || linha >= static_cast<int>(FCardsVenda.size())) return;
  vendaTap(FCardsVenda[static_cast<size_t>(linha)].get());
}

void TFrmDevolucaoCadastro::vendaTap(TFrmCardVendaDevolucao* card) {
  // The colours change before the click guard, so the tapped row is marked even when the tap
  // itself is ignored.
  if (FCardVendaDevolucaoSelecionado) FCardVendaDevolucaoSelecionado->Pintar(false);
  FCardVendaDevolucaoSelecionado = card;
  if (!card || card->FVendaIdpk.isEmpty()) return;
  kv::shell::MudarEstilo(tbVendas, "navegacaoTeclado", false);
  card->Pintar(true);
  // One tap per 100 ms: a double tap would ask the server for the sale's returns twice.
  if (!kv::shell::ComponentClick(tbVendas, 100)) return;
  // Both ids are kept, because the sale and its NFC-e are read together later; the second is empty
  // for a sale without one.
  FVendaIdpkSelecionada = card->FVendaIdpk;
  FNfceIdpkSelecionada = card->FNfceIdpk;
  if (!amb_.AtualizarDevolucoesVenda) {
    CarregarVendaDevolucao();
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Consultando todas as devolução da venda..."));
  QPointer<TFrmDevolucaoCadastro> eu(this);
  // The worker gets copies of the id and of the function and does not touch the form. The form is
  // loaded when it has ended, so the items are read after the sale's returns were brought up to
  // date.
  const QString venda = FVendaIdpkSelecionada;
  auto atualizar = amb_.AtualizarDevolucoesVenda;
  core::TMyThread::Anonymous([venda, atualizar] { atualizar(venda); },
                             [eu] {
                               sale::FecharAguardandoTela();
                               if (eu) eu->CarregarVendaDevolucao();
                             });
}

void TFrmDevolucaoCadastro::btnVoltarEscolhaVendaClick() {
  // A saved return has no sale list behind it, so this button leads back to the returns. For a new
  // one it shows page 0 again, with the sales found before still listed.
  if (FAcao == QStringLiteral("edicao") || FAcao == QStringLiteral("visualizacao")) {
    sale::VoltarRota("ROUTE/DEVOLUCAO", kv::shell::Json());
    return;
  }
  if (FCardVendaDevolucaoSelecionado) FCardVendaDevolucaoSelecionado->Pintar(false);
  FCardVendaDevolucaoSelecionado = nullptr;
  FVendaIdpkSelecionada.clear();
  tbVendas->clearSelection();
  tcPrincipal->setCurrentIndex(0);
}

void TFrmDevolucaoCadastro::btnBuscarTap() { tmBuscar->start(); }

void TFrmDevolucaoCadastro::edtBuscarClick() { SelecionarTudoApos(edtBuscar, 50); }

// Empties the field and focuses it; no new search.
void TFrmDevolucaoCadastro::rcApagarClick() {
  edtBuscar->clear();
  edtBuscar->setFocus();
}

void TFrmDevolucaoCadastro::btnCadastrarClienteTap() {
  // Set before the route opens, because FrameExit looks at it and then keeps the lists, the items
  // and everything typed while the customer is being registered. SalvarDevolucao still treats this
  // value as a new return, as it just singles out "edicao".
  FAcao = QStringLiteral("cadastrar_cliente");
  sale::AbrirRotaTela("ROUTE/CLIENTECADASTRO", kv::shell::Json{{"modo", "insercao"}, {"acao", "cadastrar_cliente"}});
}

void TFrmDevolucaoCadastro::MostrarCliente(const QString& id, const QString& nome, const QString& documento) {
  // The server's copy of a sale without a customer carries id 0: taken as a customer, it showed
  // "CADASTRADO" beside an empty name with no way to attach one, and the voucher had no customer.
  const QString cliente = id.trimmed() == QLatin1String("0") ? QString() : id.trimmed();
  // Everything that depends on the customer starts from this id: the tags here, the two buttons
  // when a sale is loaded, and the return that Dados builds.
  FClienteVendaIdpkSelecionada = cliente;
  edtCliente->setText(nome);
  edtDocumentoCliente->setText(documento);
  RcTagClienteCad->setVisible(!cliente.isEmpty());
  RcTagClienteSemCad->setVisible(cliente.isEmpty());
}

void TFrmDevolucaoCadastro::CarregarClienteCadastrado() {
  try {
    // A customer the database does not hold leaves the form without one. A failed read is just
    // logged, and the fields keep what they showed.
    const auto c = LerClienteDevolucao(*amb_.Contexto, FClienteVendaIdpkSelecionada);
    if (c)
      MostrarCliente(FClienteVendaIdpkSelecionada, c->first, c->second);
    else
      MostrarCliente(QString(), QString(), QString());
  } catch (const std::exception& e) {
    amb_.Contexto->Registrar(e, "CarregarClienteCadastrado", kUnidadeFrmDevolucao);
  }
}

void TFrmDevolucaoCadastro::MostrarAcaoNfe(bool on) {
  // The visibility has to change first, since the height worked out next depends on whether the
  // row is hidden.
  lyAcao->setVisible(on);
  AjustarAlturaDocumentoFiscal();
}

int TFrmDevolucaoCadastro::AlturaLinhaAcaoNfe() const {
  // The notice inside wraps, so its height depends on the width. Before the first layout the width
  // can be 0 and the size hint serves instead.
  const int largura = rcFundoDocumentoFiscal->contentsRect().width();
  return lyAcao->hasHeightForWidth() && largura > 0 ? lyAcao->heightForWidth(largura) : lyAcao->sizeHint().height();
}

void TFrmDevolucaoCadastro::AjustarAlturaDocumentoFiscal() {
  // With a row of 110 pixels the section is 280 high when the row shows and 120 when it does not.
  // isHidden tells whether the row itself was hidden; isVisible would also be false while page 1
  // is not in front. eventFilter calls this just for a changed width, as the height set here
  // causes a resize too.
  const int linha = AlturaLinhaAcaoNfe();
  rcFundoDocumentoFiscal->setFixedHeight(lyAcao->isHidden() ? 230 - linha : linha + 170);
}

bool TFrmDevolucaoCadastro::eventFilter(QObject* o, QEvent* e) {
  // A press of the mouse on the sales ends the arrows' highlight: the row it picks reads grey.
  if (e->type() == QEvent::MouseButtonPress && tbVendas && o == tbVendas->viewport())
    kv::shell::MudarEstilo(tbVendas, "navegacaoTeclado", false);
  if (e->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<const QKeyEvent*>(e);
    if (o == edtBuscar) return edtBuscarKeyDown(tecla);
    // Enter and Space choose the current sale and are swallowed, so the table does not act on them
    // as well. The moving keys just switch on the keyboard highlight and go on to the table, which
    // moves the row.
    if (o == tbVendas) switch (tecla->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
          EscolherVenda(tbVendas->currentRow());
          return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
          kv::shell::MudarEstilo(tbVendas, "navegacaoTeclado", true);
          break;
        default:
          break;
      }
    if (o == edtDesconto) return edtDescontoDevolucaoKeyDown(tecla);
    if (o == edtAcrescimo) return edtAcrescimoDevolucaoKeyDown(tecla);
    // The quantity fields come and go with the items, so the filter looks for the sender among the
    // present cards instead of keeping a fixed list.
    for (const auto& card : FCardsItem)
      if (card.EdtQtdeDevolver && o == card.EdtQtdeDevolver) return card.EdtQtdeDevolverKeyDown(tecla);
  }
  // The row's wrapped notice grows as the section narrows.
  if (o == rcFundoDocumentoFiscal && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
    AjustarAlturaDocumentoFiscal();
  return TFrmPai::eventFilter(o, e);
}

// Refills the three lists from the database. In the refund list position 0 asks for a choice, 1
// means no payment, and the types follow, so position i belongs to FTipos[i - 2].
void TFrmDevolucaoCadastro::PreencherListasFinanceiras() {
  auto& ctx = *amb_.Contexto;
  // Blocked so that filling does not run SelecionarTipoFinanceiro halfway. The caller therefore
  // has to apply the selection itself afterwards.
  cbFormaPagamento->blockSignals(true);
  cbFormaPagamento->clear();
  cbFormaPagamento->addItems({QStringLiteral("Selecionar"), QStringLiteral("Sem pagamento")});
  FTipos = ListarTiposFinanceiros(ctx);
  for (const auto& t : FTipos) cbFormaPagamento->addItem(t.Descricao, t.Idpk);
  cbFormaPagamento->setCurrentIndex(0);
  cbFormaPagamento->blockSignals(false);
  // These two lists are not blocked: the first entry added becomes the current one, and for a new
  // return the handlers store it. That clears an old category and leaves the first account as
  // chosen until SelecionarTipoFinanceiro runs.
  cbContaFinanceira->clear();
  for (const auto& c : ListarContasFinanceiras(ctx)) cbContaFinanceira->addItem(c.Descricao, c.Idpk);
  cbCategoriaFinanceira->clear();
  cbCategoriaFinanceira->addItem(QStringLiteral("Selecionar"));
  for (const auto& c : ListarCategoriasFinanceiras(ctx)) cbCategoriaFinanceira->addItem(c.Descricao, c.Idpk);
}

void TFrmDevolucaoCadastro::CarregarVendaDevolucao() {
  auto& ctx = *amb_.Contexto;
  std::optional<TVendaCabecalho> venda;
  // Page 2 shows before the read; a sale the read does not find leaves it as it was.
  tcPrincipal->setCurrentIndex(1);
  try {
    venda = LerVendaDevolucao(ctx, FVendaIdpkSelecionada, FNfceIdpkSelecionada);
    if (!venda) return;
    rcAviso->hide();
    btnVoltarEscolhaVenda->setText(QStringLiteral("Escolher outra venda"));
    BloquearSecoes(false);
    // The same form also shows saved returns, and CarregarDevolucao disables these widgets, so a
    // new return has to enable them again.
    for (QWidget* w : std::initializer_list<QWidget*>{dtDataDevolucao, btnBuscarCliente, btnCadastrarCliente, edtObservacoes,
                                                       swDevolucaoParcial})
      w->setEnabled(true);
    lyRodape->show();
    txtTitulo->setText(QStringLiteral("Devolução de venda") + (venda->NfceNumero.isEmpty() ? QString() : QStringLiteral(" e NFC-e")));
    QString linha = QStringLiteral("Venda ") + venda->Numero;
    if (!venda->NfceNumero.isEmpty()) linha += QStringLiteral(" - NFC-e ") + venda->NfceNumero + '/' + venda->NfceSerie;
    txtDescricaoVenda->setText(linha);
    edtObservacoes->clear();
    edtDataVendaNfce->setText(venda->Data.toString(QStringLiteral("dd/MM/yyyy")));
    edtUsuario->setText(ctx.Sessao.UsuarioNome);
    MostrarCliente(venda->ClienteIdpk, venda->ClienteNome, venda->ClienteDocumento);
    // A sale that already has a customer keeps him; searching for or registering one is offered
    // just when there is none.
    btnBuscarCliente->setVisible(FClienteVendaIdpkSelecionada.isEmpty());
    btnCadastrarCliente->setVisible(FClienteVendaIdpkSelecionada.isEmpty());
    edtFreteVenda->setText(Numero(venda->Frete));
    edtDescontoVenda->setText(Numero(venda->Desconto));
    edtDespesasVenda->setText(Numero(venda->Despesas));
    edtImpostosVenda->setText(Numero(venda->Impostos));
    edtTotalVenda->setText(Numero(venda->Total));
    edtDesconto->setText(QStringLiteral("0,00"));
    edtAcrescimo->setText(QStringLiteral("0,00"));
    txtTipoDesconto->setText(QStringLiteral("R$"));
    // A sale with an NFC-e starts with the return's fiscal note switched on, any other with it
    // off. The operator can change either.
    swGerarNfeDevolucao->setChecked(!FNfceIdpkSelecionada.isEmpty());
    cbAcaoNfe->setCurrentIndex(0);
    // Called directly because toggled is not emitted when the switch already had this state, and
    // the height would then stay as it was.
    MostrarAcaoNfe(swGerarNfeDevolucao->isChecked());
    // Once a sale has earlier returns it can no longer be returned whole, so the switch is turned
    // on and locked. Otherwise it starts off and free.
    const bool anteriores = QuantidadeDevolucoesVenda(ctx, FVendaIdpkSelecionada) > 0;
    swDevolucaoParcial->setChecked(anteriores);
    swDevolucaoParcial->setEnabled(!anteriores);
    // The order counts: filling the lists makes the first account current, and
    // SelecionarTipoFinanceiro then clears that choice, as no refund type has been picked yet.
    PreencherListasFinanceiras();
    SelecionarTipoFinanceiro();
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível carregar a venda."), "erro", 5);
    ctx.Registrar(e, "CarregarVendaDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  // Reached just when the sale was read. The items come on their own worker, and ItensListados
  // then fills in quantities and totals.
  ListarItens(false);
}

// Reads the items on a worker, either those of a saved return or those of the sale that can be
// returned. FListandoItens stays true meanwhile, and SalvarDevolucao refuses to run until it is
// false.
void TFrmDevolucaoCadastro::ListarItens(bool devolvidos) {
  const int versao = ++FVersaoItens;
  FListandoItens = true;
  // The rows of the sale before are removed at once, by showing an empty list with the columns of
  // the new mode. Otherwise they could be edited while the new ones are read.
  FItens.clear();
  MostrarItens(devolvidos);
  // Painting stays off until the matching answer or FrameExit turns it on again. An outdated
  // answer leaves it to the newer read.
  tbItens->setUpdatesEnabled(false);
  if (ExibirCarregando)
    ExibirCarregando(devolvidos ? QStringLiteral("Listando da devolução...") : QStringLiteral("Listando itens da venda..."), tbItens);
  const auto fechar = FecharCarregando;
  auto itens = std::make_shared<std::vector<TItemDevolucao>>();
  auto erro = std::make_shared<QString>();
  sale::ContextoVenda* ctx = amb_.Contexto;
  const QString id = devolvidos ? FDevolucaoIdpk : FVendaIdpkSelecionada;
  QPointer<TFrmDevolucaoCadastro> eu(this);
  core::TMyThread::Anonymous(
      [ctx, id, devolvidos, itens, erro] {
        try {
          *itens = devolvidos ? ListarItensDevolvidos(*ctx, id) : ListarItensDevolucao(*ctx, id);
        } catch (const std::exception& e) {
          *erro = QString::fromStdString(e.what());
        }
      },
      [eu, versao, devolvidos, itens, erro, fechar] {
        if (fechar) fechar();
        if (!eu || versao != eu->FVersaoItens) return;
        eu->FListandoItens = false;
        eu->tbItens->setUpdatesEnabled(true);
        if (!erro->isEmpty()) {
          // The cards of this list are not built; the rest of the form stays.
          eu->amb_.Contexto->Registrar(std::runtime_error(erro->toStdString()),
                                       devolvidos ? "ListarItensDevolvidos" : "ListarItensDevolucao", kUnidadeFrmDevolucao);
          return;
        }
        // The worker has ended, so its result can be moved instead of copied.
        eu->FItens = std::move(*itens);
        eu->ItensListados(devolvidos);
      });
}

void TFrmDevolucaoCadastro::ItensListados(bool devolvidos) {
  MostrarItens(devolvidos);
  if (!devolvidos) {
    // The second argument marks a fresh list, which writes "0,00" into the partial quantities. The
    // call also works out the totals, so none is needed here.
    AplicarDevolucaoParcial(swDevolucaoParcial->isChecked(), true);
    return;
  }
  // A saved return has no quantity fields to add up, so the sum comes from the data. The money
  // totals were already written by CarregarDevolucao.
  double soma = 0;
  for (const auto& i : FItens) soma += i.QtdeDevolvida;
  edtQtdeItensDevolucao->setText(QString::number(FItens.size()));
  edtTotalQtdeDevolucao->setText(Qtde(soma));
}

// Rebuilds the item rows from FItens. Row r, FItens[r] and FCardsItem[r] are the same item, and
// every later lookup relies on it, so the table must not be sorted or filtered.
void TFrmDevolucaoCadastro::MostrarItens(bool devolvidos) {
  // The cards are dropped before the rows, as in FrameExit: removing the rows destroys the fields
  // the cards point to.
  FCardsItem.clear();
  tbItens->setRowCount(0);
  tbItens->setColumnHidden(1, devolvidos);
  txtQtdeDevolvidaAntes->setText(devolvidos ? QStringLiteral("Devolvida") : QStringLiteral("Já Devolvida"));
  // The hint icon shows with the quantities to return, not on a saved return.
  svgAvisoQtdeJaDevolvida->setIcon(
      devolvidos ? QIcon()
                 : QIcon(kv::shell::IconePixmap(QStringLiteral("informacao"), 16, QColor(0x00, 0xAC, 0xFA), devicePixelRatioF())));
  svgAvisoQtdeJaDevolvida->setToolTip(devolvidos ? QString() : kHintQtdeJaDevolvida);
  FCardsItem.reserve(FItens.size());
  for (size_t i = 0; i < FItens.size(); ++i) {
    const auto& it = FItens[i];
    const int r = static_cast<int>(i);
    TFrmCardItemDevolucao card;
    card.FVendaProdutoIdpk = it.VendaItemIdpk;
    card.FProdutoIdpk = it.ProdutoIdpk;
    // The most that can still be returned of this item. ValidarQtde holds typed quantities to it,
    // and a whole return fills it in.
    card.FQtdeMaximaDevolver = it.QtdeMaxima();
    tbItens->insertRow(r);
    card.TxtNomeProduto = new QTableWidgetItem(it.Nome);
    tbItens->setItem(r, 0, card.TxtNomeProduto);
    // For a saved return no field is made and the pointers in the card stay unset, so the code
    // that walks the cards has to test them.
    if (!devolvidos) {
      card.RcQtdeDevolver = new QFrame(tbItens);
      card.RcQtdeDevolver->setObjectName(QStringLiteral("RcQtdeDevolver"));
      auto* hq = new QHBoxLayout(card.RcQtdeDevolver);
      hq->setContentsMargins(4, 4, 4, 4);
      card.EdtQtdeDevolver = CampoValor(card.RcQtdeDevolver, "EdtQtdeDevolver");
      // Inside the row's 40: a form field's 44 stood out of it.
      card.EdtQtdeDevolver->setMinimumHeight(0);
      card.EdtQtdeDevolver->setFixedHeight(30);
      // The callback keeps the row number and not the card, because the card is a local copy here
      // and the vector may be rebuilt; the bounds are tested for that reason.
      new TSelecaoAoClicar(card.EdtQtdeDevolver, 10, [this, r] {
        if (r < static_cast<int>(FCardsItem.size())) FCardsItem[static_cast<size_t>(r)].EdtQtdeDevolverClick();
      });
      card.EdtQtdeDevolver->installEventFilter(this);
      hq->addWidget(card.EdtQtdeDevolver);
      // The table takes ownership of the frame, and the field goes with it when the row is
      // removed.
      tbItens->setCellWidget(r, 1, card.RcQtdeDevolver);
      // Checked when the field is left or Enter is pressed, not at every key, so a quantity can be
      // typed digit by digit without a notice in between.
      connect(card.EdtQtdeDevolver, &QLineEdit::editingFinished, this, [this, r] { ValidarQtde(r); });
    }
    card.TxtQtdeVendida = new QTableWidgetItem(Qtde(it.QtdeVendida));
    card.TxtPrecoUnitario = new QTableWidgetItem(Numero(it.ValorUnitario));
    card.TxtValorTotal = new QTableWidgetItem(Moeda(it.ValorTotal));
    card.TxtQtdeDevolvida = new QTableWidgetItem(Qtde(it.QtdeDevolvida));
    tbItens->setItem(r, 2, card.TxtQtdeVendida);
    tbItens->setItem(r, 3, card.TxtPrecoUnitario);
    tbItens->setItem(r, 4, card.TxtValorTotal);
    tbItens->setItem(r, 5, card.TxtQtdeDevolvida);
    // The card holds plain pointers to widgets and cells owned by the table, so copying it into
    // the vector is cheap and copies no widget.
    FCardsItem.push_back(card);
  }
  tbItens->resizeRowsToContents();
  // Long product names may wrap and make a row taller, but none falls under 40, the height the
  // quantity field was sized for.
  for (int r = 0; r < tbItens->rowCount(); ++r) tbItens->setRowHeight(r, std::max(40, tbItens->rowHeight(r)));
  // Tab goes from the partial switch through the quantities, in the rows' order, and on to the rest of
  // the form (made after it, they would come last, after "Salvar").
  QWidget* antes = swDevolucaoParcial;
  for (const auto& card : FCardsItem)
    if (card.EdtQtdeDevolver) {
      QWidget::setTabOrder(antes, card.EdtQtdeDevolver);
      antes = card.EdtQtdeDevolver;
    }
  if (antes != swDevolucaoParcial) QWidget::setTabOrder(antes, tbItens);
}

void TFrmDevolucaoCadastro::CarregarDevolucao() {
  auto& ctx = *amb_.Contexto;
  // Page 2 shows before the read; a return the read does not find leaves it as it was.
  tcPrincipal->setCurrentIndex(1);
  try {
    const auto d = LerDevolucao(ctx, FDevolucaoIdpk);
    if (!d) return;
    FVendaIdpkSelecionada = d->VendaIdpk;
    FNfceIdpkSelecionada = d->NfceIdpk;
    FFormaPagamentoIdpkSelecionada = d->FormaPagamentoIdpk;
    FFinanceiroContaIdpkSelecionada = d->ContaIdpk;
    FFinanceiroCategoriaIdpkSelecionada = d->CategoriaIdpk;
    // The sale may be missing from the database although the return is there. The return is still
    // shown, and the sale's fields are then left alone.
    const auto venda = LerVendaDevolucao(ctx, FVendaIdpkSelecionada, FNfceIdpkSelecionada);
    txtTitulo->setText(QStringLiteral("Devolução de venda") +
                       (venda && !venda->NfceNumero.isEmpty() ? QStringLiteral(" e NFC-e") : QString()));
    if (venda) {
      QString linha = QStringLiteral("Venda ") + venda->Numero;
      if (!venda->NfceNumero.isEmpty()) linha += QStringLiteral(" - NFC-e ") + venda->NfceNumero + '/' + venda->NfceSerie;
      txtDescricaoVenda->setText(linha);
      edtDataVendaNfce->setText(venda->Data.toString(QStringLiteral("dd/MM/yyyy")));
      MostrarCliente(venda->ClienteIdpk, venda->ClienteNome, venda->ClienteDocumento);
      edtFreteVenda->setText(Numero(venda->Frete));
      edtDescontoVenda->setText(Numero(venda->Desconto));
      edtDespesasVenda->setText(Numero(venda->Despesas));
      edtImpostosVenda->setText(Numero(venda->Impostos));
      edtTotalVenda->setText(Numero(venda->Total));
    }
    swGerarNfeDevolucao->setChecked(d->TemNotaFiscal);
    // Set directly as well, because the switch emits nothing when it already had this state.
    MostrarAcaoNfe(d->TemNotaFiscal);
    dtDataDevolucao->setDate(d->Data);
    edtUsuario->setText(d->Usuario);
    btnBuscarCliente->hide();
    btnCadastrarCliente->hide();
    edtObservacoes->setText(d->Observacao);
    // The stored amounts are shown as saved and not worked out again, since the rows of a saved
    // return carry no quantities to compute from.
    txtTotalProdutos->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.####", d->TotalProdutos)));
    txtTotalDevolver->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", d->Total)));
    txtTipoDesconto->setText(d->DescontoPercentual ? QStringLiteral("%") : QStringLiteral("R$"));
    edtDesconto->setText(Numero(d->Desconto));
    edtAcrescimo->setText(Numero(d->Acrescimo));
    // Type 2 is the partial return. The switch is connected to clicked, so setting it here does
    // not touch the quantities.
    swDevolucaoParcial->setChecked(d->Tipo == 2);
    PreencherListasFinanceiras();
    // The saved choices, selected in their lists (an empty id selects nothing).
    const auto selecionar = [](QComboBox* c, const QString& id) {
      if (id.isEmpty()) return;
      const int i = c->findData(id);
      if (i >= 0) c->setCurrentIndex(i);
    };
    // Just the refund list is blocked here; the changes of the other two are ignored by their
    // handlers, as the form is showing a saved return.
    cbFormaPagamento->blockSignals(true);
    selecionar(cbFormaPagamento, d->FormaPagamentoIdpk);
    cbFormaPagamento->blockSignals(false);
    selecionar(cbContaFinanceira, d->ContaIdpk);
    selecionar(cbCategoriaFinanceira, d->CategoriaIdpk);
    // Looked up from the types just loaded. It stays 0 when the return has no refund type or the
    // type is no longer listed, and the account and the category are then hidden.
    int classificacao = 0;
    for (const auto& t : FTipos)
      if (t.Idpk == d->FormaPagamentoIdpk) classificacao = t.Classificacao;
    lyContaFinanceira->setVisible(classificacao == 1);
    lyCategoriaFinanceira->setVisible(classificacao == 1);
    txtAvisoTipo->setText(d->FormaPagamentoIdpk.isEmpty()
                              ? QStringLiteral("Nenhum valor será devolvido ao cliente. A devolução será registrada apenas para controle.")
                          : classificacao == 88
                              ? QStringLiteral("Um vale-crédito será gerado para o cliente utilizar em compras futuras.")
                              : QStringLiteral("O valor da devolução será entregue em espécie diretamente ao cliente"));
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível carregar a devolução."), "erro", 5);
    ctx.Registrar(e, "CarregarDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  ListarItens(true);
  // Editing leaves just the observation open, with the footer to save it and the notice saying so.
  // Viewing locks that field too and hides both.
  const bool edicao = FAcao == QStringLiteral("edicao");
  BloquearSecoes(true);
  for (QWidget* w : std::initializer_list<QWidget*>{dtDataDevolucao, btnBuscarCliente, btnCadastrarCliente, swDevolucaoParcial})
    w->setEnabled(false);
  btnVoltarEscolhaVenda->setText(QStringLiteral("Voltar"));
  edtObservacoes->setEnabled(edicao);
  lyRodape->setVisible(edicao);
  rcAviso->setVisible(edicao);
}

void TFrmDevolucaoCadastro::BloquearSecoes(bool bloquear) {
  // Disabling a parent disables its children without touching their own state. When the section is
  // opened again, a quantity field that was locked by itself stays locked.
  for (QWidget* w : {lyBloquearFundoItensDevolucao, lyBloquearFundoDetalhesVenda, lyBloquearFundoDetalhesDevolucao,
                     lyBloquearFundoFormaPgto, lyBloquearFundoDocumentoFiscal})
    w->setEnabled(!bloquear);
}

// Null for a row out of range, and also for the rows of a saved return, which have no field.
// Callers count null as zero or leave.
QLineEdit* TFrmDevolucaoCadastro::CampoQuantidade(int linha) const {
  return linha >= 0 && linha < static_cast<int>(FCardsItem.size()) ? FCardsItem[static_cast<size_t>(linha)].EdtQtdeDevolver : nullptr;
}

// Checks one quantity when its field is left. With a notice, the corrected quantity replaces the
// text and the field gets the focus back with everything selected, so the next key overwrites it.
// The totals are worked out in either case.
void TFrmDevolucaoCadastro::ValidarQtde(int linha) {
  if (linha < 0 || linha >= static_cast<int>(FCardsItem.size())) return;
  QLineEdit* q = CampoQuantidade(linha);
  if (!q) return;
  const auto r = ValidarQtdeDevolver(q->text(), FCardsItem[static_cast<size_t>(linha)].FQtdeMaximaDevolver);
  if (!r.Aviso.isEmpty()) {
    amb_.Contexto->Aviso(r.Aviso, "aviso", 5);
    q->setText(Qtde(r.Qtde));
    q->setFocus();
    q->selectAll();
  } else if (Decimal(q->text()) != r.Qtde) {
    q->setText(Qtde(r.Qtde));
  }
  RecalcularTotaisItens();
}

// Rewrites every quantity. A partial return opens the fields and starts them from zero, for the
// operator to fill in what came back; a whole one locks them with the most each item still allows.
// Quantities typed before are lost at either change.
void TFrmDevolucaoCadastro::AplicarDevolucaoParcial(bool parcial, bool listagem) {
  for (const TFrmCardItemDevolucao& card : FCardsItem) {
    QLineEdit* q = card.EdtQtdeDevolver;
    if (!q) continue;
    q->setEnabled(parcial);
    q->setText(parcial ? (listagem ? QStringLiteral("0,00") : QStringLiteral("0")) : Qtde(card.FQtdeMaximaDevolver));
    QFont f = q->font();
    f.setBold(parcial);
    q->setFont(f);
    // The partial mark is the frame's border around the field.
    if (card.RcQtdeDevolver)
      card.RcQtdeDevolver->setStyleSheet(parcial ? QStringLiteral("QFrame#RcQtdeDevolver{border: 1px solid #808080;}")
                                                 : QStringLiteral("QFrame#RcQtdeDevolver{border: 1px solid #E5E7EB;}"));
  }
  // setText does not emit editingFinished, so the totals have to be worked out here, once for all
  // the rows.
  RecalcularTotaisItens();
}

// The totals of the quantities in the item rows, discount and addition.
TTotaisDevolucao TFrmDevolucaoCadastro::Totais() const {
  // One quantity per item, in the order of FItens, with 0 for a row without a field.
  // CalcularTotaisDevolucao matches the two lists by position, so none may be skipped.
  std::vector<double> qtdes;
  for (int r = 0; r < static_cast<int>(FItens.size()); ++r) {
    QLineEdit* q = CampoQuantidade(r);
    qtdes.push_back(q ? Decimal(q->text()) : 0);
  }
  return CalcularTotaisDevolucao(FItens, qtdes, Ler(edtDesconto->text()), txtTipoDesconto->text() == QStringLiteral("%"),
                                 Ler(edtAcrescimo->text()));
}

// Writes the item count, the sum of quantities and the product total, then the amount to give
// back. A change of discount or addition needs just the last step and calls CalcularTotalDevolver
// alone.
void TFrmDevolucaoCadastro::RecalcularTotaisItens() {
  const auto t = Totais();
  edtQtdeItensDevolucao->setText(QString::number(t.Itens));
  edtTotalQtdeDevolucao->setText(Qtde(t.SomaQtde));
  txtTotalProdutos->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", t.TotalProdutos)));
  CalcularTotalDevolver();
}

// The same computation the save makes, so what is shown is what is written.
void TFrmDevolucaoCadastro::CalcularTotalDevolver() {
  txtTotalDevolver->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", Totais().TotalDevolver)));
}

// Applies the chosen refund type to the ids, the visible lists and the notice. It depends on the
// fixed positions set by PreencherListasFinanceiras.
void TFrmDevolucaoCadastro::SelecionarTipoFinanceiro() {
  const int i = cbFormaPagamento->currentIndex();
  // Everything from the type before is cleared first, because the branches below return early and
  // must not leave its account or payment form behind.
  FContaVisivel = false;
  FFinanceiroContaIdpkSelecionada.clear();
  FFormaPagamentoIdpkSelecionada.clear();
  FFormaPagamentoClassificacaoSelecionada = 0;
  lyContaFinanceira->hide();
  lyCategoriaFinanceira->hide();
  if (i <= 0) {
    txtAvisoTipo->setText(QStringLiteral("Informe um tipo financeiro de devolução!"));
    return;
  }
  // "Sem pagamento" is a valid choice with an empty payment id; Dados tells it from no choice at
  // all by the position in the list.
  if (i == 1) {
    txtAvisoTipo->setText(
        QStringLiteral("Nenhum valor será devolvido ao cliente. A devolução será registrada apenas para controle."));
    return;
  }
  // The two fixed entries come before the types, so position 2 is FTipos[0] and position 5 is
  // FTipos[3].
  const auto& t = FTipos[static_cast<size_t>(i - 2)];
  FFormaPagamentoIdpkSelecionada = t.Idpk;
  FFormaPagamentoClassificacaoSelecionada = t.Classificacao;
  FFinanceiroContaIdpkSelecionada = t.ContaIdpk;
  // A type with classification 88 gives a voucher instead of money, so it returns before the
  // account and category lists are shown.
  if (t.Classificacao == 88) {
    txtAvisoTipo->setText(QStringLiteral("Um vale-crédito será gerado para o cliente utilizar em compras futuras."));
    return;
  }
  txtAvisoTipo->setText(QStringLiteral("O valor da devolução será entregue em espécie diretamente ao cliente"));
  FContaVisivel = true;
  lyContaFinanceira->show();
  lyCategoriaFinanceira->show();
  // The type's own account comes first, and the cash drawer's account is the fallback, asked for
  // just when the type has none.
  if (FFinanceiroContaIdpkSelecionada.isEmpty() && amb_.ContaCaixa) FFinanceiroContaIdpkSelecionada = amb_.ContaCaixa();
  // No account known: none chosen (not the list's first one). The account stays the type's even when
  // the list does not hold it, so the list's own change is not taken here.
  const QSignalBlocker bloqueio(cbContaFinanceira);
  cbContaFinanceira->setCurrentIndex(FFinanceiroContaIdpkSelecionada.isEmpty() ? -1 : cbContaFinanceira->findData(FFinanceiroContaIdpkSelecionada));
}

// Gathers what the service needs to save a new return, read from the widgets at this moment. It
// checks nothing itself; the service raises the refusals that SalvarDevolucao shows.
TNovaDevolucao TFrmDevolucaoCadastro::Dados() const {
  TNovaDevolucao d;
  d.VendaIdpk = FVendaIdpkSelecionada;
  d.NfceIdpk = FNfceIdpkSelecionada;
  d.ClienteIdpk = FClienteVendaIdpkSelecionada;
  d.DataDevolucao = dtDataDevolucao->date();
  d.Parcial = swDevolucaoParcial->isChecked();
  const int i = cbFormaPagamento->currentIndex();
  // Position 1, no payment, counts as chosen; just position 0 does not. The payment form and its
  // classification are filled in from position 2 on.
  d.TipoEscolhido = i >= 1;
  if (i >= 2) {
    d.FormaPagamentoIdpk = FFormaPagamentoIdpkSelecionada;
    d.Classificacao = FFormaPagamentoClassificacaoSelecionada;
  }
  // The account the operator sees chosen; when the list holds none (the type's account is not among
  // its entries), the type's account as it was chosen.
  d.FinanceiroContaIdpk = FContaVisivel && cbContaFinanceira->currentIndex() >= 0
                              ? cbContaFinanceira->currentData().toString()
                              : FFinanceiroContaIdpkSelecionada;
  d.FinanceiroCategoriaIdpk = FFinanceiroCategoriaIdpkSelecionada;
  d.Observacao = edtObservacoes->text();
  d.Desconto = Ler(edtDesconto->text());
  d.DescontoPercentual = txtTipoDesconto->text() == QStringLiteral("%");
  d.Acrescimo = Ler(edtAcrescimo->text());
  // Every item goes along, also those with quantity 0, each paired with the id of its sale item.
  for (int r = 0; r < static_cast<int>(FItens.size()); ++r) {
    QLineEdit* q = CampoQuantidade(r);
    d.Quantidades.emplace_back(FItens[static_cast<size_t>(r)].VendaItemIdpk, q ? Decimal(q->text()) : 0);
  }
  d.GerarNfe = swGerarNfeDevolucao->isChecked();
  // The first entry, generate and issue, is sent as 1; the second, generate alone, as 2.
  d.AcaoNfe = cbAcaoNfe->currentIndex() == 0 ? 1 : 2;
  return d;
}

void TFrmDevolucaoCadastro::btnSalvarDevolucaoTap() { SalvarDevolucao(); }

// Validation, the write transaction, the cash posting and the hand-over to the finished return.
void TFrmDevolucaoCadastro::SalvarDevolucao() {
  // The items are still being read: what the form shows is not the return yet.
  if (FListandoItens) return;
  auto& ctx = *amb_.Contexto;
  QString id;
  try {
    // An edit writes the observation alone, and the return keeps its id. Any other action is saved
    // as a new return, and the service gives back its id.
    if (FAcao == QStringLiteral("edicao")) {
      FServico.EditarObservacao(FDevolucaoIdpk, edtObservacoes->text());
      id = FDevolucaoIdpk;
    } else {
      id = FServico.Salvar(Dados());
    }
  } catch (const EDevolucao& e) {
    // The refusal for a missing refund type is recognised by the words "tipo financeiro" in its
    // text. It shows for 3 seconds instead of 5 and moves the focus to that list, so rewording the
    // service's message would lose both.
    const bool semTipo = QString::fromUtf8(e.what()).contains(QStringLiteral("tipo financeiro"));
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", semTipo ? 3 : 5);
    if (semTipo) cbFormaPagamento->setFocus();
    return;
  } catch (const std::exception& e) {
    // Each write says which one failed, in a toast and under its own tag, and the save logs it once
    // more as a whole. A failure outside the writes (reading the items, or an edit) is only logged.
    const std::string etapa = FAcao == QStringLiteral("edicao") ? std::string() : FServico.EtapaFalha();
    if (!etapa.empty()) {
      QString texto = QStringLiteral("Não foi possível salvar a devolução!\r\n\r\n");
      if (etapa == "SalvarItemDevolucao")
        texto = QStringLiteral("Não foi possível salvar o item da devolução!\r\n\r\n");
      else if (etapa == "GerarValeCredito")
        texto = QStringLiteral("Não foi possível gerar o vale-crédito da devolução!\r\n\r\n");
      ctx.Aviso(texto + QString::fromStdString(core::MensagemOperador(e)), "aviso", 10);
      ctx.Registrar(e, ("SalvarDevolucao/" + etapa).c_str(), kUnidadeFrmDevolucao);
    }
    ctx.Registrar(e, "SalvarDevolucao", kUnidadeFrmDevolucao);
    return;
  }
  // Kept in the form as well as passed to the next screen, which opens the finished return by this
  // id.
  FDevolucaoIdpk = id;
  ctx.Aviso(QStringLiteral("Devolução efetuada!"), "sucesso", 5);
  sale::AbrirRotaTela("ROUTE/DEVOLUCAOFINALIZADA", kv::shell::Json{{"devolucao_idpk", id.toStdString()}});
}

}  // namespace kv::backoffice
