// The NF-e web services against tools/fake-sefaz over mutual TLS, with the real signer and the
// installed schemas: the envelopes as sent, authorisation (synchronous, received for later with its
// receipt query), rejections, time-outs and dropped connections, the consultation by key, the
// answer readers' refusals, and the stored signed note that nothing rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "componente_fixture.h"
#include "support/tempo_teste.h"
#include "fiscal/component/KrvNFeWebServices.h"
#include "fiscal/writer/pcnProcNFe.h"

namespace kv::fiscal::teste {
namespace {

namespace fs = std::filesystem;

// Runs f and returns the text of its exception. When nothing is thrown it returns a marker that
// equals none of the expected messages, so one comparison covers both that the call failed and
// why.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

// Each test gets its own server process and its own component pointed at it. Tests read results in
// three places: the service objects behind WS(), the note itself and the files saved under pasta.
// What the server received is read through its request counts and its log.
class WebServicesNFe : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    c = ComponenteNFCe();
    f.Apontar(*c);
    // Makes the component save what it sends and receives, which lets tests compare the files with
    // the strings the services keep.
    c->Configuracoes().WebServices().Salvar = true;
    pasta = c->Configuracoes().Arquivos().PathSalvar();
  }
  void TearDown() override { unsetenv("KORVESSA_CA_BUNDLE"); }
  // The component exposes its services through a base type; the cast to a reference throws if the
  // object is of another type.
  TWebServices& WS() { return dynamic_cast<TWebServices&>(*c->WebServices); }
  // Replaces whatever notes the component holds by one, so a reference from an earlier call must
  // not be used after the next. The number enters the access key, so different numbers make
  // different documents to the authority.
  NotaFiscal& Nota(int numero = 123) {
    c->NotasFiscais().Clear();
    NotaFiscal& n = c->NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    n.NFe().Ide.nNF = numero;
    return n;
  }
  // Cuts the protocol element out of an answer, closing tag included, which is what the 10 counts.
  // Without such an element substr throws, which fails the test.
  std::string Protocolo(const std::string& resposta) {
    const size_t a = resposta.find("<protNFe");
    const size_t b = resposta.find("</protNFe>");
    return resposta.substr(a, b + 10 - a);
  }

  // Declared before the component so that it is destroyed after it: the server outlives its
  // client.
  FakeSefazProcesso f;
  std::unique_ptr<TKrvNFe> c;
  std::string pasta;
};

TEST_F(WebServicesNFe, SynchronousAuthorisationGivesTheNoteItsProtocolAndTheNfeProc) {
  NotaFiscal& n = Nota();
  // The batch number given here also names the saved files, which is why they begin with 42.
  ASSERT_TRUE(c->Enviar(int64_t{42}));
  TNFeRecepcao& e = WS().Enviar;
  EXPECT_EQ(e.cStat, 100);
  EXPECT_EQ(e.Protocolo.size(), 15u);
  EXPECT_EQ(n.NFe().procNFe.nProt, e.Protocolo);
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);
  // The answer already held the protocol, so no receipt had to be queried.
  EXPECT_EQ(f.Requisicoes("retorno"), 0);

  // The envelope as sent: SOAP 1.2, no header in 4.00, a signed batch without XML declaration.
  const std::string soap = LerBinario(pasta + "/42-env-lot-soap.xml");
  // Saved files carry the UTF-8 declaration in front; the bytes sent had none.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  EXPECT_EQ(soap.rfind(decl + "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
                       "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><enviNFe "
                       "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>42</idLote>"
                       "<indSinc>1</indSinc><NFe ",
                       0),
            0u)
      << soap.substr(0, 400);
  // Layout 4.00 sends no SOAP header; earlier layouts carry one with the state and the data
  // version.
  EXPECT_EQ(soap.find("Header"), std::string::npos);
  EXPECT_EQ(soap, decl + e.EnvelopeSoap);
  EXPECT_EQ(e.EnvelopeSoap.rfind("<soap12:Envelope ", 0), 0u);
  // The four files named after the batch; the saved answer is the bytes received.
  EXPECT_EQ(LerBinario(pasta + "/42-env-lot.xml"), decl + e.DadosMsg);
  // This file gets no declaration in front, unlike the other three: it must stay exactly what
  // arrived.
  EXPECT_EQ(LerBinario(pasta + "/42-pro-lot-soap.xml"), e.RetornoWS);
  EXPECT_EQ(LerBinario(pasta + "/42-pro-lot.xml"), decl + e.RetWS);

  // The nfeProc: the authority's protocol element as received, valid, the note's signature intact.
  const std::string proc = n.XMLOriginal();
  EXPECT_NE(proc.find("<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"), std::string::npos);
  // The authority's element must appear in the joined document unchanged, character for character.
  EXPECT_NE(proc.find(Protocolo(e.RetWS)), std::string::npos);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(proc, Schemas() + "/procNFe_v4.00.xsd", erro)) << erro;
  // A separate program checks the signature, so a mistake shared by the component's own signing
  // and checking code would still show.
  EXPECT_TRUE(VerificaComXmlsec1(proc));
  EXPECT_EQ(LerBinario(n.CalcularNomeArquivoCompleto()), proc);

  // Sent again unchanged, the note signs to the same bytes: the authority sees the same document.
  const std::string lote = LerBinario(pasta + "/42-env-lot.xml");
  // Turns off the saving of notes, while the web service files are still written: 42-env-lot.xml
  // is replaced by the second send and can be compared with the first.
  c->Configuracoes().Arquivos().Salvar = false;
  // The server knows the key from the first send, so a duplicate rejection is the right outcome,
  // and its text names the protocol already given.
  EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{42}); }).find("Rejeição: Duplicidade de NF-e [nProt:"), 0u);
  EXPECT_EQ(LerBinario(pasta + "/42-env-lot.xml"), lote);
}

TEST_F(WebServicesNFe, AZippedBatchIsAuthorisedLikeAPlainOne) {
  NotaFiscal& n = Nota();
  // The third argument asks for synchronous sending and the fourth for a zipped batch.
  ASSERT_TRUE(c->Enviar(int64_t{43}, false, true, true));
  TNFeRecepcao& e = WS().Enviar;
  EXPECT_EQ(e.cStat, 100);
  EXPECT_EQ(n.NFe().procNFe.nProt, e.Protocolo);
  // The body element and the action name the zipped variant; the server read the batch inside.
  EXPECT_NE(e.EnvelopeSoap.find("<nfeDadosMsgZip xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\">"),
            std::string::npos);
  // The batch travels compressed and encoded, so its tags must not be readable in the envelope.
  EXPECT_EQ(e.EnvelopeSoap.find("<enviNFe"), std::string::npos);
  EXPECT_NE(f.Controle("GET", "/_control/log").find("\"zip\":true"), std::string::npos);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(n.XMLOriginal(), Schemas() + "/procNFe_v4.00.xsd", erro)) << erro;
}

