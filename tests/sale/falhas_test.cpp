// A failure inside the engine in the middle of every multi-statement write of the sale domain leaves
// the database exactly as it was, and the failure is logged (or raised where the operation raises).
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

// Runs multi-statement sale and register writes with a database failure armed part-way, and checks
// that nothing of them remains. Each table row supplies three steps, which the single
// parameterised test runs in order: prepare the state, arm the failure, perform the write. Around
// them it compares a dump of the database and the sale's in-memory total, and requires a logged
// error. A row adds its own expectations inside its write step.
class FalhaTest;

struct CasoFalha {
  const char* nome;
  std::function<void(FalhaTest&)> preparar;  // the state before the write
  std::function<void(FalhaTest&)> falhar;    // arms the failure
  std::function<void(FalhaTest&)> agir;      // the write
};

// Everything here is public, including the two re-exported base helpers, because the table's
// lambdas are not members and reach the fixture only through a reference.
class FalhaTest : public SaleDbTest, public ::testing::WithParamInterface<CasoFalha> {
 public:
  void SetUp() override {
    SaleDbTest::SetUp();
    caixa = std::make_unique<TCaixa>(*ctx);
    venda = std::make_unique<TVenda>(*ctx, caixa.get());
  }
  // The sale holds a raw pointer to the register and both were built on the context, so the sale
  // goes first, then the register, then the base fixture.
  void TearDown() override {
    venda.reset();
    caixa.reset();
    SaleDbTest::TearDown();
  }
  // A sale with three lines of 5,00, paid 10,00 cash and 5,00 by card.
  void VendaComPagamentos() {
    Produto(1, 5.00);
    venda->IniciarNovaVenda();
    for (int i = 0; i < 3; ++i) venda->InsereProdutoVenda(1, 0, "1", "");
    Pagamento(1, venda->VendaIdpk, 1, 10.00, "Dinheiro");
    Pagamento(2, venda->VendaIdpk, 3, 5.00, "Cartão");
    Exec("insert into venda_forma_pagamento_parcela (vpp_idpk, vpp_venda_forma_pagamento_idpk, situacao) "
         "values (1, 2, 'A')");
  }
  using SaleDbTest::Exec;
  using SaleDbTest::Falhar;
  std::unique_ptr<TCaixa> caixa;
  std::unique_ptr<TVenda> venda;
};

TEST_P(FalhaTest, LeavesTheDatabaseAsBefore) {
  const CasoFalha& c = GetParam();
  c.preparar(*this);
  // The dump is taken after the preparation, so only the write itself can make a difference.
  const std::string antes = DumpAll();
  const double totalAntes = venda->ValorTotalVenda;
  // Errors logged during preparation are dropped; otherwise they could satisfy the check that this
  // failure was logged.
  notificador.erros.clear();
  c.falhar(*this);
  c.agir(*this);
  EXPECT_EQ(DumpAll(), antes);
  EXPECT_FALSE(notificador.erros.empty()) << "the failure was not logged";
  // A rollback restores only the tables; the object's total must not run ahead of them either.
  EXPECT_DOUBLE_EQ(venda->ValorTotalVenda, totalAntes);
}

