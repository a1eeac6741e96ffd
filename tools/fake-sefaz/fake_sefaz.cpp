/*
 * Serves the NF-e web services over TLS on the loopback address, with a plain HTTP control server
 * beside them that scripts failures and reads back what was received. The constructor loads the
 * trusted authority, Bind sets up routes and ports, and Run then blocks until Stop. Servir takes
 * each request through headers, script, SOAP envelope and schema; Autorizar and ReceberEventos
 * judge notes and events and keep the outcome in registros_ and lotes_, which the consultation and
 * receipt services read later. The handlers run concurrently and share that state, the log and the
 * script queue under m_. That mutex is not recursive, so Registrar, TomarScript and
 * AssinaturaValida must be called without holding it.
 */
#include "fake_sefaz.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "regras_validacao.h"
#include "xml_nos.h"

namespace kv::fakesefaz {

namespace {

// The namespace declared on the answers' root elements. kNsSoap below is what Servir demands of
// the incoming envelope, so a SOAP 1.1 envelope, which has another namespace, gets a fault.
constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kNsSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kVerAplic = "FAKE-SEFAZ-4.00";

// Lets a unique_ptr own a libxml2 document, so the many early returns further down free it. Node
// pointers taken from a document die with it: the Doc must outlive them.
struct DocLivre {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocLivre>;

// Gives null for text that is not well formed. XML_PARSE_NONET keeps the parser from fetching
// anything over the network, and the other two options keep parse errors off stderr.
Doc Parse(const std::string& t) {
  xmlDocPtr d = xmlReadMemory(t.data(), static_cast<int>(t.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // A document that carries a DTD is refused even when it is well formed. It is freed by hand
  // because no Doc owns it yet.
  if (d && (d->intSubset || d->extSubset)) {
    xmlFreeDoc(d);
    return nullptr;
  }
  return Doc(d);
}

// xmlGetProp returns an allocated string that the caller owns, so it is copied into s before being
// freed.
std::string Atributo(xmlNodePtr n, const char* nome) {
  xmlChar* v = n ? xmlGetProp(n, X(nome)) : nullptr;
  std::string s = S(v);
  if (v) xmlFree(v);
  return s;
}

// Dumps with no indentation. The text is parsed again and its signatures are checked, and
// whitespace added inside signed content would change the digest.
std::string Serializar(xmlNodePtr n) {
  xmlBufferPtr b = xmlBufferCreate();
  xmlNodeDump(b, n->doc, n, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(b)), static_cast<size_t>(xmlBufferLength(b)));
  xmlBufferFree(b);
  return s;
}

// The element as a document of its own (its namespace declared on it).
Doc Isolar(xmlNodePtr n) {
  // The node is copied, not moved, so the request's tree stays whole and callers go on reading
  // from it. xmlReconciliateNs then declares on the copy the namespaces that were declared on its
  // former ancestors, which schema validation needs.
  xmlDocPtr d = xmlNewDoc(X("1.0"));
  xmlNodePtr c = xmlDocCopyNode(n, d, 1);
  xmlDocSetRootElement(d, c);
  xmlReconciliateNs(d, c);
  return Doc(d);
}

// Works in a single pass, so the ampersands it writes are not escaped again. Quotes stay as they
// are: the result fits element text, not attribute values.
std::string Escapar(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (c == '>') r += "&gt;";
    else r += c;
  }
  return r;
}

// Shifts the clock by three hours and formats it as UTC with a fixed -03:00, so the host's time
// zone plays no part. At 02:30 UTC on 1 January it gives 23:30 of 31 December, and the protocol
// numbers take their year digits from that same text.
std::string AgoraBrasilia() {
  const time_t t = time(nullptr) - 3 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[40];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
  return b;
}

// Writes upper-case hex, two digits per byte. Autorizar compares it to the QR-Code's last field
// with ==, so a lower-case hash in the QR does not match.
std::string Sha1Hex(const std::string& s) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  static const char* h = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : d) {
    r += h[c >> 4];
    r += h[c & 15];
  }
  return r;
}

// Modulo-11 check digit of the first 43 digits of a key.
int DigitoChave(const std::string& c43) {
  // The weights run from the right: 2, 3, up to 9, then 2 again. A key ending in 12 after zeros
  // sums 2*2 + 1*3 = 7, so the digit is 11 - 7 = 4; remainders 0 and 1 would give 11 and 10, which
  // do not fit one digit, and become 0. The argument must hold at least 43 characters, all digits,
  // as Autorizar checks first.
  int soma = 0, peso = 2;
  for (int i = 42; i >= 0; --i) {
    soma += (c43[static_cast<size_t>(i)] - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int r = soma % 11;
  return (r == 0 || r == 1) ? 0 : 11 - r;
}

// Line breaks and spaces are dropped first, since XML text may be wrapped. Text that is not valid
// Base64 gives an empty string, which Gunzip and Parse then turn into a null document.
std::string DecodificarBase64(const std::string& texto) {
  std::string b64;
  for (char c : texto)
    if (!isspace(static_cast<unsigned char>(c))) b64 += c;
  // Four characters decode to three bytes, so a buffer as long as the input has room to spare and
  // is cut to the real length afterwards. "QUI=" decodes to three bytes, one of them padding; the
  // loop at the end drops it and leaves "AB".
  std::string out(b64.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 0) return {};
  out.resize(static_cast<size_t>(n));
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (size_t i = b64.size(); i > 0 && b64[i - 1] == '='; --i)
    if (!out.empty()) out.pop_back();
  return out;
}

// The bytes of a gzip member; empty when they are not one.
std::string Gunzip(const std::string& dados) {
  // Adding 16 to the window bits makes zlib accept the gzip wrapper only, so a bare zlib or raw
  // deflate stream ends in an error and an empty result.
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  std::string out;
  char buf[16384];
  int r = Z_OK;
  // inflate returns Z_OK while it makes progress. Each round appends just what was written to buf:
  // its size less the room left over.
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  // Truncated input leaves the loop with an error code instead of Z_STREAM_END. What was already
  // unpacked is then thrown away, so a caller does not take half a request for a whole one.
  return r == Z_STREAM_END ? out : std::string();
}

// CNPJ of a signing certificate: the ICP-Brasil other-name 2.16.76.1.3.3, else the digits after
// ":" in the common name.
std::string CNPJDoCertificado(const std::string& derBase64) {
  // The padding bytes that EVP_DecodeBlock counts may stay at the end here, unlike in
  // DecodificarBase64: a DER certificate states its own length and d2i_X509 stops there.
  std::string der;
  {
    std::string b64;
    for (char c : derBase64)
      if (!isspace(static_cast<unsigned char>(c))) b64 += c;
    der.resize(b64.size());
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return "";
    der.resize(static_cast<size_t>(n));
  }
  // d2i_X509 moves the pointer it is given past what it has read, hence a separate variable
  // instead of the buffer's own address.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x) return "";
  std::string cnpj;
  if (auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr))) {
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && cnpj.empty(); ++i) {
      GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
      if (g->type != GEN_OTHERNAME) continue;
      char oid[64];
      OBJ_obj2txt(oid, sizeof oid, g->d.otherName->type_id, 1);
      // Only an OCTET STRING is read from the other-name. With another string type cnpj stays
      // empty and the common name below is tried.
      if (std::string(oid) == "2.16.76.1.3.3" && g->d.otherName->value->type == V_ASN1_OCTET_STRING) {
        const ASN1_STRING* s = g->d.otherName->value->value.octet_string;
        cnpj.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s)));
      }
    }
    GENERAL_NAMES_free(nomes);
  }
  if (cnpj.empty()) {
    char cn[256] = {0};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
    const std::string c = cn;
    // A common name such as "LOJA:12345678000195" gives the 14 characters after its first colon.
    // Without a colon the result is empty, which Autorizar refuses because it needs at least eight
    // digits to compare.
    const size_t dp = c.find(':');
    if (dp != std::string::npos) cnpj = c.substr(dp + 1, 14);
  }
  X509_free(x);
  return cnpj;
}

