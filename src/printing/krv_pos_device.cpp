/*
 * Sends bytes to a printer and reads its replies through one device object, whatever the
 * connection. The port name fixes the device type when it is set; activation turns that type into
 * a transport, opens it and keeps it until deactivation. Sending, reading and clearing input then
 * go to that transport, except where an installed hook takes over. The order is therefore port,
 * activation, transfer, and the port cannot change while the device is active. Descriptor
 * transports and the in-memory sink cut replies out of their received bytes with the same helper.
 */
#include "printing/krv_pos_device.h"

#include "core/porta_serial.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <thread>

namespace kv::printing {

namespace {

using Relogio = std::chrono::steady_clock;

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// accented bytes can have as plain char.
std::string Maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// compare clips the range to the length of s, so a text shorter than the prefix is simply unequal.
bool ComecaCom(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Reads errno, so it has to run straight after the failed system call, before another call can
// change it.
std::string ErroSistema(const std::string& oque, const std::string& porta) {
  return oque + " " + porta + ": " + std::strerror(errno);
}

// Takes a reply out of the bytes received: up to an awaited terminator that has arrived (the
// terminator is dropped), else at most `numBytes` when a count is awaited, else all of them.
ByteString TirarResposta(ByteString& recebido, int numBytes, int terminador) {
  ByteString r;
  const size_t p = terminador >= 0 ? recebido.find(static_cast<char>(terminador)) : std::string::npos;
  if (p != std::string::npos) {
    // With terminator 10 and "OK\nAB" received, the reply is "OK" and "AB" stays for the next
    // read.
    r = recebido.substr(0, p);
    recebido.erase(0, p + 1);
  } else if (numBytes > 0 && terminador < 0) {
    r = recebido.substr(0, std::min(recebido.size(), static_cast<size_t>(numBytes)));
    recebido.erase(0, r.size());
  } else {
    // A terminator that was awaited but has not arrived also ends here, so the partial reply is
    // handed over whole and the count is ignored.
    r.swap(recebido);
  }
  return r;
}

}  // namespace

// Indexed by the enumerator's value, so the table must keep the enum's order and a new type needs
// its name added here.
const char* DeviceTypeNome(TKrvDeviceType t) {
  static const char* k[] = {"dtNone", "dtFile", "dtSerial", "dtParallel", "dtTCP",
                            "dtRawPrinter", "dtHook", "dtUSB", "dtBlueTooth", "dtSink"};
  return k[static_cast<int>(t)];
}

// ---- Transports

class TKrvTransporte {
 public:
  // Virtual because the device owns its transport through a pointer to this base.
  virtual ~TKrvTransporte() = default;
  virtual void Abrir() = 0;
  virtual void Fechar() = 0;
  virtual void Enviar(const ByteString& dados, int intervaloMs) = 0;
  virtual ByteString Ler(int numBytes, int timeoutMs, int terminador) = 0;
  // Does nothing by default, which suits a transport without input, such as the CUPS one.
  virtual void LimparEntrada() {}
};

namespace {

// Reads with a deadline over a non-blocking file descriptor, keeping bytes that arrived after a
// terminator for the next read.
class TransporteFd : public TKrvTransporte {
 public:
  explicit TransporteFd(std::string porta) : porta_(std::move(porta)) {}
  // Closes the descriptor even when the transport is destroyed without a call to Fechar.
  ~TransporteFd() override { FecharFd(); }
  void Fechar() override { FecharFd(); }

  // With a pause, each byte is written alone and followed by a sleep, so the call blocks for at
  // least size times interval: 100 bytes at 2 ms take 200 ms or more.
  void Enviar(const ByteString& dados, int intervaloMs) override {
    if (fd_ < 0) throw EKrvDevice("Porta não está aberta: " + porta_);
    if (intervaloMs > 0) {
      for (char c : dados) {
        EscreverTudo(&c, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(intervaloMs));
      }
    } else {
      EscreverTudo(dados.data(), dados.size());
    }
  }

