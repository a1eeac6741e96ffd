// The back-office lists over a busy shop: in company 1 a year of 100,000 sales (half with their
// NFC-e), 50,050 customers with their principal address in one of 600 cities, 50,000 products with
// their unit, stock and (every other one) principal photo, and 20,000 receivables; in company 2 a
// thousand of each (its NFC-e about 500). Both companies have their users, product categories and
// accounts, and the few rows waiting for upload of a shop that uploads as it goes (their last ten
// sales with their NFC-e, their last five customers). Each case is measured against a bare statement
// of the same run (aims printed at the end):
// - every list's opening as the screen's entry runs it (sales, products, customers, receivables,
//   NFC-e; no search, its default filter and order): the filter panel made with its boxes (sellers,
//   categories, accounts; the customers' city box waits for the panel's first opening), the
//   pending-upload check, and the first page with the totals or counts it shows, all through the
//   program's own functions. Before the table, the rows each opening reads at 1,000 and at the large
//   size, whole and by part, beside the aim (fixed rows: the large at most 1.5 times the small),
//   "OVER" where it misses. Then the time of its page with the totals against the bare indexed page
//   of the same rows (1.5x), and the large company's whole opening against the small one's (1.5x:
//   the time does not grow with the table). These two ratios' verdict is the table printed before
//   the benchmarks' (ImprimirRazoesAbertura: interleaved batches, fastest of each kind), which a
//   shared machine's load does not swing; the benchmarks' own ratios of them are for information.
//   A page is its rows with their values: the bare page of the products, the customers, the
//   receivables and the NFC-e is one plain statement that walks the same index to the same rows,
//   selects the columns of those rows that the list shows (the product's with its unit, stock and
//   photo, the customer's and his person's with his city, the receivable's, the NFC-e's) and reads
//   each value as its plain type, without formatting (Base::Pagina). What the list adds beyond that,
//   the totals, the boxes, the pending check and the forming of its rows, is what the ratio measures;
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
#include "sync/classe_sincronizacao.h"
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
                                    "iif(:i > :ultimas, 1, 0)";
    const auto vendas = [&](int empresa, int de, int ate) {
      q.ExecSQL("execute block as declare i int = " + std::to_string(de) + "; declare ultimas int = " + std::to_string(ate - 10) +
                "; begin while (i <= " + std::to_string(ate) +
                ") do begin "
                "insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
                "sincronizacao, ven_valor_total, ven_cliente_nome, ven_vendedor_idpk) values (:i, :i, " + std::to_string(empresa) +
                ", iif(mod(:i, 30) = 0, 'bonificação', 'venda'), iif(mod(:i, 20) = 0, 'Cancelada', 'Finalizada'), "
                "dateadd(-mod(:i, 365) day to " + kHojeSql + "), dateadd(mod(:i, 600) minute to time '08:00:00'), "
                "iif(:i > " + std::to_string(ate - 10) + ", 1, 0), 10 + mod(:i, 90), 'Cliente ' || mod(:i, 5000), "
                "iif(mod(:i, 7) = 0, null, 1 + mod(:i, 3))); "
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
             "; declare ultimos int = " + std::to_string(ate - 5) + "; begin while (i <= " + std::to_string(ate) +
             ") do begin " + corpo + " i = i + 1; end end";
    };
    // The cities of the customers' addresses.
    q.ExecSQL("execute block as declare i int = 1; begin while (i <= 600) do begin insert into cidade (cid_idpk, "
              "cid_pais_idpk, cid_cidade, cid_uf) values (:i, 1, 'Cidade ' || :i, iif(mod(:i, 2) = 0, 'SP', 'MG')); "
              "i = i + 1; end end");
    const std::string clientes =
        "insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
        "(:i, :e, iif(mod(:i, 10) = 0, 'Maria Silva ', 'João Souza ') || :i, 'Apelido ' || :i, lpad(:i, 11, '0')); "
        "insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual, sincronizacao) values "
        "(:i, :e, :i, :i, iif(:i > :ultimos, 1, 0)); "
        "insert into endereco (end_idpk, end_empresa_idpk, end_pessoa_idpk, end_logradouro, end_numero, end_bairro, "
        "end_cidade_idpk, end_principal) values (:i, :e, :i, 'Rua ' || mod(:i, 300), '10', 'Centro', 1 + mod(:i, 600), 1);";
    q.ExecSQL(faixa(1, 1, 50050, clientes));
    q.ExecSQL(faixa(2, 100001, 101000, clientes));
    const std::string produtos =
        "insert into produto (pro_idpk, pro_empresa_idpk, pro_descricao, pro_codigo_interno, pro_cod_barra, "
        "pro_preco_venda, pro_inativo, pro_tipo, pro_produto_unidade_idpk) values (:i, :e, iif(mod(:i, 25) = 0, "
        "'Suco de laranja ', 'Biscoito ') || :i, :i, '789' || lpad(:i, 10, '0'), 1 + mod(:i, 50), 1, 'S', 1 + mod(:i, 3)); "
        "insert into produto_estoque (pre_idpk, pre_empresa_idpk, pre_produto_idpk, pre_estoque_inicial, pre_estoque_atual, "
        "pre_estoque_reservado, pre_estoque_disponivel) values (:i, :e, :i, 0, mod(:i, 40), 0, mod(:i, 40)); "
        "if (mod(:i, 2) = 0) then insert into produto_foto (prf_idpk, prf_empresa_idpk, prf_produto_idpk, prf_foto_path, "
        "prf_foto_principal) values (:i, :e, :i, 'https://fotos.exemplo/produto/' || :i || '.jpg', 1);";
    q.ExecSQL("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (2, 'KG', 'Quilograma')");
    q.ExecSQL("insert into produto_unidade (pru_idpk, pru_sigla, pru_descricao) values (3, 'CX', 'Caixa')");
    // What the filter panels' boxes list: the company's users, product categories and accounts.
    for (int empresa : {1, 2}) {
      const std::string e = std::to_string(empresa);
      for (int u = 1; u <= 8; ++u) {
        const std::string id = std::to_string(empresa * 100 + u);
        q.ExecSQL("insert into usuario (usu_idpk, usu_nome) values (" + id + ", 'Vendedor " + id + "')");
        q.ExecSQL("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (" + id + ", " + id +
                  ", " + e + ")");
      }
      for (int c = 1; c <= 20; ++c) {
        const std::string id = std::to_string(empresa * 100 + c);
        q.ExecSQL("insert into produto_categoria (prc_idpk, prc_empresa_idpk, prc_descricao, prc_caminho, prc_sequencia) "
                  "values (" + id + ", " + e + ", 'Categoria " + id + "', 'Categoria " + id + "', '" + id + "')");
      }
      for (int c = 1; c <= 3; ++c) {
        const std::string id = std::to_string(empresa * 100 + c);
        q.ExecSQL("insert into financeiro_conta (fco_idpk, fco_empresa_idpk, fco_tipo, fco_descricao) values (" + id + ", " +
                  e + ", 'C', 'Conta " + id + "')");
      }
    }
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

// What every list's opening starts besides its page: the pending-upload check of the open company
// (in the program on a worker and its own connection; here on the reading connection), no sale in
// progress. A failing statement stops the benchmark: it would measure nothing.
void VerificarPendencias(int64_t empresa) {
  const auto falha = [](const std::exception& e, const std::string& tag) {
    std::fprintf(stderr, "pending-upload check %s: %s\n", tag.c_str(), e.what());
    std::abort();
  };
  benchmark::DoNotOptimize(sync::BuscarPendenciasEnvio(B().leitura, empresa, nullptr, falha));
  benchmark::DoNotOptimize(sync::ExistemErrosEnvio(B().leitura, empresa, falha));
}

// The parts of an opening, each measured apart in the rows it reads: the page with its totals, the
// filter panel's boxes (made with the screen) and the pending-upload check.
struct PartesAbertura {
  std::function<size_t(int64_t)> pagina;  // returns the rows shown
  std::function<void(int64_t)> caixas;
};

const PartesAbertura kVendas = {
    [](int64_t empresa) {
      const auto c = ConsultaVendas(empresa == 1 ? "1" : "2");
      const size_t n = backoffice::BuscarVendas(*B().ctx, c).size();
      benchmark::DoNotOptimize(backoffice::BuscarTotalizadoresVendas(*B().ctx, c));
      return n;
    },
    [](int64_t empresa) { benchmark::DoNotOptimize(backoffice::VendedoresEmpresa(*B().ctx, Empresa(empresa))); }};

const PartesAbertura kProdutos = {
    [](int64_t empresa) {
      backoffice::TConsultaProdutos c;
      c.EmpresaIdpk = Empresa(empresa);
      const auto abertura = backoffice::AbrirProdutos(*B().ctx, c);
      benchmark::DoNotOptimize(abertura.Tipos);
      return abertura.Linhas.size();
    },
    [](int64_t empresa) { benchmark::DoNotOptimize(backoffice::CategoriasProdutos(*B().ctx, Empresa(empresa))); }};

// The customers' panel reads its city box when it first opens, not with the screen.
const PartesAbertura kClientes = {
    [](int64_t empresa) {
      backoffice::TConsultaClientes c;
      c.EmpresaIdpk = Empresa(empresa);
      c.UsuarioIdpk = "7";
      return backoffice::BuscarClientes(*B().ctx, c).size();
    },
    [](int64_t) {}};

// The receivables list opens as its screen does the first time in a run: the marks an earlier run
// left are cleared and the five boxes and the marks read (no page), then the first page read apart, as
// the screen's worker reads it.
const PartesAbertura kContasReceber = {
    [](int64_t empresa) {
      backoffice::TConsultaContasReceber c;
      c.EmpresaIdpk = Empresa(empresa);
      c.Hoje = kHoje;
      benchmark::DoNotOptimize(backoffice::AbrirContasReceber(*B().ctx, c, 0, true).Totais);
      return backoffice::ListarContasReceber(*B().ctx, c, 0, 30).size();
    },
    [](int64_t empresa) { benchmark::DoNotOptimize(backoffice::ContasFinanceirasEmpresa(*B().ctx, Empresa(empresa))); }};

const PartesAbertura kNfce = {
    [](int64_t empresa) {
      nfce::TListagemNfce l(*B().ctx, {Empresa(empresa), "7", false});
      nfce::TFiltroNfce f;
      f.PeriodoPadrao(kHoje);
      const auto a = l.AbrirNfce(f, 0, nfce::kPaginaNfce, "", true);
      benchmark::DoNotOptimize(a.Totais);
      return a.Pagina.size();
    },
    [](int64_t empresa) { benchmark::DoNotOptimize(nfce::TListagemNfce(*B().ctx, {Empresa(empresa), "7", false}).Vendedores()); }};

// A list's whole opening, as the screen's entry runs it: the panel with its boxes, the pending check
// and the first page with its totals.
template <const PartesAbertura& P>
void AbrirLista(int64_t empresa, size_t& mostrados) {
  P.caixas(empresa);
  VerificarPendencias(empresa);
  mostrados = P.pagina(empresa);
}
const auto AbrirVendas = &AbrirLista<kVendas>;
const auto AbrirProdutos = &AbrirLista<kProdutos>;
const auto AbrirClientes = &AbrirLista<kClientes>;
const auto AbrirContasReceber = &AbrirLista<kContasReceber>;
const auto AbrirNfce = &AbrirLista<kNfce>;

using Abertura = void (*)(int64_t, size_t&);

void Abrir(benchmark::State& state, Abertura abrir) {
  B();
  size_t mostrados = 0;
  for (auto _ : state) abrir(state.range(0), mostrados);
  if (mostrados != 30) state.SkipWithError("página incompleta");
}
BENCHMARK_CAPTURE(Abrir, Vendas, AbrirVendas)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Produtos, AbrirProdutos)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Clientes, AbrirClientes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, ContasReceber, AbrirContasReceber)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Abrir, Nfce, AbrirNfce)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
// name),
// takes each row's customer and person, and the city of his principal address, as the list shows it.
const std::string kNuaClientes =
    "select first 30 clo.clo_cliente_idpk, cli.sincronizacao, pes.pes_nome_razaosocial, pes.pes_nome_fantasia, "
    "pes.pes_cnpj_cpf, cid.cid_cidade, cid.cid_uf from cliente_ordem clo left join "
    "cliente cli on cli.cli_idpk = clo.clo_cliente_idpk left join pessoa pes on pes.pes_idpk = cli.cli_pessoa_idpk left join "
    "endereco ende on ende.end_pessoa_idpk = cli.cli_pessoa_idpk and ende.end_principal = 1 left join cidade cid on "
    "cid.cid_idpk = ende.end_cidade_idpk where clo.clo_empresa_idpk = 1 order by clo.clo_empresa_idpk, "
    "clo.clo_sincronizacao_ordem, clo.clo_nome, clo.clo_cliente_idpk";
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