// Compiles the schema file anew on each call, so nothing is shared between threads. False covers
// an invalid document as well as a schema that cannot be loaded, and callers answer both as a
// schema rejection, some with erro in the text. After a valid document erro is left empty.
bool ValidarSchema(xmlDocPtr doc, const std::string& arquivo, std::string& erro) {
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arquivo.c_str());
  xmlSchemaPtr schema = pc ? xmlSchemaParse(pc) : nullptr;
  if (pc) xmlSchemaFreeParserCtxt(pc);
  if (!schema) {
    erro = "schema " + arquivo + " indisponível";
    return false;
  }
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
  struct Coleta {
    std::string primeiro;
  } coleta;
  // The callback is a plain C function pointer, so the lambda captures nothing and reaches coleta
  // through the user-data argument. Only the first message is kept.
  xmlSchemaSetValidStructuredErrors(
      vc,
      [](void* u, xmlErrorPtr e) {
        auto* c = static_cast<Coleta*>(u);
        if (c->primeiro.empty() && e && e->message) c->primeiro = e->message;
      },
      &coleta);
  // Zero means valid, a positive value is a validation error and a negative one an internal
  // failure; the last two both return false.
  const int r = xmlSchemaValidateDoc(vc, doc);
  xmlSchemaFreeValidCtxt(vc);
  xmlSchemaFree(schema);
  // libxml2 ends its messages with a newline, which would otherwise land inside the xMotivo of the
  // answer.
  erro = coleta.primeiro;
  while (!erro.empty() && (erro.back() == '\n' || erro.back() == '\r')) erro.pop_back();
  return r == 0;
}

// Inserts corpo as it comes, so it must already be well-formed XML with its text escaped.
// servicoWsdl becomes the last part of the result element's namespace and has to name the service
// that was called.
std::string Envelope(const std::string& servicoWsdl, const std::string& corpo) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
         "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
         "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
         servicoWsdl + "\">" + corpo + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// Escapes its text itself, unlike Envelope, so callers pass plain words. The code is the same for
// each fault, including the one sent with status 500 by script.
std::string Fault(const std::string& texto) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<soap:Body><soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code><soap:Reason>"
         "<soap:Text xml:lang=\"pt-BR\">" +
         Escapar(texto) + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

// Ends the connection without an answer.
void Derrubar(const httplib::Request& req) {
  // Shuts the socket down but does not close it: the descriptor still belongs to httplib, and
  // closing it here would free its number for another connection while httplib goes on using it.
  if (req.ssl) ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
}

// Ini writes a pair of sections for each of these. A state left out would have no endpoints in the
// table, although its path would still match the routes.
const char* kUFs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                      "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

// Used to build the addresses and to read them back. The route patterns in Bind spell the same
// prefix out, so the two must change together.
constexpr const char* kPrefixoHomologacao = "/homologacao";

// The authority a request was sent to: the state prefix of its path ("/SP/ws/...",
// "/homologacao/SP/ws/..."), 0 without one.
int UFDoCaminho(std::string caminho) {
  // With the prefix cut, "/homologacao/SP/ws/x" becomes "/SP/ws/x": "/ws/" is found at 3 and the
  // two characters from position 1 are "SP". In a bare "/ws/x" it is found at 0, so there is no
  // state and the result is 0.
  if (caminho.rfind(kPrefixoHomologacao, 0) == 0) caminho.erase(0, std::string(kPrefixoHomologacao).size());
  const size_t fim = caminho.find("/ws/");
  return fim != std::string::npos && fim > 1 ? CodigoUF(caminho.substr(1, fim - 1)) : 0;
}

// The environment a request was sent to, as the authorities keep one host per environment:
// homologation under "/homologacao/...", production under a bare authority prefix ("/SP/ws/..."),
// 0 for a path that names no authority (no environment check).
int AmbienteDoCaminho(const std::string& caminho) {
  // The prefix alone decides for homologation: "/homologacao/ws/x" gives 2 although UFDoCaminho
  // gives 0 for it, so the environment is checked there and the state is not. "/SP/ws/x" gives 1
  // and "/ws/x" gives 0.
  if (caminho.rfind(std::string(kPrefixoHomologacao) + "/", 0) == 0) return 2;
  const size_t fim = caminho.find("/ws/");
  return fim != std::string::npos && fim > 1 ? 1 : 0;
}

constexpr const char* kMotivoAmbiente = "Rejeição: Ambiente informado diverge do Ambiente de recebimento";

// A request's tpAmb against the environment of the service it was sent to.
bool AmbienteDiverge(int ambienteServico, const std::string& tpAmb) {
  // Compared as text, so an empty tpAmb differs from both environments. A service environment of 0
  // switches the check off.
  return ambienteServico != 0 && tpAmb != std::to_string(ambienteServico);
}

}  // namespace

// xmlsec has to be initialised in this order, the library before its crypto layers, and before any
// key manager is created. A failure throws, so an object that exists can verify signatures.
FakeSefaz::FakeSefaz(Opcoes opcoes) : op_(std::move(opcoes)) {
  xmlInitParser();
  if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
    throw std::runtime_error("xmlsec não inicializou");
  xmlSecKeysMngrPtr m = xmlSecKeysMngrCreate();
  if (!m || xmlSecCryptoAppDefaultKeysMngrInit(m) < 0) throw std::runtime_error("xmlsec: gerente de chaves");
  // The only certificate loaded as trusted. A signature verifies only when its certificate chains
  // up to this authority.
  const std::string ca = op_.pastaCertificados + "/ca.pem";
  if (xmlSecCryptoAppKeysMngrCertLoad(m, ca.c_str(), xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted) < 0)
    throw std::runtime_error("xmlsec: não carregou " + ca);
  gerenteChaves_ = m;
}

// The key manager goes first because destroying it still needs the library; the shutdown calls
// then undo the constructor's initialisation in reverse. They act on the whole process, so no
// other code may be using xmlsec by then.
FakeSefaz::~FakeSefaz() {
  if (gerenteChaves_) xmlSecKeysMngrDestroy(static_cast<xmlSecKeysMngrPtr>(gerenteChaves_));
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
}

// Prepares both servers without serving yet; connections are answered once Run is called. Port 0
// lets the system choose. The real numbers end up in porta_ and portaControle_, which Ini,
// EnderecoQRCode and the redirect read, so those mean nothing before this returns true. The routes
// capture this, so the object must outlive its servers.
bool FakeSefaz::Bind(int porta, int portaControle) {
  const std::string d = op_.pastaCertificados + "/";
  const std::string cert = d + op_.certificadoServidor + ".pem", chave = d + op_.certificadoServidor + ".key";
  const std::string ca = d + "ca.pem";
  // Passing the authority's certificate makes httplib demand a client certificate signed by it. A
  // client without one fails in the handshake and does not reach the handlers or the log.
  tls_ = std::make_unique<httplib::SSLServer>(cert.c_str(), chave.c_str(), ca.c_str());
  if (!tls_->is_valid()) return false;
  controle_ = std::make_unique<httplib::Server>();
  struct Rota {
    const char* caminho;
    const char* servico;
  };
  static const Rota rotas[] = {{"/ws/NfeAutorizacao/NFeAutorizacao4.asmx", "autorizacao"},
                               {"/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx", "retorno"},
                               {"/ws/NfeStatusServico/NfeStatusServico4.asmx", "status"},
                               {"/ws/NfeConsulta/NFeConsultaProtocolo4.asmx", "consulta"},
                               {"/ws/RecepcaoEvento/NFeRecepcaoEvento4.asmx", "evento"}};
  // Each authority's services under its own prefix ("/SP/ws/..."), as the endpoint table gives
  // them, and without one (no authority named: no state check).
  for (const auto& r : rotas) {
    const std::string servico = r.servico;
    std::string padrao = r.caminho;
    // httplib reads the route as a regular expression, so each dot gets a backslash. The search
    // resumes two places on, past the backslash and the dot it pushed forward; one place on it
    // would find the same dot for ever.
    for (size_t p = padrao.find('.'); p != std::string::npos; p = padrao.find('.', p + 2)) padrao.insert(p, "\\");
    // Both optional groups together accept "/ws/...", "/SP/ws/..." and
    // "/homologacao/SVC-AN/ws/...". The path is only matched here; Servir works out the state and
    // environment from it.
    tls_->Post("(?:/homologacao)?(?:/[A-Z-]+)?" + padrao,
               [this, servico](const httplib::Request& q, httplib::Response& s) { Servir(q, s, servico); });
  }
  tls_->Get("(?:/homologacao)?(?:/[A-Z-]+)?/qrcode", [](const httplib::Request&, httplib::Response& s) {
    s.set_content("<html><body>Consulta NFC-e (teste)</body></html>", "text/html");
  });
  tls_->Get("/consulta", [](const httplib::Request&, httplib::Response& s) {
    s.set_content("<html><body>Consulta NFC-e (teste)</body></html>", "text/html");
  });
  // A redirect to plain HTTP, for the clients that must refuse it.
  tls_->Post("/ws/redireciona-http", [this](const httplib::Request&, httplib::Response& s) {
    // The control port is read when the request arrives, not when the route is made: at this point
    // in Bind it has not been chosen yet.
    s.status = 302;
    s.set_header("Location", "http://127.0.0.1:" + std::to_string(portaControle_) + "/_control/log");
  });
  tls_->set_read_timeout(30, 0);
  auto ctl = [this](const httplib::Request& q, httplib::Response& s) { Controle(q, s); };
  controle_->Get(R"(/_control/.*)", ctl);
  controle_->Post(R"(/_control/.*)", ctl);
  controle_->Delete(R"(/_control/.*)", ctl);
  // Both ways of binding end in a port number or -1, so a single test covers a refused port and a
  // failed search for a free one.
  porta_ = porta == 0 ? tls_->bind_to_any_port("127.0.0.1") : (tls_->bind_to_port("127.0.0.1", porta) ? porta : -1);
  if (porta_ <= 0) return false;
  portaControle_ = portaControle == 0 ? controle_->bind_to_any_port("127.0.0.1")
                                      : (controle_->bind_to_port("127.0.0.1", portaControle) ? portaControle : -1);
  return portaControle_ > 0;
}

