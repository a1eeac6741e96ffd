/*
 * Turns typed model values into elements of an in-memory XML document. AdicionarCampo is the core:
 * it converts a value to text, measures the text, records alerts in ListaDeAlertas and returns a
 * node that the caller still has to attach. The CNPJ and CPF writers normalise the number, hand it
 * to AdicionarCampo and then add their own validity alerts. TagNivel is read at the moment an
 * alert is recorded, so the caller must have it set before the field is written.
 * GerarElementoSignature stands apart and lays out a signature block from values already computed.
 */
#include "fiscal/writer/KrvXmlWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fiscal/model/KrvDFeUtil.h"
#include "fiscal/model/KrvUtil.h"
#include "fiscal/writer/pcnGerador.h"
#include "fiscal/xml/KrvXmlReader.h"

namespace kv::fiscal {

namespace {

// Characters, not bytes; plain ASCII (nearly every field) needs no decoding.
size_t Caracteres(const std::string& s) {
  // One byte from 0x80 up sends the whole string to the decoder: "São" is 4 bytes in UTF-8 but
  // counts as 3.
  for (unsigned char c : s)
    if (c >= 0x80) return Utf8Decode(s).size();
  return s.size();
}

// Looks at the whole-day part alone, so 0.75, a time with no date, counts as no date.
bool DataZero(double d) { return std::floor(d) == 0; }

}  // namespace

TKrvXmlWriter::TKrvXmlWriter()
    : FDocument(std::make_unique<TKrvXmlDocument>()), FOpcoes(std::make_unique<TKrvXmlWriterOptions>()) {
  FDocument->SaveOptions = XML_SAVE_NO_DECL_ | XML_SAVE_NO_EMPTY_;
}

TKrvXmlNode TKrvXmlWriter::CriarElemento(const std::string& nome, const std::string& ns, const std::string& prefixo) {
  // The default prefix becomes part of the name itself: "a" and "CNPJ" give "a:CNPJ". The ns and
  // prefixo arguments pass through independently of it.
  return FDocument->CreateElement(PrefixoPadrao.empty() ? nome : PrefixoPadrao + ":" + nome, ns, prefixo);
}

// The occurrence decides what an empty value yields: below 0 nothing is done, 0 leaves the element
// out, and 1 writes it empty. The order is convert, check, then build, so an alert is recorded
// whether or not a node comes back.
TKrvXmlNode TKrvXmlWriter::AdicionarCampo(TKrvTipoCampo Tipo, std::string_view IDIn, std::string_view TAGIn, int min,
                                          int max, int ocorrencia, const TKrvVariant& valor, std::string_view Descricao,
                                          bool ParseTextoXML, std::string_view AtributoIn) {
  if (ocorrencia < 0) return {};
  const std::string ID = Trim(IDIn), TAG = Trim(TAGIn), Atributo = Trim(AtributoIn);
  std::string texto, alerta;
  bool vazio = false;
  // Working copies of the limits, since decimals widen them; the emptiness alert and the zero
  // padding of integers keep using the original min.
  int nMin = min, nMax = max;
  const int casas = CasasDecimais(Tipo);

  switch (Tipo) {
    case tcStr: texto = Trim(valor.Texto()); vazio = texto.empty(); break;
    case tcStrOrig: texto = valor.Texto(); vazio = texto.empty(); break;
    case tcNumStr:
      texto = Trim(valor.Texto());
      vazio = texto.empty();
      // Only a value that exists is padded: "123" with min 5 becomes "00123", while an empty one
      // stays empty for the presence rule below.
      if (!vazio && static_cast<int>(texto.size()) < min) texto = PadLeft(texto, min, '0');
      break;
    case tcInt:
    case tcInt64: {
      int64_t n = 0;
      if (!valor.ComoInteiro(n)) n = 0;
      // A value beyond the 32-bit range was cut to its low bits and written as another number: it
      // does not convert, like any other unreadable value.
      if (Tipo == tcInt && (n < INT32_MIN || n > INT32_MAX)) n = 0;
      texto = std::to_string(n);
      // Zero counts as empty only in an optional field; a required one is written. This has to be
      // decided before the padding, because with min 3 the text becomes "000" and would no longer
      // equal "0".
      vazio = texto == "0" && ocorrencia == 0;
      if (static_cast<int>(texto.size()) < min) texto = PadLeft(texto, min, '0');
      break;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto:
    case tcDatUSA:
    case tcDatBol: {
      const double d = valor.AsFloat();
      // The text is formatted even for day zero; this flag is what keeps it out of the element.
      vazio = DataZero(d);
      const char* fmt = Tipo == tcDat ? "yyyy-mm-dd" : Tipo == tcDatCFe ? "yyyymmdd"
                      : Tipo == tcDatUSA ? "mm/dd/yyyy" : "dd/mm/yyyy";
      texto = FormatDateTime(fmt, d);
      break;
    }
    case tcDatHor:
    case tcDatHorCFe: {
      const double d = valor.AsFloat();
      vazio = DataZero(d);
      texto = FormatDateTime(Tipo == tcDatHor ? "yyyy-mm-ddThh:nn:ss" : "yyyymmddhhnnss", d);
      break;
    }
    case tcHor:
    case tcHorCFe: {
      const double d = valor.AsFloat();
      texto = FormatDateTime(Tipo == tcHor ? "hh:nn:ss" : "hhnnss", d);
      // Midnight is taken as no time at all, in either format.
      vazio = texto == "00:00:00" || texto == "000000";
      break;
    }
    case tcEsp:
      texto = Trim(valor.Texto());
      vazio = texto.empty();
      // Recorded at once, so that the size rules that follow neither replace it nor add to it.
      if (!StrIsNumber(texto)) RegistrarAlerta(ID, TAG, std::string(Descricao), ERR_MSG_INVALIDO);
      break;
    case tcBool:
    case tcBoolStr:
      // The empty flag stays false here, so an optional false is still written.
      texto = valor.AsBoolean() ? "true" : "false";
      break;
    default: {  // decimals
      // The limits count digits, but the text also holds a separator: a field of 1 to 15 is
      // measured as 2 to 16.
      if (!FOpcoes->SuprimirDecimais) {
        ++nMin;
        ++nMax;
      }
      double v = 0;
      const bool lido = valor.ComoReal(v);
      if (!lido) v = 0;
      // An unreadable value becomes a fixed "0.00", whatever the field's decimals or separator;
      // being zero, it drops out of an optional field.
      texto = lido ? FloatToString(v, FOpcoes->DecimalChar, casas) : "0.00";
      vazio = v == 0 && ocorrencia == 0;
      // With decimals suppressed, 5.0 is written "5" while 5.25 keeps its decimals.
      if (FOpcoes->SuprimirDecimais && lido && v == std::round(v)) texto = std::to_string(std::llround(v));
      if (static_cast<int>(texto.size()) < nMin) texto = PadLeft(texto, nMin, '0');
      break;
    }
  }

  const int tam = static_cast<int>(Caracteres(texto));
  if (vazio && ocorrencia == 1 && min > 0) alerta = ERR_MSG_VAZIO;
  if (alerta.empty() && tam < nMin && tam > 1) alerta = ERR_MSG_MENOR;
  // Tested last and without looking at the earlier result, so too long replaces any other message.
  if (tam > nMax) alerta = ERR_MSG_MAIOR;
  // The value as given is quoted for size problems, which helps find it in the model; an empty one
  // has nothing to quote.
  if (!alerta.empty() && alerta.find(ERR_MSG_VAZIO) == std::string::npos && !vazio)
    alerta += " [" + valor.Texto() + "]";
  // The description only matters to an alert; it is not copied otherwise.
  if (!alerta.empty()) RegistrarAlerta(ID, TAG, std::string(Descricao), alerta);

  // All checks are done by now. The empty node returned here is skipped by Anexar, so group
  // writers need no special case for validation.
  if (FOpcoes->SomenteValidar) return {};
  TKrvXmlNode no;
  if (!vazio) {
    no = CriarElemento(TAG);
    std::string conteudo = texto;
    if (ParseTextoXML)
      conteudo = TratarTextoXml(FOpcoes->RetirarEspacos, conteudo, FOpcoes->RetirarAcentos, true, FOpcoes->QuebraLinha);
    // Cleaning may leave nothing of the text; the element then stays, without content.
    if (!conteudo.empty()) no.SetContent(conteudo);
  } else if (ocorrencia == 1) {
    no = CriarElemento(TAG);
  }
  if (no && !Atributo.empty()) {
    // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c". Text without '=' is
    // ignored. Quotes are not removed, so the value has to come without them.
    const auto p = Atributo.find('=');
    if (p != std::string::npos) no.SetAttribute(Trim(Atributo.substr(0, p)), Trim(Atributo.substr(p + 1)));
  }
  return no;
}

void TKrvXmlWriter::RegistrarAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                                    const std::string& Alerta) {
  // Blank messages are ignored, so a caller may pass the outcome of a check without testing it.
  if (Trim(Alerta).empty()) return;
  std::string s = FOpcoes->FormatoAlerta;
  // Left as written, "%TAGNIVEL%" reached the operator as a raw marker and the NFC-e correction
  // screen could not find the item a field alert is about: the element path goes in its place.
  s = ReplaceAll(s, "%TAGNIVEL%", TagNivel);
  s = ReplaceAll(s, "%TAG%", TAG);
  s = ReplaceAll(s, "%ID%", ID);
  s = ReplaceAll(s, "%MSG%", Alerta);
  s = ReplaceAll(s, "%DESCRICAO%", Trim(Descricao));
  ListaDeAlertas.push_back(s);
}

// The length picks the element: 1 to 11 characters make a CPF, anything else, including empty, a
// CNPJ. With PreencheZeros, "123" becomes the CPF "00000000123" and 12 characters are padded to a
// 14-character CNPJ.
TKrvXmlNode TKrvXmlWriter::AdicionarCNPJCPF(const std::string& IDCNPJ, const std::string& IDCPF,
                                            const std::string& valor, bool Obrigatorio, bool PreencheZeros) {
  std::string doc = OnlyAlphaNum(Trim(valor));
  size_t L = doc.size();
  const int oc = Obrigatorio ? 1 : 0;
  TKrvXmlNode no;
  if (L >= 1 && L <= 11) {
    if (PreencheZeros && L != 11) {
      doc = PadLeft(doc, 11, '0');
      L = 11;
    }
    // The minimum of 0 turns off the empty and too-short alerts; the validity check that follows
    // judges the number instead.
    no = AdicionarCampo(tcStr, IDCPF, "CPF", 0, 11, oc, doc, "");
    if (!ValidarCPF(doc)) RegistrarAlerta(IDCPF, "CPF", "CPF", ERR_MSG_INVALIDO);
  } else {
    // A required empty number is written as 14 zeros, which the check below reports as invalid.
    if (PreencheZeros && (Obrigatorio || L > 0) && L != 14) {
      doc = PadLeft(doc, 14, '0');
      L = 14;
    }
    no = AdicionarCampo(tcStr, IDCNPJ, "CNPJ", 0, 14, oc, doc, "");
    if (L > 0 && !ValidarCNPJ(doc)) RegistrarAlerta(IDCNPJ, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  }
  // Zero padding leaves L at 0, 11 or 14, so this fires only without it, for a length such as 9 or
  // 12, and names both identifiers because the kind of number is unclear.
  if (L != 0 && L != 11 && L != 14) RegistrarAlerta(IDCNPJ + "-" + IDCPF, "CNPJ-CPF", "CNPJ/CPF", ERR_MSG_INVALIDO);
  return no;
}

TKrvXmlNode TKrvXmlWriter::AdicionarCNPJ(const std::string& ID, const std::string& valor, int cPais,
                                         bool Obrigatorio) {
  // Any other country code gets an empty CNPJ element and no alert: occurrence 1 forces the
  // element, and the limits of 0 accept the empty text.
  if (cPais != 1058) return AdicionarCampo(tcStr, ID, "CNPJ", 0, 0, 1, std::string(), "");
  const std::string doc = UpperCase(OnlyAlphaNum(Trim(valor)));
  TKrvXmlNode no = AdicionarCampo(tcStr, ID, "CNPJ", 14, 14, Obrigatorio ? 1 : 0, doc, "CNPJ(MF)");
  if (!ValidarCNPJ(doc)) RegistrarAlerta(ID, "CNPJ", "CNPJ(MF)", ERR_MSG_INVALIDO);
  return no;
}

// Nothing is digested or signed here; the values come ready in sig. Elements are created directly
// on the document, so PrefixoPadrao does not reach them. The order of the children is the one XML
// Signature prescribes and must be kept.
TKrvXmlNode TKrvXmlWriter::GerarElementoSignature(const TSignature& sig) {
  static const char* DSIG = "http://www.w3.org/2000/09/xmldsig#";
  static const char* C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  TKrvXmlDocument& d = *FDocument;
  TKrvXmlNode s = d.CreateElement("Signature", DSIG);
  TKrvXmlNode si = d.CreateElement("SignedInfo");
  TKrvXmlNode cm = d.CreateElement("CanonicalizationMethod");
  cm.SetAttribute("Algorithm", C14N);
  si.AppendChild(cm);
  TKrvXmlNode sm = d.CreateElement("SignatureMethod");
  sm.SetAttribute("Algorithm", "http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  si.AppendChild(sm);
  TKrvXmlNode ref = d.CreateElement("Reference");
  ref.SetAttribute("URI", sig.URI);
  TKrvXmlNode trs = d.CreateElement("Transforms");
  TKrvXmlNode t1 = d.CreateElement("Transform");
  // This transform takes the Signature element out of the digested content, so it comes before
  // canonicalization turns that content into bytes.
  t1.SetAttribute("Algorithm", "http://www.w3.org/2000/09/xmldsig#enveloped-signature");
  trs.AppendChild(t1);
  TKrvXmlNode t2 = d.CreateElement("Transform");
  t2.SetAttribute("Algorithm", C14N);
  trs.AppendChild(t2);
  ref.AppendChild(trs);
  TKrvXmlNode dm = d.CreateElement("DigestMethod");
  dm.SetAttribute("Algorithm", "http://www.w3.org/2000/09/xmldsig#sha1");
  ref.AppendChild(dm);
  TKrvXmlNode dv = d.CreateElement("DigestValue");
  // Missing values leave their elements in place but empty, here and for the two below, so the
  // structure is the same before and after signing.
  if (!sig.DigestValue.empty()) dv.SetContent(sig.DigestValue);
  ref.AppendChild(dv);
  si.AppendChild(ref);
  s.AppendChild(si);
  TKrvXmlNode sv = d.CreateElement("SignatureValue");
  if (!sig.SignatureValue.empty()) sv.SetContent(sig.SignatureValue);
  s.AppendChild(sv);
  TKrvXmlNode ki = d.CreateElement("KeyInfo");
  TKrvXmlNode xd = d.CreateElement("X509Data");
  TKrvXmlNode xc = d.CreateElement("X509Certificate");
  if (!sig.X509Certificate.empty()) xc.SetContent(sig.X509Certificate);
  xd.AppendChild(xc);
  ki.AppendChild(xd);
  s.AppendChild(ki);
  return s;
}

}  // namespace kv::fiscal
