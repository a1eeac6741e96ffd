/*
 * Asks for the consumer's document or name in an overlay and writes the customer into the sale; a
 * second overlay lists customers when the text matches more than one. A search with a single match
 * fills the prompt directly. Otherwise the picker opens with the same text, and its answer comes
 * back through OnClose as an id, empty when cancelled. Confirming validates, checks the payments,
 * writes and then applies the result. Both overlays keep a fechado_ flag that admits one answer
 * per opening, so each must be opened through its own opening method, which resets the flag.
 */
#include "sale/screens/frm_venda_cliente_inserir.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/formatacao.h"
#include "core/mensagens_erro.h"
#include "core/tag_manipulador.h"
#include "sale/classe_venda.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::sale {

namespace {
// Rows asked for at a time: the first search asks for 30, and reaching the bottom of the list asks
// for the next 30.
constexpr int kPagina = 30;
const char* kUnidadeFrmVendaClienteInserir = "uFrmVendaClienteInserir";

QLabel* Tag(QWidget* pai, const QString& texto, const char* cor) {
  auto* l = new QLabel(texto, pai);
  l->setStyleSheet(QStringLiteral("background:%1;color:#FFFFFF;font-weight:bold;border-radius:6px;padding:4px 10px;")
                       .arg(QLatin1String(cor)));
  // Maximum keeps the badge no wider than its text, so the stretching title beside it takes the
  // spare width.
  l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return l;
}
}  // namespace

// --- picker ---

TFrmClienteSelecionar::TFrmClienteSelecionar(QWidget* anchor, ContextoVenda& ctx, core::TTipoPermissao permissao)
    : TSobreposicaoVenda(anchor, 820), ctx_(ctx), permissao_(permissao) {
  setObjectName(QStringLiteral("FrmClienteSelecionar"));
  auto* cancelar = BotaoVenda(QStringLiteral("Cancelar"), QStringLiteral("btnCancelar"), Cartao());
  auto* titulo = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Clientes"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  titulo->addWidget(t, 1);
  titulo->addWidget(cancelar);
  Corpo()->addLayout(titulo);
  edtBuscar = CampoTexto(Cartao(), "edtBuscar");
  edtBuscar->setPlaceholderText(QStringLiteral("Buscar pelo nome ou código"));
  auto* busca = new QHBoxLayout;
  busca->addWidget(edtBuscar, 1);
  // A red marker that only says the field holds text (it takes no tap).
  rcApagar = new QLabel(Cartao());
  rcApagar->setObjectName(QStringLiteral("rcApagar"));
  rcApagar->setFixedSize(32, 32);
  rcApagar->setAlignment(Qt::AlignCenter);
  rcApagar->setPixmap(kv::shell::IconePixmap(QStringLiteral("fechar"), 18, Qt::white));
  rcApagar->setStyleSheet(QStringLiteral("background:#FF4D4F;border-radius:16px;"));
  rcApagar->hide();
  busca->addWidget(rcApagar);
  btnBuscar = BotaoVenda(QStringLiteral("Buscar"), QStringLiteral("btnPrimario"), Cartao());
  btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
  busca->addWidget(btnBuscar);
  Corpo()->addLayout(busca);
  lbClientes = ListaCartoes(Cartao(), {QStringLiteral("Nome / Razão social"), QStringLiteral("Apelido / Fantasia"),
                                       QStringLiteral("CNPJ/CPF")}, 0);
  lbClientes->setProperty("listaClientes", true);
  // The card's trade name and document columns are 250 and 130 wide; the name takes the rest.
  for (const auto& [coluna, largura] : {std::pair{1, 250}, std::pair{2, 130}}) {
    lbClientes->horizontalHeader()->setSectionResizeMode(coluna, QHeaderView::Fixed);
    lbClientes->horizontalHeader()->resizeSection(coluna, largura);
  }
  lbClientes->setMinimumHeight(360);
  lbClientes->setIconSize(QSize(20, 20));
  Corpo()->addWidget(lbClientes);
  rcNenhumRegistro = new QLabel(QStringLiteral("Ops,\nnenhuma cliente foi encontrada."), Cartao());
  rcNenhumRegistro->setAlignment(Qt::AlignCenter);
  Corpo()->addWidget(rcNenhumRegistro);
  // One search 200 ms after the last Enter or search tap: each restarts the same timer.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  // Typing alone starts no search; only Enter and the search button start this timer.
  connect(tmBuscar, &QTimer::timeout, this, [this] { Listar(true); });
  connect(cancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(edtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { rcApagar->setVisible(!t.isEmpty()); });
  // Focus moves to the list at once, so that the next Enter picks a row. The row selected here
  // belongs to the previous search; when the timer fires, Listar(true) rebuilds the list and
  // selects its first row, or brings the focus back here if nothing was found.
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] {
    tmBuscar->start();
    if (lbClientes->rowCount() > 0) lbClientes->selectRow(0);
    lbClientes->setFocus();
  });
  connect(btnBuscar, &QPushButton::clicked, this, [this] {
    // Held for 100 ms against a double tap.
    if (!kv::shell::ComponentClick(btnBuscar, 100)) return;
    tmBuscar->start();
  });
  // One tap on any column is the choice itself; there is no separate confirm button.
  connect(lbClientes, &QTableWidget::cellClicked, this, [this](int r, int) { Escolher(r); });
  // Reaching the bottom appends the next page. The added rows raise the maximum, so the bar is no
  // longer at its end until the operator scrolls down again.
  connect(lbClientes->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    if (v == lbClientes->verticalScrollBar()->maximum()) Listar(false);
  });
  AoCancelar = [this] { Cancelar(); };
  // The filter sees the list's keys before the table does, which lets Enter choose a row and Esc
  // return to the search text.
  lbClientes->installEventFilter(this);
}

