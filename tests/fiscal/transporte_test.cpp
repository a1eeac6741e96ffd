// The HTTPS transport with the company's client certificate against tools/fake-sefaz over mutual
// TLS: answers with the old-form PFX key, refusals of untrusted or misnamed servers and of a client
// without a certificate, time-outs, dropped connections and server errors; and the fake authority's
// own judgement of signed notes (authorised, duplicates, QR hash, scripted answers, receipts).
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "componente_fixture.h"
#include "support/servidor_tls.h"
#include "support/tempo_teste.h"

namespace kv::fiscal::teste {
namespace {

const char* kStatus =
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
    "<xServ>STATUS</xServ></consStatServ>";

std::string Envelope(const std::string& servico, const std::string& dados) {
  return "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
         servico + "\">" + dados + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

std::string SemDeclaracao(const std::string& s) {
  const size_t f = s.rfind("<?xml", 0) == 0 ? s.find("?>") : std::string::npos;
  return f == std::string::npos ? s : s.substr(f + 2);
}

std::string Lote(const std::string& nfe, bool sincrono = true) {
  return "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote><indSinc>" +
         std::string(sincrono ? "1" : "0") + "</indSinc>" + SemDeclaracao(nfe) + "</enviNFe>";
}

std::string Entre(const std::string& s, const std::string& tag) {
  return RetornarConteudoEntre(s, "<" + tag + ">", "</" + tag + ">");
}

std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nada)";
}

class Transporte : public ::testing::Test {
 protected:
  void SetUp() override { setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1); }
  void TearDown() override { unsetenv("KORVESSA_CA_BUNDLE"); }
  static std::string StatusUrl(const FakeSefazProcesso& f) {
    return f.Url("/ws/NfeStatusServico/NfeStatusServico4.asmx");
  }
  static std::string AutorizacaoUrl(const FakeSefazProcesso& f) {
    return f.Url("/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
  }
  // A signed NFC-e of number `numero` (and code cNF) from a component with the given CSC.
  static std::string NotaAssinada(TKrvNFe& c, int numero = 123, int cNF = 12345678,
                                  const std::function<void(TNFe&)>& ajustar = nullptr) {
    c.NotasFiscais().Clear();
    NotaFiscal& n = c.NotasFiscais().Add();
    n.NFe() = NFCeParaEnviar();
    n.NFe().Ide.nNF = numero;
    n.NFe().Ide.cNF = cNF;
    if (ajustar) ajustar(n.NFe());
    n.Assinar();
    return n.XMLAssinado();
  }
};

TEST_F(Transporte, AnsweredWithTheLegacyKeyThroughTheEndpointTable) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe("empresa-legacy.pfx");
  const std::string ini = kv::test::NewTempDir("ini") + "/ZAZaZOzAvodozav.ini";
  GravarTexto(ini, f.Controle("GET", "/_control/ini"));
  c->Configuracoes().Arquivos().SetIniServicos(ini);
  double versao = 4.0;
  std::string url, servico, acao;
  c->LerServicoDeParams(LayNfeStatusServico, versao, url, servico, acao);
  // Each state's authority under its own prefix, one per environment (the component is in homologation).
  EXPECT_EQ(url, f.Url("/homologacao/SP/ws/NfeStatusServico/NfeStatusServico4.asmx"));
  const std::string r = c->SSL().Enviar(Envelope("NFeStatusServico4", kStatus), url, "");
  EXPECT_EQ(Entre(r, "cStat"), "107");
  EXPECT_EQ(c->SSL().HTTPResultCode(), 200);
  EXPECT_FALSE(c->SSL().SSLHttpClass().HeaderResp.Linhas.empty());
  EXPECT_EQ(c->SSL().SSLHttpClass().HeaderResp.Linhas[0].rfind("HTTP/1.1 200", 0), 0u);
  const std::string log = f.Controle("GET", "/_control/log");
  EXPECT_NE(log.find("application/soap+xml; charset=utf-8; charset=utf-8"), std::string::npos) << log;
}

