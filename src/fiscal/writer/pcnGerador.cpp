/*
 * Builds fiscal XML as a growing string and, when a layout is loaded, a pipe-delimited text file
 * alongside it. The caller opens a group with wGrupo, writes its fields with wCampo and the CNPJ
 * and CPF variants, and closes it with a "/" name. The groups maintain the alert path, the
 * indentation and IDNivel, which tells the text side which records the next fields fill. Once
 * everything is written, gtAjustarRegistros finishes the text form and SalvarArquivo writes one of
 * the two to disk. Bad values become alerts, while a file that cannot be written raises.
 */
#include "fiscal/writer/pcnGerador.h"

#include <cmath>
#include <fstream>

#include "fiscal/model/KrvValidador.h"

namespace kv::fiscal {

bool ValidarNumeros(const std::string& s) { return StrIsNumber(s); }

bool pcnValidarCNPJ(const std::string& cnpj) {
  TKrvValidador v;
  v.TipoDocto = TKrvValTipoDocto::docCNPJ;
  v.Documento = cnpj;
  return v.Validar();
}

bool pcnValidarCPF(const std::string& cpf) {
  TKrvValidador v;
  v.TipoDocto = TKrvValTipoDocto::docCPF;
  v.Documento = cpf;
  return v.Validar();
}

std::string FiltrarTextoXML(bool RetirarEspacos, std::string aTexto, bool RetirarAcentos, bool SubstituirQuebrasLinha,
                            const std::string& QuebraDeLinha) {
  // Without the accent remover the C0 controls are still dropped: one of them left in a field made
  // the written document malformed XML.
  aTexto = RetirarAcentos ? TiraAcentos(aTexto) : RemoverControlesC0(aTexto);
  // Escaping comes before the space and line-break step, so whatever that step inserts for a line
  // break is not escaped and must be valid in XML as given.
  return AjustarEspacosEQuebras(EscapeXml(aTexto), RetirarEspacos, SubstituirQuebrasLinha, QuebraDeLinha);
}

namespace {

// The list holds names behind bars, as in "|det|ide|"; text before the first bar is ignored. The
// match is by prefix, so "det" also covers a tag with attributes such as det nItem="2", and
// equally any longer name that begins with it.
bool ComecaComNomeDaLista(const std::string& tag, const std::string& lista) {
  if (lista.empty()) return false;
  size_t ini = 0;
  while (ini < lista.size()) {
    size_t bar = lista.find('|', ini);
    if (bar == std::string::npos) break;
    size_t prox = lista.find('|', bar + 1);
    std::string nome = lista.substr(bar + 1, prox == std::string::npos ? std::string::npos : prox - bar - 1);
    if (!nome.empty() && tag.compare(0, nome.size(), nome) == 0) return true;
    if (prox == std::string::npos) break;
    // The bar that ends one name also opens the next, so the search resumes on it and not after
    // it.
    ini = prox;
  }
  return false;
}

}  // namespace

void TGerador::EscreverLinha(const std::string& s) {
  if (Opcoes.IdentarXML) {
    // A size of 2 at level 3 gives 6 spaces. The level can drop below zero, which must not reach
    // the unsigned string length.
    ArquivoFormatoXML += std::string(static_cast<size_t>(std::max(0, Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao)), ' ');
    ArquivoFormatoXML += s + "\r\n";
  } else {
    ArquivoFormatoXML += s;
  }
}

// Under SomenteValidar group tags and wTexto's text are still written: the option holds back only the checked fields.
void TGerador::wGrupo(const std::string& TAGin, const std::string& ID, bool Identar) {
  // The prefix goes after the slash: with "a:", "/ide" becomes "/a:ide". The name without the
  // slash then serves both opening and closing tags in the path and list tests.
  const bool fechamento = !TAGin.empty() && TAGin[0] == '/';
  const std::string TAG = fechamento ? "/" + Prefixo + TAGin.substr(1) : Prefixo + TAGin;
  const std::string nome = fechamento ? TAG.substr(1) : TAG;

  // Has to run before the attribute below is passed on, because it starts the text record that
  // gtCampo fills.
  gtNivel(ID);
  // An attribute inside the tag is also a field of the text form: det nItem="2" fills nItem with
  // 2. Only the first attribute is taken.
  if (size_t eq = TAG.find("=\""); eq != std::string::npos || TAG.find("= \"") != std::string::npos) {
    size_t blank = TAG.find(' ');
    size_t igual = TAG.find('=');
    size_t q1 = TAG.find('"');
    size_t q2 = q1 == std::string::npos ? std::string::npos : TAG.find('"', q1 + 1);
    if (blank != std::string::npos && igual != std::string::npos && igual > blank && q2 != std::string::npos)
      gtCampo(TAG.substr(blank + 1, igual - blank - 1), TAG.substr(q1 + 1, q2 - q1 - 1));
    (void)eq;
  }

  if (!ComecaComNomeDaLista(nome, TagsIgnorarNivel)) {
    if (!fechamento) {
      tagNivel_ += "<" + TAG + ">";
    } else if (nome.compare(0, 3, "det") == 0) {
      // The group is opened with an attribute but closed by its bare name, so an exact search
      // would miss it; the path is cut from "<det" onwards, along with anything still open inside.
      size_t p = tagNivel_.find("<det");
      if (p != std::string::npos) tagNivel_ = tagNivel_.substr(0, p);
    } else {
      size_t p = tagNivel_.find("<" + nome + ">");
      // The two extra characters are the angle brackets: for "ide" the five characters of "<ide>"
      // go.
      if (p != std::string::npos) tagNivel_.erase(p, nome.size() + 2);
    }
  }

  // A closing tag steps back before it is written and an opening tag steps in after, which puts
  // both at the same column.
  if (Identar && fechamento) --Opcoes.NivelIdentacao;
  if (ComecaComNomeDaLista(nome, TagsReduzirIdentacao)) --Opcoes.NivelIdentacao;
  EscreverLinha("<" + TAG + ">");
  if (Identar && !fechamento) ++Opcoes.NivelIdentacao;
}

// Converts the value to text, checks it, passes it to the text form and then appends the element.
// A negative occurrence skips all of this, 0 drops an empty field, and 1 writes it as an empty
// element.
void TGerador::wCampo(TKrvTipoCampo Tipo, const std::string& IDin, const std::string& TAGin, int min, int max,
                      int ocorrencias, const TValorCampo& valor, const std::string& Descricao, bool ParseTextoXML,
                      const std::string& AtributoIn) {
  if (ocorrencias < 0) return;
  const std::string ID = Trim(IDin);
  std::string Atributo = Trim(AtributoIn);
  const std::string TAG = Prefixo + Trim(TAGin);
  int tamMax = max, tamMin = min;
  bool vazio = false;
  std::string texto;
  bool semTexto = false;

  switch (Tipo) {
    case tcStr:
      texto = Trim(valor.Texto());
      vazio = texto.empty();
      break;
    case tcStrOrig:
      texto = valor.Texto();
      vazio = texto.empty();
      break;
    case tcNumStr:
      texto = Trim(valor.Texto());
      vazio = texto.empty();
      // An empty value is not padded, since a row of zeros would hide from the check below that
      // nothing was given.
      if (!vazio && static_cast<int>(texto.size()) < min) texto = PadLeft(texto, static_cast<size_t>(min), '0');
      break;
    case tcInt:
    case tcInt64: {
      int64_t v = 0;
      if (!valor.ComoInteiro(v)) v = 0;
      // A 32-bit field takes a value beyond its range as one that does not convert.
      if (Tipo == tcInt && (v < INT32_MIN || v > INT32_MAX)) v = 0;
      texto = std::to_string(v);
      if (static_cast<int>(texto.size()) < min) texto = PadLeft(texto, static_cast<size_t>(min), '0');
      // A required zero is a real value and is written, padded to "000" when min is 3.
      vazio = v == 0 && ocorrencias == 0;
      break;
    }
    case tcEsp:
      texto = Trim(valor.Texto());
      if (!StrIsNumber(texto)) wAlerta(ID, TAG, Descricao, ERR_MSG_INVALIDO);
      vazio = texto.empty();
      break;
    case tcDat:
    case tcDatCFe: {
      double d = 0;
      valor.ComoReal(d);
      texto = FormatDateTime(Tipo == tcDat ? "yyyy-mm-dd" : "yyyymmdd", d);
      // A value with only a time part has day zero and counts as no date.
      vazio = std::floor(d) == 0;
      break;
    }
    case tcDatHor:
    case tcDatHorCFe: {
      double d = 0;
      valor.ComoReal(d);
      texto = FormatDateTime(Tipo == tcDatHor ? "yyyy-mm-ddThh:nn:ss" : "yyyymmddhhnnss", d);
      // Day zero of this date type is 1899-12-30, so 0.5, noon of that day, is empty as well.
      vazio = DecodeDateTime(d).year == 1899 && DecodeDateTime(d).month == 12 && DecodeDateTime(d).day == 30;
      break;
    }
    case tcDatVcto: {
      double d = 0;
      valor.ComoReal(d);
      texto = FormatDateTime("dd/mm/yyyy", d);
      vazio = std::floor(d) == 0;
      break;
    }
    case tcHor:
    case tcHorCFe: {
      double d = 0;
      valor.ComoReal(d);
      texto = FormatDateTime(Tipo == tcHor ? "hh:nn:ss" : "hhnnss", d);
      auto p = DecodeDateTime(d);
      // Only the time of day counts: midnight is empty whatever the date part says.
      vazio = p.hour == 0 && p.min == 0 && p.sec == 0;
      break;
    }
    case tcDe1: case tcDe2: case tcDe3: case tcDe4: case tcDe5: case tcDe6: case tcDe8: case tcDe10: {
      const int casas = CasasDecimais(Tipo);
      double v = 0;
      const bool convertido = valor.ComoReal(v);
      if (!convertido) {
        texto = "0.00";
      } else if (Opcoes.SuprimirDecimais && std::trunc(v) == v) {
        texto = FloatToString(v, Opcoes.DecimalChar, 0);
      } else {
        texto = FloatToString(v, Opcoes.DecimalChar, casas);
      }
      // The limits leave out the separator, which the length does count: "1.50" has 4 characters
      // and fits a maximum of 3.
      if (!Opcoes.SuprimirDecimais) {
        ++tamMax;
        ++tamMin;
      }
      if (static_cast<int>(texto.size()) < tamMin) texto = PadLeft(texto, static_cast<size_t>(tamMin), '0');
      vazio = v == 0 && ocorrencias == 0;
      break;
    }
    case tcBoolStr: {
      texto = valor.AsBoolean() ? "true" : "false";
      vazio = false;
      break;
    }
    default:
      // tcDe7, tcBool, tcDatUSA, tcDatBol: no text form in this generator.
      semTexto = true;
      // Treated as empty, such a field is written as an empty element when required and left out
      // otherwise.
      vazio = true;
      break;
  }

  // Size and presence checks.
  std::string alerta;
  const int tam = static_cast<int>(Utf8Decode(texto).size());
  if (vazio && ocorrencias == 1 && tamMin > 0)
    alerta = ERR_MSG_VAZIO;
  else if (!vazio && tam < tamMin)
    alerta = ERR_MSG_MENOR;
  // Tested last, so too long replaces either of the messages above.
  if (tam > tamMax) alerta = ERR_MSG_MAIOR;
  if (!alerta.empty() && alerta != ERR_MSG_VAZIO && !vazio) alerta += " [" + valor.Texto() + "]";
  // Called even without a problem, because wAlerta ignores a blank message.
  wAlerta(ID, TAG, Descricao, alerta);
  (void)semTexto;

  // The checks have run; from here on the field would change both outputs.
  if (Opcoes.SomenteValidar) return;
  // The text form gets the value without XML escaping. An empty value is passed too: it clears the
  // placeholder, which a later record with the same ID would otherwise fill.
  gtCampo(TAG, vazio ? std::string() : texto);
  if (!Atributo.empty()) Atributo = " " + Atributo;
  if (vazio && ocorrencias == 1) {
    if (Opcoes.IdentarXML)
      EscreverLinha(Opcoes.TagVaziaNoFormatoResumido ? "<" + TAG + "/>" : "<" + TAG + "></" + TAG + ">");
    else if (Opcoes.TagVaziaNoFormatoResumido)
      EscreverLinha("<" + TAG + Atributo + "/>");
    else
      EscreverLinha("<" + TAG + Atributo + "></" + TAG + ">");
  } else if (ocorrencias == 1 || !vazio) {
    // With ParseTextoXML off nothing is escaped, so the caller has to pass text that is already
    // valid XML content.
    std::string conteudo = ParseTextoXML
                               ? FiltrarTextoXML(Opcoes.RetirarEspacos, texto, Opcoes.RetirarAcentos, true,
                                                 Opcoes.QuebraLinha)
                               : RemoverControlesC0(texto);  // a C0 control made the document malformed
    EscreverLinha("<" + TAG + Atributo + ">" + conteudo + "</" + TAG + ">");
  }
}

// Keeps digits only. One to eleven digits are taken as a CPF; more, or none at all, as a CNPJ.
// With PreencheZeros, "123456789" is written as the CPF "00123456789".
void TGerador::wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
  std::string doc = OnlyNumber(Trim(CNPJCPF));
  size_t n = doc.size();
  const int ocorr = obrigatorio ? 1 : 0;
  if (n > 11 || n == 0) {
    // An empty required number goes as 14 zeros, which the check below reports as invalid.
    if (PreencheZeros && (obrigatorio || n > 0) && n != 14) {
      doc = PadLeft(doc, 14, '0');
      n = 14;
    }
    // A minimum of 0 leaves emptiness and short numbers to the checks that follow.
    wCampo(tcStr, ID1, "CNPJ", 0, 14, ocorr, doc, "", true);
    if (n > 0 && !pcnValidarCNPJ(doc)) wAlerta(ID1, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  } else {
    if (PreencheZeros && n != 11) {
      doc = PadLeft(doc, 11, '0');
      n = 11;
    }
    wCampo(tcStr, ID2, "CPF", 0, 11, ocorr, doc, "", true);
    if (!pcnValidarCPF(doc)) wAlerta(ID2, "CPF", "CPF", ERR_MSG_INVALIDO);
  }
  // Reached with another length only when PreencheZeros is off, since padding leaves n at 0, 11 or
  // 14.
  if (n != 0 && n != 11 && n != 14) wAlerta(ID1 + "-" + ID2, "CNPJ-CPF", "CNPJ/CPF", ERR_MSG_INVALIDO);
}

void TGerador::wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio) {
  if (cPais == 1058) {
    std::string doc = OnlyNumber(Trim(CNPJ));
    // The tcEsp type adds an alert for text that is not a number, besides the fixed length of 14.
    wCampo(tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, doc, "CNPJ(MF)");
    if (!pcnValidarCNPJ(doc)) wAlerta(ID, "CNPJ", "CNPJ", ERR_MSG_INVALIDO);
  } else {
    // For other country codes an empty CNPJ element is written without an alert: the occurrence of
    // 1 demands the element, and the minimum of 0 accepts it empty.
    wCampo(tcStr, ID, "CNPJ", 0, 0, 1, "");
  }
}

