/*
 * Splits the amount of one payment line of the sale into instalments and lets the operator adjust
 * them before the plan is stored. GerarParcelas must run first, because it sets the line, the
 * amount and the base date that the rest works from. Generating fills FParcelas, which is the plan
 * itself, and MontarLinhas then builds one row per entry, so row k edits FParcelas[k - 1]. A row's
 * fields hold loose text until a save moves it into the plan or a discard puts the plan's value
 * back. Confirming takes in unsaved amounts and stores the plan through crediario_; cancelling
 * asks CancelarLinha first, and both set ParcelasGeradas before closing.
 */
#include "sale/screens/frm_venda_parcelas_gerar.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <cstdlib>
#include <stdexcept>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "sale/arredondamento.h"
#include "core/valor_monetario.h"
#include "sale/screens/campos_pagamento.h"
#include "shell/route_control.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeFrmVendaParcelasGerar = "frame.venda.parcelas.gerar";

// A field's save (green) and discard (red) icons, hidden until the field is changed.
TFrmCardParcelaCrediario::TBotoes ParBotoes(QWidget* parent) {
  // Both icons sit in one wrapper widget, so a field's pair is shown or hidden with a single call
  // on Ly.
  TFrmCardParcelaCrediario::TBotoes b;
  b.Ly = new QWidget(parent);
  auto* h = new QHBoxLayout(b.Ly);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  const auto icone = [&](const char* nome, const QColor& cor, const QString& dica) {
    auto* t = new QToolButton(b.Ly);
    t->setIcon(kv::shell::Icone(QString::fromLatin1(nome), cor));
    t->setIconSize(QSize(18, 18));
    t->setFixedSize(26, 36);
    t->setAutoRaise(true);
    t->setToolTip(dica);
    t->setCursor(Qt::PointingHandCursor);
    // Without this, tapping an icon would take the focus out of the field being edited, and the
    // focus-out handling in eventFilter could rewrite its text before the save or discard ran.
    t->setFocusPolicy(Qt::NoFocus);
    h->addWidget(t);
    return t;
  };
  b.Salvar = icone("venda-aplicar", QColor(0x52, 0xC4, 0x1A), QStringLiteral("Salvar alteração"));
  b.Descartar = icone("fechar", QColor(0xFF, 0x4D, 0x4F), QStringLiteral("Descartar alteração"));
  b.Ly->hide();
  return b;
}

// A saved value as the field gets it back: pt-BR without a fixed format ("12,5").
QString ValorSemFormato(double v) { return QString::fromStdString(kv::core::FloatToStrBR(v)); }


}  // namespace

// The card only lays out its fields and shows the instalment; it connects nothing itself.
// MontarLinhas wires the fields and icons, because saving one instalment can change others. The
// label joins the instalment's number and the total, such as "2/3".
TFrmCardParcelaCrediario::TFrmCardParcelaCrediario(const TParcela& parcela, int total, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("cardParcelaCrediario"));
  setFixedHeight(40);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  txtParcela = Rotulo(QStringLiteral("%1/%2").arg(parcela.Parcela).arg(total), "textoDestaque", this);
  txtParcela->setFixedWidth(70);
  dtDataVencimento = new QDateEdit(this);
  dtDataVencimento->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtDataVencimento->setCalendarPopup(true);
  dtDataVencimento->setMinimumHeight(36);
  edtDias = new QLineEdit(this);
  edtDias->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtDias->setFixedWidth(70);
  edtDias->setMinimumHeight(36);
  FiltrarDigitos(edtDias);
  edtValor = new QLineEdit(this);
  edtValor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edtValor->setMinimumHeight(36);
  FiltrarMoeda(edtValor);
  lyBotoesData = ParBotoes(this);
  lyBotoesDias = ParBotoes(this);
  lyBotoesValor = ParBotoes(this);
  l->addWidget(txtParcela);
  l->addWidget(dtDataVencimento, 1);
  l->addWidget(lyBotoesData.Ly);
  l->addWidget(edtDias);
  l->addWidget(lyBotoesDias.Ly);
  l->addWidget(edtValor, 1);
  l->addWidget(lyBotoesValor.Ly);
  Mostrar(parcela);
}