// An endpoint table whose action for the authorisation is "*" asks for no action: a zipped batch goes
// out without one, not with an action named "*ZIP".
TEST_F(WebServicesNFe, AZippedBatchKeepsTheTablesNoActionMark) {
  const std::string ini = LerBinario(c->Configuracoes().Arquivos().IniServicos());
  std::string semAcao;
  // Copies the table line by line and puts a SoapAction entry right under every header that begins
  // with [NFCe_, so that each of those sections takes its actions from the section appended at the
  // end. The final line may lack a newline, which both uses of npos allow for.
  for (size_t i = 0; i < ini.size();) {
    const size_t fim = ini.find('\n', i);
    const std::string linha = ini.substr(i, fim == std::string::npos ? std::string::npos : fim + 1 - i);
    semAcao += linha;
    if (linha.rfind("[NFCe_", 0) == 0) semAcao += "SoapAction=AcoesSemNome\n";
    i = fim == std::string::npos ? ini.size() : fim + 1;
  }
  semAcao += "\n[AcoesSemNome]\nNFeAutorizacao_4.00=*\n";
  const std::string arquivo = kv::test::NewTempDir("ini-sem-acao") + "/ZAZaZOzAvodozav.ini";
  GravarTexto(arquivo, semAcao);
  c->Configuracoes().Arquivos().SetIniServicos(arquivo);
  NotaFiscal& n = Nota();
  ASSERT_TRUE(c->Enviar(int64_t{45}, false, true, true));
  EXPECT_EQ(WS().Enviar.cStat, 100);
  EXPECT_FALSE(n.NFe().procNFe.nProt.empty());
  // The mark itself must not reach the request: the action is empty, with neither "*" nor a ZIP
  // ending.
  EXPECT_EQ(WS().Enviar.SoapAction, "");
  const std::string log = f.Controle("GET", "/_control/log");
  EXPECT_NE(log.find("\"soapaction\":\"\""), std::string::npos) << log;
  EXPECT_EQ(log.find("*ZIP"), std::string::npos) << log;
}

TEST_F(WebServicesNFe, TransportHooksRetryReplaceAndHearTheSend) {
  // A dropped post judged worth a retry: the second post is authorised.
  NotaFiscal& n = Nota();
  int falhas = 0, avisos = 0, ultimoHttp = 0;
  // Called after a failed post with the internal error, the address and the data. Setting retentar
  // makes the component post again; it is set for the first failure alone, so a second one would
  // end the send instead of looping.
  c->OnTransmitError = [&](int, int interno, const std::string& url, const std::string& dados, const std::string&,
                           bool& retentar, bool&) {
    ++falhas;
    EXPECT_NE(interno, 0);
    EXPECT_NE(dados.find("<enviNFe"), std::string::npos);
    EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u);
    retentar = falhas == 1;
  };
  // Hears of the post that succeeded and not of the dropped one, hence a count of one after two
  // attempts.
  c->OnTransmitted = [&](const std::string& xml, int http) {
    ++avisos;
    ultimoHttp = http;
    EXPECT_NE(xml.find("<soap12:Envelope"), std::string::npos);
  };
  // The scripted drop is used up by one request, which lets the retry through.
  f.Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  ASSERT_TRUE(c->Enviar(int64_t{50}));
  EXPECT_EQ(falhas, 1);
  EXPECT_EQ(avisos, 1);
  EXPECT_EQ(ultimoHttp, 200);
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);

  // A replacement transport that reports an internal error: the send fails with the component's text.
  Nota(51);
  // Removed because its checks describe the dropped connection of the first part and would be
  // wrong for the failure that follows.
  c->OnTransmitError = nullptr;
  // Once set, this hook takes the place of the network: what it puts in the answer, the HTTP
  // status and the internal error is all the component sees. An internal error other than zero
  // makes the send fail.
  c->OnTransmit = [](const std::string&, const std::string&, const std::string&, const std::string&, std::string&,
                     int& http, int& interno) {
    http = 0;
    interno = 12029;
  };
  EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{51}); }), "Erro ao Transmitir");
  // Two requests were counted: the dropped one and its retry.
  EXPECT_EQ(f.Requisicoes("autorizacao"), 2);  // the replacement never reached the server
}

// A rejection must reach the caller as an exception holding the authority's own reason, with
// nothing added. The code stays readable on the service, and the note gets neither a protocol nor
// an nfeProc wrapper, so it cannot pass for an authorised one.
TEST_F(WebServicesNFe, RejectionsRaiseTheAuthoritysReasonAndLeaveTheNoteAlone) {
  struct Caso {
    std::string script;
    int cStat;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {R"({"servico":"autorizacao","tipo":"rejeicao","cStat":539,"xMotivo":"Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"})",
       539, "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"},
      {R"({"servico":"autorizacao","tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:1]"})",
       778, "Rejeição: Informado NCM inexistente [nItem:1]"},
  };
  for (const auto& caso : casos) {
    // A new note for each row, so that nothing left by the previous rejection can satisfy the
    // checks.
    NotaFiscal& n = Nota();
    f.Script(caso.script);
    EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{7}); }), caso.motivo);
    EXPECT_EQ(WS().Enviar.cStat, caso.cStat);
    EXPECT_TRUE(n.NFe().procNFe.nProt.empty());
    EXPECT_EQ(n.XMLOriginal().find("nfeProc"), std::string::npos);
  }
}

TEST_F(WebServicesNFe, AnswersWithoutAResultAreFailuresAndTheNoteStaysAsItWas) {
  struct Caso {
    std::string tipo;
    std::string mensagem;
  };
  // The answer body is, in turn, empty, an envelope with no result element, and a result that
  // cannot be read. The first two give the component's own text, the second followed by the
  // envelope received.
  const std::vector<Caso> casos = {
      {"vazio", "Erro ao obter resposta do webservice."},
      {"sem-resultado",
       "Erro ao obter resposta do webservice.\r\n<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
       "<soap:Body></soap:Body></soap:Envelope>"},
      {"ilegivel", ""},  // nothing to read: the authority's reason is empty, and so is the message
  };
  for (const auto& caso : casos) {
    NotaFiscal& n = Nota();
    f.Script(R"({"servico":"autorizacao","tipo":")" + caso.tipo + R"("})");
    EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{11}); }), caso.mensagem);
    // No status was read, and zero must show that; a code left from an earlier call would look
    // like a decision by the authority.
    EXPECT_EQ(WS().Enviar.cStat, 0);
    EXPECT_TRUE(n.NFe().procNFe.nProt.empty());
    EXPECT_EQ(n.XMLOriginal().find("nfeProc"), std::string::npos);
  }
}

