// An issue killed (SIGKILL) after each of its steps, then the program started again and the issue
// retried: the sale ends finished with one NFC-e, authorised, under its first number, and the
// authority holds one authorisation for it.
//
// Both the killed issue and the retry run in child processes (this test binary, running only
// EmissaoFilho.Rodar with its part in the environment): the embedded database belongs to one process
// at a time, and the parent never opens it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "emissao_fixture.h"

namespace kv::nfce::teste {
namespace {

const char* Ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v ? v : nullptr;
}

// The child: "morrer:<step>" prepares the sale and issues its NFC-e until it dies at the step;
// "retentar" is the program started again, issuing the sale's NFC-e from the rows it finds.
TEST(EmissaoFilho, Rodar) {
  const char* modo = Ambiente("KV_NFCE_MODO");
  if (!modo) GTEST_SKIP() << "só como processo filho";
  setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
  const std::string pasta = Ambiente("KV_NFCE_PASTA");
  setenv("KORVESSA_HOME", pasta.c_str(), 1);
  auto& dm = kv::core::DM();
  dm.SetDataFolder(pasta);
  dm.CreateDB();
  auto c = ComponenteNFCe();
  c->Configuracoes().Arquivos().SetIniServicos(Ambiente("KV_NFCE_INI"));
  c->Configuracoes().Arquivos().SetPathSalvar(pasta + "/XML");
  struct Linhas : NfceTest {
    void TestBody() override {}
  } f;  // only its statements and stand-ins are used, over this process's database
  auto& o = OperacoesNfce();
  o.Componente = [&] { return c.get(); };
  o.GerarNfce = [&](const std::string& v) { return f.NovaLinha(v, 1, 1); };
  o.GerarXmlNfce = [&](const std::string& id) {
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeMinima();
    n.NFe().Ide.nNF = static_cast<int>(f.Num("select nof_numero from nfce where nof_idpk = " + id));
    n.NFe().Ide.cNF = 20000000 + static_cast<int>(getpid() % 1000000);
    n.GerarXML();
    f.Exec("update nfce set nof_chave = '" + n.NumID() + "' where nof_idpk = " + id);
  };
  o.AtualizarNfceProximoNumero = [](const std::string&) { FAIL() << "o número não muda"; };
  const std::string m = modo;
  if (m.rfind("morrer:", 0) == 0) {
    f.Exec("delete from nfce");
    f.Exec("delete from venda");
    f.Exec("delete from empresa");
    f.Exec("insert into empresa (emp_idpk, emp_sistema_idpk, emp_cnpj_cpf) values (1, 1, '11222333000181')");
    f.Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_data, ven_status, ven_tipo, sincronizacao) "
           "values (-7, 1, current_date, 'Aberta', 'pedido', 0)");
    const std::string alvo = m.substr(7);
    EtapaEmissaoNfce() = [alvo](const char* e) {
      if (alvo == e) raise(SIGKILL);
    };
    TEmissaoNfce("-7", "", false).Emitir("1");
    FAIL() << "não morreu em " << alvo;
  }
  ASSERT_EQ(f.Num("select count(*) from nfce"), 1);
  const std::string id = f.Str("select nof_idpk from nfce");
  const std::string numero = f.Nfce(id, "nof_numero");
  // The payment screen finds the sale's rows and issues them.
  const TResultadoEmissao r = TEmissaoNfce("-7", id, false).Emitir("1");
  ASSERT_TRUE(r.emitida) << r.erro;
  EXPECT_EQ(f.Num("select count(*) from nfce"), 1);
  EXPECT_EQ(f.Nfce(id, "nof_status"), "3");
  EXPECT_EQ(f.Nfce(id, "nof_numero"), numero);
  EXPECT_TRUE(std::filesystem::exists(f.Nfce(id, "nof_xml")));
  EXPECT_EQ(f.Str("select ven_status || ven_nota_gerada from venda where ven_idpk = -7"), "FinalizadaS");
  dm.DataModuleDestroy();
}

class EmissaoMorta : public ::testing::Test {
 protected:
  int Filho(const std::string& modo) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("KV_NFCE_MODO", modo.c_str(), 1);
      setenv("KV_NFCE_INI", ini.c_str(), 1);
      setenv("KV_NFCE_PASTA", pasta.c_str(), 1);
      execl("/proc/self/exe", "filho", "--gtest_filter=EmissaoFilho.Rodar", static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
  }
  int AutorizacoesNaReceita() {
    const auto j = nlohmann::json::parse(sefaz.Controle("GET", "/_control/registros"), nullptr, false);
    return j.is_array() ? static_cast<int>(j.size()) : -1;
  }
  FakeSefazProcesso sefaz;
  std::string pasta, ini;
};

TEST_F(EmissaoMorta, KilledAtEachStepThenRetriedEndsWithOneNfce) {
  setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
  for (const char* etapa : {"linhas", "venda", "xml", "marcada", "enviada", "gravada"}) {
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
