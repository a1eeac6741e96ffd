/*
 * Runs the dialog that adds one product to the sale or edits an item already in it.
 * AbrirInsercaoProduto or AbrirEdicaoProduto loads the TItemVendaDialogo model and Exibir paints
 * it; from then on each change takes the same round: LerCampos copies the fields into the model,
 * the model recalculates, Exibir writes the fields again. eventFilter drives that round from focus
 * changes, Enter and taps, and it guards the unit price, which may need a supervisor's password.
 * The last accepted price is held in precoConferido_ and the current permission in precoLiberado_.
 * Confirming validates and saves through the model; both confirm and cancel end in Fechar, which
 * calls OnClose.
 */
#include "sale/screens/frm_venda_produto_inserir_editar.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <cmath>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/tag_manipulador.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/valor_monetario.h"
#include "sale/numero_br.h"
#include "sale/screens/frm_senha_supervisor.h"
#include "sale/senha_supervisor.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

// The chosen package option's mark: a white disc, as the empty circle's size.
const QByteArray kCirculoCheio = QByteArrayLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 22 22\"><circle cx=\"11\" cy=\"11\" r=\"8\" "
    "fill=\"#FFFFFF\"/></svg>");

QString Fmt(const char* p, double v) { return QString::fromStdString(kv::core::FormatFloat(p, v)); }
// Returns a bare number with no reason for a refusal, so it serves the quantity, whose text
// Validar judges on confirm, and the price comparison after a refused password. Amounts that go
// into the item pass through LerMoeda.
double Valor(const QLineEdit* e) { return kv::core::ConverterMoedaParaFloat(e->text().toStdString()); }
// A money field read as money text (thousands points and blanks ignored; blank is 0). False, with the
// reason, for a text that is not a number: read as 0, a typed "10,,5" would drop the discount (or the
// price or total) without a word and the item would be saved at the wrong amount.
bool LerMoeda(const QLineEdit* e, double& destino, QString& recusa) {
  // Stripped in this order, "R$ 1.234,50" becomes "1234,50" and is read as 1234.5. The points must
  // go because Exibir itself writes them into the fields.
  QString t = e->text();
  t.remove(QStringLiteral("R$"));
  t.remove(u'.');
  t.remove(QRegularExpression(QStringLiteral("\\s")));
  if (t.isEmpty()) {
    destino = 0;
    return true;
  }
  double v = 0;
  // `destino` is written only on success, so a caller's amount survives a refused text. The finite
  // check also keeps infinities and NaN out of the totals.
  if (!kv::core::TryStrToFloatBR(t.toStdString(), v) || !std::isfinite(v)) {
    // The second reader is called only for its message; its value is not used. When it finds
    // nothing to say, the general text stands in, so `recusa` is filled on each refusal.
    const kv::core::TValorDigitado lido = kv::core::LerValorMonetario(e->text().toStdString());
    recusa = lido.Mensagem.empty() ? QStringLiteral("Valor inválido!") : QString::fromStdString(lido.Mensagem);
    return false;
  }
  destino = v;
  return true;
}
QString Parenteses(const std::string& t) { return QString::fromStdString(kv::core::FormatarEntreParenteses(t)); }

// Only builds the field. The character filter works once the constructor has installed the event
// filter on it, so a new numeric field must be added both to that list and to `numerico` in
// eventFilter.
QLineEdit* CampoNumerico(const QString& texto, QWidget* parent) {
  auto* e = new QLineEdit(texto, parent);
  e->setObjectName(QStringLiteral("edtValorGrande"));
  e->setMinimumHeight(48);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The typed characters are filtered (eventFilter): digits and the comma only. A validator would also
  // refuse every key in a field that shows a thousands point.
  return e;
}

// The field is reparented into the returned box by its layout, so hiding or deleting the box takes
// the label and the field along.
QWidget* Rotulado(const QString& rotulo, QWidget* campo, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* l = new QLabel(rotulo, w);
  l->setObjectName(QStringLiteral("rotuloCampoVenda"));
  v->addWidget(l);
  v->addWidget(campo);
  return w;
}

}  // namespace

