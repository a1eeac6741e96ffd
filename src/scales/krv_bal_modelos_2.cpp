// Model protocols, values 18 to 39, and the 19-character answer format.
#include <algorithm>

#include "scales/krv_bal.h"
#include "scales/krv_bal_modelos.h"

namespace kv::scales {

namespace {

std::string S(char c) { return std::string(1, c); }

// The characters of `t` that are digits.
std::string SoDigitos(const std::string& t) {
  std::string d;
  for (char c : t)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// A field with a minus sign before its digits is a negative reading.
bool TemSinalNegativo(const std::string& campo) {
  const std::string t = Trim(campo);
  return !t.empty() && t[0] == '-' && !SoDigitos(t).empty();
}

// The frame of a scale that sends by itself: from the first STX (included) to the CR after it, or from
// the start and to the end where either is missing.
std::string QuadroStxCr(const std::string& r, bool& temStx) {
  const size_t stx = r.find(STX);
  temStx = stx != std::string::npos;
  const size_t ini = temStx ? stx : 0;
  const size_t cr = r.find(CR, ini + (temStx ? 1 : 0));
  return r.substr(ini, cr == std::string::npos ? std::string::npos : cr - ini);
}

}  // namespace

bool TFormatoFm1Fm2Fm9Util::InterpretarResposta(const std::string& resposta, double& peso) {
  peso = -9;
  std::string t = Trim(resposta);
  if (resposta.size() > 18 && t.find(LF) != std::string::npos) t = t.substr(t.rfind(LF) + 1);
  t = t.substr(0, std::min<size_t>(19, t.size()));
  if (t.size() != 19) return false;
  const std::string st = Maiusculas(t.substr(0, 2)), tipo = Maiusculas(t.substr(3, 2));
  const char sinal = t[6];
  if (!(st == "ST" || st == "US" || st == "OL")) return false;
  if (!(tipo == "GS" || tipo == "NT" || tipo == "TR")) return false;
  if (!(sinal == '+' || sinal == '-')) return false;
  if (st == "US") {
    peso = -1;
  } else if (st == "OL") {
    peso = sinal == '+' ? -10 : -2;
  } else {
    double v = 0;
    peso = LerPesoDecimal(Copy(t, 8, 8), v) ? v : 0;
    // Mends: with the sign dropped a minus reading would sell as a positive weight.
    if (sinal == '-' && peso > 0) peso = -2;
  }
  return true;
}

// ---- Micheletti (18)

TKrvBALMicheletti::TKrvBALMicheletti(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Micheletti"; }

double TKrvBALMicheletti::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return 0;
  double v = 0;
  return LerPesoDecimal(Trim(Copy(r, 4, 7)), v) ? v : 0;
}

// ---- Alfa (19)

TKrvBALAlfa::TKrvBALAlfa(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Alfa"; }

double TKrvBALAlfa::InterpretarRepostaPeso(const std::string& r) {
  const std::string campo = Copy(r, 5, 6);
  if (Trim(campo).empty()) return 0;
  // Mends: with the sign dropped a minus reading would sell as a positive weight.
  if (TemSinalNegativo(campo)) return -2;
  const std::string n = NormalizarSeparadores(Trim(campo));
  double v = 0;
  if (n.find(',') == std::string::npos) {
    const std::string d = SoDigitos(n);
    long long i = 0;
    if (!d.empty() && LerInteiro(d, i)) return static_cast<double>(i) / 100;
  } else if (LerPesoDecimal(n, v)) {
    return v;
  }
  return CodigoLetra(Trim(r), 0);
}

// ---- Toledo 9091 8530 8540 (20)

TKrvBALToledo9091_8530_8540::TKrvBALToledo9091_8530_8540(TKrvBAL* o) : TKrvBALClass(o) {
  fpModeloStr = "Toledo 9091 8530 8540";
}

double TKrvBALToledo9091_8530_8540::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty() || r.find(STX) == std::string::npos) return -9;
  const std::string campo = r.size() >= 4 && r[3] == ' ' ? Copy(r, 5, 6) : Copy(r, 4, 6);
  long long g = 0;
  if (!LerInteiro(campo, g)) return 0;
  if (g < 0) return -2;
  // Fault mended (plainly wrong weight): the field holds grams; taken as it stands, a 1,250 kg product
  // would be sold as 1250 kg.
  return static_cast<double>(g) / 1000;
}

// ---- Weightech WT1000 (21), WT3000_ABS (23)

namespace {

double FrameAposLF(const std::string& r, size_t tamanho, int posPeso, int digitos) {
  const size_t lf = r.find(LF);
  const std::string frame = lf == std::string::npos ? r : r.substr(lf + 1, tamanho);
  if (frame.size() != tamanho) return 0;
  if (frame[0] == '1') return -1;
  double v = 0;
  return LerPesoDecimal(Copy(frame, posPeso, digitos), v) ? v : 0;
}

}  // namespace

TKrvBALWeightechWT1000::TKrvBALWeightechWT1000(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Weightech WT1000"; }

double TKrvBALWeightechWT1000::InterpretarRepostaPeso(const std::string& r) { return FrameAposLF(r, 25, 19, 7); }

TKrvBALWeightechWT3000_ABS::TKrvBALWeightechWT3000_ABS(TKrvBAL* o) : TKrvBALComEspera(o) {
  fpModeloStr = "Weightech WT3000_ABS";
}

double TKrvBALWeightechWT3000_ABS::InterpretarRepostaPeso(const std::string& r) { return FrameAposLF(r, 16, 8, 7); }

// ---- Marel CG62XL (22)

TKrvBALMarelCG62XL::TKrvBALMarelCG62XL(TKrvBAL* o) : TKrvBALComEspera(o) { fpModeloStr = "Marel"; }

double TKrvBALMarelCG62XL::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return -9;
  const int stx = PosUltimo(STX, r);
  const std::string parte = Copy(r, stx, static_cast<int>(r.size()));
  fpUltimaResposta = parte;
  const std::string campo = Trim(Copy(parte, 15, 9));
  if (campo.empty()) return -9;
  return ConversaoPadrao(campo, 1, -9);
}

// ---- Toledo 2090N (24)

TKrvBALToledo2090N::TKrvBALToledo2090N(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Toledo 2090N"; }

double TKrvBALToledo2090N::InterpretarRepostaPeso(const std::string& r) {
  const int stx = Pos(S(STX), r);
  const int etx = Pos(S(ETX), r, stx + 1);
  if (stx) fpUltimaResposta = Copy(r, stx, etx ? etx - stx : static_cast<int>(r.size()));
  const std::string campoPeso = Trim(Copy(r, stx + 4, 6));
  const std::string campoTara = Trim(Copy(r, stx + 10, 6));
  if (campoPeso.empty()) return 0;
  double peso = 0, tara = 0;
  if (!LerPesoInteiroOuDecimal(campoPeso, 1000, peso)) return 0;
  if (!LerDecimal(NormalizarSeparadores(campoTara), tara)) return 0;
  const char st = r.size() >= 3 ? static_cast<char>(std::tolower(static_cast<unsigned char>(r[2]))) : '\0';
  if (tara <= 0) {
    if (st == 'x') return -1;
    if (st == 'r') return -2;
    if (st == 's') return -10;
  } else {
    if (st == 'y') return -1;
    if (st == 's') return 0;
  }
  return peso;
}

// ---- Toledo BCS21 (25)

TKrvBALToledoBCS21::TKrvBALToledoBCS21(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Toledo BCS21"; }

double TKrvBALToledoBCS21::InterpretarRepostaPeso(const std::string& r) {
  const int stx = PosUltimo(STX, r);
  const int cr = Pos(S(CR), r, stx + 1);
  const std::string t = Trim(Copy(r, stx + 1, cr ? cr - stx - 1 : static_cast<int>(r.size())));
  const std::string pre = Maiusculas(t.substr(0, std::min<size_t>(2, t.size())));
  if (pre == "S+") {
    double v = 0;
    return LerPesoDecimal(Copy(t, 3, 8), v) ? v : -9;
  }
  if (pre == "S-") return -2;
  if (pre == "D+" || pre == "D-") return -1;
  return 0;
}

// ---- Precision (26)

TKrvBALPrecision::TKrvBALPrecision(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Precision"; }

void TKrvBALPrecision::SolicitarPeso() {
  // Nothing is sent. Mends: the frames the scale sent before the request (the pan's earlier weight)
  // would be read as this weighing's, so they are dropped.
  fpDevice->Limpar();
}

double TKrvBALPrecision::InterpretarRepostaPeso(const std::string& r) {
  bool temStx = false;
  const std::string frame = QuadroStxCr(r, temStx);
  // The status letter follows the STX.
  const int posLetra = temStx ? 2 : 1;
  const char letra = static_cast<char>(std::toupper(static_cast<unsigned char>(posLetra <= static_cast<int>(frame.size()) ? frame[static_cast<size_t>(posLetra - 1)] : '\0')));
  // "G" or "F" opening a frame with no STX gives 0; after an STX they mark a weight, which is read.
  if (!temStx && (letra == 'G' || letra == 'F')) return 0;
  if (letra == 'A' || letra == '@') return -1;
  if (letra == 'H' || letra == 'T' || letra == 'M' || letra == 'L' || letra == 'I') return -2;
  const std::string campo = Trim(Copy(frame, posLetra + 1, 6));
  if (campo.empty()) return 0;
  if (campo.find('.') != std::string::npos) return 0;  // the scale writes no point
  double v = 0;
  return LerPesoInteiroOuDecimal(campo, 1000, v) ? v : 0;
}

// ---- Digitron UL (27)

TKrvBALDigitron_UL::TKrvBALDigitron_UL(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Digitron_UL"; }

double TKrvBALDigitron_UL::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return -9;
  std::string t = r.substr(0, std::min<size_t>(8, r.size()));
  for (char c : {'D', 'E', 'F', '@'})
    if (!t.empty() && t[0] == c) t.erase(0, 1);
  t = Trim(t);
  if (t.empty()) return -9;
  return ConversaoPadrao(t, 100, -9);
}

// ---- Libratek WT3000IR (28)

TKrvBALLibratekWT3000IR::TKrvBALLibratekWT3000IR(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Libratek WT3000IR"; }

double TKrvBALLibratekWT3000IR::InterpretarRepostaPeso(const std::string& r) {
  const std::string t = NormalizarSeparadores(Trim(Copy(r, 1, 19)));
  const std::string pre = t.substr(0, std::min<size_t>(2, t.size()));
  const bool menos = t.size() >= 7 && t[6] == '-';
  // The overload's sign is read from the answer as it came (the reading hands it over as it stores it).
  const bool respostaMenos = r.size() >= 7 && r[6] == '-';
  double v = -9;
  if (pre == "ST") {
    // Mends: with the sign dropped a minus reading would sell as a positive weight.
    if (menos) v = -2;
    else if (!LerPesoDecimal(Copy(t, 8, 8), v)) v = -9;
  } else if (pre == "OL") {
    v = respostaMenos ? -2 : -10;
  } else if (pre == "US") {
    v = -1;
  }
  fpUltimoPesoLido = v;
  return v;
}

// ---- Toledo Ti420 (29)

TKrvBALToledoTi420::TKrvBALToledoTi420(TKrvBAL* o) : TKrvBALLeiturasRepetidas(o, 5, 3, false) {
  fpModeloStr = "Toledo Ti420";
}

double TKrvBALToledoTi420::InterpretarRepostaPeso(const std::string& r) {
  const int p = Pos("`", r);
  if (!p) return 0;
  double v = 0;
  return LerPesoDecimal(Copy(r, p + 1, 6), v) ? v : 0;
}

// ---- Weightech WT27R ETH (30)

TKrvbalWeightechWT27R_ETH::TKrvbalWeightechWT27R_ETH(TKrvBAL* o) : TKrvBALClass(o) {
  fpModeloStr = "WeightechWT27R_ETH";
}

double TKrvbalWeightechWT27R_ETH::InterpretarRepostaPeso(const std::string& r) {
  const std::string t = Trim(r);
  if (t.empty()) return 0;
  if (t[0] == 'I') return -1;
  if (t.size() >= 9 && t[8] == '-') return -2;
  const std::string campo = Trim(Copy(t, 10, 6));
  if (campo == "999999") return -10;
  if (campo.size() != 6) return 0;
  const std::string n = NormalizarSeparadores(campo);
  double v = 0;
  if (!LerPesoDecimal(n, v)) return 0;
  if (v < 0) return -2;
  if (n.find(',') == std::string::npos && Maiusculas(Trim(Copy(t, 4, 2))) != "KG") v /= 1000;
  return v;
}

// ---- Capital (31)

TKrvBALCapital::TKrvBALCapital(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Capital"; }

double TKrvBALCapital::InterpretarRepostaPeso(const std::string& r) {
  const int e = PosUltimo('E', r);
  const int cr = Pos(S(CR), r, e + 1);
  const std::string t = Trim(cr ? Copy(r, e + 1, cr - e - 2) : Copy(r, e + 1, static_cast<int>(r.size())));
  double v = 0;
  return !t.empty() && LerPesoDecimal(t, v) ? v : 0;
}

// ---- Marte (32)

TKrvBALMarte::TKrvBALMarte(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Marte"; }

void TKrvBALMarte::SolicitarPeso() {
  TKrvBALClass::SolicitarPeso();
  fpDevice->Limpar();
  fpDevice->EnviaString("D05");
}

// ---- Lenke LK2500 (33)

TKrvBALLenkeLK2500::TKrvBALLenkeLK2500(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Lenke LK2500"; }

void TKrvBALLenkeLK2500::SolicitarPeso() {
  // Nothing is sent. Mends: the frames the scale sent before the request (the pan's earlier weight)
  // would be read as this weighing's, so they are dropped.
  fpDevice->Limpar();
}

double TKrvBALLenkeLK2500::InterpretarRepostaPeso(const std::string& r) {
  bool temStx = false;
  const std::string frame = QuadroStxCr(r, temStx);
  const std::string st = Maiusculas(Copy(frame, 9, 2));
  if (st == "MP") return -1;
  if (st == "MN") return -2;
  const std::string campo = Trim(Copy(frame, 1, 8));
  if (campo.empty() || campo.find('.') != std::string::npos) return 0;
  double v = 0;
  return LerPesoInteiroOuDecimal(campo, 1000, v) ? v : 0;
}

// ---- Weigh TRU-Test (34)

TKrvBALWeighTRUTest::TKrvBALWeighTRUTest(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Weigh TRU-Test"; }

void TKrvBALWeighTRUTest::SolicitarPeso() {
  fpDevice->Limpar();
  fpDevice->EnviaString("{RW}");
}

void TKrvBALWeighTRUTest::LeSerial(int) {
  constexpr int kTempo = 200;
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  std::string texto;
  try {
    const int n = fpDevice->BytesParaLer() & 0xFF;  // the count is kept in one byte
    // Only what waits at the port is read: with nothing waiting nothing is read (a count of 0 would
    // read whatever arrives within the time-out).
    if (n > 0) fpUltimaResposta = fpDevice->LeString(kTempo, n);
    texto = TrocarTodos(TrocarTodos(fpUltimaResposta, "[", ""), "]", "");
    if (Trim(texto).empty())
      fpUltimoPesoLido = -9;
    else if (Trim(texto)[0] == 'U')
      fpUltimoPesoLido = -1;
    else
      fpUltimoPesoLido = InterpretarRepostaPeso(texto);
  } catch (...) {
    fpUltimoPesoLido = -9;
  }
  GravaLog("              UltimoPesoLido: " + NumeroLog(fpUltimoPesoLido) + " , Resposta: " + texto);
}

double TKrvBALWeighTRUTest::InterpretarRepostaPeso(const std::string& r) {
  double v = 0;
  return LerPesoDecimal(Trim(r), v) ? v : 0;
}

// ---- Urano UDC (35)

TKrvBALUranoUDC::TKrvBALUranoUDC(TKrvBAL* o) : TKrvBALUrano(o) { fpModeloStr = "UranoUDC"; }

void TKrvBALUranoUDC::SolicitarPeso() {
  LogTx(S(EOT));
  fpDevice->Limpar();
  fpDevice->EnviaString(S(EOT));
}

// ---- Siciliano (36)

TKrvBALSiciliano::TKrvBALSiciliano(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Siciliano"; }

void TKrvBALSiciliano::LogLeitura() { LogFinal(" - Protocolo: " + fpProtocolo); }

double TKrvBALSiciliano::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return 0;
  const int stx = Pos(S(STX), r);
  const int etx = Pos(S(ETX), r, stx + 1);
  const bool ip09 = (r[0] == STX && r.size() >= 15 && r[14] == ETX) || (stx && etx && etx - stx == 14);
  const std::string frame = Copy(r, stx ? stx : 1, etx ? etx - (stx ? stx : 1) : static_cast<int>(r.size()));
  std::string texto;
  if (ip09) {
    fpProtocolo = "Protocolo IP09";
    texto = Copy(frame, 5, 1) == "-" ? "N" : Copy(frame, 6, 6);
  } else {
    fpProtocolo = "Protocolo IP10";
    if (frame.size() > 1) {
      double bruto = 0, tara = 0;
      if (!LerDecimal(NormalizarSeparadores(Copy(frame, 5, 6)), bruto) ||
          !LerDecimal(NormalizarSeparadores(Copy(frame, 16, 6)), tara))
        return -9;  // the reading fails
      if (tara > bruto || Copy(frame, 4, 1) == "-")
        texto = "N";
      else
        texto = NumeroLog(bruto - tara > 0 ? bruto - tara : bruto);
    }
  }
  if (Trim(texto).empty()) return 0;
  double v = 0;
  if (LerPesoDecimal(texto, v)) return v;
  return CodigoLetra(texto, 0);
}

// ---- Trentin (37)

TKrvBALTrentin::TKrvBALTrentin(TKrvBAL* o) : TKrvBALClass(o) { fpModeloStr = "Trentin"; }

double TKrvBALTrentin::LePeso(int ms) {
  fpDevice->Limpar();
  fpDevice->EnviaString(S(ENQ));
  Pausa(kPausaPedidoMs);
  LeSerial(ms);
  return fpUltimoPesoLido;
}

void TKrvBALTrentin::LeSerial(int ms) {
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  try {
    fpUltimaResposta = fpDevice->LeString(ms);
    fpUltimoPesoLido = InterpretarRepostaPeso(fpUltimaResposta);
  } catch (...) {
    fpUltimoPesoLido = -9;
  }
}

double TKrvBALTrentin::InterpretarRepostaPeso(const std::string& r) {
  if (r.empty()) return 0;
  std::string texto;
  if (const int stx = Pos(S(STX), r)) {
    fpProtocolo = "Protocolo Condec";
    const int cr = Pos(S(CR), r, stx + 1);
    const std::string frame = Copy(r, stx, cr ? cr - stx : static_cast<int>(r.size()));
    // Mends: with the sign dropped a minus reading would sell as a positive weight.
    if (Copy(frame, 2, 1) == "-") return -2;  // the sign before the weight
    texto = Copy(frame, 3, 7);
  } else {
    const int cr = Pos(S(CR), r);
    texto = cr >= 7 ? Trim(SoDigitos(Copy(r, cr - 6, 6))) : "0";
  }
  texto = Trim(texto);
  if (texto.empty()) return 0;
  double v = 0;
  if (LerPesoInteiroOuDecimal(texto, fpDecimais, v)) return v;
  std::string alinhado = texto.size() < 3 ? std::string(3 - texto.size(), ' ') + texto : texto;
  if (alinhado[0] == 'M') return -11;
  if (alinhado[0] == 'O') return -10;
  return 0;
}

// ---- Weightech WT3000IR ABS (38)

TKrvBALWeightechWT3000IR_ABS::TKrvBALWeightechWT3000IR_ABS(TKrvBAL* o) : TKrvBALClass(o) {
  fpModeloStr = "Weightech WT3000IR_ABS";
}

double TKrvBALWeightechWT3000IR_ABS::InterpretarRepostaPeso(const std::string& r) {
  double v = -9;
  if (TFormatoFm1Fm2Fm9Util::InterpretarResposta(r, v)) fpUltimoPesoLido = v;
  return v;
}

// ---- Ramuza (39)

TKrvBALRamuza::TKrvBALRamuza(TKrvBAL* o) : TKrvBALSelfCheckout(o) { fpModeloStr = "Ramuza"; }

void TKrvBALRamuza::LogLeitura() { LogFinal(" - Protocolo: " + fpProtocolo); }

double TKrvBALRamuza::InterpretarRepostaPeso(const std::string& r) {
  const int p = PosUltimo(STX, r);
  std::string t;
  if (const int etx = Pos(S(ETX), r, p + 1)) {
    t = Copy(r, p + 1, etx - p - 1);
    fpProtocolo = "Protocolo SOF5A";
  } else {
    const int cr = Pos(S(CR), r, p + 1);
    if (cr) fpProtocolo = "Protocolo SOF06";
    t = Copy(r, p + 1, cr ? cr - p - 1 : static_cast<int>(r.size()));
    t = TrocarTodos(t, "kg", "");
  }
  t = NormalizarResposta(Trim(t));
  if (t.empty()) return 0;
  double v = 0;
  if (LerPesoInteiroOuDecimal(t, fpDecimais, v)) return v;
  switch (t[0]) {
    case 'C': return -11;
    case 'E': return -12;
    default: return CodigoLetra(t, 0);
  }
}

}  // namespace kv::scales
