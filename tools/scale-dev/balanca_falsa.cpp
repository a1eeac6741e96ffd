/*
 * Emulates a serial weighing scale on a pseudo-terminal, so that a client can open a port and talk
 * to one of 39 scale models. The constructor checks the model and state, opens the terminal pair,
 * publishes a link to it and starts a thread. That thread gathers what the client writes,
 * recognises the model's request or a price message, and sends back the frame built from the
 * current weight and state; streaming models send theirs on a timer instead. Weight, state and the
 * receive buffer are shared under one mutex, which is released before the answer is written.
 * Shutdown removes the link, joins the thread and only then closes the terminal.
 */
#include "balanca_falsa.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kv::scaledev {

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, CR = 0x0D, LF = 0x0A, SOH = 0x01,
               TAB = 0x09, NAK = 0x15;

// Makes a string of one character, so that "+" in the frames below joins text instead of adding
// character codes.
std::string C(char c) { return std::string(1, c); }

// Zero-padded whole number of `w` digits.
std::string Z(long long n, int w) {
  // The sign is dropped here; a caller that needs one writes it itself. The width is a minimum: a
  // longer number keeps all its digits.
  std::string s = std::to_string(n < 0 ? -n : n);
  if (static_cast<int>(s.size()) < w) s.insert(0, static_cast<size_t>(w) - s.size(), '0');
  return s;
}

// "01,235": `inteiros` integer digits, a mark, three decimals.
std::string D(double kg, int inteiros, char marca = ',') {
  // Rounding to whole grams comes before the split, so a carry reaches the integer digits: 1.9996
  // kg becomes 2000 g and prints "2,000" with one integer digit.
  const long long g = std::llround(std::fabs(kg) * 1000);
  return Z(g / 1000, inteiros) + marca + Z(g % 1000, 3);
}

long long Gramas(double kg) { return std::llround(std::fabs(kg) * 1000); }
// Counts units of 10 g, rounding half up from whole grams: 1.235 kg is 1235 g, and (1235 + 5) / 10
// gives 124.
long long Centigramas(double kg) { return (Gramas(kg) + 5) / 10; }

std::string Repetir(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The models that send without being asked. They have an empty request, which is what puts the
// loop on its timer.
bool Continuo(int modelo) { return modelo == 11 || modelo == 17 || modelo == 26 || modelo == 33; }

}  // namespace

std::optional<TEstado> EstadoDoNome(const std::string& n) {
  if (n == "estavel") return TEstado::Estavel;
  if (n == "instavel") return TEstado::Instavel;
  if (n == "negativo") return TEstado::Negativo;
  if (n == "sobrecarga") return TEstado::Sobrecarga;
  if (n == "erro") return TEstado::Erro;
  if (n == "mudo") return TEstado::Mudo;
  return std::nullopt;
}

const char* NomeEstado(TEstado e) {
  // Indexed by the enumerator's value, so the order here must follow the declaration of TEstado;
  // the words must also match those EstadoDoNome accepts.
  static const char* k[] = {"estavel", "instavel", "negativo", "sobrecarga", "erro", "mudo"};
  return k[static_cast<int>(e)];
}

// The bytes the client must send to get a reading. Empty means the model streams; a longer request
// such as "{RW}" may arrive in pieces, which the loop allows for.
std::string PedidoModelo(int modelo) {
  switch (modelo) {
    case 7: return "P";
    case 9: return "W";
    case 32: return "D05";
    case 34: return "{RW}";
    case 35: return C(EOT);
    default: return Continuo(modelo) ? std::string() : C(ENQ);
  }
}

bool AceitaPreco(int modelo) { return modelo == 2 || modelo == 39; }

