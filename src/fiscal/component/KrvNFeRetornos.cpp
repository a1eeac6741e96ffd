/*
 * Turns the authority's XML answers, held as text in XmlRetorno, into typed fields. The caller
 * fills XmlRetorno first; a reader then parses it into a libxml2 tree, takes the root and copies
 * children by name through small helpers that accept a null node and give empty text or zero, so
 * optional groups need no checks. The consultation reader hands each procEventoNFe to the event
 * reader as serialised text, which is parsed again there. A refused parse or a standard exception
 * during reading returns false, and fields filled before the exception keep their values.
 */
#include "fiscal/component/KrvNFeRetornos.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "fiscal/xml/KrvXmlDocument.h"
#include "fiscal/xml/KrvXmlReader.h"

namespace kv::fiscal {

namespace {

// Frees the whole tree when the Doc goes out of scope. Each xmlNode pointer in the readers points
// into that tree, so none may be kept after its Doc is gone; texts are copied out instead.
struct LiberaDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, LiberaDoc>;

// Parses an answer: no network, no entity substitution, no DTD; a document type or an entity
// declaration refuses the whole answer.
Doc Parse(const std::string& texto) {
  // Null is the single failure result of this function, and the readers turn it into false.
  if (texto.empty()) return nullptr;
  const std::string baixo = LowerCase(texto);
  // The search runs on a lower-cased copy, so any mix of case matches. It looks at raw text, not
  // at structure: the same words inside a comment or a CDATA section also refuse the answer.
  if (baixo.find("<!doctype") != std::string::npos || baixo.find("<!entity") != std::string::npos) return nullptr;
  TSilencioLibXml silencio;
  // Without XML_PARSE_RECOVER a text that is not well formed gives null instead of a partial tree.
  // The encoding argument makes libxml2 read the bytes as UTF-8 whatever the declaration says.
  Doc d(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // Repeats the document type check on the parsed tree, and guarantees a root element to the
  // readers that dereference it.
  if (!d || d->intSubset || d->extSubset || !xmlDocGetRootElement(d.get())) return nullptr;
  return d;
}

// Building a std::string from a null pointer is undefined, so null becomes empty text. The result
// is a copy, which lets callers free the libxml2 buffer right after.
std::string S(const xmlChar* c) { return c ? reinterpret_cast<const char*>(c) : std::string(); }

// First direct child element whose local name matches, whatever its prefix; grandchildren are not
// searched. A null parent gives null, so calls can be nested: Filho(Filho(r, "retCancNFe"),
// "infCanc") is null when either level is absent.
xmlNode* Filho(xmlNode* pai, const char* nome) {
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && S(c->name) == nome) return c;
  return nullptr;
}

// Same matching as Filho, but keeps each match in document order; a null parent gives an empty
// list.
std::vector<xmlNode*> Filhos(xmlNode* pai, const char* nome) {
  std::vector<xmlNode*> r;
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && S(c->name) == nome) r.push_back(c);
  return r;
}

// The element's name as written, with its prefix ("ds:Signature").
std::string NomeCompleto(xmlNode* n) {
  // libxml2 keeps the prefix in the namespace record, not in the name, so the two have to be
  // joined again here.
  const std::string local = S(n->name);
  return n->ns && n->ns->prefix ? S(n->ns->prefix) + ":" + local : local;
}

// Children by their whole name: a prefixed element of the same local name is another element.
std::vector<xmlNode*> FilhosExatos(xmlNode* pai, const char* nome) {
  // Looking for "Signature" here passes over "ds:Signature", which Filho would accept.
  std::vector<xmlNode*> r;
  for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeCompleto(c) == nome) r.push_back(c);
  return r;
}

xmlNode* FilhoExato(xmlNode* pai, const char* nome) {
  const std::vector<xmlNode*> r = FilhosExatos(pai, nome);
  return r.empty() ? nullptr : r.front();
}

// An absent element and an empty one both give empty text; callers that must tell them apart test
// the node with Filho.
std::string Texto(xmlNode* pai, const char* nome) {
  xmlNode* n = Filho(pai, nome);
  if (!n) return "";
  // xmlNodeGetContent allocates a new buffer holding the text of the node and its descendants; it
  // has to be copied before xmlFree releases it.
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = S(c);
  xmlFree(c);
  return Trim(s);
}

