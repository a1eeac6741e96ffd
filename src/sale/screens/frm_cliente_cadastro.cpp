/*
 * Runs the customer form, for a new customer or for editing a stored one. SetParams receives the
 * route's parameters, clears the fields and, for an edit, loads the record and hands it to
 * Preencher; LerFormulario is the way back from widgets to data. Saving takes two background steps
 * in order: Salvar asks the server whether the document is already taken, then Gravar writes and
 * returns to the previous screen with the result. The ids of customer, person and city have no
 * field on screen and live in members beside the widgets, while salvando_ blocks a second save
 * during either step.
 */
#include "sale/screens/frm_cliente_cadastro.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "core/classe_empresa.h"
#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "core/resource_thread.h"
#include "sale/consulta_cadastro.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/teclado.h"

namespace kv::sale {

namespace {

const char* kUnidadeFrmClienteCadastro = "uFrmClienteCadastro";

// The radios arrive without a parent, so setParent is what gives them an owner. The button group
// belongs to the box as well and goes away with it.
QGroupBox* Grupo(QWidget* pai, const QString& titulo, std::initializer_list<QRadioButton*> opcoes) {
  auto* g = new QGroupBox(titulo, pai);
  auto* h = new QHBoxLayout(g);
  // Radios of one group exclude each other, but all of them may be left unselected.
  auto* grupo = new QButtonGroup(g);
  grupo->setExclusive(true);
  for (QRadioButton* r : opcoes) {
    r->setParent(g);
    r->setMinimumHeight(44);
    h->addWidget(r);
    grupo->addButton(r);
  }
  h->addStretch(1);
  return g;
}

// An exclusive QButtonGroup refuses to uncheck its checked button, so exclusivity is lifted for
// the moment of the change and then restored. Without that, setChecked(false) would leave the old
// choice standing.
void Desmarcar(std::initializer_list<QRadioButton*> opcoes) {
  for (QRadioButton* r : opcoes) {
    if (auto* g = r->group()) g->setExclusive(false);
    r->setChecked(false);
    if (auto* g = r->group()) g->setExclusive(true);
  }
}

}  // namespace

// Hands out a reference to one shared function, so the caller can assign it as well as read it.
// While it is empty, Salvar skips the question and goes on to the write.
std::function<bool(const std::string&)>& TFrmClienteCadastro::DocumentoExisteNoServidor() {
  static std::function<bool(const std::string&)> f;
  return f;
}

// Keeps a reference to the context, which must outlive the form. The widgets are built page by
// page in the order of the tab captions, then come shortcuts, clicks and the Enter sequence, and
// the initial state is set at the very end.
TFrmClienteCadastro::TFrmClienteCadastro(ContextoVenda& ctx, QWidget* parent) : TFrmPai(parent), ctx_(ctx) {
  setObjectName(QStringLiteral("FrmClienteCadastro"));
  const auto& gerais = core::Empresa().AtalhosGerais();
  btnCancelar = new QPushButton(ComAtalho(QStringLiteral("Cancelar"), gerais.AtalhoVoltar), Cartao());
  btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
  txtTituloCabecalho = CabecalhoTela(Conteudo(), Cartao(), QStringLiteral("Novo Cliente"), {btnCancelar});

  rbTipoFisica = new QRadioButton(QStringLiteral("Física"));
  rbTipoJuridica = new QRadioButton(QStringLiteral("Jurídica"));
  Conteudo()->addWidget(Grupo(Cartao(), QStringLiteral("Tipo de pessoa"), {rbTipoFisica, rbTipoJuridica}));

  auto* barraAbas = new QHBoxLayout;
  const QString nomes[4] = {QStringLiteral("Geral"), QStringLiteral("Financeiro e Fiscal"), QStringLiteral("Endereço"),
                            QStringLiteral("Contato")};
  // One index ties together the caption, the button, the icon in kIconesAbas and the page in
  // tcDadosCliente, so a new or moved tab has to change in all four places.
  for (int i = 0; i < 4; ++i) {
    abas[i] = new QPushButton(nomes[i], Cartao());
    abas[i]->setObjectName(QStringLiteral("abaCadastro"));
    abas[i]->setCheckable(true);
    abas[i]->setIconSize(QSize(22, 22));
    // Without this attribute the button gets no HoverEnter and HoverLeave events, and eventFilter
    // could not repaint it under the pointer.
    abas[i]->setAttribute(Qt::WA_Hover);
    abas[i]->installEventFilter(this);
    barraAbas->addWidget(abas[i]);
    // A click on a checkable button toggles it, so clicking the chosen tab unchecks it;
    // SelecionarAba then sets the right state again.
    connect(abas[i], &QPushButton::clicked, this, [this, i] { SelecionarAba(i); });
  }
  barraAbas->addStretch(1);
  Conteudo()->addLayout(barraAbas);

  tcDadosCliente = new QStackedWidget(Cartao());
  // Geral
  auto* geral = new QWidget(tcDadosCliente);
  auto* gg = new QGridLayout(geral);
  edtNome = CampoTexto(geral, "edtNome", 100);
  edtApelido = CampoTexto(geral, "edtApelido", 100);
  edtDocumento = CampoTexto(geral, "edtDocumento", 18);
  edtResponsavel = CampoTexto(geral, "edtResponsavel", 45);
  edtRgIe = CampoTexto(geral, "edtRgIe", 25);
  edtRgIe->installEventFilter(this);
  btnBuscarCNPJ = new QPushButton(QStringLiteral("Buscar CNPJ"), geral);
  btnBuscarCNPJ->setObjectName(QStringLiteral("btnSecundario"));
  auto* doc = new QWidget(geral);
  auto* hd = new QHBoxLayout(doc);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->addWidget(edtDocumento, 1);
  hd->addWidget(btnBuscarCNPJ);
  gg->addWidget(CampoRotulado(geral, QStringLiteral("Documento (CPF/CNPJ)"), doc), 0, 0);
  gg->addWidget(CampoRotulado(geral, QStringLiteral("Nome / Razão Social"), edtNome, true), 0, 1);
  gg->addWidget(CampoRotulado(geral, QStringLiteral("Apelido / Nome Fantasia"), edtApelido), 1, 0);
  gg->addWidget(CampoRotulado(geral, QStringLiteral("RG / IE"), edtRgIe), 1, 1);
  gg->addWidget(CampoRotulado(geral, QStringLiteral("Responsável"), edtResponsavel), 2, 0);
  gg->setRowStretch(3, 1);
  tcDadosCliente->addWidget(geral);
  // Financeiro e Fiscal
  auto* fiscal = new QWidget(tcDadosCliente);
  auto* vf = new QVBoxLayout(fiscal);
  rbIndContribuinte = new QRadioButton(QStringLiteral("Contribuinte"));
  rbIndNaoContribuinte = new QRadioButton(QStringLiteral("Não Contribuinte"));
  rbIndIsento = new QRadioButton(QStringLiteral("Isento"));
  vf->addWidget(Grupo(fiscal, QStringLiteral("Indicador inscrição estadual"), {rbIndContribuinte, rbIndNaoContribuinte, rbIndIsento}));
  rbPerfilGeral = new QRadioButton(QStringLiteral("Geral"));
  rbPerfilVarejista = new QRadioButton(QStringLiteral("Varejista"));
  rbPerfilAtacadista = new QRadioButton(QStringLiteral("Atacadista"));
  vf->addWidget(Grupo(fiscal, QStringLiteral("Perfil da Empresa"), {rbPerfilGeral, rbPerfilVarejista, rbPerfilAtacadista}));
  edtInfAdic = CampoTexto(fiscal, "edtInfAdic", 500);
  vf->addWidget(CampoRotulado(fiscal, QStringLiteral("Informações Adicionais Para Doc. Fiscal"), edtInfAdic));
  // A switch that says its state: "Sim" on, "Não" off.
  swConsumidorFinal = new QCheckBox(QStringLiteral("Sim"), fiscal);
  swConsumidorFinal->setObjectName(QStringLiteral("swConsumidorFinal"));
  swConsumidorFinal->setMinimumHeight(44);
  swConsumidorFinal->setStyleSheet(QStringLiteral(
      "QCheckBox::indicator{width:44px;height:24px;border-radius:12px;background:#D1D5DB;}"
      "QCheckBox::indicator:checked{background:#00ACFA;}"));
  // Connected before the setChecked(true) below: the box is born unchecked with the caption "Sim",
  // and that first toggle brings state and caption together. The box is its own context, so the
  // captured pointer cannot outlive the connection.
  connect(swConsumidorFinal, &QCheckBox::toggled, swConsumidorFinal,
          [sw = swConsumidorFinal](bool on) { sw->setText(on ? QStringLiteral("Sim") : QStringLiteral("Não")); });
  swConsumidorFinal->setChecked(true);
  vf->addWidget(CampoRotulado(fiscal, QStringLiteral("Consumidor Final"), swConsumidorFinal));
  rbRegSimples = new QRadioButton(QStringLiteral("Simples nacional"));
  rbRegSimplesExc = new QRadioButton(QStringLiteral("Simples nacional - excesso de sublimite da receita bruta"));
  rbRegNormal = new QRadioButton(QStringLiteral("Regime normal"));
  lyRegimeTributario = Grupo(fiscal, QStringLiteral("Código do regime tributário"), {rbRegSimples, rbRegSimplesExc, rbRegNormal});
  vf->addWidget(lyRegimeTributario);
  vf->addStretch(1);
  tcDadosCliente->addWidget(fiscal);
  // Endereço
  auto* endereco = new QWidget(tcDadosCliente);
  auto* ge = new QGridLayout(endereco);
  edtCep = CampoTexto(endereco, "edtCep", 10);
  edtCep->installEventFilter(this);
  btnBuscarCep = new QPushButton(QStringLiteral("Buscar CEP"), endereco);
  btnBuscarCep->setObjectName(QStringLiteral("btnSecundario"));
  auto* cep = new QWidget(endereco);
  auto* hc = new QHBoxLayout(cep);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->addWidget(edtCep, 1);
  hc->addWidget(btnBuscarCep);
  edtCidade = CampoTexto(endereco, "edtCidade", 100);
  edtUf = CampoTexto(endereco, "edtUf", 2);
  edtBairro = CampoTexto(endereco, "edtBairro", 30);
  edtLogradouro = CampoTexto(endereco, "edtLogradouro", 60);
  edtNumero = CampoTexto(endereco, "edtNumero", 10);
  edtNumero->installEventFilter(this);
  edtComplemento = CampoTexto(endereco, "edtComplemento", 45);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("CEP"), cep), 0, 0);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("Cidade"), edtCidade), 0, 1);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("UF"), edtUf), 0, 2);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("Endereço"), edtLogradouro), 1, 0, 1, 2);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("Número"), edtNumero), 1, 2);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("Bairro"), edtBairro), 2, 0);
  ge->addWidget(CampoRotulado(endereco, QStringLiteral("Complemento"), edtComplemento), 2, 1, 1, 2);
  ge->setRowStretch(3, 1);
  tcDadosCliente->addWidget(endereco);
  // Contato
  auto* contato = new QWidget(tcDadosCliente);
  auto* gc = new QGridLayout(contato);
  edtFone = CampoTexto(contato, "edtFone", 16);
  edtFone->installEventFilter(this);
  edtEmail = CampoTexto(contato, "edtEmail", 80);
  gc->addWidget(CampoRotulado(contato, QStringLiteral("Telefone"), edtFone), 0, 0);
  gc->addWidget(CampoRotulado(contato, QStringLiteral("E-mail"), edtEmail), 0, 1);
  gc->setRowStretch(1, 1);
  tcDadosCliente->addWidget(contato);
  Conteudo()->addWidget(tcDadosCliente, 1);

  auto* rodape = new QHBoxLayout;
  rodape->addStretch(1);
  btnSalvar = new QPushButton(ComAtalho(QStringLiteral("Salvar"), gerais.AtalhoCadastrar), Cartao());
  btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
  btnSalvar->setMinimumWidth(220);
  rodape->addWidget(btnSalvar);
  Conteudo()->addLayout(rodape);

  // An action's shortcut works only once the action is added to a widget, hence the addActions
  // below. The chosen context limits both keys to the time when the form or one of its children
  // has the focus.
  auto* actSalvar = new QAction(this);
  actSalvar->setShortcut(QKeySequence(QString::fromStdString(gerais.AtalhoCadastrar)));
  actSalvar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actSalvar, &QAction::triggered, this, [this] { Salvar(); });
  auto* actVoltar = new QAction(this);
  actVoltar->setShortcut(QKeySequence(QString::fromStdString(gerais.AtalhoVoltar)));
  actVoltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actVoltar, &QAction::triggered, this, [this] { Cancelar(); });
  addActions({actSalvar, actVoltar});

  connect(btnSalvar, &QPushButton::clicked, this, [this] { Salvar(); });
  connect(btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(btnBuscarCep, &QPushButton::clicked, this, [this] { BuscarCep(); });
  connect(btnBuscarCNPJ, &QPushButton::clicked, this, [this] { BuscarCnpj(); });
  // Listens to clicked, which setChecked does not emit, so the changes TipoPessoa makes to these
  // same radios do not call it again.
  connect(rbTipoFisica, &QRadioButton::clicked, this, [this] { TipoPessoa(true); });
  connect(rbTipoJuridica, &QRadioButton::clicked, this, [this] { TipoPessoa(false); });
  // Where Enter moves the focus, as pairs of from and to. Document and postal code are absent
  // because Enter there may also start a lookup; they have their own handlers below.
  const std::pair<QLineEdit*, QWidget*> ordem[] = {{edtNome, edtApelido}, {edtApelido, edtRgIe}, {edtRgIe, edtResponsavel},
                                                   {edtInfAdic, swConsumidorFinal}, {edtCidade, edtUf}, {edtUf, edtBairro},
                                                   {edtBairro, edtLogradouro}, {edtLogradouro, edtNumero},
                                                   {edtNumero, edtComplemento}, {edtEmail, edtFone}, {edtFone, btnSalvar}};
  // The target is captured through an initialiser because a structured binding cannot be captured
  // by name in every C++ standard that has them.
  for (const auto& [de, para] : ordem) connect(de, &QLineEdit::returnPressed, this, [para = para] { para->setFocus(); });
  // The button is visible only for a legal entity, so Enter on a natural person's document just
  // moves on to the name.
  connect(edtDocumento, &QLineEdit::returnPressed, this, [this] {
    edtNome->setFocus();
    if (btnBuscarCNPJ->isVisible()) BuscarCnpj();
  });
  // An empty postal code starts no lookup; the focus goes to the city in both cases.
  connect(edtCep, &QLineEdit::returnPressed, this, [this] {
    if (!edtCep->text().trimmed().isEmpty()) BuscarCep();
    edtCidade->setFocus();
  });
  // A tap on the document, number, postal code or phone opens the on-screen keypad.
  const std::pair<QLineEdit*, QString> teclados[] = {{edtDocumento, QStringLiteral("CPF / CNPJ")},
                                                     {edtNumero, QStringLiteral("Número endereço")},
                                                     {edtCep, QStringLiteral("CEP")},
                                                     {edtFone, QStringLiteral("Celular")}};
  for (const auto& [campo, titulo] : teclados)
    kv::shell::InstalarTecladoNaTela(campo, kv::shell::TTecTypeFormat::ttFloat, titulo, nullptr);
  // Both calls touch widgets from several pages, so they have to stay after the whole form is
  // built.
  LimparFormulario();
  SelecionarAba(0);
}