TEST_F(Transporte, RefusesUntrustedServersAndGoesNowhereWithoutACertificate) {
  struct Caso {
    const char* extra;
    bool comCertificado;
    bool comBundle;
    const char* codigo;
  };
  const Caso casos[] = {
      {"--server-cert server-outra-ca", true, true, "Erro Interno: 60\r\n"},
      {"--server-cert server-outro-host", true, true, "Erro Interno: 60\r\n"},
      {"", true, false, "Erro Interno: 60\r\n"},  // the test authority is not among the system's
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.extra);
    FakeSefazProcesso f(k.extra);
    auto c = ComponenteNFCe();
    if (!k.comBundle) unsetenv("KORVESSA_CA_BUNDLE");
    const std::string m = Mensagem([&] { c->SSL().Enviar(Envelope("NFeStatusServico4", kStatus), StatusUrl(f), ""); });
    EXPECT_EQ(m.rfind(k.codigo, 0), 0u) << m;
    setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
    EXPECT_EQ(f.Controle("GET", "/_control/log"), "[]");  // nothing reached the service
  }
  // Without a client certificate the server ends the handshake.
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  c->SSL().UseCertificateHTTP = false;
  const std::string m = Mensagem([&] { c->SSL().Enviar(Envelope("NFeStatusServico4", kStatus), StatusUrl(f), ""); });
  EXPECT_EQ(m.rfind("Erro Interno: ", 0), 0u) << m;
  EXPECT_EQ(m.find("Erro Interno: 0\r\n"), std::string::npos) << m;
  EXPECT_EQ(f.Controle("GET", "/_control/log"), "[]");
  // A plain request presents the company's certificate too, loading it when nothing loaded it yet.
  c->SSL().UseCertificateHTTP = true;
  c->SSL().DescarregarCertificado();
  EXPECT_NO_THROW(c->SSL().HTTPGet(StatusUrl(f)));
  EXPECT_NE(c->SSL().HTTPResultCode(), 0);
  EXPECT_TRUE(c->SSL().CertificadoLido());
  // A redirect from https to plain http is not followed.
  const std::string r = Mensagem([&] { c->SSL().Enviar("<a/>", f.Url("/ws/redireciona-http"), ""); });
  EXPECT_EQ(r.rfind("Erro Interno: 1\r\n", 0), 0u) << r;
}

// Each redirected request is rebuilt as a plain page request that keeps the SOAP action: no body, no
// extra header, "text/html" as its type; a POST becomes a GET after a 302 but not after a 307. Ten
// redirects are followed and the answer to the eleventh request is returned with its own status.
TEST_F(Transporte, RedirectsAreFollowedTenTimesAndKeepTheSoapAction) {
  kv::test::ServidorTls tls;
  ASSERT_TRUE(tls.Iniciar());
  setenv("KORVESSA_CA_BUNDLE", tls.cert.c_str(), 1);
  struct Pedido {
    std::string metodo, caminho, tipo, acao, autorizacao, corpo;
  };
  std::mutex m;
  std::vector<Pedido> pedidos;
  auto anotar = [&](const httplib::Request& q) {
    std::lock_guard<std::mutex> g(m);
    pedidos.push_back({q.method, q.path, q.get_header_value("Content-Type"), q.get_header_value("SOAPAction"),
                       q.get_header_value("Authorization"), q.body});
  };
  auto redireciona = [&](int status, const std::string& para) {
    return [&, status, para](const httplib::Request& q, httplib::Response& s) {
      anotar(q);
      s.status = status;
      s.set_header("Location", para);
      s.set_content("<html>movido</html>", "text/html");
    };
  };
  tls.server->Post("/ws/a.asmx", redireciona(307, "b.asmx; x=1"));  // next to the current one
  tls.server->Post("/ws/b.asmx", redireciona(302, "/fim"));         // from the root
  const std::string fim = tls.Url("/fim");
  tls.server->Post("/ws/c.asmx", redireciona(302, fim.substr(fim.find("//"))));  // without a scheme
  tls.server->Get("/fim", [&](const httplib::Request& q, httplib::Response& s) {
    anotar(q);
    s.set_content("<ok/>", "text/xml");
  });
  tls.server->Post(R"(/volta/(\d+))", [&](const httplib::Request& q, httplib::Response& s) {
    anotar(q);
    s.status = 307;
    s.set_header("Location", "/volta/" + std::to_string(std::stoi(q.matches[1]) + 1));
    s.set_content("passo " + std::string(q.matches[1]), "text/plain");
  });

  auto c = ComponenteNFCe();
  c->SSL().UseCertificateHTTP = false;
  EXPECT_EQ(c->SSL().Enviar("<a/>", tls.Url("/ws/a.asmx"), "urn:acao", "application/soap+xml", "Basic eA==", false),
            "<ok/>");
  EXPECT_EQ(c->SSL().HTTPResultCode(), 200);
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].tipo, "application/soap+xml; charset=utf-8");
  EXPECT_EQ(pedidos[0].autorizacao, "Basic eA==");
  EXPECT_EQ(pedidos[0].corpo, "<a/>");
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(pedidos[i].caminho);
    EXPECT_EQ(pedidos[i].tipo, "text/html; charset=utf-8");
    EXPECT_EQ(pedidos[i].acao, "\"urn:acao\"");
    EXPECT_EQ(pedidos[i].autorizacao, "");
    EXPECT_EQ(pedidos[i].corpo, "");
  }
  EXPECT_EQ(pedidos[1].metodo + " " + pedidos[1].caminho, "POST /ws/b.asmx");
  EXPECT_EQ(pedidos[2].metodo + " " + pedidos[2].caminho, "GET /fim");

  // A location without a scheme is reached over the current one.
  pedidos.clear();
  EXPECT_EQ(c->SSL().Enviar("<a/>", tls.Url("/ws/c.asmx"), "urn:acao", "", "", false), "<ok/>");
  EXPECT_EQ(pedidos.size(), 2u);

  // A user and password in the address are not sent; an empty host is this machine.
  tls.server->Post("/eco", [&](const httplib::Request& q, httplib::Response& s) {
    anotar(q);
    s.set_content("<eco/>", "text/xml");
  });
  pedidos.clear();
  std::string comUsuario = tls.Url("/eco");
  comUsuario.insert(comUsuario.find("//") + 2, "usuario:senha@");
  EXPECT_EQ(c->SSL().Enviar("<a/>", comUsuario, "urn:acao", "", "", false), "<eco/>");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].autorizacao, "");
  std::string semHost = tls.Url("/eco");
  const size_t h = semHost.find("//") + 2;
  semHost.erase(h, semHost.find(':', h) - h);
  ASSERT_EQ(semHost.rfind("https://:", 0), 0u) << semHost;
  // The request goes to localhost, whose name this server's certificate does not carry: refused by
  // the server check, not as a malformed address.
  Mensagem([&] { c->SSL().Enviar("<a/>", semHost, "urn:acao", "", "", false); });
  EXPECT_NE(c->SSL().InternalErrorCode(), 0);
  EXPECT_NE(c->SSL().InternalErrorCode(), static_cast<int>(CURLE_URL_MALFORMAT));

  pedidos.clear();
  EXPECT_EQ(c->SSL().Enviar("<a/>", tls.Url("/volta/0"), "urn:acao", "", "", false), "passo 10");
  EXPECT_EQ(c->SSL().HTTPResultCode(), 307);
  EXPECT_EQ(c->SSL().InternalErrorCode(), 0);
  EXPECT_EQ(pedidos.size(), 11u);
  // Checked by status, the same answer is a failure that names it.
  const std::string r = Mensagem([&] { c->SSL().Enviar("<a/>", tls.Url("/volta/0"), "urn:acao"); });
  EXPECT_EQ(r.rfind("Erro Interno: 0\r\nErro HTTP: 307\r\n", 0), 0u) << r;
}

