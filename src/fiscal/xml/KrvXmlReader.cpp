/*
 * Turns the text of DOM nodes and attributes into typed values, fills a signature record, cleans
 * text for storage and loads raw text into Arquivo. LerConteudoNo is the centre: it trims the
 * node's content, picks a conversion by field type and hands decimals to LerDecimal. It takes a
 * null node as empty text, so the result of a child lookup can be passed to it untested. The
 * reader's own CNPJ/CPF lookup goes through the virtual ObterConteudo, while the free functions
 * call LerConteudoNo directly. Loading just sets Arquivo; a concrete LerXml must still parse it
 * into Document.
 */
#include "fiscal/xml/KrvXmlReader.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace kv::fiscal {

namespace {

// Positions are 1-based. A field starting past the end of the text raises here, before substr
// could throw its own out_of_range; a field cut short by the end is converted from the characters
// that are left.
int NumeroFixo(const std::string& s, size_t pos1, size_t len) {
  if (pos1 < 1 || pos1 - 1 >= s.size()) throw EConvertError("'' não é um valor inteiro válido");
  return StrToIntStrict(s.substr(pos1 - 1, len));
}

}  // namespace

double LerDecimal(const std::string& texto, int casas, bool floatIsIntString) {
  if (floatIsIntString) {
    // Padding guarantees at least casas characters, so the size subtractions below cannot wrap
    // around. With two places, 12345 becomes 123.45, and 5 is first padded to 05 and becomes .05.
    std::string t = PadLeft(texto, std::max(texto.size(), static_cast<size_t>(casas)), '0');
    std::string num = t.substr(0, t.size() - casas) + "." + t.substr(t.size() - casas);
    double v = 0;
    // An empty text is all padding: zero.
    if ((!texto.empty() && !StrIsNumber(texto)) || !TryStringToFloat(num, v))
      throw EConvertError("'" + texto + "' não é um valor numérico válido");
    return v;
  }
  double v = 0;
  // Without implied decimals an unreadable text gives zero instead of raising, unlike the branch
  // above.
  return TryStringToFloat(texto, v) ? v : 0.0;
}

TKrvVariant LerConteudoNo(const TKrvXmlNode& node, TKrvTipoCampo tipo) {
  const std::string texto = node ? Trim(node.Content()) : std::string();
  const bool floatIsInt = node ? node.FloatIsIntString() : false;
  switch (tipo) {
    case tcStr:
    case tcEsp:
    case tcStrOrig:
    case tcNumStr:
      return texto;
    case tcInt:
    case tcInt64: {
      const int64_t v = InteiroDosDigitos(texto, tipo == tcInt);
      return tipo == tcInt ? TKrvVariant(static_cast<int>(v)) : TKrvVariant(v);
    }
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatHorCFe:
      return texto.empty() ? 0.0 : StringToDateTime(texto, "YYYY/MM/DD");
    case tcDatVcto:
      return texto.empty() ? 0.0 : StringToDateTime(texto, "DD/MM/YYYY");
    case tcDatUSA:
      return texto.empty() ? 0.0 : StringToDateTime(texto, "MM/DD/YYYY");
    case tcDatBol:
      if (texto.empty()) return 0.0;
      // Day, month and year stand together without separators: 25122024 gives year 2024 from
      // position 5, month 12 from position 3 and day 25 from position 1.
      return EncodeDate(NumeroFixo(texto, 5, 4), NumeroFixo(texto, 3, 2), NumeroFixo(texto, 1, 2));
    case tcHor: {
      if (texto.empty()) return 0.0;
      int h = NumeroFixo(texto, 1, 2), m = NumeroFixo(texto, 4, 2);
      // Seconds are optional: 14:30 has fewer than 8 characters and gets 0, while 14:30:05 takes
      // them from offset 6. Hours and minutes are required once the text is not empty.
      int s = texto.size() >= 8 ? StrToIntDef(texto.substr(6, 2), 0) : 0;
      return EncodeTime(h, m, s);
    }
    case tcHorCFe: {
      if (texto.empty()) return 0.0;
      int h = NumeroFixo(texto, 1, 2), m = NumeroFixo(texto, 3, 2);
      // The same rule without separators: 1430 gets 0 seconds and 143005 reads 05 from offset 4.
      int s = texto.size() >= 6 ? StrToIntDef(texto.substr(4, 2), 0) : 0;
      return EncodeTime(h, m, s);
    }
    case tcDe1: case tcDe2: case tcDe3: case tcDe4: case tcDe5: case tcDe6: case tcDe7: case tcDe8: case tcDe10:
      return LerDecimal(texto, CasasDecimais(tipo), floatIsInt);
    case tcBool:
    case tcBoolStr:
      return !texto.empty() && SameText(texto, "true");
    default:
      // An unlisted field type raises even when the node is null or empty, because the type is
      // examined before any emptiness test.
      throw EKrvException("Node <" + (node ? node.Name() : std::string()) + "> com conteúdo inválido. " + texto);
  }
}