// Sets both radios because the exclusive group ignores unchecking its current choice: going from
// Física to Jurídica, the first line has no effect and checking the second radio releases the
// first. Hiding the tax regime group does not clear it; LerFormulario reads its radios either way.
void TFrmClienteCadastro::TipoPessoa(bool fisica) {
  rbTipoFisica->setChecked(fisica);
  rbTipoJuridica->setChecked(!fisica);
  btnBuscarCNPJ->setVisible(!fisica);
  lyRegimeTributario->setVisible(!fisica);
}

namespace {
const char* const kIconesAbas[4] = {"venda-cliente", "venda-reais", "venda-endereco", "venda-contato"};
}

// Reads the checked state from the button, so that state must be set before the call. An unchosen
// tab is black with a white border; under the pointer its caption and icon take the accent colour
// but the border stays white.
void TFrmClienteCadastro::PintarAba(int i, bool destacada) {
  // The chosen tab keeps its accent border; the caption and icon follow the pointer on the others.
  const bool escolhida = abas[i]->isChecked();
  const QColor cor = (escolhida || destacada) ? kv::shell::kCorDestaque : QColor(Qt::black);
  abas[i]->setIcon(kv::shell::Icone(QString::fromLatin1(kIconesAbas[i]), cor));
  abas[i]->setStyleSheet(QStringLiteral("color:%1;border:%2;")
                             .arg(cor.name(), escolhida ? QStringLiteral("2px solid #00ACFA") : QStringLiteral("1px solid #FFFFFF")));
}

