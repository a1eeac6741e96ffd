// The open-orders screen ("ROUTE/PEDIDOS", "Pedidos em aberto"): the open company's orders as cards
// under date headers, 20 a page, found by number or customer, filtered by the "Filtros" panel
// (whose chips show the filter in force); the selected order's items (kits with their parts,
// add-ons, comments) and payment lines, items cancelled and brought back, and "Carregar na Venda -
// PDV" (F3), which takes the order into the sale screen. While shown it asks the server every 10
// seconds for changed sales and orders and lists again when any arrived.
//
// Invariants:
// - Every list starts from the database as it is now; the results of a listing or a server check
//   that finished after a newer listing started, or after the screen was left, change nothing.
// - The server check runs on a worker; one runs at a time and the timer waits for it, and for the
//   listing it started; the spinner beside the last check's time turns meanwhile.
// - An item of an order cannot change while that order is open in the sale screen, has a payment
//   line, is being picked or is cancelled.
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "backoffice/pedidos_abertos.h"
#include "backoffice/screens/frm_lista_base.h"
#include "core/classe_empresa.h"
#include "sale/classe_venda.h"
#include "sale/screens/card_produto_visualizacao.h"
#include "shell/screens/filtro_pai.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace kv::shell {
class TSpinner;
}

namespace kv::backoffice {

// The filter panel ("Filtro Avançado") of the open-orders screen.
class TFrmFiltroPedido : public kv::shell::TFrmFiltroPai {
  Q_OBJECT
 public:
  // `hoje` answers today's date whenever the panel needs it (a counter left running past midnight
  // clears to the new day, not the day the panel was made).
  TFrmFiltroPedido(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje);
  ~TFrmFiltroPedido() override;

  void AssembleSQL() override;
  void LoadFilterFilePath() override;
  void Open(const QByteArray& paramsJson = QByteArray()) override;
  void Close() override;
  void btnLimparFiltroTap() override;
  void btnSalvarFiltroTap() override;
  using TFrmFiltroPai::Recomecar;
  void CarregarVendedores();
  // The panel as a new one would be today: sellers read again, the saved filter loaded.
  void RecomecarVisita();

  // The filter in force (set by the last apply or load).
  const TFiltroPedidoValores& Valores() const { return FValores; }
  QComboBox* cbbStatus;
  QComboBox* cbbVendedor;
  QComboBox* CbbSincronizacao;
  QDateEdit* DeData;
  QDateEdit* AteData;
  // The "tipo" of the opening parameters (the orders screen opens the panel without any).
  QString Tipo;

