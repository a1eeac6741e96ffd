/*
 * Lists the credit vouchers a page at a time and holds the form that creates or edits one. A page
 * is read on a worker from a search text and user id copied beforehand, then turned into cards on
 * the main thread. A tap on a card reaches the list through its event filter, marks the card and
 * opens the options, whose actions work on the marked voucher's id. Creating and editing open the
 * form by route, with an action text that SetParams must store before FrameEnter, since that text
 * decides what is cleared, loaded or left alone. Saving stores the voucher first and only then
 * tries the upload, so an offline device still keeps it.
 */
#include "backoffice/screens/frm_vale_credito.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/screens/celulas.h"
#include "backoffice/screens/celulas_tag.h"
#include "backoffice/screens/painel_opcoes.h"
#include "backoffice/screens/selecao_clique.h"
#include "cash/screens/widgets_caixa.h"
#include "sync/sincronizacao_global.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "core/validacao.h"
#include "core/valor_monetario.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/icons.h"

namespace kv::backoffice {

namespace {

// Names this unit in the list's configuration, in the logged errors and in the tagged steps of the
// upload.
constexpr const char* kUnidadeFrmValeCredito = "frame.vale.credito";

// The list's columns: with the side menu open at 1024 pixels the description and the customer keep
// their share, and the code shows its 14 digits.
constexpr int kValeEspaco = 6, kValeLarguraData = 80, kValeLarguraStatus = 100, kValeLarguraValor = 96, kValeLarguraIcones = 24;
// Lines a voucher's description or customer name may take in its row before it ends in "…" (whole on hover).
constexpr int kValeLinhasTexto = 12;

// Measures fourteen zeros at 10 points in the application's default font and adds 10 pixels to
// spare. The column title and the cards both take their width from here, so the two stay equal;
// the code label's style must stay at 10 points for the measure to hold.
int LarguraCodigoLista(const QWidget*) {
  QFont f;
  f.setPointSize(10);
  return QFontMetrics(f).horizontalAdvance(QStringLiteral("00000000000000")) + 10;
}


}  // namespace

// The base is built first and reads `amb.Contexto`, so the context must be set by the caller; only
// afterwards is `amb` moved into the member. The body adds the button for a new voucher, the
// column titles and the hidden panel of options, and wires each button through ComponentClick,
// whose false answer drops the click.
TFrmValeCredito::TFrmValeCredito(TAmbienteVale amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Vales-crédito"),
                     QStringLiteral("Busque pelo nome ou documento do cliente ou código ou descrição do vale..."),
                     QStringLiteral("nenhum vale foi encontrado."), kUnidadeFrmValeCredito, "Listando vales-crédito...", 30, true,
                     false},
                    parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmValeCredito"));
  Rolagem()->setObjectName(QStringLiteral("vsValeCredito"));
  FConfig.ApagarLimpaBusca = false;  // the vouchers' cross only marks the text
  auto* novo = cash::Botao(QStringLiteral("Novo vale-crédito"), "btnPrimario", this);
  novo->setObjectName(QStringLiteral("btnNovoValeCredito"));
  novo->setFocusPolicy(Qt::StrongFocus);  // reached with Tab and pressed with Space: a voucher without the pointer
  BarraTopo()->addWidget(novo);
  connect(novo, &QPushButton::clicked, this, [this, novo] {
    if (kv::shell::ComponentClick(novo, 100)) btnNovoValeCreditoTap();
  });
  // The titles use the same margins, spacing and width constants as TFrmCardValeCredito, and the
  // same stretch of 1 for description and customer. A column changed here has to change in the
  // card too, or titles and values drift apart.
  auto* cab = new QWidget(this);
  auto* h = new QHBoxLayout(cab);
  h->setContentsMargins(8, 4, 8, 4);
  h->setSpacing(kValeEspaco);
  h->addWidget(CabecalhoColuna(QStringLiteral("Criado em"), cab, kValeLarguraData));
  h->addWidget(CabecalhoColuna(QStringLiteral("Descrição"), cab), 1);
  h->addWidget(CabecalhoColuna(QStringLiteral("Cliente"), cab), 1);
  h->addWidget(CabecalhoColuna(QStringLiteral("Código"), cab, LarguraCodigoLista(cab)));
  h->addWidget(CabecalhoColuna(QStringLiteral("Status"), cab, kValeLarguraStatus, Qt::AlignCenter));
  h->addWidget(CabecalhoColuna(QStringLiteral("Créd. Total"), cab, kValeLarguraValor, Qt::AlignRight | Qt::AlignVCenter));
  h->addWidget(CabecalhoColuna(QStringLiteral("Créd. Utilizado"), cab, kValeLarguraValor, Qt::AlignRight | Qt::AlignVCenter));
  // Keeps the room of the cards' icon column, which has no title.
  h->addSpacing(kValeLarguraIcones);
  cab->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; font-weight: 600; }"));
  AcimaLista()->addWidget(cab);
  // The "Status" title 24 from the right while the list overflows its box, 4 while it does not.
  FConfig.MargemCabecalhoComBarra = 24;
  FConfig.MargemCabecalhoSemBarra = 4;
  DefinirCabecalho(cab);

  // The options of the voucher tapped.
  const TPainelOpcoes opcoes = MontarPainelOpcoes(this, [this] { rcOpcoesTap(); }, [this] { svgFechaOpcoesTap(); });
  // resizeEvent, AoEntrar and ExibirOpcoes use this pointer without a check, so it has to be set
  // before the screen is first sized or entered.
  rcOpcoes = opcoes.Fundo;
  txtCodigoVale = opcoes.Titulo;
  txtCodigoVale->setObjectName(QStringLiteral("txtCodigoVale"));
  opcoes.Fechar->setObjectName(QStringLiteral("svgFechaOpcoes"));
  auto* painel = opcoes.Cartao;
  auto* excluir = cash::Botao(QStringLiteral("Excluir"), "btnSecundario", painel);
  excluir->setObjectName(QStringLiteral("btnExcluir"));
  excluir->setStyleSheet(QStringLiteral("color: #F5222D;"));
  auto* imprimir = cash::Botao(QStringLiteral("Imprimir"), "btnSecundario", painel);
  imprimir->setObjectName(QStringLiteral("btnImprimir"));
  auto* editar = cash::Botao(QStringLiteral("Editar"), "btnSecundario", painel);
  editar->setObjectName(QStringLiteral("btnEditar"));
  for (auto* b : {excluir, imprimir, editar}) opcoes.Acoes->addWidget(b);
  connect(excluir, &QPushButton::clicked, this, [this, excluir] {
    if (kv::shell::ComponentClick(excluir, 100)) btnExcluirTap();
  });
  connect(imprimir, &QPushButton::clicked, this, [this, imprimir] {
    if (kv::shell::ComponentClick(imprimir, 100)) btnImprimirTap();
  });
  connect(editar, &QPushButton::clicked, this, [this, editar] {
    if (kv::shell::ComponentClick(editar, 100)) btnEditarTap();
  });
}