// Checks and paints in the same pass, since PintarAba depends on the check. With indice 2 the
// third button gets the accent, the other three return to black, and the third page, the address,
// is shown.
void TFrmClienteCadastro::SelecionarAba(int indice) {
  for (int i = 0; i < 4; ++i) {
    abas[i]->setChecked(i == indice);
    PintarAba(i, false);
  }
  tcDadosCliente->setCurrentIndex(indice);
}

// Serves two groups of widgets: it filters keys in four of the text fields and repaints the tabs
// on hover. The document field is not among the filtered ones, so letters can be typed there.
bool TFrmClienteCadastro::eventFilter(QObject* o, QEvent* e) {
  // RG/IE, number, CEP and phone take only digits from the keys; the text itself is not checked, since
  // an edit and the lookups fill them formatted ("01.310-100", "(11) 9 8765-4321"), and a validator
  // refusing that text would swallow Enter and then let any key through.
  if (e->type() == QEvent::KeyPress && (o == edtRgIe || o == edtCep || o == edtNumero || o == edtFone)) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    // Shortcuts with Ctrl, Alt or Meta pass, so that pasting with Ctrl+V still works in these
    // fields.
    const bool atalho = (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::NoModifier;
    // Returning true swallows the key. "a", "-" and the space are printable and not digits, so
    // they stop here; "7" passes, and so do Backspace and Enter, whose text is a control
    // character, and the arrows, which have no text.
    if (!atalho && !t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit()) return true;
  }
  // The hover events are only observed, not consumed: they go on to the base class, and the button
  // still handles them itself.
  for (int i = 0; i < 4; ++i) {
    if (o != abas[i]) continue;
    if (e->type() == QEvent::HoverEnter) PintarAba(i, true);
    if (e->type() == QEvent::HoverLeave) PintarAba(i, false);
  }
  return TFrmPai::eventFilter(o, e);
}

