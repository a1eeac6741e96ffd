// The cashier's point-of-sale screen ("ROUTE/VENDAPDV"): the description line, the search field,
// the item cards with the sale's total and "Cobrar", the status bar (mode, register, card
// machine, TEF, scale), the command bar and the customer / seller / price-table boxes, with the
// keyboard shortcuts of the counter.
//
// Invariants:
// - The screen only shows and drives the current sale (TVenda); every change is made by the sale
//   domain or by the item rules of this folder, and a card shows a change only after the database
//   took it.
// - Every step of work ends with the search field focused (unless an overlay is open), so the
//   scanner's next code always lands there; the screen's shortcuts are off while an overlay of it
//   is open.
// - While money is taken on the sale nothing that changes its items or mode runs.
// - Commands whose screens this build does not have are shown disabled.
#pragma once

#include <array>
#include <QDateTime>

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/leitura_pdv.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kv::shell {
class TLayoutLista;
}

class QTimer;

namespace kv::sale {

class TFrmCardProdutoAdicionadoVenda;
class TFrmGradeProdutos;
class TFrmVendaProdutoAdicional;
struct TTileProduto;
class TFrmVendaProdutoInserirEditar;
class TFrmProdutoSelecionar;
class TFrmPacoteBarraSelecionar;
class TFrmVendaClienteInserir;
class TFrmTabelaPrecoBusca;
class TSobreposicaoVenda;
class TFrmVendaDivisao;

// What the screen needs of the program besides the sale: the open company's configuration and
// shortcut names, and the hooks of the screens and devices that other parts of the program add.
struct TAmbienteVendaPdv {
  ContextoVenda* Contexto = nullptr;
  TVenda* Venda = nullptr;
  TCaixa* Caixa = nullptr;
  std::function<kv::core::TConfiguracoes()> Configuracoes;
  // Changes the open company's flag of the grid's banner view (in memory; saved at the program's end).
  std::function<void(bool aberto)> DefinirBannerVendaAberto;
  kv::core::TAtalhosVenda Atalhos;
  kv::core::TAtalhosAlteraProdutoVenda AtalhosItem;
  kv::core::TAtalhosGerais AtalhosGerais;
  // Products with add-on groups are sold through the add-on dialog; off: they are sold plain.
  bool UsarAdicionais = false;
  // The category grid and product tiles left of the item list; off: the list fills the screen.
  bool UsarGradeProdutos = false;
  // The company's first banner address, empty when it has none.
  std::function<QString()> UrlBanner;
  // The checkout scale: true when it is open; one weighing, opening a closed scale first (false when
  // it cannot be opened; else the weight in kg, 0 when none, and the text for the operator).
  std::function<bool()> BalancaAtivada;
  std::function<bool(double& peso, QString& resposta)> LerPesoBalanca;
  // Runs on every entry into the screen, first (the program refreshes the session and settings).
  std::function<void()> AoEntrar;
  // Starts the TEF client when it is stopped ("Reiniciar o TEF"); runs on a worker.
  std::function<void()> InicializarTef;
  // A paid sale left unfinished by a stop, to open on the counter (taken once: the hook forgets it);
  // "" when there is none.
  std::function<QString()> TomarVendaRetomada;
};

class TFrmVendaPdv : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaPdv(TAmbienteVendaPdv ambiente, QWidget* parent = nullptr);
  ~TFrmVendaPdv() override;

  // Route hooks.
  void SetParams(const kv::shell::Json& params) override;
  void PrimeiraAberturaFrame() override;
  void PrepararAntesDeExibir() override;
  void AtualizarTela() override;
  void FrameEnter() override;
  // The search field (never an item card's quantity); the screen itself while the field is off.
  QWidget* PrimeiroCampo() override;

