/*
 * Runs a paged list of cards that grows as the operator scrolls, and a filter panel whose values
 * travel as a JSON object. IniciarListagem takes a version from the pagination, has the page read
 * on this thread or on a worker, and hands the result to ConcluirPagina, which hooks the last card
 * so that its first paint asks for the next page. A page whose version is no longer current is
 * dropped. The panel moves values to its controls with Mostrar and back with LerControles;
 * applying it or removing a chip rebuilds the chips and lists from the start. FrameEnter has to
 * come first, because IniciarListagem does nothing while the pagination is inactive.
 */
#include "backoffice/screens/frm_lista_base.h"

#include <memory>

#include <QThread>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "backoffice/vendas.h"
#include "cash/screens/widgets_caixa.h"
#include "core/resource_thread.h"
#include "sale/screens/telas_cadastro.h"
#include "shell/ganchos_inicio.h"
#include "shell/screens/aguardando.h"
#include "shell/screens/frm_background.h"
#include "shell/screens/icons.h"
#include "shell/screens/util_telas.h"

namespace kv::backoffice {

void CarregarComboVendedores(QComboBox* combo, sale::ContextoVenda& ctx, const char* unidade) {
  combo->clear();
  combo->addItem(QStringLiteral("Todos"));
  try {
    for (const auto& [idpk, nome] : VendedoresEmpresa(ctx, ctx.Sessao.EmpresaAbertaIdpk)) combo->addItem(nome, idpk);
  } catch (const std::exception& e) {
    ctx.Aviso(QStringLiteral("Não foi possível carregar os vendedores."), "erro", 5);
    ctx.Registrar(e, "CarregarVendedores", unidade);
  }
}

// A missing, malformed or non-object text, or one without "tipo", keeps the current value. A
// "tipo" that is not a string gives an empty one: {"tipo":5} returns "", while {} returns atual.
QString TipoDosParametros(const QByteArray& paramsJson, const QString& atual) {
  if (paramsJson.isEmpty()) return atual;
  const JsonValores p = JsonValores::parse(paramsJson.toStdString(), nullptr, false);
  if (!p.is_object() || !p.contains("tipo")) return atual;
  return p["tipo"].is_string() ? QString::fromStdString(p["tipo"].get<std::string>()) : QString();
}

// Both editors come back through de and ate, which are written without a check and so must not be
// null.
QWidget* CriarPeriodo(QWidget* pai, const QString& rotuloDe, const QString& rotuloAte, QDateEdit** de, QDateEdit** ate) {
  auto* datas = new QWidget(pai);
  auto* hd = new QHBoxLayout(datas);
  hd->setContentsMargins(0, 0, 0, 0);
  *de = new QDateEdit(datas);
  *ate = new QDateEdit(datas);
  for (QDateEdit* d : {*de, *ate}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumHeight(44);
  }
  hd->addWidget(sale::CampoRotulado(datas, rotuloDe, *de));
  hd->addWidget(sale::CampoRotulado(datas, rotuloAte, *ate));
  return datas;
}

// A width of zero or less sets no fixed width and leaves the column to the layout.
QLabel* RotuloColuna(const QString& texto, int largura, QWidget* pai, Qt::Alignment al) {
  auto* l = new QLabel(texto, pai);
  if (largura > 0) l->setFixedWidth(largura);
  l->setAlignment(al);
  return l;
}

// The caller still has to set the content widget. Being resizable, that widget fills the area
// while it fits and scrolls sideways once its minimum width is larger.
QScrollArea* RolagemHorizontal(QWidget* pai, const QString& nome) {
  auto* r = new QScrollArea(pai);
  r->setObjectName(nome);
  r->setFrameShape(QFrame::NoFrame);
  r->setWidgetResizable(true);
  r->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  r->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  kv::shell::MarcarRolagemHorizontal(r);
  return r;
}

void TextoQueCabe(QLabel* l, const QString& texto, int largura, const QString& estilo) {
  l->setText(texto);
  l->setStyleSheet(estilo);
  // The style sheet reaches the label's font only when the label is polished; read before this,
  // font() could still give the old size.
  l->ensurePolished();
  const QFont f = l->font();
  // Qt reports a pixel size of -1 for a font set in points, so the point size stands in: 12px
  // gives 12, 9pt gives 9.
  const int tamanho = f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF());
  if (tamanho > 0) kv::shell::AjustarTamanhoAoTexto(l, tamanho, 6, largura);
}

// ---------------------------------------------------------------------------------------------
// Filter panel by values
// ---------------------------------------------------------------------------------------------

TFrmFiltroValores::TFrmFiltroValores(QWidget* owner, const QString& className) : TFrmFiltroPai(owner, className) {}

void TFrmFiltroValores::AdicionarCampo(const QString& rotulo, QWidget* campo) {
  campo->setMinimumHeight(44);
  AdicionarLinha(sale::CampoRotulado(this, rotulo, campo));
}

