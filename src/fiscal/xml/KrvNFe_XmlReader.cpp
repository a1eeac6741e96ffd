// The NF-e reader: the document frame, the protocol and the header groups.
#include "fiscal/xml/KrvNFe_XmlReader.h"

#include <libxml/tree.h>

#include "fiscal/model/pcnConversao.h"
#include "fiscal/xml/LeituraNos.h"

namespace kv::fiscal {

namespace {

using namespace leitura;
using No = TKrvXmlNode;

// The number a version attribute holds ("4.00" and "4,00" alike).
double LerVersao(const std::string& texto) {
  // Text that is not a number raises instead of passing as 0, because the version decides which
  // elements LerIde and LerDest read; a 4.00 note taken as 0 would be read by the old layout's
  // rules.
  double v = 0;
  const std::string t = Trim(texto);
  if (!TryStringToFloat(t, v)) throw EConvertError("'" + t + "' não é um valor de ponto flutuante válido");
  return v;
}

// The layout's largest text is infCpl (5000 characters); only the signature's certificate may be
// longer, so its subtree has a byte cap of its own. These limits refuse a file before it is read:
// a stored or received document with a text of megabytes or tens of thousands of items was read
// whole into the note and its screens, exhausting the memory of the point of sale.
constexpr size_t kMaxCaracteresTexto = 5000;
constexpr size_t kMaxBytesAssinatura = 65536;
constexpr int kMaxItens = 990;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "ção" is 5 bytes but 3
// characters. Accented text therefore gets the same 5000 characters as plain text.
size_t Caracteres(const xmlChar* s) {
  size_t n = 0;
  for (; *s; ++s)
    if ((*s & 0xC0) != 0x80) ++n;
  return n;
}

// Refuses a text node longer than the layout allows, anywhere below n.
void ConferirTextos(xmlNodePtr n, bool assinatura) {
  // Walks the tree depth first, and each text or CDATA node is measured on its own.
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (!c->content) continue;
      // Both limits are inclusive: 5000 characters pass and 5001 are refused. Inside a signature
      // the measure is bytes, not characters.
      const bool longo = assinatura ? xmlStrlen(c->content) > static_cast<int>(kMaxBytesAssinatura)
                                    : Caracteres(c->content) > kMaxCaracteresTexto;
      if (longo)
        throw EKrvException("Arquivo xml recusado: o conteúdo de <" + std::string(reinterpret_cast<const char*>(n->name)) +
                            "> é maior que o tamanho permitido pelo leiaute.");
    } else if (c->type == XML_ELEMENT_NODE) {
      // Once set, the flag is handed down, so everything below Signature keeps the byte cap,
      // however deep it lies.
      ConferirTextos(c, assinatura || xmlStrcmp(c->name, BAD_CAST "Signature") == 0);
    }
  }
}

// The limits of the layout, checked on the parsed tree before any group is read: no text beyond
// the layout's sizes (ConferirTextos) and at most 990 items.
void ConferirItens(const TKrvXmlNode& inf) {
  // Counts just the direct det children of infNFe; 990 pass and 991 raise.
  int itens = 0;
  for (xmlNodePtr c = inf.Handle()->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST "det") == 0) ++itens;
  if (itens > kMaxItens)
    throw EKrvException("Arquivo xml recusado: " + std::to_string(itens) + " itens, mais que o máximo de " +
                        std::to_string(kMaxItens) + " permitido pelo leiaute.");
}

}  // namespace

std::string TNFeXmlReader::Txt(const No& pai, const char* tag) const {
  return ObterConteudo(Filho(pai, tag), tcStr).AsString();
}
int TNFeXmlReader::Int(const No& pai, const char* tag) const {
  return ObterConteudo(Filho(pai, tag), tcInt).AsInteger();
}
double TNFeXmlReader::Dec(const No& pai, const char* tag) const {
  return ObterConteudo(Filho(pai, tag), tcDe2).AsFloat();
}
// For elements that carry date and time, such as dhEmi. Plain dates such as dEmi are read with
// tcDat at the place of use instead.
TDateTime TNFeXmlReader::Dat(const No& pai, const char* tag) const {
  return ObterConteudo(Filho(pai, tag), tcDatHor).AsDateTime();
}

