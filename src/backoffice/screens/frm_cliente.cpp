/*
 * Shows the open company's customers as a paged list of row cards, with a filter panel and a
 * details overlay. The filter travels as JSON values: `LerControles` makes them from the combos,
 * `Mostrar` puts them back, and the list turns them into chips and into the query of each page.
 * The query is filled from the screen on the main thread, run on a worker, and its rows become
 * cards back on the main thread. A click on a card reads that customer's details into the overlay,
 * while "Alterar" and "Adicionar Cliente" open the registration route in edit or insert mode.
 */
#include "backoffice/screens/frm_cliente.h"

#include "shell/screens/util_telas.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "backoffice/screens/painel_opcoes.h"
#include "core/formatacao.h"
#include "cash/screens/widgets_caixa.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/screens/frm_background.h"

namespace kv::backoffice {

namespace {

constexpr const char* kUnidadeFrmCliente = "frame.cliente";

}  // namespace

TFrmFiltroCliente::TFrmFiltroCliente(QWidget* owner, sale::ContextoVenda& ctx)
    : TFrmFiltroValores(owner, QStringLiteral("TFrmFiltroCliente")), ctx_(ctx) {
  VoltarFechaSemCancelar = true;
  // Each combo's remove icon shows while it has a choice and takes the choice away (-1).
  cbbCidade = new QComboBox(this);
  AdicionarComboRemovivel(QStringLiteral("Cidade"), cbbCidade, "svgRemCidade", 0, -1);
  cbbOrdenacao = new QComboBox(this);
  // The position of each item is the value kept in the filter and the case number in
  // `OrderBySalvo`, so a reordered or inserted item changes what saved filters mean.
  cbbOrdenacao->addItems({QStringLiteral("Razão Social"), QStringLiteral("Nome Fantasia"), QStringLiteral("CNPJ"), QStringLiteral("Cidade"),
                          QStringLiteral("Endereço"), QStringLiteral("Pendente de Sincronização")});
  AdicionarComboRemovivel(QStringLiteral("Ordenação"), cbbOrdenacao, "svgRemOrdenacao", 0, -1);
  cbbSituacaoCadastral = new QComboBox(this);
  // The position is the number compared with cli_situacaocadastro: "Bloqueado" is item 2 and gives
  // `cli_situacaocadastro = 2`. Keep the order in step with the stored values.
  cbbSituacaoCadastral->addItems({QStringLiteral("Aprovado"), QStringLiteral("Em Observação"), QStringLiteral("Bloqueado"),
                                  QStringLiteral("Inativo"), QStringLiteral("SPC")});
  AdicionarComboRemovivel(QStringLiteral("Situação Cadastral"), cbbSituacaoCadastral, "svgRemSituacao", 0, -1);
  // Index 0 stands for customers without a city and the real cities start at 1. The item is needed
  // already here, because the cities themselves are read only when the panel first opens.
  cbbCidade->addItem(QStringLiteral("Sem Cidade"));
  // Comes last, when the three combos exist and hold their items: `Mostrar` selects by index and a
  // missing item could not be selected.
  Carregar();
}

void TFrmFiltroCliente::CarregarCidades() {
  // Set before the read, so a failed read is reported once and not repeated at each opening; the
  // box then keeps only "Sem Cidade".
  FCidadesCarregadas = true;
  // Also drops the single saved city that `Mostrar` may have added, which would otherwise appear
  // twice. The selection goes with it, so the caller must show the values again.
  cbbCidade->clear();
  cbbCidade->addItem(QStringLiteral("Sem Cidade"));
  try {
    for (const auto& [cidade, uf] : CidadesClientes(ctx_, ctx_.Sessao.EmpresaAbertaIdpk))
      cbbCidade->addItem(cidade + QStringLiteral(" - ") + uf, QStringList{cidade, uf});
  } catch (const std::exception& e) {
    ctx_.Aviso(QStringLiteral("Não foi possível carregar as cidades."), "erro", 5);
    ctx_.Registrar(e, "CarregarCidades", "frame.filtro.cliente");
  }
}

void TFrmFiltroCliente::Open(const QByteArray& paramsJson) {
  // Creating the panel reads no cities; the first opening does. The values are shown again before
  // the base opens the panel, since refilling the box lost its selection.
  if (!FCidadesCarregadas) {
    CarregarCidades();
    Mostrar(Valores());  // the filter in force on the full city box
  }
  TFrmFiltroValores::Open(paramsJson);
}

JsonValores TFrmFiltroCliente::LerControles() const {
  TFiltroClienteValores f;
  // Three states come out of the box index: -1 no choice, 0 without a city, 1 a named city. Index
  // 7 gives 1, and the name and state then come from the item's data, because a position may
  // differ after the next read of the cities.
  f.Cidade = cbbCidade->currentIndex() < 0 ? -1 : (cbbCidade->currentIndex() == 0 ? 0 : 1);
  if (f.Cidade == 1) {
    const QStringList d = cbbCidade->currentData().toStringList();
    f.CidadeNome = d.value(0);
    f.CidadeUf = d.value(1);
  }
  f.Situacao = cbbSituacaoCadastral->currentIndex();
  f.Ordenacao = cbbOrdenacao->currentIndex();
  return f.ParaJson();
}

// The inverse of `LerControles`: a named city is looked up by its name and state together, so two
// cities of the same name in different states stay apart.
void TFrmFiltroCliente::Mostrar(const JsonValores& v) {
  const TFiltroClienteValores f = TFiltroClienteValores::DeJson(v);
  int cidade = f.Cidade;
  if (f.Cidade == 1) {
    cidade = -1;  // a city no longer among the addresses selects nothing
    // Starts at 1 to skip "Sem Cidade", which carries no name and state.
    for (int i = 1; i < cbbCidade->count(); ++i)
      if (cbbCidade->itemData(i).toStringList() == QStringList{f.CidadeNome, f.CidadeUf}) cidade = i;
    if (cidade < 0 && !FCidadesCarregadas) {
      // The cities are read when the panel opens: until then the box holds the saved one.
      cbbCidade->addItem(f.CidadeNome + QStringLiteral(" - ") + f.CidadeUf, QStringList{f.CidadeNome, f.CidadeUf});
      // With only "Sem Cidade" in the box the saved city lands at index 1. A later call finds it
      // in the loop above and does not add it again.
      cidade = cbbCidade->count() - 1;
    }
  }
  cbbCidade->setCurrentIndex(cidade);
  cbbSituacaoCadastral->setCurrentIndex(f.Situacao);
  cbbOrdenacao->setCurrentIndex(f.Ordenacao);
}

namespace {

// A text as an SQL literal: quoted, its apostrophes doubled.
std::string LiteralSql(const std::string& texto) {
  std::string r = "'";
  // Only the apostrophe is changed: `d'oeste` becomes `'d''oeste'`. The % signs the caller puts
  // around the name pass through as wildcards.
  for (char c : texto) r += c == '\'' ? std::string("''") : std::string(1, c);
  return r + "'";
}

}  // namespace

// The file's record of the conditions and the ordering as statement text (never read back: the
// values are).
std::string TFrmFiltroCliente::WhereSalvo(const JsonValores& v) const {
  const TFiltroClienteValores f = TFiltroClienteValores::DeJson(v);
  std::vector<std::string> partes;
  if (f.Cidade == 0) partes.emplace_back("((cid_cidade is null) or (cid_cidade = ''))");
  // Only the name goes into the text, not the state: "Campinas" of SP gives `(lower(cid_cidade)
  // like '%campinas%')`.
  if (f.Cidade == 1)
    partes.push_back("(lower(cid_cidade) like " +
                     LiteralSql("%" + core::RemoverAcentos(f.CidadeNome.toLower().trimmed().toStdString()) + "%") + ")");
  // 0 is a real choice ("Aprovado"), so the test starts at 0; -1 or a number past the five items
  // adds no condition.
  if (f.Situacao >= 0 && f.Situacao <= 4) partes.push_back("(cli_situacaocadastro = " + std::to_string(f.Situacao) + ")");
  std::string r;
  // No choice gives an empty text. Without a city and with situation 2 it gives `((cid_cidade is
  // null) or (cid_cidade = '')) and (cli_situacaocadastro = 2)`.
  for (const std::string& p : partes) r += (r.empty() ? "" : " and ") + p;
  return r;
}

// The cases follow the item order of `cbbOrdenacao`. Case 5 alone has a second key, the company
// name, which orders the rows that tie on sincronizacao; -1 gives an empty text.
std::string TFrmFiltroCliente::OrderBySalvo(const JsonValores& v) const {
  switch (TFiltroClienteValores::DeJson(v).Ordenacao) {
    case 0: return "pes_nome_razaosocial";
    case 1: return "pes_nome_fantasia";
    case 2: return "pes_cnpj_cpf";
    case 3: return "cid_cidade";
    case 4: return "end_logradouro";
    case 5: return "sincronizacao desc, pes_nome_razaosocial";
    default: return {};
  }
}

void TFrmFiltroCliente::LoadFilterFilePath() {
  const std::optional<JsonValores> lido = LerArquivoFiltro(filtroFilePath);
  // No values could be read from the file, so the base's own handling applies; the zeros below are
  // for a file that was read.
  if (!lido) return TFrmFiltroValores::LoadFilterFilePath();
  // A saved file (even "{}") reads a number it lacks as 0, not as the panel's start.
  JsonValores salvos = *lido;
  for (const char* k : {"cbbCidade", "cbbSituacaoCadastral", "cbbOrdenacao"})
    if (!salvos.contains(k)) salvos[k] = 0;
  // The two statement texts are only a record, so they are taken out before the values are
  // applied.
  salvos.erase("where");
  salvos.erase("order_by");
  Aplicar(salvos);
}

JsonValores TFrmFiltroCliente::Padrao() const { return TFiltroClienteValores().ParaJson(); }

void TFrmFiltroCliente::btnLimparFiltroTap() {
  // Raised around the base's clearing so that `OrdenacaoExibida` answers false for chips built
  // during that call, when the combo may still show the ordering. Once it is lowered, the combo at
  // -1 keeps the answer false.
  FLimpando = true;
  TFrmFiltroValores::btnLimparFiltroTap();
  FLimpando = false;
  // The cleared filter lists those waiting for upload first, while the panel shows no choice: applied
  // again unchanged, it lists by company name.
  cbbCidade->setCurrentIndex(-1);
  cbbOrdenacao->setCurrentIndex(-1);
  cbbSituacaoCadastral->setCurrentIndex(-1);
}

bool TFrmFiltroCliente::OrdenacaoExibida() const {
  const int ordenacao = Filtro().Ordenacao;
  // An ordering in force counts as shown only when the combo stands on it: with 5 in force and the
  // combo at -1 the answer is false, with both at 5 it is true.
  return ordenacao >= 0 && !FLimpando && cbbOrdenacao->currentIndex() == ordenacao;
}

// The row's columns repeat the header built in `TFrmCliente`: name and nickname share the free
// width 2 to 1, then 150, 160 and 90 fixed. A width changed in one must change in the other.
TFrmCardCliente::TFrmCardCliente(const TDadosCliente& d, QWidget* parent)
    : QFrame(parent), Dados(d), FClienteIdpk(d.ClienteIdpk), FClienteNome(d.Nome) {
  setObjectName(QStringLiteral("rctClient"));
  setStyleSheet(QStringLiteral("#rctClient{background:#FFFFFF;border-bottom:1px solid #E5E7EB;}"));
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(50);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(6, 0, 6, 0);
  imgPendente = cash::RotuloIcone(QStringLiteral("bo-pendente"), QColor(0xF5, 0x9E, 0x0B), QStringLiteral("Cliente pendente de envio"), this);
  imgPendente->setVisible(d.Pendente);
  h->addWidget(imgPendente);
  auto* nome = RotuloColuna(d.Nome, 0, this);
  nome->setObjectName(QStringLiteral("txtNome"));
  nome->setWordWrap(true);
  // The name's own length is ignored, so a long name wraps inside its share instead of pushing the
  // other columns out of line.
  nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  h->addWidget(nome, 2);
  // Nickname and city keep their columns; a longer text ends in "…" (whole on hover).
  auto* apelido = new kv::shell::TRotuloElidido(this);
  apelido->setObjectName(QStringLiteral("txtNomeFantasia"));
  apelido->SetTextoCompleto(d.Apelido);
  apelido->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  h->addWidget(apelido, 1);
  auto* documento = RotuloColuna(d.Documento, 150, this);
  documento->setObjectName(QStringLiteral("txtDocumento"));
  h->addWidget(documento);
  auto* cidade = new kv::shell::TRotuloElidido(this);
  cidade->setObjectName(QStringLiteral("txtCidade"));
  cidade->SetTextoCompleto(d.Cidade + QStringLiteral("/") + d.Uf);
  // Its column's fixed width (the label's own policy ignores its width, and the row's layout then
  // left it no room, drawing it over "Alterar").
  cidade->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  cidade->setFixedWidth(160);
  h->addWidget(cidade);
  RctAlterar = cash::Botao(QStringLiteral("Alterar"), "btnBrancoCaixa", this);
  RctAlterar->setFixedWidth(90);
  h->addWidget(RctAlterar);
}

void TFrmCardCliente::mousePressEvent(QMouseEvent* e) {
  // A left press on "Alterar" is taken by the button and does not reach the card, so editing does
  // not open the details as well. A card without a handler ignores the press.
  if (e->button() == Qt::LeftButton && AoClicar) AoClicar();
}

// `amb.Contexto` must not be null: the base takes a reference from it, and does so before `amb` is
// moved into `amb_`, since bases are initialised before members.
TFrmCliente::TFrmCliente(TAmbienteClientes amb, QWidget* parent)
    : TFrmListaBase(*amb.Contexto,
                    {QStringLiteral("Clientes"), QStringLiteral("Buscar pelo nome ou código"),
                     QStringLiteral("nenhuma cliente foi encontrada."), kUnidadeFrmCliente, "Listando clientes..."},
                    parent),
      amb_(std::move(amb)) {
  setObjectName(QStringLiteral("FrmCliente"));
  Rolagem()->setObjectName(QStringLiteral("vsClientes"));
  btnCadastrar = cash::Botao(QStringLiteral("Adicionar Cliente"), "btnConfirmarCaixa", Cartao());
  btnCadastrar->setMinimumHeight(44);
  BarraTopo()->addWidget(btnCadastrar);
  auto* cab = new QWidget(Cartao());
  cab->setStyleSheet(QStringLiteral("background:#F0F2F4;font-weight:bold;"));
  auto* hc = new QHBoxLayout(cab);
  hc->setContentsMargins(30, 4, 6, 4);
  hc->addWidget(RotuloColuna(QStringLiteral("Nome / Razão social"), 0, cab), 2);
  hc->addWidget(RotuloColuna(QStringLiteral("Apelido / Fantasia"), 0, cab), 1);
  hc->addWidget(RotuloColuna(QStringLiteral("CNPJ/CPF"), 150, cab));
  hc->addWidget(RotuloColuna(QStringLiteral("Cidade"), 160, cab));
  auto* txtAcaoCabec = RotuloColuna(QStringLiteral("Ação"), 90, cab);
  txtAcaoCabec->setObjectName(QStringLiteral("txtAcaoCabec"));
  hc->addWidget(txtAcaoCabec);
  AcimaLista()->addWidget(cab);
  DefinirCabecalho(cab);

  // The details overlay.
  rcFundoDetalhesCliente = new QFrame(this);
  rcFundoDetalhesCliente->setObjectName(QStringLiteral("rcFundoDetalhesCliente"));
  rcFundoDetalhesCliente->setStyleSheet(QStringLiteral("#rcFundoDetalhesCliente{background:rgba(0,0,0,140);}"));
  auto* hv = new QHBoxLayout(rcFundoDetalhesCliente);
  // The stretch takes the free width, so the 420 wide panel stays against the right edge.
  hv->addStretch(1);
  auto* painel = new QFrame(rcFundoDetalhesCliente);
  painel->setObjectName(QStringLiteral("painelDetalhes"));
  painel->setStyleSheet(QStringLiteral("#painelDetalhes{background:#FFFFFF;border-radius:10px;}"));
  painel->setFixedWidth(420);
  auto* vp = new QVBoxLayout(painel);
  auto* cab2 = new QHBoxLayout;
  cab2->addWidget(cash::Rotulo(QStringLiteral("Detalhes do Cliente"), "tituloCaixa", painel), 1);
  auto* fechar = cash::BotaoIcone(QStringLiteral("bo-fechar"), QColor(0x6B, 0x72, 0x80), QStringLiteral("Fechar"), 40, painel);
  fechar->setObjectName(QStringLiteral("svgFechar"));
  cab2->addWidget(fechar);
  vp->addLayout(cab2);
  auto* form = new QFormLayout;
  // Adds one row to the form and returns its value label, which wraps long text and lets the
  // operator select it to copy.
  const auto campo = [&](const char* rotulo) {
    auto* l = new QLabel(painel);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromUtf8(rotulo), l);
    return l;
  };
  txtCodigo = campo("Código:");
  txtNome = campo("Nome:");
  txtDocumento = campo("CNPJ/CPF:");
  txtRgIe = campo("RG/IE:");
  txtCidade = campo("Cidade:");
  txtEndereco = campo("Endereço:");
  txtEmail = campo("E-mail:");
  txtTelefone = campo("Telefone:");
  vp->addLayout(form);
  vp->addStretch(1);
  hv->addWidget(painel);
  rcFundoDetalhesCliente->hide();
  connect(fechar, &QPushButton::clicked, rcFundoDetalhesCliente, &QWidget::hide);
  FecharAoTocarFora(rcFundoDetalhesCliente, painel);
  connect(btnCadastrar, &QPushButton::clicked, this, [this] {
    // The click goes on only when `ComponentClick` accepts it. F1 below triggers the button's own
    // click and so passes through the same check.
    if (!kv::shell::ComponentClick(btnCadastrar, 100)) return;
    sale::AbrirRotaTela("ROUTE/CLIENTECADASTRO", kv::shell::Json{{"modo", "insercao"}, {"acao", "cadastrar_cliente"}});
  });
  ActCadastrar = new QAction(this);
  ActCadastrar->setObjectName(QStringLiteral("ActCadastrar"));
  ActCadastrar->setShortcut(Qt::Key_F1);
  // Active only while the focus is in this screen or a child of it, so the key does not fire here
  // from another screen.
  ActCadastrar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(ActCadastrar, &QAction::triggered, btnCadastrar, &QPushButton::click);
  addAction(ActCadastrar);
  auto* voltar = new QAction(this);
  voltar->setObjectName(QStringLiteral("ActVoltar"));
  voltar->setShortcut(Qt::Key_Escape);
  voltar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(voltar, &QAction::triggered, this, [this] { ActVoltarExecute(); });
  addAction(voltar);
}

