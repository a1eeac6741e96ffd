// Item groups of the NF-e writer: product, its specific groups and the item's taxes.
#include <cmath>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvValidador.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/writer/pcnNFeW.h"
#include "fiscal/writer/pcnNFeW_Leiaute.h"

namespace kv::fiscal {


// Assembles one item. The appends follow the layout's order, so a new group must go in at its
// place. Groups that may be missing come back from their writers as empty nodes and go through
// Anexar, while prod and imposto are always appended. The item is passed by reference because
// GerarProd may write values back into the model.
TKrvXmlNode TNFeXmlWriter::GerarDet(TDetCollectionItem& det) {
  // The item's own number, not its place in the list (the homologation rule reads the same number).
  TNivelTag nivel(*this, "<det nItem=\"" + std::to_string(det.Prod.nItem) + "\">");
  TKrvXmlNode g = E("det");
  g.SetAttribute("nItem", std::to_string(det.Prod.nItem));
  g.AppendChild(GerarProd(det));
  g.AppendChild(GerarImposto(det));
  // The percentage alone decides this group: an item with vIPIDevol filled but pDevol zero or
  // negative writes no impostoDevol.
  if (Pos(det.pDevol)) g.AppendChild(GerarImpostoDevol(det));
  Campo(g, tcStr, "V01", "infAdProd", 1, 500, 0, det.infAdProd, "Informações adicionais do Produto");
  Anexar(g, GerarObsItem(det));
  Campo(g, tcDe2, "VB01", "vItem", 1, 15, 0, det.vItem, "Valor total do item");
  Anexar(g, GerarDFeReferenciado(det.DFeReferenciado));
  return g;
}

// Has no test of its own, since GerarDet calls it only for a positive pDevol. The returned IPI
// value sits in an IPI element of its own inside the group, and both fields are required, so a
// zero vIPIDevol is still passed on as a required value.
TKrvXmlNode TNFeXmlWriter::GerarImpostoDevol(TDetCollectionItem& det) {
  TKrvXmlNode dv = E("impostoDevol");
  Campo(dv, tcDe2, "UA02", "pDevol", 1, 5, 1, det.pDevol, "Percentual de mercadoria devolvida");
  TKrvXmlNode ipi = E("IPI");
  Campo(ipi, tcDe2, "UA04", "vIPIDevol", 1, 15, 1, det.vIPIDevol, "Valor do IPI devolvido");
  dv.AppendChild(ipi);
  return dv;
}

// The item's observations: an empty node when neither carries a text.
TKrvXmlNode TNFeXmlWriter::GerarObsItem(TDetCollectionItem& det) {
  // The text decides, not xCampo: an observation with a name but no text is dropped without an
  // alert. The test does not trim, so a text of blanks counts as present.
  if (det.obsCont.xTexto.empty() && det.obsFisco.xTexto.empty()) return {};
  TKrvXmlNode o = E("obsItem");
  if (!det.obsCont.xTexto.empty()) o.AppendChild(GerarObsCont(det.obsCont));
  if (!det.obsFisco.xTexto.empty()) o.AppendChild(GerarObsFisco(det.obsFisco));
  return o;
}

// The name is an attribute and does not pass through Campo, so its length and presence are checked
// by AlertarXCampo. The check only raises an alert; the attribute is written either way.
TKrvXmlNode TNFeXmlWriter::GerarObsCont(TobsItem& obs) {
  TKrvXmlNode c = E("obsCont");
  AlertarXCampo("VA03", obs.xCampo);
  c.SetAttribute("xCampo", obs.xCampo);
  Campo(c, tcStr, "VA04", "xTexto", 1, 60, 1, obs.xTexto, "Conteúdo do campo");
  return c;
}

// Same shape as GerarObsCont, kept apart because the element name and the ids differ: an alert on
// VA06 points to this observation, one on VA03 to the other.
TKrvXmlNode TNFeXmlWriter::GerarObsFisco(TobsItem& obs) {
  TKrvXmlNode c = E("obsFisco");
  AlertarXCampo("VA06", obs.xCampo);
  c.SetAttribute("xCampo", obs.xCampo);
  Campo(c, tcStr, "VA07", "xTexto", 1, 60, 1, obs.xTexto, "Conteúdo do campo");
  return c;
}

TKrvXmlNode TNFeXmlWriter::GerarGrupoDFeReferenciado(TDFeReferenciado& ref) {
  // A key of blanks only counts as absent, and then a filled nItem is not written either.
  if (Trim(ref.chaveAcesso).empty()) return {};
  TKrvXmlNode r = E("DFeReferenciado");
  Campo(r, tcStr, "VB02", "chaveAcesso", 44, 44, 1, ref.chaveAcesso, "Chave de acesso do DF-e referenciado");
  // The size of 44 given to Campo covers only the length. This second check catches a key of the
  // right length that is still not valid; the group stays in the document with the alert beside
  // it.
  if (!ValidarChave(ref.chaveAcesso))
    RegistrarAlerta("VB02", "chaveAcesso", "Chave de acesso do DF-e referenciado", ERR_MSG_INVALIDO);
  Campo(r, tcInt, "VB03", "nItem", 1, 3, 0, ref.nItem, "Numero do item");
  return r;
}

void TNFeXmlWriter::AlertarGTIN(const char* id, const char* tag, const std::string& gtin) {
  // The literal must stay identical to the one GerarProd puts into cEAN and cEANTrib; with a
  // different spelling every item without a barcode would go to the validator.
  if (gtin == "SEM GTIN" || gtin.empty()) return;
  const std::string erro = ErroGTINDocto(gtin);
  if (erro.empty()) return;
  // The description is looked up for the note's own version. When the table has no such field
  // under prod, the alert goes out with an empty description.
  const TCampoLeiaute* c = CampoLeiaute("prod", tag, "", FNFe->infNFe.Versao);
  RegistrarAlerta(id, tag, c ? c->descricao : "", erro);
}

// Writes prod field by field in the layout's order, with the version tests choosing what the
// note's layout has. It also changes the model: cEAN, cEANTrib and xProd may be replaced before
// they are written, so the caller finds the new texts in the item afterwards, and a second
// generation starts from them.
TKrvXmlNode TNFeXmlWriter::GerarProd(TDetCollectionItem& det) {
  TNivelTag nivel(*this, "<prod>");
  TProd& p = det.Prod;
  const TIde& ide = FNFe->Ide;
  const double versao = FNFe->infNFe.Versao;
  TKrvXmlNode g = E("prod");
  Campo(g, tcStr, "I02", "cProd", 1, 60, 1, p.cProd, "Código do produto ou serviço");
  // From 4.00 a note issued after 1 December 2018 states the absence of a GTIN.
  const bool semGtin = versao >= 4.00 && std::floor(static_cast<double>(ide.dEmi)) > static_cast<double>(EncodeDate(2018, 12, 1));
  // The issue date is cut to its day before the comparison: a note of 1 December 2018 at 23:00
  // still keeps an empty cEAN, and one of 2 December at 00:10 gets the filler. The text goes into
  // the model first, so that both the field and AlertarGTIN see it.
  if (semGtin && Trim(p.cEAN).empty()) p.cEAN = "SEM GTIN";
  Campo(g, tcStr, "I03", "cEAN", 0, 14, 1, p.cEAN, "Código de Barra do Item");
  AlertarGTIN("I03", "cEAN", p.cEAN);
  Campo(g, tcStr, "I03a", "cBarra", 3, 30, 0, p.cBarra, "Código de barras diferente do GTIN");
  // In the homologation environment the description of item number 1 is replaced by the fixed
  // text: for model 65 in each case, for model 55 only with this one print format. The test reads
  // nItem, not the position in the list, and the replacement overwrites the item's description in
  // the model, so a caller that still needs the original must keep a copy.
  if (p.nItem == 1 && ide.tpAmb == taHomologacao &&
      (ide.modelo == 65 || (ide.modelo == 55 && ide.tpImp == tiSimplificadoTipo2)))
    p.xProd = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  Campo(g, tcStr, "I04", "xProd", 1, 120, 1, p.xProd, "Descrição do Produto ou Serviço");
  // Required from layout 2.00, optional before. The minimum of 2 admits a two-digit code as well
  // as the full eight digits.
  Campo(g, tcStr, "I05", "NCM", 2, 8, versao >= 2.00 ? 1 : 0, p.NCM, "Código NCM");
  // GerarNVE already puts its fields into g through Campo, so the list it returns is not used
  // here; appending it would add the codes a second time. The other list writers, such as
  // GerarCredPresumido, return detached elements that the caller must append.
  GerarNVE(g, p);
  AlertarOcorrencias(p.NVE.Count(), 8, "I05a", "NVE", "Numero do item");
  // Punctuation is removed before the size check: "28.038.00" becomes "2803800", the seven digits
  // that the field asks for. The same digits serve both places where CEST can be written.
  const std::string cest = OnlyNumber(p.CEST);
  // From 4.00 the scale indicator and the manufacturer's CNPJ depend on CEST: without it neither
  // is written, even when the model has them.
  if (versao >= 4.00 && !cest.empty()) {
    Campo(g, tcStr, "I05c", "CEST", 7, 7, 1, cest, "Código Identificador da Substitução Tributária");
    Campo(g, tcStr, "I05d", "indEscala", 1, 1, 0, indEscalaToStr(p.indEscala), "Indicador de Escala de Produção");
    Campo(g, tcStr, "I05e", "CNPJFab", 14, 14, 0, p.CNPJFab, "CNPJ do Fabricante da Mercadoria");
  }
  if (versao >= 4.00) Campo(g, tcStr, "I05f", "cBenef", 8, 10, 0, p.cBenef, "Código de Benefício Fiscal na UF aplicado ao item");
  if (versao >= 4.00)
    for (auto& cp : GerarCredPresumido(p)) g.AppendChild(cp);
  if (versao >= 4.00) AlertarOcorrencias(p.CredPresumido.Count(), 4, "I05g", "gCred", "Quantidade de Documento Fiscal");
  // The older layouts have CEST as an optional field with an id of its own. The version tests
  // exclude each other, so an item never gets CEST twice.
  if (versao < 4.00) Campo(g, tcStr, "I05w", "CEST", 7, 7, 0, cest, "Código Identificador da Substitução Tributária");
  Campo(g, tcStr, "I06", "tpCredPresIBSZFM", 1, 1, 0, TpCredPresIBSZFMToStr(p.tpCredPresIBSZFM),
        "Classificação para subapuração do IBS na ZFM");
  Campo(g, tcStr, "I06", "EXTIPI", 2, 3, 0, p.EXTIPI, "EX TIPI");
  // A CFOP typed with its point is accepted: "5.102" is written as "5102", which fits the fixed
  // size of 4.
  Campo(g, tcEsp, "I08", "CFOP", 4, 4, 1, OnlyNumber(p.CFOP), "Código Fiscal de Operações e Prestações");
  Campo(g, tcStr, "I09", "uCom", 1, 6, 1, p.uCom, "Unidade comercial");
  Campo(g, tcDe4, "I10", "qCom", 0, 15, 1, p.qCom, "Quantidade Comercial");
  // The number of decimals was chosen by GerarXml from the note's layout before any group is
  // written: ten from 2.00, four before. Here and in vUnTrib the format member must be used, not a
  // fixed type, or older notes would not come back in their own form.
  Campo(g, FormatoValor10ou4, "I10a", "vUnCom", 0, 21, 1, p.vUnCom, "Valor unitário de comercialização");
  Campo(g, tcDe2, "I11", "vProd", 0, 15, 1, p.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  // Filled independently of cEAN: a product with a commercial GTIN but no taxable one gets the
  // filler here, not a copy of the first code.
  if (semGtin && Trim(p.cEANTrib).empty()) p.cEANTrib = "SEM GTIN";
  Campo(g, tcStr, "I12", "cEANTrib", 0, 14, 1, p.cEANTrib, "Código de Barra do Item Tributação");
  AlertarGTIN("I12", "cEANTrib", p.cEANTrib);
  Campo(g, tcStr, "I12a", "cBarraTrib", 3, 30, 0, p.cBarraTrib, "Código de barras da unidade tributável");
  Campo(g, tcStr, "I13", "uTrib", 1, 6, 1, p.uTrib, "Unidade Tributável");
  Campo(g, tcDe4, "I14", "qTrib", 0, 15, 1, p.qTrib, "Quantidade Tributável");
  Campo(g, FormatoValor10ou4, "I14a", "vUnTrib", 0, 21, 1, p.vUnTrib, "Valor Unitário de tributação");
  Campo(g, tcDe2, "I15", "vFrete", 0, 15, 0, p.vFrete, "Valor Total do Frete");
  Campo(g, tcDe2, "I16", "vSeg", 0, 15, 0, p.vSeg, "Valor Total do Seguro");
  Campo(g, tcDe2, "I17", "vDesc", 0, 15, 0, p.vDesc, "Valor do Desconto");
  Campo(g, tcDe2, "I17a", "vOutro", 0, 15, 0, p.vOutro, "Outras despesas acessórias");
  if (versao >= 2.00) Campo(g, tcStr, "I17b", "indTot", 1, 1, 1, indTotToStr(p.IndTot), "Indicador de soma no total da NFe");
  // Written only for a yes, with the constant "1"; any other state leaves the field out instead of
  // writing a zero.
  if (versao >= 4.00 && p.indBemMovelUsado == tieSim) Campo(g, tcStr, "I17c", "indBemMovelUsado", 1, 1, 1, "1", "Bem móvel usado");
  // GerarDI appends its elements to g itself and raises its own occurrence alerts, which is why
  // there is no loop here as there is for detExport below.
  GerarDI(g, p);
  for (auto& de : GerarDetExport(p)) g.AppendChild(de);
  AlertarOcorrencias(p.detExport.Count(), 500, "I50", "detExport", "Numero do item");
  Campo(g, tcStr, "I60", "xPed", 1, 15, 0, p.xPed, "Número do Pedido de Compra");
  // Only the digits are kept, so "item 12" gives "12", and a reference without digits becomes an
  // empty optional field.
  Campo(g, tcStr, "I61", "nItemPed", 1, 6, 0, OnlyNumber(p.nItemPed), "Item do Pedido de Compra");
  Campo(g, tcStr, "I70", "nFCI", 36, 36, 0, p.nFCI, "Número de controle da FCI");
  // Batch tracking is a product group only from 4.00. In the earlier layouts batch data goes out
  // through GerarMed, from the fields of the medicine entry.
  if (versao >= 4.00)
    for (auto& rg : GerarRastro(p)) g.AppendChild(rg);
  if (versao >= 4.00) AlertarOcorrencias(p.rastro.Count(), 500, "I80", "rastro", "Numero do item");
  GerarEspecificos(g, p);
  return g;
}

// The NVE codes, fields of prod.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarNVE(TKrvXmlNode& prod, TProd& p) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < p.NVE.Count(); ++k) {
    lista.push_back(Campo(prod, tcStr, "I05a", "NVE", 6, 6, 0, p.NVE[k].NVE, "Nomenclatura de Valor Aduaneiro e Estatística"));
    // A code that fails the check is already in the document at this point; the alert reports it
    // and does not take it out. Each bad code gives its own alert.
    if (!ValidarNVE(p.NVE[k].NVE))
      RegistrarAlerta("I05a", "NVE", "Nomenclatura de Valor Aduaneiro e Estatística", ERR_MSG_INVALIDO);
  }
  return lista;
}

