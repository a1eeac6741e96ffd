/*
 * Wraps a libxml2 tree in small handles for documents, nodes, lists, attributes and namespaces,
 * and covers parsing, editing and serialising. The document owns the xmlDoc plus tables keyed by
 * raw node pointers: loose nodes not yet attached (soltos_), iteration positions (cursores_) and a
 * per-node flag (floatIsInt_). Handles and lists hold borrowed pointers into the live tree, so
 * freeing or replacing a node leaves earlier handles to it dangling. A new node is registered as
 * loose, then leaves that table when AppendChild or SetRoot links it. Loading parses first and
 * swaps the tree afterwards, which keeps the old content when parsing fails.
 */
#include "fiscal/xml/KrvXmlDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "core/numero_br.h"
#include "fiscal/model/KrvObjectList.h"

namespace kv::fiscal {

namespace {

// The result points into s, so it is valid while s lives unchanged. A string with an embedded NUL
// is cut there by calls that take no length.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string S(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// libxml2's process-wide state, set up under a lock by the first document and released by
// FinalizarLibXml. xmlInitParser runs the encoding handlers, globals and threads set-up itself (the
// separate calls are deprecated).
std::mutex& TravaLibXml() {
  // A function-local static is built on first use, so a document constructed during static
  // initialisation of another unit still finds a working mutex.
  static std::mutex trava;
  return trava;
}
bool g_libXmlIniciada = false;

void InicializarLibXml() {
  std::lock_guard<std::mutex> l(TravaLibXml());
  if (g_libXmlIniciada) return;
  xmlInitParser();
  g_libXmlIniciada = true;
}

// libxml2 ends its messages with a newline, hence the trim. padrao is used when there is no error
// or it carries no text.
std::string Mensagem(const xmlError* e, const char* padrao) {
  if (!e || !e->message) return padrao;
  return Trim(e->message);
}

bool EhTexto(xmlNodePtr n) { return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE; }

// Gathers text and CDATA in document order through nested elements, skipping comments and
// processing instructions: <a>1<b>2</b>3</a> gives "123".
void ColetarTexto(xmlNodePtr n, std::string& out) {
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (EhTexto(c)) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ELEMENT_NODE || c->type == XML_DOCUMENT_FRAG_NODE) {
      ColetarTexto(c, out);
    }
  }
}

// Serialises one node with no indentation (level 0, format 0) and without an XML declaration. The
// text is copied out before the buffer that owns it is freed.
std::string Dump(xmlDocPtr doc, xmlNodePtr n) {
  xmlBufferPtr buf = xmlBufferCreate();
  if (!buf) throw EKrvXmlException("Sem memória para serializar o nó.");
  xmlNodeDump(buf, doc, n, 0, 0);
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
  xmlBufferFree(buf);
  return r;
}

// Cuts at the first colon: "p:x" gives "x", and a name without a colon comes back whole.
std::string LocalDe(const std::string& nome) {
  size_t p = nome.find(':');
  return p == std::string::npos ? nome : nome.substr(p + 1);
}

// Replaces every use of a namespace declaration in the subtree (elements and attributes).
void TrocarNs(xmlNodePtr n, xmlNsPtr de, xmlNsPtr para) {
  for (xmlNodePtr c = n; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (c->ns == de) c->ns = para;
    for (xmlAttrPtr a = c->properties; a; a = a->next)
      if (a->ns == de) a->ns = para;
    if (c->children) TrocarNs(c->children, de, para);
  }
}
// Treats the root separately because TrocarNs also follows siblings; called on the root directly,
// it would reach elements beside it that lie outside the subtree.
void TrocarNsArvore(xmlNodePtr raiz, xmlNsPtr de, xmlNsPtr para) {
  if (raiz->type != XML_ELEMENT_NODE) return;
  if (raiz->ns == de) raiz->ns = para;
  for (xmlAttrPtr a = raiz->properties; a; a = a->next)
    if (a->ns == de) a->ns = para;
  if (raiz->children) TrocarNs(raiz->children, de, para);
}

}  // namespace

// Cleanup is process-wide, so no document may be alive and no thread may be using libxml2 at this
// point. Resetting the flag lets a later document initialise the library again.
void FinalizarLibXml() {
  std::lock_guard<std::mutex> l(TravaLibXml());
  // xmlCleanupParser ends with xmlCleanupThreads; calling that again would delete libxml2's
  // thread key a second time (by then possibly another library's key).
  xmlCleanupParser();
  g_libXmlIniciada = false;
}

