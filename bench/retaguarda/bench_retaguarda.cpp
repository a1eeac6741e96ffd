// The back-office lists over a busy shop: in company 1 a year of 100,000 sales (half with their
// NFC-e), 50,050 customers, 50,000 products and 20,000 receivables; in company 2 a thousand of each
// (its NFC-e about 500). Each case is measured against a bare statement of the same run (aims printed
// at the end):
// - every list's opening (sales, products, customers, receivables, NFC-e; no search, its default
//   filter and order: the first page and the totals or counts it shows, through the list's own
//   functions) against the bare indexed page of the same rows
//   (1.5x), and the large company's opening against the small one's (1.5x: the time does not grow
//   with the table). Before the table, the rows each opening reads are printed beside their aim: at
//   most 3 per row shown plus what its totals need (the kept figures, or the period's rows read
//   through an index), "OVER" where it misses. These two ratios' verdict is the table printed before
//   the benchmarks' (ImprimirRazoesAbertura: interleaved batches, fastest of each kind), which a
//   shared machine's load does not swing; the benchmarks' own ratios of them are for information.
//   A page is its rows with their values: the bare page of the products, the customers, the
//   receivables and the NFC-e is one plain statement that walks the same index to the same rows,
//   selects the columns of those rows that the list shows (the product's, the customer's and his
//   person's, the receivable's, the NFC-e's) and reads each value as its plain type, without formatting (Base::Pagina). What
//   the list adds beyond that, the lookups in other tables (stock, unit, photo, the customer's city),
//   the totals and the forming of its rows, is what the ratio measures;
// - the sales list's first page alone against the page of sales joined with their own NFC-e (1.5x)
//   and, for information, against the page of the sales alone;
// - the sales totals against one grouped query over the same rows (2x);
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
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "backoffice/clientes.h"
#include "backoffice/contas_receber.h"
#include "backoffice/gerencial.h"
#include "backoffice/produtos.h"
#include "backoffice/vendas.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/fuso_horario.h"
#include "fiscal/nfce/listagem_nfce.h"
#include "sale/contexto_venda.h"
#include "support/base_bench.h"
#include "support/venda_bench.h"
#include "support/medidas_bench.h"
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
    // An NFC-e is issued with its sale, and uploaded with it.
    const std::string nfceData = ", nof_data_emissao, nof_hora_emissao, nof_total_nota, sincronizacao";
    const std::string nfceValores = ", dateadd(-mod(:i, 365) day to " + kHojeSql +
                                    "), dateadd(mod(:i, 600) minute to time '08:00:00'), 10 + mod(:i, 90), "
                                    "iif(mod(:i, 500) = 0, 1, 0)";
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
                "nof_numero, nof_serie" + nfceData + ") values (:i * 2 + 1, " + std::to_string(empresa) + ", 5, 1, :i, :i, '1'" +
                nfceValores + "); "
                "insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, nof_serie" +
                nfceData + ") values (:i * 2, " + std::to_string(empresa) + ", 3, 1, :i, :i, '1'" + nfceValores + "); end "
                "i = i + 1; end end");
    };
    vendas(1, 1, 100000);
    vendas(2, 200001, 201000);
    // Customers, products and receivables: ids de..ate of a company.
    const auto faixa = [](int empresa, int de, int ate, const std::string& corpo) {
      return "execute block as declare i int = " + std::to_string(de) + "; declare e int = " + std::to_string(empresa) +
             "; begin while (i <= " + std::to_string(ate) + ") do begin " + corpo + " i = i + 1; end end";
    };
    const std::string clientes =
        "insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
        "(:i, :e, iif(mod(:i, 10) = 0, 'Maria Silva ', 'João Souza ') || :i, 'Apelido ' || :i, lpad(:i, 11, '0')); "
        "insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual, sincronizacao) values "
        "(:i, :e, :i, :i, iif(mod(:i, 1000) = 0, 1, 0));";
    q.ExecSQL(faixa(1, 1, 50050, clientes));
    q.ExecSQL(faixa(2, 100001, 101000, clientes));
    const std::string produtos =
        "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
        "pro_preco_venda, pro_inativo, pro_tipo) values (:i, :e, iif(mod(:i, 25) = 0, 'Suco de laranja ', 'Biscoito ') || :i, "
        ":i, '789' || lpad(:i, 10, '0'), 1 + mod(:i, 50), 1, 'S');";
    q.ExecSQL(faixa(1, 1, 50000, produtos));
    q.ExecSQL(faixa(2, 100001, 101000, produtos));
    // Receivables due over two years around today; every 10th received, every 37th renegotiated,
    // every 50th deleted.
    const std::string contas =
        "insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
        "fmo_sacado_nome, fmo_descricao, fmo_quitada_valor_bruto, fmo_quitada_valor_liquido, fmo_excluido, "
        "fmo_ultima_alteracao) values (:i, :e, iif(mod(:i, 10) = 0, 'Quitada', iif(mod(:i, 37) = 0, 'Renegociada', "
        "'Aberta')), 10 + mod(:i, 90), dateadd(mod(:i, 730) - 365 day to " + kHojeSql + "), 'Cliente ' || mod(:i, 3000), "
        "'Parcela ' || :i, iif(mod(:i, 10) = 0, 10 + mod(:i, 90), 0), iif(mod(:i, 10) = 0, 10 + mod(:i, 90), 0), "
        "iif(mod(:i, 50) = 1, 'S', 'N'), current_timestamp);";
    q.ExecSQL(faixa(1, 1, 20000, contas));
    q.ExecSQL(faixa(2, 100001, 101000, contas));
    // The index statistics as a working shop's database has them (the indexes were made empty).
    std::vector<std::string> indices;
    q.Open("select trim(rdb$index_name) from rdb$indices where rdb$system_flag = 0");
    for (q.First(); !q.Eof(); q.Next()) indices.push_back(q.Fields(0).AsString());
    q.Close();
    for (const auto& i : indices) q.ExecSQL("set statistics index " + i);
    Conectar(false);
  }

  size_t Linhas(const std::string& sql) {
    db::Query q(leitura);
    q.Open(sql);
    size_t n = 0;
    for (q.First(); !q.Eof(); q.Next()) ++n;
    return n;
  }

  // The rows of `sql` with every value read as its plain type (text, number, date), unformatted.
  size_t Pagina(const std::string& sql) {
    db::Query q(leitura);
    q.Open(sql);
    size_t n = 0;
    for (q.First(); !q.Eof(); q.Next(), ++n)
      for (const db::Field& f : q.FieldList()) switch (f.Kind()) {
          case db::FieldKind::SmallInt:
          case db::FieldKind::Integer:
          case db::FieldKind::LargeInt: benchmark::DoNotOptimize(f.AsLargeInt()); break;
          case db::FieldKind::Float:
          case db::FieldKind::Bcd: benchmark::DoNotOptimize(f.AsFloat()); break;
          case db::FieldKind::Date: benchmark::DoNotOptimize(f.AsDate()); break;
          default: benchmark::DoNotOptimize(f.AsString());
        }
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
const std::string kPaginaVendasNua =
    "select ven.*, nof.nof_idpk, nof.nof_numero, nof.nof_qrcode_link, nof.nof_status from (" + kPaginaVendas +
    ") ven left join nfce nof on nof.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and nof.nof_origem = 1";
void BM_VendasPaginaNua(benchmark::State& state) {
  B();
  for (auto _ : state) benchmark::DoNotOptimize(B().Linhas(kPaginaVendasNua));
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

// ---------------------------------------------------------------------------------------------
// Every list's opening: range(0) is the company (1: the large one; 2: a thousand rows).
// ---------------------------------------------------------------------------------------------

QString Empresa(int64_t n) { return QString::number(n); }

void AbrirVendas(int64_t empresa, size_t& mostrados) {
  const auto c = ConsultaVendas(empresa == 1 ? "1" : "2");
  mostrados = backoffice::BuscarVendas(*B().ctx, c).size();
  benchmark::DoNotOptimize(backoffice::BuscarTotalizadoresVendas(*B().ctx, c));
}

void AbrirProdutos(int64_t empresa, size_t& mostrados) {
  backoffice::TConsultaProdutos c;
  c.EmpresaIdpk = Empresa(empresa);
  const auto abertura = backoffice::AbrirProdutos(*B().ctx, c);
  mostrados = abertura.Linhas.size();
  benchmark::DoNotOptimize(abertura.Tipos);
}

void AbrirClientes(int64_t empresa, size_t& mostrados) {
  backoffice::TConsultaClientes c;
  c.EmpresaIdpk = Empresa(empresa);
  c.UsuarioIdpk = "7";
  mostrados = backoffice::BuscarClientes(*B().ctx, c).size();
}

// The receivables list opens as a screen does the first time in a run: the marks an earlier run left
// are cleared, the five boxes, the first page and the marks shown.
void AbrirContasReceber(int64_t empresa, size_t& mostrados) {
  backoffice::TConsultaContasReceber c;
  c.EmpresaIdpk = Empresa(empresa);
  c.Hoje = kHoje;
  mostrados = backoffice::AbrirContasReceber(*B().ctx, c, 30, true).Linhas.size();
}

void AbrirNfce(int64_t empresa, size_t& mostrados) {
  nfce::TListagemNfce l(*B().ctx, {Empresa(empresa), "7", false});
  nfce::TFiltroNfce f;
  f.PeriodoPadrao(kHoje);
  const auto a = l.AbrirNfce(f, 0, nfce::kPaginaNfce, "", true);
  mostrados = a.Pagina.size();
  benchmark::DoNotOptimize(a.Totais);
}

using Abertura = void (*)(int64_t, size_t&);

void Abrir(benchmark::State& state, Abertura abrir) {
  B();
  size_t mostrados = 0;
  for (auto _ : state) abrir(state.range(0), mostrados);
  if (mostrados != 30) state.SkipWithError("página incompleta");
}
BENCHMARK_CAPTURE(Abrir, Vendas, &AbrirVendas)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Produtos, &AbrirProdutos)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Clientes, &AbrirClientes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, ContasReceber, &AbrirContasReceber)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Nfce, &AbrirNfce)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const std::string kMesNfce = "nof_data_emissao between date '" + kHoje.addMonths(-1).toString(Qt::ISODate).toStdString() +
                             "' and date '" + kHoje.toString(Qt::ISODate).toStdString() + "'";

