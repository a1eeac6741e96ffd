/*
 * Attaches a customer to the sale, either one from the register or one typed by hand, and also
 * removes it. The screen switches between a search mode (box and result list) and a data mode
 * (fields and footer), and ExibirDadosCliente makes that switch. A route entry first runs
 * SetParams, which may already fill in a newly registered customer, and then FrameEnter, which
 * otherwise resets the fields or loads the sale's customer. What the fields cannot hold (the
 * customer, city and price table ids and the registered mark) lives in members that Confirmar
 * copies together with the texts. ocupado_ keeps a save and the CEP or CNPJ lookups from
 * overlapping.
 */
#include "sale/screens/frm_venda_cliente.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <QPointer>
#include <memory>
#include <utility>

#include "core/classe_empresa.h"
#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "core/tag_manipulador.h"
#include "sale/classe_venda.h"
#include "sale/consulta_cadastro.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"
#include "shell/screens/teclado.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {

// Rows asked for at a time by ProximaPagina; the position between pages is kept in paginacao_.
constexpr int kPagina = 30;
const char* kUnidadeFrmVendaCliente = "uFrmVendaClienteInserirEditar";

QLabel* Etiqueta(QWidget* pai, const QString& texto, const char* cor) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QStringLiteral("tagCliente"));
  l->setStyleSheet(QStringLiteral("background:%1;color:#FFFFFF;font-weight:bold;border-radius:6px;padding:4px 10px;")
                       .arg(QLatin1String(cor)));
  // Keeps the tag at the width of its text instead of letting the row stretch it.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}

// Builds a notice strip that starts hidden; FrameEnter decides on each entry whether it shows. The
// message shown by ctx_.Aviso is a different thing.
QLabel* Aviso(QWidget* pai, const QString& texto) {
  auto* l = new QLabel(texto, pai);
  l->setObjectName(QStringLiteral("notaAtencao"));
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("padding:8px 12px;color:#92400E;font-weight:bold;"));
  l->hide();
  return l;
}

}  // namespace