// A refusal the log hook marks handled still stops the call: nothing goes to the authority.
TEST_F(WebServicesNFe, ARefusalMarkedHandledStillSendsNothing) {
  c->OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
  Nota();
  c->NotasFiscais().Add().NFe() = NFCeParaEnviar();
  // Empties the server's log, so that any authorisation found in it afterwards comes from the call
  // under test.
  f.Controle("DELETE", "/_control/registros");
  // Goes to the services directly, without the component's Enviar, so the limit of one NFC-e is
  // shown to hold at this level as well.
  EXPECT_EQ(Mensagem([&] { c->WebServices->Envia("1", true, false); }),
            "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2");
  EXPECT_EQ(f.Controle("GET", "/_control/log").find("autorizacao"), std::string::npos);
}

TEST_F(WebServicesNFe, RefusedBeforeSending) {
  NotaFiscal& n = Nota();
  // The component says production while the note says homologation. The two are compared before
  // the send, since a note must not reach the other environment.
  c->Configuracoes().WebServices().Ambiente = taProducao;
  n.NFe().Ide.tpAmb = taHomologacao;
  c->NotasFiscais()[0].NFe().Ide.tpAmb = taHomologacao;
  EXPECT_EQ(Mensagem([&] { c->WebServices->Envia("1", true, false); }),
            "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");
  c->Configuracoes().WebServices().Ambiente = taHomologacao;
  // Starts again with one fresh note; the next line adds the second, one more than an NFC-e batch
  // may hold.
  Nota();
  c->NotasFiscais().Add().NFe() = NFCeParaEnviar();
  EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{1}); }),
            "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2");
  // An expired certificate stops the call before anything goes out.
  NotaFiscal& m = Nota();
  // Generating the XML gives the note its access key, which the consultation below needs.
  m.GerarXML();
  auto vencido = ComponenteNFCe("vencido.pfx");
  // The second component is pointed at the same server, so a request that did go out would be
  // counted there.
  vencido->Configuracoes().Arquivos().SetIniServicos(c->Configuracoes().Arquivos().IniServicos());
  auto& ws = dynamic_cast<TWebServices&>(*vencido->WebServices);
  ws.Consulta.SetNFeChave(m.NumID());
  const std::string msg = Mensagem([&] { ws.Consulta.Executar(); });
  EXPECT_EQ(msg.rfind("Data de Validade do Certificado já expirou: ", 0), 0u) << msg;
  // The 10 stands for the length of the expiry date that ends the message. The date itself depends
  // on the test certificate and is left open.
  EXPECT_EQ(msg.size(), std::string("Data de Validade do Certificado já expirou: ").size() + 10);
  // Covers the whole test: none of the three refusals let a request out.
  EXPECT_EQ(f.Requisicoes("autorizacao") + f.Requisicoes("consulta"), 0);
}

TEST_F(WebServicesNFe, ReceivedForLaterRunsTheReceiptQueryUntilProcessed) {
  // Asked synchronously, answered 103: the receipt query takes the protocol (105 three times first).
  NotaFiscal& n = Nota();
  // The server answers 105, still processing, three times before the result, so four queries are
  // expected.
  f.Script(R"({"servico":"autorizacao","tipo":"assincrono","processando":3})");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(c->Enviar(int64_t{9}));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(WS().Retorno.Consultas, 4);
  EXPECT_EQ(f.Requisicoes("retorno"), 4);
  // The component has to wait between queries instead of asking again at once; the waits must come
  // to three seconds or more in total.
  EXPECT_GE(ms, 3000);
  // The first answer was 103. The result found by the receipt query is copied back to the sending
  // service, so a caller reads the outcome in one place whichever way the batch went.
  EXPECT_EQ(WS().Enviar.cStat, 100);
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);
  EXPECT_EQ(WS().Enviar.Protocolo, n.NFe().procNFe.nProt);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(n.XMLOriginal(), Schemas() + "/procNFe_v4.00.xsd", erro)) << erro;
  // The files of the receipt query are named after the receipt, not after the batch number.
  const std::string recibo = WS().Retorno.Recibo;
  EXPECT_TRUE(fs::exists(pasta + "/" + recibo + "-pro-rec-soap.xml"));
  EXPECT_TRUE(fs::exists(pasta + "/" + recibo + "-ped-rec.xml"));
  EXPECT_EQ(WS().Retorno.DadosMsg, "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2"
                                   "</tpAmb><nRec>" + recibo + "</nRec></consReciNFe>");

  // A receipt of the wrong size is an alert of its field, written all the same.
  TConsReciDFe pedido("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "NFe");
  pedido.nRec = "35123";
  // False tells that an alert was recorded, not that nothing was written: the short receipt is
  // still in the text checked below.
  EXPECT_FALSE(pedido.GerarXML());
  ASSERT_EQ(pedido.Gerador().ListaDeAlertas.size(), 1u);
  EXPECT_NE(pedido.Gerador().ListaDeAlertas[0].find("BP04/nRec(Numero do recibo)"), std::string::npos)
      << pedido.Gerador().ListaDeAlertas[0];
  EXPECT_NE(pedido.Gerador().ArquivoFormatoXML.find("<nRec>35123</nRec></consReciNFe>"), std::string::npos);
}

TEST_F(WebServicesNFe, AReceiptAnswerWithHtmlCharacterNamesIsReadAndItsBatchAuthorised) {
  NotaFiscal& n = Nota(125);
  // XML itself defines no names such as ecirc or ccedil, so a strict parser would reject this
  // answer. The reader has to resolve them without turning &lt;ok&gt; into an element.
  f.Script(R"({"servico":"autorizacao","tipo":"assincrono","processando":1,)"
           R"("xMotivo":"Lote processado, sem pend&ecirc;ncias &#45; verifica&ccedil;&atilde;o &lt;ok&gt;"})");
  std::vector<TStatusKrvNFe> estados;
  // Collects the status at each change. The address check makes sure that the hook is handed the
  // component itself.
  c->OnStatusChange = [&](TKrvDFe& componente) {
    EXPECT_EQ(&componente, c.get());
    estados.push_back(c->Status());
  };
  ASSERT_TRUE(c->Enviar(int64_t{11}));
  EXPECT_EQ(WS().Retorno.cStat, 100);
  // The names, the numeric reference and the escaped angle brackets have all become plain
  // characters of the text.
  EXPECT_EQ(WS().Retorno.NFeRetorno().xMotivo, "Lote processado, sem pendências - verificação <ok>");
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);
  EXPECT_EQ(n.NFe().procNFe.nProt.size(), 15u);
  // The component says it is waiting for the receipt through the whole loop of two queries.
  EXPECT_EQ(estados, (std::vector<TStatusKrvNFe>{stNFeRecepcao, stIdle, stNFeRetRecepcao, stIdle}));
}

