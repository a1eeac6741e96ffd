// The current sale: the one sale the counter works on, from its first item to its finish, kept in
// the local database as one venda row with its item, add-on and payment rows.
//
// Invariants:
// - A sale started here has a negative id that no leftover item, payment or add-on row still
//   references, and a 32-digit upper-case hexadecimal idempotency key; it starts as an open order
//   ('pedido' / 'Pendente').
// - Only active top-level lines (situacao 'A', no parent line) count in totals and quantities; kit
//   parts hang on their kit line and always add up to it, to the cent.
// - Every stored money total has 2 decimals; ven_valor_total is the sum of the active top-level line
//   totals plus freight, insurance and other expenses.
// - Every write is one transaction: a failed operation leaves the database and the object as they
//   were (unless stated) and is logged; finishing a sale and posting its cash lines commit together.
// - While money is taken on the sale (prepayment, instalments, credit voucher) no item is inserted.
// - The program's own sale publishes its id whenever it starts, loads or clears a sale, so other
//   threads (the synchronisation's sends) can leave the open sale alone.
#pragma once

#include <mutex>

#include <QDateTime>
#include <QString>
#include <functional>

#include "sale/contexto_venda.h"
#include "sale/regra_preco.h"

namespace kv::sale {

class TCaixa;

enum class TModoFechamento { mfVenda, mfPedido, mfDevolucao, mfBonificacao };
enum class TSituacaoCliente { scAprovado, scEmObservacao, scBloqueado, scInativo, scSpc };

TSituacaoCliente SituacaoClientePorCodigo(int cliSituacaoCadastro);

// Why an insertion wrote nothing.
enum class TRecusaInsercao {
  Nenhuma,
  PagamentoAntecipado,  // money already taken on the sale
  SemPreco,             // no sale price (the screen may open the item dialog when the price may change)
  PrecoNegativo,        // a negative sale price (from the server): refused with its message, no dialog
  PrecoMinimo,          // below the product's minimum price
  SemEstoque,           // not enough stock
  SemVenda,             // no current sale
  FalhaGravacao,        // the write failed (logged)
  ForaDosLimites,       // quantity, price or total beyond the bounds of a line (the operator is told)
};

struct TResultadoInsercao {
  QString VendaItemIdpk;                       // the new line's id; empty when refused
  TRecusaInsercao Recusa = TRecusaInsercao::Nenhuma;
  bool PermiteMudarPreco = false;              // pro_permite_mudar_preco = 1 (for SemPreco)
  QString Erro;                                // the failed write's message (for FalhaGravacao)
};

class TVenda {
 public:
  explicit TVenda(ContextoVenda& contexto, TCaixa* caixa = nullptr);

  // --- state (read and written by the screens) ---
  QString VendaIdpk;
  QString IdEmpotente;
  QString VendaNumero;
  QString NfceIdpk;
  QString NfceIdEmpotente;
  QString VendedorIdpk;
  QString VendedorNome;
  bool TabelaPrecoVendedor = false;
  QString ClienteIdpk;
  QString ClienteNomeDoc;
  bool ClienteInformado = false;
  TSituacaoCliente ClienteSituacao = TSituacaoCliente::scAprovado;
  bool JaPediuConsumidor = false;
  bool TabelaPrecoCliente = false;
  double ValorTotalVenda = 0;
  double ValorTotalDescontoReais = 0;
  double ValorTotalFrete = 0;
  double ValorTotalSeguro = 0;
  double ValorTotalOutrasDespesas = 0;
  double ValorTotalPago = 0;
  double ValorTotalProdutos = 0;
  double TotalQuantidadeProdutos = 0;
  bool ExistePagamentoAntecipado = false;
  bool ExisteCrediario = false;
  bool ExisteValeCredito = false;
  bool EditandoPedido = false;
  bool TransformandoPedidoParaVenda = false;
  TModoFechamento ModoFechamento = TModoFechamento::mfVenda;
  int OrdemProduto = 0;
  bool AtualizarTelaVenda = false;
  bool VendaParcial = false;
  QString OrigemIdpk;
  QString TabelaPrecoIdpk;

  void SetCaixa(TCaixa* caixa) { caixa_ = caixa; }

