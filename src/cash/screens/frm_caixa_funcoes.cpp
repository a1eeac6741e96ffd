/*
 * Runs every cash function in one overlay: opening, ordinary and blind closing, withdrawal or
 * top-up, editing an entry, and printouts. FuncoesCaixa is the entrance: it prepares funcoes_,
 * resets the fields, shows the section of the chosen function and then the overlay. The confirm
 * handlers pass the typed texts to funcoes_ or cego_, and after a success most of them turn the
 * panel into a print preview. The captions of btnConfirmar and btnCancelar are state, read back to
 * choose the next step and whether the screen behind must refresh. FecharFrameFuncoesCaixa
 * releases funcoes_ and calls FOnClose.
 */
#include "cash/screens/frm_caixa_funcoes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "core/tag_manipulador.h"
#include "shell/screens/aguardando.h"
#include "sale/arredondamento.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/senha_supervisor.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/mensagem_pergunta.h"
#include "shell/screens/programa.h"
#include "shell/screens/util_telas.h"
#include "shell/worker.h"
#include "sync/sincronizacao_global.h"

namespace kv::cash {

using sale::TFuncaoCaixa;
using sale::TTipoLancamentoCaixa;

namespace {

constexpr const char* kUnidadeFrmCaixaFuncoes = "frame.caixa.funcoes";
// Columns of the blind closing's rows: counted, computed, difference.
constexpr int kColInformado = 120, kColCalculado = 100, kColDiferenca = 125;
// The blind closing's section before the check; it gives up the instruction box's 40 after it.
constexpr int kAlturaFechamentoCego = 450;

// A row's name gives way to the value columns when the panel is narrow: it never widens its column
// and breaks over as many lines as it needs, so two forms that differ only at the end still read apart.
QLabel* NomeLinha(const QString& texto, QWidget* parent) {
  auto* l = new QLabel(texto, parent);
  l->setObjectName(QStringLiteral("valorCaixa"));
  l->setWordWrap(true);
  l->setMinimumWidth(0);
  // Ignored makes the layout disregard the width of the text, so a long name cannot push the value
  // columns out. The height-for-width flag lets the wrapped label ask for the extra lines it then
  // needs.
  QSizePolicy p(QSizePolicy::Ignored, QSizePolicy::Preferred);
  p.setHeightForWidth(true);
  l->setSizePolicy(p);
  return l;
}
// The general panel's header and footer heights; the panel is both plus the section shown.
constexpr int kCabecalho = 50;
constexpr int kRodape = 50;

// Mais and Menos write their sign as a literal part of the pattern, whatever the sign of the
// number. Callers therefore pass a positive amount, as Liquido does with -v.
QString Reais(double v) { return QString::fromStdString(core::FormatFloat("R$ ###,###,###,##0.00", v)); }
QString Mais(double v) { return QString::fromStdString(core::FormatFloat("+ R$ ###,###,###,##0.00", v)); }
QString Menos(double v) { return QString::fromStdString(core::FormatFloat("- R$ ###,###,###,##0.00", v)); }
const QString kVermelho = QStringLiteral("#FFC43E3E");
const QString kVerde = QStringLiteral("#FF16834B");

// A signed net amount: "+ R$" in green when zero or more, "- R$" of its absolute value in red. A total
// row (`semSinal`) shows no sign: "R$" of the absolute value, red when negative.
void Liquido(QLabel* l, double v, bool semSinal = false) {
  // Rounded before the sign is tested: -0.004 becomes zero and shows as a green "+" amount instead
  // of a red zero.
  v = sale::Arredondar2(v);
  if (v < 0) {
    l->setText(semSinal ? Reais(-v) : Menos(-v));
    Colorir(l, kVermelho, true);
  } else {
    l->setText(semSinal ? Reais(v) : Mais(v));
    Colorir(l, kVerde, true);
  }
}

// Empties a list of rows, last to first, with its panel's painting held meanwhile.
void LimparLayoutVertScroll(sale::ContextoVenda& ctx, QBoxLayout* lista) {
  QWidget* painel = lista->parentWidget();
  // A panel whose painting was already held by someone else is left held; just the pause made here
  // is undone at the end.
  const bool pintava = painel && painel->updatesEnabled();
  if (pintava) painel->setUpdatesEnabled(false);
  try {
    // Going down from the last index keeps the remaining indexes valid while items are taken out.
    for (int i = lista->count() - 1; i >= 0; --i) {
      QLayoutItem* it = lista->takeAt(i);
      // takeAt hands the item over to the caller, and deleting a layout does not delete the
      // widgets in it. The widgets of a row that is a layout are therefore deleted one by one
      // before the row itself.
      if (it->layout())
        while (QLayoutItem* x = it->layout()->takeAt(0)) {
          delete x->widget();
          delete x;
        }
      delete it->widget();
      delete it;
    }
  } catch (const std::exception& e) {
    ctx.Registrar(e, "LimparLayoutVertScroll", kUnidadeFrmCaixaFuncoes);
  }
  if (pintava) painel->setUpdatesEnabled(true);
}

void Avisar(sale::ContextoVenda& ctx, const QString& texto, const char* tipo, int segundos) {
  ctx.Aviso(texto, tipo, segundos);
}

// Scrolls every scroll box around `w` until the whole of it is in view. A box's own ensureWidgetVisible
// keeps only a line edit's cursor in view, which left the field being typed into half under the edge.
void MostrarInteiro(QWidget* w, QWidget* ate) {
  // Climbs from the field to `ate`, or to the top of the window when that is null, so nested areas
  // are handled from the inside out: the forms' list first, then the panel around it. An area in
  // which `w` is not part of the scrolled content, such as the owner of a scroll bar, is passed
  // over.
  for (QWidget* p = w->parentWidget(); p && p != ate; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(w)) continue;
    // Asking for the centre with half the size plus 8 as margin covers the whole field: one 44
    // high needs 30 above and 30 below its centre.
    const QPoint centro = w->mapTo(area->widget(), QPoint(w->width() / 2, w->height() / 2));
    area->ensureVisible(centro.x(), centro.y(), w->width() / 2 + 8, w->height() / 2 + 8);
  }
}

QFrame* Grupo(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName(QStringLiteral("grupoCaixa"));
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Payment-form card of the blind closing
// ---------------------------------------------------------------------------------------------

TFrmCardFormaPgtoCaixaCego::TFrmCardFormaPgtoCaixaCego(const TFormaPagamentoCaixa& forma, bool par, QWidget* parent)
    : QFrame(parent), FIdpkFormaPgto(forma.Idpk), Descricao(forma.Descricao), FTotalFormaPgto(forma.Total) {
  setObjectName(QStringLiteral("cardFormaPgtoCego"));
  // The selector names the frame itself, so the stripe colour does not spread to the labels and
  // the field inside it.
  setStyleSheet(par ? QStringLiteral("#cardFormaPgtoCego{background:#F3F4F6;border-radius:6px;}")
                    : QStringLiteral("#cardFormaPgtoCego{background:#FFFFFF;border-radius:6px;}"));
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(8, 2, 8, 2);
  TxtFormaPgtoCaixaCego = NomeLinha(forma.Descricao, this);
  EdtFormaPgtoCaixaCego = new TEdtMoeda(this, forma.Descricao + QStringLiteral(" (R$)"));
  EdtFormaPgtoCaixaCego->setFixedWidth(kColInformado);
  // The computed amount and the difference share one container, so a single setVisible shows or
  // hides both. It takes the spacing of the outer row, which keeps its two columns in line with
  // the headings.
  LyValoresCalcFormaPgtoCego = new QWidget(this);
  auto* c = new QHBoxLayout(LyValoresCalcFormaPgtoCego);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(h->spacing());
  TxtValorFormaPgtoCego = Rotulo(FormatarMoeda(forma.Total), "valorCaixa", this);
  TxtValorFormaPgtoCego->setFixedWidth(kColCalculado);
  TxtValorFormaPgtoCego->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TxtDiferencaCego = Rotulo(QString(), "valorCaixa", this);
  TxtDiferencaCego->setFixedWidth(kColDiferenca);
  TxtDiferencaCego->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c->addWidget(TxtValorFormaPgtoCego);
  c->addWidget(TxtDiferencaCego);
  h->addWidget(TxtFormaPgtoCaixaCego, 1);
  h->addWidget(EdtFormaPgtoCaixaCego);
  h->addWidget(LyValoresCalcFormaPgtoCego);
  // The computed total is already in its label, but stays hidden until the operator's own amounts
  // were confirmed; showing it earlier would defeat a blind count.
  LyValoresCalcFormaPgtoCego->setVisible(false);
}

// Rounds the total to cents, compares it with the typed amount and shows text and colour of the
// result. The field is locked meanwhile, so the difference on screen belongs to the amount beside
// it.
void TFrmCardFormaPgtoCaixaCego::ExibirDadosCalculados() {
  FTotalFormaPgto = sale::Arredondar2(FTotalFormaPgto);
  const TComparacaoCego c = CompararCego(EdtFormaPgtoCaixaCego->Valor(), FTotalFormaPgto);
  TxtDiferencaCego->setText(c.Texto);
  Colorir(TxtDiferencaCego, c.Cor, true);
  EdtFormaPgtoCaixaCego->setEnabled(false);
  LyValoresCalcFormaPgtoCego->setVisible(true);
}

// Back to typing: the amount entered stays in the field, and the next ExibirDadosCalculados works
// out the difference again.
void TFrmCardFormaPgtoCaixaCego::EsconderDadosCalculados() {
  EdtFormaPgtoCaixaCego->setEnabled(true);
  LyValoresCalcFormaPgtoCego->setVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Building the overlay
// ---------------------------------------------------------------------------------------------

TFrmCaixaFuncoes::TFrmCaixaFuncoes(QWidget* camada, sale::ContextoVenda& ctx, sale::TCaixa& caixa,
                                   TServicosCaixa servicos)
    : QWidget(camada), ctx_(ctx), funcoes_(ctx, caixa, std::move(servicos)), cego_(ctx, caixa) {
  setObjectName(QStringLiteral("frmCaixaFuncoes"));
  setStyleSheet(EstiloCaixa());
  CriarPainelGeral();
  CriarPainelFechamento();
  // Stays hidden until FuncoesCaixa has prepared a function and placed the overlay over its
  // parent.
  hide();
  // A field that takes the keyboard by a tap, a click or a key comes whole into view: one left half
  // under the panel's edge was typed into blind.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* agora) {
    // The signal covers the whole application, so fields outside this overlay, or inside it while
    // it is hidden, are ignored.
    if (agora && isVisible() && isAncestorOf(agora)) MostrarInteiro(agora, this);
  });
}

// An overlay destroyed while open must still give the automatic synchronisation back. After an
// ordinary close this is a further call, so Liberar has to bear being repeated.
TFrmCaixaFuncoes::~TFrmCaixaFuncoes() { funcoes_.Liberar(); }

void TFrmCaixaFuncoes::CriarPainelGeral() {
  rcFundoMargem = new QFrame(this);
  rcFundoMargem->setObjectName(QStringLiteral("rcFundoMargemCaixa"));
  auto* v = new QVBoxLayout(rcFundoMargem);
  v->setContentsMargins(20, 0, 20, 0);
  v->setSpacing(0);

  cabecalho_ = new QWidget(rcFundoMargem);
  cabecalho_->setFixedHeight(kCabecalho);
  auto* h = new QHBoxLayout(cabecalho_);
  h->setContentsMargins(0, 0, 0, 0);
  txtTitulo = Rotulo(QString(), "tituloCaixa", cabecalho_);
  btnEditarFechamentoCego = Botao(QStringLiteral("Editar"), "btnBrancoCaixa", cabecalho_);
  btnCancelar = Botao(QStringLiteral("Voltar"), "btnBrancoCaixa", cabecalho_);
  h->addWidget(txtTitulo, 1);
  h->addWidget(btnEditarFechamentoCego);
  h->addWidget(btnCancelar);
  // The header's buttons stay out of the Tab walk, which loops over the fields and the confirm: Esc
  // goes back, and "Editar" is pressed once the comparison is read.
  for (QPushButton* b : {btnEditarFechamentoCego, btnCancelar}) b->setFocusPolicy(Qt::NoFocus);
  v->addWidget(cabecalho_);

  vsScrollFundo = new QScrollArea(rcFundoMargem);
  vsScrollFundo->setWidgetResizable(true);
  vsScrollFundo->setFrameShape(QFrame::NoFrame);
  vsScrollFundo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll areas follow the focus; they never take it themselves (Tab would stop on them).
  vsScrollFundo->setFocusPolicy(Qt::NoFocus);
  auto* conteudo = new QWidget;
  conteudo->setObjectName(QStringLiteral("conteudoCaixaFuncoes"));
  conteudo->setStyleSheet(QStringLiteral("#conteudoCaixaFuncoes{background:#FFFFFF;}"));
  corpo_ = new QVBoxLayout(conteudo);
  corpo_->setContentsMargins(0, 0, 6, 0);
  corpo_->setSpacing(10);
  // The four sections share one column and EsconderSecoes hides them all before one is shown, so
  // the column's size hint, which AjustarAltura reads, is that of the section in use.
  // CriarImpressao must run before the footer is built, because the footer code uses its two
  // report buttons.
  corpo_->addWidget(lyAbrirCaixa = CriarAbertura());
  corpo_->addWidget(lyFechamentoCego = CriarFechamentoCego());
  corpo_->addWidget(lyLancamento = CriarLancamento());
  corpo_->addWidget(rcImpressaoCaixa = CriarImpressao());
  corpo_->addStretch(1);
  vsScrollFundo->setWidget(conteudo);
  v->addWidget(vsScrollFundo, 1);

  rodape_ = new QWidget(rcFundoMargem);
  rodape_->setFixedHeight(kRodape);
  auto* r = new QHBoxLayout(rodape_);
  r->setContentsMargins(0, 0, 0, 0);
  // The footer holds two alternatives: this pair for printouts and btnConfirmar for the forms.
  // EsconderSecoes and ExibirImpressao switch between them.
  lyBotoesImpressao = new QWidget(rodape_);
  auto* bi = new QHBoxLayout(lyBotoesImpressao);
  bi->setContentsMargins(0, 0, 0, 0);
  btnSalvarPdf = Botao(QStringLiteral("Salvar em PDF"), "btnBrancoCaixa", lyBotoesImpressao);
  btnImprimir = Botao(QStringLiteral("Imprimir selecionado"), "btnConfirmarCaixa", lyBotoesImpressao);
  bi->addWidget(btnSalvarPdf);
  bi->addWidget(btnImprimir);
  btnConfirmar = Botao(QStringLiteral("Confirmar"), "btnConfirmarCaixa", rodape_);
  // The printouts' choices are reached by Tab too (a tap still leaves the keyboard where it was): at a
  // counter without a pointer Enter on them saves, prints or switches the report.
  for (QPushButton* b : {btnResumido, btnCompleto, btnSalvarPdf, btnImprimir}) b->setFocusPolicy(Qt::TabFocus);
  r->addStretch(1);
  r->addWidget(lyBotoesImpressao);
  r->addWidget(btnConfirmar);
  v->addWidget(rodape_);

  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarTap(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarTap(); });
  connect(btnEditarFechamentoCego, &QPushButton::clicked, this, [this] { btnEditarFechamentoCegoTap(); });
  connect(btnImprimir, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnImprimir, 100, [this] { return !documentos.empty(); })) ImprimirWindows();
  });
  connect(btnSalvarPdf, &QPushButton::clicked, this, [this] { btnSalvarPdfClick(); });
}