// One detached gCred for each entry, in the model's order. Nothing is skipped: an entry with zero
// values still gives its element with all three fields marked as required. The limit of 4 is
// checked by the caller, after all of them are appended.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarCredPresumido(TProd& p) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < p.CredPresumido.Count(); ++k) {
    auto& c = p.CredPresumido[k];
    TKrvXmlNode cp = CriarElemento("gCred");
    Campo(cp, tcStr, "I05h", "cCredPresumido", 8, 10, 1, c.cCredPresumido, "Código de crédito presumido");
    Campo(cp, tcDe4, "I05i", "pCredPresumido", 1, 7, 1, c.pCredPresumido, "Percentual do crédito presumido");
    Campo(cp, tcDe2, "I05j", "vCredPresumido", 1, 15, 1, c.vCredPresumido, "Valor do crédito presumido");
    lista.push_back(cp);
  }
  return lista;
}

// Each entry gives a detExport element, even one with neither a drawback number nor an indirect
// export. The elements are detached, and GerarProd appends them and checks the limit of 500.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarDetExport(TProd& p) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < p.detExport.Count(); ++k) {
    auto& x = p.detExport[k];
    TKrvXmlNode de = E("detExport");
    Campo(de, tcStr, "I51", "nDraw", 9, 20, 0, x.nDraw, "Número do Drawback");
    // The drawback number is optional, so a blank one is not checked. The validator gets the
    // trimmed text, while Campo gets the model's text as it is.
    if (!Trim(x.nDraw).empty() && !ValidarDrawback(Trim(x.nDraw)))
      RegistrarAlerta("I51", "nDraw", "Número do Drawback", ERR_MSG_INVALIDO);
    // Either the registration number or the key opens the group, and then both are required: an
    // entry with only nRE still goes through the checks of chNFe. A quantity without either of
    // them does not open the group.
    if (!x.nRE.empty() || !x.chNFe.empty()) {
      TKrvXmlNode ei = E("exportInd");
      Campo(ei, tcStr, "I53", "nRE", 0, 12, 1, x.nRE, "Número do Registro de Exportação");
      if (!ValidarNumeroRE(x.nRE)) RegistrarAlerta("I53", "nRE", "Número do Registro de Exportação", ERR_MSG_INVALIDO);
      Campo(ei, tcStr, "I54", "chNFe", 44, 44, 1, ExtrairChaveAcesso(x.chNFe), "Chave de acesso das NF-e referenciadas");
      if (!ValidarChave(x.chNFe)) RegistrarAlerta("I54", "chNFe", "Chave de acesso das NF-e referenciadas", ERR_MSG_INVALIDO);
      Campo(ei, tcDe4, "I55", "qExport", 0, 15, 1, x.qExport, "Quantidade do item realmente exportado");
      de.AppendChild(ei);
    }
    lista.push_back(de);
  }
  return lista;
}