void TFrmCliente::FrameKeyUp(int& key, int) {
  // With the on-screen keyboard visible the Back key is left as it came. Otherwise it is consumed
  // by setting it to 0, even when no filter is open, and it closes only the panel that belongs to
  // this screen.
  if (key != Qt::Key_Back || KeyboardVisible) return;
  key = 0;
  if (auto* f = Filtro(); f && kv::shell::TFrmFiltroPai::AbertoSobre(this) == f) f->Close();
}

void TFrmCliente::ActVoltarExecute() {
  LimparItens();
  sale::AbrirRotaTela("ROUTE/VENDAPDV", kv::shell::Json::object());
}

bool TFrmCliente::FiltroAtivo() const {
  if (!Filtro()) return false;
  const TFiltroClienteValores f = Filtro()->Filtro();
  // In all three fields 0 is a choice and -1 is none, hence `>= 0`: "Sem Cidade" alone already
  // makes the filter active.
  return f.Cidade >= 0 || (f.Situacao >= 0 && f.Situacao <= 4) || f.Ordenacao >= 0;
}

void TFrmCliente::AoEntrar() {
  // The shortcut is added to the button's current text, so doing it at every entry would add it
  // repeatedly.
  if (FPrimeiraEntrada) {
    FPrimeiraEntrada = false;
    btnCadastrar->setText(sale::ComAtalho(btnCadastrar->text(), amb_.AtalhoCadastrar.toStdString()));
  }
  if (auto* j = kv::shell::TFrmBackGround::Instance()) j->AtualizaMenuClicado(QStringLiteral("Clientes"));
  // A details overlay left open on an earlier visit must not cover the list on return.
  rcFundoDetalhesCliente->hide();
}