void TFrmFiltroValores::MostrarIconeRemover(QPushButton* icone, bool visivel) {
  // Hidden, the icon keeps its room: the combo does not jump when it shows.
  QSizePolicy p = icone->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  icone->setSizePolicy(p);
  icone->setVisible(visivel);
}

// The icon shows while the combo's index is at least minimoVisivel, and a tap on it selects
// indiceRemovido. With 1 and 0, choosing entry 3 shows the icon; tapping it goes back to entry 0,
// and that index change hides it again. With ligar false only the starting visibility is set, and
// the caller has to connect the rest.
QPushButton* TFrmFiltroValores::AdicionarComboRemovivel(const QString& rotulo, QComboBox* combo, const char* nomeIcone,
                                                      int minimoVisivel, int indiceRemovido, bool ligar) {
  auto* linha = new QWidget(this);
  auto* h = new QHBoxLayout(linha);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  combo->setParent(linha);
  combo->setMinimumHeight(44);
  h->addWidget(combo, 1);
  auto* remover = cash::BotaoIcone(QStringLiteral("bo-fechar"), QColor(0xF5, 0x22, 0x2D), QStringLiteral("Remover"), 44, linha);
  remover->setObjectName(QString::fromLatin1(nomeIcone));
  h->addWidget(remover);
  MostrarIconeRemover(remover, combo->currentIndex() >= minimoVisivel);
  if (ligar) {
    connect(combo, &QComboBox::currentIndexChanged, remover,
            [combo, remover, minimoVisivel] { MostrarIconeRemover(remover, combo->currentIndex() >= minimoVisivel); });
    connect(remover, &QPushButton::clicked, combo, [combo, indiceRemovido] { combo->setCurrentIndex(indiceRemovido); });
  }
  AdicionarLinha(sale::CampoRotulado(this, rotulo, linha));
  return remover;
}

// Inserts ahead of the layout's last item, which therefore stays at the bottom; rows keep the
// order in which they were added.
void TFrmFiltroValores::AdicionarLinha(QWidget* linha) { Campos()->insertWidget(Campos()->count() - 1, linha); }

// FValores takes what the controls read back after showing v, not v itself, so the values in force
// match the panel.
void TFrmFiltroValores::Aplicar(const JsonValores& v) {
  Mostrar(v);
  FValores = LerControles();
}

// A number is reset to 0 and any other value is erased; keys that are not present are skipped.
// From {a:3, b:"x"}, removing a gives {a:0, b:"x"} and removing b gives {a:3}. The list is not
// refreshed here: RemoverFiltroChip does that afterwards.
void TFrmFiltroValores::Remover(const QStringList& chaves) {
  JsonValores v = FValores;
  for (const QString& c : chaves) {
    const std::string k = c.toStdString();
    if (!v.contains(k)) continue;
    if (v[k].is_number())
      v[k] = 0;
    else
      v.erase(k);
  }
  Aplicar(v);
}

void TFrmFiltroValores::Carregar() { LoadFilterFilePath(); }

void TFrmFiltroValores::AssembleSQL() {
  // A null value here tells Close that the choices were applied and there is nothing remembered to
  // put back.
  FLembrados = JsonValores();
  FValores = LerControles();
}

void TFrmFiltroValores::LoadFilterFilePath() {
  JsonValores v = Padrao();
  const JsonValores salvos = CarregarValoresFiltro(filtroFilePath);
  // Only what the panel saves is taken from the file; the rest keeps its default. The file's "where"
  // and "order_by" texts are not run: a statement text read from a file would reach the database as it
  // stands; the conditions are built again, with bound values, from the saved values.
  const JsonValores aceitos = Salvaveis(v);
  // A key of the file is accepted if the panel saves it or if the defaults do not know it. With
  // defaults {a:1, b:2} of which only a is saved, a file {a:5, b:6, c:7} gives {a:5, b:2, c:7}.
  for (auto it = salvos.begin(); it != salvos.end(); ++it)
    if (it.key() != "where" && it.key() != "order_by" && (aceitos.contains(it.key()) || !v.contains(it.key())))
      v[it.key()] = it.value();
  Aplicar(v);
}

// What the controls show is remembered before the base class opens the panel, so that Close can
// put it back after a cancel.
void TFrmFiltroValores::Open(const QByteArray& paramsJson) {
  FiltroCancelado = false;
  FLembrados = LerControles();
  // The index is kept beside the values because two positions may read as the same value, such as
  // no selection and an entry without data.
  for (auto& [combo, indice] : FIndicesLembrados) indice = combo->currentIndex();
  if (QWidget* dono = parentWidget()) {
    QFrame* painel = Painel();
    // The panel grows to its content but stays 100 px shorter than its owner, and it does not
    // shrink. At 400 px in a 700 px owner the limit is 600: a hint of 750 gives 600, a hint of 300
    // keeps 400. The max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const int cabe = std::max(painel->height(), dono->height() - 100);
    painel->resize(painel->width(), std::clamp(painel->sizeHint().height(), painel->height(), cabe));
  }
  TFrmFiltroPai::Open(paramsJson);
}