// One detached element for each batch, where only cAgreg is optional. The version test is in
// GerarProd, so a call from elsewhere would write the group in a layout that does not have it.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarRastro(TProd& p) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < p.rastro.Count(); ++k) {
    auto& r = p.rastro[k];
    TKrvXmlNode rg = E("rastro");
    Campo(rg, tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do lote do produto");
    Campo(rg, tcDe3, "I82", "qLote", 0, 11, 1, r.qLote, "Quantidade de produto no lote");
    Campo(rg, tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação/produção");
    Campo(rg, tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade");
    Campo(rg, tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de agregação");
    lista.push_back(rg);
  }
  return lista;
}

// Appends the DI elements straight to prod, each with its additions inside. Two limits are
// watched: 999 additions, counted for each declaration within the loop, and 100 declarations,
// counted once for the item after it.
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
    // The route, the AFRMM levy, the form of import and the third party came with layout 3.00.
    if (Desde(3.00)) {
      Campo(g, tcStr, "I23a", "tpViaTransp", 2, 2, 1, TipoViaTranspToStr(d.tpViaTransp), "Via de transporte");
      // The AFRMM value is required only for transport by sea; for any other route the same field
      // is optional.
      Campo(g, tcDe2, "I23b", "vAFRMM", 0, 15, d.tpViaTransp == tvMaritima ? 1 : 0, d.vAFRMM, "Valor do AFRMM");
      Campo(g, tcStr, "I23c", "tpIntermedio", 1, 1, 1, TipoIntermedioToStr(d.tpIntermedio), "Forma de importação");
      if (!d.CNPJ.empty()) Anexar(g, AdicionarCNPJCPF("I23d", "I23d1", d.CNPJ, false));
      Campo(g, tcStr, "I23e", "UFTerceiro", 2, 2, 0, d.UFTerceiro, "Sigla da UF");
      // The third party's state is optional, so an empty one is not checked, unlike UFDesemb
      // above, which is required and goes to the check whatever it holds.
      if (!d.UFTerceiro.empty() && !ValidarUF(d.UFTerceiro))
        RegistrarAlerta("I23e", "UFTerceiro", "Sigla da UF", ERR_MSG_INVALIDO);
    }
    // Stands outside the version test because all layouts have it, but after it because the 3.00
    // fields come before the exporter in the group's order.
    Campo(g, tcStr, "I24", "cExportador", 1, 60, 1, d.cExportador, "Código do exportador");
    for (auto& ag : GerarAdi(d)) g.AppendChild(ag);
    AlertarOcorrencias(d.adi.Count(), 999, "I25", "adi", "Numero do item");
    prod.AppendChild(g);
  }
  AlertarOcorrencias(p.DI.Count(), 100, "I18", "DI", "Numero do item");
}