TEST_F(WebServicesNFe, TheReceiptQueryFollowsWhenTheCallerDidNotAskForSynchronousSending) {
  Nota(126);
  // The NFC-e itself goes out synchronously; the caller's choice decides on the receipt query,
  // which has no receipt to ask for here.
  EXPECT_THROW(c->Enviar(int64_t{12}, false, false), EKrvDFeException);
  // The note was authorised although Enviar threw, so a caller must look at the status before
  // taking the exception for a refusal.
  EXPECT_EQ(WS().Enviar.cStat, 100);
  EXPECT_EQ(f.Requisicoes("retorno"), 1);
}

TEST_F(WebServicesNFe, ReceiptStillProcessingAfterTheAttemptsRaisesItsReason) {
  Nota(124);
  // One attempt means one more query after the first, hence the two counted below. The script
  // holds the batch in processing for five, longer than the component will ask.
  c->Configuracoes().WebServices().SetTentativas(1);
  f.Script(R"({"servico":"autorizacao","tipo":"assincrono","processando":5})");
  EXPECT_EQ(Mensagem([&] { c->Enviar(int64_t{10}); }), "Lote em processamento");
  EXPECT_EQ(WS().Retorno.Consultas, 2);
  EXPECT_TRUE(c->NotasFiscais()[0].NFe().procNFe.nProt.empty());
}

TEST_F(WebServicesNFe, TimeOutsAndDropsRaiseByClassAndTheConsultationRecovers) {
  // Shorter than the 2500 ms the server is told to wait, so the client gives up first. Both go
  // through TestMs so that they are adapted together.
  c->SSL().TimeOut = kv::test::TestMs(800);
  Nota();
  f.Script(R"({"servico":"autorizacao","tipo":"timeout","ms":)" + std::to_string(kv::test::TestMs(2500)) + "}");
  // The inner handler checks the text and then throws again, so that the macro can still check the
  // class. Any other exception passes the handler by and fails the macro.
  EXPECT_THROW(
      try { c->Enviar(int64_t{1}); } catch (const EKrvDFeExceptionTimeOut& e) {
        EXPECT_STREQ(e.what(), "Connection Time Out");
        throw;
      },
      EKrvDFeExceptionTimeOut);
  EXPECT_EQ(WS().Enviar.cStat, 0);
  // Gives the remaining requests time to finish; from here on failures must come from dropped
  // connections.
  c->SSL().TimeOut = kv::test::TestMs(5000);

  NotaFiscal& n = Nota();
  f.Script(R"({"servico":"autorizacao","tipo":"drop-antes"})");
  // Two handlers are needed to tell the classes apart: the time-out has its own in front, so it
  // cannot pass for the plain failure expected here.
  try {
    c->Enviar(int64_t{2});
    ADD_FAILURE() << "no exception";
  } catch (const EKrvDFeExceptionTimeOut&) {
    ADD_FAILURE() << "a drop is not a time-out";
  } catch (const EKrvDFeException&) {
  }
  EXPECT_EQ(WS().Enviar.cStat, 0);

  // Recorded by the authority, then the connection lost: the note may well be authorised.
  f.Script(R"({"servico":"autorizacao","tipo":"drop-depois"})");
  // The client sees the same kind of failure as for a request that never arrived. It cannot tell
  // whether the note was authorised, so the note stays without a protocol until the key is
  // consulted.
  EXPECT_THROW(c->Enviar(int64_t{3}), EKrvDFeException);
  EXPECT_EQ(WS().Enviar.cStat, 0);
  EXPECT_TRUE(n.NFe().procNFe.nProt.empty());
  TNFeConsulta& q = WS().Consulta;
  // The key may come with its NFe prefix, which is removed: NFeChave gives back the bare number.
  q.SetNFeChave("NFe" + n.NumID());
  EXPECT_EQ(q.NFeChave(), n.NumID());
  // The consultation finds the loaded note with this key and joins the protocol to it, so the note
  // ends as if the first answer had arrived.
  ASSERT_TRUE(q.Executar());
  EXPECT_EQ(q.cStat, 100);
  EXPECT_EQ(q.Protocolo.size(), 15u);
  EXPECT_EQ(n.NFe().procNFe.nProt, q.Protocolo);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(n.XMLOriginal(), Schemas() + "/procNFe_v4.00.xsd", erro)) << erro;
  EXPECT_TRUE(VerificaComXmlsec1(n.XMLOriginal()));
  // The consultation goes with an XML declaration (it is not signed).
  EXPECT_EQ(q.EnvelopeSoap.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope ", 0), 0u);
  EXPECT_TRUE(fs::exists(pasta + "/" + n.NumID() + "-sit-soap.xml"));

  // A protocol whose digest is not the note's own is refused, the note unchanged.
  const std::string antes = n.XMLOriginal();
  // Only the model's digest changes. The consultation compares it with the one in the protocol,
  // and a difference must stop the join, because that protocol would belong to other content under
  // the same key.
  n.NFe().signature.DigestValue = "outro";
  EXPECT_EQ(Mensagem([&] { q.Executar(); }), "DigestValue do documento " + n.NumID() + " não confere.");
  EXPECT_EQ(n.XMLOriginal(), antes);
}

