/*
 * Opens, configures, writes and reads a Linux serial device in raw mode, over a non-blocking
 * descriptor whose waits are done with poll. MontarTermios turns the settings into terminal flags,
 * Abrir applies them to a port it holds exclusively, and LerAte is the single read loop behind Ler
 * and LerOuFalhar. Bytes received beyond what one read returns stay in pendente_ and are served
 * first by the next one, until the port is opened again, closed or its input cleared. Abrir must
 * succeed before sending or reading, which otherwise throw ESerial.
 */
#include "core/porta_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace kv::core {

namespace {

using Relogio = std::chrono::steady_clock;

// The reason of a system failure in the operator's language (the errno number for the rest).
std::string Motivo(int e) {
  // Takes the error number as an argument because callers save errno before close(), which may
  // change it.
  switch (e) {
    case EACCES:
    case EPERM: return "sem permissão de acesso";
    case ENOENT:
    case ENODEV:
    case ENXIO: return "a porta não existe";
    case EBUSY: return "a porta está em uso por outro programa";
    case ENOTTY:
    case EINVAL: return "não é uma porta serial";
    case EIO: return "erro de comunicação com o dispositivo";
    case EISDIR: return "não é uma porta serial";
    default: return "erro do sistema " + std::to_string(e);
  }
}

// Once per process and text.
void AvisarUmaVez(const std::string& texto) {
  static std::mutex m;
  static std::set<std::string> ditos;
  {
    // The lock covers only the set of texts already given. The notice routine runs outside it, so
    // it may take its time or cause another notice without a deadlock.
    std::lock_guard<std::mutex> g(m);
    if (!ditos.insert(texto).second) return;
  }
  if (AvisoSerial()) AvisoSerial()(texto);
}

// termios takes Bxxx constants, so only the rates listed here can be set; any other rate throws.
speed_t Velocidade(int baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    default: throw ESerial("Velocidade serial não suportada: " + std::to_string(baud));
  }
}

}  // namespace

std::function<void(const std::string&)>& AvisoSerial() {
  // Returned by reference so that the program can install its own routine; until then notices go
  // to the error stream. An empty function silences them.
  static std::function<void(const std::string&)> f = [](const std::string& t) { std::cerr << t << '\n'; };
  return f;
}

// The tables are indexed by the numeric value of each enum, so their order must follow the enum
// declarations. With 9600 baud, 8 data bits and value 0 in the three enums the text is
// "9600,8,N,1,NENHUM".
std::string ConfigSerialTexto(const TConfigSerial& c) {
  static const char* paridades[] = {"N", "O", "E", "M", "S"};
  static const char* stops[] = {"1", "1.5", "2"};
  static const char* hs[] = {"NENHUM", "XON/XOFF", "RTS/CTS", "DTR/DSR"};
  return std::to_string(c.Baud) + "," + std::to_string(c.DataBits) + "," + paridades[static_cast<int>(c.Parity)] + "," +
         stops[static_cast<int>(c.Stop)] + "," + hs[static_cast<int>(c.HandShake)];
}

