// Finishing an NFC-e sale killed (SIGKILL) at each commit boundary after the authority authorised it:
// before the authorisation was stored, after it was, inside the finishing's transaction, and after it.
// The program started again asks the authority about a note whose answer it never stored, then
// completes the sale before the counter opens (dated when its note was issued, its cash line, its
// stock) and says so, once: a second start changes nothing, and the authority holds one authorisation.
//
// Both runs are child processes of this test binary (FinalizacaoNfceFilho.Rodar), each on the sample
// shop through the program's data module, as in EmissaoMorta.
#include <signal.h>

#include <nlohmann/json.hpp>

#include "core/arquivos.h"
#include "emissao_fixture.h"
#include "fiscal/nfce/consulta_inicio.h"
#include "sale/classe_caixa.h"
#include "sale/classe_venda.h"
#include "sale/contexto_programa.h"
#include "sale/pendencias_inicio.h"
#include "support/db_template.h"
#include "support/processo_filho.h"

namespace kv::nfce::teste {
namespace {

const char* Variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

// The shop controls its register: the finishing posts the sale's cash line.
void ControlarCaixa() {
  kv::sale::AtualizarSessaoPrograma();
  kv::sale::ContextoPrograma().Parametro = [](const QString& k) {
    return k == QLatin1String("controlar_caixa") ? QStringLiteral("S") : QString();
  };
}

// "morrer:<step>": rings up a sale in an open register, issues its NFC-e and finishes it as the
// finished-sale screen does, dying at the step; "reiniciar": the program started again (twice).
TEST(FinalizacaoNfceFilho, Rodar) {
  const char* modo = Variavel("KV_FIN_MODO");
  if (!modo) GTEST_SKIP() << "só como processo filho";
  const std::string m = modo;
  const std::string pasta = Variavel("KV_FIN_PASTA");
  const bool morrer = m.rfind("morrer:", 0) == 0;
  NfceTest::AbrirLojaNoFilho(pasta, Variavel("KV_FIN_INI"), morrer);
  struct Loja : NfceTest {
    void TestBody() override {}
  } f;
  auto& dm = kv::core::DM();
  ControlarCaixa();
  auto& ctx = kv::sale::ContextoPrograma();
  auto& caixa = kv::sale::CaixaDoPrograma();
  if (morrer) {
    // Stock kept for both products, from zero.
    NfceTest::Exec("update produto set pro_controlar_estoque = 1 where pro_idpk in (1126, 1127)");
    NfceTest::Exec("delete from produto_estoque where pre_produto_idpk in (1126, 1127)");
    // The server's stock rows, at zero: finishing lowers them, it makes none of its own.
    for (const char* id : {"1126", "1127"})
      NfceTest::Exec(std::string("insert into produto_estoque (pre_idpk, pre_produto_idpk, pre_empresa_idpk, "
                                 "pre_estoque_inicial, pre_estoque_atual, pre_estoque_reservado, pre_estoque_disponivel) "
                                 "select 8000 + pro_idpk, pro_idpk, pro_empresa_idpk, 0, 0, 0, 0 from produto where pro_idpk = ") + id);
    ASSERT_TRUE(caixa.AbrirNovoCaixa(QDateTime::currentDateTime()));
    const std::string venda = f.NovaVenda();
    const std::string alvo = m.substr(7);
    EtapaEmissaoNfce() = [alvo](const char* e) {
      if (alvo == std::string("autorizada") && std::string(e) == "gravada") raise(SIGKILL);
      if (alvo == std::string("enviada") && std::string(e) == "enviada") raise(SIGKILL);
    };
    const TResultadoEmissao r = TEmissaoNfce(venda, "", false).Emitir("1");
    ASSERT_TRUE(r.emitida) << r.erro;
    kv::sale::TVenda v(ctx, &caixa);
    v.VendaIdpk = QString::fromStdString(venda);
    v.EtapaFinalizacao = [alvo](const char* e) {
      if (alvo == std::string("finalizacao:") + e) raise(SIGKILL);
    };
    v.FinalizarVenda();
    FAIL() << "não morreu em " << alvo;
  }
  ASSERT_EQ(f.Num("select count(*) from venda"), 1);
  const std::string venda = f.Str("select ven_idpk from venda");
  const bool incompleta = f.Str("select ven_data_venda from venda").empty();
  const std::string esperado = Variavel("KV_FIN_INCOMPLETA");
  EXPECT_EQ(incompleta, esperado == "1");
  // The note was issued on an earlier day than this start: the sale keeps that day.
  if (incompleta) NfceTest::Exec("update nfce set nof_data_emissao = '2026-03-19', nof_hora_emissao = '09:30:00'");
  // The start as the program runs it: the notes sent without a stored answer are asked for on the
  // company load's worker, then the half-done work is completed.
  kv::nfce::ConsultarNfcesSemRespostaDoInicio("1");
  const kv::sale::TPendenciasInicio primeira = kv::sale::ConcluirPendenciasInicio(ctx, caixa);
  EXPECT_EQ(primeira.Concluidas.size(), incompleta ? 1u : 0u) << kv::sale::TextoPendenciasInicio(primeira).toStdString();
  EXPECT_TRUE(primeira.Pendentes.empty());
  if (incompleta)
    EXPECT_TRUE(kv::sale::TextoPendenciasInicio(primeira).startsWith(
        QStringLiteral("Vendas com NFC-e autorizada concluídas ao iniciar (lançamentos de caixa e estoque): ")))
        << kv::sale::TextoPendenciasInicio(primeira).toStdString();
  // Whole now: dated, one cash line for its one cash payment, its stock taken once.
  EXPECT_FALSE(f.Str("select ven_data_venda from venda").empty());
  if (incompleta) EXPECT_EQ(f.Str("select ven_data_venda from venda"), "19/03/2026 09:30:00");
  EXPECT_EQ(f.Str("select ven_status || ven_nota_gerada from venda"), "FinalizadaS");
  EXPECT_EQ(f.Num("select count(*) from financeiro_conta_lancamento where fcl_tipo = 4"), 1);
  EXPECT_DOUBLE_EQ(f.Num("select sum(fcl_valor) from financeiro_conta_lancamento where fcl_tipo = 4"), 19);
  // Its cash line counts in the register on the day it was sold.
  if (incompleta) EXPECT_EQ(f.Str("select fcl_data from financeiro_conta_lancamento where fcl_tipo = 4"), "19/03/2026");
  EXPECT_DOUBLE_EQ(f.Num("select sum(pre_estoque_disponivel) from produto_estoque where pre_produto_idpk in (1126, 1127)"), -3);
  EXPECT_EQ(f.Num("select count(*) from nfce where nof_status = 3"), 1);
  // A second start finds nothing to do and changes nothing.
  const std::string antes = f.Str("select list(fcl_idpk || ':' || fcl_valor) from financeiro_conta_lancamento") +
                            f.Str("select list(pre_estoque_disponivel) from produto_estoque") +
                            f.Str("select ven_data_venda from venda");
  EXPECT_TRUE(kv::sale::ConcluirPendenciasInicio(ctx, caixa).Vazia());
  EXPECT_EQ(f.Str("select list(fcl_idpk || ':' || fcl_valor) from financeiro_conta_lancamento") +
                f.Str("select list(pre_estoque_disponivel) from produto_estoque") + f.Str("select ven_data_venda from venda"),
            antes);
  kv::core::TMyThread::Aguardar(10000);
  dm.DataModuleDestroy();
}

class FinalizacaoNfceMorta : public ::testing::Test {
 protected:
  int Filho(const std::string& modo, bool incompleta = false) {
    return kv::test::RodarFilho("FinalizacaoNfceFilho.Rodar", {{"KV_FIN_MODO", modo},
                                                                {"KV_FIN_INI", ini},
                                                                {"KV_FIN_PASTA", pasta},
                                                                {"KV_FIN_INCOMPLETA", incompleta ? "1" : "0"}});
  }
  FakeSefazProcesso sefaz;
  std::string pasta, ini;
};

TEST_F(FinalizacaoNfceMorta, KilledAfterTheAuthorisationTheStartCompletesTheSaleOnce) {
  struct Caso {
    const char* etapa;
    bool incompleta;  // what the start finds
  };
  for (const Caso c : {Caso{"enviada", true}, Caso{"autorizada", true}, Caso{"finalizacao:caixa", true},
                       Caso{"finalizacao:gravada", false}}) {
    SCOPED_TRACE(c.etapa);
    pasta = kv::test::NewTempDir("finalizacao-morta");
    kv::test::CopyTemplateTo(pasta);
    ini = pasta + "/ZAZaZOzAvodozav.ini";
    GravarTexto(ini, sefaz.Controle("GET", "/_control/ini"));
    sefaz.Controle("DELETE", "/_control/registros");
    const int morreu = Filho(std::string("morrer:") + c.etapa);
    EXPECT_TRUE(WIFSIGNALED(morreu) && WTERMSIG(morreu) == SIGKILL) << "status " << morreu;
    const int reiniciou = Filho("reiniciar", c.incompleta);
    EXPECT_TRUE(WIFEXITED(reiniciou) && WEXITSTATUS(reiniciou) == 0) << "o reinício falhou";
    const auto j = nlohmann::json::parse(sefaz.Controle("GET", "/_control/registros"), nullptr, false);
    EXPECT_EQ(j.is_array() ? static_cast<int>(j.size()) : -1, 1);
  }
}

}  // namespace
}  // namespace kv::nfce::teste