// The two checks come before the reset, so a call without a target or without text leaves the note
// as it was. From the reset on, a failure leaves a blank or partly filled note.
bool TNFeXmlReader::LerXml() {
  if (!NFe) throw EKrvException("Destino não informado, informe a classe [TNFe] de destino.");
  if (Arquivo.empty()) throw EKrvException("Arquivo xml da Nfe não carregado.");

  // A fresh note: reading twice into one note must not append to what the first read left.
  const TKrvTimeZoneConf fuso = NFe->procNFe.TimeZoneConf;
  *NFe = TNFe();
  // Has to follow the reset, which would otherwise replace the caller's setting with that of a
  // blank note.
  NFe->procNFe.TimeZoneConf = fuso;

  Document().Clear();
  Document().LoadFromXml(Arquivo);
  No raiz = Document().Root();
  // Runs on the whole tree, protocol included, before any value is copied; a refusal here leaves
  // the note blank apart from its time zone.
  if (raiz) ConferirTextos(raiz.Handle(), false);
  No doc = raiz;
  // In an envelope the note is one level down, beside its protocol. Any other root is taken as the
  // note itself, and a wrong one is caught below by its missing infNFe.
  if (raiz && (raiz.Name() == "nfeProc" || raiz.Name() == "procNFe")) {
    LerProtNFe(Filho(raiz, "protNFe"));
    doc = Filho(raiz, "NFe");
  }
  // An envelope without an NFe element still counts as read: the note then holds the protocol and
  // nothing else.
  if (!doc) return true;

  No inf = Filho(doc, "infNFe");
  if (!inf) throw EKrvException("Arquivo xml incorreto.");
  // Must come before LerInfNFe, which reserves room for and reads every item.
  ConferirItens(inf);
  TKrvXmlAttribute id = inf.Attributes().GetItem("Id");
  if (!id) throw EKrvException("Não encontrei o atributo: Id");
  NFe->infNFe.ID = LerConteudoAtributo(id);
  TKrvXmlAttribute versao = inf.Attributes().GetItem("versao");
  if (!versao) throw EKrvException("Não encontrei o atributo: versao");
  // Must be set before LerInfNFe, because LerIde and LerDest branch on it.
  NFe->infNFe.Versao = LerVersao(LerConteudoAtributo(versao));

  LerInfNFe(inf);
  // These last three groups are children of NFe, not of infNFe, so they are looked up from doc.
  LerInfNFeSupl(Filho(doc, "infNFeSupl"));
  LerInfPAA(Filho(doc, "infPAA"));
  LerAssinaturaDoNo(Filho(doc, "Signature"), NFe->signature);
  return true;
}

void TNFeXmlReader::LerProtNFe(const No& prot) {
  No inf = FilhoNs(prot, "infProt");
  if (!inf) return;
  TProcNFe& p = NFe->procNFe;
  p.tpAmb = Conv(StrToTpAmb, Txt(inf, "tpAmb"));
  p.verAplic = Txt(inf, "verAplic");
  p.chNFe = Txt(inf, "chNFe");
  // The offset dropped here is put back by TProcNFe::GerarXML from TimeZoneConf when it builds
  // protNFe from the fields, which is why that setting has to survive the reset.
  p.dhRecbto = Dat(inf, "dhRecbto");
  p.nProt = Txt(inf, "nProt");
  p.digVal = Txt(inf, "digVal");
  p.cStat = Int(inf, "cStat");
  p.xMotivo = Txt(inf, "xMotivo");
  p.cMsg = Int(inf, "cMsg");
  p.xMsg = Txt(inf, "xMsg");
}

