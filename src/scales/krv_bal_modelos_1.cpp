// Model protocols, values 1 to 17.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "scales/krv_bal.h"
#include "scales/krv_bal_modelos.h"

namespace kv::scales {

namespace {

// Up to 10 characters: standard conversion; longer: the first 6 characters as a number / 1000.
double CampoCurtoOuLongo(const std::string& campo, double outro) {
  // The cut serves fields that carry more than the weight: "001235001235" has 12 characters, is
  // read as "001235" and gives 1.235.
  if (campo.size() <= 10) return ConversaoPadrao(campo, 1000, outro);
  return ConversaoPadrao(campo.substr(0, 6), 1000, outro);
}

// The lines of a text split at CR, LF or CR LF.
std::vector<std::string> Linhas(const std::string& s) {
  std::vector<std::string> r;
  std::string atual;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == CR || c == LF) {
      // An empty line is kept as an entry, so the index of a line stays its place in the answer:
      // "A", CR LF, CR LF, "B" gives three entries, the middle one empty.
      r.push_back(atual);
      atual.clear();
      if (c == CR && i + 1 < s.size() && s[i + 1] == LF) ++i;
    } else {
      atual.push_back(c);
    }
  }
  if (!atual.empty()) r.push_back(atual);
  return r;
}

}  // namespace

// ---- Filizola (1)

TKrvBALFilizola::TKrvBALFilizola(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Filizola"; }

// Takes the text after the first STX, or from the start when there is none, up to the first of
// these that is found: ETX, CR, the end of the answer. STX "01235" ETX gives positions 2 to 6 and
// so 1.235. An empty field is 0 here, where the generic parser returns -9.
double TKrvBALFilizola::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return 0;
  const int stx = Pos(std::string(1, STX), r);
  const int ini = stx + 1;
  int fim = Pos(std::string(1, ETX), r, ini);
  if (fim == 0) fim = Pos(std::string(1, CR), r, ini);
  if (fim == 0) fim = static_cast<int>(r.size()) + 1;
  const std::string campo = Trim(Copy(r, ini, fim - ini));
  if (campo.empty()) return 0;
  return CampoCurtoOuLongo(campo, 0);
}

// ---- Self-checkout (Toledo, Ramuza)

std::string TKrvBALSelfCheckout::NormalizarResposta(const std::string& s) {
  std::string t = Trim(s);
  if (t.empty()) return t;
  t = TrocarTodos(t, "+III,III", "IIIII");
  t = TrocarTodos(t, "-III,III", "NNNNN");
  t = TrocarTodos(t, "+SSS,SSS", "SSSSS");
  // A minus anywhere in the text counts, not just a leading one. "-0,500" becomes "NNNNN" and
  // later -2, while "-0,000" goes on as "0,000".
  if (t.find('-') != std::string::npos) {
    std::string semSinal = TrocarTodos(TrocarTodos(t, "-", ""), "+", "");
    double v = 0;
    // A signed reading: negative unless it reads as zero. Fault mended (plainly wrong weight): with its sign
    // removed, a platter reading minus 0,500 would sell 0,5 kg.
    if (!LerDecimal(NormalizarSeparadores(semSinal), v) || v != 0) return "NNNNN";
    return semSinal;
  }
  return TrocarTodos(t, "+", "");
}

// Sends one byte and waits for no answer. The two tare methods send the same 'T' and the two
// display methods the same 'L'; only the logged label tells them apart, and no on/off state is
// kept here.
void TKrvBALSelfCheckout::Comando(char c, const std::string& rotulo) {
  fpDevice->EnviaString(std::string(1, c));
  GravaLog(" - " + Hora() + rotulo);
}

void TKrvBALSelfCheckout::AtivarTara() { Comando('T', " Ativar Tara"); }
void TKrvBALSelfCheckout::DesativarTara() { Comando('T', " Desativar Tara"); }
void TKrvBALSelfCheckout::ZerarDispositivo() { Comando('Z', " Zerar Dispositivo"); }
void TKrvBALSelfCheckout::LigarDisplay() { Comando('L', " LigarDisplay"); }
void TKrvBALSelfCheckout::DesligarDisplay() { Comando('L', " DesligarDisplay"); }

