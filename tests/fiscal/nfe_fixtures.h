// Notes used by the writer and reader tests: a minimal NFC-e and a model-55 NF-e with one item
// each, filled with valid registry numbers and codes of São Paulo, a placeholder signature, the
// fixed zone the tests write in, the JSON fixtures kept as test data and the schema folder.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <algorithm>
#include <vector>

#include "fiscal/model/KrvNFe_Classes.h"
#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal::teste {

inline void AssinaturaFicticia(TNFe& n) {
  n.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  n.signature.SignatureValue = "AAAA";
  n.signature.X509Certificate = "AAAA";
}

inline TKrvTimeZoneConf FusoFixo() {
  TKrvTimeZoneConf tz;
  tz.ModoDeteccao = tzManual;
  tz.TimeZoneStr = "-03:00";
  return tz;
}

inline void Emitente(TNFe& n) {
  n.infNFe.Versao = 4.00;
  n.Ide.cUF = 35;
  n.Ide.cNF = 12345678;
  n.Ide.natOp = "VENDA";
  n.Ide.serie = 1;
  n.Ide.nNF = 123;
  n.Ide.dEmi = EncodeDateTime(2025, 3, 10, 10, 0, 0);
  n.Ide.tpNF = tnSaida;
  n.Ide.idDest = doInterna;
  n.Ide.cMunFG = 3550308;
  n.Ide.tpEmis = teNormal;
  n.Ide.tpAmb = taHomologacao;
  n.Ide.finNFe = fnNormal;
  n.Ide.procEmi = peAplicativoContribuinte;
  n.Ide.verProc = "Korvessa 1.0";
  n.Emit.CNPJCPF = "11.222.333/0001-81";
  n.Emit.xNome = "MERCADO EXEMPLO LTDA";
  n.Emit.EnderEmit.xLgr = "RUA DAS FLORES";
  n.Emit.EnderEmit.nro = "100";
  n.Emit.EnderEmit.xBairro = "CENTRO";
  n.Emit.EnderEmit.cMun = 3550308;
  n.Emit.EnderEmit.xMun = "SAO PAULO";
  n.Emit.EnderEmit.UF = "SP";
  n.Emit.EnderEmit.CEP = 1001000;
  n.Emit.EnderEmit.cPais = 1058;
  n.Emit.EnderEmit.xPais = "BRASIL";
  n.Emit.IE = "110042490114";
  n.Emit.CRT = crtRegimeNormal;
  n.infRespTec.CNPJ = "11222333000181";
  n.infRespTec.xContato = "SUPORTE";
  n.infRespTec.email = "suporte@exemplo.com.br";
  n.infRespTec.fone = "1133334444";
}

inline TDetCollectionItem& Item(TNFe& n, double valor) {
  TDetCollectionItem& d = n.Det.New();
  d.Prod.nItem = n.Det.Count();
  d.Prod.cProd = "1001";
  d.Prod.xProd = "REFRIGERANTE LATA 350ML";
  d.Prod.NCM = "22021000";
  d.Prod.CFOP = "5102";
  d.Prod.uCom = "UN";
  d.Prod.qCom = 1;
  d.Prod.vUnCom = valor;
  d.Prod.vProd = valor;
  d.Prod.uTrib = "UN";
  d.Prod.qTrib = 1;
  d.Prod.vUnTrib = valor;
  d.Prod.IndTot = itSomaTotalNFe;
  d.Imposto.ICMS.orig = oeNacional;
  d.Imposto.ICMS.CST = cst00;
  d.Imposto.ICMS.modBC = dbiValorOperacao;
  d.Imposto.ICMS.vBC = valor;
  d.Imposto.ICMS.pICMS = 18;
  d.Imposto.ICMS.vICMS = valor * 0.18;
  d.Imposto.PIS.CST = pis07;
  d.Imposto.COFINS.CST = cof07;
  n.Total.ICMSTot.vProd = static_cast<double>(n.Total.ICMSTot.vProd) + valor;
  n.Total.ICMSTot.vNF = static_cast<double>(n.Total.ICMSTot.vNF) + valor;
  n.Total.ICMSTot.vBC = static_cast<double>(n.Total.ICMSTot.vBC) + valor;
  n.Total.ICMSTot.vICMS = static_cast<double>(n.Total.ICMSTot.vICMS) + valor * 0.18;
  return d;
}