// Blocks the calling thread on the TLS server while the control server runs on its own. Once the
// TLS side ends, the control server must be stopped before the join, which would otherwise wait
// for ever.
void FakeSefaz::Run() {
  std::thread t([this] { controle_->listen_after_bind(); });
  tls_->listen_after_bind();
  controle_->stop();
  t.join();
}

void FakeSefaz::Stop() {
  {
    // A scripted silence ends with the server, which waits for its handlers.
    std::lock_guard<std::mutex> g(esperaM_);
    // Set under the mutex the waiting handler uses, so it cannot fall between that handler's test
    // of the flag and its sleep, where the notification would be lost. Waking the handlers comes
    // before stopping the servers, or Run would wait for the scripted time to pass.
    parando_ = true;
  }
  esperaCv_.notify_all();
  if (tls_) tls_->stop();
  if (controle_) controle_->stop();
}

// Both the URL-QRCode entry of Ini and the check in Autorizar come from here, so a client
// configured with the table passes that check. For SP in homologation the path is
// "/homologacao/SP/qrcode"; in production it is "/SP/qrcode".
std::string FakeSefaz::EnderecoQRCode(const std::string& uf, bool homologacao) const {
  return "https://127.0.0.1:" + std::to_string(porta_) + (homologacao ? kPrefixoHomologacao : "") + "/" + uf +
         "/qrcode";
}

// Needs the port that Bind stored. The 27 states and 4 further authorities, in two environments
// each, give 62 sections, with names such as [NFCe_SP_H].
std::string FakeSefaz::Ini() const {
  const std::string base = "https://127.0.0.1:" + std::to_string(porta_);
  std::string s = "; Endpoint table pointing at fake-sefaz on " + base + "\n";
  std::vector<std::string> secoes(std::begin(kUFs), std::end(kUFs));
  // The national and virtual authorities, for the events that go there.
  for (const char* extra : {"SVRS", "AN", "SVC-AN", "SVC-RS"}) secoes.push_back(extra);
  for (const std::string& uf : secoes) {
    for (const char* amb : {"P", "H"}) {
      // One host per environment, as the authorities have: a note sent to the other one is refused.
      const std::string ws = base + (std::string(amb) == "H" ? kPrefixoHomologacao : "") + "/" + uf + "/ws";
      s += std::string("[NFCe_") + uf + "_" + amb + "]\n";
      s += "NFeAutorizacao_4.00=" + ws + "/NfeAutorizacao/NFeAutorizacao4.asmx\n";
      s += "NFeRetAutorizacao_4.00=" + ws + "/NfeRetAutorizacao/NFeRetAutorizacao4.asmx\n";
      s += "NfeStatusServico_4.00=" + ws + "/NfeStatusServico/NfeStatusServico4.asmx\n";
      s += "NfeConsultaProtocolo_4.00=" + ws + "/NfeConsulta/NFeConsultaProtocolo4.asmx\n";
      s += "RecepcaoEvento_4.00=" + ws + "/RecepcaoEvento/NFeRecepcaoEvento4.asmx\n";
      s += "URL-QRCode=" + EnderecoQRCode(uf, std::string(amb) == "H") + "\n";
      // The consultation page is the same for all sections and has no state or environment prefix,
      // matching the single "/consulta" route.
      s += "URL-ConsultaNFCe=" + base + "/consulta\n\n";
    }
  }
  return s;
}

// Takes m_ itself. Callers must have released it, since a second lock on the same thread would
// hang.
void FakeSefaz::Registrar(const Json& entrada) {
  std::lock_guard<std::mutex> g(m_);
  log_.push_back(entrada);
}

// Scripts are tried in the order they were posted and the first that matches the service, or is
// for "*", is taken. One with vezes 2 serves two requests and is then removed; with 0 or less it
// is not counted down and stays until the queue is cleared. When nothing matches, s is left
// untouched.
bool FakeSefaz::TomarScript(const std::string& servico, Script& s) {
  std::lock_guard<std::mutex> g(m_);
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (it->servico != "*" && it->servico != servico) continue;
    // Copied before the erase below, which destroys the queued one. The caller works on its own
    // copy without the lock.
    s = *it;
    if (it->vezes > 0 && --it->vezes == 0) scripts_.erase(it);
    return true;
  }
  return false;
}

void FakeSefaz::Controle(const httplib::Request& req, httplib::Response& res) {
  const std::string caminho = req.path;
  auto ok = [&](const Json& j) { res.set_content(j.dump(), "application/json"); };
  if (caminho == "/_control/log") {
    // The lock lasts until the list has been written out, because handlers may be appending to it.
    // A DELETE empties the log first and so answers with an empty array.
    std::lock_guard<std::mutex> g(m_);
    if (req.method == "DELETE") log_ = Json::array();
    return ok(log_);
  }
  if (caminho == "/_control/ini") return res.set_content(Ini(), "text/plain; charset=utf-8");
  if (caminho == "/_control/registros") {
    std::lock_guard<std::mutex> g(m_);
    if (req.method == "DELETE") registros_.clear();
    Json a = Json::array();
    // A short view of each record for tests. Cancellation and events are not listed; they show in
    // the answer of the consultation service.
    for (const auto& r : registros_)
      a.push_back({{"chave", r.chave}, {"cnpj", r.cnpj}, {"modelo", r.modelo}, {"serie", r.serie},
                   {"numero", r.numero}, {"nProt", r.nProt}, {"digVal", r.digVal}});
    return ok(a);
  }
  if (caminho == "/_control/scripts") {
    if (req.method == "DELETE") {
      std::lock_guard<std::mutex> g(m_);
      scripts_.clear();
      return ok(Json::object());
    }
    // Parses without exceptions: broken JSON gives a discarded value, and this or anything but an
    // object is answered with 400.
    const Json j = Json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      res.status = 400;
      return ok({{"erro", "JSON inválido"}});
    }
    Script s;
    // The defaults describe one rejection of the next authorisation. The code itself has no useful
    // default: with cStat 0 a "rejeicao" script is used up but changes nothing, since the judging
    // code asks for a value above 0.
    s.servico = j.value("servico", "autorizacao");
    s.tipo = j.value("tipo", "rejeicao");
    s.cStat = j.value("cStat", 0);
    s.xMotivo = j.value("xMotivo", "");
    s.processando = j.value("processando", 0);
    s.ms = j.value("ms", 0);
    s.vezes = j.value("vezes", 1);
    std::lock_guard<std::mutex> g(m_);
    scripts_.push_back(s);
    return ok(Json::object());
  }
  res.status = 404;
  ok({{"erro", "desconhecido"}});
}

