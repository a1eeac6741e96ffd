/*
 * Wraps an NF-e note and its authorisation protocol in one nfeProc text, and also writes the small
 * consReci request. The nfeProc builder works in two stages: when both texts are empty it first
 * fills XML_NFe and XML_prot from files or fields, then it cuts out the NFe element and writes the
 * envelope into the generator. The generator's alert list links the stages: problems are added to
 * it while the work goes on, and the envelope is written only if the list is still empty.
 */
#include "fiscal/writer/pcnProcNFe.h"

#include <fstream>
#include <iterator>

#include "fiscal/model/pcnConversao.h"
#include "fiscal/xml/pcnLeitor.h"

namespace kv::fiscal {

// The copy constructor and operator= both go through this list, so a field added to the class must
// be added here too, or copies silently lose it.
void TProcNFe::Assign(const TProcNFe& s) {
  if (this == &s) return;
  PathNFe = s.PathNFe;
  PathRetConsReciNFe = s.PathRetConsReciNFe;
  PathRetConsSitNFe = s.PathRetConsSitNFe;
  tpAmb = s.tpAmb;
  verAplic = s.verAplic;
  chNFe = s.chNFe;
  dhRecbto = s.dhRecbto;
  nProt = s.nProt;
  digVal = s.digVal;
  cStat = s.cStat;
  xMotivo = s.xMotivo;
  Versao = s.Versao;
  cMsg = s.cMsg;
  xMsg = s.xMsg;
  XML_NFe = s.XML_NFe;
  XML_prot = s.XML_prot;
  TimeZoneConf = s.TimeZoneConf;
}

}  // namespace kv::fiscal