// Opens the picker for a new answer. The previous answer is cleared and fechado_ reset, or
// Escolher and Cancelar would return at once. The text is set before Listar, which reads it from
// the field, and this first search runs directly without the 200 ms wait. Focus ends in the search
// field even when rows were found.
void TFrmClienteSelecionar::SelecionarCliente(const QString& filtro) {
  FClienteIdpk.clear();
  FClienteNome.clear();
  FClienteDocumento.clear();
  fechado_ = false;
  edtBuscar->setText(filtro);
  Mostrar();
  Listar(true);
  edtBuscar->setFocus();
}

// With doInicio true the list and paginacao_ start over; with false the rows are appended below
// those already shown, using the paginacao_ kept from the previous call.
void TFrmClienteSelecionar::Listar(bool doInicio) {
  // A search still waiting on the timer would repeat this one and throw away its rows, so it is
  // dropped.
  if (doInicio) tmBuscar->stop();
  if (doInicio) {
    lbClientes->setRowCount(0);
    paginacao_ = {};
  }
  // An exception is logged and goes no further, since this runs inside Qt signal handlers. Rows
  // added before it stay in the list.
  try {
    for (const auto& c : TBuscaClientes(ctx_, permissao_).Pagina(edtBuscar->text(), paginacao_, kPagina)) {
      const int r = lbClientes->rowCount();
      lbClientes->insertRow(r);
      auto* nome = new QTableWidgetItem(c.Nome);
      // A customer still waiting for upload carries the warning picture at the left of its row.
      if (c.Pendente) nome->setIcon(kv::shell::Icone(QStringLiteral("aviso"), QColor(0xFA, 0xAD, 0x14)));
      // The first column's item carries the id and the plain name for Escolher, so the choice does
      // not depend on what the cell displays.
      nome->setData(Qt::UserRole, c.Idpk);
      nome->setData(Qt::UserRole + 1, c.Nome);
      lbClientes->setItem(r, 0, nome);
      lbClientes->setItem(r, 1, new QTableWidgetItem(c.Fantasia));
      lbClientes->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(core::FormatarCpfCnpj(c.Documento.toStdString()))));
    }
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "ListarClientes", "uFrmClienteSelecionar");
  }
  rcNenhumRegistro->setVisible(lbClientes->rowCount() == 0);
  // Only a new search moves the selection. An appended page must leave the operator's current row
  // alone.
  if (doInicio && lbClientes->rowCount() > 0) lbClientes->selectRow(0);
  if (doInicio && lbClientes->rowCount() == 0) {
    // The whole text is selected, so typing a new search replaces the one that found nothing.
    edtBuscar->selectAll();
    edtBuscar->setFocus();
  }
}