TEST_F(WebServicesNFe, ConsultationOfKeys) {
  TNFeConsulta& q = WS().Consulta;
  // The key has the right length but a wrong check digit. Weights 2 to 9, repeated from the right,
  // sum 493 over the first 43 digits; that leaves 9 modulo 11, so the last digit would have to be
  // 2, not 9.
  EXPECT_EQ(Mensagem([&] { q.SetNFeChave("NFe35250311222333000181650010000001231123456789"); }),
            "Chave \"NFe35250311222333000181650010000001231123456789\" inválida.");
  // A valid key the authority never saw: 217 and a false result, nothing raised.
  NotaFiscal& n = Nota(9999);
  n.GerarXML();
  const std::string chave = n.NumID();
  // The note served to obtain a valid key. With the list empty, the consultation runs with no note
  // to update.
  c->NotasFiscais().Clear();
  q.SetNFeChave(chave);
  EXPECT_FALSE(q.Executar());
  EXPECT_EQ(q.cStat, 217);
  EXPECT_EQ(q.Msg, "Rejeição: NF-e não consta na base de dados da SEFAZ");
  EXPECT_TRUE(q.Protocolo.empty());
  EXPECT_EQ(q.SoapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4/nfeConsultaNF");

  // An endpoint table whose action for the service is "*" asks for no action at all.
  std::string ini = f.Controle("GET", "/_control/ini");
  // Puts the entry directly under the section's header, so it belongs to that section; the section
  // it names is appended at the end of the table.
  ini = ReplaceAll(ini, "[NFCe_SP_H]\n", "[NFCe_SP_H]\nSoapAction=ACOES_SP\n");
  ini += "\n[ACOES_SP]\nNfeConsultaProtocolo_4.00=*\n";
  auto semAcao = ComponenteNFCe();
  const std::string arq = kv::test::NewTempDir("ini") + "/ZAZaZOzAvodozav.ini";
  GravarTexto(arq, ini);
  semAcao->Configuracoes().Arquivos().SetIniServicos(arq);
  TNFeConsulta& q2 = dynamic_cast<TWebServices&>(*semAcao->WebServices).Consulta;
  q2.SetNFeChave(chave);
  EXPECT_FALSE(q2.Executar());
  EXPECT_EQ(q2.cStat, 217);
  EXPECT_TRUE(q2.SoapAction.empty());
  // The first consultation was logged with its full action, so an empty one in the log has to come
  // from the second.
  EXPECT_NE(f.Controle("GET", "/_control/log").find("\"soapaction\":\"\""), std::string::npos);
}

TEST_F(WebServicesNFe, ConsultationWritesTheProtocolWithDoubleQuotesAndComparesDigestsIgnoringCase) {
  NotaFiscal& n = Nota(77);
  ASSERT_TRUE(c->Enviar(int64_t{77}));
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(n.NumID());
  // A real consultation supplies a genuine answer, which is then altered and played back.
  ASSERT_TRUE(q.Executar());
  // The same answer, its protocol's reason now holding apostrophes.
  const std::string resposta = ReplaceAll(q.RetornoWS, "Autorizado o uso da NF-e", "Autorizado o uso da NF-e 'x'");
  // Were the server's wording to change, the replacement would do nothing and the checks below
  // would lose their meaning.
  ASSERT_NE(resposta, q.RetornoWS);
  // Answers each later consultation with the altered text, so the server takes no further part.
  c->OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&,
                      std::string& retorno, int& http, int& interno) {
    retorno = resposta;
    http = 200;
    interno = 0;
  };
  // A note digest differing only in letter case, then an empty one: neither is a mismatch.
  std::string digest = n.NFe().signature.DigestValue;
  ASSERT_FALSE(digest.empty());
  // Swaps the case of every letter, so the digest is a different string that matches when case is
  // ignored. The cast is needed because islower takes unsigned char values.
  for (char& ch : digest) ch = std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch);
  for (const std::string& d : {digest, std::string()}) {
    n.NFe().signature.DigestValue = d;
    ASSERT_TRUE(q.Executar()) << d;
    // The apostrophes of the authority's text become double quotes once the protocol is joined to
    // the note.
    EXPECT_NE(n.XMLOriginal().find("NF-e \"x\"</xMotivo>"), std::string::npos) << n.XMLOriginal();
    EXPECT_EQ(n.XMLOriginal().find("'x'"), std::string::npos);
  }
}

// A consulted note that holds no nfeProc goes into the combined file as it is; and a note the
// protocol could not be joined to is not stored over its file.
TEST_F(WebServicesNFe, ANoteWithoutProtocolJoinsItsEventsBareAndIsNotStored) {
  c->Configuracoes().Arquivos().Salvar = true;
  NotaFiscal& n = Nota(91);
  n.GerarXML();
  const std::string chave = n.NumID();
  // A complete cancellation event with its answer, kept as one string because the combined file
  // has to contain exactly these bytes after the note.
  const std::string eventos =
      "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
      "</chNFe><dhEvento>2025-03-10T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>"
      "135250000000001</nProt><xJust>Cliente desistiu da compra</xJust></detEvento></infEvento></evento>"
      "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat><chNFe>" + chave +
      "</chNFe><tpEvento>110111</tpEvento><nProt>135250000000002</nProt></infEvento></retEvento></procEventoNFe>";
  // Builds an answer from a status and an optional protocol. The events follow the protocol in
  // both answers, so the difference between the two parts of the test lies in those two arguments.
  const auto resposta = [&](const std::string& situacao, const std::string& protocolo) {
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg xmlns="
           "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" xmlns="
           "\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>" + situacao +
           "</cStat><xMotivo>x</xMotivo><cUF>35</cUF><dhRecbto>2025-03-10T11:00:00-03:00</dhRecbto><chNFe>" + chave +
           "</chNFe>" + protocolo + eventos + "</retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
  };
  std::string retorno;
  // Captures retorno by reference: giving it a new text changes what the next consultation
  // receives.
  c->OnTransmit = [&](const std::string&, const std::string&, const std::string&, const std::string&, std::string& r,
                      int& http, int& interno) {
    r = retorno;
    http = 200;
    interno = 0;
  };
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(chave);
  const std::string arquivoNota = n.CalcularNomeArquivoCompleto();
  // Reads the note when it is called, not here, so it describes the note as the consultation left
  // it. Everything before <NFe is skipped, since the combined file has its own declaration.
  const auto combinado = [&] {
    const std::string& x = n.XMLOriginal();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">" + x.substr(x.find("<NFe")) +
           "</procNFe>" + eventos + "</NFeDFe>";
  };

  // Cancelled, and no protocol in the answer: the note stays bare and nothing of it is stored.
  retorno = resposta("101", "");
  // Clears away a copy that may already exist, so finding the file afterwards would prove that the
  // consultation wrote it.
  fs::remove(arquivoNota);
  ASSERT_TRUE(q.Executar());
  EXPECT_EQ(q.RetNFeDFe, combinado());
  EXPECT_FALSE(fs::exists(arquivoNota));

  // Authorised, but the note's element cannot take the protocol: the combined file holds it bare,
  // and the note's own file is not written with less than an authorised document.
  n.SetXMLOriginal(ReplaceAll(n.XMLOriginal(), "<NFe xmlns=", "<NFe  xmlns="));
  // The second blank put into the opening tag keeps the XML valid, but the join no longer
  // recognises the element, so this good protocol has nowhere to go.
  retorno = resposta("100", "<protNFe versao=\"4.00\"><infProt Id=\"ID135250000000001\"><tpAmb>2</tpAmb><verAplic>SP"
                            "</verAplic><chNFe>" + chave + "</chNFe><dhRecbto>2025-03-10T10:00:00-03:00</dhRecbto><nProt>"
                            "135250000000001</nProt><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                            "</infProt></protNFe>");
  // The consultation still succeeds: failing to join the protocol affects what is stored, not the
  // result of the query.
  ASSERT_TRUE(q.Executar());
  EXPECT_EQ(n.XMLOriginal().find("<protNFe"), std::string::npos);
  EXPECT_EQ(q.RetNFeDFe, combinado());
  EXPECT_EQ(LerBinario(fs::path(arquivoNota).parent_path().string() + "/" + chave + "-NFeDFe.xml"), q.RetNFeDFe);
  EXPECT_FALSE(fs::exists(arquivoNota));
}

TEST_F(WebServicesNFe, AConsultationOfANoteCancelledElsewhereKeepsTheStoredAuthorisedNote) {
  c->Configuracoes().Arquivos().SalvarEvento = true;
  NotaFiscal& n = Nota(88);
  ASSERT_TRUE(c->Enviar(int64_t{88}));
  const std::string chave = n.NumID();
  const std::string nProt = n.NFe().procNFe.nProt;
  const std::string armazenado = n.CalcularNomeArquivoCompleto();
  // The bytes of the authorised file are the reference for the rest of the test: neither the
  // cancellation nor the consultation may change them.
  const std::string autorizado = LerBinario(armazenado);
  ASSERT_NE(autorizado.find("<nProt>" + nProt + "</nProt>"), std::string::npos);
  // The counter keeps the signed note as it went out, bare.
  const size_t a = autorizado.find("<NFe"), b = autorizado.find("</NFe>");
  // Kept in a folder of its own, so the test has two stored files of one note: the authorised one
  // and this one without a protocol.
  const std::string copiaAssinada = kv::test::NewTempDir("assinadas") + "/" + chave + "-nfe.xml";
  GravarTexto(copiaAssinada, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + autorizado.substr(a, b + 6 - a));

  // Cancelled at the authority by another installation.
  auto fora = ComponenteNFCe();
  f.Apontar(*fora);
  // The other component works from the stored file, which gives it the key and the protocol that a
  // cancellation refers to.
  ASSERT_TRUE(fora->NotasFiscais().LoadFromFile(armazenado, false));
  auto& wsFora = dynamic_cast<TWebServices&>(*fora->WebServices);
  auto& ev = wsFora.Eventos.New();
  ev.InfEvento.tpEvento = teCancelamento;
  ev.InfEvento.dhEvento = NowLocal();
  ev.InfEvento.detEvento.xJust = "Cancelada em outro terminal";
  ASSERT_TRUE(fora->EnviarEvento(1));
  // Sending the event from the other component must leave the stored note as it was; otherwise the
  // later comparison would prove nothing about the consultation.
  ASSERT_EQ(LerBinario(armazenado), autorizado);

  // Consulted here with the signed copy loaded, as the counter does.
  c->Configuracoes().Geral().AtualizarXMLCancelado = true;
  c->NotasFiscais().Clear();
  // From here the component knows the note just from the signed copy, so any protocol it ends up
  // with came in the authority's answer.
  ASSERT_TRUE(c->NotasFiscais().LoadFromFile(copiaAssinada, false));
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(chave);
  ASSERT_TRUE(q.Executar());
  EXPECT_EQ(q.cStat, 101);
  // For a cancelled note the service reports a protocol other than the authorisation's, so this
  // value must not be stored as the note's own.
  EXPECT_NE(q.Protocolo, nProt);
  // In memory the note does show the cancellation; it is the files that keep the authorisation.
  EXPECT_EQ(c->NotasFiscais()[0].NFe().procNFe.cStat, 101);
  // Both stored files hold the authorised note with its own protocol.
  EXPECT_EQ(LerBinario(armazenado), autorizado);
  // The copy had no protocol before. The consultation completed it to the same bytes as the stored
  // file, using the authorisation protocol in the answer.
  EXPECT_EQ(LerBinario(copiaAssinada), autorizado);
  // The combined file: the note with its protocol, then the cancellation event.
  const std::string combinado = LerBinario(fs::path(armazenado).parent_path().string() + "/" + chave + "-NFeDFe.xml");
  const std::string semDeclaracao = autorizado.substr(autorizado.find("?>") + 2);
  // Takes what lies between the opening and closing nfeProc tags. The combined file wraps that
  // content in its own procNFe element, so the outer tags must not be compared.
  const std::string conteudoProc =
      semDeclaracao.substr(semDeclaracao.find('>') + 1, semDeclaracao.rfind("</nfeProc>") - semDeclaracao.find('>') - 1);
  EXPECT_EQ(combinado.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\">" +
                                conteudoProc + "</procNFe><procEventoNFe",
                            0),
            0u)
      << combinado.substr(0, 300);
  EXPECT_NE(combinado.find("<tpEvento>110111</tpEvento>"), std::string::npos);
  std::string erro;
  EXPECT_TRUE(c->SSL().Validar(LerBinario(armazenado), Schemas() + "/procNFe_v4.00.xsd", erro)) << erro;
}