// Builds the opening form. Date, proposed balance and the lock are filled in by
// PrepararAberturaCaixa each time the form is opened.
QWidget* TFrmCaixaFuncoes::CriarAbertura() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(Rotulo(QStringLiteral("Dados do Caixa"), "secaoCaixa", w));
  auto* g = new QGridLayout;
  g->addWidget(Rotulo(QStringLiteral("Data de abertura"), "rotuloCaixa", w), 0, 0);
  dtAbertura = new QDateTimeEdit(w);
  dtAbertura->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
  dtAbertura->setButtonSymbols(QAbstractSpinBox::NoButtons);
  dtAbertura->setMinimumHeight(44);
  dtAbertura->setObjectName(QStringLiteral("edtTextoCaixa"));
  g->addWidget(dtAbertura, 1, 0);
  g->addWidget(Rotulo(QStringLiteral("Saldo Inicial"), "rotuloCaixa", w), 0, 1);
  auto* linha = new QHBoxLayout;
  edtSaldoInicial = new TEdtMoeda(w, QStringLiteral("Saldo Inicial (R$)"));
  // The one amount field given this permission here: a register can start from a negative balance.
  edtSaldoInicial->PermitirNegativo = true;
  edtSaldoInicial->setProperty("destaque", true);
  svgAlterarSaldoInicial = BotaoIcone(QStringLiteral("venda-editar"), QColor(0x00, 0xAC, 0xFA),
                                      QStringLiteral("Clique para alterar o saldo inicial do caixa."), 44, w);
  linha->addWidget(edtSaldoInicial, 1);
  linha->addWidget(svgAlterarSaldoInicial);
  g->addLayout(linha, 1, 1);
  v->addLayout(g);
  txtSaldoAnteriorDesc = Rotulo(QString(), "subtituloCaixa", w);
  txtSaldoAnteriorDesc->setWordWrap(true);
  v->addWidget(txtSaldoAnteriorDesc);
  // Enter moves to the confirm button instead of opening the register at once; a second Enter then
  // reaches event(), which clicks the focused button. A NoFocus policy bars Tab and clicks, not a
  // direct setFocus.
  edtSaldoInicial->AoEnter = [this] { btnConfirmar->setFocus(); };
  connect(svgAlterarSaldoInicial, &QPushButton::clicked, this, [this] {
    // The field is unlocked in the callback, after the password was accepted; a refusal leaves
    // field and pencil as they were. The unlocking lasts until PrepararAberturaCaixa sets the lock
    // anew at the next opening.
    sale::SolicitarSenhaSupervisor(
        ctx_,
        [this](bool ok) {
          if (!ok) return;
          edtSaldoInicial->setEnabled(true);
          svgAlterarSaldoInicial->hide();
          Focar(edtSaldoInicial);
        },
        QStringLiteral("EDITAR VALOR DA ABERTURA DO CAIXA"), this);
  });
  return w;
}

QWidget* TFrmCaixaFuncoes::CriarLancamento() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(Rotulo(QStringLiteral("Tipo de lançamento"), "secaoCaixa", w));
  auto* opcoes = new QHBoxLayout;
  // Makes one of three checkable buttons that act as a single choice. The type is bound into the
  // click handler, while ConfirmarLancamento later reads the choice back from the checked state.
  const auto opcao = [&](const QString& t, TTipoLancamentoCaixa tipo) {
    auto* b = Botao(t, "btnOpcaoCaixa", w);
    b->setCheckable(true);
    b->setProperty("tagString", QStringLiteral("N"));
    // In the Tab order, chosen by Space or Enter (a tap leaves the keyboard in the value).
    b->setFocusPolicy(Qt::TabFocus);
    opcoes->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, b, tipo] {
      // The double-tap guard; an option chosen by keys keeps the keyboard.
      if (!kv::shell::ComponentClick(b, 100)) return;
      // The click has already toggled this button by itself. Setting all three again leaves
      // exactly one checked, also when the tapped one was chosen before.
      SelecionarTipoLancamento(tipo);
    });
    return b;
  };
  lyCkSangria = opcao(QStringLiteral("Sangria"), TTipoLancamentoCaixa::tcSangria);
  lyCkSuprimento = opcao(QStringLiteral("Suprimento"), TTipoLancamentoCaixa::tcSuprimento);
  // Not offered for a new entry: FuncoesCaixa hides it, and CarregarDadosLancamento shows it for
  // an existing entry, whose type may be an opening.
  lyCkAbertura = opcao(QStringLiteral("Abertura de caixa"), TTipoLancamentoCaixa::tcAbertura);
  v->addLayout(opcoes);
  auto* g = new QGridLayout;
  g->addWidget(Rotulo(QStringLiteral("Caixa"), "rotuloCaixa", w), 0, 0);
  txtCaixaLancamento = Rotulo(QString(), "valorCaixa", w);
  txtCaixaLancamento->setMinimumHeight(44);
  g->addWidget(txtCaixaLancamento, 1, 0);
  g->addWidget(Rotulo(QStringLiteral("Valor *"), "rotuloCaixa", w), 0, 1);
  edtValorLancamento = new TEdtMoeda(w, QStringLiteral("Valor (R$)"));
  g->addWidget(edtValorLancamento, 1, 1);
  v->addLayout(g);
  v->addWidget(Rotulo(QStringLiteral("Observação"), "rotuloCaixa", w));
  edtObservacao = new QLineEdit(w);
  edtObservacao->setObjectName(QStringLiteral("edtTextoCaixa"));
  edtObservacao->setMaxLength(2000);
  v->addWidget(edtObservacao);
  edtValorLancamento->AoEnter = [this] { Focar(edtObservacao); };
  // The Enter that confirms goes on to the window after this field: the confirm runs once the key is
  // done, so a question it asks is not answered by that same key.
  connect(edtObservacao, &QLineEdit::returnPressed, this,
          [this] { QTimer::singleShot(0, this, [this] { btnConfirmarTap(); }); });
  return w;
}

