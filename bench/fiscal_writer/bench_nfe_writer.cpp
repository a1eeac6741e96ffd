// The NF-e writer on its hot paths: a 990-item NF-e written and serialised, against building the
// same tree with plain libxml2 calls and serialising it in the same run; and the NFC-e flow of the
// counter: a 30-item NFC-e generated twice (before and after signing) and saved to a file.
#include <benchmark/benchmark.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/pcnNFeW.h"

using namespace kv::fiscal;

namespace {

// Sets the offset by hand, so every note in these benchmarks is written with the same -03:00.
TKrvTimeZoneConf Fuso() {
  TKrvTimeZoneConf tz;
  tz.ModoDeteccao = tzManual;
  tz.TimeZoneStr = "-03:00";
  return tz;
}

// Builds the note every benchmark here starts from, with `itens` identical lines except for
// number, code and description. infNFe.ID is left unset.
TNFe Nota(int modelo, int itens) {
  TNFe n;
  n.infNFe.Versao = 4.00;
  n.Ide.cUF = 35;
  n.Ide.cNF = 12345678;
  n.Ide.natOp = "VENDA";
  n.Ide.modelo = modelo;
  n.Ide.serie = 1;
  n.Ide.nNF = 123;
  n.Ide.dEmi = EncodeDateTime(2025, 3, 10, 10, 0, 0);
  n.Ide.tpNF = tnSaida;
  n.Ide.cMunFG = 3550308;
  // Model 65 takes the NFC-e print type, any other value the portrait one.
  n.Ide.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
  n.Ide.tpAmb = taHomologacao;
  n.Ide.indFinal = cfConsumidorFinal;
  n.Ide.indPres = pcPresencial;
  n.Ide.verProc = "Korvessa 1.0";
  n.Emit.CNPJCPF = "11222333000181";
  n.Emit.xNome = "MERCADO EXEMPLO LTDA";
  n.Emit.EnderEmit.xLgr = "RUA DAS FLORES";
  n.Emit.EnderEmit.nro = "100";
  n.Emit.EnderEmit.xBairro = "CENTRO";
  n.Emit.EnderEmit.cMun = 3550308;
  n.Emit.EnderEmit.xMun = "SAO PAULO";
  n.Emit.EnderEmit.UF = "SP";
  n.Emit.IE = "110042490114";
  // Only model 55 gets a recipient; for model 65 the Dest group keeps its initial values.
  if (modelo == 55) {
    n.Dest.CNPJCPF = "99999999000191";
    n.Dest.xNome = "CLIENTE EXEMPLO SA";
    n.Dest.EnderDest.xLgr = "AVENIDA PAULISTA";
    n.Dest.EnderDest.nro = "1000";
    n.Dest.EnderDest.xBairro = "BELA VISTA";
    n.Dest.EnderDest.cMun = 3550308;
    n.Dest.EnderDest.xMun = "SAO PAULO";
    n.Dest.EnderDest.UF = "SP";
    n.Dest.indIEDest = inNaoContribuinte;
  }
  double total = 0;
  for (int i = 0; i < itens; ++i) {
    TDetCollectionItem& d = n.Det.New();
    // Item numbers start at 1 while the codes start at 1000: of 990 items the last is number 990
    // with code 1989.
    d.Prod.nItem = i + 1;
    d.Prod.cProd = std::to_string(1000 + i);
    d.Prod.cEAN = "7891000315507";
    d.Prod.cEANTrib = "7891000315507";
    d.Prod.xProd = "PRODUTO DE TESTE NUMERO " + std::to_string(i + 1);
    d.Prod.NCM = "22021000";
    d.Prod.CFOP = "5102";
    d.Prod.uCom = d.Prod.uTrib = "UN";
    d.Prod.qCom = d.Prod.qTrib = 1;
    d.Prod.vUnCom = d.Prod.vUnTrib = 10.5;
    d.Prod.vProd = 10.5;
    d.Imposto.vTotTrib = 1.23;
    d.Imposto.ICMS.CST = cst00;
    d.Imposto.ICMS.modBC = dbiValorOperacao;
    d.Imposto.ICMS.vBC = 10.5;
    d.Imposto.ICMS.pICMS = 18;
    // 18% of the 10.50 base is 1.89; base, rate and value have to be changed together.
    d.Imposto.ICMS.vICMS = 1.89;
    d.Imposto.PIS.CST = pis07;
    d.Imposto.COFINS.CST = cof07;
    // 10.5 has an exact binary form, so the running sum carries no rounding: 990 items give 10395,
    // 30 items give 315.
    total += 10.5;
  }
  n.Total.ICMSTot.vProd = total;
  n.Total.ICMSTot.vNF = total;
  n.Transp.modFrete = mfSemFrete;
  auto& p = n.pag.New();
  p.tPag = fpDinheiro;
  // The single cash payment covers the whole total, so payment and note value agree for any item
  // count.
  p.vPag = total;
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "SUPORTE";
  n.infRespTec.email = "suporte@exemplo.com.br";
  n.infRespTec.fone = "1133334444";
  return n;
}

// The same tree as a reference document, rebuilt with plain libxml2 calls: one element, its
// attributes and its text per node.
void Copiar(xmlNodePtr origem, xmlNodePtr destino, xmlDocPtr doc) {
  // Depth-first copy of the children only: the caller makes the node for `origem` itself. Siblings
  // are appended in the order read, and nodes that are neither text nor element are skipped.
  for (xmlNodePtr c = origem->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE) {
      // xmlNewDocText duplicates the content, so the source tree shares nothing with the copy and
      // survives when the copy is freed.
      xmlAddChild(destino, xmlNewDocText(doc, c->content));
    } else if (c->type == XML_ELEMENT_NODE) {
      xmlNodePtr e = xmlNewDocNode(doc, nullptr, c->name, nullptr);
      // An attribute's value is held in a child text node; an empty attribute has none, hence the
      // fallback to "".
      for (xmlAttrPtr a = c->properties; a; a = a->next)
        xmlSetProp(e, a->name, a->children ? a->children->content : BAD_CAST "");
      // Once attached, the element belongs to the tree and xmlFreeDoc releases it with the
      // document.
      xmlAddChild(destino, e);
      Copiar(c, e, doc);
    }
  }
}