// Fills the row from the instalment and hides all three icon pairs, since what is shown is then
// exactly what the plan holds. The blocker keeps setDate from being signalled as a change of date.
void TFrmCardParcelaCrediario::Mostrar(const TParcela& p) {
  QSignalBlocker b(dtDataVencimento);
  dtDataVencimento->setDate(p.Vencimento);
  edtDias->setText(QString::number(p.Dias));
  // A generated share shows without thousands points ("1234,56"); a saved or spread value is money.
  edtValor->setText(QString::fromStdString(kv::core::FormatFloat("0.00", p.Valor)));
  for (const TBotoes* x : {&lyBotoesData, &lyBotoesDias, &lyBotoesValor}) x->Ly->hide();
}

TFrmVendaParcelasGerar::TFrmVendaParcelasGerar(ContextoVenda& ctx, TVenda& venda, const kv::core::TAtalhosGerais& gerais,
                                               const kv::core::TAtalhosVenda& atalhosVenda, QWidget* anchor)
    : TSobreposicaoVenda(anchor, 550), ctx_(ctx), venda_(venda), crediario_(ctx, venda) {
  setObjectName(QStringLiteral("FrmVendaParcelasGerar"));
  Cartao()->setFixedHeight(590);
  txtTitulo = Rotulo(QStringLiteral("Geração do Crediário"), "tituloSobreposicao", Cartao());
  Corpo()->addWidget(txtTitulo);

  auto* cliente = new QHBoxLayout;
  auto* dados = new QVBoxLayout;
  txtNomeCliente = Rotulo(QString(), "textoDestaque", Cartao());
  txtDocumentoCliente = Rotulo(QString(), "textoSecundario", Cartao());
  lyAvisoCliente = Rotulo(QStringLiteral("Favor informar um cliente cadastrado para a geração do crediário!"),
                          "txtAvisoPreco", Cartao());
  lyAvisoCliente->setProperty("erro", true);
  lyAvisoCliente->setWordWrap(true);
  dados->addWidget(txtNomeCliente);
  dados->addWidget(txtDocumentoCliente);
  dados->addWidget(lyAvisoCliente);
  cliente->addLayout(dados, 1);
  btnInformarCliente = BotaoVenda(ComAtalho(QStringLiteral("Cliente"), atalhosVenda.AtalhoInformarCliente),
                                  QStringLiteral("btnInformarCliente"), Cartao());
  cliente->addWidget(btnInformarCliente);
  Corpo()->addLayout(cliente);

  auto* valor = new QHBoxLayout;
  valor->addWidget(Rotulo(QStringLiteral("Valor"), "rotuloCampoVenda", Cartao()));
  txtValorCrediario = Rotulo(QString(), "textoDestaque", Cartao());
  valor->addWidget(txtValorCrediario);
  valor->addStretch();
  valor->addWidget(Rotulo(QStringLiteral("Parcelas"), "rotuloCampoVenda", Cartao()));
  edtParcelas = new QLineEdit(QStringLiteral("1"), Cartao());
  edtParcelas->setObjectName(QStringLiteral("edtValorGrande"));
  edtParcelas->setFixedWidth(90);
  edtParcelas->setMinimumHeight(44);
  FiltrarDigitos(edtParcelas);
  valor->addWidget(edtParcelas);
  btnGerarParcelas = BotaoVenda(QStringLiteral("Gerar"), QStringLiteral("btnPrimario"), Cartao());
  valor->addWidget(btnGerarParcelas);
  Corpo()->addLayout(valor);

  auto* cabecalho = new QHBoxLayout;
  cabecalho->setContentsMargins(4, 0, 4, 0);
  auto* c1 = Rotulo(QStringLiteral("Parcelas"), "rotuloCampoVenda", Cartao());
  // The titles repeat the widths of the row fields: 70 for the number and the days, stretch 1 for
  // the date and the amount. Changing a width in TFrmCardParcelaCrediario means changing it here
  // too, or the titles drift from their columns.
  c1->setFixedWidth(70);
  auto* c3 = Rotulo(QStringLiteral("Dias"), "rotuloCampoVenda", Cartao());
  c3->setFixedWidth(70);
  cabecalho->addWidget(c1);
  cabecalho->addWidget(Rotulo(QStringLiteral("Vencimento"), "rotuloCampoVenda", Cartao()), 1);
  cabecalho->addWidget(c3);
  cabecalho->addWidget(Rotulo(QStringLiteral("Valor"), "rotuloCampoVenda", Cartao()), 1);
  Corpo()->addLayout(cabecalho);
  auto* lista = new QScrollArea(Cartao());
  lista->setObjectName(QStringLiteral("lbParcelas"));
  lista->setWidgetResizable(true);
  lista->setMinimumHeight(120);
  auto* conteudo = new QWidget(lista);
  FLista = new QVBoxLayout(conteudo);
  FLista->setContentsMargins(0, 0, 0, 0);
  FLista->setSpacing(2);
  rcNenhumRegistro = Rotulo(QStringLiteral("Nenhuma parcela foi gerada."), "textoSecundario", conteudo);
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  FLista->addWidget(rcNenhumRegistro);
  // This stretch keeps the rows at the top and must stay the last item: MontarLinhas inserts each
  // row just before it.
  FLista->addStretch();
  conteudo->setObjectName(QStringLiteral("conteudoListaPagamento"));
  lista->setWidget(conteudo);
  lista->viewport()->setAutoFillBackground(false);
  Corpo()->addWidget(lista, 1);

  // The balance: a bar in the balance's colour, then its caption and its amount in the same colour.
  lyFaltaSobra = new QFrame(Cartao());
  lyFaltaSobra->setObjectName(QStringLiteral("lyFaltaSobra"));
  auto* fs = new QHBoxLayout(lyFaltaSobra);
  fs->setContentsMargins(0, 4, 10, 4);
  fs->setSpacing(8);
  rcFaltaSobra = new QFrame(lyFaltaSobra);
  rcFaltaSobra->setObjectName(QStringLiteral("rcFaltaSobra"));
  rcFaltaSobra->setFixedWidth(6);
  fs->addWidget(rcFaltaSobra);
  txtFaltaSobra = Rotulo(QString(), "txtFaltaSobra", lyFaltaSobra);
  fs->addWidget(txtFaltaSobra);
  txtValorFaltaSobra = Rotulo(QString(), "txtValorFaltaSobra", lyFaltaSobra);
  fs->addWidget(txtValorFaltaSobra);
  fs->addStretch(1);
  Corpo()->addWidget(lyFaltaSobra);

  auto* rodape = new QHBoxLayout;
  btnCancelar = BotaoVenda(ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar), QStringLiteral("btnCancelar"), Cartao());
  btnConfirmar =
      BotaoVenda(ComAtalho(QStringLiteral("Confirmar"), gerais.AtalhoCadastrar), QStringLiteral("btnPrimario"), Cartao());
  rodape->addWidget(btnCancelar);
  rodape->addWidget(btnConfirmar);
  Corpo()->addLayout(rodape);

  // A double tap generates once.
  connect(btnGerarParcelas, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnGerarParcelas, 100)) btnGerarParcelasClick();
  });
  connect(edtParcelas, &QLineEdit::returnPressed, this, [this] {
    // Enter in the count field passes the same button to ComponentClick as a tap on "Gerar" does,
    // so the two share one repeat check.
    if (kv::shell::ComponentClick(btnGerarParcelas, 100)) btnGerarParcelasClick();
  });
  edtParcelas->installEventFilter(this);
  // Confirm and cancel act once on a double tap or a held key: a refusal is said once, the cancel
  // deletes the line once.
  connect(btnConfirmar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnConfirmar, 100)) btnConfirmarClick();
  });
  connect(btnCancelar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnCancelar, 100)) btnCancelarClick();
  });
  connect(btnInformarCliente, &QPushButton::clicked, this, [this] {
    if (!ClienteDisponivel || !kv::shell::ComponentClick(btnInformarCliente, 100)) return;
    // The overlay is hidden rather than closed, so the generated plan and the line it belongs to
    // stay in this object while the customer search is open. btnConfirmarClick refuses to act
    // while it is hidden.
    hide();
    if (auto* j = kv::shell::TFrmBackGround::Instance())
      j->Route()->Open("ROUTE/CLIENTEBUSCA", kv::shell::TRouteParams::New(kv::shell::Json{
                                                 {"modo", "edicao"}, {"acao", "cliente_crediario"}, {"quem_chamou", "crediario"}}));
  });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // The shortcut answers only while the focus is in this overlay or one of its children.
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    if (kv::shell::ComponentClick(btnConfirmar, 100)) btnConfirmarClick();
  });
  auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
  f8->setContext(Qt::WidgetWithChildrenShortcut);
  // Going through click() means F8 does nothing while the button is disabled, and otherwise meets
  // the same checks as a tap.
  connect(f8, &QShortcut::activated, btnInformarCliente, &QPushButton::click);
  TSobreposicaoVenda::AoCancelar = [this] {
    if (kv::shell::ComponentClick(btnCancelar, 100)) btnCancelarClick();
  };
}

