// The returns screens: the returns list ("ROUTE/DEVOLUCAO", "Devoluções e trocas de mercadorias")
// with its options (cancel, print, edit, view) and the return wizard ("ROUTE/DEVOLUCAOCADASTRO": the
// finished sale chosen, then the form with the items, the totals, the refund and the fiscal
// document). The rules are `TServicoDevolucao`'s; these screens only show them.
//
// Invariants:
// - A cancel goes through the service's checks first; a refused one changes nothing; after the server
//   removed a return a failed cash reversal is shown, never silent; after a server cancel without a
//   server token the re-login screen opens.
// - The wizard's form survives the customer registration it opens ("cadastrar_cliente" until the
//   registration comes back); only "insercao" starts a new return from the sale list.
// - A sale page is read on a worker; a page of an older search is dropped.
// - Back from a finished return the list is listed first, then the synchronisation starts.
// - The wizard saves only through the service, so what it shows and what it writes cannot differ.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "backoffice/devolucao.h"
#include "backoffice/screens/frm_lista_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace kv::backoffice {

// The value fields of the return form (quantity, discount, addition) take only backspace, Enter, the
// comma and the digits: true for any other key that would type a character.
bool TeclaRecusadaCampoValorDevolucao(const QKeyEvent* tecla);

struct TAmbienteDevolucao {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TCaixa* Caixa = nullptr;
  std::function<bool()> SomenteDoUsuario;
  // Asks the server to remove an uploaded return, on a worker: online (false: no connection) and
  // whether the server removed it.
  std::function<bool(const QString& idpk, bool& removida)> CancelarNoServidor;
  // Refreshes the chosen sale's returns from the server (on a worker; offline does nothing).
  std::function<void(const QString& vendaIdpk)> AtualizarDevolucoesVenda;
  // The manual synchronisation of the main window.
  std::function<void()> Sincronizar;
  // The customer picker: calls back with id, name and document (nothing when closed without one).
  // Opens the customer picker; gives the picker back (none when it could not open), which frees itself
  // when it closes.
  std::function<QWidget*(std::function<void(const QString&, const QString&, const QString&)>)> SelecionarCliente;
  // The company's cash account (the default of a cash refund without its own account).
  std::function<QString()> ContaCaixa;
  // True when the synchronisation engine holds no server token (the re-login screen is due).
  std::function<bool()> SemTokenServidor;
};

// A return's row in the returns list: its id, whether it was cancelled, and its texts.
class TFrmCardDevolucao : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmCardDevolucao(const TDadosDevolucao& d, QWidget* parent = nullptr);
  QString FDevolucaoIdpk;
  bool FExcluido = false;
  QLabel* TxtDataDevolucao;
  QLabel* TxtCliente;
  QLabel* TxtNumeroVendaDevolvida;
  QLabel* TxtTipoDevolucao;
  QLabel* TxtTotal;
  QLabel* TxtStatusNfe = nullptr;  // none without an NF-e of return
  QLabel* TxtStatusDevolucao;
  QWidget* SvgErroSincronizacao;
};