  // Operations of the screen.
  void AtualizaStatus();
  // Opens the paid sale the start put back, when the counter holds no sale (see TomarVendaRetomada).
  void RetomarVendaPendente();
  // The product tiles of the selected category listed again from the local database, for the session's
  // company (entering the screen lists them again only after a later synchronisation or for another
  // company).
  void RecarregarGrade();
  // The sale-screen banner loaded again for the open company (after a company load).
  void CarregarBanner();
  void AtualizaDescricaoVenda(const QString& descricao, const QString& foto, double qtde, double unitario,
                              double total, bool balanca);
  void FocarCampoBusca();
  void LimparDadosVenda();
  bool IniciarVendaSeNecessario();
  void BuscarProdutos(const QString& texto);
  // Enter in the search field: the lookup of its text.
  void edtBuscarEnter();
  void InsereProdutoVenda(double qtde, double valorTotal, const QString& produtoIdpk, const QString& pacoteIdpk);
  void PreencherProdutosVenda();
  // `totaisGravados`: the write that made the change stored the sale's totals already.
  void AdicionarAtualizarCardProdutoVenda(const QString& itemIdpk, TFrmCardProdutoAdicionadoVenda* card,
                                          bool totaisGravados = false);
  void AtualizaOrdenacaoItens();
  bool ExibirPesoBalanca();
  void TrocarModo(TModoFechamento modo);
  void AtualizaExibicaoClienteVenda(const QString& texto);
  void AtualizaExibicaoVendedorVenda(const QString& texto);
  void AtualizaExibicaoTabelaPrecoVenda();
  void AtualizaTelaTabelaPrecoVenda();
  void RemoverItemVenda(int ordem);
  // A tapped product tile: one unit of it (or its weight) through the insertion path.
  void ProdutoCardAdicionarVendaTap(const TTileProduto& tile);
  // An overlay of the screen is open (its shortcuts are off then).
  bool OverlayAberto() const;

  // How long the counter is left alone (nothing typed) before it makes the payment screen ahead
  // (800 ms); measurements set it out of reach to time a first "Cobrar" that finds nothing made.
  static int EsperaPrepararPagamentoMs;

  // Commands (also reached by their shortcuts).
  void btnPagamentoClick();
  void btnCancelarVendaClick();
  void rcModoTap();
  void actAbrirCaixaExecute();
  void actFecharCaixaExecute();
  void actLancarSangriaSuprimentoExecute();
  void actCancelarItemExecute();
  void btnConfirmarCancelarItemClick();
  void btnVoltarCancelarItemClick();
  void rcClienteClick();
  void rcVendedorClick();
  // The quick customer prompt (Ctrl+Z, and before the first item when the shop asks for the consumer).
  void InformarClienteRapido();
  // The price table of the sale: the picker, then the items re-priced.
  void rcTabelaPrecoClick();
  TFrmTabelaPrecoBusca* TabelaPrecoBusca() const;
  TFrmVendaClienteInserir* ClienteRapido() const;
  void rcApagarClienteVendaClick();
  void rcApagarTabelaPrecoVendaClick();
  void rcAbrirFecharMenuClick();
  void rcCaixaTap();

  // Orders and partial sales.
  void btnBuscarPedidoClick();
  // Saves the sale in progress as an order (F12) through the finished-sale screen.
  void btnNovaVendaClick();
  // The order header (number, date, who is responsible, the catalogue's delivery and payment tags).
  void PreencherDadosPedido();
  // The partial-sale header with the origin order's number and, when `AExibirDesfazer`, "Desfazer".
  void AtualizaExibicaoVendaOrigem(bool AExibirDesfazer);
  void btnDividirVendaClick();
  void FecharFVendaDivisao();
  void btnDesfazerVendaParcialClick();
  void DesfazerVendaParcial();
  void SincronizarPedidoAtualizado(const QString& AIdpk);
  TFrmVendaDivisao* VendaDivisao() const;
  QFrame* DadosPedido() const { return rcDadosPedido; }
  QFrame* DadosVendaParcial() const { return rcDadosVendaParcial; }
  QString TextoDadosPedido() const;
  QPushButton* BotaoDividirVenda() const { return btnDividirVenda; }
  QPushButton* BotaoDesfazerVendaParcial() const { return btnDesfazerVendaParcial; }
  QPushButton* BotaoNovaVenda() const { return btnNovaVenda; }
  QPushButton* BotaoCancelarVenda() const { return btnCancelarVenda; }

