/*
 * Shows the records that wait for synchronisation, one tab and grid per entry of PaginasErros(),
 * and a second main tab with the program's error log. CarregarPagina or CarregarLog supplies the
 * rows and Preencher puts them in a grid; the button actions read the selected row back from the
 * cells, act on it and reload the list. A page number is the shared index into PaginasErros(),
 * kHandlersPaginas, grades and vazios, so their order must agree. Synchronising runs on a worker
 * thread, and its result is shown when the worker is done.
 */
#include "sync/screens/frame_erros.h"

#include <algorithm>
#include <iterator>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/dm.h"
#include "core/resource_thread.h"
#include "shell/screens/frm_background.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"
#include "shell/screens/util_telas.h"

namespace kv::sync {

namespace {

// `estilo`: the stylesheet's kind of button ("btnPrimario", "btnSecundario", "btnExcluir", ...).
QPushButton* Botao(const QString& texto, QWidget* pai, std::function<void()> acao,
                   const QString& estilo = QStringLiteral("btnSecundario")) {
  auto* b = new QPushButton(texto, pai);
  b->setObjectName(estilo);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(44);
  // With pai as the context object the connection ends when pai is destroyed, so acao cannot run
  // on a page that is gone.
  QObject::connect(b, &QPushButton::clicked, pai, [acao] { acao(); });
  return b;
}

QTableWidget* Grade(QWidget* pai, const std::string& nome) {
  auto* g = new QTableWidget(pai);
  g->setObjectName(QString::fromStdString(nome));
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // LinhaSelecionada reads the cell text back as the record's data, so the user must not be able
  // to change it.
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  // Dragging a header changes only the order on screen; LinhaSelecionada still reads the columns
  // by their logical number.
  g->horizontalHeader()->setSectionsMovable(nome != "sgListaErrosSincCaixa");
  g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  g->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  kv::shell::RolagemPorToque(g, [g] { return g->verticalHeader()->defaultSectionSize(); });
  return g;
}

void Toast(const std::string& texto, const std::string& tipo, int segundos) {
  ChamarUI(SincronizacaoUI().Toast, texto, tipo, std::string("TopCentro"), segundos);
}

}  // namespace

namespace {
// The four buttons' handlers of each page, in the order of PaginasErros().
using THandlerErros = void (TFrmErros::*)();
// Inside a row the order is show, clear one, clear all, synchronise. The constructor picks by
// these numbers and lays the buttons out as 1, 2, 0, 3, so a swapped pair would put an action such
// as clear all under another button's caption.
const THandlerErros kHandlersPaginas[8][4] = {
    {&TFrmErros::btnMostrarErroSincVendaTap, &TFrmErros::btnLimparErroSincVendaTap, &TFrmErros::btnLimparTodosErrosSincVendaTap, &TFrmErros::btnSincronizarVendaClick},
    {&TFrmErros::btnMostrarErroSincNfceTap, &TFrmErros::btnLimparErroSincNfceTap, &TFrmErros::btnLimparTodosErrosSincNfceTap, &TFrmErros::btnSincronizarNfceClick},
    {&TFrmErros::btnMostrarErroDevolucaoClick, &TFrmErros::btnLimparErroDevolucaoClick, &TFrmErros::btnLimparTodosErrosDevolucaoClick, &TFrmErros::btnSincronizarDevolucaoClick},
    {&TFrmErros::btnMostrarErroValeClick, &TFrmErros::btnLimparErroValeClick, &TFrmErros::btnLimparTodosErrosValeClick, &TFrmErros::btnSincronizarValeClick},
    {&TFrmErros::btnMostrarErroSincCaixaTap, &TFrmErros::btnLimparErroSincCaixaTap, &TFrmErros::btnLimparTodosErrosSincCaixaTap, &TFrmErros::btnSincronizarCaixaClick},
    {&TFrmErros::btnMostrarErroSincLancCaixaTap, &TFrmErros::btnLimparErroSincLancCaixaTap, &TFrmErros::btnLimparTodosErrosSincLancCaixaTap, &TFrmErros::btnSincronizarLancCaixaClick},
    {&TFrmErros::btnMostrarErroSincClienteTap, &TFrmErros::btnLimparErroSincClienteTap, &TFrmErros::btnLimparTodosErrosSincClienteTap, &TFrmErros::btnSincronizarClienteClick},
    {&TFrmErros::btnMostrarErroSincConfigTap, &TFrmErros::btnLimparErroSincConfigTap, &TFrmErros::btnLimparTodosErrosSincConfigTap, &TFrmErros::btnSincronizarConfigClick},
};
}  // namespace

TFrmErros::TFrmErros(QWidget* parent) : TFrmPai(parent) {
  setObjectName(QStringLiteral("FrmErros"));
  auto* cab = new QHBoxLayout;
  auto* titulo = new QLabel(QStringLiteral("Lista de registros não sincronizados"), this);
  titulo->setObjectName(QStringLiteral("tituloTela"));
  cab->addWidget(titulo, 1);
  cab->addWidget(Botao(QStringLiteral("Voltar"), this, [this] { btnVoltarClick(); }, QStringLiteral("btnVoltar")));
  Conteudo()->addLayout(cab);

  tcPrincipal = new QTabWidget(this);
  tcPrincipal->setObjectName(QStringLiteral("tcPrincipal"));
  auto* paginaRegistros = new QWidget(tcPrincipal);
  paginaRegistros->setObjectName(QStringLiteral("tiErrosSincronizacao"));
  auto* vr = new QVBoxLayout(paginaRegistros);
  tcListaPendencias = new QTabWidget(paginaRegistros);
  tcListaPendencias->setObjectName(QStringLiteral("tcListaPendencias"));
  vr->addWidget(tcListaPendencias);
  const auto& paginas = PaginasErros();
  // Stops at the shorter of the two tables: a page without handlers gets no tab, and grades may
  // then be shorter than PaginasErros().
  for (int i = 0; i < int(std::min(paginas.size(), std::size(kHandlersPaginas))); ++i) {
    const auto& p = paginas[i];
    auto* pagina = new QWidget(tcListaPendencias);
    auto* v = new QVBoxLayout(pagina);
    auto* botoes = new QHBoxLayout;
    // The lambdas below capture h by value, which copies the four member pointers.
    const auto& h = kHandlersPaginas[i];
    botoes->addWidget(Botao(QStringLiteral("Limpar erro"), pagina, [this, h] { (this->*h[1])(); }));
    botoes->addWidget(Botao(QStringLiteral("Limpar TODOS erros"), pagina, [this, h] { (this->*h[2])(); }, QStringLiteral("btnExcluir")));
    botoes->addWidget(Botao(QStringLiteral("Mostrar erro"), pagina, [this, h] { (this->*h[0])(); }));
    botoes->addWidget(Botao(QStringLiteral("Sincronizar registro"), pagina, [this, h] { (this->*h[3])(); },
                            QStringLiteral("btnPrimario")));
    botoes->addStretch(1);
    v->addLayout(botoes);
    auto* t = new QLabel(QString::fromStdString(p.titulo), pagina);
    t->setObjectName(QStringLiteral("tituloGrupo"));
    v->addWidget(t);
    auto* grade = Grade(pagina, p.grade);
    auto* vazio = new QLabel(QStringLiteral("Nenhum registro pendente de sincronização."), pagina);
    vazio->setObjectName(QStringLiteral("listaVazia"));
    vazio->setAlignment(Qt::AlignCenter);
    v->addWidget(grade, 1);
    v->addWidget(vazio, 1);
    // Both lists grow once per page, which keeps their index equal to the tab's. Preencher shows
    // one of the pair and hides the other.
    grades.push_back(grade);
    vazios.push_back(vazio);
    tcListaPendencias->addTab(pagina, QString::fromStdString(p.aba));
  }
  tcPrincipal->addTab(paginaRegistros, QStringLiteral("REGISTROS NÃO SINCRONIZADOS"));

  auto* paginaLog = new QWidget(tcPrincipal);
  paginaLog->setObjectName(QStringLiteral("tiListaErros"));
  auto* vl = new QVBoxLayout(paginaLog);
  auto* botoesLog = new QHBoxLayout;
  botoesLog->addWidget(Botao(QStringLiteral("Mostrar erro formatado"), paginaLog, [this] { btnMostrarErroFormatadoClick(); }));
  botoesLog->addWidget(Botao(QStringLiteral("Excluir erros"), paginaLog, [this] { btnExcluirErrosClick(); }, QStringLiteral("btnExcluir")));
  botoesLog->addStretch(1);
  vl->addLayout(botoesLog);
  auto* tituloLog = new QLabel(QStringLiteral("Lista de erros/exceções geradas pelo KorvessaLocal"), paginaLog);
  tituloLog->setObjectName(QStringLiteral("tituloGrupo"));
  vl->addWidget(tituloLog);
  sgListaErros = Grade(paginaLog, "sgListaErros");
  rcNenhumErro = new QLabel(QStringLiteral("Nenhum erro no KorvessaLocal encontrado."), paginaLog);
  rcNenhumErro->setObjectName(QStringLiteral("rcNenhumErro"));
  rcNenhumErro->setAlignment(Qt::AlignCenter);
  vl->addWidget(sgListaErros, 1);
  vl->addWidget(rcNenhumErro, 1);
  tcPrincipal->addTab(paginaLog, QStringLiteral("LISTA DE ERROS DO SISTEMA"));
  Conteudo()->addWidget(tcPrincipal, 1);

  // The formatted error: an opaque card over the whole console, its own title and a real button.
  rcFundoErroFormatado = new QFrame(this);
  rcFundoErroFormatado->setObjectName(QStringLiteral("rcFundoErroFormatado"));
  rcFundoErroFormatado->setAttribute(Qt::WA_StyledBackground, true);
  auto* ve = new QVBoxLayout(rcFundoErroFormatado);
  ve->setContentsMargins(24, 20, 24, 20);
  ve->setSpacing(12);
  auto* te = new QLabel(QStringLiteral("Erro formatado"), rcFundoErroFormatado);
  te->setObjectName(QStringLiteral("tituloTela"));
  ve->addWidget(te);
  txtErroFormatado = new QPlainTextEdit(rcFundoErroFormatado);
  txtErroFormatado->setObjectName(QStringLiteral("txtErroFormatado"));
  txtErroFormatado->setReadOnly(true);
  ve->addWidget(txtErroFormatado, 1);
  btnVoltarErro = Botao(QStringLiteral("Voltar"), rcFundoErroFormatado, [this] { btnVoltarErroClick(); },
                        QStringLiteral("btnPrimario"));
  btnVoltarErro->setMinimumWidth(140);
  ve->addWidget(btnVoltarErro, 0, Qt::AlignRight);
  rcFundoErroFormatado->hide();

  // Connected last because adding the first tab to a QTabWidget already emits currentChanged,
  // which would load lists while the screen is still being built.
  connect(tcPrincipal, &QTabWidget::currentChanged, this, [this](int i) { tcPrincipalChange(i); });
  connect(tcListaPendencias, &QTabWidget::currentChanged, this, [this](int i) { tcListaPendenciasChange(i); });
}

void TFrmErros::tcPrincipalChange(int pagina) {
  if (pagina == 0) {
    tcListaPendencias->setCurrentIndex(0);
    // Loaded explicitly because setCurrentIndex(0) emits nothing when the first tab is already
    // current.
    CarregarLista(0);
  } else {
    CarregarListaLog();
  }
}

void TFrmErros::FrameEnter() {
  if (auto* w = kv::shell::TFrmBackGround::Instance()) w->MenuVisivel(false);
  rcFundoErroFormatado->hide();
  // The blockers last to the end of the method, so going back to the first tabs starts no load of
  // its own and the list is read once, below. The pages still switch, since the inner tab bars are
  // not blocked.
  QSignalBlocker b1(tcPrincipal), b2(tcListaPendencias);
  tcPrincipal->setCurrentIndex(0);
  tcListaPendencias->setCurrentIndex(0);
  CarregarLista(0);
}

void TFrmErros::FrameExit() {
  if (auto* w = kv::shell::TFrmBackGround::Instance()) w->MenuVisivel(true);
}

void TFrmErros::btnVoltarTap() {
  if (auto* w = kv::shell::TFrmBackGround::Instance(); w && w->Route()) w->Route()->Back();
}

void TFrmErros::Preencher(QTableWidget* grade, QLabel* vazio, const std::vector<TColunaErros>& colunas,
                          const TListaErros& l) {
  // Each load starts from an empty grid, so the selection and any column widths the user changed
  // are lost, and a row must be selected again before the next action.
  grade->clear();
  grade->setRowCount(0);
  grade->setColumnCount(0);
  if (l.Vazia()) {
    grade->hide();
    vazio->show();
    return;
  }
  vazio->hide();
  grade->show();
  grade->setColumnCount(int(colunas.size()));
  for (int c = 0; c < int(colunas.size()); ++c) {
    grade->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(colunas[c].titulo)));
    grade->setColumnWidth(c, colunas[c].largura);
  }
  grade->setRowCount(int(l.linhas.size()));
  for (int r = 0; r < int(l.linhas.size()); ++r)
    for (int c = 0; c < int(l.linhas[r].size()); ++c)
      grade->setItem(r, c, new QTableWidgetItem(QString::fromStdString(l.linhas[r][c])));
}