// Builds the widgets from top to bottom and wires them; no item is loaded here. The fields show
// placeholder values until one of the two opening methods has filled the model and called Exibir.
TFrmVendaProdutoInserirEditar::TFrmVendaProdutoInserirEditar(QWidget* anchor, ContextoVenda& ctx, TVenda& venda,
                                                             const kv::core::TAtalhosAlteraProdutoVenda& atalhos,
                                                             const kv::core::TAtalhosGerais& gerais)
    : TSobreposicaoVenda(anchor, 550), ctx_(ctx), venda_(venda), atalhos_(atalhos), gerais_(gerais),
      modelo_(std::make_unique<TItemVendaDialogo>(ctx, venda)) {
  setObjectName(QStringLiteral("FrmVendaProdutoInserirEditar"));
  FecharNoFundo = true;
  QWidget* c = Cartao();

  auto* cab = new QHBoxLayout;
  txtTitulo = new QLabel(c);
  txtTitulo->setObjectName(QStringLiteral("tituloSobreposicao"));
  cab->addWidget(txtTitulo, 1);
  btnCancelar = BotaoVenda(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), c);
  cab->addWidget(btnCancelar);
  Corpo()->addLayout(cab);

  lyPacoteBarra = new QWidget(c);
  auto* vp = new QVBoxLayout(lyPacoteBarra);
  vp->setContentsMargins(0, 0, 0, 0);
  auto* tp = new QLabel(QStringLiteral("Selecione a opção desejada"), lyPacoteBarra);
  tp->setObjectName(QStringLiteral("txtPacoteBarra"));
  vp->addWidget(tp);
  // The note shows the mark itself that the options already in the sale carry.
  txtItemUtilizado = new QWidget(lyPacoteBarra);
  {
    auto* h = new QHBoxLayout(txtItemUtilizado);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    auto* antes = new QLabel(QStringLiteral("Itens com \""), txtItemUtilizado);
    auto* marca = new QLabel(txtItemUtilizado);
    marca->setObjectName(QStringLiteral("svgItemUtilizado"));
    marca->setFixedSize(18, 18);
    marca->setPixmap(kv::shell::IconePixmap(QStringLiteral("venda-usado"), 18, QColor(0xF5, 0xB7, 0x00)));
    auto* depois = new QLabel(QStringLiteral("\", já foram adicionados anteriormente."), txtItemUtilizado);
    for (QLabel* l : {antes, depois}) l->setObjectName(QStringLiteral("textoSecundario"));
    h->addWidget(antes);
    h->addWidget(marca);
    h->addWidget(depois);
    h->addStretch(1);
  }
  vp->addWidget(txtItemUtilizado);
  glPacoteBarra = new QGridLayout;
  glPacoteBarra->setSpacing(6);
  glPacoteBarra->setContentsMargins(30, 0, 30, 0);
  vp->addLayout(glPacoteBarra);
  Corpo()->addWidget(lyPacoteBarra);

  txtNomeProduto = new QLabel(c);
  txtNomeProduto->setObjectName(QStringLiteral("txtNomeProdutoDialogo"));
  txtNomeProduto->setWordWrap(true);
  Corpo()->addWidget(txtNomeProduto);
  auto* info = new QHBoxLayout;
  txtCodigo = new QLabel(c);
  txtCodBarra = new QLabel(c);
  txtSku = new QLabel(c);
  txtUnidade = new QLabel(c);
  for (QLabel* l : {txtCodigo, txtCodBarra, txtSku, txtUnidade}) {
    l->setObjectName(QStringLiteral("textoSecundario"));
    info->addWidget(l);
  }
  info->addStretch();
  Corpo()->addLayout(info);

  edtDetalhesProduto = new QLineEdit(c);
  edtDetalhesProduto->setMinimumHeight(44);
  edtDetalhesProduto->setMaxLength(500);
  Corpo()->addWidget(Rotulado(QStringLiteral("DETALHES DO ITEM"), edtDetalhesProduto, c));

  // One field a row: quantity, unit price (its notice above it), discount with its R$/% mode, total.
  auto* qtdeBox = new QWidget(c);
  auto* hq = new QHBoxLayout(qtdeBox);
  hq->setContentsMargins(0, 0, 0, 0);
  rctSub = new QToolButton(qtdeBox);
  rctSub->setObjectName(QStringLiteral("btnQtdeDialogo"));
  rctSub->setIcon(kv::shell::Icone(QStringLiteral("venda-menos")));
  rctSub->setFixedSize(48, 48);
  // Without focus of its own, a click on the button leaves the cursor in the field being edited,
  // so no focus-out runs that field's leaving step halfway through. The plus button and the
  // discount mode button follow the same rule.
  rctSub->setFocusPolicy(Qt::NoFocus);
  edtQtde = CampoNumerico(QStringLiteral("1"), qtdeBox);
  edtQtde->setAlignment(Qt::AlignCenter);
  rctAdd = new QToolButton(qtdeBox);
  rctAdd->setObjectName(QStringLiteral("btnQtdeDialogo"));
  rctAdd->setIcon(kv::shell::Icone(QStringLiteral("venda-mais")));
  rctAdd->setFixedSize(48, 48);
  rctAdd->setFocusPolicy(Qt::NoFocus);
  hq->addWidget(rctSub);
  hq->addWidget(edtQtde, 1);
  hq->addWidget(rctAdd);
  auto* rotQtde = new QHBoxLayout;
  txtAtalhoDiminuir = new QLabel(c);
  txtAtalhoAumentar = new QLabel(c);
  txtAtalhoDiminuir->setObjectName(QStringLiteral("textoSecundario"));
  txtAtalhoAumentar->setObjectName(QStringLiteral("textoSecundario"));
  auto* qtdeCol = new QWidget(c);
  auto* vq = new QVBoxLayout(qtdeCol);
  vq->setContentsMargins(0, 0, 0, 0);
  vq->setSpacing(2);
  auto* lq = new QLabel(QStringLiteral("QUANTIDADE"), qtdeCol);
  lq->setObjectName(QStringLiteral("rotuloCampoVenda"));
  rotQtde->addWidget(txtAtalhoDiminuir);
  rotQtde->addStretch();
  rotQtde->addWidget(lq);
  rotQtde->addStretch();
  rotQtde->addWidget(txtAtalhoAumentar);
  vq->addLayout(rotQtde);
  vq->addWidget(qtdeBox);
  Corpo()->addWidget(qtdeCol);

  auto* precoCol = new QWidget(c);
  auto* vpc = new QVBoxLayout(precoCol);
  vpc->setContentsMargins(0, 0, 0, 0);
  vpc->setSpacing(2);
  txtAvisoPreco = new QLabel(precoCol);
  txtAvisoPreco->setObjectName(QStringLiteral("txtAvisoPreco"));
  txtAvisoPreco->hide();
  vpc->addWidget(txtAvisoPreco);
  auto* rotPreco = new QHBoxLayout;
  auto* lp = new QLabel(QStringLiteral("VALOR UNITÁRIO"), precoCol);
  lp->setObjectName(QStringLiteral("rotuloCampoVenda"));
  rotPreco->addWidget(lp);
  rotPreco->addStretch();
  // The price the item had before this edit, in the accent colour.
  txtValorUnitarioAnterior = new QLabel(QStringLiteral("0,00"), precoCol);
  txtValorUnitarioAnterior->setObjectName(QStringLiteral("txtValorUnitarioAnterior"));
  txtValorUnitarioAnterior->setStyleSheet(QStringLiteral("color:#00ACFA;font-size:13pt;"));
  txtValorUnitarioAnterior->hide();
  rotPreco->addWidget(txtValorUnitarioAnterior);
  vpc->addLayout(rotPreco);
  edtValorUnitario = CampoNumerico(QStringLiteral("0,00"), precoCol);
  vpc->addWidget(edtValorUnitario);
  Corpo()->addWidget(precoCol);

  auto* descCol = new QWidget(c);
  auto* vd = new QVBoxLayout(descCol);
  vd->setContentsMargins(0, 0, 0, 0);
  vd->setSpacing(2);
  auto* ld = new QLabel(QStringLiteral("DESCONTO"), descCol);
  ld->setObjectName(QStringLiteral("rotuloCampoVenda"));
  vd->addWidget(ld);
  auto* hd = new QHBoxLayout;
  edtDescontoProduto = CampoNumerico(QStringLiteral("0,00"), descCol);
  // The discount mode is its icon: "R$" (an amount) or "%" (a percentage); the text names it too.
  SvgTipoDesconto = new QToolButton(descCol);
  SvgTipoDesconto->setObjectName(QStringLiteral("btnTipoDesconto"));
  SvgTipoDesconto->setFixedSize(56, 48);
  SvgTipoDesconto->setIconSize(QSize(30, 30));
  SvgTipoDesconto->setToolButtonStyle(Qt::ToolButtonIconOnly);
  SvgTipoDesconto->setFocusPolicy(Qt::NoFocus);
  txtAtalhoTipoDesconto = new QLabel(descCol);
  txtAtalhoTipoDesconto->setObjectName(QStringLiteral("textoSecundario"));
  hd->addWidget(edtDescontoProduto, 1);
  hd->addWidget(SvgTipoDesconto);
  hd->addWidget(txtAtalhoTipoDesconto);
  vd->addLayout(hd);
  Corpo()->addWidget(descCol);
  edtValorTotal = CampoNumerico(QStringLiteral("0,00"), c);
  Corpo()->addWidget(Rotulado(QStringLiteral("VALOR TOTAL"), edtValorTotal, c));

  btnConfirmar = BotaoVenda(QStringLiteral("Salvar"), QStringLiteral("btnPrimario"), c);
  btnConfirmar->setMinimumHeight(52);
  Corpo()->addWidget(btnConfirmar);

  // The buttons and the keyboard shortcuts made in Abrir end in the same methods, so a guard has
  // to sit in the method and not in the button's handler.
  connect(btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });
  connect(rctAdd, &QToolButton::clicked, this, [this] { Mais(); });
  connect(rctSub, &QToolButton::clicked, this, [this] { Menos(); });
  connect(SvgTipoDesconto, &QToolButton::clicked, this, [this] { AlternarTipoDesconto(); });
  AoCancelar = [this] { btnCancelarClick(); };
  // The order of Enter, the recalculation on leaving a field, the character filter and the price
  // lock all hang on this filter.
  for (QLineEdit* e : {edtDetalhesProduto, edtQtde, edtValorUnitario, edtDescontoProduto, edtValorTotal})
    e->installEventFilter(this);
}

