// Taking the money of a 200-item sale: a cash line paid from the "Pagar" field (checks, the line's
// row, what is still due) and finishing the paid sale (the checks before the finished-sale screen,
// then the sale closed, its cash lines posted and its stock taken in one transaction). Each has a
// reference that writes the same rows through the database layer in one bare transaction; the
// aim is to stay within 3× of it.
#include <benchmark/benchmark.h>

#include <string>

#include "core/db/query.h"
#include "core/db/transaction.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_venda.h"
#include "sale/pagamento_venda.h"
#include "support/razoes_bench.h"
#include "support/venda_bench.h"

using namespace kv;

namespace {

constexpr int kItens = 200;

struct Base : bench::TBaseVendaBench {
  Base() : TBaseVendaBench("kvbench-pagamento", {.produtos = kItens}) {
    FormaDinheiro(1);
    Conectar(true, false);
  }

  // A new sale of the 200 products.
  void Venda(sale::TVenda& venda, sale::TPagamentoVenda& pagamento) {
    venda.IniciarNovaVenda();
    for (int i = 1; i <= kItens; ++i) venda.InsereProdutoVenda(1, 0, QString::number(i), "");
    pagamento.Contas.ContaCaixa = "10";
    pagamento.AtualizarTotais();
    pagamento.CarregarLinhas();
  }
};

Base& B() {
  static Base b;
  return b;
}

void BM_PagarDinheiro(benchmark::State& state) {
  sale::TVenda venda(*B().ctx, B().caixa.get());
  sale::TPagamentoVenda pagamento(*B().ctx, venda);
  // Before the loop: not timed.
  B().Venda(venda, pagamento);
  const sale::TFormaPagamento dinheiro = pagamento.ListarFormasPagamento().front();
  for (auto _ : state) {
    if (!pagamento.AdicionarLinha(dinheiro, 0.01).Gravada) state.SkipWithError("line refused");
    benchmark::DoNotOptimize(pagamento.FaltaTroco());
  }
}
BENCHMARK(BM_PagarDinheiro)->Unit(benchmark::kMillisecond);

void BM_PagarDinheiroTransacaoNua(benchmark::State& state) {
  auto& ctx = *B().ctx;
  static long long id = -1000000;  // the function runs again with more iterations: ids go on
  for (auto _ : state) {
    ctx.ExecInTransaction([&] {
      ctx.Escrever("select 1 from venda where ven_idpk = :id", {{"id", db::Value(-1LL)}});
      ctx.Escrever(
          "insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
          "vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, vfp_classificacao) values (:id, -1, 1, "
          "0.01, 0.01, 1)",
          {{"id", db::Value(--id)}});
    });
  }
}
BENCHMARK(BM_PagarDinheiroTransacaoNua)->Unit(benchmark::kMillisecond);

void BM_FinalizarVenda200Itens(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sale::TVenda venda(*B().ctx, B().caixa.get());
    sale::TPagamentoVenda pagamento(*B().ctx, venda);
    B().Venda(venda, pagamento);
    const sale::TFormaPagamento dinheiro = pagamento.ListarFormasPagamento().front();
    pagamento.AdicionarLinha(dinheiro, venda.ValorTotalVenda);
    state.ResumeTiming();
    if (!pagamento.PrepararFinalizacao() || !venda.FinalizarVenda()) state.SkipWithError("finish refused");
  }
}
BENCHMARK(BM_FinalizarVenda200Itens)->Unit(benchmark::kMillisecond);

void BM_FinalizarVendaTransacaoNua(benchmark::State& state) {
  auto& ctx = *B().ctx;
  static long long lancamento = -1000000;
  for (auto _ : state) {
    ctx.ExecInTransaction([&] {
      ctx.Escrever("update venda set ven_status = ven_status, sincronizacao = 1 where ven_idpk = -1");
      ctx.Escrever(
          "insert into financeiro_conta_lancamento (fcl_idpk, fcl_empresa_idpk, fcl_lancamento_tipo, fcl_valor, "
          "fcl_tipo) values (:id, 1, 'A', 1, 4)",
          {{"id", db::Value(--lancamento)}});
      for (int i = 1; i <= kItens; ++i)
        ctx.Escrever("update produto_estoque set pre_estoque_disponivel = pre_estoque_disponivel - 1 "
                     "where pre_produto_idpk = :p",
                     {{"p", db::Value(i)}});
    });
  }
}
BENCHMARK(BM_FinalizarVendaTransacaoNua)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kv::bench::RodarComRazoes(argc, argv, {{"BM_PagarDinheiro", "BM_PagarDinheiroTransacaoNua", 3.0},
                                          {"BM_FinalizarVenda200Itens", "BM_FinalizarVendaTransacaoNua", 3.0}});
}
