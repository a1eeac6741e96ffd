/*
 * Signs XML documents with an enveloped XMLDSig signature, checks such signatures and validates
 * documents against XSD schemas, all through libxml2. Signing, checking and validating each start
 * by turning the text into a tree with Interpretar, and that tree is freed when the call leaves.
 * Signing and checking share the search and canonicalisation helpers, so both sides hash the same
 * bytes for the same element; hashes, keys and certificates come from FpDFeSSL. Validation takes
 * its schema from a process-wide cache guarded by a mutex and gathers libxml2's errors through a
 * callback, which leaves the failing element in UltimaFalhaSchema.
 */
#include "fiscal/component/KrvDFeXsLibXml2.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <cstring>
#include <memory>

#include "fiscal/component/KrvDFeOpenSSL.h"

namespace kv::fiscal {

namespace {

constexpr const char* kDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
std::string S(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// " --> code - text" of an error, as the messages of this back-end append it.
std::string TextoErro(const xmlError* e) {
  // Code 0 means no error, so nothing is appended. Code 4 with the message "x" gives " --> 4 - x";
  // a line break that ends the message stays in the text.
  if (!e || e->code == 0) return "";
  std::string s = " --> " + std::to_string(e->code);
  if (e->message && *e->message) s += " - " + std::string(e->message);
  return s;
}

struct DocLivre {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocLivre>;

// Parses one document for one call: no network, no DTD, no entity substitution. A document that
// declares a DTD is refused outright, so no entity of it is ever looked at.
Doc Interpretar(const std::string& texto, std::string& erro) {
  erro.clear();
  // xmlCtxtReadMemory takes its length as an int, so a larger text is refused before the cast
  // below could change its size.
  if (texto.size() > static_cast<size_t>(INT_MAX)) {
    erro = kErroParse;
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw EKrvDFeException("Erro ao inicializar a Biblioteca LibXML2");
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr d = xmlCtxtReadMemory(ctxt, texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, opcoes);
  if (!d || !ctxt->wellFormed) {
    // The last error lives in the parser context, so its text is copied before the context is
    // freed.
    erro = std::string(kErroParse) + TextoErro(xmlCtxtGetLastError(ctxt));
    if (d) xmlFreeDoc(d);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (d->intSubset || d->extSubset) {
    erro = std::string(kErroParse) + " --> DTD não permitido";
    xmlFreeDoc(d);
    return nullptr;
  }
  return Doc(d);
}

// "nfe:infNFe" gives "infNFe"; a name without a colon comes back whole. libxml2 keeps the prefix
// apart from n->name, so searches need the local part.
std::string LocalDe(const std::string& nome) {
  const size_t p = nome.find(':');
  return p == std::string::npos ? nome : nome.substr(p + 1);
}

// A null ns accepts the element in whatever namespace, or in none; otherwise the namespace URI
// must be equal, and the prefix plays no part.
bool Casa(xmlNodePtr n, const std::string& local, const char* ns) {
  if (!n || n->type != XML_ELEMENT_NODE || S(n->name) != local) return false;
  if (!ns) return true;
  return n->ns && S(n->ns->href) == ns;
}

// Depth-first search in document order that tests inicio itself first, so the earliest match wins.
// A blank name means the start node itself; null means not found.
xmlNodePtr EncontrarNo(xmlNodePtr inicio, const std::string& local, const char* ns = nullptr) {
  if (!inicio) return nullptr;
  if (Trim(local).empty()) return inicio;
  if (Casa(inicio, local, ns)) return inicio;
  for (xmlNodePtr c = inicio->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (xmlNodePtr r = EncontrarNo(c, local, ns)) return r;
  }
  return nullptr;
}

// The existing Signature of a document: among the signed element's parent's children from the last
// backwards, then its following siblings, then the root's last child and what follows the root.
xmlNodePtr EncontrarAssinatura(xmlDocPtr doc, const std::string& infElement) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (!raiz) return nullptr;
  xmlNodePtr assinado = EncontrarNo(raiz, LocalDe(infElement));
  // The parent of a root element is the document node, so a signed root skips this walk. The walk
  // stops at the signed element: a Signature in front of it is not taken here, and of several
  // behind it the last one wins.
  if (assinado && assinado->parent && assinado->parent->type == XML_ELEMENT_NODE) {
    for (xmlNodePtr c = assinado->parent->last; c && c != assinado; c = c->prev)
      if (Casa(c, "Signature", kDSig)) return c;
  }
  if (assinado)
    for (xmlNodePtr c = assinado->next; c; c = c->next)
      if (Casa(c, "Signature", kDSig)) return c;
  if (Casa(raiz->last, "Signature", kDSig)) return raiz->last;
  for (xmlNodePtr c = raiz->next; c; c = c->next)
    if (Casa(c, "Signature", kDSig)) return c;
  return nullptr;
}

struct Apice {
  xmlNodePtr no;
};

// The subtree of the apex element, attributes and namespace nodes included.
int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  // libxml2 passes namespace declarations as xmlNs structures cast to nodes. These have no parent
  // field to climb, so the climb starts from pai, the element they are reported for.
  xmlNodePtr apice = static_cast<Apice*>(dados)->no;
  xmlNodePtr n = (no && no->type == XML_NAMESPACE_DECL) ? pai : no;
  for (; n; n = n->parent)
    if (n == apice) return 1;
  return 0;
}

// Returns the canonical bytes, without comments, of one element or, for a null node or the root,
// of the whole document. Both branches raise on failure and on empty output, so callers can hash
// the result without a check.
std::string Canonizar(xmlDocPtr doc, xmlNodePtr no, bool exclusiva) {
  xmlChar* saida = nullptr;
  int n;
  if (!no || no == xmlDocGetRootElement(doc)) {
    // The whole document, always with Canonical XML 1.0.
    n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
  } else {
    // The subtree is canonicalised inside its document instead of being copied out, because
    // Canonical XML 1.0 writes namespaces inherited from ancestors on the apex element: infNFe
    // gets an xmlns declared on NFe.
    Apice a{no};
    xmlOutputBufferPtr buf = xmlAllocOutputBuffer(nullptr);
    if (!buf) throw EKrvDFeException("Erro ao selecionar os elementos do XML.");
    n = xmlC14NExecute(doc, Visivel, &a, exclusiva ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0, nullptr, 0, buf);
    if (n >= 0) {
      const xmlChar* c = xmlOutputBufferGetContent(buf);
      const size_t len = xmlOutputBufferGetSize(buf);
      std::string r(reinterpret_cast<const char*>(c), len);
      xmlOutputBufferClose(buf);
      if (r.empty()) throw EKrvDFeException("Erro ao aplicar transformação C14N");
      return r;
    }
    xmlOutputBufferClose(buf);
  }
  if (n <= 0 || !saida) {
    if (saida) xmlFree(saida);
    throw EKrvDFeException("Erro ao aplicar transformação C14N");
  }
  std::string r(reinterpret_cast<char*>(saida), static_cast<size_t>(n));
  xmlFree(saida);
  return r;
}

// An empty local name stands for the whole document, while a name that is not found raises.
// Falling back to the whole document there would hash something else than was asked for.
std::string CanonizarPorNome(xmlDocPtr doc, const std::string& nome, bool exclusiva) {
  const std::string local = LocalDe(nome);
  if (local.empty()) return Canonizar(doc, nullptr, exclusiva);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (!raiz) throw EKrvDFeException("Erro: Falha ao localizar o nó Raiz");
  xmlNodePtr no = EncontrarNo(raiz, local);
  if (!no) throw EKrvDFeException("Erro: Falha ao localizar o nó de Assinatura");
  return Canonizar(doc, no, exclusiva);
}

// Appends the template's Signature as the last child of the target element and returns it.
xmlNodePtr InserirAssinatura(xmlDocPtr doc, const std::string& modelo, const std::string& docElement) {
  std::string erro;
  Doc tmp = Interpretar("<a>" + modelo + "</a>", erro);
  if (!tmp) throw EKrvDFeException(erro);
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  xmlNodePtr alvo = raiz;
  if (!Trim(LocalDe(docElement)).empty()) alvo = EncontrarNo(raiz, LocalDe(docElement));
  if (!alvo) throw EKrvDFeException("Nenhum elemento encontrado");
  xmlNodePtr inserida = nullptr;
  for (xmlNodePtr c = xmlDocGetRootElement(tmp.get())->children; c; c = c->next) {
    xmlNodePtr copia = xmlDocCopyNode(c, doc, 1);
    if (!copia) throw EKrvDFeException("Erro ao selecionar os elementos do XML.");
    xmlAddChild(alvo, copia);
    // With several top-level elements in the template the last one is returned. With none the
    // result is null, which Assinar then reports as a missing DigestValue.
    if (copia->type == XML_ELEMENT_NODE) inserida = copia;
  }
  return inserida;
}

// Looks at the first 50 bytes in lower case. In the usual declaration of 38 bytes "encoding"
// starts at offset 20 and "utf-8" at 30, so both are found.
bool DeclaraUTF8(const std::string& s) {
  const std::string ini = LowerCase(s.substr(0, 50));
  const size_t e = ini.find("encoding");
  return e != std::string::npos && ini.find("utf-8", e) != std::string::npos;
}

std::string Serializar(xmlDocPtr doc) {
  xmlBufferPtr buf = xmlBufferCreate();
  // NO_EMPTY writes an empty element as a start and an end tag, as canonical XML does. NO_DECL
  // leaves the declaration to Assinar, which adds it when the input declared UTF-8.
  xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf, "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  xmlSaveDoc(ctx, doc);
  xmlSaveClose(ctx);
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return r;
}

// "<det nItem="2"><prod><NCM>": the element and its ancestors below the document's first level.
std::string CaminhoDoNo(xmlNodePtr no) {
  // Collected from the element upwards, so the loop below runs backwards to print from the outside
  // in. For NCM under prod, det, infNFe and NFe the chain has 5 entries, manter is 3, and indexes
  // 2 to 0 print det, prod and NCM. A chain of one or two keeps just the element itself.
  std::vector<xmlNodePtr> cadeia;
  for (xmlNodePtr n = no; n && n->type == XML_ELEMENT_NODE; n = n->parent) cadeia.push_back(n);
  // Drop the root element and the element right under it (infNFe, infEvento).
  size_t manter = cadeia.size() > 2 ? cadeia.size() - 2 : (cadeia.empty() ? 0 : 1);
  std::string r;
  for (size_t i = manter; i-- > 0;) {
    xmlNodePtr n = cadeia[i];
    r += "<" + S(n->name);
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      const std::string nome = S(a->name);
      if (nome == "Id" || nome == "versao") continue;
      xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
      r += " " + nome + "=\"" + S(v) + "\"";
      xmlFree(v);
    }
    r += ">";
  }
  return r;
}

}  // namespace

// A failed validation reports libxml2's own text; the alert line that marks the element for the
// correction screen says the usual errors again in Portuguese with their values, any other in a
// general sentence.
std::string TraduzirErroSchema(const std::string& original) {
  // Braces go only if they open with http, https or urn, so the value set of an enumeration error,
  // also in braces, survives for its rule. The final full stop and line break must go too: the
  // patterns below have to match the whole text, and '.' does not match a line break.
  std::string m = std::regex_replace(original, std::regex(R"(\{(?:https?|urn):[^}]*\})"), "");
  while (!m.empty() && (m.back() == '.' || m.back() == ' ' || m.back() == '\n' || m.back() == '\r')) m.pop_back();
  std::string prefixo, corpo = m;
  std::smatch p;
  if (std::regex_match(m, p, std::regex(R"(Element '([^']*)', attribute '([^']*)': (.*))"))) {
    prefixo = "Campo '" + p[1].str() + "', atributo '" + p[2].str() + "': ";
    corpo = p[3].str();
  } else if (std::regex_match(m, p, std::regex(R"(Element '([^']*)': (.*))"))) {
    prefixo = "Campo '" + p[1].str() + "': ";
    corpo = p[2].str();
  }
  struct Regra {
    const char* padrao;
    const char* texto;
  };
  static const Regra regras[] = {
      {R"(\[facet 'pattern'\] The value '(.*)' is not accepted by the pattern '(.*)')",
       "o valor '$1' não está no formato exigido ($2)"},
      {R"(\[facet 'maxLength'\] The value has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)')",
       "o valor tem $1 caracteres; o máximo permitido é $2"},
      {R"(\[facet 'minLength'\] The value has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)')",
       "o valor tem $1 caracteres; o mínimo exigido é $2"},
      {R"(\[facet 'length'\] The value has a length of '(\d+)'; this differs from the allowed length of '(\d+)')",
       "o valor tem $1 caracteres; são exigidos $2"},
      {R"(\[facet 'enumeration'\] The value '(.*)' is not an element of the set \{(.*)\})",
       "o valor '$1' não está entre os permitidos ($2)"},
      {R"(\[facet 'totalDigits'\] The value '(.*)' has more digits than are allowed \('(\d+)'\))",
       "o valor '$1' tem mais dígitos que os $2 permitidos"},
      {R"(\[facet 'fractionDigits'\] The value '(.*)' has more fractional digits than are allowed \('(\d+)'\))",
       "o valor '$1' tem mais casas decimais que as $2 permitidas"},
      {R"(\[facet 'minInclusive'\] The value '(.*)' is less than the minimum value allowed \('(.*)'\))",
       "o valor '$1' é menor que o mínimo permitido ($2)"},
      {R"(\[facet 'maxInclusive'\] The value '(.*)' is greater than the maximum value allowed \('(.*)'\))",
       "o valor '$1' é maior que o máximo permitido ($2)"},
      {R"('(.*)' is not a valid value of the (?:local )?(?:atomic|union|list) type(?: '(.*)')?)",
       "o valor '$1' não é válido para este campo"},
      {R"(This element is not expected\. Expected is one of \( (.*) \))",
       "este campo não era esperado aqui; esperado um destes: $1"},
      {R"(This element is not expected\. Expected is \( (.*) \))", "este campo não era esperado aqui; esperado: $1"},
      {R"(This element is not expected)", "este campo não era esperado aqui"},
      {R"(Missing child element\(s\)\. Expected is one of \( (.*) \))",
       "falta um campo obrigatório; esperado um destes: $1"},
      {R"(Missing child element\(s\)\. Expected is \( (.*) \))", "falta o campo obrigatório $1"},
      {R"(The attribute '(.*)' is required but missing)", "falta o atributo obrigatório '$1'"},
      {R"(The attribute '(.*)' is not allowed)", "o atributo '$1' não é permitido"},
      {R"(Character content other than whitespace is not allowed because the content type is 'element-only')",
       "este campo não aceita texto, só outros campos"},
      {R"(Element content is not allowed, because the content type is a simple type)",
       "este campo aceita só um valor, não outros campos"},
      {R"(No matching global declaration available for the validation root)",
       "o documento não é do tipo esperado pelo leiaute"},
  };
  // The first rule that matches the whole reason wins. "Element '{urn:x}CNPJ': [facet 'length']
  // The value has a length of '13'; this differs from the allowed length of '14'." becomes "Campo
  // 'CNPJ': o valor tem 13 caracteres; são exigidos 14".
  for (const Regra& r : regras) {
    const std::regex re(r.padrao);
    if (std::regex_match(corpo, re)) return prefixo + std::regex_replace(corpo, re, r.texto);
  }
  return prefixo + "conteúdo não aceito pelo leiaute da nota";
}

namespace {

struct ColetaErros {
  bool arquivoSchema = false;  // errors of the schema file itself, not of the document
  bool tem = false;
  std::string texto;
  TDFeSSLXmlSignClass::TFalhaSchema falha;
};

// Keeps libxml2's last error of a schema parse or validation: its code and its own text, which is
// what a failed validation reports; the element it names is kept apart for the correction screen.
void ErroEstruturado(void* dados, xmlErrorPtr e) {
  auto* c = static_cast<ColetaErros*>(dados);
  if (!e) return;
  c->tem = true;
  c->texto = TextoErro(e);
  std::string original = e->message ? e->message : "";
  while (!original.empty() && (original.back() == '\n' || original.back() == '\r')) original.pop_back();
  // Cleared on each call, so that Tag and Caminho of an earlier error cannot stay beside a later
  // message that names no element.
  c->falha = {};
  c->falha.MensagemOriginal = original;
  // Errors of the schema file point at nodes of the schema, which give no place in the document,
  // so the raw message is enough.
  if (c->arquivoSchema) return;
  c->falha.Mensagem = TraduzirErroSchema(original);
  if (auto* no = static_cast<xmlNodePtr>(e->node); no && no->type == XML_ELEMENT_NODE) {
    c->falha.Tag = S(no->name);
    c->falha.Caminho = CaminhoDoNo(no);
  }
}

// For speed, a schema file is parsed once per process and kept while the file stays the same (same
// modification time and size): parsing the note's schema and its includes takes far longer than
// validating one note, and a kept schema validates exactly as a fresh parse of the same files. The
// parsed schema is only read by validations, each with a context of its own, so it is shared
// between threads.
xmlSchemaPtr SchemaEmCache(const std::string& arquivo, ColetaErros& coleta, std::string& msgErro) {
  struct Entrada {
    std::filesystem::file_time_type quando;
    std::uintmax_t tamanho = 0;
    xmlSchemaPtr schema = nullptr;
  };
  static std::mutex trava;
  static std::map<std::string, Entrada> cache;
  std::error_code ec;
  // Time and size are read before the parse: a file replaced in the meantime is stored under its
  // old stamp, so the next call sees the difference and parses again.
  const auto quando = std::filesystem::last_write_time(arquivo, ec);
  const auto tamanho = ec ? 0 : std::filesystem::file_size(arquivo, ec);
  // The lock is held through the parse, so threads that ask for the same new schema at once wait
  // for one parse instead of each doing their own.
  std::lock_guard<std::mutex> l(trava);
  auto it = cache.find(arquivo);
  // When the time or size cannot be read, ec keeps the call away from the cache, both here and at
  // the store below.
  if (!ec && it != cache.end() && it->second.quando == quando && it->second.tamanho == tamanho) return it->second.schema;
  xmlResetLastError();
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arquivo.c_str());
  if (!pc) {
    msgErro = "Error: não foi possivel criar um contexto de validação para o Schema" + TextoErro(xmlGetLastError());
    return nullptr;
  }
  coleta.arquivoSchema = true;
  xmlSchemaSetParserStructuredErrors(pc, ErroEstruturado, &coleta);
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  // The parsed schema outlives its parser context. A failed parse is not stored, so the next call
  // tries again.
  xmlSchemaFreeParserCtxt(pc);
  if (!schema) {
    msgErro = "Erro: Schema inválido" + coleta.texto;
    return nullptr;
  }
  // A replaced file's older schema may still be in use by another thread: it is kept, not freed.
  if (!ec) cache[arquivo] = {quando, tamanho, schema};
  return schema;
}

std::string AtributoDe(xmlNodePtr n, const char* nome) {
  xmlChar* v = n ? xmlGetProp(n, X(nome)) : nullptr;
  std::string s = S(v);
  if (v) xmlFree(v);
  return s;
}

std::string ConteudoDe(xmlNodePtr n) {
  xmlChar* v = n ? xmlNodeGetContent(n) : nullptr;
  std::string s = S(v);
  if (v) xmlFree(v);
  return s;
}

}  // namespace

std::string RemoverQuebrasDeLinha(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') r += c;
  return r;
}

void TDFeSSLXmlSignLibXml2::AjustarParametrosAssinatura(std::string& signatureNode,
                                                       std::string& selectionNamespaces) {
  signatureNode = "Signature";
  selectionNamespaces = kDSig;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& conteudoXML, const std::string& docElement,
                                          const std::string& infElement, const std::string& signatureNode,
                                          const std::string& selectionNamespaces, const std::string& idSignature,
                                          const std::string& idAttr, const std::string& idSignatureValue) {
  std::string sigNode = signatureNode, selNs = selectionNamespaces;
  AjustarParametrosAssinatura(sigNode, selNs);
  const bool utf8 = DeclaraUTF8(conteudoXML);
  std::string texto = conteudoXML;
  // Another declaration, or none, is replaced by the UTF-8 one for parsing alone; the result then
  // goes out without a declaration.
  if (!utf8) {
    if (texto.rfind("<?xml", 0) == 0) {
      const size_t f = texto.find("?>");
      if (f != std::string::npos) texto.erase(0, f + 2);
    }
    texto = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + texto;
  }
  // What is canonicalised and signed is exactly what will be sent: without line breaks.
  texto = RemoverQuebrasDeLinha(texto);
  // An empty id makes the digest below cover the whole document instead of infElement.
  const std::string id = ExtraiURI(texto, LocalDe(docElement), idAttr);
  std::string erro;
  Doc doc = Interpretar(texto, erro);
  if (!doc) throw EKrvDFeException(erro);
  // An earlier Signature has to go before anything is hashed: with an empty id it would become
  // part of the digest, and otherwise it would remain beside the new one.
  if (xmlNodePtr velha = EncontrarAssinatura(doc.get(), infElement)) {
    xmlUnlinkNode(velha);
    xmlFreeNode(velha);
  }
  const bool exclusiva = FpDFeSSL.SSLC14NMode == cmC14N_EXCLUSIVE;
  // Taken before the new Signature is inserted, so the digest does not cover the signature itself.
  // VerificarAssinatura restores this state by unlinking the Signature when the URI is empty.
  const std::string canonico = id.empty() ? Canonizar(doc.get(), nullptr, false)
                                          : CanonizarPorNome(doc.get(), infElement, exclusiva);
  const std::string modelo =
      SignatureElement(id, true, idSignature, FpDFeSSL.SSLDgst, idSignatureValue, exclusiva);
  xmlNodePtr ancora = InserirAssinatura(doc.get(), modelo, docElement);
  const std::string digest = FpDFeSSL.CalcHash(canonico, FpDFeSSL.SSLDgst, outBase64, false);
  xmlNodePtr dv = EncontrarNo(ancora, "DigestValue");
  if (!dv) throw EKrvDFeException("Node DigestValue não encontrado");
  // The digest must be in place before SignedInfo is canonicalised, because SignedInfo contains
  // DigestValue and the signature covers it. Base64 has no character that needs XML escaping, so
  // it can be set directly.
  xmlNodeSetContent(dv, X(digest.c_str()));
  xmlNodePtr si = EncontrarNo(ancora, "SignedInfo");
  if (!si) throw EKrvDFeException("Node SignedInfo não encontrado");
  // Canonicalised where it sits in the document, so that it carries the same inherited namespaces
  // as when the signature is checked.
  const std::string siCanonico = Canonizar(doc.get(), si, exclusiva);
  const std::string assinatura = FpDFeSSL.CalcHash(siCanonico, FpDFeSSL.SSLDgst, outBase64, true);
  xmlNodePtr sv = EncontrarNo(ancora, "SignatureValue");
  if (!sv) throw EKrvDFeException("Node SignatureValue não encontrado");
  xmlNodeSetContent(sv, X(assinatura.c_str()));
  xmlNodePtr xc = EncontrarNo(ancora, "X509Certificate");
  if (!xc) throw EKrvDFeException("Node X509Certificate não encontrado");
  // The certificate lies outside SignedInfo, so filling it in after signing leaves the signed
  // bytes unchanged.
  xmlNodeSetContent(xc, X(FpDFeSSL.DadosCertificado().DERBase64.c_str()));
  std::string r = Serializar(doc.get());
  if (utf8) r = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + r;
  return r;
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                                   std::string& msgErro) {
  msgErro.clear();
  UltimaFalhaSchema = {};
  Doc doc = Interpretar(conteudoXML, msgErro);
  if (!doc || !xmlDocGetRootElement(doc.get())) {
    if (msgErro.empty()) msgErro = kErroParse;
    return false;
  }
  ColetaErros coleta;
  xmlSchemaPtr schema = SchemaEmCache(arqSchema, coleta, msgErro);
  if (!schema) {
    UltimaFalhaSchema.MensagemOriginal = coleta.falha.MensagemOriginal;
    return false;
  }
  // Starts over: SchemaEmCache may have set arquivoSchema, and ErroEstruturado would then skip the
  // translation and the element's path.
  coleta = ColetaErros();
  xmlResetLastError();
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
  if (!vc) {
    msgErro = "Erro: Não foi possivel criar um contexto para o Schema" + TextoErro(xmlGetLastError());
    return false;
  }
  xmlSchemaSetValidStructuredErrors(vc, ErroEstruturado, &coleta);
  // 0 means valid; a positive error code and the -1 of an internal error both end as false below.
  const int r = xmlSchemaValidateDoc(vc, doc.get());
  xmlSchemaFreeValidCtxt(vc);
  if (r == 0) return true;
  // libxml2's last error, in its own words: " --> " + code + " - " + text.
  msgErro = coleta.texto.empty() ? "Erro indefinido, ao validar o Documento com o Schema" : coleta.texto;
  UltimaFalhaSchema = coleta.falha;
  return false;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                               const std::string& infElement, const std::string& signatureNode,
                                               const std::string& selectionNamespaces,
                                               const std::string& idSignature, const std::string& idAttr) {
  msgErro.clear();
  // Unloads the certificate on every way out, exceptions included, so one loaded from the document
  // does not stay in FpDFeSSL. Exceptions of the unloading are swallowed, as one leaving a
  // destructor would end the program.
  struct Descarrega {
    TDFeSSL& s;
    ~Descarrega() {
      try {
        s.DescarregarCertificado();
      } catch (...) {
      }
    }
  } descarrega{FpDFeSSL};
  Doc doc = Interpretar(conteudoXML, msgErro);
  if (!doc) return false;
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  if (!raiz) {
    msgErro = "Erro: Falha ao localizar o nó Raiz";
    return false;
  }
  xmlNodePtr sig = EncontrarAssinatura(doc.get(), infElement);
  if (!sig) {
    msgErro = "Erro: Falha ao localizar o nó de Assinatura";
    return false;
  }
  xmlNodePtr si = EncontrarNo(sig, "SignedInfo", kDSig);
  xmlNodePtr ref = si ? EncontrarNo(si, "Reference", kDSig) : nullptr;
  xmlNodePtr metodo = si ? EncontrarNo(si, "SignatureMethod", kDSig) : nullptr;
  xmlNodePtr c14n = si ? EncontrarNo(si, "CanonicalizationMethod", kDSig) : nullptr;
  const std::string uri = AtributoDe(ref, "URI");
  const std::string digestValue = Trim(ConteudoDe(ref ? EncontrarNo(ref, "DigestValue", kDSig) : nullptr));
  std::string alg = AtributoDe(metodo, "Algorithm");
  // A missing or unknown algorithm raises, whereas a failed check returns false. A missing
  // SignedInfo ends here too, as metodo is then null, so si is not null further down.
  if (alg.empty()) throw EKrvDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  for (const char* pre : {"http://www.w3.org/2000/09/xmldsig#", "http://www.w3.org/2001/04/xmldsig-more#"})
    if (alg.rfind(pre, 0) == 0) alg = alg.substr(std::strlen(pre));
  alg = LowerCase(alg);
  TSSLDgst dgst;
  if (alg == "rsa-sha1")
    dgst = dgstSHA1;
  else if (alg == "rsa-sha256")
    dgst = dgstSHA256;
  else if (alg == "rsa-sha512")
    dgst = dgstSHA512;
  else
    throw EKrvDFeException("Digest Algorithm, \"" + alg + "\" não suportado");
  // The canonical form the signature names: checking an exclusively canonicalised signature the 1.0
  // way would report an intact document as altered.
  const bool exclusiva = AtributoDe(c14n, "Algorithm").find("xml-exc-c14n") != std::string::npos;

  std::string canonico;
  if (!uri.empty()) {
    // What was signed is the element of that name.
    canonico = CanonizarPorNome(doc.get(), infElement, exclusiva);
  } else {
    // The whole document was hashed before its Signature existed, so the Signature is taken out
    // for the digest. It is put back because SignedInfo is later canonicalised within the tree,
    // and so that the document frees it.
    xmlUnlinkNode(sig);
    canonico = Canonizar(doc.get(), nullptr, false);
    xmlAddChild(raiz, sig);
  }
  std::string digestBruto;
  try {
    digestBruto = DecodificarBase64(digestValue);
  } catch (const EKrvDFeException&) {
  }
  if (!FpDFeSSL.ValidarHash(canonico, dgst, digestBruto, false)) {
    msgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }
  // From here the answer is the signature check's own: a certificate or signature value that does
  // not hold is a false result with no message.
  const std::string x509 = Trim(ConteudoDe(EncontrarNo(sig, "X509Certificate", kDSig)));
  if (x509.empty() || !FpDFeSSL.CarregarCertificadoPublico(x509)) return false;
  const std::string siCanonico = Canonizar(doc.get(), si, exclusiva);
  std::string valor;
  try {
    valor = DecodificarBase64(Trim(ConteudoDe(EncontrarNo(sig, "SignatureValue", kDSig))));
  } catch (const EKrvDFeException&) {
  }
  // The digest ties the content to SignedInfo; this check ties SignedInfo to the certificate's
  // key, so the result needs both.
  return !valor.empty() && FpDFeSSL.SSLCryptClass().ValidarHash(siCanonico, dgst, valor, true);
}

}  // namespace kv::fiscal