TFrmVendaProdutoInserirEditar::~TFrmVendaProdutoInserirEditar() = default;

QString TFrmVendaProdutoInserirEditar::VendaItemIdpk() const { return modelo_->VendaItemIdpk; }

void TFrmVendaProdutoInserirEditar::AbrirInsercaoProduto(const QString& produto, const QString& pacote, double qtde,
                                                         double valorTotal) {
  // A failure is logged and the dialog stays as far as it got.
  kv::core::ExecutarComTag("AbrirInsercaoProduto", "frame.venda.produto.inserir.editar", [&] {
    // Cleared before anything else, since the leaving methods, FocarCampoPreco, AbrirTeclado,
    // confirm and cancel all do nothing while FFechando is set.
    FFechando = false;
    canceladoProcesso = false;
    txtTitulo->setText(QStringLiteral("Inserção de item"));
    btnConfirmar->setText(QStringLiteral("Adicionar") + Parenteses(atalhos_.AtalhoConfirmar));
    // Comes before the load because it needs only the configured keys, while Exibir and
    // CarregarPacotes need the loaded model. CarregarPacotes also measures the window and the
    // card, so it has to follow the showing.
    Abrir();
    modelo_->CarregarInsercao(produto, pacote, qtde, valorTotal);
    precoLiberado_ = false;
    // The loaded price counts as already accepted. Only a price that moves away from it can call
    // for the supervisor's password on confirm.
    precoConferido_ = modelo_->ValorUnitario;
    Exibir();
    CarregarPacotes();
    Focar(TCampoItem::Quantidade);
  });
}

void TFrmVendaProdutoInserirEditar::AbrirEdicaoProduto(const QString& produto, const QString& item,
                                                       double valorUnitarioAnterior, double desconto) {
  kv::core::ExecutarComTag("AbrirEdicaoProduto", "frame.venda.produto.inserir.editar", [&] {
    FFechando = false;
    canceladoProcesso = false;
    txtTitulo->setText(QStringLiteral("Edição de item"));
    btnConfirmar->setText(QStringLiteral("Atualizar") + Parenteses(atalhos_.AtalhoConfirmar));
    Abrir();
    modelo_->CarregarEdicao(produto, item, valorUnitarioAnterior, desconto);
    precoLiberado_ = false;
    precoConferido_ = modelo_->ValorUnitario;
    // Exibir does not write the details field, so the saved text is put in here. Left out, the
    // next LerCampos would copy an empty field over the item's details.
    edtDetalhesProduto->setText(modelo_->Detalhes);
    Exibir();
    CarregarPacotes();
    Focar(TCampoItem::Quantidade);
  });
}

