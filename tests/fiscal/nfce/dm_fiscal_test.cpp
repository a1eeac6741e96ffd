// The fiscal data module on the sample shop: the component configured per company (environment,
// time-out, CSC id, CSRT of PR, folders), the certificate settings and flags, the certificate copy,
// the path of a saved XML, the status answer file, and secrets kept out of the exception log.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QFile>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/arquivos.h"
#include "core/classe_empresa.h"
#include "core/classe_parametros.h"
#include "core/dm.h"
#include "core/resource_device.h"
#include "core/resource_json.h"
#include "core/resource_thread.h"
#include "../componente_fixture.h"
#include "fiscal/nfce/certificado_csc.h"
#include "loja_nfce_fixture.h"

namespace kv::nfce::test {
namespace {

using DadosNfce = LojaNfce;
using namespace kv::fiscal;

// A small HTTP server on loopback serving fixed files, for the downloads.
class Servidor {
 public:
  Servidor() {
    s_.Get(R"(/(.*))", [this](const httplib::Request& r, httplib::Response& res) {
      ++pedidos;
      auto it = arquivos.find(r.matches[1]);
      if (it == arquivos.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    porta_ = s_.bind_to_any_port("127.0.0.1");
    t_ = std::thread([this] { s_.listen_after_bind(); });
    while (!s_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Servidor() {
    s_.stop();
    t_.join();
  }
  std::string Url(const std::string& caminho) const { return "http://127.0.0.1:" + std::to_string(porta_) + "/" + caminho; }
  std::map<std::string, std::string> arquivos;
  int pedidos = 0;

 private:
  httplib::Server s_;
  int porta_ = 0;
  std::thread t_;
};

TEST_F(DadosNfce, ComponentConfiguredForTheCompany) {
  auto& c = modulo().KrvNfce().Configuracoes();
  struct Caso {
    const char* ambiente;
    const char* timeout;
    const char* cscId;
    const char* uf;
    TKrvTipoAmbiente esperadoAmbiente;
    int esperadoTimeout;
    const char* esperadoCscId;
    int idCsrt;
    const char* csrt;
  };
  modulo().ResponsavelTecnico.CsrtProducao = "PRODCSRT0000000000000000000000000001";
  modulo().ResponsavelTecnico.CsrtHomologacao = "HOMOCSRT0000000000000000000000000002";
  const Caso casos[] = {
      {"1", "4", "1", "SP", taProducao, 30000, "000001", 0, ""},
      {"2", "abc", "12", "SP", taHomologacao, 30000, "000012", 0, ""},
      {"0", "", "0", "SP", taHomologacao, 30000, "000001", 0, ""},
      {"2", "30", "1234567", "SP", taHomologacao, 30000, "1234567", 0, ""},
      {"null", "5", "000000", "SP", taHomologacao, 5000, "000001", 0, ""},
      {"2", "60", "", "PR", taHomologacao, 60000, "000001", 2, "HOMOCSRT0000000000000000000000000002"},
      {"1", "30", "x1", "PR", taProducao, 30000, "000001", 1, "PRODCSRT0000000000000000000000000001"},
  };
  // The settings with their defaults, as a company's settings row brings them.
  kv::core::Parametros().LoadParams(
      kv::core::JsonParaTexto(kv::core::TDM::MontarPropriedades(kv::core::TParametros().SchemaPadrao())));
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.ambiente) + "/" + k.timeout + "/" + k.cscId + "/" + k.uf);
    Exec(std::string("update empresa set emp_fiscal_ambiente = ") + k.ambiente + ", emp_certificado_csc_id = '" + k.cscId +
         "', emp_certificado_csc = 'CSC-DA-LOJA' where emp_idpk = 1");
    kv::core::Parametros().SetValueByProperty("timeout_sefaz", k.timeout);
    kv::core::Empresa().AlterarDadosEmpresa([&](kv::core::TDadosEmpresa& d) { d.Uf = k.uf; });
    modulo().PreencherDadosNfce("1");
    EXPECT_EQ(c.WebServices().Ambiente, k.esperadoAmbiente);
    EXPECT_EQ(c.WebServices().TimeOut(), k.esperadoTimeout);
    EXPECT_EQ(c.Geral().IdCSC(), k.esperadoCscId);
    EXPECT_EQ(c.Geral().CSC(), "CSC-DA-LOJA");
    EXPECT_EQ(c.RespTec().IdCSRT, k.idCsrt);
    EXPECT_EQ(c.RespTec().CSRT, k.csrt);
    EXPECT_EQ(c.WebServices().UF(), "SP");  // the company's city
  }
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoCscPreenchido);
  EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65);
  EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL);
  EXPECT_NE(c.Geral().FormatoAlerta().find("TAG: %TAGNIVEL%"), std::string::npos);
  const std::string xml = kv::core::Empresa().Configuracoes().CaminhoSistema + "XML/";
  EXPECT_EQ(c.Arquivos().PathNFe, xml);
  EXPECT_EQ(kv::core::Empresa().DadosEmpresa().UrlCaminhoXml, xml);
  // The schemas where the runtime package unpacks them ("Schemas/NFe"), else in "Schemas" itself.
  const std::string schemas = kv::core::Empresa().Configuracoes().CaminhoSistema + "Schemas/";
  // Another case of the program may have linked the official schemas there: this case makes its own
  // folder (never writing through that link) and takes it away again.
  const std::string pastaSchemas = schemas.substr(0, schemas.size() - 1);
  std::filesystem::remove_all(pastaSchemas);
  modulo().PreencherDadosNfce("1");
  EXPECT_EQ(c.Arquivos().PathSchemas(), schemas);
  std::filesystem::create_directories(schemas + "NFe");
  modulo().PreencherDadosNfce("1");
  EXPECT_EQ(c.Arquivos().PathSchemas(), schemas + "NFe/");
  std::filesystem::remove_all(pastaSchemas);