// Builds both modes once and ends in search mode. What depends on the sale or on the calling
// screen is set on each entry by SetParams and FrameEnter.
TFrmVendaClienteInserirEditar::TFrmVendaClienteInserirEditar(ContextoVenda& ctx, TVenda& venda, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), venda_(venda) {
  setObjectName(QStringLiteral("FrmVendaClienteInserirEditar"));
  const auto& gerais = core::Empresa().AtalhosGerais();
  const auto& busca = core::Empresa().AtalhosBuscaCliente();
  btnCadastrarCliente = new QPushButton(ComAtalho(QStringLiteral("Cadastrar Cliente"), gerais.AtalhoCadastrar), Cartao());
  btnCadastrarCliente->setObjectName(QStringLiteral("btnSecundario"));
  btnCancelar = new QPushButton(ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar), Cartao());
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  txtTituloCliente = CabecalhoTela(Conteudo(), Cartao(), QStringLiteral("Selecione o cliente para a venda..."),
                                   {btnCadastrarCliente, btnCancelar});

  // Search strip.
  lyCliente = new QWidget(Cartao());
  auto* vb = new QVBoxLayout(lyCliente);
  vb->setContentsMargins(0, 0, 0, 0);
  auto* linha = new QHBoxLayout;
  edtCliente = CampoTexto(lyCliente, "edtBuscarCadastro");
  edtCliente->setPlaceholderText(QStringLiteral("Pressione a tecla \"enter\" para buscar ou inserir dados manualmente"));
  edtCliente->setToolTip(QStringLiteral("Pressione a tecla \"enter\" para buscar ou inserir dados manuais"));
  kv::shell::DicaInteira(edtCliente);  // whole, over two lines, where the field is narrower than it
  svgBtnBuscar = new QPushButton(QStringLiteral("Buscar"), lyCliente);
  svgBtnBuscar->setObjectName(QStringLiteral("btnPrimario"));
  svgBtnBuscar->setToolTip(QStringLiteral("Buscar cliente"));
  svgBtnInformarDadosManuais = new QPushButton(QStringLiteral("Sem cadastro"), lyCliente);
  svgBtnInformarDadosManuais->setObjectName(QStringLiteral("btnSecundario"));
  svgBtnInformarDadosManuais->setToolTip(QStringLiteral("Inserir cliente sem cadastro"));
  linha->addWidget(edtCliente, 1);
  // Emptying the box lists again with no filter.
  rcApagar = BotaoApagarBusca(lyCliente, edtCliente, [this] { tmBuscar->start(); });
  linha->addWidget(rcApagar);
  linha->addWidget(svgBtnBuscar);
  linha->addWidget(svgBtnInformarDadosManuais);
  vb->addLayout(linha);
  auto* guia = new QLabel(QStringLiteral("> Busque um cliente cadastrado pelo CPF/CNPJ ou Nome ou Endereço ou Código\n"
                                         "OU\n> Informe o CPF/CNPJ ou Nome para cliente sem cadastro"),
                          lyCliente);
  guia->setObjectName(QStringLiteral("textoSecundario"));
  vb->addWidget(guia);
  Conteudo()->addWidget(lyCliente);
  rcAvisoClienteCrediario = Aviso(Cartao(), QStringLiteral("Para venda com crediário é obrigatório informar apenas cliente cadastrado!"));
  rcAvisoExisteCrediario = Aviso(Cartao(), QStringLiteral("A venda ja possui crediário gerado, portanto não é possivel excluir o cliente, apenas alterar."));
  Conteudo()->addWidget(rcAvisoClienteCrediario);
  Conteudo()->addWidget(rcAvisoExisteCrediario);

  // Data page and list page.
  tcPrincipal = new QStackedWidget(Cartao());
  auto* dados = new QWidget(tcPrincipal);
  auto* grade = new QGridLayout(dados);
  grade->setContentsMargins(0, 0, 0, 0);
  auto* tags = new QHBoxLayout;
  auto* tituloDados = new QLabel(QStringLiteral("Informar dados do cliente"), dados);
  tituloDados->setObjectName(QStringLiteral("tituloGrupo"));
  tags->addWidget(tituloDados);
  rcTagClienteSemCad = Etiqueta(dados, QStringLiteral("SEM CADASTRO"), "#FA8C16");
  rcTagClienteCad = Etiqueta(dados, QStringLiteral("CADASTRADO"), "#52C41A");
  // Starts as a customer without registration, the same as Marcar(false).
  rcTagClienteCad->hide();
  tags->addWidget(rcTagClienteSemCad);
  tags->addWidget(rcTagClienteCad);
  tags->addStretch(1);
  grade->addLayout(tags, 0, 0, 1, 4);
  edtDocumento = CampoTexto(dados, "edtDocumento", 25);
  edtNome = CampoTexto(dados, "edtNome", 100);
  // ven_cliente_responsavel and ven_cliente_complemento are VARCHAR(45): a longer text failed the save and
  // the customer picked was not put on the sale.
  edtResponsavel = CampoTexto(dados, "edtResponsavel", 45);
  edtCep = CampoTexto(dados, "edtCep", 8);
  edtCidade = CampoTexto(dados, "edtCidade", 100);
  edtUf = CampoTexto(dados, "edtUf", 2);  // ven_cliente_uf is VARCHAR(2): a longer text would fail the save
  edtLogradouro = CampoTexto(dados, "edtLogradouro", 60);
  edtNumero = CampoTexto(dados, "edtNumero", 10);  // ven_cliente_logradouro_numero is VARCHAR(10): same
  edtComplemento = CampoTexto(dados, "edtComplemento", 45);
  edtBairro = CampoTexto(dados, "edtBairro", 30);
  edtEmail = CampoTexto(dados, "edtEmail", 200);
  edtFone = CampoTexto(dados, "edtFone", 0);
  edtCep->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCep));
  // ven_cliente_fone is VARCHAR(14): a 15th digit would fail the save. The cap is on the digits typed, not
  // on the length, so a number stored formatted loads whole.
  edtFone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,14}")), edtFone));
  btnBuscarCNPJ = new QPushButton(QStringLiteral("Buscar CNPJ"), dados);
  btnBuscarCNPJ->setObjectName(QStringLiteral("btnSecundario"));
  // Appears only once the document holds enough characters for a CNPJ; see the textChanged handler
  // below.
  btnBuscarCNPJ->hide();
  btnBuscarCep = new QPushButton(QStringLiteral("Buscar CEP"), dados);
  btnBuscarCep->setObjectName(QStringLiteral("btnSecundario"));
  auto* doc = new QWidget(dados);
  auto* hd = new QHBoxLayout(doc);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->addWidget(edtDocumento, 1);
  hd->addWidget(btnBuscarCNPJ);
  auto* cep = new QWidget(dados);
  auto* hc = new QHBoxLayout(cep);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->addWidget(edtCep, 1);
  hc->addWidget(btnBuscarCep);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Documento (CPF/CNPJ) <span style='color:#9CA3AF'>(Obrigatório para emissão fiscal)</span>"), doc), 1, 0, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Nome / Razão Social"), edtNome), 1, 2, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Responsável"), edtResponsavel), 2, 0, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("CEP"), cep), 2, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Cidade"), edtCidade), 2, 3);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Endereço"), edtLogradouro), 3, 0, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Número"), edtNumero), 3, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("UF"), edtUf), 3, 3);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Complemento"), edtComplemento), 4, 0, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Bairro"), edtBairro), 4, 2, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("E-mail"), edtEmail), 5, 0, 1, 2);
  grade->addWidget(CampoRotulado(dados, QStringLiteral("Celular"), edtFone), 5, 2, 1, 2);
  grade->setRowStretch(6, 1);
  for (int c = 0; c < 4; ++c) grade->setColumnStretch(c, 1);
  // The order of insertion matters: the data page becomes index 0 and the list page index 1, and
  // the rest of the class refers to them by these numbers.
  tcPrincipal->addWidget(dados);

  auto* pagLista = new QWidget(tcPrincipal);
  auto* vl = new QVBoxLayout(pagLista);
  vl->setContentsMargins(0, 0, 0, 0);
  auto* tituloLista = new QLabel(QStringLiteral("Clientes cadastrados"), pagLista);
  tituloLista->setObjectName(QStringLiteral("tituloGrupo"));
  vl->addWidget(tituloLista);
  lbClientes = ListaCartoes(pagLista, {QStringLiteral("Nome / Razão social"), QStringLiteral("CNPJ/CPF"),
                                       QStringLiteral("Apelido / Fantasia"), QStringLiteral("Cidade")}, 0);
  lbClientes->setProperty("listaClientes", true);
  // The customer card's document, trade name and city are 130, 250 and 130 wide; the name takes the rest.
  for (const auto& [coluna, largura] : {std::pair{1, 130}, std::pair{2, 250}, std::pair{3, 130}}) {
    lbClientes->horizontalHeader()->setSectionResizeMode(coluna, QHeaderView::Fixed);
    lbClientes->horizontalHeader()->resizeSection(coluna, largura);
  }
  lbClientes->setIconSize(QSize(20, 20));
  vl->addWidget(lbClientes, 1);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhum cliente foi encontrada."), pagLista);
  rcNenhumRegistro->setObjectName(QStringLiteral("subtituloTela"));
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  vl->addWidget(rcNenhumRegistro);
  auto* dica = new QLabel(QStringLiteral("Clique uma vez no cliente ou selecione e pressione a tecla \"Enter\" para adicionar"), pagLista);
  dica->setObjectName(QStringLiteral("textoSecundario"));
  vl->addWidget(dica);
  tcPrincipal->addWidget(pagLista);
  Conteudo()->addWidget(tcPrincipal, 1);

  // Footer.
  lyRodape = new QWidget(Cartao());
  auto* hr = new QHBoxLayout(lyRodape);
  hr->setContentsMargins(0, 0, 0, 0);
  btnExcluirCliente = new QPushButton(lyRodape);
  btnExcluirCliente->setObjectName(QStringLiteral("btnExcluirCliente"));
  btnExcluirCliente->setProperty("estilo", QStringLiteral("BtnDesvincular"));
  btnExcluirCliente->setToolTip(QStringLiteral("Desvincular cliente da venda"));
  btnConfirmar = new QPushButton(ComAtalho(QStringLiteral("Confirmar"), busca.AtalhoConfirmarCliente), lyRodape);
  btnConfirmar->setObjectName(QStringLiteral("btnPrimario"));
  btnConfirmar->setMinimumWidth(220);
  hr->addWidget(btnExcluirCliente);
  hr->addStretch(1);
  hr->addWidget(btnConfirmar);
  Conteudo()->addWidget(lyRodape);
  // In search mode nothing below the strip is shown: the strip stays at the top.
  Conteudo()->addStretch(0);
  // The strip takes no more than its natural height. Together with the stretch at the end, it
  // stays at the top when the stack and the footer are hidden.
  lyCliente->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  // The clear button's callback above refers to this timer through the object, at the time of the
  // click, so creating the timer after that button is fine.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { ListarClientes(); });

  actConfirmar = new QAction(this);
  actConfirmar->setShortcut(QKeySequence(Qt::Key_F8));  // fixed keys; the captions show the configured texts
  // The shortcuts work only while the focus is inside this screen, so the same keys stay free for
  // other screens. ExibirDadosCliente also disables confirm and unlink in search mode.
  actConfirmar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actConfirmar, &QAction::triggered, this, [this] { Confirmar(); });
  actExcluir = new QAction(this);
  actExcluir->setShortcut(QKeySequence(Qt::Key_Delete));
  actExcluir->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actExcluir, &QAction::triggered, this, [this] { Desvincular(); });
  auto* actCadastrar = new QAction(this);
  actCadastrar->setShortcut(QKeySequence(Qt::Key_F1));
  actCadastrar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actCadastrar, &QAction::triggered, this, [this] { CadastrarCliente(); });
  addActions({actConfirmar, actExcluir, actCadastrar});

  // Enter and the button run the same search but pass a different flag, which changes how
  // Pesquisar treats a list already on screen and a text that finds nobody.
  connect(edtCliente, &QLineEdit::returnPressed, this, [this] { Pesquisar(false); });
  connect(svgBtnBuscar, &QPushButton::clicked, this, [this] { Pesquisar(true); });
  connect(svgBtnInformarDadosManuais, &QPushButton::clicked, this, [this] { InformarDadosManuais(); });
  connect(btnConfirmar, &QPushButton::clicked, this, [this] {
    // Held for 100 ms against a double tap.
    if (kv::shell::ComponentClick(btnConfirmar, 100)) Confirmar();
  });
  connect(btnExcluirCliente, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnExcluirCliente, 100)) Desvincular();
  });
  connect(btnCancelar, &QPushButton::clicked, this, [this] {
    // Held for 100 ms against a double tap.
    if (kv::shell::ComponentClick(btnCancelar, 100)) Cancelar();
  });
  connect(btnCadastrarCliente, &QPushButton::clicked, this, [this] { CadastrarCliente(); });
  connect(btnBuscarCep, &QPushButton::clicked, this, [this] { BuscarCep(); });
  connect(btnBuscarCNPJ, &QPushButton::clicked, this, [this] { BuscarCnpj(); });
  // A tap on the document, postal code or phone opens the on-screen keypad; what it leaves empty or "0"
  // is emptied.
  const std::pair<QLineEdit*, QString> teclados[] = {{edtDocumento, QStringLiteral("CPF/CNPJ")},
                                                     {edtCep, QStringLiteral("CEP")},
                                                     {edtFone, QStringLiteral("Celular")}};
  // The callback needs its own copy of the pointer: the array is local to the constructor, and
  // before C++20 a structured binding cannot be captured directly.
  for (const auto& [campo, titulo] : teclados)
    kv::shell::InstalarTecladoNaTela(campo, kv::shell::TTecTypeFormat::ttFloat, titulo, [campo = campo] {
      if (campo->text().trimmed().isEmpty() || campo->text().trimmed() == QLatin1String("0")) campo->clear();
    });
  connect(edtDocumento, &QLineEdit::textChanged, this, [this](const QString& t) {
    // Counted on the cleaned document, so punctuation does not matter: a CNPJ of 14 characters
    // shows the button and a CPF of 11 hides it. It reacts to text set by code as well as to
    // typing.
    btnBuscarCNPJ->setVisible(core::LimparCpfCnpj(t.toStdString()).size() >= 14);
  });
  connect(lbClientes, &QTableWidget::cellClicked, this, [this](int r, int) {
    // The id is stored on the first column's item, so a click on another column reads it from
    // there too.
    if (auto* i = lbClientes->item(r, 0)) InformarClienteCadastrado(i->data(Qt::UserRole).toString());
  });
  connect(lbClientes->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    // Reaching the bottom of the list appends the next page to the rows already shown.
    if (v == lbClientes->verticalScrollBar()->maximum()) ProximaPagina();
  });
  // Enter walks the fields in the order of the counter's paper form.
  const std::pair<QLineEdit*, QWidget*> ordem[] = {
      {edtNome, edtResponsavel}, {edtResponsavel, edtDocumento}, {edtCidade, edtUf}, {edtUf, edtBairro},
      {edtLogradouro, edtCep}, {edtNumero, edtBairro}, {edtComplemento, edtCep}, {edtBairro, edtEmail},
      {edtEmail, edtFone}};
  // The document and postal code are missing from the table because they have their own handlers,
  // which also start a lookup.
  for (const auto& [de, para] : ordem)
    connect(de, &QLineEdit::returnPressed, this, [para = para] { para->setFocus(); });
  connect(edtDocumento, &QLineEdit::returnPressed, this, [this] {
    // The focus moves on first, so the operator is already in the next field when the lookup
    // starts.
    edtLogradouro->setFocus();
    if (btnBuscarCNPJ->isVisible()) BuscarCnpj();
  });
  connect(edtCep, &QLineEdit::returnPressed, this, [this] {
    edtCidade->setFocus();
    // An empty postal code just passes on to the city without a lookup.
    if (!edtCep->text().trimmed().isEmpty()) BuscarCep();
  });
  lbClientes->installEventFilter(this);
  edtCliente->installEventFilter(this);
  edtFone->installEventFilter(this);
  // The filter on the screen itself sees the keys that its children leave unhandled, which is how
  // Esc in one of the data fields gets to cancel.
  installEventFilter(this);
  ExibirDadosCliente(false);
}