// Prepares captions and keys from the configured shortcuts and shows the dialog. It can run again
// on the same object, which is why the old shortcuts are removed first.
void TFrmVendaProdutoInserirEditar::Abrir() {
  btnCancelar->setText(QStringLiteral("Cancelar") + Parenteses(gerais_.AtalhoVoltar));
  TeclaCancelar = QKeySequence(QString::fromStdString(gerais_.AtalhoVoltar));
  txtAtalhoTipoDesconto->setText(Parenteses(atalhos_.AtalhoMudarTipoDesconto).trimmed());
  txtAtalhoAumentar->setText(Parenteses(atalhos_.AtalhoAumentarQuantidade).trimmed());
  txtAtalhoDiminuir->setText(Parenteses(atalhos_.AtalhoDiminuirQuantidade).trimmed());
  // Two live shortcuts on the same key would be ambiguous to Qt, which then emits
  // `activatedAmbiguously` instead of `activated`, and the key would stop working.
  for (QShortcut* s : atalhosTeclas_) delete s;
  atalhosTeclas_.clear();
  const auto atalho = [this](const std::string& tecla, std::function<void()> f) {
    // An action with no key configured gets no shortcut and stays reachable by its button.
    if (tecla.empty()) return;
    auto* s = new QShortcut(QKeySequence(QString::fromStdString(tecla)), this);
    // The keys answer only while the focus is inside this dialog, so they do not fire from the
    // sale screen around it.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, std::move(f));
    atalhosTeclas_.push_back(s);
  };
  atalho(atalhos_.AtalhoConfirmar, [this] { btnConfirmarClick(); });
  atalho(atalhos_.AtalhoMudarTipoDesconto, [this] { AlternarTipoDesconto(); });
  atalho(atalhos_.AtalhoAumentarQuantidade, [this] { Mais(); });
  atalho(atalhos_.AtalhoDiminuirQuantidade, [this] { Menos(); });
  Mostrar();
  setFocus();
}

// Writes the model over the fields, so text not yet read by LerCampos is lost; callers read first.
// Amounts are shown to the cent, and the next LerCampos reads that shown text back: a unit price
// of 3.333 appears as 3,33 and returns to the model as 3.33. The quantity keeps up to four
// decimals, so 1.5 shows as 1,5.
void TFrmVendaProdutoInserirEditar::Exibir() {
  const TItemVendaDialogo& m = *modelo_;
  txtNomeProduto->setText(m.Nome);
  txtCodigo->setText(m.Codigo);
  txtCodBarra->setText(QStringLiteral("Cód. barras: ") + m.CodBarra);
  txtCodBarra->setVisible(!m.CodBarra.isEmpty());
  txtSku->setText(m.Sku);
  txtUnidade->setText(m.Unidade);
  edtQtde->setText(Fmt("###,###,###,##0.####", m.Quantidade));
  edtValorUnitario->setText(Fmt("###,###,###,##0.00", m.ValorUnitario));
  edtDescontoProduto->setText(Fmt("###,###,###,##0.00", m.Desconto));
  edtValorTotal->setText(Fmt("###,###,###,##0.00", m.ValorTotal));
  // When the total is not editable, Enter in the discount field goes straight to the confirm
  // button, as eventFilter tests this same state.
  edtValorTotal->setEnabled(m.TotalEditavel());
  // The button shows only its icon, yet the text matters: the tooltip copies it and AbrirTeclado
  // reads it to title the keypad with (%) or (R$).
  SvgTipoDesconto->setText(m.DescontoPercentual ? QStringLiteral("%") : QStringLiteral("R$"));
  SvgTipoDesconto->setIcon(kv::shell::Icone(m.DescontoPercentual ? QStringLiteral("venda-porcento")
                                                                 : QStringLiteral("venda-reais"),
                                            kv::shell::kCorDestaque));
  SvgTipoDesconto->setToolTip(SvgTipoDesconto->text());
  SvgTipoDesconto->setProperty("percentual", m.DescontoPercentual);
  // Edit mode: the price the caller handed in, shown when there is one.
  txtValorUnitarioAnterior->setText(Fmt("###,###,###,##0.00", m.Insercao ? 0.0 : m.ValorUnitarioAnterior));
  txtValorUnitarioAnterior->setVisible(m.ExibirValorAnterior);
  edtValorUnitario->setEnabled(m.PermiteMudarPreco);
  const QString aviso = m.AvisoPreco();
  txtAvisoPreco->setText(aviso);
  txtAvisoPreco->setProperty("erro", !m.PermiteMudarPreco);
  // Qt does not apply property-based style rules again when a dynamic property changes; taking the
  // style off and putting it back makes the new "erro" value show.
  txtAvisoPreco->style()->unpolish(txtAvisoPreco);
  txtAvisoPreco->style()->polish(txtAvisoPreco);
  txtAvisoPreco->setVisible(!aviso.isEmpty());
}