  // A missing company: state RS, homologation, CSC id 000001, no CSC, no certificate.
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.Uf = "SP"; });
  modulo().PreencherDadosNfce("424242");
  EXPECT_EQ(c.WebServices().UF(), "RS");
  EXPECT_EQ(c.WebServices().Ambiente, taHomologacao);
  EXPECT_EQ(c.Geral().IdCSC(), "000001");
  EXPECT_EQ(c.Geral().CSC(), "");
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().CertificadoCscPreenchido);

  Exec("update empresa set emp_fiscal_ambiente = 2, emp_certificado_csc_id = null, emp_certificado_csc = null where emp_idpk = 1");
  kv::core::Parametros().SetValueByProperty("timeout_sefaz", "30");
  modulo().PreencherDadosNfce("1");
}

// The company load runs on the main thread; a send on a worker holds the component for as long as
// the authority takes. The load does not wait for it: the new configuration is applied as soon as the
// component is free.
TEST_F(DadosNfce, CompanyLoadOnTheMainThreadDoesNotWaitForASend) {
  ASSERT_TRUE(kv::core::IsMainThread());
  auto& c = modulo().KrvNfce().Configuracoes();
  Exec("update empresa set emp_certificado_csc = 'CSC-ANTES', emp_certificado_csc_id = '3' where emp_idpk = 1");
  modulo().PreencherDadosNfce("1");
  ASSERT_EQ(c.Geral().CSC(), "CSC-ANTES");
  Exec("update empresa set emp_certificado_csc = 'CSC-DEPOIS', emp_certificado_csc_id = '1234567' where emp_idpk = 1");

  std::promise<void> travado, soltar;
  std::thread envio([&] {
    std::lock_guard<std::recursive_mutex> trava(modulo().Trava());
    travado.set_value();
    soltar.get_future().wait_for(std::chrono::seconds(20));
  });
  travado.get_future().wait();
  const auto inicio = std::chrono::steady_clock::now();
  kv::core::Empresa().PreencheDadosEmpresaAberta("1", true);
  const auto espera = std::chrono::steady_clock::now() - inicio;
  EXPECT_LT(espera, std::chrono::seconds(10));
  {
    std::unique_lock<std::recursive_mutex> livre(modulo().Trava(), std::try_to_lock);
    EXPECT_FALSE(livre.owns_lock());  // the send still holds the component
  }
  soltar.set_value();
  envio.join();
  ASSERT_TRUE(kv::core::TMyThread::Aguardar(10000));
  std::lock_guard<std::recursive_mutex> trava(modulo().Trava());
  EXPECT_EQ(c.Geral().CSC(), "CSC-DEPOIS");
  EXPECT_EQ(c.Geral().IdCSC(), "1234567");

  Exec("update empresa set emp_certificado_csc = null, emp_certificado_csc_id = null where emp_idpk = 1");
  modulo().PreencherDadosNfce("1");
}

