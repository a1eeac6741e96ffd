// An NFC-e built from its rows, sent to fake-sefaz over mutual TLS and its answer written back to
// the row through the one send path; a rejection and a rebuild under a new key are authorised without a
// duplicate, and a document that cannot be built is never sent.
#include <algorithm>
#include <filesystem>

#include "documento_fixture.h"
#include "fiscal/nfce/emissao_nfce.h"
#include "fiscal/nfce/nfce_situacao.h"

namespace kv::nfce::teste {
namespace {

std::string SemEspacos(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// The authority's server certificate is trusted through the test authority; the signed files kept
// before a send go to a data folder of the test's own.
class TransmissaoNfceTest : public DocumentoNfceTest {
 public:
  void SetUp() override {
    DocumentoNfceTest::SetUp();
    setenv("KORVESSA_CA_BUNDLE", kv::fiscal::teste::Certs("ca.pem").c_str(), 1);
    pasta = std::filesystem::temp_directory_path() / ("kv-transmissao-" + std::to_string(getpid()));
    std::filesystem::create_directories(pasta);
    setenv("KORVESSA_HOME", pasta.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KORVESSA_CA_BUNDLE");
    std::filesystem::remove_all(pasta);
  }
  TResultadoEnvio ConstruirEEnviar(TDocumentoNfce& doc) {
    return ConstruirETransmitirNfce(*nfe, [&] { doc.GerarXmlNfce("-1"); }, "-1", 1);
  }
  std::filesystem::path pasta;
};

TEST_F(TransmissaoNfceTest, RejeicaoReconstrucaoEAutorizacao) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  auto doc = Documento();

  sefaz.Script(R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]","vezes":1})");
  const TResultadoEnvio rejeitada = ConstruirEEnviar(doc);
  EXPECT_EQ(rejeitada.desfecho, TDesfecho::Rejeitada);
  EXPECT_EQ(rejeitada.cStat, 778);
  EXPECT_NE(TextoErroEnvio(rejeitada).find("Erro ao enviar a NFC-e: \r\nRejeição: Informado NCM inexistente [nItem:2]"),
            std::string::npos)
      << TextoErroEnvio(rejeitada);
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "2");
  EXPECT_EQ(Campo("select nof_erro from nfce where nof_idpk = -1"), "Rejeição: Informado NCM inexistente [nItem:2]");
  const std::string chave = Campo("select nof_chave from nfce where nof_idpk = -1");
  ASSERT_EQ(chave.size(), 44u);

  // Sent again as it is: built again from the rows under a new key (a rejected note holds no number
  // at the authority), and authorised.
  const TResultadoEnvio autorizada = ConstruirEEnviar(doc);
  ASSERT_EQ(autorizada.desfecho, TDesfecho::Autorizada) << autorizada.mensagem;
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "3");
  const std::string novaChave = Campo("select nof_chave from nfce where nof_idpk = -1");
  EXPECT_NE(novaChave, chave);
  EXPECT_EQ(novaChave.substr(0, 35), chave.substr(0, 35));
  EXPECT_EQ(Campo("select sincronizacao from nfce where nof_idpk = -1"), "1");
  EXPECT_EQ(Campo("select nof_erro from nfce where nof_idpk = -1"), "");
  EXPECT_EQ(Campo("select nof_protocolo from nfce where nof_idpk = -1").size(), 15u);
  EXPECT_NE(Campo("select nof_protocolo_data_hora from nfce where nof_idpk = -1"), "");
  const std::string qr = Campo("select nof_qrcode_link from nfce where nof_idpk = -1");
  EXPECT_EQ(qr.rfind(sefaz.Url("/"), 0), 0u) << qr;
  EXPECT_NE(qr.find("?p=" + novaChave + "|2|2|1|"), std::string::npos) << qr;
  const std::string arquivo = Campo("select nof_xml from nfce where nof_idpk = -1");
  EXPECT_NE(arquivo.find(novaChave), std::string::npos);
  const std::string proc = kv::fiscal::teste::LerBinario(arquivo);
  EXPECT_NE(proc.find("<nfeProc"), std::string::npos);
  EXPECT_NE(proc.find("<chNFe>" + novaChave + "</chNFe>"), std::string::npos);

  const std::string log = SemEspacos(sefaz.Controle("GET", "/_control/log"));
  EXPECT_EQ(log.find("\"cStat\":204"), std::string::npos) << log;
  EXPECT_EQ(log.find("\"cStat\":539"), std::string::npos) << log;
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 2);
}