TEST_F(WebServicesNFe, AnswerLogIsShownOnlyWhenAskedForAndNotHandled) {
  NotaFiscal& n = Nota(91);
  n.GerarXML();
  const std::string chave = n.NumID();
  c->NotasFiscais().Clear();
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(chave);
  // Runs one consultation with the given settings and returns what it wrote to the error stream.
  // The hook's tratado flag tells the component that the caller has dealt with the text.
  auto mostrado = [&](bool visualizar, bool tratar) {
    c->Configuracoes().WebServices().Visualizar = visualizar;
    c->OnGerarLog = [tratar](const std::string&, bool& tratado) { tratado = tratar; };
    std::ostringstream saida;
    // The stream is lent a local buffer and gets its own back before that buffer goes out of
    // scope.
    auto* antes = std::cerr.rdbuf(saida.rdbuf());
    q.Executar();
    std::cerr.rdbuf(antes);
    return saida.str();
  };
  // The text appears when showing is switched on and the hook leaves it unhandled; either
  // condition missing keeps the stream empty.
  EXPECT_NE(mostrado(true, false).find("Chave Acesso: " + chave + " \r\n"), std::string::npos);
  EXPECT_EQ(mostrado(true, true), "");
  EXPECT_EQ(mostrado(false, false), "");
}

// The receipt time of an answer that has none is logged as the zero date by the authorisation
// (synchronous) and by the consultation; only the asynchronous receipt leaves it empty.
TEST_F(WebServicesNFe, AZeroReceiptTimeIsLoggedAsTheZeroDate) {
  std::string log;
  // Collects the text of every call and leaves it unhandled, so the component carries on as it
  // would without the hook.
  c->OnGerarLog = [&](const std::string& texto, bool& tratado) {
    log += texto + "\n";
    tratado = false;
  };
  NotaFiscal& n = Nota(92);
  n.GerarXML();
  const std::string chave = n.NumID();
  c->NotasFiscais().Clear();
  TNFeConsulta& q = WS().Consulta;
  q.SetNFeChave(chave);
  EXPECT_FALSE(q.Executar());
  EXPECT_EQ(q.cStat, 217);
  // A zero date-time is day zero, 30 December 1899, and is written out as such. The protocol,
  // being text, stays empty.
  EXPECT_NE(log.find("Chave Acesso: " + chave + " \r\nRecebimento: 30/12/1899 00:00:00 \r\nProtocolo:  \r\n"),
            std::string::npos)
      << log;

  log.clear();
  Nota();
  f.Script(R"({"servico":"autorizacao","tipo":"ilegivel"})");
  // Used here to absorb the exception of an unreadable answer; its text is not under test.
  Mensagem([&] { c->Enviar(int64_t{12}); });
  EXPECT_NE(log.find("dhRecbto: 30/12/1899 00:00:00 \r\nchNFe: "), std::string::npos) << log;
}

