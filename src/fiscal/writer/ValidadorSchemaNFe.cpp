/*
 * Checks an XML text against an XSD file and collects libxml2's messages as lines of text.
 * ValidarSchemaNFe parses the document, chooses the schema by the root element unless the caller
 * names one, takes the compiled schema from a process-wide cache and validates. One mutex covers
 * both the cache and the validation, so validations run one at a time.
 */
#include "fiscal/writer/ValidadorSchemaNFe.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "fiscal/xml/KrvXmlDocument.h"

namespace kv::fiscal {

namespace {

// Owns the libxml2 schema and frees it when its cache entry goes.
struct SchemaCompilado {
  xmlSchemaPtr schema = nullptr;
  ~SchemaCompilado() {
    if (schema) xmlSchemaFree(schema);
  }
};

std::mutex mtx;
// Keyed by folder and file name together. A compiled entry stays for the life of the process, so a
// schema file changed on disk is not read again.
std::map<std::string, std::unique_ptr<SchemaCompilado>> cache;

// Callback for libxml2, which passes a printf format; ctx must be the caller's vector of strings.
// A message is cut at 1023 bytes, and one that is blank after its line end is removed is dropped.
void ColetarErro(void* ctx, const char* msg, ...) {
  auto* erros = static_cast<std::vector<std::string>*>(ctx);
  char buf[1024];
  va_list ap;
  va_start(ap, msg);
  vsnprintf(buf, sizeof buf, msg, ap);
  va_end(ap);
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (!s.empty()) erros->push_back(s);
}

// The schema file of a document, by its root element's local name in the NF-e namespace.
std::string SchemaDaRaiz(xmlNodePtr raiz) {
  // An element without a namespace, or in another one, has no schema here even when its name is in
  // the table.
  if (!raiz || !raiz->ns || !raiz->ns->href ||
      xmlStrcmp(raiz->ns->href, BAD_CAST "http://www.portalfiscal.inf.br/nfe") != 0)
    return "";
  static const std::pair<const char*, const char*> kRaizes[] = {
      {"NFe", "nfe_v4.00.xsd"},           {"nfeProc", "procNFe_v4.00.xsd"},
      {"enviNFe", "enviNFe_v4.00.xsd"},   {"retEnviNFe", "retEnviNFe_v4.00.xsd"},
      {"consSitNFe", "consSitNFe_v4.00.xsd"}, {"consStatServ", "consStatServ_v4.00.xsd"},
      {"inutNFe", "inutNFe_v4.00.xsd"},   {"envEvento", "envEvento_v1.00.xsd"},
      {"procEventoNFe", "procEventoNFe_v1.00.xsd"}};
  for (auto& [nome, arquivo] : kRaizes)
    if (xmlStrcmp(raiz->name, BAD_CAST nome) == 0) return arquivo;
  return "";
}

}  // namespace

std::string PastaSchemasNFe() {
  // A KORVESSA_HOME that is set but empty counts as unset; without HOME the default is relative to
  // the current directory.
  if (const char* h = std::getenv("KORVESSA_HOME"); h && *h) return std::string(h) + "/Schemas/NFe";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/korvessa-local/Schemas/NFe";
}

bool ValidarSchemaNFe(const std::string& xml, const std::string& pasta, std::vector<std::string>& erros,
                      const std::string& arquivoSchema) {
  xmlDocPtr doc = nullptr;
  try {
    // A parse failure leaves no document to free. Past this point every return has to free doc.
    doc = ParseXmlSeguro(xml.data(), xml.size());
  } catch (const std::exception& e) {
    erros.push_back(e.what());
    return false;
  }
  std::string arquivo = arquivoSchema;
  if (arquivo.empty()) arquivo = SchemaDaRaiz(xmlDocGetRootElement(doc));
  if (arquivo.empty()) {
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    erros.push_back("Documento sem schema conhecido: elemento raiz <" +
                    std::string(raiz ? reinterpret_cast<const char*>(raiz->name) : "") + ">" +
                    (raiz && raiz->ns && raiz->ns->href ? " no namespace " + std::string(reinterpret_cast<const char*>(raiz->ns->href))
                                                        : std::string(" sem namespace")));
    xmlFreeDoc(doc);
    return false;
  }
  const std::string caminho = pasta + "/" + arquivo;

  TSilencioLibXml silencio;
  std::lock_guard<std::mutex> trava(mtx);
  auto& c = cache[caminho];
  if (!c) {
    auto novo = std::make_unique<SchemaCompilado>();
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(caminho.c_str());
    if (pc) {
      xmlSchemaSetParserErrors(pc, ColetarErro, ColetarErro, &erros);
      novo->schema = xmlSchemaParse(pc);
      xmlSchemaFreeParserCtxt(pc);
    }
    if (!novo->schema) {
      erros.push_back("Schema não encontrado ou inválido: " + caminho);
      // The lookup above created an empty slot, which is removed so that the cache holds only
      // compiled schemas. The reference c is dead after this line; the next call tries the file
      // again.
      cache.erase(caminho);
      xmlFreeDoc(doc);
      return false;
    }
    c = std::move(novo);
  }
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(c->schema);
  // Warnings arrive in the same list as errors.
  xmlSchemaSetValidErrors(vc, ColetarErro, ColetarErro, &erros);
  const int r = xmlSchemaValidateDoc(vc, doc);
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  // The verdict is libxml2's return code, where 0 means valid, and not an empty erros: the list
  // may hold warnings or lines from before the call.
  return r == 0;
}

}  // namespace kv::fiscal