bool TKrvBALSelfCheckout::EnviarPrecoSelfCheckout(double valor, int ms) {
  // Rounding matters: 0.29 * 100 is slightly under 29 in binary and would be cut to 28 cents. A
  // price of 12.90 goes out as "001290", and a negative one as "000000".
  const long long centavos = std::llround(valor * 100);
  std::string digitos = std::to_string(centavos < 0 ? 0 : centavos);
  if (digitos.size() < 6) digitos.insert(0, 6 - digitos.size(), '0');
  digitos = digitos.substr(0, 6);
  const std::string msg = std::string(1, STX) + digitos + std::string(1, ETX);
  LogTx(msg);
  fpDevice->Limpar();
  fpDevice->EnviaString(msg);
  Pausa(kPausaPedidoMs);
  // Only the read is guarded: a missing answer is false, but a failed send above still raises. The
  // answer is compared whole, so ACK followed by another byte is also false.
  try {
    return fpDevice->LeString(ms) == std::string(1, ACK);
  } catch (...) {
    return false;
  }
}

// ---- Toledo (2)

TKrvBALToledo::TKrvBALToledo(TKrvBAL* o) : TKrvBALSelfCheckout(o) { fpModeloStr = "Toledo"; }

void TKrvBALToledo::LogLeitura() { LogFinal(" - Protocolo: " + fpProtocolo); }

// Works out which frame layout arrived, cuts the weight field from it and converts that once at
// the end. Positions count from the last STX, `a`; without an STX `a` is 0 and they count from the
// start of the answer. `fpProtocolo` keeps the recognised layout for the log line that
// `LogLeitura` writes after the parse.
double TKrvBALToledo::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return 0;
  const int a = PosUltimo(STX, r);
  const int n = static_cast<int>(r.size());
  // Gives a null character outside the answer, so the probes at `a + 21` and `a + 60` need no
  // length check of their own.
  const auto em = [&](int p) { return p >= 1 && p <= n ? r[static_cast<size_t>(p - 1)] : '\0'; };
  std::string campo;
  const int primeiroStx = Pos(std::string(1, STX), r);
  int crAposPrimeiro = primeiroStx ? Pos(std::string(1, CR), r, primeiroStx + 1) : 0;
  // Without a CR the frame is taken to end after the last byte, so a 16-byte frame whose CR did
  // not come still passes the length test of the P03 branch.
  if (primeiroStx && crAposPrimeiro == 0) crAposPrimeiro = n + 1;
  // Has to come before the plain ETX test further down, which this frame would pass too; the text
  // from STX to ETX would then be taken as the weight.
  if (Copy(r, a + 1, 2) == "02" && em(a + 60) == ETX) {
    const int etx = Pos(std::string(1, ETX), r, a + 1);
    if (etx) fpProtocolo = "Protocolo Eth";
    fpUltimaResposta = Copy(r, a, etx ? etx - a : n);
    campo = Trim(Copy(r, a + 6, 6));
  } else if (em(a + 21) == CR) {
    fpProtocolo = "Protocolo A";
    // When this bit is set the field counts hundredths, so "000123" is 1.23 instead of 0.123.
    if (n >= 9 && (static_cast<unsigned char>(r[8]) & 0x08)) fpDecimais = 100;
    campo = Trim(Copy(r, a + 2, 6));
  } else if (Pos(std::string(1, ETX), r, a + 1) > 0) {
    const int etx = Pos(std::string(1, ETX), r, a + 1);
    campo = Trim(Copy(r, a + 1, etx - a - 1));
    fpProtocolo = "Protocolo B";
  } else if ((n >= 17 && r[0] == STX && r[16] == CR) || (primeiroStx && crAposPrimeiro - primeiroStx == 16)) {
    fpProtocolo = "Protocolo P03";
    const std::string frame = Copy(r, primeiroStx, crAposPrimeiro - primeiroStx + 1);
    if (frame.size() >= 2 && (static_cast<unsigned char>(frame[1]) & 0x08)) fpDecimais = 100;
    campo = Copy(frame, 5, 6);
  } else {
    // The remaining case has no ETX: the text runs up to CR, or to the end without one, and
    // "1,235kg" is left as "1,235".
    const int cr = Pos(std::string(1, CR), r, a + 1);
    campo = Copy(r, a + 1, cr ? cr - a - 1 : n);
    campo = Trim(TrocarTodos(campo, "kg", ""));
    if (cr) fpProtocolo = "Protocolo C";
  }
  campo = NormalizarResposta(campo);
  if (campo.empty()) return 0;
  double v = 0;
  if (LerPesoInteiroOuDecimal(campo, fpDecimais, v)) return v;
  // Reached only when the field is no number. 'C' and 'E' are handled here because `CodigoLetra`
  // does not know them and would return 0.
  switch (campo[0]) {
    case 'C': return -11;
    case 'E': return -12;
    default: return CodigoLetra(campo, 0);
  }
}