QString TFrmVendaParcelasGerar::Titulo() const { return txtTitulo->text(); }

// Prepares the overlay for one payment line; it does not split anything yet, in spite of its name.
// The operator's "Gerar" does that through btnGerarParcelasClick.
void TFrmVendaParcelasGerar::GerarParcelas(const QString& vendaFormaPgtoIdpk, int classificacao, double valorCobranca) {
  FVendaFormaPgtoIdpk = vendaFormaPgtoIdpk;
  FClassificacao = classificacao;
  // Rounded once here, so that generating, spreading, the balance and the final save all work from
  // the same amount in whole cents.
  FValorCobranca = Arredondar2(valorCobranca);
  txtTitulo->setText(classificacao == 66   ? QStringLiteral("Geração do PIX Cobrança")
                     : classificacao == 15 ? QStringLiteral("Geração do Boleto")
                                           : QStringLiteral("Geração do Crediário"));
  // The base date is read once per opening. Every due date is this day plus the instalment's days,
  // so the rows stay consistent with each other even if midnight passes while the overlay is open.
  FDataAtual = ctx_.Agora().date();
  txtValorCrediario->setText(TCrediario::TextoValorCobranca(FValorCobranca));
  btnInformarCliente->setEnabled(ClienteDisponivel);
  btnInformarCliente->setToolTip(ClienteDisponivel ? QString()
                                                   : QStringLiteral("A busca de clientes ainda não faz parte desta versão "
                                                                    "do Korvessa Local: informe o cliente no balcão."));
  BuscarClienteVenda();
  AtualizarFaltaSobra();
}