void TFrmFiltroValores::Close() {
  TFrmFiltroPai::Close();
  if (!FiltroCancelado) return;
  // Cancelled: the controls show what they showed at the opening; applied since (by "Limpar"), the
  // panel's own choices for nothing remembered.
  if (!FLembrados.is_object()) {
    MostrarSemLembranca();
    return;
  }
  // Only the controls are put back; FValores still holds the filter in force.
  Mostrar(FLembrados);
  FLembrados = JsonValores();
  // Comes after Mostrar, which may move the same combos while it shows the values.
  for (const auto& [combo, indice] : FIndicesLembrados) combo->setCurrentIndex(indice);
}

void TFrmFiltroValores::btnLimparFiltroTap() {
  TFrmFiltroPai::btnLimparFiltroTap();
  // The list is refreshed with the cleared filter; the panel counts as cancelled, so its closing shows
  // what a cancel with nothing remembered shows.
  FiltroCancelado = true;
  // The controls are cleared before the apply, which takes the filter from them.
  Mostrar(Limpos());
  btnAplicarTap();
}

void TFrmFiltroValores::btnSalvarFiltroTap() {
  // Applied first, so that what is saved below from FValores is what the controls show now.
  btnAplicarTap();
  // The panel's leading values, "where" and "order_by", then the other values.
  JsonValores salvos = JsonValores::object();
  const JsonValores valores = Salvaveis(FValores);
  for (const std::string& k : ChavesAntesDoWhere())
    if (valores.contains(k)) salvos[k] = valores[k];
  salvos["where"] = WhereSalvo(FValores);
  salvos["order_by"] = OrderBySalvo(FValores);
  // Keys already written are skipped, so a value cannot replace "where" or "order_by" or appear
  // twice. With a as the leading key and values a and b, the order is a, where, order_by, b.
  for (auto it = valores.begin(); it != valores.end(); ++it)
    if (!salvos.contains(it.key())) salvos[it.key()] = it.value();
  SalvarValoresFiltro(filtroFilePath, salvos);
  TFrmFiltroPai::btnSalvarFiltroTap();
}

// ---------------------------------------------------------------------------------------------
// List screen
// ---------------------------------------------------------------------------------------------

