// The fiscal component's hot paths, each against a reference measured in the same run:
// - signing a 50-item NFC-e with the component against libxmlsec1 signing the same document in
//   process with the same key (budget: at most 1.5 times);
// - one post through the facade with the client certificate against bare libcurl posting the same
//   bytes with the same certificate, both to tools/fake-sefaz over mutual TLS (budget: 1.2 times).
// Run: build/bin/bench_fiscal_componente (needs build/test-certs and build/schemas/NFe).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "fiscal/component/KrvNFe.h"
#include "nfe_fixtures.h"
#include "servidor_fake.h"
#include "support/assinatura_xmlsec.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

std::string Certs(const std::string& f) { return std::string(KV_BINARY_DIR) + "/test-certs/" + f; }

std::unique_ptr<TKrvNFe> Componente() {
  auto c = std::make_unique<TKrvNFe>();
  auto& cfg = c->Configuracoes();
  cfg.Geral().SetSSLLib(libOpenSSL);
  cfg.Certificados().SetArquivoPFX(Certs("empresa.pfx"));
  cfg.Certificados().SetSenha("senha123");
  cfg.Arquivos().Salvar = false;
  c->SSL().CarregarCertificado();
  return c;
}

// The unsigned text of a 50-item NFC-e.
std::string Nota50() {
  TKrvNFe c;
  NotaFiscal& n = c.NotasFiscais().Add();
  n.NFe() = NFCeMinima();
  for (int i = 1; i < 50; ++i) Item(n.NFe(), 1.0 + i);
  return n.GerarXML();
}

void AssinarComponente(benchmark::State& st) {
  auto c = Componente();
  const std::string xml = Nota50();
  for (auto _ : st) benchmark::DoNotOptimize(c->SSL().Assinar(xml, "NFe", "infNFe"));
}
BENCHMARK(AssinarComponente)->Unit(benchmark::kMillisecond);

void AssinarXmlsec(benchmark::State& st) {
  static const bool iniciado = [] {
    xmlSecInit();
    xmlSecCryptoAppInit(nullptr);
    xmlSecCryptoInit();
    return true;
  }();
  (void)iniciado;
  xmlSecKeyPtr chave = xmlSecCryptoAppKeyLoad(Certs("empresa.key").c_str(), xmlSecKeyDataFormatPem, nullptr,
                                               nullptr, nullptr);
  xmlSecCryptoAppKeyCertLoad(chave, Certs("empresa.pem").c_str(), xmlSecKeyDataFormatPem);
  const std::string xml = Nota50();
  for (auto _ : st) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    kv::bench::AssinarComXmlsec(doc, chave);
    xmlChar* out = nullptr;
    int n = 0;
    xmlDocDumpMemory(doc, &out, &n);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
  xmlSecKeyDestroy(chave);
}
BENCHMARK(AssinarXmlsec)->Unit(benchmark::kMillisecond);


const std::string kEnvelope =
    "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
    "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS"
    "</xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";

void PostFacade(benchmark::State& st) {
  setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
  auto c = Componente();
  const std::string url = Fake().Base() + "/ws/NfeStatusServico/NfeStatusServico4.asmx";
  for (auto _ : st) benchmark::DoNotOptimize(c->SSL().Enviar(kEnvelope, url, ""));
}
BENCHMARK(PostFacade)->Unit(benchmark::kMillisecond);

void PostCurl(benchmark::State& st) {
  const std::string url = Fake().Base() + "/ws/NfeStatusServico/NfeStatusServico4.asmx";
  for (auto _ : st) benchmark::DoNotOptimize(PostarComCurl(url, kEnvelope, Certs("")));
}
BENCHMARK(PostCurl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
