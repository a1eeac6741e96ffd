// The web services' hot paths, each against a reference measured in the same run:
// - one authorisation round trip through the web-service container (batch, envelope, post over
//   mutual TLS to tools/fake-sefaz, answer read, nfeProc built) against bare libcurl posting the
//   same kind of envelope (a freshly signed note each time, so the server judges both alike)
//   (budget: at most 1.3 times);
// - reading a consultation answer that holds 20 events against a plain libxml2 parse and walk of
//   the same text (budget: at most 3 times).
// AutorizacaoFacade posts the same kind of envelope through the security facade alone, to tell the
// transport's share from the container's.
// Run: build/bin/bench_fiscal_webservices (needs build/test-certs and build/schemas/NFe).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "fiscal/component/KrvNFeWebServices.h"
#include "nfe_fixtures.h"
#include "servidor_fake.h"

using namespace kv::fiscal;
using namespace kv::fiscal::teste;

namespace {

std::string Certs(const std::string& f) { return std::string(KV_BINARY_DIR) + "/test-certs/" + f; }


// The component pointed at fake-sefaz through an endpoint file, saving nothing.
std::unique_ptr<TKrvNFe> Componente() {
  setenv("KORVESSA_CA_BUNDLE", Certs("ca.pem").c_str(), 1);
  auto c = std::make_unique<TKrvNFe>();
  auto& cfg = c->Configuracoes();
  cfg.Geral().SetSSLLib(libOpenSSL);
  cfg.Geral().SetModeloDF(moNFCe);
  cfg.Geral().SetIdCSC("1");
  cfg.Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF0123");
  cfg.WebServices().SetUF("SP");
  cfg.WebServices().Ambiente = taHomologacao;
  cfg.WebServices().TimeZoneConf = FusoFixo();
  cfg.Certificados().SetArquivoPFX(Certs("empresa.pfx"));
  cfg.Certificados().SetSenha("senha123");
  cfg.Arquivos().Salvar = false;
  cfg.Geral().Salvar = false;
  cfg.Arquivos().SetPathSchemas(Schemas());
  const std::string ini = "/tmp/bench-webservices-" + std::to_string(getpid()) + ".ini";
  {
    std::string texto;
    const std::string base = Fake().Base();
    texto = "[NFCe_SP_H]\nNFeAutorizacao_4.00=" + base + "/ws/NfeAutorizacao/NFeAutorizacao4.asmx\n" +
            "NFeRetAutorizacao_4.00=" + base + "/ws/NfeRetAutorizacao/NFeRetAutorizacao4.asmx\n" +
            "URL-QRCode=" + base + "/qrcode\nURL-ConsultaNFCe=" + base + "/consulta\n";
    std::ofstream(ini) << texto;
  }
  cfg.Arquivos().SetIniServicos(ini);
  c->SSL().CarregarCertificado();
  return c;
}

int proximoNumero = 1000;

// A freshly signed note (a new number each time) loaded as the component's only note.
void NovaNota(TKrvNFe& c) {
  c.NotasFiscais().Clear();
  NotaFiscal& n = c.NotasFiscais().Add();
  n.NFe() = NFCeParaEnviar();
  n.NFe().Ide.nNF = ++proximoNumero;
  n.Assinar();
}

// The authorisation envelope of a freshly signed note, as the container would send it.
std::string EnvelopeDeNovaNota(TKrvNFe& c) {
  NovaNota(c);
  std::string nfe = c.NotasFiscais()[0].XMLAssinado();
  nfe = nfe.substr(nfe.find("<NFe"));
  return "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><enviNFe "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc>" +
         nfe + "</enviNFe></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

void AutorizacaoContainer(benchmark::State& st) {
  auto c = Componente();
  auto& ws = dynamic_cast<TWebServices&>(*c->WebServices);
  for (auto _ : st) {
    st.PauseTiming();
    NovaNota(*c);
    st.ResumeTiming();
    ws.Envia("1", true, false);
    if (ws.Enviar.cStat != 100) throw std::runtime_error("not authorised: " + ws.Enviar.xMotivo);
    benchmark::DoNotOptimize(c->NotasFiscais()[0].XMLOriginal());
  }
}
BENCHMARK(AutorizacaoContainer)->Unit(benchmark::kMillisecond);

void AutorizacaoFacade(benchmark::State& st) {
  auto c = Componente();
  const std::string url = Fake().Base() + "/ws/NfeAutorizacao/NFeAutorizacao4.asmx";
  for (auto _ : st) {
    st.PauseTiming();
    const std::string envelope = EnvelopeDeNovaNota(*c);
    st.ResumeTiming();
    benchmark::DoNotOptimize(c->SSL().Enviar(envelope, url, ""));
  }
}
BENCHMARK(AutorizacaoFacade)->Unit(benchmark::kMillisecond);


void AutorizacaoCurl(benchmark::State& st) {
  auto c = Componente();
  const std::string url = Fake().Base() + "/ws/NfeAutorizacao/NFeAutorizacao4.asmx";
  for (auto _ : st) {
    st.PauseTiming();
    const std::string envelope = EnvelopeDeNovaNota(*c);
    st.ResumeTiming();
    const std::string resp = PostarComCurl(url, envelope, Certs(""));
    if (resp.find("<cStat>100</cStat>") == std::string::npos) throw std::runtime_error("curl: not authorised");
    benchmark::DoNotOptimize(resp);
  }
}
BENCHMARK(AutorizacaoCurl)->Unit(benchmark::kMillisecond);

// A consultation answer of a note with its protocol and 20 registered events.
const std::string& RespostaCom20Eventos() {
  static const std::string r = [] {
    const std::string chave = "35250311222333000181650010000001231123456782";
    std::string s =
        "<retConsSitNFe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>SP"
        "</verAplic><cStat>101</cStat><xMotivo>Cancelamento de NF-e homologado</xMotivo><cUF>35</cUF><dhRecbto>"
        "2025-03-10T12:00:00-03:00</dhRecbto><chNFe>" +
        chave +
        "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" + chave +
        "</chNFe><dhRecbto>2025-03-10T10:00:05-03:00</dhRecbto><nProt>135250000000001</nProt><digVal>"
        "b3Wpoot5W8RSs0CoNd6k9itvhKw=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
        "</infProt></protNFe>";
    for (int i = 1; i <= 20; ++i) {
      char seq[8];
      std::snprintf(seq, sizeof seq, "%02d", i);
      s += "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110110" + chave + seq +
           "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
           "</chNFe><dhEvento>2025-03-10T11:00:00-03:00</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>" +
           std::to_string(i) +
           "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Carta de Correcao"
           "</descEvento><xCorrecao>Correcao do endereco do destinatario numero " +
           std::to_string(i) +
           "</xCorrecao></detEvento></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
           "<SignedInfo><Reference URI=\"#ID\"><DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference>"
           "</SignedInfo><SignatureValue>" +
           std::string(344, 'A') +
           "</SignatureValue></Signature></evento><retEvento versao=\"1.00\"><infEvento Id=\"ID13525000000" +
           std::to_string(1000 + i) +
           "\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento "
           "registrado e vinculado a NF-e</xMotivo><chNFe>" +
           chave + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>" + std::to_string(i) +
           "</nSeqEvento><dhRegEvento>2025-03-10T11:00:01-03:00</dhRegEvento><nProt>13525000000" +
           std::to_string(1000 + i) + "</nProt></infEvento></retEvento></procEventoNFe>";
    }
    return s + "</retConsSitNFe>";
  }();
  return r;
}

void LeituraConsulta(benchmark::State& st) {
  const std::string& texto = RespostaCom20Eventos();
  for (auto _ : st) {
    TRetConsSitNFe r;
    r.XmlRetorno = texto;
    if (!r.LerXml() || r.procEventoNFe.size() != 20) throw std::runtime_error("reader");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(LeituraConsulta)->Unit(benchmark::kMicrosecond);

size_t Andar(xmlNodePtr n) {
  size_t k = 0;
  for (; n; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) ++k;
    k += Andar(n->children);
  }
  return k;
}

void LeituraLibxml2(benchmark::State& st) {
  const std::string& texto = RespostaCom20Eventos();
  for (auto _ : st) {
    xmlDocPtr d = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    benchmark::DoNotOptimize(Andar(xmlDocGetRootElement(d)));
    xmlFreeDoc(d);
  }
}
BENCHMARK(LeituraLibxml2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