void TNFeXmlReader::LerInfNFe(const No& inf) {
  LerIde(Filho(inf, "ide"));
  LerEmit(Filho(inf, "emit"));
  LerAvulsa(Filho(inf, "avulsa"));
  LerDest(Filho(inf, "dest"));
  LerRetirada(Filho(inf, "retirada"));
  LerEntrega(Filho(inf, "entrega"));
  // Each autXML element adds one entry, in document order.
  for (const No& a : Todos(inf, "autXML")) NFe->autXML.New().CNPJCPF = ObterCNPJCPF(a);
  // The items (up to 990 of some 4 KB each) come in one block.
  const auto itens = Todos(inf, "det");
  NFe->Det.Reserve(static_cast<int>(itens.size()));
  for (const No& d : itens) LerDet(d);
  LerTotal(Filho(inf, "total"));
  LerTransp(Filho(inf, "transp"));
  // Gets infNFe itself instead of one child group, unlike its neighbours.
  LerCobrPag(inf);
  LerInfIntermed(Filho(inf, "infIntermed"));
  LerInfAdic(Filho(inf, "infAdic"));
  LerExporta(Filho(inf, "exporta"));
  LerCompra(Filho(inf, "compra"));
  LerCana(Filho(inf, "cana"));
  LerInfRespTec(Filho(inf, "infRespTec"));
  LerAgropecuario(Filho(inf, "agropecuario"));
}

// ------------------------------------------------------------------------------ identification

void TNFeXmlReader::LerIde(const No& ide) {
  if (!ide) return;
  TIde& i = NFe->Ide;
  const double versao = NFe->infNFe.Versao;
  i.cUF = Int(ide, "cUF");
  // An absent cNF also reads as 0, so it too ends up as -2.
  i.cNF = Int(ide, "cNF");
  // A code of zeros stays zeros when the key is built again; 0 would draw a new random code.
  if (i.cNF == 0) i.cNF = -2;
  i.natOp = Txt(ide, "natOp");
  i.indPag = StrToIndicadorPagamento(Txt(ide, "indPag"));
  i.modelo = Int(ide, "mod");
  i.serie = Int(ide, "serie");
  i.nNF = Int(ide, "nNF");
  // From 3.0 on, issue and exit are single date-time elements; before that they are plain dates,
  // with the exit hour in an element of its own. A 4.00 note reads dhEmi and leaves hSaiEnt at its
  // starting value, while a 2.00 note reads dEmi, dSaiEnt and hSaiEnt.
  if (versao >= 3.0) {
    i.dEmi = Dat(ide, "dhEmi");
    i.dSaiEnt = Dat(ide, "dhSaiEnt");
  } else {
    i.dEmi = ObterConteudo(Filho(ide, "dEmi"), tcDat).AsDateTime();
    i.dSaiEnt = ObterConteudo(Filho(ide, "dSaiEnt"), tcDat).AsDateTime();
    i.hSaiEnt = ObterConteudo(Filho(ide, "hSaiEnt"), tcHor).AsDateTime();
  }
  i.dPrevEntrega = ObterConteudo(Filho(ide, "dPrevEntrega"), tcDat).AsDateTime();
  i.tpNF = Conv(StrTotpNF, Txt(ide, "tpNF"));
  // The version tests from here on keep the model's starting value for elements an older layout
  // does not have. Without them the field would get whatever the converter yields for an empty
  // code.
  if (versao >= 3.0) i.idDest = Conv(StrToDestinoOperacao, Txt(ide, "idDest"));
  i.cMunFG = Int(ide, "cMunFG");
  i.cMunFGIBS = Int(ide, "cMunFGIBS");
  i.tpImp = Conv(StrToTpImp, Txt(ide, "tpImp"));
  i.tpEmis = Conv(StrToTpEmis, Txt(ide, "tpEmis"));
  i.cDV = Int(ide, "cDV");
  i.tpAmb = Conv(StrToTpAmb, Txt(ide, "tpAmb"));
  i.finNFe = Conv(StrToFinNFe, Txt(ide, "finNFe"));
  if (versao >= 4.0) {
    i.tpNFDebito = StrTotpNFDebito(Txt(ide, "tpNFDebito"));
    i.tpNFCredito = StrTotpNFCredito(Txt(ide, "tpNFCredito"));
  }
  if (versao >= 3.0) {
    i.indFinal = Conv(StrToConsumidorFinal, Txt(ide, "indFinal"));
    i.indPres = Conv(StrToPresencaComprador, Txt(ide, "indPres"));
  }
  if (versao >= 4.0) i.indIntermed = Conv(StrToindIntermed, Txt(ide, "indIntermed"));
  i.procEmi = Conv(StrToprocEmi, Txt(ide, "procEmi"));
  i.verProc = Txt(ide, "verProc");
  i.dhCont = Dat(ide, "dhCont");
  i.xJust = Txt(ide, "xJust");
  i.cIndOp = Txt(ide, "cIndOp");
  // NFref may repeat, and each one becomes its own entry.
  for (const No& r : Todos(ide, "NFref")) LerNFref(r);

  LerGCompraGov(Filho(ide, "gCompraGov"));
  LerGPagAntecipado(Filho(ide, "gPagAntecipado"));
}