// The bare indexed pages of the same rows, in each list's order, company 1; the products', the
// customers', the receivables' and the NFC-e's with the columns their lists show of those rows
// (Base::Pagina).
// The products' page shows each product's unit, stock and principal photo: the bare page joins the
// rows they are read from (as the sales' joins each sale's NFC-e).
const std::string kNuaProdutosSo =
    "select first 30 pro_idpk, pro_descricao, pro_cod_barra, pro_sku, pro_codigo_interno, pro_preco_venda, pro_tipo, "
    "pro_favorito, pro_produto_unidade_idpk from produto where pro_empresa_idpk = 1 and pro_inativo = 1 order by "
    "pro_descricao, pro_idpk";
const std::string kNuaProdutos =
    "select pro.*, pru.pru_sigla, prf.prf_foto_path, pre.pre_estoque_atual from (" + kNuaProdutosSo +
    ") pro left join produto_estoque pre on pre.pre_produto_idpk = pro.pro_idpk left join produto_unidade pru on "
    "pru.pru_idpk = pro.pro_produto_unidade_idpk left join produto_foto prf on prf.prf_produto_idpk = pro.pro_idpk and "
    "prf.prf_foto_principal = 1";
// The customers' page walks their kept order (the list's default: waiting for upload first, then by
// name) and takes each row's customer and person.
const std::string kNuaClientes =
    "select first 30 clo.clo_cliente_idpk, cli.sincronizacao, pes.pes_nome_razaosocial, pes.pes_nome_fantasia, "
    "pes.pes_cnpj_cpf from cliente_ordem clo left join "
    "cliente cli on cli.cli_idpk = clo.clo_cliente_idpk left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk where "
    "clo.clo_empresa_idpk = 1 order by clo.clo_empresa_idpk, clo.clo_sincronizacao_ordem, clo.clo_nome, clo.clo_cliente_idpk";
