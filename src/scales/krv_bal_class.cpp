/*
 * Runs the generic weighing cycle and holds the text and number routines the model protocols build
 * on. A reading goes from `SolicitarPeso` through a fixed pause to `LeSerial`, which hands the raw
 * answer to the virtual `InterpretarRepostaPeso` and leaves its results in `fpUltimoPesoLido` and
 * `fpUltimaResposta`. The parsers report failure through their bool, and `ConversaoPadrao` then
 * falls back to a status letter. `Ativar` opens the port and has to come before a reading.
 */
#include "scales/krv_bal_class.h"

#include <QDateTime>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "scales/krv_bal.h"

namespace kv::scales {

namespace {

using Relogio = std::chrono::steady_clock;

}  // namespace

// ---- Text and numbers

std::string NumeroLog(double v) {
  // Fifteen significant digits keep binary rounding out of the text: 0.1 + 0.2 is written as 0,3.
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", v);
  std::string s = b;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

std::string Copy(const std::string& s, int pos, int n) {
  if (pos < 1) pos = 1;
  // A negative length would turn into a huge count in the cast, and a start past the end could
  // make `substr` throw. A length that runs over is cut: Copy("ABCDE", 4, 9) gives "DE".
  if (n <= 0 || pos > static_cast<int>(s.size())) return {};
  return s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(n));
}

int Pos(const std::string& sub, const std::string& s, int inicio) {
  if (inicio < 1) inicio = 1;
  if (sub.empty() || inicio > static_cast<int>(s.size())) return 0;
  const size_t p = s.find(sub, static_cast<size_t>(inicio - 1));
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

int PosUltimo(char c, const std::string& s) {
  const size_t p = s.rfind(c);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string TrocarTodos(std::string s, const std::string& de, const std::string& para) {
  if (de.empty()) return s;
  size_t p = 0;
  while ((p = s.find(de, p)) != std::string::npos) {
    s.replace(p, de.size(), para);
    // Going on after the inserted text keeps a replacement that itself contains `de` from being
    // replaced again without end.
    p += para.size();
  }
  return s;
}

std::string NormalizarSeparadores(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

namespace {

// The text without blanks and control characters at its ends, as a range.
std::pair<size_t, size_t> Aparado(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return {a, b};
}

}  // namespace

bool LerInteiro(const std::string& texto, long long& v) {
  auto [i, fim] = Aparado(texto);
  bool neg = false;
  if (i < fim && (texto[i] == '+' || texto[i] == '-')) neg = texto[i++] == '-';
  if (i >= fim) return false;
  long long r = 0;
  for (; i < fim; ++i) {
    const char c = texto[i];
    if (c < '0' || c > '9') return false;
    // Tested before the multiplication: a value up to 10^14 still takes one more digit, so `r`
    // cannot overflow.
    if (r > 100000000000000LL) return false;  // far beyond any scale
    r = r * 10 + (c - '0');
  }
  v = neg ? -r : r;
  return true;
}

// Collects the digits on each side of the mark as integers and joins them at the end: "1,235"
// gives 1 + 235/1000. At most 15 digits are accepted, leading zeros included, which keeps both
// parts exact in a double. A second mark is refused, so "1.234,5" fails, while ",5" and "5," are
// numbers.
bool LerDecimal(const std::string& texto, double& v) {
  auto [i, fim] = Aparado(texto);
  bool neg = false;
  if (i < fim && (texto[i] == '+' || texto[i] == '-')) neg = texto[i++] == '-';
  long long inteiro = 0, frac = 0, escala = 1;
  int digitos = 0;
  bool marca = false;
  for (; i < fim; ++i) {
    const char c = texto[i];
    if (c >= '0' && c <= '9') {
      if (++digitos > 15) return false;
      if (marca) {
        escala *= 10;
        frac = frac * 10 + (c - '0');
      } else {
        inteiro = inteiro * 10 + (c - '0');
      }
    } else if ((c == ',' || c == '.') && !marca) {
      marca = true;
    } else {
      return false;
    }
  }
  if (digitos == 0) return false;
  v = static_cast<double>(inteiro) + static_cast<double>(frac) / static_cast<double>(escala);
  if (neg) v = -v;
  return true;
}

double CodigoLetra(const std::string& texto, double outro) {
  const std::string t = Trim(texto);
  if (t.empty()) return outro;
  switch (t[0]) {
    case 'I': return -1;
    case 'N': return -2;
    case 'S': return -10;
    default: return outro;
  }
}

double SemNegativo(double v) {
  if (v >= 0) return v;
  if (v == -1 || v == -2 || v == -9 || v == -10 || v == -11 || v == -12) return v;
  return -2;
}

// A negative reading becomes the negative-weight code -2: kept as read, -1 kg would be taken for an
// unstable weight (asked again until the deadline), -9 kg for a read error, and any other negative
// weight would reach the sale as a quantity.
bool LerPesoInteiroOuDecimal(const std::string& texto, int divisor, double& v) {
  // The mark decides whether the divisor applies: with 1000, "01235" and "1,235" both give 1.235.
  if (texto.find_first_of(",.") == std::string::npos) {
    long long n = 0;
    if (!LerInteiro(texto, n)) return false;
    v = n < 0 ? -2 : static_cast<double>(n) / (divisor > 0 ? divisor : 1);
    return true;
  }
  if (!LerDecimal(texto, v)) return false;
  if (v < 0) v = -2;
  return true;
}

bool LerPesoDecimal(const std::string& texto, double& v) {
  if (!LerDecimal(texto, v)) return false;
  if (v < 0) v = -2;
  return true;
}

double ConversaoPadrao(const std::string& campo, int divisor, double outro) {
  double v = 0;
  if (LerPesoInteiroOuDecimal(campo, divisor, v)) return v;
  return CodigoLetra(campo, outro);
}

// ---- The protocol object

TKrvBALClass::TKrvBALClass(TKrvBAL* owner) {
  if (!owner) throw std::runtime_error("Essa Classe deve ser instanciada por TKrvBAL");
  // Only the address is kept and nothing here frees it, so the device must outlive this object.
  // The next step resets its serial values, so settings have to be applied after construction.
  fpDevice = &owner->Device();
  fpDevice->SetDefaultValues();
}

void TKrvBALClass::Pausa(int ms) {
  const auto t0 = Relogio::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  TempoEmPausas += Relogio::now() - t0;
}

std::string TKrvBALClass::Hora() {
  return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss:zzz")).toStdString();
}

void TKrvBALClass::LogFinal(const std::string& extra) {
  if (!ComLog()) return;
  GravaLog("              UltimoPesoLido: " + NumeroLog(fpUltimoPesoLido) + " - Resposta: " + fpUltimaResposta + extra);
}

void TKrvBALClass::GravaLog(const std::string& texto, bool traduz, bool comHora) {
  bool tratado = false;
  // The handler sees the untranslated text, even when no log file is set. It runs outside the try
  // below, so what it throws reaches the caller; from `LogRx` inside `LeSerial` that ends as -9.
  if (OnGravarLog) OnGravarLog(texto, tratado);
  if (tratado || ArqLOG.empty()) return;
  std::string linha = texto;
  if (traduz) {
    std::string t;
    for (unsigned char c : texto) {
      if (c < 32 || c > 126)
        t += "#" + std::to_string(c);
      else
        t += static_cast<char>(c);
    }
    linha = t;
  }
  if (comHora)
    linha = "-- " + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM hh:mm:ss:zzz")).toStdString() + " - " + linha;
  try {
    std::ofstream f(ArqLOG, std::ios::app | std::ios::binary);
    f << linha << "\r\n";
  } catch (...) {
  }
}

void TKrvBALClass::Ativar() {
  if (fAtivo) return;
  const std::string hifens(80, '-');
  GravaLog("\n" + hifens + "\nATIVAR - " +
           QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")).toStdString() +
           " - Modelo: " + fpModeloStr + " - Porta: " + fpDevice->Porta + "         Device: " + fpDevice->DeviceToString() +
           "\n" + hifens + "\n");
  // `fAtivo` is set only after this call: if opening throws, the object stays inactive and can be
  // activated again. With an empty port name it becomes active without opening anything.
  if (!fpDevice->Porta.empty()) fpDevice->Ativar();
  fAtivo = true;
  fpUltimaResposta.clear();
  fpUltimoPesoLido = 0;
}

void TKrvBALClass::Desativar() {
  if (!fAtivo) return;
  if (!fpDevice->Porta.empty()) fpDevice->Desativar();
  fAtivo = false;
}

void TKrvBALClass::SolicitarPeso() {
  LogTx(std::string(1, ENQ));
  // Bytes left over from an earlier answer would otherwise be read as the answer to this request.
  fpDevice->Limpar();
  fpDevice->EnviaString(std::string(1, ENQ));
}

void TKrvBALClass::LeSerial(int millisecTimeOut) {
  fpUltimoPesoLido = 0;
  fpUltimaResposta.clear();
  try {
    const std::string r = fpDevice->LeString(millisecTimeOut);
    // Stored before the parse because an override may replace it, as Toledo does with the frame it
    // recognised.
    fpUltimaResposta = r;
    LogRx(r);
    fpUltimoPesoLido = InterpretarRepostaPeso(r);
  } catch (...) {
    fpUltimoPesoLido = -9;
  }
  LogLeitura();
}

double TKrvBALClass::LePeso(int millisecTimeOut) {
  if (fpModeloStr == "Generica") return AguardarPeso(millisecTimeOut, true);
  SolicitarPeso();
  Pausa(kPausaPedidoMs);
  LeSerial(millisecTimeOut);
  return fpUltimoPesoLido;
}

double TKrvBALClass::AguardarPeso(int millisecTimeOut, bool solicitar) {
  const auto limite = Relogio::now() + std::chrono::milliseconds(millisecTimeOut);
  double r = -1;
  // Only -1 is asked again; a weight, a zero or another code ends the wait. A timeout of 0 or less
  // returns -1 without a read.
  while (r == -1 && limite > Relogio::now()) {
    if (solicitar) {
      SolicitarPeso();
      Pausa(kPausaPedidoMs);
    }
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    // Each read gets at least one second, so the call can outlast its limit: with 300 ms, 200 go
    // to the pause and the read may still wait 1000.
    LeSerial(static_cast<int>(std::max<long long>(resta, 1000)));
    r = fpUltimoPesoLido;
  }
  return r;
}

double TKrvBALClass::InterpretarRepostaPeso(const std::string& resposta) {
  if (resposta.empty()) return 0;
  // Both at 0 means no field was set. With `PosIni` 2 and `PosFim` 5, STX "01235" ETX gives
  // "01235" and so 1.235.
  if (PosIni == 0 && PosFim == 0) return 0;
  const std::string campo = Trim(Copy(resposta, PosIni, PosFim));
  if (campo.empty()) return -9;
  return ConversaoPadrao(campo, 1000, 0);
}

bool TKrvBALClass::EnviarPrecoKg(double, int) {
  throw std::runtime_error("Modelo " + fpModeloStr + " não possui essa funcionalidade");
}

}  // namespace kv::scales