namespace {

// A real empty function is needed because giving libxml2 a null handler restores its default one,
// which prints to standard error.
void Silenciar(void*, const char*, ...) {}

}  // namespace

// Saves the current handler and its context before replacing them, and the destructor puts them
// back. Nested instances therefore have to end in reverse order of creation, as scoped objects do.
TSilencioLibXml::TSilencioLibXml() : func_(xmlGenericError), ctx_(xmlGenericErrorContext) {
  xmlSetGenericErrorFunc(nullptr, Silenciar);
}
TSilencioLibXml::~TSilencioLibXml() { xmlSetGenericErrorFunc(ctx_, func_); }

namespace {

// Parses with the given libxml2 reader (memory or file) under the safe options and answers the
// document, or raises with libxml2's message.
template <class Ler>
xmlDocPtr ParseSeguro(Ler&& ler) {
  InicializarLibXml();
  TSilencioLibXml silencio;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw EKrvXmlException("Não foi possível carregar a biblioteca LibXml2.");
  // No network, no DTD loading, no entity substitution; errors stay in the context, never on the
  // standard error.
  const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = ler(ctxt, opcoes);
  if (!doc || !ctxt->wellFormed) {
    // The error belongs to the context, so its message is copied before the context is freed. The
    // library's last error and then a fixed text serve as fallbacks when the context has none.
    std::string msg = Mensagem(xmlCtxtGetLastError(ctxt), "");
    if (msg.empty()) msg = Mensagem(xmlGetLastError(), "");
    if (msg.empty()) msg = "Documento XML inválido.";
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw EKrvXmlException(msg);
  }
  // Freeing the context does not free the tree, so doc survives and from here must be released on
  // each path that does not return it.
  xmlFreeParserCtxt(ctxt);
  // A document type declaration could name entities and external files; none is ever followed,
  // and a document that carries one is refused rather than read with its references left empty.
  if (doc->intSubset || doc->extSubset) {
    xmlFreeDoc(doc);
    throw EKrvXmlException("Documento XML com declaração DOCTYPE não é aceito.");
  }
  return doc;
}

}  // namespace

// The caller owns the returned document and must free it or hand it to an owner, as LoadFromXml
// does through Substituir.
xmlDocPtr ParseXmlSeguro(const char* data, size_t len, const char* url) {
  // xmlCtxtReadMemory takes an int length; without this check a larger size would be narrowed to a
  // wrong or negative one.
  if (len > static_cast<size_t>(INT_MAX)) throw EKrvXmlException("Documento XML grande demais.");
  return ParseSeguro([&](xmlParserCtxtPtr ctxt, int opcoes) {
    return xmlCtxtReadMemory(ctxt, data, static_cast<int>(len), url, nullptr, opcoes);
  });
}

xmlDocPtr ParseArquivoXmlSeguro(const std::string& arquivo) {
  return ParseSeguro([&](xmlParserCtxtPtr ctxt, int opcoes) {
    return xmlCtxtReadFile(ctxt, arquivo.c_str(), nullptr, opcoes);
  });
}

// ========================================================================================= document

TKrvXmlDocument::TKrvXmlDocument(const std::string& name, const std::string& ns, const std::string& prefix) {
  InicializarLibXml();
  doc_ = xmlNewDoc(X("1.0"));
  if (!doc_) throw EKrvXmlException("Não foi possível carregar a biblioteca LibXml2.");
  if (!name.empty()) {
    xmlNodePtr raiz = xmlNewDocNode(doc_, nullptr, X(name), nullptr);
    xmlDocSetRootElement(doc_, raiz);
    if (!ns.empty()) TKrvXmlNode(this, raiz).SetNamespace(ns, prefix);
  }
}

// Loose nodes are not reachable from the tree, so xmlFreeDoc would miss them. They go first
// because freeing a node consults its document, for example for the string dictionary.
TKrvXmlDocument::~TKrvXmlDocument() {
  LiberarSoltos();
  if (doc_) xmlFreeDoc(doc_);
}

// A node that has a parent or is the root is left to the tree that holds it; freeing it here would
// lead to a second free.
void TKrvXmlDocument::LiberarSoltos() {
  for (xmlNodePtr n : soltos_)
    if (n->parent == nullptr && n != xmlDocGetRootElement(doc_)) xmlFreeNode(n);
  soltos_.clear();
}

// Drops the entries kept under this address. The allocator can give the same address to a later
// node, which would otherwise inherit an old cursor or flag.
void TKrvXmlDocument::Esquecer(xmlNodePtr n) {
  soltos_.erase(n);
  for (auto& m : cursores_) m.erase(n);
  floatIsInt_.erase(n);
}