// The receivables' page shows each one's amount due today, worked out from its paid amounts, fine,
// interest and days of grace: the bare page reads those columns too.
const std::string kNuaContasReceberSo =
    "select first 30 fmo_idpk, fmo_status, fmo_data_vencimento, fmo_descricao, fmo_link_compartilhamento, fmo_valor, "
    "fmo_sacado_nome, fmo_quitada_valor_liquido, fmo_parcela, selecionado from financeiro_movimento where "
    "fmo_empresa_idpk = 1 and fmo_excluido = 'N' and fmo_status <> 'Renegociada' order by fmo_empresa_idpk, fmo_excluido, "
    "fmo_idpk";
const std::string kNuaContasReceber =
    "select first 30 fmo_idpk, fmo_status, fmo_data_vencimento, fmo_descricao, fmo_link_compartilhamento, fmo_valor, "
    "fmo_sacado_nome, fmo_quitada_valor_liquido, fmo_parcela, selecionado, fmo_quitada_valor_bruto, fmo_carencia_dias, "
    "fmo_juros_mes, fmo_multa from financeiro_movimento where fmo_empresa_idpk = 1 and fmo_excluido = 'N' and "
    "fmo_status <> 'Renegociada' order by fmo_empresa_idpk, fmo_excluido, fmo_idpk";