class TFrmDevolucao : public TFrmListaBase {
  Q_OBJECT
 public:
  explicit TFrmDevolucao(TAmbienteDevolucao amb, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void btnNovaDevolucaoTap();
  void Selecionar(const QString& idpk);
  void btnCancelarTap();
  void btnImprimirTap();
  void btnEditarTap();
  void btnVisualizarTap();
  // The error icon of a card: clears the return's upload error and hides the icon.
  void DevolucaoSvgErroTap(const QString& idpk);
  QWidget* Opcoes() const { return rcOpcoes; }
  QStringList IdsListados() const;
  // The card of a listed return (none when it is not listed).
  TFrmCardDevolucao* Card(const QString& idpk) const;
  // Shows the options (`exibir`), or else reloads the list (`atualizar`), or else closes them.
  void ExibirOpcoes(bool exibir, bool atualizar);
  void rcOpcoesTap() { ExibirOpcoes(false, false); }
  void svgFechaOpcoesTap() { ExibirOpcoes(false, false); }

 protected:
  int ListarPagina(int pular, int quantidade) override;
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  static std::vector<TDadosDevolucao> ListarDevolucoes(sale::ContextoVenda& ctx, int firstReg, const QString& campoLivre,
                                                       int quantidade, const QString& usuario);
  void AoEntrar() override;
  bool ListarNaEntrada() const override { return !FSincronizarNaEntrada; }
  bool PendenciasNaEntrada() const override { return !FSincronizarNaEntrada; }
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The cards of a page read on the worker (main thread).
  int MontarDevolucoes(const std::vector<TDadosDevolucao>& linhas);
  void Recarregar();
  void CardDevolucaoTap(TFrmCardDevolucao* card);
  // The tapped card turns grey and the one tapped before white.
  void MarcarSelecionada(TFrmCardDevolucao* card);
  // The id of the return whose options are open (empty for none).
  QString DevolucaoSelecionada() const { return FCardDevolucaoSelecionada ? FCardDevolucaoSelecionada->FDevolucaoIdpk : QString(); }
  TAmbienteDevolucao amb_;
  TServicoDevolucao FServico;
  QPointer<TFrmCardDevolucao> FUltimoCardDevolucao;
  QPointer<TFrmCardDevolucao> FCardDevolucaoSelecionada;
  QString FAcao;  // the route's "acao"; "devolucao_finalizada" synchronises instead of listing
  bool FSincronizarNaEntrada = false;  // this entry synchronises; the list waits for the refresh it brings
  QFrame* rcOpcoes;
  QLabel* txtNumeroVendaDevolvida;
};

// A finished sale's row in the wizard's sale list: the sale, its NFC-e and its cells.
struct TFrmCardVendaDevolucao {
  QString FVendaIdpk;
  QString FNfceIdpk;  // empty when the sale has no NFC-e
  int Linha = -1;
  QTableWidgetItem* TxtNomeCliente = nullptr;
  QTableWidgetItem* TxtData = nullptr;
  QTableWidgetItem* TxtIdentificador = nullptr;
  QTableWidgetItem* TxtValor = nullptr;
  // The row's fill: grey for the tapped sale, white otherwise.
  void Pintar(bool selecionado) const;
};

// A sold item's row in the wizard's item list: the item, the quantity still returnable and its cells.
struct TFrmCardItemDevolucao {
  QString FVendaProdutoIdpk;
  QString FProdutoIdpk;
  double FQtdeMaximaDevolver = 0;
  QTableWidgetItem* TxtNomeProduto = nullptr;
  QTableWidgetItem* TxtQtdeVendida = nullptr;
  QTableWidgetItem* TxtPrecoUnitario = nullptr;
  QTableWidgetItem* TxtValorTotal = nullptr;
  QTableWidgetItem* TxtQtdeDevolvida = nullptr;
  QFrame* RcQtdeDevolver = nullptr;       // none when a saved return is shown
  QLineEdit* EdtQtdeDevolver = nullptr;
  // A click in the quantity selects its whole text 10 ms later.
  void EdtQtdeDevolverClick() const;
  // A key typed in the quantity: true when it is kept out of the field.
  bool EdtQtdeDevolverKeyDown(const QKeyEvent* tecla) const;
};

class TFrmDevolucaoCadastro : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmDevolucaoCadastro(TAmbienteDevolucao amb, QWidget* parent = nullptr);
  ~TFrmDevolucaoCadastro() override;

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;

  // Reads the next sale page on a worker (`limpar`: from the first one, for the search as it stands).
  void ListarVendas(bool limpar);
  bool ListandoVendas() const { return FListandoVendas; }
  // The form's items are read on a worker: true until the last one asked for is shown.
  bool ListandoItens() const { return FListandoItens; }
  // The sale of row `linha` tapped (see vendaTap).
  void EscolherVenda(int linha);
  void vendaTap(TFrmCardVendaDevolucao* card);
  void TmBuscarTimer();
  // Enter in the search field restarts the search timer; every key still reaches the field (false).
  bool edtBuscarKeyDown(const QKeyEvent* tecla);
  // Typing shows the clear button while the search text is not empty.
  void edtBuscarChangeTracking();
  void CarregarVendaDevolucao();
  void CarregarDevolucao();
  void CarregarClienteCadastrado();
  void AplicarDevolucaoParcial(bool parcial, bool listagem = false);
  // "Soma das quantidades" and "Total produtos" from the item rows, then CalcularTotalDevolver.
  void RecalcularTotaisItens();
  // "Total a devolver" from the products, the discount and the addition.
  void CalcularTotalDevolver();
  void SelecionarTipoFinanceiro();
  void btnBuscarTap();
  void edtBuscarClick();
  void rcApagarClick();
  void btnBuscarClienteTap();
  void swDevolucaoParcialSwitch();
  void rcTipoDescontoClick();
  void edtDescontoDevolucaoChangeTracking() { CalcularTotalDevolver(); }
  void edtDescontoDevolucaoExit();
  void edtDescontoDevolucaoClick();
  // Keys typed in the discount and addition fields: true when the key is kept out of the field.
  bool edtDescontoDevolucaoKeyDown(const QKeyEvent* tecla) const;
  void edtAcrescimoDevolucaoChangeTracking() { CalcularTotalDevolver(); }
  void edtAcrescimoDevolucaoExit();
  void edtAcrescimoDevolucaoClick();
  bool edtAcrescimoDevolucaoKeyDown(const QKeyEvent* tecla) const;
  void cbFormaPagamentoChange();
  void cbContaFinanceiraChange();
  void cbCategoriaFinanceiraChange();
  void swGerarNfeDevolucaoSwitch();
  void btnSalvarDevolucaoTap();
  void SalvarDevolucao();
  void btnCadastrarClienteTap();
  void btnVoltarEscolhaVendaClick();
  void btnVoltarTap();
  void btnCancelarTap();