// Rebuilds the option buttons from the model's list, so marks and selection always come from the
// model and not from what was clicked. An empty list hides the whole strip.
void TFrmVendaProdutoInserirEditar::CarregarPacotes() {
  // The button's parent is its cell, so deleting the cell takes the button, its layout and its
  // gold check with it and frees its place in the grid. The list is then cleared because its
  // pointers no longer lead anywhere.
  for (QPushButton* b : OpcoesPacote) delete b->parentWidget();
  OpcoesPacote.clear();
  const auto& pacotes = modelo_->Pacotes();
  lyPacoteBarra->setVisible(!pacotes.empty());
  txtItemUtilizado->setVisible(modelo_->AlgumPacoteUtilizado());
  // Option width: the longest description (or "PRINCIPAL" when that is under 9 characters) with its
  // two icons and 20 to spare; as many as fit in the window's width less 20, each that share less 16.
  QString maior;
  for (const OpcaoPacote& p : pacotes)
    if (!p.Idpk.isEmpty() && p.Descricao.size() > maior.size()) maior = p.Descricao;
  if (maior.size() < 9) maior = QStringLiteral("PRINCIPAL");
  QFont fonte = font();
  fonte.setPointSize(11);
  fonte.setBold(true);
  // The 24 and 36 are the room for the circle and for the gold check, added even when no option
  // has been used, so all the cells keep one width.
  const int W = QFontMetrics(fonte).horizontalAdvance(maior) + 24 + 36 + 20;
  auto* janela = window();
  const int A = std::max(1, (janela ? janela->width() : width()) - 20);
  const int K = A / std::max(1, W);
  // With a text needing W = 200 in a window 1000 wide, A is 980, K is 4 and the width is 980 / 4 -
  // 16 = 229. When fewer than two would fit, the option takes all of A and is cut down to the card
  // below.
  int largura = K < 2 ? A : A / K - 16;
  const QMargins corpo = Corpo()->contentsMargins(), lados = glPacoteBarra->contentsMargins();
  // The window can be far wider than the card, so the width is held to what the card leaves
  // between its margins. The lower bound of 1 keeps the divisions below on a positive number.
  const int disponivel =
      std::max(1, Cartao()->width() - corpo.left() - corpo.right() - lados.left() - lados.right());
  largura = std::min(largura, disponivel);
  // Between the 30 px sides a second row of options was cut off by the strip: they share one row while their text fits.
  const int n = static_cast<int>(pacotes.size());
  // Going on with W = 200 and a width of 229, with 450 free and a spacing of 6: two options get
  // (450 - 6) / 2 = 222 each, which is under 229 and at least 180, so they shrink to share the
  // row. Three would get 146, too little for the text, and keep 229.
  const int umaLinha = n > 1 ? (disponivel - (n - 1) * glPacoteBarra->horizontalSpacing()) / n : largura;
  if (umaLinha < largura && umaLinha >= W - 20) largura = umaLinha;
  // One spacing is added on both sides because n columns have only n - 1 gaps. With 450 free and a
  // width of 222 this gives 456 / 228 = 2 columns; without it, 450 / 228 would give 1.
  const int colunas = std::max(1, (disponivel + glPacoteBarra->horizontalSpacing()) /
                                      (largura + glPacoteBarra->horizontalSpacing()));
  int i = 0;
  for (const OpcaoPacote& p : pacotes) {
    // Each option a 64-high cell, the rounded option 2 inside it.
    auto* card = new QWidget(lyPacoteBarra);
    card->setFixedHeight(64);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(2, 2, 2, 2);
    h->setSpacing(0);
    auto* b = new QPushButton(p.Descricao, card);
    b->setObjectName(QStringLiteral("opcaoPacote"));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setCheckable(true);
    b->setChecked(p.Selecionado);
    b->setFocusPolicy(Qt::NoFocus);
    // The chosen option's mark is a filled circle, the others' an empty one.
    b->setIcon(p.Selecionado ? kv::shell::IconeDeSvg(kCirculoCheio) : kv::shell::Icone(QStringLiteral("venda-circulo"),
                                                                                        QColor(0x1E, 0x90, 0xFF)));
    b->setProperty("idpk", p.Idpk);
    h->addWidget(b, 1);
    if (p.Utilizado) {
      // The gold check lies over the option's right end: touching it tells, it does not select.
      auto* sobre = new QHBoxLayout(b);
      sobre->setContentsMargins(0, 0, 2, 0);
      sobre->addStretch(1);
      auto* usado = new QToolButton(b);
      usado->setObjectName(QStringLiteral("svgUtilizado"));
      usado->setIcon(kv::shell::Icone(QStringLiteral("venda-usado"), QColor(0xF5, 0xB7, 0x00)));
      usado->setFixedSize(36, 44);
      usado->setFocusPolicy(Qt::NoFocus);
      const QString texto = p.Descricao;
      connect(usado, &QToolButton::clicked, this, [this, texto] {
        ctx_.Aviso(QStringLiteral("A opção \"") + texto + QStringLiteral("\" já foi adicionada anteriormente para este registro."),
                   "aviso", 3);
      });
      sobre->addWidget(usado, 0, Qt::AlignVCenter);
    }
    // Copied for the handler, since `p` is a loop reference and the click comes after the loop has
    // ended.
    const QString id = p.Idpk;
    connect(b, &QPushButton::clicked, this, [this, id] { EscolherPacote(id); });
    card->setFixedWidth(largura);
    glPacoteBarra->addWidget(card, i / colunas, i % colunas, Qt::AlignLeft);
    OpcoesPacote.push_back(b);
    ++i;
  }
}

void TFrmVendaProdutoInserirEditar::EscolherPacote(const QString& idpk) {
  // The fields are read first so that a quantity, discount or detail just typed goes into the
  // model before Exibir paints over it.
  if (!LerCampos()) return;
  if (!modelo_->EscolherPacote(idpk)) {
    // The click has already toggled the checkable button; rebuilding the strip puts the marks back
    // on the option the model still holds.
    CarregarPacotes();
    return;
  }
  // The new option's price becomes the accepted one. Otherwise a changed option would look like a
  // price altered without the password, and SairPreco would undo it.
  precoConferido_ = modelo_->ValorUnitario;
  // A table price for the new option is told in blue (also on a product whose price is locked);
  // without one the price notice stays as it was.
  const QString aviso = txtAvisoPreco->text();
  // Exibir sets the notice from AvisoPreco, so its text, visibility and colour are kept beforehand
  // and put back when the new option has no table price. `isVisibleTo` asks for the label's own
  // state even if the dialog itself is not on screen.
  const bool avisoVisivel = txtAvisoPreco->isVisibleTo(this);
  const QVariant erro = txtAvisoPreco->property("erro");
  Exibir();
  const bool tabela = modelo_->ValorTabelaPreco > 0;
  txtAvisoPreco->setText(tabela ? QStringLiteral("Valor pela tabela de preço: ") +
                                      Fmt("###,###,###,##0.00", modelo_->ValorTabelaPreco)
                                : aviso);
  txtAvisoPreco->setProperty("erro", tabela ? QVariant(false) : erro);
  txtAvisoPreco->style()->unpolish(txtAvisoPreco);
  txtAvisoPreco->style()->polish(txtAvisoPreco);
  txtAvisoPreco->setVisible(tabela || avisoVisivel);
  CarregarPacotes();
  // The table price is a floor for the new option too: said, and the price is asked for.
  if (modelo_->AbaixoDaTabela()) {
    ctx_.Aviso(QStringLiteral("Não é possível informar o valor de venda menor que o valor da tabela de preço!"), "aviso", 4);
    FocarCampoPreco();
  }
}