  // Bytes left by an earlier read are tried first, then the descriptor is polled until one
  // deadline that covers the whole reply. A terminator takes precedence over a count. With
  // neither, the loop runs to the deadline and returns everything that came.
  ByteString Ler(int numBytes, int timeoutMs, int terminador) override {
    if (fd_ < 0) throw EKrvDevice("Porta não está aberta: " + porta_);
    auto fim = Relogio::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
      const bool completa = terminador >= 0 ? pendente_.find(static_cast<char>(terminador)) != std::string::npos
                                            : numBytes > 0 && pendente_.size() >= static_cast<size_t>(numBytes);
      if (completa) return TirarResposta(pendente_, numBytes, terminador);
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
      // With a zero time-out the loop ends here, before the descriptor is touched, and only bytes
      // already pending are returned.
      if (resta <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      int n = poll(&p, 1, static_cast<int>(std::min<long long>(resta, INT_MAX)));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EKrvDevice(ErroSistema("Erro lendo", porta_));
      }
      if (n == 0) break;
      char buf[4096];
      ssize_t k = read(fd_, buf, sizeof buf);
      if (k > 0) {
        pendente_.append(buf, static_cast<size_t>(k));
      } else if (k == 0) {
        // A read of zero bytes on a socket means the other end has closed. On a device node it can
        // just mean that there is no data yet, so the loop tries again, and the short sleep keeps
        // it from spinning.
        if (EhSocket()) throw EKrvDevice("Conexão encerrada pela impressora: " + porta_);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } else if (errno != EAGAIN && errno != EINTR) {
        if (errno == EIO && !EhSocket()) {  // a terminal whose other end is not open yet
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        throw EKrvDevice(ErroSistema("Erro lendo", porta_));
      }
    }
    // Time-out: whatever arrived.
    return TirarResposta(pendente_, numBytes, terminador);
  }

  // Drops the pending bytes and whatever can be read right now. Polling with a zero wait keeps it
  // from blocking, and a read error just ends the draining.
  void LimparEntrada() override {
    pendente_.clear();
    if (fd_ < 0) return;
    char buf[1024];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t k = read(fd_, buf, sizeof buf);
      if (k <= 0) break;
    }
  }

 protected:
  // Tells Ler whether a read of zero bytes means a closed connection.
  virtual bool EhSocket() const { return false; }
  // write may accept only part of the data, so the loop resumes at feito. When there is no room it
  // waits up to 10 seconds; that limit applies to one stall, not to the whole transmission, so a
  // slow printer that keeps accepting bytes is not cut off.
  void EscreverTudo(const char* d, size_t n) {
    size_t feito = 0;
    while (feito < n) {
      ssize_t k = write(fd_, d + feito, n - feito);
      if (k > 0) {
        feito += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0) throw EKrvDevice("Tempo esgotado enviando para " + porta_);
        continue;
      }
      throw EKrvDevice(ErroSistema("Erro enviando para", porta_));
    }
  }
  // Resetting fd_ makes a second call, such as the destructor's after Fechar, skip the close.
  // Clearing pendente_ keeps replies of this connection out of the next one.
  void FecharFd() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pendente_.clear();
  }
  std::string porta_;
  int fd_ = -1;
  ByteString pendente_;
};