// Builds the bytes of one answer. An empty result means either a silent scale or a state the model
// has no frame for, so callers that validate a state test for Mudo first. The frames print the
// weight's magnitude; a minus sign or a status letter comes from the state, not from the sign of
// the weight. Model 1, stable at 1.235 kg, gives STX, "01235", ETX.
std::optional<std::string> RespostaModelo(int modelo, double peso, TEstado e) {
  using E = TEstado;
  if (e == E::Mudo) return std::nullopt;
  const bool est = e == E::Estavel, ins = e == E::Instavel, neg = e == E::Negativo, sob = e == E::Sobrecarga,
             err = e == E::Erro;
  const long long g = Gramas(peso);
  // Five readings: equal when stable, drifting when not.
  const auto cinco = [&](const std::string& pre, const std::string& pos, bool sinal) {
    std::string r;
    for (int i = 0; i < 5; ++i) {
      const double w = peso + (ins ? 0.005 * i : 0);
      r += pre + (sinal ? "-" + D(w, 1) : D(w, 2)) + pos;
    }
    return r;
  };
  switch (modelo) {
    case 1:
    case 16:
    case 32:  // Filizola; the generic and Marte frames read with PosIni 2, PosFim 5
      if (est) return C(STX) + Z(g, 5) + C(ETX);
      if (ins) return C(STX) + "IIIII" + C(ETX);
      if (neg) return C(STX) + "NNNNN" + C(ETX);
      if (sob) return C(STX) + "SSSSS" + C(ETX);
      break;
    case 2:
    case 39:  // Toledo, Ramuza
      if (est) return C(STX) + Z(g, 5) + C(ETX);
      if (ins) return C(STX) + "IIIII" + C(ETX);
      if (neg) return C(STX) + "NNNNN" + C(ETX);
      if (sob) return C(STX) + "SSSSS" + C(ETX);
      if (err) return C(STX) + "EEEEE" + C(ETX);
      break;
    case 3: {  // Toledo 2090: a header line, then the 16-character weight line
      // Here 'x' marks a stable weight, while in model 24 it marks an unstable one; the two tables
      // cannot be merged. Zero stands for a state without a frame.
      const char st = est ? 'x' : neg ? 'r' : sob ? 's' : 0;
      if (st) return std::string("T2090\r\n") + C(STX) + "0" + st + "0" + Z(g, 7) + "00000" + "\r\n";
      break;
    }
    case 4:
    case 29:  // Toledo 2180, Ti420: five readings
      if (est || ins) return cinco("P`", "\r", false);
      if (neg) return cinco("P`", "\r", true);
      break;
    case 5:
    case 35:  // Urano, Urano UDC
      if (est) return "E PESO: " + D(peso, 2) + " kg\r";
      if (ins) return "  PESO: " + D(peso, 2) + " kg\r";
      if (neg) return "E PESO:-" + D(peso, 2) + " kg\r";
      break;
    case 6: {  // LucasTec: four readings of L, T, B
      if (!(est || ins || neg)) break;
      std::string r;
      for (int i = 0; i < 4; ++i) {
        const double w = peso + (ins ? 0.005 * i : 0);
        // The negative frame is fixed text, with a gross of 0,300 below a tare of 0,500; the
        // weight passed in does not appear in it.
        if (neg)
          r += C(STX) + "PESO 0,000 kg L TARA 0,500 kg T BRUTO 0,300 kg B \r";
        else
          r += C(STX) + "PESO " + D(w, 1) + " kg L TARA 0,000 kg T BRUTO " + D(w, 1) + " kg B \r";
      }
      return r;
    }
    case 7:  // Magna
      if (est) return C(TAB) + " " + D(peso, 1) + "kg\r";
      if (neg) return C(TAB) + " -" + D(peso, 1) + "kg\r";
      break;
    case 8:  // Digitron (hundredths)
      if (est) return C(STX) + Z(Centigramas(peso), 5) + C(ETX);
      if (ins) return C(STX) + "IIIII" + C(ETX);
      if (neg) return C(STX) + "NNNNN" + C(ETX);
      if (sob) return C(STX) + "SSSSS" + C(ETX);
      if (err) return C(STX) + "EEEEE" + C(ETX);
      break;
    case 9:  // Magellan
      if (est) return C(STX) + Z(g, 5) + C(ETX);
      if (ins) return C(STX) + "IIIII" + C(ETX);
      if (neg) return C(STX) + "NNNNN" + C(ETX);
      if (sob) return C(STX) + "SSSSS" + C(ETX);
      break;
    case 10:  // Urano POP
      if (est) return "PESO L: " + D(peso, 1) + " kg\r";
      if (ins) return std::string("PESO L: IIIII kg\r");
      if (neg) return std::string("PESO L: NNNNN kg\r");
      break;
    case 11:  // Lider (streams)
      if (est) return C(SOH) + " " + D(peso, 1) + "E" + C(STX);
      if (ins) return C(SOH) + " " + D(peso, 1) + "I" + C(STX);
      if (neg) return C(SOH) + "-" + D(peso, 1) + "E" + C(STX);
      break;
    case 12:
    case 13:  // Rinnert, Muller
      if (est) return "+" + D(peso, 2) + C(ETX);
      if (ins) return "+IIIIII" + C(ETX);
      if (neg) return "+NNNNNN" + C(ETX);
      if (sob) return "+SSSSSS" + C(ETX);
      break;
    case 14:  // Saturno
      if (est) return D(peso, 2) + "E\r\n";
      if (ins) return std::string("IE\r\n");
      if (neg) return std::string("NE\r\n");
      if (sob) return std::string("SE\r\n");
      break;
    case 15: {  // AFTS: the weight sent last digit first
      if (ins) return "=IIIIIII\r";
      if (neg) return "=NNNNNNN\r";
      if (sob) return "=SSSSSSS\r";
      if (est) {
        // 1.235 kg is first written "001,235", then reversed to "532,100"; the mark moves with the
        // digits.
        std::string w = D(peso, 3);
        return "=" + std::string(w.rbegin(), w.rend()) + "\r";
      }
      break;
    }
    case 17:  // Libratek (streams)
      if (est) return "ST,GS,+" + D(peso, 4, '.') + "kg\r";
      if (ins) return "US,GS,+" + D(peso, 4, '.') + "kg\r";
      if (neg) return "ST,GS,-" + D(peso, 4, '.') + "kg\r";
      if (sob) return std::string("OL,GS,+9999.999kg\r");
      break;
    case 18:  // Micheletti
      if (est) return C(STX) + "PB " + D(peso, 2) + "\r";
      if (neg) return C(STX) + "PB-" + D(peso, 2) + "\r";
      break;
    case 19:  // Alfa (hundredths)
      if (est) return "P+  " + Z(Centigramas(peso), 6) + "\r";
      if (ins) return std::string("I+  IIIIII\r");
      if (neg) return std::string("N+  ------\r");
      if (sob) return std::string("S+  ------\r");
      break;
    case 20:  // Toledo 9091 8530 8540: grams
      if (est) return C(STX) + "PB " + Z(g, 6) + "\r";
      // The minus sign takes the place of one digit, so both forms stay six characters wide:
      // "001235" and "-01235".
      if (neg) return C(STX) + "PB -" + Z(g, 5) + "\r";
      break;
    case 21:  // Weightech WT1000
      if (est || ins || neg) {
        // "-01,235" and "001,235" are both seven characters, so the field keeps its width for
        // weights under 100 kg.
        const std::string w = neg ? "-" + D(peso, 2) : D(peso, 3);
        return C(LF) + (ins ? "1" : "0") + std::string(17, ' ') + w + "\r";
      }
      break;
    case 22: {  // Marel CG62XL
      // The value or status letter is right-aligned in nine characters: "1.235" gets four leading
      // blanks. Mudo has already returned, so the last choice is Erro and this model answers for
      // every other state.
      std::string campo = est ? D(peso, 1, '.') : ins ? "I" : neg ? "N" : sob ? "S" : "E";
      campo.insert(0, 9 - campo.size(), ' ');
      return C(STX) + "MAREL CG62 XL" + campo + "\r";
    }
    case 23:  // Weightech WT3000_ABS
      if (est || ins || neg) {
        const std::string w = neg ? "-" + D(peso, 2) : D(peso, 3);
        return C(LF) + (ins ? "1" : "0") + "GS,+00" + w + "kg";
      }
      break;
    case 24: {  // Toledo 2090N: the status is the third character
      const char st = est ? 'w' : ins ? 'x' : neg ? 'r' : sob ? 's' : 0;
      if (st) return C(STX) + "0" + st + "0" + Z(g, 6) + "000000" + C(ETX);
      break;
    }
    case 25:  // Toledo BCS21
      if (est) return C(STX) + "S+" + D(peso, 3) + "\r";
      if (ins) return C(STX) + "D+" + D(peso, 3) + "\r";
      if (neg) return C(STX) + "S-" + D(peso, 3) + "\r";
      break;
    case 26:  // Precision (streams)
      if (est) return C(STX) + "G" + Z(g, 6) + "\r";
      if (ins) return C(STX) + "A" + Z(g, 6) + "\r";
      if (neg) return C(STX) + "H" + Z(g, 6) + "\r";
      break;
    case 27:  // Digitron UL (hundredths)
      if (est) return "D" + Z(Centigramas(peso), 7) + "\r";
      if (ins) return std::string("DIIIIIII\r");
      if (neg) return std::string("DNNNNNNN\r");
      if (sob) return std::string("DSSSSSSS\r");
      if (err) return std::string("DXXXXXXX\r");
      break;
    case 28:
    case 38:  // the 19-character indicators
      if (est) return "ST,GS,+" + D(peso, 4, '.') + "  kg\r\n";
      if (ins) return "US,GS,+" + D(peso, 4, '.') + "  kg\r\n";
      if (neg) return "ST,GS,-" + D(peso, 4, '.') + "  kg\r\n";
      if (sob) return "OL,GS,+" + D(peso, 4, '.') + "  kg\r\n";
      if (err) return "XX,GS,+" + D(peso, 4, '.') + "  kg\r\n";
      break;
    case 30:  // Weightech WT27R ETH: the unit "g"
      if (est) return "ST,g ,GS+" + Z(g, 6) + "\r";
      if (ins) return "IT,g ,GS+" + Z(g, 6) + "\r";
      if (neg) return "ST,g ,GS-" + Z(g, 6) + "\r";
      if (sob) return std::string("ST,g ,GS+999999\r");
      break;
    case 31:  // Capital
      if (est) return "E" + D(peso, 2) + "X\r";
      if (neg) return "E-" + D(peso, 2) + "X\r";
      break;
    case 33:  // Lenke LK2500 (streams)
      if (est) return C(STX) + Z(g, 7) + "ST\r";
      if (ins) return C(STX) + Z(g, 7) + "MP\r";
      // No sign goes out with the digits; only the letters "MN" after them tell a negative weight
      // from a positive one.
      if (neg) return C(STX) + Z(g, 7) + "MN\r";
      break;
    case 34:  // Weigh TRU-Test
      if (est) return "[" + D(peso, 1, '.') + "]\r\n";
      if (ins) return std::string("[U]\r\n");
      if (neg) return "[-" + D(peso, 1, '.') + "]\r\n";
      break;
    case 36:  // Siciliano IP09
      if (est) return C(STX) + "000 " + D(peso, 2) + "   " + C(ETX);
      if (neg) return C(STX) + "000-" + D(peso, 2) + "   " + C(ETX);
      break;
    case 37:  // Trentin (Condec)
      if (est) return C(STX) + " " + Z(g, 7) + "\r";
      if (ins) return C(STX) + " MMMMMMM\r";
      if (neg) return C(STX) + "-" + Z(g, 7) + "\r";
      if (sob) return C(STX) + " OOOOOOO\r";
      break;
    default: break;
  }
  // Reached when the model number is unknown or its case has no frame for the state.
  return std::nullopt;
}

