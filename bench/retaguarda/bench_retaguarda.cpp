// The back-office lists over a year of a busy shop: 100,000 sales (half with their NFC-e), 20,000
// customers and 50,000 products in company 1, and 1,000 sales over the same year in company 2.
// Each case is measured against the bare statement that reads the same rows (aims printed at the end):
// - the sales list's first page (the last month, each sale with its own NFC-e) against the bare
//   statement that reads the same: the page of sales joined with their own NFC-e (1.5x), against the
//   first page of company 2's 1,000 sales (2x: no scan), and, for information, against the page of
//   the sales alone;
// - the four totals against one grouped query over the same rows (2x);
// - the customers' and the products' first page for a search against their bare page (1.5x); the bare
//   page matches the search as the list must (lower case, accents ignored, over the names, or the
//   description and SKU), so the ratio measures what the list adds to the match: the address search,
//   the user link, the photo, stock and unit;
// - a month's management statistics against one grouped SUM of the month (2x): the days before
//   yesterday come from their day summaries, kept until a change to the day's sales, yesterday and
//   today from the sales; for information, the same month with no summary yet (the first read of a
//   month, which sums its days).
#include <benchmark/benchmark.h>

#include <QDate>
#include <cstdio>
#include <memory>
#include <string>

#include "backoffice/clientes.h"
#include "backoffice/gerencial.h"
#include "backoffice/produtos.h"
#include "backoffice/vendas.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"
#include "support/razoes_bench.h"

using namespace kv;

namespace {

// Today as the engine sees it: the statistics read the last two days of a period from the sales and
// the days before from their day summaries.
const QDate kHoje = QDate::currentDate();
const std::string kHojeSql = "date '" + kHoje.toString(Qt::ISODate).toStdString() + "'";

bench::TCatalogoBench SemCatalogo() {
  bench::TCatalogoBench c;
  c.produtos = 0;  // the products are made below, many more and plainer
  return c;
}

struct Base : bench::TBaseVendaBench {
  Base() : TBaseVendaBench("kvbench-retaguarda", SemCatalogo()) {
    db::Query q(escrita);
    q.ExecSQL("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 1)");
    // Sales over the last 365 days, a few an hour; every other one has its NFC-e (every 50th a
    // rejected one before the authorised one), every 20th is cancelled, every 7th has no seller.
    const auto vendas = [&](int empresa, int de, int ate) {
      q.ExecSQL("execute block as declare i int = " + std::to_string(de) + "; begin while (i <= " + std::to_string(ate) +
                ") do begin "
                "insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
                "sincronizacao, ven_valor_total, ven_cliente_nome, ven_vendedor_idpk) values (:i, :i, " + std::to_string(empresa) +
                ", iif(mod(:i, 30) = 0, 'bonificação', 'venda'), iif(mod(:i, 20) = 0, 'Cancelada', 'Finalizada'), "
                "dateadd(-mod(:i, 365) day to " + kHojeSql + "), dateadd(mod(:i, 600) minute to time '08:00:00'), "
                "iif(mod(:i, 500) = 0, 1, 0), 10 + mod(:i, 90), 'Cliente ' || mod(:i, 5000), iif(mod(:i, 7) = 0, null, 1 + mod(:i, 3))); "
                "insert into venda_forma_pagamento (vfp_idpk, vfp_venda_idpk, vfp_classificacao, vfp_forma_pagamento_descricao, "
                "vfp_forma_pagamento_valor) values (:i, :i, 1, iif(mod(:i, 3) = 0, 'Cartão', 'Dinheiro'), 10 + mod(:i, 90)); "
                "if (mod(:i, 2) = 0) then begin "
                "if (mod(:i, 50) = 0) then insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, "
                "nof_numero, nof_serie) values (:i * 2 + 1, " + std::to_string(empresa) + ", 5, 1, :i, :i, '1'); "
                "insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, nof_serie) "
                "values (:i * 2, " + std::to_string(empresa) + ", 3, 1, :i, :i, '1'); end "
                "i = i + 1; end end");
    };
    vendas(1, 1, 100000);
    vendas(2, 200001, 201000);
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= 20000) do begin "
              "insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
              "(:i, 1, iif(mod(:i, 10) = 0, 'Maria Silva ', 'João Souza ') || :i, 'Apelido ' || :i, lpad(:i, 11, '0')); "
              "insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (:i, 1, :i, :i); "
              "i = i + 1; end end");
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= 50000) do begin "
              "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
              "pro_preco_venda, pro_inativo, pro_tipo) values (:i, 1, iif(mod(:i, 25) = 0, 'Suco de laranja ', 'Biscoito ') || :i, "
              ":i, '789' || lpad(:i, 10, '0'), 1 + mod(:i, 50), 1, 'S'); i = i + 1; end end");
    Conectar(false);
  }

  size_t Linhas(const std::string& sql) {
    db::Query q(leitura);
    q.Open(sql);
    size_t n = 0;
    for (q.First(); !q.Eof(); q.Next()) ++n;
    return n;
  }
};