// Each stage returns as soon as it has an answer, so the order decides what a test sees: headers,
// script, envelope, then the service. The entry is filled in on the way and logged once at the
// end, with whatever was known by then.
void FakeSefaz::Servir(const httplib::Request& req, httplib::Response& res, const std::string& servico) {
  Json entrada = {{"servico", servico},
                  {"path", req.path},
                  {"content_type", req.get_header_value("Content-Type")},
                  {"soapaction", req.get_header_value("SOAPAction")},
                  {"bytes", req.body.size()}};
  Script script;
  bool temScript = false;  // taken once the headers pass
  // The common way out: sends the body and writes the log entry. A path that ends without it, such
  // as a dropped connection, has to call Registrar itself or the request is missing from the log.
  auto responder = [&](int status, const std::string& corpo, int cStat) {
    res.status = status;
    if (temScript && script.tipo == "lento") {
      // The headers at once, then the body in ten pieces, each after a pause of `ms`.
      const int pausa = script.ms > 0 ? script.ms : 500;
      // httplib calls the provider after Servir has returned, so it holds its own copies of the
      // body and the pause.
      res.set_chunked_content_provider("application/soap+xml; charset=utf-8",
                                       [corpo, pausa](size_t inicio, httplib::DataSink& saida) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(pausa));
                                         // The added 1 keeps a piece from being empty. A body of
                                         // 1000 bytes goes out as nine pieces of 101 and a last
                                         // one of 91, which min cuts to what remains.
                                         const size_t pedaco = corpo.size() / 10 + 1;
                                         const size_t n = std::min(pedaco, corpo.size() - inicio);
                                         if (!saida.write(corpo.data() + inicio, n)) return false;
                                         if (inicio + n >= corpo.size()) saida.done();
                                         return true;
                                       });
    } else {
      res.set_content(corpo, "application/soap+xml; charset=utf-8");
    }
    entrada["status"] = status;
    entrada["cStat"] = cStat;
    Registrar(entrada);
  };
  // Headers: SOAP 1.2 in UTF-8 (a charset named twice is tolerated, as the authorities do).
  const std::string ct = req.get_header_value("Content-Type");
  // Lower-cased for the comparison only; the log entry keeps the header as the client sent it.
  std::string ctl = ct;
  std::transform(ctl.begin(), ctl.end(), ctl.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ctl.rfind("application/soap+xml", 0) != 0 || ctl.find("charset=utf-8") == std::string::npos)
    return responder(415, Fault("Content-Type deve ser application/soap+xml; charset=utf-8"), 0);

  // A request refused for its headers does not use up a script. The four kinds that follow answer
  // before the body is parsed, so they leave no note, event or receipt behind.
  temScript = TomarScript(servico, script);
  if (temScript) entrada["script"] = script.tipo;
  if (temScript && script.tipo == "500") return responder(500, Fault("Erro interno do servidor"), 0);
  if (temScript && script.tipo == "vazio") return responder(200, "", 0);
  if (temScript && script.tipo == "ilegivel") return responder(200, Envelope("NFe", "resposta sem sentido"), 0);
  if (temScript && script.tipo == "sem-resultado")
    return responder(200,
                     "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                     "</soap:Body></soap:Envelope>",
                     0);
  if (temScript && script.tipo == "timeout") {
    std::unique_lock<std::mutex> g(esperaM_);
    // After the wait the request carries on and is processed as usual, so a note may be authorised
    // after its client has given up. Stop ends the wait early through parando_; a time of 0 means
    // one minute.
    esperaCv_.wait_for(g, std::chrono::milliseconds(script.ms > 0 ? script.ms : 60000), [this] { return parando_; });
  }
  if (temScript && script.tipo == "drop-antes") {
    // Dropped before any processing, so the note is not registered and a later consultation
    // answers 217. The script "drop-depois" is the opposite case.
    entrada["status"] = 0;
    Registrar(entrada);
    Derrubar(req);
    return;
  }

  Doc env = Parse(req.body);
  xmlNodePtr raiz = env ? xmlDocGetRootElement(env.get()) : nullptr;
  if (!raiz || S(raiz->name) != "Envelope" || !raiz->ns || S(raiz->ns->href) != kNsSoap)
    return responder(500, Fault("Envelope SOAP 1.2 inválido"), 0);
  if (Filho(raiz, "Header")) entrada["soap_header"] = true;
  xmlNodePtr corpo = Filho(raiz, "Body");
  xmlNodePtr msg = Filho(corpo, "nfeDadosMsg");
  xmlNodePtr dados = nullptr;
  // Whitespace around the request is made of text nodes, which are skipped; with several elements
  // the last is taken.
  for (xmlNodePtr c = msg ? msg->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) dados = c;
  // The zipped variant: the request gzipped and in Base64.
  Doc descompactado;
  if (!msg) {
    if (xmlNodePtr zip = Filho(corpo, "nfeDadosMsgZip")) {
      entrada["zip"] = true;
      // Each step turns bad input into an empty or null result, so a broken zip leaves dados null
      // and ends in the fault below. The unpacked document is declared outside this block because
      // dados points into it for the rest of the function.
      descompactado = Parse(Gunzip(DecodificarBase64(Texto(zip))));
      if (descompactado) dados = xmlDocGetRootElement(descompactado.get());
    }
  }
  if (!dados) return responder(500, Fault("nfeDadosMsg ausente"), 0);

  if (servico == "status") {
    // Validated as a document of its own, since the schema describes this element as the root and
    // knows nothing of the SOAP envelope around it.
    Doc d = Isolar(dados);
    std::string erro;
    if (!ValidarSchema(d.get(), op_.pastaSchemas + "/consStatServ_v4.00.xsd", erro))
      return responder(200, Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" xmlns=\"" +
                                                               std::string(kNsNFe) + "\"><tpAmb>2</tpAmb><verAplic>" +
                                                               kVerAplic + "</verAplic><cStat>215</cStat><xMotivo>"
                                                               "Rejeição: Falha no schema XML</xMotivo><cUF>35</cUF>"
                                                               "</retConsStatServ>"), 215);
    // Read only after the schema check, so the values echoed in the next answers have the form the
    // schema demands. The schema rejection above uses fixed ones instead.
    const std::string tpAmb = Texto(Filho(dados, "tpAmb"));
    const std::string cUF = Texto(Filho(dados, "cUF"));
    if (AmbienteDiverge(AmbienteDoCaminho(req.path), tpAmb))
      return responder(200,
                       Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(kNsNFe) +
                                                         "\"><tpAmb>" + tpAmb + "</tpAmb><verAplic>" + kVerAplic +
                                                         "</verAplic><cStat>252</cStat><xMotivo>" + kMotivoAmbiente +
                                                         "</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" +
                                                         AgoraBrasilia() + "</dhRecbto></retConsStatServ>"),
                       252);
    return responder(200,
                     Envelope("NFeStatusServico4", "<retConsStatServ versao=\"4.00\" xmlns=\"" + std::string(kNsNFe) +
                                                       "\"><tpAmb>" + tpAmb + "</tpAmb><verAplic>" + kVerAplic +
                                                       "</verAplic><cStat>107</cStat><xMotivo>Serviço em Operação"
                                                       "</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" +
                                                       AgoraBrasilia() + "</dhRecbto><tMed>1</tMed></retConsStatServ>"),
                     107);
  }

  if (servico == "consulta") {
    Doc d = Isolar(dados);
    std::string erro;
    // The opening shared by all consultation answers. It is built before validation, so even the
    // schema rejection repeats the tpAmb that was sent.
    const std::string cab = "<retConsSitNFe versao=\"4.00\" xmlns=\"" + std::string(kNsNFe) + "\"><tpAmb>" +
                            Texto(Filho(dados, "tpAmb")) + "</tpAmb><verAplic>" + kVerAplic + "</verAplic>";
    if (!ValidarSchema(d.get(), op_.pastaSchemas + "/consSitNFe_v4.00.xsd", erro))
      return responder(200, Envelope("NFeConsultaProtocolo4", cab + "<cStat>215</cStat><xMotivo>Rejeição: Falha no "
                                                                    "schema XML</xMotivo><cUF>35</cUF><dhRecbto>" +
                                                                    AgoraBrasilia() + "</dhRecbto></retConsSitNFe>"),
                       215);
    const std::string chave = Texto(Filho(dados, "chNFe"));
    if (AmbienteDiverge(AmbienteDoCaminho(req.path), Texto(Filho(dados, "tpAmb"))))
      return responder(200, Envelope("NFeConsultaProtocolo4", cab + "<cStat>252</cStat><xMotivo>" + kMotivoAmbiente +
                                                                    "</xMotivo><cUF>" + chave.substr(0, 2) +
                                                                    "</cUF><dhRecbto>" + AgoraBrasilia() +
                                                                    "</dhRecbto><chNFe>" + chave +
                                                                    "</chNFe></retConsSitNFe>"),
                       252);
    // A denied note (the recipient's or the issuer's irregular situation), as the authority answers it.
    if (temScript && script.tipo == "denegada")
      return responder(200, Envelope("NFeConsultaProtocolo4",
                                     cab + "<cStat>" + std::to_string(script.cStat ? script.cStat : 302) +
                                         "</cStat><xMotivo>" +
                                         (script.xMotivo.empty() ? std::string("Uso Denegado: Irregularidade fiscal do "
                                                                               "destinatario")
                                                                 : script.xMotivo) +
                                         "</xMotivo><cUF>" + chave.substr(0, 2) + "</cUF><dhRecbto>" + AgoraBrasilia() +
                                         "</dhRecbto><chNFe>" + chave + "</chNFe></retConsSitNFe>"),
                       script.cStat ? script.cStat : 302);
    // The record is copied under the lock and the answer is built from the copy, so another thread
    // may add notes or events meanwhile.
    Registro r;
    bool achou = false;
    {
      std::lock_guard<std::mutex> g(m_);
      for (const auto& x : registros_)
        if (x.chave == chave) {
          r = x;
          achou = true;
        }
    }
    const std::string cUF = chave.substr(0, 2);
    if (!achou)
      return responder(200, Envelope("NFeConsultaProtocolo4", cab + "<cStat>217</cStat><xMotivo>Rejeição: NF-e não "
                                                                    "consta na base de dados da SEFAZ</xMotivo><cUF>" +
                                                                    cUF + "</cUF><dhRecbto>" + AgoraBrasilia() +
                                                                    "</dhRecbto><chNFe>" + chave +
                                                                    "</chNFe></retConsSitNFe>"),
                       217);
    // The note's registered events follow its protocol, one procEventoNFe each (retConsSitNFe 4.00).
    std::string eventos;
    // Joined in the order the events were registered. The string is empty for a note without
    // events, and the answer then ends with the protocol.
    for (const std::string& e : r.eventos) eventos += e;
    // A cancelled note answers 101 but still carries its original authorisation protocol, with the
    // cancellation among the events after it.
    if (r.cancelada)
      return responder(200, Envelope("NFeConsultaProtocolo4", cab + "<cStat>101</cStat><xMotivo>Cancelamento de NF-e "
                                                                    "homologado</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" +
                                                                    AgoraBrasilia() + "</dhRecbto><chNFe>" + chave +
                                                                    "</chNFe>" + r.protNFe + eventos +
                                                                    "</retConsSitNFe>"),
                       101);
    return responder(200, Envelope("NFeConsultaProtocolo4", cab + "<cStat>100</cStat><xMotivo>Autorizado o uso da "
                                                                  "NF-e</xMotivo><cUF>" + cUF + "</cUF><dhRecbto>" +
                                                                  AgoraBrasilia() + "</dhRecbto><chNFe>" + chave +
                                                                  "</chNFe>" + r.protNFe + eventos + "</retConsSitNFe>"),
                     100);
  }

  if (servico == "evento") {
    int cStatLote = 0;
    // The batch code travels back through cStatLote for the log. Refusals of single events show
    // only inside resp.
    const std::string resp =
        ReceberEventos(dados, temScript ? &script : nullptr, cStatLote, AmbienteDoCaminho(req.path));
    return responder(200, Envelope("NFeRecepcaoEvento4", resp), cStatLote);
  }

  if (servico == "retorno") {
    Doc d = Isolar(dados);
    std::string erro;
    if (!ValidarSchema(d.get(), op_.pastaSchemas + "/consReciNFe_v4.00.xsd", erro))
      return responder(200, Envelope("NFeRetAutorizacao4", "<retConsReciNFe versao=\"4.00\" xmlns=\"" +
                                                               std::string(kNsNFe) + "\"><tpAmb>2</tpAmb><verAplic>" +
                                                               kVerAplic + "</verAplic><nRec>000000000000000</nRec>"
                                                               "<cStat>225</cStat><xMotivo>Rejeição: Falha no Schema "
                                                               "XML</xMotivo><cUF>35</cUF><dhRecbto>" +
                                                               AgoraBrasilia() + "</dhRecbto></retConsReciNFe>"), 225);
    const std::string nRec = Texto(Filho(dados, "nRec"));
    const std::string tpAmbConsulta = Texto(Filho(dados, "tpAmb"));
    if (AmbienteDiverge(AmbienteDoCaminho(req.path), tpAmbConsulta))
      return responder(200, Envelope("NFeRetAutorizacao4", "<retConsReciNFe versao=\"4.00\" xmlns=\"" +
                                                               std::string(kNsNFe) + "\"><tpAmb>" + tpAmbConsulta +
                                                               "</tpAmb><verAplic>" + kVerAplic + "</verAplic><nRec>" +
                                                               nRec + "</nRec><cStat>252</cStat><xMotivo>" +
                                                               kMotivoAmbiente + "</xMotivo><cUF>35</cUF><dhRecbto>" +
                                                               AgoraBrasilia() + "</dhRecbto></retConsReciNFe>"), 252);
    std::string corpoResp;
    int cStat;
    Lote lote;
    bool achou = false;
    {
      std::lock_guard<std::mutex> g(m_);
      auto it = lotes_.find(nRec);
      if (it != lotes_.end()) {
        achou = true;
        // The copy is taken before the count goes down, so a batch stored with 2 answers 105
        // twice, copying 2 and then 1, and 104 on the third query, copying 0.
        lote = it->second;  // a batch still processing answers 105 and counts one answer down
        if (it->second.processando > 0) --it->second.processando;
      }
    }
    // A known receipt answers with the environment its note was sent in; an unknown one has none
    // and gets 2.
    std::string cab = "<retConsReciNFe versao=\"4.00\" xmlns=\"" + std::string(kNsNFe) + "\"><tpAmb>" +
                      std::to_string(achou ? lote.tpAmb : 2) + "</tpAmb><verAplic>" + kVerAplic + "</verAplic><nRec>" +
                      nRec + "</nRec>";
    if (!achou) {
      cStat = 106;
      corpoResp = cab + "<cStat>106</cStat><xMotivo>Lote não localizado</xMotivo><cUF>35</cUF><dhRecbto>" +
                  AgoraBrasilia() + "</dhRecbto></retConsReciNFe>";
    } else if (lote.processando > 0) {
      cStat = 105;
      corpoResp = cab + "<cStat>105</cStat><xMotivo>Lote em processamento</xMotivo><cUF>" + std::to_string(lote.cUF) +
                  "</cUF><dhRecbto>" + AgoraBrasilia() + "</dhRecbto></retConsReciNFe>";
    } else {
      cStat = 104;
      // Some authorities write their reasons with HTML character names ("&atilde;"): sent as scripted.
      corpoResp = cab + "<cStat>104</cStat><xMotivo>" + (lote.motivo.empty() ? "Lote processado" : lote.motivo) +
                  "</xMotivo><cUF>" + std::to_string(lote.cUF) +
                  "</cUF><dhRecbto>" + AgoraBrasilia() + "</dhRecbto>" + lote.resposta + "</retConsReciNFe>";
    }
    return responder(200, Envelope("NFeRetAutorizacao4", corpoResp), cStat);
  }

  // Authorisation.
  int cStatLote = 0, cUF = 0, tpAmb = 2;
  bool sincrono = true, derrubarDepois = false;
  std::string recibo;
  // Autorizar gets text and parses a document of its own, so what it registers there for the
  // signature check does not touch the request's tree.
  const std::string enviNFe = Serializar(dados);
  const std::string resp =
      Autorizar(enviNFe, cStatLote, sincrono, temScript ? &script : nullptr, derrubarDepois, recibo, cUF, tpAmb,
                UFDoCaminho(req.path), AmbienteDoCaminho(req.path));
  // Empty for a synchronous answer.
  entrada["recibo"] = recibo;
  // The note has been judged and, when accepted, registered by now; only the answer is lost. The
  // log keeps the batch code the client did not receive, and a consultation by key still finds the
  // note.
  if (derrubarDepois) {
    entrada["status"] = 0;
    entrada["cStat"] = cStatLote;
    Registrar(entrada);
    Derrubar(req);
    return;
  }
  responder(200, Envelope("NFeAutorizacao4", resp), cStatLote);
}