 private:
  TFiltroPedidoValores LerControles() const;
  void Mostrar(const TFiltroPedidoValores& v);
  sale::ContextoVenda& ctx_;
  std::function<QDate()> FHoje;
  QDate FAteLembrada;  // the end date when the panel opened (applying does not forget it)
  TFiltroPedidoValores FValores;
  TFiltroPedidoValores FLembrados;
  int FVendedorLembrado = -1;  // the seller combo's index when the panel opened
  int FSincronizacaoLembrada = -1;  // the sync combo's index when the panel opened (none after "Limpar")
  bool FTemLembrados = false;
};

class TFrmCardPedido : public QFrame {
  Q_OBJECT
 public:
  TFrmCardPedido(const TDadosPedidos& d, QWidget* parent);
  TDadosPedidos Dados;
  // What the screen keeps of the order apart from its listed data.
  QString FVendaIdpk, FVendaNumero, FStatus;
  double FValorTotalFrete = 0, FValorTotalSeguro = 0, FValorTotalOutrasDespesas = 0;
  bool FSeparacao = false;
  QWidget *rcAvisoPedido, *rcCorpoPedido, *lySituacao, *lyErroSincronizacao;
  QLabel *rcFormaRecebimento, *rcPagarEntrega, *rcSeparacao, *svgInformacaoSeparacao, *svgSeparacao;
  QLabel *txtTipo, *txtCliente, *txtValor, *txtOutrosValores, *txtFormaRecebimento, *txtPagarEntrega, *txtSeparacao;
  QLabel *imgSituacao, *svgErroSincronizacao, *svgVendaParcial, *svgCatalogoDigital;
  QWidget *lyDadosCatalogo, *lySeparacao;
  QFrame* rcTitulo;
  std::function<void()> AoClicar, AoPintar;
  void Selecionar(bool selecionado, const QString& corDesmarcado = QStringLiteral("#F0F4FA"));
  QString CorTitulo() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

// The order and sale lists show their items on the one read-only item card.
using TFrmCardProdutoVisualizacao = kv::sale::TFrmCardProdutoVisualizacao;
// An item card filled from `item` as the lists fill it: the data fields, the texts with the order's
// number `ordem`, the photo and the active or cancelled look.
TFrmCardProdutoVisualizacao* NovoCardProdutoVisualizacao(const TItemPedido& item, int ordem, QWidget* parent);

// The order list's running layout, made on entry and dropped on exit: the date of the last date
// header (none after Clear), the orders listed so far and the height the headers and cards take.
struct TListControl {
  qreal ContentHeigth = 0;
  QDate DataList;
  int QtdeRegList = 0;
  void Clear() { DataList = QDate(); }
};

struct TAmbientePedidos {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TVenda* Venda = nullptr;
  // The user sees only his own orders (and those without a seller).
  std::function<bool()> SomenteDoVendedor;
  kv::core::TAtalhosGerais AtalhosGerais;
  kv::core::TAtalhosVenda AtalhosVenda;
};

// A list screen: the base gives the title, the search field with its clear cross, the "Filtros"
// button, the paged list with its empty notice, the "Listando pedidos..." overlay while a page reads
// and the probe of what waits for upload on entry (here on the main thread, once the overlay is up);
// the screen adds the date headers, its own filter
// panel and chips, the selected order's side and the server check.
class TFrmPedidosAbertos : public TFrmListaBase {
  Q_OBJECT
 public:
  TFrmPedidosAbertos(TAmbientePedidos ambiente, QWidget* parent = nullptr);
  ~TFrmPedidosAbertos() override;

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void AtualizarTela() override;

  // `AFinalizarSincronizacao`: the listing a server check started; its end hides the spinner and
  // starts the check's timer again.
  void IniciarListagemPedidos(bool ALimpar, bool AExibirDetalhes, bool AFinalizarSincronizacao = false);
  void BuscarAlteracoesPedidos();
  void AtualizarFiltrosAplicados();
  void CardPedidoClick(TFrmCardPedido* card);
  void ExibirDetalhesPedido();
  // Frees the list's headers and cards (`Index` < 0 or out of range) or the one at `Index`.
  void ClearVertScrollBoxPedidos(QScrollArea* VSBox, int Index);
  // The order list's generation and last card (the base's paging keeps both).
  int FVersaoListagemPedidos() const { return Paginacao().Versao(); }
  QWidget* FUltimoPedido() const { return UltimoItem(); }
  void ListarProdutosPedido(int geracao);
  void UltimoProdutoPedidoPainting();
  void ListarFormasPagamento();
  // The items header's right margin: 24 while the item list scrolls, else 4.
  void AjustarMargemExcluir();
  void ProdutoPedidoExcluirTap(TFrmCardProdutoVisualizacao* card);
  void ProdutoPedidoRetornarTap(TFrmCardProdutoVisualizacao* card);
  // Cancel and bring back one item (with its kit parts) and store the order's total; a failure is
  // said and logged, and the card stays as it was.
  void ExcluirItem(TFrmCardProdutoVisualizacao* card);
  void RetornarItem(TFrmCardProdutoVisualizacao* card);
  // The checks before an import: a selected order that is not cancelled (said when not).
  bool ValidarPedidoSelecionado();
  void FazerVenda();
  void btnFiltroClick();