termios MontarTermios(const TConfigSerial& c, const termios& base) {
  termios t = base;
  // Raw mode comes before the other settings because cfmakeraw itself sets 8 data bits and turns
  // parity off; run later, it would undo the choices below.
  cfmakeraw(&t);
  const speed_t v = Velocidade(c.Baud);
  cfsetispeed(&t, v);
  cfsetospeed(&t, v);
  // Old bits are cleared before the new ones are added. CS8 fills the whole CSIZE mask, so adding
  // CS7 over it would still leave 8 data bits.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines, so a device that gives no carrier still works; CREAD
  // turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  switch (c.DataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: throw ESerial("Quantidade de bits de dados inválida: " + std::to_string(c.DataBits));
  }
  switch (c.Parity) {
    case TKrvSerialParity::pNone: break;
    case TKrvSerialParity::pOdd: t.c_cflag |= PARENB | PARODD; break;
    case TKrvSerialParity::pEven: t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD set gives mark (1), clear gives space (0).
    case TKrvSerialParity::pMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case TKrvSerialParity::pSpace: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (c.Stop == TKrvSerialStop::s2) t.c_cflag |= CSTOPB;
  if (c.Stop == TKrvSerialStop::s1eMeio) {
    // The UART sends 1.5 stop bits for CSTOPB with 5 data bits; with more it sends 2.
    t.c_cflag |= CSTOPB;
    if (c.DataBits != 5) AvisarUmaVez("Porta serial: 1,5 bit de parada só existe com 5 bits de dados; usando 2.");
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  switch (c.HandShake) {
    case TKrvHandShake::hsNenhum: break;
    case TKrvHandShake::hsXON_XOFF: t.c_iflag |= IXON | IXOFF; break;
    case TKrvHandShake::hsRTS_CTS: t.c_cflag |= CRTSCTS; break;
    // termios has no flag for this mode, so only the notice is given here; Abrir raises DTR once
    // the port is configured.
    case TKrvHandShake::hsDTR_DSR:
      AvisarUmaVez("Porta serial: controle DTR/DSR liga o DTR e não observa o DSR (limite do Linux).");
      break;
  }
  // With both at zero a read returns at once with whatever has arrived, possibly nothing. All
  // waiting is left to poll in LerAte.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

std::string CaminhoPortaSerial(const std::string& porta) {
  std::string p = porta;
  for (char& ch : p) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // COM names count from 1 and ttyS devices from 0: "com3" becomes /dev/ttyS2, and COM0 is refused
  // by the n < 1 test. Other names are returned as given, with their case kept.
  if (p.size() > 3 && p.compare(0, 3, "COM") == 0 && std::isdigit(static_cast<unsigned char>(p[3]))) {
    const int n = std::atoi(p.c_str() + 3);
    const std::string caminho = "/dev/ttyS" + std::to_string(n - 1);
    struct stat st {};
    if (n < 1 || stat(caminho.c_str(), &st) != 0)
      throw ESerial("A porta " + porta +
                    " não existe neste computador: informe o dispositivo serial (/dev/ttyS*, /dev/ttyUSB* "
                    "ou /dev/ttyACM*)");
    return caminho;
  }
  return porta;
}

TPortaSerial::~TPortaSerial() {
  // Closes directly, without the wait for queued output that Fechar does.
  if (fd_ >= 0) close(fd_);
}

void TPortaSerial::Abrir(const std::string& porta, const TConfigSerial& c) {
  // A port already open is closed first, and fd_ is set only after every step has succeeded. A
  // failure therefore leaves the object closed, and each error path closes the local descriptor
  // itself.
  Fechar();
  porta_ = porta;
  if (porta.empty()) throw ESerial("Porta serial não informada");
  const std::string caminho = CaminhoPortaSerial(porta);
  const termios desejado = MontarTermios(c, termios{});  // refuses bad settings before opening
  (void)desejado;
  // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open from
  // waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started later.
  int fd = open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ESerial("Não foi possível abrir a porta " + porta + ": " + Motivo(errno));
  termios t{};
  // Also serves as the test that the path is a terminal at all: a regular file fails here with
  // ENOTTY.
  if (tcgetattr(fd, &t) != 0) {
    const int e = errno;
    close(fd);
    throw ESerial("A porta " + porta + " não é uma porta serial" + (e == ENOTTY ? "" : ": " + Motivo(e)));
  }
  // Exclusive while open: another open of the port fails with EBUSY (root is not kept out).
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int e = errno;
    close(fd);
    throw ESerial("Não foi possível reservar a porta " + porta + ": " + Motivo(e));
  }
  // Built again over the device's current settings, so that whatever MontarTermios does not touch
  // keeps the driver's value.
  t = MontarTermios(c, t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    const int e = errno;
    close(fd);
    throw ESerial("Não foi possível configurar a porta " + porta + ": " + Motivo(e));
  }
  if (c.HandShake == TKrvHandShake::hsDTR_DSR) {
    int bits = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &bits);  // a pseudo-terminal has no modem lines: ignored there
  }
  fd_ = fd;
  pendente_.clear();
}

void TPortaSerial::Fechar() {
  if (fd_ < 0) return;
  // Waits until queued output has been transmitted, so closing can take as long as the device
  // needs to accept it.
  tcdrain(fd_);
  ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
  pendente_.clear();
}

void TPortaSerial::Enviar(const std::string& dados, int intervaloMs) {
  if (fd_ < 0) throw ESerial("Porta não está aberta: " + porta_);
  const auto escrever = [&](const char* d, size_t n) {
    size_t feito = 0;
    while (feito < n) {
      // A write may accept only part of the data, so the loop continues from the bytes already
      // taken. When the output queue is full it waits up to 10 seconds for room; that limit
      // applies to each wait, not to the whole send.
      const ssize_t k = write(fd_, d + feito, n - feito);
      if (k > 0) {
        feito += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0) throw ESerial("Tempo esgotado enviando para " + porta_);
        continue;
      }
      throw ESerial("Erro enviando para " + porta_ + ": " + Motivo(errno));
    }
  };
  if (intervaloMs > 0) {
    for (char ch : dados) {
      escrever(&ch, 1);
      // The pause follows every byte, the last one included: 20 bytes at 5 ms take at least 100
      // ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(intervaloMs));
    }
  } else {
    escrever(dados.data(), dados.size());
  }
}