// The NFC-e's cards show each one's kind (sale or receipt) and its upload error: the bare page reads
// them too.
const std::string kNuaNfceSo =
    "select first 30 nof_idpk, nof_data_emissao, nof_hora_emissao, nof_numero, nof_serie, nof_total_nota, "
    "nof_dest_razao_social, nof_dest_cnpj_cpf, sincronizacao, nof_status from nfce "
    "where nof_empresa_idpk = 1 and " + kMesNfce +
    " order by sincronizacao desc, nof_data_emissao desc, nof_hora_emissao desc, nof_idpk desc";
const std::string kNuaNfce =
    "select first 30 nof_idpk, nof_tipo, nof_data_emissao, nof_hora_emissao, nof_numero, nof_serie, nof_total_nota, "
    "nof_dest_razao_social, nof_dest_cnpj_cpf, sincronizacao, erro_sincronizacao, nof_status from nfce "
    "where nof_empresa_idpk = 1 and " + kMesNfce +
    " order by sincronizacao desc, nof_data_emissao desc, nof_hora_emissao desc, nof_idpk desc";

void Nua(benchmark::State& state, const std::string* sql) {
  B();
  for (auto _ : state) benchmark::DoNotOptimize(B().Pagina(*sql));
}
BENCHMARK_CAPTURE(Nua, Produtos, &kNuaProdutos)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Nua, Clientes, &kNuaClientes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Nua, ContasReceber, &kNuaContasReceber)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Nua, Nfce, &kNuaNfce)->Unit(benchmark::kMillisecond);