inline TNFe NFCeMinima() {
  TNFe n;
  Emitente(n);
  n.Ide.modelo = 65;
  n.Ide.tpImp = tiNFCe;
  n.Ide.indFinal = cfConsumidorFinal;
  n.Ide.indPres = pcPresencial;
  Item(n, 10.0);
  n.Transp.modFrete = mfSemFrete;
  auto& p = n.pag.New();
  p.tPag = fpDinheiro;
  p.vPag = 20.0;
  n.pag.vTroco = 10.0;
  return n;
}

// The minimal NFC-e issued now, as a note sent to an authority must be (its dhEmi is judged against
// the receipt time).
inline TNFe NFCeParaEnviar() {
  TNFe n = NFCeMinima();
  n.Ide.dEmi = NowLocal();
  return n;
}

inline TNFe NFe55() {
  TNFe n;
  Emitente(n);
  n.Ide.modelo = 55;
  n.Ide.tpImp = tiRetrato;
  n.Ide.indFinal = cfNao;
  n.Ide.indPres = pcNao;
  n.Ide.dSaiEnt = n.Ide.dEmi;
  n.Dest.CNPJCPF = "99.999.999/0001-91";
  n.Dest.xNome = "CLIENTE EXEMPLO SA";
  n.Dest.EnderDest.xLgr = "AVENIDA PAULISTA";
  n.Dest.EnderDest.nro = "1000";
  n.Dest.EnderDest.xBairro = "BELA VISTA";
  n.Dest.EnderDest.cMun = 3550308;
  n.Dest.EnderDest.xMun = "SAO PAULO";
  n.Dest.EnderDest.UF = "SP";
  n.Dest.EnderDest.CEP = 1310100;
  n.Dest.EnderDest.cPais = 1058;
  n.Dest.EnderDest.xPais = "BRASIL";
  n.Dest.indIEDest = inNaoContribuinte;
  Item(n, 100.0);
  n.Transp.modFrete = mfContaEmitente;
  auto& p = n.pag.New();
  p.tPag = fpBoletoBancario;
  p.indPag = ipPrazo;
  p.vPag = 100.0;
  return n;
}

// Every ICMS situation of the regular regime that has a group of its own, and an item's ICMS filled
// with what that situation's group writes (values the others leave out are harmless).
inline constexpr TCSTIcms kSituacoesICMS[] = {cst00, cst10, cst20, cst51, cst60, cst70, cst90, cstPart10, cstRep41,
                                              cst02, cst15, cst53, cst61, cst40, cst41};
inline void SituacaoICMS(TICMS& c, TCSTIcms cst) {
  c.CST = cst;
  c.pRedBC = cst == cst20 || cst == cst70 ? 10 : 0;
  c.vBCST = 120;
  c.pICMSST = 18;
  c.vICMSST = 3.6;
  c.vBCSTRet = 50;
  c.pST = 18;
  c.vICMSSTRet = 9;
  c.adRemICMS = 1.2;
  c.vICMSMono = 1.2;
  c.adRemICMSReten = 0.5;
  c.vICMSMonoReten = 0.5;
  c.adRemICMSRet = 0.3;
  c.vICMSMonoRet = 0.3;
  if (cst == cstPart10) {  // the partition fields belong to ICMSPart alone (an alert on ICMS10)
    c.pBCOp = 100;
    c.UFST = "RJ";
  }
  if (cst == cst51 || cst == cst53 || cst == cst40 || cst == cst41) c.vBCST = 0;
}

// The situations of the Simples Nacional regime, on a note whose issuer is in it.
inline constexpr TCSOSNIcms kSituacoesSimples[] = {csosn101, csosn102, csosn201, csosn202, csosn500, csosn900};
inline void SituacaoSimples(TNFe& n, TCSOSNIcms csosn) {
  n.Emit.CRT = crtSimplesNacional;
  TICMS& c = n.Det[0].Imposto.ICMS;
  c.CSOSN = csosn;
  c.pCredSN = 2.5;
  c.vCredICMSSN = 2.5;
  c.vBCST = 120;
  c.pICMSST = 18;
  c.vICMSST = 3.6;
}