TBalancaFalsa::TBalancaFalsa(int modelo, double peso, TEstado estado) : modelo_(modelo), peso_(peso), estado_(estado) {
  if (modelo < 1 || modelo > 39) throw std::invalid_argument("modelo de balança inválido");
  // Checked before any descriptor is opened, so a refusal leaves nothing to close. Model 7 has no
  // unstable frame, for example, and is refused in that state.
  if (estado != TEstado::Mudo && !RespostaModelo(modelo, peso, estado))
    throw std::invalid_argument("estado não suportado pelo modelo");
  mestre_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (mestre_ < 0 || grantpt(mestre_) != 0 || unlockpt(mestre_) != 0) throw std::runtime_error("posix_openpt");
  char nome[128];
  if (ptsname_r(mestre_, nome, sizeof nome) != 0) throw std::runtime_error("ptsname");
  caminho_ = nome;
  // The emulator keeps its own descriptor on the client's side. Without it, on Linux, the master
  // would report a hang-up whenever the client closed the port, and the loop's poll would stop
  // waiting.
  escravo_ = open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (escravo_ < 0) throw std::runtime_error("abrir o terminal");
  termios t{};
  tcgetattr(escravo_, &t);
  // Raw mode lets control bytes through unchanged. In the default mode the terminal would echo
  // frames back, hold input until a line ends, turn CR into LF and treat ETX as an interrupt.
  cfmakeraw(&t);
  tcsetattr(escravo_, TCSANOW, &t);
  // The loop reads even when its poll timed out, and Responder relies on a full buffer failing at
  // once instead of blocking.
  fcntl(mestre_, F_SETFL, fcntl(mestre_, F_GETFL) | O_NONBLOCK);
  const char* tmp = std::getenv("TMPDIR");
  std::string pasta = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-balanca-XXXXXX";
  // mkdtemp fills in the X's in place, giving each instance its own directory, so several scales
  // can all name their link "porta". If it fails, the terminal's own path is published.
  if (mkdtemp(pasta.data())) {
    pastaLigacao_ = pasta;
    ligacao_ = pastaLigacao_ + "/porta";
    if (symlink(caminho_.c_str(), ligacao_.c_str()) != 0) ligacao_ = caminho_;
  } else {
    ligacao_ = caminho_;
  }
  // Started last, because the loop uses the descriptors and the settings made above.
  t_ = std::thread([this] { Laco(); });
}