// Returns the additions detached, for GerarDI to append after cExportador. A declaration without
// additions gives an empty list and is still written, without any adi.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarAdi(TDICollectionItem& di) {
  std::vector<TKrvXmlNode> lista;
  for (int a = 0; a < di.adi.Count(); ++a) {
    auto& ad = di.adi[a];
    TKrvXmlNode ag = E("adi");
    Campo(ag, tcInt, "I26", "nAdicao", 1, 3, 0, ad.nAdicao, "Número da Adição");
    Campo(ag, tcInt, "I27", "nSeqAdic", 1, 3, 1, ad.nSeqAdi, "Número sequencial do item dentro da adição");
    Campo(ag, tcStr, "I28", "cFabricante", 1, 60, 1, ad.cFabricante, "Código do fabricante estrangeiro");
    Campo(ag, tcDe2, "I29", "vDescDI", 0, 15, 0, ad.vDescDI, "Valor do desconto do item da DI");
    Campo(ag, tcStr, "I29a", "nDraw", 9, 20, 0, ad.nDraw, "Número do Drawback");
    // Same rule as in GerarDetExport: blank means not given, and anything else must pass the
    // check. The id I29a tells an alert of an addition from one of an export, which carries I51.
    if (!Trim(ad.nDraw).empty() && !ValidarDrawback(Trim(ad.nDraw)))
      RegistrarAlerta("I29a", "nDraw", "Número do Drawback", ERR_MSG_INVALIDO);
    lista.push_back(ag);
  }
  return lista;
}