// Takes the answer from the row's items. A negative row is a normal input: currentRow() gives -1
// when the list has no current row, and Enter then does nothing. The document is read from its
// cell, so callers get it formatted, not as it was stored.
void TFrmClienteSelecionar::Escolher(int linha) {
  if (fechado_ || linha < 0 || linha >= lbClientes->rowCount()) return;
  FClienteIdpk = lbClientes->item(linha, 0)->data(Qt::UserRole).toString();
  FClienteNome = lbClientes->item(linha, 0)->data(Qt::UserRole + 1).toString();
  FClienteDocumento = lbClientes->item(linha, 2)->text();
  Fechar();
}

// An empty FClienteIdpk is how the caller tells a cancel from a choice, so all three answer fields
// are cleared before closing.
void TFrmClienteSelecionar::Cancelar() {
  if (fechado_) return;
  FClienteIdpk.clear();
  FClienteNome.clear();
  FClienteDocumento.clear();
  Fechar();
}

// The answer is delivered 20 ms later so that the click or key handler that led here has returned
// before the caller disposes of the picker. With this as the timer's context, the call is dropped
// if the picker is destroyed first.
void TFrmClienteSelecionar::Fechar() {
  fechado_ = true;  // one answer per opening, however many taps arrive
  // The picker stays as it is: its caller frees it in the callback.
  QTimer::singleShot(20, this, [this] {
    if (OnClose) OnClose();
  });
}

bool TFrmClienteSelecionar::eventFilter(QObject* o, QEvent* e) {
  if (o == lbClientes && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
      Escolher(lbClientes->currentRow());
      // Returning true consumes the key, so the table does not handle it as well.
      return true;
    }
    if (k == Qt::Key_Escape) {
      edtBuscar->selectAll();
      edtBuscar->setFocus();
      return true;
    }
  }
  return TSobreposicaoVenda::eventFilter(o, e);
}

// --- prompt ---