// The options panel covers the whole screen and gets its geometry by hand, so it has to follow
// each new size, even while hidden.
void TFrmValeCredito::resizeEvent(QResizeEvent* e) {
  TFrmListaBase::resizeEvent(e);
  rcOpcoes->setGeometry(rect());
}

// Starts each entry with no voucher chosen: the panel goes away and both card pointers are
// dropped, so ValeSelecionado gives an empty id until the next tap. The reload after a delete
// counts on this to close the options.
void TFrmValeCredito::AoEntrar() {
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Vale-crédito"));
  rcOpcoes->hide();
  FUltimoCardVale = nullptr;
  FCardValeSelecionado = nullptr;
}

// Reads the codes from the cards on screen, in list order, so it covers only the pages listed so
// far. Items that are not voucher cards are passed over.
QStringList TFrmValeCredito::CodigosListados() const {
  QStringList r;
  for (QWidget* w : Itens())
    if (auto* c = qobject_cast<TFrmCardValeCredito*>(w)) r << c->TxtCodigo->text();
  return r;
}

// Compares the code shown on each card and gives the first match, or null when the voucher is not
// among the pages listed so far.
TFrmCardValeCredito* TFrmValeCredito::Card(const QString& codigo) const {
  for (QWidget* w : Itens())
    if (auto* c = qobject_cast<TFrmCardValeCredito*>(w); c && c->TxtCodigo->text() == codigo) return c;
  return nullptr;
}

// Runs both halves of LeituraEmSegundoPlano in a row on the calling thread: the first call reads
// the page, the second makes its cards and gives their count. Both ways of listing thus share one
// path.
int TFrmValeCredito::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

// The worker side of a listing: one page of the company's vouchers from `firstReg` on.
std::vector<TValeInfo> TFrmValeCredito::ListarVales(sale::ContextoVenda& ctx, int firstReg, const QString& campoLivre,
                                                    int quantidade, const QString& usuario) {
  // The first row and the search text change places in this call: ListarVales takes the row first,
  // ConsultarVales the text. Being static, the function can run on the worker without touching the
  // screen.
  return ConsultarVales(ctx, campoLivre, firstReg, quantidade, nullptr, usuario);
}

// The page is read on a worker (the search taken here); its cards are made back on the main thread.
std::function<TFrmListaBase::TFilling()> TFrmValeCredito::LeituraEmSegundoPlano(int pular, int quantidade) {
  // Holds the session's user only when SomenteDoUsuario is set and answers true; otherwise the id
  // is empty and the listing is not narrowed to one user. It is settled here, with the search
  // text, so that the worker reads copies and no widget or callback.
  const QString usuario = amb_.SomenteDoUsuario && amb_.SomenteDoUsuario() ? ctx_.Sessao.UsuarioIdpk : QString();
  const QString busca = CampoBusca()->text();
  // Only the pointer is captured, so the context must outlive a read still under way.
  sale::ContextoVenda* ctx = &ctx_;
  return LeituraComPausa<TFrmValeCredito, TValeInfo>(
      this, [ctx, busca, pular, quantidade, usuario] { return ListarVales(*ctx, pular, busca, quantidade, usuario); },
      [](TFrmValeCredito& lista, const std::vector<TValeInfo>& linhas, std::exception_ptr erro) {
        // A failure on the worker arrives as a stored exception and is raised again here, before
        // the first card is made: a page is either built from a complete read or not at all.
        if (erro) std::rethrow_exception(erro);
        return lista.MontarVales(linhas);
      });
}