Base& B() {
  static Base b;
  return b;
}

backoffice::TConsultaVendas ConsultaVendas(const char* empresa) {
  backoffice::TConsultaVendas c;
  c.EmpresaIdpk = QString::fromLatin1(empresa);
  c.Filtro = backoffice::TFiltroVendaValores::Padrao(kHoje);
  return c;
}

const std::string kMes = "ven_data between date '" + kHoje.addMonths(-1).toString(Qt::ISODate).toStdString() +
                         "' and date '" + kHoje.toString(Qt::ISODate).toStdString() + "'";

// range(0): the company (1: 100,000 sales; 2: 1,000).
void BM_VendasPrimeiraPagina(benchmark::State& state) {
  B();  // the data is made once, outside the timing
  const auto c = ConsultaVendas(state.range(0) == 1 ? "1" : "2");
  for (auto _ : state)
    if (backoffice::BuscarVendas(*B().ctx, c).size() != 30) state.SkipWithError("página incompleta");
}
BENCHMARK(BM_VendasPrimeiraPagina)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const std::string kPaginaVendas = "select first 30 ven_idpk, ven_numero, ven_status, ven_valor_total, ven_hora, ven_data, "
                                  "ven_cliente_nome, sincronizacao, erro_sincronizacao, ven_tipo from venda where "
                                  "ven_empresa_idpk = 1 and " + kMes +
                                  " order by sincronizacao desc, ven_data desc, ven_hora desc, ven_idpk desc";

// The page of sales with their own NFC-e (issued for the sale: origin 1), in one statement.
void BM_VendasPaginaNua(benchmark::State& state) {
  B();
  const std::string sql = "select ven.*, nof.nof_idpk, nof.nof_numero, nof.nof_qrcode_link, nof.nof_status from (" +
                          kPaginaVendas + ") ven left join nfce nof on nof.nof_origem_id = cast(ven.ven_idpk as varchar(20)) "
                          "and nof.nof_origem = 1";
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(sql));
}
BENCHMARK(BM_VendasPaginaNua)->Unit(benchmark::kMillisecond);

// The same page of the sales alone (the earlier reference, for information).
void BM_VendasPaginaSoVendas(benchmark::State& state) {
  B();
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(kPaginaVendas));
}
BENCHMARK(BM_VendasPaginaSoVendas)->Unit(benchmark::kMillisecond);

void BM_VendasTotais(benchmark::State& state) {
  B();
  const auto c = ConsultaVendas("1");
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::BuscarTotalizadoresVendas(*B().ctx, c));
}
BENCHMARK(BM_VendasTotais)->Unit(benchmark::kMillisecond);

void BM_VendasAgrupadaNua(benchmark::State& state) {
  B();
  const std::string sql = "select ven_status, count(*), sum(ven_valor_total) from venda where ven_empresa_idpk = 1 and " + kMes +
                          " group by ven_status";
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(sql));
}
BENCHMARK(BM_VendasAgrupadaNua)->Unit(benchmark::kMillisecond);

void BM_ClientesBusca(benchmark::State& state) {
  backoffice::TConsultaClientes c;
  c.EmpresaIdpk = "1";
  c.Busca = "maria";
  B();
  for (auto _ : state)
    if (backoffice::BuscarClientes(*B().ctx, c).size() != 30) state.SkipWithError("página incompleta");
}
BENCHMARK(BM_ClientesBusca)->Unit(benchmark::kMillisecond);