  // Card handlers.
  void ProdutoQtde(TFrmCardProdutoAdicionadoVenda* card, int origem);
  void ProdutoEdtQtdeClick(TFrmCardProdutoAdicionadoVenda* card);
  void ProdutoBtnDescartarQtdeClick(TFrmCardProdutoAdicionadoVenda* card);
  void ProdutoAlterarTap(TFrmCardProdutoAdicionadoVenda* card);
  void ProdutoExcluirTap(TFrmCardProdutoAdicionadoVenda* card);
  void ProdutoRetornarTap(TFrmCardProdutoAdicionadoVenda* card);

  // Read by tests and screenshots.
  std::vector<TFrmCardProdutoAdicionadoVenda*> Cards() const;
  QString TextoDescricao() const;
  QString TextoTotal() const;
  QString TextoQuantidadeProdutos() const;
  QString TextoCaixa() const;
  QString TextoModo() const;
  QLineEdit* CampoBusca() const { return edtBuscar; }
  TFrmVendaProdutoInserirEditar* DialogoItem() const;
  TFrmVendaProdutoAdicional* DialogoAdicionais() const;
  TFrmGradeProdutos* GradeProdutos() const;
  TFrmProdutoSelecionar* ListaProdutos() const;
  TFrmPacoteBarraSelecionar* PacotesBarra() const;
  QWidget* PainelCancelarItem() const;
  QLineEdit* CampoCancelarItem() const { return edtCancelarItem; }
  QList<QAction*> Atalhos() const { return FAtalhos; }
  QPushButton* BotaoPagamento() const { return btnPagamento; }
  QFrame* DescricaoVenda() const { return rcDescricaoVenda; }
  QWidget* BoxCaixa() const;
  QWidget* BoxTabelaPreco() const;
  QToolButton* BoxBalanca() const { return rcStatusBalanca; }
  QToolButton* BoxTef() const { return rcStatusTef; }
  QLabel* ImagemCaixaPendente() const { return imgCaixaPendente; }
  QString TextoCliente() const;
  QString TextoTabelaPreco() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void CriarTela();
  // Takes every item card off the list at once; they are destroyed a batch at a time afterwards.
  void EsvaziarLista();
  void CriarAtalhos();
  void CriarDadosPedido(QWidget* parent, QVBoxLayout* layout);
  void CriarStatus(QWidget* parent, QVBoxLayout* layout);
  void DesabilitarAcoes();
  void HabilitarAcoes();
  // Shows the sale's total and quantity; `gravar` recomputes and stores the totals first.
  void AtualizarTotais(bool gravar = true);
  void AjustarBotaoPagamento();
  // Shows the description line's text, cut to the line's width.
  void AjustarDescricao();
  // Fits the screen to its width: the tiles' share and the footer on one or two rows.
  void AjustarLayout();
  // A name box of the status row (customer, seller, price table): the name, its shortcut and its hint.
  void DefinirCaixaNome(QPushButton* b, const QString& nome, const QString& atalho, const QString& dica);
  // Puts each name box (with its remove button) on the given line of the names.
  void DistribuirNomes(const std::array<int, 3>& linhas);
  static constexpr int kEspacoNomes = 8;
  QBoxLayout* FRodape = nullptr;
  QWidget* FBarraStatus = nullptr;
  QBoxLayout* FLinhasStatus = nullptr;  // the status boxes' line and the name boxes' lines
  QBoxLayout* FLinhaStatus = nullptr;
  std::array<QHBoxLayout*, 3> FLinhasNomes{};
  std::array<std::vector<QWidget*>, 3> FGruposNomes;  // customer, seller, price table
  std::array<int, 3> FLinhaDoGrupo{-1, -1, -1};
  QWidget* FBarraBotoes = nullptr;
  bool FAjusteAgendado = false;
  QString FDescricao = QStringLiteral("PDV DISPONÍVEL");
  void AjustarBotoesVenda();
  void AtualizarComandosDisponiveis();
  void VincularCard(TFrmCardProdutoAdicionadoVenda* card);
  void AbrirDialogoInsercao(const QString& produto, const QString& pacote, double qtde, double total);
  void AbrirPacotesBarra(const QString& produto, double qtde, double total);
  void AbrirDialogoEdicao(TFrmCardProdutoAdicionadoVenda* card);
  void FecharDialogoItem();
  // Opens the add-on dialog for a product ("insercao") or an item ("edicao"); `fechou` gets the
  // written item id, empty when cancelled.
  void AbrirAdicionais(const QString& produto, const QString& item, const QString& acao,
                       std::function<void(const QString& item)> fechou);
  QWidget* CriarGradeProdutos(QWidget* parent);
  void AbrirListaProdutos(const LeituraPdv& leitura);
  // `focarSeInvalido`: an invalid text gives the search field the focus (the picker-close path).
  // aceitaVirgulaInicial: a text such as ",5" counts as a number (the typed code's prompt), or is
  // refused (the tile's prompt: a comma neither first nor last).
  void PedirPesoManual(const QString& produto, const QString& pacote, double valorTotal, bool focarSeInvalido = false,
                       bool aceitaVirgulaInicial = true);
  // A weighed product chosen in the picker or tapped on a tile: the scale's weight, else the typed one.
  void InserirPesado(const QString& produto, bool focarSeInvalido = false, bool aceitaVirgulaInicial = true);
  // The lookup itself; BuscarProdutos runs it with its failures logged.
  void BuscarProdutosTexto(const QString& texto);
  // Frees an item dialog that failed to open and gives the shortcuts back.
  void LiberarDialogoItem();
  // The side menu comes back after the cancel-item panel unless the operator folded it away.
  void MostrarMenuSeNaoMaximizada();
  // The shop wants the consumer before the sale's first item and it was not asked yet.
  bool PedeClienteInicioVenda();
  // The consumer asked for before the first item of a sale, when the shop wants it: true when the
  // prompt was tried (the caller's item waits for it).
  bool PedirClienteInicioVenda();
  // The quick customer prompt over the screen; false (logged, shortcuts back) when it could not open.
  bool AbrirClienteRapido();
  void Cancelar(const QString& tipo);
  void CancelarVendaOuPedido(const QString& tipo);
  // `verificarBloqueio` false: the cancel-item panel's path, which cancels whatever money was taken.
  void ExcluirItem(TFrmCardProdutoAdicionadoVenda* card, bool verificarBloqueio = true);
  void RetornarItem(TFrmCardProdutoAdicionadoVenda* card);
  bool VendaBloqueada() const;
  bool RotaDisponivel(const char* rota) const;
  void AbrirRota(const char* rota, const kv::shell::Json& params);
  void Aviso(const QString& texto, const char* tipo, int segundos);
  QString Atalho(const std::string& tecla) const;
  void AposInsercao();
  void RolarFim();
  // Replays, in order, the keys typed into the search field while a lookup ran.
  void ProcessarTeclasPendentes();