// Serves two uses, chosen by criar_: an ordinary file that is created if missing and appended to,
// and a device node that must already exist.
class TransporteArquivo : public TransporteFd {
 public:
  TransporteArquivo(std::string porta, std::string caminho, bool criar)
      : TransporteFd(std::move(porta)), caminho_(std::move(caminho)), criar_(criar) {}
  void Abrir() override {
    if (criar_) {
      fd_ = open(caminho_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } else {
      // O_NONBLOCK keeps the open and later reads from hanging, and O_NOCTTY keeps a terminal from
      // becoming the process's controlling one.
      fd_ = open(caminho_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // A node that refuses reading may still accept writing, so these two errors lead to a
      // write-only attempt. A missing node is reported at once.
      if (fd_ < 0 && (errno == EACCES || errno == EROFS))
        fd_ = open(caminho_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) throw EKrvDevice(ErroSistema("Não foi possível abrir a porta", porta_));
  }

 private:
  std::string caminho_;
  bool criar_;
};

// The serial port itself is the machine's shared one; this only maps the printer's settings and
// its errors onto the device's.
class TransporteSerial : public TKrvTransporte {
 public:
  // Keeps a reference to the device, which owns this transport. The settings are read in Abrir, so
  // changing the baud rate on an open port takes effect at the next activation.
  TransporteSerial(std::string porta, std::string caminho, const TKrvDevice& d)
      : porta_(std::move(porta)), caminho_(std::move(caminho)), d_(d) {}
  void Abrir() override {
    kv::core::TConfigSerial c;
    c.Baud = d_.Baud;
    c.DataBits = d_.DataBits;
    // Only these upper-case letters are recognised; any other value means no parity.
    c.Parity = d_.Parity == 'E'   ? kv::core::TKrvSerialParity::pEven
               : d_.Parity == 'O' ? kv::core::TKrvSerialParity::pOdd
               : d_.Parity == 'M' ? kv::core::TKrvSerialParity::pMark
               : d_.Parity == 'S' ? kv::core::TKrvSerialParity::pSpace
                                  : kv::core::TKrvSerialParity::pNone;
    c.Stop = d_.StopBits == 2 ? kv::core::TKrvSerialStop::s2 : kv::core::TKrvSerialStop::s1;
    c.HandShake = d_.HandShake == TKrvDevice::THandShake::hsRTS_CTS    ? kv::core::TKrvHandShake::hsRTS_CTS
                  : d_.HandShake == TKrvDevice::THandShake::hsXON_XOFF ? kv::core::TKrvHandShake::hsXON_XOFF
                                                                       : kv::core::TKrvHandShake::hsNenhum;
    Traduzir([&] { porta_serial_.Abrir(caminho_, c); });
  }
  void Fechar() override { porta_serial_.Fechar(); }
  void Enviar(const ByteString& dados, int intervaloMs) override {
    Traduzir([&] { porta_serial_.Enviar(dados, intervaloMs); });
  }
  ByteString Ler(int numBytes, int timeoutMs, int terminador) override {
    ByteString r;
    Traduzir([&] { r = porta_serial_.Ler(numBytes, timeoutMs, terminador); });
    return r;
  }
  void LimparEntrada() override { porta_serial_.LimparEntrada(); }

 private:
  // Runs the call and turns the serial layer's exception into EKrvDevice, so callers of the device
  // can catch the same type as for the other transports. Other exceptions pass through unchanged.
  template <class F>
  void Traduzir(F&& f) {
    try {
      f();
    } catch (const kv::core::ESerial& e) {
      throw EKrvDevice(e.what());
    }
  }
  std::string porta_, caminho_;
  const TKrvDevice& d_;
  kv::core::TPortaSerial porta_serial_;
};

class TransporteTcp : public TransporteFd {
 public:
  TransporteTcp(std::string porta, std::string host, std::string servico, int timeoutMs)
      : TransporteFd(std::move(porta)), host_(std::move(host)), servico_(std::move(servico)), timeout_(timeoutMs) {}
  // Tries the resolved addresses, IPv4 or IPv6, in order until one connects. The connection is
  // non-blocking so that its wait can be limited; the limit applies to each address, so several
  // silent ones add up.
  void Abrir() override {
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int e = getaddrinfo(host_.c_str(), servico_.c_str(), &dica, &res);
    if (e != 0) throw EKrvDevice("Endereço inválido " + porta_ + ": " + gai_strerror(e));
    std::string erro = "sem endereço";
    for (addrinfo* a = res; a; a = a->ai_next) {
      int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) continue;
      int r = connect(fd, a->ai_addr, a->ai_addrlen);
      if (r != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // The wait is at least 3 seconds: a time-out of 500 ms is raised to 3000, while 5000 is
        // kept.
        r = poll(&p, 1, std::max(timeout_, 3000)) > 0 ? 0 : -1;
        if (r == 0) {
          int soerr = 0;
          socklen_t l = sizeof soerr;
          // A writable socket only means that the attempt has ended. SO_ERROR tells how; without
          // it a refused connection would count as open. The code is copied to errno so the common
          // error path below can report it.
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &l);
          if (soerr) {
            errno = soerr;
            r = -1;
          }
        } else {
          errno = ETIMEDOUT;
        }
      }
      if (r == 0) {
        int um = 1;
        // Turns off the delay that gathers small writes, so short commands leave at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
        fd_ = fd;
        break;
      }
      // Saved before close, which may change errno. If no address works, the message carries the
      // reason of the last failed connection.
      erro = std::strerror(errno);
      close(fd);
    }
    freeaddrinfo(res);
    if (fd_ < 0) throw EKrvDevice("Não foi possível conectar a " + porta_ + ": " + erro);
  }

 protected:
  bool EhSocket() const override { return true; }

 private:
  std::string host_, servico_;
  int timeout_;
};

// One raw job per transmission on a CUPS queue.
class TransporteCups : public TKrvTransporte {
 public:
  TransporteCups(std::string porta, std::string fila) : porta_(std::move(porta)), fila_(std::move(fila)) {}
  // Only the name is checked here; CUPS is first contacted in Enviar.
  void Abrir() override {
    if (fila_.empty()) throw EKrvDevice("Fila de impressão não informada: " + porta_);
  }
  void Fechar() override {}
  // Create, start, write and finish must run in this order. The raw format asks CUPS to pass the
  // printer's commands on unconverted. Each call is a job of its own, so data split over two calls
  // can have another job printed in between. The pause between bytes is ignored.
  void Enviar(const ByteString& dados, int) override {
    int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila_.c_str(), "KrvPosPrinter", 0, nullptr);
    if (job <= 0) throw EKrvDevice("Erro criando trabalho em " + porta_ + ": " + cupsLastErrorString());
    // The final 1 marks this as the last document of the job.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila_.c_str(), job, "KrvPosPrinter", CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
      throw EKrvDevice("Erro enviando para " + porta_ + ": " + cupsLastErrorString());
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str());
      throw EKrvDevice("Erro enviando para " + porta_ + ": " + cupsLastErrorString());
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila_.c_str()) != IPP_STATUS_OK)
      throw EKrvDevice("Erro enviando para " + porta_ + ": " + cupsLastErrorString());
  }
  ByteString Ler(int, int, int) override { throw EKrvDevice("A porta " + porta_ + " não permite leitura"); }

 private:
  std::string porta_, fila_;
};

