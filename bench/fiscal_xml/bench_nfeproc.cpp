// Parse and walk a 990-item nfeProc (the most the layout allows, about 0.6 MB) through the fiscal XML document layer, and load it into the note
// model with the NF-e reader, against plain xmlReadMemory with a raw element walk in the same run.
// Counters: elements visited, text bytes read, bytes the C++ side allocated per iteration
// (libxml2's own tree is the same in all three), and the heap held once the document is loaded
// (bytes_retidos: libxml2's tree alone, or tree, text and note model together).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "fiscal/xml/KrvNFe_XmlReader.h"
#include "fiscal/xml/KrvXmlDocument.h"

namespace {

std::atomic<size_t> gBytes{0};

size_t HeapEmUso() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::string GerarNfeProc(int itens) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
      "<NFe><infNFe versao=\"4.00\" Id=\"NFe35250311222333000181650010000001231123456707\"><ide><cUF>35</cUF>"
      "<natOp>VENDA</natOp><mod>65</mod></ide><emit><CNPJ>11222333000181</CNPJ><xNome>Loja</xNome></emit>";
  int n = 0;
  while (n < itens) {
    ++n;
    s += "<det nItem=\"" + std::to_string(n) + "\"><prod><cProd>" + std::to_string(1000 + n) +
         "</cProd><cEAN>7891000315507</cEAN><xProd>PRODUTO DE TESTE NUMERO " + std::to_string(n) +
         "</xProd><NCM>22021000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>10.50</vUnCom>"
         "<vProd>10.50</vProd><cEANTrib>7891000315507</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib>"
         "<vUnTrib>10.50</vUnTrib><indTot>1</indTot></prod><imposto><vTotTrib>1.23</vTotTrib><ICMS><ICMSSN102>"
         "<orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISOutr><CST>49</CST><vBC>0.00</vBC>"
         "<pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS></imposto></det>";
  }
  s += "<total><ICMSTot><vNF>10.50</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt>"
       "<nProt>135250000000001</nProt></infProt></protNFe></nfeProc>";
  return s;
}

const std::string& Documento() {
  static const std::string d = GerarNfeProc(990);
  return d;
}

void CaminharBruto(xmlNodePtr n, size_t& elementos, size_t& texto) {
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      ++elementos;
      CaminharBruto(c, elementos, texto);
    } else if (c->type == XML_TEXT_NODE && c->content) {
      texto += xmlStrlen(c->content);
    }
  }
}

void CaminharKrv(const kv::fiscal::TKrvXmlNode& n, size_t& elementos, size_t& texto) {
  auto filhos = n.Childrens();
  bool temElemento = false;
  for (auto& c : filhos.ToArray()) {
    if (c.NodeType() == kv::fiscal::ntElement) {
      ++elementos;
      temElemento = true;
      CaminharKrv(c, elementos, texto);
    }
  }
  if (!temElemento) texto += n.Content().size();
}

void BM_Libxml2Bruto(benchmark::State& state) {
  const std::string& d = Documento();
  size_t elementos = 0, texto = 0, retidos = 0;
  for (auto _ : state) {
    gBytes = 0;
    elementos = texto = 0;
    const size_t antes = HeapEmUso();
    xmlDocPtr doc = xmlReadMemory(d.data(), static_cast<int>(d.size()), nullptr, nullptr, XML_PARSE_NONET);
    CaminharBruto(xmlDocGetRootElement(doc), elementos, texto);
    retidos = HeapEmUso() - antes;
    xmlFreeDoc(doc);
  }
  state.counters["bytes_retidos"] = static_cast<double>(retidos);
  state.counters["elementos"] = static_cast<double>(elementos);
  state.counters["texto"] = static_cast<double>(texto);
  state.counters["bytes_cpp"] = static_cast<double>(gBytes.load());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_KrvXmlDocument(benchmark::State& state) {
  const std::string& d = Documento();
  size_t elementos = 0, texto = 0;
  for (auto _ : state) {
    gBytes = 0;
    elementos = texto = 0;
    kv::fiscal::TKrvXmlDocument doc;
    doc.LoadFromXml(d);
    CaminharKrv(doc.Root(), elementos, texto);
  }
  state.counters["elementos"] = static_cast<double>(elementos);
  state.counters["texto"] = static_cast<double>(texto);
  state.counters["bytes_cpp"] = static_cast<double>(gBytes.load());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

// The whole load of a stored document: parse, then every group into the model.
void BM_NFeXmlReader(benchmark::State& state) {
  const std::string& d = Documento();
  int itens = 0;
  size_t retidos = 0;
  for (auto _ : state) {
    gBytes = 0;
    const size_t antes = HeapEmUso();
    kv::fiscal::TNFe nfe;
    kv::fiscal::TNFeXmlReader leitor(&nfe);
    leitor.Arquivo = d;
    leitor.LerXml();
    itens = nfe.Det.Count();
    retidos = HeapEmUso() - antes;
  }
  state.counters["bytes_retidos"] = static_cast<double>(retidos);
  state.counters["itens"] = itens;
  state.counters["bytes_cpp"] = static_cast<double>(gBytes.load());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_Libxml2Bruto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFeXmlReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrvXmlDocument)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t n) {
  gBytes += n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