// Shows the sale's customer, or the warning in place of name and document when the sale has none,
// and then brings the overlay up with the focus on the count.
void TFrmVendaParcelasGerar::BuscarClienteVenda() {
  try {
    const TCrediario::Cliente c = crediario_.ClienteVenda();
    const bool tem = !c.Idpk.isEmpty();
    txtNomeCliente->setText(c.Nome);
    txtDocumentoCliente->setText(c.Documento);
    txtNomeCliente->setVisible(tem);
    txtDocumentoCliente->setVisible(tem);
    lyAvisoCliente->setVisible(!tem);
    kv::shell::MudarEstilo(btnInformarCliente, "estilo", tem ? QStringLiteral("BtnEditar") : QStringLiteral("BtnAdicionar"));
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BuscarClienteVenda", kUnidadeFrmVendaParcelasGerar);
  }
  // Outside the try on purpose: a failed customer lookup is logged and the overlay still opens,
  // with the customer labels as they were.
  Mostrar();
  FocarCampoQtdeParcelas();
}

void TFrmVendaParcelasGerar::FocarCampoQtdeParcelas() {
  QTimer::singleShot(50, this, [this] {
    edtParcelas->setFocus();
    edtParcelas->selectAll();
  });
}

// Finds which row an object belongs to by climbing its parents, so the line edit inside a date
// field counts as part of its row too. The result starts at 1, and 0 means the object is in no
// row; callers must subtract 1 to index FLinhas or FParcelas.
int TFrmVendaParcelasGerar::LinhaDe(QObject* o) const {
  for (size_t i = 0; i < FLinhas.size(); ++i)
    for (QObject* x = o; x; x = x->parent())
      if (x == FLinhas[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Handles the count field and the fields of every row in one place: a tap selects the text, focus
// shows or hides the save and discard icons, and Enter in a date saves it. Except for that Enter,
// events of the rows are let through to the field by returning false.
bool TFrmVendaParcelasGerar::eventFilter(QObject* o, QEvent* e) {
  const auto t = e->type();
  if (t == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    // A tap selects the field's whole text after it (the count field through its focus helper).
    const int linha = LinhaDe(o);
    if (o == edtParcelas) {
      // The selection waits until the press has been handled, because the line edit places its
      // cursor on a press and would undo a selection made now.
      QTimer::singleShot(10, this, [this] { FocarCampoQtdeParcelas(); });
    } else if (linha && (o == FLinhas[linha - 1]->edtDias || o == FLinhas[linha - 1]->edtValor)) {
      // "Gerar" can delete the row within these 10 ms; the QPointer then turns null and the timer
      // does nothing.
      QPointer<QLineEdit> alvo(static_cast<QLineEdit*>(o));
      QTimer::singleShot(10, this, [alvo] {
        if (!alvo) return;
        alvo->setFocus();
        alvo->selectAll();
      });
    }
    return false;
  }
  const int k = LinhaDe(o);
  // Rows and plan can differ in length for a moment: btnGerarParcelasClick empties FParcelas while
  // the old rows still exist. A focus event arriving then must not index the empty plan.
  if (k == 0 || k > static_cast<int>(FParcelas.size())) return TSobreposicaoVenda::eventFilter(o, e);
  auto* linha = FLinhas[k - 1];
  const TParcela& p = FParcelas[k - 1];
  // The date shows its icons as soon as it gets the focus, unlike the days and the amount, which
  // wait for typing. They go away on leaving only if the date still equals the plan's, so an
  // unsaved date keeps its save icon in view.
  if (o == linha->dtDataVencimento || o == linha->dtDataVencimento->findChild<QLineEdit*>()) {
    if (t == QEvent::FocusIn) linha->lyBotoesData.Ly->show();
    if (t == QEvent::FocusOut && linha->dtDataVencimento->date() == p.Vencimento) linha->lyBotoesData.Ly->hide();
    if (t == QEvent::KeyRelease) {
      const int tecla = static_cast<QKeyEvent*>(e)->key();
      if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        SalvarDataParcela(k);
        linha->edtValor->setFocus();
        linha->edtValor->selectAll();
        return true;
      }
    }
    return false;
  }
  if (t == QEvent::FocusOut && o == linha->edtDias) {
    // A field left empty gets the plan's days back instead of staying blank.
    if (linha->edtDias->text().trimmed().isEmpty()) linha->edtDias->setText(QString::number(p.Dias));
    bool ok = false;
    // The ok test matters when the plan has 0 days: toInt also returns 0 for text it cannot read,
    // which would otherwise pass as unchanged and hide the icons.
    if (linha->edtDias->text().trimmed().toInt(&ok) == p.Dias && ok) linha->lyBotoesDias.Ly->hide();
  }
  if (t == QEvent::FocusOut && o == linha->edtValor) {
    if (linha->edtValor->text().trimmed().isEmpty()) linha->edtValor->setText(ValorSemFormato(p.Valor));
    // Amounts are compared by cent and not as text, so "12,5" and "12,50" both count as unchanged
    // for an instalment of 12.50 and the icons go away.
    if (MesmoCentavo(kv::core::ConverterMoedaParaFloat(linha->edtValor->text().toStdString()), p.Valor))
      linha->lyBotoesValor.Ly->hide();
  }
  return false;
}

// Rebuilds every row from FParcelas, restoring the rule that FLinhas and FParcelas have the same
// length and order. The old rows are deleted at once, so this must not be called from a signal of
// a row's own field or icon: the sender would be destroyed while still emitting.
void TFrmVendaParcelasGerar::MontarLinhas() {
  // The rows leave the list before they go: their fields' last focus events find no row.
  const std::vector<TFrmCardParcelaCrediario*> antigas = std::move(FLinhas);
  FLinhas.clear();
  for (auto* l : antigas) {
    FLista->removeWidget(l);
    delete l;
  }
  const int n = static_cast<int>(FParcelas.size());
  for (int i = 0; i < n; ++i) {
    auto* linha = new TFrmCardParcelaCrediario(FParcelas[i], n, FLista->parentWidget());
    // Captured by value and counted from 1. It stays right because rows are never inserted or
    // removed singly; a new plan replaces them all.
    const int k = i + 1;
    connect(linha->edtValor, &QLineEdit::returnPressed, this, [this, k] { SalvarValorParcela(k); });
    connect(linha->edtDias, &QLineEdit::returnPressed, this, [this, k, linha] {
      SalvarDiasParcela(k);
      linha->dtDataVencimento->setFocus();
    });
    // textEdited is emitted for typing but not for setText, so the icons appear for the operator's
    // changes and not when the code refreshes a field.
    connect(linha->edtDias, &QLineEdit::textEdited, linha->lyBotoesDias.Ly, &QWidget::show);
    connect(linha->edtValor, &QLineEdit::textEdited, linha->lyBotoesValor.Ly, &QWidget::show);
    connect(linha->lyBotoesValor.Salvar, &QToolButton::clicked, this, [this, k] { SalvarValorParcela(k); });
    connect(linha->lyBotoesDias.Salvar, &QToolButton::clicked, this, [this, k] { SalvarDiasParcela(k); });
    connect(linha->lyBotoesData.Salvar, &QToolButton::clicked, this, [this, k] { SalvarDataParcela(k); });
    connect(linha->lyBotoesValor.Descartar, &QToolButton::clicked, this, [this, k] { DescartarValorParcela(k); });
    connect(linha->lyBotoesDias.Descartar, &QToolButton::clicked, this, [this, k] { DescartarDiasParcela(k); });
    connect(linha->lyBotoesData.Descartar, &QToolButton::clicked, this, [this, k] { DescartarDataParcela(k); });
    for (QWidget* w : {static_cast<QWidget*>(linha->dtDataVencimento), static_cast<QWidget*>(linha->edtDias),
                       static_cast<QWidget*>(linha->edtValor)})
      w->installEventFilter(this);
    // The date field's inner line edit is a separate object, and a filter on the QDateEdit alone
    // would not see the events delivered to it.
    if (auto* texto = linha->dtDataVencimento->findChild<QLineEdit*>()) texto->installEventFilter(this);
    FLista->insertWidget(FLista->count() - 1, linha);
    FLinhas.push_back(linha);
  }
  rcNenhumRegistro->setVisible(FLinhas.empty());
}

// Replaces the whole plan, including any adjustments made by hand. The old plan is dropped before
// the count is read, so after a failure the list is empty and the balance is worked out again
// without it, rather than showing instalments that no longer match the count.
void TFrmVendaParcelasGerar::btnGerarParcelasClick() {
  FParcelas.clear();
  try {
    bool ok = false;
    int n = edtParcelas->text().trimmed().toInt(&ok);
    // Empty or unreadable text, including a number too large for an int, counts as one instalment.
    // A readable 0 is refused instead by the next check.
    if (!ok) n = 1;
    if (n < 1) throw std::runtime_error("A quantidade de parcelas deve ser maior que zero.");
    // The namespace is needed: inside the class the plain name finds the member GerarParcelas,
    // which hides the free function that does the splitting.
    FParcelas = kv::sale::GerarParcelas(FValorCobranca, n, FDataAtual);
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível gerar as parcelas\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    ctx_.Registrar(e, "BtnGerarParcelasTap", kUnidadeFrmVendaParcelasGerar);
  }
  MontarLinhas();
  AtualizarFaltaSobra();
  btnConfirmar->setFocus();
}

// Saves the amount of row k, counted from 1, and lets the later instalments absorb the difference.
// Returns false when the amount was not taken, which btnConfirmarClick uses to stop before
// storing.
bool TFrmVendaParcelasGerar::SalvarValorParcela(int k) {
  // Checking against FLinhas is enough for both vectors because they have equal length once
  // MontarLinhas has run.
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return false;
  auto* linha = FLinhas[k - 1];
  // The instalment's amount through the program's money reader: what it cannot read, or not above 0,
  // is not taken and the instalment keeps its amount.
  const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(linha->edtValor->text().toStdString());
  if (!lido.Valido || lido.Centavos <= 0) {
    linha->edtValor->setText(Moeda(FParcelas[k - 1].Valor));
    return false;
  }
  const double v = lido.Valor;
  // The spreading works on a copy, so a refusal leaves the plan exactly as it was.
  std::vector<TParcela> novas = FParcelas;
  if (!RedistribuirParcelas(novas, k, v, FValorCobranca)) {
    ctx_.Aviso(QStringLiteral("O valor informado não deixa saldo suficiente para redistribuir as parcelas posteriores."),
               "aviso", 3);
    linha->edtValor->setText(Moeda(FParcelas[k - 1].Valor));
    linha->lyBotoesValor.Ly->hide();
    return false;
  }
  FParcelas = novas;
  // The row saved and the later ones show their values with their value icons hidden; the earlier
  // rows keep whatever is being edited in them.
  for (size_t i = static_cast<size_t>(k) - 1; i < FLinhas.size(); ++i) {
    FLinhas[i]->edtValor->setText(Moeda(FParcelas[i].Valor));
    FLinhas[i]->lyBotoesValor.Ly->hide();
  }
  AtualizarFaltaSobra();
  return true;
}

// The three discards change only what the row shows: the plan still holds the last saved value,
// which goes back into the field, and the icons are hidden.
void TFrmVendaParcelasGerar::DescartarDataParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  QSignalBlocker b(FLinhas[k - 1]->dtDataVencimento);
  FLinhas[k - 1]->dtDataVencimento->setDate(FParcelas[k - 1].Vencimento);
  FLinhas[k - 1]->lyBotoesData.Ly->hide();
}

void TFrmVendaParcelasGerar::DescartarDiasParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  FLinhas[k - 1]->edtDias->setText(QString::number(FParcelas[k - 1].Dias));
  FLinhas[k - 1]->lyBotoesDias.Ly->hide();
}