TFrmVendaClienteInserir::TFrmVendaClienteInserir(QWidget* anchor, ContextoVenda& ctx, TVenda& venda,
                                                 core::TTipoPermissao permissao)
    : TSobreposicaoVenda(anchor, 536), ctx_(ctx), venda_(venda), permissao_(permissao) {
  setObjectName(QStringLiteral("FrmVendaClienteInserir"));
  auto* titulo = new QHBoxLayout;
  auto* t = new QLabel(QStringLiteral("Solicite o CPF do consumidor"), Cartao());
  t->setObjectName(QStringLiteral("tituloSobreposicao"));
  titulo->addWidget(t, 1);
  rcTagSemCadastro = Tag(Cartao(), QStringLiteral("SEM CADASTRO"), "#FA8C16");
  rcTagCadastrado = Tag(Cartao(), QStringLiteral("CADASTRADO"), "#52C41A");
  // The prompt starts as an unregistered consumer; from here on Marcar shows one tag and hides the
  // other.
  rcTagCadastrado->hide();
  titulo->addWidget(rcTagSemCadastro);
  titulo->addWidget(rcTagCadastrado);
  Corpo()->addLayout(titulo);
  // The fields scroll inside a box of fixed height (536 x 415), so both sections open fit any window;
  // the title and the two buttons stay in view.
  Cartao()->setFixedHeight(415);
  auto* rolagem = new QScrollArea(Cartao());
  rolagem->setObjectName(QStringLiteral("rolagemClienteInserir"));
  rolagem->setWidgetResizable(true);
  rolagem->setFrameShape(QFrame::NoFrame);
  rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* conteudo = new QWidget(rolagem);
  // Two layouts are in play: corpo holds what scrolls, while Corpo() belongs to the card and holds
  // the title, the scroll area and the buttons.
  auto* corpo = new QVBoxLayout(conteudo);
  corpo->setContentsMargins(0, 0, 8, 0);
  corpo->setSpacing(12);
  rolagem->setWidget(conteudo);
  Corpo()->addWidget(rolagem, 1);
  edtDocumento = CampoTexto(Cartao(), "edtDocumento", 25);
  edtNome = CampoTexto(Cartao(), "edtNome", 100);
  auto* documento = new QWidget(Cartao());
  auto* hd = new QHBoxLayout(documento);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->addWidget(edtDocumento, 1);
  btnBuscarCnpj = BotaoVenda(QStringLiteral("Buscar CNPJ"), QStringLiteral("btnSecundario"), documento);
  btnBuscarCnpj->hide();  // the prompt keeps it, folded away
  hd->addWidget(btnBuscarCnpj);
  corpo->addWidget(CampoRotulado(Cartao(),
                                   QStringLiteral("Documento (CPF/CNPJ) <span style='color:#DC2626'>(Obrigatório para emissão fiscal)</span>"),
                                   documento));
  corpo->addWidget(CampoRotulado(Cartao(), QStringLiteral("Nome / Razão Social"), edtNome));
  // Each section is its header over its fields, in a box as tall as the section shows.
  auto secao = [&](QWidget*& caixa, QPushButton*& cabecalho, const QString& nome) {
    // The box and the header arrive as references to the members, so this fills secEndereco and
    // btnEndereco, or secContato and btnContato. The returned layout lets the caller add the
    // fields below the header. The arrow in the text is only the starting one; AbrirSecao rewrites
    // the whole caption.
    caixa = new QWidget(Cartao());
    auto* v = new QVBoxLayout(caixa);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    cabecalho = BotaoVenda(QStringLiteral("▸ ") + nome, QStringLiteral("btnSecundario"), caixa);
    v->addWidget(cabecalho);
    corpo->addWidget(caixa);
    return v;
  };
  auto* vEndereco = secao(secEndereco, btnEndereco, QStringLiteral("Endereço"));
  lyEndereco = new QWidget(secEndereco);
  auto* ge = new QGridLayout(lyEndereco);
  ge->setContentsMargins(0, 0, 0, 0);
  edtLogradouro = CampoTexto(lyEndereco, "edtLogradouro", 60);
  edtNumero = CampoTexto(lyEndereco, "edtNumero", 10);  // ven_cliente_logradouro_numero is VARCHAR(10): a longer text would fail the save
  edtBairro = CampoTexto(lyEndereco, "edtBairro", 30);
  edtCep = CampoTexto(lyEndereco, "edtCep", 8);
  edtUf = CampoTexto(lyEndereco, "edtUf", 2);  // ven_cliente_uf is VARCHAR(2): same
  edtCidade = CampoTexto(lyEndereco, "edtCidade", 100);
  edtComplemento = CampoTexto(lyEndereco, "edtComplemento", 60);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("Endereço"), edtLogradouro), 0, 0, 1, 2);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("Número"), edtNumero), 0, 2);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("Bairro"), edtBairro), 1, 0);
  auto* cep = new QWidget(lyEndereco);
  auto* hc = new QHBoxLayout(cep);
  hc->setContentsMargins(0, 0, 0, 0);
  hc->addWidget(edtCep, 1);
  btnBuscarCep = BotaoVenda(QStringLiteral("Buscar CEP"), QStringLiteral("btnSecundario"), cep);  // shown, with no action
  hc->addWidget(btnBuscarCep);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("CEP"), cep), 1, 1);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("UF"), edtUf), 1, 2);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("Cidade"), edtCidade), 2, 0);
  ge->addWidget(CampoRotulado(lyEndereco, QStringLiteral("Complemento"), edtComplemento), 2, 1, 1, 2);
  vEndereco->addWidget(lyEndereco);
  // Takes up the height left over in the fixed-size box, keeping the header and fields at the top.
  vEndereco->addStretch(1);
  auto* vContato = secao(secContato, btnContato, QStringLiteral("Contato"));
  lyContato = new QWidget(secContato);
  auto* gc = new QHBoxLayout(lyContato);
  gc->setContentsMargins(0, 0, 0, 0);
  edtEmail = CampoTexto(lyContato, "edtEmail", 200);
  // The limit must count digits, not characters: "(11) 98765-4321" has 15 characters but 11
  // digits, and the validator accepts it.
  edtFone = CampoTexto(lyContato, "edtFone", 0);
  // ven_cliente_fone is VARCHAR(14) and keeps the digits only: a 15th digit would pass the check and fail the save.
  edtFone->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(\\D*\\d){0,14}\\D*")), edtFone));
  gc->addWidget(CampoRotulado(lyContato, QStringLiteral("E-mail"), edtEmail));
  gc->addWidget(CampoRotulado(lyContato, QStringLiteral("Celular"), edtFone));
  vContato->addWidget(lyContato);
  vContato->addStretch(1);
  corpo->addStretch(1);
  auto* botoes = new QHBoxLayout;
  btnIgnorar = BotaoVenda(QStringLiteral("Ignorar (Esc)"), QStringLiteral("btnCancelar"), Cartao());
  btnConfirmar = BotaoVenda(QStringLiteral("Confirmar (Enter)"), QStringLiteral("btnPrimario"), Cartao());
  botoes->addWidget(btnIgnorar);
  botoes->addWidget(btnConfirmar);
  Corpo()->addLayout(botoes);

  // The flag names the section: false is the address, true the contact.
  connect(btnEndereco, &QPushButton::clicked, this, [this] { AlternarSecao(false); });
  connect(btnContato, &QPushButton::clicked, this, [this] { AlternarSecao(true); });
  // Held for 100 ms against a double tap.
  connect(btnConfirmar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnConfirmar, 100)) Confirmar();
  });
  connect(btnIgnorar, &QPushButton::clicked, this, [this] {
    if (kv::shell::ComponentClick(btnIgnorar, 100)) Ignorar();
  });
  // Enter on a filled document searches for it; on a blank one it passes the focus to Confirmar,
  // for a consumer who gives no document.
  connect(edtDocumento, &QLineEdit::returnPressed, this, [this] {
    if (!edtDocumento->text().trimmed().isEmpty()) BuscarCliente(edtDocumento->text());
    else btnConfirmar->setFocus();
  });
  connect(edtNome, &QLineEdit::returnPressed, this, [this] {
    if (!edtNome->text().trimmed().isEmpty()) BuscarCliente(edtNome->text());
  });
  AoCancelar = [this] { Ignorar(); };
}