// Follows wCampoCNPJ, with a fixed length of 11: the number is checked for country code 1058, and
// for others an empty element is written.
void TGerador::wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio) {
  if (cPais == 1058) {
    std::string doc = OnlyNumber(Trim(CPF));
    wCampo(tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, doc, "CPF");
    if (!pcnValidarCPF(doc)) wAlerta(ID, "CPF", "CPF", ERR_MSG_INVALIDO);
  } else {
    wCampo(tcStr, ID, "CPF", 0, 0, 1, "");
  }
}

// Appended as it stands, with no indentation, escaping or control-character removal, and with no
// effect on the text form; the caller answers for its being well formed.
void TGerador::wTexto(const std::string& Texto) { ArquivoFormatoXML += Texto; }

// The path is the one wGrupo holds at this moment, so an alert names the right group only if it is
// raised between that group's opening and closing.
void TGerador::wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                       const std::string& Alerta) {
  if (Trim(Alerta).empty()) return;
  std::string s = Opcoes.FormatoAlerta;
  s = ReplaceAll(s, "%TAGNIVEL%", tagNivel_);
  s = ReplaceAll(s, "%TAG%", TAG);
  s = ReplaceAll(s, "%ID%", ID);
  s = ReplaceAll(s, "%MSG%", Alerta);
  s = ReplaceAll(s, "%DESCRICAO%", Trim(Descricao));
  ListaDeAlertas.push_back(s);
}