TFrmListaBase::TFrmListaBase(sale::ContextoVenda& ctx, TConfigLista config, QWidget* parent)
    : TFrmPai(parent), ctx_(ctx), FConfig(std::move(config)), FPaginacao(FConfig.Pagina) {
  PausaListagem = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  setStyleSheet(cash::EstiloCaixa());
  auto* raiz = Conteudo();
  FBarraTopo = new QHBoxLayout;
  txtTitulo = cash::Rotulo(FConfig.Titulo, "tituloCaixa", Cartao());
  FBarraTopo->addWidget(txtTitulo);
  edtBuscar = new QLineEdit(Cartao());
  edtBuscar->setPlaceholderText(FConfig.DicaBusca);
  // A long prompt (the vouchers', the receivables') breaks over two lines in a narrow field, not cut.
  kv::shell::DicaInteira(edtBuscar);
  edtBuscar->setMinimumHeight(44);
  edtBuscar->setMaxLength(100);
  edtBuscar->setClearButtonEnabled(false);
  FBarraTopo->addWidget(edtBuscar, 1);
  rcApagar = cash::BotaoIcone(QStringLiteral("apagar"), QColor(0xDC, 0x26, 0x26), QStringLiteral("Limpar busca"), 40, Cartao());
  rcApagar->setObjectName(QStringLiteral("rcApagar"));
  rcApagar->hide();
  FBarraTopo->addWidget(rcApagar);
  btnBuscar = cash::BotaoIcone(QStringLiteral("bo-buscar"), QColor(0x00, 0xAC, 0xFA), QStringLiteral("Buscar"), 44, Cartao());
  btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
  // The magnifier is a part of its own inside the button; a tap on it is the button's.
  svgBuscar = new QLabel(btnBuscar);
  svgBuscar->setObjectName(QStringLiteral("svgBuscar"));
  // The picture is taken from the button's icon, so this has to run before the icon is cleared
  // below.
  svgBuscar->setPixmap(btnBuscar->icon().pixmap(btnBuscar->iconSize()));
  svgBuscar->setAlignment(Qt::AlignCenter);
  svgBuscar->setAttribute(Qt::WA_TransparentForMouseEvents);
  svgBuscar->setStyleSheet(QStringLiteral("background:transparent;"));
  btnBuscar->setIcon(QIcon());
  {
    auto* lyBuscar = new QHBoxLayout(btnBuscar);
    lyBuscar->setContentsMargins(0, 0, 0, 0);
    lyBuscar->addWidget(svgBuscar);
  }
  FBarraTopo->addWidget(btnBuscar);
  btnFiltro = new QPushButton(kv::shell::Icone(QStringLiteral("bo-filtro")), QStringLiteral("Filtros"), Cartao());
  btnFiltro->setObjectName(QStringLiteral("btnBrancoCaixa"));
  btnFiltro->setMinimumHeight(44);
  FBarraTopo->addWidget(btnFiltro);
  // Parts that are switched off are hidden rather than left out, so their pointers stay valid for
  // the rest of the code.
  edtBuscar->setVisible(FConfig.Busca);
  btnBuscar->setVisible(FConfig.Busca);
  btnFiltro->setVisible(FConfig.Filtro);
  lyCabecalhoLista = new QWidget(Cartao());
  lyCabecalhoLista->setObjectName(QStringLiteral("lyCabecalhoLista"));
  auto* vCabecalho = new QVBoxLayout(lyCabecalhoLista);
  vCabecalho->setContentsMargins(0, 0, 0, 0);
  vCabecalho->setSpacing(5);
  vCabecalho->addLayout(FBarraTopo);
  lyFiltros = new QWidget(lyCabecalhoLista);
  lyFiltros->setObjectName(QStringLiteral("lyFiltros"));
  FChips = new QHBoxLayout(lyFiltros);
  FChips->setContentsMargins(0, 0, 0, 0);
  FChips->setSpacing(6);
  // This stretch stays the row's last item: chips are inserted before it, and AtualizarChips
  // clears the row down to it.
  FChips->addStretch(1);
  vCabecalho->addWidget(lyFiltros);
  lyFiltros->hide();
  raiz->addWidget(lyCabecalhoLista);
  FAcimaLista = new QVBoxLayout;
  FAcimaLista->setSpacing(4);
  raiz->addLayout(FAcimaLista);
  FCorpo = new QHBoxLayout;
  FCorpo->setSpacing(12);
  FColunaLista = new QVBoxLayout;
  const auto lista = cash::CriarListaCartoes(Cartao(), FColunaLista, "conteudoListaBase", FConfig.Vazio);
  vsLista = lista.rolagem;
  FLista = lista.layout;
  FLista->setSpacing(2);
  rcNenhumRegistro = lista.aviso;
  kv::shell::RolagemPorToque(vsLista, [] { return 50; });
  FCorpo->addLayout(FColunaLista, 3);
  raiz->addLayout(FCorpo, 1);

  // Each start restarts the 200 ms wait, so repeated requests end in one listing: Enter at 0 ms
  // and again at 150 ms lists once, at about 350 ms.
  tmBuscar = new QTimer(this);
  tmBuscar->setSingleShot(true);
  tmBuscar->setInterval(200);
  connect(tmBuscar, &QTimer::timeout, this, [this] { tmBuscarTimer(); });
  // Typing only shows or hides the erase icon; the search itself waits for Enter or the search
  // button.
  connect(edtBuscar, &QLineEdit::textChanged, this, [this] { edtBuscarChangeTracking(); });
  connect(edtBuscar, &QLineEdit::returnPressed, this, [this] { edtBuscarKeyDown(); });
  connect(btnBuscar, &QPushButton::clicked, this, [this] { btnBuscarTap(); });
  connect(rcApagar, &QPushButton::clicked, this, [this] { rcApagarClick(); });
  connect(btnFiltro, &QPushButton::clicked, this, [this] { btnFiltroTap(); });
  // Either setting makes the pending check run directly on the calling thread instead of on a
  // worker.
  TGanchosLista g = GanchosListaPrograma(this, vsLista, FConfig.PendenciasNoPrincipal || FConfig.PendenciasNaListagem);
  ExibirCarregando = std::move(g.ExibirCarregando);
  FecharCarregando = std::move(g.FecharCarregando);
  VerificarPendencias = std::move(g.VerificarPendencias);
}

TGanchosLista GanchosListaPrograma(QWidget* tela, QWidget* lista, bool pendenciasNoPrincipal) {
  TGanchosLista g;
  // The hooks may outlive the screen or its list; these pointers turn null when the widget is
  // destroyed.
  QPointer<QWidget> t(tela), l(lista);
  g.ExibirCarregando = [t, l](const QString& texto) {
    auto* j = kv::shell::TFrmBackGround::Instance();
    // A screen that is not visible puts up no overlay, for instance when a listing goes on behind
    // another screen.
    if (!j || !t || !l || !t->isVisible()) return;
    j->ExibirCarregandoLista(texto, l);
    // A page read on this thread blocks the loop: the overlay is drawn before it starts.
    if (auto* c = j->CarregandoLista(); c && c->isVisible()) c->repaint();
  };
  g.FecharCarregando = [] {
    if (auto* j = kv::shell::TFrmBackGround::Instance()) j->FecharCarregandoLista();
  };
  if (pendenciasNoPrincipal) {
    g.VerificarPendencias = [] {
      if (kv::shell::GanchosInicio().VerificarPendenciasEnvio) kv::shell::GanchosInicio().VerificarPendenciasEnvio();
    };
    return g;
  }
  g.VerificarPendencias = [] {
    // On a worker: on the main thread this check froze the screen 0.45-1.4 s at each list's opening in a big shop.
    if (kv::shell::GanchosInicio().VerificarPendenciasEnvio)
      kv::core::TMyThread::Anonymous([] { kv::shell::GanchosInicio().VerificarPendenciasEnvio(); });
  };
  return g;
}