namespace kv::fiscal {

namespace {

// Tests by opening for reading, so a file that exists but cannot be opened counts as missing.
bool ArquivoExiste(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return static_cast<bool>(f);
}

// Binary mode keeps the bytes as stored; a file that cannot be opened gives an empty string.
std::string LerArquivo(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// "<name>" + the text between the first <name> and the next </name> of the source + "</name>".
std::string Elemento(const std::string& nome, const std::string& fonte) {
  return "<" + nome + ">" + RetornarConteudoEntre(fonte, "<" + nome + ">", "</" + nome + ">") + "</" + nome + ">";
}

}  // namespace

bool TProcNFe::GerarXML() {
  TGerador& g = *gerador_;
  // The answer depends on this list being empty, so alerts of an earlier call have to go first.
  g.ListaDeAlertas.clear();

  // The result of this stage is stored in the same two members, so once either is filled a later
  // call on this object uses them and does not read the paths again.
  if (XML_NFe.empty() && XML_prot.empty()) {
    // The file road: the note and its protocol come from files or from the fields.
    std::string xmlNFe;
    if (ArquivoExiste(PathNFe))
      xmlNFe = LerArquivo(PathNFe);
    else
      g.wAlerta("XR04", "NFE", "NFE", ERR_MSG_ARQUIVO_NAO_ENCONTRADO);
    {
      // The key is what follows Id="NFe up to the next quote: Id="NFe3525" gives 3525. It replaces
      // a chNFe set by the caller, and a note without that mark leaves it empty.
      size_t p = xmlNFe.find("Id=\"NFe");
      chNFe = p == std::string::npos ? std::string() : RetornarConteudoEntre(xmlNFe.substr(p), "Id=\"NFe", "\"");
    }
    if (Trim(chNFe).empty()) g.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", ERR_MSG_VAZIO);

    std::string prot;
    bool doCampos = false;
    // The fields are used just when no answer file is named; a key found in the note is enough to
    // choose them, even with nProt empty.
    if (PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty()) {
      if (!chNFe.empty() || !nProt.empty())
        doCampos = true;
      else
        g.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", ERR_MSG_ARQUIVO_NAO_ENCONTRADO);
    }

    if (!doCampos && !PathRetConsReciNFe.empty() && PathRetConsSitNFe.empty()) {
      if (!ArquivoExiste(PathRetConsReciNFe)) {
        g.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", ERR_MSG_ARQUIVO_NAO_ENCONTRADO);
      } else {
        TLeitor leitor;
        leitor.CarregarArquivo(PathRetConsReciNFe);
        for (int i = 1;; ++i) {
          // Groups are numbered from 1, and an empty one marks the end of the answer.
          std::string grupo = leitor.rExtrai(1, "protNFe", "", i);
          if (grupo.empty()) break;
          if (leitor.rCampo(tcStr, "chNFe").AsString() == chNFe) nProt = leitor.rCampo(tcStr, "nProt").AsString();
          if (!Trim(nProt).empty()) {
            prot = grupo;
            // The Id is added when the answer came without one: with nProt 135, <infProt> becomes
            // <infProt Id="ID135">.
            if (prot.find("infProt Id") == std::string::npos)
              prot = ReplaceAll(prot, "<infProt>", "<infProt Id=\"ID" + leitor.rCampo(tcStr, "nProt").AsString() + "\">");
            // Each group passed over before this one left an XR01 alert, and the envelope below is
            // not written while the list holds any.
            g.ListaDeAlertas.clear();
            break;
          }
          g.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", ERR_MSG_VAZIO);
        }
      }
    }

    if (!doCampos && !PathRetConsSitNFe.empty() && PathRetConsReciNFe.empty()) {
      if (!ArquivoExiste(PathRetConsSitNFe)) {
        g.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", ERR_MSG_ARQUIVO_NAO_ENCONTRADO);
      } else {
        const std::string resp = LerArquivo(PathRetConsSitNFe);
        const std::string status = Trim(RetornarConteudoEntre(resp, "<cStat>", "</cStat>"));
        // For these three statuses the time and protocol number are taken from infCanc instead of
        // infProt; the other values come from the whole answer. The start marks have no closing
        // bracket, so a tag with attributes is found too.
        const std::string secao = (status == "101" || status == "151" || status == "155")
                                      ? RetornarConteudoEntre(resp, "<infCanc", "</infCanc>")
                                      : RetornarConteudoEntre(resp, "<infProt", "</infProt>");
        prot = "<protNFe versao=\"" + Versao + "\">";
        prot += "<infProt Id=\"ID" + RetornarConteudoEntre(secao, "<nProt>", "</nProt>") + "\">";
        prot += Elemento("tpAmb", resp) + Elemento("verAplic", resp) + Elemento("chNFe", resp);
        prot += Elemento("dhRecbto", secao) + Elemento("nProt", secao);
        prot += Elemento("digVal", resp) + Elemento("cStat", resp) + Elemento("xMotivo", resp);
        prot += Elemento("cMsg", resp) + Elemento("xMsg", resp);
        prot += "</infProt></protNFe>";
      }
    }

    if (doCampos) {
      // The state for the UTC offset is the first two letters of verAplic. SV is not a state, so
      // the first two digits of the key decide then: a key starting with 35 passes 35 to
      // CodigoUFParaUF, and an empty key passes 0.
      std::string uf = verAplic.substr(0, std::min<size_t>(2, verAplic.size()));
      if (UpperCase(uf) == "SV") uf = CodigoUFParaUF(StrToIntDef(chNFe.substr(0, std::min<size_t>(2, chNFe.size())), 0));
      // An nProt that already holds ID is not prefixed again: both 135 and ID135 give the Id
      // ID135.
      const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
      std::string dh = FormatDateTime("yyyy-mm-ddThh:nn:ss", dhRecbto);
      // This compares texts, not numbers: "4.00" gets an offset and "2.00" does not.
      if (Versao >= "3.10") dh += OffsetToStr(UTCOffsetMinutes(dhRecbto, TimeZoneConf, uf));
      // Every text goes in escaped: a reason such as "Rejeição: a < b & c" must stay well-formed.
      prot = "<protNFe versao=\"" + EscapeXml(Versao) + "\"><infProt Id=\"" + EscapeXml(id) + "\">";
      prot += "<tpAmb>" + TpAmbToStr(tpAmb) + "</tpAmb>";
      prot += "<verAplic>" + EscapeXml(verAplic) + "</verAplic>";
      prot += "<chNFe>" + EscapeXml(chNFe) + "</chNFe>";
      prot += "<dhRecbto>" + dh + "</dhRecbto>";
      prot += "<nProt>" + EscapeXml(nProt) + "</nProt>";
      prot += "<digVal>" + EscapeXml(digVal) + "</digVal>";
      prot += "<cStat>" + std::to_string(cStat) + "</cStat>";
      prot += "<xMotivo>" + EscapeXml(xMotivo) + "</xMotivo>";
      prot += "<cMsg>" + std::to_string(cMsg) + "</cMsg>";
      prot += "<xMsg>" + EscapeXml(xMsg) + "</xMsg>";
      prot += "</infProt></protNFe>";
    }
    XML_NFe = xmlNFe;
    XML_prot = prot;
  }

  if (g.ListaDeAlertas.empty() && !XML_NFe.empty() && !XML_prot.empty()) {
    // The NFe element itself: from its first start tag with a namespace to the end tag that follows.
    const size_t ini = XML_NFe.find("<NFe xmlns");
    const size_t fim = ini == std::string::npos ? std::string::npos : XML_NFe.find("</NFe>", ini);
    // A text with no such element is an alert and false: answering true with nothing written would
    // report a failure as success, and the caller would keep an empty text as the note's final XML.
    if (ini == std::string::npos || fim == std::string::npos) {
      g.wAlerta("XR02", "NFe", "Documento NF-e", ERR_MSG_INVALIDO);
      return false;
    }
    // The old output is cleared only here, so a call that fails earlier leaves the previous text
    // in place; callers must go by the return value.
    g.ArquivoFormatoXML.clear();
    g.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    g.wGrupo("nfeProc versao=\"" + EscapeXml(Versao) + "\" xmlns=\"" + NAME_SPACE_NFE + "\"", "", true);
    // The 6 is the length of </NFe>: with ini 10 and fim 100, 96 characters are taken, through the
    // closing bracket. The element is cut out whole and not rebuilt, because its signature covers
    // the content as written.
    g.wTexto(XML_NFe.substr(ini, fim + 6 - ini));
    g.wTexto(XML_prot);
    g.wGrupo("/nfeProc", "", true);
  }
  return g.ListaDeAlertas.empty();
}

bool TConsReciDFe::GerarXML() {
  TGerador& g = gerador_;
  g.ListaDeAlertas.clear();
  g.ArquivoFormatoXML.clear();
  // TagGrupo completes the root name, so NFe gives consReciNFe, and the closing tag must use the
  // same suffix. Unlike nfeProc, this text is written even when a field raises an alert, for
  // example an nRec that is not 15 characters long.
  g.wGrupo("consReci" + TagGrupo + " " + AtributoNS + " versao=\"" + Versao + "\"");
  g.wCampo(tcStr, "BP03", "tpAmb", 1, 1, 1, TpAmbToStr(tpAmb), "Identificação do Ambiente");
  g.wCampo(tcStrOrig, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  g.wGrupo("/consReci" + TagGrupo);
  return g.ListaDeAlertas.empty();
}

}  // namespace kv::fiscal