void TFrmCliente::FrameExit() {
  TFrmListaBase::FrameExit();
  if (FFiltro) {
    // Deletion waits for the event loop, so a handler of the panel still running can finish. The
    // pointer is cleared at once, so nobody uses the dying panel, and one created later reads the
    // cities afresh.
    FFiltro->deleteLater();
    FFiltro = nullptr;
  }
}

TFrmFiltroValores* TFrmCliente::CriarFiltro() { return new TFrmFiltroCliente(this, ctx_); }

QStringList TFrmCliente::ChipsFiltro() const {
  QStringList r;
  if (!Filtro()) return r;
  const TFiltroClienteValores f = Filtro()->Filtro();
  if (f.Cidade == 0) r << QStringLiteral("Cidade: Sem Cidade");
  if (f.Cidade == 1) r << QStringLiteral("Cidade: ") + TextoChipNome(f.CidadeNome + QStringLiteral(" - ") + f.CidadeUf);
  if (f.Situacao >= 0) r << QStringLiteral("Situação: ") + Filtro()->cbbSituacaoCadastral->itemText(f.Situacao);
  // Only the ordering the panel shows: none after "Limpar".
  if (Filtro()->OrdenacaoExibida()) r << QStringLiteral("Ordenação: ") + Filtro()->cbbOrdenacao->itemText(f.Ordenacao);
  return r;
}