core::TTipoPermissao TFrmVendaClienteInserirEditar::Permissao() const { return core::Empresa().PermissoesUsuario().Clientes; }

// The footer is shown only in data mode, so its own hidden flag serves as the mode. The flag holds
// even while the whole screen is off display, when isVisible alone would be false.
bool TFrmVendaClienteInserirEditar::ModoDados() const { return lyRodape->isVisible() || !lyRodape->isHidden(); }

// Takes in what the router hands over, before FrameEnter runs. An entry without parameters clears
// just the action and keeps FQuemChamou and FModo, which Retornar needs to go back to the screen
// that first opened this one.
void TFrmVendaClienteInserirEditar::SetParams(const kv::shell::Json& params) {
  FRetornoCadastro = false;
  if (!params.is_object() || params.empty()) {
    FAcao.clear();
    return;
  }
  // A missing key or a value that is not a string reads as empty text, which the lines below treat
  // as not given.
  auto texto = [&](const char* k) {
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  FAcao = texto("acao");
  if (!texto("quem_chamou").isEmpty()) FQuemChamou = texto("quem_chamou");
  // On the way back from the registration the mode is kept, so that the sale's mode still goes out
  // with Retornar.
  if (FAcao != QLatin1String("cliente_cadastrado")) FModo = texto("modo");
  const QString novo = texto("cliente_idpk");
  FRetornoCadastro = FAcao == QLatin1String("cliente_cadastrado");
  // Fills the fields already at this point. FRetornoCadastro then tells FrameEnter to leave them
  // as they are.
  if (FRetornoCadastro && !novo.isEmpty()) InformarClienteCadastrado(novo);
}

void TFrmVendaClienteInserirEditar::FrameEnter() {
  // An entry starts unlocked and with an empty list, whatever the previous visit left behind.
  ocupado_ = false;
  EsvaziarLista();
  rcNenhumRegistro->show();
  rcAvisoClienteCrediario->hide();
  // The new customer is shown only on the entry its registration hands over. A cancelled registration
  // goes back with no parameters (the router then passes none), and the sale's customer is shown again
  // instead of one registered earlier and never confirmed.
  const bool retornoCadastro = std::exchange(FRetornoCadastro, false);
  // The order inside matters: ids and fields are emptied first, so that a value missing from the
  // sale is not replaced by one from the previous customer.
  if (!retornoCadastro) {
    ClienteIdpkNovo_.clear();
    LimparDadosCliente();
    if (venda_.ClienteInformado) {
      CarregarClienteDaVenda();
    } else {
      rcAvisoExisteCrediario->hide();
      ExibirDadosCliente(false);
      edtCliente->clear();
      edtCliente->setFocus();
      txtTituloCliente->setText(QStringLiteral("Selecione o cliente para a venda..."));
    }
  }
  // Two cases ask for a registered customer: the installment step opened the screen, or the sale
  // already has installments. The manual entry button is then disabled, and Pesquisar applies the
  // same condition to a text that finds nobody.
  const bool crediario = FQuemChamou == QLatin1String("crediario") || venda_.ExisteCrediario;
  svgBtnInformarDadosManuais->setEnabled(!crediario);
  rcAvisoExisteCrediario->setVisible(venda_.ExisteCrediario);
  rcAvisoClienteCrediario->setVisible(crediario);
}

void TFrmVendaClienteInserirEditar::FrameExit() {
  // Leaving takes the focus away, which also puts the on-screen keyboard away.
  if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
  // Without this a search still waiting would fire after the screen was left and fill the list
  // just emptied.
  tmBuscar->stop();
  EsvaziarLista();
}

// Loads the customer from the sale's own row, not from the register, so that data typed or changed
// for this sale is what appears. An error is logged and the data page opens all the same.
void TFrmVendaClienteInserirEditar::CarregarClienteDaVenda() {
  try {
    auto q = ctx_.Ler(
        "select ven_cliente_idpk, ven_cliente_nome, ven_cliente_responsavel, ven_cliente_logradouro, "
        "ven_cliente_complemento, ven_cliente_logradouro_numero, ven_cliente_bairro, ven_cliente_cidade, ven_cliente_uf, "
        "ven_cliente_documento, ven_cliente_cidade_idpk, ven_cliente_cep, ven_cliente_fone, ven_cliente_email, "
        "ven_tabela_preco_idpk from venda where ven_idpk = :id",
        {{"id", IdOuNulo(venda_.VendaIdpk)}});
    if (!q->IsEmpty()) {
      edtNome->setText(Texto(*q, "ven_cliente_nome"));
      edtResponsavel->setText(Texto(*q, "ven_cliente_responsavel"));
      edtDocumento->setText(Texto(*q, "ven_cliente_documento"));
      edtLogradouro->setText(Texto(*q, "ven_cliente_logradouro"));
      edtNumero->setText(Texto(*q, "ven_cliente_logradouro_numero"));
      edtComplemento->setText(Texto(*q, "ven_cliente_complemento"));
      edtCidade->setText(Texto(*q, "ven_cliente_cidade"));
      edtBairro->setText(Texto(*q, "ven_cliente_bairro"));
      edtCep->setText(Texto(*q, "ven_cliente_cep"));
      edtUf->setText(Texto(*q, "ven_cliente_uf"));
      edtFone->setText(Texto(*q, "ven_cliente_fone"));
      edtEmail->setText(Texto(*q, "ven_cliente_email"));
      CidadeIdpk_ = Texto(*q, "ven_cliente_cidade_idpk").trimmed();
      const QString id = Texto(*q, "ven_cliente_idpk").trimmed();
      // Keeps the sale's customer id, so that confirming without picking anyone else sends the
      // same customer back.
      ClienteIdpkNovo_ = id;
      // An empty id or "0" stands for a customer without registration. Id "57" shows the
      // "CADASTRADO" tag and "0" shows "SEM CADASTRO".
      Marcar(!id.isEmpty() && id != QLatin1String("0"));
      // The price table is carried over only when the sale's flag is set. Otherwise the id stays
      // empty, as LimparDadosCliente left it in FrameEnter.
      if (venda_.TabelaPrecoCliente) TabelaPrecoIdpk_ = Texto(*q, "ven_tabela_preco_idpk").trimmed();
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "FrameEnter", kUnidadeFrmVendaCliente);
  }
  ExibirDadosCliente(true);
  txtTituloCliente->setText(QStringLiteral("Cliente selecionado"));
  edtNome->setFocus();
}

// The one place that switches mode: it shows either the strip or the footer and enables the two
// shortcuts to match. It reads the sale's flags for the button's caption, so it has to run after
// they change.
void TFrmVendaClienteInserirEditar::ExibirDadosCliente(bool dados) {
  lyRodape->setVisible(dados);
  lyCliente->setVisible(!dados);
  actConfirmar->setEnabled(dados);
  actExcluir->setEnabled(dados);
  if (dados) {
    tcPrincipal->setCurrentIndex(0);
    tcPrincipal->show();
    const std::string atalho = core::Empresa().AtalhosBuscaCliente().AtalhoExcluirClienteSelecionado;
    // Existing installments win over an informed customer, because the customer of such a sale may
    // be changed but not removed. With neither, the button just cancels the typing.
    if (venda_.ExisteCrediario)
      btnExcluirCliente->setText(ComAtalho(QStringLiteral("Alterar cliente"), atalho));
    else if (venda_.ClienteInformado)
      btnExcluirCliente->setText(ComAtalho(QStringLiteral("Desvincular cliente da venda"), atalho));
    else
      btnExcluirCliente->setText(ComAtalho(QStringLiteral("Cancelar"), atalho));
    // A sale with installments changes its customer (the edit look); otherwise the button unlinks.
    kv::shell::MudarEstilo(btnExcluirCliente, "estilo",
                           venda_.ExisteCrediario ? QStringLiteral("BtnEditar") : QStringLiteral("BtnDesvincular"));
  } else {
    // In search mode the stack stays up only for a list page that has rows. With the data page
    // current, or with a list still empty, it is hidden.
    tcPrincipal->setVisible(tcPrincipal->currentIndex() == 1 && lbClientes->rowCount() > 0);
  }
}

// Empties the fields and the two ids that belong to them, city and price table. ClienteIdpkNovo_
// and the registered mark are not touched here.
void TFrmVendaClienteInserirEditar::LimparDadosCliente() {
  CidadeIdpk_.clear();
  TabelaPrecoIdpk_.clear();
  for (QLineEdit* e : {edtDocumento, edtNome, edtResponsavel, edtCep, edtCidade, edtUf, edtLogradouro, edtNumero,
                       edtComplemento, edtBairro, edtEmail, edtFone})
    e->clear();
}

// Keeps the mark and the two tags in step. Confirmar sends the mark as Cadastrado, so it must be
// set along with the data it describes.
void TFrmVendaClienteInserirEditar::Marcar(bool cadastrado) {
  cadastrado_ = cadastrado;
  rcTagClienteCad->setVisible(cadastrado);
  rcTagClienteSemCad->setVisible(!cadastrado);
}

// Common end of the ways to pick a registered customer: a search with one result, a choice in the
// list, and the return from registration. It sets ids, fields and mark together and then opens the
// data page.
void TFrmVendaClienteInserirEditar::PreencherCampos(const TClienteEncontrado& c) {
  ClienteIdpkNovo_ = c.Idpk;
  edtNome->setText(c.Nome);
  edtResponsavel->setText(c.Responsavel);
  edtDocumento->setText(c.Documento);
  edtLogradouro->setText(c.Logradouro);
  edtNumero->setText(c.Numero);
  edtComplemento->setText(c.Complemento);
  edtCep->setText(c.Cep);
  edtUf->setText(c.Uf);
  edtCidade->setText(c.Cidade);
  edtBairro->setText(c.Bairro);
  edtEmail->setText(c.Email);
  edtFone->setText(c.Telefone);
  CidadeIdpk_ = c.CidadeIdpk;
  // The customer's own price table travels with the choice and reaches the sale's service through
  // Confirmar.
  TabelaPrecoIdpk_ = c.TabelaPrecoIdpk;
  Marcar(true);
  ExibirDadosCliente(true);
  edtNome->setFocus();
}

// Looks the text up and goes one of three ways: several matches open the list, a single one fills
// the data page, and none turns the text into a customer without registration where that is
// allowed.
void TFrmVendaClienteInserirEditar::Pesquisar(bool peloIcone) {
  if (peloIcone && tcPrincipal->isVisible() && tcPrincipal->currentIndex() == 1) {
    // With the list already on screen the button only repeats the listing with the current text
    // and moves the focus there. No customer is picked and the fields stay as they were.
    tmBuscar->start();
    if (lbClientes->rowCount() > 0) lbClientes->selectRow(0);
    lbClientes->setFocus();
    return;
  }
  // From here on the previous customer is dropped, so that a search without result does not
  // confirm new data under an old id.
  LimparDadosCliente();
  ClienteIdpkNovo_.clear();
  const QString t = edtCliente->text();
  if (Permissao() != core::tpBloqueado && !t.trimmed().isEmpty()) {
    // A name search shows in the box what it compares: the text in lower case without accents.
    bool numero = false;
    const qlonglong codigo = t.trimmed().toLongLong(&numero);
    // A nonzero whole number is left as typed, since it may be a code or a document: "João"
    // becomes "joao" in the box, while "123" stays.
    if (!numero || codigo == 0)
      edtCliente->setText(QString::fromStdString(core::RemoverAcentos(t.toStdString())).toLower());
  }
  std::vector<TClienteEncontrado> achados;
  try {
    // Two results are enough to tell none, one and several apart; the full list is read page by
    // page later. An error is logged and leaves the vector empty, which then counts as nothing
    // found.
    achados = TBuscaClientes(ctx_, Permissao()).Buscar(t, 2);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BuscarCliente", kUnidadeFrmVendaCliente);
  }
  if (achados.size() >= 2) {
    // The list has no rows yet, so ExibirDadosCliente(false) hides the stack again. That is why
    // show() is repeated after it; the timer brings the rows 200 ms later.
    tcPrincipal->setCurrentIndex(1);
    tcPrincipal->show();
    ExibirDadosCliente(false);
    tcPrincipal->show();
    tmBuscar->start();
    lbClientes->setFocus();
    return;
  }
  if (achados.size() == 1) {
    PreencherCampos(achados.front());
    edtCliente->clear();
    return;
  }
  // Installments need a registered customer, so the text is not turned into one without
  // registration. It stays selected in the box, ready to be typed over.
  if (FQuemChamou == QLatin1String("crediario") || venda_.ExisteCrediario) {
    ctx_.Aviso(QStringLiteral("Cliente não encontrado!"), "aviso", 3);
    edtCliente->selectAll();
    edtCliente->setFocus();
    return;
  }
  // Nothing found: the text becomes a customer without registration.
  const bool bloqueado = Permissao() == core::tpBloqueado || t.trimmed().isEmpty();
  Marcar(false);
  ExibirDadosCliente(true);
  // With the search blocked by permission, or with an empty text, the data page opens without
  // taking anything over from the box.
  if (!bloqueado) {
    const std::string limpo = core::LimparCpfCnpj(t.toStdString());
    // The button wants a complete CPF or CNPJ, 11 or 14 characters once cleaned, while Enter takes
    // any text with a digit as a document. An 11-digit CPF goes to the document field either way;
    // "Loja 24" goes there on Enter and to the name through the button.
    const bool documento = peloIcone ? (limpo.size() == 11 || limpo.size() == 14)
                                     : !core::ExtrairNumeros(t.toStdString()).empty();
    (documento ? edtDocumento : edtNome)->setText(t.trimmed());
  }
  edtNome->setFocus();
  edtCliente->clear();
}

// Starts the listing over from the first page with the text now in the box. Without rows the focus
// returns to the box for another try; otherwise the first row is selected, ready for Enter.
void TFrmVendaClienteInserirEditar::ListarClientes() {
  tmBuscar->stop();
  EsvaziarLista();
  ProximaPagina();
  if (lbClientes->rowCount() == 0) {
    edtCliente->selectAll();
    edtCliente->setFocus();
  } else {
    lbClientes->selectRow(0);
  }
}

// Rows and paging position are reset together. Resetting only the rows would make the next page
// continue from where the old listing stopped.
void TFrmVendaClienteInserirEditar::EsvaziarLista() {
  lbClientes->setRowCount(0);
  paginacao_ = {};
}

// Appends one page to the table, on the calling thread. The filter is read from the box on each
// call, and an error is logged while the rows already added stay.
void TFrmVendaClienteInserirEditar::ProximaPagina() {
  try {
    for (const auto& c : TBuscaClientes(ctx_, Permissao()).Pagina(edtCliente->text(), paginacao_, kPagina)) {
      const int r = lbClientes->rowCount();
      lbClientes->insertRow(r);
      auto* nome = new QTableWidgetItem(c.Nome);
      // A customer still waiting for upload carries the warning picture at the left of its row.
      if (c.Pendente) nome->setIcon(kv::shell::Icone(QStringLiteral("aviso"), QColor(0xFA, 0xAD, 0x14)));
      // The id travels on the first cell, where the click and Enter handlers look for it.
      nome->setData(Qt::UserRole, c.Idpk);
      if (c.Pendente) nome->setToolTip(QStringLiteral("Aguardando envio ao servidor"));
      lbClientes->setItem(r, 0, nome);
      // The document is formatted for display only. Picking the row loads the customer again by
      // id, so the formatted text does not reach the fields.
      lbClientes->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(core::FormatarCpfCnpj(c.Documento.toStdString()))));
      lbClientes->setItem(r, 2, new QTableWidgetItem(c.Fantasia));
      lbClientes->setItem(r, 3, new QTableWidgetItem(c.Cidade + QLatin1Char('/') + c.Uf));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarClientes", kUnidadeFrmVendaCliente);
  }
  // Decided from the table and not from the page, so an empty last page does not bring the message
  // up under rows already listed.
  rcNenhumRegistro->setVisible(lbClientes->rowCount() == 0);
}