  struct TTeclaPendente {
    int Tecla;
    Qt::KeyboardModifiers Modificadores;
    QString Texto;
  };
  QList<TTeclaPendente> FTeclasPendentes;
  bool FBuscando = false;
  // The payment screen is built (and laid out and drawn off screen) once the counter has been left
  // alone for a moment, so that the first "Cobrar" of a run is as quick as the next ones.
  QTimer* FPrepararPagamento = nullptr;
  void PrepararPagamento();
  bool FRepetindoTecla = false;

  TAmbienteVendaPdv amb_;
  ContextoVenda& ctx_;
  TVenda& venda_;
  TCaixa& caixa_;

  QString FModo, FAcao;
  double FPesoLido = 0;
  bool FRolarFim = false;
  int FMaximoRolagem = 0;
  QPointer<TFrmVendaProdutoInserirEditar> FVendaProdutoInserirEditar;
  QPointer<TFrmProdutoSelecionar> FProdutoBusca;
  QPointer<TFrmPacoteBarraSelecionar> FPacoteBarraSelecionar;
  QPointer<TFrmVendaClienteInserir> FVendaClienteInserir;
  QPointer<TFrmTabelaPrecoBusca> FTabelaPrecoBusca;
  QPointer<TFrmCardProdutoAdicionadoVenda> FCardProdutoVendaSelecionado;
  QPointer<TFrmVendaProdutoAdicional> FVendaProdutoAdicional;
  QPointer<TFrmVendaDivisao> FVendaDivisao;
  // The undo of a partial sale holds the synchronisation lock from its question to its end.
  std::shared_ptr<void> FTravaDesfazer;
  TFrmGradeProdutos* FGrade = nullptr;
  // When the tiles were last listed and for which company: a later synchronisation or another
  // company lists the tiles again on entry.
  QDateTime FDataHoraAberto;
  QString FEmpresaIdpkAberta;  // the company open at the first opening
  QString FEmpresaGrade;       // the company whose tiles are listed now