TEST_F(DadosNfce, CertificateSettingsFlagsAndThePrivateCopy) {
  auto& ssl = modulo().KrvNfce().SSL();
  // A file but no password: not active.
  Exec("update empresa set emp_certificado = 'MIIB', emp_certificado_atual = 'MIIB', emp_certificado_atual_caminho = '" +
       dataFolder + "/cert.pfx', emp_certificado_senha = '', emp_certificado_validade = '2027-05-31' where emp_idpk = 1");
  kv::core::SalvarArquivoTexto(dataFolder + "/cert.pfx", "x");
  modulo().PreencherCertificadoDigital("1");
  EXPECT_EQ(ssl.ArquivoPFX(), dataFolder + "/cert.pfx");
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoDigitalPreenchido);
  EXPECT_EQ(kv::core::Empresa().Configuracoes().CertificadoValidade.date(), QDate(2027, 5, 31));

  // The certificate named by an address is copied into the data folder, readable by its owner only.
  Servidor servidor;
  const std::string pfx = kv::fiscal::teste::LerBinario(kv::fiscal::teste::Certs("empresa.pfx"));
  servidor.arquivos["certs/loja.pfx"] = pfx;
  Exec("update empresa set emp_certificado = '" + servidor.Url("certs/loja.pfx") + "', emp_certificado_senha = '" +
       kv::fiscal::teste::kSenha + "' where emp_idpk = 1");
  modulo().PreencherCertificadoDigital("1");
  const std::string copia = kv::core::PegarDiretorioAplicacao() + "Certificado/CertificadoDigital_1.pfx";
  EXPECT_EQ(Str("select emp_certificado_atual_caminho from empresa where emp_idpk = 1"), copia);
  EXPECT_EQ(ssl.ArquivoPFX(), copia);
  EXPECT_EQ(ssl.Senha(), kv::fiscal::teste::kSenha);
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);
  struct stat st {};
  ASSERT_EQ(::stat(copia.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(kv::fiscal::teste::LerBinario(copia), pfx);

  modulo().LimparConfiguracaoCertificado();
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(ssl.Senha(), "");
  Exec("update empresa set emp_certificado = null, emp_certificado_atual = null, emp_certificado_atual_caminho = null, "
       "emp_certificado_senha = null where emp_idpk = 1");
}

// A company row that came with its certificate but no expiry (as the sample shop's does) takes the
// certificate's own expiry, not an empty date that reads as expired.
TEST_F(DadosNfce, ACertificateWithNoStoredExpiryTakesItsOwn) {
  const std::string pfx = kv::fiscal::teste::Certs("empresa.pfx");
  const auto proprio = VerificarCertificado(pfx, kv::fiscal::teste::kSenha, kv::core::Empresa().DadosEmpresa().Cnpj,
                                            QDateTime::currentDateTime());
  ASSERT_TRUE(proprio.dados.validade.isValid()) << proprio.erro;
  Exec("update empresa set emp_certificado = 'MIIB', emp_certificado_atual = 'MIIB', emp_certificado_atual_caminho = '" +
       pfx + "', emp_certificado_senha = '" + kv::fiscal::teste::kSenha +
       "', emp_certificado_validade = null where emp_idpk = 1");
  modulo().PreencherCertificadoDigital("1");
  EXPECT_TRUE(kv::core::Empresa().Configuracoes().CertificadoDigitalAtivo);
  EXPECT_EQ(kv::core::Empresa().Configuracoes().CertificadoValidade, proprio.dados.validade);
  // A stored expiry is the one shown.
  Exec("update empresa set emp_certificado_validade = '2027-05-31' where emp_idpk = 1");
  modulo().PreencherCertificadoDigital("1");
  EXPECT_EQ(kv::core::Empresa().Configuracoes().CertificadoValidade.date(), QDate(2027, 5, 31));
  // A file that cannot be read leaves no date (and nothing to call expired).
  Exec("update empresa set emp_certificado_validade = null, emp_certificado_senha = 'errada' where emp_idpk = 1");
  modulo().PreencherCertificadoDigital("1");
  EXPECT_FALSE(kv::core::Empresa().Configuracoes().CertificadoValidade.isValid());
  modulo().LimparConfiguracaoCertificado();
  Exec("update empresa set emp_certificado = null, emp_certificado_atual = null, emp_certificado_atual_caminho = null, "
       "emp_certificado_senha = null where emp_idpk = 1");
}

TEST_F(DadosNfce, PathOfTheSavedXml) {
  Servidor servidor;
  servidor.arquivos["xml/35250311222333000181650010000012011000000017-nfe.xml"] = "<nfeProc/>";
  const std::string cnpj = kv::core::Empresa().DadosEmpresa().Cnpj;
  const std::string pasta = kv::core::Empresa().DadosEmpresa().UrlCaminhoXml + cnpj + "/202503/NFCe/";
  ASSERT_FALSE(cnpj.empty());
  // Local: the file name of the path saved at issue, whether or not the file is still there.
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_data_emissao, nof_xml) values (-7, 1, '2025-03-14', "
       "'/antigo/lugar/3525-nfe.xml')");
  EXPECT_EQ(modulo().MontarCaminhoXml(-7), pasta + "3525-nfe.xml");
  // From the server: downloaded into that folder when missing, then found there.
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_data_emissao, nof_xml) values (8, 1, '2025-03-14', '" +
       servidor.Url("xml/35250311222333000181650010000012011000000017-nfe.xml") + "')");
  const std::string caminho = modulo().MontarCaminhoXml(8);
  EXPECT_EQ(caminho, pasta + "35250311222333000181650010000012011000000017-nfe.xml");
  EXPECT_EQ(kv::core::LerArquivoTexto(caminho), "<nfeProc/>");
  EXPECT_EQ(modulo().MontarCaminhoXml(8), caminho);
  EXPECT_EQ(servidor.pedidos, 1);
  // An address whose last part is not a plain file name leads nowhere outside the folder.
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_data_emissao, nof_xml) values (9, 1, '2025-03-14', '" +
       servidor.Url("xml/..") + "')");
  EXPECT_EQ(modulo().MontarCaminhoXml(9), pasta);
  EXPECT_EQ(servidor.pedidos, 1);
  Exec("delete from nfce");
}