TEST_F(Transporte, TimeOutsDropsAndServerErrors) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  c->SSL().TimeOut = 700;
  const std::string env = Envelope("NFeStatusServico4", kStatus);

  f.Script(R"({"servico":"status","tipo":"timeout","ms":2500})");
  auto t0 = std::chrono::steady_clock::now();
  std::string m = Mensagem([&] { c->SSL().Enviar(env, StatusUrl(f), ""); });
  EXPECT_EQ(m.rfind("Erro Interno: 28\r\nErro HTTP: 0\r\n", 0), 0u) << m;
  EXPECT_NE(m.find("TimeOut de Requisição"), std::string::npos) << m;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2400));  // not the server's 2500

  // The timed send gives up at its deadline (whole seconds: 999 ms give none) and leaves the request
  // to stop itself.
  c->SSL().TimeOutPorThread = true;
  c->SSL().TimeOut = 999;
  f.Script(R"({"servico":"status","tipo":"timeout","ms":2500})");
  t0 = std::chrono::steady_clock::now();
  EXPECT_THROW(
      {
        try {
          c->SSL().Enviar(env, StatusUrl(f), "");
        } catch (const EKrvDFeExceptionTimeOut& e) {
          EXPECT_STREQ(e.what(), "Timeout - Não foi possível obter a resposta do servidor");
          throw;
        }
      },
      EKrvDFeExceptionTimeOut);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kv::test::TestMs(600)));
  EXPECT_EQ(c->SSL().InternalErrorCode(), 28);  // the time-out's own code
  c->SSL().TimeOut = 5000;
  EXPECT_EQ(Entre(c->SSL().Enviar(env, StatusUrl(f), ""), "cStat"), "107");  // the next send goes through
  EXPECT_EQ(c->SSL().HTTPResultCode(), 200);
  EXPECT_EQ(c->SSL().InternalErrorCode(), 0);
  c->SSL().TimeOutPorThread = false;

  f.Script(R"({"servico":"status","tipo":"drop-antes"})");
  m = Mensagem([&] { c->SSL().Enviar(env, StatusUrl(f), ""); });
  EXPECT_EQ(m.rfind("Erro Interno: ", 0), 0u) << m;
  EXPECT_NE(m.find("Erro HTTP: 0\r\n"), std::string::npos) << m;
  EXPECT_EQ(m.find("Erro Interno: 0\r\n"), std::string::npos) << m;

  f.Script(R"({"servico":"status","tipo":"500"})");
  m = Mensagem([&] { c->SSL().Enviar(env, StatusUrl(f), ""); });
  EXPECT_EQ(m.rfind("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + StatusUrl(f) + "\r\n", 0), 0u) << m;
  EXPECT_NE(m.find("Erro interno do servidor"), std::string::npos) << m;  // the answer so far
}

// The time-out bounds silence, not the exchange: an answer that arrives in pieces over several times
// the time-out is read whole; a server that says nothing is left after about the time-out.
TEST_F(Transporte, ASlowAnswerThatKeepsComingIsReadAndASilentOneTimesOut) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  using kv::test::TestMs;
  c->SSL().TimeOut = TestMs(1000);
  const std::string env = Envelope("NFeStatusServico4", kStatus);

  // Ten pieces, 3.5 s in all.
  f.Script(R"({"servico":"status","tipo":"lento","ms":)" + std::to_string(TestMs(350)) + "}");
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Entre(c->SSL().Enviar(env, StatusUrl(f), ""), "cStat"), "107");
  EXPECT_GT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(TestMs(3000)));
  EXPECT_EQ(c->SSL().InternalErrorCode(), 0);

  f.Script(R"({"servico":"status","tipo":"timeout","ms":)" + std::to_string(TestMs(8000)) + "}");
  t0 = std::chrono::steady_clock::now();
  const std::string m = Mensagem([&] { c->SSL().Enviar(env, StatusUrl(f), ""); });
  EXPECT_EQ(m.rfind("Erro Interno: 28\r\nErro HTTP: 0\r\n", 0), 0u) << m;
  EXPECT_NE(m.find("TimeOut de Requisição"), std::string::npos) << m;
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(TestMs(3000)));
}