void TKrvXmlDocument::EsquecerSubarvore(xmlNodePtr n) {
  // With no entries in the tables there is nothing to forget, which spares a walk over a large
  // subtree.
  if (soltos_.empty() && floatIsInt_.empty() && cursores_[0].empty() && cursores_[1].empty() &&
      cursores_[2].empty())
    return;
  Esquecer(n);
  if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_FRAG_NODE)
    for (xmlNodePtr c = n->children; c; c = c->next) EsquecerSubarvore(c);
}

// The tables are cleaned while the children can still be reached, and the node is unlinked before
// the free because xmlFreeNode does not repair the links of its parent and siblings. Null is
// accepted.
void TKrvXmlDocument::Liberar(xmlNodePtr n) {
  if (!n) return;
  EsquecerSubarvore(n);
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

std::string TKrvXmlDocument::Name() const { return doc_ && doc_->name ? std::string(doc_->name) : std::string(); }

TKrvXmlNode TKrvXmlDocument::Root() {
  xmlNodePtr r = xmlDocGetRootElement(doc_);
  return r ? TKrvXmlNode(this, r) : TKrvXmlNode();
}

// Makes node the root and frees the previous one. An empty handle clears the root, and passing the
// current root changes nothing.
void TKrvXmlDocument::SetRoot(TKrvXmlNode node) {
  if (!node) {
    Clear();
    return;
  }
  xmlNodePtr n = node.Handle();
  if (n == xmlDocGetRootElement(doc_)) return;
  // A node from another document is deep-copied and the original freed there, so the caller's
  // handle to the original must not be used afterwards.
  if (node.Document() != this) {
    xmlNodePtr copia = xmlDocCopyNode(n, doc_, 1);
    node.Document()->Liberar(n);
    n = copia;
  }
  soltos_.erase(n);
  // The node may sit inside the old root. Taking it out first keeps it alive when that tree is
  // freed below.
  if (n->parent) xmlUnlinkNode(n);
  xmlNodePtr antiga = xmlDocSetRootElement(doc_, n);
  // libxml2 hands the replaced root back to the caller, so it is released here after its table
  // entries are dropped.
  if (antiga) {
    EsquecerSubarvore(antiga);
    xmlUnlinkNode(antiga);
    xmlFreeNode(antiga);
  }
}

// The element comes back without a parent; attach it with AppendChild or SetRoot. Until then the
// document is responsible for it.
TKrvXmlNode TKrvXmlDocument::CreateElement(const std::string& name, const std::string& ns, const std::string& prefix) {
  if (name.empty()) throw EKrvXmlException("O nome do nó não pode ser vazio.");
  xmlNodePtr n = xmlNewDocNode(doc_, nullptr, X(name), nullptr);
  if (!n) throw EKrvXmlException("XmlNode não pode ser nulo.");
  // Registered before the namespace is set, so that an exception from SetNamespace leaves the node
  // with an owner.
  Adotar(n);
  TKrvXmlNode r(this, n);
  if (!ns.empty()) r.SetNamespace(ns, prefix);
  return r;
}

TKrvXmlNode TKrvXmlDocument::CreateCDATA(const std::string& content) {
  xmlNodePtr n = xmlNewCDataBlock(doc_, X(content), static_cast<int>(content.size()));
  if (!n) throw EKrvXmlException("XmlNode não pode ser nulo.");
  Adotar(n);
  return TKrvXmlNode(this, n);
}

// Removes the root subtree; comments or processing instructions beside the root stay in the
// document.
void TKrvXmlDocument::Clear() {
  xmlNodePtr r = xmlDocGetRootElement(doc_);
  if (r) Liberar(r);
}

namespace {
// Output sink of the serialiser: appends to a std::string reserved beforehand.
int AcrescentarTexto(void* destino, const char* dados, int tamanho) {
  static_cast<std::string*>(destino)->append(dados, static_cast<size_t>(tamanho));
  // Returning the full length tells libxml2 that the whole block was consumed; a negative value
  // would signal a write error.
  return tamanho;
}

// About the size of the serialised text (names twice, attributes, texts), so that the output is
// written into one allocation instead of being copied at every growth of a large document.
size_t TamanhoEstimado(xmlNodePtr no) {
  size_t total = 64;
  for (xmlNodePtr c = no->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      total += 2 * xmlStrlen(c->name) + 8;
      for (xmlAttrPtr a = c->properties; a; a = a->next)
        total += xmlStrlen(a->name) + 4 + (a->children ? xmlStrlen(a->children->content) : 0);
      for (xmlNsPtr ns = c->nsDef; ns; ns = ns->next) total += 12 + xmlStrlen(ns->href) + xmlStrlen(ns->prefix);
      total += TamanhoEstimado(c);
    } else if (c->content) {
      total += xmlStrlen(c->content) + 12;
    }
  }
  return total;
}
}  // namespace