void TFrmVendaClienteInserirEditar::InformarClienteCadastrado(const QString& clienteIdpk) {
  if (clienteIdpk.trimmed().isEmpty()) return;
  try {
    TClienteEncontrado c;
    // When the customer cannot be loaded the screen stays as it is, fields and ids included.
    if (TBuscaClientes(ctx_, Permissao()).Carregar(clienteIdpk, c)) PreencherCampos(c);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "PreencherDadosCliente", kUnidadeFrmVendaCliente);
  }
}

void TFrmVendaClienteInserirEditar::InformarDadosManuais() {
  edtCliente->clear();
  Marcar(false);
  ExibirDadosCliente(true);
  edtNome->setFocus();
}

void TFrmVendaClienteInserirEditar::Confirmar() {
  // F8 and the button both lead here. A save or lookup in progress, or search mode, makes the call
  // do nothing.
  if (ocupado_ || !ModoDados()) return;
  // The fields are copied here, on the main thread, because the worker must not read widgets.
  // Changes to the fields after this point do not alter what is written.
  TClienteDaVenda d;
  d.Cadastrado = cadastrado_;
  d.ClienteIdpkNovo = ClienteIdpkNovo_;
  d.CidadeIdpk = CidadeIdpk_;
  d.TabelaPrecoIdpk = TabelaPrecoIdpk_;
  d.Nome = edtNome->text();
  d.Responsavel = edtResponsavel->text();
  d.Documento = edtDocumento->text();
  d.Cep = edtCep->text();
  d.Logradouro = edtLogradouro->text();
  d.Numero = edtNumero->text();
  d.Complemento = edtComplemento->text();
  d.Bairro = edtBairro->text();
  d.Cidade = edtCidade->text();
  d.Uf = edtUf->text();
  d.Fone = edtFone->text();
  d.Email = edtEmail->text();
  bool validado = false;
  try {
    TClienteVendaServico::Validar(d);
    // Tells apart the two checks below it: still false means that the data rules refused, true
    // means that the payment check did. Both run before the overlay opens, so a refusal leaves the
    // screen ready for correction.
    validado = true;
    TClienteVendaServico(ctx_, venda_).VerificarPagamentos(d);
  } catch (const EClienteVenda& e) {
    // The data rules' texts end in a line break; the payment refusal is shown as it reads.
    ctx_.Aviso(QString::fromUtf8(e.what()) + (validado ? QString() : QStringLiteral("\r\n")), "aviso", e.Segundos());
    // Puts the cursor in the field that was refused. A refusal without one of these fields leaves
    // the focus where it was.
    switch (e.CampoInvalido()) {
      case EClienteVenda::Campo::Documento: edtDocumento->setFocus(); break;
      case EClienteVenda::Campo::Nome: edtNome->setFocus(); break;
      case EClienteVenda::Campo::Fone: edtFone->setFocus(); break;
      default: break;
    }
    return;
  }
  // The write runs on a worker under the wait overlay. The sale object, its re-pricing and the customer's
  // situation follow on the main thread before the overlay closes: the counter screen reads the same sale
  // object, and changing it from the worker would race the screen's own reads of its items and totals.
  ocupado_ = true;
  btnConfirmar->setEnabled(false);
  ExibirAguardandoTela(QStringLiteral("Adicionando cliente..."));
  auto resultado = std::make_shared<TClienteVendaServico::TGravacao>();
  // An exception must not leave the worker's function, so it is stored here and thrown again on
  // the main thread, where the message can be shown.
  auto erro = std::make_shared<std::exception_ptr>();
  QPointer<TFrmVendaClienteInserirEditar> vivo(this);
  // The context and the sale are used through plain pointers even when the screen is already gone,
  // so both have to outlive the worker. Only the screen itself is watched by the QPointer.
  ContextoVenda* ctx = &ctx_;
  TVenda* venda = &venda_;
  core::TMyThread::Anonymous(
      [ctx, venda, d, resultado, erro] {
        // The wait overlay therefore stays up for at least 300 ms, even when the write takes no
        // time.
        QThread::msleep(300);
        try {
          *resultado = TClienteVendaServico(*ctx, *venda).Gravar(d);
        } catch (...) {
          *erro = std::current_exception();
        }
      },
      [vivo, ctx, venda, d, resultado, erro] {
        if (*erro) {
          // The overlay is closed before the message, which would otherwise come up while the wait
          // is still showing.
          FecharAguardandoTela();
          try {
            std::rethrow_exception(*erro);
          } catch (const std::exception& e) {
            ctx->Aviso(QStringLiteral("Não foi possivel inserir o cliente!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)),
                       "erro", 5);
            ctx->Registrar(e, "AtualizaClienteVenda", "FrmVendaClienteInserirEditar");
            ctx->Registrar(e, "AtualizarClienteVenda", kUnidadeFrmVendaCliente);
          }
          // The sale keeps the customer it had, and the screen returns as after a write.
          if (!vivo) return;
          vivo->ocupado_ = false;
          vivo->btnConfirmar->setEnabled(true);
          vivo->Retornar();
          return;
        }
        core::ExecutarComTag("AtualizarClienteVenda", kUnidadeFrmVendaCliente, [&] {
          TClienteVendaServico(*ctx, *venda).Aplicar(*resultado, d);
          // From now on FrameEnter opens this screen in data mode and loads the customer from the
          // sale.
          venda->ClienteInformado = true;
        });
        FecharAguardandoTela();
        // Tested only after the sale was updated: the row is already written, so the sale object
        // must follow even if the screen no longer exists.
        if (!vivo) return;
        vivo->ocupado_ = false;
        vivo->btnConfirmar->setEnabled(true);
        vivo->Retornar();
      });
}

void TFrmVendaClienteInserirEditar::Desvincular() {
  if (!ModoDados()) return;
  try {
    // Refuses by throwing EClienteVenda, which ends the method below with the data page still
    // open.
    TClienteVendaServico(ctx_, venda_).VerificarDesvinculo();
    if (!venda_.ClienteInformado && !venda_.ExisteCrediario) {
      // Nothing on the sale yet: the button only cancels what was typed. Removing the customer here
      // would clear the sale's price table (one chosen by hand too) and price every item again.
      LimparDadosCliente();
    } else if (TClienteVendaServico(ctx_, venda_).Desvincular()) {
      // Runs only when the service reports that the customer was removed. The id goes as well, so
      // that the next confirm does not bring the old customer back.
      LimparDadosCliente();
      ClienteIdpkNovo_.clear();
      CidadeIdpk_.clear();
    }
  } catch (const EClienteVenda& e) {
    ctx_.Aviso(QString::fromUtf8(e.what()), "aviso", e.Segundos());
    return;
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "RemoverClienteDaVenda", kUnidadeFrmVendaCliente);
    ctx_.Aviso(QStringLiteral("Não foi possível excluir o cliente!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
    return;
  }
  // Back to page 0 first: with the list page current and rows left from an earlier search,
  // ExibirDadosCliente(false) would keep the stack on display.
  tcPrincipal->setCurrentIndex(0);
  ExibirDadosCliente(false);
  tcPrincipal->hide();
  edtCliente->clear();
  edtCliente->setFocus();
  txtTituloCliente->setText(QStringLiteral("Selecione o cliente para a venda..."));
}

// Picks route and action from who opened the screen. Payment and installments both return to the
// payment screen, told apart by "cliente_final_venda" and "cliente_crediario"; any other caller
// gets the sale screen with "cliente_alteracao". Cancelling takes the same way with the same
// action, so the action alone does not say that the customer changed.
void TFrmVendaClienteInserirEditar::Retornar() {
  std::string acao = "cliente_alteracao", rota = "ROUTE/VENDAPDV";
  if (FQuemChamou == QLatin1String("venda_pagamento")) acao = "cliente_final_venda", rota = "ROUTE/VENDAPAGAMENTO";
  else if (FQuemChamou == QLatin1String("crediario")) acao = "cliente_crediario", rota = "ROUTE/VENDAPAGAMENTO";
  FAcao = QString::fromStdString(acao);
  VoltarRota(rota, {{"modo", FModo.toStdString()}, {"acao", acao}});
}

void TFrmVendaClienteInserirEditar::Cancelar() { Retornar(); }

void TFrmVendaClienteInserirEditar::CadastrarCliente() {
  // The outcome comes back through SetParams: the action "cliente_cadastrado" with the new id
  // picks that customer, and an entry without parameters means nobody was registered.
  AbrirRotaTela("ROUTE/CLIENTECADASTRO", {{"modo", "insercao"}, {"acao", "cadastrar_cliente"}});
}

void TFrmVendaClienteInserirEditar::BuscarCep() {
  if (ocupado_) return;
  // ocupado_ takes the lookup's return value and is released by the callback. While it is set,
  // Confirmar and another lookup return at once, so a half-filled address is not saved. The city
  // id goes along with the fields because it has none of its own.
  ocupado_ = ConsultarCepTela(this, ctx_, {edtCep, edtLogradouro, edtComplemento, edtBairro, edtCidade, edtUf, &CidadeIdpk_},
                              QStringLiteral("Desculpe, o CEP informado não é válido."), [this] {
                                ocupado_ = false;
                                edtCidade->setFocus();
                              });
}

void TFrmVendaClienteInserirEditar::BuscarCnpj() {
  if (ocupado_) return;
  // Works under the same lock as the postal code. The first callback fills the fields from the
  // company found, and the second releases the lock and moves the focus on.
  ocupado_ = ConsultarCnpjTela(
      this, ctx_, edtDocumento,
      [this](const TEmpresaConsultada& emp) {
        auto q = [](const std::string& v) { return QString::fromStdString(v); };
        edtNome->setText(q(emp.RazaoSocial));
        edtLogradouro->setText(q(emp.Logradouro));
        edtNumero->setText(q(emp.Numero));
        edtComplemento->setText(q(emp.Complemento));
        edtBairro->setText(q(emp.Bairro));
        edtEmail->setText(q(emp.Email));
        // Digits from either registry: the field holds 8 characters, so a formatted CEP would be cut off
        // (a corrupted CEP written into the sale).
        edtCep->setText(QString::fromStdString(core::ExtrairNumeros(emp.Cep)));
        edtFone->setText(q(emp.Telefone));
        // The city id changes together with the city's name and state, since Confirmar sends all
        // three and they have to describe the same city.
        CidadeIdpk_ = q(emp.Cidade.Idpk);
        edtCidade->setText(q(emp.Cidade.Cidade));
        edtUf->setText(q(emp.Cidade.Uf));
      },
      [this] {
        ocupado_ = false;
        edtLogradouro->setFocus();
      });
}

// Handles the keys that depend on where the focus is. Esc in the list goes back to the search box,
// and elsewhere it leaves the screen.
bool TFrmVendaClienteInserirEditar::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (o == lbClientes) {
      if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Without a current row, item() returns null and Enter does nothing; the key is still
        // consumed.
        if (auto* i = lbClientes->item(lbClientes->currentRow(), 0)) InformarClienteCadastrado(i->data(Qt::UserRole).toString());
        return true;
      }
      if (k == Qt::Key_Escape) {
        edtCliente->selectAll();
        edtCliente->setFocus();
        return true;
      }
    } else if (k == Qt::Key_Escape) {
      Cancelar();
      return true;
    } else if (o == edtFone && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
      // On the key itself: a number filled formatted (by the registry, or as stored) is no digits-only
      // input, and Qt sends no returnPressed for it.
      btnConfirmar->setFocus();
      return true;
    } else if (o == edtCliente && k == Qt::Key_Down && lbClientes->rowCount() > 0 && tcPrincipal->isVisible()) {
      // Down leads from the search box into the results, but only while rows are on display.
      // Otherwise the key follows its normal course.
      lbClientes->setFocus();
      lbClientes->selectRow(0);
      return true;
    }
  }
  return TFrmPai::eventFilter(o, e);
}

}  // namespace kv::sale