// Drops the hidden ids along with the texts, so the next LerFormulario cannot carry those of the
// customer shown before. The additional information, the final-consumer switch and the regime,
// indicator and profile radios are not touched here; SetParams sets them for a new customer and
// Preencher for a loaded one.
void TFrmClienteCadastro::LimparFormulario() {
  ClienteIdpk_.clear();
  PessoaIdpk_.clear();
  CidadeIdpk_.clear();
  for (QLineEdit* e : {edtDocumento, edtNome, edtRgIe, edtApelido, edtResponsavel, edtCep, edtLogradouro, edtNumero,
                       edtComplemento, edtBairro, edtCidade, edtUf, edtEmail, edtFone})
    e->clear();
  TipoPessoa(true);
}

// Prepares the form each time it is opened by a route. Empty parameters, or ones that are not an
// object, leave it exactly as it stands, including what was typed.
void TFrmClienteCadastro::SetParams(const kv::shell::Json& params) {
  if (!params.is_object() || params.empty()) return;
  // A missing key or a value that is not a string gives an empty text instead of an exception from
  // the JSON library.
  auto texto = [&](const char* k) {
    return params.contains(k) && params[k].is_string() ? QString::fromStdString(params[k].get<std::string>()) : QString();
  };
  Desmarcar({rbTipoFisica, rbTipoJuridica});
  SelecionarAba(0);
  FModo = texto("modo");
  FAcao = texto("acao");
  salvando_ = false;
  // Mode and action must both match. The fields that LimparFormulario leaves alone get their
  // starting values here; read back by LerFormulario, an untouched new form gives IndicadorIe 2,
  // Perfil 0 and Regime -1.
  if (FModo == QLatin1String("insercao") && FAcao == QLatin1String("cadastrar_cliente")) {
    LimparFormulario();
    txtTituloCabecalho->setText(QStringLiteral("Novo Cliente"));
    edtInfAdic->clear();
    swConsumidorFinal->setChecked(true);
    Desmarcar({rbRegSimples, rbRegSimplesExc, rbRegNormal});
    rbIndIsento->setChecked(true);
    rbPerfilGeral->setChecked(true);
  } else if (FModo == QLatin1String("edicao") && FAcao == QLatin1String("edicao_cliente")) {
    LimparFormulario();
    txtTituloCabecalho->setText(QStringLiteral("Editar Cliente"));
    TDadosCliente d;
    try {
      if (TClienteCadastro(ctx_).Carregar(texto("cli_idpk"), d)) Preencher(d);
    } catch (const std::exception& e) {
      ctx_.Registrar(e, "SetParams", kUnidadeFrmClienteCadastro);
    }
  }
}