TEST_F(Transporte, TheFakeAuthorityJudgesSignedNotes) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  const std::string nota = NotaAssinada(*c);
  const std::string chave = c->NotasFiscais()[0].NumID();
  const std::string digVal = c->NotasFiscais()[0].NFe().signature.DigestValue;
  auto enviar = [&](const std::string& n, bool sincrono = true) {
    return c->SSL().Enviar(Envelope("NFeAutorizacao4", Lote(n, sincrono)), AutorizacaoUrl(f), "");
  };
  std::string r = enviar(nota);
  EXPECT_EQ(Entre(r, "cStat"), "104");
  const std::string prot = Entre(r, "infProt");
  EXPECT_EQ(Entre(prot, "cStat"), "100") << r;
  EXPECT_EQ(Entre(prot, "chNFe"), chave);
  EXPECT_EQ(Entre(prot, "digVal"), digVal);
  EXPECT_EQ(Entre(prot, "nProt").size(), 15u);

  // The same note again, then the same number under another key.
  r = Entre(enviar(nota), "infProt");
  EXPECT_EQ(Entre(r, "cStat"), "204");
  EXPECT_NE(Entre(r, "xMotivo").find("Duplicidade de NF-e"), std::string::npos);
  r = Entre(enviar(NotaAssinada(*c, 123, 87654321)), "infProt");
  EXPECT_EQ(Entre(r, "cStat"), "539");
  EXPECT_NE(Entre(r, "xMotivo").find("com diferença na Chave de Acesso [chNFe:" + chave + "]"), std::string::npos);

  // A QR code hashed with another CSC, a changed byte, and a scripted refusal.
  c->Configuracoes().Geral().SetCSC("OUTRO-CSC");
  r = Entre(enviar(NotaAssinada(*c, 124)), "infProt");
  EXPECT_EQ(Entre(r, "cStat"), "464");
  EXPECT_NE(r.find("Codigo de Hash"), std::string::npos);
  c->Configuracoes().Geral().SetCSC(kCSC);
  std::string alterada = NotaAssinada(*c, 125);
  alterada.replace(alterada.find("MERCADO EXEMPLO"), 7, "MERCADA");
  EXPECT_EQ(Entre(Entre(enviar(alterada), "infProt"), "cStat"), "297");
  f.Script(R"({"tipo":"rejeicao","cStat":778,"xMotivo":"Rejeição: Informado NCM inexistente [nItem:2]"})");
  r = Entre(enviar(NotaAssinada(*c, 126)), "infProt");
  EXPECT_EQ(Entre(r, "cStat"), "778");
  EXPECT_EQ(Entre(r, "xMotivo"), "Rejeição: Informado NCM inexistente [nItem:2]");
  EXPECT_EQ(Entre(Entre(enviar(NotaAssinada(*c, 126)), "infProt"), "cStat"), "100");  // the script was used up

  // A note of another company's certificate (the fake checks the signer's CNPJ root).
  auto outra = ComponenteNFCe("outra-empresa.pfx");
  outra->SSL().AntesDeAssinar = nullptr;
  const std::string semValidar = [&] {
    outra->NotasFiscais().Add().NFe() = NFCeParaEnviar();
    NotaFiscal& n = outra->NotasFiscais()[0];
    n.NFe().Ide.nNF = 127;
    n.GerarXML();
    return outra->SSL().Assinar(n.XMLOriginal(), "NFe", "infNFe");
  }();
  EXPECT_EQ(Entre(Entre(enviar(semValidar), "infProt"), "cStat"), "213");
}