// Builds the blind closing's section: fixed rows for the initial balance, top-ups, withdrawals and
// final balance, with the scrolled list of payment forms between the first and the second. The
// cards of that list depend on the register and are made in DadosFechamentoCaixaCego.
QWidget* TFrmCaixaFuncoes::CriarFechamentoCego() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* info = Grupo(w);
  info->setObjectName(QStringLiteral("lyCaixaInfo"));
  auto* hi = new QHBoxLayout(info);
  hi->addWidget(Rotulo(QStringLiteral("Caixa"), "rotuloCaixa", info));
  txtNumeroCaixa = Rotulo(QString(), "valorCaixa", info);
  hi->addWidget(txtNumeroCaixa, 1);
  hi->addWidget(Rotulo(QStringLiteral("Data"), "rotuloCaixa", info));
  txtDataCaixaFechamento = Rotulo(QString(), "valorCaixa", info);
  hi->addWidget(txtDataCaixaFechamento, 1);
  v->addWidget(info);
  rcMensagemFechamentoCego = Rotulo(
      QStringLiteral("Para efetuar o fechamento às cegas, informe os valores recebidos nos devidos campos e confirme "
                     "para verificar!"),
      "avisoCego", w);
  rcMensagemFechamentoCego->setWordWrap(true);
  // ConfirmarFechamentoCego subtracts this height through minimumHeight(), which a fixed height
  // sets as well.
  rcMensagemFechamentoCego->setFixedHeight(40);
  v->addWidget(rcMensagemFechamentoCego);
  v->addWidget(Rotulo(QStringLiteral("Resumo do movimento"), "secaoCaixa", w));
  lyCamposValoresCego = new QWidget(w);
  auto* hc = new QHBoxLayout(lyCamposValoresCego);
  hc->setContentsMargins(8, 0, 8, 0);
  // The stretch stands for the name column of the rows below. With the same side margins of 8 and
  // the same fixed widths, each heading ends above its values.
  hc->addStretch(1);
  for (const auto& [t, largura] : {std::pair<const char*, int>{"Valor informado", kColInformado},
                                   {"Valor calculado", kColCalculado}, {"Diferença", kColDiferenca}}) {
    auto* l = Rotulo(QString::fromUtf8(t), "rotuloCaixa", lyCamposValoresCego);
    l->setFixedWidth(largura);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hc->addWidget(l);
  }
  v->addWidget(lyCamposValoresCego);
  // Builds one row and stores its field and its two labels in the members passed by reference. The
  // labels start empty: the computed one is filled when the register is loaded, the difference
  // when the amounts are compared.
  const auto linha = [&](const QString& nome, TEdtMoeda*& edt, QLabel*& calc, QLabel*& dif) {
    auto* f = new QWidget(w);
    auto* h = new QHBoxLayout(f);
    h->setContentsMargins(8, 0, 8, 0);
    h->addWidget(NomeLinha(nome, f), 1);
    edt = new TEdtMoeda(f, nome + QStringLiteral(" (R$)"));
    edt->setFixedWidth(kColInformado);
    calc = Rotulo(QString(), "valorCaixa", f);
    calc->setFixedWidth(kColCalculado);
    calc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dif = Rotulo(QString(), "valorCaixa", f);
    dif->setFixedWidth(kColDiferenca);
    dif->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(edt);
    h->addWidget(calc);
    h->addWidget(dif);
    v->addWidget(f);
    return f;
  };
  linha(QStringLiteral("Saldo Inicial"), edtSaldoInicialCego, txtSaldoInicialCego, txtDiferencaSaldoInicialCego);
  rcFormasPgtoCego = new QScrollArea(w);
  rcFormasPgtoCego->setWidgetResizable(true);
  rcFormasPgtoCego->setFrameShape(QFrame::NoFrame);
  rcFormasPgtoCego->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rcFormasPgtoCego->setFocusPolicy(Qt::NoFocus);
  // 53 is a card's minimum height of 48 plus the list's spacing of 5.
  rcFormasPgtoCego->verticalScrollBar()->setSingleStep(53);  // a form's row at a time
  v->addWidget(rcFormasPgtoCego);
  for (const int tecla : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) {
    auto* atalho = new QShortcut(QKeySequence(tecla), this);
    atalho->setContext(Qt::WidgetWithChildrenShortcut);
    // Created disabled, because while amounts are typed these keys belong to the fields.
    // ConferirFechamentoCego enables them with the comparison, when the fields are locked and the
    // keyboard has nothing else to move.
    atalho->setEnabled(false);
    connect(atalho, &QShortcut::activated, this, [this, tecla] { RolarResultadoCego(tecla); });
    atalhosRolagemCego_.push_back(atalho);
  }
  linha(QStringLiteral("Suprimentos"), edtSuprimentoCego, txtSuprimentoCego, txtDiferencaSuprimentoCego);
  linha(QStringLiteral("Sangrias"), edtSangriaCego, txtSangriaCego, txtDiferencaSangriaCego);
  linha(QStringLiteral("Saldo Final"), edtSaldoFinalCego, txtSaldoAtualCego, txtDiferencaSaldoAtualCego);
  // The list of cards is looked at when Enter is pressed, not now: it is still empty here and is
  // rebuilt for each register. Without any payment form Enter goes straight on to the top-ups.
  edtSaldoInicialCego->AoEnter = core::ComTag("EdtSaldoInicialCegoKeyDown", kUnidadeFrmCaixaFuncoes, [this] {
    Focar(CardsFormaPgto.empty() ? static_cast<QWidget*>(edtSuprimentoCego) : CardsFormaPgto.front()->EdtFormaPgtoCaixaCego);
  });
  edtSuprimentoCego->AoEnter = [this] { Focar(edtSangriaCego); };
  edtSangriaCego->AoEnter = [this] { Focar(edtSaldoFinalCego); };
  // Enter on the last amount does nothing: a slip of the key must not close the register. Tab goes on
  // to "Confirmar", and Enter there confirms.
  edtSaldoFinalCego->AoEnter = [] {};
  v->addStretch(1);
  return w;
}

// Builds the preview area. It is filled later by MontarDocumento or MontarDocumentoLancamento,
// which put pages or a notice into lyFrame and hide the loading text.
QWidget* TFrmCaixaFuncoes::CriarImpressao() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  lyMenu = new QWidget(w);
  auto* m = new QHBoxLayout(lyMenu);
  m->setContentsMargins(0, 0, 0, 0);
  btnResumido = Botao(QStringLiteral("RESUMIDO"), "btnAbaCaixa", lyMenu);
  btnCompleto = Botao(QStringLiteral("COMPLETO"), "btnAbaCaixa", lyMenu);
  btnResumido->setCheckable(true);
  btnCompleto->setCheckable(true);
  m->addWidget(btnResumido);
  m->addWidget(btnCompleto);
  v->addWidget(lyMenu);
  txtCarregando = Rotulo(QStringLiteral("Carregando documento..."), "subtituloCaixa", w);
  v->addWidget(txtCarregando);
  vertScrollImpressao = new QScrollArea(w);
  vertScrollImpressao->setWidgetResizable(true);
  vertScrollImpressao->setFrameShape(QFrame::NoFrame);
  vertScrollImpressao->setMinimumHeight(360);
  lyFrame = new QWidget;
  lyFrame->setObjectName(QStringLiteral("lyFrame"));
  lyFrame->setStyleSheet(QStringLiteral("#lyFrame{background:#F3F4F6;}"));
  auto* lf = new QVBoxLayout(lyFrame);
  // lyFrame is exactly the shown page's height: margins here would push its last lines out of reach.
  lf->setContentsMargins(0, 0, 0, 0);
  lf->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  vertScrollImpressao->setWidget(lyFrame);
  v->addWidget(vertScrollImpressao, 1);
  connect(btnResumido, &QPushButton::clicked, this, [this] { ExibirDocumentos(0); });
  connect(btnCompleto, &QPushButton::clicked, this, [this] {
    if (documentos.size() > 1) ExibirDocumentos(1);
    // The click toggled the button before this handler ran. Taking the check from docIndex puts it
    // back when there is no second document to show.
    btnCompleto->setChecked(docIndex == 1);
  });
  return w;
}

// Builds the ordinary closing in a panel of its own, beside the general one; just one of the two
// is visible at a time. Labels are created empty here and CarregarDadosFechamentoCaixa fills them
// on each opening.
void TFrmCaixaFuncoes::CriarPainelFechamento() {
  rcFundoFechamento = new QFrame(this);
  rcFundoFechamento->setObjectName(QStringLiteral("rcFundoFechamento"));
  auto* fora = new QVBoxLayout(rcFundoFechamento);
  fora->setContentsMargins(20, 10, 20, 12);
  auto* cab = new QHBoxLayout;
  cab->addWidget(Rotulo(QStringLiteral("Fechamento de caixa"), "tituloCaixa", rcFundoFechamento), 1);
  btnCancelarFechamento = Botao(QStringLiteral("Cancelar"), "btnBrancoCaixa", rcFundoFechamento);
  btnCancelarFechamento->setFocusPolicy(Qt::NoFocus);  // Esc cancels; Tab walks the closing's own controls
  cab->addWidget(btnCancelarFechamento);
  fora->addLayout(cab);

  scrollFechamento_ = new QScrollArea(rcFundoFechamento);
  scrollFechamento_->setWidgetResizable(true);
  scrollFechamento_->setFrameShape(QFrame::NoFrame);
  scrollFechamento_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* c = new QWidget;
  c->setObjectName(QStringLiteral("conteudoFechamento"));
  c->setStyleSheet(QStringLiteral("#conteudoFechamento{background:#FFFFFF;}"));
  auto* v = new QVBoxLayout(c);
  v->setContentsMargins(0, 0, 8, 0);
  v->setSpacing(10);
  auto* info = Rotulo(QStringLiteral("Confira a composição do saldo e os movimentos informativos antes de finalizar."),
                      "subtituloCaixa", c);
  info->setWordWrap(true);
  v->addWidget(info);
  auto* cx = Grupo(c);
  cx->setObjectName(QStringLiteral("lyCaixaInfo"));
  auto* hcx = new QHBoxLayout(cx);
  txtFecNumeroCaixa = Rotulo(QString(), "valorCaixa", cx);
  txtFecDataCaixa = Rotulo(QString(), "valorCaixa", cx);
  txtFecOperadorCaixa = Rotulo(QString(), "valorCaixa", cx);
  hcx->addWidget(txtFecNumeroCaixa, 1);
  hcx->addWidget(txtFecDataCaixa, 1);
  hcx->addWidget(txtFecOperadorCaixa, 2);
  v->addWidget(cx);

  auto* totais = new QHBoxLayout;
  // Adds one total card to the row and returns its value label, the part that changes afterwards.
  const auto cartao = [&](const QString& t, const QString& nota, const QString& cor) {
    auto* f = new QFrame(c);
    f->setObjectName(QStringLiteral("cartaoTotal"));
    auto* fv = new QVBoxLayout(f);
    fv->setContentsMargins(10, 8, 10, 8);
    fv->setSpacing(2);
    fv->addWidget(Rotulo(t, "tituloTotal", f));
    auto* n = Rotulo(nota, "notaTotal", f);
    n->setWordWrap(true);
    fv->addWidget(n);
    auto* valor = Rotulo(QString(), "valorTotal", f);
    valor->setStyleSheet(QStringLiteral("color:%1;").arg(cor));
    fv->addWidget(valor);
    totais->addWidget(f, 1);
    return valor;
  };
  txtTotalizadorSaldoInicialCaixaValor =
      cartao(QStringLiteral("Saldo inicial"), QStringLiteral("Dinheiro disponível na abertura"), QStringLiteral("#1F2937"));
  txtTotalizadorEntradaCaixaValor =
      cartao(QStringLiteral("Entradas no caixa"), QStringLiteral("Somente valores que alteram o saldo"), QStringLiteral("#16834B"));
  txtTotalizadorSaidaCaixaValor = cartao(QStringLiteral("Saidas do caixa"),
                                         QStringLiteral("Sangrias, devoluções e estornos em dinheiro"), QStringLiteral("#C43E3E"));
  txtTotalizadorSaldoEsperadoValor =
      cartao(QStringLiteral("Saldo esperado"), QStringLiteral("Saldo inicial + entradas - saídas"), QStringLiteral("#0369A1"));
  v->addLayout(totais);

  // The detail block takes the height of the tab shown (SelecionarAbaFechamento).
  rcFecDetalhamentoFinanceiro = new QWidget(c);
  rcFecDetalhamentoFinanceiro->setObjectName(QStringLiteral("rcFecDetalhamentoFinanceiro"));
  auto* det = new QVBoxLayout(rcFecDetalhamentoFinanceiro);
  det->setContentsMargins(0, 0, 0, 0);
  det->setSpacing(10);
  det->addWidget(Rotulo(QStringLiteral("Detalhamento financeiro"), "secaoCaixa", rcFecDetalhamentoFinanceiro));
  det->addWidget(Rotulo(QStringLiteral("Os movimentos estão separados conforme sua influência no saldo."), "subtituloCaixa",
                        rcFecDetalhamentoFinanceiro));
  auto* abas = new QHBoxLayout;
  // The index has to agree with the order in which the pages are added to tcFecDetalhes below and
  // with the heights in SelecionarAbaFechamento.
  const auto aba = [&](const QString& t, int i) {
    auto* b = Botao(t, "btnAbaCaixa", rcFecDetalhamentoFinanceiro);
    b->setCheckable(true);
    connect(b, &QPushButton::clicked, this, [this, i] { SelecionarAbaFechamento(i); });
    abas->addWidget(b);
    return b;
  };
  rcFecMenuComposicaoSaldo = aba(QStringLiteral("Composição do saldo"), 0);
  rcFecMenuSemImpactoSaldo = aba(QStringLiteral("Sem impacto no saldo"), 1);
  rcFecMenuBonificacao = aba(QStringLiteral("Bonificações"), 2);
  det->addLayout(abas);
  tcFecDetalhes = new QStackedWidget(rcFecDetalhamentoFinanceiro);
  // Composition.
  auto* comp = Grupo(tcFecDetalhes);
  // Left without rows: CarregarDadosFechamentoCaixa clears and refills the grid, headings
  // included, each time.
  gridComposicao = new QGridLayout(comp);
  gridComposicao->setVerticalSpacing(6);
  tcFecDetalhes->addWidget(comp);
  // Without effect on the balance.
  auto* sem = Grupo(tcFecDetalhes);
  auto* sv = new QVBoxLayout(sem);
  auto* cabSem = new QHBoxLayout;
  for (const char* t : {"Forma de pagamento", "Vendas", "Recebimentos", "Estornos venda/receb.", "Líquido"}) {
    auto* l = Rotulo(QString::fromUtf8(t), "rotuloCaixa", sem);
    // The first letter picks out "Forma de pagamento", the one heading with F: it is left-aligned
    // and gets twice the stretch. The rows made in linhaSem use the same 2-1-1-1-1 split, which
    // keeps the columns in line.
    if (t[0] != 'F') l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cabSem->addWidget(l, t[0] == 'F' ? 2 : 1);
  }
  sv->addLayout(cabSem);
  // The rows' box: 45 a row (40 and the space under it) and 45 for the totals row.
  lyFormasPgtoSemImpacto = new QWidget(sem);
  vsFormasPgtoSemImpactoSaldo = new QVBoxLayout(lyFormasPgtoSemImpacto);
  vsFormasPgtoSemImpactoSaldo->setContentsMargins(0, 0, 0, 0);
  vsFormasPgtoSemImpactoSaldo->setSpacing(5);
  vsFormasPgtoSemImpactoSaldo->setAlignment(Qt::AlignTop);
  sv->addWidget(lyFormasPgtoSemImpacto);
  auto* notaSem = Rotulo(QStringLiteral("Valores apenas informativos. O líquido é vendas + recebimentos - estornos de "
                                        "vendas/receb. e não altera o saldo físico do caixa."),
                         "notaTotal", sem);
  notaSem->setWordWrap(true);
  sv->addWidget(notaSem);
  sv->addStretch(1);
  tcFecDetalhes->addWidget(sem);
  // Bonuses.
  auto* bon = Grupo(tcFecDetalhes);
  auto* bg = new QGridLayout(bon);
  const auto linhaBon = [&](int r, const QString& t) {
    bg->addWidget(Rotulo(t, "valorCaixa", bon), r, 0);
    auto* l = Rotulo(QString(), "valorCaixa", bon);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bg->addWidget(l, r, 1);
    return l;
  };
  txtFecTotalBonificacoes = linhaBon(0, QStringLiteral("Bonificações realizadas"));
  txtFecTotalEstornosBonificacoes = linhaBon(1, QStringLiteral("Estornos de bonificação"));
  txtFecTotalBonificacoesLiquidas = linhaBon(2, QStringLiteral("Bonificações líquidas"));
  auto* notaBon = Rotulo(QStringLiteral("Bonificações não possuem forma de pagamento e não alteram o saldo do caixa. "
                                        "Este bloco serve para conferência e auditoria."),
                         "notaTotal", bon);
  notaBon->setWordWrap(true);
  bg->addWidget(notaBon, 3, 0, 1, 2);
  bg->setRowStretch(4, 1);
  tcFecDetalhes->addWidget(bon);
  det->addWidget(tcFecDetalhes, 1);
  v->addWidget(rcFecDetalhamentoFinanceiro);

  // The final block sits under the scrolled details, always in view: the withdrawal is never left
  // below the panel's visible part while "Confirmar fechamento" can be pressed.
  auto* fim = Grupo(rcFundoFechamento);
  auto* fg = new QGridLayout(fim);
  fg->setVerticalSpacing(2);
  fg->addWidget(Rotulo(QStringLiteral("Finalização"), "secaoCaixa", fim), 0, 0, 1, 2);
  fg->addWidget(Rotulo(QStringLiteral("Defina a retirada e confirme o fechamento."), "subtituloCaixa", fim), 1, 0, 1, 2);
  const auto linhaFim = [&](int r, const QString& t) {
    fg->addWidget(Rotulo(t, "valorCaixa", fim), r, 0);
    auto* l = Rotulo(QString(), "valorCaixa", fim);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fg->addWidget(l, r, 1);
    return l;
  };
  txtFecSaldoEsperado = linhaFim(2, QStringLiteral("Saldo esperado"));
  txtFecRetiradaFechamento = linhaFim(3, QStringLiteral("Retirada no fechamento"));
  txtFecSaldoAposFechamento = linhaFim(4, QStringLiteral("Saldo após fechamento"));
  fg->addWidget(Rotulo(QStringLiteral("Efetuar retirada do caixa (sangria)"), "rotuloCaixa", fim), 5, 0, 1, 2);
  edtFecRetirada = new TEdtMoeda(fim, QStringLiteral("Retirada no fechamento (R$)"));
  fg->addWidget(edtFecRetirada, 6, 0, 1, 2);
  fg->addWidget(Rotulo(QStringLiteral("Essa retirada gera uma movimentação e reduz o saldo remanescente."), "notaTotal", fim),
                7, 0, 1, 2);
  v->addStretch(1);
  scrollFechamento_->setWidget(c);
  fora->addWidget(scrollFechamento_, 1);
  fora->addWidget(fim);

  auto* rod = new QHBoxLayout;
  rod->addStretch(1);
  btnConfirmarFechamento = Botao(QStringLiteral("Confirmar fechamento"), "btnConfirmarCaixa", rcFundoFechamento);
  rod->addWidget(btnConfirmarFechamento);
  fora->addLayout(rod);

  connect(btnCancelarFechamento, &QPushButton::clicked, this, [this] { btnCancelarTap(); });
  connect(btnConfirmarFechamento, &QPushButton::clicked, this, [this] { btnConfirmarFechamentoTap(); });
  // Each change of the text, typed or set by code, recalculates the balance left after the
  // withdrawal.
  connect(edtFecRetirada, &QLineEdit::textChanged, this, [this] { edtFecRetiradaChangeTracking(); });
  // Enter leads to the confirm button rather than closing the register straight from the amount.
  edtFecRetirada->AoEnter = [this] { btnConfirmarFechamento->setFocus(); };
  rcFundoFechamento->hide();
}