std::string TKrvXmlDocument::Xml() const {
  std::string s;
  // The cast works because xmlDoc and xmlNode begin with the same fields, including children,
  // which is what the estimate reads from the document.
  s.reserve(TamanhoEstimado(reinterpret_cast<xmlNodePtr>(doc_)));
  xmlSaveCtxtPtr ctx = xmlSaveToIO(AcrescentarTexto, nullptr, &s, "UTF-8", SaveOptions);
  if (!ctx) throw EKrvXmlException(Mensagem(xmlGetLastError(), "Erro ao serializar o documento."));
  long r = xmlSaveDoc(ctx, doc_);
  // Output is buffered, so s is complete only once the context is closed, and a failure may first
  // appear there. Both results are therefore checked.
  const int fechou = xmlSaveClose(ctx);
  if (r == -1 || fechou < 0) throw EKrvXmlException(Mensagem(xmlGetLastError(), "Erro ao serializar o documento."));
  return s;
}

void TKrvXmlDocument::SaveToFile(const std::string& filename) const {
  xmlSaveCtxtPtr ctx = xmlSaveToFilename(filename.c_str(), "UTF-8", SaveOptions);
  if (!ctx) throw EKrvXmlException(Mensagem(xmlGetLastError(), "Erro ao gravar o arquivo."));
  long r = xmlSaveDoc(ctx, doc_);
  // Closing flushes the last buffered bytes, so an error such as a full disk can show up here
  // after xmlSaveDoc has succeeded.
  int fechou = xmlSaveClose(ctx);
  if (r == -1 || fechou < 0) throw EKrvXmlException(Mensagem(xmlGetLastError(), "Erro ao gravar o arquivo."));
}

void TKrvXmlDocument::SaveToStream(std::ostream& out) const { out << Xml(); }

// The argument is parsed before Substituir runs, so malformed input throws with the current tree
// intact.
void TKrvXmlDocument::LoadFromXml(const std::string& xml) { Substituir(ParseXmlSeguro(xml.data(), xml.size())); }

void TKrvXmlDocument::LoadFromFile(const std::string& filename) { Substituir(ParseArquivoXmlSeguro(filename)); }

// Takes ownership of novo. Loose nodes are released while doc_ still exists, and the tables are
// emptied because their keys point into the old tree. Handles obtained earlier become invalid.
void TKrvXmlDocument::Substituir(_xmlDoc* novo) {
  LiberarSoltos();
  for (auto& m : cursores_) m.clear();
  floatIsInt_.clear();
  xmlFreeDoc(doc_);
  // Assigned before the root check, so when that check throws the document already owns novo and
  // the destructor will free it.
  doc_ = novo;
  // A parsed text without a root element leaves the document without one.
  if (!xmlDocGetRootElement(novo)) throw EKrvXmlException(Mensagem(xmlGetLastError(), "Documento XML sem elemento raiz."));
}

void TKrvXmlDocument::LoadFromStream(std::istream& in) {
  // Stream buffer iterators read from the current position to the end without skipping whitespace.
  std::string dados((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadFromXml(dados);
}

// ============================================================================================ nodes

TKrvXmlNode::TKrvXmlNode(TKrvXmlDocument* doc, xmlNodePtr node) : doc_(doc), node_(node) {
  if (!doc) throw EKrvXmlException("XmlDocument não pode ser nulo.");
  if (!node) throw EKrvXmlException("XmlNode não pode ser nulo.");
}

std::string TKrvXmlNode::Name() const { return node_ ? S(node_->name) : std::string(); }

void TKrvXmlNode::SetName(const std::string& name) {
  if (name.empty()) throw EKrvXmlException("O nome do nó não pode ser vazio.");
  xmlNodeSetName(node_, X(name));
}

std::string TKrvXmlNode::LocalName() const { return LocalDe(Name()); }

// Leaf nodes answer their own text, while elements and fragments join the text of their
// descendants through ColetarTexto. Other types and an empty handle give "".
std::string TKrvXmlNode::Content() const {
  if (!node_) return "";
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return S(node_->content);
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
      std::string out;
      ColetarTexto(node_, out);
      return out;
    }
    default:
      return "";
  }
}