void TFrmVendaParcelasGerar::DescartarValorParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  FLinhas[k - 1]->edtValor->setText(ValorSemFormato(FParcelas[k - 1].Valor));
  FLinhas[k - 1]->lyBotoesValor.Ly->hide();
}

// Takes a number of days and moves the due date with it, since the two must always agree. Opened
// on 10/03, 30 days gives 09/04, and 0 days falls due on the opening day itself.
void TFrmVendaParcelasGerar::SalvarDiasParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  bool ok = false;
  const int d = FLinhas[k - 1]->edtDias->text().trimmed().toInt(&ok);
  if (ok && d >= 0) {
    FParcelas[k - 1].Dias = d;
    FParcelas[k - 1].Vencimento = FDataAtual.addDays(d);
  }
  // Also runs when the text was unreadable or negative: the plan was not touched, so this puts its
  // days back in the field.
  MostrarDataDias(k);
}

// Refreshes date and days together, whichever of them was edited, and hides both icon pairs. An
// unsaved edit in the other of the two fields is therefore replaced. The caller has already
// checked k.
void TFrmVendaParcelasGerar::MostrarDataDias(int k) {
  auto* linha = FLinhas[k - 1];
  QSignalBlocker b(linha->dtDataVencimento);
  linha->dtDataVencimento->setDate(FParcelas[k - 1].Vencimento);
  linha->edtDias->setText(QString::number(FParcelas[k - 1].Dias));
  linha->lyBotoesData.Ly->hide();
  linha->lyBotoesDias.Ly->hide();
}