// Stands in for a printer in memory. The sink is shared with whoever obtained it from the device,
// so each method locks its mutex before touching it.
class TransporteSink : public TKrvTransporte {
 public:
  explicit TransporteSink(std::shared_ptr<TKrvDeviceSink> s) : s_(std::move(s)) {}
  void Abrir() override {
    std::lock_guard<std::mutex> g(s_->Mutex);
    ++s_->Aberturas;
  }
  void Fechar() override {
    std::lock_guard<std::mutex> g(s_->Mutex);
    ++s_->Fechamentos;
  }
  void Enviar(const ByteString& dados, int) override {
    std::lock_guard<std::mutex> g(s_->Mutex);
    s_->Recebido += dados;
    s_->Envios.push_back(dados);
    // Responder runs with the mutex held, so it must not lock it again. Its answer is queued for
    // the next Ler.
    if (s_->Responder) s_->Entrada += s_->Responder(dados);
  }
  // Does not wait: the time-out is ignored and the reply is cut from what is already queued, which
  // may be nothing.
  ByteString Ler(int numBytes, int, int terminador) override {
    std::lock_guard<std::mutex> g(s_->Mutex);
    return TirarResposta(s_->Entrada, numBytes, terminador);
  }
  void LimparEntrada() override {
    std::lock_guard<std::mutex> g(s_->Mutex);
    s_->Entrada.clear();
  }