// ------------------------------------------------------------------------------------ text layout

void TGerador::gtNivel(const std::string& ID) {
  // Set even when no record is copied, so fields of a group without an ID do not land in the
  // records of the group before it.
  IDNivel = UpperCase(ID);
  if (LayoutArquivoTXT.empty() || ID.empty()) return;
  // Each call copies the layout lines of this ID again, which is how a repeated group gets a
  // record of its own. Records are separated by a lone carriage return until gtAjustarRegistros
  // runs.
  for (const auto& linha : LayoutArquivoTXT)
    if (UpperCase(linha).find("<" + IDNivel + ">") != std::string::npos) ArquivoFormatoTXT += linha + "\r";
}

void TGerador::gtCampo(const std::string& Tag, const std::string& ConteudoProcessado) {
  if (LayoutArquivoTXT.empty() || ArquivoFormatoTXT.empty()) return;
  // A placeholder is a bar, the field name and a diaeresis: "|CNPJ¨" filled with 123 becomes
  // "|123". Once filled it no longer matches, so a later record of the same ID leaves it alone.
  const std::string marca = "|" + UpperCase(Trim(Tag)) + "¨";
  std::string out;
  size_t ini = 0;
  while (ini < ArquivoFormatoTXT.size()) {
    size_t fim = ArquivoFormatoTXT.find('\r', ini);
    std::string linha = ArquivoFormatoTXT.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
    if (linha.find("<" + IDNivel + ">") != std::string::npos) {
      std::string up = UpperCase(linha);
      size_t p = up.find(marca);
      // The position comes from the upper-case copy and is used on the original line, which relies
      // on UpperCase keeping the byte length.
      if (p != std::string::npos) linha.replace(p, marca.size(), "|" + ConteudoProcessado);
    }
    out += linha;
    if (fim == std::string::npos) break;
    out += '\r';
    ini = fim + 1;
  }
  ArquivoFormatoTXT = out;
}