TEST_F(DadosNfce, StatusAnswerFileKeepsTheBytes) {
  const std::string arquivo = kv::core::Empresa().Configuracoes().CaminhoSistema + "temp.xml";
  const std::string resposta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retConsSitNFe><xMotivo>Autorizado o uso "
                               "da NF-e \xC3\xA7\xC3\xA3o</xMotivo></retConsSitNFe>";
  modulo().LoadXML(resposta);
  QFile f(QString::fromStdString(arquivo));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), resposta);
  f.close();
  modulo().LoadXML("");  // an empty answer leaves the last one
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), resposta);
}

// The rows of a sample sale become the signed document through the module: the key names the
// number and series the rows took, is stored on the row, and a second build replaces it.
TEST_F(DadosNfce, TheRowsOfASaleBecomeASignedDocument) {
  const std::string pfx = std::string(KV_BINARY_DIR) + "/test-certs/empresa.pfx";
  Ambiente(2);
  Exec("update empresa set emp_certificado = 'arquivo', emp_certificado_atual = 'arquivo', "
       "emp_certificado_atual_caminho = '" + pfx + "', emp_certificado_senha = 'senha123', emp_certificado_csc = "
       "'0123456789ABCDEF0123456789ABCDEF0123', emp_certificado_csc_id = '1' where emp_idpk = 1");
  modulo().PreencherDadosNfce("1");
  const int venda = Venda({{.produto = 1126, .quantidade = 2, .unitario = 7.5}, {.produto = 1001, .unitario = 27.9}},
                          {{.forma = 1, .valor = 20}, {.forma = 4, .classificacao = 4, .valor = 22.9}});
  const std::string id = modulo().GerarNfce(std::to_string(venda));
  const std::string chave = modulo().GerarXmlNfce(id);
  ASSERT_EQ(chave.size(), 44u) << chave;
  EXPECT_EQ(chave.substr(20, 2), "65");
  EXPECT_EQ(chave.substr(22, 3), "001");
  EXPECT_EQ(chave.substr(25, 9), "000000036");
  EXPECT_EQ(Str("select nof_chave from nfce where nof_idpk = " + id), chave);
  // A second build draws a new random code: a new key of the same number, stored on the row.
  const std::string segunda = modulo().GerarXmlNfce(id);
  EXPECT_NE(segunda, chave);
  EXPECT_EQ(segunda.substr(0, 35), chave.substr(0, 35));
  EXPECT_EQ(Str("select nof_chave from nfce where nof_idpk = " + id), segunda);
  Exec("update empresa set emp_certificado = null, emp_certificado_atual = null, emp_certificado_atual_caminho = null, "
       "emp_certificado_senha = null, emp_certificado_csc = null where emp_idpk = 1");
  modulo().PreencherDadosNfce("1");
}