// Copies the fields into the model and returns false at the first amount that cannot be read,
// after telling the operator; callers must then stop before Exibir, which would wipe the text to
// be mended. The quantity is not refused here, as Validar receives its raw text on confirm.
bool TFrmVendaProdutoInserirEditar::LerCampos(bool focarRecusado) {
  TItemVendaDialogo& m = *modelo_;
  m.Quantidade = Valor(edtQtde);
  m.Detalhes = edtDetalhesProduto->text();
  // The money fields: a text the money reader refuses is said and left for the operator to mend;
  // the item keeps its amounts until then.
  QString recusa;
  for (auto [campo, destino] : {std::pair<QLineEdit*, double*>{edtValorUnitario, &m.ValorUnitario},
                                {edtDescontoProduto, &m.Desconto},
                                {edtValorTotal, &m.ValorTotal}}) {
    if (LerMoeda(campo, *destino, recusa)) continue;
    ctx_.Aviso(recusa, "aviso", 4);
    // Only confirm asks for this. The leaving methods run while the focus is already on its way
    // elsewhere, and pulling it back from there would fight the operator's move.
    if (focarRecusado) {
      campo->setFocus();
      campo->selectAll();
    }
    return false;
  }
  return true;
}

// The result tells eventFilter whether Enter may move on. The step runs for Enter and again for
// the focus-out that follows, so it has to give the same result when repeated. While closing it
// does nothing and allows the move.
bool TFrmVendaProdutoInserirEditar::SairQtde() {
  if (FFechando) return true;
  if (!LerCampos()) return false;
  modelo_->RecalcularValorTotal();
  Exibir();
  return true;
}

// Settles the typed price in a fixed order: undo an unapproved change, replace a missing price,
// compare with the table price, round, then recalculate. False keeps Enter from moving on, either
// for an unreadable field or for a price under the table.
bool TFrmVendaProdutoInserirEditar::SairPreco() {
  if (FFechando) return true;
  if (!LerCampos()) return false;
  // A price that reached the field without the supervisor's password is not kept.
  if (PrecoBloqueado() && std::fabs(modelo_->ValorUnitario - precoConferido_) > 0.0049)
    modelo_->ValorUnitario = precoConferido_;
  // Written as a negated test so that NaN is caught as well as zero and negatives. An insertion
  // falls back to 0, an edit to the price the caller handed in.
  if (!(modelo_->ValorUnitario > 0)) modelo_->ValorUnitario = modelo_->Insercao ? 0 : modelo_->ValorUnitarioAnterior;
  // Asked before the rounding, so the check sees the price as typed: 9,996 is compared as it is
  // and not as the 10,00 it would turn into.
  bool abaixo = modelo_->AbaixoDaTabela();
  // The field shows the price to the cent, and the total is worked from the price it shows.
  modelo_->ValorUnitario = kv::core::StrToFloatDefBR(kv::core::FormatFloat("0.00", modelo_->ValorUnitario),
                                                     modelo_->ValorUnitario);
  // The rounded price is the new accepted one, so the comparisons on confirm and in the password
  // answer start from what the field shows.
  precoConferido_ = modelo_->ValorUnitario;
  modelo_->RecalcularValorTotal();
  Exibir();
  if (abaixo) {
    ctx_.Aviso(QStringLiteral("Não é possível informar o valor de venda menor que o valor da tabela de preço!"), "aviso", 4);
    FocarCampoPreco();
    return false;
  }
  return true;
}

bool TFrmVendaProdutoInserirEditar::SairDesconto() {
  if (FFechando) return true;
  if (!LerCampos()) return false;
  modelo_->RecalcularValorTotal();
  Exibir();
  return true;
}

// Works backwards: the total typed by the operator decides the quantity. A total of zero or less
// is first worked out again from the other amounts, so the quantity is not derived from an empty
// field.
bool TFrmVendaProdutoInserirEditar::SairTotal() {
  if (FFechando) return true;
  if (!LerCampos()) return false;
  if (!(modelo_->ValorTotal > 0)) modelo_->RecalcularValorTotal();
  modelo_->CalcularQuantidadePeloValorTotal();
  Exibir();
  edtValorTotal->setText(Fmt("###,###,###,##0.00", modelo_->ValorTotal));
  return true;
}

void TFrmVendaProdutoInserirEditar::Mais() {
  if (!LerCampos()) return;
  const auto q = LerNumeroBr(edtQtde->text());
  // A quantity that LerNumeroBr cannot read counts as 1, so plus gives 2 and, in Menos, minus
  // gives 0.
  modelo_->Quantidade = q.value_or(1) + 1;
  modelo_->RecalcularValorTotal();
  Exibir();
  edtQtde->setText(QString::fromStdString(kv::core::FloatToStrBR(modelo_->Quantidade)));
}

void TFrmVendaProdutoInserirEditar::Menos() {
  if (!LerCampos()) return;
  double q = LerNumeroBr(edtQtde->text()).value_or(1);
  // Zero is the stop: pressing minus at 0 leaves 0. Whether such a quantity may be saved is for
  // Validar to say on confirm.
  if (q > 0) q -= 1;
  modelo_->Quantidade = q;
  modelo_->RecalcularValorTotal();
  Exibir();
  edtQtde->setText(QString::fromStdString(kv::core::FloatToStrBR(modelo_->Quantidade)));
}

void TFrmVendaProdutoInserirEditar::AlternarTipoDesconto() {
  // The typed discount has to reach the model before the mode changes, because Exibir then
  // rewrites the field from the model.
  if (!LerCampos()) return;
  modelo_->AlternarTipoDesconto();
  Exibir();
}

bool TFrmVendaProdutoInserirEditar::PrecoPedeSenha() const {
  return ExigeSenhaSupervisor(ctx_, QStringLiteral("alterar_preco_produto"));
}

// Switched off while the password is being asked for, so that confirm, the discount mode and the
// quantity keys do not act on the item behind the prompt.
void TFrmVendaProdutoInserirEditar::HabilitarAtalhos(bool sim) {
  for (QShortcut* s : atalhosTeclas_) s->setEnabled(sim);
}