// The consultation's service name for each layout case.
struct ConsultaExposta : TNFeConsulta {
  using TNFeConsulta::TNFeConsulta;
  // Works out the service without sending anything. Both fields are cleared first so that no
  // earlier value can pass for the result. It returns the last part of the address, NfeConsulta2
  // for example, and adds the action when that differs from the service.
  std::string ServicoDefinido() {
    Servico.clear();
    SoapAction.clear();
    DefinirServicoEAction();
    return Servico.substr(Servico.rfind('/') + 1) + (SoapAction == Servico ? "" : " " + SoapAction);
  }
};

TEST_F(WebServicesNFe, ConsultationServiceNameFollowsTheLayoutAndTheState) {
  struct Caso {
    TpcnVersaoDF versao;
    std::string uf;
    TpcnModeloDF modelo;
    TKrvTipoEmissao forma;
    std::string servico;
  };
  // The first row is the one combination that takes the old name: layout 3.10, BA, NF-e and normal
  // emission. Each later row changes one of those conditions, which shows that all four are
  // needed.
  const std::vector<Caso> casos = {
      {ve310, "BA", moNFe, teNormal, "NfeConsulta"},
      {ve310, "BA", moNFCe, teNormal, "NfeConsulta2"},
      {ve310, "BA", moNFe, teContingencia, "NfeConsulta2"},
      {ve310, "SP", moNFe, teNormal, "NfeConsulta2"},
      {ve200, "BA", moNFe, teNormal, "NfeConsulta2"},
  };
  for (const Caso& k : casos) {
    c->Configuracoes().Geral().VersaoDF = k.versao;
    c->Configuracoes().Geral().SetModeloDF(k.modelo);
    c->Configuracoes().Geral().FormaEmissao = k.forma;
    c->Configuracoes().WebServices().SetUF(k.uf);
    // Built after the settings are in place, one for each row, so no row inherits state from the
    // one before.
    ConsultaExposta q(*c, c->NotasFiscais());
    EXPECT_EQ(q.ServicoDefinido(), k.servico) << k.uf << " " << static_cast<int>(k.versao);
  }
}

TEST_F(WebServicesNFe, AConsultationBeforeLayout400NamesTheKeysStateInTheSoapHeader) {
  NotaFiscal& n = Nota(92);
  n.GerarXML();
  const std::string chave = n.NumID();
  std::string ini = f.Controle("GET", "/_control/ini");
  // The table needs an address for the older layout before the service can be used, but nothing is
  // sent there because the transport hook answers instead.
  ini = ReplaceAll(ini, "[NFCe_SP_H]\n", "[NFCe_SP_H]\nNfeConsultaProtocolo_3.10=https://127.0.0.1:1/consulta310\n");
  auto antigo = ComponenteNFCe();
  const std::string arq = kv::test::NewTempDir("ini310") + "/ZAZaZOzAvodozav.ini";
  GravarTexto(arq, ini);
  antigo->Configuracoes().Arquivos().SetIniServicos(arq);
  antigo->Configuracoes().Geral().VersaoDF = ve310;
  antigo->Configuracoes().WebServices().SetUF("RS");  // the component's state is not the key's
  std::string enviado;
  // Keeps the envelope for inspection and replies with a bare result, without a SOAP envelope,
  // which the reader has to accept too.
  antigo->OnTransmit = [&](const std::string& dados, const std::string&, const std::string&, const std::string&,
                           std::string& retorno, int& http, int& interno) {
    enviado = dados;
    retorno = "<nfeResultMsg><retConsSitNFe versao=\"3.10\"><tpAmb>2</tpAmb><cStat>217</cStat>"
              "<xMotivo>Rejeição: NF-e não consta na base de dados da SEFAZ</xMotivo></retConsSitNFe></nfeResultMsg>";
    http = 200;
    interno = 0;
  };
  TNFeConsulta& q = dynamic_cast<TWebServices&>(*antigo->WebServices).Consulta;
  q.SetNFeChave(chave);
  EXPECT_FALSE(q.Executar());
  // The 35 comes from the first two digits of the key. Using the component's own state, RS, would
  // send a different code for a note that belongs to SP.
  EXPECT_NE(enviado.find("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeConsulta2\">"
                         "<cUF>35</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"),
            std::string::npos)
      << enviado;
}

TEST_F(WebServicesNFe, ABatchAbove500KilobytesIsRefusedBeforeSending) {
  NotaFiscal& n = Nota();
  // All saving is off, because the files play no part here and the document is large.
  c->Configuracoes().Arquivos().Salvar = false;
  c->Configuracoes().Geral().Salvar = false;
  c->Configuracoes().WebServices().Salvar = false;
  TNFe& nfe = n.NFe();
  // The descriptions and additional texts alone exceed 400,000 characters over 800 items; the tags
  // around them take the batch past the limit.
  for (int i = 0; i < 800; ++i) {
    auto& item = Item(nfe, 1.0);
    item.Prod.xProd = "PRODUTO DE DESCRICAO BEM LONGA PARA ENCHER O LOTE ATE PASSAR DO LIMITE " + std::to_string(i);
    item.infAdProd = std::string(450, 'X');
  }
  const std::string m = Mensagem([&] { c->Enviar(int64_t{1}); });
  // The size in the message depends on the generated XML, so just the text before it and the unit
  // after it are fixed.
  EXPECT_EQ(m.rfind("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: ", 0), 0u) << m.substr(0, 300);
  EXPECT_EQ(m.substr(m.size() - 7), " Kbytes");
  EXPECT_EQ(f.Requisicoes("autorizacao"), 0);
}

TEST_F(WebServicesNFe, NfeDevAuthorisesAndConsultsForReviewers) {
  NotaFiscal& n = Nota(555);
  // The test writes the note itself, so the program is handed a file whose place and content are
  // known.
  c->Configuracoes().Arquivos().Salvar = false;
  n.Assinar();
  const std::string arq = pasta + "/nota.xml";
  GravarTexto(arq, n.XMLAssinado());
  const std::string comum = " --pfx " + Certs("empresa.pfx") + " --senha " + kSenha + " --ini " +
                            c->Configuracoes().Arquivos().IniServicos() + " --schemas " + Schemas();
  const std::string nfeDev = std::string(KV_BINARY_DIR) + "/bin/nfe-dev ";
  // Runs the tool as a separate program, so its options, its printed result and its exit status
  // are tested together.
  auto r = Rodar(nfeDev + "autorizar " + arq + comum + " --csc " + kCSC);
  EXPECT_EQ(r.status, 0) << r.texto;
  // The protocol number is new at each authorisation, so the check stops at its first two digits.
  EXPECT_NE(r.texto.find("cStat: 100\nxMotivo: Autorizado o uso da NF-e\nchave: " + n.NumID() + "\nprotocolo: 35"),
            std::string::npos)
      << r.texto;
  r = Rodar(nfeDev + "consultar NFe" + n.NumID() + comum);
  EXPECT_EQ(r.status, 0) << r.texto;
  EXPECT_NE(r.texto.find("cStat: 100\n"), std::string::npos) << r.texto;
  // Sent again: the authority's refusal, status 1.
  r = Rodar(nfeDev + "autorizar " + arq + comum + " --csc " + kCSC);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.texto.find("cStat: 204"), std::string::npos) << r.texto;
}