// The CSC, the CSRT token and the certificate password reach neither a toast nor the exception log.
TEST_F(DadosNfce, SecretsStayOutOfTheLog) {
  modulo().ResponsavelTecnico.CsrtProducao = "SEGREDOCSRT00000000000000000000000P1";
  Exec("update empresa set emp_certificado_csc = 'CSC-SEGREDO-42', emp_certificado_senha = 'SENHA-SEGREDO-42', "
       "emp_certificado_atual_caminho = '/nao/existe.pfx' where emp_idpk = 1");
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.Uf = "PR"; });
  modulo().PreencherDadosNfce("1");
  const int venda = Venda({{.produto = 1126}}, {{.valor = 10}});
  EXPECT_ANY_THROW(modulo().GerarNfce("-1"));
  Falhar("insert", "nfce_item");
  EXPECT_ANY_THROW(modulo().GerarNfce(std::to_string(venda)));
  PararDeFalhar();
  EXPECT_ANY_THROW(modulo().AtualizarNfceProximoNumero("-31337"));
  EXPECT_ANY_THROW(modulo().GerarXmlNfce(modulo().GerarNfce(std::to_string(venda))));
  kv::core::TMyThread::Aguardar(10000);
  ASSERT_GT(Num("select count(*) from erro"), 0);
  for (const char* segredo : {"CSC-SEGREDO-42", "SENHA-SEGREDO-42", "SEGREDOCSRT"}) {
    EXPECT_EQ(Num(std::string("select count(*) from erro where err_conteudo containing '") + segredo + "'"), 0) << segredo;
    for (const auto& t : toasts) EXPECT_EQ(t.find(segredo), std::string::npos) << t;
  }
  Exec("update empresa set emp_certificado_csc = null, emp_certificado_senha = null, emp_certificado_atual_caminho = "
       "null where emp_idpk = 1");
  kv::core::Empresa().AlterarDadosEmpresa([](kv::core::TDadosEmpresa& d) { d.Uf = "SP"; });
  modulo().PreencherDadosNfce("1");
}

}  // namespace
}  // namespace kv::nfce::test