void TFrmListaBase::edtBuscarChangeTracking() { rcApagar->setVisible(!edtBuscar->text().isEmpty()); }

void TFrmListaBase::edtBuscarKeyDown() { tmBuscar->start(); }

void TFrmListaBase::tmBuscarTimer() { IniciarListagem(true); }

void TFrmListaBase::btnFiltroTap() {
  if (!FFiltro) return;
  // The callback is set again at each opening. The screen's own reaction runs before the chips are
  // rebuilt and the listing starts, so both see what it changed.
  FFiltro->eventApply = [this] {
    AoAplicarFiltro();
    AtualizarChips();
    IniciarListagem(true);
  };
  FFiltro->Open();
}

void TFrmListaBase::btnBuscarTap() {
  // The search button takes one tap per 100 ms (the second tap of a double tap does nothing).
  if (kv::shell::ComponentClick(btnBuscar, 100)) tmBuscar->start();
}

void TFrmListaBase::rcApagarClick() {
  if (FConfig.ApagarLimpaBusca) ApagarBusca();
}

void TFrmListaBase::ApagarBusca() {
  // Clearing the text also hides the erase icon through textChanged. No listing starts here; a
  // screen that wants one starts it in AoApagarBusca.
  edtBuscar->clear();
  edtBuscar->setFocus();
  AoApagarBusca();
}

TFrmListaBase::~TFrmListaBase() { FPaginacao.Sair(); }

void TFrmListaBase::FrameEnter() {
  // The panel is created on the first entry and kept for later ones. If CriarFiltro gives none,
  // the button is hidden and the next entry asks again.
  if (!FFiltro && FConfig.Filtro) {
    FFiltro = CriarFiltro();
    btnFiltro->setVisible(FFiltro != nullptr);
  }
  // Has to precede the listing below, which is refused while the pagination is inactive. AoEntrar
  // then runs before the chips, so a filter it changes is shown in them.
  FPaginacao.Entrar();
  AoEntrar();
  AtualizarChips();
  rcNenhumRegistro->hide();
  if (VerificarPendencias && !FConfig.PendenciasNaListagem && PendenciasNaEntrada()) VerificarPendencias();
  if (ListarNaEntrada()) IniciarListagem(true);
}

void TFrmListaBase::FrameExit() {
  // Left first, so that a page still being read on a worker is dropped when it arrives. The timer
  // is stopped as well, or a pending search would fire after the exit.
  FPaginacao.Sair();
  tmBuscar->stop();
  FUltimo = nullptr;
  TFrmPai::FocarControle(nullptr);
  LimparItens();
}

// Empties the list down to its last item, which AdicionarItem relies on to insert before. Cards
// are deleted later rather than at once, since the call may come from one of their own events;
// deleting the layout item does not delete its widget. FUltimo is cleared because its card goes
// too.
void TFrmListaBase::LimparItens() {
  FUltimo = nullptr;
  while (FLista->count() > 1) {
    QLayoutItem* it = FLista->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
}

void TFrmListaBase::Falha(const std::exception& e, const char* funcao, const QString& mensagem) {
  ctx_.Aviso(mensagem, "erro", 5);
  ctx_.Registrar(e, funcao, FConfig.Unidade);
}

// Returns whether there was an error to report and lets none out, so the caller can go on to the
// page. Something thrown that is not a std::exception is logged through a substitute one.
bool TFrmListaBase::FalhaTotais(const std::exception_ptr& erro) {
  if (!erro) return false;
  // Said, and the page still listed: ended there, the list stayed empty and read as "no records".
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    Falha(e, "ListarTotalizadores", QStringLiteral("Não foi possível calcular os totais."));
  } catch (...) {
    Falha(std::runtime_error("falha não identificada"), "ListarTotalizadores", QStringLiteral("Não foi possível calcular os totais."));
  }
  return true;
}

void TFrmListaBase::FalhaPagina(const std::exception& e) {
  // Said on screen: swallowed, an empty list would pass a failed read off as "no sales".
  if (FConfig.AvisoFalhaPagina)
    Falha(e, "Listar", QStringLiteral("Não foi possível listar os registros."));
  else
    ctx_.Registrar(e, "Listar", FConfig.Unidade);
}