// The counterpart of LerFormulario: a field added to one belongs in the other too, or an edit
// would save something different from what was loaded. The ids are taken over first, since no
// widget shows them.
void TFrmClienteCadastro::Preencher(const TDadosCliente& d) {
  ClienteIdpk_ = d.ClienteIdpk;
  PessoaIdpk_ = d.PessoaIdpk;
  CidadeIdpk_ = d.CidadeIdpk;
  TipoPessoa(d.PessoaFisica);
  edtNome->setText(d.Nome);
  edtApelido->setText(d.Fantasia);
  edtResponsavel->setText(d.Responsavel);
  edtDocumento->setText(d.Documento);
  edtRgIe->setText(d.RgIe);
  // Loaded with the rest: the save writes this field back, so an edit would otherwise replace the stored
  // text with whatever the form last held (lost data).
  edtInfAdic->setText(d.InfAdic);
  swConsumidorFinal->setChecked(d.ConsumidorFinal);
  // Cleared before a stored value outside the groups: left as they were, they would show the previous
  // customer's indicator and profile and the save would write them over this customer's.
  Desmarcar({rbRegSimples, rbRegSimplesExc, rbRegNormal, rbIndContribuinte, rbIndNaoContribuinte, rbIndIsento,
             rbPerfilGeral, rbPerfilVarejista, rbPerfilAtacadista});
  // Separate tests and no fallback, so an unknown number selects nothing. A stored Regime of 1
  // checks the second radio and is read back as 1; a stored 7 leaves the group empty and is read
  // back as -1.
  if (d.Regime == 0) rbRegSimples->setChecked(true);
  if (d.Regime == 1) rbRegSimplesExc->setChecked(true);
  if (d.Regime == 2) rbRegNormal->setChecked(true);
  // The numbers do not follow the order on screen: Isento is the third radio but has the value 2,
  // and Não Contribuinte, the second, has 3. LerFormulario uses the same pairs.
  if (d.IndicadorIe == 1) rbIndContribuinte->setChecked(true);
  if (d.IndicadorIe == 2) rbIndIsento->setChecked(true);
  if (d.IndicadorIe == 3) rbIndNaoContribuinte->setChecked(true);
  if (d.Perfil == 0) rbPerfilGeral->setChecked(true);
  if (d.Perfil == 1) rbPerfilVarejista->setChecked(true);
  if (d.Perfil == 2) rbPerfilAtacadista->setChecked(true);
  edtCep->setText(d.Cep);
  edtLogradouro->setText(d.Logradouro);
  edtNumero->setText(d.Numero);
  edtComplemento->setText(d.Complemento);
  edtBairro->setText(d.Bairro);
  edtCidade->setText(d.Cidade);
  edtUf->setText(d.Uf);
  edtEmail->setText(d.Email);
  edtFone->setText(d.Telefone);
}