// Adds to the node's existing content, whereas SetText replaces a text child. A CDATA marker in
// value selects a CDATA child, and other text is added raw and escaped on serialisation.
void TKrvXmlNode::SetContent(const std::string& value) {
  const std::string ini = "<![CDATA[";
  size_t p = value.find(ini);
  if (p != std::string::npos) {
    size_t a = p + ini.size();
    size_t f = value.find("]]>", a);
    // For "<![CDATA[ab]]>", p is 0, a is 9 and f is 11, so two characters are taken: "ab". Without
    // a closing mark the section is empty.
    std::string dentro = f == std::string::npos ? std::string() : value.substr(a, f - a);
    TKrvXmlNode cdata = doc_->CreateCDATA(dentro);
    AppendChild(cdata);
    return;
  }
  xmlNodeAddContentLen(node_, X(value), static_cast<int>(value.size()));
}

std::string TKrvXmlNode::OuterXml() const { return Dump(doc_->Handle(), node_); }

std::string TKrvXmlNode::InnerXml() const {
  std::string r;
  for (xmlNodePtr c = node_->children; c; c = c->next) r += Dump(doc_->Handle(), c);
  return r;
}

TKrvXmlNodeType TKrvXmlNode::NodeType() const {
  int t = node_ ? static_cast<int>(node_->type) : 0;
  // The number is cast directly, so TKrvXmlNodeType has to keep libxml2's values for 1 to 21.
  return (t >= 1 && t <= 21) ? static_cast<TKrvXmlNodeType>(t) : ntUnknown;
}

TKrvXmlNode TKrvXmlNode::AddChild(const std::string& name, const std::string& ns, const std::string& prefix) {
  TKrvXmlNode filho = doc_->CreateElement(name, ns, prefix);
  AppendChild(filho);
  return filho;
}

// Moves child to the end of this node's children, taking it from its present parent if it has one.
// The handle is updated on return because the node may have been copied or merged.
void TKrvXmlNode::AppendChild(TKrvXmlNode& child) {
  if (!child) return;
  xmlNodePtr n = child.Handle();
  // Climbs from this node to the top; meeting child on the way means the link would close a cycle.
  for (xmlNodePtr a = node_; a; a = a->parent)
    if (a == n) throw EKrvXmlException("Um nó não pode ser filho de si mesmo.");
  if (child.Document() != doc_) {
    // A node of another document is copied into this one; the original is freed.
    xmlNodePtr copia = xmlDocCopyNode(n, doc_->Handle(), 1);
    if (!copia) throw EKrvXmlException("Erro ao copiar o nó.");
    child.Document()->Liberar(n);
    n = copia;
  } else {
    // Once linked, the node is freed with the tree, so it must leave the loose table first.
    doc_->soltos_.erase(n);
    if (n->parent) xmlUnlinkNode(n);
    else if (n == xmlDocGetRootElement(doc_->Handle())) xmlUnlinkNode(n);
  }
  xmlNodePtr r = xmlAddChild(node_, n);  // may merge a text node into its neighbour and free it
  if (!r) throw EKrvXmlException("Erro ao adicionar o nó.");
  child = TKrvXmlNode(doc_, r);
}

void TKrvXmlNode::ImportXml(const std::string& xml) {
  if (xml.empty()) return;
  // The wrapper lets a fragment with several top-level elements parse: "<b/><c/>" becomes
  // "<a><b/><c/></a>". An XML declaration in the input is refused, since it would no longer be at
  // the start.
  const std::string envolto = "<a>" + xml + "</a>";
  xmlDocPtr tmp = ParseXmlSeguro(envolto.data(), envolto.size());
  xmlNodePtr raiz = xmlDocGetRootElement(tmp);
  try {
    for (xmlNodePtr c = raiz ? raiz->children : nullptr; c; c = c->next) {
      // Text and comments at the top level of the fragment are not imported.
      if (c->type != XML_ELEMENT_NODE) continue;
      // Copying instead of moving keeps c->next valid for the loop and leaves tmp whole to be
      // freed at the end.
      xmlNodePtr copia = xmlDocCopyNode(c, doc_->Handle(), 1);
      if (!copia) throw EKrvXmlException("Erro ao importar o XML.");
      TKrvXmlNode h(doc_, copia);
      doc_->Adotar(copia);
      AppendChild(h);
    }
  } catch (...) {
    xmlFreeDoc(tmp);
    throw;
  }
  xmlFreeDoc(tmp);
}

