/*
 * Gives a test suite one freshly loaded shop and brings sales, notes, environment and counters
 * back to a known state before each test. SetUpTestSuite opens and fills the database once, and
 * SetUp and TearDown do the work around a single test. The helpers splice their arguments into SQL
 * text, so callers pass valid SQL fragments. Edits to other tables, such as those made through
 * Produto, stay in place for the rest of the suite.
 */
#include "loja_nfce_fixture.h"

#include "loja_nfce_carga.h"

#include "core/servicos_fixture.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include "core/arquivos.h"
#include "core/avisos.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/db/schema.h"
#include "core/dispositivo_empresa.h"
#include "core/dm.h"
#include "core/resource_thread.h"
#include "sample_shop.h"
#include "support/db_template.h"
#include "support/test_env.h"

namespace kv::nfce::test {

using Json = nlohmann::ordered_json;

std::string LojaNfce::dataFolder;


void LojaNfce::SetUpTestSuite() {
  // A widget test binary has its application already.
  if (!QCoreApplication::instance()) kv::test::TestApp();
  dataFolder = kv::test::OpenFreshDatabase(kv::core::DM());
  CarregarLoja(kv::sandbox::SampleShop());
  AbrirLoja(kv::test::NewTempDir("login"));
}

void LojaNfce::SetUp() {
  toasts.clear();
  tiposToast.clear();
  logs.clear();
  kv::core::DefinirExibidorToast([this](const std::string& texto, const std::string& tipo, const std::string&, int) {
    toasts.push_back(texto);
    tiposToast.push_back(tipo);
  });
  // Comes before the deletes, because a trigger left on one of these tables could make them fail.
  PararDeFalhar();
  // Children go before parents, with instalments before payments and payments before their note or
  // sale, so no row is deleted while another still points at it.
  for (const char* t : {"nfce_forma_pagamento_parcela", "nfce_forma_pagamento", "nfce_item", "nfce",
                        "venda_forma_pagamento_parcela", "venda_forma_pagamento", "item_adicional", "venda_itens",
                        "venda", "erro"})
    Exec(std::string("delete from ") + t);
  Ambiente(1);
  Contadores(1200, 35);
  modulo().AoConcluirEtapa = nullptr;
  kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
}

void LojaNfce::TearDown() {
  // Waits before the toast handler is removed, since that handler captures this fixture object and
  // must not be called once the object is gone.
  kv::core::TMyThread::Aguardar(10000);
  kv::core::DefinirExibidorToast(nullptr);
  modulo().AoConcluirEtapa = nullptr;
  PararDeFalhar();
}

void LojaNfce::Exec(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.ExecSQL(sql);
}

double LojaNfce::Num(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.Open(sql);
  // An empty result reads as 0, so a caller can't tell it from a stored 0.
  return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

std::string LojaNfce::Str(const std::string& sql) {
  kv::db::Query q(kv::core::DM().conexaoEscrita);
  q.Open(sql);
  return q.Eof() ? std::string() : q.Fields(0).AsString();
}

std::string LojaNfce::Estado() {
  std::string s;
  for (const char* t : {"nfce", "nfce_item", "nfce_forma_pagamento", "nfce_forma_pagamento_parcela", "sequencia_fiscal",
                        "venda", "item_adicional"}) {
    kv::db::Query q(kv::core::DM().conexaoEscrita);
    // Sorting by the first column keeps the text stable, so two snapshots can be compared as plain
    // strings.
    q.Open(std::string("select * from ") + t + " order by 1");
    s += std::string("[") + t + "]\n";
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < q.FieldCount(); ++i) s += q.Fields(i).AsString() + "|";
      s += "\n";
    }
  }
  return s;
}

void LojaNfce::Falhar(const std::string& evento, const std::string& tabela) {
  // The exception and the trigger have one fixed name, so a single failure can be active at a
  // time. Call PararDeFalhar before injecting another.
  Exec("create exception kv_falha_teste 'falha injetada'");
  Exec("create trigger kv_falha_teste for " + tabela + " before " + evento +
       " as begin exception kv_falha_teste; end");
}

void LojaNfce::PararDeFalhar() {
  // Firebird stores unquoted names in capitals, hence the upper-case search. The trigger goes
  // first because it depends on the exception, and the checks let this run when nothing was
  // injected.
  if (Num("select count(*) from rdb$triggers where rdb$trigger_name = 'KV_FALHA_TESTE'") > 0)
    Exec("drop trigger kv_falha_teste");
  if (Num("select count(*) from rdb$exceptions where rdb$exception_name = 'KV_FALHA_TESTE'") > 0)
    Exec("drop exception kv_falha_teste");
}