void TFrmClienteCadastro::FrameEnter() { edtDocumento->setFocus(); }

// Copies the widgets as they are, without trimming or checking. It reads widgets, so Gravar calls
// it before the worker starts.
TDadosCliente TFrmClienteCadastro::LerFormulario() const {
  TDadosCliente d;
  d.ClienteIdpk = ClienteIdpk_;
  d.PessoaIdpk = PessoaIdpk_;
  d.CidadeIdpk = CidadeIdpk_;
  // Tests the legal entity radio, so a form with neither type selected counts as a natural person.
  d.PessoaFisica = !rbTipoJuridica->isChecked();
  d.Nome = edtNome->text();
  d.Fantasia = edtApelido->text();
  d.Responsavel = edtResponsavel->text();
  d.Documento = edtDocumento->text();
  d.RgIe = edtRgIe->text();
  d.InfAdic = edtInfAdic->text();
  d.ConsumidorFinal = swConsumidorFinal->isChecked();
  // In this and the next two fields, -1 means that no radio of the group is selected, a state
  // Desmarcar can produce.
  d.Regime = rbRegSimples->isChecked() ? 0 : rbRegSimplesExc->isChecked() ? 1 : rbRegNormal->isChecked() ? 2 : -1;
  d.IndicadorIe = rbIndContribuinte->isChecked() ? 1 : rbIndIsento->isChecked() ? 2 : rbIndNaoContribuinte->isChecked() ? 3 : -1;
  d.Perfil = rbPerfilGeral->isChecked() ? 0 : rbPerfilVarejista->isChecked() ? 1 : rbPerfilAtacadista->isChecked() ? 2 : -1;
  d.Cep = edtCep->text();
  d.Logradouro = edtLogradouro->text();
  d.Numero = edtNumero->text();
  d.Complemento = edtComplemento->text();
  d.Bairro = edtBairro->text();
  d.Cidade = edtCidade->text();
  d.Uf = edtUf->text();
  d.Email = edtEmail->text();
  d.Telefone = edtFone->text();
  return d;
}