// The way into the price field. A disabled field passes the focus to the discount, a blocked one
// asks for the password, an open one is focused at once. `teclado` asks for the keypad as well,
// when the field was reached by a tap.
void TFrmVendaProdutoInserirEditar::FocarCampoPreco(bool teclado) {
  if (FFechando) return;
  if (!edtValorUnitario->isEnabled()) {
    Focar(TCampoItem::Desconto);
    return;
  }
  if (PrecoBloqueado()) {
    // The wish is added up, not overwritten: the press gives the focus and opens the prompt
    // without a keypad, and the release of the same tap comes later and may set it. The answer to
    // the prompt uses the wish once and clears it.
    tecladoAoLiberar_ = tecladoAoLiberar_ || teclado;
    HabilitarAtalhos(false);
    // The answer arrives later, when the dialog may already have been destroyed; the guarded
    // pointer turns null in that case.
    QPointer<TFrmVendaProdutoInserirEditar> self(this);
    SolicitarSenhaSupervisor(
        ctx_,
        [self](bool ok) {
          if (!self) return;
          self->HabilitarAtalhos(true);
          const bool teclado = self->tecladoAoLiberar_;
          self->tecladoAoLiberar_ = false;
          if (self->FFechando) return;
          if (!ok) {
            // Refused: a price put into the field some other way goes back to the one let in before.
            if (std::fabs(Valor(self->edtValorUnitario) - self->precoConferido_) > 0.0049) {
              // The other fields are read first so their typed values survive Exibir; the price
              // that came with them is then replaced. The margin of 0.0049 lets rounding pass, as
              // 3.333 against 3,33, but catches a change of one cent.
              self->LerCampos();
              self->modelo_->ValorUnitario = self->precoConferido_;
              self->modelo_->RecalcularValorTotal();
              self->Exibir();
            }
            self->Focar(TCampoItem::Desconto);
            return;
          }
          // Set before the focus is given, so that the FocusIn branch of eventFilter already finds
          // the permission when the field receives it.
          self->precoLiberado_ = true;
          self->edtValorUnitario->setFocus();
          self->edtValorUnitario->selectAll();
          if (teclado) self->AbrirTeclado(self->edtValorUnitario);
        },
        QStringLiteral("ALTERAR PREÇO PRODUTO"), this);
    return;
  }
  Focar(TCampoItem::Preco);
  if (teclado) AbrirTeclado(edtValorUnitario);
}

void TFrmVendaProdutoInserirEditar::Focar(TCampoItem campo) {
  QLineEdit* e = nullptr;
  switch (campo) {
    case TCampoItem::Quantidade: e = edtQtde; break;
    case TCampoItem::Preco: e = edtValorUnitario; break;
    case TCampoItem::Desconto: e = edtDescontoProduto; break;
    case TCampoItem::Total: e = edtValorTotal; break;
    case TCampoItem::Detalhes: e = edtDetalhesProduto; break;
    case TCampoItem::Nenhum: return;
  }
  // The delay lets the key or mouse event in progress finish before the text is selected. The
  // field is the timer's context, so nothing runs if it is destroyed in the meantime.
  QTimer::singleShot(10, e, [e] {
    e->setFocus();
    e->selectAll();
  });
}

bool TFrmVendaProdutoInserirEditar::eventFilter(QObject* o, QEvent* e) {
  const bool numerico = o == edtQtde || o == edtValorUnitario || o == edtDescontoProduto || o == edtValorTotal;
  const bool campo = numerico || o == edtDetalhesProduto;
  if (e->type() == QEvent::FocusIn && campo) {
    if (o != edtValorUnitario) {
      // The permission lasts only while the price field is in use; entering another of the
      // dialog's fields ends it.
      precoLiberado_ = false;
    } else if (PrecoBloqueado() && !FFechando) {
      const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
      if (r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
          r == Qt::ShortcutFocusReason) {
        // Reached by Tab, Shift+Tab or a click: the password first; the prompt takes the focus.
        FocarCampoPreco();
      } else {
        // Handed over by a closing overlay: moved on without asking (nothing is typed into it).
        QPointer<QLineEdit> desconto(edtDescontoProduto);
        // Put off until the current focus change is over, then checked again, as the focus may
        // have moved or the price been let in by that time.
        QTimer::singleShot(0, this, [this, desconto] {
          if (desconto && edtValorUnitario->hasFocus() && PrecoBloqueado()) desconto->setFocus();
        });
      }
      return false;
    }
  } else if (e->type() == QEvent::FocusOut) {
    if (o == edtQtde) SairQtde();
    else if (o == edtValorUnitario) SairPreco();
    else if (o == edtDescontoProduto) SairDesconto();
    else if (o == edtValorTotal) SairTotal();
  } else if (e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    const int k = ke->key();
    // Nothing is typed into a unit price the supervisor has not let in.
    if (o == edtValorUnitario && PrecoBloqueado()) return true;
    // Keys such as Backspace, Enter and Tab carry control codes below 0x20 and pass, as do Ctrl
    // combinations. Pasted text therefore goes round this filter, and LerMoeda has to be ready for
    // any content.
    if (numerico && !ke->text().isEmpty() && ke->text().at(0).unicode() >= 0x20 &&
        !(ke->modifiers() & Qt::ControlModifier)) {
      // Numeric fields take digits and the decimal comma; any other typed character is dropped.
      const QChar c = ke->text().at(0);
      // `isDigit` is also true for digits of other scripts, so the bound of 0x80 limits it to 0 to
      // 9.
      if (!(c.isDigit() && c.unicode() < 0x80) && c != QLatin1Char(',')) return true;
    }
    // Enter and Tab walk from details to quantity, price, discount, total and confirm, passing
    // over a disabled price or total. A field whose leaving step returns false keeps the focus.
    // Shift+Tab arrives as another key and follows Qt's own order.
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab) {
      if (o == edtDetalhesProduto) Focar(TCampoItem::Quantidade);
      else if (o == edtQtde) { if (SairQtde()) { if (edtValorUnitario->isEnabled()) FocarCampoPreco(); else Focar(TCampoItem::Desconto); } }
      else if (o == edtValorUnitario) { if (SairPreco()) Focar(TCampoItem::Desconto); }
      else if (o == edtDescontoProduto) { if (SairDesconto()) { if (edtValorTotal->isEnabled()) Focar(TCampoItem::Total); else btnConfirmar->setFocus(); } }
      else if (o == edtValorTotal) { if (SairTotal()) btnConfirmar->setFocus(); }
      // The event ends here, otherwise Tab would also make Qt move the focus a second time.
      return true;
    }
  } else if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) && o == edtValorUnitario &&
             PrecoBloqueado()) {
    return true;  // the focus it gave asked for the password already
  } else if (e->type() == QEvent::MouseButtonRelease && campo && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    const bool toque = numerico && kv::shell::TTeclado::PedidoDeTeclado(static_cast<QMouseEvent*>(e));
    if (o == edtValorUnitario && PrecoBloqueado()) {
      // A tap opens the keypad once the supervisor lets the price in.
      tecladoAoLiberar_ = tecladoAoLiberar_ || toque;
      // The press has usually opened the prompt through the focus it gave; the test keeps the
      // release from opening a second one.
      if (!SenhaSupervisorAberta()) FocarCampoPreco(toque);
      return true;
    }
    // A click selects the field's text, as the focus operations do.
    QPointer<QLineEdit> alvo(static_cast<QLineEdit*>(o));
    // Runs after the field has handled the release itself, since its own handling could drop a
    // selection made now.
    QTimer::singleShot(0, this, [alvo] {
      if (alvo && alvo->hasFocus()) alvo->selectAll();
    });
    if (toque) AbrirTeclado(alvo);
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

// Opens the on-screen keypad for a field that can be edited. Without the shell window there is no
// keypad and the call does nothing.
void TFrmVendaProdutoInserirEditar::AbrirTeclado(QLineEdit* campo) {
  auto* janela = kv::shell::TFrmBackGround::Instance();
  if (!janela || FFechando || !campo->isEnabled() || campo->isReadOnly()) return;
  try {
    QString titulo;
    if (campo == edtQtde)
      titulo = QStringLiteral("Quantidade");
    else if (campo == edtDescontoProduto)
      titulo = QStringLiteral("Desconto ") +
               (SvgTipoDesconto->text() == QLatin1String("%") ? QStringLiteral("(%)") : QStringLiteral("(R$)"));
    else
      titulo = QStringLiteral("Valor Unitário (R$)");
    QPointer<QLineEdit> alvo(campo);
    QPointer<TFrmVendaProdutoInserirEditar> self(this);
    janela->KeyboardOpen(campo, kv::shell::TTecTypeFormat::ttFloat, titulo, nullptr, [self, alvo] {
      if (!self || !alvo || self->FFechando) return;
      // A field left blank on the keypad becomes 1 for the quantity and 0 for an amount. The
      // leaving steps below then treat keypad input just like typed input.
      if (alvo->text().trimmed().isEmpty()) alvo->setText(alvo == self->edtQtde ? QStringLiteral("1") : QStringLiteral("0"));
      if (alvo == self->edtQtde) self->SairQtde();
      else if (alvo == self->edtValorUnitario) self->SairPreco();
      else if (alvo == self->edtDescontoProduto) self->SairDesconto();
      else self->SairTotal();
    }, campo == edtQtde ? 3 : 2);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "EdtDescontoProdutoTap", "frame.venda.produto.inserir.editar");
  }
}