void TFrmErros::CarregarLista(int pagina) {
  // Covers the -1 that a tab widget reports when it has no current tab. The limit is grades, since
  // PaginasErros() may have more entries than there are tabs.
  if (pagina < 0 || pagina >= int(grades.size())) return;
  const auto& p = PaginasErros()[pagina];
  Preencher(grades[pagina], vazios[pagina], p.colunas, CarregarPagina(p));
}

void TFrmErros::CarregarListaLog() { Preencher(sgListaErros, rcNenhumErro, kColunasLog, CarregarLog()); }

// Returns the selected row's text by logical column, or an empty vector when nothing is selected,
// which is what callers test for. A cell without an item gives an empty string, so later columns
// keep their position.
std::vector<std::string> TFrmErros::LinhaSelecionada(QTableWidget* grade) {
  std::vector<std::string> linha;
  const auto sel = grade->selectionModel() ? grade->selectionModel()->selectedRows() : QModelIndexList();
  if (sel.isEmpty()) return linha;
  const int r = sel.first().row();
  for (int c = 0; c < grade->columnCount(); ++c) {
    auto* item = grade->item(r, c);
    linha.push_back(item ? item->text().toStdString() : std::string());
  }
  return linha;
}

void TFrmErros::ExibirErro(const QString& texto) {
  txtErroFormatado->setPlainText(texto);
  // Over the console's card exactly (not the tinted margin around it).
  rcFundoErroFormatado->setGeometry(Cartao()->geometry());
  rcFundoErroFormatado->raise();
  rcFundoErroFormatado->show();
}