// The same read as the background one, run in place: the first call makes the read, the second
// runs it and gives the filling, the third makes the cards and returns their number.
int TFrmCliente::ListarPagina(int pular, int quantidade) { return LeituraEmSegundoPlano(pular, quantidade)()(); }

// The page is read on a worker (the conditions taken here); its cards are made back on the main thread.
std::function<TFrmListaBase::TFilling()> TFrmCliente::LeituraEmSegundoPlano(int pular, int quantidade) {
  // Everything the worker needs is copied into `c` here, because widgets may be read only on the
  // main thread. Text typed or a filter changed afterwards does not affect a page already being
  // read.
  TConsultaClientes c;
  c.EmpresaIdpk = ctx_.Sessao.EmpresaAbertaIdpk;
  c.UsuarioIdpk = ctx_.Sessao.UsuarioIdpk;
  c.SomenteDoUsuario = amb_.SomenteDoUsuario && amb_.SomenteDoUsuario();
  c.Busca = CampoBusca()->text();
  if (Filtro()) c.Filtro = Filtro()->Filtro();
  c.Pular = pular;
  c.Quantidade = quantidade;
  // The worker captures this pointer and a copy of the conditions, not the screen itself. The
  // context must therefore outlive the read.
  sale::ContextoVenda* ctx = &ctx_;
  return LeituraComPausa<TFrmCliente, TDadosCliente>(
      this, [ctx, c] { return listarClientes(*ctx, c); },
      [](TFrmCliente& lista, const std::vector<TDadosCliente>& pagina, std::exception_ptr erro) {
        // A failure of the worker's read is raised again here, on the main thread, before any card
        // is made, so a failed page adds nothing.
        if (erro) std::rethrow_exception(erro);
        for (const TDadosCliente& d : pagina) {
          auto* card = new TFrmCardCliente(d, nullptr);
          card->AoClicar = [&lista, card] { lista.ExibirDetalhesCliente(card); };
          connect(card->RctAlterar, &QPushButton::clicked, &lista, [&lista, card] { lista.AlterarClienteClick(card); });
          lista.AdicionarItem(card);
        }
        return static_cast<int>(pagina.size());
      });
}

