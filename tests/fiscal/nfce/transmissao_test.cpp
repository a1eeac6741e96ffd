// An NFC-e built from its rows, sent to fake-sefaz over mutual TLS and its answer written back to
// the row; a rejection and a rebuild keep the key, so the authority never sees a duplicate.
#include <algorithm>
#include <filesystem>

#include "documento_fixture.h"
#include "fiscal/nfce/transmissao_nfce.h"

namespace kv::nfce::teste {
namespace {

std::string SemEspacos(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The authority's server certificate is trusted through the test authority.
class TransmissaoNfceTest : public DocumentoNfceTest {
 public:
  void SetUp() override {
    DocumentoNfceTest::SetUp();
    setenv("KORVESSA_CA_BUNDLE", kv::fiscal::teste::Certs("ca.pem").c_str(), 1);
  }
  void TearDown() override { unsetenv("KORVESSA_CA_BUNDLE"); }
};

TEST_F(TransmissaoNfceTest, RejeicaoReconstrucaoEAutorizacao) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  auto doc = Documento();
  TTransmissaoNfce envio(*dm, *nfe, "1");

  sefaz.Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]","vezes":1})");
  EXPECT_FALSE(envio.GerarETransmitir(doc, "-1", 1));
  EXPECT_NE(envio.MensagemErro.find("Erro ao enviar a NFC-e: \r\nRejeição: Informado NCM inexistente [nItem:2]"),
            std::string::npos)
      << envio.MensagemErro;
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "2");
  EXPECT_EQ(Campo("select nof_erro from nfce where nof_idpk = -1"), "Rejeição: Informado NCM inexistente [nItem:2]");
  const std::string chave = Campo("select nof_chave from nfce where nof_idpk = -1");
  ASSERT_EQ(chave.size(), 44u);

  // Sent again as it is: built again from the rows under the same key, and authorised.
  ASSERT_TRUE(envio.GerarETransmitir(doc, "-1", 1)) << envio.MensagemErro;
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "3");
  EXPECT_EQ(Campo("select nof_chave from nfce where nof_idpk = -1"), chave);
  EXPECT_EQ(Campo("select sincronizacao from nfce where nof_idpk = -1"), "1");
  EXPECT_EQ(Campo("select nof_protocolo from nfce where nof_idpk = -1").size(), 15u);
  EXPECT_NE(Campo("select nof_protocolo_data_hora from nfce where nof_idpk = -1"), "");
  const std::string qr = Campo("select nof_qrcode_link from nfce where nof_idpk = -1");
  EXPECT_EQ(qr.rfind(sefaz.Url("/"), 0), 0u) << qr;
  EXPECT_NE(qr.find("?p=" + chave + "|2|2|1|"), std::string::npos) << qr;
  const std::string arquivo = Campo("select nof_xml from nfce where nof_idpk = -1");
  EXPECT_NE(arquivo.find(chave), std::string::npos);
  const std::string proc = kv::fiscal::teste::LerBinario(arquivo);
  EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
  EXPECT_NE(proc.find("<chNFe>" + chave + "</chNFe>"), std::string::npos);

  const std::string log = SemEspacos(sefaz.Controle("GET", "/_control/log"));
  EXPECT_EQ(log.find("\"cStat\":204"), std::string::npos) << log;
  EXPECT_EQ(log.find("\"cStat\":539"), std::string::npos) << log;
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 2);
}

TEST_F(TransmissaoNfceTest, DocumentoQueNaoSeConstroiNaoEEnviado) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  empresa.Ibge = "";
  auto doc = Documento();
  TTransmissaoNfce envio(*dm, *nfe, "1");
  EXPECT_FALSE(envio.GerarETransmitir(doc, "-1", 1));
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 0);
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "2");
  EXPECT_NE(envio.MensagemErro.find("Erro ao gerar a NFC-e"), std::string::npos);
  EXPECT_NE(Campo("select nof_erro from nfce where nof_idpk = -1").find("IBGE"), std::string::npos);
}

}  // namespace
}  // namespace kv::nfce::teste
