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

struct SchemaCompilado {
  xmlSchemaPtr schema = nullptr;
  ~SchemaCompilado() {
    if (schema) xmlSchemaFree(schema);
  }
};

std::mutex mtx;
std::map<std::string, std::unique_ptr<SchemaCompilado>> cache;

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

}  // namespace

std::string PastaSchemasNFe() {
  if (const char* h = std::getenv("KORVESSA_HOME"); h && *h) return std::string(h) + "/Schemas/NFe";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/korvessa-local/Schemas/NFe";
}

bool ValidarSchemaNFe(const std::string& xml, const std::string& pasta, std::vector<std::string>& erros,
                      const std::string& arquivoSchema) {
  std::string arquivo = arquivoSchema;
  if (arquivo.empty())
    arquivo = xml.find("<nfeProc") != std::string::npos ? "procNFe_v4.00.xsd" : "nfe_v4.00.xsd";
  const std::string caminho = pasta + "/" + arquivo;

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
      cache.erase(caminho);
      return false;
    }
    c = std::move(novo);
  }
  xmlDocPtr doc = nullptr;
  try {
    doc = ParseXmlSeguro(xml.data(), xml.size());
  } catch (const std::exception& e) {
    erros.push_back(e.what());
    return false;
  }
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(c->schema);
  xmlSchemaSetValidErrors(vc, ColetarErro, ColetarErro, &erros);
  const int r = xmlSchemaValidateDoc(vc, doc);
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  return r == 0;
}

}  // namespace kv::fiscal