void TNFeXmlReader::LerGCompraGov(const No& g) {
  if (!g) return;
  TgCompraGov& c = NFe->Ide.gCompraGov;
  c.tpEnteGov = StrTotpEnteGov(Txt(g, "tpEnteGov"));
  c.pRedutor = Dec(g, "pRedutor");
  c.tpOperGov = StrTotpOperGov(Txt(g, "tpOperGov"));
  // Here the repeated element holds the key itself, so its own content is read and not that of a
  // child.
  for (const No& r : Todos(g, "refDFeAnt")) c.refDFeAnt.New().refDFEChave = ObterConteudo(r, tcStr).AsString();
}

void TNFeXmlReader::LerGPagAntecipado(const No& g) {
  if (!g) return;
  for (const No& r : Todos(g, "refNFe"))
    NFe->Ide.gPagAntecipado.refNFe.New().refDFEChave = ObterConteudo(r, tcStr).AsString();
}

void TNFeXmlReader::LerNFref(const No& ref) {
  // The entry is created before anything is looked up, so even an empty NFref adds one. The forms
  // of reference are tested one by one, not as alternatives, and those absent keep their starting
  // values.
  TNFrefCollectionItem& r = NFe->Ide.NFref.New();
  r.refNFe = Txt(ref, "refNFe");
  r.refNFeSig = Txt(ref, "refNFeSig");
  if (No g = Filho(ref, "refNF")) {
    r.RefNF.cUF = Int(g, "cUF");
    r.RefNF.AAMM = Txt(g, "AAMM");
    r.RefNF.CNPJ = Txt(g, "CNPJ");
    r.RefNF.modelo = Int(g, "mod");
    r.RefNF.serie = Int(g, "serie");
    r.RefNF.nNF = Int(g, "nNF");
  }
  if (No g = Filho(ref, "refNFP")) {
    r.RefNFP.cUF = Int(g, "cUF");
    r.RefNFP.AAMM = Txt(g, "AAMM");
    r.RefNFP.CNPJCPF = ObterCNPJCPF(g);
    r.RefNFP.IE = Txt(g, "IE");
    // The model is text in this group but is read as a number first, so "04" is stored as "4" and
    // a missing element as "0".
    r.RefNFP.modelo = std::to_string(Int(g, "mod"));
    r.RefNFP.serie = Int(g, "serie");
    r.RefNFP.nNF = Int(g, "nNF");
  }
  r.refCTe = Txt(ref, "refCTe");
  if (No g = Filho(ref, "refECF")) {
    r.RefECF.modelo = Conv(StrToECFModRef, Txt(g, "mod"));
    r.RefECF.nECF = Txt(g, "nECF");
    r.RefECF.nCOO = Txt(g, "nCOO");
  }
}

// ------------------------------------------------------------------------------------- parties

// enderEmit and enderDest: the same address fields; a missing country is Brazil.
template <class Endereco>
void TNFeXmlReader::LerEndereco(const No& g, Endereco& a) const {
  a.xLgr = Txt(g, "xLgr");
  a.nro = Txt(g, "nro");
  a.xCpl = Txt(g, "xCpl");
  a.xBairro = Txt(g, "xBairro");
  a.cMun = Int(g, "cMun");
  a.xMun = Txt(g, "xMun");
  a.UF = Txt(g, "UF");
  a.CEP = Int(g, "CEP");
  a.cPais = Int(g, "cPais");
  a.xPais = Txt(g, "xPais");
  a.fone = Txt(g, "fone");
  // Int gives 0 for a missing cPais. Code and name are filled in separately, so a name present in
  // the document is kept when only the code is missing.
  if (a.cPais == 0) a.cPais = 1058;
  if (a.xPais.empty()) a.xPais = "BRASIL";
}