void TKrvXmlNode::SetAttribute(const std::string& name, const std::string& value) {
  if (name.empty()) throw EKrvXmlException("O nome do atributo não pode ser vazio.");
  // xmlSetProp overwrites an attribute that already has this name, so repeated calls do not create
  // duplicates.
  if (!xmlSetProp(node_, X(name), X(value))) throw EKrvXmlException("Erro ao adicionar atributo");
}

// Declares the namespace on the element without making the element use it: node_->ns is unchanged,
// unlike in TKrvXMLNamespaceList::Add. A blank prefix declares the default namespace. libxml2
// returns null for a prefix already declared on this element, which raises here.
void TKrvXmlNode::SetNamespace(const std::string& href, const std::string& prefix) {
  if (Trim(href).empty()) throw EKrvXmlException("Erro Namespace não pode ser vazio ou nulo");
  xmlNsPtr ns = xmlNewNs(node_, X(href), Trim(prefix).empty() ? nullptr : X(prefix));
  if (!ns) throw EKrvXmlException("Erro ao adicionar namespace");
}

void TKrvXmlNode::SetText(const std::string& value) {
  xmlNodePtr antigo = nullptr;
  // Looks at direct children and stops at the first text node; CDATA sections do not count as text
  // here.
  for (xmlNodePtr c = node_->children; c && !antigo; c = c->next)
    if (c->type == XML_TEXT_NODE) antigo = c;
  xmlNodePtr t = xmlNewDocTextLen(doc_->Handle(), X(value), static_cast<int>(value.size()));
  if (!t) throw EKrvXmlException("Erro ao adicionar o texto.");
  if (!antigo) {
    TKrvXmlNode h(doc_, t);
    doc_->Adotar(t);
    AppendChild(h);
    return;
  }
  // In the old text's place: appended at the end it would merge into a later text child
  // ("<r>um<x/>fim</r>" would become "<r><x/>fimdois</r>"), a text the caller never wrote.
  xmlReplaceNode(antigo, t);
  doc_->Liberar(antigo);
}

// Steps through the children using a position stored in the document, so different handles to one
// node share it. With two children the calls answer true, true, false and then start over. Leaving
// a loop early keeps the position, and the next call resumes from it.
bool TKrvXmlNode::GetNextChild(TKrvXmlNode& out) {
  auto lista = Childrens();
  // A missing entry is created as 0, which starts the walk. The position is an index, so adding or
  // removing children midway shifts what comes next.
  int& i = doc_->cursores_[0][node_];
  if (i < lista.Count()) {
    out = lista.Items(i++);
    return true;
  }
  doc_->cursores_[0].erase(node_);
  out = TKrvXmlNode();
  return false;
}

bool TKrvXmlNode::GetNextAttribute(TKrvXmlAttribute& out) {
  auto lista = Attributes();
  // Same scheme as GetNextChild; slot 1 holds attribute positions, so the two walks do not disturb
  // each other.
  int& i = doc_->cursores_[1][node_];
  if (i < lista.Count()) {
    out = lista.Items(i++);
    return true;
  }
  doc_->cursores_[1].erase(node_);
  out = TKrvXmlAttribute();
  return false;
}

bool TKrvXmlNode::GetNextNamespace(TKrvXmlNamespace& out) {
  auto lista = Namespaces();
  // Slot 2 holds the positions for namespace declarations.
  int& i = doc_->cursores_[2][node_];
  if (i < lista.Count()) {
    out = lista.Items(i++);
    return true;
  }
  doc_->cursores_[2].erase(node_);
  out = TKrvXmlNamespace();
  return false;
}

// The flag lives in the document under the node's address, so handles to the same node agree on
// it.
bool TKrvXmlNode::FloatIsIntString() const { return doc_ && doc_->floatIsInt_.count(node_) > 0; }
void TKrvXmlNode::SetFloatIsIntString(bool v) {
  if (v)
    doc_->floatIsInt_.insert(node_);
  else
    doc_->floatIsInt_.erase(node_);
}

int TKrvXmlNode::AsInteger() const { return StrToIntStrict(Content()); }

double TKrvXmlNode::AsDouble() const {
  double v = 0;
  if (!kv::core::TryStrToFloatBR(Content(), v)) throw EConvertError("'" + Content() + "' não é um valor numérico válido");
  return v;
}

TDateTime TKrvXmlNode::AsDateTime(const std::string& format) const { return StringToDateTime(Content(), format); }

// ============================================================================================ lists

int TKrvXMLNodeList::Count() const {
  int n = 0;
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next) ++n;
  return n;
}