void TFrmVendaParcelasGerar::SalvarDataParcela(int k) {
  if (k < 1 || k > static_cast<int>(FLinhas.size())) return;
  const QDate escolhida = FLinhas[k - 1]->dtDataVencimento->date();
  const int dias = static_cast<int>(std::llabs(ctx_.Agora().date().daysTo(escolhida)));
  FParcelas[k - 1].Dias = dias;
  FParcelas[k - 1].Vencimento = FDataAtual.addDays(dias);
  MostrarDataDias(k);
}

// Compares the plan with the amount to charge and hides the bar when they agree to the cent. For a
// charge of 100.00, instalments adding up to 90.00 show "Falta:" with 10,00, and 110.00 shows
// "Sobra:" with 10,00. It must run after every change to the amounts in FParcelas.
void TFrmVendaParcelasGerar::AtualizarFaltaSobra() {
  const double soma = SomaParcelas(FParcelas);
  if (MesmoCentavo(soma, FValorCobranca)) {
    lyFaltaSobra->hide();
    return;
  }
  lyFaltaSobra->show();
  const bool sobra = soma > FValorCobranca;
  txtFaltaSobra->setText(sobra ? QStringLiteral("Sobra:") : QStringLiteral("Falta:"));
  txtValorFaltaSobra->setText(QString::fromStdString(
      kv::core::FormatFloat("###,###,###,##0.00", sobra ? soma - FValorCobranca : FValorCobranca - soma)));
  lyFaltaSobra->setProperty("estado", sobra ? "sobra" : "falta");
  for (QWidget* w : std::initializer_list<QWidget*>{lyFaltaSobra, rcFaltaSobra, txtFaltaSobra, txtValorFaltaSobra}) {
    // Qt does not apply a style sheet again when a dynamic property changes, so each widget is
    // unpolished and polished. The children are included because their colours can depend on the
    // property of the frame around them.
    w->style()->unpolish(w);
    w->style()->polish(w);
  }
}