// Copies the voucher's data into labels once; a later change to the voucher shows only after the
// list is read again. The id kept in FValeIdpk is what selection and the options work with, while
// the code serves for display and for looking a card up.
TFrmCardValeCredito::TFrmCardValeCredito(const TValeInfo& d, QWidget* parent)
    : QFrame(parent), FValeIdpk(d.Idpk), FMetodoSincronizacao(d.MetodoSincronizacao) {
  // This name ties together the style rules below and the screen's eventFilter, which knows a card
  // by it. Changing it in one place alone loses the row's look or its taps.
  setObjectName(QStringLiteral("cardValeCredito"));
  setMinimumHeight(50);
  // Has Qt repaint the card when the pointer enters or leaves, which the `:hover` rule relies on.
  // The `selecionado` rule instead follows a property that the list sets through MudarEstilo.
  setAttribute(Qt::WA_Hover);
  setStyleSheet(QStringLiteral("#cardValeCredito { background: white; border-bottom: 1px solid #E5E7EB; } "
                               "#cardValeCredito:hover { background: #F0F2F5; } "
                               "#cardValeCredito[selecionado=\"true\"] { background: #F0F2F4; }"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 2, 8, 2);
  h->setSpacing(kValeEspaco);
  TxtDataCriacao = Celula(d.DataInsercao.toString(QStringLiteral("dd/MM/yyyy")), this, kValeLarguraData);
  TxtDataCriacao->setObjectName(QStringLiteral("TxtDataCriacao"));
  h->addWidget(TxtDataCriacao);
  // The description and the customer's name are read whole: they break over as many lines as they
  // need in their narrow columns (1024 px with the side menu open) and the row grows to hold them.
  TxtDescricao = CelulaElidida(d.Observacao, this, kValeLinhasTexto);
  TxtDescricao->setObjectName(QStringLiteral("TxtDescricao"));
  h->addWidget(TxtDescricao, 1);
  // The choice goes by the name and not by a customer id: an empty name shows the "Cliente não
  // informado" text, turned grey below to set it apart from a real name.
  TxtCliente = CelulaElidida(d.ClienteNome.isEmpty() ? QStringLiteral("Cliente não informado") : d.ClienteNome, this, kValeLinhasTexto);
  TxtCliente->setObjectName(QStringLiteral("TxtCliente"));
  if (d.ClienteNome.isEmpty()) TxtCliente->setStyleSheet(QStringLiteral("color: #808080;"));
  h->addWidget(TxtCliente, 1);
  TxtCodigo = Celula(d.Codigo, this, LarguraCodigoLista(this));
  TxtCodigo->setObjectName(QStringLiteral("TxtCodigo"));
  TxtCodigo->setStyleSheet(QStringLiteral("font-size: 10pt;"));
  h->addWidget(TxtCodigo);
  auto* ls = new QWidget(this);
  ls->setFixedWidth(kValeLarguraStatus);
  auto* hs = new QHBoxLayout(ls);
  hs->setContentsMargins(0, 0, 0, 0);
  // Only the exact text "UTILIZADO" gives the grey tag; any other status, an unexpected one
  // included, comes out green. The tag is 96 wide, 4 less than its 100 pixel column.
  TxtStatus = TagLista(d.Status, d.Status == QStringLiteral("UTILIZADO") ? QStringLiteral("#808080") : QStringLiteral("#52C41A"),
                       ls, kValeLarguraStatus - 4);
  TxtStatus->setObjectName(QStringLiteral("RcTagStatus"));
  hs->addWidget(TxtStatus, 0, Qt::AlignCenter);
  h->addWidget(ls);
  TxtCreditoTotal = Celula(Moeda(d.Valor), this, kValeLarguraValor, Qt::AlignRight | Qt::AlignVCenter);
  TxtCreditoTotal->setObjectName(QStringLiteral("TxtCreditoTotal"));
  h->addWidget(TxtCreditoTotal);
  TxtCreditoUtilizado = Celula(Moeda(d.ValorUtilizado), this, kValeLarguraValor, Qt::AlignRight | Qt::AlignVCenter);
  TxtCreditoUtilizado->setObjectName(QStringLiteral("TxtCreditoUtilizado"));
  h->addWidget(TxtCreditoUtilizado);
  auto* icones = new QWidget(this);
  icones->setFixedWidth(kValeLarguraIcones);
  auto* vi = new QVBoxLayout(icones);
  vi->setContentsMargins(0, 0, 0, 0);
  vi->setSpacing(0);
  // The pending mark and the error mark sit one above the other in the 24 pixel column and do not
  // exclude each other: a voucher can be waiting to be sent and still carry the error of an
  // earlier try.
  auto* pendente = cash::RotuloIcone(QStringLiteral("bo-pendente"), QColor(0xFA, 0xAD, 0x14),
                                     QStringLiteral("Vale-crédito pendente de envio ao KorvessaWeb"), icones);
  pendente->setObjectName(QStringLiteral("ImgPendente"));
  pendente->setVisible(d.Pendente);
  vi->addWidget(pendente, 0, Qt::AlignCenter);
  auto* lyErro = new QWidget(icones);
  lyErro->setObjectName(QStringLiteral("LyErroSincronizacao"));
  auto* he = new QHBoxLayout(lyErro);
  he->setContentsMargins(0, 0, 0, 0);
  auto* erro = cash::RotuloIcone(QStringLiteral("erro"), QColor(0xF5, 0x22, 0x2D), d.ErroSincronizacao, lyErro);
  erro->setObjectName(QStringLiteral("SvgErroSincronizacao"));
  erro->setVisible(!d.ErroSincronizacao.isEmpty());
  he->addWidget(erro, 0, Qt::AlignCenter);
  // The holder is hidden along with its icon, so that a row without an error keeps no place for it
  // under the pending mark.
  lyErro->setVisible(!d.ErroSincronizacao.isEmpty());
  vi->addWidget(lyErro, 0, Qt::AlignCenter);
  h->addWidget(icones);
  setCursor(Qt::PointingHandCursor);
}

// Makes one card per row read and gives back the number of rows, which is what ListarPagina
// returns in turn; an empty page adds nothing and gives 0. It creates widgets, so it must run on
// the main thread.
int TFrmValeCredito::MontarVales(const std::vector<TValeInfo>& linhas) {
  for (const auto& d : linhas) {
    auto* card = new TFrmCardValeCredito(d);
    // The card has no click signal of its own; this filter is how its mouse release reaches the
    // list.
    card->installEventFilter(this);
    AdicionarItem(card);
    FUltimoCardVale = card;
  }
  return static_cast<int>(linhas.size());
}

// Turns a mouse release on a card into a selection. The object's name is checked before the cast,
// because the filter may see other objects, whose events go on to the base class.
bool TFrmValeCredito::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && o->objectName() == QStringLiteral("cardValeCredito")) {
    if (kv::shell::ComponentClick(o, 100)) Selecionar(static_cast<TFrmCardValeCredito*>(o)->FValeIdpk);
    // The release is consumed even when ComponentClick refuses it, so a refused tap does not go on
    // to the base class or to the card.
    return true;
  }
  return TFrmListaBase::eventFilter(o, e);
}