  // --- life cycle ---
  void LimparDadosVenda();
  void IniciarNovaVenda();
  void IniciarNovaVendaParcial(const QString& AOrigemIdpk);
  void CarregaPedidoNaVenda(const QString& APedidoIdpk);
  // Set on the program's own sale: its id changes are published (VendaAbertaPublicada).
  bool PublicarIdpk = false;
  // Closes the sale by ModoFechamento and, in the same transaction, posts its cash lines when the
  // register is controlled and takes its items out of the stock kept locally. A sale is finished
  // only when its active payment lines cover its total. A sale finished before is not posted nor
  // taken out of stock again. False when nothing was written (the failure was shown and logged).
  bool FinalizarVenda();
  // Has the statements of finishing compiled ahead (while the payment is taken), so that the finish
  // itself does not wait for them.
  void PrepararComandosFinalizacao();
  // Has the statements that share the sale's freight, insurance and other costs among its items
  // compiled ahead (the payment screen runs them on entering).
  void PrepararComandosRateio();
  // Called at each step of finishing ("venda", "caixa", "estoque" inside the transaction,
  // "gravada" after the commit); for tests that stop the process there.
  std::function<void(const char* etapa)> EtapaFinalizacao;
  // Called after a finish commits (the counter lets the finished sale's cards go meanwhile).
  std::function<void()> AoFinalizar;
  // False when refused (an NFC-e was made from the sale) or when the delete failed.
  bool CancelarVendaEmAndamento();
  void CancelarTransformacaoPedidoEmVenda();
  void VerificaRegistrosVinculadosIdpkVenda(const QString& AVendaIdpk);  // raises
  void RemoverItensEFormaPgtoVenda(const QString& AVendaIdpk);           // raises

  // Deletes local 'Pendente' sales of total 0 waiting to be sent, except the open one, with their
  // items, add-ons and payments. Runs on the connection and transaction given.
  static void ExcluirVendasVazias(ContextoVenda& ctx, const QString& AVendaIdpkAberta);
  // Deletes the local copies of a sale once the server's copy (same key, positive id) is stored.
  static void ExcluirVendasComIdpkNegativo(ContextoVenda& ctx, const QString& AVendaIdEmpotente);

  // --- items, kits and totals ---
  // The one insertion rule of the program (the sale screen inserts through it too):
  // - refusals in this order: money already taken, no price, below the minimum price, no stock;
  //   the price judged is the unit price after the package rule and the sale's table, to the cent;
  //   a product without price whose price may be changed is refused silently (SemPreco with
  //   PermiteMudarPreco) so that the screen can open the item dialog;
  // - the quantity typed is kept to 3 decimals, 0 or less meaning 1; a label's amount gives the
  //   quantity it buys at the product's or package's own price, to 6 decimals;
  // - the unit and table prices are kept to the cent; the line total is the label's amount when
  //   the line sells at that own price, else quantity × unit price to the cent (so a line priced by
  //   a table totals at the table's price);
  // - an exception of type 2 or of an unknown type leaves the price and gives table price 0.
  // The line, its kit parts and the sale's totals commit together.
  // `ordemTela`: the sale screen's order of the checks (stock, then price after the package and the
  // table, then the minimum price) instead of the domain's (price, minimum, stock).
  TResultadoInsercao InserirProduto(double AQtdeProduto, double AValorTotal, const QString& AProdutoIdpk,
                                    const QString& AProdutoPacoteBarraIdpk, bool ordemTela = false);
  QString InsereProdutoVenda(double AQtdeProduto, double AValorTotal, const QString& AProdutoIdpk,
                             const QString& AProdutoPacoteBarraIdpk) {
    return InserirProduto(AQtdeProduto, AValorTotal, AProdutoIdpk, AProdutoPacoteBarraIdpk).VendaItemIdpk;
  }
  // Writes the part rows of a kit line; must run inside the caller's write transaction. Raises.
  void InsereAlteraProdutoCompostoVenda(const QString& AVendaItemIdpk, const QString& AVendaIdpk);
  // True when the line was written; a failure is shown and logged.
  bool AlteraProdutoVenda(const QString& AValorUnitarioProd, const QString& AValorDescontoProd,
                          const QString& ADescontoTipo, const QString& AValorTotalProd, const QString& AQtdeProd,
                          const QString& AVendaProdutoIdpk, const QString& ADetalheProduto);
  void AtualizaTotalVenda(const QString& AIdpk = {});
  // Stamps the sale as changed now and waiting to be sent, in a write transaction of its own; a
  // failure is shown and logged.
  void AtualizaUltimaAlteracaoVenda(const QString& AIdpk);
  void AtualizaTotalQuantidadeProdutosVenda();
  // Spreads the sale's freight, insurance and other costs over its lines, in a write transaction of
  // its own; when every line already holds its share (read by a reader first), nothing is written.
  void AtualizaProdutosFreteSeguroOutrasDespesas();
  // The same spread inside the caller's write transaction; raises.
  void RatearFreteSeguroOutrasDespesas();
  // True when some line of the sale holds another share than the spread gives it now (read by a
  // reader, outside any transaction); raises.
  bool RateioPendente();
  bool VerificaEstoqueDisponivel(const QString& AProdutoIdpk, double AQtdeNova, double AQtdeAnterior,
                                 bool AExibirMensagem);
  bool VerificaKitTemProdutoComposto(const QString& AItemIdpk, bool ANfce);
  bool ExisteItensVenda(const QString& AVendaIdpk);
  // Has the statement of ExisteItensVenda compiled ahead ("Cobrar (F3)" runs it before the payment
  // screen opens).
  void PrepararComandoExisteItens();

