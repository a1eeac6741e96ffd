// Item groups of the NF-e writer: product, its specific groups and the item's taxes.
#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW.h"

namespace kv::fiscal {

namespace {
// Cuts a text to a number of characters (not bytes).
std::string Cortar(const std::string& s, size_t max) {
  std::u32string u = Utf8Decode(s);
  if (u.size() <= max) return s;
  return Utf8Encode(u.substr(0, max));
}
}  // namespace

TKrvXmlNode TNFeXmlWriter::GerarDet(TDetCollectionItem& det, int i) {
  TNivelTag nivel(*this, "<det nItem=\"" + std::to_string(det.Prod.nItem > 0 ? det.Prod.nItem : i + 1) + "\">");
  TKrvXmlNode g = E("det");
  g.SetAttribute("nItem", std::to_string(det.Prod.nItem > 0 ? det.Prod.nItem : i + 1));
  g.AppendChild(GerarProd(det));
  g.AppendChild(GerarImposto(det));
  if (Nz(det.pDevol)) {
    TKrvXmlNode dv = E("impostoDevol");
    Campo(dv, tcDe2, "UA02", "pDevol", 1, 5, 1, det.pDevol, "Percentual de mercadoria devolvida");
    TKrvXmlNode ipi = E("IPI");
    Campo(ipi, tcDe2, "UA04", "vIPIDevol", 1, 15, 1, det.vIPIDevol, "Valor do IPI devolvido");
    dv.AppendChild(ipi);
    g.AppendChild(dv);
  }
  // The item's text is composed first and only then cut to what the layout allows.
  Campo(g, tcStr, "V01", "infAdProd", 1, 500, 0, Cortar(Trim(det.infAdProd), 500), "Informações adicionais do produto");
  if (!det.obsCont.xTexto.empty() || !det.obsFisco.xTexto.empty()) {
    TKrvXmlNode o = E("obsItem");
    for (auto [obs, tag] : {std::pair<TobsItem*, const char*>{&det.obsCont, "obsCont"}, {&det.obsFisco, "obsFisco"}}) {
      if (obs->xTexto.empty()) continue;
      TKrvXmlNode c = E(tag);
      const bool cont = obs == &det.obsCont;
      AlertarXCampo(cont ? "VA03" : "VA06", obs->xCampo);
      c.SetAttribute("xCampo", Cortar(obs->xCampo, 20));
      Campo(c, tcStr, cont ? "VA04" : "VA07", "xTexto", 1, 60, 1, obs->xTexto, "Conteúdo do campo");
      o.AppendChild(c);
    }
    g.AppendChild(o);
  }
  if (Nz(det.vItem)) Campo(g, tcDe2, "VB01", "vItem", 1, 15, 1, det.vItem, "Valor total do item");
  if (!Trim(det.DFeReferenciado.chaveAcesso).empty()) {
    TKrvXmlNode r = E("DFeReferenciado");
    Campo(r, tcStr, "VB02", "chaveAcesso", 44, 44, 1, det.DFeReferenciado.chaveAcesso, "Chave de acesso do DF-e referenciado");
    if (!ValidarChave(det.DFeReferenciado.chaveAcesso))
      RegistrarAlerta("VB02", "chaveAcesso", "Chave de acesso do DF-e referenciado", ERR_MSG_INVALIDO);
    Campo(r, tcInt, "VB03", "nItem", 1, 3, 0, det.DFeReferenciado.nItem, "Numero do item");
    g.AppendChild(r);
  }
  return g;
}

TKrvXmlNode TNFeXmlWriter::GerarProd(TDetCollectionItem& det) {
  TNivelTag nivel(*this, "<prod>");
  TProd& p = det.Prod;
  const bool homolog65 = FNFe->Ide.tpAmb == taHomologacao && FNFe->Ide.modelo == 65 && det.Prod.nItem <= 1;
  TKrvXmlNode g = E("prod");
  Campo(g, tcStr, "I02", "cProd", 1, 60, 1, p.cProd, "Código do produto ou serviço");
  const std::string ean = p.cEAN.empty() ? "SEM GTIN" : p.cEAN;
  Campo(g, tcStr, "I03", "cEAN", 0, 14, 1, ean, "GTIN do produto");
  if (ean != "SEM GTIN" && !ValidarGTIN(ean)) RegistrarAlerta("I03", "cEAN", "GTIN do produto", ERR_MSG_INVALIDO);
  Campo(g, tcStr, "I03a", "cBarra", 3, 30, 0, p.cBarra, "Código de barras diferente do GTIN");
  Campo(g, tcStr, "I04", "xProd", 1, 120, 1,
        homolog65 ? std::string("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL") : p.xProd,
        "Descrição do produto ou serviço");
  Campo(g, tcStr, "I05", "NCM", 2, 8, 1, p.NCM, "Código NCM");
  for (int k = 0; k < p.NVE.Count(); ++k) {
    Campo(g, tcStr, "I05a", "NVE", 6, 6, 0, p.NVE[k].NVE, "Nomenclatura de Valor Aduaneiro e Estatística");
    if (!ValidarNVE(p.NVE[k].NVE))
      RegistrarAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", ERR_MSG_INVALIDO);
  }
  AlertarOcorrencias(p.NVE.Count(), 8, "I05a", "NVE", "Numero do item");
  Campo(g, tcStr, "I05c", "CEST", 7, 7, 0, OnlyNumber(p.CEST), "Código CEST");
  if (!p.CEST.empty() && p.indEscala != ieNenhum)
    Campo(g, tcStr, "I05d", "indEscala", 1, 1, 0, indEscalaToStr(p.indEscala), "Indicador de escala relevante");
  if (!p.CEST.empty()) Campo(g, tcStr, "I05e", "CNPJFab", 14, 14, 0, OnlyNumber(p.CNPJFab), "CNPJ do fabricante");
  Campo(g, tcStr, "I05f", "cBenef", 8, 10, 0, p.cBenef, "Código de benefício fiscal");
  for (int k = 0; k < p.CredPresumido.Count(); ++k) {
    auto& c = p.CredPresumido[k];
    TKrvXmlNode cp = E("gCred");
    Campo(cp, tcStr, "I05h", "cCredPresumido", 8, 10, 1, c.cCredPresumido, "Código de crédito presumido");
    Campo(cp, tcDe4, "I05i", "pCredPresumido", 1, 7, 1, c.pCredPresumido, "Percentual do crédito presumido");
    Campo(cp, tcDe2, "I05j", "vCredPresumido", 1, 15, 1, c.vCredPresumido, "Valor do crédito presumido");
    g.AppendChild(cp);
  }
  AlertarOcorrencias(p.CredPresumido.Count(), 4, "I05g", "gCred", "Quantidade de Documento Fiscal");
  Campo(g, tcStr, "I06", "tpCredPresIBSZFM", 1, 1, 0, TpCredPresIBSZFMToStr(p.tpCredPresIBSZFM),
        "Classificação para subapuração do IBS na ZFM");
  Campo(g, tcStr, "I06", "EXTIPI", 2, 3, 0, p.EXTIPI, "EX TIPI");
  Campo(g, tcEsp, "I08", "CFOP", 4, 4, 1, OnlyNumber(p.CFOP), "Código Fiscal de Operações e Prestações");
  Campo(g, tcStr, "I09", "uCom", 1, 6, 1, p.uCom, "Unidade comercial");
  Campo(g, tcDe4, "I10", "qCom", 1, 15, 1, p.qCom, "Quantidade Comercial");
  Campo(g, tcDe10, "I10a", "vUnCom", 1, 21, 1, p.vUnCom, "Valor unitário de comercialização");
  Campo(g, tcDe2, "I11", "vProd", 1, 15, 1, p.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  const std::string eanTrib = p.cEANTrib.empty() ? "SEM GTIN" : p.cEANTrib;
  Campo(g, tcStr, "I12", "cEANTrib", 0, 14, 1, eanTrib, "GTIN da unidade tributável");
  if (eanTrib != "SEM GTIN" && !ValidarGTIN(eanTrib))
    RegistrarAlerta("I12", "cEANTrib", "GTIN da unidade tributável", ERR_MSG_INVALIDO);
  Campo(g, tcStr, "I12a", "cBarraTrib", 3, 30, 0, p.cBarraTrib, "Código de barras da unidade tributável");
  Campo(g, tcStr, "I13", "uTrib", 1, 6, 1, p.uTrib, "Unidade Tributável");
  Campo(g, tcDe4, "I14", "qTrib", 1, 15, 1, p.qTrib, "Quantidade Tributável");
  Campo(g, tcDe10, "I14a", "vUnTrib", 1, 21, 1, p.vUnTrib, "Valor Unitário de tributação");
  Campo(g, tcDe2, "I15", "vFrete", 1, 15, 0, p.vFrete, "Valor Total do Frete");
  Campo(g, tcDe2, "I16", "vSeg", 1, 15, 0, p.vSeg, "Valor Total do Seguro");
  Campo(g, tcDe2, "I17", "vDesc", 1, 15, 0, p.vDesc, "Valor do Desconto");
  Campo(g, tcDe2, "I17a", "vOutro", 1, 15, 0, p.vOutro, "Outras despesas acessórias");
  Campo(g, tcStr, "I17b", "indTot", 1, 1, 1, indTotToStr(p.IndTot), "Indicador de composição do valor total");
  if (p.indBemMovelUsado == tieSim) Campo(g, tcStr, "I17c", "indBemMovelUsado", 1, 1, 1, "1", "Bem móvel usado");
  GerarDI(g, p);
  for (int k = 0; k < p.detExport.Count(); ++k) {
    auto& x = p.detExport[k];
    TKrvXmlNode de = E("detExport");
    Campo(de, tcStr, "I51", "nDraw", 0, 20, 0, x.nDraw, "Número do Drawback");
    if (!Trim(x.nDraw).empty() && !ValidarDrawback(Trim(x.nDraw)))
      RegistrarAlerta("I51", "nDraw", "Número do Drawback", ERR_MSG_INVALIDO);
    if (!x.nRE.empty() || !x.chNFe.empty()) {
      TKrvXmlNode ei = E("exportInd");
      Campo(ei, tcStr, "I53", "nRE", 0, 12, 1, x.nRE, "Número do Registro de Exportação");
      if (!ValidarNumeroRE(x.nRE)) RegistrarAlerta("I53", "nRE", "Número do Registro de Exportação", ERR_MSG_INVALIDO);
      Campo(ei, tcEsp, "I54", "chNFe", 44, 44, 1, OnlyNumber(x.chNFe), "Chave de acesso das NF-e referenciadas");
      if (!ValidarChave(x.chNFe)) RegistrarAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas", ERR_MSG_INVALIDO);
      Campo(ei, tcDe4, "I55", "qExport", 1, 15, 1, x.qExport, "Quantidade do item realmente exportado");
      de.AppendChild(ei);
    }
    g.AppendChild(de);
  }
  AlertarOcorrencias(p.detExport.Count(), 500, "I50", "detExport", "Numero do item");
  Campo(g, tcStr, "I60", "xPed", 1, 15, 0, p.xPed, "Número do Pedido de Compra");
  Campo(g, tcStr, "I61", "nItemPed", 1, 6, 0, p.nItemPed, "Item do Pedido de Compra");
  Campo(g, tcStr, "I70", "nFCI", 36, 36, 0, p.nFCI, "Número de controle da FCI");
  for (int k = 0; k < p.rastro.Count(); ++k) {
    auto& r = p.rastro[k];
    TKrvXmlNode rg = E("rastro");
    Campo(rg, tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do lote do produto");
    Campo(rg, tcDe3, "I82", "qLote", 1, 11, 1, r.qLote, "Quantidade de produto no lote");
    Campo(rg, tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação/produção");
    Campo(rg, tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade");
    Campo(rg, tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de agregação");
    g.AppendChild(rg);
  }
  AlertarOcorrencias(p.rastro.Count(), 500, "I80", "rastro", "Numero do item");
  GerarEspecificos(g, p);
  return g;
}

void TNFeXmlWriter::GerarDI(TKrvXmlNode& prod, TProd& p) {
  for (int k = 0; k < p.DI.Count(); ++k) {
    auto& d = p.DI[k];
    TKrvXmlNode g = E("DI");
    Campo(g, tcStr, "I19", "nDI", 1, 15, 1, d.nDi, "Número do Documento de Importação");
    Campo(g, tcDat, "I20", "dDI", 10, 10, 1, d.dDi, "Data de registro da DI");
    Campo(g, tcStr, "I21", "xLocDesemb", 1, 60, 1, d.xLocDesemb, "Local de desembaraço");
    Campo(g, tcStr, "I22", "UFDesemb", 2, 2, 1, d.UFDesemb, "Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
    if (!ValidarUF(d.UFDesemb))
      RegistrarAlerta("I22", "UFDesemb", "Sigla da UF onde ocorreu o Desembaraço Aduaneiro", ERR_MSG_INVALIDO);
    Campo(g, tcDat, "I23", "dDesemb", 10, 10, 1, d.dDesemb, "Data do desembaraço");
    Campo(g, tcStr, "I23a", "tpViaTransp", 1, 2, 1, TipoViaTranspToStr(d.tpViaTransp), "Via de transporte");
    if (d.tpViaTransp == tvMaritima) Campo(g, tcDe2, "I23b", "vAFRMM", 1, 15, 1, d.vAFRMM, "Valor do AFRMM");
    Campo(g, tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(d.tpIntermedio), "Forma de importação");
    if (!d.CNPJ.empty()) Anexar(g, AdicionarCNPJCPF("I23d", "I23d1", d.CNPJ, false));
    Campo(g, tcStr, "I23e", "UFTerceiro", 2, 2, 0, d.UFTerceiro, "Sigla da UF");
    if (!d.UFTerceiro.empty() && !ValidarUF(d.UFTerceiro)) RegistrarAlerta("I23e", "UFTerceiro", "Sigla da UF", ERR_MSG_INVALIDO);
    Campo(g, tcStr, "I24", "cExportador", 1, 60, 1, d.cExportador, "Código do exportador");
    for (int a = 0; a < d.adi.Count(); ++a) {
      auto& ad = d.adi[a];
      TKrvXmlNode ag = E("adi");
      Campo(ag, tcInt, "I26", "nAdicao", 1, 3, 0, ad.nAdicao, "Número da Adição");
      Campo(ag, tcInt, "I27", "nSeqAdic", 1, 3, 1, ad.nSeqAdi, "Número sequencial do item dentro da adição");
      Campo(ag, tcStr, "I28", "cFabricante", 1, 60, 1, ad.cFabricante, "Código do fabricante estrangeiro");
      Campo(ag, tcDe2, "I29", "vDescDI", 1, 15, 0, ad.vDescDI, "Valor do desconto do item da DI");
      Campo(ag, tcStr, "I29a", "nDraw", 0, 20, 0, ad.nDraw, "Número do Drawback");
      if (!Trim(ad.nDraw).empty() && !ValidarDrawback(Trim(ad.nDraw)))
        RegistrarAlerta("I29a", "nDraw", "Número do Drawback", ERR_MSG_INVALIDO);
      g.AppendChild(ag);
    }
    AlertarOcorrencias(d.adi.Count(), 999, "I25", "adi", "Numero do item");
    prod.AppendChild(g);
  }
  AlertarOcorrencias(p.DI.Count(), 100, "I18", "DI", "Numero do item");
}

void TNFeXmlWriter::GerarEspecificos(TKrvXmlNode& prod, TProd& p) {
  TveicProd& v = p.veicProd;
  if (!Trim(v.chassi).empty()) {
    TKrvXmlNode g = E("veicProd");
    Campo(g, tcStr, "J02", "tpOp", 1, 1, 1, tpOPToStr(v.tpOP), "Tipo da Operação");
    Campo(g, tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Chassi do veículo");
    Campo(g, tcStr, "J04", "cCor", 1, 4, 1, v.cCor, "Cor");
    Campo(g, tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor");
    Campo(g, tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor");
    Campo(g, tcStr, "J07", "cilin", 1, 4, 1, v.Cilin, "Cilindradas");
    Campo(g, tcStr, "J08", "pesoL", 1, 9, 1, v.pesoL, "Peso Líquido");
    Campo(g, tcStr, "J09", "pesoB", 1, 9, 1, v.pesoB, "Peso Bruto");
    Campo(g, tcStr, "J10", "nSerie", 1, 9, 1, v.nSerie, "Serial (série)");
    Campo(g, tcStr, "J11", "tpComb", 1, 2, 1, v.tpComb, "Tipo de combustível");
    Campo(g, tcStr, "J12", "nMotor", 1, 21, 1, v.nMotor, "Número de Motor");
    Campo(g, tcStr, "J13", "CMT", 1, 9, 1, v.CMT, "Capacidade Máxima de Tração");
    Campo(g, tcStr, "J14", "dist", 1, 4, 1, v.dist, "Distância entre eixos");
    Campo(g, tcInt, "J16", "anoMod", 4, 4, 1, v.anoMod, "Ano Modelo de Fabricação");
    Campo(g, tcInt, "J17", "anoFab", 4, 4, 1, v.anoFab, "Ano de Fabricação");
    Campo(g, tcStr, "J18", "tpPint", 1, 1, 1, v.tpPint, "Tipo de Pintura");
    Campo(g, tcInt, "J19", "tpVeic", 1, 2, 1, v.tpVeic, "Tipo de Veículo");
    Campo(g, tcInt, "J20", "espVeic", 1, 1, 1, v.espVeic, "Espécie de Veículo");
    Campo(g, tcStr, "J21", "VIN", 1, 1, 1, v.VIN, "Condição do VIN");
    Campo(g, tcStr, "J22", "condVeic", 1, 1, 1, condVeicToStr(v.condVeic), "Condição do Veículo");
    Campo(g, tcStr, "J23", "cMod", 1, 6, 1, v.cMod, "Código Marca Modelo");
    Campo(g, tcStr, "J24", "cCorDENATRAN", 2, 2, 1, PadLeft(v.cCorDENATRAN, 2, '0'), "Código da Cor DENATRAN");
    Campo(g, tcInt, "J25", "lota", 1, 3, 1, v.lota, "Capacidade máxima de lotação");
    Campo(g, tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição");
    prod.AppendChild(g);
    return;
  }
  if (p.med.Count() > 0) {
    auto& m = p.med[0];
    TKrvXmlNode g = E("med");
    Campo(g, tcStr, "K01a", "cProdANVISA", 13, 13, 1, m.cProdANVISA, "Código de Produto da ANVISA");
    Campo(g, tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, m.xMotivoIsencao, "Motivo da isenção da ANVISA");
    Campo(g, tcDe2, "K06", "vPMC", 1, 15, 1, m.vPMC, "Preço máximo consumidor");
    prod.AppendChild(g);
    AlertarOcorrencias(p.med.Count(), 1, "K01", "med", "Detalhamento de Medicamentos");
    return;
  }
  if (p.arma.Count() > 0) {
    for (int k = 0; k < p.arma.Count(); ++k) {
      auto& a = p.arma[k];
      TKrvXmlNode g = E("arma");
      Campo(g, tcStr, "L02", "tpArma", 1, 1, 1, tpArmaToStr(a.tpArma), "Indicador do tipo de arma de fogo");
      Campo(g, tcStr, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série da arma");
      Campo(g, tcStr, "L04", "nCano", 1, 15, 1, a.nCano, "Número de série do cano");
      Campo(g, tcStr, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa da arma");
      prod.AppendChild(g);
    }
    AlertarOcorrencias(p.arma.Count(), 500, "L01", "arma", "Detalhamento de Armas");
    return;
  }
  TComb& c = p.comb;
  if (c.cProdANP > 0) {
    TKrvXmlNode g = E("comb");
    Campo(g, tcInt, "LA02", "cProdANP", 9, 9, 1, c.cProdANP, "Código de produto da ANP");
    // The gas-mix percentage exists only in the layouts before 4.00, under the name pMixGN.
    if (FNFe->infNFe.Versao < 4.00)
      Campo(g, tcDe4, "LA02a", "pMixGN", 1, 6, 0, c.pMixGN, "Percentual de gás natural para o produto GLP");
    Campo(g, tcStr, "LA03", "descANP", 2, 95, 1, c.descANP, "Descrição do produto conforme ANP");
    Campo(g, tcDe4, "LA03a", "pGLP", 1, 7, 0, c.pGLP, "Percentual do GLP derivado do petróleo");
    Campo(g, tcDe4, "LA03b", "pGNn", 1, 7, 0, c.pGNn, "Percentual de gás natural nacional");
    Campo(g, tcDe4, "LA03c", "pGNi", 1, 7, 0, c.pGNi, "Percentual de gás natural importado");
    Campo(g, tcDe2, "LA03d", "vPart", 1, 15, 0, c.vPart, "Valor de partida");
    Campo(g, tcStr, "LA04", "CODIF", 0, 21, 0, c.CODIF, "Código de autorização CODIF");
    Campo(g, tcDe4, "LA05", "qTemp", 1, 16, 0, c.qTemp, "Quantidade de combustível faturada à temperatura ambiente");
    Campo(g, tcStr, "LA06", "UFCons", 2, 2, 1, c.UFcons, "Sigla da UF de consumo");
    if (!ValidarUF(c.UFcons)) RegistrarAlerta("L120", "UFcons", "Sigla da UF de consumo", ERR_MSG_INVALIDO);
    if (Nz(c.CIDE.qBCProd, 4) || Nz(c.CIDE.vCIDE)) {
      TKrvXmlNode ci = E("CIDE");
      Campo(ci, tcDe4, "LA08", "qBCProd", 1, 16, 1, c.CIDE.qBCProd, "BC da CIDE");
      Campo(ci, tcDe4, "LA09", "vAliqProd", 1, 15, 1, c.CIDE.vAliqProd, "Valor da alíquota da CIDE");
      Campo(ci, tcDe2, "LA10", "vCIDE", 1, 15, 1, c.CIDE.vCIDE, "Valor da CIDE");
      g.AppendChild(ci);
    }
    if (c.encerrante.nBico > 0) {
      TKrvXmlNode en = E("encerrante");
      Campo(en, tcInt, "LA12", "nBico", 1, 3, 1, c.encerrante.nBico, "Número de identificação do bico");
      Campo(en, tcInt, "LA13", "nBomba", 1, 3, 0, c.encerrante.nBomba, "Número de identificação da bomba");
      Campo(en, tcInt, "LA14", "nTanque", 1, 3, 1, c.encerrante.nTanque, "Número de identificação do tanque");
      Campo(en, tcDe3, "LA15", "vEncIni", 1, 15, 1, c.encerrante.vEncIni, "Valor do encerrante no início");
      Campo(en, tcDe3, "LA16", "vEncFin", 1, 15, 1, c.encerrante.vEncFin, "Valor do encerrante no final");
      g.AppendChild(en);
    }
    Campo(g, tcDe4, "LA17", "pBio", 1, 7, 0, c.pBio, "Percentual do índice de mistura do Biodiesel");
    for (int k = 0; k < c.origComb.Count(); ++k) {
      auto& o = c.origComb[k];
      TKrvXmlNode og = E("origComb");
      Campo(og, tcStr, "LA19", "indImport", 1, 1, 1, indImportToStr(o.indImport), "Indicador de importação");
      Campo(og, tcInt, "LA20", "cUFOrig", 2, 2, 1, o.cUFOrig, "UF de origem do produtor ou do importador");
      Campo(og, tcDe4, "LA21", "pOrig", 1, 7, 1, o.pOrig, "Percentual originário para a UF");
      g.AppendChild(og);
    }
    AlertarOcorrencias(c.origComb.Count(), 30, "LA18", "origComb", "");
    prod.AppendChild(g);
    return;
  }
  if (!Trim(p.nRECOPI).empty()) {
    Campo(prod, tcStr, "L109", "nRECOPI", 20, 20, 1, p.nRECOPI, "Número do RECOPI");
    if (!ValidarRECOPI(Trim(p.nRECOPI))) RegistrarAlerta("L109", "nRECOPI", "Número do RECOPI", ERR_MSG_INVALIDO);
  }
}

}  // namespace kv::fiscal