// The first field becomes the test's name suffix, so it must be unique and use only letters,
// digits or underscores.
const CasoFalha kCasos[] = {
    {"InicioDaVenda",
     [](FalhaTest& t) {
       t.Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id) values (9, 1, 1, '-1')");
     },
     [](FalhaTest& t) { t.Falhar("insert", "venda", "1 = 1"); },
     [](FalhaTest& t) {
       t.venda->IniciarNovaVenda();
       // An id left here would point at a sale that has no row.
       EXPECT_TRUE(t.venda->VendaIdpk.isEmpty());
     }},
    {"InsercaoDeKit",
     [](FalhaTest& t) {
       // Kit 50 has components 51, 52 and 53. Failing on 53 means that lines already written for
       // the kit or the other components must disappear too.
       t.Produto(50, 10.00, "pro_tipo = 'K'");
       for (int p : {51, 52, 53}) {
         t.Produto(p, 4.00);
         t.Composicao(50, p, p - 50, 1, 33.33);
       }
       t.venda->IniciarNovaVenda();
     },
     [](FalhaTest& t) { t.Falhar("insert", "venda_itens", "new.vei_produto_idpk = 53"); },
     [](FalhaTest& t) {
       EXPECT_EQ(t.venda->InserirProduto(1, 0, "50", "").Recusa, TRecusaInsercao::FalhaGravacao);
     }},
    {"TotalDaInsercao",
     [](FalhaTest& t) {
       // The failure sits on the sale's row, not on its lines, so a line already inserted must be
       // undone when the sale's update fails.
       t.Produto(1, 5.00);
       t.venda->IniciarNovaVenda();
     },
     [](FalhaTest& t) { t.Falhar("update", "venda", "1 = 1"); },
     [](FalhaTest& t) { EXPECT_TRUE(t.venda->InsereProdutoVenda(1, 0, "1", "").isEmpty()); }},
    {"FinalizacaoComCaixa",
     [](FalhaTest& t) {
       // The register must be controlled and open before the sale, or finishing may never reach
       // the posting that fails.
       t.parametroControlarCaixa = "S";
       t.caixa->AbrirNovoCaixa(t.relogio.Agora());
       t.VendaComPagamentos();
     },
     [](FalhaTest& t) { t.Falhar("insert", "financeiro_conta_lancamento", "new.fcl_tipo = 4"); },
     [](FalhaTest& t) { EXPECT_FALSE(t.venda->FinalizarVenda()); }},
    {"CancelamentoDaVenda", [](FalhaTest& t) { t.VendaComPagamentos(); },
     [](FalhaTest& t) { t.Falhar("delete", "venda", "1 = 1"); },
     [](FalhaTest& t) { EXPECT_FALSE(t.venda->CancelarVendaEmAndamento()); }},
    {"TabelaDePreco",
     [](FalhaTest& t) {
       t.Tabela(3, 1, 10);
       t.VendaComPagamentos();
     },
     [](FalhaTest& t) { t.Falhar("update", "venda_itens", "new.vei_idpk = -3"); },
     [](FalhaTest& t) {
       // The failure hits line -3 of three, so lines already repriced must get their old prices
       // back, and the sale must not keep table 3.
       t.venda->PreencherTabelaPrecoVenda("3", false, false);
       EXPECT_TRUE(t.venda->TabelaPrecoIdpk.isEmpty());
     }},
    {"RateioDoFrete",
     [](FalhaTest& t) {
       t.VendaComPagamentos();
       // The freight is set in memory before the dump; only its distribution over the lines is
       // under test.
       t.venda->ValorTotalFrete = 10.00;
     },
     [](FalhaTest& t) { t.Falhar("update", "venda_itens", "new.vei_idpk = -3"); },
     [](FalhaTest& t) { t.venda->AtualizaProdutosFreteSeguroOutrasDespesas(); }},
    {"CobrancaNaoIntegrada", [](FalhaTest& t) { t.VendaComPagamentos(); },
     [](FalhaTest& t) { t.Falhar("update", "venda_forma_pagamento", "1 = 1"); },
     [](FalhaTest& t) {
       // The exception is absorbed here so that the shared checks still run, including the one for
       // a logged error.
       EXPECT_ANY_THROW(t.venda->InserirCobrancaNaoIntegrada("cartao", "103", "2", "55", 3, 5.00));
     }},
    {"ExclusaoDePagamentos", [](FalhaTest& t) { t.VendaComPagamentos(); },
     [](FalhaTest& t) { t.Falhar("delete", "venda_forma_pagamento", "old.vfp_idpk = 2"); },
     [](FalhaTest& t) { t.venda->ExcluirFormasPagamentoVenda(); }},
    {"ReaberturaDeCaixa",
     [](FalhaTest& t) {
       t.caixa->AbrirNovoCaixa(t.relogio.Agora());
       t.caixa->FecharCaixa(10);
     },
     [](FalhaTest& t) { t.Falhar("insert", "financeiro_conta_lancamento", "1 = 1"); },
     [](FalhaTest& t) {
       t.caixa->ReabrirCaixa(t.Str("select cai_idpk from caixa"));
       // The register object must agree with the restored row, which is still closed.
       EXPECT_EQ(t.caixa->Status, TStatusCaixa::scFechado);
     }},
    {"EstornoDaVendaNoCaixa",
     [](FalhaTest& t) {
       t.caixa->AbrirNovoCaixa(t.relogio.Agora());
       t.VendaComPagamentos();
     },
     [](FalhaTest& t) { t.Falhar("insert", "financeiro_conta_lancamento", "new.fcl_tipo = 6"); },
     [](FalhaTest& t) { t.caixa->LancarFinanceiroVenda(t.venda->VendaIdpk, true); }},
    {"LimpezaDeVendasVazias",
     [](FalhaTest& t) {
       // Two empty sales, with the failure on -2: sale -1 must survive as well, so the cleanup is
       // all or nothing.
       for (int id : {-1, -2})
         t.Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_status, ven_valor_total, sincronizacao) "
                "values (" + std::to_string(id) + ", 1, current_date, 'Pendente', 0, 1)");
     },
     [](FalhaTest& t) { t.Falhar("delete", "venda", "old.ven_idpk = -2"); },
     [](FalhaTest& t) { TVenda::ExcluirVendasVazias(*t.ctx, ""); }},
    {"InicioDeVendaParcial",
     [](FalhaTest& t) {
       // Sale 40 is the source of the partial sale and must come through the failed start
       // unchanged.
       t.Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_cliente_nome) values (40, 1, current_date, "
              "'Bia')");
       t.Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, nof_origem_id) values (9, 1, 1, '-1')");
     },
     [](FalhaTest& t) { t.Falhar("insert", "venda", "1 = 1"); },
     [](FalhaTest& t) {
       t.venda->IniciarNovaVendaParcial("40");
       EXPECT_TRUE(t.venda->VendaIdpk.isEmpty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Escritas, FalhaTest, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoFalha>& i) { return std::string(i.param.nome); });

}  // namespace
}  // namespace kv::sale::test