// Walks from the first child, so an indexed loop over n children takes quadratic time; ToArray
// visits them once.
TKrvXmlNode TKrvXMLNodeList::Items(int index) const {
  int i = 0;
  if (index >= 0)
    for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next, ++i)
      if (i == index) return TKrvXmlNode(doc_, c);
  throw EArgumentOutOfRange("Índice de lista fora dos limites (" + std::to_string(index) + ")");
}

TKrvXmlNode TKrvXMLNodeList::GetItem(int index) const { return Items(index); }

// Compares with the stored name. A parsed <p:x> with p declared is stored as "x" with its
// namespace apart, while CreateElement("p:x") stores the colon as given; FindAnyNs matches "x" in
// both.
TKrvXmlNode TKrvXMLNodeList::Find(const std::string& name) const {
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next)
    if (c->name && name == reinterpret_cast<const char*>(c->name)) return TKrvXmlNode(doc_, c);
  return TKrvXmlNode();
}

TKrvXmlNodeArray TKrvXMLNodeList::FindAll(const std::string& name) const {
  TKrvXmlNodeArray r;
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next)
    if (c->name && name == reinterpret_cast<const char*>(c->name)) r.emplace_back(doc_, c);
  return r;
}

namespace {
// Compares past the first colon without building a string. The prefix is dropped from the stored
// name and not from the one searched for.
bool LocalIgual(const xmlChar* stored, const std::string& name) {
  if (!stored) return false;
  const char* s = reinterpret_cast<const char*>(stored);
  const char* colon = std::strchr(s, ':');
  return name == (colon ? colon + 1 : s);
}
}  // namespace

TKrvXmlNode TKrvXMLNodeList::FindAnyNs(const std::string& name) const {
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next)
    if (LocalIgual(c->name, name)) return TKrvXmlNode(doc_, c);
  return TKrvXmlNode();
}

TKrvXmlNodeArray TKrvXMLNodeList::FindAllAnyNs(const std::string& name) const {
  TKrvXmlNodeArray r;
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next)
    if (LocalIgual(c->name, name)) r.emplace_back(doc_, c);
  return r;
}

TKrvXmlNodeArray TKrvXMLNodeList::ToArray() const {
  TKrvXmlNodeArray r;
  for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next) r.emplace_back(doc_, c);
  return r;
}

// Confirms that item is a direct child before freeing its subtree; handles into it are invalid
// afterwards.
void TKrvXMLNodeList::Remove(TKrvXmlNode item) {
  if (item) {
    for (xmlNodePtr c = parent_ ? parent_->children : nullptr; c; c = c->next) {
      if (c == item.Handle()) {
        doc_->Liberar(c);
        return;
      }
    }
  }
  throw EKrvXmlException("Item não se encontra na lista.");
}

int TKrvXMLAttributeList::Count() const {
  int n = 0;
  for (xmlAttrPtr a = parent_ ? parent_->properties : nullptr; a; a = a->next) ++n;
  return n;
}

TKrvXmlAttribute TKrvXMLAttributeList::Items(int index) const {
  int i = 0;
  if (index >= 0)
    for (xmlAttrPtr a = parent_ ? parent_->properties : nullptr; a; a = a->next, ++i)
      if (i == index) return TKrvXmlAttribute(parent_, a);
  throw EArgumentOutOfRange("Índice de lista fora dos limites (" + std::to_string(index) + ")");
}

TKrvXmlAttribute TKrvXMLAttributeList::GetItem(const std::string& name) const {
  for (xmlAttrPtr a = parent_ ? parent_->properties : nullptr; a; a = a->next)
    if (a->name && name == reinterpret_cast<const char*>(a->name)) return TKrvXmlAttribute(parent_, a);
  return TKrvXmlAttribute();
}

void TKrvXMLAttributeList::Remove(TKrvXmlAttribute item) {
  for (xmlAttrPtr a = parent_ ? parent_->properties : nullptr; a; a = a->next) {
    if (a == item.Handle()) {
      // This unlinks and frees the attribute, so the loop has to stop without reading a->next.
      xmlRemoveProp(a);
      return;
    }
  }
  throw EKrvXmlException("Item não se encontra na lista.");
}

int TKrvXMLNamespaceList::Count() const {
  int n = 0;
  for (xmlNsPtr ns = parent_ ? parent_->nsDef : nullptr; ns; ns = ns->next) ++n;
  return n;
}

TKrvXmlNamespace TKrvXMLNamespaceList::Items(int index) const {
  int i = 0;
  if (index >= 0)
    for (xmlNsPtr ns = parent_ ? parent_->nsDef : nullptr; ns; ns = ns->next, ++i)
      if (i == index) return TKrvXmlNamespace(parent_, ns);
  throw EArgumentOutOfRange("Índice de lista fora dos limites (" + std::to_string(index) + ")");
}

