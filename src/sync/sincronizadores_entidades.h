// The entity synchronisers the engine holds besides its own (login, server services, changed tables,
// deletions, error upload): master data (products, customers, payment forms, fiscal rules, ...) and
// transactions (sales, cash, NFC-e, receivables, ...). Each is a synchroniser base with its own
// downloads and uploads; a class whose operations are not built yet is declared here bare, and moves
// to its own file pair when they are.
//
// Invariant: every class here is constructed by the engine with the base constructor and receives
// the engine's token, company id, re-authentication and shared last answer like every other.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

#define KV_SINCRONIZADOR(Classe, unidade)                                  \
  class Classe : public TSincronizacaoPai {                                \
   public:                                                                 \
    using TSincronizacaoPai::TSincronizacaoPai;                            \
    std::string NomeUnidade() const override { return unidade; }           \
  };

// Master data.
KV_SINCRONIZADOR(TCategoria, "sincronizacao.categoria")
KV_SINCRONIZADOR(TCidade, "sincronizacao.cidade")
KV_SINCRONIZADOR(TCliente, "sincronizacao.cliente")
KV_SINCRONIZADOR(TCondicaoPgto, "sincronizacao.condicaopgto")
KV_SINCRONIZADOR(TEmpresa, "sincronizacao.empresa")
KV_SINCRONIZADOR(TFinanceiroBanco, "sincronizacao.financeirobanco")
KV_SINCRONIZADOR(TFinanceiroBancoPos, "sincronizacao.financeirobancoPos")
KV_SINCRONIZADOR(TFinanceiroCategoria, "sincronizacao.financeiroCategoria")
KV_SINCRONIZADOR(TFinanceiroConta, "sincronizacao.financeiroconta")
KV_SINCRONIZADOR(TFiscalTabelaPreco, "sincronizacao.FiscalTabelaPreco")
KV_SINCRONIZADOR(TFormaPgto, "sincronizacao.formapgto")
KV_SINCRONIZADOR(TIbpt, "sincronizacao.ibpt")
KV_SINCRONIZADOR(TNotaFiscalRegraPreenchimento, "sincronizacao.NotaFiscalRegraPreenchimento")
KV_SINCRONIZADOR(TPersonalizacao, "sincronizacao.personalizacao")
KV_SINCRONIZADOR(TProduto, "sincronizacao.produto")
KV_SINCRONIZADOR(TProdutoAdicionais, "sincronizacao.ProdutoAdicionais")
KV_SINCRONIZADOR(TProdutoAnp, "sincronizacao.ProdutoAnp")
KV_SINCRONIZADOR(TProdutoEstoque, "sincronizacao.ProdutoEstoque")
KV_SINCRONIZADOR(TProdutoNcm, "sincronizacao.ProdutoNcm")
KV_SINCRONIZADOR(TProdutoOrigem, "sincronizacao.ProdutoOrigem")
KV_SINCRONIZADOR(TProdutoPacoteBarra, "sincronizacao.ProdutoPacoteBarra")
KV_SINCRONIZADOR(TProdutoUnidade, "sincronizacao.ProdutoUnidade")
KV_SINCRONIZADOR(TRegraFiscal, "sincronizacao.RegraFiscal")
KV_SINCRONIZADOR(TSequenciaFiscal, "sincronizacao.SequenciaFiscal")
KV_SINCRONIZADOR(TSistemaIntegrado, "sincronizacao.SistemaIntegrado")
KV_SINCRONIZADOR(TTabelaPreco, "sincronizacao.tabelapreco")
KV_SINCRONIZADOR(TUsuarioEmpresa, "sincronizacao.UsuarioEmpresa")
KV_SINCRONIZADOR(TUsuarioTipoPermissao, "sincronizacao.usuario.tipo.permissao")
KV_SINCRONIZADOR(TVendedores, "sincronizacao.vendedores")

// Transactions.
KV_SINCRONIZADOR(TCaixa, "sincronizacao.Caixa")
KV_SINCRONIZADOR(TDevolucao, "sincronizacao.devolucao")
KV_SINCRONIZADOR(TFinanceiroContaLancamento, "sincronizacao.FinanceiroContaLancamento")
KV_SINCRONIZADOR(TFinanceiroMovimento, "sincronizacao.FinanceiroMovimento")
KV_SINCRONIZADOR(TFinanceiroMovimentoBoleto, "sincronizacao.FinanceiroMovimentoBoleto")
KV_SINCRONIZADOR(TFinanceiroMovimentoCartao, "sincronizacao.financeiroMovimentoCartao")
KV_SINCRONIZADOR(TFinanceiroMovimentoLancamento, "sincronizacao.FinanceiroMovimentoLancamento")
KV_SINCRONIZADOR(TFinanceiroMovimentoPix, "sincronizacao.FinanceiroMovimentoPix")
KV_SINCRONIZADOR(TNfce, "sincronizacao.Nfce")
KV_SINCRONIZADOR(TPdv, "sincronizacao.pdv")
KV_SINCRONIZADOR(TValeCredito, "sincronizacao.valeCredito")
KV_SINCRONIZADOR(TVenda, "sincronizacao.venda")

#undef KV_SINCRONIZADOR

}  // namespace kv::sync