// The city and price table ids have no field of their own on screen. They are cleared with the
// texts, or Confirmar would send a previous customer's ids along with newly typed data.
void TFrmVendaClienteInserir::LimparCampos() {
  CidadeIdpk_.clear();
  TabelaPrecoIdpk_.clear();
  for (QLineEdit* e : {edtDocumento, edtNome, edtLogradouro, edtNumero, edtBairro, edtCep, edtUf, edtCidade, edtComplemento,
                       edtEmail, edtFone})
    e->clear();
}

// Opens the prompt with blank fields and both sections folded. Resetting fechado_ is what makes
// Confirmar and Ignorar respond again after an earlier closing.
void TFrmVendaClienteInserir::InformarClienteVenda() {
  fechado_ = false;
  LimparCampos();
  AbrirSecao(false, false);
  AbrirSecao(true, false);
  Mostrar();
  edtDocumento->setFocus();
}

// Sets a section to a given state, so calling it twice with the same values changes nothing.
// Visibility, arrow and box height must change together: an open address box is 470 tall and an
// open contact box 220.
void TFrmVendaClienteInserir::AbrirSecao(bool contato, bool aberta) {
  QWidget* caixa = contato ? secContato : secEndereco;
  QWidget* campos = contato ? lyContato : lyEndereco;
  campos->setVisible(aberta);
  (contato ? btnContato : btnEndereco)
      ->setText((aberta ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) +
                (contato ? QStringLiteral("Contato") : QStringLiteral("Endereço")));
  // Folded, the box is 44 tall rather than 40: the header stays a whole touch target.
  caixa->setFixedHeight(aberta ? (contato ? 220 : 470) : 44);
}