// An answer with nothing readable in it carries no reason: the send counts as unanswered, the operator
// reads the Portuguese cause (on the NFC-e's row too, never the answer's SOAP), and the answer itself
// goes to the log.
TEST_F(TransmissaoNfceTest, RespostaIlegivelEEnvioSemRespostaComACausaEmPortugues) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  struct Caso {
    const char* tipo;
    const char* noLog;  // a piece of the answer as it came
  };
  for (const Caso caso : {Caso{"ilegivel", "resposta sem sentido"}, Caso{"sem-resultado", "soap:Envelope"}}) {
    SCOPED_TRACE(caso.tipo);
    auto doc = Documento();
    Exec("delete from erro");
    sefaz.Controle("DELETE", "/_control/scripts");
    sefaz.Script(std::string(R"({"servico":"autorizacao","tipo":")") + caso.tipo + "\"}");
    const TResultadoEnvio r = ConstruirEEnviar(doc);
    EXPECT_EQ(r.desfecho, TDesfecho::SemResposta) << r.mensagem;
    EXPECT_EQ(r.causa, "A SEFAZ respondeu sem o resultado do envio");
    const std::string erro = Campo("select nof_erro from nfce where nof_idpk = -1");
    EXPECT_EQ(erro.rfind(kEnvioSemResposta, 0), 0u);
    EXPECT_EQ(erro.find('<'), std::string::npos) << erro;
    kv::core::TMyThread::Aguardar(10000);  // the log is written in the background
    EXPECT_EQ(Campo(std::string("select count(*) from erro where err_conteudo containing 'SemRespostaSefaz' and "
                                "err_conteudo containing '") + caso.noLog + "'"),
              "1");
  }
}

TEST_F(TransmissaoNfceTest, DocumentoQueNaoSeConstroiNaoEEnviado) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  empresa.Ibge = "";
  auto doc = Documento();
  const TResultadoEnvio r = ConstruirEEnviar(doc);
  EXPECT_FALSE(r.construida);
  EXPECT_EQ(r.desfecho, TDesfecho::FalhaLocal);
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 0);
  EXPECT_EQ(Campo("select nof_status from nfce where nof_idpk = -1"), "2");
  EXPECT_NE(r.mensagem.find("IBGE"), std::string::npos) << r.mensagem;
  EXPECT_NE(Campo("select nof_erro from nfce where nof_idpk = -1").find("IBGE"), std::string::npos);
}

// A note the schema refuses is never sent: the operator reads the field in Portuguese on the alert
// line; the validator's detail, libxml2's own words, goes to the log only.
TEST_F(TransmissaoNfceTest, NotaRecusadaPeloSchemaNaoEEnviadaEOTextoOriginalVaiParaOLog) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  auto doc = Documento();
  Exec("update nfce_item set nfi_ncm = '123' where nfi_nfce_idpk = -1");
  Exec("delete from erro");
  const TResultadoEnvio r = ConstruirEEnviar(doc);
  EXPECT_EQ(r.desfecho, TDesfecho::FalhaLocal) << r.mensagem;
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 0);
  EXPECT_NE(r.mensagem.find("Campo 'NCM'"), std::string::npos) << r.mensagem;
  EXPECT_EQ(r.mensagem.find("Element"), std::string::npos) << r.mensagem;
  EXPECT_EQ(r.mensagem.find(" --> "), std::string::npos) << r.mensagem;
  kv::core::TMyThread::Aguardar(10000);  // the log is written in the background
  EXPECT_EQ(Campo("select count(*) from erro where err_conteudo containing 'ValidarXmlNfce' and "
                  "err_conteudo containing 'Element'"),
            "1");
}

// The signed file's folder is named after the row's idempotency key, which the server may have
// written: a key that is not a plain name never names a folder, so nothing is written outside the
// data folder and nothing is sent.
TEST_F(TransmissaoNfceTest, UmaChaveIdempotenteDoServidorQueNaoENomeSimplesNaoCriaPasta) {
  kv::fiscal::teste::FakeSefazProcesso sefaz;
  sefaz.Apontar(*nfe);
  VendaExemplo();
  auto doc = Documento();
  Exec("update nfce set nof_idempotente = '../../fora' where nof_idpk = -1");
  const TResultadoEnvio r = ConstruirEEnviar(doc);
  EXPECT_EQ(r.desfecho, TDesfecho::FalhaLocal) << r.mensagem;
  EXPECT_EQ(sefaz.Requisicoes("autorizacao"), 0);
  EXPECT_NE(r.mensagem.find("Identificador da NFC-e inválido"), std::string::npos) << r.mensagem;
  EXPECT_FALSE(std::filesystem::exists(pasta / "fora"));
  EXPECT_FALSE(std::filesystem::exists(pasta.parent_path() / "fora"));

  TLinhaNfce linha = LerLinhaNfce("-1");
  EXPECT_FALSE(CaminhoXmlAssinadoValido(linha, linha.chave));
  EXPECT_FALSE(CarregarXmlAssinado(*nfe, linha));
  linha.idempotente = "0123456789abcdef0123456789ABCDEF";
  EXPECT_TRUE(CaminhoXmlAssinadoValido(linha, std::string(44, '3')));
  EXPECT_FALSE(CaminhoXmlAssinadoValido(linha, std::string(43, '3') + "/"));
  EXPECT_THROW(CaminhoXmlAssinado(linha, "../" + std::string(41, '3')), kv::fiscal::EKrvNFeException);
}

}  // namespace
}  // namespace kv::nfce::teste