// ---------------------------------------------------------------------------------------------
// Shell: modes, size, keys, closing
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at 0xA0, 160 of 255 or about 63 percent, dims the screen behind and leaves it
  // recognisable.
  kv::shell::PreencherTranslucido(p, rect(), QColor(0, 0, 0, 0xA0));
}

void TFrmCaixaFuncoes::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  AjustarAltura();
}

bool TFrmCaixaFuncoes::event(QEvent* e) {
  // Esc arrives twice. Accepting the ShortcutOverride keeps it from firing a shortcut elsewhere,
  // such as a screen's own back key, so that it comes again as a KeyPress, and the cancel runs on
  // that second event alone. While the supervisor password or a question is open, the key is left
  // to them.
  if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Escape && !sale::SenhaSupervisorAberta() && !shell::ExisteMensagemPerguntaAberta()) {
      if (e->type() == QEvent::KeyPress) btnCancelarTap();
      e->accept();
      return true;
    }
    // Enter that no field took (the blind closing compared, the printouts) presses the footer's
    // main button.
    if (e->type() == QEvent::KeyPress && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        !sale::SenhaSupervisorAberta() && !shell::ExisteMensagemPerguntaAberta()) {
      // A focused button of this overlay is clicked by Enter. Otherwise the confirm runs just when
      // nothing or the overlay itself has the focus; an Enter coming from an amount field does not
      // confirm.
      QWidget* foco = QApplication::focusWidget();
      auto* botao = qobject_cast<QAbstractButton*>(foco);
      if (botao && isAncestorOf(botao) && botao->isVisible() && botao->isEnabled()) {
        botao->click();
        e->accept();
        return true;
      }
      // isVisible is false as well when a parent is hidden, so during the ordinary closing and
      // over a printout Enter cannot reach btnConfirmar.
      if ((!foco || foco == this) && btnConfirmar->isVisible() && btnConfirmar->isEnabled()) {
        btnConfirmarTap();
        e->accept();
        return true;
      }
    }
  }
  return QWidget::event(e);
}

// Sizes both panels to the window. In 1024 by 768 with 300 of content the general panel is 550
// wide and 50 + 300 + 50 = 400 high, placed at 237, 184; content above 648 is capped at 748 in all
// and scrolls. The closing panel is 700 wide and keeps 20 free above and below. Hidden sections do
// not count, so this has to run after sections are shown or hidden.
void TFrmCaixaFuncoes::AjustarAltura() {
  const int largura = std::min(550, width() - 20);
  // Makes the content's layout settle first, so that the size hint read next belongs to the
  // sections now visible.
  if (corpo_ && corpo_->parentWidget()) corpo_->parentWidget()->adjustSize();
  const int conteudo = corpo_ ? corpo_->sizeHint().height() : 200;
  const int altura = std::min(kCabecalho + conteudo + kRodape, height() - 20);
  rcFundoMargem->setGeometry((width() - largura) / 2, (height() - altura) / 2, largura, altura);
  const int lf = std::min(700, width() - 20);
  rcFundoFechamento->setGeometry((width() - lf) / 2, 20, lf, height() - 40);
}

// Brings the overlay to a neutral state that each function then builds on: general panel shown,
// sections hidden, confirm visible and enabled, no scrolling by keys.
void TFrmCaixaFuncoes::EsconderSecoes() {
  AtivarRolagemResultadoCego(false);
  rcImpressaoCaixa->hide();
  rcFundoFechamento->hide();
  rcFundoMargem->show();
  lyAbrirCaixa->hide();
  lyFechamentoCego->hide();
  lyLancamento->hide();
  lyBotoesImpressao->hide();
  btnEditarFechamentoCego->hide();
  btnConfirmar->show();
  btnConfirmar->setEnabled(true);
  // Out of the Tab walk by default; DadosFechamentoCaixaCego puts it back in for the blind
  // closing.
  btnConfirmar->setFocusPolicy(Qt::NoFocus);
  // The captions are more than text: btnCancelarTap takes "Fechar" as the sign that something was
  // recorded, and the blind closing in btnConfirmarTap takes "Confirmar" as not yet compared. A
  // new caption has to be changed in those tests too.
  btnCancelar->setText(QStringLiteral("Voltar"));
  btnConfirmar->setText(QStringLiteral("Confirmar"));
}

void TFrmCaixaFuncoes::Focar(QWidget* w) {
  if (!w) return;
  // Waits 10 ms so that a field shown or enabled in the same step is ready to take the keyboard.
  // The field is the timer's context, so the call is dropped if it is deleted first. Selecting the
  // text lets typing replace the old value.
  QTimer::singleShot(10, w, [w] {
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    // A field below the fold comes whole into view.
    MostrarInteiro(w, nullptr);
  });
}