void TFrmCliente::resizeEvent(QResizeEvent* e) {
  TFrmListaBase::resizeEvent(e);
  // A hidden overlay is left alone, since it takes the screen's size when it is next shown.
  if (rcFundoDetalhesCliente->isVisible()) rcFundoDetalhesCliente->setGeometry(rect());
}

void TFrmCliente::ExibirDetalhesCliente(TFrmCardCliente* card) {
  // Without an id there is nothing to read, and the overlay stays as it is.
  if (!card || card->FClienteIdpk.isEmpty()) return;
  TDetalhesCliente d;
  try {
    DetalhesCliente(ctx_, card->FClienteIdpk, d);
  } catch (const std::exception& e) {
    // The overlay shows what was read before the failure; said too, or the missing fields would read
    // as a customer without them.
    ctx_.Aviso(QStringLiteral("Não foi possível carregar os detalhes do cliente."), "erro", 5);
    ctx_.Registrar(e, "ExibirDetalhesCliente", kUnidadeFrmCliente);
  }
  txtCodigo->setText(d.Codigo);
  txtNome->setText(d.Nome);
  txtDocumento->setText(d.Documento);
  txtRgIe->setText(d.RgIe);
  txtCidade->setText(d.Cidade);
  txtEndereco->setText(d.Endereco);
  txtEmail->setText(d.Email);
  txtTelefone->setText(d.Telefone);
  // Sized first, because resizes that came while it was hidden were skipped, and raised last so
  // that it lies above the list.
  rcFundoDetalhesCliente->setGeometry(rect());
  rcFundoDetalhesCliente->show();
  rcFundoDetalhesCliente->raise();
}