// Moves the mark from the old card to the one with this id and opens its options. An empty id
// changes nothing; an id not among the listed cards still removes the old mark, but then leaves no
// voucher selected and opens no panel.
void TFrmValeCredito::Selecionar(const QString& idpk) {
  if (idpk.isEmpty()) return;
  // The old card may have been freed by a reload; the QPointer is then null and the step is
  // skipped. This also runs before a second tap on the same voucher, which is unmarked and marked
  // again.
  if (FCardValeSelecionado && kv::shell::MudarEstilo(FCardValeSelecionado, "selecionado", false)) FCardValeSelecionado->update();
  FCardValeSelecionado = nullptr;
  for (QWidget* w : Itens())
    if (auto* c = qobject_cast<TFrmCardValeCredito*>(w); c && c->FValeIdpk == idpk) FCardValeSelecionado = c;
  if (!FCardValeSelecionado) return;
  if (kv::shell::MudarEstilo(FCardValeSelecionado, "selecionado", true)) FCardValeSelecionado->update();
  txtCodigoVale->setText(QStringLiteral("Vale: ") + FCardValeSelecionado->TxtCodigo->text());
  ExibirOpcoes(true, false);
}

// `exibir` is looked at first, so `atualizar` counts only when it is false: (true, false) opens,
// (false, true) reloads, (false, false) closes. The reload does not hide the panel here; AoEntrar
// does that.
void TFrmValeCredito::ExibirOpcoes(bool exibir, bool atualizar) {
  if (exibir) {
    // The panel hides the side menu itself while it shows.
    rcOpcoes->setGeometry(rect());
    rcOpcoes->show();
    // The cards may have been created after the panel, and a later sibling is drawn above an
    // earlier one; raising puts the panel on top again.
    rcOpcoes->raise();
  } else if (atualizar) {
    FrameEnter();
  } else {
    rcOpcoes->hide();
    // The card whose options closed turns white again.
    if (FCardValeSelecionado && kv::shell::MudarEstilo(FCardValeSelecionado, "selecionado", false)) FCardValeSelecionado->update();
    FCardValeSelecionado = nullptr;
  }
}

// `acao` is a verb placed inside the notice: "excluir" gives "Seu usuário não tem permissão para
// excluir vale-crédito!". With no Bloqueado callback set, the action is allowed.
bool TFrmValeCredito::Permitido(const QString& acao) {
  // The denied right once only kept a voucher off a payment: a seller could still delete a used
  // voucher here and leave its return free to be cancelled.
  if (!amb_.Bloqueado || !amb_.Bloqueado()) return true;
  ctx_.Aviso(QStringLiteral("Seu usuário não tem permissão para ") + acao + QStringLiteral(" vale-crédito!"), "aviso", 5);
  return false;
}