// With limpar the list starts again from the first page; without it the next page is appended,
// unless the end was already reached.
void TFrmListaBase::IniciarListagem(bool limpar) {
  if (!FPaginacao.Ativo()) return;
  // A new listing waits on the search timer: the old list's next page, read now under the new
  // conditions and stopping the timer, appended wrong rows and the new listing never ran.
  if (!limpar && tmBuscar->isActive()) return;
  tmBuscar->stop();
  if (!limpar && FPaginacao.Fim()) return;
  // False means a worker is still reading: its callback closes the overlay and calls
  // AoConcluirListagem, which would come too early here.
  if (!Listar(limpar)) return;
  if (FecharCarregando) FecharCarregando();
  AoConcluirListagem();
}

// Returns true when the listing ended on this thread and false when a worker took the page over.
bool TFrmListaBase::Listar(bool limpar) {
  const int versaoListagem = FPaginacao.Iniciar(limpar);
  FUltimo = nullptr;
  // With this setting the totals are worked out while the old cards are still on screen, and the
  // overlay comes after them. Otherwise the overlay comes first, then the cards are cleared and
  // the totals run.
  const bool totaisAntes = limpar && FConfig.TotaisAntesDoCarregando;
  if (!totaisAntes && ExibirCarregando) ExibirCarregando(QString::fromUtf8(FConfig.TextoCarregando));
  if (limpar) {
    const auto totais = [&] {
      try {
        AntesDeListar();
      } catch (...) {
        FalhaTotais(std::current_exception());
      }
    };
    if (totaisAntes) {
      totais();
      LimparItens();
      rcNenhumRegistro->hide();
      // An earlier empty result hid the list, and the overlay is placed over it.
      vsLista->show();
    } else {
      LimparItens();
      totais();
    }
    // AntesDeListar may have led to a newer listing or to leaving the screen; this one then reads
    // no page.
    if (!FPaginacao.Atual(versaoListagem)) return true;
    if (totaisAntes && ExibirCarregando) ExibirCarregando(QString::fromUtf8(FConfig.TextoCarregando));
  }
  // Counted after the clearing: 0 for a new listing, the cards already shown for a further page.
  // ConcluirPagina compares against it to see whether cards were added.
  const int antes = static_cast<int>(Itens().size());
  // An empty function means the page is read on this thread. Otherwise the work has two stages:
  // the read runs on the worker and returns a second function, which the main thread runs to fill
  // the list and get the row count.
  std::function<TFilling()> leitura = LeituraEmSegundoPlano(FPaginacao.Mostrados(), FPaginacao.Tamanho());
  if (leitura) {
    // Shared by both lambdas, so the result outlives whichever ends first. The screen is held by a
    // QPointer because it may be destroyed during the read.
    auto preenchimento = std::make_shared<TFilling>();
    QPointer<TFrmListaBase> self(this);
    FLeituraEmCurso = versaoListagem;
    kv::core::TMyThread::Anonymous([leitura, preenchimento] { *preenchimento = leitura(); },
                                   [self, versaoListagem, antes, preenchimento] {
                                     if (!self) return;
                                     // Only the read that set the mark clears it; an older one
                                     // ending late leaves a newer one marked as running.
                                     if (self->FLeituraEmCurso == versaoListagem) self->FLeituraEmCurso = -1;
                                     // A page of an older listing (or of a left screen) is dropped unseen.
                                     if (!self->FPaginacao.Atual(versaoListagem)) {
                                       // While the screen is active the overlay belongs to the
                                       // newer listing and stays up; once the screen is left, this
                                       // callback closes it.
                                       if (!self->FPaginacao.Ativo() && self->FecharCarregando) self->FecharCarregando();
                                       return;
                                     }
                                     QWidget* conteudo = self->vsLista->widget();
                                     conteudo->setUpdatesEnabled(false);
                                     int linhas = 0;
                                     // A read that returned no filling function counts as a
                                     // failure, without a notice from here.
                                     bool falhou = !*preenchimento;
                                     try {
                                       if (*preenchimento) linhas = (*preenchimento)();
                                     } catch (const std::exception& e) {
                                       falhou = true;
                                       self->FalhaPagina(e);
                                     }
                                     conteudo->setUpdatesEnabled(true);
                                     self->ConcluirPagina(versaoListagem, antes, linhas, falhou);
                                     if (self->FecharCarregando) self->FecharCarregando();
                                     if (self->FPaginacao.Atual(versaoListagem)) self->AoConcluirListagem();
                                   });
    return false;
  }
  QWidget* conteudo = vsLista->widget();
  // The cards of the page are painted together once updates are back on. The catch below makes
  // sure that also happens after a failed read.
  conteudo->setUpdatesEnabled(false);
  int linhas = 0;
  bool falhou = false;
  try {
    linhas = ListarPagina(FPaginacao.Mostrados(), FPaginacao.Tamanho());
  } catch (const std::exception& e) {
    falhou = true;
    FalhaPagina(e);
  }
  conteudo->setUpdatesEnabled(true);
  ConcluirPagina(versaoListagem, antes, linhas, falhou);
  return true;
}