void TFrmVendaClienteInserir::AlternarSecao(bool contato) {
  // isVisibleTo(this) tells whether the fields would show once the prompt does. Plain isVisible()
  // would be false for an open section while the prompt itself is hidden.
  AbrirSecao(contato, !(contato ? lyContato : lyEndereco)->isVisibleTo(this));
}

void TFrmVendaClienteInserir::Marcar(bool cadastrado) {
  rcTagCadastrado->setVisible(cadastrado);
  rcTagSemCadastro->setVisible(!cadastrado);
}

// Copies a registered customer into the prompt and links it through ClienteInformadoIdpk. Editing
// the fields afterwards does not clear that id, so corrected texts are saved with the customer
// still linked.
void TFrmVendaClienteInserir::Preencher(const TClienteEncontrado& c) {
  Marcar(true);
  ClienteInformadoIdpk = c.Idpk;
  edtNome->setText(c.Nome);
  edtDocumento->setText(c.Documento);
  edtLogradouro->setText(c.Logradouro);
  edtNumero->setText(c.Numero);
  edtComplemento->setText(c.Complemento);
  edtCep->setText(c.Cep);
  edtUf->setText(c.Uf);
  edtCidade->setText(c.Cidade);
  CidadeIdpk_ = c.CidadeIdpk;
  edtBairro->setText(c.Bairro);
  edtEmail->setText(c.Email);
  edtFone->setText(c.Telefone);
  TabelaPrecoIdpk_ = c.TabelaPrecoIdpk;
  AlternarSecao(false);
  AlternarSecao(true);
  btnConfirmar->setFocus();
}

void TFrmVendaClienteInserir::BuscarCliente(const QString& texto) {
  // The earlier link is dropped before anything else, even when the search then stops on blank
  // text, a blocked permission or an error.
  ClienteInformadoIdpk.clear();
  if (texto.trimmed().isEmpty() || permissao_ == core::tpBloqueado) return;
  std::vector<TClienteEncontrado> achados;
  try {
    // Two matches are enough to decide: none leaves the typed text as it is, one fills the prompt,
    // and two open the picker, which runs its own paged search.
    achados = TBuscaClientes(ctx_, permissao_).Buscar(texto, 2);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "BuscarCliente", kUnidadeFrmVendaClienteInserir);
    return;
  }
  if (achados.size() == 1) {
    Preencher(achados.front());
  } else if (achados.size() > 1) {
    // The prompt's own keys stay off while the picker answers: Esc there leaves the picker only.
    TeclaCancelar = QKeySequence();
    // A picker left from an earlier search is destroyed first; deleting a null pointer does
    // nothing.
    delete seletor_;
    seletor_ = new TFrmClienteSelecionar(this, ctx_, permissao_);
    seletor_->OnClose = [this] {
      // The id is copied out before the picker is released. deleteLater is needed because this
      // callback is a member of the picker and is still running; a direct delete would destroy it
      // in mid-call.
      const QString id = seletor_->FClienteIdpk;
      seletor_->deleteLater();
      seletor_ = nullptr;
      if (!id.isEmpty()) CarregarCliente(id);
      else Marcar(false);
      TeclaCancelar = QKeySequence(Qt::Key_Escape);
    };
    seletor_->SelecionarCliente(texto);
  }
}