void TNFeXmlReader::LerEnderEmit(const No& g) {
  // When the whole group is absent LerEndereco is not called, so the Brazil defaults are not
  // applied either.
  if (g) LerEndereco(g, NFe->Emit.EnderEmit);
}

void TNFeXmlReader::LerEnderDest(const No& g) {
  // The same rule as for the issuer: no group, no defaults.
  if (g) LerEndereco(g, NFe->Dest.EnderDest);
}

void TNFeXmlReader::LerEmit(const No& emit) {
  if (!emit) return;
  TEmit& e = NFe->Emit;
  e.CNPJCPF = ObterCNPJCPF(emit);
  e.xNome = Txt(emit, "xNome");
  e.xFant = Txt(emit, "xFant");
  e.IE = Txt(emit, "IE");
  e.IEST = Txt(emit, "IEST");
  e.IM = Txt(emit, "IM");
  e.CNAE = Txt(emit, "CNAE");
  e.ISUFEmit = Txt(emit, "ISUFEmit");
  e.CRT = Conv(StrToCRT, Txt(emit, "CRT"));
  LerEnderEmit(Filho(emit, "enderEmit"));
}

void TNFeXmlReader::LerAvulsa(const No& g) {
  if (!g) return;
  TAvulsa& a = NFe->Avulsa;
  a.CNPJ = Txt(g, "CNPJ");
  a.xOrgao = Txt(g, "xOrgao");
  a.matr = Txt(g, "matr");
  a.xAgente = Txt(g, "xAgente");
  a.fone = Txt(g, "fone");
  a.UF = Txt(g, "UF");
  a.nDAR = Txt(g, "nDAR");
  // Plain dates in every version, unlike the issue date in ide.
  a.dEmi = ObterConteudo(Filho(g, "dEmi"), tcDat).AsDateTime();
  a.vDAR = Cur(g, "vDAR");
  a.repEmi = Txt(g, "repEmi");
  a.dPag = ObterConteudo(Filho(g, "dPag"), tcDat).AsDateTime();
}

void TNFeXmlReader::LerDest(const No& dest) {
  TDest& d = NFe->Dest;
  // A note may have no recipient. It is then marked as a non-contributor explicitly, and the other
  // recipient fields keep their starting values.
  if (!dest) {
    d.indIEDest = inNaoContribuinte;
    return;
  }
  const double versao = NFe->infNFe.Versao;
  d.CNPJCPF = ObterCNPJCPF(dest);
  // idEstrangeiro, indIEDest and IM are read from 3.0 on; for an older note they stay at the
  // model's starting values.
  if (versao >= 3.0) d.idEstrangeiro = Txt(dest, "idEstrangeiro");
  d.xNome = DecodificarReferencias(Txt(dest, "xNome"));
  if (versao >= 3.0) d.indIEDest = Conv(StrToindIEDest, Txt(dest, "indIEDest"));
  // Records that the element was missing, which indIEDest alone cannot show once the converter has
  // turned an empty code into a value. It is set for every version.
  d.indIEDestAusente = !Filho(dest, "indIEDest");
  d.IE = Txt(dest, "IE");
  d.ISUF = Txt(dest, "ISUF");
  if (versao >= 3.0) d.IM = Txt(dest, "IM");
  d.Email = Txt(dest, "email");
  LerEnderDest(Filho(dest, "enderDest"));
}

void TNFeXmlReader::LerRetirada(const No& g) { LerLocal(g, NFe->Retirada); }
void TNFeXmlReader::LerEntrega(const No& g) { LerLocal(g, NFe->Entrega); }