void TFrmListaBase::ConcluirPagina(int versao, int antes, int linhas, bool falhou) {
  // A failure is handed in as 0 rows. A version that is no longer current ends here, before the
  // list is touched.
  if (!FPaginacao.Recebida(versao, falhou ? 0 : linhas)) return;
  // After a failure the "no records" notice stays as it was, since the read did not prove the list
  // empty.
  if (falhou) return;
  if (FConfig.Filtro && FFiltro) btnFiltro->setText(FiltroAtivo() ? QStringLiteral("Filtrando") : FConfig.TextoFiltro);
  const std::vector<QWidget*> itens = Itens();
  // The next page is tied to the last card only if this page added cards and more may follow:
  // going from 50 to 100 cards hooks the hundredth, while a page that adds none hooks nothing.
  if (static_cast<int>(itens.size()) > antes && !FPaginacao.Fim()) {
    FUltimo = itens.back();
    // Only the pointer unhooks it later: the card keeps this filter, which the screen may use for
    // its own mouse handling (taken away, a short page's last card stopped answering the mouse).
    FUltimo->installEventFilter(this);
  }
  // Judged by all the cards, so an empty further page does not hide the earlier ones.
  const bool vazio = itens.empty();
  rcNenhumRegistro->setVisible(vazio);
  vsLista->setVisible(!vazio);
}

void TFrmListaBase::DefinirCabecalho(QWidget* cabecalho) {
  FCabecalho = cabecalho;
  // The header's own margin is kept as the base, so that adding and removing the scroll bar's
  // width does not accumulate.
  if (cabecalho && cabecalho->layout()) FMargemCabecalho = cabecalho->layout()->contentsMargins().right();
  vsLista->verticalScrollBar()->installEventFilter(this);
  AjustarCabecalho();
}

void TFrmListaBase::AjustarCabecalho() {
  if (!FCabecalho || !FCabecalho->layout()) return;
  QScrollBar* barra = vsLista->verticalScrollBar();
  const bool comBarra = barra->isVisibleTo(vsLista);
  const int fixa = comBarra ? FConfig.MargemCabecalhoComBarra : FConfig.MargemCabecalhoSemBarra;
  // A configured margin of zero or more is used as it stands; a negative one means the header's
  // own margin plus the bar's width while the bar shows. With a margin of 8 and a bar of 12 that
  // is 20 with the bar and 8 without.
  const int direita = fixa >= 0 ? fixa : FMargemCabecalho + (comBarra ? barra->width() : 0);
  QMargins m = FCabecalho->layout()->contentsMargins();
  if (m.right() == direita) return;
  m.setRight(direita);
  FCabecalho->layout()->setContentsMargins(m);
}

bool TFrmListaBase::eventFilter(QObject* o, QEvent* e) {
  if (o == vsLista->verticalScrollBar() &&
      (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Resize))
    AjustarCabecalho();
  // Qt paints a card only once part of it is in view, so this paint means the end of the list was
  // reached. If a page does not fill the area, its last card paints at once and the next page
  // follows.
  if (e->type() == QEvent::Paint && o == FUltimo) {
    // One request per last row: the hook goes before the page is asked for.
    FUltimo = nullptr;
    UltimoItemPainting();
  }
  return TFrmPai::eventFilter(o, e);
}

void TFrmListaBase::UltimoItemPainting() {
  const int versao = FPaginacao.Versao();
  // Cards are not added in the middle of a paint event, so the request waits for the event loop.
  // The version is compared then, because a new listing may have started in between.
  QTimer::singleShot(0, this, [this, versao] {
    if (FPaginacao.Atual(versao)) PedirProximaPagina();
  });
}

void TFrmListaBase::PedirProximaPagina() {
  FUltimo = nullptr;
  IniciarListagem(false);
}

void TFrmListaBase::AdicionarItem(QWidget* item) {
  item->setParent(vsLista->widget());
  FLista->insertWidget(FLista->count() - 1, item);
  // A child added to a parent that is already visible stays hidden until it is shown.
  item->show();
}

std::vector<QWidget*> TFrmListaBase::Itens() const {
  std::vector<QWidget*> r;
  for (int i = 0; i < FLista->count(); ++i)
    if (QWidget* w = FLista->itemAt(i)->widget()) r.push_back(w);
  return r;
}

// Asks about visibility relative to the card, so the answer also holds while the screen itself is
// not showing.
bool TFrmListaBase::VazioVisivel() const { return rcNenhumRegistro->isVisibleTo(Cartao()); }