int LojaNfce::Venda(const std::vector<LinhaVenda>& linhas, const std::vector<PagamentoVenda>& pagamentos, double total,
                    const std::string& extra) {
  // GoogleTest builds a new fixture object for each test, so ids start again at 1, which works
  // because SetUp has emptied the sale tables.
  const int venda = proximaVenda_++;
  double produtos = 0, soma = 0;
  for (const auto& l : linhas) {
    // Inactive lines and kit components add nothing to the totals; a kit counts through its own
    // line.
    if (l.situacao != "A" || l.pai != 0) continue;
    // A "%" discount is a share of the line, so 10 on 3 x 9.99 takes off 2.997, while another type
    // is an amount for the whole line.
    const double d = l.descontoTipo == "%" ? l.quantidade * l.unitario * l.desconto / 100 : l.desconto;
    produtos += l.quantidade * l.unitario;
    soma += l.quantidade * l.unitario - d;
  }
  // A negative total asks for the computed one, in which freight, insurance and other expenses of
  // the lines are not included.
  if (total < 0) total = soma;
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_numero, ven_tipo, ven_status, ven_idempotente, "
       "ven_usuario_idpk, ven_usuario, ven_valor_total, ven_produtos_valor, ven_total_frete, ven_total_seguro, "
       "ven_total_despesas_acessorias, ven_data) values (" +
       std::to_string(venda) + ", 1, 'V" + std::to_string(venda) + "', 'venda', 'Finalizada', 'IDEMP" +
       std::to_string(venda) + "', 101, 'Operadora Ana', " + std::to_string(total) + ", " + std::to_string(produtos) +
       ", 0, 0, 0, current_date)");
  if (!extra.empty()) Exec("update venda set " + extra + " where ven_idpk = " + std::to_string(venda));
  int n = 0;
  for (const auto& l : linhas) {
    // The second line of sale 3 gets id 302, and a component names its kit by such an id. More
    // than 100 lines would run into the next sale's ids.
    const int id = venda * 100 + ++n;
    const double d = l.descontoTipo == "%" ? l.quantidade * l.unitario * l.desconto / 100 : l.desconto;
    const std::string produto = l.produto ? std::to_string(l.produto) : "null";
    // Selecting from rdb$database, which has one row, inserts exactly one line. With product 0 the
    // subquery compares with null, finds nothing and the name becomes 'Avulso'.
    Exec("insert into venda_itens (vei_idpk, vei_venda_idpk, vei_produto_idpk, vei_produto_nome, vei_produto_unidade, "
         "vei_produto_codigo_interno, vei_quantidade, vei_valor_unitario, vei_desconto_tipo, vei_desconto_valor, "
         "vei_valor_total, vei_frete, vei_seguro, vei_outras_despesas, vei_produto_tipo, vei_item_pai_idpk, situacao) "
         "select " + std::to_string(id) + ", " + std::to_string(venda) + ", " + produto +
         ", coalesce((select pro_descricao from produto where pro_idpk = " + produto + "), 'Avulso'), 'UN', " +
         (l.produto ? std::to_string(l.produto) : "0") + ", " + std::to_string(l.quantidade) + ", " +
         std::to_string(l.unitario) + ", '" + l.descontoTipo + "', " + std::to_string(l.desconto) + ", " +
         std::to_string(l.quantidade * l.unitario - d) + ", " + std::to_string(l.frete) + ", " + std::to_string(l.seguro) +
         ", " + std::to_string(l.outras) + ", '" + l.tipo + "', " + (l.pai ? std::to_string(l.pai) : "null") + ", '" +
         l.situacao + "' from rdb$database");
  }
  int p = 0;
  for (const auto& pg : pagamentos) {
    const int id = venda * 100 + ++p;
    Exec("insert into venda_forma_pagamento (vfp_idpk, vfp_empresa_idpk, vfp_venda_idpk, vfp_forma_pagamento_idpk, "
         "vfp_forma_pagamento_descricao, vfp_forma_pagamento_valor, vfp_forma_pagamento_valor_recebido, "
         "vfp_forma_pagamento_troco, vfp_forma_pagamento_parcelas, vfp_classificacao, vfp_tipo, situacao) values (" +
         std::to_string(id) + ", 1, " + std::to_string(venda) + ", " + std::to_string(pg.forma) + ", 'Forma " +
         std::to_string(pg.forma) + "', " + std::to_string(pg.valor) + ", " + std::to_string(pg.valor) + ", 0, " +
         std::to_string(pg.parcelas.size()) + ", " + std::to_string(pg.classificacao) + ", 1, '" + pg.situacao + "')");
    int k = 0;
    for (double v : pg.parcelas) {
      ++k;
      // The second instalment of payment 302 gets id 3022, 60 days and 2 January 2027 as its due
      // date. More than ten instalments would run into the next payment's ids.
      Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, vpp_parcela, vpp_dias, "
           "vpp_valor, vpp_vencimento, situacao) values (" +
           std::to_string(id * 10 + k) + ", " + std::to_string(id) + ", " + std::to_string(k) + ", " +
           std::to_string(30 * k) + ", " + std::to_string(v) + ", '2027-01-" + (k < 10 ? "0" : "") + std::to_string(k) +
           "', 'A')");
    }
  }
  return venda;
}

void LojaNfce::Produto(int id, const std::string& sets) {
  Exec("update produto set " + sets + " where pro_idpk = " + std::to_string(id));
}

void LojaNfce::Ambiente(int ambiente) {
  Exec("update empresa set emp_fiscal_ambiente = " + std::to_string(ambiente) + " where emp_idpk = 1");
  // The update alone does not reach the company data already in memory, so the company is loaded
  // again.
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  kv::core::TMyThread::Aguardar(10000);
}

void LojaNfce::Contadores(int producao, int homologacao) {
  Exec("update sequencia_fiscal set sef_numero_nf = " + std::to_string(producao) +
       ", sef_numero_homologacao_nf = " + std::to_string(homologacao) + " where sef_idpk = 1");
  // Reads the sequence again, so that the counters in memory match the row just updated.
  kv::core::Empresa().PreencherSequenciaFiscalEmpresaAberta();
}

}  // namespace kv::nfce::test