void TFrmErros::MostrarErro(int pagina) {
  auto linha = LinhaSelecionada(grades[pagina]);
  if (linha.empty()) return Toast("Nenhuma linha selecionada!", "aviso", 3);
  const int col = PaginasErros()[pagina].colunaErro;
  // An error column outside the row opens the card with empty text instead of reading past the end
  // of linha.
  ExibirErro(col < int(linha.size()) ? QString::fromStdString(linha[col]) : QString());
}

void TFrmErros::LimparErroSelecionado(int pagina) {
  auto linha = LinhaSelecionada(grades[pagina]);
  if (linha.empty()) return;
  // The first column identifies the record for LimparErro, so it must stay first in the page's
  // columns.
  LimparErro(PaginasErros()[pagina], linha[0]);
  CarregarLista(pagina);
}

void TFrmErros::LimparTodos(int pagina) {
  // Takes the page alone, so the selected row plays no part.
  LimparTodosErros(PaginasErros()[pagina]);
  CarregarLista(pagina);
}

void TFrmErros::SincronizarSelecionado(int pagina) {
  auto linha = LinhaSelecionada(grades[pagina]);
  if (linha.empty()) return;
  // Copied because both lambdas run after this method has returned. The three shared pointers
  // exist for the same reason: the worker fills them, and the second lambda reads them afterwards.
  const TPaginaErros p = PaginasErros()[pagina];
  ChamarUI(SincronizacaoUI().Aguardando, p.aguardando);
  auto resultado = std::make_shared<std::string>();
  auto online = std::make_shared<bool>(true);
  auto venda = std::make_shared<std::string>();
  // The screen may be destroyed while the worker runs. The overlay is then still closed and the
  // message shown; only the reload is skipped.
  QPointer<TFrmErros> self(this);
  // The online test runs on the worker behind the overlay: on the main thread a silent server would
  // freeze the program for the test's 60 s time-out.
  core::TMyThread::Anonymous(
      [p, linha, resultado, online, venda] {
        *online = Sincronizacao().Interno().TestarServidorOnline();
        if (*online) *resultado = SincronizarRegistro(p, linha, venda.get());
      },
      [self, p, pagina, resultado, online, venda] {
        ChamarUI(SincronizacaoUI().FecharAguardando);
        // An NFC-e sent with its sale went up when it no longer waits (read here, on the main thread).
        if (*online && resultado->empty() && !venda->empty()) {
          try {
            // SincronizarRegistro gave no result, but a sale whose NFC-e is no longer pending
            // counts as success: any non-empty resultado selects the success message below.
            if (!NfceDaVendaPendente(*venda)) *resultado = *venda;
          } catch (const std::exception& e) {
            // resultado stays empty after the exception is logged, so the user sees the failure
            // message.
            core::DM().RegistrarExcecao(e, p.tag, "frame.erros");
          }
        }
        // Tested first because resultado is empty when offline too; in another order a server out
        // of reach would be shown as a failed record.
        if (!*online)
          Toast(TextoServidorIndisponivel(p.semInternet), "aviso", 6);
        else if (!resultado->empty())
          Toast(p.sucesso, "sucesso", 4);
        else
          Toast(p.falha, "aviso", 4);
        if (self) self->CarregarLista(pagina);
      });
}

void TFrmErros::btnMostrarErroFormatadoTap() {
  auto linha = LinhaSelecionada(sgListaErros);
  // Covers both no selection and a row too short for linha[1], the text that is formatted.
  if (linha.size() < 2) return Toast("Nenhuma linha selecionada!", "aviso", 3);
  ExibirErro(QString::fromStdString(FormatarErro(linha[1])));
}

void TFrmErros::btnExcluirErrosTap() {
  // Takes no row: the button works on the log as a whole, not on the selected line.
  ExcluirErros();
  CarregarListaLog();
}

void TFrmErros::btnVoltarErroTap() { rcFundoErroFormatado->hide(); }

}  // namespace kv::sync