TEST_F(Transporte, ReceiptIsProcessingThenProcessed) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  f.Script(R"({"tipo":"assincrono","processando":2})");
  const std::string r = c->SSL().Enviar(Envelope("NFeAutorizacao4", Lote(NotaAssinada(*c))),
                                        AutorizacaoUrl(f), "");
  EXPECT_EQ(Entre(r, "cStat"), "103");
  const std::string nRec = Entre(r, "nRec");
  ASSERT_EQ(nRec.size(), 15u);
  const std::string cons = "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                           "<nRec>" + nRec + "</nRec></consReciNFe>";
  const std::string url = f.Url("/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx");
  std::vector<std::string> estados;
  for (int i = 0; i < 3; ++i)
    estados.push_back(Entre(c->SSL().Enviar(Envelope("NFeRetAutorizacao4", cons), url, ""), "cStat"));
  EXPECT_EQ(estados, (std::vector<std::string>{"105", "105", "104"}));
  const std::string fim = c->SSL().Enviar(Envelope("NFeRetAutorizacao4", cons), url, "");
  EXPECT_EQ(Entre(Entre(fim, "infProt"), "cStat"), "100");
  // Dropped after recording: the note is authorised although the client heard nothing.
  f.Script(R"({"tipo":"drop-depois"})");
  EXPECT_NE(Mensagem([&] { c->SSL().Enviar(Envelope("NFeAutorizacao4", Lote(NotaAssinada(*c, 200))),
                                           AutorizacaoUrl(f), ""); }).find("Erro Interno: "),
            std::string::npos);
  EXPECT_NE(f.Controle("GET", "/_control/registros").find("\"numero\":200"), std::string::npos);
}


// A signed note edited inside infNFe and signed again by the same company, so that only the edit
// can be refused (the QR code of the online form does not depend on the edited fields).
std::string Reassinar(TKrvNFe& c, std::string xml, const std::string& de, const std::string& para) {
  const size_t a = xml.find("<Signature"), b = xml.find("</Signature>");
  xml.erase(a, b + 12 - a);
  const size_t p = xml.find(de);
  if (p == std::string::npos) throw std::runtime_error("sem \"" + de + "\"");
  xml.replace(p, de.size(), para);
  c.SSL().AntesDeAssinar = nullptr;
  return c.SSL().Assinar(SemDeclaracao(xml), "NFe", "infNFe");
}

// The base64 body of a PEM certificate, as X509Certificate carries it.
std::string CorpoPem(const std::string& arquivo) {
  std::string pem = LerBinario(arquivo), corpo;
  const size_t a = pem.find("-----BEGIN CERTIFICATE-----") + 27, b = pem.find("-----END CERTIFICATE-----");
  for (char ch : pem.substr(a, b - a))
    if (!isspace(static_cast<unsigned char>(ch))) corpo += ch;
  return corpo;
}