// PIS by substitution in the rate form and COFINS by substitution in the quantity form, each with
// its total indicator.
inline void SubstituicaoPISCOFINS(TImposto& im) {
  im.PISST.vBc = 100;
  im.PISST.pPis = 1.65;
  im.PISST.vPIS = 1.65;
  im.PISST.indSomaPISST = ispPISSTCompoe;
  im.COFINSST.qBCProd = 10;
  im.COFINSST.vAliqProd = 0.7;
  im.COFINSST.vCOFINS = 7;
  im.COFINSST.indSomaCOFINSST = iscCOFINSSTNaoCompoe;
}

// The sum of the elements an XPath selects in a document text (-1 when it does not parse): the
// tests' own reading of a written note, independent of the writer's bookkeeping.
inline double SomaXPath(const std::string& xml, const std::string& caminho) {
  xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!d) return -1;
  xmlXPathContextPtr ctx = xmlXPathNewContext(d);
  xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("sum(" + caminho + ")").c_str()), ctx);
  const double v = r ? r->floatval : -1;
  xmlXPathFreeObject(r);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(d);
  return v;
}
// An XPath step of that element name in any namespace.
inline std::string L(const std::string& nome) { return "*[local-name()='" + nome + "']"; }

// The ICMSTot fields of a written note that differ from the sums of its items read by XPath (each as
// "field: total != sum"), and vNF against the layout's formula; empty when all agree.
inline std::vector<std::string> TotaisDiferentesDosItens(const std::string& xml) {
  const std::string icms = "//" + L("det") + "/" + L("imposto") + "/" + L("ICMS") + "/*/";
  const std::string prod = "//" + L("det") + "/" + L("prod") + "/";
  const std::string tot = "//" + L("ICMSTot") + "/";
  const std::pair<const char*, std::string> somas[] = {
      {"vBC", icms + L("vBC")},       {"vICMS", icms + L("vICMS")},   {"vICMSDeson", icms + L("vICMSDeson")},
      {"vFCP", icms + L("vFCP")},     {"vBCST", icms + L("vBCST")},   {"vST", icms + L("vICMSST")},
      {"vFCPST", icms + L("vFCPST")}, {"vFCPSTRet", icms + L("vFCPSTRet")},
      {"vProd", prod + L("vProd")},   {"vDesc", prod + L("vDesc")},   {"vFrete", prod + L("vFrete")},
      {"vSeg", prod + L("vSeg")},     {"vOutro", prod + L("vOutro")},
      {"vPIS", "//" + L("det") + "//" + L("PIS") + "//" + L("vPIS")},
      {"vCOFINS", "//" + L("det") + "//" + L("COFINS") + "//" + L("vCOFINS")}};
  std::vector<std::string> diferentes;
  for (const auto& [campo, caminho] : somas) {
    const double itens = SomaXPath(xml, caminho), total = SomaXPath(xml, tot + L(campo));
    if (std::fabs(total - itens) > 0.001)
      diferentes.push_back(std::string(campo) + ": " + std::to_string(total) + " != " + std::to_string(itens));
  }
  const auto t = [&](const char* c) { return SomaXPath(xml, tot + L(c)); };
  const double formula = t("vProd") - t("vDesc") - t("vICMSDeson") + t("vST") + t("vFCPST") + t("vFrete") + t("vSeg") +
                         t("vOutro") + t("vII") + t("vIPI") + t("vIPIDevol");
  if (std::fabs(t("vNF") - formula) > 0.001)
    diferentes.push_back("vNF: " + std::to_string(t("vNF")) + " != " + std::to_string(formula));
  return diferentes;
}

// The official schemas, installed once per test binary into the build folder.
inline const std::string& Schemas() {
  static const std::string pasta = [] {
    std::string p = std::string(KV_BINARY_DIR) + "/schemas/NFe";
    const std::string cmd = std::string(KV_SOURCE_DIR) + "/scripts/install-nfe-schemas.sh '" + p + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "schema install failed";
    return p;
  }();
  return pasta;
}

inline std::string LerArquivoTexto(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  EXPECT_TRUE(in.good()) << caminho;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The files of a test-data folder with an extension, sorted by name.
inline std::vector<std::string> ArquivosDe(const std::string& subpasta, const std::string& extensao) {
  std::vector<std::string> r;
  for (auto& e : std::filesystem::directory_iterator(std::string(KV_SOURCE_DIR) + "/tests/fiscal/" + subpasta))
    if (e.path().extension() == extensao) r.push_back(e.path().string());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace kv::fiscal::teste