std::string Atributo(xmlNode* n, const char* nome) {
  // xmlGetProp also returns an allocated copy, or null when the attribute is missing; S and
  // xmlFree both take that null.
  xmlChar* c = n ? xmlGetProp(n, reinterpret_cast<const xmlChar*>(nome)) : nullptr;
  std::string s = S(c);
  xmlFree(c);
  return Trim(s);
}

// Numbers are read as the node reader reads them: the digits of the text, 0 when there are none or
// they do not fit.
int Inteiro(xmlNode* pai, const char* nome) { return static_cast<int>(InteiroDosDigitos(Texto(pai, nome), true)); }

// 0.0 stands for no date. Empty text is answered here and does not reach the converter.
TDateTime DataHora(xmlNode* pai, const char* nome) {
  const std::string t = Texto(pai, nome);
  return t.empty() ? 0.0 : StringToDateTime(t, "YYYY/MM/DD");
}

// Strict reading throws for anything but "1" or "2", a missing element included, and the calling
// reader turns that into false. Lenient reading gives taProducao instead, so a missing tpAmb
// replaces the taHomologacao that several of the result types start with.
TKrvTipoAmbiente Ambiente(xmlNode* pai, const char* nome, bool estrito) {
  const std::string t = Texto(pai, nome);
  if (t == "1") return taProducao;
  if (t == "2") return taHomologacao;
  if (estrito) throw EConvertError("tpAmb inválido: " + t);
  return taProducao;
}

std::string Serializar(xmlDoc* d, xmlNode* n) {
  xmlBuffer* b = xmlBufferCreate();
  // Level 0 and format 0 add no indentation or line breaks to the element's content.
  xmlNodeDump(b, d, n, 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(b)), static_cast<size_t>(xmlBufferLength(b)));
  xmlBufferFree(b);
  return s;
}

// Where each element of a well-formed text starts and ends (start tag through end tag), in the order
// of the start tags, which is the order of a depth-first walk of the parsed tree.
std::vector<std::pair<size_t, size_t>> FaixasDosElementos(const std::string& t) {
  // Each range is stored when its start tag is met and completed when its end tag closes it;
  // abertos is the stack of indexes still open. For "<a><b/></a>" the scan stores (0,3) for a,
  // then (3,7) for b, and the end tag at 7 changes a to (0,11).
  std::vector<std::pair<size_t, size_t>> faixas;
  std::vector<size_t> abertos;
  size_t i = t.find('<');
  while (i != std::string::npos) {
    // Position just past the terminator, or the end of the text when there is none; the next
    // search for "<" then finds nothing and the loop ends.
    const auto depoisDe = [&](const char* fim) {
      const size_t f = t.find(fim, i);
      return f == std::string::npos ? t.size() : f + std::strlen(fim);
    };
    size_t proximo;
    // Comments and CDATA must be tested before the general "<!" case, which would stop at the
    // first ">" inside them. Jumping past their terminators also keeps any "<" in their content
    // from being counted as a tag.
    if (t.compare(i, 4, "<!--") == 0) {
      proximo = depoisDe("-->");
    } else if (t.compare(i, 9, "<![CDATA[") == 0) {
      proximo = depoisDe("]]>");
    } else if (t.compare(i, 2, "<?") == 0) {
      proximo = depoisDe("?>");
    } else if (t.compare(i, 2, "<!") == 0) {
      proximo = depoisDe(">");
    } else if (t.compare(i, 2, "</") == 0) {
      proximo = depoisDe(">");
      if (!abertos.empty()) {
        faixas[abertos.back()].second = proximo;
        abertos.pop_back();
      }
    } else {
      // A start tag ends at the first ">" outside the attributes' quotes.
      size_t j = i + 1;
      // Holds the quote character that is open, or 0 outside quotes. In <a t="x>y"> the first ">"
      // is therefore skipped, and an apostrophe inside double quotes closes nothing.
      char aspas = 0;
      for (; j < t.size(); ++j) {
        const char c = t[j];
        if (aspas) {
          if (c == aspas) aspas = 0;
        } else if (c == '"' || c == '\'') {
          aspas = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= t.size()) break;
      proximo = j + 1;
      // The end of the start tag is a provisional end. It is already the right one for a
      // self-closing element, which is not pushed on the stack because no end tag will complete
      // it.
      faixas.emplace_back(i, proximo);
      if (t[j - 1] != '/') abertos.push_back(faixas.size() - 1);
    }
    i = t.find('<', proximo);
  }
  return faixas;
}

// The text of the parsed elements as the document holds them, byte for byte.
class TTextoFonte {
 public:
  // Pairs the n-th element of the tree with the n-th range of the scan. The text must be the one
  // the tree was parsed from, and both must outlive this object, which keeps a reference and a
  // pointer to them.
  TTextoFonte(const std::string& texto, xmlDoc* d) : FTexto(texto), FDoc(d), FFaixas(FaixasDosElementos(texto)) {
    size_t n = 0;
    Numerar(xmlDocGetRootElement(d), n);
    // Positions can be trusted only if both walks counted the same number of elements; otherwise
    // De serialises the node instead of cutting the wrong piece of text.
    FCoincide = n == FFaixas.size();
  }
  std::string De(xmlNode* n) const {
    const auto it = FIndice.find(n);
    if (!FCoincide || it == FIndice.end()) return Serializar(FDoc, n);
    const auto [inicio, fim] = FFaixas[it->second];
    return FTexto.substr(inicio, fim - inicio);
  }

 private:
  // Numbers the node before its children, which is the order of the start tags. Text and comment
  // nodes take no number, since the scan stores no range for them.
  void Numerar(xmlNode* n, size_t& proximo) {
    if (!n || n->type != XML_ELEMENT_NODE) return;
    FIndice[n] = proximo++;
    for (xmlNode* c = n->children; c; c = c->next) Numerar(c, proximo);
  }
  const std::string& FTexto;
  xmlDoc* FDoc;
  std::vector<std::pair<size_t, size_t>> FFaixas;
  std::unordered_map<const xmlNode*, size_t> FIndice;
  bool FCoincide = false;
};

void LerProtocolo(xmlDoc* d, xmlNode* prot, TProtDFe& p) {
  // The protocol's XML is kept even when infProt is missing; the other fields then stay as they
  // were.
  p.XMLprotDFe = Serializar(d, prot);
  xmlNode* inf = Filho(prot, "infProt");
  if (!inf) return;
  p.Id = Atributo(inf, "Id");
  p.tpAmb = Ambiente(inf, "tpAmb", false);
  p.verAplic = Texto(inf, "verAplic");
  p.chDFe = Texto(inf, "chNFe");
  p.dhRecbto = DataHora(inf, "dhRecbto");
  p.nProt = Texto(inf, "nProt");
  p.digVal = Texto(inf, "digVal");
  p.cStat = Inteiro(inf, "cStat");
  p.xMotivo = Texto(inf, "xMotivo");
  p.cMsg = Inteiro(inf, "cMsg");
  p.xMsg = Texto(inf, "xMsg");
}

}  // namespace