// An offline QR code made to say other things than the note, hashed right for what it says.
std::string QrOffline(const std::string& xml, int campo, const std::string& valor) {
  const size_t a = xml.find("?p=") + 3, b = xml.find("</qrCode>", a);
  std::vector<std::string> campos;
  for (size_t i = a;;) {
    const size_t f = xml.find('|', i);
    if (f == std::string::npos || f >= b) {
      campos.push_back(xml.substr(i, b - i));
      break;
    }
    campos.push_back(xml.substr(i, f - i));
    i = f + 1;
  }
  campos[static_cast<size_t>(campo)] = valor;
  std::string p;  // every field but the hash
  for (size_t k = 0; k + 1 < campos.size(); ++k) p += campos[k] + "|";
  const std::string texto = p.substr(0, p.size() - 1) + kCSC;
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d);
  std::string hash;
  for (unsigned char ch : d) {
    hash += "0123456789ABCDEF"[ch >> 4];
    hash += "0123456789ABCDEF"[ch & 15];
  }
  return xml.substr(0, a) + p + hash + xml.substr(b);
}

// The authority's business rules, one note breaking each (the code and text of the taxpayer's
// guide), and the valid notes that pass.
TEST_F(Transporte, TheFakeAuthorityAppliesTheGuidesRules) {
  FakeSefazProcesso f;
  auto c = ComponenteNFCe();
  f.Apontar(*c);
  const std::string urlSP = f.Url("/homologacao/SP/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
  const std::string homologacaoItem = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  using Ajuste = std::function<void(TNFe&)>;
  using Edicao = std::function<std::string(const std::string&)>;
  struct Caso {
    const char* nome;
    Ajuste ajustar;
    Edicao editar;
    int cStat;
    const char* motivo;
  };
  const auto total = [](Currency TICMSTot::*campo, double v) {
    return [campo, v](TNFe& n) { n.Total.ICMSTot.*campo = v; };
  };
  const auto agora = NowLocal();
  const auto offline = [](TNFe& n) {
    n.Ide.tpEmis = teOffLine;
    n.Ide.dhCont = n.Ide.dEmi;
    n.Ide.xJust = "SEM CONEXAO COM A INTERNET NO MOMENTO DA VENDA";
  };
  // The emitter's CNPJ with a wrong check digit (the writer refuses to write one), carried through the
  // key, whose own digit is right, and the QR code: only the CNPJ itself can be refused.
  const auto cnpjErrado = [&](const std::string& x) {
    const std::string chave = x.substr(x.find("Id=\"NFe") + 7, 44);
    std::string nova = chave.substr(0, 6) + "11222333000182" + chave.substr(20, 23);
    int soma = 0, peso = 2;
    for (size_t i = nova.size(); i-- > 0;) {
      soma += (nova[i] - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    const int dv = 11 - soma % 11;
    nova += std::to_string(dv >= 10 ? 0 : dv);
    std::string y = ReplaceAll(x, chave, nova);
    y = ReplaceAll(y, "<cDV>" + chave.substr(43) + "</cDV>", "<cDV>" + nova.substr(43) + "</cDV>");
    y = Reassinar(*c, y, "<emit><CNPJ>11222333000181</CNPJ>", "<emit><CNPJ>11222333000182</CNPJ>");
    return QrOffline(y, 0, nova);
  };
  const std::vector<Caso> casos = {
      {"valid", nullptr, nullptr, 100, "Autorizado o uso da NF-e"},
      {"vNF one cent off its formula is within the tolerance",
       [](TNFe& n) { n.Total.ICMSTot.vNF = 10.01, n.pag.vTroco = 9.99; }, nullptr, 100, "Autorizado o uso da NF-e"},
      {"ICMS base total", total(&TICMSTot::vBC, 24.19), nullptr, 531, "Rejeição: Total da BC ICMS difere do somatório dos itens"},
      {"ICMS total", total(&TICMSTot::vICMS, 4.36), nullptr, 532, "Rejeição: Total do ICMS difere do somatório dos itens"},
      {"ST base total", total(&TICMSTot::vBCST, 5), nullptr, 533, "Rejeição: Total da BC ICMS-ST difere do somatório dos itens"},
      {"ST total", total(&TICMSTot::vST, 1), nullptr, 534, "Rejeição: Total do ICMS-ST difere do somatório dos itens"},
      {"products total", total(&TICMSTot::vProd, 11), nullptr, 564,
       "Rejeição: Total do Produto / Serviço difere do somatório dos itens"},
      {"discount total", total(&TICMSTot::vDesc, 1), nullptr, 537, "Rejeição: Total do Desconto difere do somatório dos itens"},
      {"vNF two cents off", [](TNFe& n) { n.Total.ICMSTot.vNF = 10.02, n.pag.vTroco = 9.98; }, nullptr, 610,
       "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."},
      {"payments below the total", [](TNFe& n) { n.pag[0].vPag = 9, n.pag.vTroco = 0; }, nullptr, 865,
       "Rejeição: Total dos pagamentos menor que o total da nota"},
      {"no change", [](TNFe& n) { n.pag.vTroco = 0; }, nullptr, 866,
       "Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"},
      {"wrong change", [](TNFe& n) { n.pag.vTroco = 9; }, nullptr, 869, "Rejeição: Valor do troco incorreto"},
      {"emitter CNPJ with a wrong check digit", nullptr, cnpjErrado, 207, "Rejeição: CNPJ do emitente inválido"},
      // The emitter's registration, judged by the rules of its own state (SP).
      {"emitter IE with a wrong check digit", nullptr,
       [&](const std::string& x) { return Reassinar(*c, x, "<IE>110042490114</IE>", "<IE>110042490115</IE>"); }, 209,
       "Rejeição: IE do emitente inválida"},
      {"emitter IE of another state's form", nullptr,
       [&](const std::string& x) { return Reassinar(*c, x, "<IE>110042490114</IE>", "<IE>2243658792</IE>"); }, 209,
       "Rejeição: IE do emitente inválida"},
      {"NFC-e emitter ISENTO", nullptr,
       [&](const std::string& x) { return Reassinar(*c, x, "<IE>110042490114</IE>", "<IE>ISENTO</IE>"); }, 209,
       "Rejeição: IE do emitente inválida"},
      {"NFC-e not for a final consumer", [](TNFe& n) { n.Ide.indFinal = cfNao; }, nullptr, 716,
       "Rejeição: NFC-e em operação não destinada a consumidor final"},
      {"QR code at another state's address", nullptr,
       [](const std::string& x) { return ReplaceAll(x, "/homologacao/SP/qrcode?", "/homologacao/PR/qrcode?"); }, 395,
       "Rejeição: Endereço do site da UF da Consulta via QR-Code diverge do previsto"},
      {"QR code at the production address", nullptr,
       [](const std::string& x) { return ReplaceAll(x, "/homologacao/SP/qrcode?", "/SP/qrcode?"); }, 395,
       "Rejeição: Endereço do site da UF da Consulta via QR-Code diverge do previsto"},
      {"a no-payment line does not excuse the others",
       [](TNFe& n) {
         n.pag[0].vPag = 5, n.pag.vTroco = 0;
         auto& p = n.pag.New();
         p.tPag = fpSemPagamento;
         p.vPag = 0;
       },
       nullptr, 865, "Rejeição: Total dos pagamentos menor que o total da nota"},
      {"a no-payment line with a value",
       [](TNFe& n) {
         n.pag[0].vPag = 5, n.pag.vTroco = 0;
         auto& p = n.pag.New();
         p.tPag = fpSemPagamento;
         p.vPag = 5;
       },
       nullptr, 904, "Rejeição: Informado indevidamente campo valor de pagamento"},
      // The writer gives a Simples issuer's item its CSOSN group, so the regime is changed in the
      // signed document itself.
      {"CST on a Simples Nacional issuer", nullptr,
       [&](const std::string& x) { return Reassinar(*c, x, "<CRT>3</CRT>", "<CRT>1</CRT>"); }, 590,
       "Rejeição: Informado CST para emissor do Simples Nacional (CRT=1)"},
      {"CSOSN on a normal-regime issuer",
       [](TNFe& n) {
         n.Emit.CRT = crtSimplesNacional;
         n.Det[0].Imposto.ICMS.CSOSN = csosn102;
         n.Total.ICMSTot.vBC = 0, n.Total.ICMSTot.vICMS = 0;
       },
       [&](const std::string& x) { return Reassinar(*c, x, "<CRT>1</CRT>", "<CRT>3</CRT>"); }, 591,
       "Rejeição: Informado CSOSN para emissor que não é do Simples Nacional (CRT diferente de 1)"},
      {"another state's note", [](TNFe& n) { n.Ide.cUF = 41, n.Ide.cMunFG = 4106902; }, nullptr, 226,
       "Rejeição: Código da UF do Emitente diverge da UF autorizadora"},
      {"dhEmi 40 days old", [&](TNFe& n) { n.Ide.dEmi = agora - 40; }, nullptr, 228, "Rejeição: Data de Emissão muito atrasada"},
      {"NFC-e 10 minutes late", [&](TNFe& n) { n.Ide.dEmi = agora - 10.0 / 1440; }, nullptr, 704,
       "Rejeição: NFC-e com Data-Hora de emissão atrasada"},
      {"dhEmi an hour ahead", [&](TNFe& n) { n.Ide.dEmi = agora + 1.0 / 24; }, nullptr, 703,
       "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"},
      {"homologation: first item", nullptr,
       [&](const std::string& x) { return Reassinar(*c, x, "<xProd>" + homologacaoItem, "<xProd>REFRIGERANTE LATA"); }, 373,
       "Rejeição: Descricao do primeiro item diferente de NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"},
      {"homologation: recipient", [](TNFe& n) { n.Dest.CNPJCPF = "12346391905"; },
       [&](const std::string& x) {
         return Reassinar(*c, x, "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>",
                          "<xNome>ANA PEREIRA LIMA</xNome>");
       },
       598,
       "Rejeição: NF-e emitida em ambiente de homologação com Razão Social do destinatário diferente de NF-E EMITIDA EM "
       "AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"},
      {"expired signing certificate", nullptr,
       [](const std::string& x) {
         const size_t a = x.find("<X509Certificate>") + 17, b = x.find("</X509Certificate>");
         return x.substr(0, a) + CorpoPem(Certs("vencido.pem")) + x.substr(b);
       },
       291, "Rejeição: Certificado Assinatura Data Validade"},
      {"signing certificate not valid yet", nullptr,
       [](const std::string& x) {
         const size_t a = x.find("<X509Certificate>") + 17, b = x.find("</X509Certificate>");
         return x.substr(0, a) + CorpoPem(Certs("futuro.pem")) + x.substr(b);
       },
       291, "Rejeição: Certificado Assinatura Data Validade"},
      {"offline", offline, nullptr, 100, "Autorizado o uso da NF-e"},
      {"offline QR with another day", offline, [](const std::string& x) { return QrOffline(x, 3, "01" == x.substr(x.find("<dhEmi>") + 15, 2) ? "02" : "01"); },
       464, "Rejeição: Codigo de Hash no QR-Code difere do calculado"},
      {"offline QR with another total", offline, [](const std::string& x) { return QrOffline(x, 4, "9.99"); }, 464,
       "Rejeição: Codigo de Hash no QR-Code difere do calculado"},
      {"offline QR with another digest", offline, [](const std::string& x) { return QrOffline(x, 5, std::string(56, 'a')); },
       464, "Rejeição: Codigo de Hash no QR-Code difere do calculado"},
      // The environment: the note's against the service's, the QR's against the note's (hashed right
      // for what the QR says, but the authority hashes the note's own tpAmb).
      {"production note sent to homologation", [](TNFe& n) { n.Ide.tpAmb = taProducao; }, nullptr, 252,
       "Rejeição: Ambiente informado diverge do Ambiente de recebimento"},
      {"online QR of production", nullptr, [](const std::string& x) { return QrOffline(x, 2, "1"); }, 464,
       "Rejeição: Codigo de Hash no QR-Code difere do calculado"},
      {"offline QR of production", offline, [](const std::string& x) { return QrOffline(x, 2, "1"); }, 464,
       "Rejeição: Codigo de Hash no QR-Code difere do calculado"},
  };
  int numero = 200;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    std::string nota = NotaAssinada(*c, ++numero, 12345678, k.ajustar);
    if (k.editar) nota = k.editar(nota);
    const std::string r = c->SSL().Enviar(Envelope("NFeAutorizacao4", Lote(nota)), urlSP, "");
    const std::string prot = Entre(r, "infProt");
    EXPECT_EQ(Entre(prot, "cStat"), std::to_string(k.cStat)) << r;
    EXPECT_EQ(Entre(prot, "xMotivo"), k.motivo);
    EXPECT_EQ(Entre(prot, "nProt").empty(), k.cStat != 100);
  }
  // Nothing refused was recorded as authorised.
  std::string registros = f.Controle("GET", "/_control/registros");
  EXPECT_EQ(std::count(registros.begin(), registros.end(), '{'), 3) << registros;

  // A homologation note, status request and consultation sent to the production services.
  const std::string producao = f.Url("/SP/ws/NfeAutorizacao/NFeAutorizacao4.asmx");
  const std::string r = c->SSL().Enviar(Envelope("NFeAutorizacao4", Lote(NotaAssinada(*c, ++numero, 12345678))), producao, "");
  EXPECT_EQ(Entre(Entre(r, "infProt"), "cStat"), "252") << r;
  EXPECT_EQ(Entre(Entre(r, "infProt"), "xMotivo"), "Rejeição: Ambiente informado diverge do Ambiente de recebimento");
  const std::string s =
      c->SSL().Enviar(Envelope("NFeStatusServico4", kStatus), f.Url("/SP/ws/NfeStatusServico/NfeStatusServico4.asmx"), "");
  EXPECT_EQ(Entre(s, "cStat"), "252") << s;
  EXPECT_EQ(f.Controle("GET", "/_control/registros"), registros);
}

}  // namespace
}  // namespace kv::fiscal::teste