TBalancaFalsa::~TBalancaFalsa() { Desligar(); }

// May be called again, as the destructor does after an explicit call: the cleared folder, the
// joinable test and the -1 descriptors turn a second call into a no-op.
void TBalancaFalsa::Desligar() {
  // The link goes first: the port is never found again once the terminal starts closing.
  if (!pastaLigacao_.empty()) {
    unlink(ligacao_.c_str());
    rmdir(pastaLigacao_.c_str());
    pastaLigacao_.clear();
  }
  parar_ = true;
  // The join precedes the closes, so the loop cannot poll or write to a descriptor number that has
  // been closed and perhaps reused.
  if (t_.joinable()) t_.join();
  if (escravo_ >= 0) close(escravo_);
  if (mestre_ >= 0) close(mestre_);
  escravo_ = mestre_ = -1;
}

// Shows the settings the client made on the port, since both descriptors refer to the same
// terminal. After shutdown the call fails and the result stays zeroed.
termios TBalancaFalsa::TermiosAtual() const {
  termios t{};
  tcgetattr(escravo_, &t);
  return t;
}

void TBalancaFalsa::DefinirPeso(double kg) {
  std::lock_guard<std::mutex> g(m_);
  peso_ = kg;
}

// Returns false and keeps the old state when the model has no frame for the new one.
bool TBalancaFalsa::DefinirEstado(TEstado e) {
  std::lock_guard<std::mutex> g(m_);
  if (e != TEstado::Mudo && !RespostaModelo(modelo_, peso_, e)) return false;
  estado_ = e;
  return true;
}