// Writes the groups that depend on the kind of product, as the last part of prod. Each is decided
// by its own data and nothing here makes them exclusive: an item with both a chassis and an ANP
// code gets veicProd and comb.
void TNFeXmlWriter::GerarEspecificos(TKrvXmlNode& prod, TProd& p) {
  Anexar(prod, GerarVeicProd(p));
  for (auto& g : GerarMed(p)) prod.AppendChild(g);
  // From 4.00 an item takes one med, before that up to 500. Three entries in a 4.00 note are all
  // written and give one alert; the same three in a 3.10 note give none.
  AlertarOcorrencias(p.med.Count(), FNFe->infNFe.Versao >= 4.00 ? 1 : 500, "K01", "med", "Numero do item");
  for (auto& g : GerarArma(p)) prod.AppendChild(g);
  AlertarOcorrencias(p.arma.Count(), 500, "L01", "arma", "Numero do item");
  GerarComb(prod, p.comb);
  Campo(prod, tcStr, "L109", "nRECOPI", 20, 20, 0, p.nRECOPI, "Número do RECOPI");
  if (!Trim(p.nRECOPI).empty() && !ValidarRECOPI(Trim(p.nRECOPI)))
    RegistrarAlerta("L109", "nRECOPI", "Número do RECOPI", ERR_MSG_INVALIDO);
}