 private:
  std::shared_ptr<TKrvDeviceSink> s_;
};

}  // namespace

// ---- Device

TKrvDevice::TKrvDevice() {
  // USB ids of receipt-printer makers whose whole printer-class range speaks their command set.
  TabelaIdsUSB = {
      {0x04B8, 0, "Epson", TKrvTipoDispositivoUSB::tduImpressoraPos, 1},
      {0x0DD4, 0, "Custom", TKrvTipoDispositivoUSB::tduImpressoraPos, 7},
  };
}

// Deactivation can throw, for example from a hook, and an exception leaving a destructor would end
// the program.
TKrvDevice::~TKrvDevice() {
  try {
    Desativar();
  } catch (...) {
  }
}

// Prefixes are matched in any case, but paths under /dev as typed, since Linux file names are
// case-sensitive. COM and LPT need a digit after them, so "COM1" is serial while "COMANDA.TXT" is
// a file. Any other name is also taken as a file, so a mistyped prefix ends up as a file name.
TKrvDeviceType TKrvDevice::TipoDaPorta(const std::string& porta) {
  if (porta.empty()) return TKrvDeviceType::dtNone;
  std::string p = Maiusculas(porta);
  if (ComecaCom(p, "TCP:")) return TKrvDeviceType::dtTCP;
  if (ComecaCom(p, "RAW:")) return TKrvDeviceType::dtRawPrinter;
  if (ComecaCom(p, "BTH:")) return TKrvDeviceType::dtBlueTooth;
  if (ComecaCom(p, "SINK:")) return TKrvDeviceType::dtSink;
  if (ComecaCom(p, "DLL")) return TKrvDeviceType::dtHook;
  if (ComecaCom(p, "USB")) return TKrvDeviceType::dtUSB;
  if (p.size() > 3 && ComecaCom(p, "COM") && std::isdigit(static_cast<unsigned char>(p[3])))
    return TKrvDeviceType::dtSerial;
  if (p.size() > 3 && ComecaCom(p, "LPT") && std::isdigit(static_cast<unsigned char>(p[3])))
    return TKrvDeviceType::dtParallel;
  if (ComecaCom(porta, "/dev/usb/lp")) return TKrvDeviceType::dtUSB;
  if (ComecaCom(porta, "/dev/tty") || ComecaCom(porta, "/dev/pts/") || ComecaCom(porta, "/dev/rfcomm"))
    return TKrvDeviceType::dtSerial;
  if (ComecaCom(porta, "/dev/lp")) return TKrvDeviceType::dtParallel;
  return TKrvDeviceType::dtFile;
}

// Name and type change together, so tipo_ matches porta_. Setting the same name again is accepted
// even while active.
void TKrvDevice::SetPorta(const std::string& porta) {
  if (porta == porta_) return;
  if (ativo_) throw EKrvDevice("Não é possível mudar a porta com o dispositivo ativo");
  porta_ = porta;
  tipo_ = TipoDaPorta(porta);
}

// Gives the form SetParamsString reads back, for example "9600,8,N,1,NENHUM".
std::string TKrvDevice::ParamsString() const {
  const char* hs = HandShake == THandShake::hsRTS_CTS ? "RTS/CTS" : (HandShake == THandShake::hsXON_XOFF ? "XON/XOFF" : "NENHUM");
  return std::to_string(Baud) + "," + std::to_string(DataBits) + "," + std::string(1, Parity) + "," +
         std::to_string(StopBits) + "," + hs;
}