// Judges a batch by its first NFe and returns the retEnviNFe text, with the rest handed back
// through the reference arguments. The verdict on the note goes into its protNFe; the batch code
// says only whether the batch was taken.
std::string FakeSefaz::Autorizar(const std::string& enviNFeTexto, int& cStatLote, bool& sincrono, Script* script,
                                 bool& derrubarDepois, std::string& recibo, int& cUFResp, int& tpAmbResp,
                                 int cUFAutorizador, int ambienteServico) {
  // Builds the batch answer with the environment and state known at the moment it is called.
  // Before they are read from the note it uses the caller's values, and a state of 0 is answered
  // as 35.
  auto lote = [&](int cStat, const std::string& motivo, const std::string& extra) {
    cStatLote = cStat;
    return "<retEnviNFe versao=\"4.00\" xmlns=\"" + std::string(kNsNFe) + "\"><tpAmb>" + std::to_string(tpAmbResp) +
           "</tpAmb><verAplic>" + kVerAplic + "</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
           Escapar(motivo) + "</xMotivo><cUF>" + std::to_string(cUFResp ? cUFResp : 35) + "</cUF><dhRecbto>" +
           AgoraBrasilia() + "</dhRecbto>" + extra + "</retEnviNFe>";
  };
  Doc d = Parse(enviNFeTexto);
  xmlNodePtr envi = d ? xmlDocGetRootElement(d.get()) : nullptr;
  if (!envi || S(envi->name) != "enviNFe") return lote(225, "Rejeição: Falha no Schema XML do lote de NFe", "");
  xmlNodePtr nfe = Filho(envi, "NFe");
  xmlNodePtr inf = Filho(nfe, "infNFe");
  xmlNodePtr ide = Filho(inf, "ide");
  // State, environment and synchrony are read before validation so that a schema rejection can
  // already echo them. A missing or non-numeric state becomes 0 through atoi.
  cUFResp = std::atoi(Texto(Filho(ide, "cUF")).c_str());
  tpAmbResp = std::atoi(Texto(Filho(ide, "tpAmb")).c_str());
  // The answer carries 1 or 2 and nothing else. Later checks use the note's own text in tpAmbNota,
  // not this number.
  if (tpAmbResp != 1) tpAmbResp = 2;
  sincrono = Texto(Filho(envi, "indSinc")) == "1";
  std::string erro;
  if (!ValidarSchema(d.get(), op_.pastaSchemas + "/enviNFe_v4.00.xsd", erro))
    return lote(225, "Rejeição: Falha no Schema XML do lote de NFe [" + erro + "]", "");

  // The note's own judgement.
  const std::string id = Atributo(inf, "Id");
  // An Id of 47 characters is a three-letter prefix and the 44-digit key. Another length is kept
  // whole and fails the 44-digit test further down, unless an earlier check has already refused
  // the note.
  const std::string chave = id.size() == 47 ? id.substr(3) : id;
  xmlNodePtr emit = Filho(inf, "emit");
  const std::string cnpj = Texto(Filho(emit, "CNPJ"));
  const int modelo = std::atoi(Texto(Filho(ide, "mod")).c_str());
  const int serie = std::atoi(Texto(Filho(ide, "serie")).c_str());
  const int numero = std::atoi(Texto(Filho(ide, "nNF")).c_str());
  xmlNodePtr sig = nullptr;
  for (xmlNodePtr c = nfe ? nfe->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && S(c->name) == "Signature") sig = c;
  const std::string digVal = Texto(Busca(sig ? sig->children : nullptr, "DigestValue"));
  // The running verdict: 100 means nothing has been refused so far. Each later check runs only
  // while it is 100, so the first failure gives the answer, and moving a check changes which code
  // a note with several errors receives.
  int cStat = 100;
  std::string motivo = "Autorizado o uso da NF-e";
  const std::string tpAmbNota = Texto(Filho(ide, "tpAmb"));

  // A note of one environment sent to the other's service.
  if (AmbienteDiverge(ambienteServico, tpAmbNota)) {
    cStat = 252;
    motivo = kMotivoAmbiente;
  }

  // The signing certificate's validity, then the signature by an independent implementation,
  // trusting only the test authority.
  const time_t recebimento = time(nullptr);
  // A note without a signature passes over this check and is refused with 297 by the next one. The
  // time is taken once and also given to the business rules, so both judge the same moment.
  if (sig && cStat == 100) {
    const Recusa r = ValidadeDoCertificado(Texto(Busca(sig->children, "X509Certificate")), recebimento);
    if (r) {
      cStat = r.cStat;
      motivo = r.xMotivo;
    }
  }
  if (cStat == 100) {
    // The signature refers to the signed element by its Id. Without a DTD libxml2 does not treat
    // that attribute as an identifier, so it is registered by hand; otherwise xmlsec could not
    // find the element and verification would fail.
    xmlAttrPtr a = xmlHasProp(inf, X("Id"));
    if (a) xmlAddID(nullptr, d.get(), X(id.c_str()), a);
    bool valida = false;
    if (sig) {
      // The lock keeps verifications one at a time, because they share a single key manager.
      std::lock_guard<std::mutex> g(m_);
      xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(static_cast<xmlSecKeysMngrPtr>(gerenteChaves_));
      // Both tests are needed: the return value says only that the processing ran, while the
      // status says that the digest and signature matched.
      if (ctx && xmlSecDSigCtxVerify(ctx, sig) >= 0 && ctx->status == xmlSecDSigStatusSucceeded) valida = true;
      if (ctx) xmlSecDSigCtxDestroy(ctx);
    }
    if (!valida) {
      cStat = 297;
      motivo = "Rejeição: Assinatura difere do calculado";
    }
  }
  if (cStat == 100) {
    // sig cannot be null here, because a note without a signature already holds 297.
    const std::string doCert = CNPJDoCertificado(Texto(Busca(sig->children, "X509Certificate")));
    // Only the first eight digits, the company's root, have to agree, so a certificate of
    // 12345678000195 may sign for the branch 12345678000276. The lengths are tested first, so two
    // short or empty values do not count as equal.
    if (doCert.size() < 8 || cnpj.size() < 8 || doCert.compare(0, 8, cnpj, 0, 8) != 0) {
      cStat = 213;
      motivo = "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital";
    }
  }
  if (cStat == 100) {
    // Length and digits are settled before the check digit is worked out, since the code that
    // follows reads fixed positions up to 43.
    bool digitos = chave.size() == 44 && std::all_of(chave.begin(), chave.end(), ::isdigit);
    if (!digitos || DigitoChave(chave.substr(0, 43)) != chave[43] - '0') {
      cStat = 253;
      motivo = "Rejeição: Digito Verificador da chave de acesso composta inválida";
    } else {
      const std::string dh = Texto(Filho(ide, "dhEmi"));
      // Rebuilds the first 43 digits from the note's fields: state 2, year and month 4, CNPJ 14,
      // model 2, series 3, number 9, emission type 1 and code 8. A dhEmi starting "2024-05" gives
      // "2405" and series "1" becomes "001". The min keeps an overlong value from turning the
      // unsigned padding count into a huge one.
      const std::string esperado = Texto(Filho(ide, "cUF")) + (dh.size() >= 7 ? dh.substr(2, 2) + dh.substr(5, 2) : "") +
                                   cnpj + Texto(Filho(ide, "mod")) +
                                   std::string(3 - std::min<size_t>(3, Texto(Filho(ide, "serie")).size()), '0') +
                                   Texto(Filho(ide, "serie")) +
                                   std::string(9 - std::min<size_t>(9, Texto(Filho(ide, "nNF")).size()), '0') +
                                   Texto(Filho(ide, "nNF")) + Texto(Filho(ide, "tpEmis")) + Texto(Filho(ide, "cNF"));
      if (esperado != chave.substr(0, 43)) {
        cStat = 502;
        motivo = "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes";
      }
    }
  }
  if (cStat == 100 && modelo == 65) {
    const std::string qr = Texto(Busca(nfe ? nfe->children : nullptr, "qrCode"));
    const size_t p = qr.find("?p=");
    std::vector<std::string> campos;
    if (p != std::string::npos) {
      std::string resto = qr.substr(p + 3);
      size_t i = 0;
      // Splits on the bar and keeps empty fields, so positions stay fixed: "a||b" gives three
      // fields. Without "?p=" the list stays empty and the note ends in 464, unless the address
      // was refused first.
      while (true) {
        const size_t f = resto.find('|', i);
        campos.push_back(resto.substr(i, f == std::string::npos ? std::string::npos : f - i));
        if (f == std::string::npos) break;
        i = f + 1;
      }
    }
    // Each state publishes its own consultation address, one per environment (judged by a named
    // authority only, as the state check is).
    const std::string endereco = qr.substr(0, qr.find('?'));
    // The address before the question mark must be the one of the note's state and environment.
    // The rest still runs after a mismatch, but 464 is set only over 100, so 395 stands.
    if (cUFAutorizador != 0 &&
        endereco != EnderecoQRCode(SiglaUF(std::atoi(Texto(Filho(ide, "cUF")).c_str())), tpAmbNota == "2")) {
      cStat = 395;
      motivo = "Rejeição: Endereço do site da UF da Consulta via QR-Code diverge do previsto";
    }
    bool confere = false;
    // The authority hashes the note's own values: a QR whose tpAmb is not the note's does not match.
    if (campos.size() >= 5 && campos[1] == "2" && campos[2] == tpAmbNota) {
      std::string parametros;
      // The hashed text is every field but the last two, each followed by a bar, then the token
      // number and the CSC. With the five fields key|2|2|1|hash that is "key|2|2|" followed by "1"
      // and the CSC.
      for (size_t k = 0; k + 2 < campos.size(); ++k) parametros += campos[k] + "|";
      const std::string idToken = campos[campos.size() - 2];
      confere = campos[0] == chave && idToken == std::to_string(op_.idCSC) &&
                Sha1Hex(parametros + idToken + op_.csc) == campos.back();
      // Offline (eight fields): the day of dhEmi, vNF and the digest's hex must be the note's own;
      // the authority computes the hash from the note's values, so any difference fails it.
      if (confere && campos.size() == 8) {
        const std::string dh = Texto(Filho(ide, "dhEmi"));
        const std::string vNF = Texto(Busca(inf ? inf->children : nullptr, "vNF"));
        std::string hex;
        static const char* h = "0123456789abcdef";
        // Takes the hex of the Base64 characters, not of the decoded digest: an "A" becomes "41",
        // and a 28-character DigestValue gives 56 hex digits.
        for (unsigned char c : digVal) {
          hex += h[c >> 4];
          hex += h[c & 15];
        }
        std::string digQr = campos[5];
        std::transform(digQr.begin(), digQr.end(), digQr.begin(), ::tolower);
        // The day is characters 8 and 9 of dhEmi, so "2024-05-17T..." gives "17". The amount is
        // compared as text: "10.0" does not match "10.00". The digest may come in either case.
        confere = dh.size() >= 10 && campos[3] == dh.substr(8, 2) && campos[4] == vNF && digQr == hex;
      }
    } else if (campos.size() >= 3 && campos[1] == "3") {
      confere = campos[0] == chave && campos[2] == tpAmbNota;  // version 3 carries no hash
    }
    // Reached with 395 already set when the address was wrong; the second test keeps that first
    // reason.
    if (!confere && cStat == 100) {
      cStat = 464;
      motivo = "Rejeição: Codigo de Hash no QR-Code difere do calculado";
    }
  }
  // The business rules of the taxpayer's guide.
  if (cStat == 100) {
    // These rules run after the signature, key and QR checks, so their codes appear only for a
    // note that is sound in those respects. The state lets them judge where the note was sent,
    // with 0 for no state named.
    const Recusa r = RegrasDaNota(inf, cUFAutorizador, recebimento);
    if (r) {
      cStat = r.cStat;
      motivo = r.xMotivo;
    }
  }
  std::string nRecDup;
  if (cStat == 100) {
    std::lock_guard<std::mutex> g(m_);
    // A note is a duplicate when issuer, model, series and number agree. With the same key it is
    // the same note sent again, and 204 returns the protocol already given; with another key it is
    // a different note on a used number, 539. Only authorised notes are in the list, so a refused
    // one may be sent again.
    for (const auto& r : registros_) {
      if (r.cnpj == cnpj && r.modelo == modelo && r.serie == serie && r.numero == numero) {
        if (r.chave == chave) {
          cStat = 204;
          motivo = "Rejeição: Duplicidade de NF-e [nProt:" + r.nProt + "][dhAut:" + r.dhRecbto + "]";
        } else {
          cStat = 539;
          motivo = "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso [chNFe:" + r.chave + "][nProt:" +
                   r.nProt + "][dhAut:" + r.dhRecbto + "]";
        }
        break;
      }
    }
  }
  // Applied last and only to a note that would have been accepted, so a real error is not hidden
  // by the script. Nothing is registered for it.
  if (cStat == 100 && script && script->tipo == "rejeicao" && script->cStat > 0) {
    cStat = script->cStat;
    motivo = script->xMotivo.empty() ? "Rejeição: recusa de teste" : script->xMotivo;
  }
  std::string nProt;
  // Taken once, so the protocol, the stored record and the text of a later duplicate rejection
  // show the same time.
  const std::string dh = AgoraBrasilia();
  if (cStat == 100) {
    std::lock_guard<std::mutex> g(m_);
    // State 35 in 2024 with sequence 7 gives "35", "24" and "00000000007", that is
    // "352400000000007". The sequence is shared with the events, so no two protocols repeat within
    // a run.
    char b[32];
    // State code, two digits of the year, then a sequence: 15 digits as the authorities give.
    std::snprintf(b, sizeof b, "%02d%s%011lld", cUFResp % 100, dh.substr(2, 2).c_str(),
                  static_cast<long long>(++seqProt_));
    nProt = b;
    Registro r;
    r.chave = chave;
    r.cnpj = cnpj;
    r.modelo = modelo;
    r.serie = serie;
    r.numero = numero;
    r.nProt = nProt;
    r.digVal = digVal;
    r.dhRecbto = dh;
    r.tpAmb = tpAmbResp;
    registros_.push_back(r);
  }
  std::string prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>" + std::to_string(tpAmbResp) + "</tpAmb><verAplic>" +
                     kVerAplic + "</verAplic><chNFe>" + chave + "</chNFe><dhRecbto>" + dh + "</dhRecbto>";
  // Only an authorised note has a protocol number; a refused one still gets a protNFe, with the
  // reason and without it.
  if (!nProt.empty()) prot += "<nProt>" + nProt + "</nProt>";
  if (!digVal.empty()) prot += "<digVal>" + digVal + "</digVal>";
  prot += "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + Escapar(motivo) + "</xMotivo></infProt></protNFe>";
  // The stored record gets its protocol text here because the text contains the number drawn
  // above. The record is found by that number, as no pointer is kept across the two locks.
  if (!nProt.empty()) {
    std::lock_guard<std::mutex> g(m_);
    for (auto& x : registros_)
      if (x.nProt == nProt) x.protNFe = prot;
  }
  if (script && script->tipo == "drop-depois") derrubarDepois = true;
  // Asynchronous when the batch did not ask for a synchronous answer or when the script forces it.
  const bool assincrono = !sincrono || (script && script->tipo == "assincrono");
  if (assincrono) {
    std::lock_guard<std::mutex> g(m_);
    char b[32];
    // State 35 with sequence 1 gives "350000000000001", 15 digits. It is the key under which the
    // receipt service finds the batch.
    std::snprintf(b, sizeof b, "%02d%013lld", cUFResp, static_cast<long long>(++seqRecibo_));
    recibo = b;
    Lote l;
    // The verdict is already final; the receipt service only hands it over. The count of 105
    // answers comes from the script, so an ordinary asynchronous batch is ready on the first
    // query.
    l.resposta = prot;
    l.processando = script && script->tipo == "assincrono" ? script->processando : 0;
    if (script && script->tipo == "assincrono") l.motivo = script->xMotivo;
    l.cUF = cUFResp;
    l.tpAmb = tpAmbResp;
    lotes_[recibo] = l;
  }
  if (assincrono)
    return lote(103, "Lote recebido com sucesso",
                "<infRec><nRec>" + recibo + "</nRec><tMed>1</tMed></infRec>");
  // 104 is answered for a refused note as well; the client has to read the code inside protNFe.
  return lote(104, "Lote processado", prot);
}