void TFrmCliente::AlterarClienteClick(TFrmCardCliente* card) {
  if (!card || card->FClienteIdpk.isEmpty()) return;
  sale::AbrirRotaTela("ROUTE/CLIENTECADASTRO",
                      kv::shell::Json{{"cli_idpk", card->FClienteIdpk.toStdString()}, {"modo", "edicao"}, {"acao", "edicao_cliente"}});
}

std::vector<TFrmCardCliente*> TFrmCliente::Cards() const { return ItensDe<TFrmCardCliente>(); }

TFrmCardCliente* TFrmCliente::FUltimoCardCliente() const {
  // With no further page pending there is no last card to watch, so null is returned even when the
  // list has cards; an empty list gives null too.
  if (!ProximaPendente()) return nullptr;
  const std::vector<TFrmCardCliente*> cards = Cards();
  return cards.empty() ? nullptr : cards.back();
}

// The base's version is named explicitly: `PedirProximaPagina` of this class calls this method, so
// an unqualified call would recurse without end.
void TFrmCliente::UltimoCardClientePainting() { TFrmListaBase::PedirProximaPagina(); }

void TFrmCliente::PedirProximaPagina() { UltimoCardClientePainting(); }

std::vector<TDadosCliente> TFrmCliente::listarClientes(sale::ContextoVenda& ctx, const TConsultaClientes& c) {
  return BuscarClientes(ctx, c);
}

// `isHidden` looks only at the overlay's own state, so the answer is right even when the screen
// itself is not on display, where `isVisible` would be false.
bool TFrmCliente::DetalhesVisiveis() const { return !rcFundoDetalhesCliente->isHidden(); }

QStringList TFrmCliente::Detalhes() const {
  // The order is that of the form's rows, from the code to the telephone; callers can tell the
  // texts apart only by position.
  return {txtCodigo->text(), txtNome->text(), txtDocumento->text(), txtRgIe->text(),
          txtCidade->text(), txtEndereco->text(), txtEmail->text(), txtTelefone->text()};
}

}  // namespace kv::backoffice