TEST(RespostasNFe, ReadersRefuseWhatIsNotAPlainAnswer) {
  const std::string valida =
      "<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
      "<cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF>"
      "<chNFe>35250311222333000181650010000001231123456780</chNFe>"
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
      "<chNFe>35250311222333000181650010000001231123456780</chNFe><dhRecbto>2025-03-10T10:00:05-03:00</dhRecbto>"
      "<nProt>135250000000001</nProt><digVal>abc=</digVal><cStat>100</cStat>"
      "<xMotivo>Autorizado o uso da NF-e 'aspas' &amp; &#45;</xMotivo></infProt></protNFe>"
      "<procEventoNFe versao=\"1.00\"><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat>"
      "<xMotivo>Evento registrado</xMotivo><chNFe>35250311222333000181650010000001231123456780</chNFe>"
      "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2025-03-10T11:00:00-03:00</dhRegEvento>"
      "<nProt>135250000000009</nProt></infEvento></retEvento></procEventoNFe></retConsSitNFe>";
  TRetConsSitNFe r;
  r.XmlRetorno = valida;
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.cStat, 101);
  EXPECT_EQ(r.protNFe.nProt, "135250000000001");
  // The protocol as received: apostrophes and references are the authority's, not rewritten.
  EXPECT_NE(r.XMLprotNFe.find("'aspas' &amp; -"), std::string::npos) << r.XMLprotNFe;
  // The event is read from its answer part, with the type as a number and the event's own protocol
  // apart from the note's.
  ASSERT_EQ(r.procEventoNFe.size(), 1u);
  EXPECT_EQ(r.procEventoNFe[0].tpEvento, 110111);
  EXPECT_EQ(r.procEventoNFe[0].nProt, "135250000000009");

  // Texts that give no usable answer: nothing at all, plain prose, and two documents that declare
  // entities, one pointing to a local file and one growing by repetition. The readers refuse the
  // last two outright instead of resolving them.
  const std::vector<std::string> hostis = {
      "",
      "isto não é XML",
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><retConsSitNFe><cStat>100"
      "</cStat><xMotivo>&x;</xMotivo></retConsSitNFe>",
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<retConsSitNFe><cStat>100</cStat><xMotivo>&b;&b;&b;</xMotivo></retConsSitNFe>",
  };
  for (const auto& h : hostis) {
    TRetConsSitNFe s;
    s.XmlRetorno = h;
    EXPECT_FALSE(s.LerXml()) << h;
    // Two of these texts contain a cStat of 100. A reader that filled its fields before refusing
    // would leave a status that looks like an authorisation.
    EXPECT_EQ(s.cStat, 0);
    EXPECT_TRUE(s.xMotivo.empty());
    TRetConsReciDFe rr;
    rr.XmlRetorno = h;
    EXPECT_FALSE(rr.LerXML());
  }

  // The batch answer received for later: the authority puts dhRecbto at the root, not in infRec.
  const auto recebido = [](const std::string& raiz, const std::string& inf) {
    // The same answer is built with the receipt time either at the root or inside infRec, and both
    // places must give one value.
    TretEnvDFe e;
    e.XmlRetorno = "<retEnviNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
                   "<verAplic>SP</verAplic><cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo><cUF>35</cUF>" +
                   raiz + "<infRec><nRec>351000000012345</nRec>" + inf + "<tMed>1</tMed></infRec></retEnviNFe>";
    EXPECT_TRUE(e.LerXml());
    EXPECT_EQ(e.infRec.nRec, "351000000012345");
    return e.infRec.dhRecbto;
  };
  const std::string dh = "<dhRecbto>2025-03-10T10:00:05-03:00</dhRecbto>";
  // The comparison that follows would also hold if both times were missing, so this one first
  // makes sure that the time was read.
  EXPECT_NE(recebido(dh, ""), 0);
  EXPECT_EQ(recebido(dh, ""), recebido("", dh));

  // The result element: by local name, any prefix or letter case; empty ones skipped.
  EXPECT_EQ(TDFeWebService::ExtrairElemento("<s:Envelope><s:Body><NFERESULTMSG xmlns=\"x\"> <a/> </NFERESULTMSG>"
                                            "</s:Body></s:Envelope>",
                                            {"nfeAutorizacaoLoteResult", "nfeResultMsg"}),
            "<a/>");
  // The first element is empty and is passed over in favour of the next one with the same local
  // name, although its prefix differs.
  EXPECT_EQ(TDFeWebService::ExtrairElemento("<Body><nfeResultMsg/><x:nfeResultMsg>ok</x:nfeResultMsg></Body>",
                                            {"nfeResultMsg"}),
            "ok");
  // A fault holds none of the names asked for, so the result is empty and the caller has to treat
  // it as no answer.
  EXPECT_EQ(TDFeWebService::ExtrairElemento("<Body><soap:Fault/></Body>", {"nfeResultMsg"}), "");
}

// The signature covers the exact bytes of the note, so writing it again from the model could break
// it even if every value were equal. A loaded document therefore has to keep its text.
TEST(NotasArmazenadas, AStoredSignedNoteIsNeverRebuiltFromTheModel) {
  auto c = ComponenteNFCe();
  const std::string proc = LerArquivoTexto(std::string(KV_SOURCE_DIR) +
                                           "/tests/fiscal/fixtures/manual/nfce_dinheiro_cartao.xml");
  ASSERT_TRUE(c->NotasFiscais().LoadFromString(proc, true));
  const std::string lido = c->NotasFiscais()[0].XMLOriginal();
  const size_t a = proc.find("<NFe"), b = proc.find("</NFe>");
  // The whole NFe element, signature included, must be found unchanged in what the component
  // holds; the 6 adds the closing tag.
  EXPECT_NE(lido.find(proc.substr(a, b + 6 - a)), std::string::npos);
  // Asking for the signed text returns the stored one and does not sign again.
  EXPECT_EQ(c->NotasFiscais()[0].XMLAssinado(), lido);
  // Writing a note's XML reads it into its model.
  NotaFiscal& outra = c->NotasFiscais().Add();
  // Setting the text has to fill the model as well, or the key and protocol compared below would
  // be missing.
  ASSERT_TRUE(outra.SetXML(proc));
  EXPECT_EQ(outra.NumID(), c->NotasFiscais()[0].NumID());
  EXPECT_EQ(outra.NFe().procNFe.nProt, c->NotasFiscais()[0].NFe().procNFe.nProt);
}

}  // namespace
}  // namespace kv::fiscal::teste