// Keeps Tab inside the overlay: it collects the visible, enabled Tab stops in focus-chain order
// and moves round them in a ring, so the screen behind is never reached.
bool TFrmCaixaFuncoes::focusNextPrevChild(bool next) {
  QList<QWidget*> campos;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (!campos.contains(w)) campos.push_back(w);
  }
  if (campos.isEmpty()) return false;
  const int atual = campos.indexOf(QApplication::focusWidget());
  const int n = static_cast<int>(campos.size());
  // With four fields, Tab on the last gives (3 + 1) % 4 = 0 and Shift+Tab on the first gives (0 +
  // 3) % 4 = 3. When the focus is on none of them, the walk starts at the first or the last.
  const int i = atual < 0 ? (next ? 0 : n - 1) : (atual + (next ? 1 : n - 1)) % n;
  // Focar comes 10 ms later to select the text and scroll; the immediate setFocus below makes a
  // quick second Tab count from the right field.
  Focar(campos[i]);
  campos[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Opens the overlay for one function. The steps build on each other: funcoes_ is prepared first
// because the loading methods read the register from it, then fields and sections are reset, the
// function's own section is filled, and at last the overlay is placed, shown and sized.
void TFrmCaixaFuncoes::FuncoesCaixa(const QString& ACaixaIdpk, TFuncaoCaixa AFuncao, const QString& AIdpkLancamento) {
  try {
    funcoes_.Preparar(ACaixaIdpk, AFuncao, AIdpkLancamento);
    aberto_ = true;
    fechando_ = false;
    // The same widgets serve every opening, so amounts of an earlier use are wiped, and fields
    // that a blind comparison or a locked balance had disabled are enabled again.
    for (TEdtMoeda* e : {edtFecRetirada, edtValorLancamento, edtSaldoInicial, edtSangriaCego, edtSuprimentoCego,
                         edtSaldoInicialCego, edtSaldoFinalCego}) {
      e->setText(QStringLiteral("0,00"));
      e->setEnabled(true);
    }
    edtObservacao->clear();
    EsconderSecoes();
    LimparDocumentos();
    switch (AFuncao) {
      case TFuncaoCaixa::fcAbertura:
        PrepararAberturaCaixa();
        txtTitulo->setText(QStringLiteral("Abertura de caixa"));
        lyAbrirCaixa->show();
        if (edtSaldoInicial->isEnabled()) Focar(edtSaldoInicial);
        break;
      case TFuncaoCaixa::fcFechamento:
        txtTitulo->setText(QStringLiteral("Fechamento de caixa"));
        edtFecRetirada->setText(QStringLiteral("0,00"));
        rcFundoMargem->hide();
        rcFundoFechamento->show();
        // Before the tab is selected: the height of a tab depends on the payment-form rows built
        // here.
        CarregarDadosFechamentoCaixa();
        SelecionarAbaFechamento(0);
        break;
      case TFuncaoCaixa::fcFechamentoCego:
        DadosFechamentoCaixaCego();
        break;
      case TFuncaoCaixa::fcLancamento:
      case TFuncaoCaixa::fcEdicaoLancamento:
        if (AFuncao == TFuncaoCaixa::fcEdicaoLancamento && AIdpkLancamento.trimmed().isEmpty()) break;
        // An earlier edit may have left these locked. A new entry starts as a withdrawal; for an
        // edit, CarregarDadosLancamento sets and locks the stored type.
        for (auto* b : {lyCkSangria, lyCkSuprimento, lyCkAbertura}) b->setEnabled(true);
        lyCkAbertura->hide();
        lyLancamento->show();
        if (AFuncao == TFuncaoCaixa::fcLancamento) SelecionarTipoLancamento(TTipoLancamentoCaixa::tcSangria);
        CarregarDadosLancamento();
        Focar(edtValorLancamento);
        break;
      case TFuncaoCaixa::fcImpressao:
        ExibirImpressao(true, QStringLiteral("Impressão"));
        // False does not rule out the blind layouts: MontarDocumento looks up whether the register
        // has a blind closing.
        IniciarMontagem(QStringLiteral("Carregando impressão de caixa para impressão..."), [this] { MontarDocumento(false); });
        break;
    }
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    // The overlay takes the keyboard first; a Focar asked for above fires 10 ms later and moves it
    // to the field.
    setFocus();
    AjustarAltura();
    // Asked after the form is on screen, because the answer arrives later and acts on an overlay
    // that is still open for an opening.
    if (AFuncao == TFuncaoCaixa::fcAbertura) ConsultarCaixaServidor();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FuncoesCaixa", kUnidadeFrmCaixaFuncoes);
    // An overlay that could not be shown gives the automatic synchronisation back at once.
    if (!isVisible()) FecharFrameFuncoesCaixa();
  }
}

void TFrmCaixaFuncoes::btnCancelarTap() {
  if (!aberto_ || fechando_) return;
  // "Fechar" stands on the button once something was recorded, "Voltar" until then, so the caption
  // decides whether the screen behind is to refresh.
  funcoes_.AtualizarExibicao = btnCancelar->text() == QLatin1String("Fechar");
  FecharDepois(50);
}

void TFrmCaixaFuncoes::FecharDepois(int ms) {
  // Set at once, not when the timer fires, so that a second tap or key during the delay is ignored
  // by the handlers that test it.
  fechando_ = true;
  QTimer::singleShot(ms, this, [this] { FecharFrameFuncoesCaixa(); });
}

// The single way out. aberto_ lets it pass once per opening, so a delayed close that comes after
// another one does nothing.
void TFrmCaixaFuncoes::FecharFrameFuncoesCaixa() {
  if (!aberto_) return;
  aberto_ = false;
  fechando_ = false;
  // Before the callback and outside the try, so the release happens even if hiding or the callback
  // fails.
  funcoes_.Liberar();
  try {
    hide();
    LimparDocumentos();
    // Removes a wait message that a server query still running may have left over the screen.
    if (auto* j = shell::TFrmBackGround::Instance()) j->FecharAguardando();
    if (FOnClose) {
      // Called through a copy, so the callback may assign a new FOnClose, for example by opening
      // the next function, without destroying the one being run.
      auto fechar = FOnClose;
      fechar();
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FecharFrameFuncoesCaixa", kUnidadeFrmCaixaFuncoes);
  }
}

// Confirms according to the function under way. The guard also covers calls that arrive late, such
// as the deferred one from the observation field, when the overlay is closing or already shows a
// printout.
void TFrmCaixaFuncoes::btnConfirmarTap() {
  if (!aberto_ || fechando_ || !btnConfirmar->isVisible()) return;
  try {
    switch (funcoes_.Funcao()) {
      case TFuncaoCaixa::fcAbertura:
        // A value the reader refuses keeps the panel open with the field to correct; only an
        // opening that ran (or that the domain refused) closes it.
        if (const auto recusa = TFuncoesCaixa::RecusaSaldoInicial(edtSaldoInicial->text())) {
          Avisar(ctx_, *recusa, "aviso", 5);
          if (edtSaldoInicial->isEnabled()) Focar(edtSaldoInicial);
          break;
        }
        // An opening that failed (the register still closed, the message shown) keeps the panel with
        // what was typed; one that ran, or that a register already open refused, closes it.
        if (!funcoes_.ConfirmarAbertura(dtAbertura->dateTime(), edtSaldoInicial->text()) &&
            !funcoes_.Caixa().ExisteCaixaAberto()) {
          if (edtSaldoInicial->isEnabled()) Focar(edtSaldoInicial);
          break;
        }
        FecharDepois(50);
        break;
      case TFuncaoCaixa::fcFechamento:
        btnCancelar->setText(QStringLiteral("Fechar"));
        ExibirImpressao(true, QStringLiteral("Impressão"));
        IniciarMontagem(QStringLiteral("Carregando impressão de caixa..."), [this] { MontarDocumento(false); });
        break;
      case TFuncaoCaixa::fcFechamentoCego:
        // The blind closing has two stages told apart by the caption: "Confirmar" records and
        // compares the amounts, and the next press, now "Finalizar e imprimir", builds the
        // printouts.
        if (btnConfirmar->text() == QLatin1String("Confirmar")) {
          ConfirmarFechamentoCego();
        } else {
          btnEditarFechamentoCego->hide();
          ExibirImpressao(true, QStringLiteral("Impressão"));
          IniciarMontagem(QStringLiteral("Carregando impressão de caixa para impressão..."), [this] { MontarDocumento(true); });
        }
        break;
      case TFuncaoCaixa::fcLancamento:
      case TFuncaoCaixa::fcEdicaoLancamento:
        ConfirmarLancamento();
        break;
      case TFuncaoCaixa::fcImpressao:
        break;
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnConfirmarTap", kUnidadeFrmCaixaFuncoes);
  }
}

// ---------------------------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::PrepararAberturaCaixa() {
  // Fills the opening form with the current time of the context and the proposed balance. When the
  // balance is locked the field is disabled and the pencil appears, so the two are opposite states
  // of one flag; the explanation line is hidden when there is no text for it.
  dtAbertura->setDateTime(ctx_.Agora());
  const TFuncoesCaixa::TAbertura a = funcoes_.PrepararAbertura();
  edtSaldoInicial->setText(a.SaldoProposto);
  txtSaldoAnteriorDesc->setText(a.DescricaoSaldoAnterior);
  txtSaldoAnteriorDesc->setVisible(!a.DescricaoSaldoAnterior.isEmpty());
  edtSaldoInicial->setEnabled(!a.SaldoBloqueado);
  svgAlterarSaldoInicial->setVisible(a.SaldoBloqueado);
}

void TFrmCaixaFuncoes::ConsultarCaixaServidor() {
  // Asks the server, without blocking the form, whether the operator already has an open register.
  // Without such a service the opening goes on with no question.
  const auto consultar = funcoes_.Servicos().ConsultarCaixaAbertoServidor;
  if (!consultar) return;
  auto* janela = shell::TFrmBackGround::Instance();
  if (janela) janela->ExibirAguardando(QStringLiteral("Consultando se existe caixa aberto para o operador..."));
  // Shared by the two steps below, so the result outlives this method and does not depend on the
  // overlay still existing.
  auto resultado = std::make_shared<TConsultaCaixaServidor>(TConsultaCaixaServidor::Nenhum);
  // Becomes null if the overlay is destroyed during the query; the final step tests it before
  // touching any member.
  QPointer<TFrmCaixaFuncoes> self(this);
  shell::Anonymous(
      [consultar, resultado] {
        // An exception counts as being offline, so the operator gets the notice and may still open
        // the register.
        try {
          *resultado = consultar(true);
        } catch (...) {
          *resultado = TConsultaCaixaServidor::Offline;
        }
      },
      [self, resultado] {
        // Comes before the guard, for the wait message has to go even when the overlay was closed
        // in the meantime.
        if (auto* j = shell::TFrmBackGround::Instance()) j->FecharAguardando();
        // An answer that finds the overlay closed, or open for another function, is dropped.
        if (!self || !self->aberto_ || self->funcoes_.Funcao() != TFuncaoCaixa::fcAbertura) return;
        if (*resultado == TConsultaCaixaServidor::Offline) {
          Avisar(self->ctx_,
                 QStringLiteral("Não foi possivel consultar se já existe algum caixa aberto para o operador ") +
                     self->ctx_.Sessao.UsuarioNome + QStringLiteral("\r\n") +
                     QString::fromStdString(kv::sync::TextoServidorIndisponivel("Dispositivo sem conexão de internet.")),
                 "aviso", 4);
        } else if (*resultado == TConsultaCaixaServidor::Encontrado) {
          Avisar(self->ctx_, QStringLiteral("Encontrado um caixa aberto para o operador!"), "sucesso", 4);
          // The register found is loaded as the current one, so there is nothing left to open: the
          // screen behind is told to refresh and the overlay closes without a delay.
          self->funcoes_.Caixa().PreencheCaixaAberto();
          self->funcoes_.AtualizarExibicao = true;
          self->FecharFrameFuncoesCaixa();
        } else if (*resultado == TConsultaCaixaServidor::AguardandoEnvio) {
          // The opening form stays: the closing kept here goes up with the next synchronisation.
          Avisar(self->ctx_,
                 QStringLiteral("O fechamento do último caixa ainda não foi aceito pelo servidor e aguarda envio. "
                                "Um novo caixa pode ser aberto."),
                 "aviso", 6);
        }
      });
}

// ---------------------------------------------------------------------------------------------
// Withdrawal and top-up
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::SelecionarTipoLancamento(TTipoLancamentoCaixa tipo) {
  // Sets all three buttons, so exactly one is checked afterwards, and mirrors that in the
  // tagString property as S or N.
  const std::pair<QPushButton*, TTipoLancamentoCaixa> opcoes[] = {{lyCkSangria, TTipoLancamentoCaixa::tcSangria},
                                                                    {lyCkSuprimento, TTipoLancamentoCaixa::tcSuprimento},
                                                                    {lyCkAbertura, TTipoLancamentoCaixa::tcAbertura}};
  for (const auto& [b, t] : opcoes) {
    b->setChecked(t == tipo);
    b->setProperty("tagString", t == tipo ? QStringLiteral("S") : QStringLiteral("N"));
  }
  const QString titulo = TFuncoesCaixa::TituloLancamento(tipo);
  // A type without a title of its own leaves the title that was there.
  if (!titulo.isEmpty()) txtTitulo->setText(titulo);
}

// Fills the entry form. For a new entry, or one that was not found, it stops after the register's
// number. For an edit it loads amount and note, locks the type buttons, since the type of a stored
// entry is not changed here, and shows the opening option in case the entry is one.
void TFrmCaixaFuncoes::CarregarDadosLancamento() {
  const TFuncoesCaixa::TLancamento l = funcoes_.CarregarLancamento();
  txtCaixaLancamento->setText(l.NumeroCaixa);
  if (!l.Editando || !l.Encontrado) return;
  edtValorLancamento->setText(l.Valor);
  edtObservacao->setText(l.Observacao);
  for (auto* b : {lyCkSangria, lyCkSuprimento, lyCkAbertura}) b->setEnabled(false);
  lyCkAbertura->show();
  SelecionarTipoLancamento(l.Tipo);
  // After SelecionarTipoLancamento, which writes the general title of the type; the title loaded
  // with the entry has to replace it.
  txtTitulo->setText(l.Titulo);
}

// A refused amount shows its reason and keeps the form with what was typed.
void TFrmCaixaFuncoes::ConfirmarLancamento() {
  if (const auto recusa = TFuncoesCaixa::RecusaValor(edtValorLancamento->text())) {
    Avisar(ctx_, *recusa, "aviso", 5);
    return;
  }
  // With neither withdrawal nor top-up checked the type is an opening, which the form offers when
  // an existing entry is edited.
  const TTipoLancamentoCaixa tipo = lyCkSangria->isChecked()      ? TTipoLancamentoCaixa::tcSangria
                                    : lyCkSuprimento->isChecked() ? TTipoLancamentoCaixa::tcSuprimento
                                                                  : TTipoLancamentoCaixa::tcAbertura;
  PostarLancamento(tipo);
}

void TFrmCaixaFuncoes::PostarLancamento(TTipoLancamentoCaixa tipo) {
  if (!aberto_) return;
  // Records the entry and gets its identifier. An empty one means there is no receipt to show, and
  // the overlay closes; otherwise the panel turns into the preview of that receipt.
  const QString id = funcoes_.ConfirmarLancamento(tipo, edtValorLancamento->text(), edtObservacao->text());
  if (id.isEmpty()) {
    FecharDepois(50);
    return;
  }
  // From here on closing the overlay makes the screen behind refresh, since btnCancelarTap reads
  // this caption.
  btnCancelar->setText(QStringLiteral("Fechar"));
  // False hides the choice between summary and complete report, for an entry has a single receipt.
  ExibirImpressao(false, QStringLiteral("Impressão"));
  IniciarMontagem(QStringLiteral("Carregando impressão do lancamento de caixa..."), [this, id] { MontarDocumentoLancamento(id); });
}

// ---------------------------------------------------------------------------------------------
// Ordinary closing
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::CarregarDadosFechamentoCaixa() {
  // Loads the totals once and fills the cards, the three tabs and the final block from them, so
  // all parts of the panel show the same reading of the register.
  const TFuncoesCaixa::TFechamento f = funcoes_.CarregarFechamento();
  const TTotaisCaixa& t = f.Totais;
  txtFecNumeroCaixa->setText(f.Numero);
  txtFecDataCaixa->setText(f.Data);
  txtFecOperadorCaixa->setText(f.Operador);
  txtTotalizadorSaldoInicialCaixaValor->setText(Reais(t.SaldoInicial));
  txtTotalizadorEntradaCaixaValor->setText(Reais(t.Entradas()));
  txtTotalizadorSaidaCaixaValor->setText(Reais(t.Saidas()));
  txtTotalizadorSaldoEsperadoValor->setText(Reais(t.SaldoEsperado()));

  // The grid is rebuilt at each opening. Without this the new rows would lie on top of those of
  // the register shown before.
  while (QLayoutItem* it = gridComposicao->takeAt(0)) {
    delete it->widget();
    delete it;
  }
  QWidget* comp = tcFecDetalhes->widget(0);
  int r = 0;
  for (const char* c : {"Movimento", "Entradas", "Saídas", "Líquido"}) {
    auto* l = Rotulo(QString::fromUtf8(c), "rotuloCaixa", comp);
    if (r) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridComposicao->addWidget(l, 0, r++);
  }
  // Takes both amounts as positive numbers and works out the net itself: 500 in and 50 out show
  // "+", "-" and a green net of 450. The total row has no signs and uses the stronger style.
  const auto linha = [&](int row, const QString& nome, double entrada, double saida, bool total) {
    gridComposicao->addWidget(Rotulo(nome, total ? "valorCaixa" : "subtituloCaixa", comp), row, 0);
    auto* e = Rotulo(total ? Reais(entrada) : Mais(entrada), "valorCaixa", comp);
    auto* s = Rotulo(total ? Reais(saida) : Menos(saida), "valorCaixa", comp);
    auto* l = Rotulo(QString(), "valorCaixa", comp);
    Liquido(l, entrada - saida, total);
    for (QLabel* x : {e, s, l}) x->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    gridComposicao->addWidget(e, row, 1);
    gridComposicao->addWidget(s, row, 2);
    gridComposicao->addWidget(l, row, 3);
  };
  // Reversals, returns, withdrawals and earlier closings are carried in the totals as negative
  // amounts; they are negated here because the row expects positive ones and adds the sign by
  // itself.
  linha(1, QStringLiteral("Vendas"), t.Vendas, -t.EstornosVenda, false);
  linha(2, QStringLiteral("Suprimentos"), t.Suprimentos, 0, false);
  linha(3, QStringLiteral("Recebimentos de contas"), t.Recebimentos, -t.EstornosRecebimento, false);
  // The reversal of a return brings money back, so it stands under the entries while the return
  // itself stands under the exits.
  linha(4, QStringLiteral("Devoluções"), t.EstornosDevolucao, -t.Devolucoes, false);
  linha(5, QStringLiteral("Sangrias"), 0, -t.Sangrias, false);
  linha(6, QStringLiteral("Fechamentos anteriores"), 0, -t.Fechamentos, false);
  // Taken from the totals' own methods, the same ones behind the cards above, rather than by
  // adding up the rows; these are already positive.
  linha(7, QStringLiteral("Total do movimento"), t.Entradas(), t.Saidas(), true);

  txtFecSaldoEsperado->setText(Reais(t.SaldoEsperado()));
  // Called directly because the field was set to "0,00" before this register was loaded, and
  // setting the same text again sends no change signal. The balance after the closing would
  // otherwise be that of the previous totals.
  edtFecRetiradaChangeTracking();
  txtFecRetiradaFechamento->setText(Menos(0));  // a hyphen at load; only a typed withdrawal shows U+2212

  // Without effect on the balance.
  LimparLayoutVertScroll(ctx_, vsFormasPgtoSemImpactoSaldo);
  QWidget* sem = tcFecDetalhes->widget(1);
  double tv = 0, tr = 0, te = 0, tl = 0;
  const auto linhaSem = [&](const QString& nome, double v, double rr, double e, double l, bool total) {
    // One row 40 high, at the top of the list.
    auto* linhaW = new QWidget(sem);
    linhaW->setFixedHeight(40);
    auto* h = new QHBoxLayout(linhaW);
    h->setContentsMargins(0, 0, 0, 0);
    // Stretches of 2, 1, 1, 1 and 1, the same as in the headings of this tab.
    h->addWidget(Rotulo(nome, total ? "valorCaixa" : "subtituloCaixa", sem), 2);
    for (QLabel* x : {Rotulo(total ? Reais(v) : Mais(v), "valorCaixa", sem),
                      Rotulo(total ? Reais(rr) : Mais(rr), "valorCaixa", sem),
                      Rotulo(total ? Reais(e) : Menos(e), "valorCaixa", sem)}) {
      x->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      h->addWidget(x, 1);
    }
    auto* lq = Rotulo(QString(), "valorCaixa", sem);
    lq->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Liquido(lq, l, total);
    h->addWidget(lq, 1);
    vsFormasPgtoSemImpactoSaldo->addWidget(linhaW);
  };
  // A failure here is logged and does not stop the closing: the Total row below is still added,
  // with the sums of the rows that were read, or zeros.
  try {
    for (const auto& m : MovimentosSemImpacto(ctx_, funcoes_.CaixaIdpk())) {
      linhaSem(m.FormaPagamento, m.Vendas, m.Recebimentos, m.Estornos, m.Liquido, false);
      tv += m.Vendas, tr += m.Recebimentos, te += m.Estornos, tl += m.Liquido;
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarMovimentosSemImpactoPorFormaPgto", kUnidadeFrmCaixaFuncoes);
  }
  linhaSem(QStringLiteral("Total"), tv, tr, te, tl, true);
  // The count includes the Total row: three payment forms make four rows and 45 * 3 + 45 = 180.
  // The fixed height also becomes the minimum height, which SelecionarAbaFechamento reads.
  lyFormasPgtoSemImpacto->setFixedHeight(45 * (vsFormasPgtoSemImpactoSaldo->count() - 1) + 45);

  txtFecTotalBonificacoes->setText(Reais(t.Bonificacoes));
  txtFecTotalEstornosBonificacoes->setText(Reais(-t.EstornosBonificacao));
  txtFecTotalBonificacoesLiquidas->setText(Reais(t.BonificacoesLiquidas()));
}

void TFrmCaixaFuncoes::SelecionarAbaFechamento(int aba) {
  // Checks the button of the tab, sizes the detail block for it and turns the page. The index must
  // be 0 to 2, in the order of this array.
  QPushButton* abas[] = {rcFecMenuComposicaoSaldo, rcFecMenuSemImpactoSaldo, rcFecMenuBonificacao};
  for (int i = 0; i < 3; ++i) abas[i]->setChecked(i == aba);
  // The second tab grows with its rows: a box of 180 gives 180 + 230 = 410. The other two have a
  // fixed number of rows and so a fixed height.
  const int alturas[] = {435, lyFormasPgtoSemImpacto->minimumHeight() + 230, 285};
  rcFecDetalhamentoFinanceiro->setFixedHeight(alturas[aba]);
  tcFecDetalhes->setCurrentIndex(aba);
}

// Shows what stays in the register after the withdrawal as it is typed. A negative rest turns red
// but is not refused here; the confirmation decides.
void TFrmCaixaFuncoes::edtFecRetiradaChangeTracking() {
  const QString texto = edtFecRetirada->text();
  const double retirada = LerMoeda(texto);
  const double restante = funcoes_.SaldoAposRetirada(texto);
  txtFecSaldoAposFechamento->setText(Reais(restante));
  Colorir(txtFecSaldoAposFechamento, restante < 0 ? kVermelho : kVerde, true);
  txtFecRetiradaFechamento->setText(QString(QChar(0x2212)) + QStringLiteral(" ") + Reais(retirada));
}

void TFrmCaixaFuncoes::btnConfirmarFechamentoTap() {
  if (!aberto_ || fechando_) return;
  try {
    // Guards against a double tap, which would ask for the closing twice.
    if (!kv::shell::ComponentClick(btnConfirmarFechamento, 100)) return;
    // A failed closing showed its message and left the register open: the panel stays.
    if (!funcoes_.ConfirmarFechamento(edtFecRetirada->text())) return;
    // The printouts live in the general panel, so the closing panel gives way to it once the
    // register is closed.
    rcFundoFechamento->hide();
    rcFundoMargem->show();
    // The closing is recorded, so leaving the overlay must refresh the screen behind; this caption
    // tells btnCancelarTap.
    btnCancelar->setText(QStringLiteral("Fechar"));
    ExibirImpressao(true, QStringLiteral("Impressão"));
    IniciarMontagem(QStringLiteral("Carregando impressão de caixa..."), [this] { MontarDocumento(false); });
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BtnConfirmarFechamentoTap", kUnidadeFrmCaixaFuncoes);
  }
}

// ---------------------------------------------------------------------------------------------
// Blind closing
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::DadosFechamentoCaixaCego() {
  // Prepares the blind closing: the computed values go into hidden labels, one card is made for
  // each payment form, and Enter and Tab are chained through the amounts. The labels must be
  // filled before any comparison, because ConferirFechamentoCego and DocumentoCego read the
  // computed values back from their text.
  cego_.Carregar(funcoes_.CaixaIdpk());
  txtNumeroCaixa->setText(cego_.NumeroCaixa());
  txtDataCaixaFechamento->setText(cego_.DataCaixa());
  const TCalculadoCego& c = cego_.Calculado();
  txtSaldoInicialCego->setText(FormatarMoeda(c.SaldoInicial));
  txtSuprimentoCego->setText(FormatarMoeda(c.Suprimentos));
  txtSangriaCego->setText(FormatarMoeda(c.Sangrias));
  txtSaldoAtualCego->setText(FormatarMoeda(c.SaldoFinal));

  for (auto* card : CardsFormaPgto) card->deleteLater();
  // Emptied at once, although the cards go later, so that nothing reaches a card of the previous
  // register through this list.
  CardsFormaPgto.clear();
  auto* lista = new QWidget;
  lista->setObjectName(QStringLiteral("listaFormasCego"));
  lista->setStyleSheet(QStringLiteral("#listaFormasCego{background:#FFFFFF;}"));
  auto* lv = new QVBoxLayout(lista);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(5);
  int n = 0;
  for (const auto& f : cego_.Formas()) {
    // Cards are counted from 1, so the second, fourth and so on get the grey background.
    auto* card = new TFrmCardFormaPgtoCaixaCego(f, (++n % 2) == 0, lista);
    // At least 48 high, not 27: its amount field is a 44-high touch target and the card's margins add 4;
    // a long name makes it taller.
    card->setMinimumHeight(48);
    lv->addWidget(card);
    CardsFormaPgto.push_back(card);
  }
  // Links each amount to the next one by Enter; the last card leads on to the top-ups. It needs a
  // second pass, since a card's successor does not exist yet when the card is made.
  for (size_t i = 0; i < CardsFormaPgto.size(); ++i) {
    QWidget* proximo = i + 1 < CardsFormaPgto.size() ? static_cast<QWidget*>(CardsFormaPgto[i + 1]->EdtFormaPgtoCaixaCego)
                                                     : static_cast<QWidget*>(edtSuprimentoCego);
    CardsFormaPgto[i]->EdtFormaPgtoCaixaCego->AoEnter =
        core::ComTag("EdtFormaPgtoCegoKeyDown", kUnidadeFrmCaixaFuncoes, [this, proximo] { Focar(proximo); });
  }
  // The scroll area takes ownership of the new list and deletes the previous one. The list is
  // handed over complete with its layout and cards.
  rcFormasPgtoCego->setWidget(lista);
  // Tab walks the amounts in the order Enter does (the cards, made after the fixed rows, are in the window now).
  QWidget* anterior = edtSaldoInicialCego;
  for (auto* card : CardsFormaPgto) {
    QWidget::setTabOrder(anterior, card->EdtFormaPgtoCaixaCego);
    anterior = card->EdtFormaPgtoCaixaCego;
  }
  // After the last amount Tab reaches "Confirmar" (Enter on the amount itself does nothing).
  btnConfirmar->setFocusPolicy(Qt::TabFocus);
  for (QWidget* w : {static_cast<QWidget*>(edtSuprimentoCego), static_cast<QWidget*>(edtSangriaCego),
                     static_cast<QWidget*>(edtSaldoFinalCego), static_cast<QWidget*>(btnConfirmar)}) {
    QWidget::setTabOrder(anterior, w);
    anterior = w;
  }
  rcFormasPgtoCego->setVisible(!CardsFormaPgto.empty());
  // 53 a card and 4 spare, at most 230: two forms take 110, four take 216, and five would need
  // 269, so from there on the list scrolls.
  rcFormasPgtoCego->setFixedHeight(std::min(230, 4 + 53 * static_cast<int>(CardsFormaPgto.size())));

  // Starts in the typing stage, with fields open and computed values hidden, whatever stage the
  // previous use ended in.
  ConferirFechamentoCego(false);
  rcMensagemFechamentoCego->show();
  lyFechamentoCego->setMinimumHeight(kAlturaFechamentoCego);
  txtTitulo->setText(QStringLiteral("Fechamento às cegas"));
  lyFechamentoCego->show();
  Focar(edtSaldoInicialCego);
}

// Switches the scrolling keys on for the comparison and off for everything else; left on, they
// would take the arrows, Home and End from the amount fields.
void TFrmCaixaFuncoes::AtivarRolagemResultadoCego(bool ativar) {
  for (QShortcut* a : atalhosRolagemCego_) a->setEnabled(ativar);
}

void TFrmCaixaFuncoes::RolarResultadoCego(int tecla) {
  const bool subir = tecla == Qt::Key_Up || tecla == Qt::Key_PageUp || tecla == Qt::Key_Home;
  QScrollBar* barras[] = {rcFormasPgtoCego->isVisible() ? rcFormasPgtoCego->verticalScrollBar() : nullptr,
                          vsScrollFundo ? vsScrollFundo->verticalScrollBar() : nullptr};
  // The forms' list first; at its end the panel around it.
  for (QScrollBar* b : barras) {
    // Passes over a bar that is absent, has nothing to scroll or already stands at the end in the
    // direction asked. With the forms' list at its bottom, Down thus moves the panel instead; the
    // first bar with room takes the key and ends the search.
    if (!b || b->minimum() >= b->maximum() || (subir ? b->value() <= b->minimum() : b->value() >= b->maximum())) continue;
    switch (tecla) {
      case Qt::Key_Up: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
      case Qt::Key_Down: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
      case Qt::Key_PageUp: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
      case Qt::Key_PageDown: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
      case Qt::Key_Home: b->triggerAction(QAbstractSlider::SliderToMinimum); break;
      default: b->triggerAction(QAbstractSlider::SliderToMaximum); break;
    }
    return;
  }
}

// Switches between the two stages of the blind closing. True locks the amounts and shows computed
// values and differences; false opens the amounts again and hides the rest, without touching what
// was typed.
void TFrmCaixaFuncoes::ConferirFechamentoCego(bool exibir) {
  AtivarRolagemResultadoCego(exibir);
  lyCamposValoresCego->setVisible(exibir);
  const std::tuple<TEdtMoeda*, QLabel*, QLabel*> linhas[] = {
      {edtSaldoInicialCego, txtSaldoInicialCego, txtDiferencaSaldoInicialCego},
      {edtSuprimentoCego, txtSuprimentoCego, txtDiferencaSuprimentoCego},
      {edtSangriaCego, txtSangriaCego, txtDiferencaSangriaCego},
      {edtSaldoFinalCego, txtSaldoAtualCego, txtDiferencaSaldoAtualCego}};
  for (const auto& [edt, calc, dif] : linhas) {
    edt->setEnabled(!exibir);
    calc->setVisible(exibir);
    dif->setVisible(exibir);
    if (!exibir) continue;
    // The computed side is read from the label, so the comparison uses the figure the operator
    // sees, already formatted to cents.
    const TComparacaoCego c = CompararCego(edt->Valor(), LerMoeda(calc->text()));
    dif->setText(c.Texto);
    Colorir(dif, c.Cor, true);
  }
  for (auto* card : CardsFormaPgto) exibir ? card->ExibirDadosCalculados() : card->EsconderDadosCalculados();
}

// Takes the amounts from the screen into the document that cego_ records: the four fixed lines and
// one line for each payment form, each with the typed and the computed value. Differences are not
// included.
TDocumentoCego TFrmCaixaFuncoes::DocumentoCego() const {
  TDocumentoCego d;
  const auto item = [](TEdtMoeda* e, QLabel* c) {
    TLinhaCego l;
    l.Informado = e->Valor();
    l.Calculado = LerMoeda(c->text());
    return l;
  };
  d.SaldoInicial = item(edtSaldoInicialCego, txtSaldoInicialCego);
  d.Sangria = item(edtSangriaCego, txtSangriaCego);
  d.Suprimento = item(edtSuprimentoCego, txtSuprimentoCego);
  d.SaldoAtual = item(edtSaldoFinalCego, txtSaldoAtualCego);
  for (auto* card : CardsFormaPgto) {
    TLinhaCego l;
    l.Nome = card->Descricao;
    l.FormaPagamentoIdpk = card->FIdpkFormaPgto;
    l.Informado = card->EdtFormaPgtoCaixaCego->Valor();
    // Rounded the same way as in ExibirDadosCalculados, so the recorded value equals the one
    // compared on screen.
    l.Calculado = sale::Arredondar2(card->FTotalFormaPgto);
    d.FormasPagamento.push_back(l);
  }
  return d;
}

// Records the typed amounts first and reveals the computed ones afterwards; in the opposite order
// the operator could see the result of a closing that was not recorded.
void TFrmCaixaFuncoes::ConfirmarFechamentoCego() {
  // Every edit shows its formatted value before the comparison reads it.
  for (TEdtMoeda* e : {edtSaldoInicialCego, edtSuprimentoCego, edtSangriaCego, edtSaldoFinalCego})
    e->setText(FormatarMoeda(e->Valor()));
  // A closing that failed keeps the panel where it was, with the one message that said why: the
  // register is still open and nothing was compared.
  if (!cego_.Confirmar(DocumentoCego())) return;
  // The instruction box goes, and the section gives up its height.
  rcMensagemFechamentoCego->hide();
  // 450 - 40 = 410. The box is hidden by now, but its minimum height is still the fixed 40.
  lyFechamentoCego->setMinimumHeight(kAlturaFechamentoCego - rcMensagemFechamentoCego->minimumHeight());
  btnEditarFechamentoCego->show();
  // This caption moves the closing to its second stage: the next press of the button prints
  // instead of comparing.
  btnConfirmar->setText(QStringLiteral("Finalizar e imprimir"));
  btnCancelar->setText(QStringLiteral("Fechar"));
  ConferirFechamentoCego(true);
  // The amounts are read-only now: the overlay keeps the keyboard, Enter goes on to "Finalizar e imprimir".
  setFocus();
  // Marked here as well, so a close that does not pass through btnCancelarTap also refreshes the
  // screen behind.
  funcoes_.AtualizarExibicao = true;
  AjustarAltura();
}

void TFrmCaixaFuncoes::btnEditarFechamentoCegoTap() {
  // Reopening the amounts needs one consent: the supervisor's password where the setting asks for
  // it, otherwise a plain confirmation. The return keeps the question from following the password
  // request.
  if (sale::ExigeSenhaSupervisor(ctx_, QStringLiteral("editar_fechamento_cego_caixa"))) {
    sale::SolicitarSenhaSupervisor(
        ctx_,
        [this](bool ok) {
          if (ok) EditarFechamentoCegoCaixa();
        },
        QStringLiteral("EDITAR FECHAMENTO DO CAIXA ÀS CEGAS"), this);
    return;
  }
  shell::MyShowMessage(QStringLiteral("Deseja realmente editar os valores do fechamento às cegas do caixa?"),
                       [this] { EditarFechamentoCegoCaixa(); }, [] {});
}

// Goes back to the typing stage with the amounts as they were. With the caption "Confirmar" the
// next press records and compares again, while "Fechar" stays on the other button because a
// closing was already recorded.
void TFrmCaixaFuncoes::EditarFechamentoCegoCaixa() {
  try {
    btnEditarFechamentoCego->hide();
    btnConfirmar->setText(QStringLiteral("Confirmar"));
    btnCancelar->setText(QStringLiteral("Fechar"));
    ConferirFechamentoCego(false);
    Focar(edtSaldoInicialCego);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "EditarFechamentoCegoCaixa", kUnidadeFrmCaixaFuncoes);
  }
}

// ---------------------------------------------------------------------------------------------
// Printouts
// ---------------------------------------------------------------------------------------------

void TFrmCaixaFuncoes::ExibirImpressao(bool menu, const QString& titulo) {
  // Turns the general panel into the preview, whichever section was shown. The scrolling keys of
  // the comparison are switched off, as that section disappears.
  AtivarRolagemResultadoCego(false);
  lyAbrirCaixa->hide();
  lyFechamentoCego->hide();
  lyLancamento->hide();
  btnEditarFechamentoCego->hide();
  // Hidden so that neither a tap nor Enter can confirm the same operation again from the preview.
  btnConfirmar->hide();
  lyBotoesImpressao->show();
  lyMenu->setVisible(menu);
  txtTitulo->setText(titulo);
  txtCarregando->show();
  rcImpressaoCaixa->show();
  AjustarAltura();
}

void TFrmCaixaFuncoes::LimparDocumentos() {
  for (auto& d : documentos)
    if (d.Pagina) d.Pagina->deleteLater();
  documentos.clear();
  // With no document shown, ExibirDocumentos(0) must not take the next first page for the one
  // already on screen.
  docIndex = -1;
  FMotivoSemImpressao.clear();
  // Empties the layout too, which removes the notice of ExibirSemLayout: it is not in the document
  // list. A page found in both places gets deleteLater twice, which Qt allows.
  if (auto* l = lyFrame->layout())
    while (QLayoutItem* it = l->takeAt(0)) {
      if (it->widget()) it->widget()->deleteLater();
      delete it;
    }
}

void TFrmCaixaFuncoes::ExibirSemLayout(const QString& texto, const std::vector<std::pair<QString, QString>>& linhas) {
  // Stands in for a preview that has no page: it gives the reason and the main figures, so the
  // operator can still check what was recorded. The notice goes into the layout and not into
  // documentos, so the print and PDF handlers find nothing to act on.
  FMotivoSemImpressao = QStringLiteral("Os modelos de impressão do caixa ainda não fazem parte desta versão do programa.");
  auto* aviso = new QFrame(lyFrame);
  aviso->setObjectName(QStringLiteral("avisoImpressao"));
  aviso->setFixedWidth(420);
  auto* v = new QVBoxLayout(aviso);
  v->setContentsMargins(16, 14, 16, 14);
  v->addWidget(Rotulo(QStringLiteral("Impressão indisponível"), "secaoCaixa", aviso));
  auto* motivo = Rotulo(FMotivoSemImpressao + QStringLiteral(" ") + texto, "subtituloCaixa", aviso);
  motivo->setWordWrap(true);
  v->addWidget(motivo);
  auto* g = new QGridLayout;
  int r = 0;
  for (const auto& [rotulo, valor] : linhas) {
    g->addWidget(Rotulo(rotulo, "rotuloCaixa", aviso), r, 0);
    auto* l = Rotulo(valor, "valorCaixa", aviso);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(l, r++, 1);
  }
  v->addLayout(g);
  lyFrame->layout()->addWidget(aviso);
  // The reason doubles as the hint of the disabled buttons. A later build that yields pages
  // enables them and clears the hint.
  for (QPushButton* b : {btnImprimir, btnSalvarPdf, btnCompleto, btnResumido}) {
    b->setEnabled(false);
    b->setToolTip(FMotivoSemImpressao);
  }
}

void TFrmCaixaFuncoes::IniciarMontagem(const QString& espera, const std::function<void()>& montar) {
  auto* janela = shell::TFrmBackGround::Instance();
  // The printouts are widgets, so they are built here on the main thread, under the wait overlay; the
  // overlay is painted before the build starts, for a busy main thread would never get to draw it.
  if (janela) {
    janela->ExibirAguardando(espera);
    janela->Aguardando()->Desenhar();
  }
  core::ExecutarComTag("FuncoesCaixa/MontagemImpressaoCaixa", kUnidadeFrmCaixaFuncoes, [&] {
    try {
      // Cleared before `montar`, so a build that fails does not leave the previous printout on
      // screen.
      LimparDocumentos();
      montar();
    } catch (const std::exception& e) {
      // The operator is told here, and the exception then goes on to the wrapper that carries the
      // tag.
      Avisar(ctx_, QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 8);
      throw;
    }
  });
  if (janela) janela->FecharAguardando();
}

void TFrmCaixaFuncoes::MontarDocumento(bool cego) {
  // Builds the summary and the complete report of the register, hidden until ExibirDocumentos
  // picks one. Without any page it shows the register's totals in their place.
  LimparDocumentos();
  const QString id = funcoes_.CaixaIdpk();
  try {
    // The blind layouts are used on request, or when the register turns out to have a blind
    // closing, as happens when it is printed later from the search.
    const bool usarCego = cego || funcoes_.TemFechamentoCego(id);
    // The order counts: the two report buttons ask for documents 0 and 1, summary first.
    const TLayoutCaixa layouts[2] = {usarCego ? TLayoutCaixa::CegoResumido : TLayoutCaixa::Resumido,
                                     usarCego ? TLayoutCaixa::CegoCompleto : TLayoutCaixa::Completo};
    const TServicosImpressaoCaixa& s = ServicosImpressaoCaixa();
    if (s.LayoutsDisponiveis()) {
      for (TLayoutCaixa l : layouts) {
        const TPaginaImpressaoCaixa p = s.GerarLayout(l, id, lyFrame);
        // A layout that yields no page is left out; when none yields one, the list stays empty and
        // the notice below takes over.
        if (!p.Pagina) continue;
        p.Pagina->hide();
        lyFrame->layout()->addWidget(p.Pagina);
        documentos.push_back({TituloLayoutCaixa(l), p.Pagina, p.Imprimir, p.SalvarPdf});
      }
    }
    if (documentos.empty()) {
      const TTotaisCaixa t = CalcularTotaisCaixa(ctx_, id);
      // A separate object, so that reading number and date for the notice does not disturb the
      // closing held in cego_.
      TFechamentoCego dados(ctx_, funcoes_.Caixa());
      dados.Carregar(id);
      ExibirSemLayout(QStringLiteral("O caixa foi gravado normalmente; confira abaixo os seus valores."),
                      {{QStringLiteral("Caixa"), dados.NumeroCaixa()},
                       {QStringLiteral("Data"), dados.DataCaixa()},
                       {QStringLiteral("Saldo inicial"), Reais(t.SaldoInicial)},
                       {QStringLiteral("Entradas no caixa"), Reais(t.Entradas())},
                       {QStringLiteral("Saidas do caixa"), Reais(t.Saidas())},
                       {QStringLiteral("Saldo"), Reais(t.SaldoEsperado())},
                       {QStringLiteral("Fechamento às cegas"), usarCego ? QStringLiteral("Sim") : QStringLiteral("Não")}});
    } else {
      for (QPushButton* b : {btnImprimir, btnSalvarPdf, btnCompleto, btnResumido}) {
        b->setEnabled(true);
        b->setToolTip(QString());
      }
    }
  } catch (const std::exception& e) {
    Avisar(ctx_, QStringLiteral("Não foi possível gerar as impressões\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "MontarDocumento", kUnidadeFrmCaixaFuncoes);
  }
  // Reached after a failure too, so the loading text does not stay on. With no document the call
  // below shows no page and leaves both report buttons unchecked.
  txtCarregando->hide();
  ExibirDocumentos(0);
  AjustarAltura();
}

void TFrmCaixaFuncoes::MontarDocumentoLancamento(const QString& lancamentoIdpk) {
  // Same course as MontarDocumento, for the single receipt of one entry; the summary and complete
  // buttons are not touched when a page is found, since their menu is hidden here.
  LimparDocumentos();
  try {
    const TServicosImpressaoCaixa& s = ServicosImpressaoCaixa();
    TPaginaImpressaoCaixa p;
    if (s.LayoutsDisponiveis()) p = s.GerarLayout(TLayoutCaixa::ComprovanteLancamento, lancamentoIdpk, lyFrame);
    if (p.Pagina) {
      p.Pagina->hide();
      lyFrame->layout()->addWidget(p.Pagina);
      documentos.push_back({TituloLayoutCaixa(TLayoutCaixa::ComprovanteLancamento), p.Pagina, p.Imprimir, p.SalvarPdf});
      for (QPushButton* b : {btnImprimir, btnSalvarPdf}) b->setEnabled(true), b->setToolTip(QString());
    } else {
      // Without a page the entry is read back from the database, so the notice shows what was
      // really stored and not what was typed. If the row is not found, the notice appears without
      // figures.
      auto q = ctx_.Ler("select fcl_descricao, fcl_valor, fcl_observacao, fcl_data_insercao from financeiro_conta_lancamento "
                        "where fcl_idpk = :id",
                        {{"id", sale::IdOuNulo(lancamentoIdpk)}});
      std::vector<std::pair<QString, QString>> linhas;
      if (!q->IsEmpty()) {
        linhas = {{QStringLiteral("Caixa"), NumeroCaixaTexto(funcoes_.Caixa().Numero)},
                  {QStringLiteral("Lançamento"), sale::Texto(*q, "fcl_descricao")},
                  {QStringLiteral("Valor"), Reais(std::abs(q->FieldByName("fcl_valor").AsFloat()))},
                  {QStringLiteral("Data"),
                   q->FieldByName("fcl_data_insercao").AsDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))}};
        if (!sale::Texto(*q, "fcl_observacao").isEmpty())
          linhas.push_back({QStringLiteral("Observação"), sale::Texto(*q, "fcl_observacao")});
      }
      ExibirSemLayout(QStringLiteral("O lançamento foi gravado normalmente."), linhas);
    }
  } catch (const std::exception& e) {
    Avisar(ctx_, QStringLiteral("Não foi possível gerar a impressão do lancamento!\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
           "erro", 5);
    ctx_.Registrar(e, "MontarDocumentoLancamento", kUnidadeFrmCaixaFuncoes);
  }
  txtCarregando->hide();
  ExibirDocumentos(0);
  AjustarAltura();
}

// Shows one document and hides the others. Asking again for the one on screen changes nothing; an
// index without a page hides them all and leaves docIndex as it was.
void TFrmCaixaFuncoes::ExibirDocumentos(int indice) {
  try {
    if (indice == docIndex && indice >= 0) return;
    for (auto& d : documentos)
      if (d.Pagina) d.Pagina->hide();
    if (indice >= 0 && indice < static_cast<int>(documentos.size()) && documentos[indice].Pagina) {
      documentos[indice].Pagina->show();
      // The frame becomes as tall as the page, so the scroll area can reach its last line.
      lyFrame->setMinimumHeight(documentos[indice].Pagina->height());
      docIndex = indice;
    }
    btnResumido->setChecked(docIndex == 0);
    btnCompleto->setChecked(docIndex == 1);
  } catch (const std::exception& e) {
    Avisar(ctx_, QStringLiteral("Não foi possível exibir a impressão\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "ExibirDocumentos", kUnidadeFrmCaixaFuncoes);
  }
}

void TFrmCaixaFuncoes::ImprimirWindows() {
  // Only the document shown; the print loop says "Impressão efetuada" only once it was sent.
  if (docIndex < 0 || docIndex >= static_cast<int>(documentos.size())) return;
  const TDocumento& d = documentos[docIndex];
  // Page and print function both have to be present; a document without either is passed over
  // silently.
  if (!d.Pagina || !d.Imprimir) return;
  try {
    d.Imprimir();
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "imprimirWindows", kUnidadeFrmCaixaFuncoes);
  }
}

void TFrmCaixaFuncoes::btnSalvarPdfClick() {
  // Needs a document on screen that came with its own way to save; otherwise the button does
  // nothing.
  if (docIndex < 0 || docIndex >= static_cast<int>(documentos.size()) || !documentos[docIndex].SalvarPdf) return;
  // Named after the report, the register and the day, in the user's documents folder.
  const QString caixa = txtNumeroCaixa && !txtNumeroCaixa->text().trimmed().isEmpty() ? txtNumeroCaixa->text()
                        : txtFecNumeroCaixa                                          ? txtFecNumeroCaixa->text()
                                                                                     : QString();
  const QString destino = shell::EscolherArquivoPdf(
      this, shell::NomeArquivoPdf(documentos[docIndex].Titulo, caixa, QDate::currentDate()));
  // An empty path means no file was chosen, so nothing is saved and no message is shown.
  if (destino.isEmpty()) return;
  if (!documentos[docIndex].SalvarPdf(destino))
    Avisar(ctx_, QStringLiteral("Não foi possível salvar o PDF!"), "erro", 5);
}

}  // namespace kv::cash
