// An issue killed (SIGKILL) after each of its steps, then the program started again and the issue
// retried: the sale ends finished with one NFC-e, authorised, under the first number, the counter
// stepped once, and the authority holds one authorisation for it.
//
// Both the killed issue and the retry run in child processes (this test binary, running only
// EmissaoFilho.Rodar with its part in the environment), each on the sample shop with the fiscal data
// module configured by the company load: the embedded database belongs to one process at a time,
// and the parent never opens it.
#include <signal.h>

#include <nlohmann/json.hpp>

#include "core/arquivos.h"
#include "emissao_fixture.h"
#include "support/db_template.h"
#include "support/processo_filho.h"

namespace kv::nfce::teste {
namespace {

const char* Ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

// The child: "morrer:<step>" loads the sample shop, rings up a sale and issues its NFC-e until it
// dies at the step; "retentar" is the program started again, issuing the sale's NFC-e from the rows
// it finds (none when the generation died before its commit).
TEST(EmissaoFilho, Rodar) {
  const char* modo = Ambiente("KV_NFCE_MODO");
  if (!modo) GTEST_SKIP() << "só como processo filho";
  const std::string m = modo;
  const std::string pasta = Ambiente("KV_NFCE_PASTA");
  const bool morrer = m.rfind("morrer:", 0) == 0;
  NfceTest::AbrirLojaNoFilho(pasta, Ambiente("KV_NFCE_INI"), morrer);
  struct Loja : NfceTest {
    void TestBody() override {}
  } f;  // only its statements and sale builder are used, over this process's database
  auto& dm = kv::core::DM();
  if (morrer) {
    const std::string venda = f.NovaVenda();
    const std::string alvo = m.substr(7);
    EtapaEmissaoNfce() = [alvo](const char* e) {
      if (alvo == e) raise(SIGKILL);
    };
    DmFiscal().AoConcluirEtapa = [alvo](const std::string& e) {
      if (alvo == "geracao:" + e) raise(SIGKILL);
    };
    TEmissaoNfce(venda, "", false).Emitir("1");
    FAIL() << "não morreu em " << alvo;
  }
  ASSERT_EQ(f.Num("select count(*) from venda"), 1);
  const std::string venda = f.Str("select ven_idpk from venda");
  ASSERT_LE(f.Num("select count(*) from nfce"), 1);
  const std::string existente = f.Str("select nof_idpk from nfce");
  // The payment screen (or the sale options) issues the sale's NFC-e, with the rows it has.
  const TResultadoEmissao r = TEmissaoNfce(venda, existente, false).Emitir("1");
  ASSERT_TRUE(r.emitida) << r.erro;
  EXPECT_EQ(f.Num("select count(*) from nfce"), 1);
  const std::string id = r.nfceIdpk;
  EXPECT_EQ(f.Nfce(id, "nof_status"), "3");
  EXPECT_EQ(f.Nfce(id, "nof_numero"), "36");
  EXPECT_EQ(f.Str("select sef_numero_homologacao_nf from sequencia_fiscal where sef_idpk = 1"), "36");
  EXPECT_TRUE(std::filesystem::exists(f.Nfce(id, "nof_xml")));
  EXPECT_EQ(f.Str("select ven_status || ven_nota_gerada from venda where ven_idpk = " + venda), "FinalizadaS");
  kv::core::TMyThread::Aguardar(10000);
  dm.DataModuleDestroy();
}

class EmissaoMorta : public ::testing::Test {
 protected:
  int Filho(const std::string& modo) {
    return kv::test::RodarFilho("EmissaoFilho.Rodar", {{"KV_NFCE_MODO", modo}, {"KV_NFCE_INI", ini}, {"KV_NFCE_PASTA", pasta}});
  }
  int AutorizacoesNaReceita() {
    const auto j = nlohmann::json::parse(sefaz.Controle("GET", "/_control/registros"), nullptr, false);
    return j.is_array() ? static_cast<int>(j.size()) : -1;
  }
  FakeSefazProcesso sefaz;
  std::string pasta, ini;
};

TEST_F(EmissaoMorta, KilledAtEachStepThenRetriedEndsWithOneNfce) {
  // Inside the rows' transaction (nothing kept), after it, and each step of the build and the send.
  for (const char* etapa : {"geracao:itens", "geracao:contador", "linhas", "venda", "xml", "marcada", "enviada",
                            "gravada"}) {
    SCOPED_TRACE(etapa);
    pasta = kv::test::NewTempDir("morta");
    kv::test::CopyTemplateTo(pasta);
    ini = pasta + "/ZAZaZOzAvodozav.ini";
    GravarTexto(ini, sefaz.Controle("GET", "/_control/ini"));
    sefaz.Controle("DELETE", "/_control/registros");
    const int morreu = Filho(std::string("morrer:") + etapa);
    EXPECT_TRUE(WIFSIGNALED(morreu) && WTERMSIG(morreu) == SIGKILL) << "status " << morreu;
    const int retentou = Filho("retentar");
    EXPECT_TRUE(WIFEXITED(retentou) && WEXITSTATUS(retentou) == 0) << "a nova tentativa falhou";
    EXPECT_EQ(AutorizacoesNaReceita(), 1);
  }
}

}  // namespace
}  // namespace kv::nfce::teste