QString TFrmVendaParcelasGerar::TextoFaltaSobra() const {
  // isVisibleTo asks whether the bar would show inside the overlay, so the text is still returned
  // while the overlay itself is hidden.
  return lyFaltaSobra->isVisibleTo(this) ? txtFaltaSobra->text() + QLatin1Char(' ') + txtValorFaltaSobra->text()
                                         : QString();
}

// Stores the plan and closes. It does nothing while the overlay is closing or hidden, because the
// F1 shortcut and the button can both reach it.
void TFrmVendaParcelasGerar::btnConfirmarClick() {
  if (Fechando() || !isVisible()) return;
  // A value typed and not saved yet is saved first, so the plan saved is the plan shown.
  for (size_t i = 0; i < FLinhas.size(); ++i) {
    // Each save rewrites the amounts of the later rows, so the following turns of the loop compare
    // the spread values and not what was in those fields before. One refused amount ends the
    // confirmation with the overlay still open.
    const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(FLinhas[i]->edtValor->text().toStdString());
    if ((!lido.Valido || !MesmoCentavo(lido.Valor, FParcelas[i].Valor)) && !SalvarValorParcela(static_cast<int>(i) + 1))
      return;
  }
  // The payment condition is the count followed by "x", such as "3x" for three instalments.
  const QString condicao = QString::number(static_cast<int>(FParcelas.size())) + QStringLiteral("x");
  // When the save is refused the overlay stays open with the plan intact, so the operator can
  // correct it and confirm again.
  if (!crediario_.Salvar(FVendaFormaPgtoIdpk, FClassificacao, FValorCobranca, FParcelas, condicao)) return;
  // The result fields are set before Fechar, so that AoFechar finds them ready.
  ParcelasGeradas = true;
  QtdeParcelas = static_cast<int>(FParcelas.size());
  Fechar();
}

void TFrmVendaParcelasGerar::btnCancelarClick() {
  if (Fechando()) return;
  // The owner of the line may refuse by returning false, and the overlay then stays open. With no
  // callback set, cancelling just closes.
  if (CancelarLinha && !CancelarLinha()) return;
  ParcelasGeradas = false;
  Fechar();
}

// Shared by confirming and cancelling, so AoFechar runs for both and has to read ParcelasGeradas
// to tell them apart.
void TFrmVendaParcelasGerar::Fechar() {
  FecharDepois([this] {
    if (AoFechar) AoFechar();
  });
}

}  // namespace kv::sale