// Chips made from plain texts carry no keys, so AtualizarChips draws them as labels without a
// remove icon.
std::vector<TChipFiltro> TFrmListaBase::ChipsRemoviveis() const {
  std::vector<TChipFiltro> r;
  for (const QString& t : ChipsFiltro()) r.push_back({t, {}});
  return r;
}

void TFrmListaBase::AtualizarChips() {
  while (FChips->count() > 1) {
    QLayoutItem* it = FChips->takeAt(0);
    if (QWidget* w = it->widget()) w->hide(), w->deleteLater();
    delete it;
  }
  // A chip's position in this list is also its position in the row and the index its click hands
  // to RemoverFiltroChip.
  FChipsAtuais = ChipsRemoviveis();
  // White rounded boxes with a light grey border.
  const QString estilo =
      QStringLiteral("background:#FFFFFF;color:#374151;border:1px solid #E5E7EB;border-radius:10px;padding:3px 10px;font-size:9pt;"
                     "min-height:0px;");
  for (int i = 0; i < static_cast<int>(FChipsAtuais.size()); ++i) {
    const TChipFiltro& c = FChipsAtuais[static_cast<size_t>(i)];
    QWidget* w;
    if (c.Chaves.isEmpty() || c.Justo) {
      w = new QLabel(c.Texto, Cartao());
    } else {
      auto* b = new QPushButton(kv::shell::Icone(QStringLiteral("bo-excluir"), QColor(0x6B, 0x72, 0x80)), c.Texto, Cartao());
      b->setLayoutDirection(Qt::RightToLeft);  // the remove icon after the text
      b->setCursor(Qt::PointingHandCursor);
      b->setToolTip(QStringLiteral("Remover este filtro"));
      connect(b, &QPushButton::clicked, this, [this, i] {
        // Against double taps: the chip is rebuilt by the first one.
        QTimer::singleShot(0, this, [this, i] { RemoverFiltroChip(i); });
      });
      w = b;
    }
    w->setObjectName(c.Nome.isEmpty() ? QStringLiteral("chipFiltro") : c.Nome);
    // Kept as a property so that Chips can read labels and buttons alike.
    w->setProperty("texto", c.Texto);
    if (c.Justo) {
      w->setStyleSheet(QStringLiteral("background:#FFFFFF;color:#374151;border:1px solid #E5E7EB;border-radius:6px;padding:3px 0px;"
                                      "font-size:9pt;"));
      // Polished first, so that the width is measured with the 9pt font of the style just set.
      w->ensurePolished();
      static_cast<QLabel*>(w)->setAlignment(Qt::AlignCenter);
      w->setFixedWidth(w->fontMetrics().horizontalAdvance(c.Texto) + 10);
    } else if (auto* b = qobject_cast<QPushButton*>(w); b && c.LarguraTexto) {
      // Its border and 2 px inside it, the icon, the 4 px the style puts after it and the text.
      b->setStyleSheet(QString(estilo).replace(QStringLiteral("padding:3px 10px"), QStringLiteral("padding:3px 2px")));
      b->ensurePolished();
      // The 10 is two borders of 1, two paddings of 2 and the gap of 4: a 60 px text with a 16 px
      // icon gives 86.
      b->setFixedWidth(b->fontMetrics().horizontalAdvance(c.Texto) + b->iconSize().width() + 10);
    } else {
      w->setStyleSheet(estilo);
    }
    FChips->insertWidget(i, w);
    w->show();
  }
  const bool comChips = !FChipsAtuais.empty();
  lyFiltros->setVisible(comChips);
  if (FConfig.CabecalhoFixo) {
    lyFiltros->setFixedHeight(25);
    // The 78 px hold the top bar, the 5 px spacing and the 25 px chip row; without chips the last
    // two go, leaving 48.
    lyCabecalhoLista->setFixedHeight(comChips ? 78 : 78 - 25 - 5);
  }
}

void TFrmListaBase::RemoverFiltroChip(int indice) {
  // The call is deferred, so a second tap may arrive after the chips were rebuilt with fewer
  // entries.
  if (!FFiltro || indice < 0 || indice >= static_cast<int>(FChipsAtuais.size())) return;
  // Copied, because AtualizarChips replaces the list this comes from.
  const QStringList chaves = FChipsAtuais[static_cast<size_t>(indice)].Chaves;
  if (chaves.isEmpty()) return;
  FFiltro->Remover(chaves);
  AoAplicarFiltro();
  AtualizarChips();
  IniciarListagem(true);
}

QStringList TFrmListaBase::Chips() const {
  QStringList r;
  for (int i = 0; i < FChips->count(); ++i)
    if (QWidget* w = FChips->itemAt(i)->widget())
      if (!w->isHidden()) r << w->property("texto").toString();
  return r;
}

}  // namespace kv::backoffice