  QLineEdit* Busca() const { return edtBuscar; }
  QPushButton* ApagarBusca() const { return rcApagar; }
  QWidget* NenhumRegistro() const { return rcNenhumRegistro; }
  QTableWidget* Vendas() const { return tbVendas; }
  QTableWidget* Itens() const { return tbItens; }
  QStackedWidget* Paginas() const { return tcPrincipal; }
  QCheckBox* Parcial() const { return swDevolucaoParcial; }
  QComboBox* TipoFinanceiro() const { return cbFormaPagamento; }
  QComboBox* ContaFinanceira() const { return cbContaFinanceira; }
  QComboBox* CategoriaFinanceira() const { return cbCategoriaFinanceira; }
  QCheckBox* GerarNfe() const { return swGerarNfeDevolucao; }
  QLineEdit* Desconto() const { return edtDesconto; }
  QLineEdit* Acrescimo() const { return edtAcrescimo; }
  QLabel* TotalDevolver() const { return txtTotalDevolver; }
  QLabel* TotalProdutos() const { return txtTotalProdutos; }
  QLineEdit* Observacao() const { return edtObservacoes; }
  QLineEdit* Cliente() const { return edtCliente; }
  QLineEdit* DocumentoCliente() const { return edtDocumentoCliente; }
  QLineEdit* DataVenda() const { return edtDataVendaNfce; }
  QLineEdit* Usuario() const { return edtUsuario; }
  QLineEdit* QtdeItens() const { return edtQtdeItensDevolucao; }
  QLineEdit* SomaQuantidades() const { return edtTotalQtdeDevolucao; }
  QLineEdit* TotalVenda() const { return edtTotalVenda; }
  QLabel* TagCadastrado() const { return RcTagClienteCad; }
  QLabel* TagSemCadastro() const { return RcTagClienteSemCad; }
  QPushButton* BotaoCadastrarCliente() const { return btnCadastrarCliente; }
  QPushButton* BotaoBuscarCliente() const { return btnBuscarCliente; }
  QPushButton* BotaoVoltarEscolha() const { return btnVoltarEscolhaVenda; }
  QLabel* AvisoTipo() const { return txtAvisoTipo; }
  QWidget* LinhaAcaoNfe() const { return lyAcao; }
  QWidget* SecaoDocumentoFiscal() const { return rcFundoDocumentoFiscal; }
  // The "Ação" row's height at the section's width, shown or not.
  int AlturaLinhaAcaoNfe() const;
  QString ClienteIdpk() const { return FClienteVendaIdpkSelecionada; }
  const TFrmCardVendaDevolucao* CardVendaSelecionado() const { return FCardVendaDevolucaoSelecionado; }
  // The quantity field of an item row.
  QLineEdit* CampoQuantidade(int linha) const;

  // The list-loading overlay (the main window's) over `sobre`, the sale list or the item list, while
  // it is read: what the screen calls, replaceable by tests.
  std::function<void(const QString& texto, QWidget* sobre)> ExibirCarregando;
  std::function<void()> FecharCarregando;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ValidarQtde(int linha);
  TTotaisDevolucao Totais() const;
  // The five sections' blocking layers switched on (`bloquear`) or off.
  void BloquearSecoes(bool bloquear);
  TNovaDevolucao Dados() const;
  void MostrarCliente(const QString& id, const QString& nome, const QString& documento);
  void PreencherListasFinanceiras();
  void MostrarItens(bool devolvidos);
  // Reads the sale's items (a new return) or the return's (`devolvidos`) on a worker, under the list-loading
  // overlay, and shows them; a read asked for later wins.
  void ListarItens(bool devolvidos);
  void ItensListados(bool devolvidos);
  void MostrarAcaoNfe(bool on);
  void AjustarAlturaDocumentoFiscal();

