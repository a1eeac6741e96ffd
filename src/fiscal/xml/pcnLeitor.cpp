/*
 * Reads XML by searching text, without building a tree. A load fills Arquivo; rExtrai then cuts
 * one element out of the level above, stores it in niveis_ and makes it the current Grupo. rCampo
 * and rAtributo search that Grupo, so their answers depend on the last extraction or restore.
 * GroupStore and GroupRestore let a caller step into another group and come back. Positions from
 * PosAPartirDe are 1-based with 0 for not found, while those from std::string::find are 0-based
 * with npos; the two must not be mixed.
 */
#include "fiscal/xml/pcnLeitor.h"

#include <fstream>
#include <iterator>

#include "fiscal/model/KrvObjectList.h"
#include "fiscal/xml/KrvXmlReader.h"

namespace kv::fiscal {

namespace {

// 1-based substring; empty outside the text.
std::string Copy(const std::string& s, size_t pos1, size_t len) {
  if (pos1 < 1 || pos1 > s.size()) return "";
  return s.substr(pos1 - 1, len);
}

// A field outside the text reaches StrToIntStrict as an empty string, and one cut short by the end
// as the characters that are left.
int Num(const std::string& s, size_t pos1, size_t len) {
  std::string t = Copy(s, pos1, len);
  return StrToIntStrict(t);
}

}  // namespace

// Eleven slots: slot 0 holds the whole text and slots 1 to 10 the group extracted at each level.
TLeitor::TLeitor() : niveis_(11) {}

bool TLeitor::CarregarArquivo(const std::string& caminhoArquivo) {
  // Binary mode keeps the platform from translating line breaks, so the loop below sees each CR
  // and LF as stored.
  std::ifstream in(caminhoArquivo, std::ios::binary);
  if (!in) throw EKrvException("Não foi possível abrir o arquivo " + caminhoArquivo);
  std::string bruto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bruto.size() >= 3 && bruto.compare(0, 3, "\xEF\xBB\xBF") == 0) bruto = bruto.substr(3);
  std::string out, linha;
  for (size_t i = 0; i < bruto.size(); ++i) {
    char c = bruto[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bruto.size() && bruto[i + 1] == '\n') ++i;
      out += linha + "\r\n";
      linha.clear();
    } else {
      linha += c;
    }
  }
  if (!linha.empty()) out += linha + "\r\n";
  Arquivo = out;
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& Stream) {
  Arquivo.assign(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
  return true;
}

// Extracts the item-th element at a level from the text stored one level above, so level 2 must
// follow a successful level 1 call. The result includes its own tags. Not finding it empties Grupo
// and returns an empty string; an item of 1 or less means the first.
std::string TLeitor::rExtrai(int nivel, const std::string& TagInicioIn, const std::string& TagFimIn, int item) {
  if (nivel < 1 || nivel > 10)
    throw EArgumentOutOfRange("Índice de lista fora dos limites (" + std::to_string(nivel) + ")");
  // Refreshed on each call, so level 1 follows whatever Arquivo holds now.
  niveis_[0] = Arquivo;
  std::string TagFim = Trim(TagFimIn);
  const std::string TagInicio = Trim(TagInicioIn);
  if (TagFim.empty()) TagFim = TagInicio;
  std::string texto = niveis_[nivel - 1];
  Grupo.clear();
  const std::string fecha = "</" + TagFim + ">";
  // Skips the earlier items by cutting after their end tags: item 3 drops the text through the
  // second one. When there are too few, the emptied text makes the search below fail.
  for (int i = 1; i < item; ++i) {
    size_t p = texto.find(fecha);
    if (p == std::string::npos) {
      texto.clear();
      break;
    }
    texto = texto.substr(p + fecha.size());
  }
  auto acharFim = [&](const std::string& t) {
    size_t p = t.find(fecha);
    if (p == std::string::npos) p = t.find("</" + TagFim + ":");
    return p;
  };
  size_t pf = acharFim(texto);
  if (pf == std::string::npos) return "";
  // The 3 counts the characters around the name in an end tag, so det takes 6. Cutting here first
  // means a start tag lying after the first end tag is not matched.
  texto = texto.substr(0, pf + TagFim.size() + 3);
  size_t pi = texto.find("<" + TagInicio + ">");
  // The character after the name is part of the search, so looking for det does not stop at
  // detPag.
  if (pi == std::string::npos) pi = texto.find("<" + TagInicio + " ");
  if (pi == std::string::npos) pi = texto.find("<" + TagInicio + ":");
  if (pi == std::string::npos) return "";
  texto = texto.substr(pi);
  // Dropping the text before the start tag shifted the positions, so the end has to be found
  // again.
  pf = acharFim(texto);
  if (pf == std::string::npos) return "";
  std::string r = TrimRight(texto.substr(0, pf + TagFim.size() + 3));
  niveis_[nivel] = r;
  Grupo = r;
  return r;
}

TKrvVariant TLeitor::rCampo(TKrvTipoCampo Tipo, const std::string& TAGin, const std::string& TAGparada) {
  const std::string TAG = UpperCase(Trim(TAGin));
  // The search runs on upper-case copies, making tag names case-insensitive, but the content is
  // cut from Grupo with the positions found here. That holds as long as UpperCase keeps the byte
  // length.
  const std::string grupoUp = UpperCase(Grupo);
  const std::string abre = "<" + TAG + ">";
  const std::string fecha = "</" + TAG + ">";
  size_t ini = PosAPartirDe(abre, grupoUp);
  size_t fim;
  if (!Trim(TAGparada).empty()) {
    fim = PosAPartirDe("<" + UpperCase(Trim(TAGparada)) + ">", grupoUp);
    // An absent stop tag must not hide the field, so the limit falls back to the field's own start
    // and the test below passes.
    if (fim == 0) fim = ini;
  } else {
    fim = PosAPartirDe(fecha, grupoUp);
  }
  std::string conteudo;
  // A start tag lying after the stop tag fails this test and reads as empty, which keeps a
  // like-named field of a later group from being taken. Without a stop tag, a start tag with no
  // end tag gives fim 0 and also reads as empty.
  if (fim >= ini) {
    size_t inicioConteudo = 0;  // 1-based
    if (ini > 0) {
      inicioConteudo = ini + abre.size();
    } else if (fim > 1) {
      // A tag with attributes: the content starts after the last ">" before fim (the end tag, or
      // the stop tag when one is given).
      size_t gt = grupoUp.rfind('>', fim - 2);
      // The 2 turns the 0-based index into the 1-based position after it. With a 9-character start
      // tag and one character of content, the end tag is at 11, the bracket at index 8 and the
      // content at 10, length 1.
      if (gt != std::string::npos) inicioConteudo = gt + 2;
    }
    size_t f = PosAPartirDe(fecha, grupoUp);
    if (inicioConteudo > 0 && f >= inicioConteudo) conteudo = Trim(Copy(Grupo, inicioConteudo, f - inicioConteudo));
  }
  switch (Tipo) {
    case tcStr:
      return DecodificarReferencias(conteudo);
    case tcEsp:
      return conteudo;
    case tcInt:
    case tcInt64: {
      // Digits with their sign: dropping the minus would turn -15 into 15, a plainly wrong number.
      const int64_t v = InteiroDosDigitos(conteudo, Tipo == tcInt);
      return Tipo == tcInt ? TKrvVariant(static_cast<int>(v)) : TKrvVariant(v);
    }
    case tcDat:
      if (conteudo.empty()) return 0.0;
      return EncodeDate(Num(conteudo, 1, 4), Num(conteudo, 6, 2), Num(conteudo, 9, 2));
    case tcDatHor: {
      if (conteudo.empty()) return 0.0;
      int y, mo, d, h, mi, s;
      // A slash selects the day-first layout; otherwise the year comes first, as in
      // 2024-05-10T14:30:05. There the seconds may be missing, and anything after them, such as a
      // zone offset, is not read.
      if (conteudo.find('/') == std::string::npos) {
        y = Num(conteudo, 1, 4), mo = Num(conteudo, 6, 2), d = Num(conteudo, 9, 2);
        h = Num(conteudo, 12, 2), mi = Num(conteudo, 15, 2);
        s = StrToIntDef(Copy(conteudo, 18, 2), 0);
      } else {
        d = Num(conteudo, 1, 2), mo = Num(conteudo, 4, 2), y = Num(conteudo, 7, 4);
        // Position 11 tells whether a separator follows the date: 10/05/2024 14:30:05 has its hour
        // at 12, while 10/05/202414:30:05 has it at 11.
        char c11 = conteudo.size() >= 11 ? conteudo[10] : ' ';
        if (c11 == 'T' || c11 == ' ') {
          h = Num(conteudo, 12, 2), mi = Num(conteudo, 15, 2), s = Num(conteudo, 18, 2);
        } else {
          h = Num(conteudo, 11, 2), mi = Num(conteudo, 14, 2), s = Num(conteudo, 17, 2);
        }
      }
      return EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
    }
    case tcDatCFe:
      if (conteudo.empty()) return 0.0;
      return EncodeDate(Num(conteudo, 1, 4), Num(conteudo, 5, 2), Num(conteudo, 7, 2));
    case tcDatVcto:
      if (conteudo.empty()) return 0.0;
      return EncodeDate(Num(conteudo, 7, 4), Num(conteudo, 4, 2), Num(conteudo, 1, 2));
    case tcDatHorCFe:
      if (conteudo.empty()) return 0.0;
      // Fourteen digits in a row: 20240510143005 is 10 May 2024, with hour 14 at position 9,
      // minute 30 at 11 and second 05 at 13.
      return EncodeDate(Num(conteudo, 1, 4), Num(conteudo, 5, 2), Num(conteudo, 7, 2)) +
             EncodeTime(Num(conteudo, 9, 2), Num(conteudo, 11, 2), Num(conteudo, 13, 2));
    case tcDatBol:
      if (conteudo.empty()) return 0.0;
      return EncodeDate(Num(conteudo, 5, 4), Num(conteudo, 3, 2), Num(conteudo, 1, 2));
    case tcHor:
      if (conteudo.empty()) return 0.0;
      return EncodeTime(Num(conteudo, 1, 2), Num(conteudo, 4, 2), Num(conteudo, 7, 2));
    case tcHorCFe:
      if (conteudo.empty()) return 0.0;
      return EncodeTime(Num(conteudo, 1, 2), Num(conteudo, 3, 2), Num(conteudo, 5, 2));
    case tcDe1: case tcDe2: case tcDe3: case tcDe4: case tcDe5: case tcDe6: case tcDe7: case tcDe8: case tcDe10:
      return LerDecimal(conteudo, CasasDecimais(Tipo), FloatIsIntString);
    default:
      throw EKrvException("Tag <" + TAG + "> com conteúdo inválido. " + conteudo);
  }
}

std::string TLeitor::rCampoCNPJCPF(const std::string& TAGparada) {
  std::string r = rCampo(tcStr, "CNPJ", TAGparada).AsString();
  if (Trim(r).empty()) r = rCampo(tcStr, "CPF", TAGparada).AsString();
  return r;
}

std::string TLeitor::rAtributo(const std::string& AtributoIn, const std::string& TagIn) {
  const std::string Atributo = Trim(AtributoIn);
  if (Atributo.empty()) return "";
  const std::string nome1 = Atributo.back() == '=' ? Atributo : Atributo + "=";
  const std::string nome2 = Atributo.back() == '=' ? Atributo : Atributo + " ";
  const std::string& texto = Grupo;
  size_t p = texto.find(nome1);
  std::string usado = nome1;
  if (p == std::string::npos) {
    p = texto.find(nome2);
    usado = nome2;
  }
  if (p == std::string::npos) return "";
  const std::string Tag = Trim(TagIn);
  if (!Tag.empty()) {
    size_t pt = texto.find(Tag);
    // The first match lies before the tag, so it belongs to something earlier and the search
    // restarts from the tag. A tag that is not in the group is ignored, and the first match
    // stands.
    if (pt != std::string::npos && pt > p) {
      size_t q = texto.find(nome1, pt);
      usado = nome1;
      if (q == std::string::npos) {
        q = texto.find(nome2, pt);
        usado = nome2;
      }
      if (q == std::string::npos) return "";
      p = q;
    }
  }
  std::string resto = Trim(texto.substr(p + usado.size()));
  size_t q1 = resto.find('"'), q2 = resto.find('\'');
  // npos is the largest size_t, so the minimum picks whichever quote comes first, and is npos when
  // there is neither. The value then ends at the same kind of quote, so the other kind may appear
  // inside it.
  size_t q = std::min(q1, q2);
  if (q == std::string::npos) return "";
  char aspas = resto[q];
  std::string depois = TrimLeft(resto.substr(q + 1));
  size_t f = depois.find(aspas);
  std::string valor = f == std::string::npos ? depois : depois.substr(0, f);
  if (valor.empty()) return "";
  return ParseText(valor);
}

// Gives the 1-based position of the last occurrence, or 0. Advancing by one character lets
// overlapping matches count: aa in aaa gives 2.
size_t TLeitor::PosLast(const std::string& SubStr, const std::string& S) {
  size_t ultimo = 0, p = 0;
  while ((p = PosAPartirDe(SubStr, S, p + 1)) > 0) ultimo = p;
  return ultimo;
}

// Saves a copy of Grupo alone; niveis_ is not part of it, so a restore does not change where
// rExtrai searches.
void TLeitor::GroupStore() { pilha_.push_back(Grupo); }

// With ARemoveLast false the saved group stays on the stack and can be restored again. An empty
// stack makes the whole text current instead of failing.
void TLeitor::GroupRestore(bool ARemoveLast) {
  if (pilha_.empty()) {
    Grupo = Arquivo;
    return;
  }
  Grupo = pilha_.back();
  if (ARemoveLast) pilha_.pop_back();
}

}  // namespace kv::fiscal