// The first of the two steps. The button and the shortcut both lead here, and a second request is
// dropped while salvando_ is set. Text and mode are read now because the worker must not touch
// widgets.
void TFrmClienteCadastro::Salvar() {
  if (salvando_) return;
  // First the server, for a new customer with a document; the form's own rules run with the write.
  const std::string doc = edtDocumento->text().toStdString();
  // A document made only of spaces counts as none. With nothing to ask, the worker returns at once
  // and the same path continues to Gravar.
  const bool perguntar = !edtDocumento->text().trimmed().isEmpty() && FModo != QLatin1String("edicao");
  // A copy, so the worker has its own function even if the shared one is assigned again meanwhile.
  auto servidor = DocumentoExisteNoServidor();
  salvando_ = true;
  ExibirAguardandoTela(QStringLiteral("Consultando se ja existe o cliente cadastrado..."));
  // Shared by both functions below: the worker writes the answer and the closing step reads it.
  // Shared ownership keeps it alive after Salvar has returned.
  auto existe = std::make_shared<bool>(false);
  QPointer<TFrmClienteCadastro> eu(this);
  core::TMyThread::Anonymous(
      [existe, servidor, doc, perguntar] {
        if (perguntar && servidor) *existe = servidor(doc);
      },
      [eu, existe] {
        // The waiting notice is closed before the check on the form, since it has to go away even
        // when the form was destroyed during the query.
        FecharAguardandoTela();
        if (!eu) return;
        // Released before the outcome is known: after a duplicate the operator can correct the
        // document and save again, and otherwise Gravar sets it once more.
        eu->salvando_ = false;
        if (*existe) {
          eu->ctx_.Aviso(QStringLiteral("Já existe outro cliente com o mesmo documento cadastrado!"), "aviso", 4);
          return;
        }
        eu->Gravar();
      });
}

void TFrmClienteCadastro::Gravar() {
  // The write runs on a worker under "Salvando cliente...": the write connection may be held by a
  // synchronisation for a while, and the window keeps being drawn meanwhile.
  struct TGravacao {
    TDadosCliente Dados;
    TClienteCadastro::TResultado Resultado = TClienteCadastro::TResultado::Cadastrado;
    bool Ok = false;
    bool Regra = false;  // a rule of the form refused it (the text is the operator's)
    EClienteCadastro::Campo Campo = EClienteCadastro::Campo::Nome;
    bool Duplicado = false;
    QString Mensagem;
  };
  auto g = std::make_shared<TGravacao>();
  // The worker gets this snapshot, so typing during the write cannot change what is being saved.
  g->Dados = LerFormulario();
  salvando_ = true;
  ExibirAguardandoTela(QStringLiteral("Salvando cliente..."));
  // The worker uses the context directly and not through the form, which may disappear before the
  // write ends. The context itself must live until then.
  ContextoVenda* ctx = &ctx_;
  QPointer<TFrmClienteCadastro> eu(this);
  core::TMyThread::Anonymous(
      [ctx, g] {
        // No std::exception may leave the worker; the outcome travels to the closing step in the
        // shared record. A refusal by the form's rules is caught first, so it keeps its field and
        // its own text and is not logged, while other failures are logged and reworded for the
        // operator.
        try {
          g->Resultado = TClienteCadastro(*ctx).Salvar(g->Dados);
          g->Ok = true;
        } catch (const EClienteCadastro& e) {
          g->Regra = true;
          g->Campo = e.CampoInvalido();
          g->Duplicado = e.Duplicado();
          g->Mensagem = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
          ctx->Registrar(e, "SalvarCliente", kUnidadeFrmClienteCadastro);
          g->Mensagem = QString::fromStdString(kv::core::MensagemOperador(e));
        }
      },
      [eu, g] {
        FecharAguardandoTela();
        if (!eu) return;
        eu->salvando_ = false;
        // Three outcomes, tested in this order: refused by a rule, failed for another reason,
        // saved. The first two stay on the form with the typed data intact, ready for another try.
        if (g->Regra) {
          eu->ctx_.Aviso(g->Mensagem, "aviso", g->Duplicado ? 5 : 3);
          // The document on the first tab is the default target; the name shares that tab. The
          // numbers are tab indexes, so a refused postal code opens 2, Endereço, and a refused
          // phone opens 3, Contato.
          QLineEdit* campo = eu->edtDocumento;
          int aba = 0;
          switch (g->Campo) {
            case EClienteCadastro::Campo::Nome: campo = eu->edtNome; break;
            case EClienteCadastro::Campo::Cep: campo = eu->edtCep, aba = 2; break;
            case EClienteCadastro::Campo::Telefone: campo = eu->edtFone, aba = 3; break;
            default: break;
          }
          // The page comes first, so that the field is already showing when it receives the focus
          // and has its text selected for retyping.
          eu->SelecionarAba(aba);
          campo->setFocus();
          campo->selectAll();
          return;
        }
        if (!g->Ok) {
          eu->ctx_.Aviso(QStringLiteral("Não foi possível salvar\r\n") + g->Mensagem, "erro", 3);
          return;
        }
        const TDadosCliente& d = g->Dados;
        // The ids come from the record that was passed to the write, not from the widgets, and the
        // form keeps them along with the route's answer.
        eu->ClienteIdpk_ = d.ClienteIdpk;
        eu->PessoaIdpk_ = d.PessoaIdpk;
        const bool novo = g->Resultado == TClienteCadastro::TResultado::Cadastrado;
        eu->FAcao = novo ? QStringLiteral("cliente_cadastrado") : QStringLiteral("cliente_alterado");
        eu->ctx_.Aviso(novo ? QStringLiteral("Cliente cadastrado") : QStringLiteral("Cliente atualizado"), "aplicado", 3);
        // Hands the previous screen the action, "cliente_cadastrado" or "cliente_alterado", and
        // the customer's id. Cancelar goes back with an empty value, so the absence of these keys
        // tells that nothing was saved.
        VoltarRota("", {{"acao", eu->FAcao.toStdString()}, {"cliente_idpk", d.ClienteIdpk.toStdString()}});
      });
}

