// The full receive of every company of the user: per-company config rows and marks (server clock
// minus 300 s), the tables shared by all companies once per run, the receipt header.
#include <gtest/gtest.h>

#include "core/dm.h"
#include "core/formato_br.h"
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"
#include "sync/sincronizacao_global.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class ReceberTudo : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    // Company 1 has a stored mark; company 2 (no city) was never received on this device.
    DefinirMarca(1, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    Inserir("empresa", {{"emp_idpk", 2}, {"emp_nome_razaosocial", "Filial"}});
    Inserir("usuario_empresa", {{"use_idpk", 301}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 2}});
    // The branch exists on the server too (the sample shop's second store, here without a city), linked
    // to the operator.
    sandbox->PutRows("empresa", Json::array({{{"emp_idpk", 2}, {"emp_sistema_idpk", 1}, {"emp_nome_razaosocial", "Filial"},
                                              {"emp_tipo_pessoa", "J"}}}));
    sandbox->PutRows("usuario_empresa", Json::array({{{"use_idpk", 301}, {"use_usuario_idpk", 101}, {"use_empresa_idpk", 2},
                                                      {"use_usuario_tipo_idpk", 2}, {"use_status", "A"}}}));
    Limpar({"financeiro_conta", "financeiro_banco_pos"});
  }
  bool Receber(bool tudo) {
    const QDateTime d = QDateTime::currentDateTime().addMonths(-1);
    return sync::SincronizacaoService().ReceberTudo(d, d, d, d, tudo);
  }
  int Vezes(const std::string& passo) {
    auto p = Passos();
    return int(std::count(p.begin(), p.end(), passo));
  }
};

TEST_F(ReceberTudo, EveryCompanyGetsItsConfigRowAndTheMarkMinus300Seconds) {
  // Exactly one cash account becomes the default; two machines leave the default alone.
  Inserir("financeiro_conta", {{"fco_idpk", 31}, {"fco_tipo", "C"}, {"fco_empresa_idpk", 1}});
  Inserir("financeiro_banco_pos", {{"fbp_idpk", 41}, {"fbp_status", 2}, {"fbp_empresa_idpk", 1}});
  Inserir("financeiro_banco_pos", {{"fbp_idpk", 42}, {"fbp_status", 2}, {"fbp_empresa_idpk", 1}});
  // A payment entry the server holds on its own, outside any receivable of the page.
  Limpar({"financeiro_movimento_lancamento"});
  sandbox->PutRows("financeiro_movimento_lancamento",
                   Json::array({{{"fml_idpk", 9001}, {"fml_empresa_idpk", 1}, {"fml_financeiro_movimento_idpk", 77},
                                 {"fml_valor", 12.5}, {"fml_tipo", "Recebimento"}, {"sincronizacao", 0}}}));
  const QDateTime antes = RelogioServidor();
  ASSERT_TRUE(Receber(false)) << ::testing::PrintToString(sync::SincronizacaoService().PassosIncompletos());
  const QDateTime depois = RelogioServidor();
  for (int e : {1, 2}) {
    EXPECT_GE(Marca(e), antes.addSecs(-300)) << e;
    EXPECT_LE(Marca(e), depois.addSecs(-300)) << e;
  }
  EXPECT_EQ(Marca(1), Marca(2));
  EXPECT_EQ(Count("select codigo from config where empresa_idpk = 2"), 2);
  EXPECT_EQ(Count("select conta_caixa_padrao_idpk from config where empresa_idpk = 1"), 31);
  EXPECT_EQ(Count("select count(*) from config where empresa_idpk = 1 and banco_pos_padrao_idpk is null"), 1);
  // The shared tables ran once, for the company without a mark; IBPT only for the one with a city.
  EXPECT_EQ(Vezes("ReceberCidades"), 1);
  EXPECT_EQ(Vezes("ReceberIbpt"), 1);
  EXPECT_EQ(Vezes("ReceberPermissoes"), 0);
  EXPECT_EQ(Vezes("ReceberExclusoes"), 0);
  EXPECT_EQ(Vezes("ReceberFinanceiroMovimentoLancamento"), 2);
  EXPECT_EQ(Count("select count(*) from financeiro_movimento_lancamento where fml_idpk = 9001 and fml_valor = 12.5"), 1);
  // Receipt headers made from the company and its city.
  EXPECT_EQ(Count("select count(*) from empresa_impressao"), 2);
  EXPECT_EQ(Count("select count(*) from empresa_impressao join empresa on emp_idpk = empresa_idpk where "
                  "empresa_idpk = 1 and emi_uf = 'SP' and emi_nome_razaosocial = emp_nome_razaosocial"),
            1);
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);

  // Receiving everything again runs the shared tables for every company and adds no header.
  {
    std::lock_guard l(mu);
    passos.clear();
  }
  ASSERT_TRUE(Receber(true)) << ::testing::PrintToString(sync::SincronizacaoService().PassosIncompletos());
  EXPECT_EQ(Vezes("ReceberCidades"), 2);
  EXPECT_EQ(Count("select count(*) from empresa_impressao"), 2);
}

TEST_F(ReceberTudo, AFailingCompanyKeepsItsOldMarkWhileCompaniesDoneKeepTheirNewOne) {
  const QDateTime velha = Marca(1);
  // The second company's products fail with an exception that leaves the run.
  sync::SincronizacaoService().OnPasso = [this](const std::string& p) {
    if (p == "ReceberProdutos" && sync::Sincronizacao().EmpresaIdpk() == "2") throw std::runtime_error("falha");
  };
  EXPECT_THROW(Receber(false), std::runtime_error);
  EXPECT_GT(Marca(1), velha);
  EXPECT_FALSE(Marca(2).isValid());
  EXPECT_EQ(core::DM().StatusSincronizacao, core::stsParado);
}

// A page the server answers with something that is not JSON ends that step quietly: the run goes on,
// but the company keeps its old mark, so the next run asks for the same rows again.
TEST_F(ReceberTudo, AStepCutShortKeepsItsCompanysOldMarkUntilARunCompletes) {
  const QDateTime velha = Marca(1);
  sandbox->AddFault({{"path", "/api/v1/Produto/Produto"}, {"kind", "nonjson"}, {"times", 1}});
  EXPECT_FALSE(Receber(false));
  const bool primeiraFalhou = Marca(1) == velha;
  EXPECT_EQ(primeiraFalhou, Marca(2).isValid()) << "exactly one company keeps its old mark";
  ASSERT_TRUE(Receber(false)) << ::testing::PrintToString(sync::SincronizacaoService().PassosIncompletos());
  EXPECT_GT(Marca(1), velha);
  EXPECT_TRUE(Marca(2).isValid());
}

TEST_F(ReceberTudo, ARefusedLoginReceivesNothing) {
  Assinar("senha-errada");
  const QDateTime velha = Marca(1);
  EXPECT_FALSE(Receber(false));
  EXPECT_EQ(Marca(1), velha);
  EXPECT_EQ(Count("select count(*) from config where empresa_idpk = 2"), 0);
  std::lock_guard l(mu);
  EXPECT_EQ(rotas, std::vector<std::string>{"ROUTE/AUTENTICAR"});
}

}  // namespace
}  // namespace kv::test