bool TretEnvDFe::LerXml() {
  Doc d = Parse(XmlRetorno);
  if (!d) return false;
  xmlNode* r = xmlDocGetRootElement(d.get());
  try {
    versao = Atributo(r, "versao");
    // The strict reading makes an answer without a tpAmb of 1 or 2 fail, with versao already
    // filled.
    tpAmb = Ambiente(r, "tpAmb", true);
    cUF = Inteiro(r, "cUF");
    verAplic = Texto(r, "verAplic");
    cStat = Inteiro(r, "cStat");
    xMotivo = Texto(r, "xMotivo");
    // May be null when the answer has no infRec; nRec then reads as empty and tMed as 0.
    xmlNode* inf = Filho(r, "infRec");
    infRec.nRec = Texto(inf, "nRec");
    // The authority's retEnviNFe carries dhRecbto at the root: read from infRec only, it would always be 0.
    infRec.dhRecbto = DataHora(r, "dhRecbto");
    // A date inside infRec takes precedence over the one at the root.
    if (inf && Filho(inf, "dhRecbto")) infRec.dhRecbto = DataHora(inf, "dhRecbto");
    infRec.tMed = Inteiro(inf, "tMed");
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TRetConsReciDFe::LerXML() {
  Doc d = Parse(XmlRetorno);
  if (!d) return false;
  xmlNode* r = xmlDocGetRootElement(d.get());
  // Another kind of answer is refused before any field is touched.
  if (S(r->name) != "retConsReciNFe") return false;
  try {
    versao = Atributo(r, "versao");
    tpAmb = Ambiente(r, "tpAmb", false);
    verAplic = Texto(r, "verAplic");
    nRec = Texto(r, "nRec");
    cStat = Inteiro(r, "cStat");
    xMotivo = Texto(r, "xMotivo");
    cUF = Inteiro(r, "cUF");
    cMsg = Inteiro(r, "cMsg");
    xMsg = Texto(r, "xMsg");
    if (cStat == 104)
      for (xmlNode* p : Filhos(r, "protNFe")) {
        // The entry is added first and filled in place, so an exception while reading it leaves a
        // partly filled last entry behind a false result.
        ProtDFe.emplace_back();
        LerProtocolo(d.get(), p, ProtDFe.back());
      }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TRetConsSitNFe::LerXml() {
  Doc d = Parse(XmlRetorno);
  if (!d) return false;
  xmlNode* r = xmlDocGetRootElement(d.get());
  try {
    versao = Atributo(r, "versao");
    verAplic = Texto(r, "verAplic");
    tpAmb = Ambiente(r, "tpAmb", false);
    cUF = Inteiro(r, "cUF");
    nRec = Texto(r, "nRec");
    cStat = Inteiro(r, "cStat");
    xMotivo = Texto(r, "xMotivo");
    dhRecbto = DataHora(r, "dhRecbto");
    chNfe = Texto(r, "chNFe");
    // With any other status the protNFe element is not looked at, and protNFe and XMLprotNFe keep
    // their values.
    const bool comProtocolo =
        cStat == 100 || cStat == 101 || cStat == 104 || cStat == 150 || cStat == 151 || cStat == 155;
    if (xmlNode* p = comProtocolo ? Filho(r, "protNFe") : nullptr) {
      LerProtocolo(d.get(), p, protNFe);
      XMLprotNFe = protNFe.XMLprotDFe;
    }
    // Clears the cancellation status of an earlier reading; it stays 0 unless a retCancNFe with
    // infCanc is read below.
    retCancNFe.cStat = 0;
    // These three codes are also in the list above, so one answer can fill both the protocol and
    // the cancellation record.
    if (cStat == 101 || cStat == 151 || cStat == 155)
      if (xmlNode* inf = Filho(Filho(r, "retCancNFe"), "infCanc")) {
        retCancNFe.tpAmb = Ambiente(inf, "tpAmb", false);
        retCancNFe.verAplic = Texto(inf, "verAplic");
        retCancNFe.cStat = Inteiro(inf, "cStat");
        retCancNFe.xMotivo = Texto(inf, "xMotivo");
        retCancNFe.cUF = Inteiro(inf, "cUF");
        retCancNFe.chNFE = Texto(inf, "chNFe");
        retCancNFe.dhRecbto = DataHora(inf, "dhRecbto");
        retCancNFe.nProt = Texto(inf, "nProt");
      }
    // Emptied first so that reading again into the same object does not repeat events.
    procEventoNFe.clear();
    for (xmlNode* pe : Filhos(r, "procEventoNFe")) {
      TEventoConsultado e;
      e.XML = Serializar(d.get(), pe);
      // Null when the event has no retEvento; the event is still listed, with empty texts and zero
      // codes.
      xmlNode* inf = Filho(Filho(pe, "retEvento"), "infEvento");
      e.chNFe = Texto(inf, "chNFe");
      e.tpEvento = Inteiro(inf, "tpEvento");
      e.xEvento = Texto(inf, "xEvento");
      e.nSeqEvento = Inteiro(inf, "nSeqEvento");
      e.cStat = Inteiro(inf, "cStat");
      e.xMotivo = Texto(inf, "xMotivo");
      e.nProt = Texto(inf, "nProt");
      e.dhRegEvento = DataHora(inf, "dhRegEvento");
      // The header knows TRetEventoNFe only by a forward declaration at that point; shared_ptr
      // allows this because the object is created here, where the type is complete.
      e.RetEventoNFe = std::make_shared<TRetEventoNFe>();
      e.RetEventoNFe->XmlRetorno = e.XML;
      e.RetEventoNFe->XML = e.XML;
      // The outcome does not decide whether the event is listed: the summary fields above come
      // from the outer tree and stay valid even when this reading returns false.
      e.RetEventoNFe->LerXml();
      procEventoNFe.push_back(std::move(e));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

namespace {

xmlNode* FilhoLocal(xmlNode* pai, const char* nome) { return Filho(pai, nome); }

// An unknown code becomes teNaoMapeado, whatever value the converter returned along with ok false.
TKrvTipoEvento TipoEvento(const std::string& codigo) {
  bool ok = false;
  const TKrvTipoEvento t = StrToTpEventoNFe(ok, codigo);
  return ok ? t : teNaoMapeado;
}

void LerResultado(const TTextoFonte& fonte, xmlNode* inf, TRetInfEvento& r) {
  // Cut from the source text rather than serialised, so spacing and quoting remain as received.
  r.XML = fonte.De(inf);
  r.Id = Atributo(inf, "Id");
  r.tpAmb = Ambiente(inf, "tpAmb", false);
  r.verAplic = Texto(inf, "verAplic");
  r.cOrgao = Inteiro(inf, "cOrgao");
  r.cStat = Inteiro(inf, "cStat");
  r.xMotivo = Texto(inf, "xMotivo");
  r.chNFe = Texto(inf, "chNFe");
  r.tpEvento = TipoEvento(Texto(inf, "tpEvento"));
  r.xEvento = Texto(inf, "xEvento");
  r.nSeqEvento = Inteiro(inf, "nSeqEvento");
  r.CNPJDest = Texto(inf, "CNPJDest");
  // One field holds either document: the CPF is taken when the CNPJ is absent or empty.
  if (r.CNPJDest.empty()) r.CNPJDest = Texto(inf, "CPFDest");
  r.emailDest = Texto(inf, "emailDest");
  r.cOrgaoAutor = Inteiro(inf, "cOrgaoAutor");
  r.dhRegEvento = DataHora(inf, "dhRegEvento");
  r.nProt = Texto(inf, "nProt");
  // The element repeats directly under infEvento, and each occurrence becomes one entry of the
  // list.
  for (xmlNode* p : FilhosExatos(inf, "chNFePend")) {
    xmlChar* c = xmlNodeGetContent(p);
    r.chNFePend.New().ChavePend = Trim(S(c));
    xmlFree(c);
  }
}

// A decimal element: 0 when absent, empty or not a number.
double Decimal(xmlNode* pai, const char* nome) { return LerDecimal(Texto(pai, nome), 2, false); }

std::string CNPJouCPF(xmlNode* pai) {
  const std::string cnpj = Texto(pai, "CNPJ");
  return cnpj.empty() ? Texto(pai, "CPF") : cnpj;
}

// The stock-control items of a tax-reform event, numbered by their position; each list names its
// quantity and unit in its own way.
template <class Lista, class Controle>
void LerItensEstoque(xmlNode* det, const char* grupo, const char* qtde, const char* unidade, Lista& lista,
                     double Controle::*quantidade, std::string Controle::*unid) {
  // The member pointers tell which fields of the control type receive the values named by qtde and
  // unidade. With "qComb" and &TgControleEstoqueComb::qComb, a first group holding qComb 5 gives
  // an item with nItem 1 and gControleEstoque.qComb 5.
  int n = 0;
  for (xmlNode* g : FilhosExatos(det, grupo)) {
    auto& i = lista.New();
    i.nItem = ++n;
    i.vIBS = Decimal(g, "vIBS");
    i.vCBS = Decimal(g, "vCBS");
    if (xmlNode* c = Filho(g, "gControleEstoque")) {
      i.gControleEstoque.*quantidade = Decimal(c, qtde);
      i.gControleEstoque.*unid = Texto(c, unidade);
      // Decided at compile time for each list type: where the control type has no vIBS member,
      // this block is dropped instead of failing to compile.
      if constexpr (requires { i.gControleEstoque.vIBS; }) {
        i.gControleEstoque.vIBS = Decimal(c, "vIBS");
        i.gControleEstoque.vCBS = Decimal(c, "vCBS");
      }
    }
    // The same compile-time test, for the item types that can refer to another document.
    if constexpr (requires { i.DFeReferenciado; })
      if (xmlNode* d = Filho(g, "DFeReferenciado")) {
        i.DFeReferenciado.nItem = Inteiro(d, "nItem");
        i.DFeReferenciado.chaveAcesso = Texto(d, "chaveAcesso");
      }
  }
}

void LerEvento(xmlNode* inf, TInfEvento& e) {
  if (!inf) return;
  e.id = Atributo(inf, "Id");
  e.SetcOrgao(Inteiro(inf, "cOrgao"));
  e.tpAmb = Ambiente(inf, "tpAmb", false);
  e.CNPJ = Texto(inf, "CNPJ");
  if (e.CNPJ.empty()) e.CNPJ = Texto(inf, "CPF");
  e.chNFe = Texto(inf, "chNFe");
  e.dhEvento = DataHora(inf, "dhEvento");
  // Must be set before the switch further down, which uses it to choose the groups to read.
  e.tpEvento = TipoEvento(Texto(inf, "tpEvento"));
  e.nSeqEvento = Inteiro(inf, "nSeqEvento");
  e.versaoEvento = Texto(inf, "verEvento");
  xmlNode* det = Filho(inf, "detEvento");
  // Without detEvento the identification fields above are still kept.
  if (!det) return;
  TDetEvento& d = e.detEvento;
  d.versao = Atributo(det, "versao");
  // From here to the switch the fields are read whatever the event type, because their names mean
  // the same element in each; those the event does not carry become empty or zero.
  d.descEvento = Texto(det, "descEvento");
  d.xCorrecao = Texto(det, "xCorrecao");
  d.SetxCondUso(Texto(det, "xCondUso"));
  d.nProt = Texto(det, "nProt");
  d.xJust = Texto(det, "xJust");
  d.cOrgaoAutor = Inteiro(det, "cOrgaoAutor");
  bool ok = false;
  // An absent or unrecognised code leaves the value the field already had. The same pattern is
  // used below for tpNF, tpAutorizacao, tPag and tBand.
  if (const std::string t = Texto(det, "tpAutor"); !t.empty()) {
    const TpcnTipoAutor a = StrToTipoAutor(ok, t);
    if (ok) d.tpAutor = a;
  }
  d.verAplic = Texto(det, "verAplic");
  d.dhEmi = DataHora(det, "dhEmi");
  if (const std::string t = Texto(det, "tpNF"); !t.empty()) {
    const TTipoNFe n = StrTotpNF(ok, t);
    if (ok) d.tpNF = n;
  }
  d.IE = Texto(det, "IE");
  d.nProtEvento = Texto(det, "nProtEvento");
  d.idPedidoCancelado = Texto(det, "idPedidoCancelado");
  d.dhEntrega = DataHora(det, "dhEntrega");
  d.nDoc = Texto(det, "nDoc");
  d.xNome = Texto(det, "xNome");
  d.latGPS = Decimal(det, "latGPS");
  d.longGPS = Decimal(det, "longGPS");
  d.hashComprovante = Texto(det, "hashComprovante");
  d.dhHashComprovante = DataHora(det, "dhHashComprovante");
  d.dhTentativaEntrega = DataHora(det, "dhTentativaEntrega");
  d.nTentativa = Inteiro(det, "nTentativa");
  d.xJustMotivo = Texto(det, "xJustMotivo");
  d.hashTentativaEntrega = Texto(det, "hashTentativaEntrega");
  d.dhHashTentativaEntrega = DataHora(det, "dhHashTentativaEntrega");
  d.tpMotivo = StrTotpMotivo(ok, Texto(det, "tpMotivo"));
  if (const std::string t = Texto(det, "tpAutorizacao"); !t.empty()) {
    const TAutorizacao a = StrToAutorizacao(ok, t);
    if (ok) d.tpAutorizacao = a;
  }
  // Filho returns the first autXML, so at most one entry is added, holding the CNPJ or, failing
  // that, the CPF.
  if (xmlNode* aut = Filho(det, "autXML")) {
    std::string doc = Texto(aut, "CNPJ");
    d.autXML.New().CNPJCPF = doc.empty() ? Texto(aut, "CPF") : doc;
  }
  if (xmlNode* dest = Filho(det, "dest")) {
    d.dest.UF = Texto(dest, "UF");
    d.dest.CNPJCPF = CNPJouCPF(dest);
    d.dest.idEstrangeiro = Texto(dest, "idEstrangeiro");
    d.dest.IE = Texto(dest, "IE");
    // The three totals are children of dest in the XML but are stored in the event detail itself,
    // not in d.dest.
    d.vNF = Decimal(dest, "vNF");
    d.vICMS = Decimal(dest, "vICMS");
    d.vST = Decimal(dest, "vST");
  }
  for (xmlNode* i : FilhosExatos(det, "itemPedido")) {
    TitemPedidoCollectionItem& it = d.itemPedido.New();
    // The item number is an attribute and the quantity a child element: <itemPedido numItem="2">
    // with qtdeItem 10.00 gives numItem 2 and qtdeItem 10.
    it.numItem = static_cast<int>(InteiroDosDigitos(Atributo(i, "numItem"), true));
    it.qtdeItem = Decimal(i, "qtdeItem");
  }
  for (xmlNode* p : FilhosExatos(det, "detPag")) {
    TdetPagCollectionItem& pg = d.detPag.New();
    pg.indPag = StrToIndicadorPagamento(Texto(p, "indPag"));
    if (const std::string t = Texto(p, "tPag"); !t.empty()) {
      const TpcnFormaPagamento f = StrToFormaPagamento(ok, t);
      if (ok) pg.tPag = f;
    }
    pg.xPag = Texto(p, "xPag");
    pg.vPag = Decimal(p, "vPag");
    pg.dPag = DataHora(p, "dPag");
    pg.CNPJPag = Texto(p, "CNPJPag");
    pg.UFPag = Texto(p, "UFPag");
    pg.CNPJIF = Texto(p, "CNPJIF");
    if (const std::string t = Texto(p, "tBand"); !t.empty()) {
      const TpcnBandeiraCartao b = StrToBandeiraCartao(ok, t);
      if (ok) pg.tBand = b;
    }
    pg.cAut = Texto(p, "cAut");
    pg.CNPJReceb = Texto(p, "CNPJReceb");
    pg.UFReceb = Texto(p, "UFReceb");
  }
  // The type is needed because group names repeat between events: gConsumo holds qtde and unidade
  // in one and qConsumo and uConsumo in another, and gPerecimento feeds two different lists. An
  // event type not listed reads nothing more.
  switch (e.tpEvento) {
    case teCancSubst: d.chNFeRef = Texto(det, "chNFeRef"); break;
    case teCancGenerico:
      d.tpEventoAut = Texto(det, "tpEventoAut");
      d.nProtEvento = Texto(det, "nProtEvento");
      break;
    case teImporALCZFM: LerItensEstoque(det, "gConsumo", "qtde", "unidade", d.gConsumoZFM, &TgControleEstoqueZFM::qtde, &TgControleEstoqueZFM::unidade); break;
    case tePerecPerdaRouboFurtoTranspContratFornec:
      LerItensEstoque(det, "gPerecimento", "qPerecimento", "uPerecimento", d.gPerecimentoForn,
                      &TgControleEstoquePerecimentoForn::qPerecimento, &TgControleEstoquePerecimentoForn::uPerecimento);
      break;
    case teFornecNaoRealizPagAntec:
      LerItensEstoque(det, "gItemNaoFornecido", "qNaoFornecida", "uNaoFornecida", d.gItemNaoFornecido,
                      &TgControleEstoqueItemNaoFornecido::qNaoFornecida, &TgControleEstoqueItemNaoFornecido::uNaoFornecida);
      break;
    case teSolicApropCredPres: {
      int n = 0;
      for (xmlNode* g : FilhosExatos(det, "gCredPresOper")) {
        TgCredPresCollectionItem& c = d.gCredPres.New();
        // Numbered from 1 by position in the XML, as in LerItensEstoque; this group has its own
        // shape, with separate optional rates and values for IBS and CBS.
        c.nItem = ++n;
        c.vBCCredPres = Decimal(g, "vBCCredPres");
        c.cCredPres = StrTocCredPres(Texto(g, "cCredPres"));
        if (xmlNode* x = Filho(g, "gIBSCredPres")) {
          c.gIBSCredPres.pCredPres = Decimal(x, "pCredPres");
          c.gIBSCredPres.vCredPres = Decimal(x, "vCredPres");
        }
        if (xmlNode* x = Filho(g, "gCBSCredPres")) {
          c.gCBSCredPres.pCredPres = Decimal(x, "pCredPres");
          c.gCBSCredPres.vCredPres = Decimal(x, "vCredPres");
        }
      }
      break;
    }
    case teDestItemConsPessoal: LerItensEstoque(det, "gConsumo", "qConsumo", "uConsumo", d.gConsumo, &TgControleEstoque::qConsumo, &TgControleEstoque::uConsumo); break;
    case tePerecPerdaRouboFurtoTranspContratAqu:
      LerItensEstoque(det, "gPerecimento", "qPerecimento", "uPerecimento", d.gPerecimento,
                      &TgControleEstoquePerecimento::qPerecimento, &TgControleEstoquePerecimento::uPerecimento);
      break;
    case teAceiteDebitoApuracaoNotaCredito: case teManifPedTransfCredIBSSucessao: case teManifPedTransfCredCBSSucessao:
      d.indAceitacao = StrToIndAceitacao(Texto(det, "indAceitacao"));
      break;
    case teImobilizacaoItem:
      LerItensEstoque(det, "gImobilizacao", "qImobilizado", "uImobilizado", d.gImobilizacao,
                      &TgControleEstoqueImobilizacao::qImobilizado, &TgControleEstoqueImobilizacao::uImobilizado);
      break;
    case teSolicApropCredCombustivel:
      LerItensEstoque(det, "gConsumoComb", "qComb", "uComb", d.gConsumoComb, &TgControleEstoqueComb::qComb,
                      &TgControleEstoqueComb::uComb);
      break;
    case teSolicApropCredBensServicos: {
      int n = 0;
      for (xmlNode* g : FilhosExatos(det, "gCredito")) {
        TgCreditoCollectionItem& c = d.gCredito.New();
        c.nItem = ++n;
        c.vCredIBS = Decimal(g, "vCredIBS");
        c.vCredCBS = Decimal(g, "vCredCBS");
      }
      break;
    }
    case teAtualizacaoDataPrevisaoEntrega: d.dPrevEntrega = DataHora(det, "dPrevEntrega"); break;
    default: break;
  }
}

void LerLote(const TTextoFonte& fonte, xmlNode* n, TRetEventoNFe& r) {
  r.versao = Atributo(n, "versao");
  r.idLote = InteiroDosDigitos(Texto(n, "idLote"), false);
  // A root without tpAmb keeps the value already in the object.
  if (!Texto(n, "tpAmb").empty()) r.tpAmb = Ambiente(n, "tpAmb", false);
  r.verAplic = Texto(n, "verAplic");
  r.cOrgao = Inteiro(n, "cOrgao");
  r.cStat = Inteiro(n, "cStat");
  r.xMotivo = Texto(n, "xMotivo");
  for (xmlNode* ret : FilhosExatos(n, "retEvento"))
    if (xmlNode* inf = Filho(ret, "infEvento")) {
      LerResultado(fonte, inf, r.retEvento.New());
    }
}

}  // namespace

bool TRetEventoNFe::LerXml() {
  if (XmlRetorno.empty()) return false;
  Doc d = Parse(XmlRetorno);
  if (!d) return false;
  xmlNode* r = xmlDocGetRootElement(d.get());
  if (!r) return true;
  // Built on XmlRetorno itself, the very text just parsed; the string must not change while the
  // results are being read.
  const TTextoFonte fonte(XmlRetorno, d.get());
  try {
    const std::string raiz = S(r->name);
    if (raiz == "procEventoNFe" || raiz == "envEvento") {
      versao = Atributo(r, "versao");
      xmlNode* ev = FilhoLocal(r, "evento");
      // These two forms must carry an event; without one the reading fails, with versao already
      // set.
      if (!ev) return false;
      LerEvento(Filho(ev, "infEvento"), InfEvento);
      // The results are direct children of this same root, beside the event, so the root serves as
      // the batch node.
      LerLote(fonte, r, *this);
    } else if (raiz == "NFeDFe") {
      // One procEventoNFe under the root holds the event, as the consultation's NFeDFe documents
      // carry it (no second procEventoNFe inside the first).
      xmlNode* ev = Filho(Filho(r, "procEventoNFe"), "evento");
      if (!ev) return false;
      LerEvento(Filho(ev, "infEvento"), InfEvento);
      LerLote(fonte, r, *this);
    } else if (raiz == "retEnvEvento") {
      // This answer carries results and no event, so InfEvento is left as it was.
      LerLote(fonte, r, *this);
    } else if (raiz == "evento") {
      // A bare evento has no results, so the batch fields and retEvento are not touched.
      LerEvento(Filho(r, "infEvento"), InfEvento);
    }
    // Only a direct, unprefixed child of the root is taken: the signature of a bare evento is
    // read, while one inside an evento nested in procEventoNFe is not. Missing inner elements give
    // empty texts.
    if (xmlNode* sig = FilhoExato(r, "Signature")) {
      xmlNode* si = Filho(sig, "SignedInfo");
      xmlNode* ref = Filho(si, "Reference");
      signature.URI = Atributo(ref, "URI");
      signature.DigestValue = Texto(ref, "DigestValue");
      signature.SignatureValue = Texto(sig, "SignatureValue");
      signature.X509Certificate = Texto(Filho(Filho(sig, "KeyInfo"), "X509Data"), "X509Certificate");
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kv::fiscal