// Records a connection has read since it attached.
double RegistrosLidos(db::Connection& c) {
  db::Query q(c);
  q.Open("select r.mon$record_seq_reads + r.mon$record_idx_reads from mon$attachments a join mon$record_stats r "
         "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
  return q.Fields(0).AsFloat();
}
double RegistrosEscritos(db::Connection& c) {
  db::Query q(c);
  q.Open("select r.mon$record_inserts + r.mon$record_updates + r.mon$record_deletes from mon$attachments a join "
         "mon$record_stats r on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
  return q.Fields(0).AsFloat();
}

double Contar(const std::string& sql) {
  db::Query q(B().leitura);
  q.Open(sql);
  return q.Fields(0).AsFloat();
}

// The rows each opening reads (both connections, once its statements are prepared), beside its aim:
// at most 3 per row shown plus what its totals need; and the rows it writes (none).
void ImprimirLidos() {
  struct Lista {
    const char* nome;
    Abertura abrir;
    std::function<double(int)> totais;  // the rows its totals need, by company
  };
  const auto mes = [](const char* tabela, const char* empresa, const char* data) {
    return [=](int e) {
      return Contar(std::string("select count(*) from ") + tabela + " where " + empresa + " = " + std::to_string(e) + " and " +
                    data + " between date '" + kHoje.addMonths(-1).toString(Qt::ISODate).toStdString() + "' and date '" +
                    kHoje.toString(Qt::ISODate).toStdString() + "'");
    };
  };
  const Lista listas[] = {
      {"Vendas", &AbrirVendas, mes("venda_total_dia", "vtd_empresa_idpk", "vtd_data")},
      {"Produtos", &AbrirProdutos,
       [](int e) { return Contar("select count(*) from produto_contagem where pct_empresa_idpk = " + std::to_string(e)); }},
      {"Clientes", &AbrirClientes, [](int) { return 0.0; }},
      // The kept figures the boxes split at today: the company's whole and the months after this one,
      // and this month's days from today on.
      {"ContasReceber", &AbrirContasReceber,
       [](int e) {
         const std::string hoje = kHoje.toString(Qt::ISODate).toStdString();
         const std::string seguinte = QDate(kHoje.year(), kHoje.month(), 1).addMonths(1).toString(Qt::ISODate).toStdString();
         return Contar("select count(*) from financeiro_movimento_total_mes where fmm_empresa_idpk = " + std::to_string(e) +
                       " and (fmm_mes is null or fmm_mes >= date '" + seguinte + "')") +
                Contar("select count(*) from financeiro_movimento_total where fmt_empresa_idpk = " + std::to_string(e) +
                       " and fmt_vencimento >= date '" + hoje + "' and fmt_vencimento < date '" + seguinte + "'");
       }},
      {"Nfce", &AbrirNfce, mes("nfce_total_dia", "ntd_empresa_idpk", "ntd_data")},
  };
  std::printf("\nRows read by each list's opening (aim: at most 3 per row shown plus what its totals need)\n");
  for (const Lista& l : listas)
    for (int empresa : {1, 2}) {
      size_t mostrados = 0;
      l.abrir(empresa, mostrados);  // statements prepared, pages cached as after a first opening
      const double vazio = RegistrosLidos(B().leitura) + RegistrosLidos(B().escrita);
      const double vazio2 = RegistrosLidos(B().leitura) + RegistrosLidos(B().escrita) - vazio;
      const double escritosAntes = RegistrosEscritos(B().escrita);
      const double antes = RegistrosLidos(B().leitura) + RegistrosLidos(B().escrita);
      l.abrir(empresa, mostrados);
      const double lidos = RegistrosLidos(B().leitura) + RegistrosLidos(B().escrita) - antes - vazio2;
      const double escritos = RegistrosEscritos(B().escrita) - escritosAntes;
      const double totais = l.totais(empresa);
      const double meta = 3.0 * static_cast<double>(mostrados) + totais;
      std::printf("  %-14s company %d: %3zu shown, %7.0f read = %7.1f per shown (aim: at most %.0f = 3 x %zu + %.0f for "
                  "the totals) %s; %.0f written (aim: 0) %s\n",
                  l.nome, empresa, mostrados, lidos, mostrados ? lidos / static_cast<double>(mostrados) : 0.0, meta,
                  mostrados, totais, lidos <= meta ? "ok" : "OVER", escritos, escritos == 0 ? "ok" : "OVER");
    }
  std::printf("\n");
}

// The openings' ratios as the verdict, measured so that a shared machine's load does not decide them:
// each list's large opening, its small one and its bare page run in turns (the order rotating each
// round), in batches of a few calls timed together, for up to 60 rounds (at least 15, about two
// seconds a list). A load spike lands on one batch, and on all three kinds alike; the ratios compare
// the fastest batch of each kind, the cost of the work itself, which a real difference moves as
// much as it moves every other batch. The medians' ratios are printed beside them for information.
void ImprimirRazoesAbertura() {
  struct Lista {
    const char* nome;
    Abertura abrir;
    const std::string* nua;
    // A narrower page printed beside, for information, and what it leaves out.
    const std::string* so = nullptr;
    const char* sem = nullptr;
  };
  const Lista listas[] = {
      {"Vendas", &AbrirVendas, nullptr},
      {"Produtos", &AbrirProdutos, &kNuaProdutos, &kNuaProdutosSo, "the rows of the unit, stock and photo"},
      {"Clientes", &AbrirClientes, &kNuaClientes},
      {"ContasReceber", &AbrirContasReceber, &kNuaContasReceber, &kNuaContasReceberSo,
       "the columns the amount due is worked out from"},
      {"Nfce", &AbrirNfce, &kNuaNfce, &kNuaNfceSo, "the kind and the upload error"}};
  constexpr int kLote = 8, kMinRodadas = 15, kMaxRodadas = 60;
  std::printf("Openings against their bare page and the large against the small (fastest of interleaved batches of "
              "%d; medians for information)\n", kLote);
  for (const Lista& l : listas) {
    std::vector<std::function<void()>> passos = {
        [&] {
          size_t m = 0;
          l.abrir(1, m);
        },
        [&] {
          size_t m = 0;
          l.abrir(2, m);
        },
        [&] {
          benchmark::DoNotOptimize(l.nua ? B().Pagina(*l.nua) : B().Linhas(kPaginaVendasNua));
        }};
    if (l.so) passos.push_back([&] { benchmark::DoNotOptimize(B().Pagina(*l.so)); });
    const size_t k = passos.size();
    std::vector<std::vector<double>> tempos(k);
    for (auto& p : passos) p();  // statements prepared, pages cached
    QElapsedTimer total;
    total.start();
    for (size_t r = 0; r < kMaxRodadas && (r < kMinRodadas || total.elapsed() < 2000); ++r)
      for (size_t j = 0; j < k; ++j) {
        const size_t i = (r + j) % k;
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < kLote; ++n) passos[i]();
        tempos[i].push_back(t.nsecsElapsed() / 1e6 / kLote);
      }
    const auto minimo = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double g = minimo(tempos[0]), p = minimo(tempos[1]), n = minimo(tempos[2]);
    const auto veredito = [](double razao) { return razao <= 1.5 ? "ok" : "OVER"; };
    std::printf("  %-14s %.3f ms large, %.3f ms small, %.3f ms bare page (%zu rounds): large / bare = %.2f (aim: at most "
                "1.50) %s, large / small = %.2f (aim: at most 1.50) %s; medians: %.2f, %.2f\n",
                l.nome, g, p, n, tempos[0].size(), g / n, veredito(g / n), g / p, veredito(g / p),
                bench::Mediana(tempos[0]) / bench::Mediana(tempos[2]), bench::Mediana(tempos[0]) / bench::Mediana(tempos[1]));
    if (l.so)
      std::printf("  %-14s against a bare page without %s (%.3f ms): %.2f, for information\n", "", l.sem,
                  minimo(tempos[3]), g / minimo(tempos[3]));
  }
  std::printf("\n");
}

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
  kv::core::FixarFusoHorario();  // as the program does at start
  // The plans of the sales list's page and totals and of the statistics, for the budgets' reader.
  std::vector<std::string> planos;
  auto c = ConsultaVendas("1");
  c.Planos = &planos;
  backoffice::BuscarVendas(*B().ctx, c);
  backoffice::BuscarTotalizadoresVendas(*B().ctx, c);
  backoffice::TConsultaGerencial g = ConsultaMes();
  g.Planos = &planos;
  backoffice::CalcularEstatisticas(*B().ctx, g);
  backoffice::TConsultaContasReceber r;
  r.EmpresaIdpk = "1";
  r.Hoje = kHoje;
  r.Planos = &planos;
  backoffice::AbrirContasReceber(*B().ctx, r);
  backoffice::TConsultaProdutos p;
  p.EmpresaIdpk = "1";
  p.Planos = &planos;
  backoffice::AbrirProdutos(*B().ctx, p);
  nfce::TListagemNfce n(*B().ctx, {"1", "7", false});
  n.Planos = &planos;
  nfce::TFiltroNfce f;
  f.PeriodoPadrao(kHoje);
  n.BuscarPaginaNfce(f, 0, nfce::kPaginaNfce, "");
  n.ListarTotalizadores(f);
  for (const auto& p : planos) std::printf("%s\n", p.c_str());
  ImprimirLidos();
  ImprimirRazoesAbertura();
  return bench::RodarComRazoes(argc, argv,
                               {{"Abrir/Vendas/1", "BM_VendasPaginaNua", 0},
                                {"Abrir/Vendas/1", "Abrir/Vendas/2", 0},
                                {"Abrir/Produtos/1", "Nua/Produtos", 0},
                                {"Abrir/Produtos/1", "Abrir/Produtos/2", 0},
                                {"Abrir/Clientes/1", "Nua/Clientes", 0},
                                {"Abrir/Clientes/1", "Abrir/Clientes/2", 0},
                                {"Abrir/ContasReceber/1", "Nua/ContasReceber", 0},
                                {"Abrir/ContasReceber/1", "Abrir/ContasReceber/2", 0},
                                {"Abrir/Nfce/1", "Nua/Nfce", 0},
                                {"Abrir/Nfce/1", "Abrir/Nfce/2", 0},
                                {"BM_VendasPrimeiraPagina/1", "BM_VendasPaginaNua", 1.5},
                                {"BM_VendasPrimeiraPagina/1", "BM_VendasPaginaSoVendas", 0},
                                {"BM_VendasPrimeiraPagina/1", "BM_VendasPrimeiraPagina/2", 2.0},
                                {"BM_VendasTotais", "BM_VendasAgrupadaNua", 2.0},
                                {"BM_ClientesBusca", "BM_ClientesNua", 1.5},
                                {"BM_ProdutosBusca", "BM_ProdutosNua", 1.5},
                                {"BM_EstatisticasMes", "BM_SomaMesNua", 2.0},
                                {"BM_EstatisticasMesSemResumos", "BM_SomaMesNua", 0}});
}