void TFrmVendaProdutoInserirEditar::btnConfirmarClick() {
  // The shortcut calls this method without going through the button, so the disabled state has to
  // be tested here to stop a second confirm while the first is being worked on.
  if (FFechando || !btnConfirmar->isEnabled()) return;
  try {
    if (!LerCampos(true)) return;
    if (!kv::shell::ComponentClick(btnConfirmar, 100)) return;
    // The price must be the one the supervisor let in (or the loaded one): asked again otherwise.
    if (PrecoBloqueado() && std::fabs(modelo_->ValorUnitario - precoConferido_) > 0.0049) {
      FocarCampoPreco();
      return;
    }
    // Disabled from here until an outcome is known. A refusal, a password request, a failed save
    // and an exception each enable it again so that the operator can retry.
    btnConfirmar->setEnabled(false);
    const RecusaItem r = modelo_->Validar(edtQtde->text());
    if (!r.Aceito()) {
      ctx_.Aviso(r.Mensagem, "aviso", r.Segundos);
      btnConfirmar->setEnabled(true);
      if (r.Foco == TCampoItem::Preco) FocarCampoPreco();
      else Focar(r.Foco);
      return;
    }
    // Shared by the direct path and the password answer. The dialog closes only when the model
    // reports the save as done; otherwise it stays open with the values in place.
    const auto salvar = [this] {
      canceladoProcesso = false;
      if (modelo_->Salvar()) {
        FFechando = true;
        Fechar();
      } else {
        btnConfirmar->setEnabled(true);
      }
    };
    if (modelo_->DescontoPedeSenha()) {
      // Enabled before the prompt because a refused password returns to the discount field with
      // the dialog still in use. Saving then waits for the answer, so nothing is written on this
      // path before it.
      btnConfirmar->setEnabled(true);
      SolicitarSenhaSupervisor(
          ctx_,
          [this, salvar](bool ok) {
            if (ok) salvar();
            else Focar(TCampoItem::Desconto);
          },
          QStringLiteral("PERMITIR APLICAR DESCONTO NO ITEM"), this);
      return;
    }
    salvar();
  } catch (const std::exception& e) {
    // An error can come after FFechando was set; clearing it brings the dialog back to life, as
    // nearly every method stops on that flag.
    FFechando = false;
    btnConfirmar->setEnabled(true);
    ctx_.Registrar(e, "btnConfirmarTap", "frame.venda.produto.inserir.editar");
  }
}

void TFrmVendaProdutoInserirEditar::btnCancelarClick() {
  if (FFechando) return;
  if (!kv::shell::ComponentClick(btnCancelar, 100)) return;
  // Set before the close is scheduled, so focus-outs during the wait no longer read or recalculate
  // the fields, and a second cancel is ignored.
  FFechando = true;
  canceladoProcesso = true;
  Fechar();
}

void TFrmVendaProdutoInserirEditar::Fechar() {
  QTimer::singleShot(50, this, [this] {
    // The callback is moved out and the member emptied before the call, so a second timer finds
    // nothing to run and the callback may set OnClose anew or destroy the dialog. If the dialog is
    // destroyed during the 50 ms, the timer goes with it and the callback is not called.
    auto f = std::move(OnClose);
    OnClose = nullptr;
    if (f) f();
  });
}

}  // namespace kv::sale