  // Read by tests and screenshots.
  std::vector<TFrmCardPedido*> CardsPedidos() const;
  QStringList CabecalhosData() const;
  std::vector<TFrmCardProdutoVisualizacao*> CardsProdutos() const;
  QStringList FormasPagamento() const;
  QStringList Chips() const;
  TFrmCardPedido* Selecionado() const { return FCardPedidoSelecionado; }
  TFrmFiltroPedido* Filtro() const { return FFiltroPedido; }
  QPushButton* BotaoFazerVenda() const { return btnFazerVenda; }
  QString TextoUltimaSincronizacao() const;
  int ChecagensServidor() const { return FChecagens; }
  bool Checando() const { return FChecando; }
  // The spinner of the server check turns (from a check's start to its end, or to the end of the
  // listing it started).
  bool Sincronizando() const;
  bool TimerAtivo() const;
  // The interval of the server check (10 s; tests shorten it).
  void DefinirIntervalo(int ms);


 protected:
  int ListarPagina(int pular, int quantidade) override;
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  // One page from `firstReg` read on a worker (the search text as it stands now); its cards are made
  // back on the main thread.
  std::function<TFilling()> ListarPedidos(int firstReg, int quantidade);
  void AntesDeListar() override;
  void AoEntrar() override;
  bool ListarNaEntrada() const override { return false; }
  void AoConcluirListagem() override;
  void UltimoItemPainting() override;

 private:
  void LimparDetalhes();
  void UltimoPedidoPainting();
  QLabel* CriarTextoData(const QDate& data);
  void AdicionarPagina(const std::vector<TDadosPedidos>& pagina);
  int PreencherPagina(const std::vector<TDadosPedidos>& pagina, int pular);
  bool ItemPodeMudar(TFrmCardProdutoVisualizacao* card);
  // The supervisor step (when the settings ask for it), then the change.
  void AlterarItem(TFrmCardProdutoVisualizacao* card, bool ativo);
  void MudarSituacaoItem(TFrmCardProdutoVisualizacao* card, bool ativo);
  // The screen's keys (Esc, the load key) off while the supervisor password is asked, and on again.
  void DesabilitarAcoes();
  void HabilitarAcoes();
  void AbrirVendaComPedido(const QString& pedido);
  void MostrarSincronizando(bool on);

  TAmbientePedidos amb_;
  QLabel* txtCabecalhoDesconto = nullptr;
  QString FAcao;
  bool FFrameAtivo = false;
  bool FPrimeiraEntrada = true;
  bool FChecando = false;
  // A listing a server check started is under way: its end (or that of a newer listing) ends the check.
  bool FFinalizarSincronizacao = false;
  int FVersaoListagemProdutos = 0;
  // The last item card: its first paint loads the next item page.
  QPointer<TFrmCardProdutoVisualizacao> FUltimoProdutoPedido;
  int FOrdemProduto = 0;
  int FChecagens = 0;
  bool primeiraListagem = true;
  bool FPedidoComFormaPgto = false;
  std::unique_ptr<TListControl> ctrList;
  QDateTime ultimaSincronizacao;
  QPointer<TFrmCardPedido> FCardPedidoSelecionado;
  QPointer<TFrmFiltroPedido> FFiltroPedido;

  QPushButton* btnVoltar;
  QHBoxLayout* lyChips;
  QLabel *txtFiltroData, *txtFiltroStatus, *txtFiltroVendedor, *txtFiltroSincronizacao;
  QLabel* txtUltimaSincronizacao;
  kv::shell::TSpinner* skLoadingSincronizando;
  QLabel* rcErroSincronizacao;
  QScrollArea* vsProdutosPedido;
  QLabel* txtExcluir;
  // The items' header (its right margin keeps room for the list's scroll bar).
  QHBoxLayout* FCabecalhoItens = nullptr;
  QVBoxLayout* FProdutosLayout;
  QWidget* rcNenhumProduto;
  QHBoxLayout* hsFormasPgto;
  QWidget* FFormasPgto;
  QPushButton* btnFazerVenda;
  QAction* ActCarregarPedido;
  QTimer* timerBuscaPedidos;
};

}  // namespace kv::backoffice