void TFrmValeCredito::btnNovoValeCreditoTap() {
  if (!Permitido(QStringLiteral("cadastrar"))) return;
  // The "insercao" action is what makes the form clear its fields when it enters.
  sale::AbrirRotaTela("ROUTE/VALECREDITOCADASTRO", kv::shell::Json{{"acao", "insercao"}});
}

void TFrmValeCredito::btnExcluirTap() {
  // The options close only with the reload after the delete: a refused or failed one leaves them open.
  const QString id = ValeSelecionado();
  // The id is tested first so that a tap with no voucher selected shows no refusal; that case
  // skips the delete and goes straight to the reload below.
  if (!id.isEmpty() && !Permitido(QStringLiteral("excluir"))) return;
  if (!id.isEmpty()) {
    try {
      ExcluirValeCredito(ctx_, id);
    } catch (const std::exception&) {
      return;  // rolled back and logged by the transaction; nothing more happens
    }
    ctx_.Aviso(QStringLiteral("Vale-crédito excluido com sucesso!"), "sucesso", 5);
  }
  ExibirOpcoes(false, true);
}

void TFrmValeCredito::btnImprimirTap() {
  // The id has to be taken before the options close: ExibirOpcoes(false, false) clears the
  // selection, and ValeSelecionado would then give an empty text. No right is asked for here, as
  // printing leaves the voucher unchanged.
  const QString id = ValeSelecionado();
  ExibirOpcoes(false, false);
  if (id.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/PDF", kv::shell::Json{{"impressao", "vale"}, {"idpk", id.toStdString()}});
}

void TFrmValeCredito::btnEditarTap() {
  // Taken before the panel closes, for the same reason as in printing. Unlike a delete, a refused
  // edit still closes the options, since the right is checked only afterwards.
  const QString id = ValeSelecionado();
  ExibirOpcoes(false, false);
  // Editing rewrites the description and sends the voucher again: a user denied the voucher right
  // could otherwise change a voucher he may not even issue.
  if (id.isEmpty() || !Permitido(QStringLiteral("editar"))) return;
  sale::AbrirRotaTela("ROUTE/VALECREDITOCADASTRO", kv::shell::Json{{"acao", "edicao"}, {"vale_idpk", id.toStdString()}});
}

// Builds the fields and wires them but fills in no voucher: that waits for FrameEnter, when the
// action is known. The same form then serves new and existing vouchers, so whatever one action
// disables another has to enable again.
TFrmValeCreditoCadastro::TFrmValeCreditoCadastro(TAmbienteVale amb, QWidget* parent) : TFrmPai(parent), amb_(std::move(amb)) {
  setObjectName(QStringLiteral("TFrmValeCreditoCadastro"));
  btnCancelar = cash::Botao(QStringLiteral("Cancelar"), "btnSecundario", this);
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  txtTituloCabecalho = sale::CabecalhoTela(Conteudo(), this, QStringLiteral("Novo vale-crédito"), {btnCancelar});
  txtTituloCabecalho->setObjectName(QStringLiteral("txtTituloCabecalho"));
  auto* hc = new QHBoxLayout();
  edtCliente = sale::CampoTexto(this, "edtCliente");
  // The name shown must match FClienteIdpkSelecionado, which is what gets saved. Typing would
  // change the name without the id, so the text comes only from the picker or from a load.
  edtCliente->setReadOnly(true);
  edtCliente->setPlaceholderText(QStringLiteral("Clique em buscar para adicionar um cliente..."));
  auto* rotuloCliente = sale::CampoRotulado(this, QStringLiteral("Cliente"), edtCliente);
  // The customer's label carries an information icon with the hint.
  if (auto* v = qobject_cast<QVBoxLayout*>(rotuloCliente->layout());
      v && v->count() > 0 && qobject_cast<QLabel*>(v->itemAt(0)->widget())) {
    // The condition above has already shown that the first item is a label, so the plain cast
    // holds. If the labelled field were laid out differently, the block would be skipped and the
    // field would stay without its icon.
    auto* rotulo = static_cast<QLabel*>(v->itemAt(0)->widget());
    auto* linha = new QHBoxLayout();
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(4);
    // Taking the label out of the layout neither deletes it nor changes its parent. It then joins
    // the icon in a row of its own, put back at position 0 so that it stays above the field.
    v->removeWidget(rotulo);
    linha->addWidget(rotulo);
    auto* info = cash::RotuloIcone(
        QStringLiteral("informacao"), QColor(0x00, 0xAC, 0xFA),
        QStringLiteral("Ao não informar um cliente, o vale poderá ser utilizado em em qualquer venda de qualquer cliente. "
                       "Ao definir um cliente específico, o vale só servirá para as compras deste cliente."),
        rotuloCliente);
    info->setObjectName(QStringLiteral("svgInfoCliente"));
    info->setFixedSize(18, 18);
    // Drawn for the screen's pixel ratio, so that the 16 pixel icon stays sharp on a scaled
    // display inside its 18 pixel box.
    info->setPixmap(kv::shell::IconePixmap(QStringLiteral("informacao"), 16, QColor(0x00, 0xAC, 0xFA), devicePixelRatioF()));
    linha->addWidget(info);
    linha->addStretch();
    v->insertLayout(0, linha);
  }
  btnBuscarCliente = cash::Botao(QStringLiteral("Buscar"), "btnSecundario", this);
  btnBuscarCliente->setObjectName(QStringLiteral("btnBuscarCliente"));
  btnCadastrarCliente = cash::Botao(QStringLiteral("Cadastrar"), "btnSecundario", this);
  btnCadastrarCliente->setObjectName(QStringLiteral("btnCadastrarCliente"));
  hc->addWidget(rotuloCliente, 1);
  hc->addWidget(btnBuscarCliente, 0, Qt::AlignBottom);
  hc->addWidget(btnCadastrarCliente, 0, Qt::AlignBottom);
  Conteudo()->addLayout(hc);
  edtValorCredito = sale::CampoTexto(this, "edtValorCredito", 20);
  // Limits typing to digits and commas. Text set by the program does not pass through the
  // validator, which is how the grouped form "1.500,00" can still appear in the field.
  edtValorCredito->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), edtValorCredito));
  edtValorCredito->setAlignment(Qt::AlignRight);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Valor crédito"), edtValorCredito, true));
  edtDescricao = sale::CampoTexto(this, "edtDescricao", 2000);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Descrição"), edtDescricao));
  edtDataInsercao = sale::CampoTexto(this, "edtDataInsercao");
  // For display only: neither way of saving takes the date from this field.
  edtDataInsercao->setEnabled(false);
  Conteudo()->addWidget(sale::CampoRotulado(this, QStringLiteral("Data inserção"), edtDataInsercao));
  Conteudo()->addStretch();
  auto* rodape = new QHBoxLayout();
  rodape->addStretch();
  btnSalvar = cash::Botao(QStringLiteral("Salvar"), "btnPrimario", this);
  btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
  // A click in the value selects it whole; Enter in the description goes on to the value.
  new TSelecaoAoClicar(edtValorCredito, 10, [this] { edtValorCreditoClick(); });
  connect(edtDescricao, &QLineEdit::returnPressed, this, &TFrmValeCreditoCadastro::edtDescricaoKeyDown);
  rodape->addWidget(btnSalvar);
  Conteudo()->addLayout(rodape);
  connect(btnCancelar, &QPushButton::clicked, this, &TFrmValeCreditoCadastro::btnCancelarTap);
  connect(btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
  // Qt sends returnPressed before editingFinished, so a save by Enter gets the value as typed, not
  // yet rewritten by edtValorCreditoExit.
  connect(edtValorCredito, &QLineEdit::returnPressed, this, &TFrmValeCreditoCadastro::edtValorCreditoKeyDown);
  connect(edtValorCredito, &QLineEdit::editingFinished, this, &TFrmValeCreditoCadastro::edtValorCreditoExit);
  connect(btnCadastrarCliente, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCadastrarCliente, 100)) btnCadastrarClienteTap();
  });
  connect(btnBuscarCliente, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnBuscarCliente, 100)) btnBuscarClienteTap();
  });
}

