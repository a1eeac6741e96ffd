// Pending-upload checks: which families of the open company wait for upload, the status text and
// the error button.
#include <gtest/gtest.h>

#include "core/classe_usuario.h"
#include "core/dm.h"
#include "sync/classe_sincronizacao.h"
#include "sync/servico_fixture.h"

using Json = nlohmann::ordered_json;

namespace kv::test {
namespace {

class Pendencias : public ServicoTest {
 protected:
  void SetUp() override {
    ServicoTest::SetUp();
    Limpar({"cliente", "pessoa", "caixa", "nfce", "venda", "financeiro_conta_lancamento",
            "financeiro_movimento_lancamento", "financeiro_movimento_cartao", "financeiro_movimento_pix",
            "vale_credito", "devolucao", "sistema_integrado_parametro", "personalizacao"});
    Exec("update empresa set sincronizacao_certificado = 0, sincronizacao_certificado_csc = 0");
  }
  std::vector<std::string> Tabelas() {
    sync::SincronizacaoService().VerificarPendenciasEnvio();
    std::vector<std::string> t;
    for (const auto& p : sync::SincronizacaoService().PendenciasEnvio()) {
      EXPECT_EQ(p.count, 1);
      t.push_back(p.table);
    }
    return t;
  }
};

TEST_F(Pendencias, ListsTheWaitingFamiliesInSendingOrder) {
  EXPECT_TRUE(Tabelas().empty());
  {
    std::lock_guard l(mu);
    EXPECT_EQ(statusPendencias, std::vector<bool>{false});
    EXPECT_EQ(errosEnvio, std::vector<bool>{false});
  }
  Inserir("personalizacao", {{"per_idpk", 1}, {"per_empresa_idpk", 1}, {"sincronizacao", 1}});
  Inserir("devolucao", {{"dev_idpk", "D1"}, {"dev_empresa_idpk", 1}, {"sincronizacao", 1}});
  Inserir("cliente", {{"cli_idpk", -1}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  Inserir("caixa", {{"cai_idpk", "C1"}, {"cai_empresa_idpk", 1}, {"sincronizacao", 1}});
  Exec("update empresa set sincronizacao_certificado_csc = 1 where emp_idpk = 1");
  // another company's rows do not count
  Inserir("empresa", {{"emp_idpk", 2}});
  Inserir("vale_credito", {{"vac_idpk", "V2"}, {"vac_empresa_idpk", 2}, {"sincronizacao", 1}});
  // a card charge recorded on the device counts without the flag; a server one does not
  Inserir("financeiro_movimento_cartao", {{"fmc_idpk", -3}, {"fmc_empresa_idpk", 1}, {"fmc_origem", 5}});
  Inserir("financeiro_movimento_pix", {{"fmp_idpk", 4}, {"fmp_empresa_idpk", 1}, {"fmp_origem", 5}});
  // an NFC-e counts alone only when it was issued for a receivable payment
  Inserir("nfce", {{"nof_idpk", 9}, {"nof_empresa_idpk", 1}, {"sincronizacao", 1}, {"recebimento", "S"}});
  EXPECT_EQ(Tabelas(), (std::vector<std::string>{"empresa", "cliente", "caixa", "financeiro_movimento_cartao", "nfce",
                                                 "devolucao", "personalizacao"}));
  std::lock_guard l(mu);
  EXPECT_TRUE(statusPendencias.back());
}

TEST_F(Pendencias, TheSaleInProgressIsLeftOutAndAPendingNfceCountsForItsSale) {
  Inserir("venda", {{"ven_idpk", -5}, {"ven_empresa_idpk", 1}, {"sincronizacao", 1}});
  {
    std::lock_guard l(mu);
    vendaAberta = "-5";
  }
  EXPECT_TRUE(Tabelas().empty());
  {
    std::lock_guard l(mu);
    vendaAberta.clear();
  }
  EXPECT_EQ(Tabelas(), std::vector<std::string>{"venda/nfce"});
  Exec("update venda set sincronizacao = 0");
  Inserir("nfce", {{"nof_idpk", 10}, {"nof_empresa_idpk", 1}, {"sincronizacao", 1}, {"nof_origem_id", "-5"}});
  EXPECT_EQ(Tabelas(), std::vector<std::string>{"venda/nfce"});
}

TEST_F(Pendencias, RowsWithAServerMessageShowTheErrorButton) {
  // A customisation refused by the server is not pending, yet shows the error button.
  Inserir("personalizacao", {{"per_idpk", 1}, {"per_empresa_idpk", 1}, {"sincronizacao", 1}, {"erro_sincronizacao", "Recusada"}});
  EXPECT_TRUE(Tabelas().empty());
  {
    std::lock_guard l(mu);
    EXPECT_FALSE(statusPendencias.back());
    EXPECT_TRUE(errosEnvio.back());
  }
  Exec("delete from personalizacao");
  // An empty message counts as one; the row is also pending.
  Inserir("cliente", {{"cli_idpk", -1}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}, {"erro_sincronizacao", ""}});
  EXPECT_EQ(Tabelas(), std::vector<std::string>{"cliente"});
  std::lock_guard l(mu);
  EXPECT_TRUE(errosEnvio.back());
}

TEST_F(Pendencias, WithoutAnOpenCompanyNothingChanges) {
  Inserir("cliente", {{"cli_idpk", -1}, {"cli_empresa_idpk", 1}, {"sincronizacao", 1}});
  EXPECT_EQ(Tabelas(), std::vector<std::string>{"cliente"});
  Exec("update usuario_logado set empresa_aberta_idpk = null");
  core::Usuario().PreencherDadosUsuarioAberto();
  std::size_t avisos;
  {
    std::lock_guard l(mu);
    avisos = statusPendencias.size();
  }
  EXPECT_EQ(Tabelas(), std::vector<std::string>{"cliente"});  // the list of the last check stays
  std::lock_guard l(mu);
  EXPECT_EQ(statusPendencias.size(), avisos);
}

TEST_F(Pendencias, TheExceptionLogIsUploadedWhenRowsWait) {
  core::DM().RegistrarExcecao("falha de teste", "Teste", "teste");
  // the log is written on a worker
  for (int i = 0; i < 200 && Count("select count(*) from erro where sincronizacao = 1") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(Count("select count(*) from erro where sincronizacao = 1"), 0);
  sync::SincronizacaoService().VerificarPendenciasEnvioErros();
  EXPECT_EQ(Count("select count(*) from erro"), 0);
  EXPECT_FALSE(sandbox->Errors().empty());
}

}  // namespace
}  // namespace kv::test