// Missing or empty fields among the first four keep their current value, so ",,E" changes only the
// parity. A fifth field sets the handshake, and any text other than the two known names turns it
// off.
void TKrvDevice::SetParamsString(const std::string& s) {
  std::vector<std::string> p;
  std::string atual;
  // The added comma closes the last field, so nothing is left over after the loop.
  for (char c : s + ",") {
    if (c == ',') {
      p.push_back(atual);
      atual.clear();
    } else if (c != ' ') {
      atual.push_back(c);
    }
  }
  try {
    if (p.size() > 0 && !p[0].empty()) Baud = std::stoi(p[0]);
    if (p.size() > 1 && !p[1].empty()) DataBits = std::stoi(p[1]);
    if (p.size() > 2 && !p[2].empty()) Parity = static_cast<char>(std::toupper(static_cast<unsigned char>(p[2][0])));
    if (p.size() > 3 && !p[3].empty()) StopBits = std::stoi(p[3]);
  } catch (...) {
    throw EKrvDevice("Parâmetros seriais inválidos: " + s);
  }
  if (p.size() > 4) {
    std::string h = Maiusculas(p[4]);
    HandShake = h == "RTS/CTS" ? THandShake::hsRTS_CTS : (h == "XON/XOFF" ? THandShake::hsXON_XOFF : THandShake::hsNenhum);
  }
}

std::string TKrvDevice::CaminhoDispositivo() const {
  std::string p = Maiusculas(porta_);
  switch (tipo_) {
    case TKrvDeviceType::dtSerial:
      try {
        return kv::core::CaminhoPortaSerial(porta_);
      } catch (const kv::core::ESerial& e) {
        throw EKrvDevice(e.what());
      }
    case TKrvDeviceType::dtParallel:
      // LPT ports count from 1 and the device nodes from 0, so "LPT1" becomes "/dev/lp0".
      if (ComecaCom(p, "LPT")) return "/dev/lp" + std::to_string(std::atoi(p.c_str() + 3) - 1);
      return porta_;
    case TKrvDeviceType::dtUSB:
      if (ComecaCom(p, "USB")) {
        // Drops "USB" and the one separator after it: "USB:lp0" leaves "lp0", which is looked up
        // in PastaDispositivosUSB. A name starting with '/' is taken as a full path.
        std::string nome = porta_.size() > 4 ? porta_.substr(4) : std::string();
        if (nome.empty()) throw EKrvDevice("Informe a impressora USB (por exemplo USB:lp0)");
        if (nome[0] == '/') return nome;
        return PastaDispositivosUSB + "/" + nome;
      }
      return porta_;
    default: return porta_;
  }
}

// Does nothing when already active. With HookAtivar no transport is created, so data passes only
// through the other hooks; without them, sends are dropped and reads come back empty.
void TKrvDevice::Ativar() {
  if (ativo_) return;
  if (HookAtivar) {
    HookAtivar(porta_);
    ativo_ = true;
    return;
  }
  std::unique_ptr<TKrvTransporte> t;
  switch (tipo_) {
    // Leaves t empty, so the device becomes active without a transport.
    case TKrvDeviceType::dtNone: break;
    case TKrvDeviceType::dtFile: t = std::make_unique<TransporteArquivo>(porta_, porta_, true); break;
    case TKrvDeviceType::dtParallel:
    case TKrvDeviceType::dtUSB: t = std::make_unique<TransporteArquivo>(porta_, CaminhoDispositivo(), false); break;
    case TKrvDeviceType::dtSerial: t = std::make_unique<TransporteSerial>(porta_, CaminhoDispositivo(), *this); break;
    case TKrvDeviceType::dtTCP: {
      std::string resto = porta_.substr(4);
      std::string host = resto, servico = "9100";
      // An IPv6 address contains colons of its own, so brackets mark where it ends, and a port is
      // read only from a colon right after the closing one.
      if (!resto.empty() && resto[0] == '[') {
        size_t f = resto.find(']');
        host = resto.substr(1, f == std::string::npos ? std::string::npos : f - 1);
        if (f != std::string::npos && f + 1 < resto.size() && resto[f + 1] == ':') servico = resto.substr(f + 2);
      } else if (size_t c = resto.rfind(':'); c != std::string::npos) {
        // "TCP:caixa:9101" gives host "caixa" and port "9101"; without a colon, 9100 is used.
        host = resto.substr(0, c);
        servico = resto.substr(c + 1);
      }
      if (host.empty()) throw EKrvDevice("Endereço TCP não informado: " + porta_);
      t = std::make_unique<TransporteTcp>(porta_, host, servico, TimeOut);
      break;
    }
    case TKrvDeviceType::dtRawPrinter: t = std::make_unique<TransporteCups>(porta_, porta_.substr(4)); break;
    case TKrvDeviceType::dtSink:
      // Called for its effect: it creates sink_ if nobody has asked for it yet, since the
      // transport uses the pointer without testing it.
      Sink();
      t = std::make_unique<TransporteSink>(sink_);
      break;
    case TKrvDeviceType::dtHook:
      throw EKrvDevice("Nenhuma biblioteca carregada para a porta " + porta_);
    case TKrvDeviceType::dtBlueTooth:
      throw EKrvDevice("Porta Bluetooth " + porta_ + " não suportada: pareie a impressora como /dev/rfcomm0");
  }
  // Opened before it is stored: if Abrir throws, t is destroyed and the device stays inactive
  // without a transport.
  if (t) t->Abrir();
  transporte_ = std::move(t);
  ativo_ = true;
}