  TAmbienteDevolucao amb_;
  TServicoDevolucao FServico;
  QString FAcao, FDevolucaoIdpk, FVendaIdpkSelecionada, FNfceIdpkSelecionada, FClienteVendaIdpkSelecionada;
  // The customer picker while it is open.
  QPointer<QWidget> FClienteSelecionar;
  // The refund choices: the type (its id and classification), the account and the category.
  QString FFormaPagamentoIdpkSelecionada;
  int FFormaPagamentoClassificacaoSelecionada = 0;
  QString FFinanceiroCategoriaIdpkSelecionada;
  std::vector<std::unique_ptr<TFrmCardVendaDevolucao>> FCardsVenda;
  // The last sale card built while its first painting is still to ask for the next page.
  TFrmCardVendaDevolucao* FUltimoCardVendaDevolucao = nullptr;
  TFrmCardVendaDevolucao* FCardVendaDevolucaoSelecionado = nullptr;
  std::vector<TItemDevolucao> FItens;
  std::vector<TFrmCardItemDevolucao> FCardsItem;
  std::vector<TTipoFinanceiroDevolucao> FTipos;
  bool FListandoVendas = false;
  int FVersaoVendas = 0;
  bool FListandoItens = false;
  int FVersaoItens = 0;
  bool FContaVisivel = false;
  // The chosen refund type's account (its own, or the company's cash account for cash): saved when
  // the list shows none of its entries.
  QString FFinanceiroContaIdpkSelecionada;

  QStackedWidget* tcPrincipal;
  QLineEdit* edtBuscar;
  QPushButton* rcApagar;
  QTableWidget* tbVendas = nullptr;
  QWidget* rcNenhumRegistro;
  QLabel* txtTitulo;
  QLabel* txtDescricaoVenda;
  QPushButton* btnVoltarEscolhaVenda;
  QDateEdit* dtDataDevolucao;
  QLineEdit* edtDataVendaNfce;
  QLineEdit* edtUsuario;
  QLineEdit* edtCliente;
  QLineEdit* edtDocumentoCliente;
  QLabel* RcTagClienteCad;
  QLabel* RcTagClienteSemCad;
  QPushButton* btnBuscarCliente;
  QPushButton* btnCadastrarCliente;
  QLineEdit* edtObservacoes;
  QCheckBox* swDevolucaoParcial;
  QTableWidget* tbItens;
  QTableWidgetItem* txtQtdeDevolucao;
  QTableWidgetItem* txtQtdeDevolvidaAntes;
  // The hint icon of the last column: drawn in its header cell, with the hint.
  QTableWidgetItem* svgAvisoQtdeJaDevolvida;
  QWidget* rcCorpoListaItens;
  // The input-blocking layers of the form's sections.
  QWidget* lyBloquearFundoItensDevolucao;
  QWidget* lyBloquearFundoDetalhesVenda;
  QWidget* lyBloquearFundoDetalhesDevolucao;
  QWidget* lyBloquearFundoFormaPgto;
  QWidget* lyBloquearFundoDocumentoFiscal;
  QTimer* tmBuscar;
  QLineEdit* edtFreteVenda;
  QLineEdit* edtDespesasVenda;
  QLineEdit* edtDescontoVenda;
  QLineEdit* edtImpostosVenda;
  QLineEdit* edtTotalVenda;
  QLineEdit* edtQtdeItensDevolucao;
  QLineEdit* edtTotalQtdeDevolucao;
  QLabel* txtTotalProdutos;
  QLineEdit* edtDesconto;
  QPushButton* txtTipoDesconto;
  QLineEdit* edtAcrescimo;
  QLabel* txtTotalDevolver;
  QComboBox* cbFormaPagamento;
  QComboBox* cbContaFinanceira;
  QComboBox* cbCategoriaFinanceira;
  QWidget* lyContaFinanceira;
  QWidget* lyCategoriaFinanceira;
  QLabel* txtAvisoTipo;
  QCheckBox* swGerarNfeDevolucao;
  QFrame* rcFundoDocumentoFiscal;
  QWidget* lyAcao;
  QComboBox* cbAcaoNfe;
  QLabel* rcAviso;
  QWidget* lyRodape;
  QPushButton* btnSalvar;
  QWidget* FFormulario;
};

}  // namespace kv::backoffice