// Shared by the pick-up and delivery places. Unlike LerEndereco it fills in no country: a missing
// cPais stays 0 and a missing xPais stays empty.
void TNFeXmlReader::LerLocal(const No& g, TLocal& l) {
  if (!g) return;
  l.CNPJCPF = ObterCNPJCPF(g);
  l.xNome = DecodificarReferencias(Txt(g, "xNome"));
  l.xLgr = Txt(g, "xLgr");
  l.nro = Txt(g, "nro");
  l.xCpl = Txt(g, "xCpl");
  l.xBairro = Txt(g, "xBairro");
  l.cMun = Int(g, "cMun");
  l.xMun = Txt(g, "xMun");
  l.UF = Txt(g, "UF");
  l.CEP = Int(g, "CEP");
  l.cPais = Int(g, "cPais");
  l.xPais = Txt(g, "xPais");
  l.fone = Txt(g, "fone");
  l.Email = Txt(g, "email");
  l.IE = Txt(g, "IE");
}

void TNFeXmlReader::LerInfRespTec(const No& g) {
  if (!g) return;
  TinfRespTec& r = NFe->infRespTec;
  r.CNPJ = Txt(g, "CNPJ");
  r.xContato = Txt(g, "xContato");
  r.email = Txt(g, "email");
  r.fone = Txt(g, "fone");
  // Held as a number, so leading zeros are lost: "01" reads as 1.
  r.idCSRT = Int(g, "idCSRT");
  r.hashCSRT = Txt(g, "hashCSRT");
}

void TNFeXmlReader::LerAgropecuario(const No& g) {
  if (!g) return;
  Tagropecuario& a = NFe->agropecuario;
  // defensivo may repeat and each one adds an entry, while a single guiaTransito is read.
  for (const No& d : Todos(g, "defensivo")) {
    auto& item = a.defensivo.New();
    item.nReceituario = ObterConteudo(FilhoNs(d, "nReceituario"), tcStr).AsString();
    item.CPFRespTec = ObterConteudo(FilhoNs(d, "CPFRespTec"), tcStr).AsString();
  }
  if (No gt = FilhoNs(g, "guiaTransito")) {
    a.guiaTransito.UFGuia = ObterConteudo(FilhoNs(gt, "UFGuia"), tcStr).AsString();
    a.guiaTransito.tpGuia = StrTotpGuia(ObterConteudo(FilhoNs(gt, "tpGuia"), tcStr).AsString());
    a.guiaTransito.serieGuia = ObterConteudo(FilhoNs(gt, "serieGuia"), tcStr).AsString();
    // The number passes through an integer on its way to text: "000123" becomes "123", and a
    // missing element becomes "0".
    a.guiaTransito.nGuia = std::to_string(ObterConteudo(FilhoNs(gt, "nGuia"), tcInt).AsInteger());
  }
}

void TNFeXmlReader::LerInfNFeSupl(const No& g) {
  if (!g) return;
  std::string qr = Txt(g, "qrCode");
  // The parser already removes real CDATA sections, so these marks remain only where they were
  // written as escaped text. The lengths 9 and 3 are those of the two marks, each removed on its
  // own: <![CDATA[abc]]> becomes abc.
  if (auto p = qr.find("<![CDATA["); p != std::string::npos) qr.erase(p, 9);
  if (auto p = qr.find("]]>"); p != std::string::npos) qr.erase(p, 3);
  NFe->infNFeSupl.qrCode = qr;
  NFe->infNFeSupl.urlChave = Txt(g, "urlChave");
}

void TNFeXmlReader::LerInfPAA(const No& g) {
  if (!g) return;
  TinfPAA& p = NFe->infPAA;
  p.CNPJPAA = Txt(g, "CNPJPAA");
  // The key parts are looked up step by step, RSAKeyValue directly under PAASignature. If a level
  // is missing, the fields below it keep their starting values and the read goes on.
  if (No s = Filho(g, "PAASignature")) {
    p.SignatureValue = Txt(s, "SignatureValue");
    if (No k = Filho(s, "RSAKeyValue")) {
      p.Modulus = Txt(k, "Modulus");
      p.Exponent = Txt(k, "Exponent");
    }
  }
}

}  // namespace kv::fiscal