// The flag is cleared first, so an exception from the hook or from Fechar still leaves the device
// inactive and the destructor does not try again.
void TKrvDevice::Desativar() {
  if (!ativo_) return;
  ativo_ = false;
  if (HookDesativar) {
    HookDesativar();
    return;
  }
  if (transporte_) {
    // Moved to a local so that the transport is destroyed on the way out even if Fechar throws.
    auto t = std::move(transporte_);
    t->Fechar();
  }
}

// The hook is tested before the active flag, so with HookEnviar set the device need not be active.
void TKrvDevice::EnviaString(const ByteString& s) {
  if (HookEnviar) {
    HookEnviar(s);
    return;
  }
  if (!ativo_) throw EKrvDevice("Porta não está aberta: " + porta_);
  if (transporte_) transporte_->Enviar(s, IntervaloAposByte);
}

// HookLer has no terminator parameter, so when one is awaited the bytes are requested one at a
// time, the count is ignored and the terminator is dropped. An empty answer ends the reply early.
// The deadline is checked between calls, and each call receives the full time-out.
ByteString TKrvDevice::Ler(int numBytes, int timeoutMs, int terminador) {
  if (HookLer) {
    if (terminador < 0) return HookLer(numBytes, timeoutMs);
    ByteString r;
    auto fim = Relogio::now() + std::chrono::milliseconds(timeoutMs);
    while (Relogio::now() < fim) {
      ByteString b = HookLer(1, timeoutMs);
      if (b.empty()) break;
      // The cast makes terminators above 127 match where char is signed.
      if (static_cast<unsigned char>(b[0]) == terminador) break;
      r += b;
    }
    return r;
  }
  if (!ativo_) throw EKrvDevice("Porta não está aberta: " + porta_);
  if (!transporte_) return {};
  return transporte_->Ler(numBytes, timeoutMs, terminador);
}

// Does nothing when HookLer supplies the input, because the transport's bytes are not what Ler
// returns then.
void TKrvDevice::Limpar() {
  if (transporte_ && !HookLer) transporte_->LimparEntrada();
}

// Does not deactivate the device; later calls go to the transport, if there is one.
void TKrvDevice::LimparHooks() {
  HookAtivar = nullptr;
  HookDesativar = nullptr;
  HookEnviar = nullptr;
  HookLer = nullptr;
}

// Created on first demand and kept across deactivation, so the caller can prepare replies before
// activation and look at what was sent afterwards.
TKrvDeviceSink& TKrvDevice::Sink() {
  if (!sink_) sink_ = std::make_shared<TKrvDeviceSink>();
  return *sink_;
}