  // Top.
  QFrame* rcDescricaoVenda = nullptr;
  QLabel* imgProduto = nullptr;
  QLabel* txtDescricaoVenda = nullptr;
  QToolButton* rcAbrirFecharMenu = nullptr;
  QLineEdit* edtBuscar = nullptr;
  QToolButton* rcApagar = nullptr;
  QPushButton* btnBuscar = nullptr;
  // Items.
  QWidget* lyProdutosCategoria = nullptr;
  QScrollArea* lbItensVenda = nullptr;
  QWidget* FListaConteudo = nullptr;
  kv::shell::TLayoutLista* FListaLayout = nullptr;
  QWidget* rcNenhumProduto = nullptr;
  QLabel* rcAvisoPagamentoAntecipado = nullptr;
  QLabel* txtTotalQtdeProdutos = nullptr;
  QPushButton* btnPagamento = nullptr;
  QLabel* lbBtnPagamento = nullptr;
  QLabel* txtValorTotal = nullptr;
  // Status and commands.
  QToolButton* rcModo = nullptr;
  QToolButton* rcCaixa = nullptr;
  QLabel* imgCaixaPendente = nullptr;
  QToolButton* rcStatusPos = nullptr;
  QToolButton* rcStatusTef = nullptr;
  QToolButton* rcStatusBalanca = nullptr;
  QPushButton* btnBuscarPedido = nullptr;
  QPushButton* btnNovaVenda = nullptr;
  QPushButton* btnCancelarVenda = nullptr;
  QPushButton* btnDividirVenda = nullptr;
  QPushButton* rcFuncoes = nullptr;
  QMenu* popOpcoes = nullptr;
  QPushButton* rcCliente = nullptr;
  QToolButton* rcApagarClienteVenda = nullptr;
  QPushButton* rcVendedor = nullptr;
  QPushButton* rcTabelaPreco = nullptr;
  QToolButton* rcApagarTabelaPrecoVenda = nullptr;
  bool FTabelaPrecoTravada = false;
  // Order and partial-sale headers.
  QFrame* rcDadosPedido = nullptr;
  QLabel* txtTituloDadosPedido = nullptr;
  QLabel* txtDataPedido = nullptr;
  QLabel* txtResponsavelPedido = nullptr;
  QWidget* lyDadosCatalogo = nullptr;
  QLabel* txtValorFrete = nullptr;
  QLabel* txtFormaRecebimento = nullptr;
  QLabel* txtPagarEntrega = nullptr;
  QFrame* rcDadosVendaParcial = nullptr;
  QLabel* txtVendaOrigem = nullptr;
  QPushButton* btnDesfazerVendaParcial = nullptr;
  // Cancel-item panel.
  TSobreposicaoVenda* rcFundoCancelarItem = nullptr;
  QLineEdit* edtCancelarItem = nullptr;

  QList<QAction*> FAtalhos;
  QAction* actPagamento = nullptr;
  QAction* miReiniciarTef = nullptr;
  QAction* actCancelarVenda = nullptr;
  QAction* actCancelarItem = nullptr;
  void miReiniciarTefClick();
  QAction* actNovaVenda = nullptr;
  QAction* miCancelarVenda = nullptr;
  QAction* miSalvarPedido = nullptr;
  QAction* actTabelaPreco = nullptr;
  QAction* actInformarCliente = nullptr;
  QAction* actInformarVendedor = nullptr;
  QAction* actBuscarPedido = nullptr;
  QAction* actConsultarPreco = nullptr;
  QAction* actLerPeso = nullptr;
  QAction* actFuncoes = nullptr;
  QAction* actInformarClienteRapido = nullptr;
  QAction* actAbrirCaixa = nullptr;
  QAction* actFecharCaixa = nullptr;
  QAction* actLancarSangriaSuprimento = nullptr;
  QAction* FActGaveta = nullptr;
  // Why a command of the "Funções" menu cannot run now; empty when it can.
  QString MotivoIndisponivel(QAction* a) const;
};

}  // namespace kv::sale