void TFrmClienteCadastro::Cancelar() { VoltarRota("", kv::shell::Json()); }

void TFrmClienteCadastro::BuscarCep() {
  // The address of CidadeIdpk_ goes along with the fields, so that the lookup can replace the
  // city's id together with the name and state shown.
  ConsultarCepTela(this, ctx_, {edtCep, edtLogradouro, edtComplemento, edtBairro, edtCidade, edtUf, &CidadeIdpk_},
                   QStringLiteral("Desculpe, o CEP informado não é inválido."), nullptr);
}

// Fills the form from the company found for the typed document. The values below overwrite what
// was typed, and one that comes back empty clears its field; the additional information and the
// profile are not changed by this function.
void TFrmClienteCadastro::BuscarCnpj() {
  ConsultarCnpjTela(
      this, ctx_, edtDocumento,
      [this](const TEmpresaConsultada& emp) {
        auto q = [](const std::string& v) { return QString::fromStdString(v); };
        // The branches differ in what they take from the answer. For Servico 2 the state
        // registration and the Simples flag are not used, so the radios depending on them are
        // cleared and the postal code is shown as received. Otherwise the code is formatted, and
        // the regime becomes 0 with the Simples flag and 2 without it.
        if (emp.Servico == 2) {
          Desmarcar({rbRegSimples, rbRegSimplesExc, rbRegNormal, rbIndContribuinte, rbIndNaoContribuinte, rbIndIsento});
          swConsumidorFinal->setChecked(false);
          edtCep->setText(q(emp.Cep));
        } else {
          edtCep->setText(q(core::FormatarCep(emp.Cep)));
          edtRgIe->setText(q(emp.InscricaoEstadual));
          // Checking this radio releases the other two through the exclusive group, so a state
          // registration that was found always ends as IndicadorIe 1.
          if (!emp.InscricaoEstadual.empty()) rbIndContribuinte->setChecked(true);
          else Desmarcar({rbIndNaoContribuinte});
          swConsumidorFinal->setChecked(true);
          (emp.SimplesNacional ? rbRegSimples : rbRegNormal)->setChecked(true);
        }
        edtNome->setText(q(emp.RazaoSocial));
        edtApelido->setText(q(emp.Fantasia));
        edtLogradouro->setText(q(emp.Logradouro));
        edtNumero->setText(q(emp.Numero));
        edtComplemento->setText(q(emp.Complemento));
        edtBairro->setText(q(emp.Bairro));
        edtEmail->setText(q(emp.Email));
        edtFone->setText(q(emp.Telefone));
        edtResponsavel->setText(q(emp.Responsavel));
        // Id, name and state come from the same city record and are set together, because the save
        // sends all three.
        CidadeIdpk_ = q(emp.Cidade.Idpk);
        edtCidade->setText(q(emp.Cidade.Cidade));
        edtUf->setText(q(emp.Cidade.Uf));
      },
      nullptr);
}

}  // namespace kv::sale