// Back without saving.
void TFrmValeCreditoCadastro::btnCancelarTap() { sale::VoltarRota("", kv::shell::Json()); }

// Opens the customer picker and takes its answer later, through a callback. Without
// SelecionarCliente the button does nothing.
void TFrmValeCreditoCadastro::btnBuscarClienteTap() {
  if (!amb_.SelecionarCliente) return;
  // A picker left from before goes first (the pointer is cleared if it was already freed).
  if (FClienteSelecionar) delete FClienteSelecionar.data();
  FClienteSelecionar = nullptr;
  // The picker may answer after this form is gone, so the callback holds a guarded pointer and
  // tests it before touching a field.
  QPointer<TFrmValeCreditoCadastro> eu(this);
  FClienteSelecionar = amb_.SelecionarCliente([eu](const QString& id, const QString& nome, const QString&) {
    if (!eu) return;
    eu->FClienteSelecionar = nullptr;
    // An empty id means that no customer was chosen; the one already in the form stays.
    if (id.isEmpty()) return;
    eu->FClienteIdpkSelecionado = id;
    eu->edtCliente->setText(nome);
  });
}

// Enter in the description goes on to the value.
void TFrmValeCreditoCadastro::edtDescricaoKeyDown() {
  // The value is disabled while a voucher is edited, so Enter then leaves the focus where it is.
  if (!edtValorCredito->isEnabled()) return;
  edtValorCredito->setFocus();
  edtValorCredito->selectAll();
}

// Enter in the value saves.
void TFrmValeCreditoCadastro::edtValorCreditoKeyDown() { btnSalvarClick(); }

// The short wait lets the click finish placing the cursor, which would undo a selection made at
// once.
void TFrmValeCreditoCadastro::edtValorCreditoClick() { SelecionarTudoApos(edtValorCredito, 10); }