std::vector<std::chrono::steady_clock::time_point> TBalancaFalsa::MomentosPedidos() const {
  std::lock_guard<std::mutex> g(m_);
  return momentos_;
}

// Writes may be partial, so it continues from the last byte taken. When the terminal is full it
// waits up to 100 ms for room before giving up.
void TBalancaFalsa::Responder(const std::string& bytes) {
  if (bytes.empty()) return;
  size_t feito = 0;
  while (feito < bytes.size()) {
    const ssize_t k = write(mestre_, bytes.data() + feito, bytes.size() - feito);
    if (k > 0) {
      feito += static_cast<size_t>(k);
    } else {
      pollfd p{mestre_, POLLOUT, 0};
      if (poll(&p, 1, 100) <= 0) return;  // nobody reads: the rest is lost, as on a cable
    }
  }
}

void TBalancaFalsa::Laco() {
  const std::string pedido = PedidoModelo(modelo_);
  auto proximoFluxo = std::chrono::steady_clock::now();
  while (!parar_) {
    pollfd p{mestre_, POLLIN, 0};
    // The 10 ms limit bounds how long the loop goes without looking at the stop flag and the
    // stream timer.
    poll(&p, 1, 10);
    char buf[512];
    const ssize_t k = read(mestre_, buf, sizeof buf);
    std::string resposta;
    {
      std::lock_guard<std::mutex> g(m_);
      if (k > 0) recebido_.append(buf, static_cast<size_t>(k));
      // Requests, a price message, or bytes this scale does not know (dropped without answer).
      while (!recebido_.empty()) {
        if (!pedido.empty() && recebido_.compare(0, pedido.size(), pedido) == 0) {
          recebido_.erase(0, pedido.size());
          ++pedidos_;
          // Recorded before the answer is built, so a silent scale still counts the requests it
          // receives.
          momentos_.push_back(std::chrono::steady_clock::now());
          if (auto r = RespostaModelo(modelo_, peso_, estado_)) resposta += *r;
          continue;
        }
        // Keeps a partial request, such as "{R" of "{RW}", until the next read completes it.
        if (!pedido.empty() && pedido.compare(0, recebido_.size(), recebido_) == 0) break;  // a request begun
        if (AceitaPreco(modelo_) && recebido_[0] == STX) {
          const size_t etx = recebido_.find(ETX);
          // A price message without its ETX is awaited until 16 bytes have gathered; after that
          // the whole buffer is dropped and refused.
          if (etx == std::string::npos && recebido_.size() < 16) break;
          const std::string corpo = recebido_.substr(1, etx == std::string::npos ? 0 : etx - 1);
          // STX sits at index 0 and six digits at 1 to 6, so ETX must be at 7. STX "001250" ETX
          // stores 1250 and is acknowledged; any other length or a non-digit gets NAK and leaves
          // the price alone.
          bool ok = etx == 7 && corpo.size() == 6;
          for (char c : corpo) ok = ok && c >= '0' && c <= '9';
          recebido_.erase(0, etx == std::string::npos ? recebido_.size() : etx + 1);
          if (ok) preco_ = std::atoll(corpo.c_str());
          if (estado_ != TEstado::Mudo) resposta += C(ok ? ACK : NAK);
          continue;
        }
        // Dropping a single byte lets a request behind noise still be found. Streaming models
        // discard all their input this way.
        recebido_.erase(0, 1);
      }
      if (pedido.empty() && std::chrono::steady_clock::now() >= proximoFluxo) {
        // The next sending is timed from now, so a delayed loop does not send a burst of overdue
        // frames.
        proximoFluxo = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        if (auto r = RespostaModelo(modelo_, peso_, estado_)) resposta += *r;
      }
    }
    // Sent after the lock is released, so a client that is slow to read does not hold up
    // DefinirPeso or DefinirEstado.
    Responder(resposta);
  }
}

}  // namespace kv::scaledev