void BM_ClientesNua(benchmark::State& state) {
  B();
  const std::string sql = "select first 30 cli.cli_idpk, pes.pes_nome_razaosocial from cliente cli join pessoa pes on "
                          "pes.pes_idpk = cli.cli_pessoa_idpk where cli.cli_empresa_idpk = 1 and "
                          "(lower(pes.pes_nome_razaosocial collate unicode_ci_ai) like '%maria%' or lower(pes.pes_nome_fantasia collate "
                          "unicode_ci_ai) like '%maria%') order by pes.pes_nome_razaosocial, cli.cli_idpk";
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(sql));
}
BENCHMARK(BM_ClientesNua)->Unit(benchmark::kMillisecond);

void BM_ProdutosBusca(benchmark::State& state) {
  backoffice::TConsultaProdutos c;
  c.EmpresaIdpk = "1";
  c.Busca = "suco";
  B();
  for (auto _ : state)
    if (backoffice::BuscarProdutos(*B().ctx, c).size() != 30) state.SkipWithError("página incompleta");
}
BENCHMARK(BM_ProdutosBusca)->Unit(benchmark::kMillisecond);

void BM_ProdutosNua(benchmark::State& state) {
  B();
  const std::string sql = "select first 30 pro_idpk, pro_descricao, pro_preco_venda from produto where pro_empresa_idpk = 1 "
                          "and pro_inativo = 1 and pro_preco_venda > 0 and (lower(pro_descricao collate unicode_ci_ai) like '%suco%' or "
                          "lower(pro_sku) like '%suco%') order by pro_descricao, pro_idpk";
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(sql));
}
BENCHMARK(BM_ProdutosNua)->Unit(benchmark::kMillisecond);

backoffice::TConsultaGerencial ConsultaMes() {
  backoffice::TConsultaGerencial c;
  c.EmpresaIdpk = "1";
  c.UsuarioIdpk = "7";
  c.Filtro.De = kHoje.addMonths(-1);
  c.Filtro.Ate = kHoje;
  return c;
}

void BM_EstatisticasMes(benchmark::State& state) {
  B();
  const auto c = ConsultaMes();
  for (auto _ : state) benchmark::DoNotOptimize(backoffice::CalcularEstatisticas(*B().ctx, c));
}
BENCHMARK(BM_EstatisticasMes)->Unit(benchmark::kMillisecond);

void BM_EstatisticasMesSemResumos(benchmark::State& state) {
  B();
  const auto c = ConsultaMes();
  for (auto _ : state) {
    state.PauseTiming();
    B().ctx->ExecInTransaction([] { B().ctx->Escrever("delete from venda_resumo_dia"); });
    state.ResumeTiming();
    benchmark::DoNotOptimize(backoffice::CalcularEstatisticas(*B().ctx, c));
  }
}
BENCHMARK(BM_EstatisticasMesSemResumos)->Unit(benchmark::kMillisecond);

void BM_SomaMesNua(benchmark::State& state) {
  B();
  const std::string sql = "select ven_status, sum(ven_valor_total) from venda where ven_empresa_idpk = 1 and ven_tipo = 'venda' and " +
                          kMes + " group by ven_status";
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(sql));
}
BENCHMARK(BM_SomaMesNua)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The plans of the sales list's page and totals and of the statistics, for the budgets' reader.
  std::vector<std::string> planos;
  auto c = ConsultaVendas("1");
  c.Planos = &planos;
  backoffice::BuscarVendas(*B().ctx, c);
  backoffice::BuscarTotalizadoresVendas(*B().ctx, c);
  backoffice::TConsultaGerencial g = ConsultaMes();
  g.Planos = &planos;
  backoffice::CalcularEstatisticas(*B().ctx, g);
  for (const auto& p : planos) std::printf("%s\n", p.c_str());
  return bench::RodarComRazoes(argc, argv,
                               {{"BM_VendasPrimeiraPagina/1", "BM_VendasPaginaNua", 1.5},
                                {"BM_VendasPrimeiraPagina/1", "BM_VendasPaginaSoVendas", 0},
                                {"BM_VendasPrimeiraPagina/1", "BM_VendasPrimeiraPagina/2", 2.0},
                                {"BM_VendasTotais", "BM_VendasAgrupadaNua", 2.0},
                                {"BM_ClientesBusca", "BM_ClientesNua", 1.5},
                                {"BM_ProdutosBusca", "BM_ProdutosNua", 1.5},
                                {"BM_EstatisticasMes", "BM_SomaMesNua", 2.0},
                                {"BM_EstatisticasMesSemResumos", "BM_SomaMesNua", 0}});
}