// Verifies the Signature found under pai, after registering the Id of inf as the identifier it
// refers to. It locks m_ itself, so it must run before ReceberEventos takes that lock.
bool FakeSefaz::AssinaturaValida(xmlDoc* d, xmlNode* pai, xmlNode* inf) {
  xmlNodePtr sig = Filho(pai, "Signature");
  if (!sig || !inf) return false;
  const std::string id = Atributo(inf, "Id");
  xmlAttrPtr a = xmlHasProp(inf, X("Id"));
  if (a) xmlAddID(nullptr, d, X(id.c_str()), a);
  std::lock_guard<std::mutex> g(m_);
  xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(static_cast<xmlSecKeysMngrPtr>(gerenteChaves_));
  const bool ok = ctx && xmlSecDSigCtxVerify(ctx, sig) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
  if (ctx) xmlSecDSigCtxDestroy(ctx);
  return ok;
}

// The event batch: schema of the batch, then each event (signature, detail schema, the note's
// record and its protocol); 128 with one retEvento per event.
std::string FakeSefaz::ReceberEventos(xmlNode* dados, Script* script, int& cStatLote, int ambienteServico) {
  // Returned in every answer of the batch, the schema rejection included, so the client can match
  // the two.
  const std::string idLote = Texto(Filho(dados, "idLote"));
  auto lote = [&](int cStat, const std::string& motivo, const std::string& resultados) {
    cStatLote = cStat;
    return "<retEnvEvento versao=\"1.00\" xmlns=\"" + std::string(kNsNFe) + "\"><idLote>" + idLote +
           "</idLote><tpAmb>2</tpAmb><verAplic>" + kVerAplic + "</verAplic><cOrgao>35</cOrgao><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>" + Escapar(motivo) + "</xMotivo>" + resultados +
           "</retEnvEvento>";
  };
  // Works on a parsed copy, where the Ids of the events are registered for the signature check.
  Doc d = Parse(Serializar(dados));
  std::string erro;
  if (!d || !ValidarSchema(d.get(), op_.pastaSchemas + "/envEvento_v1.00.xsd", erro))
    return lote(215, "Rejeição: Falha no schema XML [" + erro + "]", "");
  // Refuses the whole batch once its schema is valid, before any event is looked at; without a
  // code in the script it answers 489.
  if (script && script->tipo == "lote")
    return lote(script->cStat > 0 ? script->cStat : 489, script->xMotivo, "");
  xmlNodePtr raiz = xmlDocGetRootElement(d.get());
  std::string resultados;
  for (xmlNodePtr ev = raiz->children; ev; ev = ev->next) {
    if (ev->type != XML_ELEMENT_NODE || S(ev->name) != "evento") continue;
    xmlNodePtr inf = Filho(ev, "infEvento");
    const std::string chave = Texto(Filho(inf, "chNFe"));
    const std::string tpEvento = Texto(Filho(inf, "tpEvento"));
    const std::string nSeq = Texto(Filho(inf, "nSeqEvento"));
    const std::string tpAmb = Texto(Filho(inf, "tpAmb"));
    xmlNodePtr det = Filho(inf, "detEvento");
    // The running verdict for this event, as 100 is for a note: later checks act only while it is
    // 135. It starts afresh for each event, so a refused one does not affect the others.
    int cStat = 135;
    std::string motivo = "Evento registrado e vinculado a NF-e";
    if (AmbienteDiverge(ambienteServico, tpAmb)) {
      cStat = 252;
      motivo = kMotivoAmbiente;
    } else if (!AssinaturaValida(d.get(), ev, inf)) {
      cStat = 297;
      motivo = "Rejeição: Assinatura difere do calculado";
    }
    if (cStat == 135) {
      // The detail against its own schema, as the authority does.
      Doc dd = Isolar(det);
      // The event type picks the file: 110111 is checked against "e110111_v1.00.xsd". A type
      // without a schema file fails to load and is refused with 489.
      const std::string xsd = op_.pastaSchemas + "/e" + tpEvento + "_v1.00.xsd";
      std::string erroDet;
      if (!dd || !ValidarSchema(dd.get(), xsd, erroDet)) {
        cStat = 489;
        motivo = "Rejeição: Falha no schema XML do detalhe do evento [" + erroDet + "]";
      }
    }
    Registro* reg = nullptr;
    // Held from the search until the event is stored, because reg points into registros_ and a
    // note added meanwhile could move the records. It is taken only now because the signature
    // check above locks the same mutex.
    std::unique_lock<std::mutex> g(m_);
    for (auto& r : registros_)
      if (r.chave == chave) reg = &r;
    if (cStat == 135 && !reg) {
      cStat = 217;
      motivo = "Rejeição: NF-e não consta na base de dados da SEFAZ";
    }
    if (cStat == 135 && tpEvento == "110111") {
      // reg is not null here: an unknown note was turned into 217 just above.
      if (Texto(Filho(det, "nProt")) != reg->nProt) {
        cStat = 222;
        motivo = "Rejeição: Protocolo de Autorização de Uso difere do cadastrado";
      } else if (reg->cancelada) {
        // The cancelled flag catches a second cancellation even with a new sequence number, which
        // the comparison of type and sequence below would let through.
        cStat = 573;
        motivo = "Rejeição: Duplicidade de Evento";
      }
    }
    // The same type and sequence registered before: a duplicate.
    if (cStat == 135 && reg &&
        std::find(reg->tiposSeq.begin(), reg->tiposSeq.end(), tpEvento + "/" + nSeq) != reg->tiposSeq.end()) {
      // The pair is kept as text such as "110110/1", so a second correction letter is accepted
      // with sequence 2 and refused with 1.
      cStat = 573;
      motivo = "Rejeição: Duplicidade de Evento";
    }
    if (cStat == 135 && script && script->tipo == "rejeicao" && script->cStat > 0) {
      cStat = script->cStat;
      motivo = script->xMotivo.empty() ? "Rejeição: recusa de teste" : script->xMotivo;
    }
    // 155 is reached only through a script. Such an event is registered like one with 135, while
    // any other scripted code leaves the note as it was.
    const bool registrado = cStat == 135 || cStat == 155;
    const std::string dh = AgoraBrasilia();
    std::string nProt;
    if (registrado) {
      // The same 15 digits as a note's protocol, drawn from the same counter, with the state taken
      // from the key's first two digits.
      char b[32];
      std::snprintf(b, sizeof b, "%s%s%011lld", chave.substr(0, 2).c_str(), dh.substr(2, 2).c_str(),
                    static_cast<long long>(++seqProt_));
      nProt = b;
    }
    // A refused event has neither Id nor nProt in its answer, but still repeats key, type and
    // sequence so the client can tell which one it was.
    std::string ret = "<retEvento versao=\"1.00\"><infEvento" + (nProt.empty() ? "" : " Id=\"ID" + nProt + "\"") +
                      "><tpAmb>" + tpAmb + "</tpAmb><verAplic>" + kVerAplic + "</verAplic><cOrgao>" +
                      chave.substr(0, 2) + "</cOrgao><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
                      Escapar(motivo) + "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" + tpEvento +
                      "</tpEvento><xEvento>" + (tpEvento == "110110" ? "Carta de Correção registrada" : "Cancelamento registrado") +
                      "</xEvento><nSeqEvento>" + nSeq +
                      "</nSeqEvento><dhRegEvento>" + dh + "</dhRegEvento>" +
                      (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") + "</infEvento></retEvento>";
    if (registrado && reg) {
      // Stores the event as received together with its answer, in the form the consultation
      // service later returns after the note's protocol.
      reg->eventos.push_back("<procEventoNFe versao=\"1.00\">" + Serializar(ev) + ret + "</procEventoNFe>");
      reg->tiposSeq.push_back(tpEvento + "/" + nSeq);
      // From here on the consultation answers 101 for this note. Both types set the flag, so a
      // 110111 after a 110112 is refused as a duplicate.
      if (tpEvento == "110111" || tpEvento == "110112") reg->cancelada = true;
    }
    g.unlock();
    resultados += ret;
  }
  // The batch is answered with 128 even when every event in it was refused; each outcome is in its
  // own retEvento.
  return lote(128, "Lote de Evento Processado", resultados);
}

}  // namespace kv::fakesefaz