void TFrmVendaClienteInserir::CarregarCliente(const QString& clienteIdpk) {
  // Clearing comes first, so a customer that cannot be loaded leaves blank fields instead of the
  // search text.
  LimparCampos();
  try {
    TClienteEncontrado c;
    if (TBuscaClientes(ctx_, permissao_).Carregar(clienteIdpk, c)) Preencher(c);
  } catch (const std::exception& e) {
    ctx_.Registrar(e, "CarregarCliente", kUnidadeFrmVendaClienteInserir);
  }
}

void TFrmVendaClienteInserir::Confirmar() {
  if (fechado_) return;
  TClienteDaVenda d;
  d.Solicitacao = true;
  // The id alone decides whether the customer counts as registered; what was typed in the fields
  // plays no part.
  d.Cadastrado = !ClienteInformadoIdpk.isEmpty();
  d.ClienteIdpkNovo = ClienteInformadoIdpk;
  d.CidadeIdpk = CidadeIdpk_;
  d.TabelaPrecoIdpk = TabelaPrecoIdpk_;
  d.Nome = edtNome->text();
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
  TClienteVendaServico servico(ctx_, venda_);
  // The checks and the payments' refusal come first, also for a consumer who stays anonymous.
  bool validado = false;
  try {
    TClienteVendaServico::Validar(d, false);
    validado = true;
    servico.VerificarPagamentos(d);
  } catch (const EClienteVenda& e) {
    // The data rules' texts end in a line break; the payment refusal is shown as it reads.
    ctx_.Aviso(QString::fromUtf8(e.what()) + (validado ? QString() : QStringLiteral("\r\n")), "aviso", e.Segundos());
    // The focus goes to the field at fault, and the prompt stays open with everything typed still
    // in place.
    if (e.CampoInvalido() == EClienteVenda::Campo::Documento) edtDocumento->setFocus();
    if (e.CampoInvalido() == EClienteVenda::Campo::Fone) edtFone->setFocus();
    return;
  }
  // Nothing typed but a name: the consumer stays anonymous and nothing is recorded.
  if (ClienteInformadoIdpk.isEmpty() && edtDocumento->text().trimmed().isEmpty()) {
    ClienteInformado = false;
    Fechar();
    return;
  }
  // Carries the failure out of the lambda to the test that follows it.
  bool gravou = true;
  core::ExecutarComTag("InserirClienteVenda", kUnidadeFrmVendaClienteInserir, [&] {
    TClienteVendaServico::TGravacao g;
    try {
      g = servico.Gravar(d);
    } catch (const std::exception& e) {
      gravou = false;
      ctx_.Aviso(QStringLiteral("Não foi possivel inserir o cliente!\r\n\r\n") + QString::fromStdString(kv::core::MensagemOperador(e)), "erro", 5);
      ctx_.Registrar(e, "AtualizaClienteVenda", "FrmVendaClienteInserir");
      // Rethrowing leaves the lambda before Aplicar, which needs the result that Gravar did not
      // return.
      throw;
    }
    servico.Aplicar(g, d);
  });
  // A failed write keeps the prompt open: closing would tell the caller a customer was recorded.
  if (!gravou) return;
  // Set before Fechar, so the answer is ready when OnClose runs.
  ClienteInformado = true;
  Fechar();
}

// Leaves without validating or writing; ClienteInformado tells the caller that no customer was
// recorded.
void TFrmVendaClienteInserir::Ignorar() {
  if (fechado_) return;
  ClienteInformado = false;
  Fechar();
}

// The prompt disappears at once, but OnClose runs 50 ms later. Setting fechado_ first makes a
// second Enter, Esc or tap in that gap do nothing, so the caller is answered once.
void TFrmVendaClienteInserir::Fechar() {
  fechado_ = true;
  Esconder();
  QTimer::singleShot(50, this, [this] {
    if (OnClose) core::ExecutarComTag("FecharFrameVendaClienteInformar", "FrmVendaClienteInserir", [this] { OnClose(); });
  });
}

}  // namespace kv::sale