// Rewrites the value with thousands points and two decimals when the field is left: "1500" becomes
// "1.500,00". Text that neither reader accepts falls back to 0 and shows as "0,00".
void TFrmValeCreditoCadastro::edtValorCreditoExit() {
  const std::string texto = edtValorCredito->text().trimmed().toStdString();
  double valor = 0;
  if (core::ValidarNumeroDecimal(texto)) {
    valor = core::ConverterMoedaParaFloat(texto);
  } else if (texto.find('.') != std::string::npos) {
    // The field's own text once left ("1.500,00") keeps its value when left again.
    const auto v = core::LerValorMonetario(texto);
    if (v.Valido) valor = v.Valor;
  }
  edtValorCredito->setText(QString::fromStdString(core::FormatFloat("###,###,###,##0.00", valor)));
}

// Stores what the next FrameEnter will act on. The voucher id changes only with "edicao" and the
// customer id only with "cliente_cadastrado", so a return from the customer registration keeps the
// rest of the form's state. Parameters that are not an object change nothing.
void TFrmValeCreditoCadastro::SetParams(const kv::shell::Json& params) {
  if (!params.is_object()) return;
  const auto texto = [&](const char* k) {
    // A missing key or a value that is not text reads as empty, so an object without "acao" clears
    // the action and FrameEnter then neither clears nor loads the fields.
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  FAcao = texto("acao");
  if (FAcao == QStringLiteral("edicao")) FValeIdpk = texto("vale_idpk");
  if (FAcao == QStringLiteral("cliente_cadastrado")) FClienteIdpkSelecionado = texto("cliente_idpk");
}

// The voucher being edited: its date, customer, description and value.
void TFrmValeCreditoCadastro::CarregarValeCredito() {
  auto& ctx = *amb_.Contexto;
  try {
    // The outer joins keep a voucher that has no customer, whose name then comes out empty. The
    // company is part of the condition, so an id belonging to another company finds no row and the
    // fields stay as they were.
    auto q = ctx.Ler(
        "select vac_data_insercao, vac_cliente_idpk, vac_observacao, vac_valor, pes_nome_razaosocial from vale_credito "
        "left outer join cliente on cli_idpk = vac_cliente_idpk left outer join pessoa on pes_idpk = cli_pessoa_idpk "
        "where vac_idpk = :id and vac_empresa_idpk = :empresa",
        {{"id", db::Value(FValeIdpk)}, {"empresa", sale::IdOuNulo(ctx.Sessao.EmpresaAbertaIdpk)}});
    if (!q->IsEmpty()) {
      edtDataInsercao->setText(q->FieldByName("vac_data_insercao").AsDate().toString(QStringLiteral("dd/MM/yyyy")));
      FClienteIdpkSelecionado = sale::Texto(*q, "vac_cliente_idpk");
      edtCliente->setText(sale::Texto(*q, "pes_nome_razaosocial"));
      edtDescricao->setText(sale::Texto(*q, "vac_observacao"));
      edtValorCredito->setText(
          QString::fromStdString(core::FormatFloat("###,###,###,##0.00", q->FieldByName("vac_valor").AsFloat())));
    }
  } catch (const std::exception& e) {
    ctx.Registrar(e, "CarregarValeCredito", kUnidadeFrmValeCredito);
  }
}

// The customer just registered: its name, or none when it is not found.
void TFrmValeCreditoCadastro::CarregarNomeCliente() {
  if (FClienteIdpkSelecionado.isEmpty()) return;
  auto& ctx = *amb_.Contexto;
  try {
    auto q = ctx.Ler("select pes_nome_razaosocial from cliente left outer join pessoa on pes_idpk = cli_pessoa_idpk where "
                     "cli_idpk = :id",
                     {{"id", sale::IdOuNulo(FClienteIdpkSelecionado)}});
    edtCliente->setText(q->IsEmpty() ? QString() : sale::Texto(*q, "pes_nome_razaosocial"));
    // The id goes along with the name, so the form cannot save a customer that it does not show.
    if (q->IsEmpty()) FClienteIdpkSelecionado.clear();
  } catch (const std::exception& e) {
    ctx.Registrar(e, "CarregarNomeCliente", kUnidadeFrmValeCredito);
  }
}

// Prepares the form by the stored action: "insercao" clears it, "edicao" loads the voucher and
// "cliente_cadastrado" changes only the customer. With "cadastrar_cliente", left behind by a
// cancelled registration, no field is touched and the typed text survives.
void TFrmValeCreditoCadastro::FrameEnter() {
  auto& ctx = *amb_.Contexto;
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(false);
  const bool edicao = FAcao == QStringLiteral("edicao");
  if (FAcao == QStringLiteral("insercao")) {
    FClienteIdpkSelecionado.clear();
    FValeIdpk.clear();
    edtCliente->clear();
    edtValorCredito->setText(QStringLiteral("0,00"));
    edtDescricao->clear();
    edtDataInsercao->setText(ctx.Agora().date().toString(QStringLiteral("dd/MM/yyyy")));
  }
  if (edicao)
    CarregarValeCredito();
  else if (FAcao == QStringLiteral("cliente_cadastrado"))
    CarregarNomeCliente();
  // Set on every entry and in both directions: an edit leaves only the description open to change,
  // and the next new voucher gets the other controls back.
  for (QWidget* w : std::initializer_list<QWidget*>{edtValorCredito, btnBuscarCliente, btnCadastrarCliente, edtCliente})
    w->setEnabled(!edicao);
  if (FAcao == QStringLiteral("insercao")) {
    QPointer<QLineEdit> d(edtDescricao);
    // Waits until the events of the entry are handled, so that the focus is not taken away by
    // them. The form may have been left by then, hence the test that the field still exists and is
    // visible.
    QTimer::singleShot(0, this, [d] {
      if (d && d->isVisible()) d->setFocus(Qt::OtherFocusReason);
    });
  }
}

void TFrmValeCreditoCadastro::FrameExit() {
  // The registration of a customer comes back to this form: the side menu stays hidden meanwhile.
  if (FAcao == QStringLiteral("cadastrar_cliente")) return;
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->MenuVisivel(true);
}

// Names the description as first field for a new voucher only; the other actions get null.
QWidget* TFrmValeCreditoCadastro::PrimeiroCampo() {
  return FAcao == QStringLiteral("insercao") && edtDescricao->isEnabled() ? edtDescricao : nullptr;
}

void TFrmValeCreditoCadastro::btnCadastrarClienteTap() {
  // Must be set before the route opens, because FrameExit reads it to keep the side menu hidden.
  // Had the action stayed "insercao", FrameEnter would wipe the value and description on the way
  // back. A save after a cancelled registration still creates a voucher, since only "edicao"
  // edits.
  FAcao = QStringLiteral("cadastrar_cliente");  // a cancelled registration comes back to the form as it was
  // The registration comes back with "cliente_cadastrado" and the new customer; what was typed stays.
  sale::AbrirRotaTela("ROUTE/CLIENTECADASTRO", kv::shell::Json{{"modo", "insercao"}, {"acao", "cadastrar_cliente"}});
}

// Checks the right, stores the voucher, then uploads when it can, and goes back. A refusal or a
// failed store returns early and leaves the form open with what was typed; once the voucher is
// stored, each path ends in VoltarRota.
void TFrmValeCreditoCadastro::btnSalvarClick() {
  auto& ctx = *amb_.Contexto;
  // Checked again at the save: the entry is also reached from the customer registration and by a
  // route opened elsewhere, and a user denied vouchers would otherwise issue credit money can buy with.
  if (amb_.Bloqueado && amb_.Bloqueado()) {
    ctx.Aviso(QStringLiteral("Seu usuário não tem permissão para cadastrar vale-crédito!"), "aviso", 5);
    return;
  }
  try {
    // An edit hands over only the id and the description, so the value and customer on screen have
    // no part in it. Any other action stores a new voucher.
    if (FAcao == QStringLiteral("edicao"))
      EditarValeCredito(ctx, FValeIdpk, edtDescricao->text());
    else
      SalvarValeCredito(ctx, FClienteIdpkSelecionado, edtValorCredito->text(), edtDescricao->text());
  } catch (const EValeCredito& e) {
    // A rule refused the voucher: its own message is shown as it stands and the value is selected,
    // ready to be typed again. Other failures go to the handler below, which also logs them.
    ctx.Aviso(QString::fromUtf8(e.what()), "aviso", 5);
    edtValorCredito->setFocus();
    edtValorCredito->selectAll();
    return;
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível salvar o vale-crédito!\r\n\r\n") + QString::fromStdString(core::MensagemOperador(e)),
              "erro", 6);
    ctx.Registrar(e, "SalvarValeCredito", kUnidadeFrmValeCredito);
    return;
  }
  // Both callbacks are optional. Without EnviarVales the stored voucher is enough and the form
  // closes at once; without ServidorOnline the server counts as reachable and the upload is tried.
  if (!amb_.EnviarVales) {
    sale::VoltarRota("", kv::shell::Json());
    return;
  }
  // Offline: the voucher stays stored, waiting for a later upload.
  if (amb_.ServidorOnline && !amb_.ServidorOnline()) {
    ctx.Aviso(QString::fromStdString(kv::sync::TextoServidorIndisponivel(
                  "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o vale-crédito!")),
              "aviso", 6);
    sale::VoltarRota("", kv::shell::Json());
    return;
  }
  sale::ExibirAguardandoTela(QStringLiteral("Enviando vale-crédito... Aguarde!"));
  // The worker gets its own copy of the function and never the form, which could be gone before
  // the upload ends.
  auto enviar = amb_.EnviarVales;
  core::TMyThread::Anonymous(
      [enviar] { core::ExecutarComTag("SincronizarValeCredito1", kUnidadeFrmValeCredito, [&] { enviar(); }); },
      [] {
        // Runs after the send and captures nothing from the form. The answer of `enviar` is not
        // looked at: a send that gives false closes the waiting notice and goes back just like a
        // successful one, with the voucher already stored.
        core::ExecutarComTag("SincronizarValeCredito2", kUnidadeFrmValeCredito, [] {
          sale::FecharAguardandoTela();
          sale::VoltarRota("", kv::shell::Json());
        });
      });
}

}  // namespace kv::backoffice