std::string TPortaSerial::Ler(int numBytes, int timeoutMs, int terminador) {
  bool completo = false;
  // Whether the read completed is dropped here: after a timeout the caller gets the bytes that did
  // arrive, possibly none.
  return LerAte(numBytes, timeoutMs, terminador, completo);
}

std::string TPortaSerial::LerOuFalhar(int numBytes, int timeoutMs, int terminador) {
  bool completo = false;
  std::string r = LerAte(numBytes, timeoutMs, terminador, completo);
  // Bytes received before the timeout have already left pendente_ and are not returned.
  if (!completo) throw ESerial("Tempo esgotado aguardando resposta de " + porta_);
  return r;
}

// Reads in one of three ways. With a terminator it ends at that byte; with only numBytes it ends
// at that count; with neither it takes a packet, which ends when the line falls silent. `completo`
// tells whether that end was reached.
std::string TPortaSerial::LerAte(int numBytes, int timeoutMs, int terminador, bool& completo) {
  if (fd_ < 0) throw ESerial("Porta não está aberta: " + porta_);
  completo = false;
  // A negative timeout counts as zero: the call then serves what is pending without waiting.
  const auto fim = Relogio::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const bool pacote = numBytes <= 0 && terminador < 0;
  auto ultimoByte = Relogio::time_point{};
  const auto tirar = [&](bool ok) {
    completo = ok;
    std::string r;
    const size_t p = terminador >= 0 ? pendente_.find(static_cast<char>(terminador)) : std::string::npos;
    // The terminator is consumed but not returned. With terminator 13, "OK\r\nAB" gives "OK" and
    // leaves "\nAB" for the next read.
    if (p != std::string::npos) {
      r = pendente_.substr(0, p);
      pendente_.erase(0, p + 1);
    } else {
      size_t n = std::min(pendente_.size(), LimitePacote);
      // When a terminator was asked for but has not come, numBytes only limits how much is handed
      // out.
      if (numBytes > 0) n = std::min(n, static_cast<size_t>(numBytes));
      r = pendente_.substr(0, n);
      pendente_.erase(0, n);
    }
    return r;
  };
  for (;;) {
    if (terminador >= 0 && pendente_.find(static_cast<char>(terminador)) != std::string::npos) return tirar(true);
    if (numBytes > 0 && terminador < 0 && pendente_.size() >= static_cast<size_t>(numBytes)) return tirar(true);
    if (pendente_.size() >= LimitePacote) return tirar(pacote);  // overlong: never an endless read
    const auto agora = Relogio::now();
    auto ate = fim;
    // Once a packet has begun, the wait ends at the earlier of the overall limit and
    // PausaFimPacoteMs after the last byte. Each new byte moves the second of these forward.
    if (pacote && !pendente_.empty()) ate = std::min(fim, ultimoByte + std::chrono::milliseconds(PausaFimPacoteMs));
    const long long resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - agora).count();
    if (resta <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<long long>(resta, INT_MAX)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ESerial("Erro lendo " + porta_ + ": " + Motivo(errno));
    }
    // Nothing arrived in this wait; the deadline test at the top of the loop decides whether to
    // stop.
    if (n == 0) continue;
    if (p.revents & POLLNVAL) throw ESerial("Erro lendo " + porta_ + ": " + Motivo(EBADF));
    char buf[1024];
    const ssize_t k = read(fd_, buf, sizeof buf);
    if (k > 0) {
      pendente_.append(buf, static_cast<size_t>(k));
      ultimoByte = Relogio::now();
    } else if (k == 0 || errno == EIO) {
      // The other end of a pseudo-terminal is closed, or a terminal hung up: nothing to read now.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (errno != EAGAIN && errno != EINTR) {
      throw ESerial("Erro lendo " + porta_ + ": " + Motivo(errno));
    }
  }
  if (pacote && !pendente_.empty()) TempoFimPacote += Relogio::now() - ultimoByte;
  // When time runs out, a packet with at least one byte is complete, while a missing terminator or
  // count is not.
  return tirar(pacote && !pendente_.empty());
}

void TPortaSerial::LimparEntrada() {
  pendente_.clear();
  if (fd_ < 0) return;
  // The port's input queue is flushed first, then bytes that still turn up are read and dropped.
  // The zero poll timeout means this never waits for new data.
  tcflush(fd_, TCIFLUSH);
  char buf[1024];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    if (read(fd_, buf, sizeof buf) <= 0) break;
  }
}

int TPortaSerial::BytesEsperando() const {
  // Adds what the system still holds to what was already read into pendente_. A failed query
  // counts as zero.
  int n = 0;
  if (fd_ >= 0 && ioctl(fd_, FIONREAD, &n) != 0) n = 0;
  return n + static_cast<int>(pendente_.size());
}

}  // namespace kv::core