  // --- price table, customer, seller ---
  void PreencherTabelaPrecoVenda(const QString& ATabelaPrecoIdpk, bool AVendedor, bool ACliente);
  void AtualizaValoresItensTabelaPrecoVenda();
  void VerificarSituacaoClienteVenda();
  void RemoverClienteVenda();

  // --- payments and charges ---
  void ExcluirFormasPagamentoVenda();
  bool VerificaExisteFormasPagamentoVenda();
  // Records a card or PIX payment taken outside the integrations; raises on failure.
  QString InserirCobrancaNaoIntegrada(const QString& ATipoCobranca, const QString& AFormaPgtoIdpk,
                                      const QString& AVendaFormaPgtoIdpk, const QString& AFinanceiroContaIdpk,
                                      int AFormaPgtoClassificacao, double AValorRecebido);
  void VerificarInserirCobrancasNaoIntegradas();

  static bool ExisteParcelasVenda(ContextoVenda& ctx, const QString& AVendaIdpk);
  static bool ExisteValeCreditoVenda(ContextoVenda& ctx, const QString& AVendaIdpk);
  static bool ExisteCobrancaRecebidaVenda(ContextoVenda& ctx, const QString& AVendaIdpk);
  static bool ExisteCobrancaPendenteVenda(ContextoVenda& ctx, const QString& AVendaIdpk);

  // Inside the caller's transaction, raising: the totals of a sale written to its row (stamped and
  // marked for upload), as {ven_valor_total, ven_produtos_valor}.
  std::pair<double, double> GravarTotalVenda(const QString& alvo);
  // Inside the caller's transaction, raising: a local sale deleted with its payment, add-on and item rows.
  static void ExcluirVendaLocal(ContextoVenda& ctx, qint64 venda, bool comAdicionais);

 private:
  // The totals of a sale from its active lines (in the write transaction or on the read connection),
  // and their write to its row (inside the caller's transaction).
  std::pair<double, double> CalcularTotalVenda(const QString& alvo, bool naTransacao);
  void EscreverTotalVenda(const QString& alvo, const std::pair<double, double>& totais);
  void PrepararComandoCobrancasNaoIntegradas();
  void Publicar() const;
  // The open sale's publication lock while this sale is the published one (nothing otherwise).
  std::unique_lock<std::mutex> TravarPublicacao() const;
  // Publishes this sale and lets the lock go: what follows (notices, price tables) runs without it.
  void PublicarELiberar(std::unique_lock<std::mutex>& trava) const;
  // Publishes the id when the operation that changes it returns, whichever way it returns.
  struct PublicarAoSair {
    const TVenda& v;
    ~PublicarAoSair() { v.Publicar(); }
  };
  QString ProximoIdpkLocal();
  void InserirLinhaVenda(const QString& id, bool parcial, const QString& origem);
  void ExcluirPagamentosLocais(const QString& AVendaIdpk);
  void Etapa(const char* etapa) const;
  // Inside the finishing transaction, raising.
  void ExigirPagamentoCompleto();
  void BaixarEstoque();
  // Inside the caller's transaction, raising: every line re-priced by the present table.
  void RepricarItens();

  ContextoVenda& ctx_;
  TCaixa* caixa_;
  // The provisional number the last InserirLinhaVenda gave the row.
  QString NumeroNovo_;
};

}  // namespace kv::sale