// Meant to run once, after the last field: it removes the "<ID>" marks by which gtCampo finds its
// records and changes the separator to CR LF.
void TGerador::gtAjustarRegistros(const std::string& ID) {
  if (LayoutArquivoTXT.empty()) return;
  std::vector<std::string> linhas;
  size_t ini = 0;
  while (ini < ArquivoFormatoTXT.size()) {
    size_t fim = ArquivoFormatoTXT.find('\r', ini);
    linhas.push_back(ArquivoFormatoTXT.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini));
    if (fim == std::string::npos) break;
    ini = fim + 1;
  }
  std::vector<std::string> placeholders;
  // A placeholder is the "|" nearest before its "¨": a field without one ("|^ID^") is not part of the next.
  const std::string trema = "¨";
  for (const auto& l : LayoutArquivoTXT) {
    size_t f = 0, fimAnterior = 0;
    while ((f = l.find(trema, fimAnterior)) != std::string::npos) {
      const size_t p = l.rfind('|', f);
      // In "|A|B¨" the nearest bar gives "|B¨" and leaves "|A" alone. A bar before fimAnterior
      // belongs to the placeholder already taken.
      if (p != std::string::npos && p >= fimAnterior) placeholders.push_back(l.substr(p, f + trema.size() - p));
      fimAnterior = f + trema.size();
    }
  }
  std::string resultado;
  for (auto linha : linhas) {
    // A record still equal to its layout line received no field and is dropped; one that has no
    // placeholder at all is kept. The comparison must come before the ID and placeholders are
    // replaced, or nothing would match.
    bool intacta = false;
    for (const auto& l : LayoutArquivoTXT)
      if (linha == l && l.find("¨") != std::string::npos) intacta = true;
    if (intacta) continue;
    size_t pid = linha.find("^ID^");
    if (pid != std::string::npos && pid > 0) linha.replace(pid, 4, ID);
    // Every leftover placeholder goes: one per copy in the layout left the unfilled field of a repeated record in the file.
    for (const auto& ph : placeholders) linha = ReplaceAll(linha, ph, "|");
    if (size_t gt = linha.find('>'); gt != std::string::npos) {
      // The part up to the first '>' served only to find the record and is not written.
      linha = Trim(linha.substr(gt + 1));
      std::string registro = linha.substr(0, linha.find('|'));
      // A record name of three or more characters that does not end in a digit gets its last
      // character in lower case: "C02A" becomes "C02a", while "C02" and "NOTA FISCAL" stay as they
      // are.
      if (registro.size() > 2 && registro != "NOTA FISCAL" && !(registro.back() >= '0' && registro.back() <= '9')) {
        std::string novo = registro;
        novo.back() = static_cast<char>(std::tolower(static_cast<unsigned char>(novo.back())));
        linha.replace(0, registro.size(), novo);
      }
    }
    resultado += linha + "\r\n";
  }
  ArquivoFormatoTXT = resultado;
}

bool TGerador::SalvarArquivo(const std::string& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao) {
  // Binary mode keeps the line ends exactly as built on every platform; an existing file is
  // replaced.
  std::ofstream out(CaminhoArquivo, std::ios::binary | std::ios::trunc);
  // A file that cannot be opened or written raises: answering true then reported a document that
  // never reached the disk as saved.
  if (!out) throw EKrvException("Não foi possível gravar o arquivo " + CaminhoArquivo);
  out << (FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT) << "\r\n";
  // Forces buffered data out first, so that a full disk shows up in the test below and not after
  // the function has answered true.
  out.flush();
  if (!out) throw EKrvException("Não foi possível gravar o arquivo " + CaminhoArquivo);
  return true;
}

}  // namespace kv::fiscal