// The names can go straight into SetPorta. A missing folder gives an empty list. readdir has no
// fixed order, hence the sort, which is by text: "lp10" comes before "lp2".
std::vector<std::string> TKrvDevice::AcharPortasUSB() const {
  std::vector<std::string> r;
  if (DIR* d = opendir(PastaDispositivosUSB.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (ComecaCom(n, "lp")) r.push_back("USB:" + n);
    }
    closedir(d);
  }
  std::sort(r.begin(), r.end());
  return r;
}

// CUPS allocates the list, so the names are copied into strings before it is freed.
std::vector<std::string> TKrvDevice::AcharPortasRAW() const {
  std::vector<std::string> r;
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) r.push_back(std::string("RAW:") + dests[i].name);
  cupsFreeDests(n, dests);
  return r;
}

// Lists USB adapters and Bluetooth bindings only; a port such as /dev/ttyS0 is left out but can
// still be set by name.
std::vector<std::string> TKrvDevice::AcharPortasSeriais() const {
  std::vector<std::string> r;
  if (DIR* d = opendir("/dev")) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (ComecaCom(n, "ttyUSB") || ComecaCom(n, "ttyACM") || ComecaCom(n, "rfcomm")) r.push_back("/dev/" + n);
    }
    closedir(d);
  }
  std::sort(r.begin(), r.end());
  return r;
}

// Both arguments stay untouched when the port is neither USB nor serial, its path cannot be
// resolved or no table entry matches, so the caller must set defaults first.
void TKrvDevice::DetectarTipoEProtocoloDispositivoUSB(TKrvTipoDispositivoUSB& tipo, int& protocolo) const {
  std::string classe;
  std::string nome;
  if (tipo_ == TKrvDeviceType::dtUSB) {
    classe = "usbmisc";
    std::string caminho;
    try {
      caminho = CaminhoDispositivo();
    } catch (...) {
      return;
    }
    nome = caminho.substr(caminho.rfind('/') + 1);
  } else if (tipo_ == TKrvDeviceType::dtSerial) {
    classe = "tty";
    std::string caminho;
    try {
      caminho = CaminhoDispositivo();
    } catch (...) {
      return;
    }
    nome = caminho.substr(caminho.rfind('/') + 1);
  } else {
    return;
  }
  std::string base = RaizSysfs + "/class/" + classe + "/" + nome + "/device";
  char real[PATH_MAX];
  // The sysfs "device" entry is a symbolic link. Resolving it first makes cutting off the last
  // path component lead to the true parent device.
  if (!realpath(base.c_str(), real)) return;
  std::string dir = real;
  // The ids sit on the USB device, above the interface the link leads to, so the search climbs,
  // looking at no more than five directories.
  for (int nivel = 0; nivel < 5 && !dir.empty(); ++nivel) {
    std::ifstream fv(dir + "/idVendor"), fp(dir + "/idProduct");
    if (fv && fp) {
      std::string sv, sp;
      fv >> sv;
      fp >> sp;
      uint16_t v = static_cast<uint16_t>(std::stoul(sv, nullptr, 16));
      uint16_t p = static_cast<uint16_t>(std::stoul(sp, nullptr, 16));
      const TKrvIdUSB* achado = nullptr;
      // An exact vendor and product match is sought before an entry with product 0, which covers
      // the vendor's other models. A specific model can thus have its own protocol wherever it
      // stands in the table.
      for (const auto& id : TabelaIdsUSB)
        if (id.Vendor == v && id.Produto == p) achado = &id;
      if (!achado)
        for (const auto& id : TabelaIdsUSB)
          if (id.Vendor == v && id.Produto == 0) achado = &id;
      if (achado) {
        tipo = achado->Tipo;
        protocolo = achado->Protocolo;
      }
      // Stops at the first directory that has both ids, matched or not; climbing further could
      // pick up the ids of the hub.
      return;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
}

}  // namespace kv::printing