// The note is built before the clock runs; each iteration pays for a new writer, the generation
// and the serialised text.
void BM_NFeWriter990(benchmark::State& state) {
  TNFe n = Nota(55, 990);
  size_t bytes = 0;
  for (auto _ : state) {
    TNFeXmlWriter w(n);
    w.TimeZoneConf = Fuso();
    w.GerarXml();
    bytes = w.Document().Xml().size();
  }
  state.counters["bytes_xml"] = static_cast<double>(bytes);
}

// The writer runs once outside the loop to supply the tree to copy. `raiz` points into its
// document, so `referencia` has to outlive the loop.
void BM_Libxml2Plain990(benchmark::State& state) {
  TNFe n = Nota(55, 990);
  TNFeXmlWriter referencia(n);
  referencia.TimeZoneConf = Fuso();
  referencia.GerarXml();
  xmlNodePtr raiz = xmlDocGetRootElement(referencia.Document().Handle());
  size_t bytes = 0;
  for (auto _ : state) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr r = xmlNewDocNode(doc, nullptr, raiz->name, nullptr);
    // Copiar starts below the root, so the root's name and its default namespace declaration are
    // made here.
    xmlNewNs(r, BAD_CAST NAME_SPACE_NFE, nullptr);
    xmlDocSetRootElement(doc, r);
    Copiar(raiz, r, doc);
    xmlChar* texto = nullptr;
    int tamanho = 0;
    // The dump allocates the text buffer; it is released with xmlFree in every iteration, apart
    // from the document.
    xmlDocDumpMemoryEnc(doc, &texto, &tamanho, "UTF-8");
    bytes = static_cast<size_t>(tamanho);
    xmlFree(texto);
    xmlFreeDoc(doc);
  }
  // Reported under the same name as the writer's counter, so the sizes of the two outputs can be
  // compared.
  state.counters["bytes_xml"] = static_cast<double>(bytes);
}

// Generation before signing and again after the QR code is known, then the file the note keeps.
void BM_NFCe30DuasVezesESalva(benchmark::State& state) {
  TNFe n = Nota(65, 30);
  // The process id keeps two runs at the same time from writing to one file.
  const std::string arquivo = "/tmp/bench_nfce30_" + std::to_string(::getpid()) + ".xml";
  for (auto _ : state) {
    TNFeXmlWriter w(n);
    w.TimeZoneConf = Fuso();
    w.GerarXml();
    n.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    n.signature.SignatureValue = "AAAA";
    n.signature.X509Certificate = "AAAA";
    // The access key comes from infNFe.ID, which Nota does not fill, so this has to follow the
    // first GerarXml.
    n.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + ExtrairChaveAcesso(n.infNFe.ID) +
                          "|2|2|1|0123456789abcdef0123456789abcdef01234567";
    n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
    // The same writer generates again, now with the signature and QR code fields set; saving to
    // disk is timed too.
    w.GerarXml();
    w.Document().SaveToFile(arquivo);
  }
  // Every iteration saves to the same path, so one removal after the loop is enough.
  std::remove(arquivo.c_str());
}

BENCHMARK(BM_NFeWriter990)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Plain990)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NFCe30DuasVezesESalva)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