// Rows both connections read while `f` runs, once it has run a first time (its statements prepared)
// and without what the count itself reads.
double LidosPor(const std::function<void()>& f) {
  f();
  const auto lidos = [] { return RegistrosLidos(B().leitura) + RegistrosLidos(B().escrita); };
  const double a = lidos();
  const double vazio = lidos() - a;
  const double antes = lidos();
  f();
  return lidos() - antes - vazio;
}

// The rows each opening reads at 1,000 (company 2) and at the large size (company 1), whole and by
// part (page with its totals, the filter panel's boxes, the pending-upload check), beside the aim:
// fixed rows, the large opening reading at most 1.5 times the small one's; and the rows it writes
// (none). Also, for information, the customers' panel at its first opening (the city box).
void ImprimirLidos() {
  struct Lista {
    const char* nome;
    const PartesAbertura* partes;
    Abertura abrir;
  };
  const Lista listas[] = {{"Vendas", &kVendas, AbrirVendas},
                          {"Produtos", &kProdutos, AbrirProdutos},
                          {"Clientes", &kClientes, AbrirClientes},
                          {"ContasReceber", &kContasReceber, AbrirContasReceber},
                          {"Nfce", &kNfce, AbrirNfce}};
  std::printf("\nRows read by each list's opening: the panel's boxes, the pending-upload check and the first page with "
              "its totals (aim: fixed rows, large / 1,000 at most 1.5; nothing written)\n");
  for (const Lista& l : listas) {
    double total[2] = {0, 0};
    size_t mostrados[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const int empresa = k == 0 ? 2 : 1;
      const double escritosAntes = RegistrosEscritos(B().escrita);
      total[k] = LidosPor([&] { l.abrir(empresa, mostrados[k]); });
      const double pagina = LidosPor([&] { benchmark::DoNotOptimize(l.partes->pagina(empresa)); });
      const double caixas = LidosPor([&] { l.partes->caixas(empresa); });
      const double pendencias = LidosPor([&] { VerificarPendencias(empresa); });
      const double escritos = RegistrosEscritos(B().escrita) - escritosAntes;
      std::printf("  %-14s %-6s %3zu shown, %6.0f read (page and totals %.0f, boxes %.0f, pending check %.0f); "
                  "%.0f written (aim: 0) %s\n",
                  l.nome, k == 0 ? "1,000" : "large", mostrados[k], total[k], pagina, caixas, pendencias, escritos,
                  escritos == 0 ? "ok" : "OVER");
    }
    const double razao = total[0] > 0 ? total[1] / total[0] : 0;
    std::printf("  %-14s large / 1,000 = %.2f (aim: at most 1.50) %s\n", l.nome, razao, razao <= 1.5 ? "ok" : "OVER");
  }
  for (int empresa : {2, 1}) {
    std::vector<std::pair<QString, QString>> cidades;
    const double n = LidosPor([&] { cidades = backoffice::CidadesClientes(*B().ctx, Empresa(empresa)); });
    std::printf("  %-14s %-6s the panel's first opening (the city box, %zu cities): %.0f read, for information\n",
                "Clientes", empresa == 2 ? "1,000" : "large", cidades.size(), n);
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
    const PartesAbertura* partes;
    const std::string* nua;
    // A narrower page printed beside, for information, and what it leaves out.
    const std::string* so = nullptr;
    const char* sem = nullptr;
  };
  const Lista listas[] = {
      {"Vendas", AbrirVendas, &kVendas, nullptr},
      {"Produtos", AbrirProdutos, &kProdutos, &kNuaProdutos, &kNuaProdutosSo, "the rows of the unit, stock and photo"},
      {"Clientes", AbrirClientes, &kClientes, &kNuaClientes},
      {"ContasReceber", AbrirContasReceber, &kContasReceber, &kNuaContasReceber, &kNuaContasReceberSo,
       "the columns the amount due is worked out from"},
      {"Nfce", AbrirNfce, &kNfce, &kNuaNfce, &kNuaNfceSo, "the kind and the upload error"}};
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
        },
        [&] { benchmark::DoNotOptimize(l.partes->pagina(1)); }};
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
    const double g = minimo(tempos[0]), p = minimo(tempos[1]), n = minimo(tempos[2]), pg = minimo(tempos[3]);
    const auto veredito = [](double razao) { return razao <= 1.5 ? "ok" : "OVER"; };
    // The page with its totals against the bare page (what the list adds to its rows), and the whole
    // opening (boxes and pending check included) of the large company against the small one's.
    std::printf("  %-14s %.3f ms large opening (page and totals %.3f ms), %.3f ms small, %.3f ms bare page (%zu rounds): "
                "page / bare = %.2f (aim: at most 1.50) %s, large / small = %.2f (aim: at most 1.50) %s; medians: %.2f, "
                "%.2f\n",
                l.nome, g, pg, p, n, tempos[0].size(), pg / n, veredito(pg / n), g / p, veredito(g / p),
                bench::Mediana(tempos[3]) / bench::Mediana(tempos[2]), bench::Mediana(tempos[0]) / bench::Mediana(tempos[1]));
    if (l.so)
      std::printf("  %-14s against a bare page without %s (%.3f ms): %.2f, for information\n", "", l.sem,
                  minimo(tempos[4]), pg / minimo(tempos[4]));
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