std::string LerConteudoAtributo(const TKrvXmlAttribute& attr) { return attr ? Trim(attr.Content()) : ""; }

std::string LerCNPJCPFDoNo(const TKrvXmlNode& node) {
  if (!node) return "";
  std::string r = LerConteudoNo(node.Childrens().Find("CNPJ"), tcStr).AsString();
  if (Trim(r).empty()) r = LerConteudoNo(node.Childrens().Find("CPF"), tcStr).AsString();
  return r;
}

// Same choice as LerCNPJCPFDoNo, CPF being read when CNPJ is absent or blank, but each value
// passes through ObterConteudo so that a derived reader's override applies.
std::string TKrvXmlReader::ObterCNPJCPF(const TKrvXmlNode& node) const {
  if (!node) return "";
  std::string r = ObterConteudo(node.Childrens().Find("CNPJ"), tcStr).AsString();
  if (Trim(r).empty()) r = ObterConteudo(node.Childrens().Find("CPF"), tcStr).AsString();
  return r;
}

// Lookups ignore prefixes, so a prefixed signature is read like an unprefixed one. A null
// signature node leaves sig untouched, and a missing Reference or X509Data leaves its fields as
// they were, whereas SignatureValue is always assigned and becomes empty when absent.
void LerAssinaturaDoNo(const TKrvXmlNode& sigNode, TSignature& sig) {
  if (!sigNode) return;
  TKrvXmlNode signedInfo = sigNode.Childrens().FindAnyNs("SignedInfo");
  TKrvXmlNode reference = signedInfo ? signedInfo.Childrens().FindAnyNs("Reference") : TKrvXmlNode();
  TKrvXmlNode keyInfo = sigNode.Childrens().FindAnyNs("KeyInfo");
  TKrvXmlNode x509 = keyInfo ? keyInfo.Childrens().FindAnyNs("X509Data") : TKrvXmlNode();
  if (reference) {
    sig.URI = LerConteudoAtributo(reference.Attributes().GetItem("URI"));
    sig.DigestValue = LerConteudoNo(reference.Childrens().FindAnyNs("DigestValue"), tcStr).AsString();
  }
  sig.SignatureValue = LerConteudoNo(sigNode.Childrens().FindAnyNs("SignatureValue"), tcStr).AsString();
  if (x509) sig.X509Certificate = LerConteudoNo(x509.Childrens().FindAnyNs("X509Certificate"), tcStr).AsString();
}

std::string TratarTextoXml(bool removerEspacosDuplos, const std::string& texto, bool removerAcentos,
                           bool substituirQuebrasLinha, const std::string& quebraDeLinha) {
  // Printable ASCII has no accents, controls or line breaks: only blanks can change.
  bool simples = true;
  for (unsigned char c : texto) simples = simples && c >= 0x20 && c < 0x7F;
  // Shortcut for plain text: with nothing to collapse, trimming is the whole job. Any byte from
  // 0x7F up, hence any accented UTF-8 letter, takes the long way below.
  if (simples && (!removerEspacosDuplos || texto.find("  ") == std::string::npos)) return Trim(texto);
  // Without the accent remover the C0 controls are still dropped: one of them left in a text field
  // made the written note malformed XML.
  return AjustarEspacosEQuebras(removerAcentos ? TiraAcentos(texto) : RemoverControlesC0(texto), removerEspacosDuplos,
                                substituirQuebrasLinha, quebraDeLinha);
}

namespace {
std::string NormalizarLinhas(const std::string& bruto) {
  std::string t = bruto;
  if (t.size() >= 3 && static_cast<unsigned char>(t[0]) == 0xEF && static_cast<unsigned char>(t[1]) == 0xBB &&
      static_cast<unsigned char>(t[2]) == 0xBF)
    t = t.substr(3);
  std::string out;
  std::string linha;
  bool algum = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break; without this skip the LF would add a blank line after each such
      // line.
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      out += linha + "\r\n";
      linha.clear();
      algum = true;
    } else {
      linha += c;
    }
  }
  // A last line without a break is ended too, so a, LF, b becomes a, CR LF, b, CR LF. Text already
  // ending in a break gains nothing, and empty text stays empty.
  if (!linha.empty() || !algum) {
    if (!linha.empty()) out += linha + "\r\n";
  }
  return out;
}
}  // namespace

bool TKrvXmlReader::CarregarArquivo(const std::string& caminhoArquivo) {
  std::ifstream in(caminhoArquivo, std::ios::binary);
  if (!in) throw EKrvException("Não foi possível abrir o arquivo " + caminhoArquivo);
  std::string bruto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Arquivo = NormalizarLinhas(bruto);
  return true;
}

bool TKrvXmlReader::CarregarArquivo(std::istream& stream) {
  // Takes the stream's bytes as they are: unlike the file overload, a byte-order mark and the
  // original line breaks are kept.
  Arquivo.assign((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace kv::fiscal