// The new vehicle: an empty node without a chassis.
TKrvXmlNode TNFeXmlWriter::GerarVeicProd(TProd& p) {
  TveicProd& v = p.veicProd;
  if (Trim(v.chassi).empty()) return {};
  // Layout 2.00 renamed two fields and added three at the end. The same model values serve both:
  // Cilin goes out as cilin or CM3, and CMT as CMT or CMKG.
  const bool v2 = FNFe->infNFe.Versao >= 2.00;
  TKrvXmlNode g = E("veicProd");
  Campo(g, tcStr, "J02", "tpOp", 1, 1, 1, tpOPToStr(v.tpOP), "Tipo da operação");
  Campo(g, tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Número do chassi");
  Campo(g, tcStr, "J04", "cCor", 1, 4, 1, v.cCor, "Cor do Veículo");
  Campo(g, tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor");
  Campo(g, tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor");
  Campo(g, tcStr, "J07", v2 ? "cilin" : "CM3", 4, 4, 1, v.Cilin, "Cilindradas");
  Campo(g, tcStr, "J08", "pesoL", 0, 9, 1, v.pesoL, "Peso Líquido (em kg)");
  Campo(g, tcStr, "J09", "pesoB", 0, 9, 1, v.pesoB, "Peso Bruto (em kg)");
  Campo(g, tcStr, "J10", "nSerie", 0, 9, 1, v.nSerie, "Número de série");
  Campo(g, tcStr, "J11", "tpComb", 1, 2, 1, v.tpComb, "Tipo de combustível");
  Campo(g, tcStr, "J12", "nMotor", 0, 21, 1, v.nMotor, "Número de Motor");
  Campo(g, tcStr, "J13", v2 ? "CMT" : "CMKG", 9, 9, 1, v.CMT, "Capacidade Máxima de Tração");
  Campo(g, tcStr, "J14", "dist", 0, 4, 1, v.dist, "Distância entre os eixos");
  Campo(g, tcInt, "J16", "anoMod", 0, 4, 1, v.anoMod, "Ano do Modelo de Fabricação");
  Campo(g, tcInt, "J17", "anoFab", 0, 4, 1, v.anoFab, "Ano de Fabricação");
  Campo(g, tcStr, "J18", "tpPint", 0, 1, 1, v.tpPint, "Tipo de Pintura");
  Campo(g, tcInt, "J19", "tpVeic", 0, 2, 1, v.tpVeic, "Tipo de Veículo");
  Campo(g, tcInt, "J20", "espVeic", 0, 1, 1, v.espVeic, "Espécie de veículo");
  Campo(g, tcStr, "J21", "VIN", 0, 1, 1, v.VIN, "Condição do VIN");
  Campo(g, tcStr, "J22", "condVeic", 0, 1, 1, condVeicToStr(v.condVeic), "Condições do Veículo");
  Campo(g, tcStr, "J23", "cMod", 0, 6, 1, v.cMod, "Modelo do Veículo");
  if (v2) {
    Campo(g, tcStr, "J24", "cCorDENATRAN", 0, 2, 1, v.cCorDENATRAN, "Código da Cor DENATRAN");
    Campo(g, tcInt, "J25", "lota", 1, 3, 1, v.lota, "Indicador de lotação");
    Campo(g, tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição");
  }
  return g;
}

// Every medicine entry is written, each in the fields of the note's layout.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarMed(TProd& p) {
  std::vector<TKrvXmlNode> lista;
  // The batch, quantity and dates of a medicine belong to the older layouts only. In a 4.00 note
  // these model fields are not written here; the batch must be in the product's rastro list
  // instead. vPMC closes the group in both forms.
  const bool v4 = FNFe->infNFe.Versao >= 4.00;
  for (int k = 0; k < p.med.Count(); ++k) {
    auto& m = p.med[k];
    TKrvXmlNode g = E("med");
    if (v4) {
      Campo(g, tcStr, "K01a", "cProdANVISA", 6, 13, 1, m.cProdANVISA, "Código de Produto da ANVISA");
      Campo(g, tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, m.xMotivoIsencao, "Código de Produto da ANVISA");
    } else {
      Campo(g, tcStr, "K02", "nLote", 1, 20, 1, m.nLote, "Número do Lote do medicamento");
      Campo(g, tcDe3, "K03", "qLote", 0, 11, 1, m.qLote, "Quantidade de produto no Lote do medicamento");
      Campo(g, tcDat, "K04", "dFab", 10, 10, 1, m.dFab, "Data de fabricação");
      Campo(g, tcDat, "K05", "dVal", 10, 10, 1, m.dVal, "Data de validade");
    }
    Campo(g, tcDe2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço Máximo ao Consumidor");
    lista.push_back(g);
  }
  return lista;
}

// Returns one detached element for each weapon, with all four fields required; GerarEspecificos
// appends them and checks the limit of 500.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarArma(TProd& p) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < p.arma.Count(); ++k) {
    auto& a = p.arma[k];
    TKrvXmlNode g = E("arma");
    Campo(g, tcStr, "L02", "tpArma", 1, 1, 1, tpArmaToStr(a.tpArma), "Indicador do tipo de arma de fogo");
    Campo(g, tcStr, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série");
    Campo(g, tcStr, "L04", "nCano", 1, 15, 1, a.nCano, "Numero de série do cano");
    Campo(g, tcStr, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa");
    lista.push_back(g);
  }
  return lista;
}

void TNFeXmlWriter::GerarComb(TKrvXmlNode& prod, TComb& c) {
  // The ANP code is what marks an item as fuel. Without it nothing of the group is written, even
  // when CIDE, pump readings or origins are filled.
  if (c.cProdANP <= 0) return;
  const double versao = FNFe->infNFe.Versao;
  TKrvXmlNode g = E("comb");
  Campo(g, tcInt, "L102", "cProdANP", 9, 9, 1, c.cProdANP, "Código do produto ANP");
  if (versao < 4.00) Campo(g, tcDe4, "L102a", "pMixGN", 0, 6, 0, c.pMixGN, "Percentual de Gás Natural");
  if (versao >= 4.00) {
    Campo(g, tcStr, "LA03", "descANP", 2, 95, 1, c.descANP, "Descrição do produto conforme ANP");
    // The three shares and the starting value are written for this one product code only; for any
    // other code they stay out, whatever the model holds.
    if (c.cProdANP == 210203001) {
      // A share of exactly 100 is optional with two decimals; any other is required with four.
      const auto Parcela = [&](const char* id, const char* tag, double valor, const char* desc) {
        // The format depends on the length: 100.0000 has eight characters, over the maximum of
        // seven, while 100.00 has six. A share of 99.9999 has exactly seven and keeps its four
        // decimals. The comparison with 100 can be exact because the values come from fixed-point
        // numbers.
        const bool cem = valor == 100;
        Campo(g, cem ? tcDe2 : tcDe4, id, tag, 1, 7, cem ? 0 : 1, valor, desc);
      };
      Parcela("LA03a", "pGLP", static_cast<double>(c.pGLP), "Percentual do GLP derivado do petróleo no produto GLP");
      Parcela("LA03b", "pGNn", static_cast<double>(c.pGNn), "Percentual de Gás Natural Nacional – GLGNn para o produto GLP");
      Parcela("LA03c", "pGNi", static_cast<double>(c.pGNi), "Percentual de Gás Natural Importado – GLGNi para o produto GLP");
      Campo(g, tcDe2, "LA03d", "vPart", 1, 15, 0, c.vPart, "Valor de partida");
    }
  }
  if (!Trim(c.CODIF).empty()) Campo(g, tcEsp, "L103", "CODIF", 0, 21, 1, c.CODIF, "Código de autorização / registro do CODIF");
  // Tests for non-zero, not for positive as the groups below do, so a negative
  // temperature-corrected quantity is written too.
  if (c.qTemp.Raw() != 0)
    Campo(g, tcDe4, "L104", "qTemp", 1, 16, 1, c.qTemp, "Quantidade de combustível faturada à temperatura ambiente.");
  const TICMSComb& ic = c.ICMS;
  const TICMSInter& it = c.ICMSInter;
  const TICMSCons& co = c.ICMSCons;
  // Both conditions count: a note older than 2.00 with none of these eight amounts above zero
  // takes the other branch and gets UFCons directly in comb. Raw compares the fixed-point value
  // without rounding, so 0.0001 is enough to choose this branch.
  if (versao < 2.00 && (ic.vBCICMS.Raw() > 0 || ic.vICMS.Raw() > 0 || ic.vBCICMSST.Raw() > 0 || ic.vICMSST.Raw() > 0 ||
                        it.vBCICMSSTDest.Raw() > 0 || it.vICMSSTDest.Raw() > 0 || co.vBCICMSSTCons.Raw() > 0 ||
                        co.vICMSSTCons.Raw() > 0)) {
    // The fuel's own ICMS groups of the layouts before 2.00.
    Anexar(g, GerarCIDE(c));
    // Appended without a test because GerarICMSComb always gives its element: when only the
    // destination or consumption amounts brought the note here, ICMSComb is still written, with
    // its zeros.
    g.AppendChild(GerarICMSComb(c));
    Anexar(g, GerarICMSInter(c));
    Anexar(g, GerarICMSCons(c));
  } else {
    // In this form the consumption state comes before CIDE and directly in comb, whereas the older
    // form starts with CIDE and keeps the state inside ICMSCons. The two orders must not be
    // merged.
    CampoUFCons(g, c.UFcons);
    Anexar(g, GerarCIDE(c));
    Anexar(g, GerarEncerrante(c));
    Campo(g, tcDe4, "LA17", "pBio", 1, 7, 0, c.pBio, "Percentual do índice de mistura do Biodiesel");
    for (auto& og : GerarOrigComb(c)) g.AppendChild(og);
    AlertarOcorrencias(c.origComb.Count(), 30, "LA18", "origComb", "");
  }
  prod.AppendChild(g);
}

// Shared by comb and by the older ICMSCons group, which keep the state in different model fields;
// that is why the parent and the value are both passed in. An invalid state is written and
// reported.
void TNFeXmlWriter::CampoUFCons(TKrvXmlNode& pai, const std::string& uf) {
  Campo(pai, tcStr, "L120", "UFCons", 2, 2, 1, uf, "Sigla da UF de consumo");
  if (!ValidarUF(uf)) RegistrarAlerta("L120", "UFcons", "Sigla da UF de consumo", ERR_MSG_INVALIDO);
}

TKrvXmlNode TNFeXmlWriter::GerarCIDE(TComb& c) {
  // Any one of the three amounts above zero opens the group, and then all three are written as
  // required fields, the zero ones included.
  if (!(c.CIDE.qBCProd.Raw() > 0 || c.CIDE.vAliqProd.Raw() > 0 || c.CIDE.vCIDE.Raw() > 0)) return {};
  TKrvXmlNode ci = E("CIDE");
  Campo(ci, tcDe4, "L106", "qBCProd", 1, 16, 1, c.CIDE.qBCProd, "BC da CIDE");
  Campo(ci, tcDe4, "L107", "vAliqProd", 1, 15, 1, c.CIDE.vAliqProd, "Valor da alíquota (em reais)");
  Campo(ci, tcDe2, "L108", "vCIDE", 1, 15, 1, c.CIDE.vCIDE, "Valor da CIDE");
  return ci;
}

// Decides nothing itself, since GerarComb has already chosen the older form; the four amounts are
// required, zeros included.
TKrvXmlNode TNFeXmlWriter::GerarICMSComb(TComb& c) {
  const TICMSComb& ic = c.ICMS;
  TKrvXmlNode x = E("ICMSComb");
  Campo(x, tcDe2, "L110", "vBCICMS", 1, 15, 1, ic.vBCICMS, "BC do ICMS");
  Campo(x, tcDe2, "L111", "vICMS", 1, 15, 1, ic.vICMS, "Valor do ICMS");
  Campo(x, tcDe2, "L112", "vBCICMSST", 1, 15, 1, ic.vBCICMSST, "BC do ICMS ST retido");
  Campo(x, tcDe2, "L113", "vICMSST", 1, 15, 1, ic.vICMSST, "Valor do ICMS Substituição Tributaria");
  return x;
}

TKrvXmlNode TNFeXmlWriter::GerarICMSInter(TComb& c) {
  const TICMSInter& it = c.ICMSInter;
  // One positive amount is enough for both fields to be written. With neither, the empty node
  // tells Anexar in GerarComb that there is no group.
  if (!(it.vBCICMSSTDest.Raw() > 0 || it.vICMSSTDest.Raw() > 0)) return {};
  TKrvXmlNode y = E("ICMSInter");
  Campo(y, tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, it.vBCICMSSTDest, "BC do ICMS ST da UF de destino");
  Campo(y, tcDe2, "L116", "vICMSSTDest", 1, 15, 1, it.vICMSSTDest, "Valor do ICMS Substituição Tributaria da UF de Destino");
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarICMSCons(TComb& c) {
  const TICMSCons& co = c.ICMSCons;
  // Inside the older form a filled state alone also opens this group, with both amounts at zero.
  // It does not choose that form by itself, because the test in GerarComb looks only at amounts.
  if (!(co.vBCICMSSTCons.Raw() > 0 || co.vICMSSTCons.Raw() > 0 || !Trim(co.UFcons).empty())) return {};
  TKrvXmlNode y = E("ICMSCons");
  Campo(y, tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, co.vBCICMSSTCons, "Valor do ICMS ST da UF de consumo");
  Campo(y, tcDe2, "L119", "vICMSSTCons", 1, 15, 1, co.vICMSSTCons, "Valor do ICMS Substituição Tributaria da UF de Consumo");
  CampoUFCons(y, co.UFcons);
  return y;
}

TKrvXmlNode TNFeXmlWriter::GerarEncerrante(TComb& c) {
  // The nozzle number decides: without one, the tank and the pump readings are not written. Within
  // the group only the pump number is optional.
  if (c.encerrante.nBico <= 0) return {};
  TKrvXmlNode en = E("encerrante");
  Campo(en, tcInt, "LA12", "nBico", 1, 3, 1, c.encerrante.nBico, "Número de identificação do bico");
  Campo(en, tcInt, "LA13", "nBomba", 1, 3, 0, c.encerrante.nBomba, "Número de identificação da bomba");
  Campo(en, tcInt, "LA14", "nTanque", 1, 3, 1, c.encerrante.nTanque, "Número de identificação do tanque");
  Campo(en, tcDe3, "LA15", "vEncIni", 1, 15, 1, c.encerrante.vEncIni, "Valor do Encerrante no início do abastecimento");
  Campo(en, tcDe3, "LA16", "vEncFin", 1, 15, 1, c.encerrante.vEncFin, "Valor do Encerrante no final do abastecimento");
  return en;
}

// Returns one detached element for each origin, in the model's order; GerarComb appends them after
// pBio and reports more than 30.
std::vector<TKrvXmlNode> TNFeXmlWriter::GerarOrigComb(TComb& c) {
  std::vector<TKrvXmlNode> lista;
  for (int k = 0; k < c.origComb.Count(); ++k) {
    auto& o = c.origComb[k];
    TKrvXmlNode og = E("origComb");
    // These fields pass no description of their own: Campo takes the text from the layout's field
    // table when the field is there, and the empty one would serve only otherwise.
    Campo(og, tcStr, "LA19", "indImport", 1, 1, 1, indImportToStr(o.indImport), "");
    Campo(og, tcInt, "LA20", "cUFOrig", 2, 2, 1, o.cUFOrig, "");
    Campo(og, tcDe4, "LA21", "pOrig", 1, 7, 1, o.pOrig, "");
    lista.push_back(og);
  }
  return lista;
}

}  // namespace kv::fiscal
