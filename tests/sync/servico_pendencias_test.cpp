#include <algorithm>
// Pending-upload checks: which families of the open company wait for upload, the status text and
// the error button.
#include <gtest/gtest.h>

#include <iostream>

#include "core/classe_usuario.h"
#include "core/db/query.h"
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

// What the check reads in a shop whose history is all uploaded (the normal state), at 1,000 and at
// 30,000 sales each with its NFC-e: each family an existence test through an index from its waiting
// rows, so the few rows it reads do not grow with the history; the answers stay those of the small
// shop (the sale in progress alone waits), and an NFC-e waiting for an uploaded sale is still found.
TEST_F(Pendencias, TheCheckReadsAFewRowsWhateverTheHistory) {
  auto& verificacao = core::DM().conexaoVerificacao;
  const auto lidos = [&] {
    std::unique_lock lock(verificacao.Lock());
    if (!verificacao.Connected()) verificacao.Connect();
    db::Query q(verificacao);
    q.Open("select r.mon$record_seq_reads + r.mon$record_idx_reads from mon$attachments a join mon$record_stats r "
           "on r.mon$stat_id = a.mon$stat_id where a.mon$attachment_id = current_connection");
    return q.Fields(0).AsFloat();
  };
  // Rows read by one check, once its statements are prepared, without what the count reads.
  const auto lidosPelaVerificacao = [&] {
    Tabelas();
    const double a = lidos();
    const double vazio = lidos() - a;
    const double antes = lidos();
    const auto t = Tabelas();
    return std::make_pair(lidos() - antes - vazio, t);
  };
  Inserir("venda", {{"ven_idpk", -7}, {"ven_empresa_idpk", 1}, {"sincronizacao", 1}});
  {
    std::lock_guard l(mu);
    vendaAberta = "-7";
  }
  // A receipt's NFC-e names no sale: its text is no sale id and must not fail the check.
  Inserir("nfce", {{"nof_idpk", 1}, {"nof_empresa_idpk", 1}, {"sincronizacao", 1}, {"nof_origem_id", "REC-1"}});
  int feitas = 0;
  double lidosEmMil = 0;
  for (int tamanho : {1000, 30000}) {
    SCOPED_TRACE(std::to_string(tamanho) + " sales");
    Exec("execute block as declare i int = " + std::to_string(feitas + 1) + "; begin while (i <= " + std::to_string(tamanho) +
         ") do begin insert into venda (ven_idpk, ven_empresa_idpk, ven_data, sincronizacao, ven_status, ven_tipo) values "
         "(:i, 1, current_date, 0, 'Finalizada', 'venda'); insert into nfce (nof_idpk, nof_empresa_idpk, nof_origem, "
         "nof_origem_id, sincronizacao, nof_status) values (:i + 10, 1, 1, :i, 0, 3); i = i + 1; end end");
    feitas = tamanho;
    if (tamanho > 1000)  // the statistics of a working shop's indexes (they were made empty)
      for (const char* i : {"IDX_VEN_EMP_SINC", "IDX_VENDA_ORDEM", "IDX_VEN_EMP_ORDEM", "IDX_NFCE_ORDEM", "IDX_NFCE_ORIGEM_ID",
                            "IDX_NOF_EMP_SINC_REC", "IDX_NOF_EMP_ORDEM"})
        Exec(std::string("set statistics index ") + i);
    const auto [n, tabelas] = lidosPelaVerificacao();
    EXPECT_TRUE(tabelas.empty());
    // The sale in progress, the receipt's NFC-e and the engine's own few reads.
    EXPECT_LE(n, 20.0);
    // The count's own reads vary by a few, and the engine's counters of other work (the log's
    // writer) can make the small figure come out below zero.
    if (tamanho == 1000) lidosEmMil = std::max(n, 0.0);
    else EXPECT_LE(n, lidosEmMil + 10);
    std::cout << "[ " << tamanho << " sales: the pending-upload check read " << n << " rows ]" << std::endl;
  }
  // The NFC-e of an uploaded sale waits: the sale counts, found from the NFC-e through the sale's key.
  Exec("update nfce set sincronizacao = 1 where nof_idpk = 29010");
  const auto [n, tabelas] = lidosPelaVerificacao();
  EXPECT_EQ(tabelas, std::vector<std::string>{"venda/nfce"});
  EXPECT_LE(n, 20.0);
  // Another company's sale with a waiting NFC-e does not count for this one.
  Exec("update nfce set sincronizacao = 0 where nof_idpk = 29010");
  if (Count("select count(*) from empresa where emp_idpk = 2") == 0) Inserir("empresa", {{"emp_idpk", 2}});
  Exec("update venda set ven_empresa_idpk = 2 where ven_idpk = 29000");
  Exec("update nfce set sincronizacao = 1 where nof_idpk = 29010");
  EXPECT_TRUE(lidosPelaVerificacao().second.empty());
  EXPECT_TRUE(logados.empty());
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