TKrvXmlNamespace TKrvXMLNamespaceList::Add(const std::string& href, const std::string& prefix) {
  if (Trim(href).empty()) throw EKrvXmlException("Erro Namespace não pode ser vazio ou nulo");
  xmlNsPtr ns = xmlNewNs(parent_, X(href), Trim(prefix).empty() ? nullptr : X(prefix));
  if (!ns) throw EKrvXmlException("Erro ao adicionar namespace");
  // The element itself is moved into the new namespace; existing children keep the one they had.
  xmlSetNs(parent_, ns);
  return TKrvXmlNamespace(parent_, ns);
}

void TKrvXMLNamespaceList::Remove(TKrvXmlNamespace item) {
  xmlNsPtr anterior = nullptr;
  for (xmlNsPtr ns = parent_ ? parent_->nsDef : nullptr; ns; anterior = ns, ns = ns->next) {
    if (ns == item.Handle()) {
      if (anterior)
        anterior->next = ns->next;
      else
        parent_->nsDef = ns->next;
      ns->next = nullptr;
      // Elements and attributes that used the declaration end up with no namespace. This has to
      // precede the free, or they would hold a dangling pointer.
      TrocarNsArvore(parent_, ns, nullptr);  // nothing may keep pointing at it
      xmlFreeNs(ns);
      return;
    }
  }
  throw EKrvXmlException("Item não se encontra na lista.");
}

// ================================================================================ attributes, ns

std::string TKrvXmlAttribute::Name() const { return attr_ ? S(attr_->name) : std::string(); }

void TKrvXmlAttribute::SetName(const std::string& name) {
  if (name.empty()) throw EKrvXmlException("O nome do atributo não pode ser vazio.");
  // The value is copied before the attribute is freed. The renamed attribute goes to the end of
  // the list, or overwrites one that already has the new name.
  std::string valor = Content();
  xmlRemoveProp(attr_);
  attr_ = xmlSetProp(owner_, X(name), X(valor));
  if (!attr_) throw EKrvXmlException("Erro ao adicionar atributo");
}

std::string TKrvXmlAttribute::Content() const {
  if (!attr_) return "";
  // libxml2 returns an allocated copy that must be released with xmlFree; S copies it first and
  // turns null into "".
  xmlChar* v = xmlGetNoNsProp(owner_, attr_->name);
  std::string r = S(v);
  xmlFree(v);
  return r;
}

void TKrvXmlAttribute::SetContent(const std::string& value) {
  attr_ = xmlSetProp(owner_, attr_->name, X(value));
  if (!attr_) throw EKrvXmlException("Erro ao adicionar atributo");
}

std::string TKrvXmlNamespace::Prefixo() const { return ns_ ? S(ns_->prefix) : std::string(); }
std::string TKrvXmlNamespace::Content() const { return ns_ ? S(ns_->href) : std::string(); }
void TKrvXmlNamespace::SetPrefixo(const std::string& prefix) { Substituir(Content(), prefix); }
void TKrvXmlNamespace::SetContent(const std::string& href) {
  if (Trim(href).empty()) throw EKrvXmlException("Erro Namespace não pode ser vazio ou nulo");
  Substituir(href, Prefixo());
}

void TKrvXmlNamespace::Substituir(const std::string& href, const std::string& prefix) {
  // A new declaration takes the old one's place in the chain; every user is re-pointed before
  // the old one is freed, so no node is left holding it.
  xmlNsPtr novo = xmlNewNs(nullptr, X(href), prefix.empty() ? nullptr : X(prefix));
  if (!novo) throw EKrvXmlException("Erro ao adicionar namespace");
  xmlNsPtr anterior = nullptr;
  xmlNsPtr ns = owner_->nsDef;
  // Finds the predecessor of ns_ and confirms that owner_ still declares it. If not, novo is freed
  // before the throw because nothing else owns it.
  for (; ns && ns != ns_; anterior = ns, ns = ns->next) {
  }
  if (!ns) {
    xmlFreeNs(novo);
    throw EKrvXmlException("Item não se encontra na lista.");
  }
  novo->next = ns_->next;
  if (anterior)
    anterior->next = novo;
  else
    owner_->nsDef = novo;
  ns_->next = nullptr;
  TrocarNsArvore(owner_, ns_, novo);
  xmlFreeNs(ns_);
  ns_ = novo;
}

}  // namespace kv::fiscal