// ---- Toledo 2090 (3)

TKrvBALToledo2090::TKrvBALToledo2090(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Toledo 2090"; }

void TKrvBALToledo2090::SolicitarPeso() {
  LogTx(std::string(1, ENQ));
  // Unlike the generic request this one does not clear the input first, so bytes already received
  // stay in front of the answer.
  fpDevice->EnviaString(std::string(1, ENQ));
}

double TKrvBALToledo2090::InterpretarRepostaPeso(const std::string& r) {
  const auto linhas = Linhas(r);
  // Only the second line is parsed, since the first may be the tail of a line already under way.
  // An answer with fewer lines is a read error.
  if (linhas.size() < 2) return -9;
  const std::string& l = linhas[1];
  // This check also keeps the fixed indexes below inside the line.
  if (!(l.size() == 16 || l.size() == 17)) return -9;
  if (!(l[0] == STX || l[1] == STX)) return -9;
  const std::string campo = Trim(Copy(l, 5, 7));
  if (campo.empty()) return -9;
  double v = 0;
  // The line length picks the divisor: the field "0001235" is 1.235 in a 16-character line and
  // 12.35 in one of 17.
  if (!LerPesoInteiroOuDecimal(campo, l.size() == 17 ? 100 : 1000, v)) return -9;
  const char st = static_cast<char>(std::tolower(static_cast<unsigned char>(l[2])));
  // A negative reading is the negative-weight code, not the weight negated: the counter tells codes by their
  // whole part, so -1,234 would read as "unstable" and -0,5 as a time-out (a plainly wrong message).
  if (st == 'r') return v == 0 ? 0 : -2;
  if (st == 's') return -10;
  return v;
}

// ---- Repeated reads (Toledo 2180, LucasTec, Toledo Ti420)

void TKrvBALLeiturasRepetidas::LeSerial(int ms) {
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  std::vector<double> v;
  try {
    for (int i = 0; i < leituras_; ++i) {
      const std::string r = fpDevice->LeString(ms, 0, CR);
      fpUltimaResposta = r;
      LogRx(r);
      v.push_back(InterpretarRepostaPeso(r));
    }
    bool iguais = true;
    // With 5 reads and 3 compared, v[3] and v[4] are checked against v[2]. Codes are compared like
    // weights: three times -2 gives -2, and any difference gives -1.
    for (int i = leituras_ - comparadas_ + 1; i < leituras_; ++i) iguais = iguais && v[i] == v[leituras_ - comparadas_];
    fpUltimoPesoLido = iguais ? v.back() : -1;
  } catch (const std::exception& e) {
    // One failed read discards the earlier ones. With `mensagemNaFalha_` set, the error text takes
    // the place of the answer and so appears in the log.
    fpUltimoPesoLido = -9;
    if (mensagemNaFalha_) fpUltimaResposta = e.what();
  }
  LogFinal();
}

// ---- Toledo 2180 (4)

TKrvBALToledo2180::TKrvBALToledo2180(TKrvBAL* o) : TKrvBALLeiturasRepetidas(o, 5, 3, false) {
  fpModeloStr = "Toledo 2180";
}

double TKrvBALToledo2180::InterpretarRepostaPeso(const std::string& r) {
  const int p = Pos("`", r);
  if (!p) return 0;
  double v = 0;
  // The number is taken as written, without a divisor: "01,235" after the mark gives 1.235.
  return LerPesoDecimal(Copy(r, p + 1, 6), v) ? v : 0;
}

// ---- Urano (5)

TKrvBALUrano::TKrvBALUrano(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Urano"; }

// Finds the weight between a marker after "PESO" and the next "g". In "PESO: 1,235kg" the colon is
// at 5 and the g at 13, so five characters from 7 are taken: "1,235". The character right after
// the marker and the "k" are left out.
double TKrvBALUrano::InterpretarRepostaPeso(const std::string& r) {
  const int peso = Pos("PESO", r);
  if (!peso) return 0;
  int p = Pos(":", r, peso);
  if (!p) {
    p = Pos("N0", r, peso);
    // Moves to the "0" of "N0", so the offsets below work the same as with a colon.
    if (p) ++p;
  }
  if (!p) return 0;
  // A blank two characters before "PESO" marks an unstable weight. It is tested before the number
  // is cut out, so an unstable answer cannot return a weight.
  if (peso > 2 && r[static_cast<size_t>(peso - 3)] == ' ') return -1;
  if (p < static_cast<int>(r.size()) && r[static_cast<size_t>(p)] == '-') return -2;
  const int g = Pos("g", r, p + 1);
  if (!g) return 0;
  const std::string campo = Trim(Copy(r, p + 2, g - 2 - (p + 2) + 1));
  return ConversaoPadrao(campo, 1000, 0);
}

// ---- LucasTec (6)

TKrvBALLucasTec::TKrvBALLucasTec(TKrvBAL* o) : TKrvBALLeiturasRepetidas(o, 4, 3, true) { fpModeloStr = "LucasTec"; }

double TKrvBALLucasTec::InterpretarRepostaPeso(const std::string& r) {
  // One answer: after the first STX, up to its CR.
  const size_t stx = r.find(STX);
  // Without an STX the whole answer is searched; without a CR the search runs to its end.
  const size_t ini = stx == std::string::npos ? 0 : stx + 1;
  const size_t fim = std::min(r.find(CR, ini), r.size());
  // The first "kg L", "kg T" and "kg B" (any case), in one pass; "kg B " must be there.
  size_t pos[3] = {std::string::npos, std::string::npos, std::string::npos};
  bool temB = false;
  const auto baixa = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  for (size_t i = ini; i + 4 <= fim; ++i) {
    if (baixa(r[i]) != 'k' || baixa(r[i + 1]) != 'g' || r[i + 2] != ' ') continue;
    const char l = baixa(r[i + 3]);
    const int k = l == 'l' ? 0 : l == 't' ? 1 : l == 'b' ? 2 : -1;
    if (k >= 0 && pos[k] == std::string::npos) pos[k] = i;
    // The blank after "kg B" has to lie inside the frame as well; an answer cut off before it
    // counts as no weight.
    if (k == 2 && i + 4 < fim && r[i + 4] == ' ') temB = true;
  }
  if (!temB) return 0;
  // The last blank-separated word before a label, 0 when that text has no blank.
  const auto numero = [&](size_t p) {
    if (p == std::string::npos) return 0.0;
    size_t f = p;
    while (f > ini && static_cast<unsigned char>(r[f - 1]) <= ' ') --f;
    size_t b = f;
    while (b > ini && r[b - 1] != ' ') --b;
    // A word that starts right at the beginning of the frame, with no blank before it, is not
    // accepted and gives 0.
    if (b == ini) return 0.0;
    double v = 0;  // no status letters on this model: a word that is no number is 0
    return LerPesoInteiroOuDecimal(r.substr(b, f - b), 1000, v) ? v : 0.0;
  };
  const double l = numero(pos[0]), t = numero(pos[1]), b = numero(pos[2]);
  // With L 1,235, T 0,100 and B 1,335 the result is 1.235; with T 0,500 and B 0,200 it is -2. A
  // negative B already arrives as -2, which a T of zero exceeds. B is the fallback when L is not
  // above zero.
  if (t > b) return -2;
  return l > 0 ? l : b;
}

// ---- Magna (7)

TKrvBALMagna::TKrvBALMagna(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Magna"; }

void TKrvBALMagna::SolicitarPeso() {
  LogTx("P");
  fpDevice->Limpar();
  fpDevice->EnviaString("P");
}

double TKrvBALMagna::InterpretarRepostaPeso(const std::string& r) {
  const int tab = PosUltimo(TAB, r);
  const int cr = PosUltimo(CR, r);
  // Without a CR the length is -1, `Copy` returns nothing and the result is 0. In TAB " 1,235kg"
  // CR the blank is at 2 and the "k" at 8, which leaves "1,235".
  const std::string texto = Copy(r, tab, cr - 1);
  const int branco = Pos(" ", texto);
  if (!branco) return 0;
  int k = Pos("k", texto, branco);
  if (!k) k = static_cast<int>(texto.size());
  const std::string campo = Trim(Copy(texto, branco, k - branco));
  if (campo.empty()) return 0;
  const double v = CampoCurtoOuLongo(campo, 0);
  return v == -1 || v == -10 ? 0 : v;  // this scale's only status letter is "N"
}

// ---- Digitron (8)

TKrvBALDigitron::TKrvBALDigitron(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Digitron"; }

// Looks at the first ten bytes at most, dropping a leading STX and everything from ETX on. Whole
// numbers count hundredths, so "01235" is 12.35, and a field that is neither number nor status
// letter is -9 rather than 0.
double TKrvBALDigitron::InterpretarRepostaPeso(const std::string& r) {
  std::string t = r.substr(0, std::min<size_t>(10, r.size()));
  if (!t.empty() && t[0] == STX) t.erase(0, 1);
  const size_t etx = t.find(ETX);
  if (etx != std::string::npos) t.erase(etx);
  t = Trim(t);
  if (t.empty()) return -9;
  return ConversaoPadrao(t, 100, -9);
}

// ---- Magellan (9)

TKrvBALMagellan::TKrvBALMagellan(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Magellan"; }

void TKrvBALMagellan::SolicitarPeso() {
  LogTx("W");
  fpDevice->Limpar();
  fpDevice->EnviaString("W");
}

double TKrvBALMagellan::InterpretarRepostaPeso(const std::string& r) {
  std::string campo;
  // Short answers are cut by their framing characters, longer ones at fixed places. The length
  // also guarantees that the ninth byte tested below exists.
  if (r.size() < 21) {
    const int stx = Pos(std::string(1, STX), r);
    int fim = Pos(std::string(1, ETX), r, stx + 1);
    if (!fim) fim = Pos(std::string(1, CR), r, stx + 1);
    if (!fim) fim = static_cast<int>(r.size()) + 1;
    campo = Trim(Copy(r, stx + 1, fim - stx - 1));
  } else {
    campo = Copy(r, 3, 6);
    // The bit selects hundredths: "001235" is then 12.35 instead of 1.235.
    if (static_cast<unsigned char>(r[8]) & 0x08) fpDecimais = 100;
  }
  // "." is turned into the decimal comma, so a field written with either mark reads the same.
  std::replace(campo.begin(), campo.end(), ',', '.');
  return ConversaoPadrao(campo, fpDecimais, 0);
}

// ---- Urano POP (10)

TKrvBALUranoPOP::TKrvBALUranoPOP(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Urano"; }

// Waits 600 ms instead of the usual `kPausaPedidoMs` and reads once, so an unstable answer is
// returned as -1 without being asked again.
double TKrvBALUranoPOP::LePeso(int ms) {
  SolicitarPeso();
  Pausa(600);
  LeSerial(ms);
  return fpUltimoPesoLido;
}

double TKrvBALUranoPOP::InterpretarRepostaPeso(const std::string& r) {
  std::string campo;
  if (const int p = Pos("PESO L:", r)) {
    const std::string t = Copy(r, p, 16);
    const int dp = Pos(":", t);
    const int g = Pos("g", t, dp + 1);
    // In "PESO L: 1,235kg" the colon is at 7 and the g at 15, which leaves the five characters
    // from 9: "1,235".
    if (g) campo = Trim(Copy(t, dp + 2, g - 2 - (dp + 2) + 1));
  } else if (Pos("TARA:", r)) {
    campo.clear();
  } else if (const int kg = Pos("kg", r)) {
    // Takes the six characters that end two before "kg": in " 1,235 kg" the label is at 8 and
    // positions 1 to 6 are used. With a label nearer the start, everything before it is taken.
    campo = Trim(Copy(r, kg - 7, kg - 7 < 1 ? kg - 1 : 6));
  }
  if (campo.empty()) return 0;
  const double v = ConversaoPadrao(campo, 1000, 0);
  return v == -10 ? 0 : v;
}

// ---- Lider (11)

TKrvBALLider::TKrvBALLider(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Lider"; }

double TKrvBALLider::LePeso(int ms) {
  // The scale streams: frames older than this weighing are not its weight; one whole frame comes
  // within the pause.
  fpDevice->Limpar();
  Pausa(kPausaPedidoMs);
  // No request is sent. The wait goes on only while unstable frames give -1; input without a
  // complete frame reads as 0 and ends it.
  return AguardarPeso(ms, false);
}

void TKrvBALLider::LogLeitura() {
  if (!ComLog()) return;
  GravaLog("              UltimoPesoLido: " + NumeroLog(fpUltimoPesoLido) + " , Resposta: " + fpUltimaResposta);
}

double TKrvBALLider::InterpretarRepostaPeso(const std::string& r) {
  const std::string m = Maiusculas(r);
  // The last complete frame: SOH, weight, status letter, STX.
  int letra = 0;
  // Searches backwards for an 'E' or 'I' directly followed by STX, so an unfinished frame at the
  // end is passed over. In SOH " 1,235E" STX the letter is at 8 and SOH at 1, giving " 1,235",
  // then "01,235" and 1.235.
  for (int i = static_cast<int>(m.size()); i >= 1; --i) {
    const char c = m[static_cast<size_t>(i - 1)];
    if ((c == 'E' || c == 'I') && i < static_cast<int>(m.size()) && m[static_cast<size_t>(i)] == STX) {
      letra = i;
      break;
    }
  }
  if (!letra) return 0;
  int soh = 0;
  for (int i = letra - 1; i >= 1; --i)
    if (r[static_cast<size_t>(i - 1)] == SOH) {
      soh = i;
      break;
    }
  if (!soh) return 0;  // the tail of a frame: its weight is not all there
  std::string peso = Copy(r, soh + 1, letra - soh - 1);
  for (char& c : peso)
    if (c == ' ') c = '0';
  // The status goes before the number: a frame marked 'I' is -1 whatever weight it carries.
  if (m[static_cast<size_t>(letra - 1)] == 'I') return -1;
  double v = 0;
  return LerPesoDecimal(peso, v) ? v : 0;
}

// ---- Rinnert (12), Muller (13)

TKrvBALRinnert::TKrvBALRinnert(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Rinnert"; }

double TKrvBALRinnert::InterpretarRepostaPeso(const std::string& r) {
  // The plus sign anchors the field, so an answer without one is 0. The seven characters after it
  // may include the closing ETX: "01,235" ETX gives 1.235, with no divisor applied.
  const int p = Pos("+", r);
  if (!p) return 0;
  std::string t = Copy(r, p + 1, 7);
  if (!t.empty() && t.back() == ETX) t.pop_back();
  t = Trim(t);
  if (t.empty()) return 0;
  double v = 0;
  if (LerPesoDecimal(t, v)) return v;
  return CodigoLetra(t, 0);
}

TKrvBALMuller::TKrvBALMuller(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Muller"; }

double TKrvBALMuller::InterpretarRepostaPeso(const std::string& r) {
  const int p = Pos("+", r);
  if (!p) return 0;
  std::string t = Copy(r, p + 1, 7);
  if (!t.empty() && t.back() == ETX) {
    t.pop_back();
  } else {
    // Without ETX in the last place everything but digits is dropped, so a status letter can be
    // recognised only in the branch above.
    std::string d;
    for (char c : t)
      if (c >= '0' && c <= '9') d += c;
    t = d;
  }
  t = Trim(t);
  if (t.empty()) return 0;
  double v = 0;
  if (LerPesoDecimal(t, v)) return v;
  return CodigoLetra(t, 0);
}

// ---- Saturno (14)

TKrvBALSaturno::TKrvBALSaturno(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Saturno"; }

double TKrvBALSaturno::InterpretarRepostaPeso(const std::string& r) {
  std::string t = Trim(r);
  for (char& c : t) {
    const unsigned char u = static_cast<unsigned char>(c);
    // These are the ASCII digits with the top bit set: 0xB5 becomes '5'. Left as they are,
    // `LerDecimal` would refuse them.
    if (u >= 0xB0 && u <= 0xB9) c = static_cast<char>('0' + (u - 0xB0));
  }
  t = TrocarTodos(TrocarTodos(t, std::string(1, CR), ""), std::string(1, LF), "");
  t = TrocarTodos(TrocarTodos(t, "[CR]", ""), "[LF]", "");
  t = Maiusculas(t);
  std::string campo;
  // An 'E' anywhere is preferred to an 'O', even one that comes earlier. "1,235E" leaves "1,235";
  // a text that begins with the letter leaves nothing and gives 0.
  if (const int e = Pos("E", t))
    campo = t.substr(0, static_cast<size_t>(e - 1));
  else if (const int o = Pos("O", t))
    campo = t.substr(0, static_cast<size_t>(o - 1));
  else
    campo = Copy(t, 1, 9);
  campo = Trim(campo);
  if (campo.empty()) return 0;
  // The scale writes the decimal comma; a point is not a number here.
  double v = 0;
  if (campo.find('.') == std::string::npos && LerDecimal(campo, v)) return v < 0 ? -2 : v;
  return CodigoLetra(campo, 0);
}

// ---- AFTS (15)

TKrvBALAFTS::TKrvBALAFTS(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "AFTS"; }

double TKrvBALAFTS::InterpretarRepostaPeso(const std::string& r) {
  const std::string dez = Copy(r, 1, 10);
  std::string t = Trim(Copy(dez, 2, 7));
  // The digits arrive last one first: from "=532,100" the seven characters after the first are
  // "532,100", which reversed read "001,235" and give 1.235.
  std::string inv(t.rbegin(), t.rend());
  if (inv.empty()) return 0;
  double v = 0;
  if (LerPesoDecimal(inv, v)) return v;
  return CodigoLetra(inv, 0);
}

// ---- Libratek (17)

TKrvBALLibratek::TKrvBALLibratek(TKrvBAL* o) : TKrvBALClass(o) {
  fpModeloStr = "Libratek";
  PosIni = 7;
  PosFim = 9;
}

double TKrvBALLibratek::LePeso(int ms) {
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  // The scale streams: frames older than this weighing are not its weight.
  fpDevice->Limpar();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A read cut by the deadline does not hide the status the scale was showing until then.
  double status = -9;
  std::string resposta;
  // Reads at least once, even with no time left, and goes on until a weight above zero arrives or
  // the time is up. A zero or a status code does not end the loop.
  do {
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    LeSerial(static_cast<int>(std::max<long long>(resta, 1)));
    if (fpUltimoPesoLido != -9) {
      status = fpUltimoPesoLido;
      resposta = fpUltimaResposta;
    }
  } while (fpUltimoPesoLido <= 0 && std::chrono::steady_clock::now() < limite);
  // If the scale kept reporting unstable and the last read timed out, the result is -1 with the
  // answer that said so, not -9.
  if (fpUltimoPesoLido == -9 && status != -9) {
    fpUltimoPesoLido = status;
    fpUltimaResposta = resposta;
  }
  return fpUltimoPesoLido;
}

void TKrvBALLibratek::LeSerial(int ms) {
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  std::string campo;
  try {
    const std::string r = fpDevice->LeString(ms, 0, CR);
    fpUltimaResposta = r;
    LogRx(r);
    // This copy of the field serves only the log line. Positions are counted after trimming, so an
    // LF left behind by the previous line's CR LF does not shift them.
    campo = NormalizarSeparadores(Trim(Copy(Trim(r), PosIni, PosFim)));
    fpUltimoPesoLido = InterpretarRepostaPeso(r);
  } catch (...) {
    fpUltimoPesoLido = -9;
  }
  GravaLog("              UltimoPesoLido: " + NumeroLog(fpUltimoPesoLido) + " , Resposta: " + campo);
}

double TKrvBALLibratek::InterpretarRepostaPeso(const std::string& resposta) {
  const std::string r = Trim(resposta);
  const std::string st = r.substr(0, std::min<size_t>(2, r.size()));
  // The sign stands at position 7 of a line such as "ST,GS,+0001.235  kg", where the
  // nine-character field also starts. The index is fixed and does not follow `PosIni`.
  const bool menos = r.size() >= 7 && r[6] == '-';
  // The status is settled before the number is looked at: overload is -10, or -2 with a minus
  // sign, and only "ST" goes on to the weight. An unknown status is 0, whereas "ST" with an
  // unreadable field is -9.
  if (st == "OL") return menos ? -2 : -10;
  if (st == "US") return -1;
  if (st != "ST") return 0;
  if (menos) return -2;
  const std::string campo = Trim(Copy(r, PosIni, PosFim));
  double v = 0;
  if (campo.empty() || !LerPesoDecimal(campo, v)) return -9;
  return v;
}

}  // namespace kv::scales
